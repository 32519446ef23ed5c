#include "src/objects/objectparts.h"

#include "src/gv/gvfactory.h"
#include "src/gv/gvobject.h"

namespace {
GObjectVisuals*& Installed() {
  static GObjectVisuals* visuals = nullptr;
  return visuals;
}
}  // namespace

bool GObjectVisuals::LoadPrototype(const str& id) { return GVFactory::Instance().GetPrototype(id) != nullptr; }

GVObject* GObjectVisuals::CreateVisual(const str& id) { return GVFactory::Instance().CreateObject(id); }

void GObjectVisuals::DeleteVisual(GVObject* visual) { delete visual; }

bool GObjectVisuals::StartEffect(GVObject*, const str&) { return false; }

bool GObjectVisuals::StopEffect(GVObject*, const str&) { return false; }

bool GObjectVisuals::SetEffectTarget(GVObject*, const str&, GGameObject*) { return false; }

bool GObjectVisuals::HasEffects(GVObject*) { return false; }

GObjectVisuals& ObjectVisuals() {
  static GObjectVisuals defaults;
  return Installed() ? *Installed() : defaults;
}

void SetObjectVisuals(GObjectVisuals* visuals) { Installed() = visuals; }
