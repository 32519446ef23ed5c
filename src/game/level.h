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
#include "src/game/gamemode.h"
#include "src/game/gameobject.h"

class GGameObjectTimer;
class GLevelAccessories;
class GLevelStats;
class GLevelStatsBase;
class GLevelVisual;
class GObjectVisitor;
class GOrdersManagerBase;
class GTutorialFilterBase;
class GVObject;
class TLuaTable;
struct GObjectUpgrade;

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

  // A loader in place of the level tables' (tests, tools); null restores the tables' loader.
  using LoadHook = std::function<bool(GLevel& level, const str& scriptFile, int levelNumber, bool flag)>;
  static void SetLoadHook(LoadHook hook);
  // Game mode 1 while loading, 2 when the loader succeeded (the flag: an editor load).
  bool Load(const str& scriptFile, int levelNumber, bool flag);

  // --- Loading from the level tables.
  bool LoadFromTables(const str& scriptFile, int levelNumber, bool editor);
  // New wrappers (the caller deletes them) of LevelData.objects_data, Base_types.object_types
  // and LevelData.types; null when absent.
  void GetLevelDataTables(TLuaTable** objectsData, TLuaTable** objectTypes, TLuaTable** types);
  GGameObject* AddObjectFromTable(const str& name, const str& baseType, TLuaTable* classTable, TLuaTable* entry,
                                  TLuaTable* typesEntry, TLuaTable* saved, TLuaTable* objectTypes, TLuaTable* types,
                                  bool fresh, bool stamp);
  // A run-time object of the base type, named "%s_dyn_%d" when no name is given.
  GGameObject* CreateObjectOfType(const str& baseType, TLuaTable* table, const str& name);
  GGameObject* CreateExpander(GGameObject* container, const str& baseType, int line);
  // The expanders placed on containers, by main product (held by id: an expander the level
  // deleted no longer counts).
  void IndexExpander(const str& product, GGameObject* expander);
  bool HasExpanderStock(const str& product) const;
  bool CreateSeedHeaps(GGameObject* flowerbed);
  void RestoreDynamicChildren(GGameObject* container, TLuaTable* saved);
  // At most the first 10 records of the object's "upgrade" list; true when one counts.
  static bool ReadSavedUpgrades(TLuaTable* objectTable, std::vector<GObjectUpgrade>* records, int seq);
  void LoadSaveBlock(TLuaTable* block);
  // The block of the next level in gGlobalPlayerInfo.serialization, never overwritten.
  str BuildSaveBlock();
  void SaveLevelBlock();
  // After a win: what changed since its end (the shop between levels) reaches the profile.
  // The money in hand is booked into the player's savings, the next level's block is written
  // anew with it when this win wrote that block (an older block takes only a purchase's
  // upgrades), and the profile is stored. Run after each purchase and when the player leaves
  // the result (LeaveLevelResult, "CPP_LeaveLevelResult").
  void SaveAfterFinish(bool purchase);
  void LeaveLevelResult() { SaveAfterFinish(false); }

  // Parameters read at load.
  int GetTimeLimit() const { return mTimeLimit; }
  int GetAlertMoment() const { return mAlertMoment; }
  int GetGoalTarget() const { return mGoalTarget; }
  int GetExpertTarget() const { return mExpertTarget; }
  int GetGuruTarget() const { return mGuruTarget; }
  const str& GetGuruAwardName() const { return mGuruAwardName; }
  int GetGuruAwardCount() const { return mGuruAwardCount; }
  int GetEarnProductScore() const { return mEarnProductScore; }
  int GetReadyProductScore() const { return mReadyProductScore; }
  int GetStoreHouseSellOffPrice() const { return mSellOffPrice; }
  int GetLostOrderPenalty() const { return mLostOrderPenalty; }
  int GetLifeCycleTimeSpread() const { return mLifeCycleTimeSpread; }
  const str& GetPreview() const { return mPreview; }
  const str& GetLevelVisualRef() const { return mLevelVisualRef; }
  const str& GetStoreHouseName() const { return mStoreHouseName; }
  const str& GetChurnName() const { return mChurnName; }
  const str& GetTriggerFunction() const { return mTriggerFunction; }
  struct TimedEvent {
    str name;
    int delay = 0;  // ticks
  };
  const std::vector<TimedEvent>& GetAmbientSounds() const { return mAmbientSounds; }
  const std::vector<std::vector<TimedEvent>>& GetMusicLists() const { return mMusicLists; }
  const std::map<str, str>& GetPriorityObjects() const { return mPriorityObjects; }
  // The loader's preparation of a queued object type (last: no other name is left); the
  // types prepared so far, in order.
  void PrepareObjectType(const str& baseType, bool last);
  const std::vector<str>& GetPreparedTypes() const { return mPreparedTypes; }
  bool IsSaleCornerLevel(int n) const { return mSaleCornerLevels.count(n) != 0; }
  const std::map<str, str>& GetSeedDistribution() const { return mSeedDistribution; }
  int GetDynamicCount(const str& baseType) const;
  GLevelStats* GetLevelStats() const;
  GLevelAccessories* GetAccessories() const { return mAccessories.get(); }
  // What makes the level's visual from its "xml_anim" reference (null: none).
  using VisualMaker = std::function<std::unique_ptr<GLevelVisual>(const str& reference)>;
  static void SetVisualMaker(VisualMaker maker);

  // --- The clock, the game modes and the results.
  void StartLevel();
  void SetLevelPaused(bool paused);
  void BeginFinishCountdown();
  void CheckGoals();
  void AddTimeBonus();
  void FinishLevel(int result);
  str BuildResultText();
  // The money at the end and the level's medal marks (LevelData.level.medals), for the
  // result dialog's medal: "LevelMedals = { money=%d, bronze=%d, silver=%d, gold=%d }; ".
  str BuildMedalText();
  // The money mark of a medal ("bronze", "silver", "gold") from the level table, else the fallback.
  int MedalMark(const char* name, int fallback);
  str BuildLevelAward();
  void ForceExpertWin();
  void ForceLoss();
  // The tempo counter (the orders in play) moved by delta, never below 0; the music follows.
  void ChangeMusicTempo(int delta);
  void SelectMusicTrack(int direction);
  bool IsInPlay() const { return mGameMode >= GGameMode::kRunning && mGameMode <= GGameMode::kTimeAlert; }
  bool IsPlayStarted() const { return mPlayStarted; }
  int GetFinishCountdown() const { return mFinishCountdown; }
  bool IsGoalReached() const { return mGoalReached; }
  bool IsExpertReached() const { return mExpertReached; }
  int GetTempo() const { return mTempo; }
  int GetMusicEntry() const { return mMusicEntry; }
  int GetAmbientCountdown() const { return mAmbientCountdown; }
  // Seconds since load: tick count x tick period / 1000.
  int GetElapsedSeconds() const;

  // --- Input and the play modes.
  GGameObject* HitTest(int x, int y);
  bool OnMouseDown(int x, int y);
  bool OnMouseUp(int x, int y);
  bool OnMouseMove(int x, int y);
  bool OnKeyDown(int, int) { return false; }
  bool OnChar(int) { return false; }
  void SetMoveMode(bool on, bool quiet);
  bool IsMoveModeOn() const { return mMoveModeOn; }
  void PlaceUpgradedObject(GGameObject* object, bool start, bool cancel);
  void FinishUpgradeOnSaleCorner();
  void PlaceNewObject(GGameObject* object, bool start, bool cancel);
  void SetSaleMode(bool on, bool notify);
  bool TryDropOnSaleCorner(GGameObject* object);
  bool IsSaleCornerActive() const;
  bool IsMouseInSaleCorner() const;
  void SetSaleCornerDisabled(bool disabled) { mSaleCornerDisabled = disabled; }
  void SetPositionEditing(bool on);
  bool IsPositionEditing() const { return mPositionEditing; }
  bool ShowPendingNewObjectInfo(bool quiet);
  void PresentNewObject(bool quiet);
  int NextNewObject();
  void ClearModeSelection() { mPicked = nullptr; }
  GGameObject* GetPickedObject() const { return mPicked; }
  int GetModeCopy() const { return mModeCopy; }
  const std::vector<GGameObject*>& GetNewObjects() const { return mNewObjects; }
  const std::vector<GGameObject*>& GetNewSeedSacs() const { return mNewSeedSacs; }

  // --- The level's script functions.
  int GetLevelNum() { return mLevelNumber; }
  int Required(int) { return 0; }
  int UnderEditor() { return 0; }
  int GetSeason(int levelNumber) { return GetSeasonOfLevel(levelNumber); }
  void SetCarryPot(int n);
  void CreateRandomObject(str baseType, str name, int count);
  void UpgradeOrderTable(str name, int a, int b);
  int DeleteAllPots(str name);
  void BlockLifeCycles(bool block, TLuaTable* names);
  void RaiseGroundTo(int n);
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
  GGameMode GetGameMode() const { return mGameMode; }
  void SetGameMode(GGameMode mode) { mGameMode = mode; }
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
  // The objects that stand on the field and that the player needs in view: simple objects
  // outside containers and the containers, shown; not the characters, nor the customers who
  // come and go.
  static bool StandsOnField(GGameObject* object);
  std::vector<GGameObject*> StandingObjects() const;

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
  // Every churn learns the milk count the storehouse holds.
  void NotifyChurns(int milkCount);
  // Product portions (kept once per product) and growth boosters (the last factor per name).
  void SetProductPortion(const str& product, int portion);
  int GetProductPortion(const str& product) const;
  void ApplyGrowBooster(const str& name, float factor);
  float GetGrowBooster(const str& name) const;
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
  void AddSeedSacName(const str& name) { mSeedSacNames.insert(name); }
  bool IsSeedSacName(const str& name) const { return mSeedSacNames.count(name) != 0; }
  // The seed sacs of that seed flagged out of seeds (glowing) or not; out tells the upgrades.
  void SetSeedSacAvailability(const str& seed, bool out);

  // Flowerbeds: the flowerbed that owns a seed heap (by the heap's seed kind), the number of
  // the next "heapseed_%d" heap, and the goopher home kept for a flowerbed's name.
  void SetHeapOwner(const str& key, const str& flowerbed) { mHeapOwners[key] = flowerbed; }
  bool FindHeapOwner(const str& key, str* flowerbed) const {
    auto it = mHeapOwners.find(key);
    if (it == mHeapOwners.end()) return false;
    if (flowerbed) *flowerbed = it->second;
    return true;
  }
  int NextHeapSeedNumber() { return ++mHeapSeedCounter; }
  void KeepGoopherHome(const str& flowerbed, GObjectId home) { mGoopherHomes[flowerbed] = home; }
  GObjectId GetKeptGoopherHome(const str& flowerbed) const {
    auto it = mGoopherHomes.find(flowerbed);
    return it == mGoopherHomes.end() ? 0 : it->second;
  }

  // A name kept per seed kind (the seed objects' last entry when seeds went back to a sac).
  void SetSeedKindName(const str& kind, const str& name) { mSeedKindNames[kind] = name; }
  str GetSeedKindName(const str& kind) const {
    auto it = mSeedKindNames.find(kind);
    return it == mSeedKindNames.end() ? str() : it->second;
  }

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
  // Every kept arrow shows "normal_arrow" while paused, "show_arrow" otherwise (their "_up"
  // forms for an arrow that points up).
  void SetArrowsPaused(bool paused);
  // The arrow shows one of its "_up" states.
  static bool ArrowPointsUp(const GVObject* arrow);

 private:
  bool Unregister(GLevelObjectRegistry& registry, GGameObject* object, bool clearSpecial);
  void ForgetSpecial(GGameObject* object);
  void BindScriptFunctions();
  bool ReadParameters(TLuaTable* baseLevel, TLuaTable* level, TLuaTable* typesLevel, TLuaTable* block, bool editor);
  void LoadObjects(TLuaTable* objectsData, TLuaTable* objectTypes, TLuaTable* types, TLuaTable* block,
                   TLuaTable* baseLevel);
  void LoadObjectEntry(const str& name, TLuaTable* entry, TLuaTable* objectTypes, TLuaTable* types, TLuaTable* block);
  void CreateChildren(GGameObject* parent, TLuaTable* classTable, TLuaTable* typesEntry, TLuaTable* entry,
                      TLuaTable* saved, TLuaTable* objectTypes, TLuaTable* types);
  void QueueNewObject(GGameObject* object);
  // Without seed heaps no flowerbed takes the seed sacs the level placed: they stand where
  // they were put, shown, on the grid and active (new ones wait to be introduced).
  void ShowPlacedSeedSacs();
  void StartMusic();
  void ClockStep();
  void TimeUp();
  void GiveAlertFraction();
  void ShowHint(const str& hint);
  void PlayAmbientSound();
  void RunInMainScript(const str& text);
  // Whether gGlobalPlayerInfo.serialization holds the next level's block.
  bool NextBlockExists();
  void SetMoveVisuals(bool on);
  void TellMoveMode(bool on);
  void PickForMove(GGameObject* object, const TVec2& point);
  void DropPicked();
  void OfferSale(GGameObject* object, bool withAdditional);
  GGameObject* SaleTarget(GGameObject* object);
  TVec2 Scaled(int x, int y) const;
  void StartPlacementMove(GGameObject* object);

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
  GGameMode mGameMode = GGameMode::kNotLoaded;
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
  std::set<str> mSeedSacNames;
  bool mTutorialBlocked = false;
  std::set<str> mTutorialExceptions;
  std::vector<GGameObject*> mDeferredDeletions;
  std::map<str, int> mProductPortions;
  std::map<str, float> mGrowBoosters;
  std::map<int, std::unique_ptr<GVObject>> mArrows;

  // Parameters, modes and the state of play.
  std::unique_ptr<GLevelAccessories> mAccessories;
  bool mEditorLoad = false;
  int mTimeLimit = -1;
  int mAlertMoment = 0;
  int mFinishCountdown = 0;
  int mGoalTarget = 0;
  int mExpertTarget = 0;
  int mGuruTarget = 0;
  str mGuruAwardName;
  int mGuruAwardCount = 0;
  int mModeCopy = 0;
  GGameMode mModeBeforeMove = GGameMode::kNotLoaded;
  GGameMode mModeBeforeSale = GGameMode::kNotLoaded;
  bool mPositionEditing = false;
  GGameObject* mPicked = nullptr;
  std::map<str, int> mDynamicCounts;
  str mLevelVisualRef;
  str mChurnName = "churn_1";
  int mExpanderCounter = 1;
  std::map<str, std::vector<GObjectId>> mExpanderIndex;
  bool mPlayStarted = false;
  bool mMoveModeOn = false;
  std::vector<GGameObject*> mNewObjects;
  std::vector<GGameObject*> mNewSeedSacs;
  bool mExpertReached = false;
  bool mGoalReached = false;
  // A win's share of the profile: whether it wrote the next level's block, and the money it
  // has booked into the savings so far.
  bool mWroteNextBlock = false;
  int mMoneyBooked = 0;
  std::map<str, str> mPriorityObjects;
  std::set<str> mQueuedTypes;
  std::vector<str> mPreparedTypes;
  std::set<int> mSaleCornerLevels;
  std::vector<TimedEvent> mAmbientSounds;
  int mAmbientCountdown = 0;
  std::vector<std::vector<TimedEvent>> mMusicLists;
  std::map<str, str> mSeedDistribution;
  str mPreview;
  int mTempo = 0;
  int mMusicEntry = 0;
  int mEarnProductScore = 0;
  int mSellOffPrice = 10;
  int mReadyProductScore = 20;
  int mLostOrderPenalty = 0;
  bool mSaleCornerDisabled = false;
  std::map<str, str> mHeapOwners;
  int mHeapSeedCounter = 0;
  std::map<str, GObjectId> mGoopherHomes;
  std::map<str, str> mSeedKindNames;
};
