// Helpers for the standard-library tests: a state with the libraries, running chunks.
#pragma once

#include <cstdio>
#include <string>

#include "lua/lauxlib.h"
#include "lua/llibs.h"
#include "lua/lua.h"
#include "lua/lualib.h"

namespace llibs {

class State {
 public:
  State() : L(lua_open()) { lua_openstdlibs(L); }
  ~State() { lua_close(L); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  lua_State* L;
};

inline std::string Hex(unsigned v, int digits) {
  char buf[16];
  snprintf(buf, sizeof(buf), "%0*X", digits, v);
  return buf;
}

// Strings in double quotes with \xHH for bytes outside printable ASCII; wide strings as
// L"..." with \uHHHH; numbers by "%.14g".
inline std::string Render(lua_State* L, int i) {
  switch (lua_type(L, i)) {
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return lua_toboolean(L, i) ? "true" : "false";
    case LUA_TNUMBER: {
      char buf[64];
      snprintf(buf, sizeof(buf), "%.14g", lua_tonumber(L, i));
      return buf;
    }
    case LUA_TSTRING: {
      const char* s = lua_tostring(L, i);
      size_t n = lua_strlen(L, i);
      std::string out = "\"";
      for (size_t k = 0; k < n; k++) {
        unsigned char c = (unsigned char)s[k];
        if (c >= 32 && c < 127 && c != '\\' && c != '"')
          out += (char)c;
        else
          out += "\\x" + Hex(c, 2);
      }
      return out + "\"";
    }
    case LUA_TWSTRING: {
      const unsigned short* w = lua_towstring(L, i);
      size_t n = lua_strlen(L, i);
      std::string out = "L\"";
      for (size_t k = 0; k < n; k++) {
        unsigned c = w[k];
        if (c >= 32 && c < 127 && c != '\\' && c != '"')
          out += (char)c;
        else
          out += "\\u" + Hex(c, 4);
      }
      return out + "\"";
    }
    default: return lua_typename(L, lua_type(L, i));
  }
}

// Runs src (chunk name "t") and renders its results joined by ", ", or "error: " + message.
inline std::string Eval(lua_State* L, const std::string& src) {
  int base = lua_gettop(L);
  int status = luaL_loadbuffer(L, src.data(), src.size(), "=t");
  if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, 0);
  std::string out;
  if (status != 0) {
    const char* m = lua_tostring(L, -1);
    out = "error: " + std::string(m ? m : "(not a string)");
  } else {
    for (int i = base + 1; i <= lua_gettop(L); i++) {
      if (i > base + 1) out += ", ";
      out += Render(L, i);
    }
  }
  lua_settop(L, base);
  return out;
}

inline std::string Eval(const std::string& src) {
  State s;
  return Eval(s.L, src);
}

struct Case {
  const char* src;
  const char* expected;
};

}  // namespace llibs
