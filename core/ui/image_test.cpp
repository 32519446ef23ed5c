// The image window: its size from the texture and scale, the quarter turn, opacity, autoscale
// and the draw specification.
#include "core/ui/image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/gfx/texture.h"
#include "core/ui/widget_test_fixture.h"

namespace {

using uitest::WidgetTest;

// Adds nothing to the shared fixture; it only gives these tests their suite name.
class ImageTest : public WidgetTest {};

// The expected sizes here and below rest on card.png being 100 x 50.
TEST_F(ImageTest, TheSizeIsTheTextureTimesTheScaleRoundedAndSwappedWhenTurned) {
  struct Case {
    const char* keys;
    int w, h;
  } cases[] = {
      {"scale = 1.5", 150, 75},
      {"scale = 1.5, rotate = true", 75, 150},
      {"scale = 1.01", 101, 51},  // 50.5 rounds up
      {"scale = 0.5", 50, 25},
      {"w = 10, h = 10", 100, 50},  // the texture's size wins over the style's
  };
  for (const Case& c : cases) {
    // The case's keys are spliced into the style table next to the image, so one entry can set
    // several of them.
    TImage* img = Make<TImage>("{image = " + Img("card.png") + ", " + c.keys + "}");
    EXPECT_EQ(img->GetWidth(), c.w) << c.keys;
    EXPECT_EQ(img->GetHeight(), c.h) << c.keys;
  }
  TImage* img = Make<TImage>("{image = " + Img("card.png") + "}");
  // The same swap, now through the setter on a window that already has its size.
  img->SetRotate(true);
  EXPECT_EQ(img->GetWidth(), 50);
  EXPECT_EQ(img->GetHeight(), 100);
}

TEST_F(ImageTest, OpaqueOnlyAtFullAlphaWithoutAnAlphaChannel) {
  TImage* plain = Make<TImage>("{image = " + Img("card.png") + "}");
  EXPECT_TRUE(plain->GetFlags() & TWindow::kFlagOpaque);
  // Same picture as before: the style's alpha key alone takes the opaque flag away.
  TImage* styled = Make<TImage>("{image = " + Img("card.png") + ", alpha = true}");
  EXPECT_FALSE(styled->GetFlags() & TWindow::kFlagOpaque);
  plain->SetAlpha(0.5f);
  EXPECT_FALSE(plain->GetFlags() & TWindow::kFlagOpaque);
  // Back at exactly 1 the flag must return, not just stay off once lost.
  plain->SetAlpha(1.0f);
  EXPECT_TRUE(plain->GetFlags() & TWindow::kFlagOpaque);
  TImage* translucent = Make<TImage>("{image = " + Img("card_alpha.png") + "}");
  // Full alpha is not enough here, because the texture brings its own alpha channel.
  translucent->SetAlpha(1.0f);
  EXPECT_FALSE(translucent->GetFlags() & TWindow::kFlagOpaque);
}

TEST_F(ImageTest, AutoscaleFitsTheDisplayOnlyAtScaleOne) {
  // 800 x 600 over 100 x 50: the height's factor 12 exceeds 1.
  TImage* fitted = Make<TImage>("{image = " + Img("card.png") + ", autoscale = true}");
  EXPECT_FLOAT_EQ(fitted->GetScale(), 12.0f);
  EXPECT_EQ(fitted->GetWidth(), 1200);
  // The style's own scale of 2 wins, so the display size plays no part and the width is 2 * 100.
  TImage* scaled = Make<TImage>("{image = " + Img("card.png") + ", autoscale = true, scale = 2}");
  EXPECT_FLOAT_EQ(scaled->GetScale(), 2.0f);
  EXPECT_EQ(scaled->GetWidth(), 200);
}

TEST_F(ImageTest, WithoutAnImageItKeepsItsStyleSizeAndDrawsNothing) {
  TImage* img = Make<TImage>("{w = 30, h = 40, image = ''}");
  EXPECT_FALSE(img->HasTexture());
  EXPECT_EQ(img->GetWidth(), 30);
  EXPECT_EQ(img->GetHeight(), 40);
  // Draw returns before it reaches the recording front, so no spec is stored.
  img->Draw();
  EXPECT_TRUE(front.specs.empty());
  // A picture that cannot be found counts as no picture, and a later SetBitmap still works and
  // sizes the window: 100 * 0.5 = 50.
  TImage* missing = Make<TImage>("{w = 30, h = 40, image = '::img/nosuch.png'}");
  EXPECT_FALSE(missing->HasTexture());
  missing->SetBitmap("::img/card.png", 0.5f);
  EXPECT_TRUE(missing->HasTexture());
  EXPECT_EQ(missing->GetWidth(), 50);
}

TEST_F(ImageTest, DrawsWithItsScaleAlphaFlipAndTurn) {
  TImage* img = Make<TImage>("{image = " + Img("card.png") + ", scale = 2, hflip = true, rotate = true}");
  img->SetAlpha(0.25f);
  img->Draw();
  ASSERT_EQ(front.specs.size(), 1u);
  const TDrawSpec& spec = front.specs[0];
  // The turn is not a flag; it lives in the matrix, so only the mirroring and the pivot show here.
  EXPECT_EQ(spec.mFlags, TImage::kFlipX | TDrawSpec::kPivot);
  EXPECT_FLOAT_EQ(spec.mAlpha, 0.25f);
  // The turned picture fills the window: (0, 0) -> (100, 0), (100, 50) -> (0, 200).
  TVec2 a = spec.mMatrix.TransformPoint(TVec2(0, 0));
  // By steps: (100, 50) is scaled to (200, 100), turned to (-100, 200) and moved right by 100 to
  // (0, 200).
  TVec2 b = spec.mMatrix.TransformPoint(TVec2(100, 50));
  EXPECT_NEAR(a.x, 100, 1e-3);
  EXPECT_NEAR(a.y, 0, 1e-3);
  EXPECT_NEAR(b.x, 0, 1e-3);
  EXPECT_NEAR(b.y, 200, 1e-3);
  EXPECT_EQ(ws->FindWindowType("Bitmap"), &TImage::Create);
  // Init is not called, so the backdrop flag can only come from Create itself.
  std::unique_ptr<TWindow> created(TImage::Create());
  EXPECT_TRUE(created->GetFlags() & TWindow::kFlagBackdrop);
}

}  // namespace
