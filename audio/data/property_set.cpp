/*
 * Turns names into 32-bit ids and stores typed values under them. NameId is the base of it all:
 * property sets, the name registry, the type table and the defaults are keyed by its result, so a
 * changed hash changes every id not written in hexadecimal. BuildPropertyTable fills both the
 * registry, which maps ids back to text, and the type table, which gives the expected type of a
 * property. Both are process-wide and take no lock here. FillDefaultPropertySet works on the set
 * it is given and needs neither of them.
 */
#include "audio/data/property_set.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "audio/data/message.h"

namespace Torv {

// ------------------------------------------------------------------- name id

namespace {

// Builds the low-byte-first value from single bytes, so the result depends on neither the
// alignment of the data nor the byte order of the machine.
inline uint32_t Get16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }

// Mixes four bytes per round, then the one to three left over, then scrambles the result. The
// length is the seed, so "abcde" starts at 5, runs one round for "abcd" and handles "e" in the
// remainder switch. All arithmetic is unsigned and wraps at 32 bits, which the ids depend on.
uint32_t SuperFastHash(const uint8_t* data, size_t length) {
  if (length == 0 || data == nullptr) return 0;
  uint32_t hash = uint32_t(length);
  size_t rem = length & 3;
  for (size_t n = length >> 2; n > 0; --n) {
    hash += Get16(data);
    uint32_t tmp = (Get16(data + 2) << 11) ^ hash;
    hash = (hash << 16) ^ tmp;
    data += 4;
    hash += hash >> 11;
  }
  // The last odd byte is sign-extended before use: 0xE9 enters as 0xFFFFFFE9, not 0xE9. Reading it
  // as unsigned would change the ids of names that end in a non-ASCII byte at this position. A
  // remainder of 0 needs no step.
  switch (rem) {
    case 3:
      hash += Get16(data);
      hash ^= hash << 16;
      hash ^= uint32_t(int32_t(static_cast<signed char>(data[2]))) << 18;
      hash += hash >> 11;
      break;
    case 2:
      hash += Get16(data);
      hash ^= hash << 11;
      hash += hash >> 17;
      break;
    case 1:
      hash += uint32_t(int32_t(static_cast<signed char>(data[0])));
      hash ^= hash << 10;
      hash += hash >> 1;
      break;
  }
  // Final scrambling, so that the last bytes read also affect the high bits of the id.
  hash ^= hash << 3;
  hash += hash >> 5;
  hash ^= hash << 4;
  hash += hash >> 17;
  hash ^= hash << 25;
  hash += hash >> 6;
  return hash;
}

}  // namespace

uint32_t NameId(const char* data, size_t length) {
  if (!data) return 0;
  // Only a lower-case "0x" selects the numeric form; "0X10" is hashed like any other name. "0x1F"
  // gives 31, and "0x" with no digit after it gives 0.
  if (length >= 2 && data[0] == '0' && data[1] == 'x') {
    // strtoul needs a terminated string; ids are short.
    std::string rest(data + 2, length - 2);
    // strtoul sets errno on overflow but does not reset it on success, so a stale ERANGE would
    // otherwise be taken for a clamp.
    errno = 0;
    unsigned long v = std::strtoul(rest.c_str(), nullptr, 16);
    // Both tests are needed. Where unsigned long has 64 bits, "0x123456789" parses without an
    // error and only the comparison catches it; where it has 32 bits, only ERANGE does.
    if (errno == ERANGE || v > 0xFFFFFFFFul) return 0xFFFFFFFFu;
    return uint32_t(v);
  }
  return SuperFastHash(reinterpret_cast<const uint8_t*>(data), length);
}

uint32_t NameId(const char* name) { return name ? NameId(name, std::strlen(name)) : 0; }

namespace Ids {
// These are computed during static initialisation. A static initialiser in another source file may
// run earlier and would then read 0.
const uint32_t Name = NameId("Name");
const uint32_t PlayerType = NameId("PlayerType");
const uint32_t QueryDef = NameId("QueryDef");
// Spelled with a space, so this id differs from that of "ProjectSettings" in the untyped names
// below.
const uint32_t ProjectSettings = NameId("Project Settings");
const uint32_t LoadPriority = NameId("LoadPriority");
}  // namespace Ids

// ------------------------------------------------------------------- variant

void tVariant::Release() {
  // Drops the payload but leaves muValue and miType as they were. Each assignment must therefore
  // set both after calling this, or the variant would claim a type whose payload is gone.
  mFloatMap.reset();
  mStringSet.reset();
  mSet = nullptr;
  mText.clear();
}

tVariant& tVariant::operator=(bool b) {
  Release();
  muValue = b ? 1u : 0u;
  miType = kBool;
  return *this;
}

tVariant& tVariant::operator=(int32_t i) {
  Release();
  muValue = uint32_t(i);
  miType = kInt;
  return *this;
}

tVariant& tVariant::operator=(float f) {
  Release();
  // Copies the bits instead of converting the number, so 1.0f is held as 0x3F800000. GetFloat
  // reverses this, while GetInt and GetValue return the raw pattern.
  std::memcpy(&muValue, &f, sizeof f);
  miType = kFloat;
  return *this;
}

tVariant& tVariant::operator=(const char* s) {
  // The text is copied before Release because s may point into this variant's own mText, as in v =
  // v.GetString().c_str(). Releasing first would clear the source.
  cString text(s ? s : "");
  Release();
  mText = std::move(text);
  // The id is computed once here, which lets GetValue and comparison with integers work without
  // hashing again.
  muValue = NameId(mText);
  miType = kString;
  return *this;
}

tVariant& tVariant::operator=(const cString& s) {
  cString text(s);
  Release();
  mText = std::move(text);
  muValue = NameId(mText);
  miType = kString;
  return *this;
}

tVariant& tVariant::operator=(cPropertySet* set) {
  Release();
  // The pointer is borrowed, so the set must outlive its use through this variant.
  mSet = set;
  muValue = 0;
  miType = kPropertySet;
  return *this;
}

tVariant& tVariant::operator=(const cSharedPtr<tFloatMap>& map) {
  // Takes its own share before Release, so the old contents can go without ending the life of the
  // map being assigned, even if it is the same one.
  cSharedPtr<tFloatMap> keep(map);
  Release();
  mFloatMap = std::move(keep);
  muValue = 0;
  miType = kCollection;
  return *this;
}

tVariant& tVariant::operator=(const cSharedPtr<cStringSet>& set) {
  cSharedPtr<cStringSet> keep(set);
  Release();
  mStringSet = std::move(keep);
  muValue = 0;
  miType = kCollection;
  return *this;
}

float tVariant::GetFloat() const {
  float f;
  std::memcpy(&f, &muValue, sizeof f);
  return f;
}

cSharedPtr<tFloatMap> tVariant::GetFloatMap() const {
  return miType == kCollection ? mFloatMap : nullptr;
}

cSharedPtr<cStringSet> tVariant::GetStringSet() const {
  // Float maps and string sets share one type code. Since Release clears both pointers, asking a
  // variant that holds a float map for its string set gives null.
  return miType == kCollection ? mStringSet : nullptr;
}

// bool = bool by the lowest byte; int = int or string by the value; raw = raw;
// float = float by float comparison; string = string by text, = int by value;
// everything else is unequal.
bool tVariant::operator==(const tVariant& o) const {
  switch (miType) {
    case kBool:
      return o.miType == kBool && (muValue & 0xFF) == (o.muValue & 0xFF);
    case kInt:
      return (o.miType == kInt || o.miType == kString) && muValue == o.muValue;
    case kRaw:
      return o.miType == kRaw && muValue == o.muValue;
    case kFloat:
      // Comparing as floats makes 0.0 equal to -0.0 and NaN unequal to itself, which comparing the
      // bits would not.
      return o.miType == kFloat && GetFloat() == o.GetFloat();
    case kString:
      // Text decides here, not the id: "0x10" and "0x010" both have id 16 but are different
      // strings.
      if (o.miType == kString) return mText == o.mText;
      return o.miType == kInt && muValue == o.muValue;
    default:
      // Empty values, set pointers and collections end here and are unequal even to themselves, so
      // this operator cannot be used to test for emptiness; IsEmpty does that.
      return false;
  }
}

// -------------------------------------------------------------- property set

void cPropertySet::Set(const char* name, const tVariant& value) { Set(NameId(name), value); }

// emplace leaves an existing entry alone, so the first value wins. Use operator[] to overwrite.
void cPropertySet::Set(uint32_t id, const tVariant& value) { mProperties.emplace(id, value); }

const tVariant& cPropertySet::Find(uint32_t id) const {
  // One constant shared by all failed lookups. Returning it by reference avoids adding an entry to
  // the set, and its value of 0 gives callers such as AddPropertySet a defined result for a
  // missing property.
  static const tVariant kEmptyValue;
  auto it = mProperties.find(id);
  return it == mProperties.end() ? kEmptyValue : it->second;
}

// The default applies only when the id is absent. A value of another type is not converted, and an
// entry that exists but is empty gives 0, not the default. GetBool and GetFloat follow the same
// rule.
int32_t cPropertySet::GetInt(uint32_t id, int32_t def) const {
  auto it = mProperties.find(id);
  return it == mProperties.end() ? def : it->second.GetInt();
}

bool cPropertySet::GetBool(uint32_t id, bool def) const {
  auto it = mProperties.find(id);
  return it == mProperties.end() ? def : it->second.GetBool();
}

float cPropertySet::GetFloat(uint32_t id, float def) const {
  auto it = mProperties.find(id);
  return it == mProperties.end() ? def : it->second.GetFloat();
}

// ------------------------------------------------------------- name registry

namespace {

// A function-local static is built on first use, so names can be registered from static
// initialisers in other files whatever order they run in. TypeTable works the same way.
std::map<uint32_t, cString>& Registry() {
  static std::map<uint32_t, cString> registry;
  return registry;
}

std::map<uint32_t, int32_t>& TypeTable() {
  static std::map<uint32_t, int32_t> table;
  return table;
}

}  // namespace

uint32_t cUnhasher::Register(const char* name, uint32_t id) {
  const char* n = name ? name : "";
  auto& reg = Registry();
  auto it = reg.find(id);
  // The first name registered for an id stays. Repeating it is silent, which allows the property
  // table to be built more than once.
  if (it == reg.end()) {
    reg.emplace(id, cString(n));
  } else if (it->second != n) {
    ShowMessage("Multiply-defined symbol\n");
  }
  return id;
}

uint32_t cUnhasher::RegisterName(const char* name) { return Register(name, NameId(name)); }

// The reference points into the registry for a known id, so it must not be kept across Clear.
const cString& cUnhasher::Lookup(uint32_t id) {
  static const cString kNone;
  auto& reg = Registry();
  auto it = reg.find(id);
  return it == reg.end() ? kNone : it->second;
}

bool cUnhasher::Contains(uint32_t id) { return Registry().count(id) != 0; }

void cUnhasher::Clear() { Registry().clear(); }

size_t cUnhasher::Size() { return Registry().size(); }

// ------------------------------------------------------------ property table

namespace {

// The array a name stands in decides its type. A name should be in one typed array only, since
// Enter overwrites and the last array entered would win.
const char* const kFloatNames[] = {
    "Mute", "Tempo", "Volume", "Pan", "Pitch", "Attack", "Decay", "Sustain", "Release",
    "SendLevel0", "SendLevel1", "SendLevel2", "SendLevel3", "SendLevel4", "SendLevel5",
    "SendLevel6", "SendLevel7", "SendLevel8", "SendLevel9", "PitchVaryMin", "PitchVaryMax",
    "VolumeVaryMin", "VolumeVaryMax", "PanVaryMin", "PanVaryMax", "FloatArgument",
    "FloatDefault", "Quality", "FloatMinimum", "FloatMaximum", "FloatTransformMinimum",
    "FloatTransformMaximum",
};

const char* const kIntNames[] = {
    "LoadPriority", "Steps", "MinimumUnsigned", "MaximumUnsigned", "Type",
    "DisplayStartPosition", "DisplayEndPosition", "MasterModeSyncNumerator",
    "SourceModeSyncNumerator", "MasterModeFadeTime", "SourceModeFadeTime", "SyncNumerator",
    "BeatsPerBar", "BeatsPerBarDenominator", "Index", "Width", "Height", "Offset", "Length",
    "TimeLineStartPosition", "TimeLineEndPosition", "CurrentClip", "ResourceStartPosition",
    "ResourceEndPosition", "ResourceLoopStartPosition", "ResourceLoopEndPosition",
    "TimeLineLoopStartPosition", "TimeLineLoopEndPosition", "FadeLength", "GridResolution",
    "TimeUnitsType", "Priority", "IntervalMin", "IntervalMax", "RepeatsMin", "RepeatsMax",
    "MidiChannel", "Id", "ProgramNumber", "NumPrograms", "NumParameters", "NumInputs",
    "NumOutputs", "EffectsReturnNumber", "RowNumber", "Color",
};

const char* const kBoolNames[] = {
    "Live", "Expanded", "ArrangementDetailsExpanded", "TreeNodeExpanded",
    "MasterModeSyncOverride", "SourceModeSyncOverride", "MasterModeSyncEnabled",
    "SourceModeSyncEnabled", "SyncEnabled", "HideRepeatsParameters", "TempoEnabled",
    "ResourceLoopEnabled", "TimeLineLoopEnabled", "Stream", "Preload", "Solo", "Enabled",
    "Immediate", "MutualExclusionEnabled", "Expand", "Infinite", "Random", "RandomInterval",
    "RandomRepeats", "DontKillChildren",
};

const char* const kStringNames[] = {
    "Master", "MasterEnable", "SyncSource", "SyncSlave", "SyncSourceMode",
    "MasterModeSyncDenominator", "MasterModeSyncSource", "MasterModeSyncSourceMode",
    "MasterModeSyncSlave", "MasterModeSyncSlaveMode", "SourceModeSyncDenominator",
    "SourceModeSyncSlave", "SourceModeSyncSource", "SourceModeSyncSlaveMode",
    "SourceModeSyncSourceMode", "SyncSlaveMode", "SyncDenominator", "Caption", "Name", "Parent",
    "SourceUrl", "Url", "EffectName", "VendorString", "ProductString", "ProgramName",
    "VstPluginName", "ParameterName", "ParameterLabel", "ParameterDisplay", "OutputBus",
    "OutputBusMixerChannel", "Parameter", "Argument", "InsertBus", "ControllerId",
    "ControllerTarget", "AutomationTarget", "AutomationController", "AutomationObject",
    "Override", "This", "CurrentSyncSource", "PendingSyncSource", "Follow", "Precede",
    "PlayInUnison", "RoundTrip", "Fade", "Stop", "Play", "Kill", "Start", "Cancel", "DoNothing",
    "DoNothingOnce", "Samples", "Beats", "Measures", "Markers", "Milliseconds", "Seconds",
    "LoopPoints", "UserDefined", "PlayerType", "ChildName", "Exemplar", "Resource",
    "ResourceName", "SampleResource", "MidiResource", "ArrangementResource", "SampleClip",
    "MidiClip", "ArrangementClip", "VstEffectPlugin", "VstInstrumentPlugin", "VstProgram", "Bus",
    "WaveMixer", "EditList", "Track", "TrackPlayer", "QueryDef", "Arrangement",
    "ArrangementPlayer", "Session", "SessionPlayer",
};

// These names are registered so that Lookup can return their text, but they get no entry in the
// type table.
const char* const kUntypedNames[] = {
    "AutomationPoints", "VstParameterList", "ProjectSettings", "MixerChannel", "SoundClip",
    "CurrentImportTags", "QueryStringList", "QueryStopStringList", "SoundList", "ParameterList",
    "ArgumentList", "AutomationObjectList", "InsertEffects", "Automation", "TagList", "Event",
    "Event Track", "Event Mixer", "New Arrangement", "AutomationClip", "AttackRelease",
    "Envelope", "MutualExclusion", "LoopBox", "MidiLoopBox", "Transform", "Mixer", "Repeater",
    "Randomizer", "RandomSelector", "Submix", "Submix Bus",
};

template <size_t N>
void Enter(const char* const (&names)[N], int32_t type) {
  for (const char* name : names) {
    uint32_t id = cUnhasher::RegisterName(name);
    // Type 0 is not stored. Otherwise IsTypedProperty, which only tests for presence, would report
    // the untyped names as typed.
    if (type) TypeTable()[id] = type;
  }
}

}  // namespace

void BuildPropertyTable() {
  // Only the type table is emptied. Names already in the registry remain, including those from
  // other sources, and registering the same ones again changes nothing.
  TypeTable().clear();
  Enter(kFloatNames, tVariant::kFloat);
  Enter(kIntNames, tVariant::kInt);
  Enter(kBoolNames, tVariant::kBool);
  Enter(kStringNames, tVariant::kString);
  Enter(kUntypedNames, 0);
}

bool IsTypedProperty(uint32_t id) { return TypeTable().count(id) != 0; }

int32_t GetPropertyType(uint32_t id) {
  auto it = TypeTable().find(id);
  return it == TypeTable().end() ? 0 : it->second;
}

void ClearPropertyTable() { TypeTable().clear(); }

size_t PropertyTableSize() { return TypeTable().size(); }

bool IsMixerProperty(uint32_t id) {
  // Built once, on the first call; the language guarantees that concurrent first calls do not
  // build it twice.
  static const std::set<uint32_t> ids = [] {
    std::set<uint32_t> s;
    for (const char* n : {"Mute", "Volume", "Pan", "Pitch", "SendLevel0", "SendLevel1",
                          "SendLevel2", "SendLevel3", "SendLevel4", "SendLevel5", "SendLevel6",
                          "SendLevel7", "SendLevel8", "SendLevel9"})
      s.insert(NameId(n));
    return s;
  }();
  return ids.count(id) != 0;
}

// ---------------------------------------------------------- default settings

void FillDefaultPropertySet(cPropertySet& set) {
  // Assigns through operator[], so values already in the set under these ids are replaced while
  // other entries stay. The names are hashed but not registered, so Lookup cannot return
  // "CurrentArrangement", for example, on account of this call.
  auto put = [&set](std::initializer_list<const char*> names, const tVariant& v) {
    for (const char* n : names) set[NameId(n)] = v;
  };
  put({"Expanded", "Enabled", "Live"}, tVariant(false));
  put({"Volume"}, tVariant(1.0f));
  put({"Pan"}, tVariant(0.5f));
  put({"Pitch"}, tVariant(0.0f));
  // Stored as bool although the type table lists "Mute" as float, so read the default with
  // GetBool. "Override" below is likewise a bool here but a string in the table.
  put({"Mute", "Solo"}, tVariant(false));
  put({"SendLevel0", "SendLevel1", "SendLevel2", "SendLevel3", "SendLevel4", "SendLevel5",
       "SendLevel6", "SendLevel7", "SendLevel8", "SendLevel9"},
      tVariant(1.0f));
  put({"FloatMinimum", "FloatTransformMinimum"}, tVariant(0.0f));
  put({"FloatMaximum", "FloatTransformMaximum", "FloatArgument", "FloatDefault"},
      tVariant(1.0f));
  // Holds the id of the bus name as an integer, without its text. It still compares equal to a
  // string variant "Master Bus", because integers and strings are matched by value.
  put({"OutputBusMixerChannel"}, tVariant(int32_t(NameId("Master Bus"))));
  put({"Attack", "Decay", "Sustain", "Release"}, tVariant(0.0f));
  put({"IntervalMin"}, tVariant(int32_t(0)));
  put({"IntervalMax"}, tVariant(int32_t(1000)));
  put({"RepeatsMin", "RepeatsMax"}, tVariant(int32_t(1)));
  put({"MidiChannel"}, tVariant(int32_t(0)));
  put({"PitchVaryMin", "PitchVaryMax"}, tVariant(0.0f));
  put({"VolumeVaryMin", "VolumeVaryMax"}, tVariant(1.0f));
  put({"PanVaryMin", "PanVaryMax"}, tVariant(0.5f));
  put({"Steps", "Color"}, tVariant(int32_t(9542595)));
  put({"TimeUnitsType"}, tVariant(int32_t(0)));
  put({"Tempo"}, tVariant(120.0f));
  put({"TempoEnabled"}, tVariant(false));
  put({"BeatsPerBar", "BeatsPerBarDenominator"}, tVariant(int32_t(4)));
  put({"TimeLineStartPosition", "ResourceStartPosition"}, tVariant(int32_t(0)));
  put({"TimeLineEndPosition", "ResourceEndPosition"}, tVariant(int32_t(5292000)));
  put({"TimeLineLoopStartPosition", "ResourceLoopStartPosition"}, tVariant(int32_t(0)));
  // Kept as 0xFFFFFFFF in the value field: GetInt returns -1, but GetValue returns 4294967295.
  put({"TimeLineLoopEndPosition", "ResourceLoopEndPosition"}, tVariant(int32_t(-1)));
  put({"TimeLineLoopEnabled", "ResourceLoopEnabled", "MutualExclusionEnabled", "Stream",
       "Preload", "Override"},
      tVariant(false));
  put({"MasterModeSyncOverride", "SourceModeSyncOverride"}, tVariant(false));
  put({"MasterModeSyncEnabled", "SourceModeSyncEnabled"}, tVariant(true));
  put({"MasterModeSyncNumerator", "SourceModeSyncNumerator"}, tVariant(int32_t(1)));
  put({"MasterModeSyncDenominator", "SourceModeSyncDenominator"}, tVariant("Measures"));
  put({"MasterModeSyncSlave", "SourceModeSyncSlave"}, tVariant("None"));
  put({"MasterModeSyncSlaveMode", "SourceModeSyncSlaveMode"}, tVariant("Stop"));
  put({"MasterModeSyncSource", "SourceModeSyncSource"}, tVariant("CurrentArrangement"));
  put({"MasterModeSyncSourceMode", "SourceModeSyncSourceMode"}, tVariant("Stop"));
  put({"Immediate", "Infinite", "Random", "RandomInterval", "RandomRepeats"}, tVariant(false));
}

}  // namespace Torv
