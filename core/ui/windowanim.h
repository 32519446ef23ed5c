#pragma once
// TWindowAnim: a window's timer task. Each firing calls the window's OnTimer; it lives on the
// task list of the window's modal window, on that window's clock.
#include "core/base/animtask.h"

class TWindow;

class TWindowAnim : public TAnimTask {
 public:
  TWindowAnim(TWindow* window, TClock* clock);
  // Clears the window's timer pointer.
  ~TWindowAnim() override;
  // The window's OnTimer; false once the window is gone.
  bool Step() override;
  TWindow* GetWindow() const { return mWindow; }
  // The window is being destroyed: the task calls nothing more.
  void Detach() { mWindow = nullptr; }

 private:
  TWindow* mWindow;
};
