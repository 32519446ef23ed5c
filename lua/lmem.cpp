// Memory management through the global state's allocation function.
#include "lua/lmem.h"

#include "lua/ldebug.h"
#include "lua/ldo.h"
#include "lua/lstate.h"

// Resizes blocks through the allocator in the global state and keeps a byte total in nblocks;
// luaM_growaux chooses a new capacity and luaM_realloc applies it.
#define MINSIZEARRAY 4

void* luaM_growaux(lua_State* L, void* block, int* size, int size_elems, int limit, const char* errormsg) {
  int newsize;
  if (*size < MINSIZEARRAY / 2) {
    newsize = MINSIZEARRAY;
  } else if (*size >= limit / 2) {
    // With limit 100, size 50 grows straight to 100, while 96 raises the error.
    if (*size >= limit - MINSIZEARRAY) luaG_runerror(L, "%s", errormsg);
    newsize = limit;
  } else {
    newsize = *size * 2;
  }
  if (newsize < MINSIZEARRAY) newsize = MINSIZEARRAY;
  void* nb = luaM_realloc(L, block, cast(lu_mem, *size) * cast(lu_mem, size_elems),
                          cast(lu_mem, newsize) * cast(lu_mem, size_elems));
  *size = newsize;
  return nb;
}

void* luaM_realloc(lua_State* L, void* block, lu_mem oldsize, lu_mem size) {
  global_State* g = G(L);
  if (size >= MAX_SIZET) luaG_runerror(L, "memory allocation error: block too big");
  void* nb = g->frealloc(g->ud, block, oldsize, size);
  // Throwing before the accounting leaves nblocks unchanged on failure.
  if (size > 0 && nb == NULL) luaD_throw(L, LUA_ERRMEM);
  g->nblocks -= oldsize;
  g->nblocks += size;
  return nb;
}
