#pragma once
// GGameObjectTimer: the task that ticks a level or an object task at a fixed period. It
// lives on a task list, which owns it; once its owner is cleared it ends at its next run.
// It ticks once for every period that has passed, however seldom its list runs, so the game's
// clock keeps time on slow frames; a backlog of more than a second is dropped.
#include "core/base/animtask.h"

class GBaseTimerObj;

class GGameObjectTimer : public TAnimTask {
 public:
  GGameObjectTimer() = default;
  // Tells the owner (when still set) that its timer is gone.
  ~GGameObjectTimer() override;
  GGameObjectTimer(const GGameObjectTimer&) = delete;
  GGameObjectTimer& operator=(const GGameObjectTimer&) = delete;

  // true when the owner is not null.
  bool SetOwner(GBaseTimerObj* owner);
  void ClearOwner() { mOwner = nullptr; }
  GBaseTimerObj* GetOwner() const { return mOwner; }
  // Ticks every periodMs from now on, catching up the periods missed between runs.
  void Start(int periodMs);
  void SetPaused(bool paused) { mPaused = paused; }
  bool IsPaused() const { return mPaused; }

  // Without an owner false (the task ends); otherwise the owner's tick unless paused.
  bool Step() override;

 private:
  GBaseTimerObj* mOwner = nullptr;
  bool mPaused = false;
};
