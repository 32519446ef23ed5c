#pragma once
// The game's effects: the outline of the cells an object being moved would cover, an additive
// second pass of the object, a soft blur, a pulsing coloured glow, and a translucent preview
// of what a field object wishes for. The drawing ones draw the object's frame again after the
// object has drawn itself, with a changed copy of its draw specification.
#include "core/gfx/renderfront.h"
#include "src/gv/gveffect.h"
#include "src/gv/gvfield.h"

class GVFrame;

// While an object is moved, the navigation grid outlines the cells the target would cover
// (before the object draws, so the object lies on top).
class GVMovedRectHighlight : public GVEffect {
 public:
  GVMovedRectHighlight() : GVEffect(kUpdate) {}
  const char* GetClassName() const override { return "GVMovedRectHighlight"; }
  static GVEffectClassId ClassId() { return reinterpret_cast<GVEffectClassId>(&GVMovedRectHighlight::ClassId); }
  bool IsKindOf(GVEffectClassId c) const override { return c == ClassId() || c == GVEffect::ClassId(); }
  str GetTypeName() const override { return "MovedRectHighlight"; }
  GVBase* CopyTo(GVBase* target) override;
  // True with a target.
  bool Start() override;
  // Forgets the target.
  bool Stop() override;
  bool Update(const TDrawSpec& spec) override;

  void SetTarget(GVFieldObject* object) { target_.Set(object); }
  void ClearTarget() { target_.Clear(); }
  GVFieldObject* GetTarget() const { return target_.Get(); }

 private:
  GVFieldRef target_;
};

// The frame drawn again, added at alpha / "alpha_divider" (2).
class GVObjectHighlight : public GVEffect {
 public:
  GVObjectHighlight() : GVEffect(kUpdate) {}
  const char* GetClassName() const override { return "GVObjectHighlight"; }
  static GVEffectClassId ClassId() { return reinterpret_cast<GVEffectClassId>(&GVObjectHighlight::ClassId); }
  bool IsKindOf(GVEffectClassId c) const override { return c == ClassId() || c == GVEffect::ClassId(); }
  str GetTypeName() const override { return "ObjectHighlight"; }
  bool Load(TXmlNode* element, GVBase* owner) override;
  GVBase* CopyTo(GVBase* target) override;
  bool Start() override { return bound != nullptr; }
  void Draw(const TDrawSpec& spec) override;

  float alphaDivider = 2.0f;
};

// Nine dark draws, then nine additive ones, around the object at plus and minus
// "blur_delta" (2).
class GVObjectBlur : public GVEffect {
 public:
  GVObjectBlur() : GVEffect(kUpdate) {}
  const char* GetClassName() const override { return "GVObjectBlur"; }
  static GVEffectClassId ClassId() { return reinterpret_cast<GVEffectClassId>(&GVObjectBlur::ClassId); }
  bool IsKindOf(GVEffectClassId c) const override { return c == ClassId() || c == GVEffect::ClassId(); }
  str GetTypeName() const override { return "ObjectBlur"; }
  bool Load(TXmlNode* element, GVBase* owner) override;
  GVBase* CopyTo(GVBase* target) override;
  bool Start() override { return bound != nullptr; }
  void Draw(const TDrawSpec& spec) override;

  float blurDelta = 2.0f;
};

// A tinted additive pass whose strength rises to "max_alpha" and falls back to 0 every 30 ms
// step, for as long as it runs.
class GVObjectHighlightGlow : public GVEffect {
 public:
  GVObjectHighlightGlow() : GVEffect(kUpdate) {}
  const char* GetClassName() const override { return "GVObjectHighlightGlow"; }
  static GVEffectClassId ClassId() { return reinterpret_cast<GVEffectClassId>(&GVObjectHighlightGlow::ClassId); }
  bool IsKindOf(GVEffectClassId c) const override { return c == ClassId() || c == GVEffect::ClassId(); }
  str GetTypeName() const override { return "ObjectHighlightGlow"; }
  bool Load(TXmlNode* element, GVBase* owner) override;
  GVBase* CopyTo(GVBase* target) override;
  // From 0, rising; needs an object in a manager (for its timer).
  bool Start() override;
  bool Stop() override;
  bool Tick(TAnimTask* caller) override;
  void Draw(const TDrawSpec& spec) override;

  float level = 0;
  float maxLevel = 1.0f;
  bool falling = false;
  float tint[4] = {1, 1, 1, 1};
};

// The first picture of the state "phantom_" + the target's first wish, at 80 % opacity,
// where that state would put it relative to the current one.
class GVObjectWishPhantom : public GVEffect {
 public:
  GVObjectWishPhantom() : GVEffect(kDraw) {}
  const char* GetClassName() const override { return "GVObjectWishPhantom"; }
  static GVEffectClassId ClassId() { return reinterpret_cast<GVEffectClassId>(&GVObjectWishPhantom::ClassId); }
  bool IsKindOf(GVEffectClassId c) const override { return c == ClassId() || c == GVEffect::ClassId(); }
  str GetTypeName() const override { return "WishPhantom"; }
  bool Load(TXmlNode* element, GVBase* owner) override;
  GVBase* CopyTo(GVBase* target) override;
  bool Start() override { return target_.Get() != nullptr; }
  bool Stop() override;
  void Draw(const TDrawSpec& spec) override;

  void SetTarget(GVFieldObject* object) { target_.Set(object); }
  void ClearTarget() { target_.Clear(); }
  GVFieldObject* GetTarget() const { return target_.Get(); }

 private:
  GVFieldRef target_;
};

// Registers the five effects.
void GVRegisterGameEffects(GVEffectRegistry& registry);
