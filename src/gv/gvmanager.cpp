#include "src/gv/gvmanager.h"

#include <vector>

#include "src/gv/gvobject.h"

GVManager::~GVManager() {
  std::vector<GVObject*> held;
  for (auto& entry : drawList_) held.push_back(entry.second);
  for (GVObject* object : held) object->RemoveFromManager(this, true);
}

void GVManager::Register(GVObject* object) {
  if (!object || objects_.count(object)) return;
  drawList_.emplace(object->effective.deltaZ, object);
  objects_.insert(object);
}

void GVManager::Erase(GVObject* object, float depth) {
  auto range = drawList_.equal_range(depth);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == object) {
      drawList_.erase(it);
      return;
    }
  // Not where its depth says (a depth changed behind our back): look everywhere.
  for (auto it = drawList_.begin(); it != drawList_.end(); ++it)
    if (it->second == object) {
      drawList_.erase(it);
      return;
    }
}

void GVManager::Unregister(GVObject* object) {
  if (!objects_.erase(object)) return;
  Erase(object, object->effective.deltaZ);
}

void GVManager::Resort(GVObject* object, float oldDepth) {
  if (!objects_.count(object)) return;
  Erase(object, oldDepth);
  drawList_.emplace(object->effective.deltaZ, object);
}

void GVManager::Update() {
  for (GVObject* object : objects_)
    if (object->IsDirty()) object->UpdateVisual();
}

void GVManager::Draw() {
  Update();
  GVDrawFront* front = GVDrawFront::Current();
  bool opened = front->Begin2d();
  for (auto& entry : drawList_) entry.second->Draw(view);
  if (opened) front->End2d();
}
