#pragma once
// Pixel tests on the GL device (software renderer): a fixture that answers message boxes and
// runs a body inside the platform with a windowed display mode set, and a back-buffer reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/gfx/device/renderer.h"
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
