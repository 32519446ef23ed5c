/*
 * Produces random numbers from a 624-word state. Seeding fills the state and sets index_ to kN,
 * which makes the next draw renew the whole block; later draws hand out one mixed word each until
 * the block is used up. The real and range draws are built on NextUInt32, so they advance the same
 * sequence.
 */
#include "core/base/random.h"

namespace {
constexpr int kM = 397;
constexpr uint32_t kMatrixA = 0x9908b0dfu;
constexpr uint32_t kUpper = 0x80000000u;
constexpr uint32_t kLower = 0x7fffffffu;
}  // namespace

TRandom::TRandom() : index_(kN + 1) {
  static const uint32_t kKey[4] = {0xD4C4CF4Bu, 0x3E2019A7u, 0xE6489797u, 0x5746FCB5u};
  SeedByArray(kKey, 4);
}

void TRandom::Seed(uint32_t seed) {
  mt_[0] = seed;
  for (int i = 1; i < kN; ++i) {
    mt_[i] = 1812433253u * (mt_[i - 1] ^ (mt_[i - 1] >> 30)) + static_cast<uint32_t>(i);
  }
  index_ = kN;
}

void TRandom::SeedByArray(const uint32_t* key, int length) {
  Seed(19650218u);
  // A null or empty key counts as one zero word, so key[j] stays readable.
  if (!key || length <= 0) {
    static const uint32_t kZero = 0;
    key = &kZero;
    length = 1;
  }
  int i = 1, j = 0;
  for (int k = kN > length ? kN : length; k; --k) {
    mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1664525u)) + key[j] +
             static_cast<uint32_t>(j);
    ++i;
    ++j;
    if (i >= kN) {
      mt_[0] = mt_[kN - 1];
      i = 1;
    }
    if (j >= length) j = 0;
  }
  for (int k = kN - 1; k; --k) {
    mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
    ++i;
    if (i >= kN) {
      mt_[0] = mt_[kN - 1];
      i = 1;
    }
  }
  mt_[0] = 0x80000000u;
  index_ = kN;
}

uint32_t TRandom::NextUInt32() {
  static const uint32_t kMag01[2] = {0u, kMatrixA};
  if (index_ >= kN) {
    if (index_ > kN) Seed(5489u);
    int k = 0;
    for (; k < kN - kM; ++k) {
      uint32_t y = (mt_[k] & kUpper) | (mt_[k + 1] & kLower);
      mt_[k] = mt_[k + kM] ^ (y >> 1) ^ kMag01[y & 1u];
    }
    for (; k < kN - 1; ++k) {
      uint32_t y = (mt_[k] & kUpper) | (mt_[k + 1] & kLower);
      // kM - kN is -227, so this half reads words already renewed in this pass; the loop order
      // matters.
      mt_[k] = mt_[k + (kM - kN)] ^ (y >> 1) ^ kMag01[y & 1u];
    }
    uint32_t y = (mt_[kN - 1] & kUpper) | (mt_[0] & kLower);
    mt_[kN - 1] = mt_[kM - 1] ^ (y >> 1) ^ kMag01[y & 1u];
    index_ = 0;
  }
  uint32_t y = mt_[index_++];
  y ^= (y >> 11);
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= (y >> 18);
  return y;
}

double TRandom::NextReal53() {
  // The draws supply 27 and 26 bits, joined as (a * 2^26 + b) / 2^53.
  uint32_t a = NextUInt32() >> 5, b = NextUInt32() >> 6;
  return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}

int TRandom::NextIntInRange(int lo, int hi) {
  if (hi <= lo) return lo;
  // Computed as double because the full int range spans 2^32. For 1 to 6, a draw of 0.5 gives 1 +
  // 3 = 4.
  double span = static_cast<double>(hi) - static_cast<double>(lo) + 1.0;
  long long v = static_cast<long long>(lo) + static_cast<long long>(NextReal53() * span);
  if (v > hi) v = hi;  // cannot happen with a draw below 1, kept as a guard
  return static_cast<int>(v);
}
