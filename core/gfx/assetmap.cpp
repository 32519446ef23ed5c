/*
 * Turns short names into loaded assets and keeps them in a map that holds shared ownership.
 * AddAsset does the main work: it normalises slashes, splits off the query, finds the file, picks
 * the kind from the extension, asks the asset manager for an existing object and otherwise calls
 * Load, then enters the result in both the manager and the map. The getters read the map and, with
 * auto load on, run AddAsset once for a missing name. Installed loaders live in one table shared
 * by every map, so a change there affects them all.
 */
#include "core/gfx/assetmap.h"
#include "core/script/scriptcode.h"

#include <cstring>

#include "core/gfx/animtexture.h"
#include "core/assets/assetmanager.h"
#include "core/base/debuglog.h"
#include "core/files/file.h"
#include "core/gfx/model.h"
#include "core/sound/sound.h"
#include "core/gfx/texture.h"

namespace {

// The order decides which file wins when several share a base name: with both walk.xml and
// walk.png present, "walk" loads walk.xml.
const char* const kStandardExtensions[] = {".xml", ".anm",  ".jpg", ".jp2", ".png",
                                           ".spx", ".ogg", ".mesh", ".lua"};

// Built on first use, so the table exists whenever SetAssetMapLoader is first called.
std::map<TAssetKind, TAssetMapLoader>& Loaders() {
  static std::map<TAssetKind, TAssetMapLoader> loaders;
  return loaders;
}

// Every public method that takes a name passes it through here, so map keys hold forward slashes
// only and "ui\pic" and "ui/pic" are one entry.
str Slashes(str name) {
  name.Replace("\\", "/", str::kAll);
  return name;
}

// The cache name each kind is entered under in the asset manager.
str CacheName(TAssetKind kind, const str& name, const str& query) {
  // Suffixes keep kinds apart under one base name: "ui/pic" is cached as "ui/pic:tex" when a
  // texture and as "ui/pic::" when animated. Only sounds let the query into the key.
  switch (kind) {
    case TAssetKind::kTexture: return name + str(":tex");
    case TAssetKind::kAnimatedTexture: return name + str("::");
    case TAssetKind::kSound: return SoundCacheName(name, query);
    case TAssetKind::kScriptCode:
    case TAssetKind::kModel: return name;
  }
  return name;
}

// The asset as the kind (script code by its class name), or empty.
std::shared_ptr<TAsset> AsKind(TAssetKind kind, const std::shared_ptr<TAsset>& asset) {
  if (!asset) return nullptr;
  switch (kind) {
    case TAssetKind::kTexture:
      return AssetCast<TTexture>(asset) ? asset : nullptr;
    case TAssetKind::kSound:
      return AssetCast<TSound>(asset) ? asset : nullptr;
    case TAssetKind::kAnimatedTexture:
      return AssetCast<TAnimatedTexture>(asset) ? asset : nullptr;
    case TAssetKind::kScriptCode:
      return std::strcmp(asset->GetClassName(), "TScriptCode") == 0 ? asset : nullptr;
    case TAssetKind::kModel:
      return AssetCast<TModel>(asset) ? asset : nullptr;
  }
  return nullptr;
}

std::shared_ptr<TAsset> Load(TAssetKind kind, const str& resolved) {
  // Sounds return before the table is consulted, so a loader installed for kSound is not called.
  if (kind == TAssetKind::kSound) return TSound::Get(resolved, true, -1);
  auto it = Loaders().find(kind);
  // An installed loader's answer is final: if it returns empty, the built-in loader is not tried.
  if (it != Loaders().end() && it->second) return it->second(resolved);
  switch (kind) {
    case TAssetKind::kTexture: return TTexture::GetWithFlags(resolved, 0);
    case TAssetKind::kAnimatedTexture: return TAnimatedTexture::Get(resolved, str(), str());
    case TAssetKind::kModel: return TModel::Get(resolved);
    // Script code ends here while no loader is installed, and AddAsset then reports a loading
    // error.
    default: return nullptr;
  }
}

}  // namespace

void SetAssetMapLoader(TAssetKind kind, TAssetMapLoader loader) {
  if (loader) {
    Loaders()[kind] = std::move(loader);
  } else {
    Loaders().erase(kind);
  }
}

bool AssetKindOfExtension(const str& extension, TAssetKind* kind) {
  struct Row {
    const char* extension;
    TAssetKind kind;
  };
  static const Row kRows[] = {
      {"jpg", TAssetKind::kTexture},         {"png", TAssetKind::kTexture},
      {"jp2", TAssetKind::kTexture},         {"xml", TAssetKind::kAnimatedTexture},
      {"anm", TAssetKind::kAnimatedTexture}, {"ogg", TAssetKind::kSound},
      {"spx", TAssetKind::kSound},           {"lua", TAssetKind::kScriptCode},
      {"mesh", TAssetKind::kModel},
  };
  for (const Row& row : kRows) {
    if (extension == str(row.extension)) {
      // Written only on a match; a caller that passes null just learns whether the extension is
      // known.
      if (kind) *kind = row.kind;
      return true;
    }
  }
  return false;
}

void TAssetMap::AddAsset(str name, const std::shared_ptr<TAsset>& asset, bool quiet) {
  name = Slashes(name);
  // A supplied asset replaces any earlier entry and bypasses both the file search and the asset
  // manager.
  if (asset) {
    assets_[name] = asset;
    return;
  }
  const str entryName = name;
  str base = name;
  str query;
  // "s?group=1000" splits at index 1 into base "s" and query "?group=1000". Files are searched by
  // base alone, since no file name carries the query.
  if (const char* q = std::strchr(name.CStr(), '?')) {
    unsigned at = unsigned(q - name.CStr());
    base = str(name.CStr(), at);
    query = str(q);
  }
  str resolved;
  // A file that bears the exact name wins; the extensions are tried only when there is none.
  if (FileExists(base)) {
    resolved = base;
  } else {
    for (const char* ext : kStandardExtensions) {
      str candidate = base + str(ext);
      if (FileExists(candidate)) {
        resolved = candidate;
        break;
      }
    }
  }
  if (resolved.IsEmpty()) {
    if (!quiet) {
      LogPrintf("TAssetMap::AddAsset: Failed to find asset %s with any standard extension "
                "(jpg/jp2/png/anm/xml/ogg/mesh)",
                entryName.CStr());
    }
    return;
  }
  const char* dot = std::strrchr(resolved.CStr(), '.');
  str extension = dot ? str(dot + 1) : str();
  str resolvedWithQuery = resolved + query;
  // Left unset for an unknown extension, so it may be read only inside the branch below.
  TAssetKind kind;
  std::shared_ptr<TAsset> loaded;
  str cacheName;
  if (AssetKindOfExtension(extension, &kind)) {
    // Kinds are cached under the name as given (without the query).
    cacheName = CacheName(kind, base, query);
    TAssetManager* manager = TAssetManager::Instance();
    // A cached object of another kind counts as not found, which sends the name on to Load.
    if (manager) loaded = AsKind(kind, manager->Find(cacheName));
    if (!loaded) loaded = Load(kind, resolvedWithQuery);
  }
  if (!loaded) {
    if (!quiet) LogPrintf("TAssetMap::AddAsset: Error loading %s", resolvedWithQuery.CStr());
    return;
  }
  if (TAssetManager* manager = TAssetManager::Instance()) manager->Add(cacheName, loaded);
  // The key keeps the query, so the asset is found again only by asking with the same query.
  assets_[entryName] = loaded;
}

// The list must end in a null pointer. A name that fails is logged and the rest are still loaded.
void TAssetMap::AddAssets(const char* const* names) {
  if (!names) return;
  for (; *names; ++names) AddAsset(str(*names), nullptr, false);
}

std::shared_ptr<TAsset> TAssetMap::Lookup(const str& name) {
  // Insert-or-get: an unknown name is entered empty, and empty entries count as absent.
  return assets_[name];
}

bool TAssetMap::HasAsset(str name) { return Lookup(Slashes(name)) != nullptr; }

std::shared_ptr<TTexture> TAssetMap::GetTexture(str name) {
  name = Slashes(name);
  // An entry of another kind ends the call here with an empty result: no auto load, no log line.
  if (std::shared_ptr<TAsset> asset = Lookup(name)) return AssetCast<TTexture>(asset);
  if (autoLoad_) {
    // Failures are not remembered, so each later request for the name searches again and logs both
    // AddAsset's line and the one below.
    AddAsset(name, nullptr, false);
    if (std::shared_ptr<TAsset> asset = Lookup(name)) return AssetCast<TTexture>(asset);
  }
  LogPrintf("Texture asset not found: %s (auto load set to %s)", name.CStr(),
            autoLoad_ ? "true" : "false");
  return nullptr;
}

std::shared_ptr<TSound> TAssetMap::GetSound(str name) {
  name = Slashes(name);
  if (std::shared_ptr<TAsset> asset = Lookup(name)) return AssetCast<TSound>(asset);
  if (autoLoad_) {
    AddAsset(name, nullptr, false);
    if (std::shared_ptr<TAsset> asset = Lookup(name)) return AssetCast<TSound>(asset);
  }
  LogPrintf("Sound asset not found: %s", name.CStr());
  return nullptr;
}

void RegisterScriptCodeAssetLoader() {
  // The name handed over is the resolved one, such as "scripts/code.lua", with any query attached.
  SetAssetMapLoader(TAssetKind::kScriptCode, [](const str& name) -> std::shared_ptr<TAsset> {
    return TScriptCode::Load(name, str(), nullptr);
  });
}
