// Fuzz target: lexer and parser on arbitrary source bytes. Whatever compiles must also survive a
// dump and undump of its chunk (the verifier accepts all generated code).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lua/lcomp_test_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lua_State* L = lua_open();  // a fresh state per input keeps memory bounded
  const std::string text(reinterpret_cast<const char*>(data), size);
  lcomp::StringSource src{&text, false};
  ZIO z;
  luaZ_init(&z, lcomp::ReadString, &src, "=fuzz");
  // always as source text, even when the first byte is the chunk signature's
  if (luaD_protectedparser(L, &z, 0) == 0) {
    const std::string chunk = lcomp::DumpProto(L, clvalue(L->top - 1)->l.p);
    if (lcomp::Load(L, chunk, "=fuzz") != 0) abort();  // our own chunk must read back
  }
  lua_close(L);
  return 0;
}
