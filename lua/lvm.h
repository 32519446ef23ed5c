// The virtual machine.
#ifndef TB_LUA_LVM_H
#define TB_LUA_LVM_H

#include "lua/ldo.h"
#include "lua/lobject.h"
#include "lua/ltm.h"

#define tostring(L, o) ((ttype(o) == LUA_TSTRING) || (luaV_tostring(L, o)))

#define tonumber(o, n) (ttype(o) == LUA_TNUMBER || (((o) = luaV_tonumber(o, n)) != NULL))

#define equalobj(L, o1, o2) (ttype(o1) == ttype(o2) && luaV_equalval(L, o1, o2))

int luaV_lessthan(lua_State* L, const TObject* l, const TObject* r);
int luaV_equalval(lua_State* L, const TObject* t1, const TObject* t2);
// A number, or a byte or wide string holding a numeral, as a number (in n); NULL otherwise.
const TObject* luaV_tonumber(const TObject* obj, TObject* n);
// Converts a number in place to its byte-string text; false for anything else.
int luaV_tostring(lua_State* L, StkId obj);
// Converts a number in place to a wide string; false for anything else.
int luaV_towstring(lua_State* L, TObject* obj);
const TObject* luaV_gettable(lua_State* L, const TObject* t, TObject* key, int loop);
void luaV_settable(lua_State* L, const TObject* t, TObject* key, StkId val);
// Runs the Lua frame L->ci until a frame marked CI_FRESH returns (or a yield).
void luaV_execute(lua_State* L);
void luaV_concat(lua_State* L, int total, int last);

#endif
