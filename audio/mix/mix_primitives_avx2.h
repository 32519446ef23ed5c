// The 256-bit forms of the mixer's hot primitives (compiled for AVX2, called only where the
// processor has it). Each gives exactly what its 128-bit form in mix_primitives.cpp gives:
// the same operations on every sample, eight at a time.
#pragma once

#include <cstdint>

namespace TorvMix {
namespace avx2 {

// Call only where Use() in mix_primitives.cpp says so.
// n floats; gain not 0.
void AddFloat(const float* src, uint32_t n, float* dst, float gain);
// kOut 0 adds nothing, 1 adds src, 2 adds gain * src.
void AddFloatPeaks(int out, const float* src, uint32_t n, float* dst, float gain, float* even,
                   float* odd);
void FloatToInt16(const float* src, uint32_t n, int16_t* dst);
// The loop of MixInt16Into: have floats from the source of n.
void MixInt16(bool mono, bool scaleAfter, int out, const int16_t* src, uint32_t have, uint32_t n,
              float* dst, float left, float right, float outGain, float* peakEven,
              float* peakOdd);

}  // namespace avx2
}  // namespace TorvMix
