// Pixel test of a small dialog on the GL device (software renderer): push buttons up, down
// and hovered, a toggle button that is on, a text, an edit with its cursor and a slider, with
// the pictures uiimg draws, against our reference image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/app/gl_test_fixture.h"
#include "core/app/platform.h"
#include "core/gfx/device/renderer.h"
#include "core/gfx/renderfront.h"
#include "core/gfx/textsprite.h"
#include "core/script/luawrap.h"
#include "core/ui/button.h"
#include "core/ui/image.h"
#include "core/ui/modalwindow.h"
#include "core/ui/slider.h"
#include "core/ui/text.h"
#include "core/ui/textedit.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"
#include "core/ui/windowstyle.h"

namespace {

// The display, the dialog, the pixel readback and the reference all share this size: 240 * 160 =
// 38,400 pixels, or 115,200 bytes at three per pixel. Changing it needs a new reference picture
// and new spot-check points.
constexpr int kW = 240, kH = 160;

// An edit whose blink clock stands still in the visible phase.
class FrozenEdit : public TTextEdit {
 public:
  // Sets the blink clock to the given time and then stops it, so whether the cursor is drawn
  // doesn't depend on how long the test took to get there.
  void Freeze(int ms) {
    clock_.Reset(ms);
    clock_.Pause();
  }
};

class DialogGlTest : public tbtest::GlDisplayFixture {};

// The pictures are copied into the working folder.
std::string Img(const char* file) { return std::string("'::img/") + file + "'"; }

// The dialog is drawn once and its pixels are copied to `got`, so the comparison runs after the
// display is gone. A failed ASSERT inside the lambda leaves only the lambda; `got` is then still
// empty and the size check below ends the test.
TEST_F(DialogGlTest, ASmallDialogMatchesTheReference) {
  std::vector<uint8_t> got;
  RunWithDisplay(kW, kH, [&](TPlatform* p, TRenderer* r) {
    const std::string copy = std::string("cp -r ") + TB_UI_TEST_IMAGES + " img";
    ASSERT_EQ(std::system(copy.c_str()), 0) << copy;
    TWindowManager* wm = p->GetWindowManager();
    ASSERT_NE(wm, nullptr);
    TWindowScript* ws = wm->GetScript();
    ASSERT_NE(ws, nullptr);
    auto* dialog = new TModalWindow();
    dialog->SetRect(TRect(0, 0, kW, kH));
    wm->PushModal(dialog);
    std::vector<TLuaTable*> tables;
    // Builds one control the way a script would: the window gets its parent first, then its style
    // is read from the Lua global __style, then Init and PostCreate run on that style. Each call
    // overwrites the global, so the table objects are collected in `tables` and kept until the
    // drawing is done.
    auto make = [&](TWindow* w, const std::string& lua) {
      dialog->AddChild(w, true);
      ws->DoLuaString(str(("__style = " + lua).c_str()));
      tables.push_back(ws->GetGlobalTable("__style"));
      TWindowStyle style(tables.back());
      w->Init(style);
      w->PostCreate(style);
      return w;
    };
    const std::string push = "graphics = {" + Img("button_up.png") + "," + Img("button_down.png") + "," +
                             Img("button_over.png") + "}";
    auto* up = static_cast<TButton*>(make(new TButton(), "{x = 10, y = 10, " + push + "}"));
    auto* down = static_cast<TButton*>(make(new TButton(), "{x = 60, y = 10, " + push + "}"));
    auto* over = static_cast<TButton*>(make(new TButton(), "{x = 110, y = 10, " + push + "}"));
    make(new TButton(), "{x = 160, y = 10, type = 1, on = true, graphics = {" + Img("button_up.png") + "," +
                            Img("button_on.png") + "," + Img("button_over.png") + "," + Img("button_onover.png") +
                            "}}");
    // The three faces are forced by state, so no mouse input is needed and the drawn result can't
    // depend on where a pointer is.
    up->SetState(TButton::kUp);
    down->SetState(TButton::kDown);
    over->SetState(TButton::kOver);
    make(new TText(), "{x = 10, y = 36, w = 220, h = 30, font = {'', 18, {1, 1, 1, 1}}, "
                      "label = 'Tansy <b>Brook</b> <font color=\"#ffd040\">shop</font>'}");
    auto* edit = static_cast<FrozenEdit*>(make(new FrozenEdit(), "{x = 10, y = 72, w = 150, h = 26, label = 'Rose'}"));
    wm->SetFocusWindow(edit);
    // The clock is frozen before Refresh, so the text is rebuilt at the fixed time of 500 ms. The
    // check that follows proves that this time lies in the phase where the cursor shows.
    edit->Freeze(500);
    edit->Refresh();
    ASSERT_EQ(edit->GetSprite()->GetText(), "Rose<cursor>");
    auto* slider = static_cast<TSlider*>(make(new TSlider(), "{x = 10, y = 120, w = 200, h = 20, railtop = " +
                                                               Img("rail_top.png") + ", railmid = " + Img("rail_mid.png") +
                                                               ", railbot = " + Img("rail_bot.png") + ", sliderimage = " +
                                                               Img("thumb.png") + ", value = 0.5}"));
    // A missing thumb picture fails here by name instead of as an unexplained pixel difference
    // later.
    ASSERT_TRUE(slider->GetThumb()->HasTexture());

    TRenderFront* f = TRenderFront::Instance();
    ASSERT_TRUE(f->BeginDraw(false));
    // Clears the back buffer so that pixels no control covers have a known value in the
    // comparison.
    r->GetContext()->GetBackBuffer()->ColorFill(nullptr, 0);
    wm->DrawModalStack(0);
    f->EndDraw(false);
    got = tbtest::BackBufferRgb(r, kW, kH);
    // The test owns these table objects and deletes them itself. The dialog goes in two steps,
    // popped from the stack first and then deleted with the pending windows.
    for (TLuaTable* t : tables) delete t;
    wm->PopModal();
    wm->DeletePendingWindows();
  });
  ASSERT_EQ(got.size(), static_cast<size_t>(kW * kH * 3));
  std::string ref = std::string(TB_UI_REFERENCE) + "/dialog.png";
  std::vector<uint8_t> want;
  if (tbtest::RewriteReference("TB_WRITE_UI_REFERENCE", ref, kW, kH, got, &want)) GTEST_SKIP() << "reference written";
  ASSERT_EQ(want.size(), got.size()) << ref;
  int off = tbtest::PixelsDiffering(want, got);
  // The limit is 38,400 / 500 = 76 in whole numbers, so up to 75 pixels may differ.
  EXPECT_LT(off, kW * kH / 500) << "pixels differing from the reference";
  // Spot checks: each button face in its colour, the rail's middle and the thumb.
  auto near = [&](int x, int y, uint32_t rgb) { return tbtest::RgbNear(got, kW, x, y, rgb); };
  EXPECT_TRUE(near(30, 20, 0x7878C8u)) << "up";
  EXPECT_TRUE(near(80, 20, 0x28288Cu)) << "down";
  EXPECT_TRUE(near(130, 20, 0xAAAAFAu)) << "over";
  EXPECT_TRUE(near(180, 20, 0x3CC83Cu)) << "on";
  // With value = 0.5 on a slider from x = 10 to 210 the thumb sits around x = 110; x = 86 is far
  // enough to its left to show bare rail.
  EXPECT_TRUE(near(86, 126, 0xE6C85Au)) << "rail";
  EXPECT_TRUE(near(110, 126, 0xDC3C3Cu)) << "thumb";
}

}  // namespace
