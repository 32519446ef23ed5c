#include "src/gv/gvchilds.h"

#include <set>

#include "src/gv/gvfactory.h"
#include "src/gv/gvmanager.h"

bool GVChilds::Load(TXmlNode* element, GVBase* owner) {
  if (owner && owner->GetKind() == kGVKindObject) this->owner = static_cast<GVObject*>(owner);
  MarkDirectChildren();
  return GVConteiner::Load(element, owner);
}

void GVChilds::MarkDirectChildren() {
  // Children read in direct mode are made for this container alone: it owns them from the
  // start, so that an object deleted before it was attached does not leave them behind.
  if (GVFactory::Instance().GetMode() == GVFactory::kDirect) instantiated = true;
}

GVObject* GVChilds::CreateItem(TXmlNode* element) {
  return GVFactory::Instance().CreateChild(element->GetAttribute("id"), element, this);
}

GVBase* GVChilds::CopyTo(GVBase* target) {
  if (!target || target->GetKind() != kGVKindChilds) return nullptr;
  static_cast<GVChilds*>(target)->exported = exported;
  return GVConteiner::CopyTo(target);
}

void GVChilds::Clear() {
  if (!instantiated) {
    ClearItems(false);
    exported.clear();
    return;
  }
  // The children go with this container: they must not reach back into it.
  for (GVObject* child : items_)
    if (child->parent == owner) child->parent = nullptr;
  ClearItems(true);
  exported.clear();
}

bool GVChilds::SaveItem(TXmlNode* element, GVObject* item) {
  for (GVObject* e : exported)
    if (e == item) return false;
  return item->Save(element);
}

void GVChilds::Remove(GVObject* child) {
  if (clearing_) return;
  for (auto it = items_.begin(); it != items_.end(); ++it)
    if (*it == child) {
      items_.erase(it);
      break;
    }
  for (auto it = exported.begin(); it != exported.end(); ++it)
    if (*it == child) {
      exported.erase(it);
      break;
    }
  RebuildIndex();
}

bool GVChilds::AddExported(const str& text) {
  MarkDirectChildren();
  bool any = false;
  int start = 0;
  while (start <= text.Length()) {
    int semi = text.FindChar(';', 0, start);
    str reference = text.Substr(start, semi < 0 ? -1 : semi - start);
    // Exported children are loaded like the described ones (cached prototypes, or new objects
    // in direct mode) and come alive with the copy, not attached on their own.
    if (!reference.IsEmpty())
      if (GVObject* object = GVFactory::Instance().CreateExported(reference)) {
        Add(object);
        exported.push_back(object);
        any = true;
      }
    if (semi < 0) break;
    start = semi + 1;
  }
  return any;
}

bool GVChilds::Instantiate(GVManager* manager, GVObject* parent, bool enterNormal) {
  std::vector<GVObject*> old = items_;
  std::set<GVObject*> oldExported(exported.begin(), exported.end());
  exported.clear();
  ClearItems(false);
  instantiated = true;
  for (GVObject* prototype : old) {
    GVObject* made = GVFactory::Instance().InitCopy(prototype, manager, parent, enterNormal);
    if (!made) continue;
    if (oldExported.count(prototype)) exported.push_back(made);
    Add(made);
  }
  return true;
}
