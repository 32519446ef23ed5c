/*
 * Checks pixel packing, the format converter and MemorySurface's fills and copies against results
 * worked out per pixel, along with a projection matrix and small lookup functions. PackArgb and
 * UnpackArgb are tested first against written-out values, and the later pixel tests then use them
 * to compute what they expect. An error in those two can therefore show up in several tests at
 * once.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx/d3dx.h"
#include "platform/gfx/device.h"
#include "platform/gfx/memory_surface.h"

namespace gfx {
namespace {

TEST(PixelFormatTest, PackAndUnpackThroughMasks) {
  // Each case packs argb and then unpacks the packed value, so lost precision shows. For
  // 0xFFFF8040 in R5G6B5 the channels become 31, 32 and 8, packed as 0xF800 + 0x0400 + 0x0008 =
  // 0xFC08; on the way back green 32 of 63 becomes 0x82. Formats without alpha come back opaque.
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
  // The mask 0x07E0 has six set bits starting at bit 5. A zero mask, which a format has for a
  // channel it lacks, must give shift 0 although there is no set bit to find.
  EXPECT_EQ(MaskBits(0x07E0), 6);
  EXPECT_EQ(MaskShift(0x07E0), 5);
  EXPECT_EQ(MaskShift(0), 0);
}

// Every pair of different formats converts each pixel as unpacking to ARGB and packing again
// does, whichever way the converter takes; pixels carry bits outside the format's channels too.
TEST(PixelFormatTest, ConvertersMatchUnpackingAndPackingAgain) {
  constexpr PixelFormat kA8B8G8R8{32, 0x0000FF, 0x00FF00, 0xFF0000, 0xFF000000};
  constexpr PixelFormat kR8G8B8A8{32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF};
  // Alpha takes just the top four bits here, so bits 24 to 27 belong to no channel and must not
  // leak into the result.
  constexpr PixelFormat kA4R8G8B8{32, 0xFF0000, 0x00FF00, 0x0000FF, 0xF0000000};
  // Ten-bit channels do not line up with bytes, so this conversion cannot be a mere reordering of
  // bytes.
  constexpr PixelFormat kR10G10B10{32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0};
  struct Case { const char* name; PixelFormat from, to; } cases[] = {
      {"A8R8G8B8 to X8R8G8B8", formats::kA8R8G8B8, formats::kX8R8G8B8},
      {"X8R8G8B8 to A8R8G8B8", formats::kX8R8G8B8, formats::kA8R8G8B8},
      {"X8R8G8B8 to itself", formats::kX8R8G8B8, formats::kX8R8G8B8},
      {"A8R8G8B8 to itself", formats::kA8R8G8B8, formats::kA8R8G8B8},
      {"A8R8G8B8 to A8B8G8R8", formats::kA8R8G8B8, kA8B8G8R8},
      {"A8R8G8B8 to R8G8B8A8", formats::kA8R8G8B8, kR8G8B8A8},
      {"R8G8B8A8 to A8R8G8B8", kR8G8B8A8, formats::kA8R8G8B8},
      {"A4R8G8B8 to A8R8G8B8", kA4R8G8B8, formats::kA8R8G8B8},
      {"A8R8G8B8 to A4R8G8B8", formats::kA8R8G8B8, kA4R8G8B8},
      {"X8R8G8B8 to R10G10B10", formats::kX8R8G8B8, kR10G10B10},
      {"A8R8G8B8 to R5G6B5", formats::kA8R8G8B8, formats::kR5G6B5},
      {"R5G6B5 to X8R8G8B8", formats::kR5G6B5, formats::kX8R8G8B8},
      {"A4R4G4B4 to A8R8G8B8", formats::kA4R4G4B4, formats::kA8R8G8B8},
      {"A1R5G5B5 to A4R4G4B4", formats::kA1R5G5B5, formats::kA4R4G4B4},
      {"R8G8B8 to A8R8G8B8", formats::kR8G8B8, formats::kA8R8G8B8},
      {"A8R8G8B8 to R8G8B8", formats::kA8R8G8B8, formats::kR8G8B8},
  };
  std::vector<uint32_t> pixels = {0, 0xFFFFFFFFu, 0x80000000u, 0x00FFFFFFu, 0x12345678u, 0x7F01FE80u};
  // A fixed start value and 32-bit wraparound give the same 200 pixels on each run, on top of the
  // six written out above.
  for (uint32_t v = 0x9E3779B9u, i = 0; i < 200; ++i) pixels.push_back(v = v * 1664525u + 1013904223u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PixelConverter convert(c.from, c.to);
    const int sb = c.from.BytesPerPixel(), db = c.to.BytesPerPixel();
    // Shifting a 32-bit value by 32 is undefined, so 32-bit formats get their full mask directly;
    // 16 bits give 0xFFFF.
    const uint32_t fromBits = c.from.bits >= 32 ? 0xFFFFFFFFu : (1u << c.from.bits) - 1;
    std::vector<uint8_t> in(pixels.size() * sb), out(pixels.size() * db);
    for (size_t i = 0; i < pixels.size(); ++i) WritePixel(in.data() + i * sb, sb, pixels[i]);
    convert.ConvertRow(in.data(), out.data(), static_cast<int>(pixels.size()));
    for (size_t i = 0; i < pixels.size(); ++i) {
      const uint32_t p = pixels[i] & fromBits;
      // A format to itself copies the bits, as the copies always did.
      const uint32_t want = c.from == c.to ? p : PackArgb(c.to, UnpackArgb(c.from, p));
      // The single-pixel path and the row path are held to one expected value, so they cannot
      // drift apart.
      ASSERT_EQ(convert.Convert(p), want) << std::hex << p;
      ASSERT_EQ(ReadPixel(out.data() + i * db, db), want) << std::hex << p;
    }
  }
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
  // Alpha 0x80 keeps its top four bits, 8, and widens to 0x88. With 4 columns stretched to 8,
  // target column 3 reads source column 3 * 4 / 8 = 1, still red, and column 4 reads column 2,
  // green.
  EXPECT_EQ(dst.ArgbAt(0, 0), 0x88FF0000u);
  EXPECT_EQ(dst.ArgbAt(3, 3), 0x88FF0000u);
  EXPECT_EQ(dst.ArgbAt(4, 0), 0xFF00FF00u);
  // Out-of-bounds rectangles are refused, a locked surface is busy.
  Rect bad{6, 0, 10, 2};
  // The source is 4 wide, so the target would end at column 10 of a surface 8 wide.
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
  // With sameSurface the source is also the target and the two rectangles overlap, so a copy that
  // read pixels it had already overwritten would be caught.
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
      {"32 to 32 without alpha, same width", formats::kA8R8G8B8, formats::kX8R8G8B8, {0, 1, 6, 5}, {1, 0, 7, 4}, false},
      {"32 to 32 with alpha, stretched", formats::kX8R8G8B8, formats::kA8R8G8B8, {1, 0, 4, 3}, {0, 1, 8, 6}, false},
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
    // The source is read back before the Blt, because the one-surface case overwrites part of it.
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
          // Rounds down as SoftwareCopy does: in the shrunk case target x 5 reads column 0 + (5 -
          // 3) * 8 / 3 = 5.
          int sx = c.srcRect.left + (x - c.dstRect.left) * c.srcRect.Width() / dw;
          int sy = c.srcRect.top + (y - c.dstRect.top) * c.srcRect.Height() / dh;
          want = UnpackArgb(c.to, PackArgb(c.to, before[sy * d.width + sx]));
        } else {
          // Pixels outside the target must be untouched: the old ones within one surface,
          // otherwise the zeros a new surface starts with, which read as opaque black in a format
          // without alpha.
          want = c.sameSurface ? before[y * d.width + x] : UnpackArgb(c.to, 0);
        }
        ASSERT_EQ(dst.ArgbAt(x, y), want) << "at " << x << "," << y;
      }
    }
  }
}

TEST(PixelFormatTest, ColorFillFillsOnlyItsRectangle) {
  // These formats take 2, 3 or 4 bytes per pixel, so each of ColorFill's three loops runs.
  for (PixelFormat f : {formats::kR5G6B5, formats::kR8G8B8, formats::kA8R8G8B8, formats::kX8R8G8B8,
                        formats::kA4R4G4B4}) {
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
  // Bottom 60 is greater than top 10, so y grows downwards as on a screen: (10, 10) must land at
  // the upper left of clip space, (-1, 1), and (110, 60) at the lower right, (1, -1). Depth runs
  // from 0 at the near plane to 1 at the far one.
  Matrix m = d3dx::MatrixOrthoOffCenterLH(10, 110, 60, 10, 0.1f, 1000.0f);
  // Multiplies the point as a row vector, with row 3 as the translation; w is left out, as an
  // orthographic projection keeps it at 1.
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
  // Kind 7 has no format of its own and falls back to Unlit.
  EXPECT_EQ(VertexFormatForKind(7), VertexFormat::Unlit);
  EXPECT_EQ(Code(Result::OutOfVideoMemory), 0x8876017Cu);
  EXPECT_EQ(Code(Result::SceneEndFailed), 0x887602FBu);
  EXPECT_STREQ(ResultName(Result::SurfaceLost), "DDERR_SURFACELOST");
  EXPECT_TRUE(Failed(Result::WasStillDrawing));
  // False is a result that is not a failure, so Failed differs from a comparison with Ok.
  EXPECT_FALSE(Failed(Result::False));
}

}  // namespace
}  // namespace gfx
