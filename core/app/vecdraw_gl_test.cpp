// Pixel tests of the rasteriser's screen path on the GL device (software renderer): spans
// drawn as lines through the draw front after the line offsets were measured.
#include <gtest/gtest.h>

#include <vector>

#include "core/gfx/device/renderer.h"
#include "core/app/gl_test_fixture.h"
#include "core/gfx/renderfront.h"
#include "core/app/test_platform.h"
#include "core/gfx/texture.h"
#include "core/ui/windowmanager.h"
#include "core/gfx/textsprite.h"
#include "core/gfx/vecdraw.h"
#include "platform/platform.h"

namespace {

using tbtest::BackPixel;

class VecDrawGlTest : public tbtest::GlDisplayFixture {
 protected:
  template <class F>
  void Run(F body) {
    RunWithDisplay(320, 240, [&](TPlatform*, TRenderer* r) {
      ASSERT_NE(TVnMiniVecDraw::Instance(), nullptr);
      body(r, TRenderFront::Instance(), TVnMiniVecDraw::Instance());
    });
  }
};

TEST_F(VecDrawGlTest, SpansLightExactlyTheirPixels) {
  Run([](TRenderer* r, TRenderFront* f, TVnMiniVecDraw* vd) {
    // A square of 8 x 8 pixels at (10, 10) and (12.5, 20) quarters short: edges fall on pixels.
    const uint8_t shape[] = {2, 1, 4, 0, 0, 0, 0, 5, 0xFC, 3, 0, 0, 5, 0xFC, 3, 0xFC, 3,
                             5, 0, 0, 0xFC, 3, 5, 0, 0, 0, 0, 8};  // 0..7.97 units
    ASSERT_TRUE(f->BeginDraw(false));
    r->GetContext()->GetBackBuffer()->ColorFill(nullptr, 0);
    ASSERT_TRUE(f->Begin2d());
    vd->mScaleX = vd->mScaleY = 4.0f;
    vd->SetColor(1, TColor(1, 1, 1, 1), 1.0f);
    vd->Begin(10, 10, nullptr);
    vd->RenderCached(shape, 0, 0, 0, sizeof shape);
    vd->End();
    f->End2d();
    f->EndDraw(false);
    EXPECT_EQ(BackPixel(r, 13, 13), 0xFFFFFFu);
    EXPECT_EQ(BackPixel(r, 10, 13), 0xFFFFFFu);
    EXPECT_EQ(BackPixel(r, 17, 13), 0xFFFFFFu);
    EXPECT_EQ(BackPixel(r, 13, 17), 0xFFFFFFu);
    EXPECT_EQ(BackPixel(r, 9, 13), 0u);
    EXPECT_EQ(BackPixel(r, 18, 13), 0u);
    EXPECT_EQ(BackPixel(r, 13, 9), 0u);
    EXPECT_EQ(BackPixel(r, 13, 18), 0u);
  });
}

TEST_F(VecDrawGlTest, WritesSpansIntoALockedTexture) {
  Run([](TRenderer*, TRenderFront*, TVnMiniVecDraw* vd) {
    std::shared_ptr<TTexture> tex = TTexture::CreateBlank(64, 32, TTexture::kAlpha);
    ASSERT_TRUE(tex);
    TWindowManager* wm = TWindowManager::GetInstance();
    ASSERT_NE(wm, nullptr);
    wm->mRedrawNeeded = false;
    const uint8_t shape[] = {2, 1, 4, 0, 0, 0, 0, 5, 0, 4, 0, 0, 5, 0, 4, 0, 4,
                             5, 0, 0, 0, 4, 5, 0, 0, 0, 0, 8};  // 8 x 8 units
    vd->mScaleX = vd->mScaleY = 4.0f;
    vd->mSurfaceOpaque = 1;
    vd->mSurfaceComposite = 0;
    vd->SetColor(1, TColor(0, 0, 1, 1), 1.0f);
    vd->Begin(60, 4, tex);  // reaches past the right edge
    vd->RenderCached(shape, 0, 0, 0, sizeof shape);
    vd->End();
    EXPECT_TRUE(wm->mRedrawNeeded);
    uint32_t* px = nullptr;
    int pitch = 0;
    ASSERT_TRUE(tex->Lock(&px, &pitch));
    auto at = [&](int x, int y) { return px[y * pitch + x]; };
    EXPECT_EQ(at(60, 5), 0xFF0000FFu);
    EXPECT_EQ(at(63, 10), 0xFF0000FFu);  // the last column is written
    EXPECT_EQ(at(61, 4), 0xBF0000FFu);   // the top row holds three of its four sample rows
    EXPECT_EQ(at(59, 4), 0u);
    EXPECT_EQ(at(60, 3), 0u);
    // Locked elsewhere: the rasteriser cannot lock it and writes nothing.
    vd->Begin(40, 4, tex);
    vd->RenderCached(shape, 0, 0, 0, sizeof shape);
    vd->End();
    vd->Begin(0, 0, nullptr);
    EXPECT_EQ(at(42, 6), 0u);
    tex->Unlock();
    vd->mSurfaceOpaque = 0;
  });
}

TEST_F(VecDrawGlTest, OverlayShowsItsText) {
  Run([](TRenderer* r, TRenderFront* f, TVnMiniVecDraw*) {
    f->ToggleOverlayFlag();
    ASSERT_TRUE(f->BeginDraw(false));
    r->GetContext()->GetBackBuffer()->ColorFill(nullptr, 0x00FF00);
    f->EndDraw(false);
    int red = 0, black = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 300; x += 2) {
        uint32_t p = BackPixel(r, x, y);
        if ((p >> 16) > 0x80 && (p & 0xFFFF) < 0x4040) ++red;
        if (p == 0) ++black;
      }
    EXPECT_GT(red, 100);    // the text in red
    EXPECT_GT(black, 2000); // on its black box
    EXPECT_EQ(BackPixel(r, 310, 100), 0x00FF00u);
  });
}

}  // namespace
