// The loop box: the leaf that makes sound. It owns one mixer-side sample
// player for the resource its "ResourceName" names, sets the resource's start,
// end and loop points on it, applies volume, pan, sends and mute, connects it
// to its output bus and drives it with its automation clips.
#pragma once

#include <cstdint>
#include <set>

#include "audio/mix/float_mixer.h"
#include "audio/graph/sound_node.h"
#include "audio/mix/sound_player.h"

namespace Torv {

// What a loop box needs of an automation clip that drives its player sample
// by sample.
class cIMixerAutomation {
 public:
  virtual TorvMix::cIWaveSource* GetWaveSource() = 0;
  virtual TorvMix::cIMixNotify* GetMixNotify() = 0;

 protected:
  ~cIMixerAutomation() = default;
};

class cLoopBox : public cSound {
 public:
  cLoopBox();
  ~cLoopBox() override;

  // cISound
  int32_t SetPendingPlayPosition(int32_t position) override;
  int32_t Play(int64_t time) override;
  int32_t Stop() override;
  int32_t Stop(int64_t time) override;
  int32_t CancelPendingPlay() override;
  int32_t Kill() override;
  bool IsPlaying() override;
  int32_t GetLevel(int32_t channel, float* level, bool reset) override;
  int32_t InheritParameters() override;

  // cSound
  int32_t SetCurrentPosition(int32_t position) override;
  int32_t GetCurrentPosition(int32_t* position) override;
  int32_t OnParameterChanged(uint32_t id) override;
  int32_t HandleOutputBusChange() override;
  int32_t SetUpAutomation() override;
  int32_t Detach() override;

  // cPatchHolder
  int32_t HandleParameterChange(uint32_t id, const tVariant& value, bool propagate) override;
  bool SkipProperty(uint32_t id) override;
  int32_t OnEndSetPatch() override;

  // Resource points on the player's sample buffer (2 without a player).
  virtual int32_t SetResourceStart(int32_t frame);
  virtual int32_t SetResourceEnd(int32_t frame);
  virtual int32_t SetLoopStart(int32_t frame);
  virtual int32_t SetLoopEnd(int32_t frame);
  virtual int32_t SetLoopEnabled(bool enabled);
  virtual int32_t GetResourceStart(int32_t* frame);
  virtual int32_t GetResourceEnd(int32_t* frame);
  virtual int32_t GetLoopStart(int32_t* frame);
  virtual int32_t GetLoopEnd(int32_t* frame);
  virtual int32_t GetLoopEnabled(bool* enabled);

  TorvMix::cSound* GetPlayer() const { return mPlayer.get(); }
  bool IsPrepared() const { return mbPrepared; }
  bool IsPreload() const { return mbPreload; }
  bool IsStream() const { return mbStream; }
  uint32_t GetResourceId() const { return muResourceId; }

 private:
  int32_t SetResource(uint32_t id);
  void WritePoints();
  // The frame a play that starts the player begins at.
  int32_t StartFrame() const;
  template <class F>
  void ForClips(F f) {
    for (cIPatchHolder* clip : mClips)
      if (auto* a = dynamic_cast<cIAutomation*>(clip))
        if (cISound* s = a->GetAutomationSound()) f(s);
  }

  std::set<cIPatchHolder*> mClips;
  cAutoPtr<TorvMix::cSound> mPlayer;
  uint32_t muResourceId = 0;
  bool mbPrepared = false;
  bool mbStream = false;
  bool mbPreload = false;
  bool mbLoopEnabled = false;
  int32_t miOffset = 0;
  int32_t miStart = 0;
  int32_t miEnd = -1;
  int32_t miLoopStart = 0;
  int32_t miLoopEnd = -1;
  int32_t miPending = -1;  // a pending play position handed to the player
};

}  // namespace Torv
