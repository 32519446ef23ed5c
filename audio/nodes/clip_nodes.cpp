/*
 * Shapes how music clips start, fade and change over time, with timing taken from the mixer's
 * sample clock through Now(). The envelope moves a level in Update and pushes its square to the
 * child as volume: Play starts the ramp up, Stop turns it down, and the child is killed at zero.
 * The automation clip answers GetValue from a curve or an event argument, then moves its own
 * position on by the block. The clip player works through another sound: it hands over its patch's
 * resource range and passes transport calls on.
 */
#include "audio/nodes/clip_nodes.h"

#include "audio/data/message.h"
#include "audio/graph/sound_system.h"
#include "audio/graph/sync_system.h"

namespace Torv {

namespace {

using namespace MusicIds;

const uint32_t kAttackId = NameId("Attack");
const uint32_t kReleaseId = NameId("Release");
const uint32_t kAutomationPoints = NameId("AutomationPoints");
const uint32_t kController = NameId("AutomationController");

constexpr double kSamplesPerMs = 44.1;
// A release shorter than one control step cannot be heard as a fade.
constexpr double kShortestRelease = 20.0;

int64_t Now() { return int64_t(TorvMix::GetMixTime()); }

float DefaultFloat(uint32_t id) {
  cTorvSoundSystem* s = cTorvSoundSystem::Get();
  return s ? s->GetDefaultPropertySet().GetFloat(id, 0.0f) : 0.0f;
}

// True for Volume and for SendLevel0 to SendLevel9, the controllers whose automation value is
// squared before use.
bool IsVolumeLike(uint32_t id) {
  if (id == Volume) return true;
  for (int i = 0; i < 10; ++i)
    if (id == NameId(("SendLevel" + std::to_string(i)).c_str())) return true;
  return false;
}

}  // namespace

// --- envelope -------------------------------------------------------------------------

bool cEnvelope::ChildPlaying() { return mChild && mChild->IsPlaying(); }

// Starts the fade from silence. A second Play while the child sounds in attack, decay or sustain
// returns at once and leaves the ramp alone; during a release the fade starts again from zero.
int32_t cEnvelope::Play(int64_t time) {
  if (!mbEnabled) return cSound::Play(time);
  if (ChildPlaying() && miPhase >= kAttack && miPhase <= kSustain) return kOk;
  Trace("cEnvelope::Play: phase == %ld\n", long(miPhase));
  miPhase = kAttack;
  mlCurrentLevel = 0.0;
  mEffective[Volume] = 0.0f;
  // Level per millisecond: an attack of 100 ms gives 0.01, so 882 elapsed samples (20 ms) raise
  // the level by 0.2. An attack of zero or less uses 1.0 rather than dividing by it.
  mdRate = mdAttack > 0.0 ? 1.0 / mdAttack : 1.0;
  miLastUpdate = Now();
  RegisterForUpdate();
  return cSound::Play(time);
}

int32_t cEnvelope::Stop() { return mbEnabled ? Stop(0) : cSound::Stop(); }

// Turns the ramp down from wherever it stands, so a release of 100 ms begun at level 0.5 takes
// about 50 ms. The child is not stopped here: Update kills it once the level reaches zero. A
// release under the shortest one kills it at once.
int32_t cEnvelope::Stop(int64_t time) {
  if (!mbEnabled) return cSound::Stop(time);
  if (mdRelease < kShortestRelease) {
    KillAndReset();
  } else {
    mdRate = -1.0 / mdRelease;
    miPhase = kRelease;
  }
  return kOk;
}

int32_t cEnvelope::Kill() {
  Trace("cEnvelope::Kill: phase == %ld\n", long(miPhase));
  miPhase = kIdle;
  UnregisterForUpdate();
  cSound::Kill();
  mlCurrentLevel = 1.0;
  return kOk;
}

// Kill comes first because it sets the level to 1.0, which Push then hands to the child. Otherwise
// the child would keep its faded volume for the next start.
void cEnvelope::KillAndReset() {
  Kill();
  Push();
  mEffective[Volume] = 1.0f;
}

void cEnvelope::Push() {
  UpdateParameter(Volume);
  OnParameterChanged(Volume);
  if (mChild) mChild->SetParameter(Volume, mEffective.GetFloat(Volume, 1.0f), true);
}

// The volume is the squared level times the override, if there is one: level 0.5 with an override
// of 0.8 gives 0.25 * 0.8 = 0.2.
int32_t cEnvelope::UpdateParameter(uint32_t id) {
  if (id != Volume || !mbEnabled) return cSound::UpdateParameter(id);
  double v = mlCurrentLevel * mlCurrentLevel;
  if (mOverrides.Has(id)) v *= mOverrides.Find(id).GetFloat();
  mEffective[id] = float(v);
  return kOk;
}

int32_t cEnvelope::Update() {
  if (!mbEnabled) return kOk;
  // A child that ended by itself takes the envelope back to idle at full level, without a push.
  if (!ChildPlaying()) {
    miPhase = kIdle;
    mlCurrentLevel = 1.0;
    return kOk;
  }
  if (miPhase == kIdle) miPhase = kAttack;
  const int64_t now = Now();
  // The step is measured on the clock and not assumed fixed, so irregular updates keep the length
  // of the ramp.
  const uint32_t elapsed = uint32_t(uint64_t(now - miLastUpdate));
  miLastUpdate = now;
  mlCurrentLevel += double(elapsed) * mdRate / kSamplesPerMs;
  if (miPhase == kAttack) {
    if (mlCurrentLevel >= 1.0) {
      mlCurrentLevel = 1.0;
      miPhase = kSustain;
      // A zero rate holds the level during sustain. The Push below still runs this once, so the
      // child gets the exact full level.
      mdRate = 0.0;
    }
    Push();
  } else if (miPhase == kRelease) {
    if (mlCurrentLevel > 0.0)
      Push();
    else
      KillAndReset();
  }
  return kOk;
}

int32_t cEnvelope::HandleParameterChange(uint32_t id, const tVariant& value, bool propagate) {
  if (id == kAttackId || id == kReleaseId) {
    // An empty value falls back to the system's default property, or to zero when there is no
    // sound system.
    const double v = value.IsEmpty() ? DefaultFloat(id) : NumberOf(value);
    (id == kAttackId ? mdAttack : mdRelease) = v;
    return kOk;
  }
  // A change of Enabled ends any ramp before the base class sees it: a release is cut short by
  // killing the child, while any other playing phase jumps to full level.
  if (id == Ids::Enabled) {
    if (!IsPlaying()) {
      miPhase = kIdle;
    } else if (miPhase == kRelease) {
      KillAndReset();
    } else {
      miPhase = kSustain;
      mlCurrentLevel = 1.0;
      mdRate = 0.0;
    }
  }
  return cSound::HandleParameterChange(id, value, propagate);
}

// --- automation clip ----------------------------------------------------------------------

int32_t cAutomationClip::HandleParameterChange(uint32_t id, const tVariant& value, bool) {
  if (id == Ids::ParameterList) {
    // Cleared before the lookup, so an empty list or an unknown name makes GetValue use the curve.
    // Only the first string of the set is looked up.
    mBoundParameter = nullptr;
    if (auto set = value.GetStringSet())
      if (!set->mStrings.empty()) {
        cPropertySet* def = nullptr;
        if (cTorvSoundSystem* s = cTorvSoundSystem::Get())
          s->FindPatchDefinition(*set->mStrings.begin(), &def);
        mBoundParameter = def;
      }
  } else if (id == kAutomationPoints) {
    if (auto map = value.GetFloatMap())
      if (map.get() != &mPoints) mPoints = *map;
  } else if (id == kController) {
    mbSquared = IsVolumeLike(value.GetValue());
  }
  return kOk;
}

int32_t cAutomationClip::SetAutomationPoints(const tFloatMap& points) {
  if (&points != &mPoints) mPoints = points;
  return kOk;
}

int32_t cAutomationClip::SetAutomationPosition(uint32_t position) {
  muPosition = position;
  return kOk;
}

int32_t cAutomationClip::SetArguments(cPropertySet* arguments) {
  mArguments = arguments;
  return kOk;
}

int32_t cAutomationClip::SetPendingPlayPosition(int32_t position) {
  muPendingPosition = uint32_t(position);
  return kOk;
}

// A time of -1 becomes zero, meaning no timed start: the clip runs at once from the position it
// already has. Any other time is kept for AdvanceTime, which loads the pending position when the
// block reaches it.
int32_t cAutomationClip::Play(int64_t time) {
  miStartTime = time == -1 ? 0 : time;
  if (!mbRunning && (miStartTime == 0 || miStartTime == Now())) mbRunning = true;
  return kOk;
}

// Zero or a time already reached stops at once; a later time waits for AdvanceTime.
int32_t cAutomationClip::Stop(int64_t time) {
  if (time != 0 && time > Now())
    miStopTime = time;
  else
    Kill();
  return kOk;
}

int32_t cAutomationClip::CancelPendingPlay() {
  if (miStartTime > Now()) miStartTime = 0;
  return kOk;
}

int32_t cAutomationClip::Kill() {
  miStopTime = 0;
  mbRunning = false;
  return kOk;
}

int32_t cAutomationClip::GetSignalKind(int32_t* kind) {
  if (kind) *kind = 1;
  return kOk;
}

// Moves the position over one block and handles a stop or start that falls in it. With the clock
// at 1000, 882 frames and a stop at 1500, the position moves 499 and the clip halts. The start is
// tested after the stop, so when both fall in the same block the clip ends up running.
int32_t cAutomationClip::AdvanceTime(uint32_t frames) {
  const int64_t now = Now();
  const int64_t end = now + frames;
  bool changed = false;
  if (miStopTime != 0 && end + 1 >= miStopTime) {
    muPosition += uint32_t(miStopTime - now - 1);
    miStopTime = 0;
    mbRunning = false;
    changed = true;
  }
  if (miStartTime != 0 && miStartTime < end) {
    muPosition = muPendingPosition + frames;
    miStartTime = 0;
    mbRunning = true;
    changed = true;
  }
  if (!changed && mbRunning) muPosition += frames;
  return kOk;
}

// Gives the value at the current position, then advances, so every call moves the clip on, even
// with a null pointer. A bound parameter whose argument is missing gives 0; a curve without points
// gives 1.
int32_t cAutomationClip::GetValue(float* value, uint32_t frames) {
  float v = 1.0f;
  if (mBoundParameter) {
    const uint32_t index = uint32_t(mBoundParameter->GetInt(Ids::Index, 0));
    v = mArguments && mArguments->Has(index) ? mArguments->Find(index).GetFloat() : 0.0f;
    mfArgumentValue = v;
  } else {
    if (!mPoints.empty()) {
      // Finds the first point at or after the position. Before the first point and after the last
      // one, the curve holds the end value.
      auto after = mPoints.lower_bound(muPosition);
      if (after == mPoints.begin()) {
        v = after->second;
      } else if (after == mPoints.end()) {
        v = mPoints.rbegin()->second;
      } else {
        auto before = std::prev(after);
        const float a = before->second, b = after->second;
        // Linear between neighbours: with points 0 -> 0.0 and 1000 -> 1.0, position 250 gives
        // 0.25, or 0.0625 once squared.
        v = a == b ? a
                   : a + float(double(muPosition - before->first) /
                               double(after->first - before->first)) * (b - a);
      }
    }
    mfCurveValue = v;
  }
  if (mbSquared) v *= v;
  if (value) *value = v;
  AdvanceTime(frames);
  return kOk;
}

// --- clip player ------------------------------------------------------------------------------

cClipPlayer::cClipPlayer() { mbEnabled = true; }

// Looks the resource up anew for each patch. Both pointers are cleared first, so a failed lookup
// does not leave the previous resource in use.
int32_t cClipPlayer::OnBeginSetPatch(cPropertySet* patch) {
  cSound::OnBeginSetPatch(patch);
  mResource = nullptr;
  mResourceDefinition = nullptr;
  if (patch && patch->Has(ResourceName)) {
    cSound* sound = nullptr;
    if (cTorvSoundSystem* s = cTorvSoundSystem::Get()) s->FindOrCreateSound(patch->Find(ResourceName), &sound);
    mResource = sound;
    mResourceDefinition = sound ? sound->GetPropertySet() : nullptr;
  }
  return kOk;
}

int32_t cClipPlayer::HandleParameterChange(uint32_t id, const tVariant& value, bool propagate) {
  static const uint32_t kIgnored[] = {
      ResourceName, ResourceStartPosition, ResourceEndPosition, ResourceLoopStartPosition,
      ResourceLoopEndPosition, NameId("ResourceLoopEnabled"), Tempo, NameId("TempoEnabled"),
      NameId("RowNumber"), NameId("Height"), NameId("SyncEnabled"), NameId("SyncSlave"),
      NameId("SyncSlaveMode"), NameId("SyncSource"), NameId("SyncSourceMode"),
      NameId("SyncNumerator"), NameId("SyncDenominator"), MasterModeFadeTime, SourceModeFadeTime};
  if (IsMixerProperty(id)) return OnParameterChanged(id);
  if (id == TimeLineStartPosition) {
    miTimeLineStart = value.GetInt();
    return kOk;
  }
  if (id == TimeLineEndPosition) {
    miTimeLineEnd = value.GetInt();
    return kOk;
  }
  if (id == TimeLineLoopEnabled) {
    mbTimeLineLoopEnabled = value.GetBool();
    return kOk;
  }
  if (id == TimeLineLoopStartPosition) {
    miTimeLineLoopStart = value.GetInt();
    return kOk;
  }
  if (id == TimeLineLoopEndPosition) {
    miTimeLineLoopEnd = value.GetInt();
    return kOk;
  }
  for (uint32_t ignored : kIgnored)
    if (id == ignored) return kOk;
  // A prefix test on the name covers both families of sync settings, SourceModeSyncEnabled for
  // example, without listing each id.
  const cString& name = cUnhasher::Lookup(id);
  if (name.compare(0, 14, "MasterModeSync") == 0 || name.compare(0, 14, "SourceModeSync") == 0)
    return kOk;
  return cSound::HandleParameterChange(id, value, propagate);
}

// An immediate play goes to the sync system unless the patch turns SourceModeSyncEnabled off. An
// explicit time skips that and starts the resource directly.
int32_t cClipPlayer::Play(int64_t time) {
  if (time == -1 && mPatch && mPatch->GetBool(SourceModeSyncEnabled, true))
    return cSyncSystem::SyncPlay(this, time);
  if (!mResource) return kNotFound;
  mbPlaying = true;
  mResource->HandleParameterChange(CurrentClip, mPatch ? mPatch->Find(Ids::Name) : tVariant(), false);
  const cTorvSoundSystem* s = cTorvSoundSystem::Get();
  const cPropertySet* d = s ? &s->GetDefaultPropertySet() : nullptr;
  // The patch wins over the system defaults, and these win over the fallback.
  auto read = [&](uint32_t id, int32_t fallback) {
    if (mPatch && mPatch->Has(id)) return mPatch->GetInt(id, fallback);
    return d ? d->GetInt(id, fallback) : fallback;
  };
  const int32_t start = read(ResourceStartPosition, 0);
  const int32_t end = read(ResourceEndPosition, -1);
  // Loop points missing from the patch take the range itself: a start of 44100 and an end of 88200
  // then loop from 44100 to 88200.
  const int32_t loopStart =
      mPatch && mPatch->Has(ResourceLoopStartPosition) ? mPatch->GetInt(ResourceLoopStartPosition, start) : start;
  const int32_t loopEnd =
      mPatch && mPatch->Has(ResourceLoopEndPosition) ? mPatch->GetInt(ResourceLoopEndPosition, end) : end;
  mResource->HandleParameterChange(TimeLineStartPosition, tVariant(start), false);
  mResource->HandleParameterChange(TimeLineEndPosition, tVariant(end), false);
  mResource->HandleParameterChange(TimeLineLoopStartPosition, tVariant(loopStart), false);
  mResource->HandleParameterChange(TimeLineLoopEndPosition, tVariant(loopEnd), false);
  // Sent last and as the only one with propagation, when the other four timeline values are
  // already in place.
  mResource->HandleParameterChange(TimeLineLoopEnabled,
                                   tVariant(mPatch ? mPatch->GetBool(TimeLineLoopEnabled, false) : false), true);
  mResource->SetPendingPlayPosition(start);
  Trace("cClipPlayer::Play: Play child resource from %ld  at time %lld in %lld samples (gmt %lld)\n",
        long(start), (long long)time, (long long)(time - Now()), (long long)Now());
  return mResource->Play(time);
}

// The flag drops at once even for a later stop time; IsPlaying asks the resource instead and does
// not read it.
int32_t cClipPlayer::Stop(int64_t time) {
  if (!mResource) return kNotFound;
  mbPlaying = false;
  return mResource->Stop(time);
}

bool cClipPlayer::IsPlaying() { return mResource && mResource->IsPlaying(); }

int32_t cClipPlayer::GetCurrentPosition(int32_t* position) {
  if (!mResource) return kNotFound;
  return mResource->GetCurrentPosition(position);
}

int32_t cClipPlayer::Fade(float milliseconds, bool stopWhenDone, bool fadeOut, int64_t time) {
  if (!mResource) return kNotFound;
  return mResource->Fade(milliseconds, stopWhenDone, fadeOut, time);
}

int32_t cClipPlayer::Detach() {
  mResource = nullptr;
  mResourceDefinition = nullptr;
  return cSound::Detach();
}

}  // namespace Torv
