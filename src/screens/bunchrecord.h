#pragma once
// Reading and writing the fields of a 460-byte gallery record (little-endian), the rule for
// picture names, which come from save data and become file names, and the stars of a poise.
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

using ::IsSafePictureName;

// The stars of ten that a poise earns in steps of step: the whole steps, one more above half
// a step.
inline int Stars(float value, float step) {
  int stars = step != 0 ? static_cast<int>(value / step) : 0;
  if (value - step * static_cast<float>(stars) > step * 0.5f) ++stars;
  return stars < 0 ? 0 : (stars > 10 ? 10 : stars);
}

// A saved record's poise is on this scale (ten stars of 100).
constexpr float kRecordPoiseMax = 1000.0f;

}  // namespace bunchrecord
