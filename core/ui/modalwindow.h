#pragma once
// TModalWindow: one entry of the window manager's modal stack (a screen or a dialog) with its
// own clock (paused while another modal window lies on top), task list, remembered focus
// window, cover set and hot keys; Enter and Esc press its default and cancel buttons.
// TScreen: the root screen "_screen_", which can draw a background picture and the backdrop.
#include <map>
#include <memory>
#include <set>

#include "core/base/clock.h"
#include "core/base/task.h"
#include "core/ui/window.h"

class TTexture;

class TModalWindow : public TWindow {
 public:
  TModalWindow();
  // Posts kModalClosed named with the id name, then deletes the task list.
  ~TModalWindow() override;

  static TClassId GetClassId();
  str GetClassName() const override { return "TModalWindow"; }
  bool IsKindOf(TClassId id) const override;
  // Resumes the clock (the first resume starts it at 0).
  bool OnAttach() override;
  void PostCreate(TWindowStyle& style) override;
  // kCloseWindow pops the modal windows through the named one.
  bool OnMessage(TMessage* message) override;
  // Enter and Esc.
  bool OnChar(uint8_t character) override;
  // Hot keys.
  bool OnKeyDown(uint8_t key, int modifiers) override;
  // A remembered focus window takes the focus.
  void OnSetFocus(TWindow* previous) override;
  // Key text -> button name; an empty button name removes the key.
  virtual void RegisterHotKey(const str& key, const str& button);

  void AddTask(TTask* task) { tasks_.Add(task); }
  void RunTasks(int phase) { tasks_.Update(phase); }
  TTaskList* GetTaskList() { return &tasks_; }
  TClock* GetClock() { return &clock_; }
  TWindow* GetFocusWindow() const { return focus_; }
  // Remembers the window; when this modal window has the focus the window takes it.
  void SetFocusWindow(TWindow* window);
  // The window covers this one (opaque and full size) or no longer does; the opaque bit
  // follows the cover set.
  void SetCovering(TWindow* window, bool covers);
  bool IsCoveredBy(TWindow* window) const { return cover_.count(window) != 0; }
  // The manager forgets a destroyed window.
  void ForgetWindow(TWindow* window);
  const std::map<str, str>& HotKeys() const { return hotKeys_; }

 private:
  TTaskList tasks_;
  TWindow* focus_ = nullptr;
  std::set<TWindow*> cover_;
  TClock clock_;
  std::map<str, str> hotKeys_;
};

// "Control-Shift-s" -> "shift-ctrl-S", "x" -> "X", "@x" -> "@X".
str NormalizeHotKey(const str& text);

class TScreen : public TModalWindow {
 public:
  TScreen();
  static TClassId GetClassId();
  str GetClassName() const override { return "TScreen"; }
  bool IsKindOf(TClassId id) const override;
  // The background picture stretched over the screen (when it is the top modal window or
  // always-draw is set), then the window manager's backdrop.
  void Draw() override;

  bool mAlwaysDrawBackground = false;
  bool mBackgroundOff = false;
  std::shared_ptr<TTexture> mBackground;
};
