// Helpers of the standard libraries beyond the luaopen_* functions of lualib.h.
#ifndef TB_LUA_LLIBS_H
#define TB_LUA_LLIBS_H

#include "lua/lauxlib.h"
#include "lua/lua.h"

// math.random's generator: the runtime's own, the same sequence on every platform.
#define LUA_RAND_MAX 32767
int lua_rand(void);  // 0 .. LUA_RAND_MAX
void lua_srand(unsigned int seed);

// Integer arguments. A number outside the 32-bit range (or NaN) gives INT_MIN, as the x86
// truncating conversion does, instead of undefined behaviour.
inline int lua_numbertoint32(lua_Number d) {
  if (d > -2147483649.0 && d < 2147483648.0) return (int)d;
  return -2147483647 - 1;
}
int luaL_checkint32(lua_State* L, int narg);
int luaL_optint32(lua_State* L, int narg, int def);

// lua_pushcclosure and luaL_openlib for the libraries' own C functions: marked plain, they may be
// left by longjmp when they raise. Only for functions that hold no object with a destructor
// while they may raise (or that mark such a scope with LuaGuardedFrame) and catch no exception.
void lua_pushplaincclosure(lua_State* L, lua_CFunction fn, int n);
void luaL_openplainlib(lua_State* L, const char* libname, const luaL_reg* l, int nup);

// Opens base (with coroutine), table, string and math in L; leaves the stack as it was.
void lua_openstdlibs(lua_State* L);

#endif
