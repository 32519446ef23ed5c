#include "audio/mix/mix_primitives.h"

#include <cstring>

// Each primitive works four samples per step (one 128-bit vector) while at
// least four remain, then one at a time; the results equal a plain loop.

namespace TorvMix {

namespace {

typedef float v4f __attribute__((vector_size(16)));
typedef int32_t v4i __attribute__((vector_size(16)));
typedef int16_t v4s __attribute__((vector_size(8)));

inline v4f LoadF(const float* p) {
  v4f v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void StoreF(float* p, v4f v) { std::memcpy(p, &v, sizeof v); }
inline v4f LoadS(const int16_t* p) {
  v4s v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_convertvector(v, v4f);
}
inline v4f Splat(float x) { return v4f{x, x, x, x}; }

#if defined(__clang__)
#define VESK_SHUFFLE(v, a, b, c, d) __builtin_shufflevector(v, v, a, b, c, d)
#else
#define VESK_SHUFFLE(v, a, b, c, d) __builtin_shuffle(v, v4i{a, b, c, d})
#endif

inline int16_t SaturateToInt16(float x) {
  float v = x == x ? x : 0.0f;  // NaN is silence
  v = v > -32768.0f ? v : -32768.0f;
  v = v < 32767.0f ? v : 32767.0f;
  return static_cast<int16_t>(static_cast<int32_t>(v));
}

}  // namespace

void ScaleFloat(float* buffer, uint32_t bytes, float gain) {
  const uint32_t n = bytes / 4;
  const v4f g = Splat(gain);
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) StoreF(buffer + i, LoadF(buffer + i) * g);
  for (; i < n; ++i) buffer[i] *= gain;
}

void ScaleStereo(float* buffer, uint32_t bytes, float left, float right) {
  if (left == right) {
    ScaleFloat(buffer, bytes, left);
    return;
  }
  const uint32_t n = bytes / 4;
  const v4f g = {left, right, left, right};
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) StoreF(buffer + i, LoadF(buffer + i) * g);
  for (; i < n; ++i) buffer[i] *= (i & 1) ? right : left;
}

float PeakLevel(const float* buffer, uint32_t bytes, uint32_t first, uint32_t step, float scale) {
  const uint32_t n = bytes / 4;
  if (step == 0) step = 1;
  float peak = 0.0f;
  for (uint32_t i = first; i < n; i += step) {
    float v = buffer[i];
    peak = v > peak ? v : peak;
  }
  return scale * peak;
}

void AddFloat(const float* src, uint32_t bytes, float* dst, float gain) {
  if (gain == 0.0f) return;
  const uint32_t n = bytes / 4;
  uint32_t i = 0;
  if (gain == 1.0f) {
    for (; i + 4 <= n; i += 4) StoreF(dst + i, LoadF(dst + i) + LoadF(src + i));
    for (; i < n; ++i) dst[i] += src[i];
    return;
  }
  const v4f g = Splat(gain);
  for (; i + 4 <= n; i += 4) StoreF(dst + i, LoadF(dst + i) + g * LoadF(src + i));
  for (; i < n; ++i) dst[i] += gain * src[i];
}

void FloatToInt16(const float* src, uint32_t bytes, int16_t* dst) {
  const uint32_t n = bytes / 4;
  const v4f lo = Splat(-32768.0f), hi = Splat(32767.0f), zero = Splat(0.0f);
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    v4f v = LoadF(src + i);
    v = v == v ? v : zero;
    v = v > lo ? v : lo;
    v = v < hi ? v : hi;
    v4s s = __builtin_convertvector(__builtin_convertvector(v, v4i), v4s);
    std::memcpy(dst + i, &s, sizeof s);
  }
  for (; i < n; ++i) dst[i] = SaturateToInt16(src[i]);
}

void AddInt16ToFloat(const int16_t* src, uint32_t srcBytes, float* dst, uint32_t dstBytes,
                     float gain) {
  if (gain == 0.0f) {
    std::memset(dst, 0, dstBytes / 4 * 4);
    return;
  }
  uint32_t n = srcBytes / 2;
  if (n > dstBytes / 4) n = dstBytes / 4;
  uint32_t i = 0;
  if (gain == 1.0f) {
    for (; i + 4 <= n; i += 4) StoreF(dst + i, LoadF(dst + i) + LoadS(src + i));
    for (; i < n; ++i) dst[i] += static_cast<float>(src[i]);
    return;
  }
  const v4f g = Splat(gain);
  for (; i + 4 <= n; i += 4) StoreF(dst + i, LoadF(dst + i) + g * LoadS(src + i));
  for (; i < n; ++i) dst[i] += gain * static_cast<float>(src[i]);
}

void AddMonoInt16ToStereoFloat(const int16_t* src, uint32_t srcBytes, float* dst,
                               uint32_t dstBytes, float gain) {
  if (gain == 0.0f) {
    std::memset(dst, 0, dstBytes / 4 * 4);
    return;
  }
  uint32_t n = srcBytes / 2;
  if (n > dstBytes / 8) n = dstBytes / 8;
  const v4f g = Splat(gain);
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    v4f v = g * LoadS(src + i);
    v4f low = VESK_SHUFFLE(v, 0, 0, 1, 1);
    v4f high = VESK_SHUFFLE(v, 2, 2, 3, 3);
    StoreF(dst + 2 * i, LoadF(dst + 2 * i) + low);
    StoreF(dst + 2 * i + 4, LoadF(dst + 2 * i + 4) + high);
  }
  for (; i < n; ++i) {
    float v = gain * static_cast<float>(src[i]);
    dst[2 * i] += v;
    dst[2 * i + 1] += v;
  }
}

}  // namespace TorvMix
