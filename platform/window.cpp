/*
 * Owns one SDL window together with the SDL subsystems it needs and an optional colour cursor.
 * Create starts the subsystems and then makes the window, and Destroy undoes this in reverse,
 * cursor first. Recreate and RecreateForMode work out title, place, size and flags and hand them
 * to Replace, which swaps the window while the subsystems keep running. Calls that can fail in SDL
 * return false and keep its message in error_, while the simple setters do nothing without a
 * window.
 */
#include "platform/window.h"

#include <SDL.h>

namespace platform {

namespace {
// Start and stop must name the same set, because SDL counts the users of each subsystem.
constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS;
}

Window::~Window() { Destroy(); }

bool Window::Create(const std::string& title, int width, int height) {
  // A second Create begins from nothing, so the old window is not leaked and the subsystem counts
  // stay balanced.
  Destroy();
  // A close request leaves the window open: the game decides.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_InitSubSystem(kSubsystems) != 0) {
    error_ = SDL_GetError();
    return false;
  }
  sdlStarted_ = true;
  window_ = SDL_CreateWindow(title.c_str(), 0, 0, width, height,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window_) {
    // Some drivers have no OpenGL; a plain window still carries the events.
    window_ = SDL_CreateWindow(title.c_str(), 0, 0, width, height, SDL_WINDOW_HIDDEN);
  }
  if (!window_) {
    // The message is copied before the shutdown below, since later SDL calls can overwrite it.
    error_ = SDL_GetError();
    SDL_QuitSubSystem(kSubsystems);
    sdlStarted_ = false;
    return false;
  }
  return true;
}

void Window::Destroy() {
  // The cursor goes while video still runs, as SDL_QuitSubSystem may shut video down.
  ClearColorCursor();
  if (window_) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
  }
  if (sdlStarted_) {
    SDL_QuitSubSystem(kSubsystems);
    sdlStarted_ = false;
  }
}

void Window::SetTitle(const std::string& utf8Title) {
  if (window_) SDL_SetWindowTitle(window_, utf8Title.c_str());
}

std::string Window::Title() const { return window_ ? SDL_GetWindowTitle(window_) : std::string(); }

void Window::SetClientSize(int width, int height) {
  if (window_) SDL_SetWindowSize(window_, width, height);
}

bool Window::SurfaceKeepsCreationSize() const {
  const char* driver = SDL_GetCurrentVideoDriver();
  // The driver name is null until SDL video has started, hence the test before the comparison.
  return window_ && driver && SDL_strcmp(driver, "offscreen") == 0;
}

bool Window::Replace(const std::string& title, int x, int y, int width, int height, uint32_t flags) {
  SDL_Window* made = SDL_CreateWindow(title.c_str(), x, y, width, height, flags);
  if (!made) {
    error_ = SDL_GetError();
    return false;
  }
  // The old window goes only once the new one exists, so a failure leaves the old one usable.
  // Handles and ids fetched earlier are stale after this.
  SDL_DestroyWindow(window_);
  window_ = made;
  return true;
}

bool Window::Recreate(int width, int height) {
  if (!window_) return false;
  std::string title = Title();
  int x = 0, y = 0;
  SDL_GetWindowPosition(window_, &x, &y);
  // Only these flags carry over; passing states such as input focus or minimised are dropped.
  Uint32 flags = SDL_GetWindowFlags(window_) &
                 (SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE |
                  SDL_WINDOW_BORDERLESS);
  return Replace(title, x, y, width, height, flags);
}

bool Window::RecreateForMode(int width, int height, bool fullScreen) {
  if (!window_) return false;
  std::string title = Title();
  Uint32 flags = (SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL) | SDL_WINDOW_HIDDEN;
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  SDL_Rect bounds;
  // If the display bounds cannot be read, the result is a centred window of the requested size,
  // even for full screen.
  if (fullScreen && SDL_GetDisplayBounds(0, &bounds) == 0) {
    // Made over the whole desktop: without a window manager nobody else would size it.
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    x = bounds.x;
    y = bounds.y;
    width = bounds.w;
    height = bounds.h;
  }
  return Replace(title, x, y, width, height, flags);
}

void Window::GetClientSize(int* width, int* height) const {
  int w = 0, h = 0;
  if (window_) SDL_GetWindowSize(window_, &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

void Window::Show() {
  if (window_) SDL_ShowWindow(window_);
}

void Window::Hide() {
  if (window_) SDL_HideWindow(window_);
}

void Window::Raise() {
  if (!window_) return;
  if (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(window_);
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
}

void Window::Minimize() {
  if (window_) SDL_MinimizeWindow(window_);
}

bool Window::HasInputFocus() const {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool Window::IsShown() const {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0;
}

void Window::SetSystemCursorVisible(bool visible) {
  if (window_) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

bool Window::HasColorCursor() const {
  const char* driver = SDL_GetCurrentVideoDriver();
  // SDL answers those drivers' cursor requests with cursors nobody sees.
  return window_ && driver && SDL_strcmp(driver, "offscreen") != 0 &&
         SDL_strcmp(driver, "dummy") != 0 && SDL_strcmp(driver, "evdev") != 0;
}

bool Window::SetColorCursor(const uint32_t* argb, int width, int height, int hotX, int hotY) {
  if (!window_ || !argb || width <= 0 || height <= 0) return false;
  // The surface borrows the caller's pixels without copying them; a row takes width * 4 bytes, so
  // 32 pixels make 128.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint32_t*>(argb), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) {
    error_ = SDL_GetError();
    return false;
  }
  // The hot spot is clamped into the picture: with width 32, 40 becomes 31 and -3 becomes 0.
  hotX = hotX < 0 ? 0 : (hotX >= width ? width - 1 : hotX);
  hotY = hotY < 0 ? 0 : (hotY >= height ? height - 1 : hotY);
  SDL_Cursor* made = SDL_CreateColorCursor(surface, hotX, hotY);
  SDL_FreeSurface(surface);
  if (!made) {
    error_ = SDL_GetError();
    return false;
  }
  // The new cursor is active before the old one is freed; the failures above leave the old one in
  // place.
  SDL_SetCursor(made);
  if (cursor_) SDL_FreeCursor(cursor_);
  cursor_ = made;
  return true;
}

void Window::ClearColorCursor() {
  if (!cursor_) return;
  SDL_SetCursor(SDL_GetDefaultCursor());
  SDL_FreeCursor(cursor_);
  cursor_ = nullptr;
}

unsigned Window::Id() const { return window_ ? SDL_GetWindowID(window_) : 0; }

}  // namespace platform
