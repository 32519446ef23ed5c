// The arrangement: a mixer of track players with a tempo and a timeline it
// hands to its tracks, volume fades at the control rate, and its own argument
// set that every event played through it fills and every node below shares.
#pragma once

#include <cstdint>

#include "audio/nodes/mixer_nodes.h"
#include "audio/graph/sync_system.h"

namespace Torv {

class cArrangement : public cMixer {
 public:
  cArrangement();
  ~cArrangement() override;

  int32_t Play(int64_t time) override;
  int32_t Stop(int64_t time) override;
  int32_t Kill() override;
  // Volume fade over `milliseconds` from `time`; with stopWhenDone the
  // arrangement kills itself at the end.
  int32_t Fade(float milliseconds, bool stopWhenDone, bool fadeOut, int64_t time) override;
  int32_t GetArguments(cPropertySet** arguments) override;
  int32_t UpdateParameter(uint32_t id) override;
  int32_t HandleParameterChange(uint32_t id, const tVariant& value, bool propagate) override;
  int32_t OnEndSetPatch() override;
  int32_t Update() override;

  double GetFadeLevel() const { return mdFadeLevel; }
  double GetFadeGain() const { return mdFadeGain; }
  double GetFadeRate() const { return mdFadeRate; }
  double GetTempo() const { return mdTempo; }
  cPropertySet* GetCurrentClip() const { return mCurrentClip; }
  cPropertySet& OwnArguments() { return mOwnArguments; }

 private:
  void HandTimeLineToTracks();
  void ApplyVolume();

  int32_t miTimeUnitsType = 2;
  double mdTempo = 120.0;
  bool mbTempoEnabled = true;
  cPropertySet* mCurrentClip = nullptr;
  tTimeLine mTimeLine;
  int64_t miFadeStart = 0;
  double mdFadeStartLevel = 1.0;
  double mdFadeTarget = 1.0;
  bool mbFadeOut = false;
  double mdFadeLevel = 1.0;
  double mdFadeGain = 1.0;
  double mdFadeRate = 0.0;  // level per sample
  bool mbStopAfterFade = false;
  cPropertySet mOwnArguments;
};

}  // namespace Torv
