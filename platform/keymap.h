#pragma once
// Keys of the window system as the engine sees them: SDL keys become the Windows
// virtual-key codes the engine's key tables are written against.
#include <SDL.h>

namespace platform {

// Virtual-key codes the engine uses by name.
namespace vk {
constexpr int kBack = 0x08, kTab = 0x09, kReturn = 0x0D, kShift = 0x10, kControl = 0x11,
              kMenu = 0x12, kPause = 0x13, kCapital = 0x14, kEscape = 0x1B, kSpace = 0x20,
              kPrior = 0x21, kNext = 0x22, kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kUp = 0x26,
              kRight = 0x27, kDown = 0x28, kSnapshot = 0x2C, kInsert = 0x2D, kDelete = 0x2E,
              kLWin = 0x5B, kRWin = 0x5C, kApps = 0x5D, kNumpad0 = 0x60, kMultiply = 0x6A,
              kAdd = 0x6B, kSeparator = 0x6C, kSubtract = 0x6D, kDecimal = 0x6E, kDivide = 0x6F,
              kF1 = 0x70, kF10 = 0x79, kNumLock = 0x90, kScroll = 0x91, kOem1 = 0xBA,
              kOemPlus = 0xBB, kOemComma = 0xBC, kOemMinus = 0xBD, kOemPeriod = 0xBE,
              kOem2 = 0xBF, kOem3 = 0xC0, kOem4 = 0xDB, kOem5 = 0xDC, kOem6 = 0xDD, kOem7 = 0xDE;
}  // namespace vk

// The virtual-key code of an SDL key (0 when it has none). extended is set for the keys a
// Windows keyboard driver flags as extended (arrows and the editing block, right Ctrl and
// Alt, keypad Enter and divide, Num Lock, Print Screen, the Windows keys).
int VirtualKeyFromSdl(SDL_Keycode key, bool* extended);

}  // namespace platform
