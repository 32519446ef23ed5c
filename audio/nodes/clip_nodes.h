// Nodes that shape music over time: the envelope (fades its child's volume in
// on play and out on stop at the control rate), the automation clip (a curve
// of points or an event argument as a parameter value), the clip player
// (starts an arrangement from a clip's timeline settings, through the sync
// system) and the event parameter (declares an argument slot).
#pragma once

#include <cstdint>
#include <map>

#include "audio/mix/float_mixer.h"
#include "audio/nodes/loop_box.h"
#include "audio/graph/patch_holder.h"
#include "audio/graph/sound_node.h"

namespace Torv {

// A volume fade held as a linear level and a signed rate. Play sets a positive rate, Stop a
// negative one, and reaching full level sets it to zero. Play also registers for updates and Kill
// unregisters, so the ramp moves only in between.
class cEnvelope : public cSound {
 public:
  // The order matters: Play tests the range from kAttack to kSustain to tell whether the child is
  // already sounding in full.
  enum : int32_t { kIdle = 0, kAttack = 1, kDecay = 2, kSustain = 3, kRelease = 4 };

  int32_t Play(int64_t time) override;
  int32_t Stop() override;
  int32_t Stop(int64_t time) override;
  int32_t Kill() override;
  int32_t UpdateParameter(uint32_t id) override;
  int32_t HandleParameterChange(uint32_t id, const tVariant& value, bool propagate) override;
  int32_t Update() override;

  int32_t GetPhase() const { return miPhase; }
  using cSound::GetLevel;
  // The level before squaring, so 0.5 here means a volume of 0.25 without an override.
  double GetLevel() const { return mlCurrentLevel; }
  double GetAttack() const { return mdAttack; }
  double GetRelease() const { return mdRelease; }

 private:
  bool ChildPlaying();
  void Push();
  void KillAndReset();

  double mdAttack = 1.0;   // ms
  double mdRelease = 1.0;  // ms
  int64_t miLastUpdate = 0;
  int32_t miPhase = kIdle;
  double mlCurrentLevel = 0.0;
  double mdRate = 0.0;  // level per ms
};

// A value source with a position of its own, moved by whoever reads it. GetAutomationValue and
// GetValue are the same read, and both advance the clip by the frames passed in, so two reads for
// one block move it twice.
class cAutomationClip : public cPatchHolder,
                        public cISound,
                        public TorvMix::cIWaveSource,
                        public TorvMix::cIMixNotify,
                        public cIAutomation,
                        public cIMixerAutomation {
 public:
  // cPatchHolder
  int32_t HandleParameterChange(uint32_t id, const tVariant& value, bool propagate) override;
  int32_t SetAutomationPoints(const tFloatMap& points);
  const tFloatMap* GetAutomationPoints() const { return &mPoints; }

  // cIAutomation
  int32_t SetAutomationPosition(uint32_t position) override;
  int32_t SetArguments(cPropertySet* arguments) override;
  int32_t GetAutomationValue(float* value, uint32_t frames) override { return GetValue(value, frames); }
  cISound* GetAutomationSound() override { return this; }

  // cIMixerAutomation
  TorvMix::cIWaveSource* GetWaveSource() override { return this; }
  TorvMix::cIMixNotify* GetMixNotify() override { return this; }

  // cISound
  int32_t SetPendingPlayPosition(int32_t position) override;
  int32_t GetPendingPlayPosition(int32_t*) override { return kNotSupported; }
  int32_t Play(int64_t time) override;
  int32_t Stop() override { return Stop(0); }
  int32_t Stop(int64_t time) override;
  int32_t CancelPendingPlay() override;
  int32_t Kill() override;
  // Stays false even while the curve advances; IsRunning gives that state.
  bool IsPlaying() override { return false; }
  int32_t GetLevel(int32_t, float*, bool) override { return kNotSupported; }
  int32_t SetParameter(uint32_t, float, bool) override { return kNotSupported; }
  int32_t InheritParameters() override { return kNotSupported; }
  int32_t PushParameters() override { return kNotSupported; }

  // TorvMix::cIWaveSource
  int32_t Prepare() override { return kOk; }
  int32_t GetSignalKind(int32_t* kind) override;
  int32_t Read(float*, uint32_t, uint32_t*, float, int32_t) override { return kNotSupported; }
  int32_t GetValue(float* value, uint32_t frames) override;
  int32_t AdvanceTime(uint32_t frames) override;

  // TorvMix::cIMixNotify
  int32_t OnMixNotify(int32_t, TorvMix::cWaveMixer*, uint64_t, int32_t) override { return kOk; }

  bool IsSquared() const { return mbSquared; }
  bool IsRunning() const { return mbRunning; }
  uint32_t GetPosition() const { return muPosition; }
  int64_t GetStartTime() const { return miStartTime; }
  int64_t GetStopTime() const { return miStopTime; }

 private:
  // A plain pointer from SetArguments, read again at each GetValue, so the set has to outlive its
  // use here.
  cPropertySet* mArguments = nullptr;
  bool mbSquared = false;
  // When set, GetValue reads the argument at this definition's Index and the curve is left unread.
  cPropertySet* mBoundParameter = nullptr;
  // This and the next field keep the last value read from each source, before any squaring.
  float mfCurveValue = 0.0f;
  float mfArgumentValue = 0.0f;
  tFloatMap mPoints;
  // Start and stop are mixer times in samples; zero means that nothing is scheduled.
  int64_t miStartTime = 0;
  int64_t miStopTime = 0;
  // Becomes the position when a timed start is reached. Left unset it wraps around: -1 plus a
  // block of 882 frames gives 881.
  uint32_t muPendingPosition = uint32_t(-1);
  // True from the beginning, so the curve moves with the first read even without a Play.
  bool mbRunning = true;
  uint32_t muPosition = 0;
};

// Stands in front of a resource sound and has no playing state of its own to report: IsPlaying and
// the position come from the resource. Without a resource, Stop, Fade and GetCurrentPosition
// return kNotFound.
class cClipPlayer : public cSound {
 public:
  cClipPlayer();

  int32_t Play(int64_t time) override;
  int32_t Stop(int64_t time) override;
  bool IsPlaying() override;
  int32_t GetCurrentPosition(int32_t* position) override;
  int32_t Fade(float milliseconds, bool stopWhenDone, bool fadeOut, int64_t time) override;
  int32_t HandleParameterChange(uint32_t id, const tVariant& value, bool propagate) override;
  int32_t OnBeginSetPatch(cPropertySet* patch) override;
  int32_t Detach() override;

  cSound* GetResource() const { return mResource; }

 private:
  cPropertySet* mResourceDefinition = nullptr;
  // Not owned: it comes from the sound system, and Detach only clears the pointer.
  cSound* mResource = nullptr;
  int32_t miTimeLineStart = 0;
  int32_t miTimeLineEnd = -1;
  bool mbTimeLineLoopEnabled = false;
  int32_t miTimeLineLoopStart = 0;
  int32_t miTimeLineLoopEnd = -1;
};

// Property changes are accepted and dropped. An automation clip bound to a parameter takes the
// Index from the definition, so no copy is needed in the node.
class cEventParameter : public cPatchHolder {
 public:
  int32_t HandleParameterChange(uint32_t, const tVariant&, bool) override { return kOk; }
};

}  // namespace Torv
