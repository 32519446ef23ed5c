#include "core/ui/windowmanager.h"

#include "core/ui/modalwindow.h"
#include "core/ui/windowhost.h"
#include "core/base/task.h"
#include "core/ui/windowscript.h"

TWindowManager::TWindowManager() = default;

TWindowManager::~TWindowManager() {
  destroying_ = true;
  // The root screen owns every modal window above it (each is a child of the one beneath).
  TScreen* root = mRootScreen;
  mRootScreen = nullptr;
  mRootWindow = nullptr;
  std::list<TModalWindow*> stack;
  stack.swap(mModalStack);
  for (TModalWindow* w : stack) {
    if (w != root && !w->GetParent()) delete w;
  }
  delete root;
  mFocusWindow = nullptr;
  delete mMainScript;
  mMainScript = nullptr;
}

namespace {
TWindowHost* g_windowHost = nullptr;
}  // namespace

TWindowHost* GetWindowHost() { return g_windowHost; }
void SetWindowHost(TWindowHost* host) { g_windowHost = host; }

TWindowManager* TWindowManager::GetInstance() {
  TWindowHost* host = GetWindowHost();
  return host ? host->GetWindowManager() : nullptr;
}

void TWindowManager::AttachScript(TWindowScript* script) {
  if (mMainScript == script) return;
  delete mMainScript;
  mMainScript = script;
}

void TWindowManager::SetRootScreen(TScreen* screen) {
  mRootScreen = screen;
  mRootWindow = screen;
  mModalStack.remove(screen);
  mModalStack.push_back(screen);
  if (screen) {
    int w = 0, h = 0;
    bool full = false;
    if (TWindowHost* host = GetWindowHost()) host->GetDisplayMode(&w, &h, &full);
    screen->SetRect(TRect(0, 0, w, h));
  }
  Invalidate();
}

void TWindowManager::PushModal(TModalWindow* window) {
  if (!window) return;
  TModalWindow* top = GetTopModal();
  if (top && top != window && window->GetParent() != top) top->AddChild(window);
  mModalStack.remove(window);
  mModalStack.push_front(window);
  SetFocusWindow(window);
  Invalidate();
}

TModalWindow* TWindowManager::GetTopModal() const {
  return mModalStack.empty() ? nullptr : mModalStack.front();
}

void TWindowManager::RemoveModal(TModalWindow* window) {
  mModalStack.remove(window);
  if (window == mRootScreen) {
    mRootScreen = nullptr;
    mRootWindow = nullptr;
  }
}

void TWindowManager::SetFocusWindow(TWindow* window) {
  TWindow* previous = mFocusWindow;
  mFocusWindow = window;
  if (window) window->OnSetFocus(previous);
}

void TWindowManager::HandleEvent(const TEvent& event) {
  if (event.type == kEventIdle) UpdateAndDraw();
  if (event.type == kEventRepaint || event.type == kEventDeviceReset) Invalidate();
}

void TWindowManager::UpdateAndDraw() {
  if (mDrawingDisabled) return;
  if (TModalWindow* top = GetTopModal()) top->GetTaskList()->Update(1);
  if (TWindowHost* host = GetWindowHost()) host->GetFrameTaskList()->Update(1);
  mRedrawNeeded = false;
}

void TWindowManager::OnWindowDestroyed(TWindow* window) {
  if (mFocusWindow == window) mFocusWindow = nullptr;
  if (mTopWindow == window) mTopWindow = nullptr;
  if (mRootWindow == window) mRootWindow = nullptr;
  for (TModalWindow* m : mModalStack) {
    if (m->GetFocusWindow() == window) m->SetFocusWindow(nullptr);
  }
}

void TWindowManager::OnWindowResized(TWindow* /*window*/) {
  if (!destroying_) Invalidate();
}
