/*
 * Keeps a stack of modal windows and steers input, messages and drawing through it. HandleEvent is
 * the entry: it first deletes the windows queued earlier, then sends input to the capturing
 * windows, the overlays, the focus window or the top modal window, dispatches queued messages and,
 * on idle or repaint, runs UpdateAndDraw. Windows leave in two steps: DestroyWindow queues them
 * and DeletePendingWindows deletes them, while OnWindowDestroyed clears the pointers still held
 * here. Handlers may push, pop or release during a walk, so mCaptureChanged and mModalStackChanged
 * tell the running loops that their lists have moved. Invalidate only sets a flag; the next frame
 * that is due does the drawing.
 */
#include "core/ui/windowmanager.h"

#include <algorithm>
#include <iterator>

#include "core/base/commandline.h"
#include "core/base/debuglog.h"
#include "core/base/settings.h"
#include "core/base/task.h"
#include "core/script/luabind.h"
#include "core/script/luawrap.h"
#include "core/ui/drawfront.h"
#include "core/ui/message.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowhost.h"
#include "core/ui/windowscript.h"
#include "core/ui/windowspider.h"
#include "core/ui/xsellwindow.h"

namespace {
// Not owned here. It can be null, so the methods below test it and fall back to defaults.
TWindowHost* g_windowHost = nullptr;

void ScriptSetTopModalOnly(bool on) {
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->SetTopModalOnly(on);
}

// Follows the parent links upward from window. The window counts as its own ancestor, and a null
// window gives false.
bool IsAncestorOrSelf(const TWindow* ancestor, const TWindow* window) {
  for (const TWindow* w = window; w; w = w->GetParent()) {
    if (w == ancestor) return true;
  }
  return false;
}

bool InList(const std::list<TWindow*>& list, const TWindow* window) {
  return std::find(list.begin(), list.end(), window) != list.end();
}

// In mouse events b holds x and c holds y. The copy lets one event be offered to several windows,
// each in its own coordinates.
TEvent WithPoint(const TEvent& e, TPoint p) {
  TEvent out = e;
  out.b = p.x;
  out.c = p.y;
  return out;
}

// A lower bound that FrameInterval applies to both intervals, so 0 changes nothing.
unsigned g_leastFrameMs = 0;

}  // namespace

TWindowHost* GetWindowHost() { return g_windowHost; }
void SetWindowHost(TWindowHost* host) { g_windowHost = host; }

TWindowManager::TWindowManager() : mDrawFront(DefaultWindowDrawFront()) {}

// The order matters. PopModal only queues its window, so DeletePendingWindows has to follow the
// loop, and the script goes last because PopModal and OnWindowDestroyed still call it.
TWindowManager::~TWindowManager() {
  destroying_ = true;
  for (TMessageHandler* h : mHandlers) delete h;
  mHandlers.clear();
  mHoverHandler = nullptr;
  while (!mModalStack.empty()) {
    if (!mModalStack.front()) {
      mModalStack.pop_front();
      continue;
    }
    PopModal();
  }
  DeletePendingWindows();
  mRootScreen = nullptr;
  mRootWindow = nullptr;
  mFocusWindow = nullptr;
  std::list<TWindow*> overlays;
  // The member list is emptied first, so code run by the overlay destructors finds no half-deleted
  // overlays in it.
  overlays.swap(mOverlays);
  for (TWindow* w : overlays) delete w;
  for (TMessage* m : mMessages) delete m;
  mMessages.clear();
  mBackdrop.reset();
  if (mMainScript) {
    if (TWindowHost* host = GetWindowHost()) {
      // The frame task list must let go of the script before it is deleted, or it would keep a
      // dangling pointer.
      if (TTaskList* frame = host->GetFrameTaskList()) frame->Remove(mMainScript);
    }
    delete mMainScript;
    mMainScript = nullptr;
  }
}

TWindowManager* TWindowManager::GetInstance() {
  TWindowHost* host = GetWindowHost();
  return host ? host->GetWindowManager() : nullptr;
}

void TWindowManager::AttachScript(TWindowScript* script) {
  // Attaching the current script again must stop here, since the code below would delete it and
  // then store it.
  if (mMainScript == script) return;
  TWindowHost* host = GetWindowHost();
  TTaskList* frame = host ? host->GetFrameTaskList() : nullptr;
  if (mMainScript) {
    if (frame) frame->Remove(mMainScript);
    delete mMainScript;
  }
  mMainScript = script;
  if (!script) return;
  // A script attached after windows were pushed starts with the top modal window as its current
  // window, as if it had been there for the push.
  if (TModalWindow* top = GetTopModal()) script->PushWindow(top);
  LuaBindFunction(script->GetState(), "SetTopModalOnly", &ScriptSetTopModalOnly);
  script->RegisterWindowType("XSellWindow", &TXSellWindow::Create);
  if (frame) frame->Add(script);
}

void TWindowManager::RegisterWindowType(const str& name, TWindowCreator creator) {
  if (mMainScript) mMainScript->RegisterWindowType(name, creator);
}

bool TWindowManager::RunWindowScript(TWindow* window, const str& path) {
  if (!mMainScript) return false;
  mMainScript->PushWindow(window);
  const bool ran = mMainScript->RunScriptFile(path);
  // The file may push a modal window, and PushModal resets the script's window stack, so the
  // window is popped only if it is still the current one.
  mMainScript->PopWindowIfCurrent(window);
  return ran;
}

void TWindowManager::SetDrawFront(TWindowDrawFront* front) {
  mDrawFront = front ? front : DefaultWindowDrawFront();
}

// --- the modal stack --------------------------------------------------------------------

void TWindowManager::SetRootModal(TModalWindow* window) {
  // A null window is allowed: it clears both root pointers and puts a null entry on the stack,
  // which HandleEvent answers by asking the host to quit.
  mRootWindow = window;
  mRootScreen = window && window->IsKindOf(TScreen::GetClassId()) ? static_cast<TScreen*>(window)
                                                                   : nullptr;
  PushModal(window);
  if (!window) return;
  int w = 0, h = 0;
  bool full = false;
  if (TWindowHost* host = GetWindowHost()) host->GetDisplayMode(&w, &h, &full);
  // PushModal has already called OnAttach once, before this size was set. The second call below
  // lets the window attach with its final size, which is 0 by 0 without a host.
  window->SetSize(w, h);
  window->OnAttach();
}

void TWindowManager::SetRootScreen(TScreen* screen) { SetRootModal(screen); }

void TWindowManager::PushModal(TModalWindow* window) {
  // OnMouseLeave may add or release captures, so the loop walks a private copy. The clear after it
  // drops captures added meanwhile, and the changed flag warns a RouteToCaptures walk that may be
  // under way.
  std::list<TWindow*> captures;
  captures.swap(mCaptures);
  mCaptureChanged = true;
  for (TWindow* w : captures) w->OnMouseLeave();
  mCaptures.clear();
  mHoverWindow = nullptr;
  if (!window) {
    mModalStack.push_front(nullptr);
    return;
  }
  TModalWindow* top = GetTopModal();
  // A window already on the stack moves to the top instead of appearing twice.
  mModalStack.remove(window);
  mModalStack.push_front(window);
  if (top && top != window) {
    // The window that had the focus in the old top gets it back when the top returns.
    if (mFocusWindow && mFocusWindow != top && mFocusWindow->GetModalWindow() == top) {
      // The focus is handed to the old top before SetFocusWindow below replaces it.
      top->SetFocusWindow(mFocusWindow);
    }
    if (window->GetParent() != top) top->AddChild(window, false);
    // The covered window's clock stands still; PopModalsThrough resumes the clock of the window it
    // leaves on top.
    top->GetClock()->Pause();
  }
  SetFocusWindow(window);
  if (mMainScript) mMainScript->ResetWindowStack(window);
  window->OnAttach();
  // A width of 0 counts as not sized yet. Such a window pushed over an 800 by 600 parent becomes
  // 800 by 600, while one that OnAttach has sized keeps its size.
  if (window->GetWidth() == 0 && window->GetParent()) {
    window->SetSize(window->GetParent()->GetWidth(), window->GetParent()->GetHeight());
  }
  Invalidate();
}

void TWindowManager::PopModal() {
  if (mModalStack.empty()) return;
  TModalWindow* top = mModalStack.front();
  // The entry goes first, so GetTopModal below already gives the window underneath. A null entry
  // is simply removed.
  mModalStack.pop_front();
  if (!top) return;
  if (TWindow* parent = top->GetParent()) parent->RemoveChild(top);
  // This only queues the window, so top can still be used in the lines that follow.
  DestroyWindow(top);
  top->GetTaskList()->Clear();
  TModalWindow* next = GetTopModal();
  if (next) {
    if (mMainScript) mMainScript->ResetWindowStack(next);
    SetFocusWindow(next);
  } else if (mMainScript) {
    mMainScript->ResetWindowStack(nullptr);
  }
  if (top == mRootWindow) {
    mRootWindow = nullptr;
    mRootScreen = nullptr;
  }
  TModalPoppedSpider popped;
  top->ForEachChild(&popped, false);
  Invalidate();
  // Stops DrawModalStack if this pop happens during a frame, because its position in the stack may
  // no longer be valid.
  mModalStackChanged = true;
}

void TWindowManager::PopModalsThrough(const str& name) {
  mHoverWindow = nullptr;
  TModalWindow* found = nullptr;
  // The window is looked up before anything is popped, so an unknown name leaves the stack alone.
  // With C, B, A from the top, the name of B pops C and B and leaves A. A null entry ends the
  // search, so windows beneath it are not found.
  for (TModalWindow* m : mModalStack) {
    if (!m) break;
    if (m->GetName() == name || m->GetIdName() == name) {
      found = m;
      break;
    }
  }
  if (found) {
    for (;;) {
      TModalWindow* top = GetTopModal();
      if (!top) break;
      PopModal();
      if (top == found) break;
    }
  }
  if (TModalWindow* top = GetTopModal()) top->GetClock()->Resume();
}

TModalWindow* TWindowManager::GetTopModal() const {
  return mModalStack.empty() ? nullptr : mModalStack.front();
}

void TWindowManager::RemoveModal(TModalWindow* window) {
  // Does nothing for a window that is not on the stack. Unlike PopModal it leaves the focus, the
  // script's window stack and the deletion queue as they are.
  mModalStack.remove(window);
  if (window == mRootWindow) {
    mRootScreen = nullptr;
    mRootWindow = nullptr;
  }
}

// --- focus and capture ------------------------------------------------------------------

void TWindowManager::SetFocusWindow(TWindow* window) {
  TWindow* previous = mFocusWindow;
  // Stored before the callback, so OnSetFocus already sees the new focus here and gets the old one
  // as its argument.
  mFocusWindow = window;
  if (window) window->OnSetFocus(previous);
}

void TWindowManager::AddCapture(TWindow* window) {
  // Only the front is compared, so capturing A, B and A again lists A twice. ReleaseCapture then
  // removes the newest entry of A, while DestroyWindow removes both.
  if (!window || (!mCaptures.empty() && mCaptures.front() == window)) return;
  mCaptures.push_front(window);
}

void TWindowManager::ReleaseCapture(TWindow* window) {
  auto it = std::find(mCaptures.begin(), mCaptures.end(), window);
  if (it == mCaptures.end()) return;
  mCaptures.erase(it);
  mCaptureChanged = true;
}

// --- deletion ---------------------------------------------------------------------------

void TWindowManager::DestroyWindow(TWindow* window) {
  if (!window) return;
  mHoverWindow = nullptr;
  // A second request for the same window must not queue it again, or it would be deleted twice.
  if (!InList(mPendingDeletion, window)) mPendingDeletion.push_back(window);
  for (TMessage* m : mMessages) {
    // The messages stay queued without a target, so DispatchMessage later offers them to the
    // handlers and the focus window. Descendants are included because they go with their parent.
    if (m->mTarget && IsAncestorOrSelf(window, m->mTarget)) m->mTarget = nullptr;
  }
  if (InList(mCaptures, window)) {
    mCaptures.remove(window);
    mCaptureChanged = true;
  }
}

void TWindowManager::DeletePendingWindows() {
  if (mPendingDeletion.empty()) return;
  mHoverWindow = nullptr;
  // A destructor can change this list through OnWindowDestroyed, so the loop takes the front
  // afresh each time and unlinks it before the delete.
  while (!mPendingDeletion.empty()) {
    TWindow* w = mPendingDeletion.front();
    mPendingDeletion.pop_front();
    delete w;
  }
  Invalidate();
}

// Removes the window from each list and pointer that could outlive it. It also serves windows that
// were deleted without passing through DestroyWindow.
void TWindowManager::OnWindowDestroyed(TWindow* window) {
  mHoverWindow = nullptr;
  if (mFocusWindow == window) mFocusWindow = nullptr;
  if (mTopWindow == window) mTopWindow = nullptr;
  if (mRootWindow == window) {
    mRootWindow = nullptr;
    mRootScreen = nullptr;
  }
  if (InList(mCaptures, window)) {
    mCaptures.remove(window);
    mCaptureChanged = true;
  }
  // A window deleted with its parent may still be queued itself.
  mPendingDeletion.remove(window);
  for (TMessage* m : mMessages) {
    if (m->mTarget == window) m->mTarget = nullptr;
  }
  for (TModalWindow* m : mModalStack) {
    // Another modal window may remember this one as its focus window. The window itself is skipped
    // because it is being destroyed.
    if (m && m != window) m->ForgetWindow(window);
  }
  if (mMainScript) mMainScript->ForgetWindow(window);
}

void TWindowManager::OnWindowResized(TWindow* /*window*/) {
  if (!destroying_) Invalidate();
}

// --- messages ---------------------------------------------------------------------------

void TWindowManager::PostMessage(TMessage* message) {
  if (message) mMessages.push_back(message);
}

void TWindowManager::ProcessMessages() {
  // A message posted during dispatch joins the back of the queue and is handled by this same loop.
  while (!mMessages.empty()) {
    TMessage* m = mMessages.front();
    mMessages.pop_front();
    DispatchMessage(m);
  }
}

void TWindowManager::AddMessageHandler(TMessageHandler* handler) {
  if (handler) mHandlers.push_back(handler);
}

// Takes ownership of the message: each path deletes it or hands it on. A target comes first, then
// the handlers in order, then the focus window or the top modal window.
void TWindowManager::DispatchMessage(TMessage* message) {
  if (!message) return;
  if (message->mType == kQuitNow) {
    delete message;
    if (TWindowHost* host = GetWindowHost()) host->PostQuit(0);
    return;
  }
  if (message->mTarget) {
    DeliverMessage(message->mTarget, message);
    return;
  }
  for (TMessageHandler* h : mHandlers) {
    if (h->Accept(message->Unwrapped())) {
      delete message;
      return;
    }
  }
  TWindow* start = mFocusWindow ? mFocusWindow : GetTopModal();
  if (start) {
    DeliverMessage(start, message);
  } else {
    delete message;
  }
}

void TWindowManager::DeliverMessage(TWindow* window, TMessage* message) {
  if (!message) return;
  // Windows are shown the unwrapped message, but it is the outer one that is owned and deleted.
  TMessage* seen = message->Unwrapped();
  TWindow* boundary = nullptr;
  for (TWindow* w = window; w; w = w->GetParent()) {
    if (w->OnMessage(seen)) {
      delete message;
      return;
    }
    if (w->GetFlags() & TWindow::kFlagModal) {
      boundary = w;
      break;
    }
  }
  if (TModalWindow* modal = AsModalWindow(boundary)) {
    // The modal window's focus window may lie outside the parent chain just walked, so it gets a
    // chance before the script does.
    if (TWindow* focus = modal->GetFocusWindow()) {
      if (focus->OnMessage(seen)) {
        delete message;
        return;
      }
    }
  }
  SendToScript(message, nullptr);
}

void TWindowManager::SendToScript(TMessage* message, TLuaFunction* command) {
  if (mMainScript) {
    mMainScript->DeliverMessage(message, command);
    return;
  }
  // Without a script nobody else takes the two objects, so they are deleted here.
  delete message;
  delete command;
}

// --- overlays ---------------------------------------------------------------------------

void TWindowManager::AddOverlay(TWindow* window) {
  // The destructor deletes each entry, so a duplicate would mean a double delete.
  if (window && !InList(mOverlays, window)) mOverlays.push_back(window);
  Invalidate();
}

// --- events -----------------------------------------------------------------------------

void TWindowManager::HandleEvent(const TEvent& e) {
  if (e.type == kEventNothing) return;
  if (e.type == kEventDeviceReset) {
    // Without the backdrop, UpdateAndDraw draws the whole stack directly.
    mBackdrop.reset();
    Invalidate();
  }
  if (e.type == kEventClose && mMainScript && mMainScript->IsYielded()) mMainScript->Resume(0);
  DeletePendingWindows();
  if (mModalStack.empty()) return;
  // A null entry on top means quit. No event is routed past this point, so the code below can rely
  // on a top modal window.
  if (!mModalStack.front()) {
    if (TWindowHost* host = GetWindowHost()) host->PostQuit(0);
    return;
  }
  TModalWindow* top = GetTopModal();
  switch (e.type) {
    case kEventIdle:
      // Tasks run first and their messages are dispatched next, so the frame drawn afterwards
      // shows the results of both.
      top->RunTasks(0);
      ProcessMessages();
      UpdateAndDraw();
      break;
    case kEventLButtonDown:
    case kEventOtherButton:
    case kEventLButtonUp:
    case kEventMouseMove:
    case kEventHover:
      // While a window captures the mouse, overlays and the windows under the pointer get no mouse
      // events.
      if (!mCaptures.empty()) {
        RouteToCaptures(e, true);
        ProcessMessages();
        return;
      }
      RouteMouse(e);
      break;
    case kEventMouseLeft: RouteToCaptures(e, false); break;
    case kEventKeyDown:
    case kEventKeyUp:
    case kEventChar:
    case kEventWideChar: (mFocusWindow ? mFocusWindow : top)->OnEvent(e); break;
    case kEventRepaint:
      Invalidate();
      ProcessMessages();
      UpdateAndDraw();
      break;
    case kEventActivation: return;
    default:
      // Here messages go out before the event. Those that OnEvent posts stay queued for a later
      // call, and GetIdleWaitMs returns 0 until then.
      ProcessMessages();
      top->OnEvent(e);
      return;
  }
  ProcessMessages();
}

void TWindowManager::RouteToCaptures(const TEvent& e, bool mouse) {
  TModalWindow* top = GetTopModal();
  TWindowHost* host = GetWindowHost();
  const bool relative = host && host->IsRelativeMouse();
  const TPoint point{e.b, e.c};
  auto it = mCaptures.begin();
  while (it != mCaptures.end()) {
    TWindow* w = *it;
    auto next = std::next(it);
    // The next window is noted before any callback, because a callback may invalidate the
    // iterators.
    TWindow* nextWindow = next == mCaptures.end() ? nullptr : *next;
    mCaptureChanged = false;
    if (!mouse) {
      w->OnMouseLeave();
    } else {
      bool inside = w->GetGlobalRect().Contains(point.x, point.y);
      bool offer = true;
      if (!inside && !relative) {
        w->OnMouseLeave();
        // A window outside the pointer is told that the mouse left. If it gives up its capture in
        // reply it gets no event; if it keeps the capture, it still receives the event.
        offer = !InList(mCaptures, w);
      }
      if (offer) {
        TEvent local = e;
        // Relative moves keep their values as they came, since they are not a screen point to
        // convert.
        if (!(relative && e.type == kEventMouseMove)) local = WithPoint(e, w->GlobalToLocal(point));
        w->OnEvent(local);
      }
    }
    // A new top modal window ends the walk; PushModal has dropped the old captures by then.
    if (GetTopModal() != top) return;
    if (mCaptureChanged) {
      if (!nextWindow) return;
      // The position is looked up again by window. With captures A, B, C, if A releases itself the
      // walk goes on at B; if B has gone too, the search gives the end and the loop stops.
      it = std::find(mCaptures.begin(), mCaptures.end(), nextWindow);
    } else {
      it = next;
    }
  }
}

void TWindowManager::RouteMouse(const TEvent& e) {
  TWindowHost* host = GetWindowHost();
  // Relative moves reach only capturing windows, because they do not say which window is under the
  // pointer.
  if (e.type == kEventMouseMove && host && host->IsRelativeMouse()) return;
  const TPoint point{e.b, e.c};
  const bool overlayMouse = GetSettingBool("overlaymouse");
  if (overlayMouse) {
    for (TWindow* overlay : mOverlays) {
      TWindow* target = overlay->FindDeepestChildAt(overlay->ParentToLocal(point), -1);
      if (!target) target = overlay;
      // An overlay that declines the event lets the next one try, and after the last the modal
      // window gets it.
      if (target->OnEvent(WithPoint(e, target->GlobalToLocal(point)))) {
        mHoverWindow = target;
        if (mHoverOutline) Invalidate();
        return;
      }
    }
  }
  TModalWindow* top = GetTopModal();
  TWindow* target = top->FindDeepestChildAt(top->GlobalToLocal(point), -1);
  if (!target) target = top;
  // Set before OnEvent, because the handler may destroy windows, which resets the pointer to null.
  // Setting it afterwards could store a deleted window.
  mHoverWindow = target;
  if (mHoverOutline) Invalidate();
  bool handled = target->OnEvent(WithPoint(e, target->GlobalToLocal(point)));
  if (!handled && overlayMouse && e.type == kEventLButtonUp) {
    PostMessage(new TMessage(kPressAnyKey, "mouse:up", nullptr));
  }
}

// --- frames -----------------------------------------------------------------------------

void TWindowManager::SetLeastFrameIntervalForTests(unsigned ms) { g_leastFrameMs = ms; }

bool TWindowManager::FrameInterval(unsigned* interval) const {
  TWindowHost* host = GetWindowHost();
  bool fast = !host || host->IsForeground() || host->IsHosted() || CommandLineHas("-pq=");
  *interval = std::max(fast ? kForegroundFrameMs : kBackgroundFrameMs, g_leastFrameMs);
  return fast;
}

void TWindowManager::UpdateAndDraw() {
  // Pops from before this frame do not count; one that happens from here on makes DrawModalStack
  // stop.
  mModalStackChanged = false;
  TWindowHost* host = GetWindowHost();
  if (mDrawingDisabled || mMovieActive || !mRedrawNeeded) return;
  if (host && !host->IsDisplayActive()) return;
  unsigned interval = 0;
  FrameInterval(&interval);
  const uint32_t now = host ? host->GetTime() : 0;
  // The unsigned difference stays right when the timer wraps: from 0xFFFFFFFA to 6 is 12, so a
  // foreground frame is due.
  if (now - mLastFrameTime < interval) return;
  mLastFrameTime = now;

  if (!mModalStack.empty() && mModalStack.back()) {
    TWindow* bottom = mModalStack.back();
    TWindowClearFlags clear(~TWindow::kFlagDrawnInBackdrop, true);
    clear.Visit(bottom);
  }
  TModalWindow* top = GetTopModal();
  if (!top) return;
  if (!host || host->IsDisplayActive()) {
    if (host && host->GetFrameTaskList()) host->GetFrameTaskList()->Update(1);
    // The top is fetched again because a frame task may have pushed or popped a window.
    if (TModalWindow* current = GetTopModal()) current->RunTasks(1);
  }
  TWindowDrawFront* front = mDrawFront;
  if (mBackdrop) {
    // Pass 1 renders the stack without its top window into the backdrop. The root tree and then
    // the top window, in pass 2, are drawn to the screen.
    if (front->BeginRenderTarget(mBackdrop)) {
      DrawModalStack(1);
      front->EndRenderTarget();
    }
    // A failed start leaves the redraw flag set, so the frame is tried again after another
    // interval.
    if (!front->BeginDraw()) return;
    mRedrawNeeded = false;
    if (mRootWindow) mRootWindow->DrawTree(0);
    DrawModalStack(2);
  } else {
    if (!front->BeginDraw()) return;
    // Cleared before drawing, so an Invalidate made while drawing asks for one more frame.
    mRedrawNeeded = false;
    DrawModalStack(0);
  }
  for (TWindow* overlay : mOverlays) overlay->DrawTree(0);
  if (mHoverOutline && mHoverWindow) {
    static const float kYellow[4] = {1, 1, 0, 1};
    TRect r = mHoverWindow->GetGlobalRect();
    // Four strips, each 2 wide and inside the rectangle, make the outline.
    front->FillRect(TRect(r.left, r.top, r.right, r.top + 2), kYellow);
    front->FillRect(TRect(r.right - 2, r.top, r.right, r.bottom), kYellow);
    front->FillRect(TRect(r.left, r.bottom - 2, r.right, r.bottom), kYellow);
    front->FillRect(TRect(r.left, r.top, r.left + 2, r.bottom), kYellow);
  }
  front->EndDraw();
  const double since = SecondsSinceStart();
  if (!mFirstFrameShown) {
    mFirstFrameShown = true;
    LogPrintf("First frame shown, %.3f s after the start", since);
  }
  for (const str& line : mShownLines) LogPrintf("%s, %.3f s after the start", line.CStr(), since);
  mShownLines.clear();
}

void TWindowManager::DrawModalStack(int pass) {
  TWindowHost* host = GetWindowHost();
  // Asked again between windows, since the display can stop being ready during the walk.
  auto ready = [host] { return !host || host->IsDisplayReady(); };
  if (mModalStackChanged || !ready() || mModalStack.empty() || !mModalStack.front()) return;
  TModalWindow* top = mModalStack.front();
  if (pass == 2 || mTopModalOnly) {
    top->DrawTree(pass);
    return;
  }
  // The highest modal window that hides everything beneath it, else the bottom.
  auto start = std::prev(mModalStack.end());
  // Without a root the size is -1, which is meant to match no window, so drawing starts at the
  // bottom.
  const int rootW = mRootWindow ? mRootWindow->GetWidth() : -1;
  const int rootH = mRootWindow ? mRootWindow->GetHeight() : -1;
  for (auto it = mModalStack.begin(); it != mModalStack.end(); ++it) {
    TModalWindow* m = *it;
    if (m && (m->GetFlags() & TWindow::kFlagOpaque) && m->GetWidth() == rootW &&
        m->GetHeight() == rootH) {
      start = it;
      break;
    }
  }
  // Walks from start up to the top. With D, C, B, A from the top and C opaque at root size, pass 0
  // draws C then D, and pass 1 draws only C. The test for the front comes before the decrement,
  // which must not step past it.
  for (auto it = start;; --it) {
    TModalWindow* m = *it;
    if (m && !(pass != 0 && m == top)) m->DrawTree(pass);
    if (it == mModalStack.begin()) break;
    if (!ready() || mModalStackChanged) break;
  }
}

unsigned TWindowManager::TimeToNextTask() const {
  unsigned best = TTask::kNever;
  // The nearer of two due times counts: the top modal window's tasks and the host's frame tasks.
  // With neither present the result is kNever.
  if (TModalWindow* top = GetTopModal()) best = top->GetTaskList()->TimeUntilDue();
  TWindowHost* host = GetWindowHost();
  if (host && host->GetFrameTaskList()) {
    best = std::min(best, host->GetFrameTaskList()->TimeUntilDue());
  }
  return best;
}

unsigned TWindowManager::GetIdleWaitMs(unsigned limit) {
  if (!mMessages.empty() || !mPendingDeletion.empty()) return 0;
  if (!mModalStack.empty() && !mModalStack.front()) return 0;
  unsigned wait = std::min(limit, TimeToNextTask());
  TWindowHost* host = GetWindowHost();
  // These conditions match the early returns in UpdateAndDraw. If they differed, the caller could
  // be told to wait 0 again and again for a frame that is not drawn.
  bool frameWanted = mRedrawNeeded && !mDrawingDisabled && !mMovieActive &&
                     (!host || host->IsDisplayActive()) && GetTopModal();
  if (frameWanted) {
    unsigned interval = 0;
    FrameInterval(&interval);
    uint32_t now = host ? host->GetTime() : 0;
    uint32_t since = now - mLastFrameTime;
    // With an interval of 12, a last frame at 100 and now at 105, since is 5 and the wait is at
    // most 7. From 112 on it is 0.
    wait = std::min(wait, since >= interval ? 0u : interval - since);
  }
  return wait;
}
