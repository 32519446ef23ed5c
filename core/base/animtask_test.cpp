/*
 * Drives timed tasks with a fake application time, g_now, which the fixture sets to 10000 and
 * which moves only when a test changes it. CountingTask counts its steps and asks to end once keep
 * is false. Pass imitates one round of a task list by asking IsDue before Update, so step counts
 * and due times can be checked exactly.
 */
#include "core/base/animtask.h"

#include <gtest/gtest.h>

#include "core/base/clock.h"

namespace {

unsigned g_now = 0;
unsigned FakeNow() { return g_now; }

class CountingTask : public TAnimTask {
 public:
  using TAnimTask::TAnimTask;
  bool Step() override {
    ++steps;
    return keep;
  }
  int steps = 0;
  bool keep = true;
};

class AnimTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 10000;
    SetAppTimeSource(&FakeNow);
  }
  void TearDown() override { SetAppTimeSource(nullptr); }
  // One pass of a list holding only the task.
  static int Pass(CountingTask& t, int phase = 0) {
    int before = t.steps;
    if (t.IsDue(phase)) t.Update();
    return t.steps - before;
  }
};

TEST_F(AnimTaskTest, NewTaskIsDueAtOnceAndStopMakesItUnscheduled) {
  CountingTask t;
  EXPECT_EQ(t.mDue, 10000u);
  EXPECT_EQ(t.mPeriod, 0);
  EXPECT_TRUE(t.IsDue(0));
  EXPECT_FALSE(t.IsDue(1));  // phase 1 follows the frame flag only
  t.mFrameFlag = 1;
  EXPECT_TRUE(t.IsDue(1));
  t.Stop();
  EXPECT_FALSE(t.IsDue(0));
  EXPECT_FALSE(t.IsDue(1));
  EXPECT_EQ(t.GetLateness(), -1);
}

TEST_F(AnimTaskTest, OverdueRepeatingTaskFiresOncePerPassUntilAhead) {
  CountingTask t;
  t.SetTimer(100, true, false, false);  // due 10100
  // 350 late is under the one-second limit, so the backlog is kept.
  g_now = 10100 + 350;
  EXPECT_EQ(t.GetLateness(), 350);
  int passes = 0;
  while (Pass(t) == 1) ++passes;
  EXPECT_EQ(passes, 4);  // 10100, 10200, 10300, 10400 fired; next due 10500
  EXPECT_EQ(t.mDue, 10500u);
}

TEST_F(AnimTaskTest, CatchUpFiresTheMissedStepsInOnePass) {
  CountingTask t;
  t.SetTimer(100, true, false, true);
  g_now = 10100 + 350;
  // Steps for 10100, 10200, 10300 and 10400 run in a single Update, which stops when the due time
  // reaches 10500, beyond the pass's start at 10450.
  EXPECT_EQ(Pass(t), 4);
  EXPECT_EQ(Pass(t), 0);
  EXPECT_EQ(t.mDue, 10500u);
}

TEST_F(AnimTaskTest, AStallOverASecondIsDropped) {
  for (bool catchUp : {false, true}) {
    g_now = 10000;
    CountingTask t;
    t.SetTimer(100, true, false, catchUp);
    // 1500 late: the due time is first pulled up to 11600, so one step follows and the next is due
    // at 11700.
    g_now = 10100 + 1500;
    EXPECT_EQ(Pass(t), 1) << catchUp;
    EXPECT_EQ(t.mDue, g_now + 100) << catchUp;
    EXPECT_EQ(Pass(t), 0) << catchUp;
  }
}

TEST_F(AnimTaskTest, CatchUpWithoutAPeriodStepsOncePerPass) {
  for (bool repeat : {false, true}) {
    g_now = 10000;
    CountingTask t;
    // The period is 0 either way, so the due time stays at 10000 and catching up must not loop on
    // it.
    t.SetTimer(0, repeat, false, true);
    g_now += 500;
    EXPECT_EQ(Pass(t), 1) << repeat;
    EXPECT_EQ(Pass(t), 1) << repeat;
  }
}

TEST_F(AnimTaskTest, RestartCountsFromTheFiringTime) {
  CountingTask t;
  t.SetTimer(100, true, true, false);
  g_now = 10100 + 70;
  EXPECT_EQ(Pass(t), 1);
  // 10270, counted from the firing at 10170; without restart it would be 10200.
  EXPECT_EQ(t.mDue, g_now + 100);
}

TEST_F(AnimTaskTest, SetTimerChainsFromThePreviousDueTime) {
  CountingTask t;
  EXPECT_EQ(t.SetTimer(50, false, false, false), 50);
  EXPECT_EQ(t.mDue, 10050u);
  t.SetTimer(50, false, false, false);  // scheduled: counts from the old due time
  EXPECT_EQ(t.mDue, 10100u);
  t.Stop();
  t.SetTimer(50, false, false, false);  // unscheduled: from now
  EXPECT_EQ(t.mDue, 10050u);
}

TEST_F(AnimTaskTest, OneShotStaysDueUntilItsStepEndsIt) {
  CountingTask t;
  t.SetTimer(0, false, false, false);
  EXPECT_TRUE(t.IsDue(0));
  EXPECT_TRUE(t.Update());
  // With period 0 the due time does not move, so firing alone does not end a one-shot.
  EXPECT_TRUE(t.IsDue(0));
  t.keep = false;
  EXPECT_FALSE(t.Update());
}

TEST_F(AnimTaskTest, ClockTimeAndMovingBetweenClocksKeepsTheRemainingTime) {
  TClock clock;
  clock.Resume();  // starts at 0
  CountingTask t(&clock);
  EXPECT_EQ(t.GetTime(), 0u);
  t.SetTimer(100, false, false, false);
  g_now += 40;
  EXPECT_EQ(t.GetLateness(), -60);
  clock.Pause();
  g_now += 500;  // paused time does not count
  EXPECT_FALSE(t.IsDue(0));
  // The 60 still to go carry over: due becomes 10540 + 60 = 10600 in application time.
  t.SetClock(nullptr);
  EXPECT_EQ(t.GetLateness(), -60);
  g_now += 60;
  EXPECT_TRUE(t.IsDue(0));
}

TEST_F(AnimTaskTest, TaskListRunsTimedTasksInPhaseZeroOnly) {
  TTaskList list;
  auto* t = new CountingTask();
  t->SetTimer(0, true, true, false);
  list.Add(t);
  list.Update(1);
  // The frame flag is 0, so the task is not due in phase 1.
  EXPECT_EQ(t->steps, 0);
  list.Update(0);
  list.Update(0);
  // Period 0 with restart makes the task due again at once, so each phase 0 update steps it.
  EXPECT_EQ(t->steps, 2);
  t->keep = false;
  list.Update(0);
  EXPECT_FALSE(list.Contains(t));
}

}  // namespace
