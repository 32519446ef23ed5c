// Helpers of the standard libraries beyond the luaopen_* functions of lualib.h.
#ifndef TB_LUA_LLIBS_H
#define TB_LUA_LLIBS_H

#include "lua/lua.h"

// math.random's generator: the runtime's own, the same sequence on every platform.
#define LUA_RAND_MAX 32767
int lua_rand(void);  // 0 .. LUA_RAND_MAX
void lua_srand(unsigned int seed);

// Opens base (with coroutine), table, string and math in L; leaves the stack as it was.
void lua_openstdlibs(lua_State* L);

#endif
