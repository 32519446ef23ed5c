#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx/d3dx.h"
#include "platform/gfx/device.h"
#include "platform/gfx/memory_surface.h"

namespace gfx {
namespace {

TEST(PixelFormatTest, PackAndUnpackThroughMasks) {
  struct Case { const char* name; PixelFormat f; uint32_t argb, packed, unpacked; } cases[] = {
      {"R5G6B5 keeps top bits", formats::kR5G6B5, 0xFFFF8040, 0xFC08, 0xFFFF8242},
      {"R5G6B5 white", formats::kR5G6B5, 0x00FFFFFF, 0xFFFF, 0xFFFFFFFF},
      {"A4R4G4B4", formats::kA4R4G4B4, 0x80FF8010, 0x8F81, 0x88FF8811},
      {"A1R5G5B5 alpha bit", formats::kA1R5G5B5, 0x80FF0000, 0xFC00, 0xFFFF0000},
      {"X8R8G8B8 drops alpha", formats::kX8R8G8B8, 0x12345678, 0x00345678, 0xFF345678},
      {"A8R8G8B8 exact", formats::kA8R8G8B8, 0x12345678, 0x12345678, 0x12345678},
      {"R8G8B8", formats::kR8G8B8, 0xFFABCDEF, 0xABCDEF, 0xFFABCDEF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PackArgb(c.f, c.argb), c.packed);
    EXPECT_EQ(UnpackArgb(c.f, c.packed), c.unpacked);
  }
  EXPECT_EQ(MaskBits(0x07E0), 6);
  EXPECT_EQ(MaskShift(0x07E0), 5);
  EXPECT_EQ(MaskShift(0), 0);
}

TEST(PixelFormatTest, MemorySurfaceCopiesConvertAndStretch) {
  SurfaceDesc d;
  d.width = 4;
  d.height = 2;
  d.format = formats::kA8R8G8B8;
  MemorySurface src(d);
  ASSERT_EQ(src.ColorFill(nullptr, 0xFF00FF00), Result::Ok);
  Rect left{0, 0, 2, 2};
  ASSERT_EQ(src.ColorFill(&left, 0x80FF0000), Result::Ok);
  d.width = 8;
  d.height = 4;
  d.format = formats::kA4R4G4B4;
  MemorySurface dst(d);
  EXPECT_EQ(dst.Pitch(), 16);
  ASSERT_EQ(dst.Blt(nullptr, &src, nullptr, BltFilter::Point), Result::Ok);
  EXPECT_EQ(dst.ArgbAt(0, 0), 0x88FF0000u);
  EXPECT_EQ(dst.ArgbAt(3, 3), 0x88FF0000u);
  EXPECT_EQ(dst.ArgbAt(4, 0), 0xFF00FF00u);
  // Out-of-bounds rectangles are refused, a locked surface is busy.
  Rect bad{6, 0, 10, 2};
  EXPECT_EQ(dst.BltFast(6, 0, &src, nullptr), Result::InvalidArg);
  EXPECT_EQ(dst.ColorFill(&bad, 0), Result::InvalidArg);
  LockedRect lr;
  ASSERT_EQ(dst.Lock(nullptr, &lr), Result::Ok);
  EXPECT_EQ(dst.Lock(nullptr, &lr), Result::SurfaceBusy);
  EXPECT_EQ(dst.Blt(nullptr, &src, nullptr, BltFilter::Point), Result::SurfaceBusy);
  EXPECT_EQ(dst.Unlock(), Result::Ok);
  EXPECT_EQ(dst.Unlock(), Result::NotLocked);
}

// Every way of copying (same format or not, same width or stretched, within one surface) into
// a rectangle off the origin gives each pixel what the one-colour conversion gives it.
TEST(PixelFormatTest, CopiesMatchThePerPixelConversion) {
  struct Case {
    const char* name;
    PixelFormat from, to;
    Rect srcRect, dstRect;
    bool sameSurface;
  } cases[] = {
      {"32 to 16, same width", formats::kA8R8G8B8, formats::kR5G6B5, {1, 1, 6, 4}, {2, 3, 7, 6}, false},
      {"16 to 32, stretched", formats::kA4R4G4B4, formats::kA8R8G8B8, {0, 0, 3, 2}, {1, 0, 8, 5}, false},
      {"24 to 16, shrunk", formats::kR8G8B8, formats::kA1R5G5B5, {0, 0, 8, 6}, {3, 2, 6, 4}, false},
      {"same format, stretched", formats::kR8G8B8, formats::kR8G8B8, {2, 1, 4, 3}, {0, 0, 7, 5}, false},
      {"same format, same size", formats::kR5G6B5, formats::kR5G6B5, {0, 0, 5, 5}, {3, 1, 8, 6}, false},
      {"within one surface", formats::kA8R8G8B8, formats::kA8R8G8B8, {0, 0, 5, 4}, {2, 1, 7, 5}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SurfaceDesc d;
    d.width = 8;
    d.height = 6;
    d.format = c.from;
    MemorySurface src(d);
    LockedRect lr;
    ASSERT_EQ(src.Lock(nullptr, &lr), Result::Ok);
    const int sb = c.from.BytesPerPixel();
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x)
        WritePixel(lr.bits + y * lr.pitch + x * sb, sb, PackArgb(c.from, 0x9F000000u + x * 0x231F07u + y * 0x0B3D51u));
    ASSERT_EQ(src.Unlock(), Result::Ok);
    std::vector<uint32_t> before;
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x) before.push_back(src.ArgbAt(x, y));
    d.format = c.to;
    MemorySurface other(d);
    MemorySurface& dst = c.sameSurface ? src : other;
    ASSERT_EQ(dst.Blt(&c.dstRect, &src, &c.srcRect, BltFilter::Point), Result::Ok);
    const int dw = c.dstRect.Width(), dh = c.dstRect.Height();
    for (int y = 0; y < d.height; ++y) {
      for (int x = 0; x < d.width; ++x) {
        const bool inside = x >= c.dstRect.left && x < c.dstRect.right && y >= c.dstRect.top && y < c.dstRect.bottom;
        uint32_t want;
        if (inside) {
          int sx = c.srcRect.left + (x - c.dstRect.left) * c.srcRect.Width() / dw;
          int sy = c.srcRect.top + (y - c.dstRect.top) * c.srcRect.Height() / dh;
          want = UnpackArgb(c.to, PackArgb(c.to, before[sy * d.width + sx]));
        } else {
          want = c.sameSurface ? before[y * d.width + x] : UnpackArgb(c.to, 0);
        }
        ASSERT_EQ(dst.ArgbAt(x, y), want) << "at " << x << "," << y;
      }
    }
  }
}

TEST(PixelFormatTest, ColorFillFillsOnlyItsRectangle) {
  for (PixelFormat f : {formats::kR5G6B5, formats::kR8G8B8, formats::kA8R8G8B8}) {
    SCOPED_TRACE(f.bits);
    SurfaceDesc d;
    d.width = 7;
    d.height = 5;
    d.format = f;
    MemorySurface s(d);
    const uint32_t value = PackArgb(f, 0xFF3366CC);
    Rect r{2, 1, 6, 4};
    ASSERT_EQ(s.ColorFill(&r, value), Result::Ok);
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x) {
        const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        ASSERT_EQ(s.ArgbAt(x, y), UnpackArgb(f, inside ? value : 0)) << "at " << x << "," << y;
      }
  }
}

TEST(PixelFormatTest, OrthoOffCenterMapsCornersToClipSpace) {
  Matrix m = d3dx::MatrixOrthoOffCenterLH(10, 110, 60, 10, 0.1f, 1000.0f);
  auto map = [&](float x, float y, float z, float out[3]) {
    for (int c = 0; c < 3; ++c)
      out[c] = x * m.at(0, c) + y * m.at(1, c) + z * m.at(2, c) + m.at(3, c);
  };
  float p[3];
  map(10, 10, 0.1f, p);
  EXPECT_FLOAT_EQ(p[0], -1);
  EXPECT_FLOAT_EQ(p[1], 1);
  EXPECT_NEAR(p[2], 0, 1e-6);
  map(110, 60, 1000, p);
  EXPECT_FLOAT_EQ(p[0], 1);
  EXPECT_FLOAT_EQ(p[1], -1);
  EXPECT_NEAR(p[2], 1, 1e-6);
}

TEST(PixelFormatTest, VertexKindsAndResultNames) {
  EXPECT_EQ(VertexFormatForKind(0), VertexFormat::Unlit);
  EXPECT_EQ(VertexFormatForKind(1), VertexFormat::Lit);
  EXPECT_EQ(VertexFormatForKind(2), VertexFormat::Lit);
  EXPECT_EQ(VertexFormatForKind(3), VertexFormat::Transformed);
  EXPECT_EQ(VertexFormatForKind(7), VertexFormat::Unlit);
  EXPECT_EQ(Code(Result::OutOfVideoMemory), 0x8876017Cu);
  EXPECT_EQ(Code(Result::SceneEndFailed), 0x887602FBu);
  EXPECT_STREQ(ResultName(Result::SurfaceLost), "DDERR_SURFACELOST");
  EXPECT_TRUE(Failed(Result::WasStillDrawing));
  EXPECT_FALSE(Failed(Result::False));
}

}  // namespace
}  // namespace gfx
