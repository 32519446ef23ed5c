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

class BunchGlTest : public tbtest::GlDisplayFixture {};

TEST_F(BunchGlTest, ABouquetBuiltByDragsMatchesTheReference) {
  bunchtest::FakeGame game;
  game.client.key = "granny";
  game.order.id = 4;
  game.order.clientType = &game.client;
  game.order.maxPoise = 1000;
  game.order.poiseStep = 100;
  game.order.poise = 500;
  game.order.lines = {{"rose", 3, 0}};
  std::vector<uint8_t> got;
  RunWithDisplay(kW, kH, [&](TPlatform* p, TRenderer* r) {
    for (const char* dir : {"xml", "anim"}) {
      std::string cmd = std::string("cp -r ") + TB_GV_TEST_DATA + "/" + dir + " .";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    std::ofstream("xml/bitem.xml") << bunchtest::Description("bitem", {"lying", "standing"});
    std::ofstream("xml/face.xml") << bunchtest::Description("face", {"granny_normal"});
    std::ofstream("xml/stars.xml") << bunchtest::Description("stars", {"star_5"});
    GVFactory& f = GVFactory::Instance();
    f.descriptionPrefix = "::xml/";
    f.texturePrefix = "::anim/";
    TWindowManager* wm = p->GetWindowManager();
    TWindowScript* ws = wm->GetScript();
    ASSERT_NE(ws, nullptr);
    for (const char* type : {"GSeparateLayer", "GVButton", "GVImage", "GVText"})
      ws->RegisterWindowType(type, GVWindowCreator(type));
    ws->RegisterWindowType("GBunchWnd", &GBunchWnd::Create);
    ws->ResetWindowStack(wm->GetRootScreen());
    game.accessories = std::make_unique<GLevelAccessories>();
    ws->DoLuaString("acc = { bow = { poise = 120 } }");
    std::unique_ptr<TLuaTable> acc(ws->GetGlobalTable("acc"));
    game.accessories->Define(acc.get());
    game.accessories->SetUpTo("bow", 1);
    SetBunchGame(&game);
    ws->DoLuaString(bunchtest::ReadSource("src/screens/testdata/bunch.lua").c_str());
    ws->DoLuaString(
        "gFromGame = 1 gBunchFlowersData = { order_id = 4 } "
        "local d = BunchData() "
        "for _, kind in pairs(d) do for _, item in pairs(kind) do "
        "  if item.pos then item.pos = { item.pos[1] / 2, item.pos[2] / 2 } end "
        "  if item.pos2 and item.pos2[1] > 0 then item.pos2 = { item.pos2[1] / 2, item.pos2[2] / 2 } end "
        "end end "
        "BunchScreen({}, d)");
    auto* screen = dynamic_cast<GBunchWnd*>(wm->GetRootScreen()->FindChild("bunch", -1));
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
    wm->GetRootScreen()->DeleteChildren();
    wm->DeletePendingWindows();
    SetBunchGame(nullptr);
    game.accessories.reset();
    f.ClearCache();
  });
  ASSERT_EQ(got.size(), static_cast<size_t>(kW * kH * 3));
  const std::string ref = std::string(TB_SCREENS_REFERENCE) + "/bouquet.png";
  std::vector<uint8_t> want;
  if (tbtest::RewriteReference("TB_WRITE_SCREENS_REFERENCE", ref, kW, kH, got, &want)) GTEST_SKIP() << "reference written";
  ASSERT_EQ(want.size(), got.size()) << ref;
  EXPECT_LT(tbtest::PixelsDiffering(want, got), kW * kH / 500) << "pixels differing from the reference";
}

}  // namespace
