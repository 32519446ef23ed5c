#include "src/gv/gvfactory.h"

#include "core/base/debuglog.h"
#include "core/files/xml.h"
#include "src/gv/gvchilds.h"
#include "src/gv/gvobject.h"
#include "src/gv/gvstates.h"
#include "src/gv/gvtextures.h"
#include "src/gv/gvxml.h"

GVFactory& GVFactory::Instance() {
  static GVFactory factory;
  return factory;
}

GVFactory::~GVFactory() { ClearCache(); }

bool GVFactory::KnownCreator(const str& reference) {
  int q = reference.FindChar('?');
  if (q < 0) return true;
  str type = reference.Substr(q + 1);
  if (type == "default") return true;
  LogPrintf("GV: no object creator \"%s\" for %s", type.CStr(), reference.CStr());
  return false;
}

str GVFactory::MakeCacheKey(const str& reference, const GVObject* parent) const {
  if (!reference.IsEmpty() && reference.At(0) == '?') return str();
  if (reference.IsEmpty() && !parent) return str();
  int q = reference.FindChar('?');
  str r = q < 0 ? reference : reference.Substr(0, q);
  if (reference.IsEmpty()) r = str::Format("#%d", parent->ChildCount());
  if (!parent) {
    // The segments follow the file's name, so that the key also names the file to read.
    int at = r.FindChar('@');
    if (at < 0) return descriptionPrefix + r + ".xml";
    return descriptionPrefix + r.Substr(0, at) + ".xml" + r.Substr(at);
  }
  auto name = [parent](const GVObject* x) {
    return x->id.IsEmpty() ? str::Format("#%d", parent->ChildCount()) : x->id;
  };
  str key = descriptionPrefix + name(parent) + ".xml@";
  for (const GVObject* a = parent->parent; a; a = a->parent) key += name(a) + "@";
  return key + r;
}

GVObject* GVFactory::LoadObject(const str& key, TXmlNode* element, GVObject* parent) {
  if (key.IsEmpty() && !element) return nullptr;
  TXmlNode doc;
  if (!element) {
    TXmlNode* main = OpenDescriptionMain(key, doc);
    element = main ? FindDescriptionElement(key, main) : nullptr;
    if (!element) return nullptr;
  }
  auto* object = new GVObject();
  if (object->Load(element, parent)) return object;
  LogPrintf("GV: object %s has neither frames nor children", key.CStr());
  delete object;
  return nullptr;
}

GVObject* GVFactory::GetCached(const str& reference, TXmlNode* element, GVObject* parent) {
  str key = MakeCacheKey(reference, parent);
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second.get();
  if (!KnownCreator(reference)) return nullptr;
  // A description that exports itself, directly or round about, would load without end.
  if (!loading_.insert(key).second) {
    LogPrintf("GV: %s refers to itself while loading", key.CStr());
    return nullptr;
  }
  GVObject* p = LoadObject(key, element, parent);
  loading_.erase(key);
  if (p) cache_[key] = std::shared_ptr<GVObject>(p);
  return p;
}

GVObject* GVFactory::GetPrototype(const str& reference) {
  if (reference.IsEmpty()) return nullptr;
  return GetCached(reference, nullptr, nullptr);
}

GVObject* GVFactory::CreateObject(const str& reference) {
  GVObject* p = GetPrototype(reference);
  if (!p) return nullptr;
  GVObject* copy = CopyPrototype(p);
  if (!copy) return nullptr;
  if (copy->Attach(currentManager, nullptr, true)) return copy;
  delete copy;
  return nullptr;
}

GVObject* GVFactory::CreateChild(const str& reference, TXmlNode* element, GVBase* owner) {
  GVBase* p = owner ? owner->GetParent() : nullptr;
  GVObject* parent = p && p->GetKind() == kGVKindObject ? static_cast<GVObject*>(p) : nullptr;
  return GetCached(reference, element, parent);
}

GVObject* GVFactory::CopyPrototype(GVObject* prototype) {
  if (!prototype) return nullptr;
  auto* copy = new GVObject();
  if (prototype->CopyTo(copy)) return copy;
  delete copy;
  return nullptr;
}

GVObject* GVFactory::InitCopy(GVObject* object, GVManager* manager, GVObject* parent, bool enterNormal) {
  if (!KnownCreator(object ? object->id : str())) return nullptr;
  GVObject* copy = CopyPrototype(object);
  if (!copy) return nullptr;
  if (copy->Attach(manager, parent, enterNormal)) return copy;
  delete copy;
  return nullptr;
}

GVChilds* GVFactory::CopyChildren(GVChilds* source) {
  if (!source) return nullptr;
  auto* c = new GVChilds();
  if (source->CopyTo(c)) return c;
  delete c;
  return nullptr;
}

GVStates* GVFactory::CopyStates(GVStates* source) {
  if (!source) return nullptr;
  auto* c = new GVStates();
  if (source->CopyTo(c)) return c;
  delete c;
  return nullptr;
}

std::shared_ptr<GVTextures> GVFactory::LoadTextures(TXmlNode* images, GVObject* object) {
  auto list = std::make_shared<GVTextures>(texturePrefix);
  if (list->Load(images, object)) return list;
  if (object && object->parent && object->parent->textures) return object->parent->textures;
  return nullptr;
}

std::shared_ptr<GVFrames> GVFactory::LoadFrames(TXmlNode* framelist, GVObject* object) {
  auto list = std::make_shared<GVFrames>();
  if (list->Load(framelist, object)) return list;
  return nullptr;
}

void GVFactory::ClearCache() {
  // Release in two steps: a prototype's children may themselves be cached.
  std::map<str, std::shared_ptr<GVObject>> old;
  old.swap(cache_);
  old.clear();
}
