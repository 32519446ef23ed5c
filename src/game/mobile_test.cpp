/*
 * Runs both movers on probe windows without a timer: the tests call Step by hand and check the
 * count, the position and the end of the move. The probes keep what a mover did to them, so a test
 * can ask for it afterwards. Movers in inner blocks are destroyed before the last checks, which
 * shows what their destructors do.
 */
#include "src/game/mobile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ui/textholder.h"

namespace {

// Records the points it is placed at and whether it is shown.
class FlyProbe : public GFlyWindow {
 public:
  void SetFlyPosition(int x, int y) override {
    points.push_back({x, y});
    MoveTo(x, y);
  }
  std::vector<TPoint> points;
};

class Listener : public GFinishMobileLstnr {
 public:
  explicit Listener(TWindow* watched = nullptr) : watched_(watched) {}
  void Update(int) override {}
  void OnMoveFinished() override {
    ++finished;
    // Read inside the call, because the mover hides the window right after it.
    visibleWhenTold = watched_ && watched_->IsVisible();
  }
  TLuaParticleSystem* GetParticleSystem() override { return nullptr; }
  int finished = 0;
  bool visibleWhenTold = false;

 private:
  TWindow* watched_;
};

class TextProbe : public TWindow, public TTextHolder {
 public:
  void SetText(const str& t) override { text = t; }
  str GetText() const override { return text; }
  str text = "flying";
};

TEST(MobileTest, ALineMoveSlowsDownTowardItsEnd) {
  FlyProbe window;
  GWndMobile mover;
  mover.Bind(&window, nullptr);
  mover.SetPosition(0, 100);
  LineMove line(0, -0.05f);
  mover.Start(&line, 40);
  // Start has already taken a step, so the first entry is 98.05 and 39 more follow.
  std::vector<float> ys{mover.mY};
  while (mover.mSteps > 0) {
    mover.Step();
    ys.push_back(mover.mY);
  }
  // 39 displacements (the 40th step finishes), 1.95 first and 0.05 last.
  EXPECT_NEAR(100 - mover.mY, 39.0f, 1e-3);
  ASSERT_GE(ys.size(), 3u);
  EXPECT_NEAR(100 - ys[0], 1.95f, 1e-4);
  // The finishing step does not move, so the last two entries are equal and the last real shift
  // lies one pair earlier.
  EXPECT_NEAR(ys[ys.size() - 3] - ys[ys.size() - 2], 0.05f, 1e-4);
  EXPECT_EQ(ys[ys.size() - 2], ys.back());
  EXPECT_FALSE(window.IsVisible());
}

TEST(MobileTest, PositionsAreTruncated) {
  FlyProbe window;
  GWndMobile mover;
  mover.Bind(&window, nullptr);
  // The cast to int cuts toward zero: -0.5 gives 0 and, below, -3.7 gives -3 where rounding down
  // would give -4.
  mover.SetPosition(10.9f, -0.5f);
  ASSERT_EQ(window.points.size(), 1u);
  EXPECT_EQ(window.points[0].x, 10);
  EXPECT_EQ(window.points[0].y, 0);

  TextProbe text;
  GMobile mobile;
  mobile.mTarget = &text;
  mobile.SetPosition(-3.7f, 8.99f);
  EXPECT_EQ(text.GetRect().left, -3);
  EXPECT_EQ(text.GetRect().top, 8);
}

TEST(MobileTest, OneStepShowsAndFinishesAtOnce) {
  FlyProbe window;
  Listener listener(&window);
  GWndMobile mover;
  mover.Bind(&window, &listener);
  EXPECT_FALSE(window.IsVisible());
  mover.Start(nullptr, 1);
  EXPECT_EQ(listener.finished, 1);
  EXPECT_TRUE(listener.visibleWhenTold);
  EXPECT_FALSE(window.IsVisible());
  // Still bound: it can start again.
  mover.Start(nullptr, 3);
  // Start used one of the three steps, so two more calls finish the move.
  EXPECT_TRUE(window.IsVisible());
  mover.Step();
  EXPECT_EQ(listener.finished, 1);
  mover.Step();
  EXPECT_EQ(listener.finished, 2);
  mover.Step();  // idle: nothing more
  EXPECT_EQ(listener.finished, 2);
}

TEST(MobileTest, DestroyingAMovingMoverFinishesTheMove) {
  TextProbe text;
  {
    GMobile mobile;
    mobile.mTarget = &text;
    mobile.mSteps = 10;
    mobile.Step();
    // Nine steps are left here, so it is the destructor that clears the text.
    EXPECT_EQ(text.text, str("flying"));
  }
  EXPECT_EQ(text.text, str(""));

  FlyProbe window;
  Listener listener;
  {
    GWndMobile mover;
    mover.Bind(&window, &listener);
    mover.Start(nullptr, 5);
    EXPECT_TRUE(window.IsVisible());
  }
  EXPECT_EQ(listener.finished, 1);
  EXPECT_FALSE(window.IsVisible());
}

TEST(MobileTest, WithoutATargetAStepOnlyCountsDown) {
  GMobile mobile;
  LineMove line(1, 1);
  mobile.mMoveType = &line;
  mobile.mSteps = 3;
  // The count drops from 3 to 2 before the target is checked, and the line is not asked to move
  // anything.
  mobile.Step();
  EXPECT_EQ(mobile.mSteps, 2);
  EXPECT_EQ(mobile.mX, 0);
  EXPECT_EQ(mobile.mMoveType, &line);

  GWndMobile mover;
  mover.Start(&line, 4);  // no target: not started
  EXPECT_EQ(mover.mSteps, 0);
  mover.mSteps = 2;
  mover.Step();
  EXPECT_EQ(mover.mSteps, 1);
  EXPECT_EQ(mover.mX, 0);
}

}  // namespace
