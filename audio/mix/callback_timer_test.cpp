/*
 * Checks the callback timer against the real clock: tick spacing, stalled ticks, stopping during a
 * callback, exceptions and restarting. Each test hands a Recorder to a timer, sleeps for a while
 * and then examines the recorded call times. Bounds are loose because thread scheduling varies.
 * The Recorder is declared before the timer so that it outlives the timer's thread.
 */
#include "audio/mix/callback_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using Torv::cCallbackTimer;

namespace {

class Recorder : public Torv::cIUpdate {
 public:
  int32_t Update() override {
    {
      // The lock covers only the push, so a test can read the times while the callback is still
      // sleeping.
      std::lock_guard<std::mutex> lock(mutex);
      times.push_back(Clock::now());
    }
    if (sleepMs) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    if (throwing) throw std::runtime_error("boom");
    // Reached only when the call neither threw nor is still sleeping, so it lags behind the
    // recorded times during a call.
    finished.store(times.size());
    return 0;
  }
  std::vector<Clock::time_point> Times() {
    std::lock_guard<std::mutex> lock(mutex);
    return times;
  }
  std::mutex mutex;
  std::vector<Clock::time_point> times;
  int sleepMs = 0;
  bool throwing = false;
  std::atomic<size_t> finished{0};
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

TEST(CallbackTimer, FirstTickAtOnceThenEveryPeriod) {
  Recorder rec;
  cCallbackTimer timer;
  timer.SetCallback(&rec, 20, 10);
  EXPECT_EQ(timer.GetSetting(), 10u);
  auto start = Clock::now();
  ASSERT_EQ(timer.Start(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(210));
  timer.Stop();
  auto times = rec.Times();
  ASSERT_GE(times.size(), 5u);
  EXPECT_LT(Ms(times[0] - start), 50.0);  // at once, give or take scheduling
  // On a fixed grid: about ten periods after the first tick.
  EXPECT_LE(times.size(), 13u);
  double span = Ms(times.back() - times.front());
  EXPECT_NEAR(span / double(times.size() - 1), 20.0, 8.0);
}

TEST(CallbackTimer, StalledTicksStillCallEveryTwoPeriods) {
  Recorder rec;
  cCallbackTimer timer;
  timer.SetCallback(&rec, 20, 10);
  // Set before Start, so even the first call has to wait for the time-out of two periods, 40 ms.
  timer.SetTicksStalled(true);
  timer.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  timer.Stop();
  auto times = rec.Times();
  ASSERT_GE(times.size(), 3u);
  for (size_t i = 1; i < times.size(); ++i) {
    double gap = Ms(times[i] - times[i - 1]);
    EXPECT_GE(gap, 38.0) << i;
  }
  EXPECT_NEAR(Ms(times.back() - times.front()) / double(times.size() - 1), 40.0, 15.0);
}

TEST(CallbackTimer, StopWaitsForARunningCallback) {
  Recorder rec;
  // Much longer than the 20 ms period, so Stop arrives while the first callback is still asleep.
  rec.sleepMs = 80;
  cCallbackTimer timer;
  timer.SetCallback(&rec, 20, 10);
  timer.Start();
  while (rec.Times().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  timer.Stop();
  // Equal counts show that Stop returned only after the running callback had finished.
  EXPECT_EQ(rec.finished.load(), rec.Times().size());
  EXPECT_FALSE(timer.IsRunning());
  size_t calls = rec.Times().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(rec.Times().size(), calls);
}

TEST(CallbackTimer, ExceptionsAreSwallowedAndTicksGoOn) {
  Recorder rec;
  rec.throwing = true;
  cCallbackTimer timer;
  timer.SetCallback(&rec, 10, 10);
  timer.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  timer.Stop();
  // One call would be recorded even if the exception ended the ticking; three or more prove that
  // the thread carried on.
  EXPECT_GE(rec.Times().size(), 3u);
}

TEST(CallbackTimer, DestructionJoinsAndRestartWorks) {
  Recorder rec;
  {
    cCallbackTimer timer;
    timer.SetCallback(&rec, 10, 10);
    timer.Start();
    timer.Start();  // no second thread
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    timer.Stop();
    size_t n = rec.Times().size();
    timer.Start();
    // The restarted thread calls back (given time on a loaded machine).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls with a generous deadline instead of one fixed sleep, so a slow machine does not fail
    // the test.
    while (rec.Times().size() <= n && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(rec.Times().size(), n);
  }
  // The timer was destroyed while running, without a Stop; an unchanged count shows its destructor
  // ended the thread.
  size_t n = rec.Times().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(rec.Times().size(), n);
}

}  // namespace
