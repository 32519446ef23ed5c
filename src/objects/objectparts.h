#pragma once
// What the field objects ask of the parts built around them: the visual objects (made by the
// visual-object factory, their effects found by type name) and the accelerator controls of
// the orders bar. The defaults use the visual-object factory and the visuals' own effect
// sets; tests install their own.
#include "core/base/str.h"

class GGameObject;
class GVObject;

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
  virtual void Refresh() = 0;
};
