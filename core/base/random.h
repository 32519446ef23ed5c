#pragma once
// The engine's random-number generator: the Mersenne Twister MT19937.
#include <cstdint>

class TRandom {
 public:
  static constexpr int kN = 624;
  // Seeded by array with a fixed key, so every new generator starts from the same state.
  TRandom();
  // init_genrand.
  void Seed(uint32_t seed);
  // init_by_array.
  void SeedByArray(const uint32_t* words, int count);
  // genrand_int32.
  uint32_t NextUInt32();
  // A double in [0, 1) with 53 random bits from two draws.
  double NextReal53();
  // Uniform in [lo, hi]; lo when hi < lo.
  int NextIntInRange(int lo, int hi);

 private:
  uint32_t mt_[kN];
  int index_;
};
