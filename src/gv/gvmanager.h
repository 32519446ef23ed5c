#pragma once
// Keeps the visual objects registered with one window, brings dirty ones up to date, draws
// them in depth order through a view rectangle (larger depth later; equal depths in
// registration order, an object re-sorted to a new depth after those already there) and
// makes their animation timers on the task list of the window's modal window.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "src/gv/gvdrawfront.h"
#include "src/gv/gvobject.h"

class TWindow;
class TModalWindow;

// A window-sized view over a larger world: clamped to the world's bounds and scrolled in
// steps, one step a frame. A scroll of n steps visits start + distance / n, start +
// distance / (n - 1), ..., start + distance.
class GVViewport {
 public:
  GVViewport(float width, float height, float x, float y);

  // Moves the top-left to the point, kept inside the world (a world narrower than the view
  // puts the view's right edge on maxX); the new right and bottom.
  TVec2 ClampPosition(const TVec2& point);
  // Starts a scroll over a distance in steps (0 steps: one). smooth false truncates each
  // position toward zero.
  void ScrollBy(const TVec2& distance, int steps, bool smooth);
  // Starts a scroll to a top-left; the steps used.
  int ScrollTo(const TVec2& target, int steps, bool smooth);
  // One step of the scroll (called once a frame by the owner).
  void UpdateScroll();
  GVRect Rect() const { return GVRect(left, top, right, bottom); }

  float left, top, right, bottom;
  float lastStepX = 0, lastStepY = 0;
  float scrollDeltaX = 0, scrollDeltaY = 0;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  int stepsLeft = 0;
  float scrollStartX = 0, scrollStartY = 0;
  bool smooth = true;
};

class GVManager {
 public:
  // Where an object lies in the draw list: its depth, then the order it came in.
  struct DrawKey {
    float depth;
    uint64_t order;
    bool operator<(const DrawKey& o) const { return depth < o.depth || (depth == o.depth && order < o.order); }
  };
  using DrawMap = std::map<DrawKey, GVObject*>;

  GVManager();
  // Takes every object (and its children) out of this manager.
  ~GVManager();
  GVManager(const GVManager&) = delete;
  GVManager& operator=(const GVManager&) = delete;

  // The window the manager belongs to; its nearest modal window (itself or an ancestor)
  // runs the timers.
  void SetOwnerWindow(TWindow* window);
  TWindow* GetOwnerWindow() const { return ownerWindow_; }
  TModalWindow* GetModal() const { return modal_; }

  // Called by GVObject::AddToManager and RemoveFromManager.
  void Register(GVObject* object);
  void Unregister(GVObject* object);
  // Moves an object whose depth changed. The first move of an object registered before its
  // depth was known keeps its registration order.
  void Resort(GVObject* object, float oldDepth);
  // Updates every dirty object.
  void Update();
  // Updates, then draws every object through the viewport (only those that only accepts, when
  // given).
  void Draw(const std::function<bool(const GVObject*)>& only = nullptr);
  // A new, unscheduled animation timer for the object on the modal window's task list (the
  // platform's frame tasks without one); null when there is neither.
  GVObjectTimer* CreateTimer(GVObject* object);

  const DrawMap& DrawList() const { return drawList_; }
  bool Holds(GVObject* object) const { return objects_.count(object) != 0; }
  GVViewport& Viewport() { return *viewport_; }

 private:
  struct Place {
    DrawMap::iterator at;
    bool provisional;  // registered while its effective data was out of date
  };

  DrawMap drawList_;
  std::map<GVObject*, Place> objects_;
  uint64_t nextOrder_ = 0;
  std::unique_ptr<GVViewport> viewport_;
  TModalWindow* modal_ = nullptr;
  TWindow* ownerWindow_ = nullptr;
};
