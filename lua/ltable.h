// Tables with an array part and a hash part.
#ifndef TB_LUA_LTABLE_H
#define TB_LUA_LTABLE_H

#include "lua/lobject.h"

#define gnode(t, i) (&(t)->node[i])
#define gkey(n) (&(n)->i_key)
#define gval(n) (&(n)->i_val)
#define gnext(n) ((n)->next)

#define key2tval(n) (&(n)->i_key)

const TObject* luaH_getnum(Table* t, int key);
TObject* luaH_setnum(lua_State* L, Table* t, int key);
const TObject* luaH_getstr(Table* t, TString* key);
const TObject* luaH_getwstr(Table* t, TString* key);
const TObject* luaH_get(Table* t, const TObject* key);
TObject* luaH_set(lua_State* L, Table* t, const TObject* key);
// narray array slots, 2^lnhash hash nodes (lnhash 0: none, or one shared dummy node).
Table* luaH_new(lua_State* L, int narray, int lnhash);
void luaH_free(lua_State* L, Table* t);
int luaH_next(lua_State* L, Table* t, StkId key);
Node* luaH_mainposition(const Table* t, const TObject* key);

// Inline lookup of a byte-string key for the machine's fast paths.
static inline const TObject* luaH_getstr_fast(const Table* t, const TString* key) {
  const Node* n = &t->node[lmod(key->tsv.hash, sizenode(t))];
  do {
    if (n->i_key.tt == LUA_TSTRING && n->i_key.value.gc == reinterpret_cast<const GCObject*>(key)) return &n->i_val;
    n = n->next;
  } while (n);
  return &luaO_nilobject;
}

// The engine's size of a table (field "n", else the highest non-nil integer key).
int luaH_maxn(Table* t);

#endif
