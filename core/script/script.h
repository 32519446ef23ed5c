#pragma once
// TScript: the engine's handle on one Lua state. It runs strings, script files and functions
// in the state, and a function a script returns becomes the state's coroutine, resumed once
// per due tick of the task list the script sits on. Main thread only.
#include <vector>

#include "core/base/animtask.h"
#include "core/base/str.h"
#include "core/base/vec.h"
#include "core/script/luabind.h"
#include "lua/lua.h"

class TLuaTable;

class TScript : public TAnimTask {
 public:
  // Stopped, on the application time. With no existing state a new one is opened and
  // "_SCRIPT" set to this script. The helpers are installed in either case.
  explicit TScript(lua_State* existing = nullptr);
  // Deletes the owned tables and closes the state.
  ~TScript() override;
  TScript(const TScript&) = delete;
  TScript& operator=(const TScript&) = delete;

  // Base, coroutine, string and table libraries; "_ALERT", "DebugOut", "toparams" and the
  // table dump functions.
  void InstallHelpers();

  // Calls the function below its nargs arguments; 0 or the failed call's status. A single
  // function result starts it as the state's coroutine.
  int RunFunction(int nargs, int nresults);
  // Runs Lua source; results stay on the stack only when asked for. A failure leaves the error
  // value on the stack.
  void DoLuaString(const str& code, int length = -1, int nresults = 0);
  // Loads and runs a script file (compiled once through TScriptCode); true when it ran.
  bool RunScriptFile(const str& name);
  // Resumes the coroutine with nargs values from the stack; the status of lua_resume.
  int Resume(int nargs);
  // The coroutine is suspended in a yield.
  bool IsYielded();
  // One tick: resumes the coroutine, stops the task once it failed or finished. Always true.
  bool Step() override;
  // A call arriving while the coroutine is suspended, as a closure on the top: the base pops
  // it and returns false (the caller runs it).
  virtual bool PassClosure();

  str PopString();
  double PopNumber();
  bool PopBool();
  TVec4 PopVec4();

  str GetGlobalString(const char* name);
  double GetGlobalNumber(const char* name);
  TLuaTable* GetGlobalTable(const char* name);
  void SetGlobalString(const char* name, const str& value);
  void SetGlobalNumber(const char* name, double value);

  lua_State* GetState() const { return mState; }
  // Tables deleted at the next RunFunction or Resume (AdoptLuaTable).
  void AddOwnedTable(TLuaTable* table) { mOwnedTables.push_back(table); }
  int OwnedTableCount() const { return static_cast<int>(mOwnedTables.size()); }

  // The search path DoLuaString sets as "LUA_PATH".
  static const str& DefaultLuaPath();
  static void SetDefaultLuaPath(const str& path);

 protected:
  void DeleteOwnedTables();
  // Stack height before the running coroutine started (-1 when none was started).
  int mRunBase = -1;

  lua_State* mState = nullptr;
  std::vector<TLuaTable*> mOwnedTables;
};

// Installs the engine's file layer (core/files/file.h) as the auxiliary library's file hooks, so
// luaL_loadfile reads asset names and packed files. Idempotent.
void InstallLuaFileHooks();
