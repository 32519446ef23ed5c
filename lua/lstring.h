// Interned byte strings, wide strings and userdata blocks.
#ifndef TB_LUA_LSTRING_H
#define TB_LUA_LSTRING_H

#include <cstring>

#include "lua/lobject.h"
#include "lua/lstate.h"

#define sizestring(l) (cast(lu_mem, sizeof(union TString)) + (cast(lu_mem, l) + 1) * sizeof(char))
#define sizewstring(l) (cast(lu_mem, sizeof(union TString)) + (cast(lu_mem, l) + 1) * sizeof(lua_WChar))
#define sizeudata(l) (cast(lu_mem, sizeof(union Udata)) + (l))

// Allocated size of a userdata block (a boxed pointer, of odd length, holds one pointer).
#define udatablocksize(u) sizeudata(((u)->uv.len & 1) ? sizeof(void*) : (u)->uv.len)
// A new full userdata of stored length 1 holding p.
Udata* luaS_newboxedpointer(lua_State* L, void* p);

#define luaS_new(L, s) (luaS_newlstr(L, s, strlen(s)))
#define luaS_newliteral(L, s) (luaS_newlstr(L, "" s, (sizeof(s) / sizeof(char)) - 1))

#define luaS_fix(s) ((s)->tsv.marked |= (1 << 4))

void luaS_resize(lua_State* L, int newsize);
Udata* luaS_newudata(lua_State* L, size_t s);
void luaS_freeall(lua_State* L);
TString* luaS_newlstr(lua_State* L, const char* str, size_t l);
TString* luaS_newlwstr(lua_State* L, const lua_WChar* str, size_t l);

#endif
