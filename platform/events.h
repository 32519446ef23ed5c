#pragma once
// Window-system messages: SDL events turned into records shaped like the Windows messages
// the engine's window procedure and event pump were written against. One message per call;
// an SDL event that carries several (text input, a key with its control character) is queued
// and handed out one at a time.
#include <cstdint>

namespace platform {

enum class MsgKind {
  kNone,           // nothing of interest (an SDL event the engine does not use)
  kQuit,           // the quit request posted by PostQuitMessage
  kPaint,          // the window needs repainting
  kKeyDown,        // a key went down without Alt
  kSysKeyDown,     // a key went down with Alt held (or F10)
  kKeyUp,          // a key went up without Alt
  kSysKeyUp,       // a key went up with Alt held
  kChar,           // one character (a UTF-16 unit in Unicode mode, else a byte)
  kMouseMove,
  kLButtonDown, kLButtonUp, kRButtonDown, kRButtonUp, kMButtonDown, kMButtonUp,
  kXButtonDown, kXButtonUp,
  kMouseWheel,
  kCaptureChanged, // the mouse capture went elsewhere
  kMouseHover,     // the mouse rested over the window after hover tracking was asked for
  kMouseLeave,     // the mouse left the window
  kMouseActivate,  // a click is about to activate the window
  kTimer,          // the window timer fired
  kClose,          // the window's close button (or the desktop) asks the window to close
  kActivateApp,    // the application gained or lost the input focus
  kSize,           // minimised, restored or maximised
  kWindowPosChanged,  // the window was hidden or shown again
  kRaise,          // another instance asked this one to come to the front
};

// Key-data bits (as in the Windows key message's lParam).
constexpr uint32_t kKeyDataExtended = 1u << 24;
constexpr uint32_t kKeyDataAlt = 1u << 29;
// Mouse key-state bits (as in the Windows mouse message's wParam).
constexpr unsigned kMkShift = 0x4, kMkControl = 0x8;
// Size types.
constexpr int kSizeRestored = 0, kSizeMinimized = 1, kSizeMaximized = 2;

struct Message {
  MsgKind kind = MsgKind::kNone;
  int vk = 0;             // key messages: the virtual-key code
  uint32_t keyData = 0;   // key messages: extended and Alt bits
  bool shift = false;     // keyboard state when the message was made
  bool ctrl = false;
  int ch = 0;             // kChar: the character unit
  int x = 0, y = 0;       // mouse messages: position in window coordinates
  int wheelDelta = 0;     // kMouseWheel: positive away from the user
  unsigned keyState = 0;  // mouse messages: kMkShift / kMkControl
  int xbutton = 0;        // kXButton*: 1 first extra button, 2 second
  int sizeType = 0;       // kSize
  bool active = false;    // kActivateApp: gained (true) or lost
  bool shown = true;      // kWindowPosChanged: false when hidden (minimised)
  int exitCode = 0;       // kQuit
  int timerId = 0;        // kTimer
};

// Takes one message; false when none is waiting. unicode selects how text input becomes
// kChar messages: UTF-16 units, or bytes (code points above 0xFF are dropped).
bool PeekMessage(Message* out, bool unicode);
// Takes only a waiting quit message (other messages stay queued); false when there is none.
bool PeekQuitMessage(Message* out);
// Waits up to ms milliseconds of TimeGetTime for an SDL event to arrive (none is taken).
void WaitMessage(unsigned ms);
// Milliseconds until PeekMessage gives the pending hover message (0 when it is due, a very
// large value when none is pending).
unsigned HoverDueInMs();
// Posts a quit message carrying the exit code.
void PostQuitMessage(int exitCode);
// Posts a close request, as the window's close button does.
void PostCloseRequest();

// Hover tracking: asks for one kMouseHover after the mouse rests in the window for the hover
// time (400 ms). Returns true (tracking started).
bool TrackMouseHover();
constexpr unsigned kHoverTimeMs = 400;
// Mouse capture: while set the window keeps receiving mouse events outside its area.
void SetCapture();
void ReleaseCapture();
// The last mouse position seen, in window coordinates.
void LastMousePosition(int* x, int* y);

// The window timer: one kTimer message every periodMs (an SDL timer posts them). Starting
// it again replaces the running one.
void StartWindowTimer(int id, unsigned periodMs);
void StopWindowTimer();

// Forgets queued messages and the text-input and hover state (shutdown, tests).
void ResetMessageState();

}  // namespace platform
