/*
 * Stands in for the display behind the texture code, so that a test can take the device away,
 * change the colour depth and count the errors reported. SetUp installs the fake display and
 * TearDown withdraws it; a test that needs a working device or a back buffer calls OpenDevice
 * first. The remaining helpers write pattern images into the working folder and read single
 * surface pixels back for comparison.
 */
#pragma once
// Texture tests on the fake display device: a texture display the test controls (depth,
// square-only, a lost device), an asset manager and the file layer's working folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/assets/assetmanager.h"
#include "core/gfx/device/dxtexturedata.h"
#include "core/files/file_test_fixture.h"
#include "core/gfx/image_test_util.h"
#include "core/gfx/texture.h"
#include "platform/gfx/fake_device.h"

class FakeTextureDisplay : public ITextureDisplay {
 public:
  gfx::IDisplayDevice* Device() override { return available ? device : nullptr; }
  int DisplayDepth() override { return depth; }
  bool SquareTexturesOnly() override {
    // Without an open device there are no caps to read, so the answer is then false.
    return device && device->HasDevice() && device->GetCaps().squareTexturesOnly;
  }
  bool IsReady() override { return available; }
  void OutOfVideoMemory() override { ++outOfMemory; }
  void FlagDxBroken() override { ++broken; }
  void FlagDxBrokenThrottled() override { ++broken; }
  gfx::SurfacePtr BackBuffer() override { return back; }
  bool ViewportScale(float* s) override {
    *s = scale;
    return scale != 1.0f;
  }

  gfx::FakeDisplayDevice* device = nullptr;
  gfx::SurfacePtr back;
  bool available = true;
  int depth = 32;
  float scale = 1.0f;
  int broken = 0, outOfMemory = 0;
};

class TextureTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    ForgetAlphaTextureFormat();
    display_.device = &device_;
    SetTextureDisplayForTesting(&display_);
  }
  void TearDown() override {
    // The pointer is withdrawn while display_ still exists; it is destroyed later, with the
    // fixture.
    SetTextureDisplayForTesting(nullptr);
    ForgetAlphaTextureFormat();
    FileLayerTest::TearDown();
  }
  // Opens the fake windowed on a desktop of the depth, with a square-only device when asked.
  void OpenDevice(int depth = 32, bool squareOnly = false) {
    gfx::DesktopInfo desk;
    desk.bitsPerPixel = depth;
    device_.SetDesktop(desk);
    // A failed ASSERT leaves just this helper, so the calling test runs on unless it checks
    // HasFatalFailure.
    ASSERT_EQ(device_.Open(nullptr), gfx::Result::Ok);
    std::vector<gfx::DeviceDesc> devices = device_.EnumDevices();
    ASSERT_FALSE(devices.empty());
    // The edited list must be handed back before CreateDevice, which takes the first entry of it.
    for (gfx::DeviceDesc& d : devices) d.squareTexturesOnly = squareOnly;
    device_.SetDevices(devices);
    ASSERT_EQ(device_.SetCooperativeLevel(gfx::CooperativeLevel::Normal, false), gfx::Result::Ok);
    gfx::SurfaceDesc bd;
    bd.width = 256;
    bd.height = 256;
    bd.caps = gfx::kCapsOffscreenPlain | gfx::kCaps3dDevice;
    ASSERT_EQ(device_.CreateSurface(bd, &display_.back), gfx::Result::Ok);
    ASSERT_EQ(device_.CreateDevice(device_.EnumDevices()[0].guid, display_.back), gfx::Result::Ok);
    display_.depth = depth;
  }

  std::string Path(const std::string& name) { return root_ + "/" + name; }
  static str Engine(const std::string& name) { return str(("::" + name).c_str()); }
  // An RGBA PNG of the test pattern, or an RGB one (no alpha channel).
  void PutPng(const std::string& name, int w, int h, bool alpha = true) {
    std::vector<uint8_t> rgba = imgtest::PatternRgba(w, h, alpha);
    if (alpha) {
      ASSERT_TRUE(imgtest::WriteRgbaPng(Path(name), w, h, rgba));
      return;
    }
    std::vector<uint8_t> rgb;
    // Dropping the byte at index 3, 7, 11 and so on turns R, G, B, A into R, G, B.
    for (size_t i = 0; i < rgba.size(); ++i)
      if (i % 4 != 3) rgb.push_back(rgba[i]);
    ASSERT_TRUE(imgtest::WritePngFile(Path(name), w, h, PNG_COLOR_TYPE_RGB, 8, rgb));
  }

  // One ARGB pixel of a texture's surface.
  static uint32_t SurfacePixel(TTexture* t, int x, int y) { return Pixel(t->GetSurface(), x, y); }
  static uint32_t Pixel(gfx::IDeviceSurface* s, int x, int y) {
    // A missing surface or a failed lock yields this marker colour, so the test's comparison fails
    // instead of crashing.
    if (!s) return 0xDEADBEEF;
    gfx::LockedRect lr;
    // Locking a one-pixel rectangle makes lr.bits point at that pixel, so no pitch is needed.
    gfx::Rect r{x, y, x + 1, y + 1};
    if (gfx::Failed(s->Lock(&r, &lr))) return 0xDEADBEEF;
    uint32_t p = gfx::UnpackArgb(s->Format(), gfx::ReadPixel(lr.bits, s->Format().BytesPerPixel()));
    s->Unlock();
    return p;
  }

  // Destruction runs in reverse order: the manager goes first, then the back buffer reference in
  // display_, while device_ still exists.
  gfx::FakeDisplayDevice device_;
  FakeTextureDisplay display_;
  TAssetManager manager_;
};
