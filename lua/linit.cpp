// Opens the standard libraries.
#include "lua/lauxlib.h"
#include "lua/llibs.h"
#include "lua/lualib.h"

// Resetting the stack top after each opener drops whatever it left there, so the caller's stack
// keeps its height.
void lua_openstdlibs(lua_State* L) {
  static const lua_CFunction libs[] = {luaopen_base, luaopen_table, luaopen_string, luaopen_math};
  for (lua_CFunction f : libs) {
    int top = lua_gettop(L);
    f(L);
    lua_settop(L, top);
  }
}

int luaL_checkint32(lua_State* L, int narg) { return lua_numbertoint32(luaL_checknumber(L, narg)); }

// Only an absent or nil argument gives def.
int luaL_optint32(lua_State* L, int narg, int def) {
  return lua_isnoneornil(L, narg) ? def : luaL_checkint32(L, narg);
}
