// The progress bars: the fraction between the range's ends, the foreground's width, the
// arrow's travel and the fill that follows it, and the images set by name.
#include "src/hud/progressbar.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/gfx/texture.h"
#include "core/ui/image.h"
#include "core/ui/widget_test_fixture.h"

namespace {

// The callback receives nothing but the bar, so the count lives in a static member. It outlasts
// each test, and a test that reads it must set it to 0 first.
class ProgressBarTest : public uitest::WidgetTest {
 protected:
  static int Changes;
  static void Count(TCustomProgressBar*) { ++Changes; }
};
int ProgressBarTest::Changes = 0;

TEST_F(ProgressBarTest, TheFractionIsClampedToTheRangeAndAnEmptyRangeDoesNotDivide) {
  TProgressBar* bar = Make<TProgressBar>("{w = 200, h = 10}");
  // With distinct ends the fraction is (value - min) / (max - min), held between 0 and 1: for
  // 10..30 at 15 that is 5 / 20 = 0.25. With equal ends there is no span to divide by, so a value
  // at or above the end gives 1 and one below it gives 0, as 19.5 does against 20..20.
  struct Case {
    float min, max, value, fraction;
  } cases[] = {
      {0, 100, 150, 1}, {0, 100, -5, 0}, {0, 100, 33, 0.33f}, {0, 100, 100, 1}, {0, 100, 0, 0},
      {20, 20, 20, 1},  {20, 20, 25, 1}, {20, 20, 19.5f, 0},  {10, 30, 15, 0.25f},
  };
  for (const Case& c : cases) {
    bar->SetRange(c.min, c.max);
    bar->SetValue(c.value);
    EXPECT_FLOAT_EQ(bar->GetFraction(), c.fraction) << c.min << ".." << c.max << " at " << c.value;
    EXPECT_EQ(bar->GetValue(), c.value);  // never clamped
  }
}

TEST_F(ProgressBarTest, TheForegroundIsTheFilledPartOfTheBarsWidth) {
  TProgressBar* bar = Make<TProgressBar>("{w = 200, h = 10, Value = 33}");
  TImage* fg = bar->GetImage(TProgressBar::kForeground);
  // 33 of 100 is 0.33, and 0.33 x 200 = 66. Values outside the range give the full width or none,
  // since the width follows the clamped fraction and not the raw value.
  EXPECT_EQ(fg->GetWidth(), 66);
  EXPECT_EQ(fg->GetHeight(), 10);
  bar->SetValue(150);
  EXPECT_EQ(fg->GetWidth(), 200);
  bar->SetValue(-5);
  EXPECT_EQ(fg->GetWidth(), 0);
  // The width depends on the range as well: 25 of 50 fills half of 200, where 25 of 100 would fill
  // 50.
  bar->SetRange(0, 50);
  bar->SetValue(25);
  EXPECT_EQ(fg->GetWidth(), 100);
}

TEST_F(ProgressBarTest, InitReadsTheImagesOffsetsAndRangeOnce) {
  TProgressBar* bar = Make<TProgressBar>(
      "{w = 100, h = 50, Background = " + Img("card.png") + ", Custom = " + Img("card.png") +
      ", Foreground = " + Img("card.png") + ", dX = 3, dY = 4, dPiX = 1, dPiY = 2, MinRange = 10, " +
      "MaxRange = 20, Value = 15}");
  EXPECT_FLOAT_EQ(bar->GetMinimum(), 10);
  EXPECT_FLOAT_EQ(bar->GetMaximum(), 20);
  EXPECT_TRUE(bar->IsInitialised());
  // Added background, custom, foreground: the foreground on top (the child list runs front
  // to back).
  ASSERT_EQ(bar->Children().size(), 3u);
  EXPECT_EQ(bar->Children().front(), bar->GetImage(TProgressBar::kForeground));
  EXPECT_EQ(bar->Children().back(), bar->GetImage(TProgressBar::kBackground));
  // Image 0 is shifted by dPiX and dPiY alone. Image 1 adds dX and dY to them, which puts its
  // corner at 3 + 1 = 4 and 4 + 2 = 6.
  EXPECT_EQ(uitest::RectText(bar->GetImage(0)->GetRect()), "1,2,101,52");
  EXPECT_EQ(uitest::RectText(bar->GetImage(1)->GetRect()), "4,6,104,56");
  EXPECT_EQ(bar->GetImage(2)->GetRect().left, 4);
  // 15 lies halfway between 10 and 20, so half of the 100 pixels is filled.
  EXPECT_EQ(bar->GetImage(2)->GetWidth(), 50);
  EXPECT_TRUE(bar->GetImage(1)->HasTexture());

  // A second init changes nothing.
  TWindowStyle again(Table("{MinRange = 0, MaxRange = 1, Value = 1}"));
  // The bar is already initialised, so the new range and value are ignored and no second set of
  // images is added as children.
  bar->Init(again);
  EXPECT_FLOAT_EQ(bar->GetMaximum(), 20);
  EXPECT_EQ(bar->Children().size(), 3u);
}

TEST_F(ProgressBarTest, SetImageRefusesEmptyNamesMissingTexturesAndUnknownIndices) {
  TProgressBar* bar = Make<TProgressBar>("{w = 100, h = 10, Custom = " + Img("card.png") + "}");
  TImage* custom = bar->GetImage(TProgressBar::kCustom);
  // A refused name must leave the image as it was: the checks below still find the earlier texture
  // and its width of 100.
  EXPECT_FALSE(bar->SetImage(TProgressBar::kCustom, ""));
  EXPECT_FALSE(bar->SetImage(TProgressBar::kCustom, "::img/nosuch.png"));
  EXPECT_TRUE(custom->HasTexture());
  EXPECT_EQ(custom->GetWidth(), 100);
  EXPECT_FALSE(bar->SetImage(3, "::img/thumb.png"));  // no arrow on a plain bar
  EXPECT_FALSE(bar->SetImageTexture(-1, TTexture::CreateBlank(4, 4, 0)));
  EXPECT_TRUE(bar->SetImage(TProgressBar::kBackground, "::img/thumb.png"));
  // An accepted picture brings its own width of 12 with it; the image is not stretched to the
  // bar's 100.
  EXPECT_EQ(bar->GetImage(TProgressBar::kBackground)->GetWidth(), 12);
}

TEST_F(ProgressBarTest, TheChangeCallbackRunsOnEveryValueOnceInitialised) {
  Changes = 0;
  TProgressBar* bar = Make<TProgressBar>("{w = 100, h = 10}");
  bar->SetChangeCallback(&Count);
  // Setting the same value twice counts twice, because the callback reports each call and not a
  // difference. The range change after it reports nothing, so the total stays 2.
  bar->SetValue(5);
  bar->SetValue(5);
  bar->SetRange(0, 10);
  EXPECT_EQ(Changes, 2);
}

// An arrow bar as the level screen lays one out: the arrow window holds the arrow image.
class ArrowBarTest : public ProgressBarTest {
 protected:
  // The order matters. The bar is made first, then gets its arrow children and its custom image,
  // and Post comes last because the arrow's layout needs them all in place. The same keys go to
  // both Make and Post, so each stage finds the ones it reads.
  TProgressBarWArrow* MakeArrowBar(const std::string& keys, bool withImage = true) {
    TProgressBarWArrow* bar = Make<TProgressBarWArrow>("{w = 300, h = 20, " + keys + "}");
    TWindow* wnd = new TWindow();
    wnd->SetName("pb_arrow_wnd");
    bar->AddChild(wnd);
    if (withImage) {
      TImage* arrow = new TImage();
      arrow->SetName("pb_arrow");
      // The picture's width of 20 enters the fill: half of it, 10, is added so that the fill ends
      // under the arrow's middle.
      arrow->SetImage(TTexture::CreateBlank(20, 8, 0), 1.0f);
      wnd->AddChild(arrow);
    }
    // The fill is measured against this image's width of 200, not against the bar's 300.
    bar->SetImageTexture(TProgressBar::kCustom, TTexture::CreateBlank(200, 20, 0));
    Post(bar, "{" + keys + "}");
    return bar;
  }
};

TEST_F(ArrowBarTest, TheArrowTravelsFromBeginToEndAndTheFillFollowsIt) {
  TProgressBarWArrow* bar = MakeArrowBar("beg_arrow = 10, end_arrow = 110, dArrX = 5, dArrY = 7, Value = 50");
  ASSERT_NE(bar->GetArrowImage(), nullptr);
  TImage* fg = bar->GetImage(TProgressBar::kForeground);
  // The travel is 110 - 10 = 100 pixels, so 50 percent moves the window by 50. The begin position
  // is not part of the window's left edge, which is dArrX plus the distance travelled.
  EXPECT_EQ(bar->GetArrowWindow()->GetRect().left, 5 + 50);
  EXPECT_EQ(bar->GetArrowWindow()->GetRect().top, 7);
  EXPECT_EQ(fg->GetWidth(), 110);  // 10 + 20 / 2 + 0.5 x (200 - 10 - 10)
  bar->SetValue(100);
  EXPECT_EQ(bar->GetArrowWindow()->GetRect().left, 5 + 100);
  EXPECT_EQ(fg->GetWidth(), 200);
  bar->SetValue(0);
  EXPECT_EQ(bar->GetArrowWindow()->GetRect().left, 5);
  // At 0 the fill is not empty: the start of 10 and half the arrow, another 10, remain. At 100 the
  // whole 180 is added to them, which gives the custom image's full 200.
  EXPECT_EQ(fg->GetWidth(), 20);
}

TEST_F(ArrowBarTest, WithoutTheArrowImageTheArrowIsZeroWide) {
  TProgressBarWArrow* bar = MakeArrowBar("beg_arrow = 0, end_arrow = 100, Value = 25", false);
  EXPECT_EQ(bar->GetArrowImage(), nullptr);
  EXPECT_FALSE(bar->SetImage(TProgressBarWArrow::kArrow, "::img/thumb.png"));
  EXPECT_EQ(bar->GetArrowWindow()->GetRect().left, 25);
  // With an arrow width of 0 the half-arrow term drops out, which leaves 0 + 0.25 x 200 = 50.
  EXPECT_EQ(bar->GetImage(TProgressBar::kForeground)->GetWidth(), 50);
}

TEST_F(ArrowBarTest, WithoutTheArrowWindowTheBarOnlyMovesItsBackground) {
  TProgressBarWArrow* bar = Make<TProgressBarWArrow>("{w = 300, h = 20, Value = 50, dBgX = 4, dBgY = 3}");
  TImage* fg = bar->GetImage(TProgressBar::kForeground);
  // Taken before Post, to show that without the arrow window the begin and end keys leave the
  // foreground's width alone.
  int before = fg->GetWidth();
  Post(bar, "{beg_arrow = 10, end_arrow = 110, dBgX = 4, dBgY = 3}");
  EXPECT_EQ(bar->GetArrowWindow(), nullptr);
  EXPECT_EQ(bar->GetImage(TProgressBar::kBackground)->GetRect().left, 4);
  EXPECT_EQ(fg->GetWidth(), before);
}

TEST_F(ArrowBarTest, ACustomImageNarrowerThanTheStartLeavesNoFill) {
  TProgressBarWArrow* bar = MakeArrowBar("beg_arrow = 250, end_arrow = 300, Value = 50");
  // The span left for the fill would be 200 - 250 - 10 = -60. It counts as 0 instead of shortening
  // the bar, so the width stays at the start plus half the arrow, whatever the value.
  EXPECT_EQ(bar->GetImage(TProgressBar::kForeground)->GetWidth(), 250 + 10);
}

TEST_F(ArrowBarTest, TheArrowImageIsSetByNameFromTheStyle) {
  TProgressBarWArrow* bar = MakeArrowBar("beg_arrow = 0, end_arrow = 100, Arrow = " + Img("thumb.png"));
  // The picture named in the style replaces the blank one of width 20 that the helper put in.
  EXPECT_EQ(bar->GetArrowImage()->GetWidth(), 12);
  EXPECT_TRUE(bar->IsKindOf(TProgressBar::GetClassId()));
  EXPECT_TRUE(bar->IsKindOf(TCustomProgressBar::GetClassId()));
  EXPECT_FALSE(bar->IsKindOf(TImage::GetClassId()));
}

}  // namespace
