#include "core/ui/modalwindow.h"

#include "core/ui/windowmanager.h"

TModalWindow::TModalWindow() { flags_ = kFlagVisible | kFlagModal | kFlagFocusable; }

TModalWindow::~TModalWindow() {
  tasks_.Clear();
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->RemoveModal(this);
}

void TModalWindow::OnSetFocus(TWindow* /*previous*/) {
  TWindowManager* wm = TWindowManager::GetInstance();
  if (focus_ && focus_ != this && wm) wm->SetFocusWindow(focus_);
}

TScreen::TScreen() { name_ = "_screen_"; }
