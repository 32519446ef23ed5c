#include "src/level/cow.h"

#include "core/base/numeric.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "src/game/levelstats.h"
#include "src/gv/gvobject.h"
#include "src/level/levelhelpers.h"
#include "src/objects/objectparts.h"

using namespace levelobj;

GCow::~GCow() { ClearWarning(); }

GGameObject* GCow::Clone() const {
  auto* copy = new GCow();
  copy->CopySimple(*this);
  copy->mGroundCount = mGroundCount;
  return copy;
}

bool GCow::Load(const str& typeName, TLuaTable* table) {
  if (!GAcceleratedObject::Load(typeName, table)) return false;
  mGroundCount = TruncToInt(table->GetNumber("ground_count", 3));
  return true;
}

void GCow::BindScriptFunctions() {
  GAcceleratedObject::BindScriptFunctions();
  lua_State* L = mScript->GetState();
  mBindings.Member(L, "CPP_OnNegativePoise_Cow", this, &GCow::OnNegativePoise);
  mBindings.Member(L, "CPP_OnEndLifeCycleState_Cow", this, &GCow::ScriptEndState);
}

bool GCow::Init(const str& name, TLuaTable* instance, TLuaTable* tableB, TLuaTable* saved, TLuaTable* tableD) {
  bool ok = GAcceleratedObject::Init(name, instance, tableB, saved, tableD);
  // A restored position in the cycle is not kept: the cow starts at its first state.
  if (ok && mCycle) mCycle->SetCurrentState(mCycle->GetStateCount() > 0 ? 0 : -1);
  return ok;
}

void GCow::OnSceneEnd(const str& sceneName) {
  SetSimpleAnimState("end");
  GAcceleratedObject::OnSceneEnd(sceneName);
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
  out = TVec2(offset.x + mPosition.x, offset.y + mPosition.y);
  return out;
}

bool GCow::IsNotLocked(int kind) {
  if (mBusyCount != 0 || mDisabled || !GFieldObject::IsNotLocked(kind)) return false;
  GNameKind first;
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
  std::vector<str> lines = GAcceleratedObject::DebugDump();
  lines.push_back(str::Format("poise = %d\n", TruncToInt(mScript->GetGlobalNumber("poise"))));
  mDebugLines = lines;
  return lines;
}

void GCow::ClearWarning() {
  if (GAcceleratorQueue* queue = QueueOf(mQueue)) queue->RemoveCowWarning(mName);
}

void GCow::OnRemoveFromLevel() {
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
  if (!queue || !mCycle) return;
  int current = mCycle->GetCurrentState();
  bool resource = current >= 0 && current < mCycle->GetStateCount() && IsResourceState(mCycle->GetStateName(current));
  if (resource) {
    queue->AddCowWarning(this, mName);
  } else {
    queue->RemoveCowWarning(mName);
  }
}

void GCow::OnEndState(const str& stateName, bool stop, bool jumpToLast, bool removeAction) {
  if (!mCycle) return;
  int count = mCycle->GetStateCount();
  int current = mCycle->GetCurrentState();
  bool hasCurrent = current >= 0 && current < count;
  if (removeAction && hasCurrent && mCycle->GetStateName(current) == stateName) {
    mActions.Remove(stateName, mCycle->GetStateType(current));
  }
  if (jumpToLast && count > 0) {
    mCycle->SetCurrentState(count - 1);
    mCycle->BeginState();
  } else if (stop) {
    mCycle->SetCurrentState(count > 0 ? 0 : -1);
    UpdateWarning();
    mCycle->BeginState();
  } else if (hasCurrent) {
    // The cycle wraps around.
    mCycle->SetCurrentState(current + 1 < count ? current + 1 : 0);
    UpdateWarning();
    mCycle->BeginState();
  }
}
