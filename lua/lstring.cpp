// The string table: interned byte strings and wide strings; userdata blocks.
#include "lua/lstring.h"

#include "lua/lmem.h"
#include "lua/lstate.h"

// Creates the strings and userdata blocks of a Lua state and keeps the hash table that interns
// strings. luaS_newlstr and luaS_newlwstr hash their input, return an equal string of the same
// kind if the table holds one, and otherwise allocate one and link it through linkstring, which
// grows the table by luaS_resize. Both kinds share the one table in global_State; userdata are not
// interned but go on its rootudata list.
void luaS_freeall(lua_State* L) {
  luaM_freearray(L, G(L)->strt.hash, G(L)->strt.size, TString*);
}

void luaS_resize(lua_State* L, int newsize) {
  GCObject** newhash = luaM_newvector(L, newsize, GCObject*);
  stringtable* tb = &G(L)->strt;
  for (int i = 0; i < newsize; i++) newhash[i] = NULL;
  for (int i = 0; i < tb->size; i++) {
    GCObject* p = tb->hash[i];
    while (p) {
      // The link is overwritten two lines down, so the next node is read first. Nodes move between
      // chains without being copied, which keeps TString pointers valid.
      GCObject* next = p->gch.next;
      int h1 = lmod(gcotots(p)->tsv.hash, newsize);
      p->gch.next = newhash[h1];
      newhash[h1] = p;
      p = next;
    }
  }
  luaM_freearray(L, tb->hash, tb->size, TString*);
  tb->size = newsize;
  tb->hash = newhash;
}

static void linkstring(lua_State* L, TString* ts, lu_hash h) {
  stringtable* tb = &G(L)->strt;
  int h1 = lmod(h, tb->size);
  ts->tsv.next = tb->hash[h1];
  tb->hash[h1] = valtogco(ts);
  tb->nuse++;
  // Doubles once strings outnumber slots, e.g. at the 129th string in 128 slots; the MAX_INT / 2
  // test keeps the doubled size from overflowing.
  if (tb->nuse > cast(ls_nstr, tb->size) && tb->size <= MAX_INT / 2) luaS_resize(L, tb->size * 2);
}

TString* luaS_newlstr(lua_State* L, const char* str, size_t l) {
  lu_hash h = cast(lu_hash, l);
  // Up to 31 bytes all enter the hash; longer strings are sampled from the end, e.g. 100 bytes
  // give step 4 and 25 samples.
  size_t step = (l >> 5) + 1;
  for (size_t l1 = l; l1 >= step; l1 -= step)
    h = h ^ ((h << 5) + (h >> 2) + cast(unsigned char, str[l1 - 1]));
  for (GCObject* o = G(L)->strt.hash[lmod(h, G(L)->strt.size)]; o != NULL; o = o->gch.next) {
    TString* ts = gcotots(o);
    if (ts->tsv.tt == LUA_TSTRING && ts->tsv.len == l && (l == 0 || memcmp(str, getstr(ts), l) == 0)) return ts;
  }
  TString* ts = cast(TString*, luaM_malloc(L, sizestring(l)));
  ts->tsv.len = l;
  ts->tsv.hash = h;
  ts->tsv.marked = 0;
  ts->tsv.tt = LUA_TSTRING;
  ts->tsv.reserved = 0;
  if (l) memcpy(ts + 1, str, l);
  cast(char*, ts + 1)[l] = '\0';
  linkstring(L, ts, h);
  return ts;
}

TString* luaS_newlwstr(lua_State* L, const lua_WChar* str, size_t l) {
  lu_hash h = cast(lu_hash, l);
  size_t step = (l >> 5) + 1;
  for (size_t l1 = l; l1 >= step; l1 -= step) {
    lua_WChar u;
    // memcpy reads the unit whatever the alignment of str.
    memcpy(&u, str + (l1 - 1), sizeof(u));
    h = h ^ ((h << 5) + (h >> 2) + u);
  }
  for (GCObject* o = G(L)->strt.hash[lmod(h, G(L)->strt.size)]; o != NULL; o = o->gch.next) {
    TString* ts = gcotots(o);
    if (ts->tsv.tt == LUA_TWSTRING && ts->tsv.len == l && (l == 0 || memcmp(str, getwstr(ts), l * sizeof(lua_WChar)) == 0))
      return ts;
  }
  TString* ts = cast(TString*, luaM_malloc(L, sizewstring(l)));
  ts->tsv.len = l;
  ts->tsv.hash = h;
  ts->tsv.marked = 0;
  ts->tsv.tt = LUA_TWSTRING;
  ts->tsv.reserved = 0;
  if (l) memcpy(ts + 1, str, l * sizeof(lua_WChar));
  cast(lua_WChar*, ts + 1)[l] = 0;
  linkstring(L, ts, h);
  return ts;
}

Udata* luaS_newudata(lua_State* L, size_t s) {
  s = (s + 1) & ~cast(size_t, 1);  // lengths are even; odd lengths mark boxed pointers
  Udata* u = cast(Udata*, luaM_malloc(L, sizeudata(s)));
  u->uv.marked = (1 << 1);  // not finalised yet
  u->uv.tt = LUA_TUSERDATA;
  u->uv.len = s;
  const TObject* mt = typemt(L, LUA_TUSERDATA);
  u->uv.metatable = ttistable(mt) ? hvalue(mt) : hvalue(defaultmeta(L));
  u->uv.next = G(L)->rootudata;
  G(L)->rootudata = valtogco(u);
  return u;
}

Udata* luaS_newboxedpointer(lua_State* L, void* p) {
  Udata* u = luaS_newudata(L, sizeof(void*));
  // The odd length is a mark, not a size: udatablocksize turns it back into sizeof(void*), the
  // size allocated here.
  u->uv.len = 1;
  memcpy(u + 1, &p, sizeof(p));
  return u;
}
