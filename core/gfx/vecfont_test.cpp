/*
 * Checks VecFont against small fonts built in memory and against the built-in one. BuildFont turns
 * a list of GlyphSpec into file bytes, and SampleGlyphs supplies five glyphs with round metrics.
 * The tests use these as they are, or spoil a copy of the specs or of the finished bytes. Expected
 * indexes, metrics and patched byte positions all rest on the sample's order and numbers, so a
 * change there has to be followed through the tests.
 */
#include "core/gfx/vecfont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Metrics are whole font units from -256 to 255, because BuildFont multiplies them by 128 and the
// file stores 16 bits.
struct GlyphSpec {
  uint32_t code;
  int16_t xmin, xmax, top, bottom, advance;
  std::vector<uint8_t> commands;
};

// Masking keeps the two's complement of negative values: -12800 becomes the bytes 00 CE.
void Put16(std::vector<uint8_t>& v, int x) {
  v.push_back(static_cast<uint8_t>(x & 0xFF));
  v.push_back(static_cast<uint8_t>((x >> 8) & 0xFF));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// An "MVC4" file of the glyphs (metrics in font units, stored * 128).
std::vector<uint8_t> BuildFont(const std::vector<GlyphSpec>& glyphs) {
  std::vector<uint8_t> f = {'M', 'V', 'C', '4'};
  Put16(f, static_cast<int>(glyphs.size()));
  Put16(f, 0);
  Put16(f, 0);
  Put16(f, 0);
  // The first list starts right behind the records. For the five sample glyphs that is 12 + 90 =
  // 102, and the next ones follow at 103, 121, 139 and 157.
  uint32_t offset = static_cast<uint32_t>(12 + 18 * glyphs.size());
  for (const GlyphSpec& g : glyphs) {
    Put32(f, g.code);
    Put16(f, g.xmin * 128);
    Put16(f, g.xmax * 128);
    Put16(f, g.top * 128);
    Put16(f, g.bottom * 128);
    Put16(f, g.advance * 128);
    Put32(f, offset);
    offset += static_cast<uint32_t>(g.commands.size());
  }
  for (const GlyphSpec& g : glyphs) f.insert(f.end(), g.commands.begin(), g.commands.end());
  return f;
}

// A complete list of 18 bytes that ends with command 8, as Parse demands of each glyph.
const std::vector<uint8_t> kBox = {2, 1, 4, 0, 0, 0, 0, 5, 0, 4, 0, 0, 5, 0, 4, 0, 4, 8};

// Listed in code point order, which Parse insists on, so a glyph's position here is also its
// index.
std::vector<GlyphSpec> SampleGlyphs() {
  return {
      {32, 0, 0, 0, 0, 30, {8}},
      {0x57, 0, 90, -100, 0, 95, kBox},    // "W": ascent 100
      {0x5F, 0, 50, 0, 60, 50, kBox},      // "_": left out of the descent
      {0x67, 0, 50, -50, 20, 55, kBox},    // "g": descent 20
      {0x100, 0, 50, -200, 0, 55, kBox},   // beyond 0..127: no say in the descent
  };
}

TEST(VecFontTest, ParsesMetricsAndGlyphs) {
  VecFont font;
  ASSERT_TRUE(font.Parse(BuildFont(SampleGlyphs())));
  EXPECT_EQ(font.GetGlyphCount(), 5);
  EXPECT_FLOAT_EQ(font.GetMetricA(), 100.0f);
  EXPECT_FLOAT_EQ(font.GetMetricB(), 20.0f);
  // 120 is the ascent of 100 plus the descent of 20, so the paddings are 22.5 and 7.5.
  EXPECT_FLOAT_EQ(font.GetPadding(true), 0.15f * 120 / 0.8f);
  EXPECT_FLOAT_EQ(font.GetPadding(false), 0.05f * 120 / 0.8f);
  EXPECT_FLOAT_EQ(VecFont::GetBodyFraction(), 0.8f);
  int w = font.FindGlyph(0x57);
  ASSERT_EQ(w, 1);
  EXPECT_FLOAT_EQ(font.GetAdvance(w), 95.0f);
  EXPECT_FLOAT_EQ(font.GetXMax(w), 90.0f);
  EXPECT_EQ(font.GetGlyphDataSize(w), kBox.size());
  EXPECT_EQ(std::memcmp(font.GetGlyphData(w), kBox.data(), kBox.size()), 0);
  EXPECT_EQ(font.GetStrokeFlag(), 0);
  EXPECT_FLOAT_EQ(font.GetStrokeFactor(), 1.0f);
}

TEST(VecFontTest, LooksUpOnlyPresentCodePoints) {
  VecFont font;
  ASSERT_TRUE(font.Parse(BuildFont(SampleGlyphs())));
  // Misses before, between and after the present codes: 33 makes the search stop at 0x57, while
  // 0x101 runs off the end.
  for (unsigned cp : {0u, 31u, 33u, 0x58u, 0x66u, 0x68u, 0xFFu, 0x101u, 0xFFFFFFFFu})
    EXPECT_EQ(font.FindGlyph(cp), -1) << cp;
  EXPECT_EQ(font.FindGlyph(32), 0);
  EXPECT_EQ(font.FindGlyph(0x100), 4);
  EXPECT_EQ(font.GetGlyphData(5), nullptr);
  EXPECT_EQ(font.GetGlyphData(-1), nullptr);
  EXPECT_FLOAT_EQ(font.GetAdvance(99), 0.0f);
  EXPECT_FLOAT_EQ(font.GetGlyphScale(99), 1.0f);
}

TEST(VecFontTest, ScalesGlyphsBeyondThePaddedLine) {
  VecFont font;
  ASSERT_TRUE(font.Parse(BuildFont(SampleGlyphs())));
  const float paddedA = 100.0f + font.GetPadding(true);   // 122.5
  const float paddedD = 20.0f + font.GetPadding(false);   // 27.5
  EXPECT_FLOAT_EQ(font.GetGlyphScale(font.FindGlyph(0x57)), 1.0f);
  EXPECT_FLOAT_EQ(font.GetGlyphScale(font.FindGlyph(0x100)), paddedA / 200.0f);
  // The underscore has no say in the descent but is still scaled to fit it: 27.5 / 60 is about
  // 0.458.
  EXPECT_FLOAT_EQ(font.GetGlyphScale(font.FindGlyph(0x5F)), paddedD / 60.0f);
  // A top 1.5 times the padded ascent: scale 1 / 1.5.
  std::vector<GlyphSpec> g = SampleGlyphs();
  g[4].top = static_cast<int16_t>(-1.5f * paddedA);  // -183.75 -> -183
  VecFont tall;
  ASSERT_TRUE(tall.Parse(BuildFont(g)));
  // The truncated top of -183 gives 122.5 / 183 = 0.6694 instead of 0.6667, hence the tolerance.
  EXPECT_NEAR(tall.GetGlyphScale(4), 1.0f / 1.5f, 0.005f);
}

TEST(VecFontTest, FontWithoutWTakesTheHighestAsciiTop) {
  std::vector<GlyphSpec> g = SampleGlyphs();
  // Drops the "W". Of the glyphs left below 128 the "g" has the highest top, 50; the 200 of 0x100
  // must not count.
  g.erase(g.begin() + 1);
  VecFont font;
  ASSERT_TRUE(font.Parse(BuildFont(g)));
  EXPECT_FLOAT_EQ(font.GetMetricA(), 50.0f);
}

TEST(VecFontTest, RejectsBrokenFiles) {
  const std::vector<uint8_t> good = BuildFont(SampleGlyphs());
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"bad magic", [&] { auto b = good; b[3] = '3'; return b; }()});
  cases.push_back({"header cut", {'M', 'V', 'C', '4', 1, 0}});
  // The count becomes 0x7FFF, whose records alone would need 589818 bytes.
  cases.push_back({"count past the file", [&] { auto b = good; b[4] = 0xFF; b[5] = 0x7F; return b; }()});
  // 40 bytes hold the header and one whole record, but the five records end at 102.
  cases.push_back({"records cut", std::vector<uint8_t>(good.begin(), good.begin() + 40)});
  // Patches the third byte of the second record's offset, turning 103 into 0x7F0067.
  cases.push_back({"offset past the file", [&] { auto b = good; b[12 + 18 + 14 + 2] = 0x7F; return b; }()});
  // The first glyph's offset becomes 4, which is inside the file but before the lists start at
  // 102.
  cases.push_back({"offset into the records", [&] { auto b = good; b[12 + 14] = 4; b[12 + 15] = 0; return b; }()});
  // Cuts off the closing 8 of the last glyph's list.
  cases.push_back({"list without end", std::vector<uint8_t>(good.begin(), good.end() - 1)});
  // The last glyph's list fills the final 18 bytes, so this overwrites its first command.
  cases.push_back({"unknown command", [&] { auto b = good; b[good.size() - kBox.size()] = 0x42; return b; }()});
  cases.push_back({"out of order", [&] {
                     auto g = SampleGlyphs();
                     // Swapping only the codes puts 0x57 before 32, so the check fails at the
                     // second record.
                     std::swap(g[0].code, g[1].code);
                     return BuildFont(g);
                   }()});
  for (const Case& c : cases) {
    VecFont font;
    EXPECT_FALSE(font.Parse(c.bytes)) << c.what;
    EXPECT_EQ(font.GetGlyphCount(), 0) << c.what;
    EXPECT_EQ(font.FindGlyph(0x57), -1) << c.what;
    EXPECT_EQ(font.FindGlyph(32), -1) << c.what;
    EXPECT_FLOAT_EQ(font.GetMetricA(), 0.0f) << c.what;
    EXPECT_FLOAT_EQ(font.GetMetricB(), 0.0f) << c.what;
    EXPECT_EQ(font.GetGlyphData(0), nullptr) << c.what;
  }
  VecFont none;
  EXPECT_FALSE(none.Parse(nullptr, 10));
}

TEST(VecFontTest, ReparsingABadFileForgetsTheOldGlyphs) {
  VecFont font;
  ASSERT_TRUE(font.Parse(BuildFont(SampleGlyphs())));
  // Twelve bytes make a full header with no glyphs, so only the first letter can cause the
  // refusal.
  EXPECT_FALSE(font.Parse(std::vector<uint8_t>{'X', 'V', 'C', '4', 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(font.FindGlyph(0x57), -1);
}

TEST(VecFontTest, BuiltinFontHasTheSpaceAndEveryAsciiGlyph) {
  VecFont font;
  ASSERT_TRUE(font.Parse(BuiltinFontData(), BuiltinFontSize()));
  int space = font.FindGlyph(32);
  ASSERT_EQ(space, 0);
  // A space draws nothing: its list is the end command alone, while the visible characters below
  // need more than one byte.
  EXPECT_EQ(font.GetGlyphDataSize(space), 1u);
  EXPECT_EQ(font.GetGlyphData(space)[0], 8);
  EXPECT_GT(font.GetAdvance(space), 0.0f);
  for (unsigned c = 33; c < 127; ++c) {
    int g = font.FindGlyph(c);
    ASSERT_GE(g, 0) << c;
    EXPECT_GT(font.GetGlyphDataSize(g), 1u) << c;
  }
  EXPECT_GT(font.GetMetricA(), 0.0f);
  EXPECT_GT(font.GetMetricB(), 0.0f);
  EXPECT_GE(font.FindGlyph(0xE9), 0);
  EXPECT_GE(font.FindGlyph(0x20AC), 0);
}

TEST(VecFontTest, EveryFontHasItsOwnId) {
  VecFont a, b;
  EXPECT_NE(a.GetId(), b.GetId());
}

TEST(VecFontTest, FontStyleDefaults) {
  TFontStyle s;
  EXPECT_TRUE(s.face.IsEmpty());
  EXPECT_EQ(s.size, 16);
  EXPECT_EQ(s.color, TColor(0, 0, 0, 0));
  s.face = "fonts/default.mvec";
  TFontStyle t = s;
  EXPECT_EQ(t.face, s.face);
}

}  // namespace
