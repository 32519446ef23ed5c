// Music sync: which arrangement clips play as the current arrangement and
// which play in unison with it, when a starting clip falls on the next sync
// point of the playing arrangement, and the property lookups the music nodes
// share. Everything runs under the library's global lock.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "audio/data/property_set.h"

namespace Torv {

class cSound;

struct tSyncEntry {
  tVariant mPatchId;     // the clip's "Name"
  tVariant mResourceId;  // the name of the arrangement it plays
  cSound* mSound = nullptr;  // not owned
};

// Five property sets searched in order (entries may be null): the clip, its
// resource, the current arrangement's clip, that clip's resource, the
// global defaults.
using tSyncChain = std::vector<cPropertySet*>;

class cSyncSystem {
 public:
  // The global mix time.
  static uint64_t GetSampleClock();
  // True when an entry of either list has the patch id, or (with
  // `resources`) the resource id.
  static bool IsInSyncLists(const tVariant& id, bool resources);
  // The patch id of the first arrangement entry, or integer 0.
  static tVariant CurrentArrangement();
  // Position 1 inserts at the front, anything else at the back.
  static int32_t AddToArrangementList(const tVariant& patchId, int32_t position);
  static int32_t RemoveFromArrangementList(const tVariant& resourceId);
  // The first value of the id in the chain (empty when none has it).
  static const tVariant& FindInChain(uint32_t id, const tSyncChain& chain);
  // Stops or fades out the arrangement and stops the unison clips at `time`.
  static int32_t StopAll(int64_t time);
  // Starts a clip player on the next sync point (time -1 is now).
  static int32_t SyncPlay(cSound* clip, int64_t time);
  static void ClearSyncLists();

  static const std::list<tSyncEntry>& ArrangementList();
  static const std::list<tSyncEntry>& UnisonList();
};

// The time a clip must start to fall on the next sync point: 0 with the
// time, 2 when the current arrangement is missing or not playing. An
// interval of 0 or an unknown unit gives now.
int32_t GetNextSyncTime(cPropertySet* clip, int64_t* time);
// The sync chain of a clip definition. 0.
int32_t BuildSyncChain(cPropertySet* clip, tSyncChain* chain);

// Property helpers across patch references.
cPropertySet* ReferencedDefinition(const tVariant& name);
// The definition named by the property, or null when absent.
cPropertySet* ReferencedDefinition(const cPropertySet* def, uint32_t id);
// The property's 32-bit value in the named patch (0 when absent).
uint32_t ReferencedProperty(const tVariant& name, uint32_t id);
// A number of any numeric type (0 for others).
double NumberOf(const tVariant& value);
// The number under the id, or the default when absent.
double FloatProperty(const cPropertySet* def, uint32_t id, double def_value);
uint32_t UintProperty(const cPropertySet* def, uint32_t id, uint32_t def_value);

// The range and loop of a timeline, as the TimeLine* properties set them.
struct tTimeLine {
  int32_t miStart = 0;
  int32_t miEnd = -1;
  int32_t miLoopStart = 0;
  int32_t miLoopEnd = -1;
  bool mbLoopEnabled = false;
  // Takes the value (when empty, the global default) if the id is a
  // TimeLine* property; false for other ids.
  bool Set(uint32_t id, const tVariant& value);
};

// Name ids the music nodes read.
namespace MusicIds {
extern const uint32_t ResourceName;
extern const uint32_t Tempo;
extern const uint32_t BeatsPerBar;
extern const uint32_t TimeLineStartPosition;
extern const uint32_t TimeLineEndPosition;
extern const uint32_t TimeLineLoopStartPosition;
extern const uint32_t TimeLineLoopEndPosition;
extern const uint32_t TimeLineLoopEnabled;
extern const uint32_t ResourceStartPosition;
extern const uint32_t ResourceEndPosition;
extern const uint32_t ResourceLoopStartPosition;
extern const uint32_t ResourceLoopEndPosition;
extern const uint32_t MasterModeFadeTime;
extern const uint32_t SourceModeFadeTime;
extern const uint32_t SourceModeSyncEnabled;
extern const uint32_t SourceModeSyncSourceMode;
extern const uint32_t MasterModeSyncSourceMode;
extern const uint32_t CurrentClip;
extern const uint32_t Volume;
}  // namespace MusicIds

}  // namespace Torv
