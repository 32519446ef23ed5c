/*
 * Turns SDL events into Windows-style messages and hands them out one at a time. PeekMessage
 * serves g_pending first; when it is empty, it polls SDL and passes events to Translate, which may
 * queue several messages for one event. Quit, close and timer requests are posted as SDL user
 * events, so they travel through the same queue, even from the timer's thread. Raise and hover
 * messages are made on the spot when nothing else waits. WaitMessage translates at most one event
 * and leaves its messages for the next PeekMessage.
 */
#include "platform/events.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <string>

#include "platform/instance.h"
#include "platform/keymap.h"
#include "platform/platform.h"

namespace platform {
namespace {

// Our own SDL event types: the quit request, the window timer and a posted close request.
Uint32 g_userBase = 0;
Uint32 QuitType() { return g_userBase; }
Uint32 TimerType() { return g_userBase + 1; }
Uint32 CloseType() { return g_userBase + 2; }

// Must run before any of the three types is used, since a base of 0 means not registered yet. SDL
// returns -1 when no ids are left; the first user event id then serves as base.
void EnsureUserTypes() {
  if (g_userBase == 0) {
    Uint32 base = SDL_RegisterEvents(3);
    g_userBase = base == static_cast<Uint32>(-1) ? static_cast<Uint32>(SDL_USEREVENT) : base;
  }
}

std::deque<Message> g_pending;
bool g_focused = true;
// True from gaining the focus until the next button press or focus loss; lets QueueButton
// recognise the click that brought the focus.
bool g_activationClickDue = false;
Uint32 g_focusGainedAt = 0;
bool g_hoverArmed = false;
bool g_mouseInWindow = false;
Uint32 g_lastMoveAt = 0;
int g_lastX = 0, g_lastY = 0;
SDL_TimerID g_timer = 0;
int g_timerId = 0;
// Allows one tick at a time in SDL's queue, so a slow reader finds no backlog. Atomic because
// TimerCallback runs on SDL's timer thread.
std::atomic<bool> g_timerPending{false};
// WaitMessage has no such parameter and translates text the way the last PeekMessage asked for.
bool g_lastUnicode = false;

// A click within this time after the focus arrived is the click that activated the window.
constexpr Uint32 kActivationWindowMs = 100;

void ModifierState(SDL_Keymod mod, Message* m) {
  m->shift = (mod & KMOD_SHIFT) != 0;
  m->ctrl = (mod & KMOD_CTRL) != 0;
}

unsigned MouseKeyState() {
  SDL_Keymod mod = SDL_GetModState();
  unsigned state = 0;
  if (mod & KMOD_SHIFT) state |= kMkShift;
  if (mod & KMOD_CTRL) state |= kMkControl;
  return state;
}

// Decodes UTF-8 into code points; malformed bytes become U+FFFD.
void DecodeUtf8(const char* s, std::u32string* out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    // The lead byte gives the number of continuation bytes, each adding 6 bits: C3 A9 becomes 3 <<
    // 6 | 0x29, which is E9.
    uint32_t c = *p;
    int extra = 0;
    if (c < 0x80) {
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      c &= 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      c &= 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      c &= 0x07;
      extra = 3;
    } else {
      out->push_back(0xFFFD);
      ++p;
      continue;
    }
    ++p;
    bool ok = true;
    for (int i = 0; i < extra; ++i) {
      // The terminating zero fails this test too, so a cut-off sequence never reads past the end.
      // The offending byte is not consumed and is decoded afresh as the next character.
      if ((*p & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (*p & 0x3F);
      ++p;
    }
    if (!ok || c > 0x10FFFF) c = 0xFFFD;
    out->push_back(c);
  }
}

void QueueText(const char* text, bool unicode) {
  std::u32string cps;
  DecodeUtf8(text, &cps);
  for (char32_t cp : cps) {
    Message m;
    m.kind = MsgKind::kChar;
    ModifierState(SDL_GetModState(), &m);
    if (unicode) {
      if (cp >= 0x10000) {
        // Characters above U+FFFF go out as a surrogate pair, high half first: U+1F600 leaves
        // F600, giving D83D and then DE00.
        uint32_t v = cp - 0x10000;
        m.ch = static_cast<int>(0xD800 + (v >> 10));
        g_pending.push_back(m);
        m.ch = static_cast<int>(0xDC00 + (v & 0x3FF));
        g_pending.push_back(m);
      } else {
        m.ch = static_cast<int>(cp);
        g_pending.push_back(m);
      }
    } else if (cp <= 0xFF) {
      m.ch = static_cast<int>(cp);
      g_pending.push_back(m);
    }
  }
}

// The control character the Windows key translation would post after a key-down that SDL
// delivers no text for; 0 when there is none.
int ControlCharacter(SDL_Keycode key, bool ctrl) {
  switch (key) {
    case SDLK_BACKSPACE: return ctrl ? 127 : 8;
    case SDLK_TAB: return ctrl ? 0 : 9;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return ctrl ? 10 : 13;
    case SDLK_ESCAPE: return 27;
    default: break;
  }
  // Ctrl with a letter gives its position in the alphabet: Ctrl+C is 3.
  if (ctrl && key >= SDLK_a && key <= SDLK_z) return 1 + (key - SDLK_a);
  return 0;
}

void QueueKey(const SDL_KeyboardEvent& k, bool down) {
  bool extended = false;
  int code = VirtualKeyFromSdl(k.keysym.sym, &extended);
  Message m;
  ModifierState(static_cast<SDL_Keymod>(k.keysym.mod), &m);
  bool alt = (k.keysym.mod & KMOD_ALT) != 0;
  if (code == 0) {
    // A key without a mapping still queues a default message, so the caller gets one message for
    // the event.
    g_pending.push_back(Message());
    return;
  }
  m.vk = code;
  m.keyData = (extended ? kKeyDataExtended : 0) | (alt ? kKeyDataAlt : 0);
  if (down) {
    // As on Windows, F10 and any key pressed with Alt count as system keys.
    m.kind = (alt || code == vk::kF10) ? MsgKind::kSysKeyDown : MsgKind::kKeyDown;
  } else {
    m.kind = (alt || code == vk::kF10) ? MsgKind::kSysKeyUp : MsgKind::kKeyUp;
  }
  g_pending.push_back(m);
  // The character follows its key-down in the queue. With Alt held no control character is made.
  if (down && !alt) {
    int ch = ControlCharacter(k.keysym.sym, m.ctrl);
    if (ch != 0) {
      Message c;
      c.kind = MsgKind::kChar;
      c.ch = ch;
      c.shift = m.shift;
      c.ctrl = m.ctrl;
      c.keyData = m.keyData;
      g_pending.push_back(c);
    }
  }
}

void QueueButton(const SDL_MouseButtonEvent& b, bool down) {
  g_lastX = b.x;
  g_lastY = b.y;
  if (down) {
    Uint32 now = SDL_GetTicks();
    // The activation message goes ahead of the button press. Focus gained at tick 5000 and a press
    // at 5060 count as one activating click; a press at 5200 does not. The unsigned difference
    // stays right when the tick counter wraps.
    if (!g_focused || (g_activationClickDue && now - g_focusGainedAt < kActivationWindowMs)) {
      Message a;
      a.kind = MsgKind::kMouseActivate;
      g_pending.push_back(a);
      g_focused = true;
    }
    g_activationClickDue = false;
  }
  Message m;
  m.x = b.x;
  m.y = b.y;
  m.keyState = MouseKeyState();
  switch (b.button) {
    case SDL_BUTTON_LEFT: m.kind = down ? MsgKind::kLButtonDown : MsgKind::kLButtonUp; break;
    case SDL_BUTTON_RIGHT: m.kind = down ? MsgKind::kRButtonDown : MsgKind::kRButtonUp; break;
    case SDL_BUTTON_MIDDLE: m.kind = down ? MsgKind::kMButtonDown : MsgKind::kMButtonUp; break;
    case SDL_BUTTON_X1:
    case SDL_BUTTON_X2:
      m.kind = down ? MsgKind::kXButtonDown : MsgKind::kXButtonUp;
      m.xbutton = b.button == SDL_BUTTON_X1 ? 1 : 2;
      break;
    default: m.kind = MsgKind::kNone; break;
  }
  g_pending.push_back(m);
}

void QueueWindowEvent(const SDL_WindowEvent& w) {
  Message m;
  switch (w.event) {
    case SDL_WINDOWEVENT_CLOSE: m.kind = MsgKind::kClose; break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      g_focused = true;
      g_activationClickDue = true;
      g_focusGainedAt = SDL_GetTicks();
      m.kind = MsgKind::kActivateApp;
      m.active = true;
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      g_focused = false;
      g_activationClickDue = false;
      m.kind = MsgKind::kActivateApp;
      m.active = false;
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      m.kind = MsgKind::kWindowPosChanged;
      m.shown = false;
      // Minimizing gives two messages, position first and then size; the second is queued at the
      // end of the function.
      g_pending.push_back(m);
      m = Message();
      m.kind = MsgKind::kSize;
      m.sizeType = kSizeMinimized;
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      m.kind = MsgKind::kWindowPosChanged;
      m.shown = true;
      g_pending.push_back(m);
      m = Message();
      m.kind = MsgKind::kSize;
      m.sizeType = w.event == SDL_WINDOWEVENT_MAXIMIZED ? kSizeMaximized : kSizeRestored;
      break;
    case SDL_WINDOWEVENT_EXPOSED: m.kind = MsgKind::kPaint; break;
    case SDL_WINDOWEVENT_ENTER: g_mouseInWindow = true; break;
    case SDL_WINDOWEVENT_LEAVE:
      g_mouseInWindow = false;
      // Leaving disarms the hover, so it must be requested again after the mouse returns.
      g_hoverArmed = false;
      m.kind = MsgKind::kMouseLeave;
      m.x = g_lastX;
      m.y = g_lastY;
      break;
    default: break;
  }
  g_pending.push_back(m);
}

// Turns one SDL event into zero or more queued messages.
void Translate(const SDL_Event& e, bool unicode) {
  EnsureUserTypes();
  if (e.type == QuitType()) {
    Message m;
    m.kind = MsgKind::kQuit;
    m.exitCode = e.user.code;
    g_pending.push_back(m);
    return;
  }
  if (e.type == TimerType()) {
    // Cleared as the tick leaves SDL's queue, which lets the timer post the next one.
    g_timerPending = false;
    Message m;
    m.kind = MsgKind::kTimer;
    m.timerId = e.user.code;
    g_pending.push_back(m);
    return;
  }
  // SDL_QUIT: the desktop session (or a signal) asks the program to end, a close request too.
  if (e.type == CloseType() || e.type == SDL_QUIT) {
    Message m;
    m.kind = MsgKind::kClose;
    g_pending.push_back(m);
    return;
  }
  switch (e.type) {
    case SDL_WINDOWEVENT: QueueWindowEvent(e.window); return;
    case SDL_KEYDOWN: QueueKey(e.key, true); return;
    case SDL_KEYUP: QueueKey(e.key, false); return;
    case SDL_TEXTINPUT:
      QueueText(e.text.text, unicode);
      // Text can yield no message at all, for example characters above 0xFF in non-Unicode mode; a
      // default message then stands in for it.
      if (g_pending.empty()) g_pending.push_back(Message());
      return;
    case SDL_MOUSEMOTION: {
      Message m;
      m.kind = MsgKind::kMouseMove;
      m.x = g_lastX = e.motion.x;
      m.y = g_lastY = e.motion.y;
      m.keyState = MouseKeyState();
      g_lastMoveAt = SDL_GetTicks();
      g_mouseInWindow = true;
      g_pending.push_back(m);
      return;
    }
    case SDL_MOUSEBUTTONDOWN: QueueButton(e.button, true); return;
    case SDL_MOUSEBUTTONUP: QueueButton(e.button, false); return;
    case SDL_MOUSEWHEEL: {
      Message m;
      m.kind = MsgKind::kMouseWheel;
      int y = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      // Windows counts 120 per wheel notch, so two notches up give 240. A flipped direction has
      // been undone above.
      m.wheelDelta = y * 120;
      m.x = g_lastX;
      m.y = g_lastY;
      m.keyState = MouseKeyState();
      if (!g_focused) {
        Message a;
        a.kind = MsgKind::kMouseActivate;
        g_pending.push_back(a);
        g_focused = true;
      }
      g_pending.push_back(m);
      return;
    }
    default: g_pending.push_back(Message()); return;
  }
}

Uint32 TimerCallback(Uint32 interval, void* param) {
  bool expected = false;
  if (g_timerPending.compare_exchange_strong(expected, true)) {
    SDL_Event e;
    SDL_zero(e);
    e.type = TimerType();
    e.user.code = static_cast<Sint32>(reinterpret_cast<intptr_t>(param));
    // If the push fails, no event will arrive to clear the flag, and without this reset the timer
    // would stay silent.
    if (SDL_PushEvent(&e) != 1) g_timerPending = false;
  }
  // Returning the interval keeps the SDL timer repeating; 0 would end it.
  return interval;
}

}  // namespace

bool PeekMessage(Message* out, bool unicode) {
  EnsureUserTypes();
  g_lastUnicode = unicode;
  while (g_pending.empty()) {
    SDL_Event e;
    if (SDL_PollEvent(&e) != 1) {
      // SDL's poll stops at its own end-of-pump marker; events pushed after it are still
      // waiting behind it.
      if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0 ||
          SDL_PollEvent(&e) != 1) {
        break;
      }
    }
    Translate(e, unicode);
  }
  if (g_pending.empty()) {
    if (PollRaiseRequest()) {
      out->kind = MsgKind::kRaise;
      return true;
    }
    // Checked only with the queues empty, so a waiting mouse move restarts the hover time first.
    // Each TrackMouseHover call yields at most one hover.
    if (g_hoverArmed && g_mouseInWindow && SDL_GetTicks() - g_lastMoveAt >= kHoverTimeMs) {
      g_hoverArmed = false;
      *out = Message();
      out->kind = MsgKind::kMouseHover;
      out->x = g_lastX;
      out->y = g_lastY;
      return true;
    }
    return false;
  }
  *out = g_pending.front();
  g_pending.pop_front();
  return true;
}

// Lets a quit overtake everything else. It searches the translated messages, then takes only the
// quit type from SDL's queue, leaving the other entries in order.
bool PeekQuitMessage(Message* out) {
  EnsureUserTypes();
  for (auto it = g_pending.begin(); it != g_pending.end(); ++it) {
    if (it->kind == MsgKind::kQuit) {
      *out = *it;
      g_pending.erase(it);
      return true;
    }
  }
  SDL_PumpEvents();
  SDL_Event e;
  if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, QuitType(), QuitType()) == 1) {
    *out = Message();
    out->kind = MsgKind::kQuit;
    out->exitCode = e.user.code;
    return true;
  }
  return false;
}

void WaitMessage(unsigned ms) {
  if (!g_pending.empty()) return;
  // The wait is on the game's clock, which a test may run faster.
  if (unsigned scale = TimeScale(); scale > 1 && ms != 0xFFFFFFFFu) ms = (ms + scale - 1) / scale;
  SDL_Event e;
  const char* driver = SDL_GetCurrentVideoDriver();
  bool headless = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
  if (!headless) {
    // The all-ones value becomes -1, which SDL takes as waiting without limit. On a timeout
    // nothing is queued.
    if (SDL_WaitEventTimeout(&e, static_cast<int>(ms)) == 1) Translate(e, g_lastUnicode);
    return;
  }
  // Without a window system SDL's wait looks every millisecond; only posted events (quit,
  // close, timers) can arrive here, so look in coarser steps.
  constexpr Uint32 kHeadlessStepMs = 10;
  const Uint32 end = SDL_GetTicks() + ms;
  for (;;) {
    SDL_PumpEvents();
    if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
      Translate(e, g_lastUnicode);
      return;
    }
    Uint32 now = SDL_GetTicks();
    if (SDL_TICKS_PASSED(now, end)) return;
    // The last step is shortened so that the sleep does not aim past the end.
    SDL_Delay(std::min(kHeadlessStepMs, end - now));
  }
}

unsigned HoverDueInMs() {
  if (!g_hoverArmed || !g_mouseInWindow) return 0xFFFFFFFFu;
  Uint32 since = SDL_GetTicks() - g_lastMoveAt;
  // An overdue hover gives 0; the plain subtraction would wrap to a huge wait. All ones above
  // means no hover is expected.
  return since >= kHoverTimeMs ? 0 : kHoverTimeMs - since;
}

void PostQuitMessage(int exitCode) {
  EnsureUserTypes();
  SDL_Event e;
  SDL_zero(e);
  // The exit code travels in the event until Translate or PeekQuitMessage copies it into a
  // message.
  e.type = QuitType();
  e.user.code = exitCode;
  SDL_PushEvent(&e);
}

void PostCloseRequest() {
  EnsureUserTypes();
  SDL_Event e;
  SDL_zero(e);
  e.type = CloseType();
  SDL_PushEvent(&e);
}

bool TrackMouseHover() {
  g_hoverArmed = true;
  g_lastMoveAt = SDL_GetTicks();
  return true;
}

void SetCapture() { SDL_CaptureMouse(SDL_TRUE); }
void ReleaseCapture() { SDL_CaptureMouse(SDL_FALSE); }

void LastMousePosition(int* x, int* y) {
  if (x) *x = g_lastX;
  if (y) *y = g_lastY;
}

void StartWindowTimer(int id, unsigned periodMs) {
  EnsureUserTypes();
  // There is only one window timer, so starting another replaces it, whatever its id.
  StopWindowTimer();
  if (!SDL_WasInit(SDL_INIT_TIMER)) SDL_InitSubSystem(SDL_INIT_TIMER);
  g_timerId = id;
  // The id is packed into the pointer argument itself, so nothing has to be kept alive for the
  // callback.
  g_timer = SDL_AddTimer(periodMs, TimerCallback, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
}

void StopWindowTimer() {
  if (g_timer != 0) {
    SDL_RemoveTimer(g_timer);
    g_timer = 0;
  }
  // A tick still marked as pending would otherwise keep the next timer from posting.
  g_timerPending = false;
}

// Clears the translated messages and the focus and mouse state; SDL's own queue and a running
// window timer are left as they are.
void ResetMessageState() {
  g_pending.clear();
  g_focused = true;
  g_activationClickDue = false;
  g_hoverArmed = false;
  g_mouseInWindow = false;
  g_lastX = g_lastY = 0;
}

}  // namespace platform
