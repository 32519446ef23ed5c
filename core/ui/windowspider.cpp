/*
 * Each Visit handles one window, and its result tells ForEachChild whether to go on. Visitors that
 * cover a subtree call ForEachChild again, and where they do so decides whether parent or children
 * come first.
 */
#include "core/ui/windowspider.h"

#include <algorithm>

#include "core/ui/buttonlink.h"
#include "core/ui/windowmanager.h"

bool GetLargest::Visit(TWindow* window) {
  mRight = std::max(mRight, window->GetRect().right);
  mBottom = std::max(mBottom, window->GetRect().bottom);
  return true;
}

bool ChildrenDelete::Visit(TWindow* window) {
  // Detached first, so the parent no longer lists a window that is being destroyed.
  mParent->RemoveChild(window);
  if (mManager) {
    mManager->DestroyWindow(window);
  } else {
    delete window;
  }
  return true;
}

bool TWindowClearFlags::Visit(TWindow* window) {
  window->SetWindowFlags(window->GetFlags() & mMask);
  if (mRecurse) window->ForEachChild(this, false);
  return true;
}

bool TModalPoppedSpider::Visit(TWindow* window) {
  TModalPoppedSpider inner;
  window->ForEachChild(&inner, false);
  window->OnModalPopped();
  return true;
}

bool FindDefault::Visit(TWindow* window) {
  if (TButtonLink* button = dynamic_cast<TButtonLink*>(window)) {
    unsigned flags = button->GetButtonFlags();
    if ((flags & TButtonLink::kButtonDefault) && window->IsShownInModal()) mDefault = window;
    if ((flags & TButtonLink::kButtonCancel) && window->IsShownInModal()) mCancel = window;
  }
  // Tested before descending, then again for what the descendants added.
  if (mDefault && mCancel) return false;
  window->ForEachChild(this, false);
  return !(mDefault && mCancel);
}
