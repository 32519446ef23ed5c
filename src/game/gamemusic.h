#pragma once
// When the background music changes: the current track is re-sent at its period, changes of
// track are spaced at least a second apart (sooner ones wait in a queue), and a clean switch
// is "Stop Music" followed, two seconds later, by the new track. Advanced once per pass of
// the main loop. Main thread only.
#include <cstdint>
#include <deque>

#include "core/base/clock.h"
#include "core/base/str.h"

class GGameMusic {
 public:
  static GGameMusic& Instance();
  GGameMusic() { mClock.Stop(); }
  GGameMusic(const GGameMusic&) = delete;
  GGameMusic& operator=(const GGameMusic&) = delete;

  // Back to a new run's state: no track, nothing pending or queued.
  void Reset();

  void PlayTrack(const str& track, int period, bool playNow);
  void SwitchTrack(const str& track, int period);
  void Update();

  const str& GetCurrentTrack() const { return mCurrentTrack; }
  uint32_t GetRepeatPeriod() const { return mRepeatPeriod; }
  bool IsSwitchPending() const { return mSwitchPending; }
  size_t QueuedCount() const { return mQueue.size(); }

  static constexpr int kMinimumSpacing = 1000;
  static constexpr int kStopPeriod = 2000;
  static const char* const kStopTrack;

 private:
  struct Entry {
    str track;
    int period;
  };
  void PlayCurrent();

  str mCurrentTrack;
  uint32_t mRepeatPeriod = 0;
  bool mSwitchPending = false;
  str mPendingTrack;
  int mPendingPeriod = 0;
  TClock mClock;
  std::deque<Entry> mQueue;
};
