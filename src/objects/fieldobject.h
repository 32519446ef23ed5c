#pragma once
// GFieldObject: the state and common behaviour of every field object, on top of the level's
// object model (GGameObject). It is loaded once per object type as the type's prototype,
// cloned and initialised for each placed object; it owns a script instance running the
// object's Lua file with the object's functions bound into it, a visual, a timer on the level
// screen's task list that ticks its triggers, held products, its action list and scene sets,
// away points, the "log_grid" footprint with its placement mask, upgrade records, the move
// mode and its Lua-text save fragment.
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/base/str.h"
#include "core/base/vec.h"
#include "core/script/luabind.h"
#include "src/game/gamedata.h"
#include "src/game/gameobject.h"
#include "src/game/levelparts.h"
#include "src/gv/gvfield.h"
#include "src/objects/objectmask.h"
#include "src/objects/taskqueue.h"

class GLevel;
class GVManager;
class TScript;
class TLuaTable;

// Action kinds: the object receives the product, the product is taken from it, something is
// made at it.
enum GActionKind { kActionReceive = 1, kActionTake = 2, kActionMake = 3 };

// One held product item: the name of the level object it came from and what the classes that
// make items elsewhere add.
struct GActionParams {
  str source;
  str text2;
  str text3;
  int value = 0;
};

struct GHeldProduct {
  std::vector<GActionParams> items;  // in arrival order
  int Count() const { return static_cast<int>(items.size()); }
};

// A planned click as the planner asks its target about it: the object, the action kind, the
// product and whether more clicks may join.
struct GPlanItem {
  GObjectId object = 0;
  int kind = 0;
  str product;
  bool joinable = false;
};

struct GObjectTrigger {
  str functionName;
  int skip = 0;
};

struct GNameKind {
  str name;
  int kind = 0;
  bool operator==(const GNameKind& o) const { return kind == o.kind && name == o.name; }
};

// Pairs in insertion order, without duplicates.
class NameKindList {
 public:
  // true when appended (no equal pair was there).
  bool AddUnique(const str& name, int kind);
  // true when an equal pair was removed.
  bool Remove(const str& name, int kind);
  bool First(GNameKind& out) const;
  // The first pair's kind changes in place; false when the list is empty.
  bool SetFirstKind(int kind);
  bool Empty() const { return mItems.empty(); }
  size_t Size() const { return mItems.size(); }
  const std::vector<GNameKind>& Items() const { return mItems; }
  void Clear() { mItems.clear(); }

 private:
  std::vector<GNameKind> mItems;
};

// The string values (numbers as their text) of table[key] when it is a table, into the set.
void ReadStringSet(TLuaTable* table, const char* key, std::set<str>& out);

// The no-point value: not placed, or nothing found.
constexpr float kNoPoint = -1000.0f;
inline bool IsNoPoint(const TVec2& p) { return p.x == kNoPoint && p.y == kNoPoint; }

// The navigation grid's drawing depth of the point's cell (0 without a grid).
float GZOrderAtPoint(const TVec2& point);

// Also what visual effects can target (the move highlight, the wish phantom).
class GFieldObject : public GGameObject, public GVFieldObject {
 public:
  static constexpr int kUpgradeRecords = 10;
  // Move states.
  enum { kNotMoving = 0, kMovingBlocked = 1, kMovingAllowed = 2 };
  // Position modes of SetPositionAndNotify.
  enum { kPositionLifted = 0, kPositionMoving = 1, kPositionPlaced = 2 };

  GFieldObject();
  ~GFieldObject() override;
  GFieldObject(const GFieldObject&) = delete;
  GFieldObject& operator=(const GFieldObject&) = delete;

  // --- Identity and life.
  bool IsKindOf(int typeId) const override { return GGameObject::IsKindOf(typeId); }
  bool Tick() override;
  void OnTimerDestroyed(GGameObjectTimer* timer) override;
  bool Load(const str& typeName, TLuaTable* table) override;
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) override;
  GGameObject* Clone() const override = 0;
  virtual void GetGroup(str& out) const { out = str(); }
  bool SetDisabled(bool disabled, const str& label) override;
  bool IsEnabled() const override { return !mDisabled; }
  void Activate() override;
  void Deactivate() override { mActive = false; }
  void Stop() override;
  void ReleaseScript() override;
  void Suspend() override;
  void Resume() override;
  bool IsActive() const { return mActive; }
  bool IsStopped() const { return mStopped; }

  // The wish list is the action list: a place wants a pot, a plant water.
  str GetFirstWish() const override {
    GNameKind first;
    return mActions.First(first) ? first.name : str();
  }

  // --- Pointer.
  bool OnMouseDown(const TVec2& point) override;
  bool OnMouseUp(const TVec2& point) override;
  bool OnMouseMove(const TVec2& point) override;
  bool OnMouseEnter() override;
  bool OnMouseLeave() override;
  void OnClick() override;
  bool HitTest(int x, int y) const override;
  bool IsHighlighted() const { return mHighlighted; }
  bool IsPressed() const { return mPressed; }

  // --- Scenes and tasks.
  virtual void OnSceneEnd(const str& sceneName);
  virtual bool IsPersonage() const { return false; }
  bool HasTask() const override { return mTaskQueue.GetCurrent() != nullptr; }
  // A task of the "tasks" entry of that name for the scene (none: no listener); false without
  // such an entry or when the factory makes no task. While a task runs the new one is
  // destroyed at once, and the answer is still true.
  bool StartTaskByName(const str& name, GTaskListener* scene);
  // What a task tells its owner.
  virtual void OnTaskBegin(GObjectTaskBase*, bool) {}
  // The queue forgets the task, the task is destroyed, then the listener hears the result.
  virtual void OnTaskEnd(GObjectTaskBase* task, GTaskListener* listener, int result);
  virtual void OnTaskDestroyed(GObjectTaskBase* task) { mTaskQueue.OnTaskDestroyed(task); }
  GIGameObjectTaskQueue& GetTaskQueue() { return mTaskQueue; }
  // The entry's delay := (int)(tick_count * delay * factor) / tick_count; the new delay, or 0
  // (entry unchanged) without the entry or with tick count 0. Tasks started later see it.
  virtual int ScaleTaskDelay(const str& name, float factor, int ignored);
  // tick_count * delay of the entry, 0 without one.
  int GetTaskDuration(const str& name) const;
  // delay := total / tick_count; the new delay, or 0 without the entry or with tick count 0.
  int SetTaskDuration(const str& name, int totalMs);

  // --- Visual.
  GVObject* GetVisual() const override { return mVisual; }
  float GetVisualDepth() const override { return GetViewDepth(); }
  float GetViewDepth() const;
  int SetAnimState(const str& state) override;
  virtual int SetSimpleAnimState(const str& state);
  virtual void SetVisible(bool visible);
  virtual void UpdateBusyIndicator() {}
  // The tint of the busy tick (the visual's child "check_obj"), RGBA.
  void SetBusyTickTint(float r, float g, float b, float a);
  virtual void ChangeVisualLayer(GVManager* from, GVManager* to);
  virtual void OnActivityPaused() {}
  virtual void OnActivityResumed() {}
  // The object timer and the current task's timer stop (go on), then the notice.
  void PauseActivity();
  void ResumeActivity();

  // --- Points and routes.
  virtual const std::vector<TVec2>* GetRoute() const = 0;
  // The route list a moving task walks and shortens (walking characters), none otherwise.
  virtual std::vector<TVec2>* GetRouteList() { return nullptr; }
  // Walking characters: the facing direction (0 none, 1..8 from down clockwise-ish, 8 on
  // stop) and whether the character walks.
  virtual void SetFacing(int, bool) {}
  virtual TVec2 GetApproachPoint(TVec2& out, GGameObject* requester) = 0;
  virtual const std::vector<TVec2>* GetApproachPoints() const { return nullptr; }
  virtual TVec2 GetAwayPoint(TVec2& out, GGameObject* requester);
  virtual const std::vector<TVec2>* GetAwayPoints() const { return &mAwayPoints; }
  virtual void SetAwayObjectName(const str&) {}
  virtual bool GoAway() { return false; }
  void OnPlaced() override {}

  // --- Position and move mode.
  void SetScreenPosition(const TVec2& point, float depth);
  void SetPositionWithDepth(const TVec2& point) { SetScreenPosition(point, GZOrderAtPoint(point)); }
  void SetPositionAndNotify(const TVec2& point, int mode);
  virtual void EditorMoveTo(const TVec2& point);
  virtual void SetGrabOffset(const TVec2& point);
  virtual void MoveBy(const TVec2& delta);
  void BeginMovingState(const TVec2& point) override;
  void UpdateMovingState(const TVec2& point, bool allowed) override;
  void EndMovingState(bool cancel) override;
  bool CanPlace(const TVec2& point, int& reason) override;
  virtual void OnPositionChanged(const TVec2&, int) {}
  void SetMoveHighlight(int state);
  int GetMoveState() const { return mMoveState; }
  // Expander sources: the container whose footprint row (out) the object takes or would
  // take at the drop; null for every other object.
  virtual GGameObject* GetPlacementContainer(int& row) {
    row = 0;
    return nullptr;
  }

  // --- Locking and blocking.
  virtual void SetLocked(bool locked);
  virtual void OnLockChanged(bool) {}
  virtual bool IsNotLocked(int) { return !mLocked; }
  bool IsLocked() const override { return mLocked; }
  void SetTutorialBlocked(bool blocked) override { SetLocked(blocked); }

  // --- Footprint.
  bool HasLogGrid() const override { return !mLogGrid.empty(); }
  uint8_t GetLogGridCell(int index) const;
  int GetLogGridWidth() const { return mLogWidth; }
  int GetLogGridHeight() const { return mLogHeight; }
  const std::vector<uint8_t>& GetLogGrid() const { return mLogGrid; }
  const GObjectMask& GetMask() const { return mMask; }
  virtual void BuildMask();

  // --- Held products.
  virtual bool CanReceiveProduct(const str&, int) { return false; }
  virtual bool HasProduct(const str& product, int n);
  virtual int GetSellBonus() { return 0; }
  virtual void ClearProducts();
  virtual bool PutProduct(const str& product, const GActionParams& item, GGameObject* notifyTarget);
  virtual bool GiveProduct(GFieldObject* receiver, const str& product, GGameObject* notifyTarget);
  virtual bool CanGiveProduct(const str&) { return true; }
  virtual bool ConsumeProduct(const str& product);
  // Takes the last held item of the product away as it is, telling no one (false: none held).
  virtual bool DropProduct(const str& product, GActionParams* out);
  virtual void OnProductConsumed(const str&, int) {}
  virtual bool PeekProduct(const str& product, GActionParams& out);
  virtual bool HoldProduct(const str& product, int ignored);
  virtual void OnProductStored(const str&) {}
  virtual void OnProductReceived(GFieldObject*, const str&) {}
  virtual void AttachHolder(GFieldObject*, bool) {}
  virtual void DetachHolder(GFieldObject*) {}
  virtual bool GetMainProduct(str&) { return false; }
  virtual void SetCarriedObject(GFieldObject*) {}
  int GetHeldCount(const str& product) const;
  const std::vector<GActionParams>* GetProductItems(const str& product) const;
  bool HasAnyProduct() const;
  int GetProductCount() const { return mProductCount; }

  // --- Actions and the planner.
  bool AddAction(const str& product, int kind);
  bool AcceptsAction(const str& product, int kind, int n);
  NameKindList& GetActions() { return mActions; }
  const std::set<str>& GetReceiveScenes() const { return mReceiveScenes; }
  const std::set<str>& GetTakeScenes() const { return mTakeScenes; }
  const std::set<str>& GetMakeScenes() const { return mMakeScenes; }
  virtual void IncBusy();
  virtual void DecBusy();
  int GetBusyCount() const { return mBusyCount; }
  virtual bool OnActionPlanned();
  virtual bool OnDirectClick() { return false; }
  virtual bool TakeBackProduct(const str&) { return false; }
  virtual int GiveBackProduct(str&) { return 0; }
  virtual bool NeedsSupply() { return false; }
  virtual bool IsPestTarget() { return false; }
  virtual bool IsPestName(const str&) { return false; }
  // The counterpart that supplies the request, named by the target itself (false: none).
  virtual bool FillProductItem(GPlanItem&, GPlanItem&) { return false; }
  virtual int GetActionAmount(const str&, int) { return 1; }
  virtual bool IsSeedSource() { return false; }
  virtual bool AllowsPlannedAction(const str&, int, bool force) { return force; }
  virtual void GetCommandSuffix(str&) {}
  virtual void OnSelectionChanged(int, int, int) {}
  virtual void CancelPlan();
  virtual void SaveStatusState() {}
  virtual void RestoreStatusState() {}
  int GetRefuseLatency() const { return mRefuseLatency; }
  int GetWaitingSince() const { return mWaitingSince; }
  void SetWaitingSince(int ms) { mWaitingSince = ms; }
  bool IsClickWaiting() const { return mClickWaiting; }
  // A click queued for a walker: the busy tick shows it waits ("check_wait") until one takes it.
  void SetClickWaiting(bool waiting);

  // --- Upgrades, selling, saving.
  virtual void SetUpgrade(int level, int sequence, int upgradeLevel);
  const std::vector<GObjectUpgrade>& GetUpgrades() const { return mUpgrades; }
  virtual void TakeOverFrom(GFieldObject*) {}
  virtual int ChargeUnits(int) { return 0; }
  virtual std::vector<str> DebugDump();
  bool SaveState(str& text) override;
  bool IsBuying() const { return mBuying; }
  void SetBuying(bool on) { mBuying = on; }

  // --- Script.
  TScript* GetScript() const { return mScript.get(); }
  const str& GetScriptName() const { return mScriptName; }
  const str& GetXmlAnim() const { return mXmlAnim; }
  void WantDestroy() { mDestroyRequested = true; }
  bool IsDestroyRequested() const { return mDestroyRequested; }
  int GetTickCount() const { return mTickCount; }
  int GetTimerPeriod() const { return mTimerPeriod; }
  GGameObjectTimer* GetTimer() const { return mTimer; }
  const std::vector<GObjectTrigger>& GetTriggers() const { return mTriggers; }
  // The description of the "tasks" entry of that name (its owner this object), or null.
  GTaskData* FindTaskData(const str& name);
  const std::map<str, GTaskData>& GetTasks() const { return mTasks; }
  float GetDeltaZ() const { return mDeltaZ; }
  int GetDeltaWzX() const { return mDeltaWzX; }
  float GetDeltaWzZ() const { return mDeltaWzZ; }
  const TVec2& GetPositionBeforeMove() const { return mPositionBeforeMove; }

 protected:
  // The prototype's data into this clone (state that Init makes is left out).
  void CopyFrom(const GFieldObject& prototype);
  virtual void BindScriptFunctions();
  // The triggers with the tick count; a trigger answering 0 leaves the list.
  void RunTriggers();
  // The current level, or null.
  static GLevel* CurrentLevel();
  // The level object of that name (any registry) as a field object, or null.
  static GFieldObject* FindLevelObject(const str& name);

  void ReadLogGrid(TLuaTable* table);
  void ReadActions(TLuaTable* table);
  void ReadAwayPoints(TLuaTable* table);
  void ReadTriggers(TLuaTable* table);
  void ReadTasks(TLuaTable* table);

  // Script-callable forms.
  void ScriptSetAnimCoef(float coefficient);
  void ScriptWantDestroy() { WantDestroy(); }
  void ScriptSetVisible(int visible) { SetVisible(visible != 0); }
  void ScriptDump(str) {}
  void ScriptParticleFx(float, float, str, int) {}
  void ScriptPlaySound(str name);

  NameKindList mActions;
  int mRefuseLatency = 0;
  int mWaitingSince = 0;
  bool mHighlighted = false;
  bool mPressed = false;
  str mStatusState;
  std::map<str, GTaskData> mTasks;
  GGameObjectTaskQueue mTaskQueue;
  std::vector<GObjectTrigger> mTriggers;
  int mTickCount = 0;
  int mTimerPeriod = 0;
  GGameObjectTimer* mTimer = nullptr;
  bool mActive = false;
  bool mSavedActive = false;
  str mXmlAnim;
  GVObject* mVisual = nullptr;
  std::unique_ptr<TScript> mScript;
  TLuaBindings mBindings;
  TVec2 mGrabOffset;
  float mDeltaZ = 0;
  float mDeltaWzZ = 0;
  int mDeltaWzX = 0;
  bool mStopped = false;
  int mLogWidth = 0;
  int mLogHeight = 0;
  std::vector<TVec2> mAwayPoints;
  std::vector<uint8_t> mLogGrid;
  bool mDestroyRequested = false;
  bool mDisabled = false;
  bool mClickWaiting = false;
  int mProductCount = 0;
  int mBusyCount = 0;
  int mAwayIndex = 0;
  std::set<str> mReceiveScenes;
  std::set<str> mTakeScenes;
  std::set<str> mMakeScenes;
  std::map<str, GHeldProduct> mProducts;
  std::vector<GObjectUpgrade> mUpgrades;
  GObjectMask mMask;
  int mMoveState = kNotMoving;
  TVec2 mPositionBeforeMove;
  bool mBuying = false;
  bool mLocked = false;
  str mScriptName;
  std::vector<str> mDebugLines;
};

// The object as a field object, or null for anything else.
inline GFieldObject* AsFieldObject(GGameObject* object) { return dynamic_cast<GFieldObject*>(object); }
