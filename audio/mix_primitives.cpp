/*
 * Sample loops for mixing: scaling in place, finding a peak, adding float or 16-bit input into a
 * float buffer, and converting float back to 16-bit. Lengths arrive in bytes and are divided down
 * to whole samples, so an odd tail is ignored. Floats stay on the 16-bit scale: the int16 inputs
 * are converted without dividing, and FloatToInt16 clamps to -32768..32767.
 */
#include "audio/mix_primitives.h"

#include <cstring>

// The loops work four samples per step while at least four remain, then one
// at a time. __restrict and the plain shape let the compiler vectorise them.

namespace TorvMix {

namespace {

// Clamps before the cast because converting an out-of-range float to an integer is undefined. The
// cast cuts toward zero: 1.9 becomes 1, -1.9 becomes -1 and 40000 becomes 32767.
inline int16_t SaturateToInt16(float x) {
  // NaN falls to the low bound; the order of the compares matters for that.
  float v = x > -32768.0f ? x : -32768.0f;
  v = v < 32767.0f ? v : 32767.0f;
  return static_cast<int16_t>(static_cast<int32_t>(v));
}

}  // namespace

void ScaleFloat(float* __restrict buffer, uint32_t bytes, float gain) {
  uint32_t n = bytes / 4;
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    buffer[i] *= gain;
    buffer[i + 1] *= gain;
    buffer[i + 2] *= gain;
    buffer[i + 3] *= gain;
  }
  for (; i < n; ++i) buffer[i] *= gain;
}

void ScaleStereo(float* __restrict buffer, uint32_t bytes, float left, float right) {
  if (left == right) {
    ScaleFloat(buffer, bytes, left);
    return;
  }
  uint32_t n = bytes / 4;
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    buffer[i] *= left;
    buffer[i + 1] *= right;
    buffer[i + 2] *= left;
    buffer[i + 3] *= right;
  }
  // The loop above stops at a multiple of 4, so an even index is still a left sample. With 6
  // floats, index 4 gets left and index 5 gets right.
  for (; i < n; ++i) buffer[i] *= (i & 1) ? right : left;
}

float PeakLevel(const float* buffer, uint32_t bytes, uint32_t first, uint32_t step, float scale) {
  uint32_t n = bytes / 4;
  // A step of 0 would never advance the loop. With interleaved stereo, first 1 and step 2 read
  // just the right channel.
  if (step == 0) step = 1;
  float peak = 0.0f;
  for (uint32_t i = first; i < n; i += step) {
    float v = buffer[i];
    peak = v > peak ? v : peak;
  }
  return scale * peak;
}

void AddFloat(const float* __restrict src, uint32_t bytes, float* __restrict dst, float gain) {
  // Adding silence changes nothing, so dst keeps its contents.
  if (gain == 0.0f) return;
  uint32_t n = bytes / 4;
  uint32_t i = 0;
  if (gain == 1.0f) {
    for (; i + 4 <= n; i += 4) {
      dst[i] += src[i];
      dst[i + 1] += src[i + 1];
      dst[i + 2] += src[i + 2];
      dst[i + 3] += src[i + 3];
    }
    for (; i < n; ++i) dst[i] += src[i];
    return;
  }
  for (; i + 4 <= n; i += 4) {
    dst[i] += gain * src[i];
    dst[i + 1] += gain * src[i + 1];
    dst[i + 2] += gain * src[i + 2];
    dst[i + 3] += gain * src[i + 3];
  }
  for (; i < n; ++i) dst[i] += gain * src[i];
}

void FloatToInt16(const float* __restrict src, uint32_t bytes, int16_t* __restrict dst) {
  uint32_t n = bytes / 4;
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    dst[i] = SaturateToInt16(src[i]);
    dst[i + 1] = SaturateToInt16(src[i + 1]);
    dst[i + 2] = SaturateToInt16(src[i + 2]);
    dst[i + 3] = SaturateToInt16(src[i + 3]);
  }
  for (; i < n; ++i) dst[i] = SaturateToInt16(src[i]);
}

void AddInt16ToFloat(const int16_t* __restrict src, uint32_t srcBytes, float* __restrict dst,
                     uint32_t dstBytes, float gain) {
  if (gain == 0.0f) {
    std::memset(dst, 0, dstBytes / 4 * 4);
    return;
  }
  uint32_t n = srcBytes / 2;
  // The shorter side decides. With srcBytes 10 and dstBytes 16 there are 5 samples but room for 4
  // floats, so n is 4.
  if (n > dstBytes / 4) n = dstBytes / 4;
  uint32_t i = 0;
  if (gain == 1.0f) {
    for (; i + 4 <= n; i += 4) {
      dst[i] += static_cast<float>(src[i]);
      dst[i + 1] += static_cast<float>(src[i + 1]);
      dst[i + 2] += static_cast<float>(src[i + 2]);
      dst[i + 3] += static_cast<float>(src[i + 3]);
    }
    for (; i < n; ++i) dst[i] += static_cast<float>(src[i]);
    return;
  }
  for (; i + 4 <= n; i += 4) {
    dst[i] += gain * static_cast<float>(src[i]);
    dst[i + 1] += gain * static_cast<float>(src[i + 1]);
    dst[i + 2] += gain * static_cast<float>(src[i + 2]);
    dst[i + 3] += gain * static_cast<float>(src[i + 3]);
  }
  for (; i < n; ++i) dst[i] += gain * static_cast<float>(src[i]);
}

void AddMonoInt16ToStereoFloat(const int16_t* __restrict src, uint32_t srcBytes,
                               float* __restrict dst, uint32_t dstBytes, float gain) {
  if (gain == 0.0f) {
    std::memset(dst, 0, dstBytes / 4 * 4);
    return;
  }
  uint32_t n = srcBytes / 2;
  // One mono sample fills a left and a right float, 8 bytes in dst. With srcBytes 20 and dstBytes
  // 32, 10 samples meet room for 4 frames, so n is 4.
  if (n > dstBytes / 8) n = dstBytes / 8;
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    float v0 = gain * static_cast<float>(src[i]);
    float v1 = gain * static_cast<float>(src[i + 1]);
    float v2 = gain * static_cast<float>(src[i + 2]);
    float v3 = gain * static_cast<float>(src[i + 3]);
    // Sample i lands at 2 * i and 2 * i + 1, so four samples write eight floats in a row.
    dst[2 * i] += v0;
    dst[2 * i + 1] += v0;
    dst[2 * i + 2] += v1;
    dst[2 * i + 3] += v1;
    dst[2 * i + 4] += v2;
    dst[2 * i + 5] += v2;
    dst[2 * i + 6] += v3;
    dst[2 * i + 7] += v3;
  }
  for (; i < n; ++i) {
    float v = gain * static_cast<float>(src[i]);
    dst[2 * i] += v;
    dst[2 * i + 1] += v;
  }
}

}  // namespace TorvMix
