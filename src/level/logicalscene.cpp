/*
 * Plays scripted scenes: objects of the field are bound to numbered slots, and stages of tasks run
 * on them one after another. Load reads slots and stages from a Lua table, Clone makes a playable
 * copy, and binding fills the slots. Create and Start disable the objects and call the scene's
 * hooks, StartStage starts one task per slot, and OnTaskEnd counts them down until FinishStage
 * moves on or ends the scene. Slots hold object ids, so an object that has gone simply reads as
 * null. Hooks may delete the scene while it works, so methods keep the alive token and return as
 * soon as it is false.
 */
#include "src/level/logicalscene.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/base/numeric.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/level/navgrid.h"
#include "src/level/scenemanager.h"
#include "src/objects/fieldobject.h"
#include "src/objects/objectscript.h"
#include "src/objects/simpleobject.h"

namespace {

// Push leaves the value on the Lua stack, where the table built from that state picks it up.
// Callers make sure first that the value is a table.
std::unique_ptr<TLuaTable> AsTable(TLuaObjectWrapper* value) {
  value->Push();
  return std::make_unique<TLuaTable>(value->GetState());
}

// Null without a grid, and also for a grid of another class, so each user needs a way to do
// without it.
GNavigationGrid* Grid() { return dynamic_cast<GNavigationGrid*>(GLogicalMediator::Instance().GetNavigationGrid()); }

// A task is written either as a plain name or as a table of a name and numbers: {"walk", 1} gives
// the name "walk" and the parameters {1}. The first parameter later serves as the slot to walk to.
SceneTask ReadTask(TLuaObjectWrapper* value) {
  SceneTask task;
  if (value->IsString()) {
    task.name = value->GetString();
    return task;
  }
  std::unique_ptr<TLuaTable> entry = AsTable(value);
  task.name = entry->GetStringAt(1);
  bool first = true;
  ForEachTableValue(entry.get(), [&](TLuaObjectWrapper* element) {
    // The first element visited is the name, already read above, so it is passed over whatever its
    // type.
    if (first) {
      first = false;
      return;
    }
    // Elements that are not numbers are dropped and leave no gap, so {"walk", "x", 2} gives the
    // parameters {2}.
    if (element->IsNumber()) task.parameters.push_back(TruncToInt(element->GetNumber()));
  });
  return task;
}

}  // namespace

// --- GBaseLogicalScene

GBaseLogicalScene::~GBaseLogicalScene() {
  *mAlive = false;
  // Tasks that outlive the scene must not report to it.
  std::vector<GObjectTaskBase*> tasks;
  // The list is emptied before the tasks are told, so a call back into RemoveTask finds nothing
  // and cannot disturb the loop.
  tasks.swap(mListenedTasks);
  for (GObjectTaskBase* task : tasks) task->DetachListener();
}

// Remembers the newest task so that StartTask can see what the object's start has registered.
void GBaseLogicalScene::AddTask(GObjectTaskBase* task) {
  mLastAdded = task;
  if (task) mListenedTasks.push_back(task);
}

// An unknown task is ignored. The pointer in mLastAdded stays, so it may be compared with the list
// but must not be followed.
void GBaseLogicalScene::RemoveTask(GObjectTaskBase* task) {
  auto it = std::find(mListenedTasks.begin(), mListenedTasks.end(), task);
  if (it != mListenedTasks.end()) mListenedTasks.erase(it);
}

// --- GLogicalScene: definition

bool GLogicalScene::Load(const str& name, TScript* script, TLuaTable* table, int serial) {
  mScript = script;
  if (!table) return false;
  mName = name;
  mSerial = serial;
  mOnBegin = table->GetString("OnBegin");
  mOnEnd = table->GetString("OnEnd");
  mOnCreate = table->GetString("OnCreate");

  // A scene without "objects" or without "stages" is refused, though the fields read up to that
  // point keep their values.
  std::unique_ptr<TLuaTable> objects(table->GetTable("objects"));
  if (!objects) return false;
  static const struct {
    const char* key;
    int kind;
  } kSelectors[] = {{"base_type", kSelectBaseType},
                    {"name", kSelectName},
                    {"class_type", kSelectClassType},
                    {"group", kSelectGroup},
                    {"is_kind_of", kSelectKindOf}};
  // Each usable entry becomes a slot, in table order. An entry without any selector text makes no
  // slot, and the following ones move up by one.
  ForEachTableValue(objects.get(), [&](TLuaObjectWrapper* value) {
    if (!value->IsTable()) return;
    std::unique_ptr<TLuaTable> entry = AsTable(value);
    SceneObjectDef def;
    def.useAs = TruncToInt(entry->GetNumber("use_as"));
    // The first selector with a text wins, in the order of kSelectors: an entry with both
    // "base_type" and "name" is matched by its base type alone.
    for (const auto& selector : kSelectors) {
      str text = entry->GetString(selector.key);
      if (text.IsEmpty()) continue;
      def.selector = selector.kind;
      def.value = text;
      mObjectDefs.push_back(def);
      // mBound runs parallel to mObjectDefs, with 0 for an empty slot; the two must grow together.
      mBound.push_back(0);
      break;
    }
  });

  std::unique_ptr<TLuaTable> stages(table->GetTable("stages"));
  if (!stages) return false;
  ForEachTableValue(stages.get(), [&](TLuaObjectWrapper* value) {
    if (!value->IsTable()) return;
    std::unique_ptr<TLuaTable> entry = AsTable(value);
    SceneStage stage;
    stage.onBegin = entry->GetString("OnBegin");
    stage.onEnd = entry->GetString("OnEnd");
    std::unique_ptr<TLuaTable> tasks(entry->GetTable("tasks"));
    ForEachTableValue(tasks.get(), [&](TLuaObjectWrapper* task) {
      // The position in this list is the slot that gets the task, so an empty name is useful: it
      // keeps its place and leaves that slot idle in this stage.
      if (task->IsString() || task->IsTable()) stage.tasks.push_back(ReadTask(task));
    });
    std::unique_ptr<TLuaTable> mustFree(entry->GetTable("must_free"));
    ForEachTableValue(mustFree.get(), [&](TLuaObjectWrapper* index) {
      // Only real numbers: a numeric string is text here.
      index->Push();
      const bool number = lua_type(index->GetState(), -1) == LUA_TNUMBER;
      lua_pop(index->GetState(), 1);
      if (number) stage.mustFree.push_back(TruncToInt(index->GetNumber()));
    });
    mStages.push_back(stage);
  });
  return true;
}

// Takes over what Load has read but none of the playing state: the copy starts with empty slots,
// at stage 0.
void GLogicalScene::CopyDefinition(const GLogicalScene& p) {
  mObjectDefs = p.mObjectDefs;
  mBound.assign(mObjectDefs.size(), 0);
  mStages = p.mStages;
  mScript = p.mScript;
  mName = p.mName;
  mOnCreate = p.mOnCreate;
  mOnBegin = p.mOnBegin;
  mOnEnd = p.mOnEnd;
  mSerial = p.mSerial;
  mCurrentStage = 0;
  mBoundCount = 0;
}

// The definition stays as a pattern, and each playing scene is a copy of its own with its own
// bindings and stage counter.
GLogicalSceneBase* GLogicalScene::Clone(int instanceNumber) const {
  GLogicalScene* copy = NewOfClass();
  copy->CopyDefinition(*this);
  copy->mInstanceNumber = instanceNumber;
  return copy;
}

// --- Hooks

GSceneManager* GLogicalScene::Manager() const {
  return dynamic_cast<GSceneManager*>(GLogicalMediator::Instance().GetSceneManager());
}

// Marks this scene as the manager's current one while the script runs, so functions called from
// the hook reach the right scene. Callers read a result of 0 as a wish to stop, and must check the
// alive token afterwards.
int GLogicalScene::CallSceneHook(const str& name) {
  GSceneManager* manager = Manager();
  GSceneManager::CurrentSceneScope scope(manager, this);
  return LuaCallIntFunction0(mScript, name.CStr(), 0);
}

int GLogicalScene::CallStageHook(const str& name, int stage) {
  GSceneManager* manager = Manager();
  GSceneManager::CurrentSceneScope scope(manager, this);
  return LuaCallIntFunction(mScript, name.CStr(), stage, 0);
}

// --- Binding

bool GLogicalScene::Matches(const SceneObjectDef& def, GGameObject* object) const {
  switch (def.selector) {
    case kSelectBaseType:
      return object->GetBaseType() == def.value;
    case kSelectClassType:
      return object->GetClassName() == def.value;
    case kSelectName:
      return object->GetName() == def.value;
    case kSelectGroup: {
      // Groups exist for field objects only, so any other object fails to match here.
      GFieldObject* field = AsFieldObject(object);
      if (!field) return false;
      str group;
      field->GetGroup(group);
      return group == def.value;
    }
    case kSelectKindOf:
      return GObjectFactory::Instance().MatchesObjectKind(object, def.value);
    default:
      return false;
  }
}

// Puts the object into the lowest free slot whose selector fits and returns its index, or -1. A
// slot also counts as free when its former object no longer exists. With two slots of the same
// base type, the first object gets slot 0 and the second slot 1.
int GLogicalScene::BindObject(GGameObject* object) {
  if (!object) return -1;
  for (size_t i = 0; i < mObjectDefs.size(); ++i) {
    if (GetObject(static_cast<int>(i))) continue;
    if (!Matches(mObjectDefs[i], object)) continue;
    mBound[i] = object->GetObjectId();
    ++mBoundCount;
    return static_cast<int>(i);
  }
  return -1;
}

// A test binds for real and takes it back at once, so that it follows exactly the rules of
// BindObject.
bool GLogicalScene::TryBind(GGameObject* object, bool testOnly) {
  int slot = BindObject(object);
  if (slot < 0) return false;
  if (testOnly) {
    mBound[static_cast<size_t>(slot)] = 0;
    --mBoundCount;
  }
  return true;
}

GGameObject* GLogicalScene::GetObject(int index) const {
  if (index < 0 || index >= static_cast<int>(mBound.size())) return nullptr;
  // Looked up anew on each call, which is why callers must be ready for null even in a slot that
  // was filled.
  return GGameObject::FindById(mBound[static_cast<size_t>(index)]);
}

GFieldObject* GLogicalScene::GetFieldObject(int index) const { return AsFieldObject(GetObject(index)); }

int GLogicalScene::IndexOfObject(const GGameObject* object) const {
  if (!object) return -1;
  for (size_t i = 0; i < mBound.size(); ++i) {
    // The test against 0 keeps empty slots from matching an object whose id is 0.
    if (mBound[i] != 0 && mBound[i] == object->GetObjectId()) return static_cast<int>(i);
  }
  return -1;
}

void GLogicalScene::ClearSlot(int index) {
  if (index >= 0 && index < static_cast<int>(mBound.size())) mBound[static_cast<size_t>(index)] = 0;
}

void GLogicalScene::ClearBindings() {
  std::fill(mBound.begin(), mBound.end(), 0);
  mBoundCount = 0;
}

bool GLogicalScene::RemoveObject(GGameObject* object) {
  int index = IndexOfObject(object);
  if (index < 0) return false;
  // Releasing comes before clearing, because HoldObject finds the object through its slot.
  HoldObject(index, false, false, false);
  ClearSlot(index);
  return true;
}

// Disables the object of a slot for the scene or gives it back. Giving back enables it, removes
// the scene's action from it and reports the release, unless silent, which does no more than
// enable it. An empty slot is passed over.
void GLogicalScene::HoldObject(int index, bool acquire, bool onlyIfFree, bool silent) {
  GGameObject* object = GetObject(index);
  if (!object) return;
  // Slots with this flag are never disabled by the scene, so they must not be enabled by it
  // either.
  const bool unlocked = index < static_cast<int>(mObjectDefs.size()) &&
                        (mObjectDefs[static_cast<size_t>(index)].useAs & kUseAsUnlocked) != 0;
  if (acquire) {
    if (unlocked) return;
    // Used by Start, so that what Create has disabled is not disabled a second time.
    if (onlyIfFree && !object->IsEnabled()) return;
    object->SetDisabled(true, str());
    return;
  }
  if (!unlocked) object->SetDisabled(false, str());
  if (silent) return;
  if (GFieldObject* field = AsFieldObject(object)) field->GetActions().Remove(mAction.product, mAction.kind);
  if (GSceneManager* manager = Manager()) {
    // The manager gets the report when there is one; otherwise the object is told directly that
    // the scene has ended.
    manager->OnObjectReleased(this, object, true);
  } else if (GFieldObject* field = AsFieldObject(object)) {
    field->OnSceneEnd(mName);
  }
}

// --- Life

int GLogicalScene::Create() {
  // The token is shared, so it can still be read after the scene has been deleted, when no member
  // may be touched.
  std::shared_ptr<bool> alive = AliveToken();
  for (int i = 0; i < GetObjectCount(); ++i) HoldObject(i, true, false, false);
  // Starts at 1 so that a scene without this hook goes on; a hook that returns 0 ends the scene
  // here.
  int r = 1;
  if (!mOnCreate.IsEmpty()) r = CallSceneHook(mOnCreate);
  if (!*alive) return 0;
  if (mStages.empty() || r == 0) {
    End();
    return 0;
  }
  return r;
}

// Works like Create, but takes only objects that are still free, and then begins the first stage.
int GLogicalScene::Start() {
  std::shared_ptr<bool> alive = AliveToken();
  for (int i = 0; i < GetObjectCount(); ++i) HoldObject(i, true, true, false);
  int r = 1;
  if (!mOnBegin.IsEmpty()) r = CallSceneHook(mOnBegin);
  if (!*alive) return 0;
  if (mStages.empty() || r == 0) {
    End();
    return 0;
  }
  mCurrentStage = 0;
  return StartStage();
}

int GLogicalScene::StartStage() {
  if (mCurrentStage < 0 || mCurrentStage >= static_cast<int>(mStages.size())) return 0;
  std::shared_ptr<bool> alive = AliveToken();
  const int stageIndex = mCurrentStage;
  // Reset before any hook or task runs, so that nothing left over from the former stage is
  // counted.
  mRunningTasks = 0;
  // A copy: hooks and tasks may change the scene while the stage starts.
  const SceneStage stage = mStages[static_cast<size_t>(stageIndex)];
  // A begin hook that returns 0 ends the whole scene, not just this stage. The stage's end hook
  // still runs first, and its result is ignored.
  if (!stage.onBegin.IsEmpty() && CallStageHook(stage.onBegin, stageIndex) == 0) {
    if (!*alive) return 0;
    if (!stage.onEnd.IsEmpty()) CallStageHook(stage.onEnd, stageIndex);
    if (*alive) End();
    return 0;
  }
  if (!*alive) return 0;
  // While this is set, a task that ends is neither counted down nor allowed to finish the stage,
  // so the stage cannot be left halfway through the loop.
  mStartingStage = true;
  // Task t belongs to slot t; tasks beyond the last slot have no object and are not started.
  for (size_t t = 0; t < stage.tasks.size() && t < mBound.size(); ++t) {
    if (stage.tasks[t].name.IsEmpty() || !GetObject(static_cast<int>(t))) continue;
    StartTask(static_cast<int>(t), stage);
    if (!*alive) return 0;
  }
  mStartingStage = false;
  // A stage whose tasks all ended at once, or that started none, is over now: otherwise it
  // would wait for ever with its objects disabled.
  if (mRunningTasks <= 0 && mCurrentStage == stageIndex) FinishStage();
  // Given back even if the stage has just finished, so 1 says that it was started, not that it is
  // still running.
  return 1;
}

void GLogicalScene::StartTask(int index, const SceneStage& stage) {
  GFieldObject* object = GetFieldObject(index);
  if (!object || index >= static_cast<int>(stage.tasks.size())) return;
  // Cleared first, so that a task registered for an earlier slot is not taken for this one's.
  mLastAdded = nullptr;
  if (!object->StartTaskByName(stage.tasks[static_cast<size_t>(index)].name, this)) return;
  // Counted only while it runs: a task that ended at once, or that the object refused (it
  // runs one task at a time), has already left the listened list and sends no further end.
  if (mLastAdded && std::find(mListenedTasks.begin(), mListenedTasks.end(), mLastAdded) != mListenedTasks.end()) {
    // This count is what OnTaskEnd lowers. One task too many here would keep the stage waiting for
    // an end that never comes.
    ++mRunningTasks;
  }
}

// Counts a finished task down, frees its object if the stage asks for that, and finishes the stage
// with the last one. With two tasks running, the first end takes the count from 2 to 1 and the
// second to 0, which calls FinishStage.
void GLogicalScene::OnTaskEnd(GGameObject* object, int) {
  if (mCurrentStage < 0 || mCurrentStage >= static_cast<int>(mStages.size())) return;
  if (!mStartingStage && mRunningTasks > 0) --mRunningTasks;
  std::shared_ptr<bool> alive = AliveToken();
  // A copy, because freeing an object reports to others, and they may change or delete the scene
  // during the loop.
  const std::vector<int> mustFree = mStages[static_cast<size_t>(mCurrentStage)].mustFree;
  if (!mustFree.empty() && object) {
    int slot = -1;
    for (int i = 0; i < GetObjectCount(); ++i) {
      GGameObject* bound = GetObject(i);
      // The slot is found by the object's name, not by its id, and the first slot with that name
      // is taken.
      if (bound && bound->GetName() == object->GetName()) {
        slot = i;
        break;
      }
    }
    if (slot >= 0) {
      for (int entry : mustFree) {
        if (entry != slot) continue;
        // Asked again for each entry: once the slot has been cleared, a repeated number in the
        // list finds null and does nothing.
        if (GGameObject* bound = GetObject(slot)) RemoveObject(bound);
        if (!*alive) return;
      }
    }
  }
  if (!mStartingStage && mRunningTasks <= 0) FinishStage();
}

// Goes to the next stage only if there is one and the end hook did not return 0. Of three stages,
// index 1 is followed by 2, and index 2 ends the scene.
void GLogicalScene::FinishStage() {
  if (mFinishing) return;
  std::shared_ptr<bool> alive = AliveToken();
  int r = 1;
  if (mCurrentStage >= 0 && mCurrentStage < static_cast<int>(mStages.size())) {
    // A copy of the name, since the hook may delete the scene that holds the stages.
    const str onEnd = mStages[static_cast<size_t>(mCurrentStage)].onEnd;
    if (!onEnd.IsEmpty()) r = CallStageHook(onEnd, mCurrentStage);
    if (!*alive) return;
  }
  if (mCurrentStage < static_cast<int>(mStages.size()) - 1 && r != 0) {
    SetStage(mCurrentStage + 1);
  } else {
    End();
  }
}

// Accepts any stage, earlier ones too, and starts it at once. The end hook of the stage being left
// is not called here.
int GLogicalScene::SetStage(int index) {
  if (index < 0 || index >= static_cast<int>(mStages.size())) return 0;
  mCurrentStage = index;
  return StartStage();
}

int GLogicalScene::Finish() {
  if (mFinishing) return 1;
  // Set before anything is released, because the reports and hooks below may lead back into Finish
  // or FinishStage.
  mFinishing = true;
  std::shared_ptr<bool> alive = AliveToken();
  // Releases from the last slot to the first. Each release can run foreign code, hence the check
  // after every one.
  for (int i = GetObjectCount() - 1; i >= 0; --i) {
    HoldObject(i, false, false, false);
    if (!*alive) return 1;
  }
  // The objects are enabled again by now but still bound, so the hook can reach them through their
  // slots.
  if (!mOnEnd.IsEmpty()) CallSceneHook(mOnEnd);
  if (!*alive) return 1;
  // Comes last: the manager may dispose of the scene, and nothing of it is used after this call.
  if (GSceneManager* manager = Manager()) manager->OnSceneFinished(this);
  return 1;
}

// Breaks the scene off without its end hook and without a report to the manager.
int GLogicalScene::Stop() {
  const bool flag = !GLogicalMediator::Instance().IsGameDataIdle();
  // One at a time off the list: a task that goes while another ends (its hooks run) still
  // takes itself off.
  while (!mListenedTasks.empty()) {
    GObjectTaskBase* task = mListenedTasks.front();
    mListenedTasks.erase(mListenedTasks.begin());
    task->DetachListener();
    // An interrupted task ends (and deletes itself) at once; anything else is cancelled.
    if (!(task->IsRunning() && task->Interrupt(flag))) task->Destroy(flag);
  }
  // Silent, so the objects are only enabled again and no release is reported for them.
  for (int i = 0; i < GetObjectCount(); ++i) HoldObject(i, false, false, true);
  return 1;
}

// --- Routing

bool GLogicalScene::FindRouteTarget(GGameObject* mover, int& targetIndex, GFieldObject*& target) const {
  // Finds where the mover has to go: the first parameter of its task in the current stage, read as
  // a slot. With the mover in slot 0 and the task {"walk", 1}, the target is the object of slot 1.
  if (!mover || mCurrentStage < 0 || mCurrentStage >= static_cast<int>(mStages.size())) return false;
  const SceneStage& stage = mStages[static_cast<size_t>(mCurrentStage)];
  const int moverIndex = IndexOfObject(mover);
  for (size_t t = 0; t < stage.tasks.size(); ++t) {
    if (static_cast<int>(t) != moverIndex) continue;
    if (stage.tasks[t].parameters.empty()) return false;
    targetIndex = stage.tasks[t].parameters.front();
    // This can be null although the result is true, when the slot is empty or out of range, so
    // callers check the target as well.
    target = GetFieldObject(targetIndex);
    return true;
  }
  return false;
}

// Fills the mover's own route list and notes the target for OnArrived. The result is false when
// the mover has no list or no way was found, but the target slot is noted by then in either case.
bool GLogicalScene::RouteTo(GFieldObject* mover, int targetIndex, GFieldObject* target, const TVec2& approach) {
  mTargetIndex = targetIndex;
  mArrived = false;
  mApproachOffset = target ? target->GetPosition() - approach : TVec2(0, 0);
  std::vector<TVec2>* route = mover->GetRouteList();
  if (!route) return false;
  // The list belongs to the mover and may still hold its former way.
  route->clear();
  if (GNavigationGrid* grid = Grid()) {
    grid->BuildRoute(mover->GetPosition(), approach, *route);
  } else {
    // No grid (a level without one): straight to the point.
    route->push_back(mover->GetPosition());
    route->push_back(approach);
  }
  str away = target ? target->GetName() : str();
  // A target that sits in a container is known to the mover by the container's name, because that
  // is the thing on the field it walks to.
  if (auto* simple = dynamic_cast<GSimpleObject*>(target)) {
    GIContainerListener* link = simple->GetContainerLink().GetTarget();
    if (GGameObject* container = link ? link->GetOwnerObject() : nullptr) away = container->GetName();
  }
  mover->SetAwayObjectName(away);
  return !route->empty();
}

bool GLogicalScene::Route(GGameObject* moverObject) {
  int targetIndex = 0;
  GFieldObject* target = nullptr;
  GFieldObject* mover = AsFieldObject(moverObject);
  if (!mover || !FindRouteTarget(mover, targetIndex, target) || !target) return false;
  TVec2 approach;
  target->GetApproachPoint(approach, mover);
  return RouteTo(mover, targetIndex, target, approach);
}

// Gives an object a place after its walk was broken off: relative to the target if that still
// exists, otherwise at a free point near where it stands. With freePointOnly the target is not
// considered.
bool GLogicalScene::PlaceAfterStop(GGameObject* objectBase, bool freePointOnly) {
  GFieldObject* object = AsFieldObject(objectBase);
  if (!object) return false;
  if (!freePointOnly) {
    if (GGameObject* target = GetObject(mTargetIndex)) {
      TVec2 point = target->GetPosition() + mApproachOffset;
      object->SetScreenPosition(point, GZOrderAtPoint(point));
      return true;
    }
  }
  GNavigationGrid* grid = Grid();
  TVec2 point;
  // Without a grid or a free point the object stays where it is, and the caller learns of it from
  // the result.
  if (!grid || !grid->FindFreePoint(object->GetName(), object->GetPosition(), point)) return false;
  object->SetScreenPosition(point, GZOrderAtPoint(point));
  return true;
}

// Takes one busy mark off the target once the mover is there, unless its slot is flagged to keep
// it. A target slot outside the list matches nothing, and the flag below is set all the same.
void GLogicalScene::OnArrived() {
  for (int i = 0; i < GetObjectCount(); ++i) {
    if (i != mTargetIndex) continue;
    if (mObjectDefs[static_cast<size_t>(i)].useAs & kUseAsKeepBusy) continue;
    GFieldObject* object = GetFieldObject(i);
    // The count is tested first so that it cannot fall below zero here.
    if (object && object->GetBusyCount() > 0) object->DecBusy();
  }
  mArrived = true;
}

// --- Joining and plans

void GLogicalScene::ReleaseBusy() {
  // Takes back the marks of the planned actions, and the target's own mark if arriving has not
  // done so already; mArrived keeps that from happening twice.
  ReleasePlanBusy();
  if (!mArrived) OnArrived();
}

// Lowers the busy count once per record, so an object with two planned actions loses two marks.
// The records stay listed, so a second call would lower the counts again.
void GLogicalScene::ReleasePlanBusy() {
  for (const ScenePlanRecord& record : mPlanRecords) {
    if (GFieldObject* object = AsFieldObject(GGameObject::FindById(record.object))) object->DecBusy();
  }
}

// Joining needs the same action and product, and an object bound to slot 1 or higher; slot 0 and
// unbound objects (-1) are refused.
bool GLogicalScene::CanJoin(GGameObject* object, const str& product, int kind) {
  return kind == mAction.kind && product == mAction.product && IndexOfObject(object) >= 1;
}

// Adds up what the plans want of this object: two records of 2 and 3 give 5. The result -1 means
// that no record names the object, which differs from planned actions whose amounts add up to 0.
int GLogicalScene::TakePlannedAmount(GGameObject* objectBase, bool remove) {
  GFieldObject* object = AsFieldObject(objectBase);
  if (!object) return -1;
  int sum = 0;
  bool named = false;
  for (auto it = mPlanRecords.begin(); it != mPlanRecords.end();) {
    if (it->object != object->GetObjectId()) {
      ++it;
      continue;
    }
    named = true;
    sum += object->GetActionAmount(it->product, it->kind);
    if (remove) {
      object->DecBusy();
      // Each record stands for one busy mark, so the two go together; erase returns the next
      // record, which keeps the loop valid.
      it = mPlanRecords.erase(it);
    } else {
      ++it;
    }
  }
  return named ? sum : -1;
}

// Sums one product over all planned objects. A record whose object no longer exists adds nothing.
int GLogicalScene::GetPlannedAmount(const str& product) const {
  int sum = 0;
  for (const ScenePlanRecord& record : mPlanRecords) {
    if (record.product != product) continue;
    if (GFieldObject* object = AsFieldObject(GGameObject::FindById(record.object))) {
      sum += object->GetActionAmount(product, record.kind);
    }
  }
  return sum;
}

// --- GPersonageLogicalScene

void GPersonageLogicalScene::StartTask(int index, const SceneStage& stage) {
  // Tasks listed for other slots are not started, so the stage waits for the object of slot 0
  // alone.
  if (index == 0) GLogicalScene::StartTask(index, stage);
}

void GPersonageLogicalScene::HoldObject(int index, bool acquire, bool onlyIfFree, bool silent) {
  // Only slot 0 is disabled and given back. The other objects stay free for other uses while the
  // scene runs, and removing one of them just clears its slot.
  if (index == 0) GLogicalScene::HoldObject(index, acquire, onlyIfFree, silent);
}

// Differs from the base in the point it walks to: the target's away point, if it has one.
bool GPersonageLogicalScene::Route(GGameObject* moverObject) {
  int targetIndex = 0;
  GFieldObject* target = nullptr;
  GFieldObject* mover = AsFieldObject(moverObject);
  if (!mover || !FindRouteTarget(mover, targetIndex, target) || !target) return false;
  TVec2 point;
  target->GetAwayPoint(point, mover);
  // A target without an away point is walked to like in any other scene.
  if (IsNoPoint(point)) target->GetApproachPoint(point, mover);
  return RouteTo(mover, targetIndex, target, point);
}

// --- GCarryExpander

bool GCarryExpander::Route(GGameObject* moverObject) {
  int targetIndex = 0;
  GFieldObject* target = nullptr;
  GFieldObject* mover = AsFieldObject(moverObject);
  if (!mover || !FindRouteTarget(mover, targetIndex, target)) return false;
  if (!target) return false;  // also for a target index above 1: nothing to walk to
  // Only the first stage has a way to walk; later ones report false and leave the mover's route
  // list untouched.
  if (mCurrentStage == 0) {
    TVec2 approach;
    target->GetApproachPoint(approach, mover);
    return RouteTo(mover, targetIndex, target, approach);
  }
  // Later stages go to the destination expander of an expander source; no such class is on
  // the field yet, so there is nowhere to go.
  return false;
}
