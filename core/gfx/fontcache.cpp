#include "core/gfx/fontcache.h"

#include <map>
#include <memory>
#include <vector>

#include "core/base/debuglog.h"
#include "core/files/file.h"
#include "core/gfx/vecfont.h"

namespace {

std::map<str, std::unique_ptr<VecFont>>& FontCache() {
  static std::map<str, std::unique_ptr<VecFont>> cache;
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

}  // namespace

VecFont* GetCachedFont(const str& name) {
  auto& cache = FontCache();
  auto it = cache.find(name);
  if (it != cache.end()) return it->second.get();
  std::unique_ptr<VecFont> font;
  std::vector<uint8_t> bytes;
  if (name == "__DEFAULT") {
    font = BuiltinFont();
  } else if (ReadWhole(name, &bytes) || ReadWhole("fonts/default.mvec", &bytes)) {
    font = std::make_unique<VecFont>();
    if (!font->Parse(std::move(bytes))) font.reset();
  } else {
    font = BuiltinFont();
  }
  if (!font) LogPrintf("Font not found: %s", name.CStr());
  VecFont* result = font.get();
  cache[name] = std::move(font);
  return result;
}

void ClearFontCache() { FontCache().clear(); }
