// The track player: a timeline of clips. Each clip of its "SoundList" gets a
// clip entry that works out the clip's next start and stop from its timeline
// positions (with an optional loop over the timeline) and hands them to the
// clip's sound ahead of time, so the mixer starts and stops it on the sample.
// It also drives its automation clips at the control rate.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/nodes/mixer_nodes.h"
#include "audio/graph/sync_system.h"

namespace Torv {

class cTrackPlayer;

class cClipEntry {
 public:
  explicit cClipEntry(cTrackPlayer* track) : mTrack(track) {}

  int32_t Play(int64_t time);
  int32_t Stop(int64_t time);
  int32_t Update();
  // Schedules the next start and stop.
  void SetUp();
  void Reset();

  // Timeline positions; uint32(-1) when absent.
  uint32_t muPending = uint32_t(-1);
  bool mbPlayAtTime = true;
  uint32_t muStart = 0, muEnd = uint32_t(-1), muLoopStart = 0, muLoopEnd = uint32_t(-1);
  bool mbLoop = false;
  uint32_t muClipStart = uint32_t(-1), muClipEnd = uint32_t(-1);
  int32_t miPriority = 0;
  bool mbHasStart = false, mbHasEnd = false;
  cISound* mSound = nullptr;  // not owned
  cTrackPlayer* mTrack;

  int64_t mllNextPlayTime = -1;
  int64_t miNextStop = 0;
  uint32_t muPlayFrom = 0;
  uint32_t muStopPosition = 0;
  int64_t miIssuedPlay = -1;
  int64_t miIssuedStop = 0;
  int64_t miLastIssuedPlay = -1;
  int64_t miLastIssuedStop = -1;
  uint32_t muLastStopPosition = 0;
  int64_t miStopRequest = 0;
  // The time of the last Stop until the next Play (0: none); unlike the stop
  // request it stays once it has passed, so no start after it is scheduled.
  int64_t miStoppedAt = 0;
  int64_t miPlayRequest = -1;
  int64_t miLastUpdate = 0;
  uint32_t muPosition = 0;
  int64_t miPlayTime = 0;

 private:
  // The next clip start at or after the positions, false when none.
  bool NextStart(uint32_t a, uint32_t b, uint32_t* start) const;
  // Samples from position a until position b, false when b is not reached.
  bool TimeUntil(uint32_t a, uint32_t b, bool fromRequest, int64_t* samples) const;
  uint32_t Reference() const { return muPending == uint32_t(-1) ? muStart : muPending; }
};

class cTrackPlayer : public cMixer {
 public:
  cTrackPlayer();

  int32_t SetPendingPlayPosition(int32_t position) override;
  int32_t Play(int64_t time) override;
  int32_t Stop(int64_t time) override;
  int32_t Kill() override;
  // Also true while a clip waits for its scheduled start.
  bool IsPlaying() override;
  int32_t GetLevel(int32_t channel, float* level, bool reset) override;
  int32_t InheritParameters() override;
  int32_t SetCurrentPosition(int32_t position) override;
  int32_t GetCurrentPosition(int32_t* position) override;
  int32_t HandleParameterChange(uint32_t id, const tVariant& value, bool propagate) override;
  int32_t Update() override;
  int32_t Detach() override;

  int32_t UpdateOrderedList();
  bool ChildrenPlaying() { return cMixer::IsPlaying(); }

  const std::vector<std::unique_ptr<cClipEntry>>& Entries() const { return mEntries; }
  uint32_t RawPosition() const { return muCurrentPosition; }
  int32_t GetTimeLineStart() const { return mTimeLine.miStart; }
  int32_t GetTimeLineEnd() const { return mTimeLine.miEnd; }
  int32_t GetLoopStart() const { return mTimeLine.miLoopStart; }
  int32_t GetLoopEnd() const { return mTimeLine.miLoopEnd; }
  bool GetLoopEnabled() const { return mTimeLine.mbLoopEnabled; }
  double GetTempo() const { return mdTempo; }

 private:
  void CopyTimeLine(cClipEntry& entry) const;

  std::vector<std::unique_ptr<cClipEntry>> mEntries;
  int64_t miPlayRequest = -1;
  int64_t miStopTime = 0;
  int64_t miLastUpdate = 0;
  int32_t miPending = -1;
  int32_t miTimeUnitsType = 2;
  double mdTempo = 120.0;
  bool mbTempoEnabled = true;
  uint32_t muCurrentPosition = 0;
  tTimeLine mTimeLine;
  int64_t miTrackPlayTime = -1;
};

}  // namespace Torv
