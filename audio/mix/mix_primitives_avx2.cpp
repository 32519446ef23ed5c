// Compiled with AVX2 code generation (never FMA: a fused multiply-add would round
// differently). Only intrinsics and this file's own functions: no inline function shared
// with other files may be generated here, or the linker could hand its AVX2 copy to code
// that runs without AVX2.
#include "audio/mix/mix_primitives_avx2.h"

#if defined(__x86_64__) || defined(__i386__)
// On other architectures the macro stays undefined and the namespace gets empty bodies with the
// same signatures, so callers still link but nothing is written.
#define VESK_HAVE_AVX2_FORMS 1
#include <immintrin.h>
#endif

namespace TorvMix {
namespace avx2 {

#if VESK_HAVE_AVX2_FORMS

namespace {

// The load is unaligned and reads eight samples. Every 16-bit integer has an exact float, so the
// conversion never rounds.
inline __m256 LoadS(const int16_t* p) {
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(x));
}
// Each of four mono samples twice.
inline __m256 LoadMono(const int16_t* p) {
  // Loads only 8 bytes, so the read stops at the fourth sample. Unpacking x with itself turns a b
  // c d into a a b b c c d d, which puts each sample in a left and a right lane.
  __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_unpacklo_epi16(x, x)));
}
// v > p ? v : p in each lane (a NaN never replaces p).
inline __m256 Max(__m256 v, __m256 p) { return _mm256_max_ps(v, p); }

// The even and odd lanes' peaks (the lanes hold no NaN and start at +0, so the order of
// comparing gives the same result).
inline void Fold(__m256 p, float* even, float* odd) {
  // _mm256_store_ps needs a 32-byte aligned address.
  alignas(32) float l[8];
  _mm256_store_ps(l, p);
  float e = l[0], o = l[1];
  for (int k = 2; k < 8; k += 2) {
    e = l[k] > e ? l[k] : e;
    o = l[k + 1] > o ? l[k + 1] : o;
  }
  *even = e;
  *odd = o;
}

// kOut is fixed at compile time, so the loop carries no test of it. Since i moves in eights, an
// even lane always holds an even-indexed sample.
template <int kOut>
void AddPeakLoop(const float* src, uint32_t n, float* dst, float gain, float* even, float* odd) {
  const __m256 g = _mm256_set1_ps(gain);
  __m256 p = _mm256_setzero_ps();
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256 v = _mm256_loadu_ps(src + i);
    p = Max(v, p);
    if (kOut == 1) _mm256_storeu_ps(dst + i, _mm256_add_ps(_mm256_loadu_ps(dst + i), v));
    if (kOut == 2)
      _mm256_storeu_ps(dst + i, _mm256_add_ps(_mm256_loadu_ps(dst + i), _mm256_mul_ps(g, v)));
  }
  float e, o;
  // Folded before the tail, so the scalar loop goes on raising the same two peaks.
  Fold(p, &e, &o);
  // At most seven samples are left: with n = 13 the vector loop takes 0 to 7 and this one 8 to 12.
  for (; i < n; ++i) {
    float v = src[i];
    if (i & 1)
      o = v > o ? v : o;
    else
      e = v > e ? v : e;
    if (kOut == 1) dst[i] += v;
    if (kOut == 2) dst[i] += gain * v;
  }
  *even = e;
  *odd = o;
}

// have counts output floats, not source samples; for mono it is twice the samples read. It must
// not exceed n, because the vector steps that write dst are bounded by have alone.
template <bool kMono, bool kScaleAfter, int kOut>
void MixLoop(const int16_t* src, uint32_t have, uint32_t n, float* dst, float left, float right,
             float outGain, float* peakEven, float* peakOdd) {
  const __m256 g = _mm256_setr_ps(left, right, left, right, left, right, left, right);
  const __m256 zero = _mm256_setzero_ps(), out = _mm256_set1_ps(outGain);
  __m256 p = zero, q = zero;
  auto step = [&](uint32_t at, __m256* peak) {
    // Eight mono output floats use four samples: at = 8 reads samples 4 to 7.
    __m256 s = kMono ? LoadMono(src + at / 2) : LoadS(src + at);
    // Adding zero is not redundant: 0 + (-0) is +0, so a zero sample under a negative gain ends as
    // it would after being added to a cleared block. With kScaleAfter the addition comes before
    // the product, and the order decides the sign of a zero.
    __m256 m = kScaleAfter ? _mm256_mul_ps(_mm256_add_ps(zero, s), g)
                           : _mm256_add_ps(zero, _mm256_mul_ps(g, s));
    *peak = Max(m, *peak);
    if (kOut == 1) _mm256_storeu_ps(dst + at, _mm256_add_ps(_mm256_loadu_ps(dst + at), m));
    if (kOut == 2)
      _mm256_storeu_ps(dst + at,
                       _mm256_add_ps(_mm256_loadu_ps(dst + at), _mm256_mul_ps(out, m)));
  };
  uint32_t i = 0;
  // Each half keeps its own peaks, so the second maximum need not wait for the first.
  for (; i + 16 <= have; i += 16) {
    step(i, &p);
    step(i + 8, &q);
  }
  for (; i + 8 <= have; i += 8) step(i, &p);
  // Brings the second accumulator in before the lanes are folded.
  p = Max(q, p);
  float e, o;
  Fold(p, &e, &o);
  const float z = 0.0f;
  // Runs to n, not have: with have = 13 and n = 32 it mixes floats 8 to 12 from the source and
  // gives 13 to 31 an m of 0.
  for (; i < n; ++i) {
    float gain = (i & 1) ? right : left;
    float m = 0.0f;
    if (i < have) {
      float sample = static_cast<float>(kMono ? src[i / 2] : src[i]);
      m = kScaleAfter ? (z + sample) * gain : z + gain * sample;
    }
    // The peaks are those of m before outGain, so they do not depend on the output gain or on
    // kOut.
    if (i & 1)
      o = m > o ? m : o;
    else
      e = m > e ? m : e;
    if (kOut == 1) dst[i] = dst[i] + m;
    if (kOut == 2) dst[i] = dst[i] + outGain * m;
  }
  *peakEven = e;
  *peakOdd = o;
}

// Turns the run-time out into a template argument; a value other than 0 or 1 takes the scaled
// form.
template <bool kMono, bool kScaleAfter>
void MixOut(int out, const int16_t* src, uint32_t have, uint32_t n, float* dst, float left,
            float right, float outGain, float* peakEven, float* peakOdd) {
  if (out == 0)
    MixLoop<kMono, kScaleAfter, 0>(src, have, n, dst, left, right, outGain, peakEven, peakOdd);
  else if (out == 1)
    MixLoop<kMono, kScaleAfter, 1>(src, have, n, dst, left, right, outGain, peakEven, peakOdd);
  else
    MixLoop<kMono, kScaleAfter, 2>(src, have, n, dst, left, right, outGain, peakEven, peakOdd);
}

inline int16_t SaturateToInt16(float x) {
  // Only a NaN differs from itself.
  float v = x == x ? x : 0.0f;
  v = v > -32768.0f ? v : -32768.0f;
  // The limits come before the cast, because converting a float outside the integer's range is
  // undefined.
  v = v < 32767.0f ? v : 32767.0f;
  return static_cast<int16_t>(static_cast<int32_t>(v));
}

}  // namespace

void AddFloat(const float* src, uint32_t n, float* dst, float gain) {
  uint32_t i = 0;
  // Multiplying by 1 would change no sample, so this path only saves the product.
  if (gain == 1.0f) {
    for (; i + 8 <= n; i += 8)
      _mm256_storeu_ps(dst + i, _mm256_add_ps(_mm256_loadu_ps(dst + i), _mm256_loadu_ps(src + i)));
    for (; i < n; ++i) dst[i] += src[i];
    return;
  }
  const __m256 g = _mm256_set1_ps(gain);
  for (; i + 8 <= n; i += 8)
    _mm256_storeu_ps(dst + i, _mm256_add_ps(_mm256_loadu_ps(dst + i),
                                            _mm256_mul_ps(g, _mm256_loadu_ps(src + i))));
  for (; i < n; ++i) dst[i] += gain * src[i];
}

void AddFloatPeaks(int out, const float* src, uint32_t n, float* dst, float gain, float* even,
                   float* odd) {
  if (out == 0)
    AddPeakLoop<0>(src, n, dst, gain, even, odd);
  else if (out == 1)
    AddPeakLoop<1>(src, n, dst, gain, even, odd);
  else
    AddPeakLoop<2>(src, n, dst, gain, even, odd);
}

void FloatToInt16(const float* src, uint32_t n, int16_t* dst) {
  const __m256 lo = _mm256_set1_ps(-32768.0f), hi = _mm256_set1_ps(32767.0f);
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256 v = _mm256_loadu_ps(src + i);
    v = _mm256_and_ps(v, _mm256_cmp_ps(v, v, _CMP_ORD_Q));  // NaN is +0
    v = _mm256_max_ps(v, lo);                               // v > lo ? v : lo
    v = _mm256_min_ps(v, hi);                               // v < hi ? v : hi
    // Truncates toward zero. Unclamped, 1e30 would convert to the lowest 32-bit integer and end as
    // -32768 instead of 32767.
    __m256i w = _mm256_cvttps_epi32(v);
    // Packing the two 128-bit halves keeps the samples in order; a 256-bit pack works within each
    // half and would interleave them.
    __m128i s = _mm_packs_epi32(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
  }
  for (; i < n; ++i) dst[i] = SaturateToInt16(src[i]);
}

// Together with MixOut this picks one of twelve loops (2 x 2 x 3), so the flags are tested once
// per block rather than per sample.
void MixInt16(bool mono, bool scaleAfter, int out, const int16_t* src, uint32_t have, uint32_t n,
              float* dst, float left, float right, float outGain, float* peakEven,
              float* peakOdd) {
  if (mono && scaleAfter)
    MixOut<true, true>(out, src, have, n, dst, left, right, outGain, peakEven, peakOdd);
  else if (mono)
    MixOut<true, false>(out, src, have, n, dst, left, right, outGain, peakEven, peakOdd);
  else if (scaleAfter)
    MixOut<false, true>(out, src, have, n, dst, left, right, outGain, peakEven, peakOdd);
  else
    MixOut<false, false>(out, src, have, n, dst, left, right, outGain, peakEven, peakOdd);
}

#else

void AddFloat(const float*, uint32_t, float*, float) {}
void AddFloatPeaks(int, const float*, uint32_t, float*, float, float*, float*) {}
void FloatToInt16(const float*, uint32_t, int16_t*) {}
void MixInt16(bool, bool, int, const int16_t*, uint32_t, uint32_t, float*, float, float, float,
              float*, float*) {}

#endif

}  // namespace avx2
}  // namespace TorvMix
