/*
 * Runs global functions of a game script and treats a failure as the end of the game. The
 * ScriptCall functions pass a small lambda that pushes their arguments to CallGlobal, which does
 * the lookup, the call and the stack cleanup. Failures go to FatalCannotRunFunction, which either
 * hands the name to an installed handler and returns, or shows a box and exits. Callers therefore
 * have to cope with a failed call that comes back.
 */
#include "src/game/scriptcall.h"

#include <unistd.h>

#include <cmath>
#include <limits>

#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "lua/lua.h"
#include "platform/platform.h"

namespace {

FatalScriptHandler& Handler() {
  // A static inside the function is built on first use, so a handler can be set even during static
  // initialization.
  static FatalScriptHandler handler;
  return handler;
}

// Looks the global up, pushes the arguments and runs it; a failure (a missing function, a Lua
// error, an exception) is fatal. The stack keeps nresults values on success, and its old
// height after a fatal error an installed handler returned from.
template <class PushArgs>
bool CallGlobal(TScript* script, const char* name, int nargs, int nresults, PushArgs pushArgs) {
  lua_State* L = script->GetState();
  // Taken before the first push, so that restoring it drops the function, its arguments and
  // whatever a failed call left behind.
  int top = lua_gettop(L);
  bool ok = false;
  try {
    // A missing global is pushed as nil and fails in RunFunction like any other bad call. The
    // pushes sit inside the try as well, so an exception from them ends the same way.
    lua_pushstring(L, name);
    lua_gettable(L, LUA_GLOBALSINDEX);
    pushArgs();
    ok = script->RunFunction(nargs, nresults) == 0;
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    // Restored before the report, because the handler may return or throw.
    lua_settop(L, top);
    FatalCannotRunFunction(name);
  }
  return ok;
}

}  // namespace

void ScriptPushNumber(TScript* script, int value) {
  lua_pushnumber(script->GetState(), static_cast<lua_Number>(value));
}

void ScriptPushBool(TScript* script, bool value) { lua_pushboolean(script->GetState(), value); }

void ScriptPushStr(TScript* script, str text) { LuaPushStr(script->GetState(), text); }

int ScriptToInt(TScript* script, int index) {
  double v = lua_tonumber(script->GetState(), index);
  // NaN passes neither range test below, and casting it to int is undefined.
  if (std::isnan(v)) return 0;
  v = std::trunc(v);
  // The range is limited before the cast, which is undefined for values that do not fit: 3e9 gives
  // 2147483647. In range, -3.9 gives -3.
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

void ScriptCallGlobal(TScript* script, const char* name) {
  CallGlobal(script, name, 0, 0, [] {});
}

void ScriptCallWithString(TScript* script, const char* name, const str& text) {
  CallGlobal(script, name, 1, 0, [&] { ScriptPushStr(script, text); });
}

void ScriptCallWithBool(TScript* script, const char* name, bool value) {
  CallGlobal(script, name, 1, 0, [&] { ScriptPushBool(script, value); });
}

void ScriptCallWithStringAndInt(TScript* script, const char* name, const str& text, int value) {
  CallGlobal(script, name, 2, 0, [&] {
    ScriptPushStr(script, text);
    ScriptPushNumber(script, value);
  });
}

int ScriptCallIntWithText(TScript* script, const char* name, const str& text) {
  // No pop on failure, since CallGlobal has already restored the stack.
  if (!CallGlobal(script, name, 1, 1, [&] { ScriptPushStr(script, text); })) return 0;
  int result = ScriptToInt(script, -1);
  lua_pop(script->GetState(), 1);
  return result;
}

void ScriptCallWithNumbers(TScript* script, const char* name, int a, int b, int c) {
  CallGlobal(script, name, 3, 0, [&] {
    ScriptPushNumber(script, a);
    ScriptPushNumber(script, b);
    ScriptPushNumber(script, c);
  });
}

int ScriptCallIntWithInts(TScript* script, const char* name, std::initializer_list<int> args) {
  auto push = [&] {
    for (int a : args) ScriptPushNumber(script, a);
  };
  // The count comes from the same list that push walks, so the two cannot disagree.
  if (!CallGlobal(script, name, static_cast<int>(args.size()), 1, push)) return 0;
  int result = ScriptToInt(script, -1);
  lua_pop(script->GetState(), 1);
  return result;
}

int ShowErrorBox(const str& text) {
  // A quit request waiting in the event queue stays there while the box is up.
  return platform::MessageBox(text.ToStdString(), "Error", platform::kMbIconInformation);
}

void FatalCannotRunFunction(const str& name) {
  if (Handler()) {
    Handler()(name);
    return;
  }
  // An empty name gives a box without text.
  str text = name.Length() > 0 ? str::Format("Cannot run function: %s\n", name.CStr()) : str();
  ShowErrorBox(text);
  // Skips static destructors and atexit handlers, so nothing is torn down while script code may
  // still be on the call stack.
  _exit(1);
}

// A null handler is stored as an empty function, which tests false above and so brings back the
// box and exit.
void SetFatalScriptHandler(FatalScriptHandler handler) { Handler() = std::move(handler); }
