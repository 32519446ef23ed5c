/*
 * Compares the generator with known reference output and with std::mt19937, then checks that new
 * generators agree and that real and range draws keep their bounds.
 */
#include "core/base/random.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(Random, ReferenceInitByArray) {
  TRandom r;
  const uint32_t key[4] = {0x123, 0x234, 0x345, 0x456};
  r.SeedByArray(key, 4);
  const uint32_t expected[] = {1067595299u, 955945823u, 477289528u, 4107218783u, 4228976476u};
  for (uint32_t e : expected) EXPECT_EQ(r.NextUInt32(), e);
}

TEST(Random, SeedMatchesStdMt19937) {
  TRandom r;
  r.Seed(5489u);
  std::mt19937 ref(5489u);
  // 2000 draws renew the 624-word state four times, so the block boundaries are compared too.
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(r.NextUInt32(), ref()) << i;
  r.Seed(42u);
  std::mt19937 ref42(42u);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(r.NextUInt32(), ref42()) << i;
}

TEST(Random, UnseededGeneratorsAgree) {
  TRandom a, b;
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.NextUInt32(), b.NextUInt32());
  TRandom c;
  const uint32_t key[4] = {0xD4C4CF4Bu, 0x3E2019A7u, 0xE6489797u, 0x5746FCB5u};
  c.SeedByArray(key, 4);
  TRandom d;
  EXPECT_EQ(c.NextUInt32(), d.NextUInt32());
}

TEST(Random, RealAndRange) {
  TRandom r;
  r.Seed(1);
  int seen[7] = {0};
  for (int i = 0; i < 20000; ++i) {
    double d = r.NextReal53();
    ASSERT_GE(d, 0.0);
    ASSERT_LT(d, 1.0);
    int v = r.NextIntInRange(1, 6);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 6);
    seen[v]++;
  }
  // An even spread gives about 3333 hits per face; the fixed seed makes the count the same on
  // every run.
  for (int v = 1; v <= 6; ++v) EXPECT_GT(seen[v], 2800) << v;
  EXPECT_EQ(r.NextIntInRange(3, 3), 3);
  EXPECT_EQ(r.NextIntInRange(5, 2), 5);
  for (int i = 0; i < 1000; ++i) {
    int v = r.NextIntInRange(-2147483647 - 1, 2147483647);
    (void)v;  // whole-range draws stay defined
  }
  // The 53-bit double from two draws.
  TRandom a, b;
  a.Seed(7);
  b.Seed(7);
  // Generator b repeats by hand, in the same order, the two draws that a makes inside NextReal53.
  uint32_t x = b.NextUInt32() >> 5, y = b.NextUInt32() >> 6;
  EXPECT_DOUBLE_EQ(a.NextReal53(), (x * 67108864.0 + y) / 9007199254740992.0);
}

}  // namespace
