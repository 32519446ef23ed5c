#pragma once
// Visitors over a window's children (TWindow::ForEachChild). A visitor that goes deeper calls
// ForEachChild on the visited window with itself.
#include "core/ui/window.h"

class TWindowManager;

class TWindowSpider {
 public:
  virtual ~TWindowSpider() = default;
  // true continues with the next child.
  virtual bool Visit(TWindow* window) = 0;
};

// The largest right and bottom edges of the children, starting at the window's own size.
class GetLargest : public TWindowSpider {
 public:
  explicit GetLargest(const TWindow* window)
      : mRight(window->GetWidth()), mBottom(window->GetHeight()) {}
  bool Visit(TWindow* window) override;
  int mRight, mBottom;
};

// Takes each child out of the parent and queues it for deletion.
class ChildrenDelete : public TWindowSpider {
 public:
  ChildrenDelete(TWindow* parent, TWindowManager* manager) : mParent(parent), mManager(manager) {}
  bool Visit(TWindow* window) override;
  TWindow* mParent;
  TWindowManager* mManager;
};

// Masks the flags of each window (SetWindowFlags keeps the low byte), optionally the whole tree.
class TWindowClearFlags : public TWindowSpider {
 public:
  TWindowClearFlags(unsigned mask, bool recurse) : mMask(mask), mRecurse(recurse) {}
  bool Visit(TWindow* window) override;
  unsigned mMask;
  bool mRecurse;
};

// OnModalPopped for every descendant, children before their parent.
class TModalPoppedSpider : public TWindowSpider {
 public:
  bool Visit(TWindow* window) override;
};

// The default (button flag 0x8) and cancel (0x10) buttons shown in the modal window; stops as
// soon as both are known.
class FindDefault : public TWindowSpider {
 public:
  bool Visit(TWindow* window) override;
  TWindow* mDefault = nullptr;
  TWindow* mCancel = nullptr;
};
