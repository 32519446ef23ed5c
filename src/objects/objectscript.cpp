/*
 * Runs a global function of an object's script with up to two integer arguments and hands back its
 * single result as an int; the public calls differ only in what they pass and in the answer to a
 * result that is no number.
 */
#include "src/objects/objectscript.h"

#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "lua/lua.h"
#include "src/game/scriptcall.h"

namespace {

// nonNumber: the answer to a result that is no number.
int CallInt(TScript* script, const char* name, const int* arguments, int count, int def, int nonNumber) {
  if (!script || !name) return def;
  lua_State* L = script->GetState();
  TLuaStackGuard guard(L);
  lua_getglobal(L, name);
  if (!lua_isfunction(L, -1)) {
    FatalCannotRunFunction(name);
    return def;
  }
  // The function already lies on the stack, so the arguments go above it, first one lowest, as Lua
  // expects.
  for (int i = 0; i < count; ++i) lua_pushnumber(L, static_cast<lua_Number>(arguments[i]));
  if (script->RunFunction(count, 1) != 0) {
    FatalCannotRunFunction(name);
    return def;
  }
  if (!lua_isnumber(L, -1)) return nonNumber;
  return ScriptToInt(script, -1);
}

}  // namespace

int LuaCallIntFunction(TScript* script, const char* name, int argument, int def) {
  return CallInt(script, name, &argument, 1, def, def);
}

int LuaCallIntFunction0(TScript* script, const char* name, int def) { return CallInt(script, name, nullptr, 0, def, def); }

int LuaCallIntFunction2(TScript* script, const char* name, int a, int b, int def) {
  const int arguments[2] = {a, b};
  // With def 5, a script function returning nil gives 0 here, while a null script gives 5.
  return CallInt(script, name, arguments, 2, def, 0);
}
