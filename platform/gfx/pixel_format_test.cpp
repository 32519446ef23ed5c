#include <gtest/gtest.h>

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
