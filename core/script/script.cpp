/*
 * Drives one Lua state as a task: text or a file is loaded as a chunk, RunFunction calls it
 * protected with "_ALERT" as the handler, and a function it returns is resumed as a coroutine on
 * the state's own stack. Step then resumes that coroutine on each tick and stops the task when it
 * ends. Because a suspended coroutine shares the stack with other calls, cleanup after a
 * successful run checks IsYielded first, and mRunBase remembers the height to return to. Adopted
 * tables are freed at the next RunFunction or Resume, and before the state closes.
 */
#include "core/script/script.h"

#include <cstring>

#include "core/base/debuglog.h"
#include "core/files/file.h"
#include "core/script/luawrap.h"
#include "core/script/scriptcode.h"
#include "lua/lauxlib.h"
#include "lua/lstate.h"
#include "lua/lualib.h"

namespace {

// Table dumps for debugging, run once in every state.
const char kDumpSource[] =
    "function _Internal_DumpEntry(key, value, indent)\n"
    "  local s = string.rep(' ', indent) .. tostring(key) .. ' -> '\n"
    "  if type(value) == 'table' then\n"
    "    return s .. '{\\n' .. _Internal_DumpTable(value, indent + 2) ..\n"
    "           string.rep(' ', indent) .. '}\\n'\n"
    "  end\n"
    "  return s .. tostring(value) .. '\\n'\n"
    "end\n"
    "function _Internal_DumpTable(t, indent)\n"
    "  if indent > 10 then return string.rep(' ', indent) .. '...\\n' end\n"
    "  local _accumulated_table_data = ''\n"
    "  table.foreach(t, function(k, v)\n"
    "    _accumulated_table_data = _accumulated_table_data .. _Internal_DumpEntry(k, v, indent)\n"
    "  end)\n"
    "  return _accumulated_table_data\n"
    "end\n"
    "function DumpTable(t)\n"
    "  DebugOut('Dump Table: \\n' .. _Internal_DumpTable(t, 2))\n"
    "  _accumulated_table_data = ''\n"
    "end\n";

// The outer call's arg table stays alive as an upvalue of the returned function, which forwards
// exactly six slots: a seventh argument is dropped, and shorter lists are padded with nil.
const char kGetClosureSource[] =
    "function GetClosure( f, ... ) return function() return f( arg[1], arg[2], arg[3], arg[4], "
    "arg[5], arg[6] ); end; end";

// A function-local static is built on first use, so the path is ready even when asked for during
// static initialisation elsewhere.
str& DefaultPath() {
  static str path("assets/?;?;../?;../../?");
  return path;
}

int LuaAlertHandler(lua_State* L) {
  const char* message = lua_tostring(L, -1);
  LogPrintf("Lua error: %s", message ? message : "(no message)");
  // Returning no value makes nil the error value of the failed call. DoLuaString relies on this:
  // it reports only string errors, so one already logged here is not logged twice.
  return 0;
}

// Accepts and discards the text, so scripts that print, DumpTable among them, still run.
void DebugOut(str) {}

int LuaToParams(lua_State* L) {
  if (!lua_istable(L, 1)) return 0;
  // The wrapper pops what it takes, so it gets a copy and the argument stays at index 1.
  lua_pushvalue(L, 1);
  TLuaTable table(L);
  int n = table.GetN();
  luaL_checkstack(L, n, "too many results to unpack");
  for (int i = 1; i <= n; ++i) {
    // PushFieldAt removes a nil again, so one is pushed in its place to keep the positions: {n =
    // 2} yields two nils.
    if (!table.PushFieldAt(i)) lua_pushnil(L);
  }
  return n;
}

// Calls the function below nargs arguments protected; an error is logged, never thrown.
void CallReporter(lua_State* L, int nargs, const char* what) {
  int status = lua_pcall(L, nargs, 0, 0);
  if (status != 0) {
    const char* message = lua_tostring(L, -1);
    LogPrintf("Error in %s: %s", what, message ? message : "(no message)");
    lua_pop(L, 1);
  }
}

// --- The engine's file layer for luaL_loadfile ---------------------------------------------

void* HookOpen(const char* name, int mode) {
  return FileOpen(str(name), mode == 1 ? kFileReadText : kFileReadBinary);
}
size_t HookRead(void* file, void* buf, size_t size) {
  int n = FileRead(static_cast<TFile*>(file), buf, static_cast<int>(size));
  // Zero or a negative count both become 0, which the loader reads as the end; a negative int cast
  // straight to size_t would be a huge length.
  return n > 0 ? static_cast<size_t>(n) : 0;
}
int HookError(void*) { return 0; }
void HookClose(void* file) { FileClose(static_cast<TFile*>(file)); }

const luaL_FileHooks kEngineFileHooks = {HookOpen, HookRead, HookError, HookClose};

}  // namespace

void InstallLuaFileHooks() {
  // The hooks belong to the auxiliary library as a whole, not to one state, so the first script
  // installs them and later constructors pass through.
  static bool installed = false;
  if (installed) return;
  installed = true;
  luaL_setfilehooks(&kEngineFileHooks);
}

const str& TScript::DefaultLuaPath() { return DefaultPath(); }
void TScript::SetDefaultLuaPath(const str& path) { DefaultPath() = path; }

TScript::TScript(lua_State* existing) : TAnimTask(nullptr) {
  InstallLuaFileHooks();
  // A script starts unscheduled; RunFunction sets the timer once there is a coroutine to step.
  Stop();
  mState = existing;
  // An existing state keeps whatever "_SCRIPT" it already has. The destructor closes the state in
  // both cases, so passing one in hands over its ownership.
  if (!mState) {
    mState = lua_open();
    lua_pushstring(mState, "_SCRIPT");
    lua_pushlightuserdata(mState, this);
    lua_settable(mState, LUA_GLOBALSINDEX);
  }
  InstallHelpers();
}

TScript::~TScript() {
  // Must precede lua_close, because each table wrapper removes its registry entry as it is
  // destroyed.
  DeleteOwnedTables();
  if (mState) lua_close(mState);
  mState = nullptr;
}

void TScript::InstallHelpers() {
  lua_State* L = mState;
  // The library openers leave values behind, so the height is restored after each one and a state
  // with values already on its stack keeps them.
  int top = lua_gettop(L);
  luaopen_base(L);
  lua_settop(L, top);
  luaopen_string(L);
  lua_settop(L, top);
  luaopen_table(L);
  lua_settop(L, top);
  lua_register(L, "_ALERT", LuaAlertHandler);
  LuaBindFunction(L, "DebugOut", &DebugOut);
  lua_register(L, "toparams", LuaToParams);
  // The size less one leaves out the literal's terminating zero.
  lua_dobuffer(L, kDumpSource, sizeof(kDumpSource) - 1, "DumpTable");
  lua_settop(L, top);
}

void TScript::DeleteOwnedTables() {
  std::vector<TLuaTable*> tables;
  // Swapping first leaves the member list empty before a destructor runs, so the loop never walks
  // a list that is changing.
  tables.swap(mOwnedTables);
  for (TLuaTable* t : tables) delete t;
}

bool TScript::IsYielded() {
  // Reads the interpreter's own call records from lstate.h: a call above the base one, flagged as
  // yielded. This ties the class to the internals of the bundled Lua.
  return mState->ci != mState->base_ci && (mState->ci->state & CI_YIELD) != 0;
}

int TScript::RunFunction(int nargs, int nresults) {
  lua_State* L = mState;
  // Pointers to tables adopted during an earlier call are dead from here on.
  DeleteOwnedTables();
  // During a suspension, a call wanting at most one result is packed with its arguments into a
  // closure and offered to PassClosure. Calls wanting more results skip this and run directly.
  if (IsYielded() && nresults <= 1) {
    lua_getglobal(L, "_ALERT");
    // At the bottom the handler has the fixed index 1, whatever the number of arguments; it is
    // removed again after the call.
    lua_insert(L, 1);
    lua_getglobal(L, "GetClosure");
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      lua_dostring(L, kGetClosureSource);
      lua_getglobal(L, "GetClosure");
    }
    // Moves GetClosure beneath the function and its arguments. With two arguments the stack ends
    // f, a1, a2, GetClosure, so the target is -4.
    lua_insert(L, -(nargs + 2));
    lua_pcall(L, nargs + 1, 1, 1);
    lua_remove(L, 1);
    TLuaFunction* closure = new TLuaFunction(L);
    // PassClosure consumes the pushed copy, so the wrapper holds the closure for a second push in
    // case the offer is declined. True means it was taken over, and 0 is returned without running
    // it here.
    closure->Push();
    if (PassClosure()) {
      delete closure;
      return 0;
    }
    closure->Push();
    delete closure;
    // The arguments now live inside the closure.
    nargs = 0;
  }
  lua_getglobal(L, "_ALERT");
  lua_insert(L, 1);
  int status = lua_pcall(L, nargs, nresults, 1);
  lua_remove(L, 1);
  if (status != 0) {
    if (nresults > 1) {
      LogPrintf("TScript::RunFunction failure. Too many return results? (%d, FAILURE CODE %d)",
                nresults, status);
    }
    return status;
  }
  // A returned function is started only when nothing is suspended, since the state carries one
  // coroutine at a time.
  if (!IsYielded() && nresults == 1 && lua_isfunction(L, -1)) {
    // A lateness of -1 means stopped; a script that is already scheduled keeps its timer.
    if (GetLateness() == -1) SetTimer(0, true, true, false);
    // The function sits on top, so the height beneath it is one less: alone on the stack it gives
    // 0, and Step later cuts back to that.
    mRunBase = lua_gettop(L) - 1;
    // The coroutine runs up to its first yield right here. A failure in this stretch is logged and
    // stops the task, yet RunFunction still returns 0 because the call itself succeeded.
    int rs = lua_resume(L, 0);
    if (rs != 0) {
      const char* message = lua_tostring(L, -1);
      LogPrintf("lua_resume error: %s", message ? message : "(no message)");
      // No coroutine is left to step.
      lua_pop(L, 1);
      Stop();
      mRunBase = -1;
    }
  }
  return 0;
}

void TScript::DoLuaString(const str& code, int length, int nresults) {
  lua_State* L = mState;
  // Set again on every call, so a new default path takes effect at the next DoLuaString and a
  // script's own change to LUA_PATH does not last beyond it.
  str setPath = str("LUA_PATH='") + DefaultPath() + str("' ;");
  lua_dostring(L, setPath.CStr());
  if (length == -1) length = code.Length();
  const char* phase = "parsing";
  // The source doubles as the chunk name, so Lua's messages quote the code.
  int status = luaL_loadbuffer(L, code.CStr(), static_cast<size_t>(length), code.CStr());
  if (status == 0) {
    const int below = lua_gettop(L) - 1;
    // One result is requested even when the caller wants none, because RunFunction starts a
    // returned function only when nresults is 1.
    status = RunFunction(0, nresults ? nresults : 1);
    if (status == 0) {
      // The one result is dropped unless it became the running coroutine.
      if (nresults == 0 && !IsYielded() && lua_gettop(L) > below) lua_settop(L, below);
      return;
    }
    phase = "running";
  }
  if (lua_type(L, -1) == LUA_TSTRING) {
    const int top = lua_gettop(L);
    str message = str::Format("Lua Error: %s\n\twhen %s", lua_tostring(L, -1), phase);
    LogPrintf("DoLuaString %s %s", message.CStr(), code.CStr());
    lua_getglobal(L, "LuaErrorMessage");
    if (!lua_isnil(L, -1)) {
      LuaPushStr(L, message);
      CallReporter(L, 1, "LuaErrorMessage");
    }
    // Drops the nil or other leftovers of the reporter lookup but keeps the error value for the
    // caller.
    lua_settop(L, top);
  }
}

bool TScript::RunScriptFile(const str& name) {
  lua_State* L = mState;
  const int top = lua_gettop(L);
  if (name.IsEmpty()) return false;
  if (!FileExists(name)) return false;
  str errorText;
  // Stays -1 when no code could be obtained, which the error branch tells apart from Lua's own
  // positive load errors.
  int loadStatus = -1;
  {
    std::shared_ptr<TScriptCode> code = TScriptCode::Load(name, str(), &errorText);
    if (code) {
      str bytes = code->GetCode();
      loadStatus = luaL_loadbuffer(L, bytes.CStr(), static_cast<size_t>(code->GetSize()), name.CStr());
    }
  }
  if (loadStatus != 0) {
    // The handler's argument is the loader's text if there is one, else Lua's message, else the
    // file name. Lua's message already lies below the handler, hence the insert that swaps them.
    lua_getglobal(L, "_ALERT");
    if (!errorText.IsEmpty()) {
      LuaPushStr(L, errorText);
    } else if (loadStatus > 0) {
      lua_insert(L, -2);  // the load error message becomes the argument
    } else {
      lua_pushstring(L, name.CStr());
    }
    CallReporter(L, 1, "_ALERT");
    lua_settop(L, top);
    return false;
  }
  int status = RunFunction(0, 1);
  if (status != 0) {
    LogPrintf("Failed to run script %s: %d", name.CStr(), status);
    lua_settop(L, top);
    return false;
  }
  // The suspended coroutine occupies this stack, so the height may be restored only when none is
  // waiting.
  if (!IsYielded()) lua_settop(L, top);
  return true;
}

int TScript::Resume(int nargs) {
  DeleteOwnedTables();
  int status = lua_resume(mState, nargs);
  if (status != 0) {
    const char* message = lua_tostring(mState, -1);
    LogPrintf("lua_resume ERROR: %s", message ? message : "(no message)");
    // The message is removed but the task is not stopped here; Step does that when it sees the
    // status.
    lua_pop(mState, 1);
  }
  return status;
}

bool TScript::Step() {
  // Nothing suspended (finished, failed or never started): nothing to resume.
  if (IsYielded() && Resume(0) != 0) Stop();
  // Asked again because the resume may have reached another yield, in which case the task stays
  // scheduled.
  if (!IsYielded()) {
    Stop();
    // A finished coroutine leaves its results where it started.
    if (mRunBase >= 0 && lua_gettop(mState) > mRunBase) lua_settop(mState, mRunBase);
    // Cleared so that later ticks do not cut away values pushed after the coroutine ended.
    mRunBase = -1;
  }
  return true;
}

bool TScript::PassClosure() {
  lua_pop(mState, 1);
  return false;
}

str TScript::PopString() {
  str s = LuaToStr(mState, -1);
  lua_pop(mState, 1);
  return s;
}

double TScript::PopNumber() {
  double d = lua_tonumber(mState, -1);
  lua_pop(mState, 1);
  return d;
}

bool TScript::PopBool() {
  // An empty stack is reported as LUA_TNONE, since index -1 would not refer to a value.
  const int type = lua_gettop(mState) > 0 ? lua_type(mState, -1) : LUA_TNONE;
  switch (type) {
    case LUA_TNIL:
      lua_pop(mState, 1);
      return false;
    case LUA_TBOOLEAN: {
      bool b = lua_toboolean(mState, -1) != 0;
      lua_pop(mState, 1);
      return b;
    }
    case LUA_TNUMBER: {
      bool b = lua_tonumber(mState, -1) != 0;
      lua_pop(mState, 1);
      return b;
    }
    case LUA_TSTRING:
      LogPrintf("PopBool used on lua string %s", lua_tostring(mState, -1));
      lua_pop(mState, 1);
      return false;
    default:
      LogPrintf("PopBool used on a type that isn't a number, a boolean, or nil. (type: %d)", type);
      // Unlike the cases above, the value is left on the stack, so the caller still has to remove
      // a table or function.
      return false;
  }
}

TVec4 TScript::PopVec4() {
  // Zeros stand for anything missing: {1, 2} gives (1, 2, 0, 0), and a value that is not a table
  // gives all zeros and is popped too.
  float v[4] = {0, 0, 0, 0};
  if (lua_istable(mState, -1)) {
    for (int i = 0; i < 4; ++i) {
      lua_rawgeti(mState, -1, i + 1);
      v[i] = static_cast<float>(lua_tonumber(mState, -1));
      lua_pop(mState, 1);
    }
  }
  lua_pop(mState, 1);
  return TVec4(v[0], v[1], v[2], v[3]);
}

str TScript::GetGlobalString(const char* name) {
  // The returned string is built before the guard restores the stack, so the Lua value is still in
  // place while it is read.
  TLuaStackGuard guard(mState);
  lua_getglobal(mState, name);
  if (lua_isnil(mState, -1)) return str();
  return LuaToStr(mState, -1);
}

double TScript::GetGlobalNumber(const char* name) {
  TLuaStackGuard guard(mState);
  lua_getglobal(mState, name);
  if (lua_isnil(mState, -1)) return 0;
  return lua_tonumber(mState, -1);
}

TLuaTable* TScript::GetGlobalTable(const char* name) {
  lua_getglobal(mState, name);
  if (!lua_istable(mState, -1)) {
    lua_pop(mState, 1);
    return nullptr;
  }
  // The constructor pops the table, which balances the stack without a guard. The caller owns the
  // wrapper and must delete it before the script goes.
  return new TLuaTable(mState);
}

void TScript::SetGlobalString(const char* name, const str& value) {
  lua_pushstring(mState, name);
  // Passing the length keeps zero bytes inside the text, where a plain C string would end early.
  lua_pushlstring(mState, value.CStr(), static_cast<size_t>(value.Length()));
  lua_settable(mState, LUA_GLOBALSINDEX);
}

void TScript::SetGlobalNumber(const char* name, double value) {
  lua_pushstring(mState, name);
  lua_pushnumber(mState, value);
  lua_settable(mState, LUA_GLOBALSINDEX);
}
