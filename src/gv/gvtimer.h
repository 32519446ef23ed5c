#pragma once
// Timer tasks that call a member of their target back: the animation timers of visual
// objects. The task list that holds the timer owns it; the target and the timer know each
// other, and whichever goes first tells the other (a detached timer calls nothing more and
// ends at its next firing; a deleted timer clears the target's pointer).
#include "core/base/animtask.h"

class TCustomOnTimerCaller : public TAnimTask {
 public:
  explicit TCustomOnTimerCaller(TClock* clock = nullptr) : TAnimTask(clock) {}
  // The target is going away.
  virtual void Detach() = 0;
};

// T: the target class; W: the kind of window whose task list runs the timer.
template <class T, class W>
class TOnTimerCaller : public TCustomOnTimerCaller {
 public:
  using Callback = bool (T::*)();
  using GoneCallback = void (T::*)(TOnTimerCaller*);

  // period -1: made unscheduled; otherwise scheduled from now.
  TOnTimerCaller(T* target, Callback callback, GoneCallback gone, int period, bool repeat,
                 TClock* clock = nullptr)
      : TCustomOnTimerCaller(clock), target_(target), callback_(callback), gone_(gone) {
    if (period < 0)
      Stop();
    else
      SetTimer(period, repeat, true, false);
  }
  ~TOnTimerCaller() override {
    if (target_ && gone_) (target_->*gone_)(this);
  }
  bool Step() override { return target_ && (target_->*callback_)(); }
  void Detach() override { target_ = nullptr; }
  T* GetTarget() const { return target_; }

 private:
  T* target_;
  Callback callback_;
  GoneCallback gone_;
};
