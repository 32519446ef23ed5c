/*
 * Turns an SDL key code into a Windows virtual-key code plus an extended flag, and keeps no state.
 * Keys that form unbroken runs in both numberings are converted by adding an offset; the rest go
 * through a switch, and a key matched by neither gives 0. Some keys share one code, so a caller
 * that must tell keypad Enter from Return, or right Ctrl from left Ctrl, has to read the flag as
 * well.
 */
#include "platform/keymap.h"

namespace platform {

// extended may be null. Otherwise it is written on each call, also for an unmapped key, where it
// becomes false, so no value from an earlier key survives.
int VirtualKeyFromSdl(SDL_Keycode key, bool* extended) {
  bool ext = false;
  int code = 0;
  if (key >= SDLK_a && key <= SDLK_z) {
    code = 'A' + (key - SDLK_a);
  } else if (key >= SDLK_0 && key <= SDLK_9) {
    code = '0' + (key - SDLK_0);
  } else if (key >= SDLK_F1 && key <= SDLK_F12) {
    code = vk::kF1 + (key - SDLK_F1);
  } else if (key >= SDLK_F13 && key <= SDLK_F24) {
    // SDL numbers F13 to F24 apart from F1 to F12, so they need their own range, while the Windows
    // codes run straight on: F13 gives 0x70 + 12 = 0x7C.
    code = vk::kF1 + 12 + (key - SDLK_F13);
  } else if (key >= SDLK_KP_1 && key <= SDLK_KP_9) {
    // SDL places keypad 0 after keypad 9, so this run starts at 1 and SDLK_KP_0 is left to the
    // switch. Keypad 3 gives 0x60 + 1 + 2 = 0x63.
    code = vk::kNumpad0 + 1 + (key - SDLK_KP_1);
  } else {
    switch (key) {
      case SDLK_BACKSPACE: code = vk::kBack; break;
      case SDLK_TAB: code = vk::kTab; break;
      case SDLK_RETURN: code = vk::kReturn; break;
      case SDLK_KP_ENTER: code = vk::kReturn; ext = true; break;
      case SDLK_ESCAPE: code = vk::kEscape; break;
      case SDLK_SPACE: code = vk::kSpace; break;
      // Both Shift keys give the same code and flag, so the result does not tell the sides apart.
      case SDLK_LSHIFT: case SDLK_RSHIFT: code = vk::kShift; break;
      case SDLK_LCTRL: code = vk::kControl; break;
      case SDLK_RCTRL: code = vk::kControl; ext = true; break;
      case SDLK_LALT: code = vk::kMenu; break;
      case SDLK_RALT: code = vk::kMenu; ext = true; break;
      case SDLK_PAUSE: code = vk::kPause; break;
      case SDLK_CAPSLOCK: code = vk::kCapital; break;
      case SDLK_PAGEUP: code = vk::kPrior; ext = true; break;
      case SDLK_PAGEDOWN: code = vk::kNext; ext = true; break;
      case SDLK_END: code = vk::kEnd; ext = true; break;
      case SDLK_HOME: code = vk::kHome; ext = true; break;
      case SDLK_LEFT: code = vk::kLeft; ext = true; break;
      case SDLK_UP: code = vk::kUp; ext = true; break;
      case SDLK_RIGHT: code = vk::kRight; ext = true; break;
      case SDLK_DOWN: code = vk::kDown; ext = true; break;
      case SDLK_PRINTSCREEN: code = vk::kSnapshot; ext = true; break;
      case SDLK_INSERT: code = vk::kInsert; ext = true; break;
      case SDLK_DELETE: code = vk::kDelete; ext = true; break;
      case SDLK_LGUI: code = vk::kLWin; ext = true; break;
      case SDLK_RGUI: code = vk::kRWin; ext = true; break;
      case SDLK_APPLICATION: code = vk::kApps; ext = true; break;
      case SDLK_KP_0: code = vk::kNumpad0; break;
      case SDLK_KP_MULTIPLY: code = vk::kMultiply; break;
      case SDLK_KP_PLUS: code = vk::kAdd; break;
      case SDLK_KP_COMMA: code = vk::kSeparator; break;
      case SDLK_KP_MINUS: code = vk::kSubtract; break;
      case SDLK_KP_PERIOD: code = vk::kDecimal; break;
      case SDLK_KP_DIVIDE: code = vk::kDivide; ext = true; break;
      case SDLK_NUMLOCKCLEAR: code = vk::kNumLock; ext = true; break;
      case SDLK_SCROLLLOCK: code = vk::kScroll; break;
      case SDLK_SEMICOLON: code = vk::kOem1; break;
      case SDLK_EQUALS: case SDLK_PLUS: code = vk::kOemPlus; break;
      case SDLK_COMMA: code = vk::kOemComma; break;
      case SDLK_MINUS: code = vk::kOemMinus; break;
      case SDLK_PERIOD: code = vk::kOemPeriod; break;
      case SDLK_SLASH: code = vk::kOem2; break;
      case SDLK_BACKQUOTE: code = vk::kOem3; break;
      case SDLK_LEFTBRACKET: code = vk::kOem4; break;
      case SDLK_BACKSLASH: code = vk::kOem5; break;
      case SDLK_RIGHTBRACKET: code = vk::kOem6; break;
      case SDLK_QUOTE: code = vk::kOem7; break;
      default: code = 0; break;
    }
  }
  if (extended) *extended = ext;
  return code;
}

}  // namespace platform
