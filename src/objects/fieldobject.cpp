/*
 * Turns a type's Lua table into live objects on the level and runs them until they leave it. Load
 * fills a prototype, CopyFrom passes its data to a clone, and Init then runs the clone's script
 * and sets up its timer, position and visual; ticks do nothing until mActive is set. Held items
 * name the object they came from, so the product methods look that source up in the level again
 * each time and go on without it when it is gone. Moving is a sequence of begin, updates and end,
 * with mMoveState carrying the last verdict to the end. Once mStopped is set, timers are left to
 * the task list, and teardown depends on that flag.
 */
#include "src/objects/fieldobject.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/base/debuglog.h"
#include "core/base/numeric.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "lua/lua.h"
#include "lua/lualib.h"
#include "src/game/gamedata.h"
#include "src/game/gamelog.h"
#include "src/game/level.h"
#include "src/game/levelparts.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/game/objecttimer.h"
#include "src/game/scriptcall.h"
#include "src/gv/gvobject.h"
#include "src/gv/statenames.h"
#include "src/objects/cellgeometry.h"
#include "src/objects/objectparts.h"
#include "src/objects/objectscript.h"

namespace {

// Callers compute in long long and narrow here, because converting an out-of-range value straight
// to int would not keep even its sign.
int ClampToInt(long long v) {
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// A table value of a traversal as a table wrapper.
std::unique_ptr<TLuaTable> AsTable(TLuaObjectWrapper* value) {
  // The wrapper is built from the Lua state alone, so the value has to be on the stack first.
  value->Push();
  return std::make_unique<TLuaTable>(value->GetState());
}

// The table's array length as the host counts it.
int ArrayLength(TLuaTable* table) { return table ? table->GetN() : 0; }

// The coefficient replaces the old speed on the visual and its whole subtree; it does not
// multiply, so setting 1 undoes an earlier 0.5. A null visual ends the recursion, which lets
// callers pass mVisual untested.
void SetSpeedRecursive(GVObject* visual, float coefficient) {
  if (!visual) return;
  visual->speed = coefficient;
  for (int i = 0; i < visual->ChildCount(); ++i) SetSpeedRecursive(visual->ChildAt(i), coefficient);
}

GNavigationGridBase* Grid() { return GLogicalMediator::Instance().GetNavigationGrid(); }

}  // namespace

// --- NameKindList

bool NameKindList::AddUnique(const str& name, int kind) {
  // Equality covers name and kind together, so one product may stand in the list twice under two
  // kinds, but not twice under the same one.
  GNameKind pair{name, kind};
  if (std::find(mItems.begin(), mItems.end(), pair) != mItems.end()) return false;
  mItems.push_back(pair);
  return true;
}

bool NameKindList::Remove(const str& name, int kind) {
  auto it = std::find(mItems.begin(), mItems.end(), GNameKind{name, kind});
  if (it == mItems.end()) return false;
  mItems.erase(it);
  return true;
}

bool NameKindList::First(GNameKind& out) const {
  if (mItems.empty()) return false;
  out = mItems.front();
  return true;
}

bool NameKindList::SetFirstKind(int kind) {
  if (mItems.empty()) return false;
  mItems.front().kind = kind;
  return true;
}

// Values are added to what the set already holds; nothing is cleared first, and repeated values
// collapse into one.
void ReadStringSet(TLuaTable* table, const char* key, std::set<str>& out) {
  if (!table) return;
  std::unique_ptr<TLuaTable> values(table->GetTable(key));
  ForEachTableEntry(values.get(), [&](TLuaObjectWrapper*, TLuaObjectWrapper* value) {
    if (value->IsString()) out.insert(value->GetString());
  });
}

float GZOrderAtPoint(const TVec2& point) {
  GNavigationGridBase* grid = Grid();
  if (!grid) return 0.0f;
  GNavCellPos cell = ScreenPointToCell(point);
  return grid->GetCellDepth(cell.column, cell.row);
}

// --- GFieldObject: life

GFieldObject::GFieldObject() : mScript(std::make_unique<TScript>()) {}

GFieldObject::~GFieldObject() {
  mTasks.clear();
  mTriggers.clear();
  // A stopped object's task leaves its timer to the task list.
  mTaskQueue.CancelCurrent(!mStopped);
  // The timer may outlive the object on the task list, so it must drop its pointer to the owner.
  // After Stop this is already done and mTimer is null.
  if (mTimer && !mStopped) mTimer->ClearOwner();
  mTimer = nullptr;
  if (mVisual) ObjectVisuals().DeleteVisual(mVisual);
  mVisual = nullptr;
  // The bindings were made on this script's Lua state, so they are cleared while that state still
  // exists.
  mBindings.Clear();
  mScript.reset();
}

// The task list can delete the timer first. Forgetting it here keeps PauseActivity and the
// destructor from using a dead pointer; the comparison ignores notices about a timer that is not
// the current one.
void GFieldObject::OnTimerDestroyed(GGameObjectTimer* timer) {
  if (timer == mTimer) mTimer = nullptr;
}

GLevel* GFieldObject::CurrentLevel() { return GLogicalMediator::Instance().GetLevel(); }

// Null stands for three cases: no level, no object of that name, or an object that is not a field
// object. Callers treat them alike and skip the source's part.
GFieldObject* GFieldObject::FindLevelObject(const str& name) {
  GLevel* level = CurrentLevel();
  GGameObject* found = nullptr;
  if (!level || !level->FindAnyObject(name, &found)) return nullptr;
  return AsFieldObject(found);
}

bool GFieldObject::Load(const str& typeName, TLuaTable* table) {
  if (!table) return false;
  // Both names start as the type name. Init replaces mName with the placed object's name, while
  // mBaseType keeps the type. ReadActions below uses mName as the item source, so it has to be set
  // by then.
  mName = typeName;
  mBaseType = typeName;
  mScriptName = table->GetString("script_name");
  mDeltaZ = static_cast<float>(table->GetNumber("deltaZ"));
  mDeltaWzX = TruncToInt(table->GetNumber("deltaWZ_X"));
  mDeltaWzZ = static_cast<float>(table->GetNumber("deltaWZ_Z"));
  ReadTasks(table);
  ReadTriggers(table);
  ReadAwayPoints(table);
  ReadLogGrid(table);
  ReadActions(table);
  // The mask is built from mLogGrid and its size, so ReadLogGrid must have run.
  BuildMask();
  ReadStringSet(table, "receive_scenes", mReceiveScenes);
  ReadStringSet(table, "take_scenes", mTakeScenes);
  ReadStringSet(table, "make_scenes", mMakeScenes);
  mXmlAnim = table->GetString("xml_anim");
  mRefuseLatency = TruncToInt(table->GetNumber("refuse_latency", 500));
  // The animation is loaded along with the type, before Init of a clone asks for a visual under
  // the same name.
  if (!mXmlAnim.IsEmpty()) ObjectVisuals().LoadPrototype(mXmlAnim);
  return true;
}

void GFieldObject::ReadTasks(TLuaTable* table) {
  std::unique_ptr<TLuaTable> tasks(table->GetTable("tasks"));
  ForEachTableEntry(tasks.get(), [&](TLuaObjectWrapper* key, TLuaObjectWrapper* value) {
    if (!value->IsTable() || !key->IsString()) return;
    std::unique_ptr<TLuaTable> entry = AsTable(value);
    GTaskData data;
    data.name = key->GetString();
    data.owner = this;
    data.subType = TruncToInt(entry->GetNumber("sub_type"));
    data.tickCount = TruncToInt(entry->GetNumber("tick_count"));
    data.delay = TruncToInt(entry->GetNumber("delay"));
    mTasks[data.name] = data;
  });
}

GTaskData* GFieldObject::FindTaskData(const str& name) {
  auto it = mTasks.find(name);
  return it == mTasks.end() ? nullptr : &it->second;
}

bool GFieldObject::StartTaskByName(const str& name, GTaskListener* scene) {
  GTaskData* entry = FindTaskData(name);
  if (!entry) return false;
  entry->owner = this;
  // The factory gets the address of a local copy, which is valid only during this call; what it
  // changes there does not reach the stored entry.
  GTaskData copy = *entry;
  GObjectTaskBase* task = GObjectFactory::Instance().CreateTask(&copy, scene);
  if (!task) return false;
  if (scene) scene->AddTask(task);
  if (!mTaskQueue.AddTask(task)) task->Destroy(!mStopped);
  return true;
}

void GFieldObject::OnTaskEnd(GObjectTaskBase* task, GTaskListener* listener, int result) {
  // The queue lets go before Destroy so that it never holds a dead task. With the listener called
  // last, a task it starts in reply does not find the ended one still current.
  mTaskQueue.OnTaskEnd(task);
  if (task) task->Destroy(!mStopped);
  if (listener) listener->OnTaskEnd(this, result);
}

int GFieldObject::ScaleTaskDelay(const str& name, float factor, int) {
  GTaskData* entry = FindTaskData(name);
  if (!entry || entry->tickCount == 0) return 0;
  // Example: tick count 3, delay 33 and factor 0.5 give 49.5, cut to 49, and 49 / 3 leaves a delay
  // of 16. The result overwrites the entry, so repeated scaling compounds, rounding included.
  double total = static_cast<double>(entry->tickCount) * static_cast<double>(entry->delay) * static_cast<double>(factor);
  entry->delay = ClampToInt(static_cast<long long>(TruncToInt(total)) / entry->tickCount);
  return entry->delay;
}

int GFieldObject::GetTaskDuration(const str& name) const {
  auto it = mTasks.find(name);
  if (it == mTasks.end()) return 0;
  // The product is widened before multiplying: 100000 ticks of 30000 ms are 3000000000, beyond
  // int, and come back as 2147483647 instead of wrapping.
  return ClampToInt(static_cast<long long>(it->second.tickCount) * it->second.delay);
}

int GFieldObject::SetTaskDuration(const str& name, int totalMs) {
  GTaskData* entry = FindTaskData(name);
  if (!entry || entry->tickCount == 0) return 0;
  // The division drops the remainder, so the duration read back can be shorter than asked: 1000 ms
  // over 3 ticks stores 333, and GetTaskDuration then answers 999.
  entry->delay = ClampToInt(static_cast<long long>(totalMs) / entry->tickCount);
  return entry->delay;
}

void GFieldObject::PauseActivity() {
  if (mTimer) mTimer->SetPaused(true);
  mTaskQueue.Pause(true);
  OnActivityPaused();
}

void GFieldObject::ResumeActivity() {
  if (mTimer) mTimer->SetPaused(false);
  mTaskQueue.Pause(false);
  OnActivityResumed();
}

void GFieldObject::ReadTriggers(TLuaTable* table) {
  std::unique_ptr<TLuaTable> triggers(table->GetTable("triggers"));
  if (!triggers) return;
  // The period sits in the same table as the triggers, under "delay"; the loop below passes over
  // it because it is not a table. Without a "triggers" table the period keeps its earlier value, 0
  // for a new object.
  mTimerPeriod = TruncToInt(triggers->GetNumber("delay", 1000));
  ForEachTableEntry(triggers.get(), [&](TLuaObjectWrapper*, TLuaObjectWrapper* value) {
    if (!value->IsTable()) return;
    std::unique_ptr<TLuaTable> entry = AsTable(value);
    str function = entry->GetString("func_name");
    if (!function.IsEmpty()) mTriggers.push_back(GObjectTrigger{function, 0});
  });
}

// The points are offsets from the object's position, which GetAwayPoint adds. A gap in the list is
// skipped, so fewer points than the array length may be stored.
void GFieldObject::ReadAwayPoints(TLuaTable* table) {
  std::unique_ptr<TLuaTable> points(table->GetTable("away_points"));
  int n = ArrayLength(points.get());
  for (int i = 1; i <= n; ++i) {
    std::unique_ptr<TLuaTable> point(points->GetTableAt(i));
    if (!point) continue;
    mAwayPoints.emplace_back(static_cast<float>(point->GetNumber("x")), static_cast<float>(point->GetNumber("y")));
  }
}

void GFieldObject::ReadLogGrid(TLuaTable* table) {
  mLogWidth = mLogHeight = 0;
  std::unique_ptr<TLuaTable> grid(table->GetTable("log_grid"));
  if (!grid) return;
  int height = ArrayLength(grid.get());
  int width = 0;
  // A first pass finds the longest row, since the buffer is a full rectangle. Rows {1,1,1} and {1}
  // give width 3 and height 2, stored as 1,1,1,1,0,0: short rows are padded with zeros on the
  // right.
  for (int r = 1; r <= height; ++r) {
    std::unique_ptr<TLuaTable> row(grid->GetTableAt(r));
    if (row) width = std::max(width, ArrayLength(row.get()));
  }
  if (width < 1 || height < 1) return;
  mLogWidth = width;
  mLogHeight = height;
  mLogGrid.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  int r = 0;
  ForEachTableEntry(grid.get(), [&](TLuaObjectWrapper*, TLuaObjectWrapper* value) {
    // The traversal can yield entries the array length does not count; stopping at height keeps
    // the writes inside the buffer.
    if (r >= height) return;
    if (value->IsTable()) {
      int c = 0;
      std::unique_ptr<TLuaTable> row = AsTable(value);
      ForEachTableEntry(row.get(), [&](TLuaObjectWrapper*, TLuaObjectWrapper* cell) {
        if (!cell->IsNumber()) return;
        // Values under keys the length count does not see would run past the row.
        if (c < width) {
          // Cells lie row after row, so column 1 of row 2 at width 3 is index 7. Only the low byte
          // is kept: 257 is stored as 1.
          mLogGrid[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(c)] =
              static_cast<uint8_t>(TruncToInt(cell->GetNumber()) & 0xFF);
        }
        ++c;
      });
    }
    // An entry that is not a table still uses up its row, which stays all zeros, so the rows after
    // it keep their place.
    ++r;
  });
}

void GFieldObject::ReadActions(TLuaTable* table) {
  std::unique_ptr<TLuaTable> actions(table->GetTable("actions"));
  ForEachTableEntry(actions.get(), [&](TLuaObjectWrapper* key, TLuaObjectWrapper* value) {
    if (!key->IsString()) return;
    int count = TruncToInt(value->GetNumber());
    // The lookup creates the product's entry even for a count of 0, so HasProduct can find it,
    // empty. A count of 3 becomes three separate items, each naming this type as its source.
    GHeldProduct& held = mProducts[key->GetString()];
    for (int i = 0; i < count; ++i) held.items.push_back(GActionParams{mName, str(), str(), 0});
  });
  // The total is recounted from the lists instead of added up along the way. From here on
  // mProductCount must equal the sum of the list sizes, and whatever adds or removes an item has
  // to adjust it.
  mProductCount = 0;
  for (const auto& entry : mProducts) mProductCount += entry.second.Count();
}

void GFieldObject::BuildMask() {
  mMask.Build(mLogGrid.empty() ? nullptr : mLogGrid.data(), mLogWidth, mLogHeight);
}

void GFieldObject::CopyFrom(const GFieldObject& p) {
  mTasks = p.mTasks;
  // The copied entries still name the prototype as owner; a task described by them would act on
  // the wrong object.
  for (auto& task : mTasks) task.second.owner = this;
  mDeltaZ = p.mDeltaZ;
  mDeltaWzX = p.mDeltaWzX;
  mDeltaWzZ = p.mDeltaWzZ;
  mTimerPeriod = p.mTimerPeriod;
  mTriggers = p.mTriggers;
  mReceiveScenes = p.mReceiveScenes;
  mTakeScenes = p.mTakeScenes;
  mMakeScenes = p.mMakeScenes;
  mBaseType = p.mBaseType;
  mScriptName = p.mScriptName;
  mName = p.mName;
  mXmlAnim = p.mXmlAnim;
  mRefuseLatency = p.mRefuseLatency;
  mLogGrid = p.mLogGrid;
  mAwayPoints = p.mAwayPoints;
  mProducts = p.mProducts;
  mProductCount = p.mProductCount;
  mLogWidth = p.mLogWidth;
  mLogHeight = p.mLogHeight;
  mMask.Assign(p.mMask);
  mTickCount = 0;
  mActive = false;
  // The prototype's timer is not shared, and neither is its tick count or active flag. The clone
  // gets its own timer in Init.
  mTimer = nullptr;
}

void GFieldObject::BindScriptFunctions() {
  lua_State* L = mScript->GetState();
  mBindings.Member(L, "CPP_SetAnimState", this, &GFieldObject::SetAnimState);
  mBindings.Member(L, "CPP_SetSimpleAnimState", this, &GFieldObject::SetSimpleAnimState);
  mBindings.Member(L, "CPP_SetSimpleAnimCoef", this, &GFieldObject::ScriptSetAnimCoef);
  mBindings.Member(L, "CPP_WantDestroy", this, &GFieldObject::ScriptWantDestroy);
  mBindings.Member(L, "CPP_SetVisible", this, &GFieldObject::ScriptSetVisible);
  mBindings.Member(L, "ScriptDump", this, &GFieldObject::ScriptDump);
  mBindings.Member(L, "CPP_ParticleFX", this, &GFieldObject::ScriptParticleFx);
  mBindings.Member(L, "CPP_PlaySound", this, &GFieldObject::ScriptPlaySound);
}

void GFieldObject::ReleaseScript() { mBindings.Clear(); }

bool GFieldObject::Init(const str& name, TLuaTable* instance, TLuaTable*, TLuaTable* saved, TLuaTable*) {
  mName = name;
  // The functions are bound before the script file runs, so its top-level code can already call
  // them.
  BindScriptFunctions();
  if (!mScriptName.IsEmpty() && !mScript->RunScriptFile(mScriptName)) FatalCannotRunFunction(mScriptName);
  lua_State* L = mScript->GetState();
  {
    // luaopen_math leaves its table on the Lua stack; the guard's scope bounds that leftover.
    TLuaStackGuard guard(L);
    luaopen_math(L);
  }
  // The name given by the caller wins over the one in the instance table. It has to be settled
  // before the hook below, which receives it.
  if (mName.IsEmpty() && instance) mName = instance->GetString("name");

  // The hook gets its values as arguments: nothing in a name is read as Lua.
  {
    TLuaStackGuard guard(L);
    lua_getglobal(L, "OnObjectLoad");
    if (lua_isfunction(L, -1)) {
      GLevel* level = CurrentLevel();
      lua_pushnumber(L, static_cast<lua_Number>(level ? level->GetLevelNumber() : 0));
      LuaPushStr(L, mBaseType);
      LuaPushStr(L, mName);
      // The hook is optional. It takes three arguments, the level number (0 without a level), the
      // type and the name, and returns nothing. An error in it is logged and Init goes on.
      if (mScript->RunFunction(3, 0) != 0) {
        const char* message = lua_tostring(L, -1);
        LogPrintf("Lua Error: %s\n\twhen running OnObjectLoad of %s", message ? message : "(no message)",
                  mName.CStr());
      }
    }
  }

  auto* timer = new GGameObjectTimer();
  timer->SetOwner(this);
  timer->Start(mTimerPeriod);
  // Once accepted, the timer belongs to the task list and mTimer is only a reference. When
  // refused, it is still ours to delete, and it drops its owner first so that its end is not
  // reported back here. The object then has no timer.
  if (GLogicalMediator::Instance().AddWindowTask(timer)) {
    mTimer = timer;
  } else {
    timer->ClearOwner();
    delete timer;
  }

  if (instance) {
    mPosition = TVec2(static_cast<float>(instance->GetNumber("pos_x", kNoPoint)),
                      static_cast<float>(instance->GetNumber("pos_y", kNoPoint)));
  } else {
    mPosition = TVec2(kNoPoint, kNoPoint);
    mDeltaZ = 0;
  }
  // Ten blank records are laid out first; saved entry 1 goes to index 0, and entries past the
  // tenth are not read.
  mUpgrades.assign(kUpgradeRecords, GObjectUpgrade());
  if (saved) {
    std::unique_ptr<TLuaTable> upgrades(saved->GetTable("upgrade"));
    int n = ArrayLength(upgrades.get());
    for (int i = 1; i <= n && i <= kUpgradeRecords; ++i) {
      std::unique_ptr<TLuaTable> entry(upgrades->GetTableAt(i));
      if (!entry) continue;
      GObjectUpgrade& record = mUpgrades[static_cast<size_t>(i - 1)];
      record.upg_on_lev = TruncToInt(entry->GetNumber("upg_on_lev"));
      record.upg_lev = TruncToInt(entry->GetNumber("upg_lev"));
      record.seq = TruncToInt(entry->GetNumber("seq"));
    }
    // A saved table replaces the instance's position as a whole: a coordinate missing from it
    // becomes kNoPoint and does not fall back to the instance value.
    mPosition = TVec2(static_cast<float>(saved->GetNumber("pos_x", kNoPoint)),
                      static_cast<float>(saved->GetNumber("pos_y", kNoPoint)));
    mBuying = TruncToInt(saved->GetNumber("buying")) > 0;
  }
  // A visual that exists already is kept. It has to be there before the next line, which copies
  // the position into it.
  if (!mXmlAnim.IsEmpty() && !mVisual) mVisual = ObjectVisuals().CreateVisual(mXmlAnim);
  if (!IsNoPoint(mPosition)) SetScreenPosition(mPosition, GZOrderAtPoint(mPosition));
  return true;
}

bool GFieldObject::Tick() {
  if (!mActive) return true;
  ++mTickCount;
  RunTriggers();
  // Removal waits until the triggers have returned, so a script that calls CPP_WantDestroy does
  // not lose its object in the middle of its own function.
  if (mDestroyRequested) RemoveFromLevel();
  return true;
}

void GFieldObject::RunTriggers() {
  for (size_t i = 0; i < mTriggers.size();) {
    if (mTriggers[i].skip != 0) {
      ++i;
      continue;
    }
    // The name is copied because the script call may change mTriggers and leave a reference into
    // it dangling.
    str function = mTriggers[i].functionName;
    if (LuaCallIntFunction(mScript.get(), function.CStr(), mTickCount, 0) != 0) {
      ++i;
    } else if (i < mTriggers.size() && mTriggers[i].functionName == function) {
      // The entry is erased only if it is still the one that ran. The index stays, because the
      // next trigger moves into the slot: if B of A, B, C answers 0, C is then at index 1 and runs
      // in the same tick.
      mTriggers.erase(mTriggers.begin() + static_cast<long>(i));
    }
  }
}

// Enabling also makes the object active, and disabling withdraws a waiting click. The answer is
// the new enabled state, not success.
bool GFieldObject::SetDisabled(bool disabled, const str&) {
  mDisabled = disabled;
  if (disabled) SetClickWaiting(false);
  mActive = !disabled;
  return !disabled;
}

void GFieldObject::Activate() {
  GLogicalMediator& hub = GLogicalMediator::Instance();
  hub.OnObjectCreated(this);
  hub.OnTutorialAction(this, "created_base_" + mBaseType);
  // Set last, so the mediator and the tutorial have heard of the object before its first counted
  // tick.
  mActive = true;
}

void GFieldObject::Stop() {
  // Set before the cancel, so if cancelling leads back to OnTaskEnd, Destroy gets the same false
  // there.
  mStopped = true;
  mTaskQueue.CancelCurrent(false);
  // Leaving the level: effects that target the object forget it.
  ReleaseTargeting();
  // The timer stays with the task list, which deletes it.
  if (mTimer) mTimer->ClearOwner();
  mTimer = nullptr;
}

// Only the triggers rest; the timer and the task queue run on, unlike in PauseActivity. Calls must
// alternate with Resume, since a second Suspend would save the false set by the first.
void GFieldObject::Suspend() {
  mSavedActive = mActive;
  mActive = false;
}

void GFieldObject::Resume() { mActive = mSavedActive; }

// --- Pointer

bool GFieldObject::OnMouseDown(const TVec2&) {
  mPressed = true;
  // The click counts at the press, not at the release, so the planner hears of it while the button
  // is still down.
  OnClick();
  return true;
}

bool GFieldObject::OnMouseUp(const TVec2&) {
  mPressed = false;
  return true;
}

bool GFieldObject::OnMouseMove(const TVec2&) { return true; }

bool GFieldObject::OnMouseEnter() {
  mHighlighted = true;
  return true;
}

bool GFieldObject::OnMouseLeave() {
  mHighlighted = false;
  // The release may happen outside the object, where OnMouseUp would not reach it.
  mPressed = false;
  return true;
}

void GFieldObject::OnClick() {
  // Without a planner the click has no effect.
  if (GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner()) planner->OnObjectClick(this, true);
}

bool GFieldObject::HitTest(int x, int y) const {
  if (!mVisual) return false;
  // A visual moved or changed since it was last drawn is tested where it is now.
  mVisual->UpdateVisual();
  return mVisual->HitTest(TVec2(static_cast<float>(x), static_cast<float>(y)), -1) != nullptr;
}

void GFieldObject::OnSceneEnd(const str&) {}

// --- Visual

float GFieldObject::GetViewDepth() const { return mVisual ? mVisual->deltaZ : 0.0f; }

int GFieldObject::SetAnimState(const str& state) {
  if (!mVisual) return 0;
  return mVisual->SetState(TStateNames::Instance().MakeKey(state.CStr(), true), true, false, false);
}

// The qualified call stays with this class's version even where a subclass overrides SetAnimState.
int GFieldObject::SetSimpleAnimState(const str& state) { return GFieldObject::SetAnimState(state); }

void GFieldObject::SetVisible(bool visible) {
  if (!mVisual) return;
  mVisual->visible = visible;
  mVisual->dirty = true;
}

void GFieldObject::ScriptSetAnimCoef(float coefficient) { SetSpeedRecursive(mVisual, coefficient); }

void GFieldObject::ScriptPlaySound(str name) { GLogicalMediator::Instance().PlaySoundEvent(name, 0.0); }

void GFieldObject::SetBusyTickTint(float r, float g, float b, float a) {
  GVObject* tick = mVisual ? mVisual->FindChild("check_obj") : nullptr;
  if (!tick) return;
  tick->tint[0] = r;
  tick->tint[1] = g;
  tick->tint[2] = b;
  tick->tint[3] = a;
  tick->dirty = true;
}

// Either layer may be null, and then only the other half of the change takes place.
void GFieldObject::ChangeVisualLayer(GVManager* from, GVManager* to) {
  if (!mVisual) return;
  if (from) mVisual->RemoveFromManager(from, true);
  if (to) mVisual->AddToManager(to, true);
}

// --- Points

TVec2 GFieldObject::GetAwayPoint(TVec2& out, GGameObject*) {
  if (mAwayPoints.empty()) {
    out = TVec2(kNoPoint, kNoPoint);
    return out;
  }
  // Successive calls walk through the offsets and start over: with two of them the indexes go 0,
  // 1, 0. At position (100,50) an offset of (10,-5) gives (110,45).
  if (mAwayIndex >= static_cast<int>(mAwayPoints.size())) mAwayIndex = 0;
  const TVec2& offset = mAwayPoints[static_cast<size_t>(mAwayIndex)];
  out = TVec2(mPosition.x + offset.x, mPosition.y + offset.y);
  ++mAwayIndex;
  return out;
}

// --- Position and move mode

void GFieldObject::SetScreenPosition(const TVec2& point, float depth) {
  // Objects with a footprint sit on cell centres, others exactly where asked, so mPosition may
  // differ from the point passed in. The caller's depth is used unchanged and OnPositionChanged is
  // not called.
  mPosition = mLogGrid.empty() ? point : SnapToCellCenter(point);
  if (!mVisual) return;
  mVisual->deltaX = mPosition.x;
  mVisual->deltaY = mPosition.y;
  mVisual->deltaZ = depth;
  mVisual->dirty = true;
}

void GFieldObject::SetPositionAndNotify(const TVec2& point, int mode) {
  mPosition = mLogGrid.empty() ? point : SnapToCellCenter(point);
  // While the object is not placed its depth is raised by 1000: a cell depth of 12 becomes 1012,
  // and the placed mode brings it back to 12.
  float depth = GZOrderAtPoint(mPosition) + (mode != kPositionPlaced ? 1000.0f : 0.0f);
  if (mVisual) {
    mVisual->deltaX = mPosition.x;
    mVisual->deltaY = mPosition.y;
    mVisual->deltaZ = depth;
    mVisual->dirty = true;
  }
  OnPositionChanged(mPosition, mode);
}

void GFieldObject::EditorMoveTo(const TVec2& point) {
  TVec2 at(point.x + mGrabOffset.x, point.y + mGrabOffset.y);
  SetScreenPosition(at, GZOrderAtPoint(at));
  // An edit of the level's positions records the new one.
  GLogicalMediator::Instance().WriteObjectPosition(mName, TruncTowardZero(mPosition.x), TruncTowardZero(mPosition.y));
}

void GFieldObject::SetGrabOffset(const TVec2& point) {
  // Keeps the distance between the object and the grab point, so EditorMoveTo does not make it
  // jump. An object at x 120 grabbed at 113 gives 7, and a drag to 150 then puts it at 157 before
  // snapping.
  mGrabOffset = TVec2(static_cast<float>(TruncTowardZero(mPosition.x - point.x)),
                      static_cast<float>(TruncTowardZero(mPosition.y - point.y)));
}

void GFieldObject::MoveBy(const TVec2& delta) {
  TVec2 at(mPosition.x + delta.x, mPosition.y + delta.y);
  SetScreenPosition(at, GZOrderAtPoint(at));
}

void GFieldObject::BeginMovingState(const TVec2& point) {
  GLevel* level = CurrentLevel();
  if (!(level && level->GetGameMode() == GGameMode::kPlacingUpgrade)) {
    // The object gives up its place on the grid for the move, except while an upgrade is being
    // placed; EndMovingState adds it back.
    if (GNavigationGridBase* grid = Grid()) grid->RemoveObject(this);
  }
  SetGrabOffset(point);
  SetMoveHighlight(kMovingAllowed);
  // Saved before the call below, which may snap mPosition to a cell centre; a cancelled move
  // returns to this point.
  mPositionBeforeMove = mPosition;
  SetPositionAndNotify(mPosition, kPositionLifted);
}

void GFieldObject::UpdateMovingState(const TVec2& point, bool allowed) {
  // The verdict of the last update stays in mMoveState and decides at the end whether the drop is
  // kept.
  SetMoveHighlight(allowed ? kMovingAllowed : kMovingBlocked);
  SetPositionAndNotify(point, kPositionMoving);
}

void GFieldObject::EndMovingState(bool cancel) {
  // Has to be read before SetMoveHighlight resets the state. A move that ends without an update
  // counts as allowed, since BeginMovingState sets that.
  bool keep = !cancel && mMoveState == kMovingAllowed;
  SetMoveHighlight(kNotMoving);
  // A rejected move goes back before the object rejoins the grid, so it is added at its old place
  // and not where it was dropped.
  if (!keep) SetPositionAndNotify(mPositionBeforeMove, kPositionMoving);
  if (GNavigationGridBase* grid = Grid()) grid->AddObject(this, true);
  // The placed notice comes after the object is on the grid again, and the raised depth is dropped
  // with it.
  SetPositionAndNotify(keep ? mPosition : mPositionBeforeMove, kPositionPlaced);
  GLogicalMediator::Instance().OnTutorialAction(this, "end_moving");
  GNavCellPos cell = ScreenPointToCell(mPosition);
  GLOG(kLogInfo, "GGameObject", str::Format("EndMovingState(%d,%d)", cell.column, cell.row));
}

bool GFieldObject::CanPlace(const TVec2&, int& reason) {
  reason = 0;
  return true;
}

void GFieldObject::SetMoveHighlight(int state) {
  int old = mMoveState;
  mMoveState = state;
  // Only entering or leaving the move mode touches the effect and the layers. A change from
  // blocked (1) to allowed (2) is recorded in mMoveState and ends here.
  if ((old == 0) == (state == 0)) return;
  GVObject* view = mVisual ? mVisual->FindChild("main_view") : nullptr;
  GObjectVisuals& visuals = ObjectVisuals();
  // Without a "main_view" child that has effects, the visual also stays in its layer.
  if (!view || !visuals.HasEffects(view)) return;
  GGameWndBase* window = GLogicalMediator::Instance().GetGameWnd();
  GVManager* field = window ? window->GetFieldLayer() : nullptr;
  GVManager* moving = window ? window->GetMoveLayer() : nullptr;
  if (state != 0) {
    visuals.SetEffectTarget(view, "MovedRectHighlight", this);
    visuals.StartEffect(view, "MovedRectHighlight");
    ChangeVisualLayer(field, moving);
  } else {
    visuals.SetEffectTarget(view, "MovedRectHighlight", nullptr);
    visuals.StopEffect(view, "MovedRectHighlight");
    ChangeVisualLayer(moving, field);
  }
}

// --- Locking, footprint

void GFieldObject::SetLocked(bool locked) {
  mLocked = locked;
  // The hook hears of locking only, again on a repeated lock; unlocking just clears the flag.
  if (locked) OnLockChanged(true);
}

uint8_t GFieldObject::GetLogGridCell(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= mLogGrid.size()) return 0;
  return mLogGrid[static_cast<size_t>(index)];
}

// --- Held products

bool GFieldObject::HasProduct(const str& product, int n) {
  auto it = mProducts.find(product);
  // A product without an entry fails even for n = 0, while an entry whose items are all gone
  // passes it; entries stay after their last item leaves.
  return it != mProducts.end() && it->second.Count() >= n;
}

void GFieldObject::ClearProducts() {
  mProducts.clear();
  mProductCount = 0;
}

bool GFieldObject::PutProduct(const str& product, const GActionParams& item, GGameObject*) {
  // This class's CanReceiveProduct answers false, so only subclasses that override it can store
  // anything this way.
  if (!CanReceiveProduct(product, 1)) return false;
  mProducts[product].items.push_back(item);
  ++mProductCount;
  if (GFieldObject* source = FindLevelObject(item.source)) source->OnProductStored(product);
  return true;
}

bool GFieldObject::GiveProduct(GFieldObject* receiver, const str& product, GGameObject*) {
  auto it = mProducts.find(product);
  if (it == mProducts.end() || it->second.items.empty()) return false;
  // Copied before the pop, which destroys the element; its source name is needed afterwards. The
  // newest item goes first.
  GActionParams item = it->second.items.back();
  it->second.items.pop_back();
  --mProductCount;
  if (GFieldObject* source = FindLevelObject(item.source)) {
    SetCarriedObject(source);
    source->AttachHolder(this, false);
  }
  // The receiver, which may be null, is told only the product's name; the item itself is not
  // handed over here.
  if (receiver) receiver->OnProductReceived(this, product);
  return true;
}

bool GFieldObject::DropProduct(const str& product, GActionParams* out) {
  auto it = mProducts.find(product);
  if (it == mProducts.end() || it->second.items.empty()) return false;
  if (out) *out = it->second.items.back();
  it->second.items.pop_back();
  --mProductCount;
  return true;
}

bool GFieldObject::ConsumeProduct(const str& product) {
  auto it = mProducts.find(product);
  if (it == mProducts.end() || it->second.items.empty()) return false;
  GActionParams item = it->second.items.back();
  it->second.items.pop_back();
  --mProductCount;
  if (GFieldObject* source = FindLevelObject(item.source)) {
    SetCarriedObject(source);
    source->AttachHolder(this, false);
    source->OnProductConsumed(product, 1);
    // The visual's state is saved after the source's OnProductConsumed, so changes made by that
    // hook come first.
    if (GVObject* visual = source->GetVisual()) visual->SaveState();
  }
  return true;
}

bool GFieldObject::PeekProduct(const str& product, GActionParams& out) {
  auto it = mProducts.find(product);
  if (it == mProducts.end() || it->second.items.empty()) return false;
  out = it->second.items.back();
  return true;
}

bool GFieldObject::HoldProduct(const str& product, int) {
  auto it = mProducts.find(product);
  if (it == mProducts.end() || it->second.items.empty()) return false;
  // Looks at the oldest item, unlike the giving and consuming methods, which use the newest, and
  // removes nothing.
  if (GFieldObject* source = FindLevelObject(it->second.items.front().source)) {
    SetCarriedObject(source);
    source->AttachHolder(this, false);
  }
  return true;
}

int GFieldObject::GetHeldCount(const str& product) const {
  auto it = mProducts.find(product);
  return it == mProducts.end() ? 0 : it->second.Count();
}

const std::vector<GActionParams>* GFieldObject::GetProductItems(const str& product) const {
  auto it = mProducts.find(product);
  return it == mProducts.end() ? nullptr : &it->second.items;
}

bool GFieldObject::HasAnyProduct() const {
  for (const auto& entry : mProducts) {
    if (entry.second.Count() > 0) return true;
  }
  return false;
}

// --- Actions

bool GFieldObject::AddAction(const str& product, int kind) {
  const std::set<str>* scenes = nullptr;
  if (kind == kActionReceive) {
    scenes = &mReceiveScenes;
  } else if (kind == kActionTake) {
    scenes = &mTakeScenes;
  } else if (kind == kActionMake) {
    scenes = &mMakeScenes;
  }
  // A product is taken on only if the type's scene set for that kind lists it; an unknown kind has
  // no set and fails. False also comes back when the same action is already in the list.
  if (!scenes || !scenes->count(product)) return false;
  return mActions.AddUnique(product, kind);
}

bool GFieldObject::AcceptsAction(const str& product, int kind, int n) {
  // kActionTake depends on room for n more, kActionReceive on n items already held; other kinds
  // pass unchecked.
  if (kind == kActionTake) return CanReceiveProduct(product, n);
  if (kind == kActionReceive) return HasProduct(product, n);
  return true;
}

void GFieldObject::IncBusy() {
  ++mBusyCount;
  UpdateBusyIndicator();
  SetBusyTickTint(0.0f, 1.0f, 0.0f, 1.0f);
}

void GFieldObject::DecBusy() {
  // The count stops at 0, because CancelPlan also comes here without testing whether the object
  // was counted as busy.
  if (mBusyCount > 0) --mBusyCount;
  UpdateBusyIndicator();
  SetBusyTickTint(0.0f, 1.0f, 0.0f, 1.0f);
}

bool GFieldObject::OnActionPlanned() {
  GLogicalMediator::Instance().PlaySoundEvent("click_ok", 0.0);
  return false;
}

void GFieldObject::SetClickWaiting(bool waiting) {
  if (mClickWaiting == waiting) return;
  mClickWaiting = waiting;
  UpdateBusyIndicator();
}

void GFieldObject::CancelPlan() {
  // The flag is cleared directly, as DecBusy refreshes the indicator anyway; SetClickWaiting would
  // do it twice.
  mClickWaiting = false;
  DecBusy();
  mWaitingSince = 0;
  RestoreStatusState();
}

// --- Upgrades, debug, save

void GFieldObject::SetUpgrade(int level, int sequence, int upgradeLevel) {
  // The range check uses the current number of records, so before Init, with no records yet,
  // nothing is stored.
  if (sequence < 0 || sequence >= static_cast<int>(mUpgrades.size())) return;
  GObjectUpgrade* found = nullptr;
  GObjectUpgrade* free = nullptr;
  for (GObjectUpgrade& record : mUpgrades) {
    // A record with the same sequence wins wherever it stands; the first one with upg_lev 0 is
    // only remembered in case the scan finds none.
    if (record.seq == sequence) {
      found = &record;
      break;
    }
    if (!free && record.upg_lev == 0) free = &record;
  }
  GObjectUpgrade* target = found ? found : free;
  if (!target) {
    mUpgrades.emplace_back();
    // Taken after the append, since growing the vector may move its records. The record is filled
    // as level, upgrade level, sequence, which is not the order of the parameters.
    target = &mUpgrades.back();
  }
  *target = GObjectUpgrade{level, upgradeLevel, sequence};
}

std::vector<str> GFieldObject::DebugDump() {
  // The list is rebuilt on each call and holds one multi-line text; the caller gets a copy.
  mDebugLines.clear();
  int x = TruncTowardZero(mPosition.x);
  int y = TruncTowardZero(mPosition.y);
  GNavCellPos cell = ScreenToCell(x, y);
  str text = str::Format("id  = %s\npos = (%d,%d)\nlog = (%d,%d)\nz   = %g\n", mName.CStr(), x, y, cell.column,
                         cell.row, static_cast<double>(GetViewDepth()));
  GNameKind first;
  if (mActions.First(first)) text += str::Format("scene = '%s'\n", first.name.CStr());
  mDebugLines.push_back(text);
  return mDebugLines;
}

bool GFieldObject::SaveState(str& text) {
  // The keys match those Init reads from the saved table. Fractions are cut, so x 120.7 is written
  // as 120.
  text += str::Format("pos_x=%d; pos_y=%d;", TruncTowardZero(mPosition.x), TruncTowardZero(mPosition.y));
  if (mBuying) text += "buying=1;";
  bool bought = false;
  for (const GObjectUpgrade& record : mUpgrades) {
    if (!record.IsEmpty()) bought = true;
  }
  // False means that no upgrade was written, not that nothing was: position and buying flag are
  // already in the text by now.
  if (!bought) return false;
  text += "upgrade={";
  for (const GObjectUpgrade& record : mUpgrades) record.AppendSaveText(text);
  text += "};";
  return true;
}
