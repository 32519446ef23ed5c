/*
 * Delivers the game's input and window changes as single events: each EventPump call leaves one
 * TEvent for its caller. Pending flags in TPlatformData are served first in a fixed order, and the
 * message queue is read only when none of them produced an event. A message then takes two paths:
 * MessageToEvent makes the event returned now, and PlatformWndProc updates window state and raises
 * flags that later calls report. Points pass through the picture fit, so events carry game pixels,
 * and the bars around the picture count as outside the game. With an empty queue the pump runs the
 * frame tasks, reports idle and sleeps until input or the next due time.
 */
#include "core/app/eventpump.h"

#include <algorithm>
#include <chrono>

#include "core/sound/soundmanager.h"
#include "core/app/hostlink.h"
#include "core/app/platform.h"
#include "core/gfx/device/renderer.h"
#include "core/gfx/renderfront.h"
#include "core/app/platformdata.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"
#include "platform/keymap.h"
#include "platform/platform.h"

namespace {

namespace vk = platform::vk;
using platform::Message;
using platform::MsgKind;

// Guards the startup notices to the host, which EventPump sends once per process unless the flag
// is set or reset from outside.
bool g_firstCallDone = false;
// The first half of a UTF-16 pair, kept between two character messages; 0 means none is waiting.
int g_highSurrogate = 0;

// The longest idle waits for input, alone and in a host window.
constexpr unsigned kIdleWaitMs = 250;
constexpr unsigned kHostedIdleWaitMs = 10;

// A click within this time after the click that activated the window is dropped.
constexpr uint32_t kActivatingClickMs = 400;

// Uses the platform object's clock while that object exists, otherwise the time since
// impl->startTime. The activating-click rule takes both of its times from here, so they can be
// compared.
uint32_t AppTime(const TPlatformData* impl) {
  TPlatform* p = TPlatform::GetInstance();
  if (p) return p->GetTime();
  return platform::TimeGetTime() - impl->startTime;
}

// Mouse coordinates count as signed 16-bit values: 65535 becomes -1, a point just left of or above
// the window, which happens while a drag is captured.
int SignExtend16(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

// Writes all fields, with 0 for those left out, so an event object used again keeps nothing from
// the last event.
void SetEvent(TEvent* e, int type, int a = 0, int b = 0, int c = 0, int d = 0) {
  e->type = type;
  e->a = a;
  e->b = b;
  e->c = c;
  e->d = d;
}

// Alt isn't reported here; the system-key path adds kModAlt itself.
int KeyModifiers(const Message& m) {
  int d = 0;
  if (m.ctrl) d |= kModCtrl;
  if (m.shift) d |= kModShift;
  if (m.keyData & platform::kKeyDataExtended) d |= kModExtended;
  return d;
}

int MouseModifiers(const Message& m) {
  int d = 0;
  if (m.keyState & platform::kMkControl) d |= kModCtrl;
  if (m.keyState & platform::kMkShift) d |= kModShift;
  return d;
}

bool MovieFlag(const TPlatformData* impl) {
  return impl->windowManager && impl->windowManager->mMovieActive;
}

bool MovieInputBlock(const TPlatformData* impl) {
  return impl->windowManager && impl->windowManager->mMovieInputBlock;
}

// The activating-click rule for a button-down or wheel message: true when it is dropped.
bool DropActivatingDown(TPlatformData* impl) {
  if (!impl->activatingClickPending || MovieFlag(impl)) return false;
  return AppTime(impl) - impl->activatingClickTime < kActivatingClickMs;
}

// The rule for a button-up message: clears the pending flag first.
bool DropActivatingUp(TPlatformData* impl) {
  if (!impl->activatingClickPending || MovieFlag(impl)) return false;
  impl->activatingClickPending = false;
  return AppTime(impl) - impl->activatingClickTime < kActivatingClickMs;
}

// The game pixel under a window point, through the display's picture fit (the picture is
// scaled and centred in the window); false on the bars around it and outside the window.
bool GamePoint(int wx, int wy, int* x, int* y) {
  // Starts as the window point itself, so without a renderer or context the point comes back
  // unchanged and counts as inside.
  TPoint p{SignExtend16(wx), SignExtend16(wy)};
  bool inside = true;
  if (TRenderer* renderer = GetDisplayRenderer()) {
    if (TDXContext* context = renderer->GetContext()) inside = context->WindowToGame(p.x, p.y, &p);
  }
  *x = SignExtend16(p.x);
  *y = SignExtend16(p.y);
  return inside;
}

bool MousePosition(const Message& m, int* x, int* y) { return GamePoint(m.x, m.y, x, y); }

// The held-button bit of a button message.
unsigned ButtonBit(MsgKind kind) {
  switch (kind) {
    case MsgKind::kLButtonDown:
    case MsgKind::kLButtonUp: return 1u;
    case MsgKind::kRButtonDown:
    case MsgKind::kRButtonUp: return 2u;
    case MsgKind::kMButtonDown:
    case MsgKind::kMButtonUp: return 4u;
    default: return 8u;
  }
}

// The host of "-wnd=" is still there (host link).
bool HostWindowExists(uint64_t handle) { return handle != 0 && HostWindowAlive(); }

// The event carries the mode read back after the switch, so a refused switch is reported as the
// mode still in force.
void ToggleFullScreenEvent(TPlatformData* impl, TEvent* e) {
  impl->SetFullScreen(!impl->IsFullScreen());
  SetEvent(e, kEventFullScreen, impl->IsFullScreen() ? 1 : 0);
}

// Turns one message into the event (the message table of the pump).
void MessageToEvent(TPlatformData* impl, const Message& m, TEvent* e) {
  int x = 0, y = 0;
  switch (m.kind) {
    case MsgKind::kPaint:
      impl->mouseInside = false;
      SetEvent(e, kEventRepaint);
      return;
    case MsgKind::kQuit: SetEvent(e, kEventQuit); return;
    case MsgKind::kKeyDown:
    case MsgKind::kSysKeyDown: {
      bool alt = (m.keyData & platform::kKeyDataAlt) != 0;
      // Only a system key with Alt down is special. A system key without Alt goes on to the
      // ordinary key path below.
      if (m.kind == MsgKind::kSysKeyDown && alt) {
        if (m.vk == vk::kReturn) {
          // An embedded game swallows Alt+Enter, as its window belongs to a host page; with "-pq="
          // on the command line it may still switch.
          if (impl->embedded && !CommandLineHas("-pq=")) {
            SetEvent(e, kEventNothing);
          } else {
            ToggleFullScreenEvent(impl, e);
          }
          return;
        }
        if (m.vk == vk::kF1) {
          if (TRenderFront* front = TRenderFront::Existing()) front->ToggleOverlayFlag();
          SetEvent(e, kEventNothing);
          return;
        }
        // The key code is passed on untranslated here, unlike in the ordinary path.
        SetEvent(e, kEventKeyDown, m.vk, 0, 0, KeyModifiers(m) | kModAlt);
        return;
      }
      int d = KeyModifiers(m);
      // Insert gets through only with Shift and no other modifier. The extended bit is masked out
      // first because it tells which physical key was used: Shift with Insert passes,
      // Ctrl+Shift+Insert doesn't.
      if (m.vk == vk::kInsert && (d & ~kModExtended) != kModShift) {
        SetEvent(e, kEventNothing);
        return;
      }
      SetEvent(e, kEventKeyDown, TranslateKeyDown(m.vk), 0, 0, d);
      return;
    }
    case MsgKind::kKeyUp: SetEvent(e, kEventKeyUp, TranslateKeyUp(m.vk), 0, 0, KeyModifiers(m)); return;
    case MsgKind::kChar:
      if (!impl->unicode) {
        SetEvent(e, kEventChar, m.ch, 0, 0, KeyModifiers(m));
        return;
      }
      // Characters beyond 0xFFFF come as two messages. The first half is stored and gives no
      // event, since it is no character by itself.
      if (m.ch >= 0xD800 && m.ch <= 0xDBFF) {
        g_highSurrogate = m.ch;
        SetEvent(e, kEventNothing);
        return;
      }
      if (m.ch >= 0xDC00 && m.ch <= 0xDFFF) {
        // A second half without a stored first half can't be decoded and is dropped.
        if (g_highSurrogate == 0) {
          SetEvent(e, kEventNothing);
          return;
        }
        // Each half supplies ten bits. For 0xD83D and 0xDE00: 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        int cp = 0x10000 + ((g_highSurrogate - 0xD800) << 10) + (m.ch - 0xDC00);
        g_highSurrogate = 0;
        SetEvent(e, kEventWideChar, cp);
        return;
      }
      SetEvent(e, kEventWideChar, m.ch);
      return;
    case MsgKind::kMouseMove: {
      bool onPicture = MousePosition(m, &x, &y);
      // With a button held from the picture, moves over the bars still go out as moves, so a drag
      // can run past the edge. With none held, the first move onto the bars reports that the mouse
      // left and the following ones report nothing.
      if (!onPicture && impl->pictureButtonsHeld == 0) {
        // Onto the bars around the picture: for the game the mouse left its screen.
        if (impl->mouseOnPicture) {
          impl->mouseOnPicture = false;
          SetEvent(e, kEventMouseLeft, 0, x, y);
        } else {
          SetEvent(e, kEventNothing);
        }
        return;
      }
      if (onPicture) impl->mouseOnPicture = true;
      SetEvent(e, kEventMouseMove, 0, x, y);
      // The result is remembered so that hover tracking isn't requested on every move. A paint or
      // the mouse leaving clears it, and the next move asks again.
      if (!impl->mouseInside) impl->mouseInside = platform::TrackMouseHover();
      if (!impl->leaveTrackingArmed) impl->leaveTrackingArmed = true;
      return;
    }
    case MsgKind::kLButtonDown:
    case MsgKind::kRButtonDown:
    case MsgKind::kMButtonDown:
    case MsgKind::kXButtonDown: {
      bool drop = DropActivatingDown(impl);
      if (drop || MovieInputBlock(impl)) {
        SetEvent(e, kEventNothing);
        return;
      }
      // Checked before any state changes, so an unknown extra button leaves no held bit or capture
      // behind.
      if (m.kind == MsgKind::kXButtonDown && m.xbutton != 1 && m.xbutton != 2) {
        SetEvent(e, kEventNothing);
        return;
      }
      // A click on the bars around the picture goes nowhere.
      if (!MousePosition(m, &x, &y)) {
        SetEvent(e, kEventNothing);
        return;
      }
      // A press can arrive without a move before it, so it also marks the pointer as being on the
      // picture. The held bit is what later lets the drag and its release count over the bars.
      impl->mouseOnPicture = true;
      impl->pictureButtonsHeld |= ButtonBit(m.kind);
      if (impl->mExternalWindowParent) impl->window.Raise();
      // Capture keeps moves and the release coming while the mouse is dragged outside the window.
      platform::SetCapture();
      if (m.kind == MsgKind::kLButtonDown) {
        SetEvent(e, kEventLButtonDown, 0, x, y, MouseModifiers(m));
      } else if (m.kind == MsgKind::kRButtonDown) {
        SetEvent(e, kEventOtherButton, kButtonRightDown, x, y, MouseModifiers(m));
      } else if (m.kind == MsgKind::kMButtonDown) {
        SetEvent(e, kEventOtherButton, kButtonMiddleDown, x, y, MouseModifiers(m));
      } else {
        SetEvent(e, kEventOtherButton, m.xbutton == 1 ? kButtonExtra1Down : kButtonExtra2Down, x,
                 y, 0);
      }
      return;
    }
    case MsgKind::kMouseWheel: {
      bool drop = DropActivatingDown(impl);
      if (drop || MovieInputBlock(impl)) {
        SetEvent(e, kEventNothing);
        return;
      }
      if (!MousePosition(m, &x, &y)) {
        SetEvent(e, kEventNothing);
        return;
      }
      // Only the sign of the wheel delta is used: 120 and 360 both make one event.
      SetEvent(e, kEventOtherButton, m.wheelDelta > 0 ? kButtonWheelAway : kButtonWheelTowards, x,
               y, MouseModifiers(m));
      return;
    }
    case MsgKind::kLButtonUp:
    case MsgKind::kRButtonUp:
    case MsgKind::kMButtonUp: {
      // A release over the bars ends a press made on the picture (its drag), nothing else.
      bool held = (impl->pictureButtonsHeld & ButtonBit(m.kind)) != 0;
      impl->pictureButtonsHeld &= ~ButtonBit(m.kind);
      bool drop = DropActivatingUp(impl);
      if (drop || MovieInputBlock(impl)) {
        SetEvent(e, kEventNothing);
        return;
      }
      platform::ReleaseCapture();
      // The position is worked out first, so x and y are filled in even when only `held` lets the
      // event through.
      if (!MousePosition(m, &x, &y) && !held) {
        SetEvent(e, kEventNothing);
        return;
      }
      if (m.kind == MsgKind::kLButtonUp) {
        SetEvent(e, kEventLButtonUp, 0, x, y);
      } else {
        SetEvent(e, kEventOtherButton,
                 m.kind == MsgKind::kRButtonUp ? kButtonRightUp : kButtonMiddleUp, x, y);
      }
      return;
    }
    case MsgKind::kCaptureChanged:
      // After capture is lost the release may never arrive, so all held buttons are forgotten and
      // the game is told that the mouse left.
      impl->pictureButtonsHeld = 0;
      SetEvent(e, kEventMouseLeft);
      return;
    case MsgKind::kMouseHover:
      // A hover request is used up when it fires. It is renewed before the check for the bars, so
      // a hover over them doesn't end the tracking.
      impl->mouseInside = platform::TrackMouseHover();
      if (!MousePosition(m, &x, &y)) {
        SetEvent(e, kEventNothing);
        return;
      }
      SetEvent(e, kEventHover, 0, x, y);
      return;
    default: SetEvent(e, kEventNothing); return;
  }
}

}  // namespace

// Maps navigation keys to the game's own codes and punctuation and keypad keys to characters, so
// both plus keys give '+' and keypad 7 gives '7'. Keys not listed keep their code. Shift isn't
// considered here.
int TranslateKeyDown(int k) {
  switch (k) {
    case vk::kUp: return kKeyUp;
    case vk::kDown: return kKeyDown;
    case vk::kLeft: return kKeyLeft;
    case vk::kRight: return kKeyRight;
    case vk::kInsert: return kKeyInsert;
    case vk::kPrior: return kKeyPageUp;
    case vk::kNext: return kKeyPageDown;
    case vk::kDelete: return kKeyDelete;
    case vk::kMultiply: return '*';
    case vk::kAdd: return '+';
    case vk::kSeparator: return 10;
    case vk::kSubtract: return '-';
    case vk::kDecimal: return '.';
    case vk::kDivide: return '/';
    case vk::kOem1: return ';';
    case vk::kOemPlus: return '+';
    case vk::kOemComma: return ',';
    case vk::kOemMinus: return '-';
    case vk::kOemPeriod: return '.';
    case vk::kOem2: return '/';
    case vk::kOem3: return '`';
    case vk::kOem4: return '[';
    case vk::kOem5: return '\\';
    case vk::kOem6: return ']';
    case vk::kOem7: return '\'';
    default: break;
  }
  if (k >= vk::kNumpad0 && k <= vk::kNumpad0 + 9) return '0' + (k - vk::kNumpad0);
  return k;
}

// Uses the key-down table, so a press and its release agree, except that a negative code is cut to
// its low 16 bits: -1 would become 65535.
int TranslateKeyUp(int k) {
  int code = TranslateKeyDown(k);
  return code < 0 ? (code & 0xFFFF) : code;
}

// Records a change of the window's active state and pauses or resumes the sound with it. A call
// with the current state does nothing. `force` lets the change through in full screen too, where
// it is otherwise not recorded.
void SetWindowActive(TPlatformData* impl, bool active, bool force) {
  if (active == impl->active) return;
  if (TSoundManager* sound = CurrentSoundManager()) sound->SetPaused(!active);
  if (impl->IsFullScreen() && !force) return;
  // Flipped, not set: losing and regaining activation between two pump calls cancels out, and step
  // 4 reports nothing.
  impl->activationChangePending = !impl->activationChangePending;
  impl->active = active;
}

// The application's state is kept apart from the window's, because minimising changes only the
// latter. A real change also raises its own notice, which is reported in step 8 even if the
// window's change cancelled out.
void OnActivateApp(TPlatformData* impl, bool active) {
  if (active == impl->applicationActive) return;
  SetWindowActive(impl, active, true);
  impl->applicationActive = active;
  impl->activationNoticePending = true;
  if (active) {
    impl->minimised = false;
  } else if (impl->IsFullScreen()) {
    // A full-screen game that loses activation counts as minimised; one in a window stays where it
    // is.
    impl->minimised = true;
  }
}

// Handles what a message means for the window, after MessageToEvent has made its event. Most of it
// only sets flags, so the events for closing or leaving come from a later pump call.
void PlatformWndProc(TPlatformData* impl, const Message& m) {
  switch (m.kind) {
    case MsgKind::kSize:
      if (m.sizeType == platform::kSizeMinimized) {
        SetWindowActive(impl, false, true);
      } else {
        SetWindowActive(impl, true, true);
      }
      return;
    case MsgKind::kPaint:
      // The paint message itself already gave a repaint event; this flag makes the next suitable
      // pump call give another, after the windows were invalidated.
      if (impl->windowManager) {
        impl->windowManager->Invalidate();
        impl->repaintRequested = true;
      }
      return;
    case MsgKind::kClose: impl->closeRequested = true; return;
    case MsgKind::kActivateApp: OnActivateApp(impl, m.active); return;
    case MsgKind::kMouseActivate:
      // Notes when the activating click came, for the 400 ms rule. In an embedded game the flag
      // isn't set here, so the rule drops no clicks.
      if (!impl->embedded) {
        impl->activatingClickPending = true;
        impl->activatingClickTime = AppTime(impl);
      }
      return;
    case MsgKind::kWindowPosChanged:
      if (m.shown) {
        impl->minimised = false;
        // Activates only when the window was hidden before; a plain move or resize also arrives
        // with `shown` set and must not count as an activation.
        if (impl->windowHidden) {
          OnActivateApp(impl, true);
          impl->windowHidden = false;
        }
      } else {
        impl->minimised = true;
        OnActivateApp(impl, false);
        impl->windowHidden = true;
      }
      return;
    case MsgKind::kMouseMove:
      // The drawn cursor follows the mouse at once, without a frame drawn (the desktop's
      // colour cursor needs nothing).
      if (TRenderer* renderer = GetDisplayRenderer()) {
        TDXContext* context = renderer->GetContext();
        if (context && !context->UsesColorCursor() && context->GetGameImage() &&
            renderer->IsDisplayUsable()) {
          TPoint p;
          context->OnWindowMoved();
          context->WindowToGame(m.x, m.y, &p);
          context->UpdateCursor(p.x, p.y, false);
        }
      }
      return;
    case MsgKind::kMouseLeave:
      // Only flags are set here. Step 10 of the pump makes the event, using the last known mouse
      // position.
      impl->mouseInside = false;
      impl->mouseLeftPending = true;
      impl->leaveTrackingArmed = false;
      return;
    case MsgKind::kRaise: impl->ShowAndRaise(); return;
    default: return;
  }
}

// The steps run in order of urgency, and most of those that find work return at once. Each flag is
// cleared as it is reported, so several pending changes come out over several calls, one at a
// time.
void EventPump(TPlatformData* impl, TEvent* e) {
  SetEvent(e, kEventNothing);
  // 1. The host window of a portal or "-pq=" game went away.
  if ((impl->portalModeB || CommandLineHas("-pq=")) && impl->mExternalWindowParent &&
      !HostWindowExists(impl->mExternalWindowParent)) {
    SetEvent(e, kEventQuit);
    return;
  }
  // 2. The first call tells the host that loading is done.
  if (!g_firstCallDone) {
    // Set before the notices are sent, so a pump call made while they are being sent wouldn't send
    // them again.
    g_firstCallDone = true;
    SendStartupNotices(500);  // host link: "loadbroadcast", 500 ms, "sessionready"
  }
  // 3. Hold while the host asks for it; host requests reach the game state (host link).
  if (HostLinkPumpStep(e)) return;
  // 4. Activation change.
  if (impl->activationChangePending) {
    impl->activationChangePending = false;
    SetEvent(e, kEventActivation, impl->active ? 1 : 0);
    return;
  }
  // 5. A lost display device is restored.
  if (!impl->IsDeviceReady()) impl->Restore();
  // 6. The display set its mode again and restored the assets.
  if (impl->deviceResetPending) {
    impl->deviceResetPending = false;
    SetEvent(e, kEventDeviceReset);
    return;
  }
  // 7. Repaint.
  if (impl->repaintRequested) {
    impl->repaintRequested = false;
    SetEvent(e, kEventRepaint);
    return;
  }
  // 8. Application activation notice.
  if (impl->activationNoticePending) {
    impl->activationNoticePending = false;
    SetEvent(e, kEventActivation, impl->applicationActive ? 1 : 0);
    return;
  }
  // 9. Close request.
  if (impl->closeRequested) {
    // The request is cleared and a script run is abandoned before the close event goes out.
    // Without a window manager or script the event is sent alone.
    impl->closeRequested = false;
    if (impl->windowManager && impl->windowManager->GetScript()) {
      impl->windowManager->GetScript()->AbandonRun();
    }
    SetEvent(e, kEventClose);
    return;
  }
  // 10. The mouse left the window.
  if (impl->mouseLeftPending) {
    impl->mouseLeftPending = false;
    int wx = 0, wy = 0, x = 0, y = 0;
    platform::LastMousePosition(&wx, &wy);
    // The result is ignored, because the position is only extra information for an event that says
    // the mouse is gone.
    GamePoint(wx, wy, &x, &y);
    impl->mouseOnPicture = false;
    SetEvent(e, kEventMouseLeft, 0, x, y);
    return;
  }
  // 11. One message.
  Message m;
  if (!platform::PeekMessage(&m, impl->unicode)) {
    // This branch is the only place in the pump that runs the frame tasks and drops finished sound
    // streams, so both wait until the queue is empty.
    if (impl->IsFullScreen() && impl->active && !impl->activationChangePending) impl->KeepOnTop();
    if (TSoundManager* sound = CurrentSoundManager()) sound->DropFinishedStreams();
    impl->frameTasks.Update(0);
    SetEvent(e, kEventIdle);
    // Nothing queued: wait for input until the next task or frame is due (a host channel
    // is read by the pump itself, so a hosted game looks again soon).
    unsigned limit = impl->embedded ? kHostedIdleWaitMs : kIdleWaitMs;
    unsigned wait = impl->windowManager ? impl->windowManager->GetIdleWaitMs(limit) : 1;
    // The shortest wait wins: with 10 ms from the window manager and a hover due in 4, the pump
    // sleeps 4. At 0 it doesn't sleep at all. Without a window manager it waits 1 ms at most.
    wait = std::min(wait, platform::HoverDueInMs());
    if (wait > 0) platform::WaitMessage(wait);
    return;
  }
  // The event is made first, from the state before this message; PlatformWndProc changes that
  // state afterwards. Quit stops in between, as no window work is left to do.
  MessageToEvent(impl, m, e);
  if (m.kind == MsgKind::kQuit) return;
  bool rightButton = m.kind == MsgKind::kRButtonDown || m.kind == MsgKind::kRButtonUp;
  if (!(rightButton && impl->embedded)) PlatformWndProc(impl, m);
}

// Stays in its loop until cursorThreadStop is set. The wait releases the mutex and tests the flag
// whenever it is woken, so setting the flag and notifying ends the thread at once; without a
// notify it ends when the current wait runs out.
int CursorThread(TPlatformData* impl) {
  std::unique_lock<std::mutex> lock(impl->cursorThreadMutex);
  while (!impl->cursorThreadStop.load()) {
    unsigned period = 250;
    // The display's software cursor is refreshed here once the display exists (every 16 ms
    // while a refresh drew it).
    impl->cursorThreadWake.wait_for(lock, std::chrono::milliseconds(period),
                                    [impl] { return impl->cursorThreadStop.load(); });
  }
  return 0;
}

// Puts back the pump's state that lives outside TPlatformData, so one test's startup notices or
// half character can't reach the next.
void ResetEventPumpForTesting() {
  g_firstCallDone = false;
  g_highSurrogate = 0;
}

// Makes the pump skip step 2, so it sends no startup notices of its own.
void SetEventPumpFirstCallDone() { g_firstCallDone = true; }
