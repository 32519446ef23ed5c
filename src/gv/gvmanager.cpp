/*
 * Each object has one entry in a map sorted by depth and order number, and a second map from
 * object to entry lets a move or removal skip the search. Update refreshes dirty objects, which
 * may call back into Resort, and Draw runs Update first so the sorted map is current when it is
 * walked. The viewport supplies the view rectangle for drawing and advances only when its
 * UpdateScroll is called.
 */
#include "src/gv/gvmanager.h"

#include <vector>

#include "core/base/task.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowhost.h"

// --- viewport ---

GVViewport::GVViewport(float width, float height, float x, float y)
    : left(x), top(y), right(x + width), bottom(y + height) {}

TVec2 GVViewport::ClampPosition(const TVec2& point) {
  // The upper bound is applied last, so it wins when both cannot hold: width 800 with minX 0 and
  // maxX 500 gives left -300.
  float x = point.x > minX ? point.x : minX;
  float y = point.y > minY ? point.y : minY;
  float w = right - left, h = bottom - top;
  if (maxX < x + w) x = maxX - w;
  if (maxY < y + h) y = maxY - h;
  left = x;
  top = y;
  right = x + w;
  bottom = y + h;
  return TVec2(right, bottom);
}

void GVViewport::ScrollBy(const TVec2& distance, int steps, bool smoothScroll) {
  scrollDeltaX = distance.x;
  scrollDeltaY = distance.y;
  stepsLeft = steps == 0 ? 1 : steps;
  scrollStartX = left;
  scrollStartY = top;
  smooth = smoothScroll;
}

int GVViewport::ScrollTo(const TVec2& target, int steps, bool smoothScroll) {
  ScrollBy(TVec2(target.x - left, target.y - top), steps, smoothScroll);
  return stepsLeft;
}

void GVViewport::UpdateScroll() {
  if (stepsLeft <= 0) {
    // A negative count (asked for by a caller) ends the scroll like a finished one.
    stepsLeft = 0;
    lastStepX = lastStepY = 0;
    return;
  }
  // The divisor is the number of steps left, always measured from the start position: 120 over 4
  // steps visits 30, 40, 60, 120.
  const int n = stepsLeft;
  TVec2 p(scrollStartX + scrollDeltaX / static_cast<float>(n), scrollStartY + scrollDeltaY / static_cast<float>(n));
  if (!smooth) {
    p.x = static_cast<float>(GVTruncate(p.x));
    p.y = static_cast<float>(GVTruncate(p.y));
  }
  // Measured around the clamp, so a step stopped by the world's edge reports zero.
  const float oldX = left, oldY = top;
  ClampPosition(p);
  lastStepX = left - oldX;
  lastStepY = top - oldY;
  stepsLeft = n - 1;
}

// --- manager ---

GVManager::GVManager() : viewport_(new GVViewport(800, 600, 0, 0)) {}

GVManager::~GVManager() {
  // Removal erases entries from drawList_, so the loop walks a copy.
  std::vector<GVObject*> held;
  held.reserve(drawList_.size());
  for (auto& entry : drawList_) held.push_back(entry.second);
  for (GVObject* object : held) object->RemoveFromManager(this, true);
}

void GVManager::SetOwnerWindow(TWindow* window) {
  ownerWindow_ = window;
  modal_ = nullptr;
  // The result is cached, so a later change of parents is not noticed until this is called again.
  for (TWindow* w = window; w; w = w->GetParent())
    if (w->IsKindOf(TModalWindow::GetClassId())) {
      modal_ = static_cast<TModalWindow*>(w);
      break;
    }
}

void GVManager::Register(GVObject* object) {
  if (!object || objects_.count(object)) return;
  auto at = drawList_.emplace(DrawKey{object->effective.deltaZ, nextOrder_++}, object).first;
  objects_.emplace(object, Place{at, object->IsDirty()});
}

void GVManager::Unregister(GVObject* object) {
  auto it = objects_.find(object);
  if (it == objects_.end()) return;
  drawList_.erase(it->second.at);
  objects_.erase(it);
}

void GVManager::Resort(GVObject* object, float oldDepth) {
  (void)oldDepth;  // each object knows its own entry
  auto it = objects_.find(object);
  if (it == objects_.end()) return;
  Place& place = it->second;
  // The order is read before the erase invalidates the entry. A provisional object at depth 0,
  // order 2 moves to depth 3 still with order 2.
  uint64_t order = place.provisional ? place.at->first.order : nextOrder_++;
  drawList_.erase(place.at);
  place.at = drawList_.emplace(DrawKey{object->effective.deltaZ, order}, object).first;
  place.provisional = false;
}

void GVManager::Update() {
  // Walks objects_ because Resort changes drawList_ during updates.
  for (auto& entry : objects_) {
    GVObject* object = entry.first;
    if (object->IsDirty()) object->UpdateVisual();
    // An object whose depth proved right was never re-sorted; its next depth change counts as a
    // real move.
    if (entry.second.provisional && !object->IsDirty()) entry.second.provisional = false;
  }
}

void GVManager::Draw(const std::function<bool(const GVObject*)>& only) {
  Update();
  GVDrawFront* front = GVDrawFront::Current();
  bool opened = front->Begin2d();
  const GVRect view = viewport_->Rect();
  for (auto& entry : drawList_) {
    if (!only || only(entry.second)) entry.second->Draw(view);
  }
  // A 2d pass that was already open is left for its opener to end.
  if (opened) front->End2d();
}

GVObjectTimer* GVManager::CreateTimer(GVObject* object) {
  TTaskList* list = nullptr;
  if (modal_) {
    list = modal_->GetTaskList();
  } else if (TWindowHost* host = GetWindowHost()) {
    list = host->GetFrameTaskList();
  }
  if (!list || !object) return nullptr;
  auto* timer = new GVObjectTimer(object, &GVObject::Tick, &GVObject::TimerGone, -1, true);
  list->Add(timer);
  return timer;
}
