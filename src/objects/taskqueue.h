#pragma once
// The task queue of a field object: at most one task runs on an object at a time. The queue
// does not own its task (a task deletes itself) and tells tasks apart by their serial ids.
#include "src/game/levelparts.h"

class GIGameObjectTaskQueue {
 public:
  virtual ~GIGameObjectTaskQueue() = default;
  virtual void OnTaskEnd(GObjectTaskBase* task) = 0;
  virtual void OnTaskDestroyed(GObjectTaskBase* task) = 0;
  // false for no task or while one is current; else the task becomes current and starts.
  virtual bool AddTask(GObjectTaskBase* task) = 0;
  virtual void CancelCurrent(bool cancelTimer) = 0;
  virtual GObjectTaskBase* GetCurrent() const = 0;
  virtual void Pause(bool paused) = 0;
};

class GGameObjectTaskQueue : public GIGameObjectTaskQueue {
 public:
  void OnTaskEnd(GObjectTaskBase* task) override { Forget(task); }
  void OnTaskDestroyed(GObjectTaskBase* task) override { Forget(task); }
  bool AddTask(GObjectTaskBase* task) override;
  void CancelCurrent(bool cancelTimer) override;
  GObjectTaskBase* GetCurrent() const override { return mCurrent; }
  void Pause(bool paused) override;

 private:
  void Forget(GObjectTaskBase* task);
  GObjectTaskBase* mCurrent = nullptr;
};
