/*
 * Inner loops of the mix: they scale buffers in place, find peaks, add one buffer to another with
 * a gain, and convert between 16-bit and float samples. Stereo data is interleaved, with left at
 * even and right at odd indices, and sizes given in bytes are cut to whole samples. AddFloat,
 * AddFloatPeaks, FloatToInt16 and MixInt16Into ask Wide() and pass the work to the avx2 forms if
 * it agrees; otherwise the loops here run. Peaks start from 0, so negative samples never raise
 * them.
 */
#include "audio/mix/mix_primitives.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "audio/mix/mix_primitives_avx2.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Each primitive works four samples per step (one 128-bit vector) while at
// least four remain, then one at a time; the results equal a plain loop.

namespace TorvMix {

namespace {

typedef float v4f __attribute__((vector_size(16)));
typedef int32_t v4i __attribute__((vector_size(16)));
typedef int16_t v4s __attribute__((vector_size(8)));

// memcpy lets p have no more than a float's alignment; dereferencing a v4f pointer would demand 16
// bytes.
inline v4f LoadF(const float* p) {
  v4f v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void StoreF(float* p, v4f v) { std::memcpy(p, &v, sizeof v); }
inline v4f LoadS(const int16_t* p) {
#if defined(__SSE2__)
  // Widened in the vector unit (a plain conversion of four shorts goes one by one).
  __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  // Unpacking x with itself puts each short in the upper half of a 32-bit lane, and the arithmetic
  // shift brings it down with its sign: -2 becomes 0xFFFEFFFE and then -2 again.
  __m128i w = _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
  return reinterpret_cast<v4f>(_mm_cvtepi32_ps(w));
#else
  v4s v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_convertvector(v, v4f);
#endif
}
// Each of two mono samples twice: {p[0], p[0], p[1], p[1]}.
inline v4f LoadMonoPair(const int16_t* p) {
#if defined(__SSE2__)
  // Loads exactly the two samples needed, so the last pair of a source is read without going past
  // its end.
  int32_t two;
  std::memcpy(&two, p, sizeof two);
  __m128i x = _mm_cvtsi32_si128(two);
  __m128i d = _mm_unpacklo_epi16(x, x);  // p0 p0 p1 p1
  __m128i w = _mm_srai_epi32(_mm_unpacklo_epi16(d, d), 16);
  return reinterpret_cast<v4f>(_mm_cvtepi32_ps(w));
#else
  v4s pair = {p[0], p[0], p[1], p[1]};
  return __builtin_convertvector(pair, v4f);
#endif
}
inline v4f Splat(float x) { return v4f{x, x, x, x}; }
// v > p ? v : p in each lane (a NaN never replaces p).
inline v4f Max(v4f v, v4f p) {
#if defined(__SSE2__)
  // The operand order matters: maxps returns its second operand when either one is NaN, which is
  // what keeps p.
  return reinterpret_cast<v4f>(_mm_max_ps(reinterpret_cast<__m128>(v), reinterpret_cast<__m128>(p)));
#else
  return v > p ? v : p;
#endif
}

#if defined(__clang__)
#define VESK_SHUFFLE(v, a, b, c, d) __builtin_shufflevector(v, v, a, b, c, d)
#else
// Clang's builtin takes the indices as constant arguments, GCC's as a mask vector, so callers have
// to pass constants.
#define VESK_SHUFFLE(v, a, b, c, d) __builtin_shuffle(v, v4i{a, b, c, d})
#endif

bool WideAvailable() {
#if defined(__x86_64__) || defined(__i386__)
  // The processor is asked once, on the first call; later calls read the stored answer.
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
#else
  return false;
#endif
}

// Relaxed access is enough, as the flag guards no other data. A thread that sees a change late
// just uses the other form for a while.
std::atomic<bool> gWideOff{false};

// The 256-bit forms where the processor runs them.
inline bool Wide() { return !gWideOff.load(std::memory_order_relaxed) && WideAvailable(); }

// The numbers must match kOut in the loops below: 0 leaves the output alone, 1 adds without
// multiplying, 2 applies the gain.
inline int OutKind(float gain) { return gain == 0.0f ? 0 : gain == 1.0f ? 1 : 2; }

inline int16_t SaturateToInt16(float x) {
  float v = x == x ? x : 0.0f;  // NaN is silence
  // Clamping comes before the cast because converting an out-of-range float to an integer is
  // undefined. 40000 becomes 32767, and the cast then drops the fraction towards zero, so -1.7
  // becomes -1.
  v = v > -32768.0f ? v : -32768.0f;
  v = v < 32767.0f ? v : 32767.0f;
  return static_cast<int16_t>(static_cast<int32_t>(v));
}

}  // namespace

// Returns what will really run: on a processor without AVX2 the answer is false even when on is
// true.
bool SetWideVectors(bool on) {
  gWideOff.store(!on, std::memory_order_relaxed);
  return Wide();
}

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
  // The vector loop stops at a multiple of four, so the parity of i still tells the channel.
  for (; i < n; ++i) buffer[i] *= (i & 1) ? right : left;
}

float PeakLevel(const float* buffer, uint32_t bytes, uint32_t first, uint32_t step, float scale) {
  const uint32_t n = bytes / 4;
  // A step of 0 would never leave the loop. With first 1 and step 2 the right channel of a stereo
  // buffer is measured; a first at or past the end gives 0.
  if (step == 0) step = 1;
  float peak = 0.0f;
  for (uint32_t i = first; i < n; i += step) {
    float v = buffer[i];
    peak = v > peak ? v : peak;
  }
  return scale * peak;
}

void PeakStereo(const float* buffer, uint32_t bytes, float* even, float* odd) {
  const uint32_t n = bytes / 4;
  v4f p = Splat(0.0f);
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    v4f v = LoadF(buffer + i);
    p = Max(v, p);
  }
  // Lanes 0 and 2 held even samples, lanes 1 and 3 odd ones, so each pair folds into the peak of
  // one channel.
  float e = p[0], o = p[1];
  e = p[2] > e ? p[2] : e;
  o = p[3] > o ? p[3] : o;
  for (; i < n; ++i) {
    float v = buffer[i];
    if (i & 1)
      o = v > o ? v : o;
    else
      e = v > e ? v : e;
  }
  *even = e;
  *odd = o;
}

void AddFloat(const float* src, uint32_t bytes, float* dst, float gain) {
  // Leaving early also keeps a NaN or infinity in src out of dst, which a multiplication by 0
  // would not.
  if (gain == 0.0f) return;
  const uint32_t n = bytes / 4;
  if (Wide()) {
    avx2::AddFloat(src, n, dst, gain);
    return;
  }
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

namespace {

template <int kOut>  // 0 adds nothing, 1 adds src, 2 adds gain * src
void AddPeakLoop(const float* src, uint32_t n, float* dst, float gain, float* even, float* odd) {
  const v4f g = Splat(gain);
  v4f p = Splat(0.0f);
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    v4f v = LoadF(src + i);
    // The peak is taken from src before the gain, so the levels don't depend on how loudly the
    // buffer is added.
    p = Max(v, p);
    if (kOut == 1) StoreF(dst + i, LoadF(dst + i) + v);
    if (kOut == 2) StoreF(dst + i, LoadF(dst + i) + g * v);
  }
  float e = p[0], o = p[1];
  e = p[2] > e ? p[2] : e;
  o = p[3] > o ? p[3] : o;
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

}  // namespace

// Unlike AddFloat, a gain of 0 can't return early here, because the peaks are still wanted.
void AddFloatPeaks(const float* src, uint32_t bytes, float* dst, float gain, float* even,
                   float* odd) {
  const uint32_t n = bytes / 4;
  if (Wide())
    avx2::AddFloatPeaks(OutKind(gain), src, n, dst, gain, even, odd);
  else if (gain == 0.0f)
    AddPeakLoop<0>(src, n, dst, gain, even, odd);
  else if (gain == 1.0f)
    AddPeakLoop<1>(src, n, dst, gain, even, odd);
  else
    AddPeakLoop<2>(src, n, dst, gain, even, odd);
}

void FloatToInt16(const float* src, uint32_t bytes, int16_t* dst) {
  const uint32_t n = bytes / 4;
  if (Wide()) {
    avx2::FloatToInt16(src, n, dst);
    return;
  }
  const v4f lo = Splat(-32768.0f), hi = Splat(32767.0f), zero = Splat(0.0f);
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    v4f v = LoadF(src + i);
    // NaN is the one value that differs from itself, so this turns it into silence before the two
    // clamps. After them the narrowing to 16 bits can't lose anything.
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
  // A gain of 0 sets dst to zero, whereas AddFloat leaves it as it was.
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
  // Each mono sample fills two floats, or 8 bytes of dst.
  if (n > dstBytes / 8) n = dstBytes / 8;
  const v4f g = Splat(gain);
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    v4f v = g * LoadS(src + i);
    // Four mono samples become eight floats: 0 0 1 1 goes to the first vector and 2 2 3 3 to the
    // second.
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

namespace {

// kOut: 0 adds nothing, 1 adds m, 2 adds outGain * m.
template <bool kMono, bool kScaleAfter, int kOut>
void MixInt16Loop(const int16_t* src, uint32_t have, uint32_t n, float* dst, float left,
                  float right, float outGain, float* peakEven, float* peakOdd) {
  const v4f g = {left, right, left, right}, zero = Splat(0.0f), out = Splat(outGain);
  // Two running peaks let neighbouring steps proceed without waiting for each other's maximum;
  // they are joined after the loop.
  v4f p = zero, q = zero;
  auto step = [&](uint32_t at, v4f* peak) {
    // The position counts output floats, so a mono source is read at half of it: floats 4 to 7
    // come from samples 2 and 3.
    v4f s = kMono ? LoadMonoPair(src + at / 2) : LoadS(src + at);
    // The two orders differ in the sign of a zero: for s = -5 and g = 0, scaling after the
    // addition gives -0, scaling before it gives +0.
    v4f m = kScaleAfter ? (zero + s) * g : zero + g * s;
    *peak = Max(m, *peak);
    if (kOut == 1) StoreF(dst + at, LoadF(dst + at) + m);
    if (kOut == 2) StoreF(dst + at, LoadF(dst + at) + out * m);
  };
  uint32_t i = 0;
  for (; i + 8 <= have; i += 8) {
    step(i, &p);
    step(i + 4, &q);
  }
  for (; i + 4 <= have; i += 4) step(i, &p);
  p = Max(q, p);
  float e = p[0], o = p[1];
  e = p[2] > e ? p[2] : e;
  o = p[3] > o ? p[3] : o;
  const float z = 0.0f;
  // Besides the leftover samples this covers the frames past the end of the source, where m stays
  // 0 and so neither raises a peak nor changes the level of dst.
  for (; i < n; ++i) {
    float gain = (i & 1) ? right : left;
    float m = 0.0f;
    if (i < have) {
      float sample = static_cast<float>(kMono ? src[i / 2] : src[i]);
      m = kScaleAfter ? (z + sample) * gain : z + gain * sample;
    }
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

// Turns the run-time outGain into the compile-time kOut, by the same rule as OutKind, so the loop
// carries no test for it.
template <bool kMono, bool kScaleAfter>
void MixInt16Out(const int16_t* src, uint32_t have, uint32_t n, float* dst, float left,
                 float right, float outGain, float* peakEven, float* peakOdd) {
  if (outGain == 0.0f)
    MixInt16Loop<kMono, kScaleAfter, 0>(src, have, n, dst, left, right, outGain, peakEven,
                                        peakOdd);
  else if (outGain == 1.0f)
    MixInt16Loop<kMono, kScaleAfter, 1>(src, have, n, dst, left, right, outGain, peakEven,
                                        peakOdd);
  else
    MixInt16Loop<kMono, kScaleAfter, 2>(src, have, n, dst, left, right, outGain, peakEven,
                                        peakOdd);
}

}  // namespace

// The peaks are taken after left and right but before outGain, so a signal with an outGain of 0 is
// still metered.
void MixInt16Into(const int16_t* src, uint32_t srcBytes, uint32_t channels, float* dst,
                  uint32_t dstBytes, float left, float right, bool scaleAfter, float outGain,
                  float* peakEven, float* peakOdd) {
  const uint32_t n = dstBytes / 4 / 2 * 2;  // whole frames
  const bool mono = channels == 1;
  // Counted in output floats, whole frames only, and never more than dst holds. Ten source bytes
  // give 10 floats in mono but 4 in stereo, where the last half frame is dropped. A channel count
  // other than 1 is read as stereo.
  const uint32_t have = std::min(mono ? srcBytes / 2 * 2 : srcBytes / 4 * 2, n);
  if (Wide())
    avx2::MixInt16(mono, scaleAfter, OutKind(outGain), src, have, n, dst, left, right, outGain,
                   peakEven, peakOdd);
  else if (mono && scaleAfter)
    MixInt16Out<true, true>(src, have, n, dst, left, right, outGain, peakEven, peakOdd);
  else if (mono)
    MixInt16Out<true, false>(src, have, n, dst, left, right, outGain, peakEven, peakOdd);
  else if (scaleAfter)
    MixInt16Out<false, true>(src, have, n, dst, left, right, outGain, peakEven, peakOdd);
  else
    MixInt16Out<false, false>(src, have, n, dst, left, right, outGain, peakEven, peakOdd);
}

}  // namespace TorvMix
