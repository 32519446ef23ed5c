// Pixel test of a win screen on the GL device (software renderer): the value texts counted up
// to their ends, the star glow shown, the medal faded in and a goal bar with its arrow, with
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
#include "core/script/luawrap.h"
#include "core/ui/image.h"
#include "core/ui/modalwindow.h"
#include "core/ui/text.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"
#include "core/ui/windowstyle.h"
#include "src/game/gamecore_test_util.h"
#include "src/hud/progressbar.h"
#include "src/hud/resultscreens.h"

namespace {

constexpr int kW = 240, kH = 160;

// The fields not set here stay 0. Their animators still run for one tick each, although the dialog
// below has no texts for them.
GLevelResultValues WinValues() {
  GLevelResultValues v;
  v.ordersDone = 7;
  v.productsSold = 1250;
  v.fee = 340;
  v.money = 23456;
  return v;
}

class ResultScreenGlTest : public tbtest::GlDisplayFixture {};

// The single quotes make the name a Lua string literal when it is pasted into a style table.
std::string Img(const char* file) { return std::string("'::img/") + file + "'"; }

TEST_F(ResultScreenGlTest, ACountedUpWinScreenMatchesTheReference) {
  gametest::TestHost core;
  core.strings["decimal_separator"] = ",";
  core.strings["currency_string"] = "$%s";
  // The source is a global function pointer. It is put back after the display has run, so that
  // later tests do not read these values.
  SetResultValuesSource(&WinValues);
  std::vector<uint8_t> got;
  // A failed ASSERT inside the lambda leaves only the lambda. The pixels then stay empty, and the
  // size check after it stops the test before anything is compared.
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
    // Each call overwrites the global "__style", but the table object fetched from it is kept in
    // the list. The styles refer to these objects, so they are deleted only after the drawing is
    // done.
    auto style = [&](const std::string& lua) {
      ws->DoLuaString(str(("__style = " + lua).c_str()));
      tables.push_back(ws->GetGlobalTable("__style"));
      return TWindowStyle(tables.back());
    };
    // The window is attached before Init because GLevelStatsValues looks for its modal window
    // there, to take the focus.
    auto make = [&](TWindow* parent, TWindow* w, const std::string& lua) {
      parent->AddChild(w, true);
      TWindowStyle s = style(lua);
      w->Init(s);
      return w;
    };
    auto* values = new GLevelStatsValues();
    make(dialog, values, "{x = 0, y = 0, w = 240, h = 160}");
    const char* font = "font = {'', 16, {1, 1, 1, 1}}";
    int y = 8;
    for (const char* name : {"orders_done_val", "products_sold_val", "fee_val", "money_earned_val"}) {
      make(values, new TText(), "{x = 10, y = " + std::to_string(y) + ", w = 130, h = 22, name = '" + name + "', " +
                                    font + "}");
      y += 24;
    }
    TWindow* star = make(values, new TImage(), "{x = 160, y = 10, name = 'star_glow', image = " +
                                                   Img("button_on.png") + "}");
    // The star starts hidden, so it can only appear in the picture if its animator ran.
    star->SetWindowFlags(star->GetFlags() & ~TWindow::kFlagVisible);
    TWindow* medal = make(values, new TImage(), "{x = 150, y = 40, name = 'medal_img', image = " +
                                                    Img("thumb.png") + ", scale = 4}");
    static_cast<TImage*>(medal)->SetAlpha(0);
    TWindowStyle post = style("{anim_delay = 40}");
    // The texts, star and medal must exist by now, since PostCreate looks them up by name. The
    // loop then calls OnTimer directly instead of waiting for the timer: 7 ticks for the orders,
    // 10 each for sales and fee, 5 for the zero values, 21 for the money, 1 for the star and 11
    // for the medal.
    values->PostCreate(post);
    while (!values->IsFinished()) values->OnTimer();

    auto* bar = new TProgressBarWArrow();
    make(dialog, bar, "{x = 10, y = 110, w = 200, h = 20, Background = " + Img("card.png") + ", Custom = " +
                          Img("card.png") + ", Foreground = " + Img("card_alpha.png") + ", Value = 60}");
    auto* arrowWnd = new TWindow();
    arrowWnd->SetName("pb_arrow_wnd");
    bar->AddChild(arrowWnd);
    auto* arrow = new TImage();
    arrow->SetName("pb_arrow");
    arrowWnd->AddChild(arrow);
    TWindowStyle barPost = style("{beg_arrow = 0, end_arrow = 90, dArrY = 4, Arrow = " + Img("thumb.png") + "}");
    arrowWnd->SetSize(12, 12);
    // The arrow's window and image are added after Init and before this call, which lays them out.
    // At 60 of 100 the arrow has gone 0.6 x 90 = 54 pixels.
    bar->PostCreate(barPost);

    TRenderFront* f = TRenderFront::Instance();
    ASSERT_TRUE(f->BeginDraw(false));
    // Clearing first gives the pixels that no window covers a known colour, so they compare equal
    // from run to run.
    r->GetContext()->GetBackBuffer()->ColorFill(nullptr, 0);
    wm->DrawModalStack(0);
    f->EndDraw(false);
    got = tbtest::BackBufferRgb(r, kW, kH);
    for (TLuaTable* t : tables) delete t;
    wm->PopModal();
    wm->DeletePendingWindows();
  });
  SetResultValuesSource(nullptr);
  ASSERT_EQ(got.size(), static_cast<size_t>(kW * kH * 3));
  std::string ref = std::string(TB_HUD_REFERENCE) + "/results.png";
  std::vector<uint8_t> want;
  if (tbtest::RewriteReference("TB_WRITE_HUD_REFERENCE", ref, kW, kH, got, &want)) GTEST_SKIP() << "reference written";
  ASSERT_EQ(want.size(), got.size()) << ref;
  int off = tbtest::PixelsDiffering(want, got);
  // 38400 / 500 is 76 in whole numbers, so at most 75 pixels may differ.
  EXPECT_LT(off, kW * kH / 500) << "pixels differing from the reference";
  auto near = [&](int x, int y, uint32_t rgb) { return tbtest::RgbNear(got, kW, x, y, rgb); };
  EXPECT_TRUE(near(180, 20, 0x3CC83Cu)) << "the star glow is shown";
  EXPECT_TRUE(near(170, 60, 0xDC3C3Cu)) << "the medal at full alpha";
  // The bar's left edge at 10, the travel of 54 and half of the 12 pixel arrow give x = 70; y is
  // 110 + 4 + 6 = 120.
  EXPECT_TRUE(near(10 + 54 + 6, 110 + 4 + 6, 0xDC3C3Cu)) << "the arrow at 60 of 90 pixels";
}

}  // namespace
