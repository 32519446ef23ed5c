#pragma once
// Makes every visual object by reference ("file", "file@id", "file@#n", "file@a@b"): each
// description is read once into a prototype kept under a key built from the reference and
// the parent chain; objects are copies of prototypes, attached to the current manager. Also
// builds the texture and frame lists of descriptions. Main thread only.
#include <map>
#include <memory>
#include <set>

#include "core/base/str.h"

class GVBase;
class GVChilds;
class GVFrames;
class GVManager;
class GVObject;
class GVStates;
class GVTextures;
class TXmlNode;

class GVFactory {
 public:
  static GVFactory& Instance();
  ~GVFactory();

  // A copy of the reference's prototype attached to the current manager, or null.
  GVObject* CreateObject(const str& reference);
  // The prototype itself (loaded on first use), or null.
  GVObject* GetPrototype(const str& reference);
  // The prototype of a child element (owner: the GVChilds that will hold it).
  GVObject* CreateChild(const str& reference, TXmlNode* element, GVBase* owner);
  // A live copy of object attached to the manager under parent, or null.
  GVObject* InitCopy(GVObject* object, GVManager* manager, GVObject* parent, bool enterNormal);
  GVObject* CopyPrototype(GVObject* prototype);
  GVChilds* CopyChildren(GVChilds* source);
  GVStates* CopyStates(GVStates* source);

  // The textures of an "images" element; a child without its own uses its parent's.
  std::shared_ptr<GVTextures> LoadTextures(TXmlNode* images, GVObject* object);
  std::shared_ptr<GVFrames> LoadFrames(TXmlNode* framelist, GVObject* object);

  // Cache key: prefix + file + ".xml" (+ "@" segments) for a top-level reference; for a child,
  // the key of its parent chain followed by its own name.
  str MakeCacheKey(const str& reference, const GVObject* parent) const;
  void ClearCache();
  int CacheSize() const { return static_cast<int>(cache_.size()); }

  GVManager* currentManager = nullptr;
  str texturePrefix;
  str descriptionPrefix;

 private:
  GVFactory() = default;
  GVObject* GetCached(const str& reference, TXmlNode* element, GVObject* parent);
  // Loads a new object from element, or from the description named by key.
  GVObject* LoadObject(const str& key, TXmlNode* element, GVObject* parent);
  static bool KnownCreator(const str& reference);

  std::map<str, std::shared_ptr<GVObject>> cache_;
  std::set<str> loading_;  // keys whose descriptions are being read
};
