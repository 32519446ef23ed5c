// Helpers for the standard-library tests: a state with the libraries, running chunks.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "lua/lauxlib.h"
#include "lua/lcomp_test_util.h"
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

// Strings in double quotes with \xHH for bytes outside printable ASCII; wide strings as
// L"..." with \uHHHH; numbers by "%.14g".
inline std::string Render(lua_State* L, int i) {
  switch (lua_type(L, i)) {
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return lua_toboolean(L, i) ? "true" : "false";
    case LUA_TNUMBER: return lcomp::Number(lua_tonumber(L, i));
    case LUA_TSTRING: return lcomp::QuoteBytes(lua_tostring(L, i), lua_strlen(L, i));
    case LUA_TWSTRING: return lcomp::QuoteUnits(lua_towstring(L, i), lua_strlen(L, i));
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

// Eval in a state of its own, on a thread whose native stack has the given size.
inline std::string EvalOnStack(size_t stack_bytes, const std::string& src) {
  struct Job {
    std::string src, out;
  } job{src, "thread not started"};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  void* (*run)(void*) = [](void* p) -> void* {
    Job* j = static_cast<Job*>(p);
    j->out = Eval(j->src);
    return nullptr;
  };
  if (pthread_create(&thread, &attr, run, &job) == 0) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return job.out;
}

struct Case {
  const char* src;
  const char* expected;
};

// Runs each case in one state and expects its rendered results.
inline void ExpectCases(const Case* cases, size_t n) {
  State s;
  for (size_t i = 0; i < n; i++) EXPECT_EQ(cases[i].expected, Eval(s.L, cases[i].src)) << cases[i].src;
}

}  // namespace llibs

// Runs a case table with ExpectCases.
#define EXPECT_CASES(c) llibs::ExpectCases(c, sizeof(c) / sizeof(c[0]))
