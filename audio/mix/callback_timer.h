// The render timer: one worker thread that calls a cIUpdate periodically.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "audio/data/torv_base.h"
#include "audio/mix/update_list.h"

namespace Torv {

// Calls its callback on its own thread: the first time at once after Start,
// then every period on a fixed grid (ticks missed while a callback ran come
// as one). A wait never lasts longer than two periods, so the callback also
// runs every two periods when the ticks stall. Each call runs under the timer
// lock and inside a handler that swallows exceptions.
class cCallbackTimer {
 public:
  cCallbackTimer();
  virtual ~cCallbackTimer();  // stops and joins the thread
  cCallbackTimer(const cCallbackTimer&) = delete;
  cCallbackTimer& operator=(const cCallbackTimer&) = delete;

  // Stores the callback (not owned), the period and a setting that nothing
  // uses; 0.
  virtual int32_t SetCallback(cIUpdate* callback, uint32_t periodMs, uint32_t setting);
  // Starts the thread: 0, or 1 when it cannot be created. A second Start
  // while the thread runs does nothing.
  virtual int32_t Start();
  // Ends the thread and joins it; a callback in progress finishes first; 0.
  // From inside the callback it only asks the thread to end (the timer must
  // then outlive the callback).
  virtual int32_t Stop();

  bool IsRunning() const;
  uint32_t GetPeriod() const { return muPeriodMs; }
  uint32_t GetSetting() const { return muSetting; }
  // Stops (or resumes) the periodic ticks; only the two-period time-out then
  // drives the callback. For tests and diagnostics.
  void SetTicksStalled(bool stalled);

 private:
  void ThreadFunction();

  uint32_t muPeriodMs = 100;
  uint32_t muSetting = 20;
  cIUpdate* mCallback = nullptr;
  cCriticalSection mTimerLock;  // held while the callback runs
  std::mutex mWaitMutex;        // guards the flags below and the wait
  std::condition_variable mWake;
  bool mbCancel = false;
  bool mbStalled = false;
  std::thread mThread;
};

// A scoped stopwatch for diagnostic traces ("... took %ld msec\n").
class cAutoTimeLog {
 public:
  explicit cAutoTimeLog(const char* text);
  ~cAutoTimeLog();

 private:
  const char* mText;
  std::chrono::steady_clock::time_point mStart;
};

}  // namespace Torv
