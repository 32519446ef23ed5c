/*
 * Plays one sample through a mixer player and keeps the clips that automate it in step.
 * SetResource builds the player from the resource's definition and copies the stored start, end
 * and loop points into its buffer; later property changes go to both the members and that buffer.
 * Transport calls reach the clips first and then the player, whose data is prepared on Play and
 * given up again in Kill. A patch applies streaming and preloading before the resource, because
 * the player is built with both.
 */
#include "audio/nodes/loop_box.h"

#include "audio/data/message.h"
#include "audio/nodes/mixer_nodes.h"
#include "audio/graph/node_functions.h"
#include "audio/graph/sound_system.h"

namespace Torv {

namespace {
const uint32_t kStream = NameId("Stream");
const uint32_t kPreload = NameId("Preload");
const uint32_t kResourceName = NameId("ResourceName");
const uint32_t kUrl = NameId("Url");
const uint32_t kOffset = NameId("Offset");
const uint32_t kStart = NameId("ResourceStartPosition");
const uint32_t kEnd = NameId("ResourceEndPosition");
const uint32_t kLoopStart = NameId("ResourceLoopStartPosition");
const uint32_t kLoopEnd = NameId("ResourceLoopEndPosition");
const uint32_t kLoopEnabled = NameId("ResourceLoopEnabled");
const uint32_t kMixerTarget = NameId("Mixer");

// Properties of other node kinds a loop box accepts and ignores.
bool IsIgnored(uint32_t id) {
  static const uint32_t ids[] = {
      NameId("TimeLineStartPosition"),     NameId("TimeLineEndPosition"),
      NameId("TimeLineLoopStartPosition"), NameId("TimeLineLoopEndPosition"),
      NameId("TimeLineLoopEnabled"),       NameId("TimeUnitsType"),
      NameId("Tempo"),                     NameId("TempoEnabled"),
      NameId("RowNumber"),                 Ids::AutomationTarget,
      Ids::AutomationController,
  };
  for (uint32_t i : ids)
    if (i == id) return true;
  return false;
}

// Positions may arrive as floats; these lose their fraction, so 1000.9 becomes 1000.
int32_t AsInt(const tVariant& v) {
  return v.GetType() == tVariant::kFloat ? int32_t(v.GetFloat()) : v.GetInt();
}

// Bytes of 16-bit stereo for a frame count. An open end, or one past ten
// minutes (no sample of ours is that long; the project may be damaged), gives
// none: the player then takes the decoder's length.
constexpr int32_t kMaxResourceFrames = 44100 * 600;
// Four bytes a frame: 44100 frames give 176400. The upper limit also keeps the product within 32
// bits, at most 105,840,000.
int32_t ResourceBytes(int32_t frames) {
  return frames > 0 && frames <= kMaxResourceFrames ? frames * 4 : 0;
}
}  // namespace

cLoopBox::cLoopBox() { mbEnabled = true; }

cLoopBox::~cLoopBox() {
  muLiveness = kDead;
  // The clips may be gone already: only the player is touched.
  if (mPlayer) {
    // While a player exists, mbPreload means that its buffer lock is held and mbPrepared that its
    // data is prepared. Both are undone before the player goes, here and in SetResource.
    if (mbPreload) mPlayer->ReleaseBufferLock();
    if (mbPrepared) mPlayer->UnprepareData();
    mPlayer->Kill();
    mPlayer.reset();
  }
  mClips.clear();
}

// --- resource -------------------------------------------------------------------------

void cLoopBox::WritePoints() {
  if (!mPlayer) return;
  // The points may have been set before there was a player, so the members hold them until a
  // buffer exists.
  if (Torv::cSoundReaderBuffer* buffer = mPlayer->GetSampleBuffer()) {
    buffer->miStartPosition = miStart;
    buffer->miEndPosition = miEnd;
    buffer->miLoopStart = miLoopStart;
    buffer->miLoopEnd = miLoopEnd;
    buffer->mbLooping = mbLoopEnabled;
  }
}

// Replaces the player. Setting the current id again changes nothing; a new id tears the old player
// down before the lookup, so an unknown resource leaves the box without one.
int32_t cLoopBox::SetResource(uint32_t id) {
  if (id == muResourceId) return kOk;
  muResourceId = id;
  if (mPlayer) {
    if (mbPreload) mPlayer->ReleaseBufferLock();
    if (mbPrepared) mPlayer->UnprepareData();
    mPlayer->Kill();
    mPlayer.reset();
  }
  mbPrepared = false;
  cPropertySet* def = nullptr;
  if (cTorvSoundSystem* s = cTorvSoundSystem::Get()) s->FindPatchDefinition(id, &def);
  if (!def) {
    // No resource: the loop box has no player and plays nothing.
    Trace("cLoopBox: resource 0x%08x not found\n", id);
    return kNotFound;
  }
  mPlayer.reset(new TorvMix::cSound(def->Find(kUrl)));
  WritePoints();
  mPlayer->SetStreaming(mbStream);
  if (mbPreload) {
    // The size comes from the end position in the resource's own definition and is set before the
    // lock is taken. Without an end position it is zero.
    mPlayer->SetResourceSize(ResourceBytes(def->GetInt(kEnd, 0)));
    mPlayer->AcquireBufferLock();
  }
  // Automation sources are attached to the player itself, so a new player needs them attached
  // again.
  SetUpAutomation();
  if (!mbSettingPatch) {
    // A new player gets the connection and the values of the old one.
    HandleOutputBusChange();
    // A copy, so the walk does not depend on mEffective staying unchanged while the values are
    // applied.
    const std::map<uint32_t, tVariant> values = mEffective.Properties();
    for (const auto& v : values) OnParameterChanged(v.first);
  }
  return kOk;
}

// A pending position wins, zero included; otherwise a start of 1000 with an offset of 200 gives
// frame 1200.
int32_t cLoopBox::StartFrame() const { return miPending >= 0 ? miPending : miStart + miOffset; }

// --- transport ----------------------------------------------------------------------

int32_t cLoopBox::Play(int64_t time) {
  // Only the stored time turns -1 into the current mixer time; the clips and the player get the
  // value as it was passed.
  miPlayTime = time == -1 ? int64_t(TorvMix::GetMixTime()) : time;
  ForClips([time](cISound* s) { s->Play(time); });
  if (!mPlayer) return kNotFound;
  // Prepared on the first Play and then kept over later stops, until Kill or a new resource
  // releases it.
  if (!mbPrepared) {
    mPlayer->PrepareData();
    mbPrepared = true;
  }
  if (!mPlayer->IsPlaying()) {
    // A sound that ended (or never ran) starts again from its start: the
    // reader is re-armed and seeks there now, and again when a later start
    // time is reached.
    const int32_t start = StartFrame();
    mPlayer->SetPendingPlayPosition(start);
    mPlayer->SetPosition(start);
  }
  // The pending position serves one Play only. It is dropped even when the player was already
  // running and did not seek.
  miPending = -1;
  return mPlayer->Play(time);
}

int32_t cLoopBox::Stop() {
  ForClips([](cISound* s) { s->Stop(); });
  return mPlayer ? mPlayer->Stop(0) : kOk;
}

int32_t cLoopBox::Stop(int64_t time) {
  ForClips([time](cISound* s) { s->Stop(time); });
  return mPlayer ? mPlayer->Stop(time) : kOk;
}

int32_t cLoopBox::CancelPendingPlay() {
  ForClips([](cISound* s) { s->CancelPendingPlay(); });
  return mPlayer ? mPlayer->CancelPendingPlay() : kNotFound;
}

// Gives the prepared data back but keeps the player, so a later Play prepares it again and can go
// on without a new SetResource.
int32_t cLoopBox::Kill() {
  ForClips([](cISound* s) { s->Kill(); });
  if (!mPlayer) return kOk;
  if (mbPrepared) {
    mPlayer->UnprepareData();
    mbPrepared = false;
  }
  return mPlayer->Stop(0);
}

bool cLoopBox::IsPlaying() { return mPlayer && mPlayer->IsPlaying(); }

// Without a player the level reads as silence and the call still succeeds.
int32_t cLoopBox::GetLevel(int32_t channel, float* level, bool reset) {
  if (mPlayer) return mPlayer->GetLevel(channel, level, reset);
  if (level) *level = 0.0f;
  return kOk;
}

// The clips get the position as given, while the player gets it wrapped by the loop points. The
// wrapped value is also kept in miPending, where StartFrame picks it up at the next Play.
int32_t cLoopBox::SetPendingPlayPosition(int32_t position) {
  ForClips([position](cISound* s) { s->SetPendingPlayPosition(position); });
  if (!mPlayer) return kNotFound;
  miPending = int32_t(WrapLoopPosition(uint32_t(position), uint32_t(miStart), uint32_t(miLoopStart),
                                       uint32_t(miLoopEnd), true));
  return mPlayer->SetPendingPlayPosition(miPending);
}

int32_t cLoopBox::InheritParameters() {
  // Moves the player back to the resource start before the base class applies the inherited
  // values.
  SetCurrentPosition(miStart);
  return cSound::InheritParameters();
}

int32_t cLoopBox::SetCurrentPosition(int32_t position) {
  return mPlayer ? mPlayer->SetPosition(position) : kNotFound;
}

int32_t cLoopBox::GetCurrentPosition(int32_t* position) {
  Torv::cSoundReaderBuffer* buffer = mPlayer ? mPlayer->GetSampleBuffer() : nullptr;
  // Without a buffer the position is set to zero, so a caller that ignores the result still reads
  // a defined value.
  if (!buffer) {
    if (position) *position = 0;
    return kNotFound;
  }
  return buffer->GetPosition(position);
}

// --- parameters and wiring -----------------------------------------------------------

int32_t cLoopBox::OnParameterChanged(uint32_t id) {
  // Hands one effective value to the player. Nothing is lost without a player: SetResource runs
  // through the effective values again after it makes one outside a patch.
  if (!mPlayer) return kNotFound;
  if (id == Ids::Volume) return mPlayer->SetVolume(EffectiveOrDefault(mEffective, id, 1.0f));
  if (id == Ids::Pan) return mPlayer->SetPan(EffectiveOrDefault(mEffective, id, 0.5f));
  if (id == Ids::Mute)
    return mPlayer->SetParameter(TorvMix::MuteId(), mEffective.GetFloat(id, 1.0f), true);
  // Accepted here without effect; HandleOutputBusChange makes the actual connection.
  if (id == Ids::OutputBusMixerChannel) return kOk;
  const int32_t send = SendNumberOf(id);
  if (send >= 0) {
    // The mixer keeps four sends; the others are ignored.
    if (send >= TorvMix::kBusSends) return kOk;
    return mPlayer->SetSendLevel(send, EffectiveOrDefault(mEffective, id, 1.0f));
  }
  return kNotFound;
}

int32_t cLoopBox::HandleOutputBusChange() {
  uint32_t id = 0;
  if (!mPlayer || GetOutputBus(&id) != kOk) return kOk;
  cSound* sound = nullptr;
  if (cTorvSoundSystem* s = cTorvSoundSystem::Get()) s->FindOrCreateSound(id, &sound);
  // The id may name a sound of another kind. Only a bus has a mixer to connect to, so for anything
  // else the player keeps its present output.
  auto* bus = dynamic_cast<cBus*>(sound);
  if (!bus) {
    Trace("cLoopBox::HandleOutputBusChange: no bus 0x%08x\n", id);
    return kOk;
  }
  Trace("cLoopBox::HandleOutputBusChange: '%s' gets '%s'\n",
        mPatch ? mPatch->Find(Ids::Name).GetString().c_str() : "",
        bus->GetPropertySet() ? bus->GetPropertySet()->Find(Ids::Name).GetString().c_str() : "");
  mPlayer->SetOutput(bus->GetBusMixer());
  return kOk;
}

// Rebuilds the clip list from the automation of the "Mixer" target. A clip that can feed the mixer
// is attached to the player under its controller id, so the player can read its values directly.
int32_t cLoopBox::SetUpAutomation() {
  cSound::SetUpAutomation();
  mClips.clear();
  auto target = mAutomation.find(kMixerTarget);
  if (target == mAutomation.end()) return kOk;
  for (const auto& controller : target->second) {
    cIPatchHolder* clip = controller.second;
    if (!clip) continue;
    if (auto* mixerClip = dynamic_cast<cIMixerAutomation*>(clip)) {
      if (mPlayer) {
        if (TorvMix::cIWaveSource* source = mixerClip->GetWaveSource())
          mPlayer->AddParameterSource(controller.first, source);
        if (TorvMix::cIMixNotify* notify = mixerClip->GetMixNotify()) mPlayer->AddNotify(notify);
      }
    }
    // Kept even when there is no player or the clip cannot feed the mixer, so that play, stop and
    // kill still reach it through ForClips.
    mClips.insert(clip);
  }
  return kOk;
}

int32_t cLoopBox::Detach() {
  int32_t r = cSound::Detach();
  mClips.clear();
  return r;
}

// Names the three properties that OnEndSetPatch applies itself, in an order that matters.
bool cLoopBox::SkipProperty(uint32_t id) {
  return id == kStream || id == kPreload || id == kResourceName;
}

// The resource comes last: SetResource reads mbStream and mbPreload when it builds the player, and
// by then the start, end and loop points from the patch are known too.
int32_t cLoopBox::OnEndSetPatch() {
  ReapplyProperty(kStream, false);
  ReapplyProperty(kPreload, false);
  ReapplyProperty(kResourceName, false);
  return cSound::OnEndSetPatch();
}

// Each point is stored in a member and also written to the live buffer. The buffer makes the
// change count for the current player, and the member carries it over to the next one.
int32_t cLoopBox::HandleParameterChange(uint32_t id, const tVariant& value, bool propagate) {
  const tVariant v = OrDefault(id, value);
  Torv::cSoundReaderBuffer* buffer = mPlayer ? mPlayer->GetSampleBuffer() : nullptr;
  if (id == kStart) {
    miStart = AsInt(v);
    if (buffer) buffer->miStartPosition = miStart;
  } else if (id == kEnd) {
    miEnd = AsInt(v);
    if (buffer) buffer->miEndPosition = miEnd;
    // The buffer size follows the end position; an end of zero or less resets it to zero.
    if (mPlayer) mPlayer->SetResourceSize(ResourceBytes(miEnd));
  } else if (id == kLoopStart) {
    miLoopStart = AsInt(v);
    if (buffer) buffer->miLoopStart = miLoopStart;
  } else if (id == kLoopEnd) {
    miLoopEnd = AsInt(v);
    if (buffer) buffer->miLoopEnd = miLoopEnd;
  } else if (id == kLoopEnabled) {
    mbLoopEnabled = v.GetBool();
    if (buffer) buffer->mbLooping = mbLoopEnabled;
  } else if (id == kOffset) {
    miOffset = AsInt(v);
    // A new offset moves the player at once, to frame 1200 for a start of 1000 and an offset of
    // 200. A new start position alone does not seek.
    if (mPlayer) mPlayer->SetPosition(miOffset + miStart);
  } else if (id == kStream) {
    mbStream = v.GetBool();
    if (mPlayer) mPlayer->SetStreaming(mbStream);
  } else if (id == kPreload) {
    // Playback stops before the lock changes hands, and it stops even when the value turns out to
    // be the same.
    Stop(0);
    const bool preload = v.GetBool();
    // Acting only on a real change keeps one acquire for each release.
    if (preload != mbPreload) {
      mbPreload = preload;
      if (mPlayer) {
        if (preload)
          mPlayer->AcquireBufferLock();
        else
          mPlayer->ReleaseBufferLock();
      }
    }
  } else if (id == kResourceName) {
    // Takes the value as passed, so no default resource is filled in for an empty one.
    SetResource(value.GetValue());
  } else if (IsIgnored(id)) {
    // accepted, not used
  } else {
    return cSound::HandleParameterChange(id, value, propagate);
  }
  return kOk;
}

// --- resource points ---------------------------------------------------------------

#define LOOPBOX_BUFFER()                                                               \
  Torv::cSoundReaderBuffer* buffer = mPlayer ? mPlayer->GetSampleBuffer() : nullptr; \
  if (!buffer) return kNotFound

// This setter and the four after it change the current player's buffer only. The members keep the
// values from the properties, and a new player starts from those.
int32_t cLoopBox::SetResourceStart(int32_t frame) {
  LOOPBOX_BUFFER();
  buffer->miStartPosition = frame;
  return kOk;
}
int32_t cLoopBox::SetResourceEnd(int32_t frame) {
  LOOPBOX_BUFFER();
  buffer->miEndPosition = frame;
  return kOk;
}
int32_t cLoopBox::SetLoopStart(int32_t frame) {
  LOOPBOX_BUFFER();
  buffer->miLoopStart = frame;
  return kOk;
}
int32_t cLoopBox::SetLoopEnd(int32_t frame) {
  LOOPBOX_BUFFER();
  buffer->miLoopEnd = frame;
  return kOk;
}
int32_t cLoopBox::SetLoopEnabled(bool enabled) {
  LOOPBOX_BUFFER();
  buffer->mbLooping = enabled;
  return kOk;
}
// The getters read the live buffer, so they also show what the setters above changed. A null
// pointer is allowed; without a buffer the result is kNotFound and the output stays untouched.
int32_t cLoopBox::GetResourceStart(int32_t* frame) {
  LOOPBOX_BUFFER();
  if (frame) *frame = buffer->miStartPosition;
  return kOk;
}
int32_t cLoopBox::GetResourceEnd(int32_t* frame) {
  LOOPBOX_BUFFER();
  if (frame) *frame = buffer->miEndPosition;
  return kOk;
}
int32_t cLoopBox::GetLoopStart(int32_t* frame) {
  LOOPBOX_BUFFER();
  if (frame) *frame = buffer->miLoopStart;
  return kOk;
}
int32_t cLoopBox::GetLoopEnd(int32_t* frame) {
  LOOPBOX_BUFFER();
  if (frame) *frame = buffer->miLoopEnd;
  return kOk;
}
int32_t cLoopBox::GetLoopEnabled(bool* enabled) {
  LOOPBOX_BUFFER();
  if (enabled) *enabled = buffer->mbLooping;
  return kOk;
}

#undef LOOPBOX_BUFFER

}  // namespace Torv
