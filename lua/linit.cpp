// Opens the standard libraries.
#include "lua/llibs.h"
#include "lua/lualib.h"

void lua_openstdlibs(lua_State* L) {
  static const lua_CFunction libs[] = {luaopen_base, luaopen_table, luaopen_string, luaopen_math};
  for (lua_CFunction f : libs) {
    int top = lua_gettop(L);
    f(L);
    lua_settop(L, top);
  }
}
