// Float and 16-bit sample primitives of the mixer. Lengths are in bytes; the
// sample count is the byte count divided by the sample size. Audio is float in
// 16-bit scale (full scale is +-32768).
#pragma once

#include <cstdint>

namespace TorvMix {

// Multiplies every float by the gain.
void ScaleFloat(float* buffer, uint32_t bytes, float gain);
// Even-indexed floats by the left gain, odd-indexed ones by the right gain.
void ScaleStereo(float* buffer, uint32_t bytes, float left, float right);
// The greatest float at first, first + step, ... (0 when none is positive),
// times the scale.
float PeakLevel(const float* buffer, uint32_t bytes, uint32_t first, uint32_t step, float scale);
// dst[i] += gain * src[i]; gain 0 does nothing.
void AddFloat(const float* src, uint32_t bytes, float* dst, float gain);

// Truncates every float toward zero and saturates it to [-32768, 32767];
// NaN becomes 0.
void FloatToInt16(const float* src, uint32_t bytes, int16_t* dst);
// dst[i] += gain * src[i]; gain 0 clears dst over dstBytes instead.
void AddInt16ToFloat(const int16_t* src, uint32_t srcBytes, float* dst, uint32_t dstBytes,
                     float gain);
// Each mono sample is added to the left and right float of its frame; gain 0
// clears dst over dstBytes instead.
void AddMonoInt16ToStereoFloat(const int16_t* src, uint32_t srcBytes, float* dst,
                               uint32_t dstBytes, float gain);

}  // namespace TorvMix
