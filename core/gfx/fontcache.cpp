#include "core/gfx/fontcache.h"

#include <map>
#include <memory>
#include <vector>

#include "core/base/debuglog.h"
#include "core/files/file.h"
#include "core/gfx/vecfont.h"

namespace {

constexpr const char* kBuiltin = "__DEFAULT";
constexpr const char* kFallbackFile = "fonts/default.mvec";

// The fonts loaded, by the name they were loaded under (the built-in one, files that opened),
// and every name asked for to the font it gave: a name that falls back shares the fallback's
// font, so that the cache grows by a pointer for each such name, not by a font.
struct Cache {
  std::map<str, std::unique_ptr<VecFont>> loaded;
  std::map<str, VecFont*> byName;
};

Cache& FontCache() {
  static Cache cache;
  return cache;
}

// A fresh copy of the built-in font.
std::unique_ptr<VecFont> BuiltinFont() {
  auto font = std::make_unique<VecFont>();
  font->Parse(BuiltinFontData(), BuiltinFontSize());
  return font;
}

bool ReadWhole(const str& name, std::vector<uint8_t>* out) {
  TFile file;
  if (!file.Open(name, kFileReadBinary)) return false;
  int length = file.Length();
  out->assign(static_cast<size_t>(length > 0 ? length : 0), 0);
  file.Seek(0, kSeekStart);
  int n = length > 0 ? file.Read(out->data(), length) : 0;
  file.Close();
  out->resize(static_cast<size_t>(n > 0 ? n : 0));
  return true;
}

VecFont* Keep(const str& name, std::unique_ptr<VecFont> font) {
  VecFont* kept = font.get();
  FontCache().loaded[name] = std::move(font);
  return kept;
}

}  // namespace

VecFont* GetCachedFont(const str& name) {
  Cache& cache = FontCache();
  auto it = cache.byName.find(name);
  if (it != cache.byName.end()) return it->second;
  VecFont* font = nullptr;
  std::vector<uint8_t> bytes;
  if (name == kBuiltin) {
    font = Keep(name, BuiltinFont());
  } else if (ReadWhole(name, &bytes)) {
    auto parsed = std::make_unique<VecFont>();
    if (parsed->Parse(std::move(bytes))) font = Keep(name, std::move(parsed));
  } else if (name != kFallbackFile) {
    font = GetCachedFont(kFallbackFile);
  } else {
    font = GetCachedFont(kBuiltin);
  }
  if (!font) LogPrintf("Font not found: %s", name.CStr());
  cache.byName[name] = font;
  return font;
}

void ClearFontCache() {
  FontCache().byName.clear();
  FontCache().loaded.clear();
}

size_t LoadedFontCountForTesting() { return FontCache().loaded.size(); }
