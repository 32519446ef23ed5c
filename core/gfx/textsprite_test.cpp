/*
 * Checks text layout and drawing without a display device: sprites are laid out, some are drawn
 * into plain pixel buffers, and the tests look at line counts, run edges and pixel bytes. The
 * fixture creates the vector rasteriser before each test and drops it and the font cache
 * afterwards, so no font carries over to the next test. One test compares a whole rendered line
 * with a stored table of alpha values and can also write that table anew.
 */
#include "core/gfx/textsprite.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/gfx/textsprite_test_reference.h"
#include "core/gfx/vecdraw.h"
#include "core/gfx/vecfont.h"

namespace {

class TextSpriteTest : public ::testing::Test {
 protected:
  void SetUp() override { vd_ = TVnMiniVecDraw::CreateInstance(); }
  void TearDown() override {
    TVnMiniVecDraw::DestroyInstance();
    ClearFontCache();
  }
  TVnMiniVecDraw* vd_ = nullptr;
};

const TColor kWhite(1, 1, 1, 1);

TEST_F(TextSpriteTest, LaysOutLinesTabsAndWraps) {
  TTextSprite* s = TTextSprite::Create("one<br>two<tab pos='150'>x\nthree", 512, 512, 0, "", 16,
                                       kWhite);
  EXPECT_EQ(s->GetFont(), "__DEFAULT");
  EXPECT_EQ(s->GetLineCount(), 3);
  // The tab starts the x at 150, so the right edge lies past that by no more than about one glyph
  // of size 16.
  EXPECT_GT(s->GetLine(1).runs.back().right, 150);
  EXPECT_LT(s->GetLine(1).runs.back().right, 170);
  int layouts = s->GetLayoutCount();
  // Each call repeats the present value. SetFont(nullptr) is a repeat too, because the sprite was
  // created with "" and both stand for "__DEFAULT".
  s->SetText("one<br>two<tab pos='150'>x\nthree");
  s->SetFontSize(16);
  s->SetColor(kWhite);
  s->SetFont(nullptr);
  EXPECT_EQ(s->GetLayoutCount(), layouts);  // nothing changed
  s->SetText("");
  // Empty text gives no line at all, not one empty line, so GetLine(0) would be out of range here.
  EXPECT_EQ(s->GetLineCount(), 0);
  // Wrapped at spaces to the box width.
  s->SetSize(60, 100);
  s->SetText("aaaa bbbb cccc dddd");
  EXPECT_GT(s->GetLineCount(), 1);
  for (int i = 0; i < s->GetLineCount(); ++i) EXPECT_LE(s->GetLine(i).runs.back().right, 60) << i;
  TTextSprite::Delete(s);
  TTextSprite::Delete(nullptr);
}

TEST_F(TextSpriteTest, MissingFontFallsBackToTheBuiltinFont) {
  VecFont* f = GetCachedFont("fonts/nothere.mvec");
  ASSERT_NE(f, nullptr);
  EXPECT_GE(f->FindGlyph('A'), 0);
  // The substitute is remembered under the missing name, so asking again gives the same font.
  EXPECT_EQ(GetCachedFont("fonts/nothere.mvec"), f);
}

constexpr int kW = 260, kH = 28;
// The bytes c3 a9 are an e with an acute accent in UTF-8, so the line reaches beyond ASCII. The
// reference table fits only this text at this size and position; changing one of them needs a new
// table.
const char* kLine = "Tansy Brook: 42 roses & \xc3\xa9t\xc3\xa9!";

std::vector<uint8_t> RenderLine() {
  std::vector<uint8_t> px(kW * kH * 4, 0);
  TTextSprite* s = TTextSprite::Create(kLine, kW, kH, 0, "", 20, kWhite);
  s->SetReplaceMode(true);
  s->DrawToPixels(TVec2(2.0f, 1.0f), 1.0f, 1.0f, px.data(), kW, kH, kW * 4);
  TTextSprite::Delete(s);
  std::vector<uint8_t> alpha(kW * kH);
  // Pixels are b, g, r, a, so the alpha is the fourth byte of each.
  for (int i = 0; i < kW * kH; ++i) alpha[i] = px[i * 4 + 3];
  return alpha;
}

TEST_F(TextSpriteTest, DrawsALineOfTextLikeTheReference) {
  std::vector<uint8_t> alpha = RenderLine();
  // With the variable set to a path, the table is written there first. The comparison below still
  // uses the table compiled in, so a new one counts only after a rebuild.
  if (const char* out = std::getenv("TB_WRITE_TEXT_REFERENCE")) {
    FILE* f = std::fopen(out, "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "#pragma once\n// Alpha of the text line the text sprite test draws (%d x %d),"
                    " hex, row by row.\nconstexpr const char* kTextReference[] = {\n", kW, kH);
    for (int y = 0; y < kH; ++y) {
      std::fprintf(f, "    \"");
      for (int x = 0; x < kW; ++x) std::fprintf(f, "%02x", alpha[y * kW + x]);
      std::fprintf(f, "\",\n");
    }
    std::fprintf(f, "};\n");
    std::fclose(f);
  }
  ASSERT_EQ(sizeof kTextReference / sizeof kTextReference[0], static_cast<size_t>(kH));
  int differing = 0, worst = 0, ink = 0;
  for (int y = 0; y < kH; ++y) {
    std::string row = kTextReference[y];
    ASSERT_EQ(row.size(), static_cast<size_t>(kW * 2));
    for (int x = 0; x < kW; ++x) {
      // Two hex digits per pixel: x = 3 reads characters 6 and 7 of the row.
      int ref = std::stoi(row.substr(x * 2, 2), nullptr, 16);
      int d = std::abs(ref - alpha[y * kW + x]);
      if (d) ++differing;
      worst = std::max(worst, d);
      ink += ref > 128;
    }
  }
  EXPECT_GT(ink, 300);                 // the reference holds text
  EXPECT_LE(worst, 16);                // at most one coverage step apart
  // One pixel in a hundred may differ: 260 * 28 / 100 = 72.
  EXPECT_LE(differing, kW * kH / 100);
}

TEST_F(TextSpriteTest, NegativeScaleDrawsNothing) {
  std::vector<uint8_t> px(64 * 32 * 4, 0);
  TTextSprite* s = TTextSprite::Create("Hi", 64, 32, 0, "", 20, kWhite);
  s->SetReplaceMode(true);
  s->DrawToPixels(TVec2(0, 0), -1.0f, 1.0f, px.data(), 64, 32, 64 * 4);
  for (uint8_t b : px) ASSERT_EQ(b, 0);
  // The same sprite drawn at scale 1 shows that the negative scale, not the setup, left the buffer
  // empty.
  s->DrawToPixels(TVec2(0, 0), 1.0f, 1.0f, px.data(), 64, 32, 64 * 4);
  int lit = 0;
  for (uint8_t b : px) lit += b != 0;
  EXPECT_GT(lit, 0);
  TTextSprite::Delete(s);
}

TEST_F(TextSpriteTest, RightAlignmentMovesTheLine) {
  // Gives the leftmost column with any alpha, or -1 when nothing was drawn.
  auto firstInkColumn = [&](int flags) {
    std::vector<uint8_t> px(200 * 30 * 4, 0);
    TTextSprite* s = TTextSprite::Create("ab", 200, 30, flags, "", 20, kWhite);
    s->SetReplaceMode(true);
    s->DrawToPixels(TVec2(0, 0), 1.0f, 1.0f, px.data(), 200, 30, 200 * 4);
    TTextSprite::Delete(s);
    for (int x = 0; x < 200; ++x)
      for (int y = 0; y < 30; ++y)
        if (px[(y * 200 + x) * 4 + 3]) return x;
    return -1;
  };
  int left = firstInkColumn(0);
  int right = firstInkColumn(TTextSprite::kHAlignRight);
  int centre = firstInkColumn(TTextSprite::kHAlignCenter);
  EXPECT_GE(left, 0);
  EXPECT_GT(right, 150);
  EXPECT_GT(centre, left + 60);
  EXPECT_LT(centre, right - 60);
}

}  // namespace
