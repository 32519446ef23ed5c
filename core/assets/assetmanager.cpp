/*
 * Caches assets by name through weak references, so a lookup may find its asset already gone. The
 * newest manager is the current instance. Both walks hold a strong reference to the asset they
 * call and find the next entry by name, so an asset may edit the cache from its callback.
 */
#include "core/assets/assetmanager.h"

#include <vector>

namespace {
TAssetManager* g_instance = nullptr;
}

TAssetManager::TAssetManager() { g_instance = this; }

TAssetManager::~TAssetManager() {
  entries_.clear();
  // A manager made later keeps its place as the instance.
  if (g_instance == this) g_instance = nullptr;
}

TAssetManager* TAssetManager::Instance() { return g_instance; }

std::shared_ptr<TAsset> TAssetManager::Find(const str& name) {
  return entries_[name].lock();
}

void TAssetManager::Add(const str& name, const std::shared_ptr<TAsset>& asset) {
  entries_[name] = asset;
}

void TAssetManager::Remove(const str& name) { entries_.erase(name); }

void TAssetManager::ReleaseAll() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    std::shared_ptr<TAsset> asset = it->second.lock();
    if (!asset) {
      it = entries_.erase(it);
      continue;
    }
    // The asset may add or remove entries while it releases; keep the name to find our
    // place again.
    str name = it->first;
    asset->ReleaseVideoMemory();
    // Works even if the entry is gone: from "r", a newly added "s" is visited and a new "q" is
    // not.
    it = entries_.upper_bound(name);
  }
}

void TAssetManager::RestoreAll() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    std::shared_ptr<TAsset> asset = it->second.lock();
    if (!asset) {
      ++it;
      continue;
    }
    str name = it->first;
    asset->Restore();
    it = entries_.upper_bound(name);
  }
}
