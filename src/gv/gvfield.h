#pragma once
// What the game effects need of the level, which lies above this layer: field objects that
// effects can target, the navigation grid that outlines the cells under an object, and the
// level view's scale. The level's classes implement and install these; until they do, an
// effect finds no grid and a scale of 1.
#include <memory>
#include <vector>

#include "core/base/str.h"

// A field object as effects see it. Effects hold a weak handle: when the object is deleted,
// or the level gives its removal notice, every effect targeting it forgets it.
class GVFieldObject {
 public:
  using Handle = std::shared_ptr<GVFieldObject*>;

  GVFieldObject() = default;
  virtual ~GVFieldObject() { ReleaseTargeting(); }
  GVFieldObject(const GVFieldObject&) = delete;
  GVFieldObject& operator=(const GVFieldObject&) = delete;

  // The name of the first entry of the object's wish list; empty when it has none.
  virtual str GetFirstWish() const { return str(); }

  // The handle effects keep (made on first use).
  Handle GetHandle() {
    if (!handle_) handle_ = std::make_shared<GVFieldObject*>(this);
    return handle_;
  }
  // The removal notice: effects targeting the object forget it.
  void ReleaseTargeting() {
    if (handle_) *handle_ = nullptr;
    handle_.reset();
  }

 private:
  Handle handle_;
};

// A weak reference to a field object: null once the object has gone.
class GVFieldRef {
 public:
  void Set(GVFieldObject* object) {
    if (object)
      handle_ = object->GetHandle();
    else
      handle_.reset();
  }
  void Clear() { handle_.reset(); }
  GVFieldObject* Get() const { return handle_ ? *handle_ : nullptr; }

 private:
  GVFieldObject::Handle handle_;
};

// The navigation grid as the move highlight uses it.
class GVNavigationGrid {
 public:
  virtual ~GVNavigationGrid() = default;
  // Draws the cells the object covers as filled quads (nothing for null).
  virtual void DrawDebug(GVFieldObject* object) = 0;

  // The grid installed by the level, or null.
  static GVNavigationGrid* Current();
  static void Install(GVNavigationGrid* grid);
};

// Keeps the objects it was asked to outline.
class GVRecordingNavigationGrid : public GVNavigationGrid {
 public:
  void DrawDebug(GVFieldObject* object) override { drawn.push_back(object); }
  std::vector<GVFieldObject*> drawn;
};

// The level view as the phantom uses it.
class GVFieldView {
 public:
  virtual ~GVFieldView() = default;
  virtual float GetViewScale() const = 0;

  static GVFieldView* Current();
  static void Install(GVFieldView* view);
  // The installed view's scale, 1 without one.
  static float Scale();
};
