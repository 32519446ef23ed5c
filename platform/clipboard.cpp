/*
 * Wraps SDL's clipboard calls, reporting failure or empty text when SDL's video part is not
 * running.
 */
#include "platform/clipboard.h"

#include <SDL.h>

namespace platform {

bool SetClipboardText(const std::string& text) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  return SDL_SetClipboardText(text.c_str()) == 0;
}

bool HasClipboardText() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  return SDL_HasClipboardText() == SDL_TRUE;
}

std::string GetClipboardText() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return std::string();
  char* text = SDL_GetClipboardText();
  if (!text) return std::string();
  std::string result(text);
  // SDL allocated the text, so it is released with SDL_free once copied.
  SDL_free(text);
  return result;
}

}  // namespace platform
