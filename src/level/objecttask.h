#pragma once
// Object tasks: timed jobs that run on one field object, each on its own GGameObjectTimer on
// the level screen's task list. Simple tasks count ticks and call the object's script;
// moving tasks walk the object along its route; chasing tasks walk it while the child visual
// "chased_object" runs ahead on the same route. A task deletes itself when it ends or is
// destroyed; its owner's task queue only points at it.
#include <memory>
#include <vector>

#include "core/base/str.h"
#include "core/base/vec.h"
#include "src/game/levelparts.h"

class GFieldObject;
class GGameObjectTimer;
class GVObject;

// Direction of a move from p to q (1 down, 2 down-right, 3 right, 4 up-right, 5 up, 6 up-left,
// 7 left, 8 down-left, 0 none; screen y grows downward; sector limits are the slopes 1/3 and
// 3) and, when asked, its quadrant (1 to 4).
int ClassifyMove(const TVec2& p, const TVec2& q, int* quadrant = nullptr);

class GBaseSimpleTask : public GObjectTaskBase {
 public:
  enum State { kNoOwner = 0, kReady = 1, kRunning = 2, kResumed = 4, kEnded = 5 };

  GBaseSimpleTask() = default;
  GBaseSimpleTask(const GBaseSimpleTask&) = delete;
  GBaseSimpleTask& operator=(const GBaseSimpleTask&) = delete;

  // The timer tick: the tick counter advances; a Continue that answers false ends the task.
  bool Tick() override;
  void OnTimerDestroyed(GGameObjectTimer* timer) override;
  bool Setup(GTaskData* data, GTaskListener* listener) override;
  int Start() override;
  int Pause() override;
  int Resume() override;
  int Interrupt(bool cancel) override;
  void Destroy(bool cancel) override;
  str GetName() const override { return mData.name; }
  int GetSerialId() const override { return mData.serialId; }
  void DetachListener() override { mListener = nullptr; }
  bool IsRunning() const override { return mState == kRunning || mState == kResumed; }

  int GetState() const { return mState; }
  int GetTickCounter() const { return mTickCounter; }
  GGameObjectTimer* GetTimer() const { return mTimer; }
  const GTaskData& GetData() const { return mData; }

 protected:
  // The timer (if still there) loses its owner and ends at its next run; the listener and the
  // owner forget the task.
  ~GBaseSimpleTask() override;
  virtual bool Continue(int tick) = 0;
  virtual bool Begin(bool resumed);
  // The owner is told and destroys the task: nothing of it may be touched afterwards.
  virtual void End(int result);
  // Shared with the hooks: false once the task is gone (a hook may end it).
  std::shared_ptr<bool> AliveToken() const { return mAlive; }
  TScript* Script() const;

  GTaskData mData;
  GFieldObject* mOwner = nullptr;
  GGameObjectTimer* mTimer = nullptr;
  int mTickCounter = 0;
  GTaskListener* mListener = nullptr;
  int mState = kNoOwner;
  bool mCancel = true;

 private:
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

// Calls name+"TaskTimer" with the tick, name+"BeginTask" with resumed (0/1), name+"EndTask"
// with the result. Ends on tick tick_count at the latest, or when TaskTimer answers 0.
class GSimpleTask : public GBaseSimpleTask {
 public:
  static GObjectTaskBase* Create() { return new GSimpleTask(); }
  bool Setup(GTaskData* data, GTaskListener* listener) override;
  bool ReturnToField(GGameObject* object) override;

 protected:
  bool Begin(bool resumed) override;
  bool Continue(int tick) override;
  void End(int result) override;
  str mTimerHook, mBeginHook, mEndHook;
};

// Walks the owner's route list at the speed (px/s) the BeginTask hook gives for the first leg;
// the hooks get (quadrant, direction).
class GMovingTask : public GSimpleTask {
 public:
  static GObjectTaskBase* Create() { return new GMovingTask(); }
  bool Setup(GTaskData* data, GTaskListener* listener) override;
  bool ReturnToField(GGameObject* object) override;

  const TVec2& GetCurrentPoint() const { return mCurrent; }
  float GetStep() const { return mStep; }
  int GetDirection() const { return mDirection; }
  int GetQuadrant() const { return mQuadrant; }

 protected:
  bool Begin(bool resumed) override;
  bool Continue(int tick) override;
  void End(int result) override;
  // Direction and quadrant of the move; a walking owner faces that way.
  void Classify(const TVec2& from, const TVec2& to);

  std::vector<TVec2>* mRoute = nullptr;
  TVec2 mCurrent;
  TVec2 mTarget;
  float mStep = 0;
  int mQuadrant = 0;
  int mDirection = 0;
};

// Moves like GMovingTask; the owner's visual child "main_view" / "chased_object" runs ahead of
// it on the route (shown only while its point lies on the route, in the state
// "chase_run_<direction>"), and the owner waits about 200 ms before it follows.
class GChaseMovingTask : public GMovingTask {
 public:
  static GObjectTaskBase* Create() { return new GChaseMovingTask(); }
  GVObject* GetChasedVisual() const { return mChased; }
  bool IsFound() const { return mFound; }
  int GetChaseDirection() const { return mChaseDirection; }
  int GetLead() const { return mLead; }

 protected:
  bool Begin(bool resumed) override;
  bool Continue(int tick) override;
  void End(int result) override;
  void SetChaseState();

  GVObject* mChased = nullptr;
  int mChaseDirection = 0;
  int mPreviousChaseDirection = 0;
  bool mFound = false;
  bool mStarted = false;
  int mLead = -1;
};

// The three task classes with the game factory (sub types 0, 1, 2).
void RegisterTaskClasses();
