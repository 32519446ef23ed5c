/*
 * Checks the mixer's sample primitives against plain scalar loops and against one another. The
 * parameterised fixture fixes a block length and selects the 128-bit or 256-bit forms through
 * SetWideVectors, whose setting outlives a test and so is put back afterwards. One of its tests
 * compares single primitives with loops written out here; the other builds each one-pass result
 * from separate steps and demands the same bits. The remaining tests pin single rules with values
 * worked out by hand, such as gains of 0 and 1, negative peaks and saturation.
 */
#include "audio/mix/mix_primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <vector>

using namespace TorvMix;

namespace {

// A ramp -4, -2.5, -1, 0.5, ... with both signs. Every value is exact in float, so sums with
// simple gains can be compared for equality.
std::vector<float> Pattern(size_t n) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = float(i) * 1.5f - 4.0f;
  return v;
}

// Lengths around the four- and eight-sample steps, in the 128-bit forms and (where the
// processor has them) the 256-bit ones: the tail loop must match a plain loop.
class PrimitiveLengthTest : public ::testing::TestWithParam<std::tuple<uint32_t, bool>> {
 protected:
  void SetUp() override {
    // SetWideVectors returns what will really run: asking for true without AVX2 gives false, and
    // the mismatch skips the test. Asking for false always matches.
    if (SetWideVectors(std::get<1>(GetParam())) != std::get<1>(GetParam()))
      GTEST_SKIP() << "no 256-bit forms on this processor";
  }
  void TearDown() override { SetWideVectors(true); }
  uint32_t Length() const { return std::get<0>(GetParam()); }
};

TEST_P(PrimitiveLengthTest, UnrolledLoopsMatchAPlainLoop) {
  const uint32_t n = Length();
  auto src = Pattern(n);
  // The extra element is compared too, so a write one past the block shows up.
  auto dst = Pattern(n + 1);
  auto expect = dst;
  // 0.75 and the ramp are exact in binary, so no rounding can separate this loop from the
  // primitive.
  for (uint32_t i = 0; i < n; ++i) expect[i] += 0.75f * src[i];
  AddFloat(src.data(), n * 4, dst.data(), 0.75f);
  EXPECT_EQ(dst, expect);

  auto scaled = Pattern(n + 1);
  auto scaledExpect = scaled;
  // Gains of different sign and size reveal swapped channels.
  for (uint32_t i = 0; i < n; ++i) scaledExpect[i] *= (i % 2) ? 3.0f : -2.0f;
  ScaleStereo(scaled.data(), n * 4, -2.0f, 3.0f);
  EXPECT_EQ(scaled, scaledExpect);

  std::vector<int16_t> pcm(n + 1, 7);
  // The arithmetic is unsigned and the cast keeps the low 16 bits: i = 0 gives -3000, and i = 36
  // gives 33000 - 65536 = -32536.
  for (uint32_t i = 0; i < n; ++i) pcm[i] = int16_t(i * 1000 - 3000);
  std::vector<float> acc(2 * n + 2, 1.0f);
  auto accExpect = acc;
  for (uint32_t i = 0; i < n; ++i) {
    accExpect[2 * i] += 0.5f * float(pcm[i]);
    accExpect[2 * i + 1] += 0.5f * float(pcm[i]);
  }
  // n mono samples are n * 2 source bytes and fill n stereo frames of 8 bytes.
  AddMonoInt16ToStereoFloat(pcm.data(), n * 2, acc.data(), n * 8, 0.5f);
  EXPECT_EQ(acc, accExpect);
}

// Equal bit for bit (so +0 and -0 differ).
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  // The size is compared first so that memcmp stays inside both buffers, and an empty vector,
  // whose data() may be null, never reaches it.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * 4) == 0);
}

// The one-pass forms against the steps they stand for, bit for bit, over lengths around their
// eight- and four-float steps, with sources shorter than the block, for every gain case.
TEST_P(PrimitiveLengthTest, OnePassFormsEqualTheirSteps) {
  const uint32_t frames = Length();
  const uint32_t floats = frames * 2;
  // Two samples more than the block, so pcm[0] exists at length 0 as well.
  std::vector<int16_t> pcm(floats + 2);
  // Scatters values over -10000 to 10000: i = 1 gives -2081, i = 2 gives 5838, i = 3 gives -6244.
  for (uint32_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t((i * 7919) % 20001) - 10000;
  pcm[0] = 0;
  struct Case {
    uint32_t channels;
    uint32_t srcFrames;  // may be short of the block
    float left, right;
    bool scaleAfter;
    float outGain;
  };
  // The output gains 1, 0.8 and 0 cover a plain add, a scaled add and an untouched destination.
  // The sources of frames / 2 and frames / 3 end early: 13 frames leave 6 and 4.
  const Case cases[] = {
      {2, frames, 0.55f, 0.55f, false, 1.0f}, {2, frames, 0.55f, 0.55f, false, 0.8f},
      {2, frames / 2, 0.7f, 0.7f, false, 0.0f}, {2, frames, 1.0f, 0.3f, true, 0.8f},
      {2, frames, 0.2f, 1.0f, true, 1.0f},     {1, frames, 0.9f, 0.9f, false, 0.8f},
      {1, frames / 3, 0.4f, 1.0f, true, 1.0f}, {2, frames, -0.5f, -0.5f, false, 1.0f},
      {2, frames, 0.0f, 0.0f, false, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.srcFrames << " frames, "
                                    << c.left << "/" << c.right << (c.scaleAfter ? " after" : "")
                                    << " out " << c.outGain);
    const uint32_t srcBytes = c.srcFrames * 2 * c.channels;
    // The steps: a cleared block, the source added (gain 1 then scaled, or at the gain), the
    // peaks, the block added to the destination.
    // One float more than the block everywhere: never an empty buffer, and a last float that
    // nothing may touch.
    std::vector<float> own(floats + 1, 0.0f);
    // One gain is enough here, because every case without scaleAfter has equal left and right
    // gains.
    if (c.channels == 1)
      AddMonoInt16ToStereoFloat(pcm.data(), srcBytes, own.data(), floats * 4,
                                c.scaleAfter ? 1.0f : c.left);
    else
      AddInt16ToFloat(pcm.data(), srcBytes, own.data(), floats * 4, c.scaleAfter ? 1.0f : c.left);
    if (c.scaleAfter) ScaleStereo(own.data(), floats * 4, c.left, c.right);
    std::vector<float> want = Pattern(floats + 1), got = want;
    AddFloat(own.data(), floats * 4, want.data(), c.outGain);
    float even = 0, odd = 0;
    MixInt16Into(pcm.data(), srcBytes, c.channels, got.data(), floats * 4, c.left, c.right,
                 c.scaleAfter, c.outGain, &even, &odd);
    // 0.55 and 0.8 have no exact float, so equal bits require the same roundings in the same
    // order.
    ASSERT_TRUE(SameBits(want, got));
    // The expected peaks come from own, before outGain, so they are checked even when outGain is 0
    // and nothing is added.
    EXPECT_EQ(even, PeakLevel(own.data(), floats * 4, 0, 2, 1.0f));
    EXPECT_EQ(odd, PeakLevel(own.data(), floats * 4, 1, 2, 1.0f));

    float e2 = 0, o2 = 0;
    PeakStereo(own.data(), floats * 4, &e2, &o2);
    EXPECT_EQ(e2, even);
    EXPECT_EQ(o2, odd);
    std::vector<float> sum = Pattern(floats + 1), sumWant = sum;
    AddFloat(own.data(), floats * 4, sumWant.data(), c.outGain);
    AddFloatPeaks(own.data(), floats * 4, sum.data(), c.outGain, &e2, &o2);
    ASSERT_TRUE(SameBits(sumWant, sum));
    EXPECT_EQ(e2, even);
    EXPECT_EQ(o2, odd);
  }
}

// Twelve lengths in both forms run each test 24 times. In the one-pass test a length counts
// frames, so 13 means 26 floats.
INSTANTIATE_TEST_SUITE_P(Lengths, PrimitiveLengthTest,
                         ::testing::Combine(::testing::Values(0u, 1u, 3u, 4u, 5u, 7u, 8u, 9u, 13u,
                                                              17u, 64u, 441u),
                                            ::testing::Bool()));

TEST(MixPrimitives, GainsOneAndZero) {
  std::vector<float> src = {1, 2, 3, 4, 5};
  std::vector<float> dst = {10, 10, 10, 10, 10};
  // Gain 0 leaves the destination alone here, whereas the 16-bit forms below clear it.
  AddFloat(src.data(), 20, dst.data(), 0.0f);
  EXPECT_EQ(dst, std::vector<float>(5, 10));
  AddFloat(src.data(), 20, dst.data(), 1.0f);
  EXPECT_EQ(dst, (std::vector<float>{11, 12, 13, 14, 15}));

  std::vector<int16_t> pcm = {100, -200, 300};
  std::vector<float> f = {1, 1, 1, 1, 1, 1};
  AddInt16ToFloat(pcm.data(), 6, f.data(), 24, 0.0f);  // gain 0 clears
  EXPECT_EQ(f, std::vector<float>(6, 0));
  // Six source bytes are three samples, so the last three floats keep the zeros of the clearing
  // before.
  AddInt16ToFloat(pcm.data(), 6, f.data(), 24, 1.0f);
  EXPECT_EQ(f, (std::vector<float>{100, -200, 300, 0, 0, 0}));
  std::fill(f.begin(), f.end(), 5.0f);
  AddMonoInt16ToStereoFloat(pcm.data(), 6, f.data(), 24, 0.0f);
  EXPECT_EQ(f, std::vector<float>(6, 0));
}

TEST(MixPrimitives, ScaleStereoWithEqualGainsScalesAll) {
  // Five floats leave the last left sample without a partner.
  std::vector<float> v = {1, 2, 3, 4, 5};
  ScaleStereo(v.data(), 20, 2.0f, 2.0f);
  EXPECT_EQ(v, (std::vector<float>{2, 4, 6, 8, 10}));
}

TEST(MixPrimitives, PeakLevelIgnoresNegativeSamplesAndScales) {
  std::vector<float> v = {-9000, 10, -8000, 30, 20, -1};
  // The even floats are -9000, -8000 and 20; the peak is the greatest value, not the greatest
  // magnitude.
  EXPECT_FLOAT_EQ(PeakLevel(v.data(), 24, 0, 2, 1.0f), 20.0f);
  // The odd floats are 10, 30 and -1, so the result is 30 * 0.5.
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
                                  {std::numeric_limits<float>::quiet_NaN(), 0},
                                  {-std::numeric_limits<float>::infinity(), -32768}};
  for (bool wide : {false, true}) {
    if (SetWideVectors(wide) != wide) continue;
    // After 0 to 7 leading zeros, so every case passes the vector steps and the tail.
    for (size_t lead = 0; lead < 8; ++lead) {
      std::vector<float> in(lead, 0.0f);
      for (const auto& c : cases) in.push_back(c.in);
      // No case expects 99, so an output that was never written is noticed.
      std::vector<int16_t> out(in.size(), 99);
      FloatToInt16(in.data(), uint32_t(in.size() * 4), out.data());
      for (size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(out[i], i < lead ? 0 : cases[i - lead].out) << i << (wide ? " wide" : "");
    }
  }
  SetWideVectors(true);
}

}  // namespace
