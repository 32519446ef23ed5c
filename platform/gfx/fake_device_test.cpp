/*
 * Tests the recording, configurable display device on its own, so that tests built on it can rely
 * on its answers. Each test configures the device, opens it directly or through one of two fixture
 * helpers, makes calls as a renderer would, and compares result codes, recorded call texts and
 * pixels read back by locking surfaces. The helpers keep the order the calls depend on: open,
 * cooperative level, display mode if full screen, surfaces, then the 3D device on the back buffer.
 * Settings that shape the set-up, such as device types or texture formats, are therefore made
 * before a helper runs. Two tests also pass the device to the texture helper in d3dx, to check
 * that it follows the configured limits.
 */
#include "platform/gfx/fake_device.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/gfx/d3dx.h"

namespace gfx {
namespace {

// A fake opened for a windowed display with a back buffer and a device.
class FakeDeviceTest : public ::testing::Test {
 protected:
  // Builds the windowed arrangement: a primary surface and a separate off-screen back buffer of
  // the given size that the device renders to. It returns void because the ASSERT macros leave a
  // function with a plain return.
  void OpenWindowed(int w = 640, int h = 480) {
    ASSERT_EQ(dev_.Open(nullptr), Result::Ok);
    ASSERT_EQ(dev_.SetCooperativeLevel(CooperativeLevel::Normal, false), Result::Ok);
    SurfaceDesc pd;
    // No size or format is given for the primary; it takes both from the desktop.
    pd.caps = kCapsPrimary;
    ASSERT_EQ(dev_.CreateSurface(pd, &primary_), Result::Ok);
    SurfaceDesc bd;
    bd.width = w;
    bd.height = h;
    bd.caps = kCapsOffscreenPlain | kCaps3dDevice;
    ASSERT_EQ(dev_.CreateSurface(bd, &back_), Result::Ok);
    // Takes the first device type offered, so a test that calls SetDevices must do so beforehand
    // and leave at least one entry.
    ASSERT_EQ(dev_.CreateDevice(dev_.EnumDevices()[0].guid, back_), Result::Ok);
  }
  // Builds the full-screen arrangement, where the back buffer belongs to the primary's flip chain
  // and is not created on its own. The mode must be among the offered ones, by default 640x480,
  // 800x600 or 1024x768 at 16 or 32 bits.
  void OpenFullScreen(int w, int h, int bpp) {
    ASSERT_EQ(dev_.Open(nullptr), Result::Ok);
    // Exclusive level has to come first; without it SetDisplayMode answers NoExclusiveMode.
    ASSERT_EQ(dev_.SetCooperativeLevel(CooperativeLevel::ExclusiveFullScreen, false), Result::Ok);
    ASSERT_EQ(dev_.SetDisplayMode(w, h, bpp), Result::Ok);
    SurfaceDesc pd;
    pd.caps = kCapsPrimary | kCapsFlip | kCapsComplex | kCaps3dDevice;
    pd.backBufferCount = 1;
    ASSERT_EQ(dev_.CreateSurface(pd, &primary_), Result::Ok);
    // The chain was asked for one back buffer, and this fetches it. Flipping goes through
    // primary_, while drawing and filling go to back_.
    back_ = primary_->GetAttachedBackBuffer();
    ASSERT_NE(back_, nullptr);
    ASSERT_EQ(dev_.CreateDevice(dev_.EnumDevices()[0].guid, back_), Result::Ok);
  }

  // Declared before the surfaces, so it is destroyed after them: members go in reverse order, and
  // the surfaces are released while the device still exists. Each test gets a new fixture and so
  // starts with default settings and an empty record.
  FakeDisplayDevice dev_;
  SurfacePtr primary_, back_;
};

// Every call that the set-up and restore code branches on answers an injected failure once,
// then works again.
TEST_F(FakeDeviceTest, InjectedFailuresShowInTheCallsResults) {
  OpenWindowed();
  SurfacePtr tex;
  SurfaceDesc td;
  td.width = td.height = 8;
  td.format = formats::kA8R8G8B8;
  td.caps = kCapsTexture;
  ASSERT_EQ(dev_.CreateSurface(td, &tex), Result::Ok);
  LockedRect lr;
  // One row per call: the bare name that fault injection takes, the result to inject, and a
  // function that makes the call and returns its result. The functions run five times each, so
  // they have to leave the device ready for the next run.
  struct Case {
    const char* call;
    Result fault;
    std::function<Result()> run;
  };
  const Case cases[] = {
      {"BeginScene", Result::SurfaceLost, [&] {
         Result r = dev_.BeginScene();
         // Ends the scene only if it began, so that no scene stays open for the next run or the
         // next row.
         if (Succeeded(r)) dev_.EndScene();
         return r;
       }},
      {"EndScene", Result::SceneEndFailed, [&] {
         // This result is dropped on purpose; the row compares only what EndScene answers.
         dev_.BeginScene();
         return dev_.EndScene();
       }},
      {"SetCooperativeLevel", Result::ExclusiveModeAlreadySet,
       [&] { return dev_.SetCooperativeLevel(CooperativeLevel::Normal, false); }},
      {"TestCooperativeLevel", Result::WrongMode, [&] { return dev_.TestCooperativeLevel(); }},
      {"RestoreAllSurfaces", Result::WrongMode, [&] { return dev_.RestoreAllSurfaces(); }},
      {"CreateSurface", Result::OutOfVideoMemory, [&] {
         // The surface is local, so repeated runs release it and do not use up video memory.
         SurfacePtr s;
         return dev_.CreateSurface(td, &s);
       }},
      {"CreateDevice", Result::SurfaceNotInVidMem,
       [&] { return dev_.CreateDevice(dev_.EnumDevices()[0].guid, back_); }},
      {"SetViewport", Result::InvalidArg,
       [&] { return dev_.SetViewport(Viewport{0, 0, 10, 10, 0, 1}); }},
      {"SetRenderTarget", Result::CurrentlyNotAvail, [&] { return dev_.SetRenderTarget(back_); }},
      {"DrawPrimitive", Result::OutOfVideoMemory, [&] {
         LitVertex v[3] = {};
         dev_.BeginScene();
         Result r = dev_.DrawPrimitive(Primitive::TriangleList, VertexFormat::Lit, v, 3);
         // The scene is closed whether or not the draw failed, and the draw's own result is what
         // gets returned.
         dev_.EndScene();
         return r;
       }},
      {"Lock", Result::SurfaceLost, [&] {
         Result r = tex->Lock(nullptr, &lr);
         // A surface is unlocked only after a lock that succeeded; an injected failure leaves
         // nothing to unlock.
         if (Succeeded(r)) tex->Unlock();
         return r;
       }},
      {"Blt", Result::SurfaceLost, [&] { return primary_->Blt(nullptr, back_.get(), nullptr); }},
      {"ColorFill", Result::SurfaceLost, [&] { return back_->ColorFill(nullptr, 0); }},
      {"GetDeviceIdentifier", Result::Fail, [&] {
         DeviceIdentifier id;
         return dev_.GetDeviceIdentifier(&id);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Without this first run, a call that fails for a reason of its own could pass for the
    // injected fault.
    ASSERT_EQ(c.run(), Result::Ok) << "works before the fault";
    dev_.FailNext(c.call, c.fault);
    EXPECT_EQ(c.run(), c.fault);
    EXPECT_EQ(c.run(), Result::Ok) << "the fault is used up";
    // Two failing runs in a row tell this apart from FailNext, whose single fault was used up
    // after one run. ClearFailures then stops it from reaching later rows, since calls such as
    // BeginScene and CreateSurface are shared between them.
    dev_.FailAlways(c.call, c.fault);
    EXPECT_EQ(c.run(), c.fault);
    EXPECT_EQ(c.run(), c.fault);
    dev_.ClearFailures();
  }
}

// Runs the same steps on four desktops. From 16 bits up, the primary must take over the desktop's
// format and size; at 4 and 8 bits the surface can be created but the 3D device is refused.
TEST_F(FakeDeviceTest, DesktopFactsAreInjected) {
  // The format column is compared only for the rows with 16 bits or more.
  struct Case { const char* name; int colours, bpp; PixelFormat format; } cases[] = {
      {"16 colours", 16, 4, formats::kX8R8G8B8},
      {"256 colours", 256, 8, formats::kX8R8G8B8},
      {"16-bit", -1, 16, formats::kR5G6B5},
      {"32-bit", -1, 32, formats::kX8R8G8B8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DesktopInfo d;
    d.colours = c.colours;
    d.bitsPerPixel = c.bpp;
    d.width = 800;
    d.height = 600;
    dev_.SetDesktop(d);
    DesktopInfo got = dev_.GetDesktop();
    EXPECT_EQ(got.colours, c.colours);
    EXPECT_EQ(got.width, 800);
    ASSERT_EQ(dev_.Open(nullptr), Result::Ok);
    DisplayMode m;
    // No mode has been set, so the reported mode is the desktop's own.
    ASSERT_EQ(dev_.GetDisplayMode(&m), Result::Ok);
    EXPECT_EQ(m.bitsPerPixel, c.bpp);
    if (c.bpp >= 16) {
      EXPECT_EQ(m.format, c.format);
      SurfaceDesc pd;
      pd.caps = kCapsPrimary;
      SurfacePtr p;
      ASSERT_EQ(dev_.CreateSurface(pd, &p), Result::Ok);
      EXPECT_EQ(p->Format(), c.format);
      EXPECT_EQ(p->Width(), 800);
    } else {
      SurfaceDesc bd;
      bd.width = 64;
      bd.height = 64;
      bd.caps = kCapsOffscreenPlain | kCaps3dDevice;
      // The format is given explicitly, so the low-depth desktop does not decide it and the
      // refusal comes from CreateDevice.
      bd.format = formats::kX8R8G8B8;
      SurfacePtr back;
      ASSERT_EQ(dev_.CreateSurface(bd, &back), Result::Ok);
      EXPECT_EQ(dev_.CreateDevice(dev_.EnumDevices()[0].guid, back), Result::NoPaletteAttached);
    }
    // Closes the device so that the next row opens it afresh on its own desktop.
    dev_.Close();
  }
}

// Adapters are known by their position in the list: position 0 is the primary and is what
// Open(nullptr) picks.
TEST_F(FakeDeviceTest, AdaptersAndModesAreInjected) {
  std::vector<AdapterInfo> adapters = {
      {false, {}, "Primary", "display"},
      {true, Guid{{1, 2, 3, 4}}, "Second", "second.drv"},
  };
  dev_.SetAdapters(adapters);
  // Only position 0 is made to fail, so opening the second adapter below must still work.
  dev_.FailAdapter(0);
  EXPECT_EQ(dev_.EnumerateAdapters().size(), 2u);
  EXPECT_EQ(dev_.Open(nullptr), Result::Fail);
  EXPECT_FALSE(dev_.IsOpen());
  ASSERT_EQ(dev_.Open(&adapters[1]), Result::Ok);
  // The record holds the adapter's position, not its name or guid.
  EXPECT_TRUE(dev_.WasCalled("Open(1)"));

  // Replaces the default list, so 800x600 at 32 bits, normally offered, is now an unlisted mode.
  dev_.SetDisplayModes({{800, 600, 16, 60, {}}, {800, 600, 24, 60, {}}});
  EXPECT_EQ(dev_.SetDisplayMode(800, 600, 16), Result::NoExclusiveMode) << "needs exclusive";
  ASSERT_EQ(dev_.SetCooperativeLevel(CooperativeLevel::ExclusiveFullScreen, true), Result::Ok);
  EXPECT_EQ(dev_.SetDisplayMode(800, 600, 32), Result::InvalidMode) << "not listed";
  // This mode is listed, so the InvalidMode that follows comes from the refusal and not from the
  // lookup that turned down 32 bits.
  dev_.RefuseMode(800, 600, 24);
  EXPECT_EQ(dev_.SetDisplayMode(800, 600, 24), Result::InvalidMode) << "refused";
  EXPECT_EQ(dev_.SetDisplayMode(800, 600, 16), Result::Ok);
  EXPECT_EQ(dev_.CurrentMode().bitsPerPixel, 16);
  // The text shortens the level to "Exclusive" and writes the true flag as 1.
  EXPECT_TRUE(dev_.WasCalled("SetCooperativeLevel(Exclusive,1)"));
}

TEST_F(FakeDeviceTest, LowVideoMemoryRefusesVideoSurfaces) {
  // 8 MiB in total with 1 MiB free.
  dev_.SetVideoMemory(8u << 20, 1u << 20);
  uint32_t total = 0, free = 0;
  ASSERT_EQ(dev_.Open(nullptr), Result::Ok);
  ASSERT_EQ(dev_.GetAvailableVideoMemory(&total, &free), Result::Ok);
  EXPECT_EQ(total, 8u << 20);
  EXPECT_EQ(free, 1u << 20);
  SurfaceDesc d;
  // 1024 x 512 pixels at 4 bytes each make 2 MiB, twice what is free.
  d.width = 1024;
  d.height = 512;
  d.format = formats::kA8R8G8B8;
  d.caps = kCapsTexture;
  SurfacePtr s;
  EXPECT_EQ(dev_.CreateSurface(d, &s), Result::OutOfVideoMemory);
  d.caps |= kCapsSystemMemory;
  EXPECT_EQ(dev_.CreateSurface(d, &s), Result::Ok) << "system memory is not counted";
  d.caps = kCapsTexture;
  d.width = d.height = 256;  // 256 KiB
  SurfacePtr t;
  ASSERT_EQ(dev_.CreateSurface(d, &t), Result::Ok);
  ASSERT_EQ(dev_.GetAvailableVideoMemory(&total, &free), Result::Ok);
  // 1 MiB less 256 KiB leaves 768 KiB. The system-memory surface still held in s takes no part in
  // this sum.
  EXPECT_EQ(free, (1u << 20) - (256u << 10));
  t.reset();
  ASSERT_EQ(dev_.GetAvailableVideoMemory(&total, &free), Result::Ok);
  EXPECT_EQ(free, 1u << 20) << "released surfaces give their memory back";
}

TEST_F(FakeDeviceTest, DriverStringsAndDeviceCapsAreInjected) {
  DeviceIdentifier id;
  id.driver = "ialmrnt5.dll";
  id.description = "Intel(R) 82945G Express Chipset Family";
  id.vendorId = 0x8086;
  dev_.SetDeviceIdentifier(id);
  DeviceDesc small;
  small.name = "small";
  small.guid = Guid{{9, 9, 9, 9}};
  small.maxTextureWidth = small.maxTextureHeight = 512;
  small.squareTexturesOnly = true;
  small.hardware = false;
  // Must come before OpenWindowed, which creates the device from the first entry of this list.
  dev_.SetDevices({small});
  OpenWindowed();
  DeviceIdentifier got;
  ASSERT_EQ(dev_.GetDeviceIdentifier(&got), Result::Ok);
  EXPECT_EQ(got.description, id.description);
  EXPECT_EQ(got.vendorId, 0x8086u);
  EXPECT_EQ(dev_.GetCaps().maxTextureWidth, 512);
  EXPECT_FALSE(dev_.GetCaps().hardware);
  // The texture helper follows the device's limits.
  int w = 300, h = 20, levels = 1;
  PixelFormat f = formats::kA8R8G8B8;
  SurfacePtr tex;
  ASSERT_EQ(d3dx::CreateTexture(dev_, &w, &h, &levels, &f, &tex), Result::Ok);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 512);
}

TEST_F(FakeDeviceTest, HardwareDeviceRefusesSystemMemoryBackBuffer) {
  ASSERT_EQ(dev_.Open(nullptr), Result::Ok);
  SurfaceDesc bd;
  bd.width = 64;
  bd.height = 64;
  // Creating this surface succeeds; system memory is refused only when the hardware device is to
  // render to it.
  bd.caps = kCapsOffscreenPlain | kCaps3dDevice | kCapsSystemMemory;
  SurfacePtr back;
  ASSERT_EQ(dev_.CreateSurface(bd, &back), Result::Ok);
  EXPECT_EQ(dev_.CreateDevice(dev_.EnumDevices()[0].guid, back), Result::SurfaceNotInVidMem);
  EXPECT_FALSE(dev_.HasDevice());
}

TEST_F(FakeDeviceTest, TextureFormatsLimitTheHelpersChoice) {
  // The format with alpha stands second, so choosing it shows that the helper looks for alpha and
  // does not just take the first entry.
  dev_.SetTextureFormats({formats::kR5G6B5, formats::kA4R4G4B4});
  OpenWindowed();
  int w = 64, h = 64, levels = 1;
  PixelFormat f = formats::kA8R8G8B8;
  SurfacePtr tex;
  ASSERT_EQ(d3dx::CreateTexture(dev_, &w, &h, &levels, &f, &tex), Result::Ok);
  EXPECT_EQ(f, formats::kA4R4G4B4) << "16-bit with alpha when 32-bit is missing";
  // The helper overwrote f with its choice, so it is set again. Without alpha in the request, the
  // 16-bit format without alpha is expected.
  f = formats::kX8R8G8B8;
  ASSERT_EQ(d3dx::CreateTexture(dev_, &w, &h, &levels, &f, &tex), Result::Ok);
  EXPECT_EQ(f, formats::kR5G6B5);
  SurfaceDesc d;
  d.width = d.height = 4;
  d.format = formats::kA8R8G8B8;
  d.caps = kCapsTexture;
  // Asked directly, the device does not substitute a format as the helper does; it refuses one
  // that is not in the list.
  EXPECT_EQ(dev_.CreateSurface(d, &tex), Result::InvalidPixelFormat);
}

TEST_F(FakeDeviceTest, BusyFlipsReportStillDrawing) {
  OpenFullScreen(640, 480, 32);
  // Status queries and flips draw on the same count: the query below uses the first, the flip uses
  // the second, and the next query finds the device idle.
  dev_.SetBusyFlips(2);
  EXPECT_EQ(primary_->GetFlipStatus(), Result::WasStillDrawing);
  EXPECT_EQ(primary_->Flip(), Result::WasStillDrawing);
  EXPECT_EQ(dev_.PresentCount(), 0);
  EXPECT_EQ(primary_->GetFlipStatus(), Result::Ok);
  ASSERT_EQ(back_->ColorFill(nullptr, 0x00FF00FF), Result::Ok);
  EXPECT_EQ(primary_->Flip(), Result::Ok);
  EXPECT_EQ(dev_.PresentCount(), 1);
  LockedRect lr;
  ASSERT_EQ(primary_->Lock(nullptr, &lr), Result::Ok);
  EXPECT_EQ(ReadPixel(lr.bits, 4), 0x00FF00FFu) << "the flip shows the back buffer";
  ASSERT_EQ(primary_->Unlock(), Result::Ok);
  // The busy flip is recorded as well as the one that worked, whereas PresentCount counts only the
  // latter.
  EXPECT_EQ(dev_.CountCalls("Flip"), 2);
}

TEST_F(FakeDeviceTest, LostSurfacesStayLostUntilRestored) {
  OpenFullScreen(800, 600, 16);
  dev_.LoseSurfaces();
  EXPECT_EQ(primary_->IsLost(), Result::SurfaceLost);
  EXPECT_EQ(back_->IsLost(), Result::SurfaceLost);
  // The device renders to back_, so a lost back buffer already stops the scene from beginning.
  EXPECT_EQ(dev_.BeginScene(), Result::SurfaceLost);
  EXPECT_EQ(primary_->Flip(), Result::SurfaceLost);
  LockedRect lr;
  EXPECT_EQ(back_->Lock(nullptr, &lr), Result::SurfaceLost);
  ASSERT_EQ(primary_->Restore(), Result::Ok);
  EXPECT_EQ(primary_->IsLost(), Result::Ok);
  EXPECT_EQ(back_->IsLost(), Result::SurfaceLost) << "restoring one leaves the others";
  // Brings back the back buffer, which the single restore left lost, so scenes can begin again.
  ASSERT_EQ(dev_.RestoreAllSurfaces(), Result::Ok);
  EXPECT_EQ(dev_.BeginScene(), Result::Ok);
  EXPECT_EQ(dev_.EndScene(), Result::Ok);
  // Closing the device loses everything; a restore then fails until it is open again.
  dev_.Close();
  EXPECT_EQ(back_->IsLost(), Result::SurfaceLost);
  EXPECT_EQ(back_->Restore(), Result::SurfaceLost);
  dev_.SetCooperativeLevelResult(Result::NoExclusiveMode);
  EXPECT_EQ(dev_.TestCooperativeLevel(), Result::NoExclusiveMode);
}

TEST_F(FakeDeviceTest, RecordingHoldsCallsDrawsAndStates) {
  OpenWindowed(320, 240);
  // Drops the calls made by the set-up, so the counts below cover only this test.
  dev_.ClearCalls();
  SurfaceDesc td;
  td.width = td.height = 4;
  td.format = formats::kA8R8G8B8;
  td.caps = kCapsTexture;
  SurfacePtr tex;
  ASSERT_EQ(dev_.CreateSurface(td, &tex), Result::Ok);
  ASSERT_EQ(dev_.BeginScene(), Result::Ok);
  dev_.SetRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
  dev_.SetRenderState(RenderState::DestBlend, kBlendOne);
  dev_.SetTextureStageState(StageState::ColorOp, kOpSelectArg1);
  dev_.SetTexture(tex.get());
  ASSERT_EQ(dev_.SetViewport(Viewport{10, 20, 100, 50, 0, 1}), Result::Ok);
  LitVertex v[4] = {};
  v[2].x = 7;
  // Two triangles sharing the edge between vertices 0 and 2 make a quad from four vertices.
  const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
  ASSERT_EQ(dev_.DrawIndexedPrimitive(Primitive::TriangleList, VertexFormat::Lit, v, 4, idx, 6),
            Result::Ok);
  // Missing vertices are refused even inside a scene; the valid draw after EndScene is refused for
  // being outside one.
  EXPECT_EQ(dev_.DrawPrimitive(Primitive::TriangleFan, VertexFormat::Transformed, nullptr, 4),
            Result::InvalidArg);
  ASSERT_EQ(dev_.EndScene(), Result::Ok);
  EXPECT_EQ(dev_.DrawPrimitive(Primitive::TriangleFan, VertexFormat::Lit, v, 4),
            Result::SceneNotInScene);

  EXPECT_TRUE(dev_.WasCalled("SetRenderState(SrcBlend,5)"));
  EXPECT_TRUE(dev_.WasCalled("SetTextureStageState(ColorOp,2)"));
  EXPECT_TRUE(dev_.WasCalled("DrawIndexedPrimitive(TriangleList,Lit,4,6)"));
  EXPECT_TRUE(dev_.WasCalled("SetViewport(10,20,100,50)"));
  // Both refused draws are in the call record, and the indexed draw is not counted because the
  // bare name must match in full. Draws() holds only the one draw that was accepted.
  EXPECT_EQ(dev_.CountCalls("DrawPrimitive"), 2);
  ASSERT_EQ(dev_.Draws().size(), 1u);
  const auto& d = dev_.Draws()[0];
  EXPECT_EQ(d.primitive, Primitive::TriangleList);
  EXPECT_EQ(d.indices.size(), 6u);
  EXPECT_EQ(d.vertices.size(), 4u * 32);
  // The record keeps the vertex bytes, 32 for each vertex, so vertex 2 starts at byte 64.
  EXPECT_EQ(reinterpret_cast<const LitVertex*>(d.vertices.data())[2].x, 7.0f);
  EXPECT_EQ(d.texture, tex.get());
  EXPECT_EQ(d.renderStates.at(RenderState::DestBlend), uint32_t(kBlendOne));
  EXPECT_EQ(d.stageStates.at(StageState::ColorOp), uint32_t(kOpSelectArg1));
  EXPECT_EQ(d.viewport.x, 10);
  EXPECT_EQ(dev_.GetRenderState(RenderState::ZEnable), 1u) << "defaults before any set";
}

// The viewport covers columns and rows 8 to 15. The pixel at (8,8) must be filled, while (8,7),
// one row above, and (16,8), one column to the right, must keep the zero of a new surface.
TEST_F(FakeDeviceTest, ClearFillsWithinTheViewport) {
  OpenWindowed(64, 64);
  ASSERT_EQ(dev_.SetViewport(Viewport{8, 8, 8, 8, 0, 1}), Result::Ok);
  ASSERT_EQ(dev_.Clear(nullptr, kClearTarget, 0xFFFF0000, 1), Result::Ok);
  LockedRect lr;
  ASSERT_EQ(back_->Lock(nullptr, &lr), Result::Ok);
  // A pixel's address is row times pitch plus column times 4 bytes. The mask leaves the top byte
  // out of the comparison, so only the red, green and blue values count.
  EXPECT_EQ(ReadPixel(lr.bits + 8 * lr.pitch + 8 * 4, 4) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(ReadPixel(lr.bits + 7 * lr.pitch + 8 * 4, 4), 0u);
  EXPECT_EQ(ReadPixel(lr.bits + 8 * lr.pitch + 16 * 4, 4), 0u);
  ASSERT_EQ(back_->Unlock(), Result::Ok);
}

}  // namespace
}  // namespace gfx
