// Drawing of laid-out text against a recording rasteriser, on the synthetic box fonts (see
// text_test_fixture.h): "ab" at size 20 has its baseline 15 pixels down, its line origin half a
// pixel in, and its glyphs 40 quarter pixels apart at scale 4.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/gfx/device/displayhost.h"
#include "core/gfx/text_test_fixture.h"
#include "core/gfx/textraster.h"
#include "core/gfx/texture.h"
#include "core/gfx/vecfont.h"

namespace {

class RecordingRasteriser : public TTextRasteriser {
 public:
  struct Op {
    enum Kind { kBegin, kLayer, kShape, kFinish };
    explicit Op(Kind k) : kind(k) {}
    Kind kind;
    float x = 0, y = 0;
    bool toTarget = false;
    int layer = 0;
    TColor colour;
    float alpha = 0;
    const uint8_t* shape = nullptr;
    size_t size = 0;
    uint32_t owner = 0;
    int dx = 0, dy = 0;
    float scaleX = 0, scaleY = 0, cos = 0, sin = 0, w0 = 0, w1 = 0;
    bool italic = false, replace = false, compose = false;
    TColor layers[256];  // the colours of the layers at a shape
  };

  void SetLayerColor(int layer, const TColor& colour, float alpha) override {
    Op op(Op::kLayer);
    op.layer = layer;
    op.colour = colour;
    op.alpha = alpha;
    ops.push_back(op);
    current_[layer & 255] = colour;
    alpha_[layer & 255] = alpha;
  }
  void Begin(float x, float y, const std::shared_ptr<TTexture>& target) override {
    Op op(Op::kBegin);
    op.x = x;
    op.y = y;
    op.toTarget = target != nullptr;
    ops.push_back(op);
  }
  void RenderCached(const uint8_t* shape, size_t size, uint32_t owner, int dx, int dy) override {
    Op op(Op::kShape);
    op.shape = shape;
    op.size = size;
    op.owner = owner;
    op.dx = dx;
    op.dy = dy;
    op.scaleX = scaleX;
    op.scaleY = scaleY;
    op.cos = cos;
    op.sin = sin;
    op.w0 = strokeWidth[0];
    op.w1 = strokeWidth[1];
    op.italic = italic;
    op.replace = replaceMode;
    op.compose = alphaCompose;
    for (int i = 0; i < 256; ++i) op.layers[i] = current_[i];
    op.alpha = alpha_[1];
    ops.push_back(op);
  }
  void Finish() override { ops.push_back(Op(Op::kFinish)); }
  void Clear() {
    ops.clear();
    for (int i = 0; i < 256; ++i) {
      current_[i] = TColor();
      alpha_[i] = 0;
    }
  }

  std::vector<Op> Of(Op::Kind kind) const {
    std::vector<Op> out;
    for (const Op& op : ops)
      if (op.kind == kind) out.push_back(op);
    return out;
  }

  std::vector<Op> ops;

 private:
  TColor current_[256];
  float alpha_[256] = {};
};

class FakeHost : public TDisplayHost {
 public:
  bool IsForeground() const override { return true; }
  void Invalidate() override {}
  void SetCursor(const std::shared_ptr<TTexture>&, int, int, bool) override {}
  TTaskList* GetTaskList() override { return nullptr; }
};

class TextDrawTest : public TextFontTest {
 protected:
  void SetUp() override {
    TextFontTest::SetUp();
    SetTextRasteriserForTesting(&rec_);
  }
  void TearDown() override {
    SetTextRasteriserForTesting(nullptr);
    SetDisplayHost(nullptr);
    TextFontTest::TearDown();
  }
  // Draws at (10, 5) onto the screen (no target) and gives the shapes drawn.
  std::vector<RecordingRasteriser::Op> DrawShapes(TTextSprite* s, float scale = 1.0f,
                                                  float alpha = 1.0f) {
    rec_.Clear();
    s->Draw(TVec2(10, 5), 1000, scale, 0, alpha, nullptr);
    return rec_.Of(RecordingRasteriser::Op::kShape);
  }
  const uint8_t* Glyph(unsigned code) {
    VecFont* f = GetCachedFont(kFont);
    return f->GetGlyphData(f->FindGlyph(code));
  }
  static bool Same(const TColor& a, const TColor& b) { return a == b; }

  RecordingRasteriser rec_;
};

const TColor kRed(1, 0, 0, 1);

TEST_F(TextDrawTest, GlyphsGoToTheirPenPositions) {
  TTextSprite* s = Make("ab", 100);
  auto shapes = DrawShapes(s);
  ASSERT_EQ(shapes.size(), 2u);
  auto begins = rec_.Of(RecordingRasteriser::Op::kBegin);
  ASSERT_EQ(begins.size(), 1u);
  EXPECT_FLOAT_EQ(begins[0].x, 10.5f);
  EXPECT_FLOAT_EQ(begins[0].y, 20.0f);
  EXPECT_FALSE(begins[0].toTarget);
  EXPECT_EQ(shapes[0].shape, Glyph('a'));
  EXPECT_EQ(shapes[1].shape, Glyph('b'));
  EXPECT_EQ(shapes[0].owner, GetCachedFont(kFont)->GetId());
  EXPECT_EQ(shapes[0].size, GetCachedFont(kFont)->GetGlyphDataSize(GetCachedFont(kFont)->FindGlyph('a')));
  EXPECT_EQ(shapes[0].dx, 0);
  EXPECT_EQ(shapes[1].dx, 40);
  EXPECT_EQ(shapes[1].dy, 0);
  EXPECT_FLOAT_EQ(shapes[0].scaleX, 4.0f);
  EXPECT_FLOAT_EQ(shapes[0].scaleY, 4.0f);
  EXPECT_FLOAT_EQ(shapes[0].w0, 0.0f);
  EXPECT_TRUE(Same(shapes[0].layers[1], kWhite));
  EXPECT_EQ(rec_.ops.back().kind, RecordingRasteriser::Op::kFinish);
  // At scale 2 positions and glyphs double.
  shapes = DrawShapes(s, 2.0f);
  begins = rec_.Of(RecordingRasteriser::Op::kBegin);
  EXPECT_FLOAT_EQ(begins[0].x, 11.0f);
  EXPECT_FLOAT_EQ(begins[0].y, 35.0f);
  EXPECT_EQ(shapes[1].dx, 80);
  EXPECT_FLOAT_EQ(shapes[0].scaleX, 8.0f);
  // Advances alone place glyphs (the carry of "f" only measures): "fa" puts "a" 24 on.
  s->SetText("fa");
  shapes = DrawShapes(s);
  EXPECT_EQ(shapes[1].dx, 24);
  EXPECT_FLOAT_EQ(rec_.Of(RecordingRasteriser::Op::kBegin)[0].x, 11.5f);  // lead 1 pixel
  // A tab puts the pen at its position; a fallback glyph is drawn in its own font.
  s->SetText("a<tab pos=\"30\">b\xc3\xa9");
  shapes = DrawShapes(s);
  ASSERT_EQ(shapes.size(), 3u);
  EXPECT_EQ(shapes[1].dx, 120);
  VecFont* fallback = GetCachedFont("fonts/default.mvec");
  EXPECT_EQ(shapes[2].shape, fallback->GetGlyphData(fallback->FindGlyph(0xE9)));
  EXPECT_EQ(shapes[2].owner, fallback->GetId());
  EXPECT_EQ(shapes[2].dx, 160);
  EXPECT_FLOAT_EQ(shapes[2].scaleX, 2.0f);
  // The pixel modes reach the rasteriser.
  s->SetAlphaCompose();
  shapes = DrawShapes(s);
  EXPECT_TRUE(shapes[0].compose);
  EXPECT_FALSE(shapes[0].replace);
}

TEST_F(TextDrawTest, BoldStrokesAndTheOutlineLayer) {
  struct Case {
    const char* text;
    float scale, alpha;
    float w0, w1;
    TColor layer255, layer254;
  } cases[] = {
      {"a", 1, 1, 0, 0, TColor(), TColor()},
      {"<b>a", 1, 1, 0.25f, 0, kWhite, TColor()},          // 20 x 0.0125
      {"<b>a", 2, 1, 0.5f, 0, kWhite, TColor()},
      {"<outline size=\"3\" color=\"ff0000\">a", 1, 1, 3, 0, kRed, TColor()},
      {"<outline size=\"3\" color=\"ff0000\"><b>a", 1, 1, 3.25f, 0.25f, kRed, kWhite},
      // An outline without a colour keeps the reset state's (all zero).
      {"<outline><b><font size=\"40\">a", 1, 0.5f, 2.5f, 0.5f, TColor(), kWhite},
  };
  for (const Case& c : cases) {
    TTextSprite* s = Make(c.text, 200);
    auto shapes = DrawShapes(s, c.scale, c.alpha);
    ASSERT_EQ(shapes.size(), 1u) << c.text;
    EXPECT_FLOAT_EQ(shapes[0].w0, c.w0) << c.text;
    EXPECT_FLOAT_EQ(shapes[0].w1, c.w1) << c.text;
    EXPECT_TRUE(Same(shapes[0].layers[255], c.layer255)) << c.text;
    EXPECT_TRUE(Same(shapes[0].layers[254], c.layer254)) << c.text;
    EXPECT_TRUE(Same(shapes[0].layers[1], kWhite)) << c.text;
    EXPECT_FLOAT_EQ(shapes[0].alpha, c.alpha) << c.text;
  }
  // A font bold by itself strokes every run, times its own weight.
  GetCachedFont(kFont)->SetStroke(1, 2.0f);
  auto shapes = DrawShapes(Make("a", 200));
  EXPECT_FLOAT_EQ(shapes[0].w0, 0.5f);
}

TEST_F(TextDrawTest, AHoveredLinkTakesItsLinkColour) {
  TTextSprite* s = Make("<a id=\"x\" color=\"ff0000\"><b>a</b></a><b>b</b>", 200);
  auto shapes = DrawShapes(s);
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_TRUE(Same(shapes[0].layers[1], kWhite));
  TTextPoint on{5, 5};
  ASSERT_TRUE(s->SetHoverPoint(&on, 0));
  shapes = DrawShapes(s);
  EXPECT_TRUE(Same(shapes[0].layers[1], kRed));
  EXPECT_TRUE(Same(shapes[0].layers[255], kRed));  // its bold stroke too
  EXPECT_TRUE(Same(shapes[1].layers[1], kWhite));
  EXPECT_TRUE(Same(shapes[1].layers[255], kWhite));
}

// The box of a closed path: x0, y0, x1, y1 in path units.
std::vector<int> PathBox(const uint8_t* shape, size_t size) {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
  for (size_t i = 0; i < size;) {
    uint8_t c = shape[i];
    if (c == 4 || c == 5) {
      int x = static_cast<int16_t>(shape[i + 1] | shape[i + 2] << 8);
      int y = static_cast<int16_t>(shape[i + 3] | shape[i + 4] << 8);
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
      i += 5;
    } else if (c == 2 || c == 3) {
      i += 2;
    } else {
      ++i;
    }
  }
  return {x0 / 128, y0 / 128, x1 / 128, y1 / 128};
}

TEST_F(TextDrawTest, CursorAndUnderlineBoxes) {
  TTextSprite* s = Make("ab<cursor>", 200);
  auto shapes = DrawShapes(s);
  ASSERT_EQ(shapes.size(), 3u);
  const auto& cursor = shapes[2];
  EXPECT_EQ(cursor.dx, 80);
  EXPECT_EQ(cursor.dy, 0);
  EXPECT_FLOAT_EQ(cursor.scaleX, 1.0f);  // a path unit is a quarter pixel: 3 wide
  EXPECT_FLOAT_EQ(cursor.scaleY, 4.0f);
  EXPECT_EQ(PathBox(cursor.shape, cursor.size), (std::vector<int>{0, -12, 3, 4}));  // ascent, descent
  // Drawn like a glyph: with the run's strokes.
  s->SetText("<b>ab<cursor>");
  shapes = DrawShapes(s);
  EXPECT_FLOAT_EQ(shapes.back().w0, 0.25f);

  s->SetText("x<i><u>ab</u>");
  shapes = DrawShapes(s);
  ASSERT_EQ(shapes.size(), 4u);
  const auto& underline = shapes[3];
  // The italic run starts a third of the descent on: 40 + 4 x 4 / 3 quarter pixels.
  EXPECT_EQ(shapes[1].dx, 45);
  EXPECT_TRUE(shapes[1].italic);
  EXPECT_EQ(underline.dx, 45);  // at the run's start
  EXPECT_FALSE(underline.italic);
  EXPECT_FLOAT_EQ(underline.w0, 0.0f);
  EXPECT_FLOAT_EQ(underline.scaleX, 80.0f);  // 4 x the run's 20 font units
  EXPECT_FLOAT_EQ(underline.scaleY, 1.0f);
  EXPECT_EQ(PathBox(underline.shape, underline.size), (std::vector<int>{0, 8, 1, 11}));
}

TEST_F(TextDrawTest, FirstLineAndMaxHeight) {
  TTextSprite* s = Make("a\nb\nc", 100);
  s->SetFirstLine(1.5f);
  rec_.ops.clear();
  s->Draw(TVec2(0, 100), 1000, 1.0f, 0, 1.0f, nullptr);
  auto shapes = rec_.Of(RecordingRasteriser::Op::kShape);
  auto begins = rec_.Of(RecordingRasteriser::Op::kBegin);
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0].shape, Glyph('b'));  // from the second line
  EXPECT_FLOAT_EQ(begins[0].y, 105.0f);    // moved up by half the font size
  EXPECT_FLOAT_EQ(begins[1].y, 125.0f);
  // Only lines that end within maxHeight; spacing moves the next line down.
  rec_.ops.clear();
  s->SetFirstLine(0);
  s->Draw(TVec2(0, 0), 50, 1.0f, 4, 1.0f, nullptr);
  begins = rec_.Of(RecordingRasteriser::Op::kBegin);
  ASSERT_EQ(begins.size(), 2u);
  EXPECT_FLOAT_EQ(begins[1].y, 39.0f);
  rec_.ops.clear();
  s->DrawInRect(TRect(0, 0, 100, 19), 1.0f, 0, 1.0f, nullptr);
  EXPECT_TRUE(rec_.Of(RecordingRasteriser::Op::kBegin).empty());
}

TEST_F(TextDrawTest, RotationTurnsLinesAboutTheOrigin) {
  TTextSprite* s = Make("ab", 100);
  s->SetRotation(90, 10, 20);
  EXPECT_NEAR(s->GetRotationCos(), 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(s->GetRotationSin(), 1.0f);
  auto shapes = DrawShapes(s);
  auto begins = rec_.Of(RecordingRasteriser::Op::kBegin);
  // (0.5, 15) about (10, 20): (15, 10.5), then moved to (10, 5).
  EXPECT_NEAR(begins[0].x, 25.0f, 1e-4);
  EXPECT_NEAR(begins[0].y, 15.5f, 1e-4);
  EXPECT_EQ(shapes[1].dx, 0);
  EXPECT_EQ(shapes[1].dy, 40);  // the pen walks down
  EXPECT_FLOAT_EQ(shapes[1].sin, 1.0f);
  for (float degrees : {0.0f, 360.0f, 0.001f}) {
    s->SetRotation(degrees, 3, 4);
    EXPECT_EQ(s->GetRotationCos(), 1.0f) << degrees;
    EXPECT_EQ(s->GetRotationSin(), 0.0f) << degrees;
    shapes = DrawShapes(s);
    EXPECT_EQ(shapes[0].cos, 1.0f);
    EXPECT_EQ(shapes[0].sin, 0.0f);
    EXPECT_FLOAT_EQ(rec_.Of(RecordingRasteriser::Op::kBegin)[0].x, 10.5f);
  }
}

TEST_F(TextDrawTest, TheDisplayScaleAppliesOnScreenOnly) {
  FakeHost host;
  host.embedded = true;
  host.viewportScaleX = 2.0f;
  SetDisplayHost(&host);
  TTextSprite* s = Make("<b>ab", 100);
  auto shapes = DrawShapes(s);
  auto begins = rec_.Of(RecordingRasteriser::Op::kBegin);
  EXPECT_FLOAT_EQ(begins[0].x, 21.0f);  // trunc(2 x 10 + 0.5) + 2 x 0.5
  EXPECT_FLOAT_EQ(begins[0].y, 40.0f);  // trunc(2 x 5 + 0.5) + 2 x 15
  EXPECT_FLOAT_EQ(shapes[0].scaleX, 8.0f);
  EXPECT_EQ(shapes[1].dx, 80);
  EXPECT_FLOAT_EQ(shapes[0].w0, 0.5f);
  // Into a texture: neither the scale nor a viewport.
  auto target = std::make_shared<TTexture>();
  rec_.ops.clear();
  s->Draw(TVec2(10, 5), 1000, 1.0f, 0, 1.0f, target);
  begins = rec_.Of(RecordingRasteriser::Op::kBegin);
  shapes = rec_.Of(RecordingRasteriser::Op::kShape);
  EXPECT_TRUE(begins[0].toTarget);
  EXPECT_FLOAT_EQ(begins[0].x, 10.5f);
  EXPECT_FLOAT_EQ(begins[0].y, 20.0f);
  EXPECT_FLOAT_EQ(shapes[0].scaleX, 4.0f);
  EXPECT_FLOAT_EQ(shapes[0].w0, 0.25f);
  // Not embedded: no scale.
  host.embedded = false;
  shapes = DrawShapes(s);
  EXPECT_FLOAT_EQ(shapes[0].scaleX, 4.0f);
}

TEST_F(TextDrawTest, TheBoxOffsetIsScaledByTheChosenRule) {
  for (bool setting : {false, true}) {
    SetSetting("textspriterender", setting ? "1" : "0");
    TTextSprite* s = Make("a", 100, 100, TTextSprite::kVAlignBottom);
    rec_.ops.clear();
    s->Draw(TVec2(0, 0), 1000, 2.0f, 0, 1.0f, nullptr);
    auto begins = rec_.Of(RecordingRasteriser::Op::kBegin);
    ASSERT_EQ(begins.size(), 1u);
    // On: (100 / 2 - 20 + 15) x 2; off: (15 - 20 x 2 + 100) x 2.
    EXPECT_FLOAT_EQ(begins[0].y, setting ? 90.0f : 150.0f) << setting;
  }
  SetSetting("textspriterender", "");
}

TEST_F(TextDrawTest, ANegativeScaleDrawsNothing) {
  TTextSprite* s = Make("ab", 100);
  rec_.ops.clear();
  s->Draw(TVec2(0, 0), 1000, -1.0f, 0, 1.0f, nullptr);
  EXPECT_TRUE(rec_.ops.empty());
  // A run without a font draws nothing either.
  s = Make("ab", 100, 100, 0, "fonts/broken.mvec");
  EXPECT_TRUE(DrawShapes(s).empty());
}

}  // namespace
