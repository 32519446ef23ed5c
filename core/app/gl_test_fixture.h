#pragma once
// Pixel tests on the GL device (software renderer): a fixture that answers message boxes and
// runs a body inside the platform with a windowed display mode set, and a back-buffer reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <png.h>

#include "core/gfx/device/renderer.h"
#include "core/gfx/image_test_util.h"
#include "core/app/test_platform.h"
#include "platform/platform.h"

namespace tbtest {

// The ARGB value of one pixel of the surface; 0xDEADBEEF when it cannot be locked.
inline uint32_t PixelAt(gfx::IDeviceSurface* s, int x, int y) {
  gfx::LockedRect lr;
  gfx::Rect rect{x, y, x + 1, y + 1};
  if (gfx::Failed(s->Lock(&rect, &lr))) return 0xDEADBEEF;
  uint32_t p = gfx::UnpackArgb(s->Format(), gfx::ReadPixel(lr.bits, s->Format().BytesPerPixel()));
  s->Unlock();
  return p;
}

// The RGB value of one pixel of the renderer's back buffer.
inline uint32_t BackPixel(TRenderer* r, int x, int y) {
  return PixelAt(r->GetContext()->GetBackBuffer().get(), x, y) & 0xFFFFFF;
}

// The top-left w x h of the renderer's back buffer as RGB rows (empty when it cannot be locked).
inline std::vector<uint8_t> BackBufferRgb(TRenderer* r, int w, int h) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w * h * 3));
  gfx::IDeviceSurface* s = r->GetContext()->GetBackBuffer().get();
  gfx::LockedRect lr;
  gfx::Rect rect{0, 0, w, h};
  if (gfx::Failed(s->Lock(&rect, &lr))) return {};
  int bpp = s->Format().BytesPerPixel();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = static_cast<const uint8_t*>(lr.bits) + y * lr.pitch + x * bpp;
      uint32_t c = gfx::UnpackArgb(s->Format(), gfx::ReadPixel(p, bpp));
      uint8_t* o = &rgb[static_cast<size_t>((y * w + x) * 3)];
      o[0] = (c >> 16) & 0xFF;
      o[1] = (c >> 8) & 0xFF;
      o[2] = c & 0xFF;
    }
  s->Unlock();
  return rgb;
}

// A reference image as RGB rows; empty when it is missing or not w x h.
inline std::vector<uint8_t> ReadReferenceRgb(const std::string& path, int w, int h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  bool ok = image.width == static_cast<png_uint_32>(w) && image.height == static_cast<png_uint_32>(h) &&
            png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
  png_image_free(&image);
  return ok ? rgb : std::vector<uint8_t>();
}

// A pixel test's reference: with the environment variable writeVar set, got is written as the
// new reference and the answer is true (the test then skips); otherwise want gets the
// reference's RGB rows (empty when it is missing or of another size).
inline bool RewriteReference(const char* writeVar, const std::string& path, int w, int h,
                             const std::vector<uint8_t>& got, std::vector<uint8_t>* want) {
  if (std::getenv(writeVar)) {
    if (!imgtest::WritePngFile(path, w, h, PNG_COLOR_TYPE_RGB, 8, got)) ADD_FAILURE() << "cannot write " << path;
    return true;
  }
  *want = ReadReferenceRgb(path, w, h);
  return false;
}

// How many pixels of two RGB images of one size differ by more than tolerance in a channel.
inline int PixelsDiffering(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance = 12) {
  int off = 0;
  for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3) {
    int d = std::max({std::abs(a[i] - b[i]), std::abs(a[i + 1] - b[i + 1]), std::abs(a[i + 2] - b[i + 2])});
    if (d > tolerance) ++off;
  }
  return off;
}

// Whether pixel (x, y) of a w-wide RGB image is within tolerance of rgb in every channel.
inline bool RgbNear(const std::vector<uint8_t>& image, int w, int x, int y, uint32_t rgb, int tolerance = 8) {
  const uint8_t* p = &image[static_cast<size_t>((y * w + x) * 3)];
  for (int k = 0; k < 3; ++k) {
    const int want = static_cast<int>((rgb >> (16 - 8 * k)) & 0xFF);
    if (std::abs(p[k] - want) > tolerance) return false;
  }
  return true;
}

class GlDisplayFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetMessageBoxHandler(
        [](const std::string&, const std::string&, unsigned) { return platform::kIdOk; });
  }
  void TearDown() override { platform::SetMessageBoxHandler(nullptr); }

  // Runs body(platform, renderer) with a usable windowed display of w x h.
  template <class F>
  static void RunWithDisplay(int w, int h, F body, const std::string& commandLine = "") {
    RunInPlatform(commandLine, [&](TPlatform* p) {
      p->SetDisplay(w, h, false);
      TRenderer* r = GetDisplayRenderer();
      ASSERT_NE(r, nullptr);
      ASSERT_TRUE(r->IsDisplayUsable());
      body(p, r);
    });
  }
};

}  // namespace tbtest
