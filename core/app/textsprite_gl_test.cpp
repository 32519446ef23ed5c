// Pixel test of formatted text on the GL device (software renderer): a marked-up paragraph in
// the built-in font, drawn onto the screen, against our reference image; and where screen text
// is placed in a viewport.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/app/gl_test_fixture.h"
#include "core/gfx/device/renderer.h"
#include "core/gfx/renderfront.h"
#include "core/gfx/textraster.h"
#include "core/gfx/textsprite.h"
#include "core/gfx/texture.h"
#include "core/gfx/vecdraw.h"

namespace {

// Draws formatted text through the real front end and checks it in two ways. The paragraph test
// renders one frame, copies the back buffer out and compares it with a stored image after the
// platform has gone. The placement test swaps the rasteriser for a recorder, so it looks at the
// coordinates handed over and not at pixels.
constexpr int kW = 320, kH = 240;

const char kParagraph[] =
    "<font size=\"26\"><b>Tansy Brook</b></font><br>"
    "<i>Fresh</i> flowers, <font color=\"#ff4040\">red</font> and <u>white</u>, "
    "<outline color=\"#2040c0\" size=\"2\">outlined</outline> and a "
    "<a id=\"shop\" color=\"#ffff00\">hovered link</a>; \\<escaped\\> too."
    "<center>a centred line</center><right><font color=\"#80ff80c0\">right-aligned</font>"
    "</right>tab<tab pos=\"120\">stop";

class TextSpriteGlTest : public tbtest::GlDisplayFixture {};

TEST_F(TextSpriteGlTest, AMarkedUpParagraphMatchesTheReference) {
  // Declared outside the callback because the comparison runs after the platform and its renderer
  // are torn down.
  std::vector<uint8_t> got;
  RunWithDisplay(kW, kH, [&](TPlatform*, TRenderer* r) {
    TRenderFront* f = TRenderFront::Instance();
    TTextSprite* s = TTextSprite::Create(kParagraph, 300, 220, 0, "", 18, TColor(1, 1, 1, 1));
    ASSERT_GE(s->GetLineCount(), 5);
    TTextPoint link{0, 0};
    // Hover the link: find it along its line.
    for (int y = 0; y < 200 && s->GetHoverLink().IsEmpty(); y += 4)
      for (int x = 0; x < 300 && s->GetHoverLink().IsEmpty(); x += 4) {
        // Probes every fourth pixel until a link reports itself. Both loop conditions test the
        // hover link, so the first hit ends both loops and the sprite is still hovered when drawn.
        // The point is declared outside the loops, so its address stays valid through Draw.
        link = TTextPoint{x, y};
        s->SetHoverPoint(&link, 0);
      }
    EXPECT_EQ(s->GetHoverLink(), "shop");
    ASSERT_TRUE(f->BeginDraw(false));
    r->GetContext()->GetBackBuffer()->ColorFill(nullptr, 0);
    ASSERT_TRUE(f->Begin2d());
    s->Draw(TVec2(10, 8), 230, 1.0f, 2, 1.0f, nullptr);
    f->End2d();
    f->EndDraw(false);
    got = tbtest::BackBufferRgb(r, kW, kH);
    TTextSprite::Delete(s);
  });
  // 320 * 240 * 3 gives 230400 bytes. The pixel loop indexes both buffers without further checks,
  // so both sizes are asserted before it.
  ASSERT_EQ(got.size(), static_cast<size_t>(kW * kH * 3));
  std::string ref = std::string(TB_TEXT_REFERENCE) + "/paragraph.png";
  std::vector<uint8_t> want;
  if (tbtest::RewriteReference("TB_WRITE_TEXT_REFERENCE", ref, kW, kH, got, &want)) GTEST_SKIP() << "reference written";
  ASSERT_EQ(want.size(), got.size()) << ref;
  int off = 0, lit = 0, yellow = 0, red = 0;
  for (int i = 0; i < kW * kH; ++i) {
    const uint8_t* e = &want[static_cast<size_t>(i * 3)];
    const uint8_t* g = &got[static_cast<size_t>(i * 3)];
    // The largest difference over the three channels decides. For (200, 100, 50) against (205,
    // 113, 50) it is 13, which is over 12 and counts as off.
    int d = std::max({std::abs(e[0] - g[0]), std::abs(e[1] - g[1]), std::abs(e[2] - g[2])});
    if (d > 12) ++off;
    if (g[0] + g[1] + g[2] > 200) ++lit;
    // These counts look at the drawn image alone, so a blank picture fails even if the reference
    // were blank too. The red word's ff4040 is (255, 64, 64) and passes the red test below.
    if (g[0] > 200 && g[1] > 200 && g[2] < 60) ++yellow;
    if (g[0] > 200 && g[1] < 100 && g[2] < 100) ++red;
  }
  EXPECT_GT(lit, 2000) << "the text is visible";
  EXPECT_GT(yellow, 40) << "the hovered link in its link colour";
  EXPECT_GT(red, 20) << "the red word";
  // 76800 / 500 is 153 in integer division, so at most 152 pixels may differ.
  EXPECT_LT(off, kW * kH / 500) << "pixels differing from the reference";
}

// Records where drawing begins.
class OriginRecorder : public TTextRasteriser {
 public:
  void SetLayerColor(int, const TColor&, float) override {}
  void Begin(float x, float y, const std::shared_ptr<TTexture>&) override {
    xs.push_back(x);
    ys.push_back(y);
  }
  void RenderCached(const uint8_t*, size_t, uint32_t, int, int) override {}
  void Finish() override {}
  std::vector<float> xs, ys;
};

TEST_F(TextSpriteGlTest, ScreenTextStartsAtTheViewportAndTextureTextDoesNot) {
  RunWithDisplay(kW, kH, [&](TPlatform*, TRenderer*) {
    TRenderFront* f = TRenderFront::Instance();
    TTextSprite* s = TTextSprite::Create("ab", 100, 30, 0, "", 20, TColor(1, 1, 1, 1));
    ASSERT_EQ(s->GetLineCount(), 1);
    const TTextLine& line = s->GetLine(0);
    // The line's own offset from the draw position, taken from the layout so that the test does
    // not depend on font metrics. The baseline is divided by 4, so a stored 64 would mean 16
    // pixels.
    const float lx = static_cast<float>(line.anchor) + line.offset;
    const float ly = static_cast<float>(line.baseline) / 4.0f;
    std::shared_ptr<TTexture> target = TTexture::CreateBlank(64, 32, TTexture::kAlpha);
    ASSERT_TRUE(target);
    OriginRecorder rec;
    SetTextRasteriserForTesting(&rec);
    TRect old = f->GetViewport();
    f->SetViewport(TRect(30, 40, 230, 140));
    s->Draw(TVec2(10, 5), 100, 1.0f, 0, 1.0f, nullptr);
    s->Draw(TVec2(10, 5), 100, 1.0f, 0, 1.0f, target);
    f->SetViewport(old);
    // The recorder is a local object, so it is uninstalled before the ASSERT below can leave the
    // lambda and destroy it.
    SetTextRasteriserForTesting(nullptr);
    ASSERT_EQ(rec.xs.size(), 2u);
    // On screen the viewport corner (30, 40) is added to the position (10, 5), giving (40, 45).
    // With a target texture the position stays (10, 5).
    EXPECT_FLOAT_EQ(rec.xs[0], 40 + lx);
    EXPECT_FLOAT_EQ(rec.ys[0], 45 + ly);
    EXPECT_FLOAT_EQ(rec.xs[1], 10 + lx);
    EXPECT_FLOAT_EQ(rec.ys[1], 5 + ly);
    TTextSprite::Delete(s);
  });
}

}  // namespace
