#pragma once
// TAnimTask: a timed task. It fires its step at a due time, once or with a period, on the
// application time or on a pausable TClock.
#include <cstdint>

#include "core/base/task.h"

class TClock;

class TAnimTask : public TTask {
 public:
  static constexpr uint32_t kNotScheduled = 0xFFFFFFFFu;

  // Period 0, flags cleared, due now (so a new task is due until it is scheduled or stopped).
  explicit TAnimTask(TClock* clock = nullptr);
  ~TAnimTask() override = default;

  // Phase 1: the frame flag alone; other phases: scheduled and the due time reached.
  bool IsDue(int phase) override;
  // Drops a backlog of more than a second, advances the due time and steps (repeatedly while
  // catching up).
  bool Update() override;
  // Scheduled: the time left on its clock (0 when due); not scheduled, or on a paused clock:
  // never.
  unsigned TimeUntilDue() const override;
  // The task's work; false ends the task.
  virtual bool Step() = 0;

  // The clock's time, or the application time without a clock.
  uint32_t GetTime() const;
  // due = (now when restart is set or not scheduled, else the previous due time) + ms;
  // period = ms when repeating, else 0. Returns ms.
  int SetTimer(int ms, bool repeat, bool restart, bool catchUp);
  // now - due, or -1 when not scheduled.
  int GetLateness() const;
  void Stop();
  // Moves the task onto another clock, keeping its lateness.
  void SetClock(TClock* clock);
  TClock* GetClock() const { return mClock; }
  bool IsScheduled() const { return mDue != kNotScheduled; }

  int mFrameFlag = 0;
  uint32_t mDue = kNotScheduled;
  int mPeriod = 0;
  bool mRestart = false;
  bool mCatchUp = false;
  TClock* mClock = nullptr;
};
