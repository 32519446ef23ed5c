/*
 * Drives TClock from a fake time that moves only when a test changes gNow, so readings can be
 * compared exactly; the fixture installs it before each test and restores the default source
 * afterwards.
 */
#include "core/base/clock.h"

#include <gtest/gtest.h>

namespace {

unsigned gNow = 0;
unsigned FakeNow() { return gNow; }

class Clock : public ::testing::Test {
 protected:
  void SetUp() override {
    gNow = 10000;
    SetAppTimeSource(&FakeNow);
  }
  void TearDown() override { SetAppTimeSource(nullptr); }
};

TEST_F(Clock, StartsPausedAndUnstarted) {
  TClock c;
  EXPECT_TRUE(c.IsPaused());
  EXPECT_FALSE(c.IsStarted());
  EXPECT_EQ(c.GetTime(), 0);
  gNow += 500;
  EXPECT_EQ(c.GetTime(), 0);
}

TEST_F(Clock, PauseAndResumeContinueFromTheFrozenValue) {
  TClock c;
  gNow += 300;
  c.Resume();
  EXPECT_EQ(c.GetTime(), 0);
  gNow += 1500;
  EXPECT_FALSE(c.Pause());
  EXPECT_EQ(c.GetTime(), 1500);
  gNow += 700;
  EXPECT_EQ(c.GetTime(), 1500);
  EXPECT_TRUE(c.Pause());  // already paused
  c.Resume();
  EXPECT_EQ(c.GetTime(), 1500);
  gNow += 250;
  EXPECT_EQ(c.GetTime(), 1750);
  c.Resume();  // not paused: nothing
  EXPECT_EQ(c.GetTime(), 1750);
}

TEST_F(Clock, ResetAndStop) {
  TClock c;
  c.Resume();
  gNow += 100;
  c.Reset(5000);
  EXPECT_EQ(c.GetTime(), 5000);
  gNow += 10;
  EXPECT_EQ(c.GetTime(), 5010);
  c.Pause();
  c.Reset(42);  // paused state kept
  EXPECT_TRUE(c.IsPaused());
  EXPECT_EQ(c.GetTime(), 42);
  gNow += 100;
  c.Resume();
  // The 100 ms spent paused become the paused total, so 42 + 100 - 100 is still 42.
  EXPECT_EQ(c.GetTime(), 42);
  c.Stop();
  EXPECT_TRUE(c.IsPaused());
  EXPECT_EQ(c.GetTime(), 0);
  gNow += 100;
  // Stop leaves the clock marked as started, so this takes the later-resume path and continues
  // from the frozen 0.
  c.Resume();
  gNow += 5;
  EXPECT_EQ(c.GetTime(), 5);
}

TEST_F(Clock, SurvivesTheMillisecondWrap) {
  gNow = 0xFFFFFF00u;
  TClock c;
  c.Resume();
  gNow += 0x200;  // wraps past zero
  // The time is now 0x100, but the unsigned difference from 0xFFFFFF00 is still 0x200.
  EXPECT_EQ(c.GetTime(), 0x200);
}

}  // namespace
