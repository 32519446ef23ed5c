#pragma once
// GLevel: one level of play. It owns the level's field objects in three name-indexed
// registries (simple objects, containers, personages), its script, its orders manager,
// statistics and animation object, and ticks on its timer. The rules of loading, of the
// clock, of input and of results build on this.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/base/random.h"
#include "core/base/str.h"
#include "core/script/script.h"
#include "src/game/gameobject.h"

class GGameObjectTimer;
class GLevelStatsBase;
class GLevelVisual;
class GObjectVisitor;
class GOrdersManagerBase;
class GTutorialFilterBase;
class GVObject;

// The level's container of field objects: a list in registration order, an index by name
// and the cursors of the walks running over it. Removal of any entry during a walk keeps
// the walk right: the visited entry's removal moves the walk on to the following entry.
class GLevelObjectRegistry {
 public:
  GLevelObjectRegistry() = default;
  GLevelObjectRegistry(const GLevelObjectRegistry&) = delete;
  GLevelObjectRegistry& operator=(const GLevelObjectRegistry&) = delete;

  // Appends; false (nothing changed) for a null object or a name already indexed.
  bool Add(GGameObject* object);
  GGameObject* Find(const str& name) const;
  bool Contains(const GGameObject* object) const;
  // Takes the entry out of the list and the index; false when it is not there.
  bool Remove(GGameObject* object);
  bool RemoveByName(const str& name);
  // Visits the entries in list order until a visit returns true (then true).
  template <class Visit>
  bool Walk(Visit visit);
  const std::vector<GGameObject*>& Entries() const { return mList; }
  size_t Size() const { return mList.size(); }
  void Clear();

 private:
  struct Cursor {
    size_t pos = 0;
    bool visitedRemoved = false;
  };
  std::vector<GGameObject*> mList;
  std::map<str, GGameObject*> mIndex;
  std::vector<Cursor*> mCursors;
};

template <class Visit>
bool GLevelObjectRegistry::Walk(Visit visit) {
  Cursor cursor;
  mCursors.push_back(&cursor);
  bool stopped = false;
  while (cursor.pos < mList.size()) {
    cursor.visitedRemoved = false;
    if (visit(mList[cursor.pos])) {
      stopped = true;
      break;
    }
    if (!cursor.visitedRemoved) ++cursor.pos;
  }
  for (size_t i = 0; i < mCursors.size(); ++i) {
    if (mCursors[i] == &cursor) {
      mCursors.erase(mCursors.begin() + static_cast<long>(i));
      break;
    }
  }
  return stopped;
}

class GLevel : public GBaseTimerObj {
 public:
  // Special objects that field objects set and the level forgets when they go.
  enum SpecialSlot { kSlotStoreHouse = 0, kSlotHeapPot, kSlotChurn, kSlotGroundPot, kSlotRefrigerator, kSlotCount };

  GLevel();
  ~GLevel() override;
  GLevel(const GLevel&) = delete;
  GLevel& operator=(const GLevel&) = delete;

  // Reading a level from its tables, installed by the level loader.
  using LoadHook = std::function<bool(GLevel& level, const str& scriptFile, int levelNumber, bool flag)>;
  static void SetLoadHook(LoadHook hook);
  // Game mode 1 while loading, 2 when the hook succeeded.
  bool Load(const str& scriptFile, int levelNumber, bool flag);
  void OnLoaded() {}

  // The clock: a repeating timer on the level screen's task list (none for a period of 0 or
  // less, or without a task list); every tick the trigger function gets the tick count.
  bool StartTimer(int periodMs);
  GGameObjectTimer* GetTimer() const { return mTimer; }
  bool Tick() override;
  void OnTimerDestroyed(GGameObjectTimer* timer) override;
  void SetTrigger(const str& functionName, int periodMs) {
    mTriggerFunction = functionName;
    mTickPeriod = periodMs;
  }
  int GetTickCount() const { return mTickCount; }
  int GetTickPeriod() const { return mTickPeriod; }
  void SetPaused(bool paused) { mPaused = paused; }
  bool IsPaused() const { return mPaused; }
  int GetGameMode() const { return mGameMode; }
  void SetGameMode(int mode) { mGameMode = mode; }
  int GetLevelNumber() const { return mLevelNumber; }
  const str& GetScriptFile() const { return mScriptFile; }
  TScript& GetScript() { return mScript; }

  // The level's parts (owned).
  void SetOrdersManager(std::unique_ptr<GOrdersManagerBase> orders);
  GOrdersManagerBase* GetOrdersManager() const { return mOrders.get(); }
  void SetStats(std::unique_ptr<GLevelStatsBase> stats);
  GLevelStatsBase* GetStats() const { return mStats.get(); }
  void SetLevelVisual(std::unique_ptr<GLevelVisual> visual);
  GLevelVisual* GetLevelVisual() const { return mLevelVisual.get(); }
  str GetResultText() const;
  // The level script's "GetScore"(name).
  int GetProductScore(const str& name);

  // Registries. The level takes the object in every case: one of no registry class, or with
  // a name its registry already holds, is refused with a log line and deleted (false).
  bool RegisterObject(GGameObject* object);
  bool FindObject(const str& name, GGameObject** object) const;
  bool FindContainer(const str& name, GGameObject** object) const;
  bool FindPersonage(const str& name, GGameObject** object) const;
  bool FindAnyObject(const str& name, GGameObject** object) const;
  bool FindObjectByBaseType(const str& baseType, GGameObject** object) const;
  bool FindPlacedObjectByBaseType(const str& baseType, GGameObject** object) const;
  const GLevelObjectRegistry& SimpleObjects() const { return mSimpleObjects; }
  const GLevelObjectRegistry& Containers() const { return mContainers; }
  const GLevelObjectRegistry& Personages() const { return mPersonages; }

  // Simple objects, containers, personages; stops at the first visit that returns true.
  bool VisitObjects(GObjectVisitor& visitor);
  // One operation on every object, then the deferred deletions.
  void ForEachObject(void (GGameObject::*operation)());
  // An object that must go during a walk asks for this instead of deleting itself.
  void DeferDeletion(GGameObject* object);

  void SetPersonageValue(const str& name, int value);
  bool DeleteObject(GGameObject* object);
  bool DeleteContainer(GGameObject* object);
  bool DeletePersonage(GGameObject* object);
  bool RemoveObject(GGameObject* object, bool tellPlanners);
  bool RemoveContainer(GGameObject* object, bool tellPlanners);
  bool RemoveAndDeleteObject(GGameObject* object);
  bool DestroyContainer(GGameObject* object);
  bool DestroyPersonage(GGameObject* object);
  void OnObjectRemoved(GGameObject* object);
  GGameObject* GetHoveredObject() const { return mHovered; }
  void SetHoveredObject(GGameObject* object) { mHovered = object; }

  void SetSpecialObject(SpecialSlot slot, GGameObject* object);
  GGameObject* GetSpecialObject(SpecialSlot slot) const;
  GGameObject* GetGroundPotObject() const { return GetSpecialObject(kSlotGroundPot); }
  void SetStoreHouseName(const str& name) { mStoreHouseName = name; }
  // Looked up once by name among the simple objects; null when there is no such storehouse.
  GGameObject* GetStoreHouse();

  // Random numbers from the level's own generator.
  void SeedRandom(uint32_t seed) { mRandom.Seed(seed); }
  int RandomInt(int lo, int hi);
  void SetLifeCycleTimeSpread(int spread) { mLifeCycleTimeSpread = spread; }
  int RandomLifeCycleSpread();
  // An evenly spread random test: the passes stay within one of the expected number.
  bool PassesChance(const str& name, int probability, int scale);
  float GetLifeCycleTimeFactor(const str& state) const;
  void SetLifeCycleTimeFactor(const str& state, float factor) { mTimeFactors[state] = factor; }
  int GetSeasonOfLevel(int levelNumber) const;

  void ReleaseObjects();
  bool IsTimerDetached() const { return mTimerDetached; }
  void NotifyChurns(bool milkAvailable);
  void FindObjectsInLifeCycleState(const str& state, std::vector<GGameObject*>* out) const;
  // Appends the ready personages the filter keeps (not yet listed); two or more appended:
  // the list is sorted by distance from the object, nearest first.
  void CollectPersonagesByDistance(std::vector<GGameObject*>* list, GGameObject* object,
                                   const std::function<bool(GGameObject*)>& exclude) const;
  void SetGroundForPersonages(int value);
  void RebuildNavigationGrid();

  bool HasSeedType(const str& name) const { return mSeedTypes.count(name) != 0; }
  void AddSeedType(const str& name) { mSeedTypes.insert(name); }
  void AddAcceleratedName(const str& name) { mAcceleratedNames.insert(name); }
  bool IsAcceleratedName(const str& name) const { return mAcceleratedNames.count(name) != 0; }
  // Appends the object (once), or with remove takes it out.
  void TrackSeedObject(GGameObject* object, bool remove);
  const std::vector<GGameObject*>& GetSeedSacs() const { return mSeedSacs; }

  // Tutorial switches.
  void SetTutorialBlock(bool block, const std::vector<GTutorialFilterBase*>* filters);
  void SetLifeCyclesBlocked(bool block, const std::vector<str>* names);
  bool IsTutorialBlocked() const { return mTutorialBlocked; }
  const std::set<str>& GetTutorialExceptions() const { return mTutorialExceptions; }
  // Tutorial arrows, kept (and owned) by id; the maker the level screen installs makes one
  // on first use (null: no arrow).
  using ArrowMaker = std::function<GVObject*(int arrowId)>;
  static void SetArrowMaker(ArrowMaker maker);
  GVObject* GetArrowVisual(int arrowId);
  // Every kept arrow invisible, in the state "hide_arrow".
  void HideArrows();

 private:
  bool Unregister(GLevelObjectRegistry& registry, GGameObject* object, bool clearSpecial);
  void ForgetSpecial(GGameObject* object);

  GLevelObjectRegistry mSimpleObjects;
  GLevelObjectRegistry mContainers;
  GLevelObjectRegistry mPersonages;
  std::vector<std::pair<str, int>> mPendingPersonageValues;
  GGameObjectTimer* mTimer = nullptr;
  TScript mScript;
  int mLevelNumber = 0;
  str mScriptFile;
  bool mTimerDetached = false;
  int mTickCount = 0;
  int mTickPeriod = 0;
  str mTriggerFunction;
  bool mPaused = false;
  int mGameMode = 0;
  std::unique_ptr<GLevelStatsBase> mStats;
  std::unique_ptr<GOrdersManagerBase> mOrders;
  std::unique_ptr<GLevelVisual> mLevelVisual;
  GGameObject* mHovered = nullptr;
  std::map<str, float> mTimeFactors;
  str mStoreHouseName = "storehouse_1";
  bool mStoreHouseLooked = false;
  TRandom mRandom;
  int mLifeCycleTimeSpread = 0;
  std::map<str, std::pair<int, int>> mChances;  // passes, tries
  GGameObject* mSpecial[kSlotCount] = {};
  std::set<str> mAcceleratedNames;
  std::vector<GGameObject*> mSeedSacs;
  std::set<str> mSeedTypes;
  bool mTutorialBlocked = false;
  std::set<str> mTutorialExceptions;
  std::vector<GGameObject*> mDeferredDeletions;
  std::map<int, std::unique_ptr<GVObject>> mArrows;
};
