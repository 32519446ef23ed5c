#pragma once
// Logical scenes: the scripted sequences through which the walking character's actions play
// out. A scene binds a fixed list of field objects to slots (the walking character first) and
// runs its stages in order; a stage starts one named task on each bound object and ends when
// every task it started has ended. Lua hooks of the scenes script run when the scene is
// created, begins and ends, and when each stage begins and ends.
//
// A scene holds its objects by object id and looks them up on every use, so an object that the
// level deletes simply leaves an empty slot behind.
#include <memory>
#include <vector>

#include "core/base/str.h"
#include "core/base/vec.h"
#include "src/game/levelparts.h"

class GFieldObject;
class GSceneManager;
class TLuaTable;
class TScript;

struct SceneAction {
  str product;
  int kind = 0;  // 1 receive, 2 take, 3 make
};

enum SelectorKind { kSelectBaseType = 0, kSelectClassType = 1, kSelectName = 2, kSelectGroup = 3, kSelectKindOf = 4 };
enum { kUseAsUnlocked = 1, kUseAsKeepBusy = 2 };

struct SceneObjectDef {
  int selector = kSelectBaseType;
  str value;
  int useAs = 0;
};

struct SceneTask {
  str name;  // empty: no task
  std::vector<int> parameters;
};

struct SceneStage {
  std::vector<SceneTask> tasks;
  str onBegin;
  str onEnd;
  std::vector<int> mustFree;
};

// A planned click the scene serves besides its own objects.
struct ScenePlanRecord {
  GObjectId object = 0;
  int kind = 0;
  str product;
  bool joinable = false;
};

class GBaseLogicalScene : public GLogicalSceneBase, public GTaskListener {
 public:
  GBaseLogicalScene() = default;
  ~GBaseLogicalScene() override;
  GBaseLogicalScene(const GBaseLogicalScene&) = delete;
  GBaseLogicalScene& operator=(const GBaseLogicalScene&) = delete;

  void AddTask(GObjectTaskBase* task) override;
  void RemoveTask(GObjectTaskBase* task) override;
  virtual str GetName() const = 0;
  // The character handed over, gave or made the product: no more clicks join.
  virtual void CloseJoining(const str&) { mOpenForJoining = false; }
  int GetInstanceNumber() const { return mInstanceNumber; }
  virtual str GetClassName() const { return "GBaseLogicalScene"; }
  const SceneAction& GetAction() const { return mAction; }
  void SetAction(const SceneAction& action) { mAction = action; }
  bool HasArrived() const { return mArrived; }
  int GetTargetIndex() const { return mTargetIndex; }
  const TVec2& GetApproachOffset() const { return mApproachOffset; }
  size_t ListenedTaskCount() const { return mListenedTasks.size(); }

 protected:
  // Shared with callers that must know whether the scene survived a call (a hook, a task).
  std::shared_ptr<bool> AliveToken() const { return mAlive; }

  std::vector<GObjectTaskBase*> mListenedTasks;
  // The task AddTask saw last (compared, never followed: it may be gone).
  GObjectTaskBase* mLastAdded = nullptr;
  SceneAction mAction;
  TVec2 mApproachOffset;
  int mTargetIndex = 0;
  bool mArrived = false;
  int mInstanceNumber = 0;
  bool mOpenForJoining = true;

 private:
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

class GLogicalScene : public GBaseLogicalScene {
 public:
  static GLogicalSceneBase* New() { return new GLogicalScene(); }
  GLogicalScene() = default;

  // --- Definition (the scenes file).
  bool Load(const str& name, TScript* script, TLuaTable* table, int serial) override;
  GLogicalSceneBase* Clone(int instanceNumber) const override;
  str GetName() const override { return mName; }
  str GetClassName() const override { return "GLogicalScene"; }
  int GetSerial() const { return mSerial; }
  const std::vector<SceneStage>& GetStages() const { return mStages; }
  const std::vector<SceneObjectDef>& GetObjectDefs() const { return mObjectDefs; }
  const str& GetOnCreate() const { return mOnCreate; }
  const str& GetOnBegin() const { return mOnBegin; }
  const str& GetOnEnd() const { return mOnEnd; }

  // --- Task listener.
  void OnTaskEnd(GGameObject* object, int result) override;
  void RouteToTarget(GGameObject* mover, int) override { Route(mover); }
  bool PlaceAfterStop(GGameObject* object, bool freePointOnly) override;
  void OnArrived() override;

  // --- Binding.
  // The first free slot whose definition selects the object: its index, or -1.
  int BindObject(GGameObject* object);
  bool TryBind(GGameObject* object, bool testOnly);
  // The object in the slot (none for a free slot, an index out of range, a deleted object).
  GGameObject* GetObject(int index) const;
  GFieldObject* GetFieldObject(int index) const;
  int GetObjectCount() const { return static_cast<int>(mBound.size()); }
  int IndexOfObject(const GGameObject* object) const;
  bool IsComplete() const { return mBoundCount >= static_cast<int>(mObjectDefs.size()); }
  void ClearSlot(int index);
  void ClearBindings();
  // Releases the object's slot (not silently) and empties it; false when it holds none.
  bool RemoveObject(GGameObject* object);

  // --- Life. Create, Start and End may finish the scene: it is then deleted by the manager.
  int Create();
  int BeginIfComplete() { return IsComplete() ? Start() : 0; }
  virtual int Start();
  void End() { Finish(); }
  // Releases the objects, runs onEnd and hands the scene to the manager, which deletes it.
  virtual int Finish();
  // Breaks the scene off: tasks detached and interrupted or cancelled, objects re-enabled
  // silently, no hook.
  virtual int Stop();
  int GetCurrentStage() const { return mCurrentStage; }
  int GetRunningTasks() const { return mRunningTasks; }
  int SetStage(int index);

  // --- Joining and plans.
  void ReleaseBusy();
  void ReleasePlanBusy();
  bool IsJoinable() const { return mJoinable && mOpenForJoining; }
  bool IsClosed() const { return !mOpenForJoining; }
  void SetJoinable(bool joinable) { mJoinable = joinable; }
  virtual bool CanJoin(GGameObject* object, const str& product, int kind);
  virtual bool GivesScore(const str&, const str&) { return true; }
  // The amounts of the plan records naming the object (removed, each after a DecBusy, when
  // asked); -1 when none names it.
  int TakePlannedAmount(GGameObject* object, bool remove);
  int GetPlannedAmount(const str& product) const;
  int GetPlanCount() const { return static_cast<int>(mPlanRecords.size()); }
  void AddPlanRecord(const ScenePlanRecord& record) { mPlanRecords.push_back(record); }
  const std::vector<ScenePlanRecord>& GetPlanRecords() const { return mPlanRecords; }
  void SetPlanRecords(std::vector<ScenePlanRecord> records) { mPlanRecords = std::move(records); }

 protected:
  virtual GLogicalScene* NewOfClass() const { return new GLogicalScene(); }
  void CopyDefinition(const GLogicalScene& prototype);
  virtual int StartStage();
  virtual void FinishStage();
  virtual void StartTask(int index, const SceneStage& stage);
  virtual void HoldObject(int index, bool acquire, bool onlyIfFree, bool silent);
  // Fills the mover's route to the target of its task in the current stage.
  virtual bool Route(GGameObject* mover);
  // Steps 1-3 of routing: the mover's task in the current stage, its target index and object.
  bool FindRouteTarget(GGameObject* mover, int& targetIndex, GFieldObject*& target) const;
  // Steps 5-8 of routing from the mover to the approach point.
  bool RouteTo(GFieldObject* mover, int targetIndex, GFieldObject* target, const TVec2& approach);
  bool Matches(const SceneObjectDef& def, GGameObject* object) const;
  // The hooks, with the scene as the manager's current scene for the call (restored after).
  int CallSceneHook(const str& name);
  int CallStageHook(const str& name, int stage);
  GSceneManager* Manager() const;

  std::vector<SceneStage> mStages;
  std::vector<SceneObjectDef> mObjectDefs;
  std::vector<GObjectId> mBound;
  str mName;
  int mSerial = 0;
  int mCurrentStage = 0;
  TScript* mScript = nullptr;
  str mOnCreate, mOnBegin, mOnEnd;
  int mBoundCount = 0;
  int mRunningTasks = 0;
  std::vector<ScenePlanRecord> mPlanRecords;
  bool mJoinable = false;
  // While a stage starts its tasks: tasks that end at once are not counted.
  bool mStartingStage = false;
  bool mFinishing = false;
};

// Acts on the walking character (slot 0) only and goes away from its target first.
class GPersonageLogicalScene : public GLogicalScene {
 public:
  static GLogicalSceneBase* New() { return new GPersonageLogicalScene(); }
  str GetClassName() const override { return "GPersonageLogicalScene"; }
  void OnArrived() override { mArrived = true; }
  bool CanJoin(GGameObject*, const str&, int) override { return false; }

 protected:
  GLogicalScene* NewOfClass() const override { return new GPersonageLogicalScene(); }
  void StartTask(int index, const SceneStage& stage) override;
  void HoldObject(int index, bool acquire, bool onlyIfFree, bool silent) override;
  bool Route(GGameObject* mover) override;
};

// Earns no score for what the character hands over or makes.
class GNoScoreLogicalScene : public GLogicalScene {
 public:
  static GLogicalSceneBase* New() { return new GNoScoreLogicalScene(); }
  str GetClassName() const override { return "GNoScoreLogicalScene"; }
  bool GivesScore(const str&, const str&) override { return false; }

 protected:
  GLogicalScene* NewOfClass() const override { return new GNoScoreLogicalScene(); }
};

// Carries an expander source: the first stage walks to it; later stages walk to the cell of
// its destination expander.
class GCarryExpander : public GLogicalScene {
 public:
  static GLogicalSceneBase* New() { return new GCarryExpander(); }
  str GetClassName() const override { return "GCarryExpander"; }

 protected:
  GLogicalScene* NewOfClass() const override { return new GCarryExpander(); }
  bool Route(GGameObject* mover) override;
};
