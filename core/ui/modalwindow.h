#pragma once
// TModalWindow: one entry of the window manager's modal stack (a screen or a dialog) with its
// own clock, task list and remembered focus window. TScreen: the root screen "_screen_".
#include "core/base/clock.h"
#include "core/base/task.h"
#include "core/ui/window.h"

class TModalWindow : public TWindow {
 public:
  TModalWindow();
  ~TModalWindow() override;

  str GetClassName() const override { return "TModalWindow"; }
  // When this modal window remembers a focus window of its own, that window takes the focus.
  void OnSetFocus(TWindow* previous) override;

  TTaskList* GetTaskList() { return &tasks_; }
  TClock* GetClock() { return &clock_; }
  TWindow* GetFocusWindow() const { return focus_; }
  void SetFocusWindow(TWindow* window) { focus_ = window; }

 private:
  TTaskList tasks_;
  TWindow* focus_ = nullptr;
  TClock clock_;
};

class TScreen : public TModalWindow {
 public:
  TScreen();
  str GetClassName() const override { return "TScreen"; }
};
