#pragma once
// TWindowScript: the main window script, the script state the window manager keeps. It opens
// its own state with the engine's global functions ("GetConfig", "GetTimer") and hands calls
// that arrive while its coroutine is suspended to that coroutine. It holds the window types
// scripts create windows by and the stack of windows new windows are created in.
#include <map>
#include <vector>

#include "core/script/script.h"
#include "core/ui/window.h"

class TLuaFunction;
class TMessage;

class TWindowScript : public TScript {
 public:
  TWindowScript();
  ~TWindowScript() override = default;

  // Ends the coroutine run in progress and restores the stack to its height before the run;
  // nothing when none runs.
  virtual void AbandonRun();
  bool IsRunInProgress();

  // Resumes the suspended coroutine with (nil, closure) so that it runs the closure itself;
  // true when the resume succeeded.
  bool PassClosure() override;

  // A message (and an optional command) no window took; the script owns both from here. The
  // base keeps no script queue: it drops them.
  virtual void DeliverMessage(TMessage* message, TLuaFunction* command);

  // Window types by name (a later registration replaces an earlier one).
  virtual void RegisterWindowType(const str& name, TWindowCreator creator);
  TWindowCreator FindWindowType(const str& name) const;

  // The windows new windows are created in: the top is the current one.
  void ResetWindowStack(TWindow* window);
  void PushWindow(TWindow* window) { mWindowStack.push_back(window); }
  void PopWindow() {
    if (!mWindowStack.empty()) mWindowStack.pop_back();
  }
  TWindow* CurrentWindow() const { return mWindowStack.empty() ? nullptr : mWindowStack.back(); }
  // A destroyed window leaves the stack.
  void ForgetWindow(TWindow* window);

  // Set once "strings.xml" loaded.
  bool mStringTablePresent = false;

 protected:
  std::map<str, TWindowCreator> mWindowTypes;
  std::vector<TWindow*> mWindowStack;
};
