#pragma once
// Reading and writing the fields of a 460-byte gallery record (little-endian), and the rule
// for picture names, which come from save data and become file names.
#include <cstdint>
#include <cstring>

#include "core/base/str.h"
#include "src/game/gallery.h"

namespace bunchrecord {

constexpr size_t kLevel = 0, kOrderId = 1, kClientId = 2, kFlowerCount = 3, kPoise = 36;
constexpr size_t kBestAccessory = 40, kBestVase = 41, kFlowers = 44, kSlotSize = 20, kMaxFlowers = 20;
constexpr size_t kVase = 444, kAccessory = 452;  // id, 0, added poise, deltaX, deltaY

inline int16_t Get16(const GGalleryRecord& r, size_t at) {
  return static_cast<int16_t>(r.bytes[at] | (r.bytes[at + 1] << 8));
}
inline void Put16(GGalleryRecord* r, size_t at, int value) {
  const auto v = static_cast<uint16_t>(static_cast<int16_t>(value));
  r->bytes[at] = static_cast<uint8_t>(v & 0xff);
  r->bytes[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline float GetFloat(const GGalleryRecord& r, size_t at) {
  float v;
  std::memcpy(&v, r.bytes.data() + at, sizeof v);
  return v;
}
inline void PutFloat(GGalleryRecord* r, size_t at, float v) { std::memcpy(r->bytes.data() + at, &v, sizeof v); }

// 1 to 24 characters, each a letter, a digit or "_": nothing that a path could act on.
inline bool IsSafePictureName(const str& name) {
  const unsigned n = name.Length();
  if (n == 0 || n >= GGalleryRecord::kNameSize) return false;
  for (unsigned i = 0; i < n; ++i) {
    const char c = name.At(i);
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace bunchrecord
