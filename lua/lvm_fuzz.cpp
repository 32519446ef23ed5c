// Fuzz target: compiles arbitrary source and runs it with an instruction budget and a memory cap,
// with metatables, coroutines, errors and collections at hand.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "lua/lauxlib.h"
#include "lua/lrt_test_util.h"
#include "lua/lua.h"

namespace {

// Live memory is capped, and so is all memory allocated by one input: a loop that builds ever
// longer strings copies quadratically within its instruction budget, and under the sanitizer
// every large block is fresh pages.
struct Cap {
  size_t used = 0;
  size_t limit = 32u << 20;
  size_t allocated = 0;
  size_t allocationLimit = 256u << 20;
};

void* CapAlloc(void* ud, void* ptr, size_t osize, size_t nsize) {
  Cap* c = static_cast<Cap*>(ud);
  if (nsize == 0) {
    free(ptr);
    c->used -= osize;
    return nullptr;
  }
  if (nsize > osize && c->used + (nsize - osize) > c->limit) return nullptr;
  if (nsize > osize && c->allocated + (nsize - osize) > c->allocationLimit) return nullptr;
  if (nsize > osize) c->allocated += nsize - osize;
  void* p = realloc(ptr, nsize);
  if (p) c->used = c->used - osize + nsize;
  return p;
}

void Budget(lua_State* L, lua_Debug* ar) {
  if (ar->event == LUA_HOOKCOUNT) luaL_error(L, "budget");
}

// Coroutines get the hook too.
int FuzzCreate(lua_State* L) {
  int r = lrt::T_cocreate(L);
  lua_sethook(lua_tothread(L, -1), Budget, LUA_MASKCOUNT, 20000);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Cap cap;
  lua_State* L = lua_newstate(CapAlloc, &cap);
  if (L == nullptr) return 0;
  lrt::OpenTestLib(L);
  lua_register(L, "cocreate", FuzzCreate);
  lua_sethook(L, Budget, LUA_MASKCOUNT, 200000);
  if (luaL_loadbuffer(L, reinterpret_cast<const char*>(data), size, "=fuzz") == 0) lua_pcall(L, 0, 0, 0);
  lua_settop(L, 0);
  lua_close(L);
  return 0;
}
