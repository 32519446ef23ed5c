/*
 * Derives pausable readings from one replaceable millisecond source that all clocks share, so
 * changing the source affects running clocks at once.
 */
#include "core/base/clock.h"

#include <atomic>

#include "platform/platform.h"

namespace {
unsigned DefaultSource() { return platform::TimeGetTime(); }
std::atomic<AppTimeSource> gSource{&DefaultSource};
}  // namespace

unsigned AppTimeNow() { return gSource.load()(); }

void SetAppTimeSource(AppTimeSource source) { gSource.store(source ? source : &DefaultSource); }

int TClock::GetTime() const {
  if (paused_) return frozen_;
  unsigned elapsed = AppTimeNow() - startTime_;  // wraps with the 32-bit clock
  return base_ + static_cast<int>(elapsed) - pausedTotal_;
}

void TClock::Reset(int value) {
  startTime_ = AppTimeNow();
  base_ = value;
  frozen_ = value;
  pausedTotal_ = 0;
}

bool TClock::Pause() {
  if (paused_) return true;
  // Must precede setting paused_, or GetTime would return the old frozen value.
  frozen_ = GetTime();
  paused_ = true;
  return false;
}

void TClock::Resume() {
  if (!paused_) return;
  if (!started_) {
    started_ = true;
    Reset(0);
    paused_ = false;
    return;
  }
  // Count the paused stretch so the reading continues from the frozen value.
  unsigned elapsed = AppTimeNow() - startTime_;
  // With base 0, frozen 1500 and elapsed 2200 this gives 700, and the reading resumes at 2200 -
  // 700 = 1500.
  pausedTotal_ = base_ + static_cast<int>(elapsed) - frozen_;
  paused_ = false;
}

void TClock::Stop() {
  Reset(0);
  paused_ = true;
}
