/*
 * Turns text references and XML elements into visual objects, keeping one loaded prototype per
 * cache key and handing out attached copies of it. A creation fixes the factory's mode, builds a
 * key from the reference and the parent chain, picks a creator by the part after "?", then either
 * copies a cached prototype or loads a fresh object. Loading may call back into the factory for
 * children, so the mode, the set of keys being read and the stack of outermost references are
 * shared by nested calls. The mode also decides who owns a child object: the cache, or the code
 * that asked for it.
 */
#include "src/gv/gvfactory.h"

#include <algorithm>

#include "core/base/debuglog.h"
#include "core/files/xml.h"
#include "src/gv/gvchilds.h"
#include "src/gv/gveffect.h"
#include "src/gv/gvobject.h"
#include "src/gv/gvstates.h"
#include "src/gv/gvtextobject.h"
#include "src/gv/gvtextures.h"
#include "src/gv/gvxml.h"

namespace {

template <class T>
class ObjectCreatorOf : public GVFactory::GVObjectCreator {
 public:
  ObjectCreatorOf(GVFactory* f, const char* type) : GVObjectCreator(f), type_(type) {}
  str GetTypeName() const override { return type_; }

 protected:
  GVObject* NewObject() const override { return new T(); }

 private:
  // Only the pointer is kept, so the name passed in must outlive the creator; the constructor of
  // the factory passes string literals.
  const char* type_;
};

// Text objects: a reference made only of "?text" gives an empty one.
template <class T>
class TextCreatorOf : public ObjectCreatorOf<T> {
 public:
  using ObjectCreatorOf<T>::ObjectCreatorOf;

 protected:
  GVObject* NewEmpty() const override { return new T(); }
};

using GVDefaultObjectCreator = ObjectCreatorOf<GVObject>;
using GVTextObjectCreator = TextCreatorOf<GVTextObject>;
using GVShadowTextObjectCreator = TextCreatorOf<GVShadowTextObject>;

// The reference without its "?type".
str ReferenceName(const str& reference) {
  // "label?text" gives "label", and "?text" gives an empty name.
  int q = reference.FindChar('?');
  return q < 0 ? reference : reference.Substr(0, q);
}

// Restores the factory's mode when a creation returns.
class ModeScope {
 public:
  // Only an idle factory takes the requested mode. A creation nested in another keeps the outer
  // mode whatever it asks for, so one object tree is never built half from prototypes and half
  // directly.
  ModeScope(int* mode, bool usePrototypes) : mode_(mode), old_(*mode) {
    if (*mode == GVFactory::kIdle) *mode = usePrototypes ? GVFactory::kPrototypes : GVFactory::kDirect;
  }
  ~ModeScope() { *mode_ = old_; }

 private:
  int* mode_;
  int old_;
};

}  // namespace

// --- creators ---

GVObject* GVFactory::GVObjectCreator::Create(const str& key, TXmlNode* element, GVObject* parent) {
  // Reached for a parentless "?text", whose key is empty: there is no description to open, so the
  // creator decides whether an empty object makes sense.
  if (key.IsEmpty() && !element) return NewEmpty();
  TXmlNode* document = nullptr;
  if (!element) {
    element = OpenDescription(key, &document);
    if (!element) {
      FreeDescription(document);
      return nullptr;
    }
  }
  GVObject* object = NewObject();
  // The element may lie inside the document opened above, so the document is freed only after
  // loading. When the caller supplied the element, document is still null and the caller keeps its
  // own tree.
  bool ok = object->Load(element, parent);
  FreeDescription(document);
  if (ok) return object;
  LogPrintf("GV: object %s has neither frames nor children", key.CStr());
  delete object;
  return nullptr;
}

// The class of the copy comes from this creator, not from the prototype, so the prototype should
// be copied by a creator of its own type.
GVObject* GVFactory::GVObjectCreator::CopyPrototype(GVObject* prototype) {
  if (!prototype) return nullptr;
  GVObject* copy = NewObject();
  if (prototype->CopyTo(copy)) return copy;
  delete copy;
  return nullptr;
}

// A failed attach does not delete the object; the caller still owns it and has to.
bool GVFactory::GVObjectCreator::Attach(GVObject* object, GVManager* manager, GVObject* parent,
                                        bool enterNormal) {
  return object && object->Attach(manager, parent, enterNormal);
}

// The document is handed out before anything can fail, so the caller can free it even when no
// element is found. The returned element belongs to it.
TXmlNode* GVFactory::GVObjectCreator::OpenDescription(const str& key, TXmlNode** document) {
  *document = new TXmlNode();
  TXmlNode* main = OpenDescriptionMain(key, **document);
  return main ? FindDescriptionElement(key, main) : nullptr;
}

void GVFactory::GVObjectCreator::FreeDescription(TXmlNode* document) { delete document; }

// --- factory ---

GVFactory& GVFactory::Instance() {
  static GVFactory factory;
  return factory;
}

GVFactory::GVFactory() {
  // Only functions are stored here; a creator is built when its type is first asked for.
  RegisterCreator("default", [](GVFactory* f) { return new GVDefaultObjectCreator(f, "default"); });
  RegisterCreator("text", [](GVFactory* f) { return new GVTextObjectCreator(f, "text"); });
  RegisterCreator("shadowtext", [](GVFactory* f) { return new GVShadowTextObjectCreator(f, "shadowtext"); });
}

GVFactory::~GVFactory() { ClearCache(); }

void GVFactory::RegisterCreator(const str& type, CreatorFunction function) { registry_[type] = std::move(function); }

GVFactory::GVObjectCreator* GVFactory::GetCreatorFor(const str& reference) {
  int q = reference.FindChar('?');
  // For "label?text", q is 5 and the type is "text". A reference ending in a bare "?" asks for the
  // type with an empty name, not for "default".
  str type = q < 0 ? str("default") : reference.Substr(q + 1);
  auto made = creators_.find(type);
  if (made != creators_.end()) return made->second.get();
  auto fn = registry_.find(type);
  if (fn == registry_.end() || !fn->second) {
    LogPrintf("GV: no object creator \"%s\" for %s", type.CStr(), reference.CStr());
    return nullptr;
  }
  GVObjectCreator* creator = fn->second(this);
  if (!creator) return nullptr;
  // The factory owns the creator from here on; the pointer returned is good until ClearCache.
  creators_[type].reset(creator);
  return creator;
}

GVObject* GVFactory::ParentOf(GVBase* owner) {
  // The owner is the container, so the parent object is one step above it; the kind is checked
  // because the cast itself is not.
  GVBase* p = owner ? owner->GetParent() : nullptr;
  return p && p->GetKind() == kGVKindObject ? static_cast<GVObject*>(p) : nullptr;
}

str GVFactory::MakeCacheKey(const str& reference, const GVObject* parent) const {
  const bool typeOnly = !reference.IsEmpty() && reference.At(0) == '?';
  if (!parent) {
    if (reference.IsEmpty() || typeOnly) return str();
    // The segments follow the file's name, so that the key also names the file to read.
    str r = ReferenceName(reference);
    // Splits at the first "@" only: with prefix "xml/", "panel@a@b" becomes "xml/panel.xml@a@b".
    int at = r.FindChar('@');
    if (at < 0) return descriptionPrefix + r + ".xml";
    return descriptionPrefix + r.Substr(0, at) + ".xml" + r.Substr(at);
  }
  // The number is the parent's child count at the time of the call, so the key has to be made
  // before the child is added: a third unnamed child sees a count of 2 and gets "#2".
  str unnamed = str::Format("#%d", parent->ChildCount());
  str r = typeOnly || reference.IsEmpty() ? unnamed : ReferenceName(reference);
  // Take roots without ids loaded from "left" and "right", each with an unnamed first child: the
  // keys are "xml/#left.xml@#0" and "xml/#right.xml@#0". Without the outermost name both would be
  // "xml/#0.xml@#0".
  auto name = [&](const GVObject* x) {
    if (!x->id.IsEmpty()) return x->id;
    // Children of different descriptions whose outermost object has no id must not meet
    // under one key.
    if (!x->parent && !outermost_.empty()) return "#" + outermost_.back();
    return unnamed;
  };
  str key = descriptionPrefix + name(parent) + ".xml@";
  // Walks from the grandparent outwards: reference "icon" in "row" in "panel" gives
  // "xml/row.xml@panel@icon".
  for (const GVObject* a = parent->parent; a; a = a->parent) key += name(a) + "@";
  return key + r;
}

GVObject* GVFactory::LoadNew(GVObjectCreator* creator, const str& key, const str& reference, TXmlNode* element,
                             GVObject* parent) {
  const bool byReference = !element && !key.IsEmpty();
  // Only loads that open a description are guarded. If A exports B and B exports A, the second
  // insert of A's key fails and that inner load returns null.
  if (byReference) {
    // A description that exports itself, directly or round about, would load without end.
    if (!loading_.insert(key).second) {
      LogPrintf("GV: %s refers to itself while loading", key.CStr());
      return nullptr;
    }
  }
  const bool outermost = !parent;
  // A stack, because an exported child is loaded without a parent while another load is under way;
  // popping gives the outer description its name back for its remaining children.
  if (outermost) outermost_.push_back(ReferenceName(reference));
  GVObject* object = creator->Create(key, element, parent);
  if (outermost) outermost_.pop_back();
  // Removed on failure too, so a later request can try the description again.
  if (byReference) loading_.erase(key);
  return object;
}

GVObject* GVFactory::GetCached(const str& reference, TXmlNode* element, GVBase* owner) {
  GVObject* parent = ParentOf(owner);
  str key = MakeCacheKey(reference, parent);
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second.get();
  GVObjectCreator* creator = GetCreatorFor(reference);
  if (!creator) return nullptr;
  GVObject* p = LoadNew(creator, key, reference, element, parent);
  // Stored only after a successful load, so failures are not remembered. The cache owns the
  // object; callers must not delete the returned pointer.
  if (p) cache_[key] = std::shared_ptr<GVObject>(p);
  return p;
}

GVObject* GVFactory::Create(TXmlNode* element, const str& reference, bool usePrototypes, GVBase* owner) {
  ModeScope scope(&mode_, usePrototypes);
  if (!element && reference.IsEmpty()) return nullptr;
  GVObject* parent = ParentOf(owner);
  str key = MakeCacheKey(reference, parent);
  GVObjectCreator* creator = GetCreatorFor(reference);
  if (!creator) return nullptr;
  // Without a key an element cannot be told from another: it is read, not cached.
  const bool prototypes = mode_ == kPrototypes && !(key.IsEmpty() && element);
  GVObject* p = nullptr;
  // Here p first points at a prototype owned by the cache and is then replaced by the copy, so the
  // delete at the end can only hit an object made in this call.
  if (prototypes) {
    auto it = cache_.find(key);
    p = it != cache_.end() ? it->second.get() : GetCached(reference, element, owner);
    if (!p) return nullptr;
    p = creator->CopyPrototype(p);
  } else {
    p = LoadNew(creator, key, reference, element, parent);
  }
  if (!p) return nullptr;
  if (creator->Attach(p, currentManager, parent, true)) return p;
  delete p;
  return nullptr;
}

GVObject* GVFactory::CreateObject(const str& reference, bool usePrototypes) {
  return Create(nullptr, reference, usePrototypes, nullptr);
}

GVObject* GVFactory::GetPrototype(const str& reference) {
  if (reference.IsEmpty()) return nullptr;
  auto it = cache_.find(MakeCacheKey(reference, nullptr));
  if (it != cache_.end()) return it->second.get();
  return GetCached(reference, nullptr, nullptr);
}

GVObject* GVFactory::CreateChild(const str& reference, TXmlNode* element, GVBase* owner) {
  // An idle factory counts as using prototypes: when GetPrototype loads a description outside any
  // creation, its children are cached as well.
  if (mode_ == kDirect) {
    GVObject* parent = ParentOf(owner);
    GVObjectCreator* creator = GetCreatorFor(reference);
    if (!creator) return nullptr;
    return LoadNew(creator, MakeCacheKey(reference, parent), reference, element, parent);
  }
  return GetCached(reference, element, owner);
}

GVObject* GVFactory::CreateExported(const str& reference) {
  if (reference.IsEmpty()) return nullptr;
  return CreateChild(reference, nullptr, nullptr);
}

GVObject* GVFactory::InitCopy(GVObject* object, GVManager* manager, GVObject* parent, bool enterNormal) {
  if (!object) return nullptr;
  // The mode must be the one the object was obtained under. In direct mode the object is taken
  // over and deleted on failure; otherwise it is a cached prototype and must survive.
  const bool direct = mode_ == kDirect;
  // The creator is chosen from the id, so an object whose id ends in "?text" is copied as a text
  // object.
  GVObjectCreator* creator = GetCreatorFor(object->id);
  if (!creator) {
    if (direct) delete object;  // made for this copy alone
    return nullptr;
  }
  // After this line the object belongs to this call in both modes, which is what allows the delete
  // below.
  if (!direct) object = creator->CopyPrototype(object);
  if (!object) return nullptr;
  if (creator->Attach(object, manager, parent, enterNormal)) return object;
  delete object;
  return nullptr;
}

GVObject* GVFactory::CopyPrototype(GVObject* prototype) {
  // An empty reference selects "default", so the copy has that creator's class whatever the
  // prototype's own class is.
  GVObjectCreator* creator = GetCreatorFor("");
  return creator ? creator->CopyPrototype(prototype) : nullptr;
}

// The caller owns the result. Null means either no source or a failed copy, and the two cannot be
// told apart; the states and effects copies below follow the same rule.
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

GVEffects* GVFactory::CopyEffects(GVEffects* source) {
  if (!source) return nullptr;
  auto* c = new GVEffects();
  if (source->CopyTo(c)) return c;
  delete c;
  return nullptr;
}

std::shared_ptr<GVTextures> GVFactory::LoadTextures(TXmlNode* images, GVObject* object) {
  auto list = std::make_shared<GVTextures>(texturePrefix);
  if (list->Load(images, object)) return list;
  // The list is shared, not copied. Only the direct parent is asked, so a grandparent's textures
  // arrive only if the parent already holds them.
  if (object && object->parent && object->parent->textures) return object->parent->textures;
  return nullptr;
}

std::shared_ptr<GVFrames> GVFactory::LoadFrames(TXmlNode* framelist, GVObject* object) {
  auto list = std::make_shared<GVFrames>();
  if (list->Load(framelist, object)) return list;
  return nullptr;
}

bool GVFactory::Purge(const str& prefix) {
  // The key includes ".xml", so purging "group" matches "xml/group.xml@right" but not
  // "xml/group2.xml".
  str p = MakeCacheKey(prefix, nullptr);
  if (p.IsEmpty()) return false;
  std::set<GVObject*> gone;
  // Keys are collected first and erased at the end, because the search below still reads the
  // children of dropped objects.
  std::vector<str> keys;
  auto drop = [&](const str& key, GVObject* object) {
    if (gone.insert(object).second) keys.push_back(key);
  };
  for (auto& entry : cache_)
    if (entry.first.Length() >= p.Length() && entry.first.Substr(0, p.Length()) == p)
      drop(entry.first, entry.second.get());
  if (keys.empty()) return false;
  // Until nothing changes: a prototype holding a dropped one as a child goes too (its list
  // would point at a deleted object); a described child of a dropped prototype goes unless a
  // prototype that stays holds it.
  for (bool changed = true; changed;) {
    changed = false;
    // Rebuilt each round: the children held by prototypes not yet dropped when they are visited.
    std::set<GVObject*> kept;
    for (auto& entry : cache_) {
      GVObject* o = entry.second.get();
      if (gone.count(o)) continue;
      bool holdsGone = false;
      for (int i = 0; i < o->ChildCount(); ++i) {
        kept.insert(o->ChildAt(i));
        if (gone.count(o->ChildAt(i))) holdsGone = true;
      }
      if (holdsGone) {
        drop(entry.first, o);
        changed = true;
      }
    }
    // A holder dropped in this round has already put its children into kept, so the set is used
    // only after a round that dropped no holder.
    if (changed) continue;
    // Exported children come from descriptions of their own and stay cached; only children
    // described inside a dropped prototype are candidates.
    std::set<GVObject*> described;
    for (GVObject* o : gone) {
      if (!o->children) continue;
      for (GVObject* c : o->children->Items())
        if (std::find(o->children->exported.begin(), o->children->exported.end(), c) == o->children->exported.end())
          described.insert(c);
    }
    for (auto& entry : cache_) {
      GVObject* o = entry.second.get();
      if (described.count(o) && !kept.count(o) && !gone.count(o)) {
        drop(entry.first, o);
        // Another round is needed, since the dropped child may have described children of its own.
        // The loop ends because the dropped set only grows and the cache is finite.
        changed = true;
      }
    }
  }
  for (const str& key : keys) cache_.erase(key);
  return true;
}

void GVFactory::ClearCache() {
  // Release in two steps: a prototype's children may themselves be cached.
  std::map<str, std::shared_ptr<GVObject>> old;
  // After the swap cache_ is already empty, so a lookup made while the prototypes are being
  // destroyed cannot find one of them.
  old.swap(cache_);
  old.clear();
  creators_.clear();
}
