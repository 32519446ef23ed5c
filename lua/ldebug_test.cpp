// Debug interface: stack levels, function information, locals, upvalues and call hooks.
#include <gtest/gtest.h>

#include <string>

#include "lua/lrt_test_util.h"

namespace {

// Runs short scripts in a fresh lrt::State and compares what the debug interface reports from
// inside them. Registered C functions inspect the stack and return their findings to the script,
// which prints them with out for s.Out() to collect. Hooks gather theirs in globals, which a test
// resets before it installs the hook.
static int where_am_i(lua_State* L) {
  lua_Debug ar;
  std::string info;
  for (int level = 0; lua_getstack(L, level, &ar); level++) {
    lua_getinfo(L, "Snl", &ar);
    info += std::string(ar.what) + ":" + (ar.name ? ar.name : "-") + ":" + std::to_string(ar.currentline) + " ";
  }
  lua_pushstring(L, info.c_str());
  return 1;
}

TEST(LuaDebug, StackLevelsAndNames) {
  lrt::State s;
  lua_register(s.L, "where", where_am_i);
  // Appending '' and storing r keep both calls from being tail calls, which would lose the frames
  // of outer and inner. The main chunk has no name, hence the dash.
  ASSERT_EQ(s.Run("function outer() return inner() .. '' end\n"
                  "function inner() local r = where() return r end\n"
                  "out(outer())"),
            "");
  EXPECT_EQ(s.Out(), "C:where:-1 Lua:inner:2 Lua:outer:1 main:-:3 \n");
}

static int list_locals(lua_State* L) {
  lua_Debug ar;
  std::string names;
  if (lua_getstack(L, 1, &ar)) {
    const char* name;
    for (int i = 1; (name = lua_getlocal(L, &ar, i)) != nullptr; i++) {
      // lua_tostring converts a number in place, but here only the pushed copy, not the local
      // itself.
      names += std::string(name) + "=" + (lua_isstring(L, -1) ? lua_tostring(L, -1) : "?") + " ";
      lua_pop(L, 1);
    }
    lua_pushnumber(L, 99);
    lua_setlocal(L, &ar, 1);
  }
  lua_pushstring(L, names.c_str());
  return 1;
}

static int getinfo_of_non_function(lua_State* L) {
  lua_Debug ar;
  lua_pushboolean(L, 0);
  lua_getinfo(L, ">S", &ar);
  return 0;
}

TEST(LuaDebug, LocalsAndUpvalues) {
  lrt::State s;
  lua_register(s.L, "locals", list_locals);
  ASSERT_EQ(s.Run("local function f(a, b) local c = a + b out(locals()) return a end out(f(1, 2))"), "");
  EXPECT_EQ(s.Out(), "a=1 b=2 c=3 \n99\n");
  ASSERT_EQ(s.Run("local up = 'u' function g() return up end"), "");
  lua_getglobal(s.L, "g");
  EXPECT_STREQ(lua_getupvalue(s.L, -1, 1), "up");
  EXPECT_STREQ(lua_tostring(s.L, -1), "u");
  lua_pop(s.L, 1);
  lua_pushliteral(s.L, "v");
  EXPECT_STREQ(lua_setupvalue(s.L, -2, 1), "up");
  // g has a single upvalue; a failed lookup pushes nothing, so one pop removes g.
  EXPECT_EQ(lua_getupvalue(s.L, -1, 2), nullptr);
  lua_pop(s.L, 1);
  EXPECT_EQ(s.Eval("g()"), "v");
  // Needs a protected call, since an error without one ends in panic and exit. The message has no
  // position because a C function is running.
  lua_pushcfunction(s.L, getinfo_of_non_function);
  EXPECT_EQ(lua_pcall(s.L, 0, 0, 0), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(s.L, -1), "value for `lua_getinfo' is not a function");
}

int g_calls = 0;
static void count_calls(lua_State*, lua_Debug* ar) {
  if (ar->event == LUA_HOOKCALL) g_calls++;
}

TEST(LuaDebug, CallHooks) {
  lrt::State s;
  g_calls = 0;
  lua_sethook(s.L, count_calls, LUA_MASKCALL, 0);
  EXPECT_EQ(lua_gethookmask(s.L), LUA_MASKCALL);
  ASSERT_EQ(s.Run("local function f() return 1 end for i = 1, 10 do f() end"), "");
  // Ten calls of f plus the chunk itself.
  EXPECT_GE(g_calls, 11);
  lua_sethook(s.L, nullptr, 0, 0);
  int before = g_calls;
  ASSERT_EQ(s.Run("local function f() return 1 end f()"), "");
  EXPECT_EQ(g_calls, before);
}

}  // namespace

namespace {

static void stop_runaway(lua_State* L, lua_Debug* ar) {
  // A hook has no call record of its own, so level 1, where luaL_error looks for a position, is
  // the chunk's caller; the expected text has no line.
  if (ar->event == LUA_HOOKCOUNT) luaL_error(L, "instruction budget exhausted");
}

TEST(LuaDebug, CountHookStopsARunawayLoop) {
  lrt::State s;
  lua_sethook(s.L, stop_runaway, LUA_MASKCOUNT, 10000);
  EXPECT_EQ(s.Run("local i = 0 while true do i = i + 1 end"), "instruction budget exhausted");
  lua_sethook(s.L, nullptr, 0, 0);
  // Runs well past 10000 instructions, so a hook still in place would stop it.
  EXPECT_EQ(s.Run("local i = 0 for k = 1, 100000 do i = i + 1 end"), "");
}

std::string g_lines;
static void record_lines(lua_State*, lua_Debug* ar) {
  if (ar->event == LUA_HOOKLINE) g_lines += std::to_string(ar->currentline) + " ";
}

TEST(LuaDebug, LineHookSeesEachNewLineAndLoops) {
  lrt::State s;
  g_lines.clear();
  lua_sethook(s.L, record_lines, LUA_MASKLINE, 0);
  ASSERT_EQ(s.Run("local a = 1\nlocal b = 2\nfor i = 1, 2 do\n  a = a + i\nend\n"), "");
  lua_sethook(s.L, nullptr, 0, 0);
  EXPECT_EQ(g_lines, "1 2 3 4 3 4 3 5 ");
}

}  // namespace
