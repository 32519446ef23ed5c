/*
 * Loads an image file, with an optional mask file for its alpha, into a texture's surface. Options
 * after the name become flags first, then missing extensions are resolved by calling Load again
 * with a completed name, and then one decoder fills a square 4-byte buffer. The names and sizes
 * are stored once decoding and the size check have succeeded, before the derived class creates and
 * fills the surface.
 */
#include "core/gfx/texturedata.h"

#include <string>

#include "core/files/file.h"
#include "core/gfx/imagecodec.h"
#include "core/base/settings.h"

int CountBits(uint32_t v) {
  int n = 0;
  // v & (v - 1) clears the lowest set bit, so the loop runs once per set bit: three rounds for
  // binary 1011.
  for (; v; v &= v - 1) ++n;
  return n;
}

int CountTrailingZeros(uint32_t v) {
  // Zero has no set bit to stop the loop below, which would then run forever.
  if (v == 0) return 0;
  int n = 0;
  while (!(v & 1u)) {
    v >>= 1;
    ++n;
  }
  return n;
}

// Doubles from 2 until v is reached: 0 and 1 give 2, 5 gives 8. The result stops at 1 << 30, even
// for a larger v, so the shift cannot overflow.
unsigned PowerOfTwoFrom2(unsigned v) {
  unsigned p = 2;
  while (p < v && p < (1u << 30)) p <<= 1;
  return p;
}

namespace {

bool Has(const std::string& s, const char* part) {
  return s.find(part) != std::string::npos;
}

// A decoded buffer freed on every path.
struct Image {
  uint8_t* buffer = nullptr;
  int width = 0, height = 0, side = 0;
  bool alpha = false;
  ~Image() { FreeImageBuffer(buffer); }
};

}  // namespace

bool TTextureData::Load(const char* fileArg, const char* maskArg) {
  if (!fileArg) return false;
  const std::string passed = fileArg;
  std::string file = passed, options;
  size_t q = file.rfind('?');
  if (q != std::string::npos) {
    options = file.substr(q);
    file.erase(q);
    if (Has(options, "slow")) flags |= kOversize | kSimple;
    if (Has(options, "simple")) flags |= kSimple;
    // Clearing kImageAlpha keeps the decoded image from taking kAlpha away again below.
    if (Has(options, "alpha")) {
      flags |= kAlpha;
      flags &= static_cast<uint8_t>(~kImageAlpha);
    }
    if (Has(options, "mipmap")) flags |= kMipmap;
  }
  std::string mask = maskArg ? maskArg : "";

  if (!FileExists(str(file.c_str()))) {
    // A name that already holds an extension ends the search here, which also ends the recursion:
    // "a?slow" is retried as "a.png?slow", then with .jpg and .jp2.
    if (Has(file, ".png") || Has(file, ".jpg") || Has(file, ".jp2")) return false;
    const char* maskOrNull = mask.empty() ? nullptr : mask.c_str();
    for (const char* ext : {".png", ".jpg"})
      if (Load((file + ext + options).c_str(), maskOrNull)) return true;
    return Load((file + ".jp2" + options).c_str(), maskOrNull);
  }
  if (!mask.empty() && !FileExists(str(mask.c_str()))) {
    if (Has(mask, ".png") || Has(mask, ".jpg")) return false;
    if (Load((file + options).c_str(), (mask + ".jpg").c_str())) return true;
    return Load((file + options).c_str(), (mask + ".png").c_str());
  }

  const int maxSide = (flags & kOversize) ? kImageSideLimitSlow : kImageSideLimit;
  Image image;
  if (Has(file, ".png")) {
    if (!ReadPng(str(file.c_str()), &image.buffer, &image.width, &image.height, &image.side,
                 &image.alpha, maxSide))
      return false;
    if (flags & kImageAlpha) flags = image.alpha ? (flags | kAlpha) : (flags & ~kAlpha);
  } else if (Has(file, ".jpg")) {
    // For "a.jpg" this is "a.mask.png"; when the setting is on and the file exists, it replaces
    // the mask passed in.
    std::string merged = file.substr(0, file.find(".jpg")) + ".mask.png";
    if (GetSettingBool("automergemask") && FileExists(str(merged.c_str()))) {
      mask = merged;
      flags |= kAlpha;
      flags &= static_cast<uint8_t>(~kImageAlpha);
    }
    if (!ReadJpeg(str(file.c_str()), &image.buffer, &image.width, &image.height, &image.side,
                  maxSide))
      return false;
  } else if (Has(file, ".jp2")) {
    if (!ReadJpeg2000(str(file.c_str()), &image.buffer, &image.width, &image.height, &image.side,
                      &image.alpha, maxSide))
      return false;
    if (flags & kImageAlpha) flags = image.alpha ? (flags | kAlpha) : (flags & ~kAlpha);
  } else {
    return false;
  }

  if (!mask.empty()) {
    Image m;
    bool ok = false;
    if (Has(mask, ".png"))
      ok = ReadPng(str(mask.c_str()), &m.buffer, &m.width, &m.height, &m.side, &m.alpha, maxSide);
    else if (Has(mask, ".jpg"))
      ok = ReadJpeg(str(mask.c_str()), &m.buffer, &m.width, &m.height, &m.side, maxSide);
    if (!ok) return false;
    // The mask's red byte becomes the alpha. A mask with another side is left unused, and the load
    // still goes on.
    if (m.side == image.side) {
      const size_t n = static_cast<size_t>(image.side) * image.side;
      for (size_t i = 0; i < n; ++i) image.buffer[i * 4 + 3] = m.buffer[i * 4 + 2];
    }
  }

  const int s = image.side;
  const int h = (DeviceNeedsSquareTextures() && !(flags & kSimple)) ? s : ImageSide(image.height);
  // This test comes before the names and sizes are stored, so a refused image leaves those as they
  // were; the flags may already have changed.
  if ((s > 1024 || h > 1024) && !(flags & kOversize)) return false;

  // The name is kept with its options, so loading it again sets the same option flags.
  fileName = str(passed.c_str());
  maskName = str(mask.c_str());
  CreateSurface(s, h, false);
  imageWidth = static_cast<unsigned>(image.width);
  imageHeight = static_cast<unsigned>(image.height);
  // The margin is half the unused width: a 200-pixel image on a 256-pixel side gets 28.
  marginX = static_cast<unsigned>((s - image.width) / 2);
  marginY = static_cast<unsigned>((h - image.height) / 2);
  if (GetSurface()) LoadFromMemory(s, h, reinterpret_cast<const uint32_t*>(image.buffer));
  return true;
}
