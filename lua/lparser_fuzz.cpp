// Fuzz target: lexer and parser on arbitrary source bytes. Whatever compiles must also survive a
// dump and undump of its chunk (the verifier accepts all generated code).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lua/ldo.h"
#include "lua/lfunc.h"
#include "lua/lobject.h"
#include "lua/lstate.h"
#include "lua/lua.h"
#include "lua/lundump.h"
#include "lua/lzio.h"

namespace {

struct Source {
  const char* data;
  size_t size;
  bool done;
};

const char* Read(lua_State*, void* ud, size_t* size) {
  Source* s = static_cast<Source*>(ud);
  if (s->done || s->size == 0) {
    *size = 0;
    return nullptr;
  }
  s->done = true;
  *size = s->size;
  return s->data;
}

int Collect(lua_State*, const void* p, size_t size, void* ud) {
  static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lua_State* L = lua_open();  // a fresh state per input keeps memory bounded
  Source src{reinterpret_cast<const char*>(data), size, false};
  ZIO z;
  luaZ_init(&z, Read, &src, "=fuzz");
  // always as source text, even when the first byte is the chunk signature's
  if (luaD_protectedparser(L, &z, 0) == 0) {
    std::string chunk;
    luaU_dump(L, clvalue(L->top - 1)->l.p, Collect, &chunk);
    Source again{chunk.data(), chunk.size(), false};
    if (lua_load(L, Read, &again, "=fuzz") != 0) abort();  // our own chunk must read back
  }
  lua_close(L);
  return 0;
}
