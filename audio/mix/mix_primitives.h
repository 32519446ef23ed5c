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
// PeakLevel of the even floats (first 0, step 2, scale 1) and of the odd ones, in one pass.
void PeakStereo(const float* buffer, uint32_t bytes, float* even, float* odd);
// dst[i] += gain * src[i]; gain 0 does nothing.
void AddFloat(const float* src, uint32_t bytes, float* dst, float gain);
// AddFloat, and PeakStereo of src, in one pass.
void AddFloatPeaks(const float* src, uint32_t bytes, float* dst, float gain, float* even,
                   float* odd);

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

// One pass for what a bus does with a single 16-bit stereo (or mono, each sample for both
// channels) source: its own mix m of each float is 0 + gain * sample, or with scaleAfter
// (0 + sample) * gain (the gain-1 read, then the stereo scale), the gain being left for even
// and right for odd floats; m is added to dst as AddFloat adds with outGain; the peaks of the
// even and odd m are raised as PeakLevel finds them. Frames past the source's samples have
// m = 0. The result equals those steps sample for sample.
void MixInt16Into(const int16_t* src, uint32_t srcBytes, uint32_t channels, float* dst,
                  uint32_t dstBytes, float left, float right, bool scaleAfter, float outGain,
                  float* peakEven, float* peakOdd);

// Whether the primitives run their 256-bit forms (only where the processor has AVX2; the
// results are the same). on = false keeps the 128-bit forms (tests check both). Returns
// whether the 256-bit forms run from now on.
bool SetWideVectors(bool on);

}  // namespace TorvMix
