// The display set-up, its fallbacks and restore, and the draw front, on the recording fake.
#include "core/gfx/device/renderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/assets/assetmanager.h"
#include "core/base/debuglog.h"
#include "core/files/file.h"
#include "core/app/platformdata.h"
#include "core/gfx/renderfront.h"
#include "core/base/settings.h"
#include "core/app/test_platform.h"
#include "core/gfx/texture.h"
#include "platform/gfx/fake_device.h"
#include "platform/platform.h"

namespace {

using ::testing::HasSubstr;

// One message box as the code under test asked for it, kept so that a test can check text, order
// and number after the run.
struct Box {
  std::string text, caption;
  unsigned flags;
};

// Runs a body in a platform whose display device is a fake set up by `configure`.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    boxes_.clear();
    // Stands in for the real box, which would wait for a click, and answers OK at once. The text
    // also goes to stderr because the death tests run in a child process: its boxes_ never reach
    // the parent, but its stderr is matched.
    platform::SetMessageBoxHandler([this](const std::string& t, const std::string& c, unsigned f) {
      boxes_.push_back(Box{t, c, f});
      std::fprintf(stderr, "box: %s\n", t.c_str());
      return platform::kIdOk;
    });
    // Tests start as the foreground program. In the background a failed mode set shows no boxes
    // and only marks the display broken, so the real window state must not decide.
    SetForegroundCheck([] { return true; });
  }
  void TearDown() override {
    // A remembered low-memory mode would reach the later tests of this process.
    if (!displayXml_.empty()) ::unlink(displayXml_.c_str());
    // These hooks are global, and the box handler holds a pointer to this fixture, so they must be
    // gone before the fixture is.
    platform::SetMessageBoxHandler(nullptr);
    SetDisplayDeviceFactory(nullptr);
    SetForegroundCheck(nullptr);
  }
  // Installs the factory before the platform starts, so that the renderer gets the fake already
  // set up by `configure`. The body then runs inside the platform. Log text and the path of
  // display.xml are fetched before it closes, so callers check log_ after Run, where it holds the
  // text of the latest run only.
  void Run(std::function<void(gfx::FakeDisplayDevice&)> configure,
           std::function<void(TPlatform*, TRenderer*, gfx::FakeDisplayDevice&)> body,
           const std::string& commandLine = "") {
    gfx::FakeDisplayDevice** slot = &fake_;
    SetDisplayDeviceFactory([slot, configure]() -> std::unique_ptr<gfx::IDisplayDevice> {
      auto dev = std::make_unique<gfx::FakeDisplayDevice>();
      if (configure) configure(*dev);
      *slot = dev.get();
      // The caller of the factory owns the device; fake_ only borrows it and must not be used
      // after Run has returned.
      return dev;
    });
    tbtest::RunInPlatform(commandLine, [&](TPlatform* p) {
      TRenderer* r = GetDisplayRenderer();
      ASSERT_NE(r, nullptr);
      // Asking for the device makes sure the factory has been called, so fake_ is set before the
      // body needs it.
      r->GetContext()->Device();
      ASSERT_NE(fake_, nullptr);
      body(p, r, *fake_);
      // Done while the platform lives, because both paths are resolved through it. An ASSERT that
      // fails in the body ends only the body, so the log is still read.
      log_ = tbtest::ReadFile(GetLogPath().ToStdString());
      displayXml_ = ResolvePath("common:display.xml", false).ToStdString();
    });
  }
  // The work area is the whole desktop, with no room taken by a task bar. Leaving colours at -1
  // describes an ordinary desktop; the tests pass 256 or 16 to reach the paths that depend on the
  // number of colours.
  static gfx::DesktopInfo Desktop(int w, int h, int colours = -1) {
    gfx::DesktopInfo d;
    d.width = w;
    d.height = h;
    d.colours = colours;
    d.workArea = gfx::Rect{0, 0, w, h};
    return d;
  }
  std::vector<Box> boxes_;
  std::string log_;
  std::string displayXml_;
  gfx::FakeDisplayDevice* fake_ = nullptr;
};

TEST_F(DisplayTest, WindowedModeOnALargeDesktop) {
  Run([](gfx::FakeDisplayDevice& d) { d.SetDesktop(Desktop(1024, 768)); },
      [](TPlatform*, TRenderer* r, gfx::FakeDisplayDevice& d) {
        // The third argument asks for full screen and the fourth forces the mode to be set even if
        // it is already in use.
        r->SetDisplay(800, 600, false, false, false, false);
        EXPECT_TRUE(r->IsDisplayUsable());
        EXPECT_FALSE(r->IsFullScreen());
        EXPECT_FALSE(d.ModeSet());
        EXPECT_EQ(GetSetting("dxbroken"), str("0"));
        EXPECT_TRUE(d.HasDevice());
        // The same mode again without force changes nothing.
        d.ClearCalls();
        r->SetDisplay(800, 600, false, false, false, false);
        // The call record was emptied just before, so a count of 0 means that the second
        // SetDisplay neither opened nor created anything.
        EXPECT_EQ(d.CountCalls("Open"), 0);
        EXPECT_EQ(d.CountCalls("CreateDevice"), 0);
        EXPECT_TRUE(r->IsDisplayUsable());
      });
  EXPECT_TRUE(boxes_.empty());
}

// Both rows ask for a window and must get full screen: once because the desktop has only 256
// colours, once because a desktop of 800 x 600 has no room to spare around a window of that size.
// The log line tells which rule applied.
TEST_F(DisplayTest, WindowedRequestsForcedToFullScreen) {
  struct Case {
    gfx::DesktopInfo desktop;
    const char* line;
  };
  const Case cases[] = {
      {Desktop(1024, 768, 256), "SetDisplay Forcing Fullscreen (PALLETTED)"},
      {Desktop(800, 600), "SetDisplay Forcing Fullscreen (SMALL)"},
  };
  for (const Case& c : cases) {
    Run([&](gfx::FakeDisplayDevice& d) { d.SetDesktop(c.desktop); },
        [](TPlatform*, TRenderer* r, gfx::FakeDisplayDevice& d) {
          r->SetDisplay(800, 600, false, false, false, false);
          EXPECT_TRUE(r->IsFullScreen());
          EXPECT_TRUE(d.ModeSet());
          EXPECT_TRUE(r->IsDisplayUsable());
        });
    EXPECT_THAT(log_, HasSubstr(c.line));
  }
}

// Only the mode change fails, which a window does not need, so the fallback can succeed.
// Afterwards the display is in ordinary use and the fallback no longer counts as active.
TEST_F(DisplayTest, FullScreenFailsThenWindowedRuns) {
  Run([](gfx::FakeDisplayDevice& d) {
        d.SetDesktop(Desktop(1280, 1024));
        d.FailAlways("SetDisplayMode", gfx::Result::InvalidMode);
      },
      [](TPlatform*, TRenderer* r, gfx::FakeDisplayDevice&) {
        r->SetDisplay(800, 600, true, false, false, false);
        EXPECT_FALSE(r->IsFullScreen());
        EXPECT_TRUE(r->IsDisplayUsable());
        EXPECT_FALSE(r->FallbackActive());
      });
  ASSERT_FALSE(boxes_.empty());
  EXPECT_EQ(boxes_.back().text,
            "Failed to initialize full screen mode. Your video card is not supported. Trying to "
            "run in a window.");
  EXPECT_EQ(boxes_.back().caption, "Error");
  EXPECT_THAT(log_, HasSubstr("Failed to create screen at 32 bpp."));
}

// A device that can never be created defeats both modes in turn. The two boxes show the order: the
// window fails first, then full screen. SetDisplay still returns with the fatal state set; the
// program ends only at the next mode set.
TEST_F(DisplayTest, BothModesFailEndsTheGame) {
  Run([](gfx::FakeDisplayDevice& d) {
        d.SetDesktop(Desktop(1280, 1024));
        d.FailAlways("CreateDevice", gfx::Result::Fail);
      },
      [](TPlatform*, TRenderer* r, gfx::FakeDisplayDevice&) {
        r->SetDisplay(800, 600, false, false, false, false);
        EXPECT_TRUE(r->IsFatal());
        EXPECT_FALSE(r->IsDisplayUsable());
      });
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0].text, "Failed to initialize windowed mode. Trying full screen.");
  EXPECT_THAT(boxes_[1].text, HasSubstr("Failed to initialize window. Please try running"));
  EXPECT_EQ(boxes_[1].flags, static_cast<unsigned>(platform::kMbIconError));
  EXPECT_THAT(log_, HasSubstr("ERROR FALLBACK FAILED"));
}

// The same failure as in the test above, but in the background: no box, no fatal state expected,
// only the broken mark and its setting, so that a later restore can try again.
TEST_F(DisplayTest, BackgroundFailureMarksDirectXBroken) {
  Run([](gfx::FakeDisplayDevice& d) {
        d.SetDesktop(Desktop(1280, 1024));
        d.FailAlways("CreateDevice", gfx::Result::Fail);
      },
      [](TPlatform*, TRenderer* r, gfx::FakeDisplayDevice&) {
        SetForegroundCheck([] { return false; });
        r->SetDisplay(800, 600, false, false, false, false);
        EXPECT_TRUE(r->IsBroken());
        EXPECT_EQ(GetSetting("dxbroken"), str("1"));
      });
  EXPECT_THAT(log_, HasSubstr("SetDisplay marking DirectX Broken: ACTIVE, BACKGROUND"));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(DisplayTest, OutOfVideoMemoryIsRememberedAndUses16Bits) {
  Run([](gfx::FakeDisplayDevice& d) { d.SetDesktop(Desktop(1280, 1024)); },
      [](TPlatform*, TRenderer* r, gfx::FakeDisplayDevice& d) {
        r->SetDisplay(800, 600, false, false, false, false);
        // Marks the display broken and writes the low-memory flag to disk at once, which is why
        // the file can be read back while the platform is still running.
        r->OutOfVideoMemory();
        EXPECT_TRUE(r->IsBroken());
        EXPECT_TRUE(r->LowMemoryVideo());
        TFile f;
        ASSERT_TRUE(f.Open("common:display.xml", kFileReadBinary));
        std::string text(static_cast<size_t>(f.Length()), '\0');
        f.Read(&text[0], f.Length());
        EXPECT_THAT(text, HasSubstr("LowMemoryVideo=\"1\""));
        // Forced, because the size and the window request equal those already in use and would
        // otherwise change nothing. The desktop is large and has enough colours, so only the
        // memory flag can turn this request into full screen at 16 bits.
        r->SetDisplay(800, 600, false, true, false, false);
        EXPECT_TRUE(r->IsFullScreen());
        EXPECT_EQ(d.CurrentMode().bitsPerPixel, 16);
      });
  // The one box comes from OutOfVideoMemory; the mode set after it adds none.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "Reconfiguring");
  EXPECT_THAT(log_, HasSubstr("OutOfVideoMemory triggered!"));
  EXPECT_THAT(log_, HasSubstr("SetDisplay Forcing Fullscreen (MEMORY)"));
}

TEST_F(DisplayTest, DeviceChecksAndDriverQuirks) {
  struct Case {
    const char* description;
    bool broken;
  };
  // The second row holds the digits 945 as well and must not match, so the check looks for more
  // than the number.
  for (const Case& c : {Case{"Intel(R) 82945G Express", true}, Case{"Intel G945x Chipset", false},
                        Case{"Intel GMA 965 Express", true}}) {
    Run([&](gfx::FakeDisplayDevice& d) {
          d.SetDesktop(Desktop(1280, 1024));
          gfx::DeviceIdentifier id;
          id.description = c.description;
          d.SetDeviceIdentifier(id);
        },
        [&](TPlatform*, TRenderer* r, gfx::FakeDisplayDevice&) {
          r->SetDisplay(800, 600, false, false, false, false);
          // The setting is looked at after SetDisplay, with the description given to the fake
          // before the renderer first used it.
          EXPECT_EQ(GetSettingBool("brokenindexedverts"), c.broken) << c.description;
        });
  }
  Run([](gfx::FakeDisplayDevice& d) {
        d.SetDesktop(Desktop(1280, 1024));
        gfx::DeviceDesc dev;
        // Half of the 1024 that the renderer demands in each direction. It is the only device in
        // the list, so there is no better one to choose.
        dev.maxTextureWidth = dev.maxTextureHeight = 512;
        d.SetDevices({dev});
      },
      [](TPlatform*, TRenderer* r, gfx::FakeDisplayDevice&) {
        // In the background the failure ends quietly, instead of going on to the fallback and its
        // boxes.
        SetForegroundCheck([] { return false; });
        r->SetDisplay(800, 600, false, false, false, false);
        EXPECT_FALSE(r->IsDisplayUsable());
      });
  EXPECT_THAT(log_, HasSubstr("context does not support 1024x1024 textures! Failing!"));
}

TEST_F(DisplayTest, SixteenColourDesktopExits) {
  // In this style the child process starts the test program afresh and runs this test again,
  // instead of forking with whatever threads are already alive.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Run([](gfx::FakeDisplayDevice& d) { d.SetDesktop(Desktop(1280, 1024, 16)); },
            [](TPlatform*, TRenderer* r, gfx::FakeDisplayDevice&) {
              r->SetDisplay(800, 600, true, false, false, false);
            });
      },
      ::testing::ExitedWithCode(255), "box: DirectX requires that you have your screen set to 256");
}

// Covers two states in which SetDisplay ends the program instead of returning. Each block needs
// its own child process, because neither call comes back.
TEST_F(DisplayTest, FatalStatesExitAtTheNextModeSet) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // After both modes failed.
  EXPECT_EXIT(
      {
        Run([](gfx::FakeDisplayDevice& d) {
              d.SetDesktop(Desktop(1280, 1024));
              d.FailAlways("CreateDevice", gfx::Result::Fail);
            },
            [](TPlatform*, TRenderer* r, gfx::FakeDisplayDevice&) {
              r->SetDisplay(800, 600, false, false, false, false);
              // The condition ties the exit to the fatal state: were it not set, the child would
              // finish normally and the death test would fail.
              if (r->IsFatal()) r->SetDisplay(800, 600, false, true, false, false);
            });
      },
      ::testing::ExitedWithCode(255), "box: Failed to initialize window");
  // Low video memory in host-window mode.
  EXPECT_EXIT(
      {
        Run([](gfx::FakeDisplayDevice& d) { d.SetDesktop(Desktop(1280, 1024)); },
            [](TPlatform*, TRenderer* r, gfx::FakeDisplayDevice&) {
              // Low video memory otherwise forces full screen, as the memory test shows. Here the
              // command line rules that out, so the mode set stops with a message.
              r->SetLowMemoryVideo(true);
              r->SetDisplay(800, 600, false, false, false, false);
            },
            "-pq=1");
      },
      ::testing::ExitedWithCode(255), "box: You cannot run this application at your current screen");
}

TEST_F(DisplayTest, RestoreAfterLostSurfaces) {
  Run([](gfx::FakeDisplayDevice& d) { d.SetDesktop(Desktop(1280, 1024)); },
      [](TPlatform* p, TRenderer* r, gfx::FakeDisplayDevice& d) {
        r->SetDisplay(800, 600, false, false, false, false);
        TRenderFront* f = TRenderFront::Instance();
        // Frames that were drawn are counted between restores, and Restore uses the count to judge
        // whether the display was working.
        for (int i = 0; i < 3; ++i) {
          ASSERT_TRUE(f->BeginDraw(false));
          f->EndDraw(true);
        }
        d.LoseSurfaces();
        // A refused BeginDraw opens no block, so no EndDraw follows it.
        EXPECT_FALSE(f->BeginDraw(false));
        r->Restore();
        EXPECT_FALSE(r->IsBroken());
        EXPECT_TRUE(f->BeginDraw(false));
        f->EndDraw(true);
        // Too few frames since the last check: the mode is set again.
        p->Impl()->displayWidth = 800;
        // Only one frame was drawn after the first Restore, hence the (1) in the log line; the
        // three earlier frames no longer count. With so few, Restore sets the whole mode again
        // instead of trusting the display.
        r->FlagDxBroken();
        EXPECT_FALSE(p->Impl()->IsDeviceReady());
        r->Restore();
        EXPECT_TRUE(r->IsDisplayUsable());
      });
  EXPECT_THAT(log_, HasSubstr("TPlatformData::Restore: Working count too small (1). Calling SetDisplay()"));
}

// Two platforms run one after the other in this process. The renderer of the second is new, so the
// flag can only have come from the display.xml that the first one left on disk.
TEST_F(DisplayTest, LowMemorySettingIsReadAtTheNextStart) {
  Run([](gfx::FakeDisplayDevice& d) { d.SetDesktop(Desktop(1280, 1024)); },
      [](TPlatform*, TRenderer* r, gfx::FakeDisplayDevice&) {
        r->SetDisplay(800, 600, false, false, false, false);
        r->OutOfVideoMemory();
      });
  boxes_.clear();
  Run([](gfx::FakeDisplayDevice& d) { d.SetDesktop(Desktop(1280, 1024)); },
      [](TPlatform*, TRenderer* r, gfx::FakeDisplayDevice& d) {
        EXPECT_TRUE(r->LowMemoryVideo());
        // An ordinary window request, not forced: the remembered flag alone makes it full screen
        // at 16 bits.
        r->SetDisplay(800, 600, false, false, false, false);
        EXPECT_TRUE(r->IsFullScreen());
        EXPECT_EQ(d.CurrentMode().bitsPerPixel, 16);
      });
  EXPECT_THAT(log_, HasSubstr("Low memory video card setting enabled!"));
  EXPECT_TRUE(boxes_.empty());  // a later start shows no "Reconfiguring" box
}

// An asset that asks for a restore while one runs.
class ReentrantAsset : public TAsset {
 public:
  // Restore has the assets give up their video memory, so this call arrives while the outer
  // Restore is still at work. The check for null covers a release when there is no renderer.
  void ReleaseVideoMemory() override {
    if (GetDisplayRenderer()) GetDisplayRenderer()->Restore();
  }
};

TEST_F(DisplayTest, RestoreDuringRestoreFlagsBroken) {
  Run([](gfx::FakeDisplayDevice& d) { d.SetDesktop(Desktop(1280, 1024)); },
      [](TPlatform*, TRenderer* r, gfx::FakeDisplayDevice&) {
        r->SetDisplay(800, 600, false, false, false, false);
        std::shared_ptr<TAsset> asset(new ReentrantAsset);
        TAssetManager::Instance()->Add("reentrant", asset);
        auto t0 = std::chrono::steady_clock::now();
        r->Restore();
        auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        // The flag set by the nested call is cleared again before the outer Restore returns, so
        // the test looks for the pause instead. The limit is a lower one, since a slow machine can
        // only make it longer.
        EXPECT_GE(ms, 45.0);
        // The outer restore went on to set the mode again, which clears the flag.
        EXPECT_EQ(GetSetting("dxbroken"), str("0"));
        // Taken out before the platform closes, so that releasing the assets then cannot start
        // another restore.
        TAssetManager::Instance()->Remove("reentrant");
      });
}

TEST_F(DisplayTest, BusyFlipDropsTheFrame) {
  Run([](gfx::FakeDisplayDevice& d) { d.SetDesktop(Desktop(1280, 1024)); },
      [](TPlatform*, TRenderer* r, gfx::FakeDisplayDevice& d) {
        r->SetDisplay(800, 600, true, false, false, false);
        TRenderFront* f = TRenderFront::Instance();
        // Exactly one query finds the flip still under way. BeginDraw then gives the frame up
        // instead of waiting, and the next call succeeds without any restore.
        d.SetBusyFlips(1);
        EXPECT_FALSE(f->BeginDraw(false));
        EXPECT_FALSE(f->IsInDrawBlock());
        EXPECT_TRUE(f->BeginDraw(false));
        f->EndDraw(true);
      });
}

// --- The draw front -------------------------------------------------------------------------

TEST_F(DisplayTest, FrontOrderChecks) {
  // Makes each call out of order on purpose and checks that it is refused and logged without
  // upsetting the state already open.
  Run([](gfx::FakeDisplayDevice& d) { d.SetDesktop(Desktop(1280, 1024)); },
      [](TPlatform*, TRenderer* r, gfx::FakeDisplayDevice&) {
        r->SetDisplay(800, 600, false, false, false, false);
        TRenderFront* f = TRenderFront::Instance();
        EXPECT_FALSE(f->Begin2d());
        ASSERT_TRUE(f->BeginDraw(false));
        EXPECT_TRUE(f->Begin2d());
        // A second Begin2d and a Begin3d are both refused, and the first 2d block stays open, as
        // the check below shows.
        EXPECT_FALSE(f->Begin2d());
        EXPECT_FALSE(f->Begin3d());
        EXPECT_TRUE(f->IsIn2d());
        // Closes the frame before the 2d block, which is the wrong order. End2d then logs the
        // error but still leaves the 2d state, so the next frame does not start inside it.
        f->EndDraw(false);
        f->End2d();
        EXPECT_FALSE(f->IsIn2d());
        f->End3d();
        float v[8] = {};
        TVertexSet set(2, v, 0);
        // No 2d or 3d block is open any more, so the draw is dropped with a log line.
        f->DrawVertices(4, set);
        // A render target cannot start inside a frame.
        ASSERT_TRUE(f->BeginDraw(false));
        auto t = TTexture::CreateBlank(16, 16, TTexture::kAlpha);
        // The refusal must leave the surrounding frame open, so that EndDraw still closes it.
        EXPECT_FALSE(f->BeginRenderTarget(t, 0));
        EXPECT_TRUE(f->IsInDrawBlock());
        f->EndDraw(false);
      });
  for (const char* line :
       {"ERROR: Calling Begin2d outside of a BeginDraw or BeginRenderTarget block!",
        "Begin2d called when already in Begin2d state", "Begin3d called when already in Begin2d state",
        "ERROR: Calling End2d after EndDraw or EndRenderTarget!", "End3d called when not in Begin3d state",
        "DrawVertices called when not in Begin2d or Begin3d state"}) {
    EXPECT_THAT(log_, HasSubstr(line));
  }
}

TEST_F(DisplayTest, ClipStackFillRectAndIndexedCap) {
  Run([](gfx::FakeDisplayDevice& d) { d.SetDesktop(Desktop(1280, 1024)); },
      [](TPlatform*, TRenderer* r, gfx::FakeDisplayDevice& d) {
        r->SetDisplay(800, 600, false, false, false, false);
        TRenderFront* f = TRenderFront::Instance();
        // A stack that was never used gives an empty rectangle. Once something was pushed, popping
        // the last entry keeps it as the top, as the second check shows.
        EXPECT_EQ(f->TopClipRect(), TRect(0, 0, 0, 0));
        f->PushClipRect(TRect(0, 0, 800, 600));
        f->PopClipRect();
        EXPECT_EQ(f->TopClipRect(), TRect(0, 0, 800, 600));

        ASSERT_TRUE(f->BeginDraw(false));
        f->SetViewport(TRect(100, 50, 300, 250));
        d.ClearCalls();
        const float c[4] = {1, 0, 0, 1};
        f->FillRect(TRect(10, 10, 20, 20), c);
        ASSERT_EQ(d.Draws().size(), 1u);
        const gfx::FakeDisplayDevice::DrawRecord& dr = d.Draws()[0];
        // Four corners of 32 bytes each. The fake keeps the vertices as raw bytes, which are read
        // back below as the vertex type.
        ASSERT_EQ(dr.vertices.size(), 4u * 32u);
        const auto* v = reinterpret_cast<const gfx::LitVertex*>(dr.vertices.data());
        // (110, 60)-(120, 70) on the screen: (10, 10)-(20, 20) in the viewport.
        EXPECT_EQ(v[0].x, 10);
        EXPECT_EQ(v[0].y, 10);
        EXPECT_EQ(v[2].x, 20);
        EXPECT_EQ(v[2].y, 20);
        EXPECT_EQ(dr.viewport.x, 100);
        EXPECT_EQ(dr.viewport.y, 50);
        // A rectangle beyond the viewport is cut to it.
        d.ClearCalls();
        f->FillRect(TRect(150, 150, 400, 400), c);
        ASSERT_EQ(d.Draws().size(), 1u);
        // Fetched again because emptying the record threw away the bytes that v pointed to.
        v = reinterpret_cast<const gfx::LitVertex*>(d.Draws()[0].vertices.data());
        // The viewport is 300 - 100 = 200 wide and as high, so the far corner at 400 is cut to
        // 200.
        EXPECT_EQ(v[2].x, 200);
        EXPECT_EQ(v[2].y, 200);
        f->RestoreViewport();
        f->EndDraw(false);

        // The setting is read when a frame begins.
        SetSetting("brokenindexedverts", "1");
        ASSERT_TRUE(f->BeginDraw(false));
        // More vertices than 16-bit indices can number. With the setting on, the draw goes through
        // an index list, which must be cut to 65535 entries; the vertices sent along are cut to
        // the same number.
        std::vector<gfx::LitVertex> many(70000);
        TVertexSet set(many.data(), 70000);
        ASSERT_TRUE(f->Begin2d());
        d.ClearCalls();
        f->DrawVertices(4, set);
        ASSERT_EQ(d.Draws().size(), 1u);
        EXPECT_EQ(d.Draws()[0].indices.size(), 65535u);
        EXPECT_EQ(d.Draws()[0].vertices.size(), 65535u * 32u);
        f->End2d();
        f->EndDraw(false);
        SetSetting("brokenindexedverts", "0");
      });
}

// Traces one quad through the builder. Alpha 1.5 becomes 0xFF, while red 1.5 * 255 = 382 keeps
// only its low byte, 382 - 256 = 126 or 0x7E. Callers must keep colours within 0 to 1 themselves.
TEST(QuadBuilderTest, ClampsAlphaButWrapsColour) {
  TLitVertex v[4];
  TVec2 corners[4] = {TVec2(0, 0), TVec2(4, 0), TVec2(4, 2), TVec2(0, 2)};
  TVec2 uv[2] = {TVec2(0.25f, 0.5f), TVec2(0.75f, 1.0f)};
  TMat3 m;
  m.Translate(10, 20);
  const float rgb[3] = {1.5f, 0.0f, 1.0f};
  BuildQuadVertices(TVec2(1, 1), v, corners, uv, m, 1.5f, rgb);
  EXPECT_EQ(v[0].diffuse, 0xFF7E00FFu);
  EXPECT_EQ(v[0].specular, 0xFF000000u);
  // The corner (4, 2) is moved by the matrix to (14, 22) and then by the offset (1, 1) to (15,
  // 23).
  EXPECT_EQ(v[2].x, 15);
  EXPECT_EQ(v[2].y, 23);
  // The caller's array is changed: it afterwards holds the corners moved by the matrix but without
  // the offset. Passing the same array twice would move it twice.
  EXPECT_EQ(corners[2].x, 14);
  // The two texture points are opposite corners: the second vertex takes u from the second point
  // and v from the first, the fourth the other way round.
  EXPECT_EQ(v[1].tu, 0.75f);
  EXPECT_EQ(v[1].tv, 0.5f);
  EXPECT_EQ(v[3].tu, 0.25f);
  EXPECT_EQ(v[3].tv, 1.0f);
  EXPECT_EQ(v[0].z, 0.1f);
  EXPECT_EQ(v[0].reserved, 0.5f);
}

// The rate stays 0 until the fifteenth frame ends, and frames that are not shown count too.
TEST_F(DisplayTest, FrameRateEveryFifteenthFrame) {
  Run([](gfx::FakeDisplayDevice& d) { d.SetDesktop(Desktop(1280, 1024)); },
      [](TPlatform* p, TRenderer* r, gfx::FakeDisplayDevice&) {
        r->SetDisplay(800, 600, false, false, false, false);
        TRenderFront* f = TRenderFront::Instance();
        for (int i = 0; i < 14; ++i) {
          f->BeginDraw(false);
          f->EndDraw(false);
          EXPECT_EQ(f->GetFps(), 0.0f);
          // Lets measurable time pass, about 28 ms over the 14 frames, so the rate is worked out
          // from a real interval.
          p->Sleep(2);
        }
        f->BeginDraw(false);
        f->EndDraw(false);
        EXPECT_GT(f->GetFps(), 0.0f);
        // Successive calls return opposite values, beginning with false.
        EXPECT_FALSE(f->ToggleOverlayFlag());
        EXPECT_THAT(f->OverlayText().ToStdString(), HasSubstr("Quillon Version 4.0.21.1<br>"));
        EXPECT_TRUE(f->ToggleOverlayFlag());
      });
}

}  // namespace
