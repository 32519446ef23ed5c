#pragma once
// The asset cache: names to weak references. A second request for a live asset returns the
// object in memory; the cache never keeps an asset alive. The display code releases and
// restores the video memory of every live asset through it around a lost device.
// Main thread only.
#include <map>
#include <memory>

#include "core/assets/asset.h"
#include "core/base/str.h"

class TAssetManager {
 public:
  TAssetManager();
  // Erases the entries without touching the assets.
  virtual ~TAssetManager();
  TAssetManager(const TAssetManager&) = delete;
  TAssetManager& operator=(const TAssetManager&) = delete;

  // The platform's manager (the most recently made one), or null once it is gone.
  static TAssetManager* Instance();

  // The live asset under exactly that name, else empty. Insert-or-get: an unknown name is
  // entered with an empty reference.
  std::shared_ptr<TAsset> Find(const str& name);
  // Stores a weak reference under the name, replacing what the name held.
  void Add(const str& name, const std::shared_ptr<TAsset>& asset);
  void Remove(const str& name);
  // In name order: erases dead and empty entries, calls ReleaseVideoMemory on live assets.
  void ReleaseAll();
  // In name order: calls Restore on live assets; dead entries are skipped.
  void RestoreAll();
  // Entries, dead and empty ones included.
  int GetCount() const { return static_cast<int>(entries_.size()); }

 private:
  std::map<str, std::weak_ptr<TAsset>> entries_;
};
