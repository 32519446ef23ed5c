#pragma once
// Paces the presents that ask for the vertical blank: at most 60 a second.
//
// Such a present first asks the display for swap interval 1 and lets the display's swaps hold
// the rate. Where the display refuses the interval, or its swaps do not wait (the swaps of the
// last frames came back faster than a 60 Hz display shows frames: no X server, a virtual
// one, a driver that ignores the interval, a display faster than 60 Hz), the pacer takes over:
// swap interval 0, and each present waits until its 1/60 s slot has come.
//
// The pacer only decides; the device times the swaps and does the waiting. Times are seconds
// on a steady clock.
namespace gfx {

class FramePacer {
 public:
  enum class Mode {
    kDisplay,  // swap interval 1; the swaps are timed and must not come faster than 60 a second
    kSleep,    // swap interval 0; presents wait for their slot of 1/60 s
  };
  static constexpr double kPeriod = 1.0 / 60.0;
  // Swaps that come back sooner than this after the one before do not wait for a 60 Hz display.
  static constexpr double kFastPeriod = 0.95 * kPeriod;
  // The last swaps the decision looks at (their periods' median).
  static constexpr int kWatched = 15;

  Mode GetMode() const { return mode_; }
  static const char* ModeName(Mode mode);

  // The swap interval a paced present asks the display for.
  int SwapInterval() const { return mode_ == Mode::kDisplay ? 1 : 0; }
  // The answer to asking for SwapInterval(): honoured = the display took it (and reads it back).
  void IntervalSet(bool honoured);
  // Before a paced swap at `now`: how long to wait first.
  double WaitBeforeSwap(double now);
  // A paced swap came back at `now`.
  void Swapped(double now);
  // The display changed (a mode set): trust its swaps again until they are timed.
  void Reset();

 private:
  Mode mode_ = Mode::kDisplay;
  double ends_[kWatched + 1] = {};  // the latest swap ends, a ring
  int count_ = 0;                   // swaps timed since the last reset
  double slot_ = -1;                // the slot of the last paced swap in kSleep
};

}  // namespace gfx
