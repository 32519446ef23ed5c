// The sound-graph node base. A node plays, stops and kills at sample times of
// the global mix time (-1 is "now"), hands parameters down to its children,
// resolves its output bus and insert effects, and may take part in the
// control-rate update. A node has one named child ("ChildName") and a child
// list ("SoundList"); it owns neither: every live patch belongs to the sound
// system. Nodes run only under the library's global lock.
#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "audio/mix/isound.h"
#include "audio/graph/patch_holder.h"
#include "audio/data/property_set.h"
#include "audio/mix/update_list.h"

namespace Torv {

// What a node needs of an automation clip.
class cIAutomation {
 public:
  // The event argument set the clip reads a bound parameter from (not owned).
  virtual int32_t SetArguments(cPropertySet* arguments) = 0;
  virtual int32_t SetAutomationPosition(uint32_t position) = 0;
  // The value at the current position, then advances by `frames`: 0, or an
  // error when there is none.
  virtual int32_t GetAutomationValue(float* value, uint32_t frames) = 0;
  virtual cISound* GetAutomationSound() = 0;

 protected:
  ~cIAutomation() = default;
};

// Event parameter patches by argument index (not owned).
using tParameterList = std::map<int32_t, cIPatchHolder*>;
// Automation clips by target patch id, then by controller id (not owned).
using tAutomationMap = std::map<uint32_t, std::map<uint32_t, cIPatchHolder*>>;

class cSound : public cISound, public cIUpdate, public cPatchHolder, public std::list<cSound*> {
 public:
  static constexpr uint32_t kAlive = 0xFACEF00D;
  static constexpr uint32_t kDead = 0xDEADBEEF;

  cSound();
  ~cSound() override;

  // cISound
  int32_t SetPendingPlayPosition(int32_t position) override;
  int32_t GetPendingPlayPosition(int32_t* position) override;
  int32_t Play(int64_t time) override;
  int32_t Stop() override;
  int32_t Stop(int64_t time) override;
  int32_t CancelPendingPlay() override;
  int32_t Kill() override;
  bool IsPlaying() override;
  int32_t GetLevel(int32_t channel, float* level, bool reset) override;
  int32_t SetParameter(uint32_t id, float value, bool propagate) override;
  int32_t InheritParameters() override;
  int32_t PushParameters() override;

  // Operations the node classes override.
  virtual int32_t Fade(float milliseconds, bool stopWhenDone, bool fadeOut, int64_t time);
  virtual int32_t GetParameters(const tParameterList** parameters);
  virtual int32_t GetArguments(cPropertySet** arguments);
  virtual int32_t SetCurrentPosition(int32_t position);
  virtual int32_t GetCurrentPosition(int32_t* position);
  virtual int32_t ClearParameter(uint32_t id, bool propagate);
  virtual int32_t UpdateParameter(uint32_t id);
  virtual int32_t OnParameterChanged(uint32_t id);
  virtual int32_t HandleOutputBusChange();
  virtual int32_t SetInsertEffects(const cPropertySet& effects);
  virtual int32_t SetUpAutomation();
  virtual int32_t SetUpParameterList();
  virtual int32_t UpdateAutomation(uint32_t position);
  // Before the patches of a project go: kills the node, leaves the update list
  // and forgets every other patch, so destroying patches in any order touches
  // nothing destroyed. Nodes that own mixer objects disconnect them here.
  virtual int32_t Detach();

  // cIUpdate: nothing; node classes that need the control rate register.
  int32_t Update() override { return kOk; }

  // cPatchHolder
  int32_t HandleParameterChange(uint32_t id, const tVariant& value, bool propagate) override;
  int32_t OnEndSetPatch() override;

  // The node that receives what travels down: the named child, past disabled
  // nodes that have a named child of their own.
  cSound* GetEffectiveChild() const;
  int32_t HandleChildnameChange();
  int32_t RegisterForUpdate();
  int32_t UnregisterForUpdate();
  // The output bus: own "InsertBus", else the mixer-channel bus, else the
  // inherited bus. 0 with a bus, 2 without.
  int32_t GetOutputBus(uint32_t* bus) const;
  int32_t SetInheritedOutputBus(uint32_t bus);
  int32_t SetMixerChannelOutputBus(uint32_t bus, bool apply);
  // Builds the effect definitions of "InsertEffects" by "Index" and hands
  // them to SetInsertEffects.
  int32_t SetUpInsertEffects();

  // State.
  bool IsEnabled() const { return mbEnabled; }
  uint32_t GetLiveness() const { return muLiveness; }
  cSound* GetChild() const { return mChild; }
  cSound* GetParent() const { return mParent; }
  void SetParent(cSound* parent) { mParent = parent; }
  bool IsRegistered() const { return mbRegistered; }
  int64_t GetPlayTime() const { return miPlayTime; }
  const cPropertySet& GetOverrides() const { return mOverrides; }
  const cPropertySet& GetEffectiveParameters() const { return mEffective; }
  cPropertySet* GetExemplar() const { return mExemplar; }
  uint32_t GetInheritedOutputBus() const { return muInheritedBus; }
  uint32_t GetMixerChannelOutputBus() const { return muMixerChannelBus; }
  const tAutomationMap& GetAutomation() const { return mAutomation; }
  void SetArgumentsPointer(cPropertySet* arguments) { mArguments = arguments; }

 protected:
  bool mbPlaying = false;
  uint32_t muLiveness = kAlive;
  bool mbEnabled = false;
  cPropertySet* mExemplar = nullptr;
  cSound* mChild = nullptr;
  cSound* mParent = nullptr;
  bool mbRegistered = false;
  int64_t miPlayTime = -1;
  cPropertySet mOverrides;
  cPropertySet mSecondParameters;
  cPropertySet mEffective;
  uint32_t muInheritedBus = 0;
  uint32_t muMixerChannelBus = 0;
  tAutomationMap mAutomation;
  tParameterList mParameterList;
  cPropertySet* mArguments = nullptr;
};

// Name ids the node base reads.
namespace Ids {
extern const uint32_t Enabled;
extern const uint32_t ChildName;
extern const uint32_t SoundList;
extern const uint32_t ParameterList;
extern const uint32_t Automation;
extern const uint32_t InsertEffects;
extern const uint32_t InsertBus;
extern const uint32_t OutputBusMixerChannel;
extern const uint32_t Exemplar;
extern const uint32_t Index;
extern const uint32_t AutomationTarget;
extern const uint32_t AutomationController;
extern const uint32_t MixerChannel;
extern const uint32_t RootControlMixerChannel;  // "Root Control Mixer Channel"
extern const uint32_t MasterBusBus;             // "Master Bus Bus"
}  // namespace Ids

}  // namespace Torv
