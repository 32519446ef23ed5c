#pragma once
// The asset base: every loadable resource (script code, textures, meshes, sounds) derives
// from TAsset, is owned through std::shared_ptr and can hand out a new owner of itself.
#include <memory>

// A class id is the address of the class's static IsATypeTag function.
using TAssetClassId = const void*;

class TAsset : public std::enable_shared_from_this<TAsset> {
 public:
  TAsset() = default;
  TAsset(const TAsset&) = delete;
  TAsset& operator=(const TAsset&) = delete;

  static TAssetClassId IsATypeTag();

  virtual const char* GetClassName() const { return "TAsset"; }
  // True for the class's own id and the ids of its bases.
  virtual bool IsKindOf(TAssetClassId id) const { return id == IsATypeTag(); }
  virtual ~TAsset() = default;
  // Gives up video memory while keeping what is needed to rebuild it.
  virtual void ReleaseVideoMemory() {}
  // Rebuilds what ReleaseVideoMemory gave up.
  virtual void Restore() {}

  // A new owner sharing with the existing owners; empty before the first shared_ptr took it.
  std::shared_ptr<TAsset> GetSharedPtr() { return weak_from_this().lock(); }
  std::shared_ptr<const TAsset> GetSharedPtr() const { return weak_from_this().lock(); }
};

// Derived classes declare their identity with this in the class body:
//   TB_ASSET_CLASS(TTexture, TAsset)
// It defines IsATypeTag, GetClassName and IsKindOf (own id, then the base's).
#define TB_ASSET_CLASS(Class, Base)                                                   \
 public:                                                                              \
  static TAssetClassId IsATypeTag() {                                                 \
    return reinterpret_cast<TAssetClassId>(&Class::IsATypeTag);                       \
  }                                                                                   \
  const char* GetClassName() const override { return #Class; }                        \
  bool IsKindOf(TAssetClassId id) const override {                                    \
    return id == Class::IsATypeTag() || Base::IsKindOf(id);                           \
  }

// An owner of the asset as T, or empty when asset is null, not a T, or not owned yet.
template <class T>
std::shared_ptr<T> AssetCast(TAsset* asset) {
  if (!asset || !asset->IsKindOf(T::IsATypeTag())) return std::shared_ptr<T>();
  return std::dynamic_pointer_cast<T>(asset->GetSharedPtr());
}

template <class T>
std::shared_ptr<T> AssetCast(const std::shared_ptr<TAsset>& asset) {
  return AssetCast<T>(asset.get());
}
