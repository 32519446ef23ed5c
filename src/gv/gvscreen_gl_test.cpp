// A screen built by a script on the GL device (software renderer): an interface layer with a
// button, a check box, a text and a dragable button, driven by synthetic mouse events through
// the window manager; each stage's picture is compared with our reference image.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/app/gl_test_fixture.h"
#include "core/gfx/image_test_util.h"
#include "core/gfx/renderfront.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"
#include "src/gv/gvcontrols.h"
#include "src/gv/gvfactory.h"
#include "src/gv/gvlayer.h"

namespace {

// Must agree with w and h of the layer in kScreen and with the size of the reference images.
constexpr int kW = 320, kH = 240;

// Both press handlers write to the text 'score', so a click shows up in the picture as a new
// label. The checked states have their own names ('on', 'on_hover'), which lets a ticked box look
// different from a plain one. The closing () calls what the outer constructor returns.
const char kScreen[] =
    "GVInterfaceLayer{ name = 'screen', w = 320, h = 240, xml_anim = 'ctlpanel', "
    "  GVButton{ name = 'play', xml_anim = 'ctlbutton', vx = 40, vy = 40, scale = 2, "
    "    states = { normal = 'normal', enter = 'hover', leave = 'normal', down = 'pressed' }, "
    "    funcs = { press = function() CPP_SetChildTextLabel('score', '#played') end } }, "
    "  GVCheckBox{ name = 'music', xml_anim = 'ctlbutton', vx = 120, vy = 40, scale = 2, "
    "    states = { normal = 'normal', normal_ch = 'on', enter = 'hover', enter_ch = 'on_hover' }, "
    "    funcs = { press_ch = function() CPP_SetChildTextLabel_screen('score', '#music on') end } }, "
    "  GVText{ name = 'score', vx = 40, vy = 120, w = 200, h = 30, label = '#ready', "
    "    font = { 'arial', 20, { 1, 1, 0.3, 1 } } }, "
    "  GVDragableButton{ name = 'token', xml_anim = 'ctldisc', vx = 240, vy = 160, dragable = true }, "
    "}()";

// Mouse events carry the position in b and c; the other two fields stay zero.
TEvent Ev(int type, int x, int y) {
  TEvent e;
  e.type = type;
  e.a = 0;
  e.b = x;
  e.c = y;
  e.d = 0;
  return e;
}

class GVScreenGlTest : public tbtest::GlDisplayFixture {};

TEST_F(GVScreenGlTest, HoverPressAndDragMatchTheReferences) {
  // In the order of the shoot() calls below; each name is also the file name of its reference
  // image.
  const char* stages[] = {"start", "hover", "pressed", "clicked", "ticked", "dragged"};
  std::vector<std::vector<uint8_t>> shots;
  RunWithDisplay(kW, kH, [&](TPlatform* p, TRenderer* r) {
    for (const char* dir : {"xml", "anim"}) {
      // Copied into the working directory under the same two names that the factory prefixes below
      // use.
      std::string cmd = std::string("cp -r ") + TB_GV_TEST_DATA + "/" + dir + " .";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    GVFactory& f = GVFactory::Instance();
    f.descriptionPrefix = "::xml/";
    f.texturePrefix = "::anim/";
    TWindowManager* wm = p->GetWindowManager();
    TWindowScript* ws = wm->GetScript();
    // A failed assertion in here leaves only the lambda, so the count of shots is checked again
    // after the run.
    ASSERT_NE(ws, nullptr);
    // The script uses these types as constructors, so they must be registered before it runs.
    for (const char* type : {"GVInterfaceLayer", "GVButton", "GVCheckBox", "GVText", "GVDragableButton"})
      ws->RegisterWindowType(type, GVWindowCreator(type));
    ws->ResetWindowStack(wm->GetRootScreen());
    ws->DoLuaString(kScreen);
    r->GetContext()->ShowCursor(false);
    // Takes one picture: a single task step, a clear, the window tree, then a read of the back
    // buffer. If drawing cannot begin, no shot is added and the later count check fails.
    auto shoot = [&] {
      TRenderFront* front = TRenderFront::Instance();
      if (TTaskList* tasks = p->GetFrameTaskList()) tasks->Update(1);
      ASSERT_TRUE(front->BeginDraw(false));
      // An opaque fill gives every stage the same background wherever no window draws.
      r->GetContext()->GetBackBuffer()->ColorFill(nullptr, 0xFF203040u);
      ASSERT_TRUE(front->Begin2d());
      wm->GetRootScreen()->DrawTree(0);
      front->End2d();
      front->EndDraw(false);
      shots.push_back(tbtest::BackBufferRgb(r, kW, kH));
    };
    shoot();                                            // start
    wm->HandleEvent(Ev(kEventMouseMove, 50, 50));
    shoot();                                            // hover over the button
    wm->HandleEvent(Ev(kEventLButtonDown, 50, 50));
    shoot();                                            // pressed
    wm->HandleEvent(Ev(kEventLButtonUp, 50, 50));
    shoot();                                            // clicked: the text changed
    wm->HandleEvent(Ev(kEventMouseMove, 130, 50));
    wm->HandleEvent(Ev(kEventLButtonDown, 130, 50));
    wm->HandleEvent(Ev(kEventLButtonUp, 130, 50));
    // Moves the pointer away from the box first, so the picture is meant to show 'on' rather than
    // 'on_hover'.
    wm->HandleEvent(Ev(kEventMouseMove, 300, 10));
    shoot();                                            // the box ticked, the text again
    // The token sits at (240, 160), so the grab is 10 pixels inside its position. Two moves with
    // the button held carry the pointer 100 pixels left and 20 down.
    wm->HandleEvent(Ev(kEventMouseMove, 250, 170));
    wm->HandleEvent(Ev(kEventLButtonDown, 250, 170));
    wm->HandleEvent(Ev(kEventMouseMove, 200, 180));
    wm->HandleEvent(Ev(kEventMouseMove, 150, 190));
    wm->HandleEvent(Ev(kEventLButtonUp, 150, 190));
    shoot();                                            // the token dragged to (150, 190)
    // Windows go before the factory's cache, pending deletions included, and all of it happens
    // while the display still exists.
    wm->GetRootScreen()->DeleteChildren();
    wm->DeletePendingWindows();
    f.ClearCache();
  });
  ASSERT_EQ(shots.size(), std::size(stages));
  // With this variable set, the run writes new references instead of comparing, then reports
  // itself as skipped rather than passed.
  const bool write = std::getenv("TB_WRITE_GV_SCREENS") != nullptr;
  for (size_t i = 0; i < shots.size(); ++i) {
    SCOPED_TRACE(stages[i]);
    // Three bytes per pixel: 320 * 240 * 3 = 230400.
    ASSERT_EQ(shots[i].size(), static_cast<size_t>(kW * kH * 3));
    std::string ref = std::string(TB_GV_SCREEN_REFERENCE) + "/" + stages[i] + ".png";
    if (write) {
      ASSERT_TRUE(imgtest::WritePngFile(ref, kW, kH, PNG_COLOR_TYPE_RGB, 8, shots[i]));
      continue;
    }
    std::vector<uint8_t> want = tbtest::ReadReferenceRgb(ref, kW, kH);
    ASSERT_EQ(want.size(), shots[i].size()) << ref;
    int off = tbtest::PixelsDiffering(want, shots[i]);
    // Allows small rendering differences: 76800 / 500 is 153, so at most 152 pixels may differ.
    EXPECT_LT(off, kW * kH / 500) << "pixels differing from " << ref;
  }
  // Every stage changed the picture.
  for (size_t i = 1; i < shots.size(); ++i) EXPECT_NE(shots[i], shots[i - 1]) << stages[i];
  if (write) GTEST_SKIP() << "references written";
}

}  // namespace
