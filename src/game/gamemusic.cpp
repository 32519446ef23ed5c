/*
 * One clock, restarted by each send, measures both the spacing between changes and the repeat
 * period. Requests made too soon are queued; Update later makes them current without sending them.
 * They are then sent once that clock passes their period.
 */
#include "src/game/gamemusic.h"

#include "src/game/audioevents.h"
#include "src/game/gamelog.h"

const char* const GGameMusic::kStopTrack = "Stop Music";

GGameMusic& GGameMusic::Instance() {
  static GGameMusic music;
  return music;
}

void GGameMusic::Reset() {
  mCurrentTrack = str();
  mRepeatPeriod = 0;
  mSwitchPending = false;
  mPendingTrack = str();
  mPendingPeriod = 0;
  mClock = TClock();
  mClock.Stop();
  mQueue.clear();
}

void GGameMusic::PlayCurrent() {
  // Returning before the clock is touched keeps time counting from the last send.
  if (mCurrentTrack.Length() == 0) return;
  mClock.Stop();
  GLOG(kLogInfo, "VESK", str("VESK music: ") + mCurrentTrack);
  mClock.Resume();
  SendAudioEvent(mCurrentTrack);
}

void GGameMusic::PlayTrack(const str& track, int period, bool playNow) {
  if (track.Compare(mCurrentTrack) == 0) {
    SwitchTrack(track, period);
    return;
  }
  if (mClock.IsPaused() || mClock.GetTime() >= kMinimumSpacing) {
    mCurrentTrack = track;
    mRepeatPeriod = static_cast<uint32_t>(period);
    if (playNow) PlayCurrent();
    return;
  }
  mQueue.push_back({track, period});
}

void GGameMusic::SwitchTrack(const str& track, int period) {
  // While the stop is current, another switch only replaces the pending track; this also ends the
  // recursion with PlayTrack.
  if (mCurrentTrack.Compare(kStopTrack) != 0) PlayTrack(kStopTrack, kStopPeriod, true);
  mSwitchPending = true;
  mPendingTrack = track;
  mPendingPeriod = period;
}

void GGameMusic::Update() {
  int t = mClock.GetTime();
  if (!mQueue.empty() && t >= kMinimumSpacing) {
    Entry front = mQueue.front();
    PlayTrack(front.track, front.period, false);
    mQueue.pop_front();
    return;
  }
  // Strictly past: a 2000 ms stop still holds at 2000 and yields at 2010 on 10 ms passes. Period 0
  // never sends again.
  if (mRepeatPeriod == 0 || static_cast<int64_t>(t) <= static_cast<int64_t>(mRepeatPeriod)) return;
  if (mSwitchPending) {
    mRepeatPeriod = static_cast<uint32_t>(mPendingPeriod);
    mCurrentTrack = mPendingTrack;
    mSwitchPending = false;
  }
  PlayCurrent();
}
