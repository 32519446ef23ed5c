#include "platform/gfx/frame_pacer.h"

#include <algorithm>

namespace gfx {

const char* FramePacer::ModeName(Mode mode) {
  return mode == Mode::kDisplay ? "display (swap interval 1)" : "sleep (60 frames a second)";
}

void FramePacer::IntervalSet(bool honoured) {
  if (!honoured && mode_ == Mode::kDisplay) {
    mode_ = Mode::kSleep;
    slot_ = -1;
  }
}

double FramePacer::WaitBeforeSwap(double now) {
  if (mode_ != Mode::kSleep) return 0;
  // The slot after the last one; a present late by a whole slot or more starts anew from now.
  double slot = slot_ < 0 || now > slot_ + 2 * kPeriod ? now : slot_ + kPeriod;
  slot_ = slot;
  return slot > now ? slot - now : 0;
}

void FramePacer::Swapped(double now) {
  if (mode_ != Mode::kDisplay) return;
  constexpr int kRing = kWatched + 1;
  ends_[count_ % kRing] = now;
  ++count_;
  if (count_ < kRing) return;
  double periods[kWatched];
  for (int i = 0; i < kWatched; ++i) {
    int at = count_ - kWatched + i;  // this swap's end minus the one before
    periods[i] = ends_[at % kRing] - ends_[(at - 1) % kRing];
  }
  std::nth_element(periods, periods + kWatched / 2, periods + kWatched);
  if (periods[kWatched / 2] < kFastPeriod) {
    mode_ = Mode::kSleep;
    slot_ = -1;
  }
}

void FramePacer::Reset() {
  mode_ = Mode::kDisplay;
  count_ = 0;
  slot_ = -1;
}

}  // namespace gfx
