/*
 * Runs a plant or pot through a list of named states. Init reads the states and finds the saved
 * position, Activate begins the current one, and BeginState runs the script's begin hook and
 * offers the state's action to the player. When a scene ends, OnSceneEnd runs the script's end
 * hook; the script moves the cycle on through the bound OnEndLifeCycleState. mCurrent is the
 * shared position, and a value equal to mStates.size() means the cycle is over. Clicks are tested
 * by IsNotLocked, paid for in OnActionPlanned and given back in CancelPlan.
 */
#include "src/level/lifecycleobject.h"

#include <memory>

#include "core/base/debuglog.h"
#include "core/base/numeric.h"
#include "core/script/luadata.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "src/game/gamedata.h"
#include "src/game/gamelog.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/game/scriptcall.h"
#include "src/gv/gvobject.h"
#include "src/gv/statenames.h"
#include "src/level/levelhelpers.h"
#include "src/level/objectcontainer.h"
#include "src/level/productstock.h"
#include "src/level/storehouse.h"
#include "src/objects/objectparts.h"

namespace {

using levelobj::Seeds;

// The first empty pot of the level's ordinary flowerbeds.
GGameObject* FindLevelEmptyPot(GLevel* level) {
  // The first match in the order of the container list wins. Null means that there is no level or
  // no ordinary flowerbed with an empty pot.
  if (!level) return nullptr;
  for (GGameObject* o : level->Containers().Entries()) {
    auto* container = dynamic_cast<GObjectContainer*>(o);
    if (!container || !container->IsOrdinaryFlowerbed()) continue;
    if (GGameObject* pot = container->FindEmptyPot()) return pot;
  }
  return nullptr;
}

// Unlike RefusedClickHint, this opens the click gate itself, so the help can appear without a
// click, for instance when a state begins.
void ShowClickPopupHelp(int id) {
  GLogicalMediator& hub = GLogicalMediator::Instance();
  hub.SetClickPopupHelp();
  hub.ShowPopupHelp(id);
  hub.ClearClickPopupHelp();
}

// The hint of a refused click: shown only while the click's gate is open (so never on a hover).
void RefusedClickHint(int id) { GLogicalMediator::Instance().ShowPopupHelp(id); }

// A pick hands the flower over; it takes nothing from the stock, where its name may count the
// seeds of that flower.
bool IsPick(GGameObject* o) {
  // The first action decides: a flower whose take action is not the first one does not count as a
  // pick.
  auto* plant = dynamic_cast<GLifeCycleObject*>(o);
  GNameKind first;
  return plant && plant->IsFlower() && plant->GetActions().First(first) && first.kind == kActionTake;
}

// Whether the storehouse has room for one more picked flower besides the picks under way
// (a level without a storehouse keeps no count).
bool RoomForAPick(GLevel* level) {
  auto* store = level ? dynamic_cast<GStoreHouse*>(level->GetStoreHouse()) : nullptr;
  // This also lets picks through when the storehouse object is of another class.
  if (!store) return true;
  int underWay = 0;
  for (GGameObject* o : level->SimpleObjects().Entries()) {
    // IsPick has already proved that the object is a GLifeCycleObject, so the result of
    // AsFieldObject is used without a test.
    if (IsPick(o) && AsFieldObject(o)->GetBusyCount() > 0) ++underWay;
  }
  // The comparison is strict because the pick being asked about is not yet counted: with room for
  // 2 and 2 picks under way the answer is no, with 1 under way it is yes.
  return store->GetFreeRoom() > underWay;
}

}  // namespace

GLifeCycleObject::~GLifeCycleObject() {
  // Releases the attached object while the plant's other members and its base classes still exist.
  mAttached.reset();
}

GGameObject* GLifeCycleObject::Create() {
  return new GLifeCycleObject();
}

// Copies the type's data only. States, position and skip lists are not carried over here; the copy
// gets its states from Init.
GGameObject* GLifeCycleObject::Clone() const {
  auto* copy = new GLifeCycleObject();
  copy->CopySimple(*this);
  copy->mIsFlower = mIsFlower;
  copy->mFromHothouse = mFromHothouse;
  copy->mIsPot = mIsPot;
  return copy;
}

bool GLifeCycleObject::Load(const str& typeName, TLuaTable* table) {
  if (!GSimpleObject::Load(typeName, table)) return false;
  if (table) {
    mIsFlower = table->GetBool("is_flower");
    mFromHothouse = table->GetBool("from_hothouse");
    mIsPot = table->GetBool("is_pot");
  }
  return true;
}

void GLifeCycleObject::BindScriptFunctions() {
  // The functions are bound to this very object, so its script steers its own cycle and no other
  // plant's.
  GSimpleObject::BindScriptFunctions();
  lua_State* L = mScript->GetState();
  mBindings.Member(L, "CPP_OnEndLifeCycleState", this, &GLifeCycleObject::OnEndLifeCycleState);
  mBindings.Member(L, "CPP_CheckExpanderExist", this, &GLifeCycleObject::ScriptCheckExpanderExist);
  mBindings.Member(L, "CPP_DeleteFromCycle", this, &GLifeCycleObject::ScriptDeleteFromCycle);
}

// Returns false when the table has no life_cycle_1, which lets Init try its next source; mStates
// is then left as it was. True means that the source was used, even if chance dropped every entry.
bool GLifeCycleObject::ReadLifeCycle(TLuaTable* table) {
  GGameData* data = GLogicalMediator::Instance().GetGameData();
  if (!table || !data) return false;
  std::unique_ptr<TLuaTable> cycle(table->GetTable("life_cycle"));
  if (!cycle) return false;
  std::unique_ptr<TLuaTable> first(cycle->GetTable("life_cycle_1"));
  if (!first) return false;
  mStates.clear();
  GLevel* level = CurrentLevel();
  // Numbering must have no gaps: with life_cycle_1, life_cycle_2 and life_cycle_4 the loop stops
  // after the second.
  for (int n = 1;; ++n) {
    std::unique_ptr<TLuaTable> entry(cycle->GetTable(str::Format("life_cycle_%d", n).CStr()));
    if (!entry) break;
    GLifeCycleState state;
    state.name = entry->GetString("name");
    state.delay = TruncToInt(entry->GetNumber("delay", 0));
    state.time = TruncToInt(entry->GetNumber("time", 0));
    state.probability = TruncToInt(entry->GetNumber("probability", 100));
    state.type = data->GetLifeCycleType(state.name);
    if (state.time > 0 && level) {
      // The level's factor is applied before the spread and the product is cut to an integer: time
      // 15 with a factor of 0.5 gives 7.
      state.time =
          TruncToInt(static_cast<double>(level->GetLifeCycleTimeFactor(state.name)) * state.time);
    }
    // A time of 0, given or reached through the factor, stays exactly 0 and gets no random spread.
    if (state.time > 0) state.time = SpreadStateTime(state.time);
    if (state.time < 0) state.time = 0;
    // The chance is drawn under the state name joined with the base type. Without a level no state
    // is kept, so the list ends up empty.
    bool keep = level && level->PassesChance(state.name + mBaseType, state.probability, 100);
    if (keep) mStates.push_back(state);
  }
  return true;
}

int GLifeCycleObject::SpreadStateTime(int time) {
  // The saturated sum cannot wrap round, and a negative spread cannot take the time below 0: 5
  // with a spread of -8 gives 0.
  if (GLevel* level = CurrentLevel()) time = SaturatedAdd(time, level->RandomLifeCycleSpread());
  return time < 0 ? 0 : time;
}

bool GLifeCycleObject::Init(const str& name, TLuaTable* instance, TLuaTable* levelType,
                            TLuaTable* saved, TLuaTable* typeTable) {
  GSimpleObject::Init(name, instance, levelType, saved, typeTable);
  // The first table with a life cycle supplies the whole list, in the order instance, level type,
  // type; lists are never merged.
  if (!ReadLifeCycle(instance) && !ReadLifeCycle(levelType)) ReadLifeCycle(typeTable);
  mSavedIndex = 0;
  mCurrent = 0;
  SetSimpleAnimState("icon_invisible");
  // A plant restored into its container by the level gets its saved fragment as the
  // instance table.
  if (!saved && instance && TruncToInt(instance->GetNumber("dynamic", 0)) == 1) saved = instance;
  if (!saved) return true;
  mSavedIndex = TruncToInt(saved->GetNumber("index", 0));
  // Index 0 needs no replay, as mCurrent is already 0; an empty list would leave nothing to index
  // below.
  if (mSavedIndex <= 0 || mStates.empty()) return true;
  // Replays the load hook for each state already passed, so the script can rebuild what they left
  // behind. With index 2 and four states, the hook runs for states 0 and 1 and mCurrent ends at 2.
  for (int n = 0; n < mSavedIndex; ++n) {
    RunStateHook("OnLifeCycleLoad", mStates[mCurrent]);
    if (++mCurrent >= mStates.size()) break;
  }
  // A saved index past the end falls back to the last state.
  if (mCurrent >= mStates.size()) mCurrent = mStates.size() - 1;
  // Only the script hook runs here. The action, the product and the notices of the state follow
  // when Activate calls BeginState.
  RunStateHook("OnLifeCycleBegin", mStates[mCurrent]);
  return true;
}

// Builds and runs a Lua chunk such as: if (OnLifeCycleBegin) then OnLifeCycleBegin( {name="water",
// delay=0, time=15} ); end; The condition makes a hook that the script does not define a silent
// no-op.
void GLifeCycleObject::RunStateHook(const char* hook, const GLifeCycleState& state) {
  str call = str::Format("if (%s) then %s( {name=", hook, hook) + LuaQuote(state.name) +
             str::Format(", delay=%d, time=%d} ); end;", state.delay, state.time);
  if (str(hook) == "OnLifeCycleLoad") {
    // The after-load hook is optional: a script without it is told in the log only.
    lua_State* L = mScript->GetState();
    lua_getglobal(L, "OnLifeCycleAfterLoad");
    bool present = lua_isfunction(L, -1);
    // Takes the looked-up value off again, so the Lua stack is left balanced on both branches.
    lua_pop(L, 1);
    if (present) {
      call += " OnLifeCycleAfterLoad();";
    } else {
      LogPrintf("%s: the script has no OnLifeCycleAfterLoad", mName.CStr());
    }
  }
  mScript->DoLuaString(call);
}

GObjectContainer* GLifeCycleObject::GetOwningContainer() const {
  // Null when the plant stands on its own or its container is of another class; callers test for
  // it.
  return dynamic_cast<GObjectContainer*>(mContainer);
}

void GLifeCycleObject::BeginState(size_t position) {
  if (position >= mStates.size()) return;
  mCurrent = position;
  // A copy, so the steps below keep the state they began with, whatever the script hook does to
  // the list meanwhile.
  const GLifeCycleState state = mStates[position];
  RunStateHook("OnLifeCycleBegin", state);
  GLogicalMediator& hub = GLogicalMediator::Instance();
  hub.OnLifeCycleAction(this, state.name);
  // A take state stocks the object itself with the product named after the state, with the object
  // as its own source.
  if (state.type == kActionTake) {
    GActionParams item;
    item.source = mName;
    PutProduct(state.name, item, nullptr);
  }
  if (state.name == "dead" && !mDeadSeen) {
    // Set before the report, so game data hears of the lost seed once per object even if "dead"
    // begins again.
    mDeadSeen = true;
    if (GGameData* data = hub.GetGameData()) data->OnSeedRemoved(mBaseType, true);
  }
  if (mDeadSeen) ShowClickPopupHelp(6);
  AddAction(state.name, state.type);
  // "notice" is read after the begin hook, so a value the hook has just set counts for this state.
  if (TruncToInt(mScript->GetGlobalNumber("notice")) == 1) {
    if (GObjectContainer* container = GetOwningContainer()) {
      SetDisabled(false, "itself: GLifeCycleObject::OnLifeCycle");
      container->OnChildNotice(this);
      if (GLevel* level = CurrentLevel()) {
        if (GLevelStats* stats = level->GetLevelStats()) stats->CountAttack(state.name);
      }
    }
  }
  // Remembered until the state ends, when OnEndLifeCycleState passes the end on to the statistics
  // and the container.
  mNoticeEnd = TruncToInt(mScript->GetGlobalNumber("notice_end")) == 1;
}

void GLifeCycleObject::RemoveCurrentAction() {
  // Actions are removed by name and type together, the same pair BeginState added.
  if (const GLifeCycleState* state = GetCurrentState()) mActions.Remove(state->name, state->type);
}

void GLifeCycleObject::OnEndLifeCycleState(str name, bool stop, bool jumpToLast,
                                           bool removeAction) {
  // Must come before any BeginState below: that call sets mNoticeEnd for the next state, and
  // clearing it later would lose the new request.
  if (mNoticeEnd) {
    if (GLevel* level = CurrentLevel()) {
      if (GLevelStats* stats = level->GetLevelStats()) stats->CountAttackEnd(name, !jumpToLast);
    }
    if (GObjectContainer* container = GetOwningContainer()) container->OnChildNoticeEnd(name, this);
    mNoticeEnd = false;
  }
  if (removeAction) {
    const GLifeCycleState* state = GetCurrentState();
    // The script may name a state that is no longer current; the action of the present state is
    // then left alone.
    if (state && state->name == name) RemoveCurrentAction();
  }
  // The jump takes precedence over stop and ignores both skip lists.
  if (jumpToLast && !mStates.empty()) {
    BeginState(mStates.size() - 1);
    return;
  }
  if (stop) {
    // One past the end marks the cycle as over; a later plain end call returns at the range test
    // below.
    mCurrent = mStates.size();
    return;
  }
  if (mCurrent >= mStates.size()) return;
  ++mCurrent;
  if (mCurrent < mStates.size()) {
    const str& next = mStates[mCurrent].name;
    // At most one state is skipped per step. With states a, b, c and b listed, ending a begins c;
    // c begins even if it is listed too.
    auto once = mSkipOnce.find(next);
    if (once != mSkipOnce.end()) {
      mSkipOnce.erase(once);
      ++mCurrent;
    } else if (mSkipAlways.count(next)) {
      ++mCurrent;
    }
  }
  if (mCurrent < mStates.size()) {
    BeginState(mCurrent);
  } else {
    mCurrent = mStates.size();
  }
}

void GLifeCycleObject::StartCurrentState() {
  SetSimpleAnimState("icon_invisible");
  if (mStates.empty()) return;
  // In an ordinary flowerbed "outward" is passed over, unless it is the last state, where the
  // clamp below brings it back.
  if (mCurrent < mStates.size() && mStates[mCurrent].name == "outward") {
    GObjectContainer* container = GetOwningContainer();
    if (container && container->IsKindOf(GTypeId::GFlowerbed) && container->IsOrdinaryFlowerbed())
      ++mCurrent;
  }
  if (mCurrent >= mStates.size()) mCurrent = mStates.size() - 1;
  BeginState(mCurrent);
}

void GLifeCycleObject::RemoveFromCycle(const str& name, bool once) {
  const GLifeCycleState* state = GetCurrentState();
  // The current state is ended at once: its holds are released, its action is withdrawn and the
  // script's end hook runs. Any other state is only noted, and the note takes effect when the
  // cycle reaches it.
  if (state && state->name == name) {
    while (mBusyCount > 0) DecBusy();
    RemoveCurrentAction();
    OnSceneEnd(name);
    return;
  }
  (once ? mSkipOnce : mSkipAlways).insert(name);
}

bool GLifeCycleObject::EndCurrentStateIf(const str& name) {
  // Does not advance the cycle: it releases every busy hold if the named state is current and
  // reports whether it was. The caller has to do the rest.
  const GLifeCycleState* state = GetCurrentState();
  if (!state || state->name != name) return false;
  while (mBusyCount > 0) DecBusy();
  return true;
}

bool GLifeCycleObject::IsEmptyPot() {
  GNameKind first;
  // A pot counts as empty when its first action asks for a seed and nobody is working on it; a
  // disabled pot does not count.
  return mIsPot && mBusyCount < 1 && !mDisabled && mActions.First(first) && IsSeedKind(first.name);
}

void GLifeCycleObject::GetCurrentStateName(str& out) const {
  const GLifeCycleState* state = GetCurrentState();
  out = state ? state->name : str();
}

str GLifeCycleObject::GetLifeStateName() const {
  str out;
  GetCurrentStateName(out);
  return out;
}

bool GLifeCycleObject::CheckExpanderExist(const str& stateName) {
  GObjectContainer* container = GetOwningContainer();
  return container && container->HasExpanderOnLine(stateName, GetLineNumber());
}

void GLifeCycleObject::CopySkipLists(const GLifeCycleObject* other) {
  // The lists are replaced, not merged with the plant's own.
  if (!other || other == this) return;
  mSkipOnce = other->mSkipOnce;
  mSkipAlways = other->mSkipAlways;
}

void GLifeCycleObject::ShowHelpSeed(const str& seed) {
  // While a help seed is shown, a request for another one is ignored; HideHelpSeed has to come
  // first.
  if (mHelpSeedShown) return;
  SetAnimState(str::Format("helpseed_%s", seed.CStr()));
  mHelpSeedShown = true;
}

void GLifeCycleObject::HideHelpSeed() {
  if (!mHelpSeedShown) return;
  SetAnimState("hide_helpseed");
  mHelpSeedShown = false;
}

void GLifeCycleObject::SetLifePaused(bool paused) {
  mLifePaused = paused;
  ScriptCallWithBool(mScript.get(), "SetLifePaused", paused);
}

void GLifeCycleObject::SetAttachedObject(GGameObject* object) {
  // Takes ownership of the object and deletes the one held before; null just drops it.
  mAttached.reset(object);
}

// --- Play

void GLifeCycleObject::Activate() {
  GAcceleratedObject::Activate();
  // Init must have run before, as it fills the list and sets the position at which the cycle
  // starts or resumes.
  StartCurrentState();
}

void GLifeCycleObject::Stop() {
  GAcceleratedObject::Stop();
  if (mAttached) mAttached->Stop();
}

void GLifeCycleObject::OnSceneEnd(const str&) {
  const GLifeCycleState* state = GetCurrentState();
  // A blocked plant or a finished cycle ignores the end of a scene. Otherwise mCurrent stays put
  // here, and the script decides in its end hook how to go on.
  if (mBlocked || !state) return;
  RunStateHook("OnLifeCycleEnd", *state);
}

TVec2 GLifeCycleObject::GetApproachPoint(TVec2& out, GGameObject* requester) {
  if (GObjectContainer* container = GetOwningContainer())
    return container->GetChildApproachPoint(out, this, requester);
  // Without a container there is no one to ask, so the point is the origin and not the plant's own
  // position.
  out = TVec2(0, 0);
  return out;
}

void GLifeCycleObject::OnPositionChanged(const TVec2& point, int mode) {
  GFieldObject* attached = AsFieldObject(mAttached.get());
  if (!attached) return;
  attached->SetPositionAndNotify(point, mode);
  if (GVObject* visual = attached->GetVisual()) {
    visual->deltaZ += 0.001f;
    visual->dirty = true;
  }
}

void GLifeCycleObject::ChangeVisualLayer(GVManager* from, GVManager* to) {
  GAcceleratedObject::ChangeVisualLayer(from, to);
  // The attached object has a visual of its own, which must change layers with the plant's.
  if (GFieldObject* attached = AsFieldObject(mAttached.get()))
    attached->ChangeVisualLayer(from, to);
}

bool GLifeCycleObject::CanReceiveProduct(const str& name, int) {
  return mTakeScenes.count(name) != 0;
}

// More than a question: if the product is named after the current state, asking releases the busy
// holds and withdraws the action. The answer is true for every name.
bool GLifeCycleObject::CanGiveProduct(const str& name) {
  const GLifeCycleState* state = GetCurrentState();
  if (state && state->name == name) {
    while (mBusyCount > 0) DecBusy();
    RemoveCurrentAction();
  }
  return true;
}

void GLifeCycleObject::IncBusy() {
  GAcceleratedObject::IncBusy();
  mActive = false;
}

void GLifeCycleObject::DecBusy() {
  GAcceleratedObject::DecBusy();
  // A disabled plant is not made active again by the release of a hold.
  if (!mDisabled) mActive = true;
}

bool GLifeCycleObject::NeedsSupply() {
  GNameKind first;
  // A plant with no action at all counts as needing supply. Offering or making a product does not,
  // nor does a pot waiting for a seed.
  if (!mActions.First(first)) return true;
  if (first.kind == kActionTake || first.kind == kActionMake) return false;
  return !IsSeedKind(first.name);
}

bool GLifeCycleObject::IsPestName(const str& name) {
  return name == "worm" || name == "greenfly" || name == "raven";
}

// --- Clicks

bool GLifeCycleObject::IsNotLocked(int kind) {
  if (mBusyCount > 0 || mDisabled || !GFieldObject::IsNotLocked(kind)) return false;
  GNameKind first;
  if (!mActions.First(first)) {
    // Growing: nothing to do here yet.
    RefusedClickHint(GLogicalMediator::kNotReadyHint);
  }
  // A ripe flower picked into a full storehouse would have no room there.
  if (IsPick(this)) {
    // The plant asked about is not busy at this point, so RoomForAPick does not count it among the
    // picks under way.
    if (RoomForAPick(CurrentLevel())) return true;
    RefusedClickHint(GLogicalMediator::kStorehouseFullHint);
    return false;
  }
  if (IsSeedKind(first.name)) {
    GSeedSelectionBase* seeds = Seeds();
    // The stock is tested for the seed the player has selected for this kind, since the action
    // names the kind only.
    if (seeds && seeds->IsSelectedSeedInStock(first.name)) return true;
    RefusedClickHint(1);
    return false;
  }
  if (first.name == "outward") {
    // Only kind 0 has to find an empty pot and pass the planner's stock test below; other kinds
    // are let through here.
    if (kind != 0) return true;
    if (!FindLevelEmptyPot(CurrentLevel())) {
      RefusedClickHint(2);
      return false;
    }
  }
  GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner();
  if (planner && planner->HasProduct(first.name, 1)) return true;
  // A plant asking for water while the pump has none.
  if (first.name == "water") RefusedClickHint(3);
  return false;
}

bool GLifeCycleObject::OnActionPlanned() {
  GNameKind first;
  if (mActions.First(first) && !first.name.IsEmpty()) {
    // The stock is reduced when the action is planned, not when it is carried out, so two queued
    // actions cannot count on the same last unit.
    if (IsSeedKind(first.name)) {
      if (GSeedSelectionBase* seeds = Seeds()) seeds->ChangeSelectedSeedStock(first.name, -1);
    } else if (!IsPick(this)) {
      if (GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner()) {
        planner->AddProduct(first.name, -1, true);
      }
      if (first.name == "outward") {
        std::vector<GGameObject*> seedPots;
        if (GLevel* level = CurrentLevel()) level->FindObjectsInLifeCycleState("seed", &seedPots);
        if (!seedPots.empty()) {
          // The first pot in the "seed" state is held busy, so no other plan takes it. Its name is
          // kept for CancelPlan, which looks the pot up again and copes if it has gone.
          if (GFieldObject* pot = AsFieldObject(seedPots.front())) pot->IncBusy();
          mOutwardTarget = seedPots.front()->GetName();
        }
      }
    }
  }
  SetSimpleAnimState("icon_invisible");
  GLogicalMediator::Instance().PlaySoundEvent("click_ok", 0.0);
  return true;
}

void GLifeCycleObject::CancelPlan() {
  GFieldObject::CancelPlan();
  GLogicalMediator& hub = GLogicalMediator::Instance();
  if (GLevel* level = CurrentLevel()) {
    if (GLevelStatsBase* stats = level->GetStats()) stats->AddSeedCount(mPlantedSeed, -1);
    if (GOrdersManagerBase* orders = level->GetOrdersManager()) orders->UpdateProductNeeds();
  }
  GActionPlannerBase* planner = hub.GetActionPlanner();
  GNameKind first;
  if (!planner || !mActions.First(first) || first.name.IsEmpty()) return;
  if (IsSeedKind(first.name)) {
    // The seed goes back under its own name, mPlantedSeed, because the action holds only the kind.
    planner->AddProduct(mPlantedSeed, 1, true);
  } else if (first.name == "outward") {
    if (GFieldObject* target = FindLevelObject(mOutwardTarget)) target->DecBusy();
    mOutwardTarget = str();
  } else if (!IsPick(this)) {
    // Returns the unit taken in OnActionPlanned. A pick took none, so it gets none back.
    planner->AddProduct(first.name, 1, true);
  }
}

// --- Hover

bool GLifeCycleObject::OnMouseMove(const TVec2& point) {
  bool result = GAcceleratedObject::OnMouseMove(point);
  // The seed cursor follows the mouse only after OnMouseEnter has chosen its picture.
  if (mCursorShown) {
    if (GGameWndBase* wnd = GLogicalMediator::Instance().GetGameWnd())
      wnd->ShowObjectCursor(TPoint{TruncTowardZero(point.x), TruncTowardZero(point.y)}, true);
  }
  return result;
}

bool GLifeCycleObject::OnMouseEnter() {
  GAcceleratedObject::OnMouseEnter();
  // Repeats the first test of IsNotLocked, so a plant that cannot be worked on shows neither the
  // seed cursor nor the effect.
  if (mBusyCount > 0 || mDisabled || !GFieldObject::IsNotLocked(0)) return true;
  GNameKind first;
  if (mActions.First(first) && IsSeedKind(first.name)) {
    GSeedSelectionBase* seeds = Seeds();
    if (seeds && seeds->IsSelectedSeedInStock(first.name)) {
      if (GGameWndBase* wnd = GLogicalMediator::Instance().GetGameWnd()) {
        wnd->SetObjectCursorState(seeds->GetSelectedSeed(first.name));
      }
      mCursorShown = true;
    }
  }
  // The highlight uses the same test as a click, so it appears just where a click would be
  // accepted.
  if (IsNotLocked(0) && mVisual) {
    if (GVObject* view = mVisual->FindChild("main_view")) {
      ObjectVisuals().SetEffectTarget(view, "WishPhantom", this);
      ObjectVisuals().StartEffect(view, "WishPhantom");
    }
  }
  return true;
}

bool GLifeCycleObject::OnMouseLeave() {
  GAcceleratedObject::OnMouseLeave();
  // Cleared so that later mouse moves do not bring the seed cursor back.
  mCursorShown = false;
  if (GGameWndBase* wnd = GLogicalMediator::Instance().GetGameWnd())
    wnd->ShowObjectCursor(TPoint{0, 0}, false);
  if (mVisual) {
    if (GVObject* view = mVisual->FindChild("main_view")) {
      // The effect was given a pointer to this plant on entry; it is taken back before the effect
      // stops.
      ObjectVisuals().SetEffectTarget(view, "WishPhantom", nullptr);
      ObjectVisuals().StopEffect(view, "WishPhantom");
    }
  }
  return true;
}

// --- Visual

void GLifeCycleObject::SaveStatusState() {
  GVObject* status = mVisual ? mVisual->FindChild("status") : nullptr;
  // The state is kept by name and turned back into a key on restore. Without a status child the
  // name saved last stays.
  if (status) mStatusState = TStateNames::Instance().NameOf(status->GetCurrentStateKey());
}

void GLifeCycleObject::RestoreStatusState() {
  GVObject* status = mVisual ? mVisual->FindChild("status") : nullptr;
  if (status)
    status->SetState(TStateNames::Instance().MakeKey(mStatusState.CStr(), true), true, 0, false);
}

void GLifeCycleObject::OnActivityPaused() {
  // Children the visual does not have are passed over, so the one list serves every kind of plant.
  for (const char* child : {"worms", "goopher", "greenfly", "raven", "status", "check_obj"}) {
    levelobj::SetChildShown(mVisual, child, false);
  }
}

void GLifeCycleObject::OnActivityResumed() {
  for (const char* child : {"worms", "greenfly", "goopher", "raven", "status", "check_obj"}) {
    // Each child is made visible again, whether or not it was visible before the pause.
    levelobj::SetChildShown(mVisual, child, true);
  }
}

std::vector<str> GLifeCycleObject::DebugDump() {
  std::vector<str> lines = GAcceleratedObject::DebugDump();
  mDebugLines.push_back(
      str::Format("time = %d\n", TruncToInt(mScript->GetGlobalNumber("lifecycle_time"))));
  lines.push_back(mDebugLines.back());
  return lines;
}

// --- Save

bool GLifeCycleObject::SaveState(str& text) {
  str fragment;
  if (GetOwningContainer()) {
    GGameObject* partner = GetPartner();
    // Inside a container the fragment is filed under the partner's name, so without a partner
    // there is nothing to write; text is still untouched at this point.
    if (!partner) return false;
    // Init recognises dynamic=1 in its instance table and then reads the same table as the saved
    // data.
    fragment = LuaFieldKey(partner->GetName()) + "={dynamic=1;";
  } else {
    // A free-standing plant saves its position in whole units: (120.7, 64.2) is written as
    // pos_x=120;pos_y=64;.
    fragment =
        LuaFieldKey(mName) + str::Format("={pos_x=%d;pos_y=%d;", TruncTowardZero(mPosition.x),
                                         TruncTowardZero(mPosition.y));
  }
  str base;
  GFieldObject::SaveState(base);
  fragment += base;
  fragment += "base_type=" + LuaQuote(mBaseType) + ";";
  // Init reads this index back to replay the passed states.
  fragment += str::Format("index=%d;", GetCurrentIndex());
  fragment += "};";
  text += fragment;
  return true;
}

void RegisterLifeCycleClasses() {
  // Create returns a raw pointer, so whoever asks the factory for the object has to take ownership
  // of it.
  GObjectFactory::Instance().RegisterObjectClass("GLifeCycleObject", &GLifeCycleObject::Create);
}
