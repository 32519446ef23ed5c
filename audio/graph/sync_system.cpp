/*
 * Lines a starting clip up with the music already playing. SyncPlay asks GetNextSyncTime for a
 * start sample, reads the sync mode through BuildSyncChain and FindInChain, then plays the clip
 * and records it in one of two shared lists. The front entry of the arrangement list is the timing
 * reference for the next clip, so the order of entries matters. Settings are layered: a more
 * specific property set overrides a broader one, and the global defaults come last. The lists have
 * no lock of their own, so callers must hold the library's global lock.
 */
#include "audio/graph/sync_system.h"

#include <cmath>

#include "audio/mix/float_mixer.h"
#include "audio/data/library_statics.h"
#include "audio/data/message.h"
#include "audio/graph/sound_node.h"
#include "audio/graph/sound_system.h"

namespace Torv {

namespace MusicIds {
// The header declares these extern, which gives the const objects external linkage; without that
// declaration each would be private to this file.
const uint32_t ResourceName = NameId("ResourceName");
const uint32_t Tempo = NameId("Tempo");
const uint32_t BeatsPerBar = NameId("BeatsPerBar");
const uint32_t TimeLineStartPosition = NameId("TimeLineStartPosition");
const uint32_t TimeLineEndPosition = NameId("TimeLineEndPosition");
const uint32_t TimeLineLoopStartPosition = NameId("TimeLineLoopStartPosition");
const uint32_t TimeLineLoopEndPosition = NameId("TimeLineLoopEndPosition");
const uint32_t TimeLineLoopEnabled = NameId("TimeLineLoopEnabled");
const uint32_t ResourceStartPosition = NameId("ResourceStartPosition");
const uint32_t ResourceEndPosition = NameId("ResourceEndPosition");
const uint32_t ResourceLoopStartPosition = NameId("ResourceLoopStartPosition");
const uint32_t ResourceLoopEndPosition = NameId("ResourceLoopEndPosition");
const uint32_t MasterModeFadeTime = NameId("MasterModeFadeTime");
const uint32_t SourceModeFadeTime = NameId("SourceModeFadeTime");
const uint32_t SourceModeSyncEnabled = NameId("SourceModeSyncEnabled");
const uint32_t SourceModeSyncSourceMode = NameId("SourceModeSyncSourceMode");
const uint32_t MasterModeSyncSourceMode = NameId("MasterModeSyncSourceMode");
const uint32_t CurrentClip = NameId("CurrentClip");
const uint32_t Volume = NameId("Volume");
}  // namespace MusicIds

namespace {

using namespace MusicIds;

// Initialization follows the order of definition within a file, so this copy must stay below
// MusicIds.
const uint32_t kBeatsPerBar = BeatsPerBar;
// A sync interval is a count plus a unit: the Numerator property holds the count and the
// Denominator property holds one of the unit ids below. A count of 2 with Beats puts a sync point
// every two beats.
const uint32_t kMasterNumerator = NameId("MasterModeSyncNumerator");
const uint32_t kMasterUnit = NameId("MasterModeSyncDenominator");
const uint32_t kMasterOverride = NameId("MasterModeSyncOverride");
const uint32_t kSourceNumerator = NameId("SourceModeSyncNumerator");
const uint32_t kSourceUnit = NameId("SourceModeSyncDenominator");
const uint32_t kSourceOverride = NameId("SourceModeSyncOverride");

// In SyncPlay a mode id outside this group takes the same path as Stop, while StopAll compares
// with Stop exactly.
const uint32_t kStop = NameId("Stop");
const uint32_t kFollow = NameId("Follow");
const uint32_t kUnison = NameId("Unison");
const uint32_t kPlayInUnison = NameId("PlayInUnison");
const uint32_t kRoundTrip = NameId("RoundTrip");

const uint32_t kLoopPoints = NameId("LoopPoints");
const uint32_t kBeats = NameId("Beats");
const uint32_t kMeasures = NameId("Measures");
const uint32_t kMarkers = NameId("Markers");
const uint32_t kSeconds = NameId("Seconds");
const uint32_t kSamples = NameId("Samples");
const uint32_t kMilliseconds = NameId("Milliseconds");

std::list<tSyncEntry>& Arrangements() {
  static auto* list = MakeLibraryStatic<std::list<tSyncEntry>>();
  return *list;
}

// Single entries are never taken out of this list; it is emptied as a whole by ClearSyncLists.
std::list<tSyncEntry>& Unisons() {
  static auto* list = MakeLibraryStatic<std::list<tSyncEntry>>();
  return *list;
}

// The lists go with every unloaded project.
void InstallUnloadHook() {
  static bool installed = false;
  if (installed) return;
  cTorvSoundSystem::SetUnloadHook(&cSyncSystem::ClearSyncLists);
  installed = true;
}

// Null when there is no sound system or the lookup yields nothing, so callers must test the
// result.
cSound* FindSound(const tVariant& id) {
  cSound* sound = nullptr;
  if (cTorvSoundSystem* s = cTorvSoundSystem::Get()) s->FindOrCreateSound(id, &sound);
  return sound;
}

const cPropertySet* Defaults() {
  cTorvSoundSystem* s = cTorvSoundSystem::Get();
  return s ? &s->GetDefaultPropertySet() : nullptr;
}

// The value of the id in the set, else in the global defaults.
uint32_t OwnOrDefault(const cPropertySet* set, uint32_t id, uint32_t fallback) {
  // Presence decides, not the value: an own property of 0 still hides the global default.
  if (set && set->Has(id)) return set->Find(id).GetValue();
  const cPropertySet* d = Defaults();
  if (d && d->Has(id)) return d->Find(id).GetValue();
  return fallback;
}

bool IsUnison(uint32_t mode) { return mode == kUnison || mode == kPlayInUnison; }

}  // namespace

// --- property helpers ---------------------------------------------------------------

cPropertySet* ReferencedDefinition(const tVariant& name) {
  // An empty name counts as "no reference" and stays silent; a name that cannot be resolved is
  // traced.
  if (name.IsEmpty()) return nullptr;
  cPropertySet* set = nullptr;
  cTorvSoundSystem* s = cTorvSoundSystem::Get();
  if (!s || s->FindPatchDefinition(name.GetValue(), &set) != kOk || !set) {
    Trace("Missing patch - %s.\n", name.GetString().c_str());
    return nullptr;
  }
  return set;
}

cPropertySet* ReferencedDefinition(const cPropertySet* def, uint32_t id) {
  if (!def || !def->Has(id)) return nullptr;
  return ReferencedDefinition(def->Find(id));
}

uint32_t ReferencedProperty(const tVariant& name, uint32_t id) {
  cPropertySet* def = ReferencedDefinition(name);
  return def ? def->Find(id).GetValue() : 0;
}

double NumberOf(const tVariant& value) {
  switch (value.GetType()) {
    case tVariant::kBool:
      return value.GetBool() ? 1.0 : 0.0;
    case tVariant::kInt:
      return double(value.GetInt());
    case tVariant::kFloat:
      return double(value.GetFloat());
    default:
      return 0.0;
  }
}

// The default covers only a missing set or property. One that is present but not numeric gives 0,
// because NumberOf maps other types to 0.
double FloatProperty(const cPropertySet* def, uint32_t id, double def_value) {
  if (!def || !def->Has(id)) return def_value;
  return NumberOf(def->Find(id));
}

uint32_t UintProperty(const cPropertySet* def, uint32_t id, uint32_t def_value) {
  if (!def || !def->Has(id)) return def_value;
  return def->Find(id).GetValue();
}

// --- sync time ------------------------------------------------------------------------

int32_t BuildSyncChain(cPropertySet* clip, tSyncChain* chain) {
  if (!chain) return kOk;
  // All five slots exist from the start, so a layer that is absent stays null and the others keep
  // their fixed positions.
  chain->assign(5, nullptr);
  (*chain)[0] = clip;
  (*chain)[1] = ReferencedDefinition(clip, ResourceName);
  if (!cSyncSystem::ArrangementList().empty()) {
    // Slots 2 and 3 are filled only while the current arrangement is really playing; a listed but
    // silent one contributes no settings.
    cSound* current = FindSound(cSyncSystem::CurrentArrangement());
    if (current && current->IsPlaying()) {
      (*chain)[2] = current->GetPropertySet();
      (*chain)[3] = ReferencedDefinition((*chain)[2], ResourceName);
    }
  }
  (*chain)[4] = const_cast<cPropertySet*>(Defaults());
  return kOk;
}

int32_t GetNextSyncTime(cPropertySet* clip, int64_t* time) {
  const uint64_t now = cSyncSystem::GetSampleClock();
  // With nothing to align to, the clip may start at once.
  if (cSyncSystem::ArrangementList().empty()) {
    if (time) *time = int64_t(now);
    return kOk;
  }
  cSound* arrangement = FindSound(cSyncSystem::CurrentArrangement());
  if (!arrangement || !arrangement->IsPlaying()) return kNotFound;

  const cPropertySet* defaults = Defaults();
  // Each block below passes the value found so far as the fallback, so a later set overrides an
  // earlier one only where it has the property.
  double tempo = FloatProperty(defaults, Tempo, 120.0);
  uint32_t beatsPerBar = UintProperty(defaults, kBeatsPerBar, 4);
  uint32_t numerator = UintProperty(defaults, kMasterNumerator, 1);
  uint32_t unit = UintProperty(defaults, kMasterUnit, kMeasures);
  uint32_t start = uint32_t(-1), loopStart = 0, lineStart = 0, lineEnd = 0, loopEnd = 0;

  cPropertySet* own = arrangement->GetPropertySet();
  if (cPropertySet* res = ReferencedDefinition(own, ResourceName)) {
    tempo = FloatProperty(res, Tempo, tempo);
    beatsPerBar = UintProperty(res, kBeatsPerBar, beatsPerBar);
    numerator = UintProperty(res, kMasterNumerator, numerator);
    unit = UintProperty(res, kMasterUnit, unit);
    start = UintProperty(clip, TimeLineStartPosition, uint32_t(-1));
    loopStart = UintProperty(res, TimeLineLoopStartPosition, 0);
    lineStart = UintProperty(res, TimeLineStartPosition, 0);
    lineEnd = UintProperty(res, TimeLineEndPosition, 0);
    loopEnd = UintProperty(res, TimeLineLoopEndPosition, 0);
  }
  if (own) {
    tempo = FloatProperty(own, Tempo, tempo);
    beatsPerBar = UintProperty(own, kBeatsPerBar, beatsPerBar);
    // The playing clip's own count and unit need the override flag, whereas those of its resource
    // and of the defaults apply without one.
    if (own->GetBool(kMasterOverride, false)) {
      numerator = UintProperty(own, kMasterNumerator, numerator);
      unit = UintProperty(own, kMasterUnit, unit);
    }
    start = UintProperty(own, TimeLineStartPosition, start);
    loopStart = UintProperty(own, TimeLineLoopStartPosition, loopStart);
    lineStart = UintProperty(own, TimeLineStartPosition, lineStart);
    lineEnd = UintProperty(own, TimeLineEndPosition, lineEnd);
    loopEnd = UintProperty(own, TimeLineLoopEndPosition, loopEnd);
  }
  // The starting clip may change the bar length and, with its source override flag, the count and
  // unit. Tempo is not read from it, since the interval is measured on the timeline of the
  // arrangement that is already playing.
  if (clip && clip != own) {
    if (cPropertySet* res = ReferencedDefinition(clip, ResourceName)) {
      beatsPerBar = UintProperty(res, kBeatsPerBar, beatsPerBar);
      if (res->GetBool(kSourceOverride, false)) {
        numerator = UintProperty(res, kSourceNumerator, numerator);
        unit = UintProperty(res, kSourceUnit, unit);
      }
    }
    beatsPerBar = UintProperty(clip, kBeatsPerBar, beatsPerBar);
    if (clip->GetBool(kSourceOverride, false)) {
      numerator = UintProperty(clip, kSourceNumerator, numerator);
      unit = UintProperty(clip, kSourceUnit, unit);
    }
  }

  // The interval is in samples at 44100 per second. One measure of 4 beats at tempo 120 is 1 * 4 *
  // 60 * 44100 / 120 = 88200. LoopPoints ignores the count and takes the loop length, or the whole
  // timeline length when the loop end is 0. Markers are timed like beats.
  double interval = 0.0;
  if (unit == kLoopPoints)
    interval = double(loopEnd != 0 ? uint32_t(loopEnd - loopStart) : uint32_t(lineEnd - lineStart));
  else if (unit == kBeats || unit == kMarkers)
    interval = tempo > 0.0 ? double(uint32_t(numerator * 60u * 44100u)) / tempo : 0.0;
  else if (unit == kMeasures)
    interval = tempo > 0.0 ? double(uint32_t(numerator * beatsPerBar * 60u * 44100u)) / tempo : 0.0;
  else if (unit == kSeconds)
    interval = double(uint32_t(numerator * 44100u));
  else if (unit == kSamples)
    interval = double(numerator);
  else if (unit == kMilliseconds)
    interval = double(uint32_t(numerator * 44100u) / 1000u);
  // No interval (an empty loop, a tempo or bar of 0, an unknown unit): now.
  if (!(interval >= 1.0) || !std::isfinite(interval)) {
    if (time) *time = int64_t(now);
    return kOk;
  }

  int32_t position = 0;
  arrangement->GetCurrentPosition(&position);
  const uint32_t d = uint32_t(position) - start;
  // Counts the whole intervals already passed and aims for the end of the current one. With an
  // interval of 88200 and d = 100000, n is 1, next is 176400 and the clip starts 76400 samples
  // from now. Exactly on a sync point, d = 88200 also gives n = 1, so the clip waits one full
  // interval.
  const double n = std::floor(double(d) / interval);
  const uint32_t next = uint32_t(uint64_t((n + 1.0) * interval));
  if (time) *time = int64_t(now + uint32_t(next - d));
  return kOk;
}

// --- sync lists -----------------------------------------------------------------------

uint64_t cSyncSystem::GetSampleClock() { return TorvMix::GetMixTime(); }

const std::list<tSyncEntry>& cSyncSystem::ArrangementList() { return Arrangements(); }
const std::list<tSyncEntry>& cSyncSystem::UnisonList() { return Unisons(); }

bool cSyncSystem::IsInSyncLists(const tVariant& id, bool resources) {
  for (const auto* list : {&Arrangements(), &Unisons()})
    for (const tSyncEntry& e : *list) {
      if (e.mPatchId == id) return true;
      if (resources && e.mResourceId == id) return true;
    }
  return false;
}

tVariant cSyncSystem::CurrentArrangement() {
  // Integer 0 stands for "none"; the callers here test for an empty list first and do not look
  // this value up.
  if (Arrangements().empty()) return tVariant(int32_t(0));
  return Arrangements().front().mPatchId;
}

int32_t cSyncSystem::AddToArrangementList(const tVariant& patchId, int32_t position) {
  InstallUnloadHook();
  tSyncEntry entry;
  entry.mPatchId = patchId;
  entry.mSound = FindSound(patchId);
  cPropertySet* def = entry.mSound ? entry.mSound->GetPropertySet() : nullptr;
  // Without a live sound the stored definition still supplies the resource name, which
  // IsInSyncLists and RemoveFromArrangementList match on.
  if (!def) def = ReferencedDefinition(patchId);
  if (def) entry.mResourceId = def->Find(ResourceName);
  // The front entry becomes the current arrangement, so position 1 changes what later clips sync
  // to. Duplicates are not checked: adding an id twice makes two entries.
  if (position == 1)
    Arrangements().push_front(entry);
  else
    Arrangements().push_back(entry);
  return kOk;
}

int32_t cSyncSystem::RemoveFromArrangementList(const tVariant& resourceId) {
  auto& list = Arrangements();
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->mResourceId == resourceId) {
      // Only the first match goes, and the loop must end here because erase invalidates the
      // iterator. No match is not an error.
      list.erase(it);
      break;
    }
  return kOk;
}

const tVariant& cSyncSystem::FindInChain(uint32_t id, const tSyncChain& chain) {
  // The first set that has the id ends the search, even if the value it holds is empty.
  for (cPropertySet* set : chain)
    if (set && set->Has(id)) return set->Find(id);
  return EmptyValue();
}

int32_t cSyncSystem::StopAll(int64_t time) {
  // Copies: stopping may reach Kill of an arrangement, which edits the list.
  const std::list<tSyncEntry> arrangements = Arrangements();
  const std::list<tSyncEntry> unisons = Unisons();
  for (const tSyncEntry& e : arrangements) {
    cSound* node = FindSound(e.mPatchId);
    if (!node) continue;
    cPropertySet* own = node->GetPropertySet();
    cPropertySet* res = ReferencedDefinition(own, ResourceName);
    // An arrangement with another mode is left playing, yet its entry still goes when the lists
    // are cleared below.
    if (OwnOrDefault(own, MasterModeSyncSourceMode, kStop) != kStop) continue;
    // The clip's own fade time wins, then its resource's; with neither it is 0 and the clip stops
    // without a fade.
    double fade = FloatProperty(own, MasterModeFadeTime, FloatProperty(res, MasterModeFadeTime, 0.0));
    if (fade != 0.0)
      node->Fade(float(fade), true, true, time);
    else
      node->Stop(time);
  }
  for (const tSyncEntry& e : unisons)
    if (cSound* node = FindSound(e.mPatchId)) node->Stop(time);
  ClearSyncLists();
  return kOk;
}

int32_t cSyncSystem::SyncPlay(cSound* clip, int64_t time) {
  if (!clip) return kOk;
  InstallUnloadHook();
  cPropertySet* own = clip->GetPropertySet();
  const tVariant patchId = own ? own->Find(Ids::Name) : tVariant();
  cPropertySet* res = ReferencedDefinition(own, ResourceName);
  const tVariant resourceId = res ? res->Find(Ids::Name) : tVariant(int32_t(0));

  const uint64_t clock = GetSampleClock();
  // This value survives only when the list has entries but its current arrangement is missing or
  // not playing. With an empty list t becomes the clock, and otherwise the next sync time replaces
  // it.
  int64_t t = time == -1 ? int64_t(clock) : time - 1;

  // Both flags are taken before the lists change below, so they describe what was there before
  // this clip. A clip already listed is not played again, and a resource already listed gets no
  // fade-in.
  bool resourceBusy = false, clipBusy = false;
  if (!Arrangements().empty()) {
    resourceBusy = IsInSyncLists(resourceId, true);
    clipBusy = resourceBusy && IsInSyncLists(patchId, false);
  }
  if (Arrangements().empty()) {
    t = int64_t(clock);
  } else {
    int64_t next = t;
    if (GetNextSyncTime(own, &next) == kOk) t = next;
  }

  // The mode must be read before StopAll or an add changes the current arrangement, which supplies
  // two of the layers.
  tSyncChain chain;
  BuildSyncChain(own, &chain);
  const tVariant& modeValue = FindInChain(SourceModeSyncSourceMode, chain);
  const uint32_t mode = modeValue.IsEmpty() ? kStop : modeValue.GetNameId();
  const bool follow = mode == kFollow, unison = IsUnison(mode), roundTrip = mode == kRoundTrip;
  // Follow queues the clip behind the current arrangement, RoundTrip makes it the current one, and
  // the unison modes leave the arrangement list alone. For the rest, everything listed is told to
  // stop or fade at t, the same sample at which the new clip starts.
  if (!clipBusy) {
    if (follow) {
      AddToArrangementList(patchId, 2);
    } else if (roundTrip) {
      AddToArrangementList(patchId, 1);
    } else if (!unison) {
      StopAll(t);
    }
    clip->Play(t);
  }
  if (!resourceBusy) {
    double fade = FloatProperty(own, SourceModeFadeTime, FloatProperty(res, SourceModeFadeTime, 0.0));
    if (fade != 0.0) clip->Fade(float(uint32_t(fade)), false, false, t);
  }
  // A clip that does not loop gets its stop scheduled now, at the length of its resource range:
  // start 44100 and end 132300 stop it at t + 88200. The subtraction is done in 64 bits, so it
  // does not wrap at 32.
  if (!(own && own->GetBool(TimeLineLoopEnabled, false))) {
    const uint32_t start = OwnOrDefault(own, ResourceStartPosition, 0);
    const uint32_t end = OwnOrDefault(own, ResourceEndPosition, 0);
    clip->Stop(t + (int64_t(end) - int64_t(start)));
  }
  if (unison) {
    tSyncEntry entry;
    entry.mPatchId = patchId;
    entry.mResourceId = res ? res->Find(Ids::Name) : tVariant();
    entry.mSound = clip;
    Unisons().push_back(entry);
  } else if (!follow && !roundTrip) {
    AddToArrangementList(patchId, 1);
  }
  return kOk;
}

// Forgets the entries without stopping any sound. It also runs as the unload hook, so it must work
// when the lists are already empty.
void cSyncSystem::ClearSyncLists() {
  Arrangements().clear();
  Unisons().clear();
}

bool tTimeLine::Set(uint32_t id, const tVariant& value) {
  // Falls back in two steps: OrDefault first, then the given number, which is 0 for start
  // positions and -1 for ends. The loop flag does not go through here, so an empty value simply
  // turns looping off.
  auto intOr = [&](int32_t fallback) {
    const tVariant v = OrDefault(id, value);
    return v.IsEmpty() ? fallback : v.GetInt();
  };
  if (id == MusicIds::TimeLineStartPosition)
    miStart = intOr(0);
  else if (id == MusicIds::TimeLineEndPosition)
    miEnd = intOr(-1);
  else if (id == MusicIds::TimeLineLoopStartPosition)
    miLoopStart = intOr(0);
  else if (id == MusicIds::TimeLineLoopEndPosition)
    miLoopEnd = intOr(-1);
  else if (id == MusicIds::TimeLineLoopEnabled)
    mbLoopEnabled = !value.IsEmpty() && value.GetBool();
  else
    return false;
  return true;
}

}  // namespace Torv
