// Stored Lua text read as data: never a crash, and what is accepted is a table of data.
#include <cstddef>
#include <cstdint>

#include "core/script/luadata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lua_State* L = lua_open();
  if (LuaReadData(L, reinterpret_cast<const char*>(data), size, "=fuzz")) {
    if (lua_gettop(L) != 1 || !lua_istable(L, 1)) __builtin_trap();
  } else if (lua_gettop(L) != 0) {
    __builtin_trap();
  }
  lua_close(L);
  return 0;
}
