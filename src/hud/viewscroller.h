#pragma once
// GVPortScroller: the level screen's "viewport_scroller", laid over the playfield. It scrolls
// the field view when the mouse rests in a border zone (accelerating up to a speed that grows
// with the depth in the zone, coasting with friction afterwards) and while the mouse drags
// with the left or right button held. It moves the field, moved-objects and arrows viewports
// together and passes every mouse event on.
#include "core/base/vec.h"
#include "core/script/luabind.h"
#include "core/ui/window.h"

class GVViewport;

class GVPortScroller : public TWindow {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  static GVPortScroller* From(TWindow* window);

  GVPortScroller();
  ~GVPortScroller() override;

  str GetClassName() const override { return "GVPortScroller"; }
  bool IsKindOf(TClassId id) const override;
  void Init(TWindowStyle& style) override;
  void Draw() override;
  bool OnTimer() override;
  bool OnMouseDown(TPoint point) override;
  bool OnMouseButton(TPoint point, int code) override;
  bool OnMouseUp(TPoint point) override;
  bool OnMouseMove(TPoint point) override;
  bool OnMouseLeave() override;

  // Null entries are skipped; without a field viewport nothing scrolls.
  void SetViewports(GVViewport* field, GVViewport* moved, GVViewport* arrows);
  // Whether a drag moved the view; cleared when asked while no drag runs.
  bool TakeDragged();
  void SetBlocked(bool blocked);
  // In the window and outside the free rectangle; d (when given) is the depth in the zone
  // per axis, -1 .. 1.
  bool InScrollZone(TPoint p, TVec2* d) const;
  // One edge-scrolling step (the timer's, without the viewports' own steps).
  void Update();

  TVec2 GetVelocity() const { return TVec2(mVx, mVy); }
  bool IsEdgeScrolling() const { return mEdgeActive; }
  bool IsDragging() const { return mDragging; }
  bool IsBlocked() const { return mBlocked; }
  const TRect& GetInnerRect() const { return mInner; }
  // The one "scroll_limit" reported flag of the program.
  static void ResetScrollLimitReported();

 private:
  void StartDrag(TPoint p);
  void EndDrag();

  TRect mInner;
  float mAccel = 0, mMaxVel = 0, mLeaveWndFriction = 0, mLeaveRectFriction = 0;
  bool mDrawBorders = false;
  bool mBlocked = false;
  bool mEdgeActive = false;
  bool mMouseInside = false;
  float mVx = 0, mVy = 0;
  TPoint mLastMouse{0, 0};
  GVViewport* mField = nullptr;
  GVViewport* mMoved = nullptr;
  GVViewport* mArrows = nullptr;
  bool mByRects = true, mDragLeft = true, mDragRight = true;
  TPoint mDragStartMouse{0, 0};
  TPoint mDragStartOrigin{0, 0};
  bool mDragging = false;
  bool mDragged = false;
  TLuaBindings mBindings;
};
