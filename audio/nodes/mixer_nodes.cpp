/*
 * Carries parameter changes down a graph of sounds and wires the mixer-side buses behind it. A
 * mixer hands its effective values to its list children and remembers which child started last,
 * which a channel reads and updates through its parent when it plays. A channel merges its patch
 * value with the override into the effective set. A bus turns effective values into calls on its
 * bus mixer and builds its connections from names, looking up definitions first and sounds second.
 * Output changes go through a reachability check so that buses stay free of cycles.
 */
#include "audio/nodes/mixer_nodes.h"

#include <vector>

#include "audio/data/message.h"
#include "audio/graph/sound_system.h"

namespace Torv {

namespace Ids {
const uint32_t Volume = NameId("Volume");
const uint32_t Pan = NameId("Pan");
const uint32_t Mute = NameId("Mute");
const uint32_t Solo = NameId("Solo");
const uint32_t MutualExclusionEnabled = NameId("MutualExclusionEnabled");
const uint32_t MidiChannel = NameId("MidiChannel");
const uint32_t EffectsReturnNumber = NameId("EffectsReturnNumber");
}  // namespace Ids

// The position in the send id table is the send number, so callers can also use a result of 0 or
// more as the test for a send level id.
int32_t SendNumberOf(uint32_t id) {
  for (int32_t s = 0; s < TorvMix::kSendLevelIds; ++s)
    if (TorvMix::SendLevelId(s) == id) return s;
  return -1;
}

namespace {

// Gives null without a sound system or when the lookup leaves the pointer unset, so callers test
// the result. The lookup may create the sound.
cSound* FindSound(uint32_t id) {
  cSound* sound = nullptr;
  if (cTorvSoundSystem* s = cTorvSoundSystem::Get()) s->FindOrCreateSound(id, &sound);
  return sound;
}

cPropertySet* FindDefinition(uint32_t id) {
  cPropertySet* set = nullptr;
  if (cTorvSoundSystem* s = cTorvSoundSystem::Get()) s->FindPatchDefinition(id, &set);
  return set;
}

// True when `from` reaches `to` through the outputs of buses.
bool Reaches(TorvMix::cWaveMixer* from, TorvMix::cWaveMixer* to) {
  // The step limit ends the walk even if the outputs already form a ring that does not contain the
  // searched mixer.
  for (int steps = 0; from && steps < 256; ++steps) {
    if (from == to) return true;
    auto* bus = dynamic_cast<TorvMix::cBusMixer*>(from);
    // A mixer that is not a bus has no output to follow, which ends the walk.
    from = bus ? bus->GetOutput() : nullptr;
  }
  return false;
}

}  // namespace

// --- mixer -----------------------------------------------------------------------

bool cMixer::IsPlaying() {
  for (cSound* c : *this)
    if (c->IsPlaying()) return true;
  return false;
}

// The children get the mixer's effective value, not the raw argument; the argument serves only
// when no effective value exists for the id.
int32_t cMixer::SetParameter(uint32_t id, float value, bool propagate) {
  cSound::SetParameter(id, value, propagate);
  if (propagate) {
    const float v = mEffective.GetFloat(id, value);
    for (cSound* c : *this) c->SetParameter(id, v, true);
  }
  return kOk;
}

int32_t cMixer::InheritParameters() {
  cSound::InheritParameters();
  for (cSound* c : *this) c->InheritParameters();
  return kOk;
}

int32_t cMixer::ClearParameter(uint32_t id, bool propagate) {
  cSound::ClearParameter(id, propagate);
  if (propagate)
    for (cSound* c : *this) c->ClearParameter(id, true);
  return kOk;
}

int32_t cMixer::HandleParameterChange(uint32_t id, const tVariant& value, bool propagate) {
  if (id == Ids::MutualExclusionEnabled) {
    tVariant v = value;
    // A removed property arrives as an empty variant and switches exclusion off.
    if (v.IsEmpty()) v = tVariant(false);
    mbMutualExclusion = v.GetBool();
    return kOk;
  }
  // The remembered child may not be in the new list, so it is forgotten before the base class
  // handles the change.
  if (id == Ids::SoundList) mLastPlayed = nullptr;
  return cSound::HandleParameterChange(id, value, propagate);
}

// The channel map is rebuilt from the children's own definitions once the patch is set. Children
// without a MidiChannel property get no entry, so a missing key differs from channel 0.
int32_t cMixer::OnEndSetPatch() {
  cSound::OnEndSetPatch();
  mMidiChannels.clear();
  for (cSound* c : *this) {
    cPropertySet* def = c->GetPropertySet();
    if (def && def->Has(Ids::MidiChannel)) mMidiChannels[c] = def->GetInt(Ids::MidiChannel, 0);
  }
  return kOk;
}

// Both members hold raw child pointers, so they are dropped before the base class detaches.
int32_t cMixer::Detach() {
  mLastPlayed = nullptr;
  mMidiChannels.clear();
  return cSound::Detach();
}

// --- mixer channel ------------------------------------------------------------------

int32_t cMixerChannel::Play(int64_t time) {
  auto* mixer = dynamic_cast<cMixer*>(mParent);
  if (mixer && mixer->IsMutuallyExclusive() && mixer->GetLastPlayed() != this) {
    // A copy: stopping may change the list.
    const std::vector<cSound*> others(mixer->begin(), mixer->end());
    // The others get the start time of this channel as their stop time, so a play at 200 stops
    // them at 200.
    for (cSound* other : others)
      if (other != this) other->Stop(time);
    mixer->SetLastPlayed(this);
  }
  return cSound::Play(time);
}

// Volume and sends multiply: own 0.5 with override 0.5 gives 0.25. For solo the override wins,
// while for mute the patch value wins. Other ids leave the effective set untouched.
int32_t cMixerChannel::UpdateParameter(uint32_t id) {
  const bool hasOwn = mPatch && mPatch->Has(id);
  const float own = hasOwn ? mPatch->Find(id).GetFloat() : 0.0f;
  const bool hasOverride = mOverrides.Has(id);
  const float override = hasOverride ? mOverrides.Find(id).GetFloat() : 0.0f;
  if (id == Ids::Volume || SendNumberOf(id) >= 0) {
    float v = hasOverride ? override : 1.0f;
    if (hasOwn) v *= own;
    mEffective[id] = v;
  } else if (id == Ids::Pan) {
    // Pan is an offset from the centre 0.5.
    float v = hasOverride ? override : 0.5f;
    // With own 0.7 and override 0.4 this gives 0.7 - 0.5 + 0.4 = 0.6; an override of 0.5 leaves
    // the own value unchanged.
    if (hasOwn) v = own - 0.5f + v;
    mEffective[id] = v;
  } else if (id == Ids::Solo) {
    if (hasOverride)
      mEffective[id] = override;
    else if (hasOwn)
      mEffective[id] = own;
    else
      mEffective.Properties().erase(id);
  } else if (id == Ids::Mute) {
    // Mute is a gain: 1.0 is heard.
    mEffective[id] = hasOwn ? own : hasOverride ? override : 1.0f;
  }
  return kOk;
}

// --- bus ------------------------------------------------------------------------------

cBus::cBus() : mBusMixer(new TorvMix::cBusMixer(TorvMix::GetBusFormat(), false)) {}

cBus::~cBus() {
  muLiveness = kDead;
  mBusMixer.reset();
}

int32_t cBus::Play(int64_t time) {
  mBusMixer->Play(time);
  // A return is read through the send input of its bus, never as a source.
  if (IsEffectsReturn()) mBusMixer->Unregister();
  return kOk;
}

int32_t cBus::Stop() { return mBusMixer->Stop(); }
int32_t cBus::Stop(int64_t time) { return mBusMixer->Stop(time); }
int32_t cBus::Kill() { return mBusMixer->Kill(); }

int32_t cBus::GetLevel(int32_t, float* level, bool) {
  if (level) *level = 0.0f;
  return kNotSupported;
}

// Each fallback is the neutral value, so clearing a parameter brings the bus mixer back to full
// volume, centre pan or unmuted.
int32_t cBus::OnParameterChanged(uint32_t id) {
  if (id == Ids::Volume) {
    mBusMixer->SetVolume(EffectiveOrDefault(mEffective, id, 1.0f));
  } else if (id == Ids::Pan) {
    mBusMixer->SetPan(EffectiveOrDefault(mEffective, id, 0.5f));
  } else if (id == Ids::Mute) {
    mBusMixer->SetParameter(TorvMix::MuteId(), mEffective.GetFloat(id, 1.0f), true);
  } else if (id == Ids::InsertEffects) {
    SetUpInsertEffects();
  }
  return kOk;
}

int32_t cBus::HandleOutputBusChange() {
  if (IsEffectsReturn()) {
    // The tag carries the send number. Returning here leaves the output alone, since the bus that
    // lists this return sets it in RebuildReturns.
    mBusMixer->SetTag(uint32_t(miEffectsReturn));
    return kOk;
  }
  uint32_t id = 0;
  // Without an output bus in the patch, the bus mixer is neither rewired nor started here.
  if (GetOutputBus(&id) != kOk) return kOk;
  auto* target = dynamic_cast<cBus*>(FindSound(id));
  if (!target) {
    // A bus id naming no bus: the output stays where it is.
    Trace("cBus::HandleOutputBusChange: no bus 0x%08x\n", id);
  } else if (target != this && target->GetBusMixer() != mBusMixer.get()) {
    // Never a loop of buses.
    if (!Reaches(target->GetBusMixer(), mBusMixer.get())) mBusMixer->SetOutput(target->GetBusMixer());
  }
  mBusMixer->Play(-1);
  return kOk;
}

// The chain is emptied first and then refilled in the property set's iteration order. Entries that
// are not property sets, or whose patch offers no insert effect, are skipped.
int32_t cBus::SetInsertEffects(const cPropertySet& effects) {
  TorvMix::cEffectsChain& chain = mBusMixer->GetEffectsChain();
  chain.Clear();
  for (const auto& entry : effects.Properties()) {
    cPropertySet* def = entry.second.GetPropertySet();
    if (!def) continue;
    cIPatchHolder* patch = nullptr;
    if (cTorvSoundSystem* s = cTorvSoundSystem::Get())
      s->FindOrCreatePatch(def->Find(Ids::Name).GetValue(), &patch);
    auto* source = dynamic_cast<cIInsertEffectSource*>(patch);
    if (!source) continue;
    if (TorvMix::cIInsertEffect* effect = source->GetInsertEffect()) chain.Add(effect);
  }
  return kOk;
}

// Each listed name is a channel whose ChildName leads to the bus: "Ret MC" names "Ret", and its
// EffectsReturnNumber 2 selects send input 2. The old sends and children are cleared first, so an
// empty or unsuitable list leaves the bus without returns.
int32_t cBus::RebuildReturns(const tVariant& list) {
  mBusMixer->ClearSends();
  clear();
  if (auto names = list.GetStringSet()) {
    for (const cString& name : names->mStrings) {
      cPropertySet* listed = FindDefinition(NameId(name));
      cPropertySet* wrapped = listed ? FindDefinition(listed->Find(Ids::ChildName).GetValue()) : nullptr;
      if (!wrapped) continue;
      const int32_t n = wrapped->GetInt(Ids::EffectsReturnNumber, -1);
      // A listed bus without a return number is an ordinary bus and does not join the children.
      if (n == -1) continue;
      if (n < 0 || n >= TorvMix::kBusSends) {
        // The mixer keeps four sends; others are left out.
        Trace("cBus: return bus %s has send %d\n", name.c_str(), n);
        continue;
      }
      auto* ret = dynamic_cast<cBus*>(FindSound(wrapped->Find(Ids::Name).GetValue()));
      if (!ret || ret == this) continue;
      mBusMixer->SetSendInput(n, ret->GetBusMixer());
      // The return's output points at this bus as well, which lets Reaches follow the path through
      // it.
      ret->GetBusMixer()->SetOutput(mBusMixer.get());
      Trace("cBusMixer at 0x%08lx has return bus %s at 0x%08lx\n", (unsigned long)mBusMixer.get(),
            name.c_str(), (unsigned long)ret->GetBusMixer());
      // The list child is the channel around the return, not the return bus itself.
      if (cSound* sound = FindSound(NameId(name))) {
        push_back(sound);
        sound->SetParent(this);
      }
    }
  }
  // While a patch is being set the output is left for later; a list changed on its own needs the
  // refresh here.
  if (!mbSettingPatch) HandleOutputBusChange();
  return kOk;
}

int32_t cBus::HandleParameterChange(uint32_t id, const tVariant& value, bool propagate) {
  if (id == Ids::EffectsReturnNumber) {
    // An empty value restores -1, the mark of a bus that is no return.
    miEffectsReturn = value.IsEmpty() ? -1 : value.GetInt();
    return kOk;
  }
  if (id == Ids::SoundList) return RebuildReturns(value);
  return cSound::HandleParameterChange(id, value, propagate);
}

int32_t cBus::Detach() {
  // The bus mixer is stopped before its send inputs and effects are taken away.
  mBusMixer->Kill();
  mBusMixer->ClearSends();
  mBusMixer->GetEffectsChain().Clear();
  return cSound::Detach();
}

}  // namespace Torv
