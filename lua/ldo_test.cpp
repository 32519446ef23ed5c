// Error recovery: errors leave the runtime's own frames by longjmp and unwind every frame with
// destructors (C functions from outside, hooks, readers, writers) as an exception.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "lua/lcstack.h"
#include "lua/llibs.h"
#include "lua/llibs_test_util.h"

namespace {

int g_destroyed = 0;

// An object with a destructor in a native frame, as the engine's bindings hold them.
struct Sentinel {
  std::string text = "an object whose destructor must run when an error leaves its frame";
  ~Sentinel() { g_destroyed++; }
};

// guarded(f, ...): calls f unprotected from a frame holding a Sentinel.
int guarded(lua_State* L) {
  Sentinel s;
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// throws(kind): a C++ exception of its own from a frame holding a Sentinel.
int throws(lua_State* L) {
  Sentinel s;
  std::string kind = luaL_checkstring(L, 1);
  if (kind == "bad_alloc") throw std::bad_alloc();
  throw std::runtime_error(kind);
}

// dump(f): lua_dump of f through a writer that raises.
int dump(lua_State* L) {
  lua_Chunkwriter writer = [](lua_State* W, const void*, size_t, void*) -> int {
    Sentinel s;
    return luaL_error(W, "writer failed");
  };
  lua_dump(L, writer, nullptr);
  return 0;
}

struct Fixture {
  llibs::State s;
  Fixture() {
    g_destroyed = 0;
    lua_register(s.L, "guarded", guarded);
    lua_register(s.L, "throws", throws);
    lua_register(s.L, "dump", dump);
  }
};

struct UnwindCase {
  const char* src;
  const char* expected;
  int destroyed;  // Sentinels destroyed: an error leaving a frame must not skip one
};

TEST(ErrorRecovery, FramesWithDestructorsAreUnwound) {
  const UnwindCase cases[] = {
      // raised by error, by a library function, by the interpreter, below the guarded frame
      {"return pcall(guarded, error, 'x')", "false, \"x\"", 1},
      {"return pcall(guarded, error, {})", "false, table", 1},
      {"return pcall(guarded, string.rep)", "false, \"bad argument #1 to `?' (string expected, got no value)\"", 1},
      {"return pcall(guarded, function() local t return t.x end)",
       "false, \"t:1: attempt to index local `t' (a nil value)\"", 1},
      // two guarded frames, and Lua frames between them
      {"return pcall(guarded, guarded, error, 'x')", "false, \"x\"", 2},
      {"return pcall(guarded, function() return 1 + guarded(function() error('in') end) end)",
       "false, \"t:1: in\"", 2},
      // caught inside: the outer frame goes on and then fails on its own
      {"return pcall(guarded, function() local ok, e = pcall(guarded, error, 'in') error(e .. '!', 0) end)",
       "false, \"in!\"", 2},
      {"return pcall(guarded, function() return pcall(error, 'x') end)", "true, false, \"x\"", 1},
      // in coroutines, and a failing coroutine caught outside through a guarded frame
      {"return coroutine.resume(coroutine.create(function() guarded(error, 'co') end))", "false, \"co\"", 1},
      {"return pcall(guarded, coroutine.wrap(function() error('w') end))", "false, \"t:1: w\"", 1},
      {"local co = coroutine.wrap(function() return pcall(guarded, error, 'y') end) return co()",
       "false, \"y\"", 1},
      // the handler of xpcall, and a metamethod
      {"return xpcall(function() guarded(error, 'h') end, function(e) return 'handled ' .. e end)",
       "false, \"handled h\"", 1},
      {"local t = setmetatable({}, {__index = function(t, k) return guarded(error, k, 0) end}) "
       "return pcall(function() return t.key end)",
       "false, \"key\"", 1},
      // exceptions of its own from a C function end at the protected call
      {"return pcall(throws, 'oops')", "false, \"C++ exception\"", 1},
      {"return pcall(guarded, throws, 'oops')", "false, \"C++ exception\"", 2},
      {"return pcall(throws, 'bad_alloc')", "false, \"not enough memory\"", 1},
      // a writer of lua_dump raising
      {"return pcall(dump, function() end)", "false, \"writer failed\"", 1},
  };
  Fixture f;
  int before = luai_cstack.guarded;
  for (const UnwindCase& c : cases) {
    g_destroyed = 0;
    EXPECT_EQ(c.expected, llibs::Eval(f.s.L, c.src)) << c.src;
    EXPECT_EQ(c.destroyed, g_destroyed) << c.src;
    EXPECT_EQ(before, luai_cstack.guarded) << c.src;
  }
  // the state goes on working
  EXPECT_EQ("false, \"x\", 3", llibs::Eval(f.s.L, "local ok, e = pcall(error, 'x', 0) return ok, e, 1 + 2"));
}

// Errors leaving the runtime's own frames that hold objects with destructors: the parser's list
// of assignment targets and string.pack's output.
TEST(ErrorRecovery, RuntimeFramesWithDestructors) {
  const llibs::Case cases[] = {
      {"return loadstring('a, b.c, d = 1,')", "nil, \"[string \\x22a, b.c, d = 1,\\x22]:1: unexpected symbol near `<eof>'\""},
      {"return loadstring('a, b[c + nil d] = 1')",
       "nil, \"[string \\x22a, b[c + nil d] = 1\\x22]:1: `]' expected near `d'\""},
      {"return pcall(string.pack, 'zz', 'a', {})",
       "false, \"bad argument #3 to `?' (string expected, got table)\""},
      {"return pcall(string.pack, 'iB', 1, 2)", "false, \"expected a boolean\""},
  };
  llibs::State s;
  int before = luai_cstack.guarded;
  for (const llibs::Case& c : cases) {
    EXPECT_EQ(c.expected, llibs::Eval(s.L, c.src)) << c.src;
    EXPECT_EQ(before, luai_cstack.guarded) << c.src;
  }
}

TEST(ErrorRecovery, HookRaising) {
  Fixture f;
  lua_Hook hook = [](lua_State* L, lua_Debug*) {
    Sentinel s;
    luaL_error(L, "hook stops it");
  };
  lua_sethook(f.s.L, hook, LUA_MASKCOUNT, 1000);
  EXPECT_EQ("error: hook stops it", llibs::Eval(f.s.L, "local i = 0 while true do i = i + 1 end"));
  lua_sethook(f.s.L, nullptr, 0, 0);
  EXPECT_EQ(1, g_destroyed);
  EXPECT_EQ(0, luai_cstack.guarded);
  EXPECT_EQ("false, \"x\"", llibs::Eval(f.s.L, "return pcall(error, 'x', 0)"));
}

TEST(ErrorRecovery, ReaderRaising) {
  Fixture f;
  lua_Chunkreader reader = [](lua_State* L, void* ud, size_t* size) -> const char* {
    Sentinel s;
    int& calls = *static_cast<int*>(ud);
    if (calls++ == 0) {
      *size = 6;
      return "x = 1 ";
    }
    luaL_error(L, "reader failed");
    return nullptr;
  };
  int calls = 0;
  EXPECT_EQ(LUA_ERRRUN, lua_load(f.s.L, reader, &calls, "=r"));
  EXPECT_STREQ("reader failed", lua_tostring(f.s.L, -1));
  lua_pop(f.s.L, 1);
  EXPECT_EQ(2, g_destroyed);
  EXPECT_EQ(0, luai_cstack.guarded);
}

// Debug builds check that no longjmp crosses a frame with cleanups: a function marked plain
// that holds an object with a destructor is caught at its first error.
#ifndef NDEBUG
int plain_but_holding(lua_State* L) {
  Sentinel s;
  return luaL_error(L, "from a frame with a destructor");
}
#endif

TEST(ErrorRecoveryDeathTest, LongjmpOverCleanupsIsCaught) {
#ifdef NDEBUG
  GTEST_SKIP() << "checked in debug builds";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        llibs::State s;
        lua_pushplaincclosure(s.L, plain_but_holding, 0);
        lua_pcall(s.L, 0, 0, 0);
      },
      "longjmp over a frame with cleanups");
#endif
}

}  // namespace
