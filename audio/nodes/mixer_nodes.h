// The structural nodes between the sounds and the mixer: the mixer (list
// children side by side, optionally mutually exclusive), the mixer channel
// (volume, pan, sends, solo and mute from its own patch and the values set on
// it) and the bus (one mixer-side bus wired to other buses, effect returns and
// an insert-effect chain).
#pragma once

#include <cstdint>
#include <map>

#include "audio/mix/float_mixer.h"
#include "audio/graph/sound_node.h"

namespace Torv {

class cMixer : public cSound {
 public:
  bool IsPlaying() override;
  int32_t SetParameter(uint32_t id, float value, bool propagate) override;
  int32_t InheritParameters() override;
  int32_t ClearParameter(uint32_t id, bool propagate) override;
  int32_t HandleParameterChange(uint32_t id, const tVariant& value, bool propagate) override;
  int32_t OnEndSetPatch() override;
  int32_t Detach() override;

  bool IsMutuallyExclusive() const { return mbMutualExclusion; }
  // The list child that last started under mutual exclusion.
  cSound* GetLastPlayed() const { return mLastPlayed; }
  void SetLastPlayed(cSound* sound) { mLastPlayed = sound; }
  const std::map<cSound*, int32_t>& GetMidiChannels() const { return mMidiChannels; }

 protected:
  std::map<cSound*, int32_t> mMidiChannels;
  bool mbMutualExclusion = false;
  cSound* mLastPlayed = nullptr;
};

class cMixerChannel : public cSound {
 public:
  // Under a mutually exclusive mixer, stops the mixer's other children first.
  int32_t Play(int64_t time) override;
  // The effective values from the own patch and the override.
  int32_t UpdateParameter(uint32_t id) override;

 private:
  cString mUnused;
};

// A patch that gives a bus an insert effect (a plug-in program).
class cIInsertEffectSource {
 public:
  virtual TorvMix::cIInsertEffect* GetInsertEffect() = 0;

 protected:
  ~cIInsertEffectSource() = default;
};

class cBus : public cSound {
 public:
  cBus();
  ~cBus() override;

  int32_t Play(int64_t time) override;
  int32_t Stop() override;
  int32_t Stop(int64_t time) override;
  int32_t Kill() override;
  bool IsPlaying() override { return true; }
  int32_t GetLevel(int32_t channel, float* level, bool reset) override;
  int32_t InheritParameters() override { return kNotSupported; }
  int32_t OnParameterChanged(uint32_t id) override;
  int32_t HandleOutputBusChange() override;
  int32_t SetInsertEffects(const cPropertySet& effects) override;
  int32_t HandleParameterChange(uint32_t id, const tVariant& value, bool propagate) override;
  int32_t Detach() override;

  TorvMix::cBusMixer* GetBusMixer() const { return mBusMixer.get(); }
  int32_t GetEffectsReturnNumber() const { return miEffectsReturn; }
  bool IsEffectsReturn() const { return miEffectsReturn != -1; }

 private:
  int32_t RebuildReturns(const tVariant& list);

  cAutoPtr<TorvMix::cBusMixer> mBusMixer;
  int32_t miEffectsReturn = -1;
};

namespace Ids {
extern const uint32_t Volume;
extern const uint32_t Pan;
extern const uint32_t Mute;
extern const uint32_t Solo;
extern const uint32_t MutualExclusionEnabled;
extern const uint32_t MidiChannel;
extern const uint32_t EffectsReturnNumber;
}  // namespace Ids

// The send number of "SendLevel0".."SendLevel9", else -1.
int32_t SendNumberOf(uint32_t id);

}  // namespace Torv
