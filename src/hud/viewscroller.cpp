/*
 * Scrolls up to three viewports together, either by dragging or by leaving the mouse near the
 * window's edge. The mouse handlers keep the last position and the drag state, and a drag moves
 * the viewports at once. Edge scrolling runs from the timer instead: Update turns the last
 * position into a velocity, applies it, and lets it fade once the mouse is out of the zone. The
 * field viewport leads, since its origin anchors a drag and its limits decide whether edge
 * scrolling may go on. Until SetViewports supplies it, Update does nothing.
 */
#include "src/hud/viewscroller.h"

#include <cmath>

#include "core/script/script.h"
#include "core/ui/drawfront.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowstyle.h"
#include "src/game/corehost.h"
#include "src/game/mediator.h"
#include "src/gv/gvmanager.h"

namespace {

// Taken off each side of the inner rectangle once the mouse has left, so the zone reaches further
// in: an inner span of 50 to 750 becomes 250 to 550.
constexpr int kNarrowing = 200;
// Shared by all scrollers; it limits the report to one per arrival at the limit and is cleared by
// the next edge scroll that has room.
bool g_scrollLimitReported = false;

float SignOf(float v) { return v >= 0 ? 1.0f : -1.0f; }
int Trunc(float v) { return static_cast<int>(v); }

// The depth past an edge of the free rectangle, as a share of the zone (an empty zone counts
// as fully in).
float Depth(float p, float lo, float hi, float size) {
  // Negative towards left or top: with lo = 100, p = 75 gives -0.25 and p = 0 gives -1.
  if (p < lo) return lo != 0 ? -(lo - p) / lo : -1.0f;
  if (p > hi) return size - hi != 0 ? (p - hi) / (size - hi) : 1.0f;
  return 0;
}

}  // namespace

TWindow* GVPortScroller::Create() { return new GVPortScroller(); }
// The address of Create serves as an id unique to this class.
TClassId GVPortScroller::GetClassId() { return reinterpret_cast<TClassId>(&GVPortScroller::Create); }
bool GVPortScroller::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }
GVPortScroller* GVPortScroller::From(TWindow* window) {
  return window && window->IsKindOf(GetClassId()) ? static_cast<GVPortScroller*>(window) : nullptr;
}

void GVPortScroller::ResetScrollLimitReported() { g_scrollLimitReported = false; }

GVPortScroller::GVPortScroller() {
  if (TScript* script = GetCoreHost() ? GetCoreHost()->GetMainScript() : nullptr) {
    mBindings.Member(script->GetState(), "CPP_SetScrollBlocked", this, &GVPortScroller::SetBlocked);
  }
}

// The script function is bound to this object, so it must not outlive it.
GVPortScroller::~GVPortScroller() { mBindings.Clear(); }

void GVPortScroller::Init(TWindowStyle& style) {
  TWindow::Init(style);
  SetTimer(10, true, false, true);
  float left = 0, top = 0, right = 0, bottom = 0;
  if (TLuaTable* borders = style.GetTable("borders")) {
    TWindowStyle table(borders);
    left = static_cast<float>(table.GetNumber("left", 0));
    top = static_cast<float>(table.GetNumber("top", 0));
    right = static_cast<float>(table.GetNumber("right", 0));
    bottom = static_cast<float>(table.GetNumber("bottom", 0));
    delete borders;
  }
  // The borders are distances from the window's own edges, so this needs the size set by
  // TWindow::Init: width 800 and right 50 put the inner edge at 750.
  mInner = TRect(Trunc(left), Trunc(top), Trunc(GetWidth() - right), Trunc(GetHeight() - bottom));
  // Read and not used.
  (void)style.GetNumber("scroll_coeff", 0);
  // Left at 0, this caps edge scrolling at zero speed in Update.
  mMaxVel = static_cast<float>(style.GetNumber("scroll_max_vel", 0));
  mAccel = static_cast<float>(style.GetNumber("scroll_accel", 0));
  mLeaveWndFriction = static_cast<float>(style.GetNumber("scroll_leave_wnd_friction", 0));
  mLeaveRectFriction = static_cast<float>(style.GetNumber("scroll_leave_rect_friction", 0));
  mDrawBorders = style.GetBool("scroll_draw_borders", false);
  mBlocked = style.GetBool("scroll_is_blocked", false);
  mByRects = style.GetBool("scroll_by_rects", true);
  mDragLeft = style.GetBool("scroll_by_drag_left", true);
  mDragRight = style.GetBool("scroll_by_drag_right", true);
}

void GVPortScroller::SetViewports(GVViewport* field, GVViewport* moved, GVViewport* arrows) {
  mField = field;
  mMoved = moved;
  mArrows = arrows;
}

bool GVPortScroller::TakeDragged() {
  bool dragged = mDragged;
  // During a drag the flag survives being read; afterwards the first read clears it.
  if (!mDragging) mDragged = false;
  return dragged;
}

void GVPortScroller::SetBlocked(bool blocked) {
  mBlocked = blocked;
  // Update returns early while blocked, so a speed kept here would resume on unblocking.
  if (blocked) mVx = mVy = 0;
}

bool GVPortScroller::InScrollZone(TPoint p, TVec2* d) const {
  const int w = GetWidth(), h = GetHeight();
  if (p.x < 0 || p.x > w || p.y < 0 || p.y > h) return false;
  TRect r = mInner;
  if (!mMouseInside) r = TRect(r.left + kNarrowing, r.top + kNarrowing, r.right - kNarrowing, r.bottom - kNarrowing);
  if (r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom) return false;
  if (d) {
    d->x = Depth(float(p.x), float(r.left), float(r.right), float(w));
    d->y = Depth(float(p.y), float(r.top), float(r.bottom), float(h));
  }
  return true;
}

bool GVPortScroller::OnMouseMove(TPoint p) {
  if (p.x == mLastMouse.x && p.y == mLastMouse.y) return false;
  mMouseInside = true;
  mLastMouse = p;
  if (!mDragging && mByRects && InScrollZone(p, nullptr)) mEdgeActive = true;
  if (!mBlocked && mDragging) {
    // The content follows the mouse: origin 100, pressed at 300 and now at 250, gives 150. Working
    // from the start values keeps rounding from adding up over the moves.
    TVec2 target(float(mDragStartOrigin.x + mDragStartMouse.x - p.x), float(mDragStartOrigin.y + mDragStartMouse.y - p.y));
    for (GVViewport* v : {mField, mMoved, mArrows}) {
      if (v) v->ScrollTo(target, 1, false);
    }
    mDragged = true;
  }
  return false;
}

void GVPortScroller::StartDrag(TPoint p) {
  mDragging = true;
  mDragStartMouse = p;
  mDragStartOrigin = mField ? TPoint{Trunc(mField->left), Trunc(mField->top)} : TPoint{0, 0};
}

void GVPortScroller::EndDrag() {
  bool was = mDragging;
  mDragging = false;
  // A release without a drag in progress reports nothing.
  if (was) GLogicalMediator::Instance().ReportTutorialAction("scroll_by_drag_end");
}

bool GVPortScroller::OnMouseDown(TPoint p) {
  if (mDragLeft) StartDrag(p);
  return false;
}

bool GVPortScroller::OnMouseButton(TPoint p, int code) {
  if (!mDragRight) return false;
  if (code == 1) StartDrag(p);
  if (code == 0) EndDrag();
  return false;
}

bool GVPortScroller::OnMouseUp(TPoint) {
  EndDrag();
  return false;
}

bool GVPortScroller::OnMouseLeave() {
  if (mDragging) GLogicalMediator::Instance().ReportTutorialAction("scroll_by_drag_end");
  mMouseInside = false;
  mDragging = false;
  // Scrolling may go on after the mouse has left; Update drops this again if the last position is
  // outside the widened zone.
  mEdgeActive = true;
  return true;
}

bool GVPortScroller::OnTimer() {
  Update();
  for (GVViewport* v : {mField, mMoved, mArrows}) {
    if (v) v->UpdateScroll();
  }
  return true;
}

void GVPortScroller::Update() {
  if (!mField || mDragging || mBlocked || !mByRects) return;
  TVec2 d(0, 0);
  if (!InScrollZone(mLastMouse, &d)) mEdgeActive = false;
  if (mEdgeActive) {
    mVx += SignOf(d.x) * mAccel;
    mVy += SignOf(d.y) * mAccel;
    // The cap grows with depth: maximum 20 at depth -0.25 allows -5. At depth 0 it is 0, which
    // also cancels the push SignOf(0) gives an axis that is not in the zone.
    if (std::fabs(mVx) > std::fabs(mMaxVel * d.x)) mVx = mMaxVel * d.x;
    if (std::fabs(mVy) > std::fabs(mMaxVel * d.y)) mVy = mMaxVel * d.y;
  } else {
    float f = mMouseInside ? mLeaveRectFriction : mLeaveWndFriction;
    mVx *= f;
    mVy *= f;
    // Both axes must be slow before either is stopped.
    if (std::fabs(mVx) < 1 && std::fabs(mVy) < 1) mVx = mVy = 0;
  }
  // Speeds below one pixel are kept, so they can build up over later ticks.
  if (Trunc(mVx) == 0 && Trunc(mVy) == 0) return;
  const GVViewport& v = *mField;
  const float viewW = v.right - v.left, viewH = v.bottom - v.top;
  // Room on one axis is enough. A view 800 wide with maxX 1200 can go right while left is below
  // 400.
  bool open = (mVx < 0 && v.left > 0) || (mVy < 0 && v.top > 0) || (mVx > 0 && v.left < v.maxX - viewW) ||
              (mVy > 0 && v.top < v.maxY - viewH);
  if (open) {
    for (GVViewport* p : {mField, mMoved, mArrows}) {
      if (p) p->ScrollBy(TVec2(mVx, mVy), 1, false);
    }
    g_scrollLimitReported = false;
  } else if (!g_scrollLimitReported) {
    GLogicalMediator::Instance().OnScrollLimit();
    g_scrollLimitReported = true;
  }
}

void GVPortScroller::Draw() {
  TWindow::Draw();
  if (!mDrawBorders || (Trunc(mVx) == 0 && Trunc(mVy) == 0)) return;
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindowDrawFront* front = wm ? wm->GetDrawFront() : nullptr;
  if (!front) return;
  auto strip = [&](const TRect& r, float v) {
    // Opacity is the share of the top speed, so 5 of 20 draws at 0.25.
    float a = mMaxVel != 0 ? std::fabs(v) / mMaxVel : 1.0f;
    const float colour[4] = {0.1f, 0.1f, 0.7f, a};
    front->FillRect(r, colour);
  };
  const TRect& r = mInner;
  if (mVx < 0) strip(TRect(r.left, r.top, r.left + 4, r.bottom), mVx);
  if (mVx > 0) strip(TRect(r.right, r.top, r.right + 4, r.bottom), mVx);
  if (mVy < 0) strip(TRect(r.left, r.top, r.right, r.top + 4), mVy);
  if (mVy > 0) strip(TRect(r.left, r.bottom, r.right, r.bottom + 4), mVy);
}
