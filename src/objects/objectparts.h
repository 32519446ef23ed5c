#pragma once
// What the field objects ask of the parts built around them: the visual objects (made by the
// visual-object factory, their effects found by type name) and the accelerator controls of
// the orders bar. The defaults use the visual-object factory and the visuals' own effect
// sets; tests install their own.
#include "core/base/str.h"

class GGameObject;
class GVObject;
class TWindow;

class GObjectVisuals {
 public:
  virtual ~GObjectVisuals() = default;
  // Loads (and keeps) the description's prototype; false when it cannot be read.
  virtual bool LoadPrototype(const str& id);
  // A new visual of the description, or null.
  virtual GVObject* CreateVisual(const str& id);
  virtual void DeleteVisual(GVObject* visual);
  // The effect of that type in a visual's effects list: started, stopped, or given a game
  // object to follow (null forgets it). False when the visual has no such effect (or it
  // refused).
  virtual bool StartEffect(GVObject* visual, const str& effect);
  virtual bool StopEffect(GVObject* visual, const str& effect);
  virtual bool SetEffectTarget(GVObject* visual, const str& effect, GGameObject* target);
  // Whether the visual has an effects list at all.
  virtual bool HasEffects(GVObject* visual);
};

// The installed one, else the default.
GObjectVisuals& ObjectVisuals();
// Null restores the default.
void SetObjectVisuals(GObjectVisuals* visuals);

// An accelerator control of the orders bar serving one object by name.
class GAcceleratorControl {
 public:
  virtual ~GAcceleratorControl() = default;
  virtual str GetTargetName() const = 0;
  // Stores the name and looks the object up; false when it is not found.
  virtual bool SetTargetName(const str& name) = 0;
  virtual void ClearTarget() = 0;
  // The button hides (a queue keeps showing while something waits in it).
  virtual void Hide() = 0;
};

// The level screen's accelerator queues: customers (by order), missing resources and cow
// warnings. Each change refreshes the button; the objects are not owned and leave the queues
// themselves (or the level screen empties them when the level goes).
class GAcceleratorQueue {
 public:
  virtual ~GAcceleratorQueue() = default;
  // Queued while the order rings (state 1), or waits (state 0) for a drive-up (kind 1).
  virtual void AddCustomer(GGameObject* object, int orderId, int state, int kind) = 0;
  // Every entry of the order.
  virtual void RemoveOrder(int orderId) = 0;
  virtual void AddResource(const str&) {}
  virtual void AddResourceSource(GGameObject*, const str&) {}
  // The first entry of that name; true when one went.
  virtual bool RemoveResource(const str&) { return false; }
  virtual void AddCowWarning(GGameObject*, const str&) {}
  virtual bool RemoveCowWarning(const str&) { return false; }
  virtual void ClearQueues() = 0;
  // True while something is queued.
  virtual bool Refresh() = 0;
};

// The window as an accelerator queue, or null.
GAcceleratorQueue* AsAcceleratorQueue(TWindow* window);
