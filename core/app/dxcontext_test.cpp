// The display surfaces' adapter and depth choices, and the software cursor, on the fake device.
#include "core/gfx/device/dxcontext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/base/debuglog.h"
#include "core/gfx/device/renderer.h"
#include "core/gfx/renderfront.h"
#include "core/app/test_platform.h"
#include "core/gfx/texture.h"
#include "platform/gfx/fake_device.h"
#include "platform/gfx/memory_surface.h"
#include "platform/platform.h"

namespace {

using ::testing::HasSubstr;

// Runs a test body against a fake display device and collects the message boxes and the log for
// checks. The hooks it installs are process-wide, which is why TearDown takes each of them out
// again.
class ContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Boxes are recorded and answered with OK at once, so a failing display can't stop the test to
    // wait for a user.
    platform::SetMessageBoxHandler([this](const std::string& t, const std::string&, unsigned) {
      boxes_.push_back(t);
      return platform::kIdOk;
    });
    SetForegroundCheck([] { return true; });
  }
  void TearDown() override {
    // This handler holds a pointer to the fixture and must be gone before the fixture is
    // destroyed.
    platform::SetMessageBoxHandler(nullptr);
    SetDisplayDeviceFactory(nullptr);
    SetForegroundCheck(nullptr);
    SetMousePositionSource(nullptr);
  }
  // `configure` runs while the factory makes the device, before the renderer gets it; `body` runs
  // inside the platform with the renderer ready. The log is read after the body, so tests check
  // log_ once Run has returned.
  void Run(std::function<void(gfx::FakeDisplayDevice&)> configure,
           std::function<void(TRenderer*, gfx::FakeDisplayDevice&)> body) {
    // The factory hands the device's ownership to its caller and leaves only a raw pointer in
    // fake_. Use it within the body, not after Run.
    gfx::FakeDisplayDevice** slot = &fake_;
    SetDisplayDeviceFactory([slot, configure]() -> std::unique_ptr<gfx::IDisplayDevice> {
      auto dev = std::make_unique<gfx::FakeDisplayDevice>();
      gfx::DesktopInfo d;
      d.width = 1280;
      d.height = 1024;
      d.workArea = gfx::Rect{0, 0, 1280, 1024};
      dev->SetDesktop(d);
      if (configure) configure(*dev);
      *slot = dev.get();
      return dev;
    });
    tbtest::RunInPlatform("", [&](TPlatform*) {
      TRenderer* r = GetDisplayRenderer();
      ASSERT_NE(r, nullptr);
      // Asking for the device makes sure the factory has run, since the next line dereferences
      // fake_.
      r->GetContext()->Device();
      body(r, *fake_);
      log_ = tbtest::ReadFile(GetLogPath().ToStdString());
    });
  }
  std::vector<std::string> boxes_;
  std::string log_;
  gfx::FakeDisplayDevice* fake_ = nullptr;
};

TEST_F(ContextTest, LowFreeVideoMemoryGetsSixteenBits) {
  // 8 MiB free of 64 MiB is the low-memory case; the mode is expected at 16 bits and the log has
  // to say so.
  Run([](gfx::FakeDisplayDevice& d) { d.SetVideoMemory(64u << 20, 8u << 20); },
      [](TRenderer* r, gfx::FakeDisplayDevice& d) {
        r->SetDisplay(800, 600, true, false, false, false);
        EXPECT_TRUE(r->IsDisplayUsable());
        EXPECT_EQ(d.CurrentMode().bitsPerPixel, 16);
      });
  EXPECT_THAT(log_, HasSubstr("Created screen at 16 bpp."));
}

TEST_F(ContextTest, DepthFromTheListedModes) {
  Run([](gfx::FakeDisplayDevice& d) {
        // 32 bits is listed for 640x480 only, so it is no choice at 800x600. Of the 16 and 24 bits
        // listed there, 16 is expected.
        d.SetDisplayModes({{800, 600, 16, 60, {}}, {800, 600, 24, 60, {}}, {640, 480, 32, 60, {}}});
      },
      [](TRenderer* r, gfx::FakeDisplayDevice& d) {
        r->SetDisplay(800, 600, true, false, false, false);
        EXPECT_EQ(d.CurrentMode().bitsPerPixel, 16);
      });
}

TEST_F(ContextTest, FailingPrimaryAdapterUsesTheNext) {
  Run([](gfx::FakeDisplayDevice& d) {
        gfx::AdapterInfo primary, second;
        second.hasGuid = true;
        second.guid.words[0] = 7;
        second.description = "second";
        d.SetAdapters({primary, second});
        // Adapter 0 is the primary one, so a usable display proves that the second was taken. The
        // empty box list below shows that the user isn't told about the fallback.
        d.FailAdapter(0);
      },
      [](TRenderer* r, gfx::FakeDisplayDevice& d) {
        r->SetDisplay(800, 600, true, false, false, false);
        EXPECT_TRUE(r->IsDisplayUsable());
        EXPECT_TRUE(d.ModeSet());
      });
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(ContextTest, NoAdapterLeftShowsTheDisplayBox) {
  Run([](gfx::FakeDisplayDevice& d) {
        // Both ways to a display fail on every try, so going on to another adapter can't help and
        // the search runs to its end.
        d.FailAlways("SetDisplayMode", gfx::Result::InvalidMode);
        d.FailAlways("CreateDevice", gfx::Result::Fail);
      },
      [](TRenderer* r, gfx::FakeDisplayDevice&) {
        SetForegroundCheck([] { return false; });
        r->SetDisplay(800, 600, true, false, false, false);
      });
  EXPECT_THAT(log_, HasSubstr("Failed to create a DirectDraw device after trying all GUIDs"));
  ASSERT_FALSE(boxes_.empty());
  EXPECT_THAT(boxes_[0], HasSubstr("this product isn't compatible with your display"));
}

TEST_F(ContextTest, ToggleRefusesWindowsThatCannotWork) {
  Run(nullptr, [](TRenderer* r, gfx::FakeDisplayDevice& d) {
    r->SetDisplay(800, 600, true, false, false, false);
    // A desktop of exactly the game's 800x600 leaves no room for a window. The refused toggle must
    // leave full screen as it was; the same call succeeds once the desktop is 1280x1024.
    gfx::DesktopInfo small;
    small.width = 800;
    small.height = 600;
    d.SetDesktop(small);
    EXPECT_FALSE(r->ToggleFullScreen(false));
    EXPECT_TRUE(r->IsFullScreen());
    gfx::DesktopInfo big;
    big.width = 1280;
    big.height = 1024;
    d.SetDesktop(big);
    EXPECT_TRUE(r->ToggleFullScreen(false));
    EXPECT_FALSE(r->IsFullScreen());
    EXPECT_TRUE(r->IsDisplayUsable());
  });
}

// Reads a pixel without its alpha. A surface that isn't held in memory gives 0xDEAD, a colour none
// of the checks expect, so the comparison fails instead of crashing.
uint32_t Argb(gfx::IDeviceSurface* s, int x, int y) {
  auto* m = dynamic_cast<gfx::MemorySurface*>(s);
  return m ? m->ArgbAt(x, y) & 0xFFFFFF : 0xDEAD;
}

TEST_F(ContextTest, CursorLeavesNoTrace) {
  Run(nullptr, [](TRenderer* r, gfx::FakeDisplayDevice&) {
    int mx = 10, my = 10;
    // The source reads mx and my by reference, so changing them moves the mouse.
    SetMousePositionSource([&](int* x, int* y) {
      *x = mx;
      *y = my;
      return true;
    });
    r->SetDisplay(800, 600, false, false, false, false);
    ASSERT_TRUE(r->IsDisplayUsable());
    TDXContext* c = r->GetContext();
    auto image = TTexture::CreateBlank(4, 4, TTexture::kAlpha);
    ASSERT_TRUE(image);
    gfx::IDeviceSurface* is = image->GetSurface();
    is->ColorFill(nullptr, gfx::PackArgb(is->Format(), 0xFFFFFFFFu));
    // Only the top left pixel gets the key colour; the other 15 stay white. With the mouse at (10,
    // 10), (10, 10) must show the scene and (11, 11) the cursor.
    gfx::Rect key{0, 0, 1, 1};
    is->ColorFill(&key, gfx::PackArgb(is->Format(), 0xFFFF00FFu));
    ASSERT_TRUE(c->SetMouseImage(image, 0, 0));
    EXPECT_EQ(c->GetGameImage(), image);
    gfx::IDeviceSurface* back = c->GetBackBuffer().get();
    gfx::IDeviceSurface* front = c->GetFrontBuffer().get();
    back->ColorFill(nullptr, gfx::PackArgb(back->Format(), 0xFF204060u));
    ASSERT_EQ(c->Present(), gfx::Result::Ok);
    // Blending scales by 255/256: white is drawn as (254, 254, 254).
    const uint32_t drawn = 0xFEFEFEu;
    EXPECT_EQ(Argb(front, 11, 11), drawn);
    EXPECT_EQ(Argb(front, 10, 10), 0x204060u);  // the colour key
    EXPECT_EQ(Argb(back, 11, 11), 0x204060u);   // the back buffer keeps only the scene
    // Moving by two pixels: the old place is clean, the new one drawn.
    mx = 12;
    c->UpdateCursor(mx, my, false);
    // The 4-pixel cursor now covers x = 12 to 15: 10 and 11 must be the scene again and 13 is
    // newly drawn.
    EXPECT_EQ(Argb(front, 10, 11), 0x204060u);
    EXPECT_EQ(Argb(front, 11, 11), 0x204060u);
    EXPECT_EQ(Argb(front, 13, 11), drawn);
    // And back: the saved background held no cursor.
    mx = 10;
    c->UpdateCursor(mx, my, false);
    // x = 14 was covered only while the mouse was at 12, so it shows whether the second place was
    // restored too.
    EXPECT_EQ(Argb(front, 14, 11), 0x204060u);
    EXPECT_EQ(Argb(front, 11, 11), drawn);
    c->HideCursor();
    EXPECT_EQ(Argb(front, 11, 11), 0x204060u);
    // The source refers to this body's locals and must be removed before they go out of scope.
    SetMousePositionSource(nullptr);
  });
}

TEST(CursorMutexTest, BusyMutexSkipsThePeriodicUpdateAfterFiveMs) {
  TNamedMutex m("TDXContextMouseMutex:1:2:3:4");
  m.Lock();
  bool got = true;
  auto t0 = std::chrono::steady_clock::now();
  // The try has to come from another thread, because the mutex is recursive and the holder would
  // get it at once. `got` starts as true so that only a real refusal passes.
  std::thread other([&] { got = m.TryLockFor(5); });
  other.join();
  auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_FALSE(got);
  // Only a lower bound is checked, so a slow machine can't fail the test; 4 instead of 5 leaves
  // room for timer rounding.
  EXPECT_GE(ms, 4.0);
  m.Lock();  // recursive on the holding thread
  m.Unlock();
  m.Unlock();
}

}  // namespace
