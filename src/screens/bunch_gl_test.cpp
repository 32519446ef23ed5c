// Pixel test of the bouquet screen on the GL device (software renderer): our layout with its
// items halved in place, a vase chosen and three roses pressed into it through synthetic mouse
// events, one of them dragged aside, and a bow added; the picture is compared with our
// reference image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/app/gl_test_fixture.h"
#include "core/files/file.h"
#include "core/gfx/imagecodec.h"
#include "src/game/gallery.h"
#include "src/game/mediator.h"
#include "core/gfx/renderfront.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"
#include "src/gv/gvcontrols.h"
#include "src/gv/gvfactory.h"
#include "src/gv/gvlayer.h"
#include "src/gv/gvobject.h"
#include "src/level/ordersmanager.h"
#include "src/screens/bunch_test_fixture.h"
#include "src/screens/bunchwnd.h"

namespace {

constexpr int kW = 400, kH = 400;

TEvent Ev(int type, int x, int y) {
  TEvent e;
  e.type = type;
  e.a = 0;
  e.b = x;
  e.c = y;
  e.d = 0;
  return e;
}

class BunchGlTest : public tbtest::GlDisplayFixture {
 protected:
  // The order of three roses for the granny, with a bow in stock.
  static void MakeOrder(bunchtest::FakeGame* game) {
    game->client.key = "granny";
    game->order.id = 4;
    game->order.clientType = &game->client;
    game->order.maxPoise = 1000;
    game->order.poiseStep = 100;
    game->order.poise = 500;
    game->order.lines = {{"rose", 3, 0}};
  }
  // Our test layout's screen in game mode, its item data changed by the Lua text edit (on d).
  static GBunchWnd* OpenScreen(TPlatform* p, bunchtest::FakeGame* game, const std::string& edit) {
    for (const char* dir : {"xml", "anim"}) {
      std::string cmd = std::string("cp -r ") + TB_GV_TEST_DATA + "/" + dir + " .";
      EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    std::ofstream("xml/bitem.xml") << bunchtest::Description("bitem", {"lying", "standing"});
    std::ofstream("xml/face.xml") << bunchtest::Description("face", {"granny_normal"});
    std::ofstream("xml/stars.xml") << bunchtest::Description("stars", {"star_5"});
    GVFactory& f = GVFactory::Instance();
    f.descriptionPrefix = "::xml/";
    f.texturePrefix = "::anim/";
    TWindowManager* wm = p->GetWindowManager();
    TWindowScript* ws = wm->GetScript();
    if (!ws) return nullptr;
    for (const char* type : {"GSeparateLayer", "GVButton", "GVImage", "GVText"})
      ws->RegisterWindowType(type, GVWindowCreator(type));
    ws->RegisterWindowType("GBunchWnd", &GBunchWnd::Create);
    ws->ResetWindowStack(wm->GetRootScreen());
    game->accessories = std::make_unique<GLevelAccessories>();
    ws->DoLuaString("acc = { bow = { poise = 120 } }");
    std::unique_ptr<TLuaTable> acc(ws->GetGlobalTable("acc"));
    game->accessories->Define(acc.get());
    game->accessories->SetUpTo("bow", 1);
    SetBunchGame(game);
    ws->DoLuaString(bunchtest::ReadSource("src/screens/testdata/bunch.lua").c_str());
    ws->DoLuaString(("gFromGame = 1 gBunchFlowersData = { order_id = 4 } local d = BunchData() " + edit +
                     " BunchScreen({}, d)").c_str());
    return dynamic_cast<GBunchWnd*>(wm->GetRootScreen()->FindChild("bunch", -1));
  }
  static void CloseScreen(TPlatform* p, bunchtest::FakeGame* game) {
    TWindowManager* wm = p->GetWindowManager();
    wm->GetRootScreen()->DeleteChildren();
    wm->DeletePendingWindows();
    SetBunchGame(nullptr);
    game->accessories.reset();
    GVFactory::Instance().ClearCache();
  }
};

TEST_F(BunchGlTest, ABouquetBuiltByDragsMatchesTheReference) {
  bunchtest::FakeGame game;
  MakeOrder(&game);
  std::vector<uint8_t> got;
  RunWithDisplay(kW, kH, [&](TPlatform* p, TRenderer* r) {
    TWindowManager* wm = p->GetWindowManager();
    TWindowScript* ws = wm->GetScript();
    ASSERT_NE(ws, nullptr);
    GBunchWnd* screen = OpenScreen(p, &game,
        "for _, kind in pairs(d) do for _, item in pairs(kind) do "
        "  if item.pos then item.pos = { item.pos[1] / 2, item.pos[2] / 2 } end "
        "  if item.pos2 and item.pos2[1] > 0 then item.pos2 = { item.pos2[1] / 2, item.pos2[2] / 2 } end "
        "end end");
    ASSERT_NE(screen, nullptr);
    r->GetContext()->ShowCursor(false);
    // The fan is random; the picture wants it fixed.
    int angle = -20;
    for (GFlowerObject* flower : screen->Groups().at("rose").flowers) {
      flower->SetAngle(angle);
      angle += 10;
    }
    auto click = [&](GBunchObject* item) {
      ASSERT_NE(item, nullptr);
      item->GetVisual()->UpdateVisual();
      const int x = static_cast<int>(item->GetVisual()->deltaX) + 12, y = static_cast<int>(item->GetVisual()->deltaY) + 20;
      wm->HandleEvent(Ev(kEventMouseMove, x, y));
      wm->HandleEvent(Ev(kEventLButtonDown, x, y));
      wm->HandleEvent(Ev(kEventLButtonUp, x, y));
    };
    GVaseObject* tin = nullptr;
    for (GVaseObject* v : screen->Vases())
      if (v->GetDescriptionName() == "tin") tin = v;
    click(tin);
    ASSERT_EQ(screen->GetCurrentVase(), tin);
    const auto& roses = screen->Groups().at("rose").flowers;
    for (GFlowerObject* rose : roses) click(rose);
    for (GFlowerObject* rose : roses) ASSERT_TRUE(rose->IsInVase());
    // Drag the topmost rose (the last made) to the right and up.
    GFlowerObject* top = roses.back();
    GVObject* v = top->GetVisual();
    top->SetAngle(0);
    v->UpdateVisual();
    int x = static_cast<int>(v->deltaX) + 4, y = static_cast<int>(v->deltaY) + 4;
    wm->HandleEvent(Ev(kEventMouseMove, x, y));
    wm->HandleEvent(Ev(kEventLButtonDown, x, y));
    for (int i = 1; i <= 4; ++i) wm->HandleEvent(Ev(kEventMouseMove, x + 12 * i, y - 10 * i));
    wm->HandleEvent(Ev(kEventLButtonUp, x + 48, y - 40));
    EXPECT_TRUE(top->IsTouched());
    EXPECT_NE(v->rotate, 0.0f);
    ws->DoLuaString("CPP_CreateAccessory('bow', 0)");
    ASSERT_NE(screen->GetCurrentAccessory(), nullptr);

    TRenderFront* front = TRenderFront::Instance();
    if (TTaskList* tasks = p->GetFrameTaskList()) tasks->Update(1);
    ASSERT_TRUE(front->BeginDraw(false));
    r->GetContext()->GetBackBuffer()->ColorFill(nullptr, 0xFF203040u);
    ASSERT_TRUE(front->Begin2d());
    wm->GetRootScreen()->DrawTree(0);
    front->End2d();
    front->EndDraw(false);
    got = tbtest::BackBufferRgb(r, kW, kH);

    // Kept: the photograph is a 103 x 89 JPEG in the player's folder.
    auto gallery = std::make_unique<GGallery>();
    GGallery* store = gallery.get();
    GLogicalMediator::Instance().SetGallery(std::move(gallery));
    ws->DoLuaString("CPP_SaveBunchToGallery()");
    ASSERT_EQ(store->PendingCount(), 1);
    store->CommitPending();
    const str file = GalleryPictureFile(store->GetRecord(0).Name());
    uint8_t* pixels = nullptr;
    int w = 0, h = 0, side = 0;
    ASSERT_TRUE(ReadJpeg(file, &pixels, &w, &h, &side)) << file.CStr();
    EXPECT_EQ(w, 103);
    EXPECT_EQ(h, 89);
    FreeImageBuffer(pixels);
    EXPECT_FALSE(FileExists(file + ".part.jpg"));
    GLogicalMediator::Instance().SetGallery(nullptr);
    CloseScreen(p, &game);
  });
  ASSERT_EQ(got.size(), static_cast<size_t>(kW * kH * 3));
  const std::string ref = std::string(TB_SCREENS_REFERENCE) + "/bouquet.png";
  std::vector<uint8_t> want;
  if (tbtest::RewriteReference("TB_WRITE_SCREENS_REFERENCE", ref, kW, kH, got, &want)) GTEST_SKIP() << "reference written";
  ASSERT_EQ(want.size(), got.size()) << ref;
  EXPECT_LT(tbtest::PixelsDiffering(want, got), kW * kH / 500) << "pixels differing from the reference";
}

}  // namespace

namespace {

// The photograph holds the chosen vase, and not the vases left on the shelf: here the clay vase
// waits on the shelf inside the photographed part of the screen, the glass vase is chosen.
TEST_F(BunchGlTest, ThePictureHoldsTheChosenVaseAndNoneFromTheShelf) {
  bunchtest::FakeGame game;
  MakeOrder(&game);
  // A render target is drawn in the back buffer: the display holds the whole page.
  RunWithDisplay(800, 600, [&](TPlatform* p, TRenderer*) {
    // The page (800 x 600) is photographed from (180, 120) at 0.225: a point x, y of the screen
    // is (x - 180) * 0.225, (y - 120) * 0.225 of the picture; the red discs are 32 px wide.
    GBunchWnd* screen = OpenScreen(p, &game, "d.vases.clay.pos = { 560, 300 } d.vases.glass.pos2 = { 300, 400 }");
    ASSERT_NE(screen, nullptr);
    GVaseObject* glass = nullptr;
    for (GVaseObject* v : screen->Vases())
      if (v->GetDescriptionName() == "glass") glass = v;
    ASSERT_NE(glass, nullptr);
    screen->SelectVase(glass);
    ASSERT_EQ(screen->GetCurrentVase(), glass);
    auto gallery = std::make_unique<GGallery>();
    GGallery* store = gallery.get();
    GLogicalMediator::Instance().SetGallery(std::move(gallery));
    TWindowScript* ws = p->GetWindowManager()->GetScript();
    ws->DoLuaString("CPP_SaveBunchToGallery()");
    ASSERT_EQ(store->PendingCount(), 1);
    store->CommitPending();
    const str file = GalleryPictureFile(store->GetRecord(0).Name());
    uint8_t* pixels = nullptr;
    int w = 0, h = 0, side = 0;
    ASSERT_TRUE(ReadJpeg(file, &pixels, &w, &h, &side)) << file.CStr();
    ASSERT_EQ(w, 103);
    ASSERT_EQ(h, 89);
    // The middle of a disc drawn at the screen's point x, y (the buffer is side x side pixels of
    // blue, green, red, alpha): red, or the page's white.
    auto at = [&](int x, int y) {
      const int px = static_cast<int>((x + 16 - 180) * 0.225f), py = static_cast<int>((y + 16 - 120) * 0.225f);
      return pixels + (static_cast<size_t>(py) * side + px) * 4;
    };
    auto red = [&](int x, int y) {
      const uint8_t* c = at(x, y);
      return c[2] > 180 && c[1] < 130 && c[0] < 130;
    };
    auto white = [&](int x, int y) {
      const uint8_t* c = at(x, y);
      return c[2] > 230 && c[1] > 230 && c[0] > 230;
    };
    EXPECT_TRUE(red(300, 400)) << "the chosen vase is missing";
    EXPECT_TRUE(white(560, 300)) << "the shelf's clay vase is in the picture";
    FreeImageBuffer(pixels);
    GLogicalMediator::Instance().SetGallery(nullptr);
    CloseScreen(p, &game);
  });
}

}  // namespace
