// Internal helpers of the C interface.
#ifndef TB_LUA_LAPI_H
#define TB_LUA_LAPI_H

#include "lua/lobject.h"

void luaA_pushobject(lua_State* L, const TObject* o);

#endif
