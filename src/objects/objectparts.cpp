/*
 * Forwards the field objects' requests to the visual-object factory and to each visual's own
 * effects list. Callers reach this through ObjectVisuals(), which picks the installed replacement
 * or a shared default. Effects are looked up by type name on every request, and nothing found is
 * kept.
 */
#include "src/objects/objectparts.h"

#include "core/ui/window.h"
#include "src/game/gameobject.h"
#include "src/gv/gveffect.h"
#include "src/gv/gvfactory.h"
#include "src/gv/gvfield.h"
#include "src/gv/gvgameeffects.h"
#include "src/gv/gvobject.h"

namespace {
// Returning a reference to the static pointer lets the getter and the setter share one slot. The
// object it points to is not owned.
GObjectVisuals*& Installed() {
  static GObjectVisuals* visuals = nullptr;
  return visuals;
}

// A non-null result also proves that the visual and its effects list exist, which the callers rely
// on when they use visual->effects.
GVEffect* FindEffect(GVObject* visual, const str& type) {
  return visual && visual->effects ? visual->effects->FindByType(type) : nullptr;
}
}  // namespace

bool GObjectVisuals::LoadPrototype(const str& id) { return GVFactory::Instance().GetPrototype(id) != nullptr; }

GVObject* GObjectVisuals::CreateVisual(const str& id) { return GVFactory::Instance().CreateObject(id); }

void GObjectVisuals::DeleteVisual(GVObject* visual) { delete visual; }

bool GObjectVisuals::StartEffect(GVObject* visual, const str& effect) {
  GVEffect* found = FindEffect(visual, effect);
  return found && visual->effects->StartOne(found);
}

bool GObjectVisuals::StopEffect(GVObject* visual, const str& effect) {
  GVEffect* found = FindEffect(visual, effect);
  return found && visual->effects->StopOne(found);
}

bool GObjectVisuals::SetEffectTarget(GVObject* visual, const str& effect, GGameObject* target) {
  GVEffect* found = FindEffect(visual, effect);
  if (!found) return false;
  // A null target and an object that is no GVFieldObject both give null here, so either one clears
  // the effect's target.
  GVFieldObject* field = dynamic_cast<GVFieldObject*>(target);
  // The kind is checked before each static_cast; an effect of another kind takes no target.
  if (found->IsKindOf(GVMovedRectHighlight::ClassId())) {
    static_cast<GVMovedRectHighlight*>(found)->SetTarget(field);
  } else if (found->IsKindOf(GVObjectWishPhantom::ClassId())) {
    static_cast<GVObjectWishPhantom*>(found)->SetTarget(field);
  } else {
    return false;
  }
  return true;
}

bool GObjectVisuals::HasEffects(GVObject* visual) { return visual && visual->effects; }

GObjectVisuals& ObjectVisuals() {
  static GObjectVisuals defaults;
  return Installed() ? *Installed() : defaults;
}

void SetObjectVisuals(GObjectVisuals* visuals) { Installed() = visuals; }

GAcceleratorQueue* AsAcceleratorQueue(TWindow* window) { return dynamic_cast<GAcceleratorQueue*>(window); }
