#include "audio/mix/mix_primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace TorvMix;

namespace {

std::vector<float> Pattern(size_t n) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = float(i) * 1.5f - 4.0f;
  return v;
}

// Lengths around the four-sample steps: the tail loop must match a plain loop.
class PrimitiveLengthTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(PrimitiveLengthTest, UnrolledLoopsMatchAPlainLoop) {
  const uint32_t n = GetParam();
  auto src = Pattern(n);
  auto dst = Pattern(n + 1);
  auto expect = dst;
  for (uint32_t i = 0; i < n; ++i) expect[i] += 0.75f * src[i];
  AddFloat(src.data(), n * 4, dst.data(), 0.75f);
  EXPECT_EQ(dst, expect);

  auto scaled = Pattern(n + 1);
  auto scaledExpect = scaled;
  for (uint32_t i = 0; i < n; ++i) scaledExpect[i] *= (i % 2) ? 3.0f : -2.0f;
  ScaleStereo(scaled.data(), n * 4, -2.0f, 3.0f);
  EXPECT_EQ(scaled, scaledExpect);

  std::vector<int16_t> pcm(n + 1, 7);
  for (uint32_t i = 0; i < n; ++i) pcm[i] = int16_t(i * 1000 - 3000);
  std::vector<float> acc(2 * n + 2, 1.0f);
  auto accExpect = acc;
  for (uint32_t i = 0; i < n; ++i) {
    accExpect[2 * i] += 0.5f * float(pcm[i]);
    accExpect[2 * i + 1] += 0.5f * float(pcm[i]);
  }
  AddMonoInt16ToStereoFloat(pcm.data(), n * 2, acc.data(), n * 8, 0.5f);
  EXPECT_EQ(acc, accExpect);
}

INSTANTIATE_TEST_SUITE_P(Lengths, PrimitiveLengthTest, ::testing::Values(0u, 1u, 3u, 4u, 5u, 9u, 64u));

TEST(MixPrimitives, GainsOneAndZero) {
  std::vector<float> src = {1, 2, 3, 4, 5};
  std::vector<float> dst = {10, 10, 10, 10, 10};
  AddFloat(src.data(), 20, dst.data(), 0.0f);
  EXPECT_EQ(dst, std::vector<float>(5, 10));
  AddFloat(src.data(), 20, dst.data(), 1.0f);
  EXPECT_EQ(dst, (std::vector<float>{11, 12, 13, 14, 15}));

  std::vector<int16_t> pcm = {100, -200, 300};
  std::vector<float> f = {1, 1, 1, 1, 1, 1};
  AddInt16ToFloat(pcm.data(), 6, f.data(), 24, 0.0f);  // gain 0 clears
  EXPECT_EQ(f, std::vector<float>(6, 0));
  AddInt16ToFloat(pcm.data(), 6, f.data(), 24, 1.0f);
  EXPECT_EQ(f, (std::vector<float>{100, -200, 300, 0, 0, 0}));
  std::fill(f.begin(), f.end(), 5.0f);
  AddMonoInt16ToStereoFloat(pcm.data(), 6, f.data(), 24, 0.0f);
  EXPECT_EQ(f, std::vector<float>(6, 0));
}

TEST(MixPrimitives, ScaleStereoWithEqualGainsScalesAll) {
  std::vector<float> v = {1, 2, 3, 4, 5};
  ScaleStereo(v.data(), 20, 2.0f, 2.0f);
  EXPECT_EQ(v, (std::vector<float>{2, 4, 6, 8, 10}));
}

TEST(MixPrimitives, PeakLevelIgnoresNegativeSamplesAndScales) {
  std::vector<float> v = {-9000, 10, -8000, 30, 20, -1};
  EXPECT_FLOAT_EQ(PeakLevel(v.data(), 24, 0, 2, 1.0f), 20.0f);
  EXPECT_FLOAT_EQ(PeakLevel(v.data(), 24, 1, 2, 0.5f), 15.0f);
  std::vector<float> neg = {-1, -2};
  EXPECT_EQ(PeakLevel(neg.data(), 8, 0, 1, 1.0f), 0.0f);
}

struct ConversionCase {
  float in;
  int16_t out;
};

TEST(MixPrimitives, FloatToInt16TruncatesAndSaturates) {
  const ConversionCase cases[] = {{40000.0f, 32767},  {-40000.0f, -32768}, {-3.7f, -3},
                                  {3.7f, 3},          {32767.9f, 32767},   {-32768.5f, -32768},
                                  {32768.0f, 32767},  {0.0f, 0},           {1e30f, 32767},
                                  {std::numeric_limits<float>::quiet_NaN(), 0}};
  // Twice over, so every case passes both the four-sample steps and the tail.
  const size_t n = sizeof cases / sizeof cases[0];
  std::vector<float> in;
  for (size_t r = 0; r < 2; ++r)
    for (const auto& c : cases) in.push_back(c.in);
  std::vector<int16_t> out(in.size(), 99);
  FloatToInt16(in.data(), uint32_t(in.size() * 4), out.data());
  for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(out[i], cases[i % n].out) << i;
}

}  // namespace
