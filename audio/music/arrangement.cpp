/*
 * Adds a timeline, a current clip and a volume fade to cMixer. Timeline values are stored as they
 * come in and handed to the track players, at the latest when the patch is complete. Fade sets up
 * a level and a rate and registers the node for updates. Update then works out the level from the
 * mix clock, ApplyVolume and UpdateParameter turn it into the effective Volume, and a fade that
 * was asked to stop ends in Kill.
 */
#include "audio/music/arrangement.h"

#include "audio/data/message.h"
#include "audio/graph/sound_system.h"
#include "audio/graph/sync_system.h"
#include "audio/music/track_player.h"

namespace Torv {

namespace {

using namespace MusicIds;

int64_t Now() { return int64_t(TorvMix::GetMixTime()); }

bool StartsWith(const cString& s, const char* prefix) {
  const size_t n = std::char_traits<char>::length(prefix);
  return s.size() >= n && s.compare(0, n, prefix) == 0;
}

}  // namespace

cArrangement::cArrangement() { mArguments = &mOwnArguments; }

// mOwnArguments is destroyed before the base class destructor runs, so the inherited pointer must
// not still point at it.
cArrangement::~cArrangement() { mArguments = nullptr; }

int32_t cArrangement::GetArguments(cPropertySet** arguments) {
  if (arguments) *arguments = &mOwnArguments;
  return kOk;
}

int32_t cArrangement::HandleParameterChange(uint32_t id, const tVariant& value, bool propagate) {
  static const uint32_t kIgnored[] = {
      ResourceStartPosition, ResourceEndPosition, ResourceLoopStartPosition, ResourceLoopEndPosition,
      NameId("ResourceLoopEnabled"), NameId("SyncEnabled"), NameId("SyncSlave"), NameId("SyncSlaveMode"),
      NameId("SyncSource"), NameId("SyncSourceMode"), NameId("SyncNumerator"), NameId("SyncDenominator"),
      MasterModeFadeTime, SourceModeFadeTime};
  static const uint32_t kTempoEnabled = NameId("TempoEnabled");
  static const uint32_t kTimeUnitsType = NameId("TimeUnitsType");
  if (mTimeLine.Set(id, value)) {
    // While a patch is being set, the values are just stored; OnEndSetPatch hands over the whole
    // timeline once.
    if (propagate && !mbSettingPatch) HandTimeLineToTracks();
    return kOk;
  }
  if (id == Tempo) {
    mdTempo = value.IsEmpty() ? 120.0 : NumberOf(value);
    return kOk;
  }
  if (id == kTempoEnabled) {
    mbTempoEnabled = value.GetBool();
    return kOk;
  }
  if (id == kTimeUnitsType) {
    miTimeUnitsType = value.GetInt();
    return kOk;
  }
  if (id == CurrentClip) {
    mCurrentClip = value.IsEmpty() ? nullptr : ReferencedDefinition(value);
    return kOk;
  }
  for (uint32_t ignored : kIgnored)
    if (id == ignored) return kOk;
  // An id cannot be matched by prefix, so its name is looked up, after the plain id compares have
  // failed.
  const cString& name = cUnhasher::Lookup(id);
  if (StartsWith(name, "MasterModeSync") || StartsWith(name, "SourceModeSync")) return kOk;
  return cMixer::HandleParameterChange(id, value, propagate);
}

int32_t cArrangement::OnEndSetPatch() {
  const int32_t result = cMixer::OnEndSetPatch();
  HandTimeLineToTracks();
  return result;
}

void cArrangement::HandTimeLineToTracks() {
  for (cSound* child : *this) {
    cSound* track = child;
    // A track may sit one level down, under another node. If there is no track player there
    // either, the child is skipped.
    if (!dynamic_cast<cTrackPlayer*>(track)) track = child->GetChild();
    if (!dynamic_cast<cTrackPlayer*>(track)) continue;
    track->HandleParameterChange(TimeLineStartPosition, tVariant(mTimeLine.miStart), false);
    track->HandleParameterChange(TimeLineEndPosition, tVariant(mTimeLine.miEnd), false);
    track->HandleParameterChange(TimeLineLoopStartPosition, tVariant(mTimeLine.miLoopStart), false);
    track->HandleParameterChange(TimeLineLoopEndPosition, tVariant(mTimeLine.miLoopEnd), false);
    track->HandleParameterChange(TimeLineLoopEnabled, tVariant(mTimeLine.mbLoopEnabled), false);
  }
}

void cArrangement::ApplyVolume() {
  const float v = mOverrides.Has(Volume) ? mOverrides.Find(Volume).GetFloat() : 1.0f;
  // Passes the volume without the fade gain, because UpdateParameter multiplies it in; doing it
  // here too would apply it twice.
  SetParameter(Volume, v, true);
}

int32_t cArrangement::UpdateParameter(uint32_t id) {
  // At level 1.0 the gain is 1, so the base class does the work. Otherwise a volume of 0.8 at
  // level 0.5 has gain 0.25 and becomes 0.2.
  if (id != Volume || mdFadeLevel == 1.0) return cMixer::UpdateParameter(id);
  const double v = mOverrides.Has(id) ? mOverrides.Find(id).GetFloat() : 1.0;
  mEffective[id] = float(v * mdFadeGain);
  return kOk;
}

int32_t cArrangement::Fade(float milliseconds, bool stopWhenDone, bool fadeOut, int64_t time) {
  // A fade of no length reaches its end at the next update.
  const double samples = milliseconds > 0.0f ? double(milliseconds) * 44.1 : 1.0;
  if (fadeOut) {
    mdFadeStartLevel = 1.0;
    mdFadeLevel = 1.0;
    mdFadeRate = -1.0 / samples;
    mdFadeTarget = 0.0;
  } else {
    mdFadeStartLevel = 0.0;
    mdFadeLevel = 0.0;
    mdFadeRate = 1.0 / samples;
    mdFadeTarget = 1.0;
  }
  mbFadeOut = fadeOut;
  mbStopAfterFade = stopWhenDone;
  mdFadeGain = mdFadeLevel * mdFadeLevel;
  miFadeStart = time == -1 ? Now() : time;
  ApplyVolume();
  RegisterForUpdate();
  return kOk;
}

int32_t cArrangement::Update() {
  const int64_t now = Now();
  if (mdFadeRate != 0.0 && now > miFadeStart) {
    // Computed from the start time and not summed up, so uneven update intervals do no harm. For a
    // 40 ms fade out, 882 samples in, the level is 1 - 882/1764 = 0.5.
    mdFadeLevel = mdFadeStartLevel + double(now - miFadeStart) * mdFadeRate;
    bool done = false;
    if (mdFadeRate < 0.0 && mdFadeLevel <= mdFadeTarget) done = true;
    if (mdFadeRate > 0.0 && mdFadeLevel >= mdFadeTarget) done = true;
    if (done) {
      // An update seldom falls exactly on the end, so the overshoot is cut back to the target.
      mdFadeLevel = mdFadeTarget;
      mdFadeRate = 0.0;
      miFadeStart = 0;
    }
    mdFadeGain = mdFadeLevel * mdFadeLevel;
    ApplyVolume();
    if (done && mbStopAfterFade) {
      mbStopAfterFade = false;
      Kill();
      return kOk;
    }
  }
  // Stays registered while a fade is pending, even if nothing is playing.
  if (!IsPlaying() && mdFadeRate == 0.0) UnregisterForUpdate();
  return kOk;
}

int32_t cArrangement::Play(int64_t time) {
  // A finished fade out leaves the level at 0; without this reset the next play would be silent.
  mdFadeLevel = 1.0;
  mdFadeGain = 1.0;
  mdFadeRate = 0.0;
  mbStopAfterFade = false;
  ApplyVolume();
  Trace("cArrangement::Play at %lld, GMT is %lld, so play in %lld samples\n", (long long)time,
        (long long)Now(), (long long)(time - Now()));
  const int32_t result = cMixer::Play(time);
  if (result == kOk) RegisterForUpdate();
  return result;
}

int32_t cArrangement::Stop(int64_t time) {
  // A stop in the future goes to the mixer without a fade. For -1 or a time already reached, the
  // fade does the stopping, and the current clip's fade time goes before the patch's own.
  if (time != -1 && time > Now()) return cMixer::Stop(time);
  double fade = mPatch ? FloatProperty(mPatch, MasterModeFadeTime, 0.0) : 0.0;
  if (mCurrentClip) fade = FloatProperty(mCurrentClip, MasterModeFadeTime, fade);
  return Fade(float(fade), true, true, time);
}

int32_t cArrangement::Kill() {
  if (!IsPlaying()) SetCurrentPosition(0);
  // List entries are clips, found here by the name of the resource they play, which is this
  // arrangement's Name.
  if (mPatch) cSyncSystem::RemoveFromArrangementList(mPatch->Find(Ids::Name));
  UnregisterForUpdate();
  mdFadeRate = 0.0;
  return cMixer::Kill();
}

}  // namespace Torv
