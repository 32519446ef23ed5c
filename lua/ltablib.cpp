// Table library: concat, foreach, foreachi, getn, setn, sort, insert, remove.
#include <climits>

#include "lua/lauxlib.h"
#include "lua/llibs.h"
#include "lua/lua.h"
#include "lua/lualib.h"

namespace {

int checked_getn(lua_State* L, int t) {
  luaL_checktype(L, t, LUA_TTABLE);
  return luaL_getn(L, t);
}

int tab_foreachi(lua_State* L) {
  int n = checked_getn(L, 1);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  for (int i = 1; i <= n; i++) {
    lua_pushvalue(L, 2);
    lua_pushnumber(L, (lua_Number)i);
    lua_rawgeti(L, 1, i);
    lua_call(L, 2, 1);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);
  }
  return 0;
}

int tab_foreach(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -3);  // key
    lua_pushvalue(L, -3);  // value
    lua_call(L, 2, 1);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 2);  // result and value; the key stays for the next step
  }
  return 0;
}

int tab_getn(lua_State* L) {
  lua_pushnumber(L, (lua_Number)checked_getn(L, 1));
  return 1;
}

int tab_setn(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_setn(L, 1, luaL_checkint32(L, 2));
  return 0;
}

int tab_insert(lua_State* L) {
  int v = lua_gettop(L);
  long long n = (long long)checked_getn(L, 1) + 1;  // wide: the size may already be the largest int
  long long pos;
  if (v == 2) {
    pos = n;  // append
  } else {
    pos = luaL_checkint32(L, 2);
    if (pos > n) n = pos;
    v = 3;  // extra arguments are ignored
  }
  if (n > INT_MAX) return luaL_error(L, "table overflow");
  luaL_setn(L, 1, (int)n);
  for (long long i = n - 1; i >= pos; i--) {  // shift up
    lua_rawgeti(L, 1, (int)i);
    lua_rawseti(L, 1, (int)(i + 1));
  }
  lua_pushvalue(L, v);
  lua_rawseti(L, 1, (int)pos);
  return 0;
}

int tab_remove(lua_State* L) {
  int n = checked_getn(L, 1);
  int pos = luaL_optint32(L, 2, n);
  if (n <= 0) return 0;
  luaL_setn(L, 1, n - 1);
  lua_rawgeti(L, 1, pos);
  for (; pos < n; pos++) {  // shift down
    lua_rawgeti(L, 1, pos + 1);
    lua_rawseti(L, 1, pos);
  }
  lua_pushnil(L);
  lua_rawseti(L, 1, n);
  return 1;
}

int tab_concat(lua_State* L) {
  size_t lsep;
  const char* sep = luaL_optlstring(L, 2, "", &lsep);
  int i = luaL_optint32(L, 3, 1);
  int n = luaL_optint32(L, 4, 0);
  luaL_checktype(L, 1, LUA_TTABLE);
  if (n == 0) n = luaL_getn(L, 1);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (; i <= n; i++) {
    lua_rawgeti(L, 1, i);
    int t = lua_type(L, -1);
    // the result is a byte string: wide elements cannot join it
    luaL_argcheck(L, t == LUA_TSTRING || t == LUA_TNUMBER, 1, "table contains non-strings");
    luaL_addvalue(&b);
    if (i == n) break;  // before i++ could pass the largest int
    luaL_addlstring(&b, sep, lsep);
  }
  luaL_pushresult(&b);
  return 1;
}

// ---------------------------------------------------------------- sort

// Is the value at a less than the value at b (relative indices, below the pivot copies)?
bool sort_less(lua_State* L, int a, int b) {
  if (lua_isnil(L, 2)) return lua_lessthan(L, a, b) != 0;
  lua_pushvalue(L, 2);
  lua_pushvalue(L, a - 1);
  lua_pushvalue(L, b - 2);
  lua_call(L, 2, 1);
  bool r = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return r;
}

// Stores the two values on top in t[i] (the top one) and t[j].
void store_pair(lua_State* L, int i, int j) {
  lua_rawseti(L, 1, i);
  lua_rawseti(L, 1, j);
}

void sort_range(lua_State* L, int lo, int up) {
  while (lo < up) {
    // order t[lo], t[mid], t[up]
    lua_rawgeti(L, 1, lo);
    lua_rawgeti(L, 1, up);
    if (sort_less(L, -1, -2))
      store_pair(L, lo, up);
    else
      lua_pop(L, 2);
    if (up - lo == 1) break;
    int i = (lo + up) / 2;
    lua_rawgeti(L, 1, i);
    lua_rawgeti(L, 1, lo);
    if (sort_less(L, -2, -1)) {
      store_pair(L, i, lo);
    } else {
      lua_pop(L, 1);
      lua_rawgeti(L, 1, up);
      if (sort_less(L, -1, -2))
        store_pair(L, i, up);
      else
        lua_pop(L, 2);
    }
    if (up - lo == 2) break;
    // the median becomes the pivot P, kept at t[up-1] and on the stack
    lua_rawgeti(L, 1, i);
    lua_pushvalue(L, -1);
    lua_rawgeti(L, 1, up - 1);
    store_pair(L, i, up - 1);
    int j = up - 1;
    i = lo;
    for (;;) {
      // t[lo..i] <= P <= t[j..up]
      for (;;) {
        lua_rawgeti(L, 1, ++i);
        if (!sort_less(L, -1, -2)) break;
        if (i > up) luaL_error(L, "invalid order function for sorting");
        lua_pop(L, 1);
      }
      for (;;) {
        lua_rawgeti(L, 1, --j);
        if (!sort_less(L, -3, -1)) break;
        if (j < lo) luaL_error(L, "invalid order function for sorting");
        lua_pop(L, 1);
      }
      if (j < i) {
        lua_pop(L, 3);
        break;
      }
      store_pair(L, i, j);
    }
    lua_rawgeti(L, 1, up - 1);
    lua_rawgeti(L, 1, i);
    store_pair(L, up - 1, i);
    // recurse into the smaller part, loop on the larger one
    int a, b;
    if (i - lo < up - i) {
      a = lo;
      b = i - 1;
      lo = i + 1;
    } else {
      a = i + 1;
      b = up;
      up = i - 1;
    }
    sort_range(L, a, b);
  }
}

int tab_sort(lua_State* L) {
  int n = checked_getn(L, 1);
  luaL_checkstack(L, 40, "");
  if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_settop(L, 2);
  sort_range(L, 1, n);
  return 0;
}

const luaL_reg tab_funcs[] = {
    {"concat", tab_concat}, {"foreach", tab_foreach}, {"foreachi", tab_foreachi},
    {"getn", tab_getn},     {"setn", tab_setn},       {"sort", tab_sort},
    {"insert", tab_insert}, {"remove", tab_remove},   {NULL, NULL},
};

}  // namespace

LUALIB_API int luaopen_table(lua_State* L) {
  luaL_openplainlib(L, LUA_TABLIBNAME, tab_funcs, 0);
  return 1;
}
