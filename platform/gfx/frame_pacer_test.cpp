#include "platform/gfx/frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace gfx {
namespace {

constexpr double kMs = 1e-3;

// Swaps `count` presents whose swaps come back `period` apart (the frame's work and the swap
// together), starting at `start`; returns the time of the last swap's end.
double SwapEvery(FramePacer& pacer, double start, double period, int count) {
  double now = start;
  for (int i = 0; i < count; ++i) {
    now += pacer.WaitBeforeSwap(now) + period;
    pacer.Swapped(now);
  }
  return now;
}

TEST(FramePacerTest, DecidesWhoPacesFromTheIntervalAndTheSwapTimes) {
  struct Case {
    const char* name;
    bool intervalHonoured;
    std::vector<double> periodsMs;  // swap end to swap end, in order
    FramePacer::Mode expected;
  };
  const std::vector<Case> cases = {
      {"a 60 Hz display's swaps wait", true, std::vector<double>(40, 16.7), FramePacer::Mode::kDisplay},
      {"a 59.94 Hz display", true, std::vector<double>(40, 16.68), FramePacer::Mode::kDisplay},
      {"a 50 Hz display", true, std::vector<double>(40, 20.0), FramePacer::Mode::kDisplay},
      {"swaps that come back at once", true, std::vector<double>(40, 12.0), FramePacer::Mode::kSleep},
      {"a frame just faster than 60 a second", true, std::vector<double>(40, 15.0), FramePacer::Mode::kSleep},
      {"the interval refused", false, std::vector<double>(40, 16.7), FramePacer::Mode::kSleep},
      {"too few swaps to tell", true, std::vector<double>(14, 1.0), FramePacer::Mode::kDisplay},
      {"slow frames do not need the pacer", true, std::vector<double>(40, 30.0), FramePacer::Mode::kDisplay},
  };
  // A display that waits, with the odd fast swap (buffers free after a pause) and long gaps
  // (nothing to redraw): the median of the last swaps decides.
  Case jitter{"a waiting display with the odd fast swap and gaps", true, {}, FramePacer::Mode::kDisplay};
  for (int i = 0; i < 60; ++i) jitter.periodsMs.push_back(i % 5 == 0 ? 2.0 : i % 7 == 0 ? 500.0 : 16.7);
  // The display waits for a while, then stops waiting (the window went where nothing paces it).
  Case stops{"a display that stops waiting", true, std::vector<double>(40, 16.7), FramePacer::Mode::kSleep};
  for (int i = 0; i < 10; ++i) stops.periodsMs.push_back(4.0);

  std::vector<Case> all = cases;
  all.push_back(jitter);
  all.push_back(stops);
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    FramePacer pacer;
    EXPECT_EQ(pacer.SwapInterval(), 1);
    pacer.IntervalSet(c.intervalHonoured);
    double now = 100;
    for (double p : c.periodsMs) {
      if (pacer.GetMode() == FramePacer::Mode::kDisplay) EXPECT_EQ(pacer.WaitBeforeSwap(now), 0);
      now = SwapEvery(pacer, now, p * kMs, 1);
    }
    EXPECT_EQ(pacer.GetMode(), c.expected);
    EXPECT_EQ(pacer.SwapInterval(), c.expected == FramePacer::Mode::kDisplay ? 1 : 0);
  }
}

TEST(FramePacerTest, SleepingHoldsPresentsToSixtyASecond) {
  struct Case {
    const char* name;
    double workMs;  // from the end of one swap to the start of the next, without the wait
    double expectedFps;
  };
  const Case cases[] = {
      {"cheap frames wait out their slot", 2.0, 60.0},
      {"frames of 12 ms (the window manager's interval)", 12.0, 60.0},
      {"frames slower than a slot are not held back", 25.0, 40.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FramePacer pacer;
    pacer.IntervalSet(false);
    double start = 50;
    double end = SwapEvery(pacer, start, c.workMs * kMs, 600);
    EXPECT_NEAR(600 / (end - start), c.expectedFps, 0.5);
  }
}

TEST(FramePacerTest, ALateFrameIsNotMadeUpForByABurst) {
  FramePacer pacer;
  pacer.IntervalSet(false);
  double now = SwapEvery(pacer, 10, 1 * kMs, 5);
  now += 0.5;  // nothing drawn for half a second
  // The next presents keep their distance again at once: at most one without a wait.
  int unwaited = 0;
  for (int i = 0; i < 10; ++i) {
    double wait = pacer.WaitBeforeSwap(now);
    if (wait == 0) ++unwaited;
    now += wait + 1 * kMs;
    pacer.Swapped(now);
  }
  EXPECT_LE(unwaited, 1);
}

TEST(FramePacerTest, AResetTrustsTheDisplayAgain) {
  FramePacer pacer;
  pacer.IntervalSet(false);
  ASSERT_EQ(pacer.GetMode(), FramePacer::Mode::kSleep);
  pacer.Reset();
  EXPECT_EQ(pacer.GetMode(), FramePacer::Mode::kDisplay);
  EXPECT_EQ(pacer.SwapInterval(), 1);
  // The swaps timed before the reset do not count: 14 fast ones after it cannot decide yet.
  double now = SwapEvery(pacer, 0, 1 * kMs, 14);
  EXPECT_EQ(pacer.GetMode(), FramePacer::Mode::kDisplay);
  SwapEvery(pacer, now, 1 * kMs, 2);
  EXPECT_EQ(pacer.GetMode(), FramePacer::Mode::kSleep);
}

}  // namespace
}  // namespace gfx
