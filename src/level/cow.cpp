/*
 * Moves a life-cycle object round a loop of states and keeps a warning in an accelerator queue in
 * step with them. The script reports a finished state through a bound function; OnEndState then
 * picks the next index, refreshes the warning and begins the new state. The first queued action
 * decides where a helper approaches, whether the object can be planned and which product a plan
 * uses up. Warnings are keyed by the object's name.
 */
#include "src/level/cow.h"

#include "core/base/numeric.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/gv/gvobject.h"
#include "src/level/levelhelpers.h"
#include "src/objects/objectparts.h"

using namespace levelobj;

// A warning must not outlive its object in the queue.
GCow::~GCow() { ClearWarning(); }

GGameObject* GCow::Clone() const {
  auto* copy = new GCow();
  copy->CopySimple(*this);
  copy->mIsFlower = mIsFlower;
  copy->mFromHothouse = mFromHothouse;
  copy->mIsPot = mIsPot;
  copy->mGroundCount = mGroundCount;
  return copy;
}

bool GCow::Load(const str& typeName, TLuaTable* table) {
  if (!GLifeCycleObject::Load(typeName, table)) return false;
  // Fractions are cut off, so 5.8 gives 5; a missing field gives 3.
  if (table) mGroundCount = TruncToInt(table->GetNumber("ground_count", 3));
  return true;
}

void GCow::BindScriptFunctions() {
  GLifeCycleObject::BindScriptFunctions();
  lua_State* L = mScript->GetState();
  mBindings.Member(L, "CPP_OnNegativePoise_Cow", this, &GCow::OnNegativePoise);
  mBindings.Member(L, "CPP_OnEndLifeCycleState_Cow", this, &GCow::ScriptEndState);
}

bool GCow::Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) {
  bool ok = GLifeCycleObject::Init(name, instance, levelType, saved, typeTable);
  // A restored position in the cycle is not kept: the cow starts at its first state.
  if (ok) mCurrent = 0;
  return ok;
}

void GCow::OnSceneEnd(const str& sceneName) {
  SetSimpleAnimState("end");
  GLifeCycleObject::OnSceneEnd(sceneName);
}

TVec2 GCow::GetApproachPoint(TVec2& out, GGameObject* requester) {
  if (mApproachPoints.empty()) return GSimpleObject::GetApproachPoint(out, requester);
  size_t index = 0;
  GNameKind first;
  if (mActions.First(first)) {
    if (first.name == "manure") {
      index = 2;
    } else if (first.name == "product") {
      index = 1;
    }
  }
  const TVec2& offset = index < mApproachPoints.size() ? mApproachPoints[index] : mApproachPoints.front();
  // Approach points are offsets from the object: (3, 3) on a cow at (100, 100) gives (103, 103).
  out = TVec2(offset.x + mPosition.x, offset.y + mPosition.y);
  return out;
}

bool GCow::IsNotLocked(int kind) {
  if (mBusyCount != 0 || mDisabled || !GFieldObject::IsNotLocked(kind)) return false;
  GNameKind first;
  // With no action there is nothing to plan; otherwise one unit of the action's product has to be
  // in stock, the same unit OnActionPlanned takes.
  return mActions.First(first) && StockHas(first.name, 1);
}

bool GCow::OnActionPlanned() {
  GNameKind first;
  if (mActions.First(first) && !first.name.IsEmpty()) AddStock(first.name, -1, true);
  if (GAcceleratorQueue* queue = QueueOf(mQueue)) queue->RemoveCowWarning(mName);
  Sound("click_ok");
  SetSimpleAnimState("icon_invisible");
  return true;
}

bool GCow::NeedsSupply() {
  GNameKind first;
  return mActions.First(first) && first.kind != kActionTake && first.kind != kActionMake;
}

std::vector<str> GCow::DebugDump() {
  std::vector<str> lines = GLifeCycleObject::DebugDump();
  // The script's value is truncated, so 42.7 is listed as 42.
  lines.push_back(str::Format("poise = %d\n", TruncToInt(mScript->GetGlobalNumber("poise"))));
  mDebugLines = lines;
  return lines;
}

void GCow::ClearWarning() {
  if (GAcceleratorQueue* queue = QueueOf(mQueue)) queue->RemoveCowWarning(mName);
}

void GCow::OnRemoveFromLevel() {
  // Must come before the queue pointer is dropped, as ClearWarning finds the queue through it.
  ClearWarning();
  mQueue = nullptr;
}

void GCow::ShowParts(bool visible) {
  if (!mVisual) return;
  for (const char* name : {"cow", "status", "check_obj", "hearts_obj"}) {
    if (GVObject* part = mVisual->FindChild(name)) {
      part->visible = visible;
      part->dirty = true;
    }
  }
}

bool GCow::OnDirectClick() {
  ClickPopupHelp(GLogicalMediator::kCowHint);
  return false;
}

void GCow::OnAcceleratorClick(int) {
  if (GActionPlannerBase* planner = Planner()) planner->OnObjectClick(this, true);
}

void GCow::OnNegativePoise() {
  if (GLevelStats* stats = Stats()) stats->EarnProductScore(this, "cow_poise", 1);
}

bool GCow::IsResourceState(const str& name) {
  return name == "water" || name == "manure" || name == "product" || name == "food";
}

void GCow::UpdateWarning() {
  GAcceleratorQueue* queue = QueueOf(mQueue);
  if (!queue) return;
  const GLifeCycleState* current = GetCurrentState();
  if (current && IsResourceState(current->name)) {
    queue->AddCowWarning(this, mName);
  } else {
    queue->RemoveCowWarning(mName);
  }
}

void GCow::OnEndState(const str& stateName, bool stop, bool jumpToLast, bool removeAction) {
  const GLifeCycleState* current = GetCurrentState();
  // The action goes only if the reported state is still the current one, so a late report cannot
  // strip the action of a newer state. This has to happen before the index moves.
  if (removeAction && current && current->name == stateName) RemoveCurrentAction();
  // A jump takes precedence over stop when both flags are set; with four states it begins index 3.
  if (jumpToLast && !mStates.empty()) {
    BeginState(mStates.size() - 1);
  } else if (stop) {
    mCurrent = 0;
    UpdateWarning();
    BeginState(mCurrent);
  } else if (current) {
    // The cycle wraps around.
    mCurrent = mCurrent + 1 < mStates.size() ? mCurrent + 1 : 0;
    // Reads the state at mCurrent, so it has to follow the change of index. With four states,
    // index 2 leads to 3 and 3 leads back to 0.
    UpdateWarning();
    BeginState(mCurrent);
  }
}
