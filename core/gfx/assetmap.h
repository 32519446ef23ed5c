#pragma once
// Asset maps: a small named collection of assets an owner keeps loaded. A bare name is
// resolved to a file by trying the standard extensions (".xml", ".anm", ".jpg", ".jp2",
// ".png", ".spx", ".ogg", ".mesh", ".lua") and loaded by the asset kind its extension names,
// sharing loaded objects through the asset manager. A query ("?group=1000") stays part of
// the entry name and goes to the loader. Main thread only.
#include <functional>
#include <map>
#include <memory>

#include "core/assets/asset.h"
#include "core/base/str.h"

class TTexture;
class TSound;

// The asset kinds the extensions name.
enum class TAssetKind { kTexture, kAnimatedTexture, kSound, kScriptCode, kModel };

// Loads a resolved file name (query included); empty on failure.
using TAssetMapLoader = std::function<std::shared_ptr<TAsset>(const str& resolvedName)>;
// Installs the loader of a kind, used before the built-in ones: sounds load through
// TSound::Get, textures, animated textures and meshes through their Get functions; script
// code needs an installed loader. A null loader removes it.
void SetAssetMapLoader(TAssetKind kind, TAssetMapLoader loader);

class TAssetMap {
 public:
  TAssetMap() = default;
  virtual ~TAssetMap() = default;
  TAssetMap(const TAssetMap&) = delete;
  TAssetMap& operator=(const TAssetMap&) = delete;

  // With an asset: stores it under the name. Without: resolves and loads the name (log lines
  // on failure unless quiet).
  void AddAsset(str name, const std::shared_ptr<TAsset>& asset = nullptr, bool quiet = false);
  // AddAsset for each name of a null-terminated list.
  void AddAssets(const char* const* names);
  bool HasAsset(str name);
  std::shared_ptr<TTexture> GetTexture(str name);
  std::shared_ptr<TSound> GetSound(str name);

  void SetAutoLoad(bool autoLoad) { autoLoad_ = autoLoad ? 1 : 0; }
  bool GetAutoLoad() const { return autoLoad_ != 0; }

 private:
  std::shared_ptr<TAsset> Lookup(const str& name);

  std::map<str, std::shared_ptr<TAsset>> assets_;
  uint8_t autoLoad_ = 0;
};

// Lets asset maps load ".lua" names as script code.
void RegisterScriptCodeAssetLoader();

// The kind an extension (without the dot) names; false for any other extension.
bool AssetKindOfExtension(const str& extension, TAssetKind* kind);
