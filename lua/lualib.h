// Standard libraries of the script runtime.
#ifndef TB_LUA_LUALIB_H
#define TB_LUA_LUALIB_H

#include "lua/lua.h"

// Declares the functions that open the base, table, string and math libraries in a state, plus
// constants for library names.
#define LUALIB_API extern

#define LUA_COLIBNAME "coroutine"
LUALIB_API int luaopen_base(lua_State* L);
#define LUA_TABLIBNAME "table"
LUALIB_API int luaopen_table(lua_State* L);
#define LUA_STRLIBNAME "string"
LUALIB_API int luaopen_string(lua_State* L);
#define LUA_MATHLIBNAME "math"
LUALIB_API int luaopen_math(lua_State* L);

#endif
