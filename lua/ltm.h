// Tag methods (metamethods) and the per-type metatable rule.
#ifndef TB_LUA_LTM_H
#define TB_LUA_LTM_H

#include "lua/lobject.h"

// Keep this order: fast-access events come first, up to TM_EQ.
typedef enum {
  TM_INDEX,
  TM_NEWINDEX,
  TM_GC,
  TM_MODE,
  TM_EQ,
  TM_ADD,
  TM_SUB,
  TM_MUL,
  TM_DIV,
  TM_POW,
  TM_UNM,
  TM_LT,
  TM_LE,
  TM_CONCAT,
  TM_CALL,
  TM_N  // number of elements in the enum
} TMS;

#define gfasttm(g, et, e) (((et)->flags & (1u << (e))) ? NULL : luaT_gettm(et, e, (g)->tmname[e]))
#define fasttm(l, et, e) gfasttm(G(l), et, e)

const TObject* luaT_gettm(Table* events, TMS event, TString* ename);
const TObject* luaT_gettmbyobj(lua_State* L, const TObject* o, TMS event);
// The metatable of a value: its own for tables and full userdata, else its type's slot (or NULL).
Table* luaT_getmetatable(lua_State* L, const TObject* o);
void luaT_init(lua_State* L);

extern const char* const luaT_typenames[];

#endif
