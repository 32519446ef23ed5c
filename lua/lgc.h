// Mark-and-sweep garbage collector.
#ifndef TB_LUA_LGC_H
#define TB_LUA_LGC_H

#include "lua/lobject.h"

// Equality already triggers a collection; below GCthreshold the macro costs one comparison. L is
// evaluated more than once, so pass a plain variable.
#define luaC_checkGC(L)                              \
  {                                                  \
    if (G(L)->nblocks >= G(L)->GCthreshold) luaC_collectgarbage(L); \
  }

size_t luaC_separateudata(lua_State* L);
void luaC_callGCTM(lua_State* L);
void luaC_sweep(lua_State* L, int all);
void luaC_collectgarbage(lua_State* L);
void luaC_link(lua_State* L, GCObject* o, lu_byte tt);

#endif
