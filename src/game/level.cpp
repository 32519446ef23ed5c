/*
 * Runs one level: it owns the placed objects, advances them by timer ticks and answers lookups for
 * the rest of the game. Objects enter through RegisterObject, which sorts them by kind into one of
 * three registries, and leave through the Delete, Remove and Destroy methods, which first clear
 * the pointers the level keeps to them. Walks go through registry cursors, so objects may be
 * removed in mid-walk. Timer, planner, scenes, navigation grid and game window are reached through
 * GLogicalMediator, and those that may be absent are tested for null before use.
 */
#include "src/game/level.h"

#include <algorithm>
#include <cstdint>

#include "core/base/debuglog.h"
#include "core/base/numeric.h"
#include "core/script/luabind.h"
#include "platform/platform.h"
#include "src/game/corehost.h"
#include "src/game/gamedata.h"
#include "src/game/gamelog.h"
#include "src/game/levelparts.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/game/objecttimer.h"
#include "src/game/objectvisitor.h"
#include "src/game/scriptcall.h"
#include "src/gv/gvobject.h"
#include "src/gv/statenames.h"

// --- GLevelObjectRegistry

bool GLevelObjectRegistry::Add(GGameObject* object) {
  // The list keeps the order of adding and the index gives the lookup by name; both must hold the
  // same objects, so a name already taken is refused before either changes.
  if (!object || mIndex.count(object->GetName())) return false;
  mList.push_back(object);
  mIndex[object->GetName()] = object;
  return true;
}

GGameObject* GLevelObjectRegistry::Find(const str& name) const {
  auto it = mIndex.find(name);
  return it == mIndex.end() ? nullptr : it->second;
}

bool GLevelObjectRegistry::Contains(const GGameObject* object) const {
  return object && std::find(mList.begin(), mList.end(), object) != mList.end();
}

bool GLevelObjectRegistry::Remove(GGameObject* object) {
  auto it = std::find(mList.begin(), mList.end(), object);
  if (!object || it == mList.end()) return false;
  size_t at = static_cast<size_t>(it - mList.begin());
  mList.erase(it);
  auto named = mIndex.find(object->GetName());
  // The name's entry goes only if it leads to this very object, so another object under the same
  // name stays findable.
  if (named != mIndex.end() && named->second == object) mIndex.erase(named);
  // Keeps running walks in step with the shortened list. With a cursor at 3, removing index 1
  // moves its object to 2, so the cursor follows. Removing index 3 itself slides the next object
  // into that place, and the flag tells the walk so, since stepping on would skip it.
  for (Cursor* cursor : mCursors) {
    if (at < cursor->pos) {
      --cursor->pos;
    } else if (at == cursor->pos) {
      cursor->visitedRemoved = true;
    }
  }
  return true;
}

bool GLevelObjectRegistry::RemoveByName(const str& name) { return Remove(Find(name)); }

void GLevelObjectRegistry::Clear() {
  mList.clear();
  mIndex.clear();
  // Without this a walk still under way would keep a position beyond the end of the emptied list.
  for (Cursor* cursor : mCursors) cursor->pos = 0;
}

// --- GLevel

namespace {

// A static inside a function is built on first use, so the hook can be set before this file's own
// globals are initialised.
GLevel::LoadHook& TheLoadHook() {
  static GLevel::LoadHook hook;
  return hook;
}

const char* const kMainScriptFunctions[] = {"CPP_SetLevelPaused", "CPP_DeleteAllPot", "CPP_BlockLifeCycles",
                                            "CPP_IncGroundTo", "CPP_LeaveLevelResult"};

// The output is written only on success and may be null when the caller just wants to know whether
// the name exists. An empty name is never looked up.
bool FindIn(const GLevelObjectRegistry& registry, const str& name, GGameObject** object) {
  if (name.IsEmpty()) return false;
  GGameObject* found = registry.Find(name);
  if (!found) return false;
  if (object) *object = found;
  return true;
}

// Several objects can share a base type; the one registered first is returned.
bool FindByBaseType(const GLevelObjectRegistry& registry, const str& baseType, GGameObject** object) {
  for (GGameObject* o : registry.Entries()) {
    if (o->GetBaseType() == baseType) {
      if (object) *object = o;
      return true;
    }
  }
  return false;
}

// Whether a sorts before b among the objects waiting in a life-cycle state: contained
// objects first (by container name, the container's number for the cell, the cell's first
// index), then free objects by name.
bool SortsBefore(const GGameObject* a, const GGameObject* b) {
  const GGameObject* ca = a->GetContainer();
  const GGameObject* cb = b->GetContainer();
  if (ca && !cb) return true;
  if (!ca && cb) return false;
  if (ca && cb) {
    if (ca->GetName() != cb->GetName()) return ca->GetName() < cb->GetName();
    if (a->GetCellNumber() != b->GetCellNumber()) return a->GetCellNumber() < b->GetCellNumber();
    return a->GetCellIndex(0) < b->GetCellIndex(0);
  }
  return a->GetName() < b->GetName();
}

}  // namespace

void GLevel::SetLoadHook(LoadHook hook) { TheLoadHook() = std::move(hook); }

GLevel::GLevel() {
  // Must come before any object is registered, since RegisterObject picks the registry by type id.
  // Later levels repeat the call without effect.
  AssignTypeIds();
  mRandom.Seed(platform::TimeGetTime());
}

// The order matters: the objects go first, while the visual, statistics and orders still exist,
// then the registries are emptied, and only then the parts that might look objects up.
GLevel::~GLevel() {
  GDeleter deleter;
  VisitObjects(deleter);
  // What goes after the objects (the bars' items) must not find them any more.
  mSimpleObjects.Clear();
  mContainers.Clear();
  mPersonages.Clear();
  mDeferredDeletions.clear();
  if (mTimer) {
    // The timer is cut loose rather than deleted, because it was handed over as a window task;
    // without an owner it can't call back into the dead level.
    mTimer->ClearOwner();
    mTimer = nullptr;
  }
  mNewObjects.clear();
  mNewSeedSacs.clear();
  mPicked = nullptr;
  mDynamicCounts.clear();
  mLevelVisual.reset();
  mStats.reset();
  mAccessories.reset();
  if (mOrders) {
    mOrders->ReleaseViews();
    mOrders.reset();
  }
  // The main script belongs to the core host and not to the level, so the level's functions have
  // to be taken out of it here.
  if (TScript* main = GetCoreHost()->GetMainScript()) {
    for (const char* name : kMainScriptFunctions) LuaUnbind(main->GetState(), name);
  }
}

bool GLevel::Load(const str& scriptFile, int levelNumber, bool flag) {
  mLevelNumber = levelNumber;
  mScriptFile = scriptFile;
  mGameMode = GGameMode::kLoading;
  LoadHook& hook = TheLoadHook();
  // The level the holder is loading is the hub's level while its objects are made.
  GGameData* data = GLogicalMediator::Instance().GetGameData();
  // True only while the hub has no level yet and the number being loaded is this one. Level number
  // 0 never counts, so a level loaded under it is not shown to the hub.
  const bool underLoad = data && !data->GetLevel() && levelNumber != 0 && data->GetLoadingLevel() == levelNumber;
  if (underLoad) data->SetLevelUnderLoad(this);
  bool loaded = hook ? hook(*this, scriptFile, levelNumber, flag) : LoadFromTables(scriptFile, levelNumber, flag);
  // Cleared before the result is tested, so a failed load doesn't leave the hub pointing at this
  // level. On failure the mode stays kLoading.
  if (underLoad) data->SetLevelUnderLoad(nullptr);
  if (!loaded) return false;
  mGameMode = GGameMode::kLoaded;
  mModeCopy = 0;
  return true;
}

bool GLevel::StartTimer(int periodMs) {
  // The old timer is detached before the period is checked, so StartTimer(0) stops the ticks and
  // returns false.
  if (mTimer) {
    mTimer->ClearOwner();
    mTimer = nullptr;
  }
  if (periodMs <= 0) return false;
  mTickPeriod = periodMs;
  auto* timer = new GGameObjectTimer();
  timer->SetOwner(this);
  timer->Start(periodMs);
  if (!GLogicalMediator::Instance().AddWindowTask(timer)) {
    // A refused timer is still ours to delete. Its owner is cleared first, so its end is not
    // reported to the level, and mTimer is set only once the hub has accepted.
    timer->ClearOwner();
    delete timer;
    return false;
  }
  mTimer = timer;
  return true;
}

void GLevel::OnTimerDestroyed(GGameObjectTimer* timer) {
  // A timer replaced by StartTimer may be destroyed later; the comparison keeps its notice from
  // clearing the new one.
  if (timer == mTimer) mTimer = nullptr;
}

bool GLevel::Tick() {
  // A mouse play mode holds the clock, the orders and the ambient sounds.
  if (mGameMode >= GGameMode::kMoving && mGameMode <= GGameMode::kSelling) return true;
  // This test and the one above compare ranges, so they depend on the order of the GGameMode
  // values; a new mode must be placed with care.
  if (mGameMode >= GGameMode::kRunning && mGameMode <= GGameMode::kFinished) {
    CheckGoals();
    // The sound plays when the count falls below zero: a countdown of 3 goes 2, 1, 0 and plays on
    // the fourth tick.
    if (--mAmbientCountdown < 0) PlayAmbientSound();
  }
  if (!mPaused) ++mTickCount;
  // Pausing stops the count but not this call, so while paused the script function gets the same
  // tick number again.
  if (!mTriggerFunction.IsEmpty()) {
    lua_State* L = mScript.GetState();
    int top = lua_gettop(L);
    lua_pushstring(L, mTriggerFunction.CStr());
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushnumber(L, static_cast<lua_Number>(mTickCount));
    mScript.RunFunction(1, 0);
    // Puts the stack back to its height before the call, so nothing piles up from tick to tick.
    lua_settop(L, top);
  }
  // The mode is read afresh, so a change made by the goal check or the script function already
  // counts in this tick.
  if (mGameMode == GGameMode::kRunning || mGameMode == GGameMode::kFinishing ||
      mGameMode == GGameMode::kTimeAlert) {
    ClockStep();
  }
  if (mOrders) mOrders->Update(mTickPeriod);
  return true;
}

void GLevel::SetOrdersManager(std::unique_ptr<GOrdersManagerBase> orders) {
  // The old manager has to release its views before the assignment destroys it.
  if (mOrders) mOrders->ReleaseViews();
  mOrders = std::move(orders);
}

void GLevel::SetStats(std::unique_ptr<GLevelStatsBase> stats) { mStats = std::move(stats); }

void GLevel::SetLevelVisual(std::unique_ptr<GLevelVisual> visual) { mLevelVisual = std::move(visual); }

str GLevel::GetResultText() const { return mStats ? mStats->GetResultText() : str(); }

int GLevel::GetProductScore(const str& name) { return ScriptCallIntWithText(&mScript, "GetScore", name); }

// Takes over the object. When it returns false for a non-null object, that object has already been
// deleted and the caller must not touch it again. The first matching kind decides the registry.
bool GLevel::RegisterObject(GGameObject* object) {
  if (!object) return false;
  GLevelObjectRegistry* registry = nullptr;
  if (object->IsKindOf(GTypeId::GSimpleObject)) {
    registry = &mSimpleObjects;
  } else if (object->IsKindOf(GTypeId::GObjectContainer)) {
    registry = &mContainers;
  } else if (object->IsKindOf(GTypeId::GPersonage)) {
    registry = &mPersonages;
  }
  if (!registry) {
    LogPrintf("ERROR: object '%s' of class %s belongs to no level registry; deleted", object->GetName().CStr(),
              object->GetClassName().CStr());
    delete object;
    return false;
  }
  // Names are unique within one registry only; a container may bear the name of a simple object.
  if (registry->Find(object->GetName())) {
    LogPrintf("ERROR: a level object named '%s' exists already; the new one is refused", object->GetName().CStr());
    delete object;
    return false;
  }
  registry->Add(object);
  // An object that arrives during a tutorial block is blocked like those already there, unless its
  // name is excepted. Life-cycle objects are also paused, but only when the block has named
  // exceptions.
  if (mTutorialBlocked && !mTutorialExceptions.count(object->GetName())) {
    object->SetTutorialBlocked(true);
    if (object->IsKindOf(GTypeId::GLifeCycleObject) && !mTutorialExceptions.empty()) object->SetLifePaused(true);
  }
  if (mLevelVisual && object->GetVisual()) GLogicalMediator::Instance().AttachToLevelAnimation(object->GetVisual());
  return true;
}

bool GLevel::FindObject(const str& name, GGameObject** object) const { return FindIn(mSimpleObjects, name, object); }

bool GLevel::FindContainer(const str& name, GGameObject** object) const { return FindIn(mContainers, name, object); }

bool GLevel::FindPersonage(const str& name, GGameObject** object) const { return FindIn(mPersonages, name, object); }

// Objects inside a container, order clients and objects without a visible visual don't count as
// standing on the field.
bool GLevel::StandsOnField(GGameObject* object) {
  if (!object || object->GetContainer() || object->IsKindOf(GTypeId::GOrderClient)) return false;
  GVObject* visual = object->GetVisual();
  return visual && visual->effective.visible;
}

std::vector<GGameObject*> GLevel::StandingObjects() const {
  std::vector<GGameObject*> standing;
  for (const GLevelObjectRegistry* list : {&mSimpleObjects, &mContainers}) {
    for (GGameObject* o : list->Entries()) {
      if (StandsOnField(o)) standing.push_back(o);
    }
  }
  return standing;
}

bool GLevel::FindAnyObject(const str& name, GGameObject** object) const {
  // With the same name in several registries, the simple object wins, then the container, then the
  // personage.
  return FindObject(name, object) || FindContainer(name, object) || FindPersonage(name, object);
}

bool GLevel::FindObjectByBaseType(const str& baseType, GGameObject** object) const {
  return FindByBaseType(mSimpleObjects, baseType, object);
}

bool GLevel::FindPlacedObjectByBaseType(const str& baseType, GGameObject** object) const {
  return FindByBaseType(mContainers, baseType, object);
}

// A true result ends the visit, so later registries are not walked, and it is passed on to the
// caller.
bool GLevel::VisitObjects(GObjectVisitor& visitor) {
  if (mSimpleObjects.Walk([&](GGameObject* o) { return visitor.VisitSimpleObject(o); })) return true;
  if (mContainers.Walk([&](GGameObject* o) { return visitor.VisitContainer(o); })) return true;
  return mPersonages.Walk([&](GGameObject* o) { return visitor.VisitPersonage(o); });
}

void GLevel::ForEachObject(void (GGameObject::*operation)()) {
  auto call = [operation](GGameObject* o) {
    (o->*operation)();
    return false;
  };
  mSimpleObjects.Walk(call);
  mContainers.Walk(call);
  mPersonages.Walk(call);
  std::vector<GGameObject*> deferred;
  // The list is swapped out because DeleteObject goes through Unregister, which erases from
  // mDeferredDeletions and would upset a loop over that list. Deletions deferred from here on wait
  // for the next ForEachObject.
  deferred.swap(mDeferredDeletions);
  for (GGameObject* o : deferred) DeleteObject(o);
}

void GLevel::DeferDeletion(GGameObject* object) {
  // Listing an object twice would delete it twice.
  if (object && std::find(mDeferredDeletions.begin(), mDeferredDeletions.end(), object) == mDeferredDeletions.end()) {
    mDeferredDeletions.push_back(object);
  }
}

void GLevel::SetPersonageValue(const str& name, int value) {
  if (mPersonages.Size() > 0) {
    mPersonages.Walk([&](GGameObject* p) {
      p->SetMaxCarry(name, value);
      return false;
    });
    return;
  }
  // Until the first personage exists, values are kept under their name and the first one stands:
  // after "ground" 2, a later "ground" 3 is ignored. Once there are personages, each call reaches
  // them directly.
  for (const auto& pending : mPendingPersonageValues) {
    if (pending.first == name) return;
  }
  mPendingPersonageValues.emplace_back(name, value);
}

// Compares pointers and never follows them. A new member that keeps an object pointer needs its
// line here, or it dangles after a deletion.
void GLevel::ForgetSpecial(GGameObject* object) {
  for (GGameObject*& slot : mSpecial) {
    if (slot == object) slot = nullptr;
  }
  if (mHovered == object) mHovered = nullptr;
  if (mPicked == object) mPicked = nullptr;
  mNewObjects.erase(std::remove(mNewObjects.begin(), mNewObjects.end(), object), mNewObjects.end());
  mNewSeedSacs.erase(std::remove(mNewSeedSacs.begin(), mNewSeedSacs.end(), object), mNewSeedSacs.end());
  mSeedSacs.erase(std::remove(mSeedSacs.begin(), mSeedSacs.end(), object), mSeedSacs.end());
}

// Out of the given registry, or of whichever holds it, so no registry keeps a deleted object.
bool GLevel::Unregister(GLevelObjectRegistry& registry, GGameObject* object, bool clearSpecial) {
  if (!object) return false;
  if (clearSpecial) ForgetSpecial(object);
  // The right-hand sides run only if the one before found nothing, so the search stops at the
  // registry that held the object. The result is true even if none did, so the Delete methods
  // still delete such an object.
  if (!registry.Remove(object)) {
    mSimpleObjects.Remove(object) || mContainers.Remove(object) || mPersonages.Remove(object);
  }
  // Otherwise the next ForEachObject would delete the object a second time.
  auto deferred = std::find(mDeferredDeletions.begin(), mDeferredDeletions.end(), object);
  if (deferred != mDeferredDeletions.end()) mDeferredDeletions.erase(deferred);
  return true;
}

// Runs after Unregister and before any delete, since Stop needs a living object and the planner
// must drop its pointer before that goes stale.
void GLevel::OnObjectRemoved(GGameObject* object) {
  if (!object) return;
  object->Stop();
  if (mHovered == object) mHovered = nullptr;
  if (mPicked == object) mPicked = nullptr;
  if (GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner()) planner->ForgetObject(object);
}

bool GLevel::DeleteObject(GGameObject* object) {
  if (!Unregister(mSimpleObjects, object, true)) return false;
  OnObjectRemoved(object);
  delete object;
  return true;
}

bool GLevel::DeleteContainer(GGameObject* object) {
  if (!Unregister(mContainers, object, true)) return false;
  OnObjectRemoved(object);
  delete object;
  return true;
}

bool GLevel::DeletePersonage(GGameObject* object) {
  if (!Unregister(mPersonages, object, true)) return false;
  OnObjectRemoved(object);
  delete object;
  return true;
}

namespace {
void TellPlanners(GGameObject* object) {
  GLogicalMediator& hub = GLogicalMediator::Instance();
  if (GActionPlannerBase* planner = hub.GetActionPlanner()) planner->CancelPlans(object);
  if (GSceneManagerBase* scenes = hub.GetSceneManager()) scenes->AbortScenesOf(object);
}

void DetachFromField(GGameObject* object) {
  GLogicalMediator& hub = GLogicalMediator::Instance();
  if (GSceneManagerBase* scenes = hub.GetSceneManager()) scenes->DetachObject(object);
  if (GNavigationGridBase* grid = hub.GetNavigationGrid()) grid->RemoveObject(object);
}
}  // namespace

// Takes the object off the level without deleting it; it then belongs to the caller. DeleteObject
// is the variant that destroys it.
bool GLevel::RemoveObject(GGameObject* object, bool tellPlanners) {
  if (!Unregister(mSimpleObjects, object, true)) return false;
  if (tellPlanners) TellPlanners(object);
  OnObjectRemoved(object);
  return true;
}

bool GLevel::RemoveContainer(GGameObject* object, bool tellPlanners) {
  if (!Unregister(mContainers, object, true)) return false;
  if (tellPlanners) TellPlanners(object);
  OnObjectRemoved(object);
  return true;
}

bool GLevel::RemoveAndDeleteObject(GGameObject* object) {
  if (!object) return false;
  // Scenes and grid let go while the object is still registered and alive; DeleteObject then
  // unregisters, stops and destroys it.
  DetachFromField(object);
  return DeleteObject(object);
}

bool GLevel::DestroyContainer(GGameObject* object) {
  if (!object) return false;
  DetachFromField(object);
  return DeleteContainer(object);
}

bool GLevel::DestroyPersonage(GGameObject* object) {
  if (!object) return false;
  DetachFromField(object);
  return DeletePersonage(object);
}

void GLevel::SetSpecialObject(SpecialSlot slot, GGameObject* object) {
  if (slot >= 0 && slot < kSlotCount) mSpecial[slot] = object;
}

GGameObject* GLevel::GetSpecialObject(SpecialSlot slot) const {
  return slot >= 0 && slot < kSlotCount ? mSpecial[slot] : nullptr;
}

GGameObject* GLevel::GetStoreHouse() {
  // Looked up by name on demand and then kept in the slot. ForgetSpecial empties the slot when the
  // object goes, so the next call searches again. The kind test keeps out another object that
  // bears the name.
  if (!mSpecial[kSlotStoreHouse] && !mStoreHouseName.IsEmpty()) {
    GGameObject* found = mSimpleObjects.Find(mStoreHouseName);
    if (found && found->IsKindOf(GTypeId::GStoreHouse)) mSpecial[kSlotStoreHouse] = found;
  }
  return mSpecial[kSlotStoreHouse];
}

int GLevel::RandomInt(int lo, int hi) {
  double r = mRandom.NextReal53();
  // Both ends are included: for lo 2 and hi 5, r in [0, 1) is multiplied by 4 and cut to 0..3,
  // which gives 2..5. Working in double keeps hi - lo from overflowing.
  return SaturatedAdd(lo, TruncToInt(r * (static_cast<double>(hi) - lo + 1)));
}

int GLevel::RandomLifeCycleSpread() {
  int s = mLifeCycleTimeSpread;
  double r = mRandom.NextReal53();
  // Even spread around zero: for s = 10, r in [0, 1) times 21 is cut to 0..20, and taking off 10
  // leaves -10..10.
  return SaturatedSub(TruncToInt(r * (static_cast<double>(s) + s + 1)), s);
}

// A random draw corrected by the history kept under the name, so that results don't stray far from
// the probability. The two early exits neither draw a number nor count as a try.
bool GLevel::PassesChance(const str& name, int probability, int scale) {
  if (probability > scale) return true;
  if (probability < 1) return false;
  double r = mRandom.NextReal53();
  int64_t roll = static_cast<int64_t>(r * (static_cast<double>(scale) * 1000 + 1));
  // With scale 100 the roll lies in 0..100000, so a probability of 30 passes up to 30000.
  bool pass = static_cast<int64_t>(probability) * 1000 >= roll;
  auto it = mChances.find(name);
  if (it == mChances.end()) {
    mChances[name] = {pass ? 1 : 0, 1};
    return pass;
  }
  int& passes = it->second.first;
  int& tries = it->second.second;
  ++tries;
  int64_t expected = static_cast<int64_t>(probability) * tries / 100;
  int64_t e = passes + (pass ? 1 : 0);
  // Behind the expected count the try passes, ahead of it the try fails, and only when level does
  // the draw decide. At 50 of 100, after a first pass the second try expects 1 and so always
  // fails; after a first failure it always passes.
  bool result = expected > e ? true : (expected < e ? false : pass);
  if (result) ++passes;
  return result;
}

float GLevel::GetLifeCycleTimeFactor(const str& state) const {
  auto it = mTimeFactors.find(state);
  // A state without an entry runs at its normal time, so the neutral factor is 1. GetGrowBooster
  // below answers 0 for a missing name instead.
  return it == mTimeFactors.end() ? 1.0f : it->second;
}

int GLevel::GetSeasonOfLevel(int levelNumber) const {
  GGameData* data = GLogicalMediator::Instance().GetGameData();
  return data ? data->GetSeason(levelNumber) : 0;
}

void GLevel::ReleaseObjects() {
  // Set before the walk, so it already holds while the objects release their scripts.
  mTimerDetached = true;
  ForEachObject(&GGameObject::ReleaseScript);
}

void GLevel::NotifyChurns(int milkCount) {
  mSimpleObjects.Walk([&](GGameObject* o) {
    if (o->IsKindOf(GTypeId::GChurn)) o->SetMilkAvailable(milkCount);
    return false;
  });
}

// emplace keeps an existing entry, so the first portion given for a product stands.
void GLevel::SetProductPortion(const str& product, int portion) { mProductPortions.emplace(product, portion); }

int GLevel::GetProductPortion(const str& product) const {
  auto it = mProductPortions.find(product);
  return it == mProductPortions.end() ? 0 : it->second;
}

// A new growth booster shows on the level screen, at the ground heap when there is one.
void GLevel::ApplyGrowBooster(const str& name, float factor) {
  const bool fresh = mGrowBoosters.count(name) == 0;
  mGrowBoosters[name] = factor;
  GGameWndBase* wnd = GLogicalMediator::Instance().GetGameWnd();
  // A repeated "grow" booster changes the factor but doesn't show the indicator again; other names
  // never show it.
  if (!fresh || name != "grow" || !wnd) return;
  GGameObject* heap = nullptr;
  if (FindObject("heapground_1", &heap) && heap) {
    const TVec2 at = heap->GetPosition();
    // The pointer leads to a local, so it is good only during the call.
    wnd->ShowBoosterIndicator(&at);
  } else {
    wnd->ShowBoosterIndicator(nullptr);
  }
}

float GLevel::GetGrowBooster(const str& name) const {
  auto it = mGrowBoosters.find(name);
  return it == mGrowBoosters.end() ? 0.0f : it->second;
}

void GLevel::FindObjectsInLifeCycleState(const str& state, std::vector<GGameObject*>* out) const {
  if (!out) return;
  out->clear();
  for (GGameObject* o : mSimpleObjects.Entries()) {
    // Compares the exact type id, so classes derived from the life-cycle object are left out,
    // which IsKindOf would let in.
    if (o->GetTypeId() != GTypeId::GLifeCycleObject || !o->IsEnabled() || o->HasTask() || o->IsLocked()) continue;
    if (o->GetLifeStateName() != state) continue;
    // Inserts in place, stepping past those that sort before the new object, so the list is in
    // order after each step.
    auto at = out->begin();
    while (at != out->end() && SortsBefore(*at, o)) ++at;
    out->insert(at, o);
  }
}

// Adds ready personages to what the list already holds, without duplicates. The sort needs a
// reference object and at least two additions, but then covers the whole list, earlier entries
// included.
void GLevel::CollectPersonagesByDistance(std::vector<GGameObject*>* list, GGameObject* object,
                                         const std::function<bool(GGameObject*)>& exclude) const {
  if (!list) return;
  int added = 0;
  for (GGameObject* p : mPersonages.Entries()) {
    if (!p->IsReady() || (exclude && exclude(p))) continue;
    if (std::find(list->begin(), list->end(), p) != list->end()) continue;
    list->push_back(p);
    ++added;
  }
  if (added < 2 || !object) return;
  TVec2 at = object->GetPosition();
  auto distance = [at](const GGameObject* o) {
    float dx = o->GetPosition().x - at.x;
    float dy = o->GetPosition().y - at.y;
    // The squared distance gives the same order without a root: an offset of 3 and 4 yields 25.
    return dx * dx + dy * dy;
  };
  std::stable_sort(list->begin(), list->end(),
                   [&](const GGameObject* a, const GGameObject* b) { return distance(a) < distance(b); });
}

void GLevel::SetGroundForPersonages(int value) {
  // A plain loop without a cursor, so SetMaxCarry must not add or remove personages.
  for (GGameObject* p : mPersonages.Entries()) {
    if (p->IsBarrowWorker()) p->SetMaxCarry("ground", value);
  }
  GGameObject* heap = nullptr;
  if (FindObject("heapground_1", &heap)) heap->SetAnimState("active_2");
}

void GLevel::RebuildNavigationGrid() {
  GNavigationGridBase* grid = GLogicalMediator::Instance().GetNavigationGrid();
  if (!grid) return;
  // Cleared first, or objects that have gone or moved would keep their old places in the grid.
  grid->Clear();
  for (GGameObject* o : mContainers.Entries()) grid->AddObject(o, false);
  for (GGameObject* o : mSimpleObjects.Entries()) grid->AddObject(o, false);
  for (GGameObject* o : mPersonages.Entries()) grid->AddObject(o, false);
}

void GLevel::TrackSeedObject(GGameObject* object, bool remove) {
  if (!object) return;
  auto it = std::find(mSeedSacs.begin(), mSeedSacs.end(), object);
  if (remove) {
    mSeedSacs.erase(std::remove(mSeedSacs.begin(), mSeedSacs.end(), object), mSeedSacs.end());
  } else if (it == mSeedSacs.end()) {
    mSeedSacs.push_back(object);
  }
}

void GLevel::SetSeedSacAvailability(const str& seed, bool out) {
  // The upgrades manager hears only that a seed has run out, not that it is back; the sacs are
  // told of both.
  if (out) {
    if (GUpgradesManagerBase* upgrades = GLogicalMediator::Instance().GetUpgradesManager()) upgrades->OnProductOut(seed);
  }
  for (GGameObject* object : mSimpleObjects.Entries()) {
    if (object->IsKindOf(GTypeId::GSeedSac) && object->GetSeedType() == seed) object->SetSeedsOut(out);
  }
}

void GLevel::SetTutorialBlock(bool block, const std::vector<GTutorialFilterBase*>* filters) {
  GTutorialBlocker blocker(filters, block);
  VisitObjects(blocker);
  mTutorialBlocked = block;
  // The excepted names are kept for RegisterObject, which applies the block to objects that arrive
  // later. They are replaced on each call, also when the block is lifted.
  mTutorialExceptions.clear();
  str ignore = "ignore={";
  if (filters) {
    for (GTutorialFilterBase* filter : *filters) {
      if (!filter) continue;
      str name = filter->GetObjectName();
      // A failed insert means the name came up before, so the log lists it once.
      if (name.IsEmpty() || !mTutorialExceptions.insert(name).second) continue;
      ignore += name + ";";
    }
  }
  ignore += "}";
  GLOG(kLogInfo, "Tutorial", str::Format("block=%d %s", block ? 1 : 0, ignore.CStr()));
}

void GLevel::SetLifeCyclesBlocked(bool block, const std::vector<str>* names) {
  // Reaches the objects present now; unlike the tutorial block, nothing is remembered for later
  // arrivals.
  GLifeCycleBlocker blocker(names, block);
  VisitObjects(blocker);
  str text = str::Format("block_cycle=%d ", block ? 1 : 0) + "ignore={";
  if (names) {
    for (const str& name : *names) text += name + ";";
  }
  text += "}";
  GLOG(kLogInfo, "Tutorial", text);
}

namespace {
GLevel::ArrowMaker& Maker() {
  static GLevel::ArrowMaker maker;
  return maker;
}
}  // namespace

void GLevel::SetArrowMaker(ArrowMaker maker) { Maker() = std::move(maker); }

// Made on first request and then owned by mArrows, so callers must not delete it. A failed making
// isn't stored, and the next request tries again.
GVObject* GLevel::GetArrowVisual(int arrowId) {
  auto it = mArrows.find(arrowId);
  if (it != mArrows.end()) return it->second.get();
  GVObject* arrow = Maker() ? Maker()(arrowId) : nullptr;
  if (!arrow) return nullptr;
  mArrows[arrowId].reset(arrow);
  return arrow;
}

void GLevel::SetArrowsPaused(bool paused) {
  for (auto& entry : mArrows) {
    // The direction is read from the current state before that is replaced: "show_arrow_up" pauses
    // as "normal_arrow_up" and resumes as "show_arrow_up".
    const bool up = ArrowPointsUp(entry.second.get());
    const char* state =
        paused ? (up ? "normal_arrow_up" : "normal_arrow") : (up ? "show_arrow_up" : "show_arrow");
    entry.second->SetState(GVStateKey(state), true, 0, false);
  }
}

bool GLevel::ArrowPointsUp(const GVObject* arrow) {
  const uint64_t key = arrow->GetCurrentStateKey();
  TStateNames& names = TStateNames::Instance();
  // Both up states must be tested, the running and the paused one, or an up arrow would turn over
  // when resumed.
  return key == names.MakeKey("show_arrow_up", true) || key == names.MakeKey("normal_arrow_up", true);
}

void GLevel::HideArrows() {
  // Hidden arrows stay in mArrows, so GetArrowVisual hands back the same visual later.
  for (auto& entry : mArrows) {
    entry.second->visible = false;
    entry.second->dirty = true;
    entry.second->SetState(GVStateKey("hide_arrow"), true, 0, false);
  }
}
