/*
 * Implements the base behaviour of a node in the sound tree, passing transport calls, parameter
 * values and the output bus from a node down to its children. While a patch is applied,
 * HandleParameterChange takes its properties, and OnEndSetPatch then links the named child and
 * resolves the bus and insert effects. Play reaches the named child or else the list children,
 * while stop and kill reach both. Overrides are what was set on a node, and effective values are
 * what it hands on. Other patches are looked up by name id through the sound system.
 */
#include "audio/graph/sound_node.h"

#include <vector>

#include "audio/mix/float_mixer.h"
#include "audio/data/message.h"
#include "audio/graph/sound_system.h"

namespace Torv {

namespace Ids {
const uint32_t Enabled = NameId("Enabled");
const uint32_t ChildName = NameId("ChildName");
const uint32_t SoundList = NameId("SoundList");
const uint32_t ParameterList = NameId("ParameterList");
const uint32_t Automation = NameId("Automation");
const uint32_t InsertEffects = NameId("InsertEffects");
const uint32_t InsertBus = NameId("InsertBus");
const uint32_t OutputBusMixerChannel = NameId("OutputBusMixerChannel");
const uint32_t Exemplar = NameId("Exemplar");
const uint32_t Index = NameId("Index");
const uint32_t AutomationTarget = NameId("AutomationTarget");
const uint32_t AutomationController = NameId("AutomationController");
const uint32_t MixerChannel = NameId("MixerChannel");
const uint32_t RootControlMixerChannel = NameId("Root Control Mixer Channel");
const uint32_t MasterBusBus = NameId("Master Bus Bus");
}  // namespace Ids

namespace {

// A chain of disabled nodes longer than this is a loop in the data.
constexpr int kMaxChain = 1024;

cTorvSoundSystem* System() { return cTorvSoundSystem::Get(); }

// Returns null when there is no sound system or when the lookup leaves the pointer unset. The
// status code is dropped, so callers test the pointer alone.
cSound* FindSound(uint32_t id) {
  cSound* sound = nullptr;
  if (cTorvSoundSystem* s = System()) s->FindOrCreateSound(id, &sound);
  return sound;
}

cIPatchHolder* FindPatch(uint32_t id) {
  cIPatchHolder* patch = nullptr;
  if (cTorvSoundSystem* s = System()) s->FindOrCreatePatch(id, &patch);
  return patch;
}

cPropertySet* FindDefinition(uint32_t id) {
  cPropertySet* set = nullptr;
  if (cTorvSoundSystem* s = System()) s->FindPatchDefinition(id, &set);
  return set;
}

// The names of a string-list value (empty for any other value).
std::vector<cString> Names(const tVariant& value) {
  std::vector<cString> names;
  if (auto set = value.GetStringSet())
    for (const cString& n : set->mStrings) names.push_back(n);
  return names;
}

}  // namespace

cSound::cSound() = default;

cSound::~cSound() {
  muLiveness = kDead;
  // The update list refers to this node by address, so a node that is still registered must leave
  // it before its memory goes.
  if (mbRegistered) UnregisterForUpdate();
  mParameterList.clear();
  mAutomation.clear();
}

// Walks down while the node is disabled and has a named child of its own. If C1, C2 and the leaf
// C3 are all disabled, the result is C3: the last node is returned even when disabled, so null
// comes back only when mChild is null.
cSound* cSound::GetEffectiveChild() const {
  cSound* node = mChild;
  for (int steps = 0; node && !node->mbEnabled && node->mChild && steps < kMaxChain; ++steps)
    node = node->mChild;
  return node;
}

// --- cISound -----------------------------------------------------------------

int32_t cSound::SetPendingPlayPosition(int32_t position) {
  if (cSound* c = GetEffectiveChild()) c->SetPendingPlayPosition(position);
  // The list children get the position even when a named child means that Play will not reach
  // them.
  for (cSound* c : *this) c->SetPendingPlayPosition(position);
  return kOk;
}

// The first child that answers kOk wins, with the named child asked before the list. A child that
// fails may have written 0 to the position, which the next answer overwrites.
int32_t cSound::GetPendingPlayPosition(int32_t* position) {
  if (cSound* c = GetEffectiveChild())
    if (c->GetPendingPlayPosition(position) == kOk) return kOk;
  for (cSound* c : *this)
    if (c->GetPendingPlayPosition(position) == kOk) return kOk;
  if (position) *position = 0;
  return kNotFound;
}

int32_t cSound::Play(int64_t time) {
  // Only the recorded time turns -1 into the current mix time. Clips and children receive the time
  // as it was passed in, and each node below resolves -1 for itself.
  miPlayTime = time == -1 ? int64_t(TorvMix::GetMixTime()) : time;
  // Argument values flow from the event down the tree at play time.
  if (mParent) mParent->GetArguments(&mArguments);
  // Clips start before the children and are given the arguments just fetched from the parent, so
  // that fetch has to come first. A patch that is no automation clip fails the cast and is
  // skipped.
  for (auto& target : mAutomation) {
    for (auto& controller : target.second) {
      auto* clip = dynamic_cast<cIAutomation*>(controller.second);
      if (!clip) continue;
      clip->SetArguments(mArguments);
      if (cISound* sound = clip->GetAutomationSound()) sound->Play(time);
    }
  }
  // A named child shuts out the list: with both present, only the effective child plays and its
  // status is returned. Without one, every list child gets the same time and their results are
  // ignored.
  if (mChild) {
    cSound* c = GetEffectiveChild();
    return c ? c->Play(time) : kOk;
  }
  for (cSound* c : *this) c->Play(time);
  return kOk;
}

int32_t cSound::Stop() {
  if (cSound* c = GetEffectiveChild()) c->Stop();
  for (cSound* c : *this) c->Stop();
  return kOk;
}

int32_t cSound::Stop(int64_t time) {
  mbPlaying = false;
  if (cSound* c = GetEffectiveChild()) c->Stop(time);
  for (cSound* c : *this) c->Stop(time);
  return kOk;
}

// Asks the named child itself, even a disabled one, and leaves the list out.
int32_t cSound::CancelPendingPlay() { return mChild ? mChild->CancelPendingPlay() : kNotFound; }

int32_t cSound::Kill() {
  if (cSound* c = GetEffectiveChild()) c->Kill();
  for (cSound* c : *this) c->Kill();
  return kOk;
}

bool cSound::IsPlaying() {
  if (mbPlaying) return true;
  return mChild ? mChild->IsPlaying() : false;
}

// Adds up the levels of the children that answer kOk, so 0.25 and 0.5 give 0.75. Failures count as
// nothing, and a node without children still succeeds with a level of 0.
int32_t cSound::GetLevel(int32_t channel, float* level, bool reset) {
  float total = 0.0f;
  if (mChild) {
    float l = 0.0f;
    if (mChild->GetLevel(channel, &l, reset) == kOk) total += l;
  }
  for (cSound* c : *this) {
    float l = 0.0f;
    if (c->GetLevel(channel, &l, reset) == kOk) total += l;
  }
  if (level) *level = total;
  return kOk;
}

// The override is stored first because UpdateParameter derives the effective value from it, and
// OnParameterChanged runs once that value is in place. The child is handed the effective value,
// which a node class may have made different from the argument; the argument is only the fallback
// when there is no effective value. List children are not reached here, only through
// PushParameters.
int32_t cSound::SetParameter(uint32_t id, float value, bool propagate) {
  mOverrides[id] = value;
  UpdateParameter(id);
  OnParameterChanged(id);
  if (propagate && mChild) mChild->SetParameter(id, mEffective.GetFloat(id, value), true);
  return kOk;
}

int32_t cSound::InheritParameters() {
  if (!mParent) return PushParameters();
  // A copy: pushing may change the parent's values.
  const std::map<uint32_t, tVariant> values = mParent->mEffective.Properties();
  // The parent's values become overrides of this node and of its named-child chain, so a later
  // change in the parent shows here only once it is handed down again.
  for (const auto& v : values) SetParameter(v.first, v.second.GetFloat(), true);
  return kOk;
}

int32_t cSound::PushParameters() {
  if (mPatch) {
    // The ids are gathered first, so the walk over the patch's properties is over before the
    // virtual UpdateParameter runs.
    std::vector<uint32_t> ids;
    for (const auto& p : mPatch->Properties())
      if (IsMixerProperty(p.first)) ids.push_back(p.first);
    for (uint32_t id : ids) UpdateParameter(id);
  }
  // Each child gets the whole effective set without propagation, because its own PushParameters
  // call then carries the values one level further. The recursion has no depth limit and relies on
  // a graph without loops.
  auto hand = [this](cSound* child) {
    const std::map<uint32_t, tVariant> values = mEffective.Properties();
    for (const auto& v : values) child->SetParameter(v.first, v.second.GetFloat(), false);
    child->PushParameters();
  };
  if (mChild) {
    std::vector<uint32_t> ids;
    for (const auto& o : mOverrides.Properties()) ids.push_back(o.first);
    for (uint32_t id : ids) UpdateParameter(id);
    hand(mChild);
  }
  for (cSound* c : *this) hand(c);
  return kOk;
}

// --- node operations ----------------------------------------------------------

int32_t cSound::Fade(float, bool, bool, int64_t) { return kFadeNotSupported; }

// Hands out the node's own map, not a copy. SetUpParameterList and Detach empty that map in place,
// so a kept pointer sees the change.
int32_t cSound::GetParameters(const tParameterList** parameters) {
  if (parameters) *parameters = &mParameterList;
  return kOk;
}

int32_t cSound::GetArguments(cPropertySet** arguments) {
  if (arguments) *arguments = mArguments;
  return kOk;
}

// Makes the same choice as Play, the named child or else the whole list, but asks the named child
// directly even when it is disabled.
int32_t cSound::SetCurrentPosition(int32_t position) {
  if (mChild) return mChild->SetCurrentPosition(position);
  for (cSound* c : *this) c->SetCurrentPosition(position);
  return kOk;
}

int32_t cSound::GetCurrentPosition(int32_t* position) {
  if (mChild) return mChild->GetCurrentPosition(position);
  for (cSound* c : *this)
    if (c->GetCurrentPosition(position) == kOk) return kOk;
  if (position) *position = 0;
  return kNotFound;
}

// The override goes first so that UpdateParameter finds none and removes the effective value too.
// Propagation clears the id along the named-child chain, including an override that was set on a
// child directly.
int32_t cSound::ClearParameter(uint32_t id, bool propagate) {
  mOverrides.Properties().erase(id);
  UpdateParameter(id);
  OnParameterChanged(id);
  if (propagate && mChild) mChild->ClearParameter(id, true);
  return kOk;
}

int32_t cSound::UpdateParameter(uint32_t id) {
  auto it = mOverrides.Properties().find(id);
  if (it != mOverrides.Properties().end())
    mEffective[id] = it->second;
  else
    mEffective.Properties().erase(id);
  return kOk;
}

int32_t cSound::OnParameterChanged(uint32_t) { return kOk; }

int32_t cSound::HandleOutputBusChange() {
  uint32_t bus = muMixerChannelBus ? muMixerChannelBus : muInheritedBus;
  // InsertBus wins whenever the patch has the property, whatever its value. GetOutputBus uses the
  // same order, and the two must stay in step.
  if (mPatch && mPatch->Has(Ids::InsertBus)) bus = mPatch->Find(Ids::InsertBus).GetValue();
  // Each child that receives the bus runs this method again, so the bus travels on until a node
  // with a bus of its own replaces it. A bus of 0 is not sent down.
  if (bus) {
    if (cSound* c = GetEffectiveChild()) c->SetInheritedOutputBus(bus);
    for (cSound* c : *this) c->SetInheritedOutputBus(bus);
  }
  return SetUpInsertEffects();
}

int32_t cSound::SetInsertEffects(const cPropertySet&) { return kOk; }

int32_t cSound::SetUpAutomation() {
  // Emptied first so that applying the property again replaces the old clips instead of adding to
  // them.
  mAutomation.clear();
  if (!mPatch || !mPatch->Has(Ids::Automation)) return kOk;
  for (const cString& name : Names(mPatch->Find(Ids::Automation))) {
    cIPatchHolder* clip = FindPatch(NameId(name));
    cPropertySet* def = clip ? clip->GetPropertySet() : nullptr;
    if (!clip || !def) {
      Trace("cSound::SetUpAutomation: WARNING: Sound %s not found (3)\n", name.c_str());
      continue;
    }
    uint32_t target = def->Find(Ids::AutomationTarget).GetValue();
    uint32_t controller = def->Find(Ids::AutomationController).GetValue();
    // Two clips with the same target and controller share one slot, and the later name in the list
    // takes it.
    mAutomation[target][controller] = clip;
  }
  return kOk;
}

int32_t cSound::SetUpParameterList() {
  mParameterList.clear();
  if (!mPatch || !mPatch->Has(Ids::ParameterList)) return kOk;
  for (const cString& name : Names(mPatch->Find(Ids::ParameterList))) {
    cIPatchHolder* parameter = FindPatch(NameId(name));
    if (!parameter) {
      Trace("cSound::SetUpParameterList: WARNING: Sound %s not found (3)\n", name.c_str());
      continue;
    }
    cPropertySet* def = parameter->GetPropertySet();
    int32_t index = def ? def->GetInt(Ids::Index, 0) : 0;
    // A full list still accepts an index it already holds, since that replaces an entry and adds
    // none. The first new index past the limit ends the loop, so the names after it are not read.
    if (mParameterList.size() >= kMaxEventParameters && !mParameterList.count(index)) {
      Trace("cSound::SetUpParameterList: WARNING: more than %zu parameters\n", kMaxEventParameters);
      break;
    }
    mParameterList[index] = parameter;
  }
  return kOk;
}

int32_t cSound::UpdateAutomation(uint32_t position) {
  // A copy: applying a value may rebuild this node's automation.
  const tAutomationMap automation = mAutomation;
  for (const auto& target : automation) {
    cIPatchHolder* patch = FindPatch(target.first);
    if (!patch) continue;
    cPropertySet* def = patch->GetPropertySet();
    bool mixerChannel = def && def->Find(Ids::PlayerType).GetValue() == Ids::MixerChannel;
    for (const auto& controller : target.second) {
      auto* clip = dynamic_cast<cIAutomation*>(controller.second);
      if (!clip) continue;
      // The position has to be set before the value is read. Asking for 0 frames reads the value
      // without moving past that position.
      clip->SetAutomationPosition(position);
      float value = 0.0f;
      if (clip->GetAutomationValue(&value, 0) != kOk) continue;
      // On a mixer channel the value becomes a parameter override that also travels down its
      // named-child chain. Any other patch takes it as a property change that is not propagated.
      if (mixerChannel) {
        if (auto* sound = dynamic_cast<cSound*>(patch))
          sound->SetParameter(controller.first, value, true);
      } else {
        patch->HandleParameterChange(controller.first, tVariant(value), false);
      }
    }
  }
  return kOk;
}

int32_t cSound::Detach() {
  // Kill walks the child and the list, so it must run before the lines below empty them.
  Kill();
  if (mbRegistered) UnregisterForUpdate();
  clear();
  mChild = nullptr;
  mParent = nullptr;
  mArguments = nullptr;
  mExemplar = nullptr;
  mAutomation.clear();
  mParameterList.clear();
  return kOk;
}

// --- properties ----------------------------------------------------------------

int32_t cSound::HandleParameterChange(uint32_t id, const tVariant& value, bool propagate) {
  // The value is not stored on this node, and an override wins over it: with an override of 0.5
  // and a property value of 0.8, the child is sent 0.5. The value itself goes down only when there
  // is no effective one, and an empty value clears the child's parameter.
  if (IsMixerProperty(id)) {
    UpdateParameter(id);
    if (propagate && mChild) {
      if (!value.IsEmpty())
        mChild->SetParameter(id, mEffective.GetFloat(id, value.GetFloat()), true);
      else
        mChild->ClearParameter(id, true);
    }
    return kOk;
  }
  const tVariant v = OrDefault(id, value);
  if (id == Ids::ParameterList) {
    SetUpParameterList();
  } else if (id == Ids::Enabled) {
    mbEnabled = v.GetBool();
  } else if (id == Ids::OutputBusMixerChannel) {
    uint32_t bus = 0;
    uint32_t channel = v.GetValue();
    uint32_t self = mPatch ? mPatch->Find(Ids::Name).GetValue() : 0;
    // The property names a mixer channel, and the bus is the ChildName in that channel's
    // definition. A patch that names itself, or a channel without a definition, gives bus 0.
    if (!v.IsEmpty() && channel != self) {
      if (cPropertySet* def = FindDefinition(channel)) bus = def->Find(Ids::ChildName).GetValue();
    }
    SetMixerChannelOutputBus(bus, propagate);
  } else if (id == Ids::SoundList) {
    clear();
    for (const cString& name : Names(v)) {
      cSound* sound = FindSound(NameId(name));
      if (!sound) {
        Trace("cMixer::HandleParameterChange: WARNING: Sound not found\n");
        continue;
      }
      push_back(sound);
      // A node has one parent pointer, so the last node to list it becomes its parent and the
      // source of its arguments at play time.
      sound->mParent = this;
      sound->mArguments = mArguments;
    }
    // While a patch is being set, OnEndSetPatch does this work once, after all the properties are
    // in.
    if (!mbSettingPatch) HandleOutputBusChange();
  } else if (id == Ids::Automation) {
    SetUpAutomation();
  } else if (id == Ids::InsertEffects) {
    if (!mbSettingPatch) SetUpInsertEffects();
  } else if (id == Ids::ChildName) {
    // During the first patch setup mChild is still null, so ChildName is left for OnEndSetPatch to
    // resolve.
    if (mChild) HandleChildnameChange();
  } else if (id == Ids::Exemplar) {
    mExemplar = FindDefinition(v.GetValue());
  }
  return kOk;
}

int32_t cSound::OnEndSetPatch() {
  mbSettingPatch = false;
  if (mPatch && mPatch->Has(Ids::ChildName)) {
    // The child is linked before HandleOutputBusChange runs below, otherwise it would miss the bus
    // that is sent down.
    mChild = FindSound(mPatch->Find(Ids::ChildName).GetValue());
    if (mChild)
      mChild->mParent = this;
    else
      Trace("cSound::OnEndSetPatch: Child sound does not exist\n");
  }
  SetUpInsertEffects();
  HandleOutputBusChange();
  return kOk;
}

int32_t cSound::HandleChildnameChange() {
  uint32_t id = mPatch ? mPatch->Find(Ids::ChildName).GetValue() : 0;
  mChild = FindSound(id);
  if (mChild)
    mChild->mParent = this;
  else
    Trace("cSound::HandleChildnameChange: Child sound does not exist\n");
  // The new child has not yet been told the bus, so it is resolved and sent again.
  return HandleOutputBusChange();
}

int32_t cSound::RegisterForUpdate() {
  cTorvSoundSystem* s = System();
  if (!s) return kNotFound;
  // The flag keeps a second call from adding the node twice.
  if (!mbRegistered) s->GetUpdateList().Add(this);
  mbRegistered = true;
  return kOk;
}

int32_t cSound::UnregisterForUpdate() {
  if (cTorvSoundSystem* s = System()) s->GetUpdateList().Remove(this);
  mbRegistered = false;
  return kOk;
}

int32_t cSound::GetOutputBus(uint32_t* bus) const {
  uint32_t b = muMixerChannelBus ? muMixerChannelBus : muInheritedBus;
  if (mPatch && mPatch->Has(Ids::InsertBus)) b = mPatch->Find(Ids::InsertBus).GetValue();
  if (bus) *bus = b;
  return b ? kOk : kNotFound;
}

int32_t cSound::SetInheritedOutputBus(uint32_t bus) {
  muInheritedBus = bus;
  return HandleOutputBusChange();
}

int32_t cSound::SetMixerChannelOutputBus(uint32_t bus, bool apply) {
  muMixerChannelBus = bus;
  return apply ? HandleOutputBusChange() : kOk;
}

int32_t cSound::SetUpInsertEffects() {
  cPropertySet effects;
  if (mPatch && mPatch->Has(Ids::InsertEffects)) {
    for (const cString& name : Names(mPatch->Find(Ids::InsertEffects))) {
      cPropertySet* def = FindDefinition(NameId(name));
      if (!def) continue;
      // Effects are keyed by Index, with 100 when it is missing, and a later name replaces an
      // earlier one at the same key.
      effects[uint32_t(def->GetInt(Ids::Index, 100))] = tVariant(def);
    }
  }
  // Called even with an empty set, so a node class also learns that no effects remain.
  return SetInsertEffects(effects);
}

}  // namespace Torv
