/*
 * Keeps one process-wide map from player type ids to creator functions and builds patch objects
 * through it. The built-in names are turned into ids by NameId when the map is first used;
 * registration, removal and reset then edit the same map that creation searches. An entry with a
 * creator gives an object, one without gives only its stored result code. The map has no lock of
 * its own, so changes to it must not overlap with other calls.
 */
#include "audio/patch_factory.h"

#include <map>
#include <new>

#include "audio/arrangement.h"
#include "audio/clip_nodes.h"
#include "audio/loop_box.h"
#include "audio/mixer_nodes.h"
#include "audio/property_set.h"
#include "audio/random_nodes.h"
#include "audio/repeater.h"
#include "audio/track_player.h"
#include "audio/vst_program.h"

namespace Torv {

namespace {

struct tPatchType {
  const char* mName;  // a name, or "0x" and the id
  tPatchCreator mCreate;
  // Returned only when mCreate is null; a type with a creator answers kOk itself.
  int32_t miResult;
};

// The player types the factory knows. Node classes add their line here, e.g.
//   {"Mixer", &CreatePatchOf<cMixer>, kOk},
const tPatchType kPatchTypes[] = {
    {"Mixer", &CreatePatchOf<cMixer>, kOk},
    {"MixerChannel", &CreatePatchOf<cMixerChannel>, kOk},
    {"Bus", &CreatePatchOf<cBus>, kOk},
    {"Repeater", &CreatePatchOf<cRepeater>, kOk},
    {"LoopBox", &CreatePatchOf<cLoopBox>, kOk},
    {"Randomizer", &CreatePatchOf<cRandomizer>, kOk},
    {"RandomSelector", &CreatePatchOf<cRandomSelector>, kOk},
    {"MutualExclusion", &CreatePatchOf<cMutualExclusion>, kOk},
    {"TrackPlayer", &CreatePatchOf<cTrackPlayer>, kOk},
    {"Arrangement", &CreatePatchOf<cArrangement>, kOk},
    {"ArrangementClip", &CreatePatchOf<cClipPlayer>, kOk},
    {"Envelope", &CreatePatchOf<cEnvelope>, kOk},
    {"AutomationClip", &CreatePatchOf<cAutomationClip>, kOk},
    {"Parameter", &CreatePatchOf<cEventParameter>, kOk},
    {"VstProgram", &CreatePatchOf<cVstProgram>, kOk},
    {"VstInstrumentPlugin", &CreatePatchOf<cVstProgram>, kOk},
    {"VstEffectPlugin", &CreatePatchOf<cVstProgram>, kOk},
    {"EditList", nullptr, kOk},
    {"SampleResource", nullptr, kNotSupported},
    {"MidiResource", nullptr, kNotSupported},
    // A resource type known only by its id.
    {"0xBDFB42E6", nullptr, kNotSupported},
};

struct tEntry {
  tPatchCreator mCreate;
  int32_t miResult;
};

// Built on first use and never deleted, so it can still be used while other statics are destroyed.
std::map<uint32_t, tEntry>& Table() {
  static std::map<uint32_t, tEntry>* table = [] {
    auto* t = new std::map<uint32_t, tEntry>;
    for (const tPatchType& type : kPatchTypes) (*t)[NameId(type.mName)] = {type.mCreate, type.miResult};
    return t;
  }();
  return *table;
}

}  // namespace

int32_t CreatePatchObject(uint32_t playerType, cIPatchHolder** patch) {
  // Cleared first, so every path that makes no object leaves null behind.
  if (patch) *patch = nullptr;
  auto it = Table().find(playerType);
  if (it == Table().end()) return kPlayerTypeNotHandled;
  // kOk does not promise an object: "EditList" has no creator and returns kOk with *patch null.
  if (!it->second.mCreate) return it->second.miResult;
  cIPatchHolder* object = it->second.mCreate();
  // Without a place to put it, the object is deleted again and the call only tells whether the
  // type can be created.
  if (patch)
    *patch = object;
  else
    delete object;
  return kOk;
}

void RegisterPatchType(uint32_t playerType, tPatchCreator create, int32_t result) {
  // Replaces an existing entry; `result` counts only when `create` is null.
  Table()[playerType] = {create, create ? kOk : result};
}

void RegisterPatchType(const char* playerType, tPatchCreator create, int32_t result) {
  RegisterPatchType(NameId(playerType), create, result);
}

void UnregisterPatchType(uint32_t playerType) { Table().erase(playerType); }

void ResetPatchTypes() {
  Table().clear();
  for (const tPatchType& type : kPatchTypes)
    Table()[NameId(type.mName)] = {type.mCreate, type.miResult};
}

// Also true for types that have an entry but no creator.
bool IsKnownPatchType(uint32_t playerType) { return Table().count(playerType) != 0; }

}  // namespace Torv
