#include "audio/mix/callback_timer.h"

#include "audio/data/message.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Torv {

using Clock = std::chrono::steady_clock;

cCallbackTimer::cCallbackTimer() = default;

cCallbackTimer::~cCallbackTimer() { Stop(); }

int32_t cCallbackTimer::SetCallback(cIUpdate* callback, uint32_t periodMs, uint32_t setting) {
  cAutoCriticalSection lock(mTimerLock);
  mCallback = callback;
  muPeriodMs = periodMs ? periodMs : 1;
  muSetting = setting;
  return 0;
}

int32_t cCallbackTimer::Start() {
  cAutoCriticalSection lock(mTimerLock);
  if (mThread.joinable()) return 0;
  {
    std::lock_guard<std::mutex> wait(mWaitMutex);
    mbCancel = false;
  }
  try {
    mThread = std::thread(&cCallbackTimer::ThreadFunction, this);
  } catch (...) {
    return 1;
  }
  return 0;
}

int32_t cCallbackTimer::Stop() {
  Trace("cCallbackTimer::Stop: Set cancel signal\n");
  {
    std::lock_guard<std::mutex> wait(mWaitMutex);
    mbCancel = true;
  }
  mWake.notify_all();
  if (!mThread.joinable()) return 0;
  if (mThread.get_id() == std::this_thread::get_id()) {
    // Called from the callback: the thread ends when the callback returns.
    mThread.detach();
    return 0;
  }
  Trace("cCallbackTimer::Stop: Wait for canceled signal\n");
  mThread.join();
  Trace("cCallbackTimer::Stop: Got canceled signal\n");
  return 0;
}

bool cCallbackTimer::IsRunning() const { return mThread.joinable(); }

void cCallbackTimer::SetTicksStalled(bool stalled) {
  {
    std::lock_guard<std::mutex> wait(mWaitMutex);
    mbStalled = stalled;
  }
  mWake.notify_all();
}

void cCallbackTimer::ThreadFunction() {
  // Above normal priority where the system lets us (ignored otherwise).
  setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), -5);
  const auto period = std::chrono::milliseconds(muPeriodMs);
  auto nextTick = Clock::now();  // the first tick comes at once
  std::unique_lock<std::mutex> wait(mWaitMutex);
  for (;;) {
    const auto waitStart = Clock::now();
    const auto timeout = waitStart + 2 * period;
    bool stalledAtStart = mbStalled;
    auto deadline = (!stalledAtStart && nextTick < timeout) ? nextTick : timeout;
    mWake.wait_until(wait, deadline, [&] { return mbCancel || mbStalled != stalledAtStart; });
    if (mbCancel) break;
    if (mbStalled != stalledAtStart) continue;  // wait again with the new rule
    const auto now = Clock::now();
    if (!mbStalled && now >= nextTick) {
      // Ticks missed while a callback ran are one signal, as with a periodic
      // auto-reset timer: the next one is the first grid point after now.
      auto behind = (now - nextTick) / period + 1;
      nextTick += behind * period;
    } else if (now < deadline) {
      continue;  // woken early without cause
    }
    wait.unlock();
    {
      cAutoCriticalSection lock(mTimerLock);
      bool cancelled;
      {
        std::lock_guard<std::mutex> check(mWaitMutex);
        cancelled = mbCancel;
      }
      if (!cancelled && mCallback) {
        try {
          mCallback->Update();
        } catch (...) {
        }
      }
    }
    wait.lock();
  }
  Trace("cCallbackTimer::ThreadFunction: End thread\n");
}

cAutoTimeLog::cAutoTimeLog(const char* text) : mText(text), mStart(Clock::now()) {}

cAutoTimeLog::~cAutoTimeLog() {
  long ms = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - mStart).count());
  Trace(mText, ms);
}

}  // namespace Torv
