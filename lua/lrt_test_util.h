// Helpers for the runtime tests: a state with a few test functions, running scripts.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "lua/lauxlib.h"
#include "lua/lua.h"

namespace lrt {

// Minimal helpers for test scripts (the standard libraries are not needed here).
inline int T_error(lua_State* L) {
  // Leaves exactly one value: a missing argument becomes nil and further ones are dropped.
  lua_settop(L, 1);
  // lua_isstring also accepts numbers, so the type test keeps a numeric error value unchanged.
  // Only real strings get the position of the calling script code in front.
  if (lua_isstring(L, 1) && lua_type(L, 1) == LUA_TSTRING) {
    luaL_where(L, 1);
    lua_insert(L, 1);
    lua_concat(L, 2);
  }
  return lua_error(L);
}

inline int T_pcall(lua_State* L) {
  luaL_checkany(L, 1);
  // The call replaces the function and its arguments with the results, or with one error value.
  // The status is then put below them, so k results come back as k + 1 values.
  int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
  lua_pushboolean(L, status == 0);
  lua_insert(L, 1);
  return lua_gettop(L);
}

inline int T_type(lua_State* L) {
  luaL_checkany(L, 1);
  lua_pushstring(L, lua_typename(L, lua_type(L, 1)));
  return 1;
}

inline int T_setmetatable(lua_State* L) {
  // With two slots fixed, a missing second argument counts as nil. lua_setmetatable pops it, which
  // leaves the first argument as the result.
  lua_settop(L, 2);
  lua_setmetatable(L, 1);
  return 1;
}

inline int T_getmetatable(lua_State* L) {
  luaL_checkany(L, 1);
  // Nothing is pushed when there is no metatable, so nil is supplied to keep the result count at
  // one.
  if (!lua_getmetatable(L, 1)) lua_pushnil(L);
  return 1;
}

inline int T_collect(lua_State* L) {
  // A threshold of 0 is at once exceeded, which forces a full collection.
  lua_setgcthreshold(L, 0);
  return 0;
}

inline int T_rawget(lua_State* L) {
  lua_settop(L, 2);
  lua_rawget(L, 1);
  return 1;
}

inline int T_next(lua_State* L) {
  // Without a key the second slot becomes nil, which starts the traversal. At its end lua_next
  // pushes nothing, hence the nil below.
  lua_settop(L, 2);
  if (lua_next(L, 1)) return 2;
  lua_pushnil(L);
  return 1;
}

inline int T_tostring(lua_State* L) {
  luaL_checkany(L, 1);
  switch (lua_type(L, 1)) {
    case LUA_TNUMBER:
    case LUA_TSTRING:
      lua_pushstring(L, lua_tostring(L, 1));
      break;
    case LUA_TNIL:
      lua_pushliteral(L, "nil");
      break;
    case LUA_TBOOLEAN:
      lua_pushstring(L, lua_toboolean(L, 1) ? "true" : "false");
      break;
    default:
      // Other types give only their type name, without an address, so expected output is the same
      // in every run.
      lua_pushfstring(L, "%s", lua_typename(L, lua_type(L, 1)));
      break;
  }
  return 1;
}

// Output of `out(...)' is appended to the registry string "out".
inline int T_out(lua_State* L) {
  // Taken before anything is pushed, since the stack grows below while arguments are still read by
  // index.
  int n = lua_gettop(L);
  lua_pushliteral(L, "out");
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_pushliteral(L, "");
  }
  for (int i = 1; i <= n; i++) {
    if (i > 1) lua_pushliteral(L, " ");
    lua_pushcfunction(L, T_tostring);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
  }
  lua_pushliteral(L, "\n");
  // The pieces are the old text, n values, n - 1 spaces and the newline: 2n + 1, or 7 for three
  // arguments. Without arguments there are no spaces to count, only the old text and the newline.
  lua_concat(L, n == 0 ? 2 : 2 * n + 1);
  lua_pushliteral(L, "out");
  lua_insert(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  return 0;
}

inline int T_cocreate(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  lua_State* NL = lua_newthread(L);
  lua_pushvalue(L, 1);
  // Moves a copy of the function to the new thread, where the first resume finds it below the
  // arguments. The thread itself stays on L as the result.
  lua_xmove(L, NL, 1);
  return 1;
}

inline int T_coresume(lua_State* L) {
  lua_State* co = lua_tothread(L, 1);
  luaL_argcheck(L, co, 1, "coroutine expected");
  int narg = lua_gettop(L) - 1;
  lua_xmove(L, co, narg);
  int status = lua_resume(co, narg);
  // Status 0 covers both a yield and a normal end. In either case everything on the coroutine's
  // stack is a result and is moved out, so the next resume starts without leftovers.
  if (status == 0) {
    int nres = lua_gettop(co);
    lua_pushboolean(L, 1);
    lua_xmove(co, L, nres);
    return nres + 1;
  }
  lua_pushboolean(L, 0);
  lua_xmove(co, L, 1);
  return 2;
}

inline int T_coyield(lua_State* L) { return lua_yield(L, lua_gettop(L)); }

inline void OpenTestLib(lua_State* L) {
  lua_register(L, "error", T_error);
  lua_register(L, "pcall", T_pcall);
  lua_register(L, "type", T_type);
  lua_register(L, "setmetatable", T_setmetatable);
  lua_register(L, "getmetatable", T_getmetatable);
  lua_register(L, "collect", T_collect);
  lua_register(L, "rawget", T_rawget);
  lua_register(L, "next", T_next);
  lua_register(L, "tostring", T_tostring);
  lua_register(L, "out", T_out);
  lua_register(L, "cocreate", T_cocreate);
  lua_register(L, "coresume", T_coresume);
  lua_register(L, "coyield", T_coyield);
}

// A state with the test functions, closed at the end of the scope.
class State {
 public:
  State() : L(lua_open()) {
    if (L) OpenTestLib(L);
  }
  // Takes ownership of a state created elsewhere, for example with a special allocator; the
  // destructor closes it.
  explicit State(lua_State* l) : L(l) {
    if (L) OpenTestLib(L);
  }
  ~State() {
    if (L) lua_close(L);
  }
  // Copies would close the same state twice.
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // Runs a chunk; returns "" on success, else the error message.
  std::string Run(const std::string& code, const char* name = "=test") {
    int status = luaL_loadbuffer(L, code.data(), code.size(), name);
    if (status == 0) status = lua_pcall(L, 0, 0, 0);
    if (status == 0) return "";
    // Null for error values such as tables. The text is copied before the pop, since the state may
    // free it afterwards.
    const char* msg = lua_tostring(L, -1);
    std::string m = msg ? msg : "(non-string error)";
    lua_pop(L, 1);
    return m;
  }

  // Status of running a chunk.
  int RunStatus(const std::string& code) {
    int status = luaL_loadbuffer(L, code.data(), code.size(), "=test");
    if (status == 0) status = lua_pcall(L, 0, 0, 0);
    // Drops the error message, so that repeated failures do not fill the stack.
    if (status != 0) lua_pop(L, 1);
    return status;
  }

  // Evaluates an expression and returns its value as text (nil: "nil").
  std::string Eval(const std::string& expr) {
    std::string code = "return " + expr;
    int status = luaL_loadbuffer(L, code.data(), code.size(), "=test");
    // Exactly one result is requested, so an expression list such as "1, 2" yields only its first
    // value.
    if (status == 0) status = lua_pcall(L, 0, 1, 0);
    if (status != 0) {
      std::string m = std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
      lua_pop(L, 1);
      return m;
    }
    // T_tostring turns every type into text, so lua_tostring below does not return null for nil or
    // a table.
    lua_pushcfunction(L, T_tostring);
    lua_insert(L, -2);
    lua_call(L, 1, 1);
    std::string v = lua_tostring(L, -1);
    lua_pop(L, 1);
    return v;
  }

  // Returns everything written by out(...) since the state was opened, or an empty string before
  // the first call. Reading does not clear it.
  std::string Out() {
    lua_pushliteral(L, "out");
    lua_rawget(L, LUA_REGISTRYINDEX);
    std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return s;
  }

  lua_State* L;
};

}  // namespace lrt
