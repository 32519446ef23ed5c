// The round indicator's dial and its label: the arrow's angle from the value, the draw record
// about the pivot and the wiggle that overshoots its bounds by one step.
#include "src/hud/roundindicator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/gfx/texture.h"
#include "core/ui/widget_test_fixture.h"

namespace {

class RoundIndicatorTest : public uitest::WidgetTest {
 protected:
  // The image has to load, because Recompute leaves the draw record untouched without one.
  GRIndicatorLabel* MakeLabel(const std::string& keys, TWindow* parent = nullptr) {
    return Make<GRIndicatorLabel>("{image = " + Img("thumb.png") + ", " + keys + "}", parent);
  }
};

TEST_F(RoundIndicatorTest, TheArrowTurnsThroughHalfACircleWithTheValue) {
  GRoundIndicator* dial = Make<GRoundIndicator>("{w = 100, h = 50, MinRange = 0, MaxRange = 60}");
  // The label joins the dial before Post, since the dial looks for its arrow only in PostCreate.
  GRIndicatorLabel* arrow = MakeLabel("name = 'arrow', xc = 6, yc = 6", dial);
  Post(dial);
  ASSERT_EQ(dial->GetArrow(), arrow);
  // Values outside the range stop at its ends: on 0 to 60, -10 gives 0 and 90 gives 180 degrees.
  struct Case {
    float value, angle;
  } cases[] = {{0, 0}, {30, 90}, {60, 180}, {-10, 0}, {90, 180}, {15, 45}};
  for (const Case& c : cases) {
    dial->SetValue(c.value);
    EXPECT_FLOAT_EQ(arrow->GetAngle(), c.angle) << c.value;
  }
  // The value is still 15, and 15 / 120 of 180 degrees is 22.5; the new range alone must lay the
  // arrow out again.
  dial->SetRange(0, 120);
  EXPECT_FLOAT_EQ(arrow->GetAngle(), 22.5f);
}

TEST_F(RoundIndicatorTest, OnlyADirectLabelChildNamedArrowFoundOnceIsTheArrow) {
  GRoundIndicator* dial = Make<GRoundIndicator>("{w = 100, h = 50}");
  // It has the right name but the wrong class, while the label in the holder below has both and
  // sits one level too deep.
  TWindow* plain = new TWindow();
  plain->SetName("arrow");
  dial->AddChild(plain);
  TWindow* holder = new TWindow();
  dial->AddChild(holder);
  MakeLabel("name = 'arrow'", holder);
  Post(dial);
  EXPECT_EQ(dial->GetArrow(), nullptr);
  dial->SetValue(50);  // ignored without an arrow
  GRIndicatorLabel* late = MakeLabel("name = 'arrow'", dial);
  dial->SetValue(100);
  // A child added after PostCreate isn't looked for again, so its angle keeps the 0 from Init.
  EXPECT_EQ(dial->GetArrow(), nullptr);
  EXPECT_FLOAT_EQ(late->GetAngle(), 0);
}

TEST_F(RoundIndicatorTest, TheDrawRecordTurnsAboutThePivotAndIsPlacedByTheOffset) {
  GRIndicatorLabel* label = MakeLabel("xc = 6, yc = 8, dxc = 10, dyc = 20, angle = 90");
  ASSERT_TRUE(label->IsSetUp());
  const TDrawSpec& spec = label->GetDrawSpec();
  EXPECT_EQ(spec.mFlags, TDrawSpec::kPivot);
  EXPECT_FLOAT_EQ(spec.mPivot.x, 6);
  EXPECT_FLOAT_EQ(spec.mPivot.y, 8);
  // The translation is pivot plus offset, 6 + 10 = 16 and 8 + 20 = 28, and the turn leaves it
  // alone.
  EXPECT_FLOAT_EQ(spec.mMatrix.m[2][0], 16);
  EXPECT_FLOAT_EQ(spec.mMatrix.m[2][1], 28);
  // Turned by -90 degrees.
  TMat3 expected;
  expected.Rotate(-3.1415927f / 2);
  // Only the upper 2 by 2 part is compared, because row 2 holds the translation checked above.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) EXPECT_NEAR(spec.mMatrix.m[r][c], expected.m[r][c], 1e-6) << r << c;
  label->Draw();
  ASSERT_EQ(front.specs.size(), 1u);
  EXPECT_FLOAT_EQ(front.specs[0].mMatrix.m[2][0], 16);
}

TEST_F(RoundIndicatorTest, WithoutAnImageTheLabelDrawsNothing) {
  // The name isn't empty here, so a load is tried and yields null; the label without keys below
  // never asks for a texture.
  GRIndicatorLabel* missing = Make<GRIndicatorLabel>("{image = '::img/nosuch.png', angle = 30}");
  EXPECT_EQ(missing->GetImage(), nullptr);
  missing->Draw();
  GRIndicatorLabel* none = Make<GRIndicatorLabel>("{}");
  none->Draw();
  EXPECT_TRUE(front.specs.empty());
}

TEST_F(RoundIndicatorTest, TheWiggleOvershootsItsBoundsByOneStepBeforeTurning) {
  GRIndicatorLabel* label = MakeLabel("animated = true, xc = 6");
  EXPECT_EQ(label->GetSwingDirection(), GRIndicatorLabel::kSwingDown);
  std::vector<float> seen;
  for (int i = 0; i < 20; ++i) {
    label->OnTimer();
    seen.push_back(label->GetSwing());
  }
  std::vector<float> expected{-2, -4, -6, -8, -10, -12, -10, -8, -6, -4, -2, 0, 2, 4, 6, 8, 10, 12, 10, 8};
  EXPECT_EQ(seen, expected);
  // The last swing is 8, and the timer has already put it into the record.
  EXPECT_FLOAT_EQ(label->GetDrawSpec().mPivot.x, 6 + 8);
  // Off freezes it; on continues in the stored direction.
  label->SetAnimated(false);
  EXPECT_TRUE(label->OnTimer());
  EXPECT_FLOAT_EQ(label->GetSwing(), 8);
  label->SetAnimated(true);
  label->OnTimer();
  EXPECT_FLOAT_EQ(label->GetSwing(), 6);
  // A label not animated at set-up never swings, even when switched on later.
  GRIndicatorLabel* still = MakeLabel("");
  still->SetAnimated(true);
  still->OnTimer();
  EXPECT_FLOAT_EQ(still->GetSwing(), 0);
}

}  // namespace
