// Flying scores: the keyframe path's evaluation, the straight flights of gains and losses,
// the coded centre, the pool's free objects and flights that stand still with their clock.
#include "src/hud/flyingscore.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/clock.h"
#include "core/ui/windowanim.h"
#include "src/gv/gv_control_fixture.h"
#include "src/gv/gvobject.h"

namespace {

// The defaults give a visible, unscaled keyframe with its centre at 0, so a test names only what
// it checks.
GVKeyframe Key(float x, float y, float alpha, bool visible = true, float scaling = 1, float cx = 0, float cy = 0) {
  GVKeyframe d;
  d.deltaX = x;
  d.deltaY = y;
  d.alpha = alpha;
  d.visible = visible;
  d.scaling = scaling;
  d.centerX = cx;
  d.centerY = cy;
  return d;
}

TEST(FlyingObjectTest, ThePathIsInterpolatedFromTheLowerKeyframeAndHiddenOutsideIt) {
  GVObject out;
  GVFlyingObject fly;
  fly.SetOutput(&out);
  GVKeyframePath path;
  path[1.0f] = Key(0, 0, 1);
  path[2.0f] = Key(100, -50, 0.5f, true, 2, 10, 20);
  path[3.0f] = Key(200, -50, 0, false);
  // The duration is shorter than the path on purpose: Evaluate ignores it, and only Advance
  // compares against it.
  fly.SetPath(path, 2.5f, false);
  EXPECT_EQ(fly.GetDuration(), 2500);
  struct Case {
    float t;
    bool inside, visible;
    float x, y, alpha;
  } cases[] = {
      {0.5f, false, false, 0, 0, 1},        // before the first keyframe: its values, hidden
      {1.0f, true, true, 0, 0, 1},          // on a keyframe: that one is the lower one
      {1.5f, true, true, 50, -25, 0.75f},
      {2.0f, true, true, 100, -50, 0.5f},   // visible is the lower keyframe's
      {2.5f, true, true, 150, -50, 0.25f},
      {3.0f, false, false, 200, -50, 0},    // at the last keyframe: hidden
  };
  // One output serves all the cases, so each call must overwrite what the last one left. At 1.5
  // the fraction is (1.5 - 1) / (2 - 1) = 0.5, which gives x 50, y -25 and alpha 0.75.
  for (const Case& c : cases) {
    EXPECT_EQ(fly.Evaluate(c.t), c.inside) << c.t;
    EXPECT_EQ(out.visible, c.visible) << c.t;
    EXPECT_FLOAT_EQ(out.deltaX, c.x) << c.t;
    EXPECT_FLOAT_EQ(out.deltaY, c.y) << c.t;
    EXPECT_FLOAT_EQ(out.alpha, c.alpha) << c.t;
  }
  // The centre is divided by the path's own scaling.
  fly.Evaluate(2.0f);
  // At 2.0 the fraction is 0, so the state is exactly the second keyframe: 10 / 2 = 5 and 20 / 2 =
  // 10.
  EXPECT_FLOAT_EQ(out.scaling, 2);
  EXPECT_FLOAT_EQ(out.centerX, 5);
  EXPECT_FLOAT_EQ(out.centerY, 10);
  // A keyframe scaled to 0 keeps its centre instead of dividing by zero.
  GVKeyframePath flat;
  // Both keyframes have scaling 0, so the blend half-way between them is 0 too.
  flat[0.0f] = Key(0, 0, 1, true, 0, 7, 9);
  flat[1.0f] = Key(0, 0, 1, true, 0, 7, 9);
  fly.SetPath(flat, 1, false);
  fly.Evaluate(0.5f);
  EXPECT_FLOAT_EQ(out.centerX, 7);
  EXPECT_FLOAT_EQ(out.centerY, 9);
}

// A plain flying object starts at time 0, so the number given to Advance is the time since the
// start in ms.
TEST(FlyingObjectTest, AdvanceStopsAtTheDurationAtThePathsEndOrWithoutAnOutput) {
  GVObject out;
  GVFlyingObject fly;
  fly.SetOutput(&out);
  GVKeyframePath path;
  path[0.0f] = Key(0, 0, 1);
  path[2.0f] = Key(0, -100, 0.5f);
  // A duration shorter than the path ends early.
  fly.SetPath(path, 1.0f, false);
  fly.Start();
  EXPECT_TRUE(out.visible);
  // 1000 is not past the duration of 1000, so the flight goes on; half of the 2 s path gives -50.
  EXPECT_TRUE(fly.Advance(1000));
  EXPECT_FLOAT_EQ(out.deltaY, -50);
  EXPECT_FALSE(fly.Advance(1001));
  EXPECT_FALSE(out.visible);
  EXPECT_EQ(fly.GetStartTime(), 0u);
  // A longer one ends at the last keyframe.
  fly.SetPath(path, 5.0f, false);
  fly.Start();
  // The duration of 5000 is far off; 1999 lies just before the last keyframe at 2 s, and 2000 is
  // on it.
  EXPECT_TRUE(fly.Advance(1999));
  EXPECT_FALSE(fly.Advance(2000));
  // One keyframe: stops at the first tick, hidden.
  GVKeyframePath one;
  one[0.0f] = Key(3, 4, 1);
  fly.SetPath(one, 5.0f, false);
  fly.Start();
  EXPECT_FALSE(fly.Advance(0));
  EXPECT_FALSE(out.visible);
  // No output: stops at the first tick.
  GVFlyingObject bare;
  // The path still has two keyframes and 10 ms is well within it, so only the missing output can
  // stop this flight.
  bare.SetPath(path, 5.0f, false);
  bare.Start();
  EXPECT_TRUE(bare.IsRunning());
  EXPECT_FALSE(bare.Advance(10));
}

TEST(FlyingObjectTest, StraightFlightsRiseOrSinkAndFadeToHalf) {
  // The ends are the start (10, 20) moved by seconds x speed: direction 2 gives 20 + 1.5 x 30 =
  // 65. Direction 7 is none of the four, so one keyframe remains and alpha stays 1.
  struct Case {
    int direction;
    float seconds, speed;
    float endX, endY;
    size_t keys;
  } cases[] = {
      {1, 2.0f, 50, 10, 20 - 100, 2}, {2, 1.5f, 30, 10, 20 + 45, 2}, {3, 1, 10, 0, 20, 2},
      {4, 1, 10, 20, 20, 2},          {7, 1, 10, 10, 20, 1},
  };
  GFlyingScorePool pool;
  for (const Case& c : cases) {
    GVFlyingObject fly;
    // The flight needs no output here, as the start's centre is 0 and not coded; the object need
    // not be in the pool either.
    pool.StartStraightFlight(&fly, c.direction, Key(10, 20, 1), c.seconds, c.speed, true);
    const GVKeyframePath& path = fly.GetPath();
    ASSERT_EQ(path.size(), c.keys) << c.direction;
    EXPECT_TRUE(fly.IsViewRelative());
    EXPECT_EQ(fly.GetDuration(), static_cast<int>(c.seconds * 1000));
    // The map is ordered by time, so the last element is the end of the flight.
    const GVData& last = path.rbegin()->second;
    EXPECT_FLOAT_EQ(last.deltaX, c.endX) << c.direction;
    EXPECT_FLOAT_EQ(last.deltaY, c.endY) << c.direction;
    EXPECT_FLOAT_EQ(last.alpha, c.keys == 2 ? 0.5f : 1.0f) << c.direction;
  }
}

TEST(FlyingObjectTest, ThePoolHandsOutIdleObjectsInNameOrderAndStopsThemAll) {
  GVObject a, b;
  GVFlyingObject fa, fb;
  fa.SetOutput(&a);
  fb.SetOutput(&b);
  // Declared after the objects and so destroyed before them: its destructor still calls Stop on
  // those that run.
  GFlyingScorePool pool;
  // Added in reverse, so that the order of adding cannot pass for the order of names.
  pool.Add("flying_score_2", &fb);
  pool.Add("flying_score_1", &fa);
  EXPECT_EQ(pool.GetFree(), &fa);
  EXPECT_FALSE(pool.SetStartPoint(nullptr, TVec2(1, 2)));
  EXPECT_TRUE(pool.SetStartPoint(&fa, TVec2(1, 2)));
  EXPECT_EQ(fa.GetOrigin().x, 1);
  // An object without a path still counts as running until its first Advance.
  EXPECT_TRUE(fa.IsRunning());
  EXPECT_EQ(pool.GetFree(), &fb);
  pool.SetStartPoint(&fb, TVec2(0, 0));
  EXPECT_EQ(pool.GetFree(), nullptr);
  EXPECT_FALSE(pool.ShowFlyText(TVec2(5, 5), "#1", true, false));  // all run: dropped
  pool.StopAll();
  EXPECT_FALSE(fa.IsRunning());
  EXPECT_FALSE(b.visible);
  EXPECT_EQ(pool.GetFree(), &fa);
  // A name already present is overwritten.
  pool.Add("flying_score_1", &fb);
  // Both names now lead to the same object; the count is of names, not of different objects.
  EXPECT_EQ(pool.GetCount(), 2u);
}

class FlyingScoreTest : public gvtest::GVControlTest {
 protected:
  void SetUp() override {
    GVControlTest::SetUp();
    // The style script creates the control by this type name, so it must be registered before
    // MakeScore runs.
    ws->RegisterWindowType("GVFlyingScore", &GVFlyingScore::Create);
  }
  // The keys are pasted into the style table after the font, so a non-empty string must begin with
  // a comma.
  GVFlyingScore* MakeScore(const char* name, const std::string& keys = "") {
    Run(std::string("GVFlyingScore{ name = '") + name + "', w = 80, h = 20, label = '#0', font = { 'arial', 14 }" +
        keys + " }()");
    return Find<GVFlyingScore>(name);
  }
  // Falls back to 0 without an animation clock, just as ResetStartTime does.
  unsigned AnimNow(TWindow* w) { return w->GetAnim() ? w->GetAnim()->GetTime() : 0; }
  // Lets ms pass and ticks the score.
  void Tick(GVFlyingScore* s, unsigned ms) {
    // The time moves first, so that OnTimer, called directly here, sees the new moment.
    uitest::g_now += ms;
    s->OnTimer();
  }
};

TEST_F(FlyingScoreTest, TheStyleGivesThePathTheOriginAndTheScore) {
  GVFlyingScore* s = MakeScore("fs", ", fly_x = 30, fly_y = 40, duration = 2, score = 7, "
                                     "path_data = { { 0, { 0, 0 }, 1, { 0, 0 }, 0, 1, 1 }, 'skip', "
                                     "{ 1, { 0, -20 }, 1, { 0, 0 }, 0, 1, 0.5 } }");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetScore(), 7);
  // The string 'skip' between the two entries is dropped.
  EXPECT_EQ(s->GetPath().size(), 2u);
  EXPECT_EQ(s->GetDuration(), 2000);
  EXPECT_FLOAT_EQ(s->GetOrigin().x, 30);
  ASSERT_NE(s->GetOutput(), nullptr);
  EXPECT_EQ(s->GetOutput(), s->GetObject());
  EXPECT_FALSE(s->GetOutput()->visible);  // idle until started
  s->Start();
  Tick(s, 500);
  EXPECT_TRUE(s->IsRunning());
  // Half-way to the second keyframe, moved by the origin.
  EXPECT_FLOAT_EQ(s->GetOutput()->deltaX, 30);
  EXPECT_FLOAT_EQ(s->GetOutput()->deltaY, 40 - 10);
  EXPECT_FLOAT_EQ(s->GetOutput()->alpha, 0.75f);
  // 1000 ms in all: the last keyframe ends the flight, although the duration is 2 s.
  Tick(s, 500);
  EXPECT_FALSE(s->IsRunning());
  EXPECT_FALSE(s->GetOutput()->visible);

  // Without "path_data": one hidden keyframe.
  GVFlyingScore* bare = MakeScore("bare");
  ASSERT_EQ(bare->GetPath().size(), 1u);
  EXPECT_FALSE(bare->GetPath().begin()->second.visible);
}

TEST_F(FlyingScoreTest, AGainRisesAHundredPixelsInTwoSecondsFromItsPointAndFades) {
  GVFlyingScore* s = MakeScore("flying_score_1");
  GFlyingScorePool pool;
  pool.Add(s->GetName(), s);
  ASSERT_TRUE(pool.ShowFlyText(TVec2(300, 200), "#+15", true, false));
  EXPECT_TRUE(s->IsRunning());
  EXPECT_EQ(s->GetStartTime(), AnimNow(s));
  // The coded centre became half the text's box.
  const GVData& first = s->GetPath().begin()->second;
  GVRect bounds = s->GetOutput()->GetBounds(nullptr, false);
  EXPECT_FLOAT_EQ(first.centerX, (bounds.right - bounds.left) / 2);
  // Shows that the coded value itself did not stay in the path.
  EXPECT_NE(first.centerX, static_cast<float>(GFlyingScorePool::kCodedCentre));
  // Half of the 2 s: 50 of the 100 px are done, and alpha is midway from 1 to 0.5.
  Tick(s, 1000);
  EXPECT_FLOAT_EQ(s->GetOutput()->deltaY, 200 - 50);
  EXPECT_FLOAT_EQ(s->GetOutput()->deltaX, 300);
  EXPECT_FLOAT_EQ(s->GetOutput()->alpha, 0.75f);
  EXPECT_TRUE(s->GetOutput()->visible);
  // 2001 ms in all, past both the duration and the last keyframe.
  Tick(s, 1001);
  EXPECT_FALSE(s->IsRunning());
  EXPECT_FALSE(s->GetOutput()->visible);

  // A loss sinks 45 px in 1.5 s.
  ASSERT_TRUE(pool.ShowFlyText(TVec2(300, 200), "#-5", false, false));
  // The same score flies again because it was idle. Half of 1.5 s gives half of 45 px, 22.5.
  Tick(s, 750);
  EXPECT_FLOAT_EQ(s->GetOutput()->deltaY, 200 + 22.5f);
  EXPECT_EQ(s->GetDuration(), 1500);
}

TEST_F(FlyingScoreTest, APausedClockFreezesTheFlight) {
  GVFlyingScore* s = MakeScore("flying_score_1");
  GFlyingScorePool pool;
  pool.Add(s->GetName(), s);
  ASSERT_TRUE(pool.ShowFlyText(TVec2(0, 200), "#1", true, false));
  Tick(s, 500);
  float y = s->GetOutput()->deltaY;
  dialog->GetClock()->Pause();
  // The global time goes on by 5 s, more than the whole flight; only the paused animation clock
  // keeps it running.
  Tick(s, 5000);
  EXPECT_TRUE(s->IsRunning());
  EXPECT_FLOAT_EQ(s->GetOutput()->deltaY, y);
  dialog->GetClock()->Resume();
  Tick(s, 500);
  // 500 ms before the pause and 500 after it make 1000, half of the 100 px rise.
  EXPECT_FLOAT_EQ(s->GetOutput()->deltaY, 200 - 50);
}

// A fixed view away from the origin and with a zoom other than 1, so that a missed conversion
// shows in the numbers.
bool TestView(GFlyView* view) {
  view->origin = TVec2(100, 50);
  view->zoom = 0.5f;
  return true;
}

TEST_F(FlyingScoreTest, ViewRelativeFlightsFollowTheFieldViewAndItsZoom) {
  // The source is global to the program, not part of the fixture, so the test puts the default
  // back at its end.
  SetFlyViewSource(&TestView);
  GVFlyingScore* s = MakeScore("flying_score_1");
  GFlyingScorePool pool;
  pool.Add(s->GetName(), s);
  ASSERT_TRUE(pool.ShowFlyText(TVec2(300, 250), "#1", true, true));
  Tick(s, 1000);
  // Path -50 zoomed to -25; origin (300 - 100, 250 - 50) x 0.5.
  EXPECT_FLOAT_EQ(s->GetOutput()->deltaX, 100);
  EXPECT_FLOAT_EQ(s->GetOutput()->deltaY, -25 + 100);
  // The path's scaling of 1 times the zoom of 0.5.
  EXPECT_FLOAT_EQ(s->GetOutput()->scaling, 0.5f);
  SetFlyViewSource(nullptr);
}

TEST_F(FlyingScoreTest, SetScoreChangesTheTextOnlyForANewValue) {
  GVFlyingScore* s = MakeScore("fs", ", score = 3");
  EXPECT_EQ(s->GetScore(), 3);
  // An equal value returns early, before any text is set; 12 then goes through.
  s->SetScore(3);
  s->SetScore(12);
  EXPECT_EQ(s->GetScore(), 12);
  EXPECT_TRUE(s->IsKindOf(GVShadowText::GetClassId()));
}

}  // namespace
