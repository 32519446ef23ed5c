#include "core/gfx/vecdraw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Builds shape command lists.
struct Shape {
  std::vector<uint8_t> b;
  Shape& Cmd(uint8_t c) {
    b.push_back(c);
    return *this;
  }
  Shape& Op(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Shape& Pt(float x, float y) {
    for (float v : {x, y}) {
      int16_t s = static_cast<int16_t>(v * 128.0f);
      b.push_back(static_cast<uint8_t>(s & 0xFF));
      b.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
    }
    return *this;
  }
  Shape& Rect(float x0, float y0, float x1, float y1) {
    Cmd(4).Pt(x0, y0).Cmd(5).Pt(x1, y0).Cmd(5).Pt(x1, y1).Cmd(5).Pt(x0, y1).Cmd(5).Pt(x0, y0);
    return *this;
  }
  const uint8_t* data() const { return b.data(); }
};

// A 32-bit b, g, r, a pixel buffer drawn into by the rasteriser.
struct Canvas {
  int w, h;
  std::vector<uint8_t> px;
  Canvas(int width, int height, uint32_t fill = 0) : w(width), h(height), px(width * height * 4) {
    for (int i = 0; i < w * h; ++i) std::memcpy(&px[i * 4], &fill, 4);
  }
  const uint8_t* At(int x, int y) const { return &px[(y * w + x) * 4]; }
  int Alpha(int x, int y) const { return At(x, y)[3]; }
};

class VecDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vd_.mScaleX = vd_.mScaleY = 4.0f;  // one shape unit = one pixel
    vd_.mSurfaceOpaque = 1;
    vd_.SetColor(1, TColor(1, 1, 1, 1), 1.0f);
  }
  void Draw(Canvas& c, const Shape& s, float x, float y, int dx = 0, int dy = 0) {
    vd_.BeginPixels(x, y, c.px.data(), c.w, c.h, c.w * 4);
    vd_.RenderCached(s.data(), dx, dy, 0, s.b.size());
    vd_.End();
  }
  // Per-pixel coverage of a slot's difference row.
  std::vector<int> Coverage(int slot) {
    std::vector<int> out;
    int sum = 0;
    const int16_t* row = vd_.CoverageRow(slot);
    for (int i = 0; i <= TVnMiniVecDraw::kCoverageWidth; ++i) {
      sum += row[i];
      out.push_back(sum);
    }
    return out;
  }
  TVnMiniVecDraw vd_;
};

TEST_F(VecDrawTest, RunsAddQuartersIncludingTheEndQuarter) {
  struct Case {
    int x0, x1;
    std::vector<std::pair<int, int>> cover;  // pixel (relative to the origin), coverage
  };
  const Case cases[] = {
      {0, 4, {{0, 4}, {1, 1}, {2, 0}, {-1, 0}}},
      {1, 2, {{0, 2}, {1, 0}}},
      {3, 8, {{0, 1}, {1, 4}, {2, 1}, {3, 0}}},
      // Negative coordinates divide with floor: quarters -5..-2 are pixel -2's last and
      // pixel -1's first three.
      {-5, -2, {{-2, 1}, {-1, 3}, {0, 0}}},
  };
  for (const Case& c : cases) {
    vd_.ClearCoverage();
    vd_.SetCurrentEntry(1);
    vd_.AddRun(c.x0, c.x1);
    std::vector<int> cov = Coverage(vd_.SlotOf(1));
    for (auto [p, v] : c.cover)
      EXPECT_EQ(cov[TVnMiniVecDraw::kCoverageOrigin + p], v) << c.x0 << ".." << c.x1 << " @" << p;
  }
}

TEST_F(VecDrawTest, RunsClampToTheRowAndTheGuardCell) {
  vd_.SetCurrentEntry(1);
  // Reaching past the right end: clamped to the last column, nothing beyond the guard.
  vd_.AddRun(6000, 90000);
  // Starting far left of the row.
  vd_.AddRun(-90000, -6390);
  // Entirely outside: nothing.
  vd_.AddRun(7000, 8000);
  vd_.AddRun(-90000, -80000);
  std::vector<int> cov = Coverage(vd_.SlotOf(1));
  EXPECT_EQ(cov[TVnMiniVecDraw::kCoverageWidth - 1], 4);
  EXPECT_EQ(cov[TVnMiniVecDraw::kCoverageWidth], 0);  // the guard sums back to nothing
  EXPECT_EQ(cov[0], 4);
  EXPECT_EQ(cov[2], 3);
  EXPECT_EQ(cov[3], 0);
  for (int v : cov) EXPECT_GE(v, 0);
}

TEST_F(VecDrawTest, FillsASquareAndLeavesItsHoleEmpty) {
  Shape s;
  s.Cmd(2).Op(1).Rect(0, 0, 16, 16).Rect(4, 4, 12, 12).Cmd(8);
  Canvas c(40, 40);
  Draw(c, s, 10, 10);
  EXPECT_EQ(c.Alpha(11, 11), 255);   // solid ring
  EXPECT_EQ(c.Alpha(24, 24), 255);
  EXPECT_EQ(c.Alpha(18, 18), 0);     // the hole
  EXPECT_EQ(c.Alpha(16, 16), 0);
  EXPECT_EQ(c.Alpha(9, 9), 0);       // outside
  EXPECT_EQ(c.Alpha(27, 27), 0);
  EXPECT_EQ(c.At(11, 11)[2], 255);
}

TEST_F(VecDrawTest, StrokeIsABandAroundTheSegment) {
  vd_.mStrokeWidth[0] = 1.0f;
  vd_.SetColor(255, TColor(1, 1, 1, 1), 1.0f);
  Shape s;
  s.Cmd(4).Pt(0, 0).Cmd(5).Pt(10, 0).Cmd(8);
  Canvas c(40, 20);
  Draw(c, s, 10, 10);
  int minX = 99, maxX = -99, minY = 99, maxY = -99;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      if (c.Alpha(x, y)) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
  // From x = -1 to 11 and y = -1 to 1: samples lie at the bottom of each quarter row and the
  // end quarter of a run is covered, so the band's last quarter reaches into row 1 and
  // column 11.
  EXPECT_EQ(minY, 9);
  EXPECT_EQ(maxY, 11);
  EXPECT_EQ(minX, 9);
  EXPECT_EQ(maxX, 21);
  // Two pixels high: the samples of a middle column add up to two whole pixels.
  auto samples = [&](int x, int y) {
    int a = c.Alpha(x, y);
    return a == 0 ? 0 : a == 255 ? 16 : (a * 256 / 255 + 15) / 16;
  };
  for (int x = 12; x < 18; ++x)
    EXPECT_EQ(samples(x, 9) + samples(x, 10) + samples(x, 11), 32) << x;
  EXPECT_EQ(c.Alpha(15, 10), 255);
}

TEST_F(VecDrawTest, RampAlphasRiseBySixteenths) {
  int slot = vd_.SlotOf(1);
  for (int k = 0; k < 32; ++k) {
    int expected = ((k < 16 ? 16 * (k + 1) : 255) * 255) >> 8;
    EXPECT_EQ(static_cast<int>(vd_.RampColor(slot, k) >> 24), expected) << k;
    EXPECT_EQ(vd_.RampColor(slot, k) & 0xFFFFFF, 0xFFFFFFu);
  }
  EXPECT_EQ(vd_.RampColor(slot, 0) >> 24, 15u);
  EXPECT_EQ(vd_.RampColor(slot, 14) >> 24, 239u);
  EXPECT_EQ(vd_.RampColor(slot, 15) >> 24, 255u);
  // The alpha factor scales the colour's alpha first.
  vd_.SetColor(1, TColor(0, 0, 1, 1), 0.5f);
  EXPECT_EQ(vd_.RampColor(slot, 15), 0x7F0000FFu);
}

TEST_F(VecDrawTest, ReplaysCachedSpansAtTheSameQuarterOffsets) {
  Shape s;
  s.Cmd(2).Op(1).Cmd(4).Pt(0, 0).Cmd(5).Pt(7.3f, 2).Cmd(5).Pt(3, 9.6f).Cmd(5).Pt(0, 0).Cmd(8);
  Canvas a(40, 40), b(40, 40);
  Draw(a, s, 5.25f, 5.5f);
  EXPECT_EQ(vd_.RasterisedCount(), 1);
  // Another pen position with the same quarter fractions: replayed, moved.
  Draw(b, s, 15.25f, 20.5f);
  EXPECT_EQ(vd_.RasterisedCount(), 1);
  EXPECT_EQ(vd_.ReplayedCount(), 1);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(std::memcmp(a.At(x + 5, y + 5), b.At(x + 15, y + 20), 4), 0) << x << "," << y;
  // A whole-pixel dx keeps the quarter: still a hit.
  Draw(b, s, 15.25f, 20.5f, 8, 0);
  EXPECT_EQ(vd_.RasterisedCount(), 1);
  // Another x quarter, another y quarter, another scale: rasterised again.
  Draw(b, s, 15.5f, 20.5f);
  EXPECT_EQ(vd_.RasterisedCount(), 2);
  Draw(b, s, 15.25f, 20.5f, 0, 1);
  EXPECT_EQ(vd_.RasterisedCount(), 3);
  vd_.mScaleX = 5.0f;
  Draw(b, s, 15.25f, 20.5f);
  EXPECT_EQ(vd_.RasterisedCount(), 4);
}

TEST_F(VecDrawTest, OwnerTellsApartShapesAtTheSameAddress) {
  Shape s;
  s.Cmd(2).Op(1).Rect(0, 0, 4, 4).Cmd(8);
  Canvas c(20, 20);
  vd_.BeginPixels(5, 5, c.px.data(), c.w, c.h, c.w * 4);
  vd_.RenderCached(s.data(), 0, 0, 1, s.b.size());
  // Same address, new contents under another owner (a font freed and another loaded there).
  Shape t;
  t.Cmd(2).Op(1).Rect(0, 0, 8, 8).Cmd(8);
  std::memcpy(s.b.data(), t.b.data(), s.b.size());
  vd_.RenderCached(s.data(), 0, 0, 2, s.b.size());
  vd_.End();
  EXPECT_EQ(vd_.RasterisedCount(), 2);
  EXPECT_EQ(c.Alpha(11, 11), 255);
}

TEST_F(VecDrawTest, TargetModesWriteExactPixels) {
  // A solid square; colour red at alpha 0.5 (127) over the pixel b, g, r, a = 10, 20, 30, 200.
  Shape s;
  s.Cmd(2).Op(1).Rect(0, 0, 4, 4).Cmd(8);
  struct Case {
    uint8_t opaque, composite;
    uint8_t expect[4];
  };
  const Case cases[] = {
      {1, 0, {0, 0, 255, 127}},
      {0, 1, {6, 12, 117, 255}},
      {1, 1, {6, 12, 117, 255}},  // composite wins
      {0, 0, {5, 10, 142, 200}},
  };
  for (const Case& k : cases) {
    vd_.mSurfaceOpaque = k.opaque;
    vd_.mSurfaceComposite = k.composite;
    vd_.SetColor(1, TColor(1, 0, 0, 0.5f), 1.0f);
    Canvas c(10, 10, 0xC81E140Au);
    Draw(c, s, 2, 2);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(c.At(3, 3)[i], k.expect[i]) << int(k.opaque) << int(k.composite) << " ch" << i;
    EXPECT_EQ(std::memcmp(c.At(0, 0), "\x0a\x14\x1e\xc8", 4), 0);
  }
}

TEST_F(VecDrawTest, CompositeSkipsTransparentSpansAndGoesOn) {
  vd_.mSurfaceOpaque = 0;
  vd_.mSurfaceComposite = 1;
  Shape s;
  s.Cmd(2).Op(1).Rect(0, 0, 4, 4).Cmd(8);
  Shape t;
  t.Cmd(2).Op(1).Rect(0, 0, 4, 4).Cmd(8);
  Canvas c(20, 10, 0);
  vd_.BeginPixels(2, 2, c.px.data(), c.w, c.h, c.w * 4);
  vd_.SetColor(1, TColor(1, 1, 1, 0), 1.0f);
  vd_.RenderCached(s.data(), 0, 0, 0, s.b.size());
  vd_.SetColor(1, TColor(0, 0, 1, 1), 1.0f);
  vd_.RenderCached(t.data(), 32, 0, 0, t.b.size());  // same batch, 8 pixels on
  vd_.End();
  // Alpha 0 over alpha 0 would divide by zero: skipped, the pixel unchanged.
  EXPECT_EQ(std::memcmp(c.At(3, 3), "\0\0\0\0", 4), 0);
  EXPECT_EQ(c.At(11, 3)[0], 255);
  EXPECT_EQ(c.At(11, 3)[3], 255);
}

TEST_F(VecDrawTest, ClipsSpansToTheTarget) {
  Shape s;
  s.Cmd(2).Op(1).Rect(-30, -30, 30, 30).Cmd(8);
  Canvas c(8, 8);
  Draw(c, s, 4, 4);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(c.Alpha(x, y), 255);
}

TEST_F(VecDrawTest, ReadsShapeCommandsSafely) {
  Shape good;
  good.Cmd(1).Cmd(2).Op(1).Cmd(3).Op(0).Cmd(7).Op(1).Op(2).Op(3).Cmd(4).Pt(0, 0).Cmd(6).Pt(1, 1)
      .Pt(2, 0).Cmd(8);
  EXPECT_EQ(vecdraw::ShapeLength(good.data(), good.b.size()), good.b.size());
  EXPECT_EQ(vecdraw::ShapeLength(good.data(), good.b.size() - 1), 0u);  // no end
  const uint8_t unknown[] = {4, 0, 0, 0, 0, 9, 8};
  EXPECT_EQ(vecdraw::ShapeLength(unknown, sizeof unknown), 0u);
  const uint8_t cut[] = {5, 0, 0};
  EXPECT_EQ(vecdraw::ShapeLength(cut, sizeof cut), 0u);
  // Drawing stops at an unknown byte or the end of the bytes, drawing what was read.
  Canvas c(10, 10);
  Shape s;
  s.Cmd(2).Op(1).Rect(0, 0, 4, 4).Cmd(9).Cmd(5);
  Draw(c, s, 2, 2);
  EXPECT_EQ(c.Alpha(3, 3), 255);
  vd_.BeginPixels(0, 0, c.px.data(), c.w, c.h, c.w * 4);
  vd_.RenderCached(cut, 0, 0, 0, sizeof cut);
  vd_.End();
}

TEST_F(VecDrawTest, ManySegmentsGrowTheEdgePool) {
  Shape s;
  s.Cmd(2).Op(1);
  for (int i = 0; i < 600; ++i) s.Rect(i % 30, i / 30, i % 30 + 0.5f, i / 30 + 0.5f);
  s.Cmd(8);
  Canvas c(40, 30);
  Draw(c, s, 0, 0);
  EXPECT_GT(c.Alpha(0, 0), 0);
  EXPECT_GT(c.Alpha(29, 19), 0);
}

}  // namespace
