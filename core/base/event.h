#pragma once
// The engine event: what the event pump hands the game's main loop, one per call.
#include <cstdint>

// Event types (there is no 0 and no 16).
enum TEventType : int32_t {
  kEventIdle = 1,          // the queue was empty (the frame task list ran)
  kEventNothing = 2,       // a message that means nothing to the engine
  kEventClose = 3,         // close requested (close button, Alt+F4)
  kEventQuit = 4,
  kEventLButtonDown = 5,
  kEventOtherButton = 6,   // a = button code below
  kEventLButtonUp = 7,
  kEventMouseMove = 8,
  kEventMouseLeft = 9,     // the mouse left the window, or the capture was lost
  kEventHover = 10,
  kEventKeyDown = 11,
  kEventKeyUp = 12,
  kEventChar = 13,         // narrow mode
  kEventWideChar = 14,     // Unicode mode: a = code point
  kEventRepaint = 15,
  kEventDeviceReset = 17,
  kEventActivation = 18,   // a = 1 active, 0 inactive
  kEventFullScreen = 19,   // a = 1 full screen, 0 windowed
};

// Button codes of kEventOtherButton.
enum TEventButton : int32_t {
  kButtonRightUp = 0,
  kButtonRightDown = 1,
  kButtonMiddleUp = 2,
  kButtonMiddleDown = 3,
  kButtonExtra1Down = 4,
  kButtonExtra2Down = 5,
  kButtonWheelAway = 6,
  kButtonWheelTowards = 7,
};

// Modifier bits of d.
enum TEventModifier : int32_t {
  kModShift = 1,
  kModCtrl = 2,
  kModAlt = 4,
  kModExtended = 8,
};

// Engine key codes that differ from the virtual-key codes (key down; key up gives the same
// values as unsigned 16-bit numbers, e.g. Up 65408).
enum TEngineKey : int32_t {
  kKeyUp = -128,
  kKeyDown = -127,
  kKeyLeft = -126,
  kKeyRight = -125,
  kKeyInsert = -124,
  kKeyPageUp = -123,
  kKeyPageDown = -122,
  kKeyDelete = -1,
};

struct TEvent {
  int32_t type = 0;
  int32_t a = 0;  // key, character, button code or flag
  int32_t b = 0;  // x (sign-extended from 16 bits)
  int32_t c = 0;  // y (sign-extended from 16 bits)
  int32_t d = 0;  // modifier bits
};
