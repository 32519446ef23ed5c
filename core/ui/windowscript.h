#pragma once
// TWindowScript: the main window script, the script state the window manager keeps. It opens
// its own state with the engine's global functions ("GetConfig", "GetTimer") and hands calls
// that arrive while its coroutine is suspended to that coroutine. It holds the window types
// scripts create windows by and the stack of windows new windows are created in.
#include <map>
#include <memory>
#include <vector>

#include "core/script/script.h"
#include "core/ui/window.h"

class TLuaFunction;
class TLuaTable;
class TMessage;
class TWindowFunctions;
class TWindowStyle;

// Told about every window a script creates, once it is initialised and current.
class TWindowCreationListener {
 public:
  virtual ~TWindowCreationListener() = default;
  virtual void OnWindowCreated(TWindow* window, TWindowStyle& style) = 0;
};

class TWindowScript : public TScript {
 public:
  // The wait state: waiting while the script waits for a message (set before it yields; only
  // a resume that fails clears it).
  static constexpr int kNotWaiting = 1;
  static constexpr int kWaitingForMessage = 3;

  // Opens the state with the engine globals, the script-message metatable, the creation
  // functions ("GenericCreate", "PostCreate", "PopWindow", "SetWindowName"), the native window
  // functions (windowfunctions.h) and the type "Window", then runs the window library
  // (windowlib.lua, carried as a precompiled chunk). "DebugOut" writes to the debug log.
  TWindowScript();
  // Collects the state's garbage before it closes.
  ~TWindowScript() override;

  // Ends the coroutine run in progress and restores the stack to its height before the run;
  // nothing when none runs, or when the coroutine waits for messages (then it is the loop of
  // the screens, which must go on to answer what ended the run, such as a close request).
  virtual void AbandonRun();
  bool IsRunInProgress();

  // Resumes the suspended coroutine with (nil, closure) so that it runs the closure itself;
  // true when the resume succeeded.
  bool PassClosure() override;

  // A message (and an optional command, either may be null) no window took; the script owns
  // both from here. Not suspended: appended to "gMessageQueue" / "gCommandQueue". Suspended
  // while waiting: the coroutine is resumed with (message, command), a kCommandOnly message
  // standing in for a missing one. Suspended otherwise: the command runs at once and the
  // message is dropped.
  virtual void DeliverMessage(TMessage* message, TLuaFunction* command);
  int GetWaitState() const { return mWaitState; }
  void SetWaitState(int state) { mWaitState = state; }

  // Window types by name (a later registration replaces an earlier one). Each type also gets
  // a Lua function of its name that turns a style table into a creation command.
  virtual void RegisterWindowType(const str& name, TWindowCreator creator);
  TWindowCreator FindWindowType(const str& name) const;

  // Creates one window of the table's "typename" in the current window, initialised from the
  // table; null when the type is not registered or the window was refused. Either way the
  // current window afterwards stands for the table, so the table's children and its
  // PostCreate and PopWindow stay balanced.
  TWindow* GenericCreate(TLuaTable* table);
  // Adds the window to the current window (with the attach check), initialises it from the
  // style and makes it current; sets "gDialogWidth" / "gDialogHeight" to its size and tells
  // the listener. A refused window is deleted and false returned.
  bool AddCreatedWindow(TWindow* window, TWindowStyle& style);
  // The current window's PostCreate with a style over the table, and its name (neither
  // when the current entry stands for a window that was not created).
  void PostCreate(TLuaTable* table);
  void SetWindowName(const str& name);
  void SetCreationListener(TWindowCreationListener* listener) { mCreationListener = listener; }

  // The windows new windows are created in: the top is the current one.
  void ResetWindowStack(TWindow* window);
  void SetCurrentWindow(TWindow* window) { ResetWindowStack(window); }
  void PushWindow(TWindow* window) { mWindowStack.push_back({window, true}); }
  // Removes the current window unless it is the only one.
  void PopWindow() {
    if (mWindowStack.size() > 1) mWindowStack.pop_back();
  }
  // Removes the current window when it is this one (the end of a native push).
  void PopWindowIfCurrent(TWindow* window) {
    if (!mWindowStack.empty() && mWindowStack.back().window == window) mWindowStack.pop_back();
  }
  TWindow* CurrentWindow() const {
    return mWindowStack.empty() ? nullptr : mWindowStack.back().window;
  }
  size_t WindowStackSize() const { return mWindowStack.size(); }
  // A destroyed window leaves the stack.
  void ForgetWindow(TWindow* window);

  // Set once "strings.xml" loaded.
  bool mStringTablePresent = false;

 protected:
  struct StackEntry {
    TWindow* window;
    // false: an entry that stands for a table whose window was not created.
    bool created;
  };
  // Pushes the message as a script value (a wrapper's own value, else a new box owning it).
  void PushMessageValue(TMessage* message);
  // Runs one of the queue texts, compiled once; errors go to "_ALERT".
  void RunQueueText(const char* text, TLuaFunction** compiled);

  std::map<str, TWindowCreator> mWindowTypes;
  std::vector<StackEntry> mWindowStack;
  int mWaitState = kNotWaiting;
  TLuaFunction* mQueueMessage = nullptr;
  TLuaFunction* mQueueCommand = nullptr;
  TWindowCreationListener* mCreationListener = nullptr;
  std::unique_ptr<TWindowFunctions> mFunctions;
};
