// Fuzz target: the string library's patterns, format, pack, unpack and lualex on arbitrary
// subjects and formats. Errors are fine; crashes and sanitizer reports are not.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "lua/lauxlib.h"
#include "lua/llibs.h"
#include "lua/lua.h"

namespace {

// Backtracking costs grow with the repetition items of a pattern; keep the runs short.
bool Tame(const std::string& pattern) {
  int reps = 0, digits = 0;
  for (char c : pattern) {
    if (c == '*' || c == '+' || c == '-' || c == '?') reps++;
    digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
    if (digits > 4) return false;
  }
  return reps <= 3;
}

void Call(lua_State* L, const char* fn, const std::string& a, const std::string& b, int extra) {
  lua_settop(L, 0);
  lua_pushliteral(L, "string");
  lua_rawget(L, LUA_GLOBALSINDEX);
  lua_pushstring(L, fn);
  lua_rawget(L, -2);
  lua_remove(L, 1);
  lua_pushlstring(L, a.data(), a.size());
  lua_pushlstring(L, b.data(), b.size());
  const unsigned short w[] = {0x41, 0x263A, 0};
  for (int i = 0; i < extra; i++) {
    switch (i % 4) {
      case 0: lua_pushnumber(L, 65.5 - i * 1000.25); break;
      case 1: lua_pushliteral(L, "str"); break;
      case 2: lua_pushboolean(L, i & 4); break;
      default: lua_pushwstring(L, w); break;
    }
  }
  lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
  lua_settop(L, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 512) return 0;
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t cut = rest.find('\n');
  std::string first = cut == std::string::npos ? rest : rest.substr(0, cut);
  std::string second = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
  lua_State* L = lua_open();
  if (L == nullptr) return 0;
  lua_openstdlibs(L);
  switch (data[0] % 7) {
    case 0:
      if (Tame(second)) Call(L, "find", first, second, 0);
      break;
    case 1:
      if (Tame(second)) {
        Call(L, "gsub", first, second, 0);  // refused: no replacement
        lua_settop(L, 0);
        std::string src = "local s, p = ... local r = string.gsub(s, p, '<%1%0>') "
                          "for a, b in string.gfind(s, p) do end return r";
        if (luaL_loadbuffer(L, src.data(), src.size(), "=fuzz") == 0) {
          lua_pushlstring(L, first.data(), first.size());
          lua_pushlstring(L, second.data(), second.size());
          lua_pcall(L, 2, 1, 0);
        }
      }
      break;
    case 2:
      Call(L, "format", first, second, 8);
      break;
    case 3:
      if (Tame(first)) Call(L, "pack", first, second, 8);
      break;
    case 4:
      Call(L, "unpack", first, second, 1);
      break;
    case 5:
      Call(L, "lualex", first, std::string(second.empty() ? "0" : "1"), 0);
      break;
    default: {
      // a format string of its own, then a round trip through unpack
      if (!Tame(first)) break;
      Call(L, "pack", first, first, 8);
      Call(L, "unpack", second, first, 0);
      break;
    }
  }
  lua_close(L);
  return 0;
}
