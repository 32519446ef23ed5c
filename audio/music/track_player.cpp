/*
 * Schedules the clips of a looping time line onto sounds, with times on the global mix clock and
 * positions counted in samples along the time line. The patch's sound list becomes a list of
 * entries, and Play and Stop pass an absolute time to each of them. An entry's SetUp plans its
 * next start and stop; its Update, driven by the track's Update, hands them to the sound and plans
 * again once the start has passed, which carries a clip from one loop round to the next. Track and
 * entries count the position separately, so both must advance, jump and wrap alike.
 */
#include "audio/music/track_player.h"

#include <algorithm>

#include "audio/data/message.h"
#include "audio/graph/sound_system.h"
#include "audio/graph/sync_system.h"

namespace Torv {

namespace {

using namespace MusicIds;

const uint32_t kLoopBox = NameId("LoopBox");
// A resource player type known only by its id: its clips start at once.
const uint32_t kImmediateClipType = 0xBDFB42E6u;
const uint32_t kPriority = NameId("Priority");
const uint32_t kTempoEnabled = NameId("TempoEnabled");
const uint32_t kTimeUnitsType = NameId("TimeUnitsType");
const uint32_t kDontKillChildren = NameId("DontKillChildren");

// Signed, so that differences may be negative and -1 can stand for "no time".
int64_t Now() { return int64_t(TorvMix::GetMixTime()); }

cPropertySet* Definition(uint32_t id) {
  cPropertySet* set = nullptr;
  if (cTorvSoundSystem* s = cTorvSoundSystem::Get()) s->FindPatchDefinition(id, &set);
  return set;
}

cSound* Sound(uint32_t id) {
  cSound* sound = nullptr;
  if (cTorvSoundSystem* s = cTorvSoundSystem::Get()) s->FindOrCreateSound(id, &sound);
  return sound;
}

}  // namespace

// --- clip entry -------------------------------------------------------------------------

bool cClipEntry::NextStart(uint32_t a, uint32_t b, uint32_t* start) const {
  // Without a loop a clip can start just once, so only a start still ahead counts.
  if (!mbLoop) {
    if (b < muClipStart) return *start = muClipStart, true;
    return false;
  }
  // Before the loop end a clip may come round again, so a start already behind the position can
  // still be the answer.
  if (a < muLoopEnd) {
    // The clip lies wholly before the loop and has been passed: no round reaches it again.
    if (muClipEnd <= muLoopStart && muClipStart < a) return false;
    // A clip that began before the loop is picked up at the loop start on the next round, not at
    // its own start.
    if (b >= muClipStart && muClipStart < muLoopStart) return *start = muLoopStart, true;
    // Either still ahead in this round or reached in the next; TimeUntil tells the two apart by
    // comparing the positions.
    if (muClipStart < muLoopEnd) return *start = muClipStart, true;
    return false;
  }
  // Past the loop end the position no longer wraps, so this works as without a loop.
  if (a < muClipStart) return *start = muClipStart, true;
  return false;
}

bool cClipEntry::TimeUntil(uint32_t a, uint32_t b, bool fromRequest, int64_t* samples) const {
  const int64_t now = Now();
  if (!mbLoop) {
    *samples = int64_t(b) - int64_t(a);
    return true;
  }
  const uint32_t p = Reference();
  const bool request = miPlayRequest != -1;
  // Beyond the loop end time runs straight on, and a position behind is never reached.
  if (a > muLoopEnd) {
    if (b < a) return false;
    *samples = int64_t(b) - int64_t(a);
    return true;
  }
  if (b > muLoopEnd) return false;
  if (b < a) {
    // Through the loop end and round again from the loop start.
    int64_t r = (int64_t(muLoopEnd) - int64_t(a)) + (int64_t(b) - int64_t(muLoopStart));
    // A play request due before the wrapped way is done moves the position to p, so the way is
    // counted as the wait for the request plus the way from p. With now 1000, request 5000, p 0
    // and b 22050 that gives 4000 + 22050 = 26050.
    if (request && miPlayRequest - now < r) {
      if (p >= muLoopEnd) return false;
      if (p <= b)
        r = (miPlayRequest - now) + int64_t(b) - int64_t(p);
      else
        r = (int64_t(muLoopEnd) - int64_t(p)) + (int64_t(b) - int64_t(muLoopStart)) + (miPlayRequest - now);
    }
    *samples = r;
    return true;
  }
  int64_t r = int64_t(b) - int64_t(a);
  // The same jump for a target ahead. With fromRequest set the wait is left out, because SetUp
  // adds the request time itself.
  if (!fromRequest && request && miPlayRequest - now < r) r = (int64_t(b) - int64_t(p)) + (miPlayRequest - now);
  *samples = r;
  return true;
}

// Plans the next start from two candidates, the running position and a pending play request, and
// then the stop that belongs to it. Planned values are handed to the sound by Update; here the
// sound only gets corrections to calls it already has.
void cClipEntry::SetUp() {
  const int64_t now = Now();
  mllNextPlayTime = -1;
  if (!mSound) return;
  // The sound is playing now and would run past the new request: its stop moves forward to the
  // request, so that the old pass ends where the new one begins.
  if (miLastIssuedPlay != -1 && miLastIssuedPlay <= now && miLastIssuedStop > now && miPlayRequest != -1 &&
      miPlayRequest < miLastIssuedStop) {
    Trace("cTrackPlayer::SetUpClipEntry: Change sound stop time from %lld to %lld  ........ %lld (GMT is %lld)\n",
          (long long)miLastIssuedStop, (long long)miPlayRequest, 0LL, (long long)now);
    mSound->Stop(miPlayRequest);
    miIssuedStop = 0;
    miNextStop = 0;
    miLastIssuedStop = miPlayRequest;
  }
  // A play handed over but not yet begun belongs to the old plan.
  if (miIssuedPlay != -1 && miIssuedPlay > now) {
    mSound->CancelPendingPlay();
    mllNextPlayTime = -1;
  }
  // The position wraps before it gets to this clip, so nothing is planned.
  if (mbLoop && muPosition < muLoopEnd && muClipStart >= muLoopEnd) return;

  uint32_t from = 0;
  bool found = false;
  if (mbHasStart) {
    uint32_t u = 0;
    // First candidate: the next start seen from the running position, which means something only
    // while the track plays.
    if (NextStart(muPosition, muPosition, &u) && mTrack->ChildrenPlaying()) {
      int64_t t = 0;
      if (TimeUntil(muPosition, u, false, &t)) {
        mllNextPlayTime = now + t;
        // Offset into the clip, not zero when it is entered at the loop start: clip start 10000
        // and loop start 44100 give 34100.
        muPlayFrom = u - muClipStart;
        from = u;
        found = true;
      }
    }
    // Second candidate: the start that follows from the pending request.
    if (miPlayRequest != -1) {
      const uint32_t p = Reference();
      u = p;
      bool exists = true;
      // If p lies inside the clip, u stays p and the clip is entered midway at the request itself:
      // p 30000 in a clip from 22050 plays from offset 7950. A first candidate earlier than the
      // request skips this search and wins the comparison below.
      if ((mllNextPlayTime == -1 || miPlayRequest <= mllNextPlayTime) &&
          (p < muClipStart || (mbHasEnd && p >= muClipEnd)))
        exists = NextStart(p, p, &u);
      if (!exists) {
        // The request comes before the first candidate and leads to no start, so that candidate
        // falls away too.
        mllNextPlayTime = -1;
        found = false;
      } else {
        int64_t t = 0;
        // On a tie the request wins.
        if (TimeUntil(p, u, true, &t) && (mllNextPlayTime == -1 || miPlayRequest + t <= mllNextPlayTime)) {
          mllNextPlayTime = miPlayRequest + t;
          muPlayFrom = u - muClipStart;
          // Forgetting the issued play lets Update hand over the new one even if an older one lay
          // in the future.
          miIssuedPlay = -1;
          from = u;
          found = true;
        }
      }
    }
  }
  // A stopped entry starts nothing at or after its stop...
  if (miStoppedAt != 0 && mllNextPlayTime != -1 && mllNextPlayTime >= miStoppedAt) {
    mllNextPlayTime = -1;
    found = false;
  }
  if (mbHasEnd && (found || !mbHasStart)) {
    if (!mbHasStart) from = 0;
    uint32_t length = muClipEnd - from;
    // The position leaves the clip at the loop end: entered at 22050 with clip end 100000 and loop
    // end 88200, it plays 66150 samples.
    if (mbLoop && muLoopEnd < muClipEnd) length = muLoopEnd - from;
    const int64_t base = mbHasStart ? mllNextPlayTime : now;
    miNextStop = base + int64_t(length);
    Trace("NST: %lld = npt %lld + playLength %ld (gmt %lld)\n", (long long)miNextStop,
          (long long)mllNextPlayTime, long(length), (long long)now);
    // The position jumps at the pending request, so a pass begun before it may not sound beyond
    // it.
    if (mllNextPlayTime != -1 && miPlayRequest != -1 && mllNextPlayTime < miPlayRequest &&
        miNextStop > miPlayRequest) {
      Trace("     Limit to pending play time %lld\n", (long long)miPlayRequest);
      miNextStop = miPlayRequest;
    }
    // Nor does it sound past its stop.
    if (miStoppedAt != 0 && miNextStop > miStoppedAt) miNextStop = miStoppedAt;
    // The planned stop turned back into a time line position, after the limits above have
    // shortened it.
    muStopPosition = uint32_t(miNextStop - base + from);
  }
}

// Moves the position first, then hands over a due stop, then the next play, and last plans the
// following round. A clip with a start gets its stop in a later call than its play, since the stop
// is looked at first and needs an issued play.
int32_t cClipEntry::Update() {
  const int64_t now = Now();
  if (miStopRequest != 0 && miStopRequest <= now) miStopRequest = 0;
  const uint32_t before = muPosition;
  muPosition += uint32_t(uint64_t(now - miLastUpdate));
  miLastUpdate = now;
  if (miPlayRequest != -1 && miPlayRequest <= now) {
    // Updates come once in a while, so the request may be some samples old and that delay is
    // added: request 1000 seen at 1882 puts the position 882 past the reference.
    muPosition = Reference() + uint32_t(now - miPlayRequest);
    miPlayRequest = -1;
  } else if (mbLoop && before < muLoopEnd && muPosition >= muLoopEnd && muLoopEnd > muLoopStart) {
    // Keeps the overshoot so that the loop stays in time: loop 0 to 88200 and position 88382 give
    // 182. A position already past the loop end before this call is not wrapped.
    muPosition = muLoopStart + (muPosition - muLoopEnd);
  }
  if (!mSound) return kOk;

  const bool startReached = mllNextPlayTime != -1 && mllNextPlayTime <= now;
  // The stop waits until the planned start has been reached; comparing it with the issued one
  // keeps it from being sent twice.
  if ((startReached || !mbHasStart) && (miIssuedPlay != -1 || !mbHasStart) && miIssuedStop != miNextStop) {
    mSound->Stop(miNextStop);
    miIssuedStop = miNextStop;
    miLastIssuedStop = miNextStop;
    muLastStopPosition = muStopPosition;
  }

  // A play is handed over ahead of its time, as soon as it is planned, unless an earlier one is
  // still waiting to begin.
  if (mllNextPlayTime != -1 && (miIssuedPlay == -1 || miIssuedPlay <= now) && miIssuedPlay != mllNextPlayTime) {
    if (miStopRequest == 0 || mllNextPlayTime < miStopRequest) {
      // Must come before Play, which is to begin at this offset.
      mSound->SetPendingPlayPosition(int32_t(muPlayFrom));
      if (mllNextPlayTime < now) {
        Trace("cClipEntry::Update: WARNING: NextPlayTime is %lld in the past\n", (long long)mllNextPlayTime);
        // A start already missed is played now; miIssuedPlay then takes the corrected time, so the
        // comparisons still match.
        mllNextPlayTime = now;
      }
      mSound->Play(mbPlayAtTime ? mllNextPlayTime : -1);
      miIssuedPlay = mllNextPlayTime;
      if (mllNextPlayTime == now) {
        Trace("cClipEntry::Update: WARNING: mllNextPlayTime == globalMixTime\n");
        miLastIssuedPlay = miIssuedPlay;
      }
    } else {
      Trace("cClipEntry::Update: We were going to play at %lld but we were stopped at %lld (bool is %ld)\n",
            (long long)mllNextPlayTime, (long long)miStopRequest, long(mbPlayAtTime));
    }
  }

  // The start has passed and its stop, if there is one, is with the sound: this round is settled
  // and the next can be planned. Without a next start SetUp leaves -1, and this condition stays
  // false.
  if (miIssuedPlay != -1 && miIssuedPlay == mllNextPlayTime && miIssuedStop == miNextStop &&
      miIssuedPlay <= now) {
    miLastIssuedPlay = miIssuedPlay;
    miLastIssuedStop = miIssuedStop ? miIssuedStop : miLastIssuedStop;
    SetUp();
  }
  return kOk;
}

int32_t cClipEntry::Play(int64_t time) {
  miPlayTime = time;
  miStoppedAt = 0;
  // A stop at or after the new start is dropped, while one before it stays in force.
  if (miStopRequest != 0 && miStopRequest >= time) miStopRequest = 0;
  miPlayRequest = time;
  // After a pause miLastUpdate is old; without this the next Update would add the idle time to the
  // position.
  if (!mTrack->ChildrenPlaying()) miLastUpdate = Now();
  SetUp();
  return kOk;
}

int32_t cClipEntry::Stop(int64_t time) {
  miStopRequest = time;
  miStoppedAt = time;
  if (mSound) {
    // No stop handed over yet counts as a stop that never comes.
    if (miIssuedStop == 0 || time < miIssuedStop) {
      mSound->Stop(time);
      miIssuedStop = time;
    }
    // A play due at or after the stop must not begin.
    if (miIssuedPlay != -1 && time <= miIssuedPlay) mSound->CancelPendingPlay();
  }
  // From here on plans only move earlier: a stop already set before this time is kept.
  if (miNextStop == 0 || miNextStop > time) miNextStop = time;
  if (mllNextPlayTime != -1 && mllNextPlayTime >= time) mllNextPlayTime = -1;
  if (miLastIssuedStop > time) miLastIssuedStop = time;
  return kOk;
}

// Forgets what was planned and issued but keeps clip bounds, position and sound. No start is -1
// and no stop is 0, except for the last issued stop, where -1 makes SetUp's "still playing" test
// fail.
void cClipEntry::Reset() {
  mllNextPlayTime = -1;
  miNextStop = 0;
  miIssuedPlay = -1;
  miIssuedStop = 0;
  miLastIssuedPlay = -1;
  miLastIssuedStop = -1;
  miStopRequest = 0;
  miStoppedAt = 0;
  miPlayRequest = -1;
}

// --- track player ---------------------------------------------------------------------------

cTrackPlayer::cTrackPlayer() = default;

// Each entry holds its own copy of the time line, so this has to run again whenever the time line
// changes.
void cTrackPlayer::CopyTimeLine(cClipEntry& e) const {
  e.muStart = uint32_t(mTimeLine.miStart);
  e.muEnd = uint32_t(mTimeLine.miEnd);
  e.muLoopStart = uint32_t(mTimeLine.miLoopStart);
  e.muLoopEnd = uint32_t(mTimeLine.miLoopEnd);
  e.mbLoop = mTimeLine.mbLoopEnabled;
}

// Rebuilds the entries from the patch's sound list; without a patch or a list none are left.
int32_t cTrackPlayer::UpdateOrderedList() {
  mEntries.clear();
  if (mPatch && mPatch->Has(Ids::SoundList)) {
    if (auto names = mPatch->Find(Ids::SoundList).GetStringSet()) {
      for (const cString& name : names->mStrings) {
        cPropertySet* def = Definition(NameId(name));
        if (!def) {
          Trace("cTrackPlayer::UpdateOrderedList: WARNING: Patch not found\n");
          continue;
        }
        // Follows the child names down to the innermost definition, which holds the positions and
        // the player type. The step limit ends a chain that leads back into itself.
        for (int steps = 0; steps < 64 && def->Has(Ids::ChildName); ++steps) {
          cPropertySet* next = Definition(def->Find(Ids::ChildName).GetValue());
          if (!next || next == def) break;
          def = next;
        }
        auto entry = std::make_unique<cClipEntry>(this);
        CopyTimeLine(*entry);
        entry->mbHasStart = def->Has(TimeLineStartPosition);
        entry->mbHasEnd = def->Has(TimeLineEndPosition);
        // Without a position the field holds the largest 32-bit value; the two flags tell whether
        // it counts.
        entry->muClipStart = entry->mbHasStart ? def->Find(TimeLineStartPosition).GetValue() : uint32_t(-1);
        entry->muClipEnd = entry->mbHasEnd ? def->Find(TimeLineEndPosition).GetValue() : uint32_t(-1);
        entry->miPriority = def->GetInt(kPriority, 0);
        // The type decides which sound the entry drives. With another type the entry stays in the
        // list without a sound, which is why mSound is tested before use.
        const uint32_t type = def->Find(Ids::PlayerType).GetValue();
        if (type == kLoopBox) {
          entry->mSound = Sound(def->Find(Ids::Name).GetValue());
        } else if (type == kImmediateClipType) {
          entry->mSound = Sound(def->Find(ResourceName).GetValue());
          entry->mbPlayAtTime = false;
        }
        mEntries.push_back(std::move(entry));
      }
    }
  }
  for (auto& e : mEntries) e->SetUp();
  return kOk;
}

int32_t cTrackPlayer::HandleParameterChange(uint32_t id, const tVariant& value, bool propagate) {
  static const uint32_t kIgnored[] = {kDontKillChildren,           NameId("RowNumber"),
                                      NameId("AutomationObject"),  NameId("AutomationTarget"),
                                      NameId("AutomationObjectList"), NameId("Height"),
                                      NameId("AutomationController"), Ids::InsertBus};
  if (mTimeLine.Set(id, value)) {
    // Refreshes the copies only; times already planned stay until the next SetUp.
    for (auto& e : mEntries) CopyTimeLine(*e);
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
  // Accepted without reaching the base class. kDontKillChildren is among them because Kill reads
  // it straight from the patch.
  for (uint32_t ignored : kIgnored)
    if (id == ignored) return kOk;
  const int32_t result = cMixer::HandleParameterChange(id, value, propagate);
  // The list is read from mPatch, not from the value passed in.
  if (id == Ids::SoundList) UpdateOrderedList();
  return result;
}

// Sets where the next play begins; the running position does not move until that play comes due.
int32_t cTrackPlayer::SetPendingPlayPosition(int32_t position) {
  miPending = position;
  for (auto& e : mEntries) e->muPending = uint32_t(position);
  return kOk;
}

int32_t cTrackPlayer::Play(int64_t time) {
  const int64_t now = Now();
  // "Now" is a request at the current time, so the clips get scheduled.
  if (time == -1) time = now;
  miPlayRequest = time;
  // A stop left at or after the new start would end the updates of this very play.
  if (miStopTime != 0 && miStopTime >= time) miStopTime = 0;
  if (!ChildrenPlaying()) miLastUpdate = now;
  miTrackPlayTime = time;
  miPlayTime = time;
  Trace("cTrackPlayer::Play at %lld, in %lld (GMT == %lld\n", (long long)time, (long long)(time - now),
        (long long)now);
  // The arguments are fetched first because the automation clips below receive them.
  if (mParent) mParent->GetArguments(&mArguments);
  for (auto& target : mAutomation)
    for (auto& controller : target.second)
      if (auto* clip = dynamic_cast<cIAutomation*>(controller.second)) {
        clip->SetArguments(mArguments);
        if (cISound* sound = clip->GetAutomationSound()) sound->Play(time);
      }
  for (auto& e : mEntries) e->Play(time);
  // When already registered, Update sets the position as the request comes due.
  if (mbRegistered) return kOk;
  const int64_t d = time - now;
  // Sets the position back by the wait, so that it counts up to the start point just in time:
  // pending 44100 and a wait of 10000 give 34100. If the wait is longer than that, it counts back
  // from the loop end: 88200 less 1000 gives 87200.
  if (d <= int64_t(miPending))
    muCurrentPosition = uint32_t(int64_t(miPending) - d);
  else if (d <= int64_t(mTimeLine.miLoopEnd))
    muCurrentPosition = uint32_t(int64_t(mTimeLine.miLoopEnd) - d);
  RegisterForUpdate();
  return kOk;
}

int32_t cTrackPlayer::Stop(int64_t time) {
  const int64_t now = Now();
  // Zero is taken as now as well, since miStopTime uses 0 for "no stop".
  if (time == -1 || time == 0) time = now;
  Trace("cTrackPlayer::Stop at %lld, in %lld (GMT == %lld\n", (long long)time, (long long)(time - now),
        (long long)now);
  // The track stays registered until Update reaches this time.
  miStopTime = time;
  for (auto& e : mEntries) e->Stop(time);
  return kOk;
}

int32_t cTrackPlayer::Kill() {
  UnregisterForUpdate();
  miStopTime = 0;
  // With this flag neither the clips nor the base class are killed; the track just stops being
  // updated.
  if (mPatch && mPatch->GetBool(kDontKillChildren, false)) return kOk;
  for (auto& e : mEntries) {
    if (e->mSound) e->mSound->Kill();
    e->Reset();
  }
  return cMixer::Kill();
}

bool cTrackPlayer::IsPlaying() {
  // In a gap between clips nothing sounds, so a start planned or handed over for later also counts
  // as playing.
  if (ChildrenPlaying()) return true;
  const int64_t now = Now();
  for (auto& e : mEntries)
    if ((e->mllNextPlayTime != -1 && e->mllNextPlayTime >= now) || e->miIssuedPlay > now) return true;
  return false;
}

// Reports the loudest clip, or 0 without one. The sounds are asked even when level is null, so
// reset still gets through.
int32_t cTrackPlayer::GetLevel(int32_t channel, float* level, bool reset) {
  float best = 0.0f;
  for (auto& e : mEntries) {
    float l = 0.0f;
    if (e->mSound && e->mSound->GetLevel(channel, &l, reset) == kOk) best = std::max(best, l);
  }
  if (level) *level = best;
  return kOk;
}

int32_t cTrackPlayer::InheritParameters() {
  // The time line's start becomes the point where the next play begins.
  SetPendingPlayPosition(mTimeLine.miStart);
  return cMixer::InheritParameters();
}

int32_t cTrackPlayer::SetCurrentPosition(int32_t position) {
  muCurrentPosition = uint32_t(position);
  if (ChildrenPlaying()) Play(-1);
  return kOk;
}

int32_t cTrackPlayer::GetCurrentPosition(int32_t* position) {
  uint32_t p = muCurrentPosition;
  // The stored position is as old as the last Update, so the time since then is added while
  // something plays.
  if (ChildrenPlaying()) p += uint32_t(uint64_t(Now() - miLastUpdate));
  if (position) *position = int32_t(p);
  return kOk;
}

int32_t cTrackPlayer::Update() {
  const int64_t now = Now();
  if (miStopTime != 0 && miStopTime <= now) {
    // The rest of this call still runs, so the entries get an update at the stop too.
    UnregisterForUpdate();
    miStopTime = 0;
  }
  const uint32_t before = muCurrentPosition;
  muCurrentPosition += uint32_t(uint64_t(now - miLastUpdate));
  miLastUpdate = now;
  const uint32_t loopStart = uint32_t(mTimeLine.miLoopStart), loopEnd = uint32_t(mTimeLine.miLoopEnd);
  if (miTrackPlayTime != -1 && miTrackPlayTime <= now) {
    // Same rule as in cClipEntry::Update: the delay since the requested time is added, and a call
    // that takes up a request does not wrap as well.
    muCurrentPosition = uint32_t(miPending) + uint32_t(now - miTrackPlayTime);
    miTrackPlayTime = -1;
  } else if (mTimeLine.mbLoopEnabled && before < loopEnd && muCurrentPosition >= loopEnd && loopEnd > loopStart) {
    muCurrentPosition = loopStart + (muCurrentPosition - loopEnd);
  }
  for (auto& e : mEntries) e->Update();
  // Comes last so that automation sees the position after jump and wrap.
  UpdateAutomation(muCurrentPosition);
  return kOk;
}

int32_t cTrackPlayer::Detach() {
  mEntries.clear();
  return cMixer::Detach();
}

}  // namespace Torv
