/*
 * Runs a real TScript over the file layer's test fixture and judges it by its globals, its stack
 * height and the log text. Most cases go through DoLuaString or RunScriptFile and cover loading,
 * error reporting, adopted tables and the value helpers. The coroutine cases start one by
 * returning a function, then advance it with Step or a task list. Stack checks matter throughout,
 * because a suspended coroutine and ordinary results share one stack.
 */
#include "core/script/script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/assets/assetmanager.h"
#include "core/base/debuglog.h"
#include "core/files/file_test_fixture.h"
#include "core/script/luawrap.h"
#include "lua/lauxlib.h"
#include "lua/lualib.h"

namespace {

class ScriptTest : public FileLayerTest {
 protected:
  void SetUp() override {
    // The file layer is set up before the script and taken down after it, so it is there for the
    // script's whole life.
    FileLayerTest::SetUp();
    script = new TScript(nullptr);
    L = script->GetState();
  }
  void TearDown() override {
    delete script;
    FileLayerTest::TearDown();
  }
  // Calls Lua directly, without DoLuaString: no path is set, no adopted table is freed, no
  // returned function is started, and an error fails the test instead of going to "_ALERT".
  void Run(const char* code) {
    int top = lua_gettop(L);
    ASSERT_EQ(luaL_loadbuffer(L, code, std::strlen(code), "test"), 0) << code;
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
    lua_settop(L, top);
  }
  std::string Global(const char* name) { return script->GetGlobalString(name).ToStdString(); }
  // Called after the Put calls, so that the index covers the files they wrote.
  void IndexAssets() { BuildAssetIndex("assets", ""); }

  TAssetManager manager;
  TScript* script = nullptr;
  lua_State* L = nullptr;
};

TEST_F(ScriptTest, DoLuaStringKeepsTheStackAndLeavesAskedResults) {
  // A value already on the stack shows that DoLuaString cuts back to its own starting height and
  // not to zero.
  lua_pushnumber(L, 42);
  script->DoLuaString("x = 1");
  EXPECT_EQ(lua_gettop(L), 1);
  EXPECT_EQ(script->GetGlobalNumber("x"), 1);
  script->DoLuaString("return 5", -1, 1);
  ASSERT_EQ(lua_gettop(L), 2);
  EXPECT_EQ(lua_tonumber(L, -1), 5);
  script->DoLuaString("return 1, 2", -1, 2);
  // The 42, the earlier 5 and the two new results make four; nothing is cleared between the calls.
  EXPECT_EQ(lua_gettop(L), 4);
  // Only the given length runs.
  script->DoLuaString("y = 7 error('cut off')", 5);
  // The first five characters are exactly "y = 7", so the error call was never compiled.
  EXPECT_EQ(script->GetGlobalNumber("y"), 7);
  EXPECT_EQ(Global("LUA_PATH"), "assets/?;?;../?;../../?");
}

TEST_F(ScriptTest, SyntaxErrorIsLoggedAndReportedAndStaysOnTheStack) {
  Run("function LuaErrorMessage(m) reported = m end");
  int top = lua_gettop(L);
  script->DoLuaString("x = = 1");
  // One value more than before: the parser's message remains, while whatever the reporter used has
  // been dropped.
  ASSERT_EQ(lua_gettop(L), top + 1);
  ASSERT_EQ(lua_type(L, -1), LUA_TSTRING);
  // Read back from the stack so that the expected text does not depend on the parser's wording.
  std::string parserMessage = lua_tostring(L, -1);
  std::string message = "Lua Error: " + parserMessage + "\n\twhen parsing";
  EXPECT_EQ(Global("reported"), message);
  // The log writes the message's line break escaped.
  EXPECT_NE(LogText().find("DoLuaString " + LogEscapeControls(message) + " x = = 1"), std::string::npos)
      << LogText();
}

TEST_F(ScriptTest, RunTimeErrorGoesToTheAlertHandler) {
  script->DoLuaString("error('boom')");
  EXPECT_NE(LogText().find("Lua error: "), std::string::npos);
  EXPECT_NE(LogText().find("boom"), std::string::npos);
  // The handler returns nothing, so no formatted "running" message.
  EXPECT_EQ(LogText().find("when running"), std::string::npos);
}

TEST_F(ScriptTest, AnErrorInTheErrorReporterIsLoggedNotThrown) {
  // The reporter itself raises, which CallReporter's protected call turns into a log line; the
  // next DoLuaString shows that the state still works.
  Run("function LuaErrorMessage(m) error('reporter broke') end");
  script->DoLuaString("x = = 1");
  EXPECT_NE(LogText().find("reporter broke"), std::string::npos);
  script->DoLuaString("x = 2");
  EXPECT_EQ(script->GetGlobalNumber("x"), 2);
  // A broken alert handler: the load error of a file is reported through it, protected.
  Put("assets/scripts/bad.lua", "x = = 1\n");
  IndexAssets();
  // The handler is looked up by name at each use, so a script can replace it. Here it serves both
  // as the reporter of a load error and, further down, as the error handler of a failing run.
  Run("function _ALERT(m) error('alert broke') end");
  EXPECT_FALSE(script->RunScriptFile("scripts/bad.lua"));
  EXPECT_NE(LogText().find("alert broke"), std::string::npos);
  script->DoLuaString("error('again')");
  script->DoLuaString("x = 3");
  EXPECT_EQ(script->GetGlobalNumber("x"), 3);
}

TEST_F(ScriptTest, AReturnedFunctionBecomesTheCoroutine) {
  script->DoLuaString("steps = 0 return function() steps = 1 coroutine.yield() steps = 2 end");
  // The first stretch up to the yield has run inside DoLuaString, before any Step.
  EXPECT_EQ(script->GetGlobalNumber("steps"), 1);
  EXPECT_TRUE(script->IsYielded());
  EXPECT_NE(script->GetLateness(), -1);  // scheduled
  EXPECT_TRUE(script->IsDue(0));
  EXPECT_TRUE(script->Step());
  EXPECT_EQ(script->GetGlobalNumber("steps"), 2);
  EXPECT_FALSE(script->IsYielded());
  // The function returned during Step, so the task is stopped and the stack is cut back to where
  // the coroutine began.
  EXPECT_EQ(script->GetLateness(), -1);
  EXPECT_EQ(lua_gettop(L), 0);
  // A stopped script takes a new coroutine the same way.
  script->DoLuaString("return function() coroutine.yield() end");
  EXPECT_TRUE(script->IsYielded());
}

TEST_F(ScriptTest, AFailingCoroutineIsStoppedAndLogged) {
  // Fails after its yield, so the error comes out of Resume and carries the upper-case "ERROR"
  // text. The next test fails on the first resume, which RunFunction logs in lower case.
  script->DoLuaString("return function() coroutine.yield() error('late failure') end");
  ASSERT_TRUE(script->IsYielded());
  script->Step();
  EXPECT_EQ(script->GetLateness(), -1);
  EXPECT_NE(LogText().find("lua_resume ERROR: "), std::string::npos) << LogText();
  EXPECT_NE(LogText().find("late failure"), std::string::npos);
}

TEST_F(ScriptTest, ACoroutineFailingBeforeItsFirstYieldIsNotScheduled) {
  script->DoLuaString("return function() error('early') end");
  EXPECT_NE(LogText().find("lua_resume error: "), std::string::npos) << LogText();
  EXPECT_EQ(script->GetLateness(), -1);
  EXPECT_FALSE(script->IsYielded());
  EXPECT_TRUE(script->Step());  // nothing to resume, nothing logged
  EXPECT_EQ(LogText().find("lua_resume ERROR"), std::string::npos);
}

TEST_F(ScriptTest, CallsWhileSuspendedPassOnlySixArguments) {
  // Records how many arguments arrived and the last of them, which shows where the list was cut.
  Run("function f(...) got = table.getn(arg) last = arg[table.getn(arg)] end");
  script->DoLuaString("return function() coroutine.yield() end");
  ASSERT_TRUE(script->IsYielded());
  lua_getglobal(L, "f");
  for (int i = 1; i <= 7; ++i) lua_pushnumber(L, i);
  // With the coroutine suspended, the call is wrapped by GetClosure, which forwards six values, so
  // 7 is lost. The base PassClosure declines, and the closure runs at once.
  EXPECT_EQ(script->RunFunction(7, 0), 0);
  EXPECT_EQ(script->GetGlobalNumber("got"), 6);
  EXPECT_EQ(script->GetGlobalNumber("last"), 6);
  // An ordinary call made on top of the suspended coroutine leaves it suspended.
  EXPECT_TRUE(script->IsYielded());
  // Without a suspended coroutine all seven arrive.
  script->Step();
  lua_getglobal(L, "f");
  for (int i = 1; i <= 7; ++i) lua_pushnumber(L, i);
  EXPECT_EQ(script->RunFunction(7, 0), 0);
  EXPECT_EQ(script->GetGlobalNumber("got"), 7);
}

TEST_F(ScriptTest, ToParamsUnpacksByMaxN) {
  // The nil keeps its slot, so 3 arrives as the third result instead of moving up.
  script->DoLuaString("return toparams({1, nil, 3})", -1, 3);
  ASSERT_EQ(lua_gettop(L), 3);
  EXPECT_EQ(lua_tonumber(L, 1), 1);
  EXPECT_TRUE(lua_isnil(L, 2));
  EXPECT_EQ(lua_tonumber(L, 3), 3);
  lua_settop(L, 0);
  // Inside a table constructor the two nils create no entries, so the new table's size is 0.
  script->DoLuaString("local t = {toparams({n = 2})} return table.getn(t)", -1, 1);
  EXPECT_EQ(lua_tonumber(L, -1), 0);  // two nils
  lua_settop(L, 0);
  script->DoLuaString("return toparams({n = 2})", -1, 2);
  EXPECT_EQ(lua_gettop(L), 2);
  EXPECT_TRUE(lua_isnil(L, 1));
  EXPECT_TRUE(lua_isnil(L, 2));
}

TEST_F(ScriptTest, AdoptedTablesLiveUntilTheNextRun) {
  lua_newtable(L);
  TLuaTable* table = NewLuaTableFromStack(L, -1);
  // NewLuaTableFromStack wraps a copy, so the original table is still on the stack and is popped
  // separately.
  lua_pop(L, 1);
  EXPECT_EQ(script->OwnedTableCount(), 1);
  table->SetNumber("v", 3);
  EXPECT_EQ(table->GetNumber("v", 0), 3);
  // The wrapper's address is its registry key, so finding a table there shows that the adopted
  // wrapper is alive.
  lua_pushlightuserdata(L, table);
  lua_rawget(L, LUA_REGISTRYINDEX);
  EXPECT_TRUE(lua_istable(L, -1));
  lua_pop(L, 1);
  // Running anything frees the adopted tables, so the table pointer must not be used after this.
  script->DoLuaString("x = 1");
  EXPECT_EQ(script->OwnedTableCount(), 0);
}

TEST_F(ScriptTest, PopBoolFollowsTheValueType) {
  // Each row also states whether the value leaves the stack, since PopBool keeps types it cannot
  // handle; a null log means that no message is checked.
  struct Case {
    const char* code;
    bool result;
    bool popped;
    const char* log;
  };
  const Case cases[] = {
      {"return nil", false, true, nullptr},
      {"return true", true, true, nullptr},
      {"return false", false, true, nullptr},
      {"return 0", false, true, nullptr},
      {"return 2", true, true, nullptr},
      {"return 'yes'", false, true, "PopBool used on lua string yes"},
      {"return {}", false, false, "isn't a number, a boolean, or nil. (type: 5)"},
  };
  for (const Case& c : cases) {
    // Clears what the previous row may have left, so that the height checks start from zero.
    lua_settop(L, 0);
    script->DoLuaString(c.code, -1, 1);
    ASSERT_EQ(lua_gettop(L), 1) << c.code;
    EXPECT_EQ(script->PopBool(), c.result) << c.code;
    EXPECT_EQ(lua_gettop(L), c.popped ? 0 : 1) << c.code;
    if (c.log) {
      EXPECT_NE(LogText().find(c.log), std::string::npos) << c.code;
    }
  }
  lua_settop(L, 0);
  // With nothing on the stack the type is LUA_TNONE, logged as -1.
  EXPECT_FALSE(script->PopBool());
  EXPECT_NE(LogText().find("(type: -1)"), std::string::npos);
}

TEST_F(ScriptTest, StackAndGlobalHelpers) {
  script->DoLuaString("return {1, 2}", -1, 1);
  TVec4 v = script->PopVec4();
  EXPECT_EQ(v, TVec4(1, 2, 0, 0));
  EXPECT_EQ(lua_gettop(L), 0);
  script->DoLuaString("return 'abc', 12", -1, 2);
  // The last result is on top, so the number comes off before the string.
  EXPECT_EQ(script->PopNumber(), 12);
  EXPECT_EQ(script->PopString().ToStdString(), "abc");

  script->SetGlobalString("s", "text");
  script->SetGlobalNumber("n", 2.5);
  EXPECT_EQ(Global("s"), "text");
  EXPECT_EQ(script->GetGlobalNumber("n"), 2.5);
  EXPECT_EQ(Global("nothing"), "");
  EXPECT_EQ(script->GetGlobalNumber("nothing"), 0);
  // The global s holds a string, so no wrapper is created and there is nothing to delete.
  EXPECT_EQ(script->GetGlobalTable("s"), nullptr);
  script->DoLuaString("t = {k = 'v'}");
  TLuaTable* t = script->GetGlobalTable("t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetString("k").ToStdString(), "v");
  delete t;
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptTest, HelpersAreInstalled) {
  lua_getglobal(L, "_SCRIPT");
  EXPECT_EQ(lua_touserdata(L, -1), script);
  lua_pop(L, 1);
  script->DoLuaString("DebugOut('ignored') DumpTable({a = 1})");
  script->DoLuaString("return _Internal_DumpTable({a = {b = 2}}, 2)", -1, 1);
  // Indent 2 places the outer entry and its closing brace two spaces in, and the nested entry at 2
  // + 2 = 4.
  EXPECT_EQ(script->PopString().ToStdString(), "  a -> {\n    b -> 2\n  }\n");
  script->DoLuaString("return _Internal_DumpTable({}, 12)", -1, 1);
  // An indent above 10 ends the recursion with dots before the table is looked at, so even an
  // empty one prints them.
  EXPECT_EQ(script->PopString().ToStdString(), std::string(12, ' ') + "...\n");
  // math is left to the owners.
  EXPECT_EQ(Global("math"), "");
  // The string getter returns an empty string for nil and for a table alike, so the global is
  // tested for nil directly.
  lua_getglobal(L, "math");
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
}

TEST_F(ScriptTest, RunScriptFile) {
  // Counts its own runs: reaching 2 shows that a second request executes the script again.
  Put("assets/scripts/ok.lua", "ran = (ran or 0) + 1\n");
  Put("assets/scripts/bad.lua", "ran = = 1\n");
  Put("assets/scripts/fails.lua", "error('in the file')\n");
  Put("assets/scripts/loop.lua", "return function() coroutine.yield() done = 1 end\n");
  IndexAssets();
  EXPECT_FALSE(script->RunScriptFile(""));
  EXPECT_FALSE(script->RunScriptFile("scripts/missing.lua"));
  // An empty name and a missing file both fail without a log entry.
  EXPECT_EQ(LogText(), "");
  EXPECT_TRUE(script->RunScriptFile("scripts/ok.lua"));
  EXPECT_TRUE(script->RunScriptFile("scripts/ok.lua"));
  EXPECT_EQ(script->GetGlobalNumber("ran"), 2);
  EXPECT_FALSE(script->RunScriptFile("scripts/bad.lua"));
  EXPECT_NE(LogText().find("Lua error: "), std::string::npos);
  EXPECT_FALSE(script->RunScriptFile("scripts/fails.lua"));
  // The chunk loads but raises while running; 1 is Lua's status for a run-time error.
  EXPECT_NE(LogText().find("Failed to run script scripts/fails.lua: 1"), std::string::npos);
  EXPECT_EQ(lua_gettop(L), 0);
  // Ends suspended yet counts as success, because the file itself ran and its returned function
  // reached the first yield.
  EXPECT_TRUE(script->RunScriptFile("scripts/loop.lua"));
  EXPECT_TRUE(script->IsYielded());
  script->Step();
  EXPECT_EQ(script->GetGlobalNumber("done"), 1);
  EXPECT_EQ(script->GetLateness(), -1);
}

TEST_F(ScriptTest, ScriptOnATaskListStepsOncePerPass) {
  TTaskList list;
  // The counter is already 1 when DoLuaString returns, from the stretch before the first yield.
  script->DoLuaString("n = 0 return function() while true do n = n + 1 coroutine.yield() end end");
  list.Add(script);
  list.Update(1);  // frame passes do not fire timed tasks
  EXPECT_EQ(script->GetGlobalNumber("n"), 1);
  list.Update(0);
  list.Update(0);
  // Each of the two Update(0) passes resumes the loop once: 1 + 2 = 3.
  EXPECT_EQ(script->GetGlobalNumber("n"), 3);
  // The fixture owns the script, so it is taken off the local list before either of them is
  // destroyed.
  list.Remove(script);
}

TEST_F(ScriptTest, LibraryAdditionsReachScripts) {
  // TScript does not open the math library, and the math.random row needs it; the settop drops
  // what the opener leaves.
  luaopen_math(L);
  lua_settop(L, 0);
  struct Case {
    const char* code;
    const char* result;
  };
  // In the packing row, 258 = 1 * 256 + 2 is stored high byte first, so its bytes read back as 1
  // and 2.
  const Case cases[] = {
      {"return tostring(tonumber(L\"ff\", 16))", "255"},
      {"local ok, e = pcall(math.random, 3, 2) return e", "bad argument #2 to `?' (interval is empty)"},
      {"local p = string.pack('>H', 258) return string.byte(p, 1) .. ',' .. string.byte(p, 2)", "1,2"},
      {"return string.format('%Q', L\"a\\\"b\")", "L\"a\\\"b\""},
      {"return string.lualex('x\\ty', 0)", "x\ty"},
  };
  for (const Case& c : cases) {
    script->DoLuaString(c.code, -1, 1);
    EXPECT_EQ(script->PopString().ToStdString(), c.result) << c.code;
  }
}

}  // namespace
