#include "src/objects/objectscript.h"

#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "lua/lua.h"
#include "src/game/scriptcall.h"

namespace {

int CallInt(TScript* script, const char* name, const int* argument, int def) {
  if (!script || !name) return def;
  lua_State* L = script->GetState();
  TLuaStackGuard guard(L);
  lua_getglobal(L, name);
  if (!lua_isfunction(L, -1)) {
    FatalCannotRunFunction(name);
    return def;
  }
  int nargs = 0;
  if (argument) {
    lua_pushnumber(L, static_cast<lua_Number>(*argument));
    nargs = 1;
  }
  if (script->RunFunction(nargs, 1) != 0) {
    FatalCannotRunFunction(name);
    return def;
  }
  if (!lua_isnumber(L, -1)) return def;
  return ScriptToInt(script, -1);
}

}  // namespace

int LuaCallIntFunction(TScript* script, const char* name, int argument, int def) {
  return CallInt(script, name, &argument, def);
}

int LuaCallIntFunction0(TScript* script, const char* name, int def) { return CallInt(script, name, nullptr, def); }
