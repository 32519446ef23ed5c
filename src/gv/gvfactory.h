#pragma once
// Makes every visual object by reference ("file", "file@id", "file@#n", "file@a@b",
// optionally followed by "?" and a creator type: "label?text"). Each description is read
// once into a prototype kept under a key built from the reference and the parent chain;
// objects are copies of prototypes (or, in direct mode, read from their descriptions each
// time), made by the creator of their type and attached to the current manager. Also builds
// the texture and frame lists of descriptions. Main thread only.
//
// The prototypes hold textures: the program's shutdown clears the cache (ClearCache) before
// the platform and its asset manager go.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/base/str.h"

class GVBase;
class GVChilds;
class GVEffects;
class GVFrames;
class GVManager;
class GVObject;
class GVStates;
class GVTextures;
class TXmlNode;

// What the framework's loaders ask of the factory.
class GVCustomFactory {
 public:
  virtual ~GVCustomFactory() = default;
  virtual std::shared_ptr<GVTextures> LoadTextures(TXmlNode* images, GVObject* object) = 0;
  virtual std::shared_ptr<GVFrames> LoadFrames(TXmlNode* framelist, GVObject* object) = 0;
  virtual GVObject* Create(TXmlNode* element, const str& reference, bool usePrototypes, GVBase* owner) = 0;
  virtual GVObject* GetCached(const str& reference, TXmlNode* element, GVBase* owner) = 0;
  virtual GVObject* CreateByReference(const str& reference) = 0;
  virtual GVObject* CreateChild(const str& reference, TXmlNode* element, GVBase* owner) = 0;
  virtual GVObject* InitCopy(GVObject* object, GVManager* manager, GVObject* parent, bool enterNormal) = 0;
  virtual bool Purge(const str& prefix) = 0;
};

class GVFactory : public GVCustomFactory {
 public:
  enum Mode { kIdle = 0, kPrototypes = 1, kDirect = 2 };

  // Makes objects of one class: loads them from an element or a description, copies
  // prototypes into new ones and attaches them.
  class GVObjectCreator {
   public:
    explicit GVObjectCreator(GVFactory* f) : factory(f) {}
    virtual ~GVObjectCreator() = default;
    // A new object loaded from element, or from the description key names when element is
    // null; null when it does not load.
    virtual GVObject* Create(const str& key, TXmlNode* element, GVObject* parent);
    // A new object the prototype copied itself into; null when the copy fails.
    virtual GVObject* CopyPrototype(GVObject* prototype);
    virtual bool Attach(GVObject* object, GVManager* manager, GVObject* parent, bool enterNormal);
    virtual str GetTypeName() const = 0;

    GVFactory* factory;

   protected:
    virtual GVObject* NewObject() const = 0;
    // What Create gives for no key and no element (text objects: an empty one).
    virtual GVObject* NewEmpty() const { return nullptr; }
    // Loads the file part of key into a new document (returned) and finds key's element.
    TXmlNode* OpenDescription(const str& key, TXmlNode** document);
    void FreeDescription(TXmlNode* document);
  };
  using CreatorFunction = std::function<GVObjectCreator*(GVFactory*)>;

  static GVFactory& Instance();
  ~GVFactory() override;

  // A new object of the reference (copied from its prototype when usePrototypes) attached to
  // the current manager, or null.
  GVObject* CreateObject(const str& reference, bool usePrototypes = true);
  // The general form: from element when given, else by reference; owner is the child
  // container that will hold the object (its owner is the parent), or null.
  GVObject* Create(TXmlNode* element, const str& reference, bool usePrototypes, GVBase* owner) override;
  // The prototype under the reference's key, loaded on first use.
  GVObject* GetCached(const str& reference, TXmlNode* element, GVBase* owner) override;
  GVObject* CreateByReference(const str& reference) override { return CreateChild(reference, nullptr, nullptr); }
  // The prototype itself (loaded on first use), or null.
  GVObject* GetPrototype(const str& reference);
  // A child element's object (owner: the GVChilds that will hold it): its cached prototype,
  // or in direct mode a new object.
  GVObject* CreateChild(const str& reference, TXmlNode* element, GVBase* owner) override;
  // An exported child's object: as CreateChild, without an element or a parent.
  GVObject* CreateExported(const str& reference);
  // A live copy of object (in direct mode the object itself) attached to the manager under
  // parent, or null.
  GVObject* InitCopy(GVObject* object, GVManager* manager, GVObject* parent, bool enterNormal) override;
  // A copy of a prototype made by the default creator (not attached).
  GVObject* CopyPrototype(GVObject* prototype);
  GVChilds* CopyChildren(GVChilds* source);
  GVStates* CopyStates(GVStates* source);
  GVEffects* CopyEffects(GVEffects* source);

  // The textures of an "images" element; a child without its own uses its parent's.
  std::shared_ptr<GVTextures> LoadTextures(TXmlNode* images, GVObject* object) override;
  std::shared_ptr<GVFrames> LoadFrames(TXmlNode* framelist, GVObject* object) override;

  // Cache key. Top level: prefix + file + ".xml", followed by the reference's "@" segments
  // ("group@right" -> "xml/group.xml@right"); empty for "" and for a reference beginning
  // with "?". A child: prefix + name(parent) + ".xml@" + name of each further ancestor + "@"
  // + the reference without its "?type" (an empty one or a bare "?type" is "#" + the
  // parent's child count); name(X) is X's id, or "#" + the parent's child count, except for
  // the outermost object being loaded, which without an id is named "#" + its reference.
  str MakeCacheKey(const str& reference, const GVObject* parent) const;
  // Drops the prototypes whose keys begin with the key of prefix, with the prototypes that
  // hold them as children (they would point at deleted objects) and the described children
  // of dropped prototypes no one else holds; true when any went.
  bool Purge(const str& prefix) override;
  // Drops every prototype and creator (the creator registry stays).
  void ClearCache();
  int CacheSize() const { return static_cast<int>(cache_.size()); }
  bool IsCached(const str& key) const { return cache_.count(key) != 0; }

  // The creator of a reference's type (after "?", else "default"), made on first use; null
  // (with a log line) for a type nobody registered.
  GVObjectCreator* GetCreatorFor(const str& reference);
  // A later registration under the same name replaces the earlier one (for creators made
  // from then on).
  void RegisterCreator(const str& type, CreatorFunction function);
  int GetMode() const { return mode_; }

  GVManager* currentManager = nullptr;
  str texturePrefix;
  str descriptionPrefix;

 private:
  GVFactory();
  static GVObject* ParentOf(GVBase* owner);
  // A new object by the creator, guarded against a description that refers to itself.
  GVObject* LoadNew(GVObjectCreator* creator, const str& key, const str& reference, TXmlNode* element,
                    GVObject* parent);

  int mode_ = kIdle;
  std::map<str, std::shared_ptr<GVObject>> cache_;
  std::map<str, CreatorFunction> registry_;
  std::map<str, std::unique_ptr<GVObjectCreator>> creators_;
  std::set<str> loading_;         // keys whose descriptions are being read
  std::vector<str> outermost_;    // references of the outermost objects being loaded
};
