/*
 * Decides when a timed task is due and runs its step, on the application time or a clock. IsDue is
 * asked first; Update then moves the due time on and calls Step, whose false result ends the task.
 * Times are 32-bit and compared by signed difference.
 */
#include "core/base/animtask.h"

#include "core/base/clock.h"

TAnimTask::TAnimTask(TClock* clock) : mClock(clock) { mDue = GetTime(); }

uint32_t TAnimTask::GetTime() const {
  return mClock ? static_cast<uint32_t>(mClock->GetTime()) : AppTimeNow();
}

bool TAnimTask::IsDue(int phase) {
  if (phase == 1) return mFrameFlag != 0;
  if (!IsScheduled()) return false;
  // The signed difference survives a wrap: due 0xFFFFFFF0 and now 0x10 give 32, which is late.
  return static_cast<int32_t>(GetTime() - mDue) >= 0;
}

bool TAnimTask::Update() {
  const uint32_t start = GetTime();
  if (IsScheduled() && static_cast<int32_t>(start - mDue) > 1000) mDue = start;
  bool keep;
  for (;;) {
    const uint32_t now = GetTime();
    // Moved on before Step, so a SetTimer or Stop made inside the step stands.
    mDue = mRestart ? now + static_cast<uint32_t>(mPeriod) : mDue + static_cast<uint32_t>(mPeriod);
    keep = Step();
    // Without a period the due time never moves on: one step per pass.
    if (!keep || !mCatchUp || !IsScheduled() || mPeriod <= 0) break;
    // Measured from the start of the pass, so slow steps cannot prolong the catching up.
    if (static_cast<int32_t>(mDue - start) >= 0) break;
  }
  return keep;
}

int TAnimTask::SetTimer(int ms, bool repeat, bool restart, bool catchUp) {
  mRestart = restart;
  mCatchUp = catchUp;
  const uint32_t base = (restart || !IsScheduled()) ? GetTime() : mDue;
  mDue = base + static_cast<uint32_t>(ms);
  mPeriod = repeat ? ms : 0;
  return ms;
}

int TAnimTask::GetLateness() const {
  if (!IsScheduled()) return -1;
  return static_cast<int32_t>(GetTime() - mDue);
}

void TAnimTask::Stop() {
  mDue = kNotScheduled;
  mFrameFlag = 0;
}

void TAnimTask::SetClock(TClock* clock) {
  if (IsScheduled()) {
    const int lateness = GetLateness();
    mClock = clock;
    mDue = GetTime() - static_cast<uint32_t>(lateness);
  } else {
    mClock = clock;
  }
}

unsigned TAnimTask::TimeUntilDue() const {
  if (!IsScheduled()) return kNever;
  int late = static_cast<int32_t>(GetTime() - mDue);
  // Checked before the pause, so an overdue task gives 0 even on a paused clock.
  if (late >= 0) return 0;
  if (mClock && mClock->IsPaused()) return kNever;
  return static_cast<unsigned>(-late);
}
