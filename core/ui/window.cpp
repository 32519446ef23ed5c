#include "core/ui/window.h"

#include "core/ui/windowmanager.h"

namespace {
int g_windowSerial = 0;
}

TWindow::TWindow() : serialId_(g_windowSerial++) {}

TWindow::~TWindow() {
  while (!children_.empty()) {
    TWindow* child = children_.front();
    children_.pop_front();
    child->parent_ = nullptr;
    delete child;
  }
  if (parent_) parent_->RemoveChild(this);
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->OnWindowDestroyed(this);
}

void TWindow::OnSetFocus(TWindow* /*previous*/) {}

void TWindow::SetSize(int width, int height) {
  rect_.right = rect_.left + width;
  rect_.bottom = rect_.top + height;
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->OnWindowResized(this);
}

void TWindow::AddChild(TWindow* child) {
  if (!child || child == this) return;
  if (child->parent_) child->parent_->RemoveChild(child);
  child->parent_ = this;
  children_.push_front(child);
}

void TWindow::RemoveChild(TWindow* child) {
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (*it == child) {
      children_.erase(it);
      child->parent_ = nullptr;
      return;
    }
  }
}
