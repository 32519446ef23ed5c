/*
 * Drives a TWindowScript with pieces of Lua text and reads the outcome back through globals. A
 * chunk that returns a function leaves that function running as the coroutine, and the tests then
 * check what a call, an abandoned run or a delivered message does while it is suspended at a
 * yield. The last test needs no coroutine and reads values the engine functions return.
 */
#include "core/ui/windowscript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/files/file_test_fixture.h"
#include "core/ui/message.h"
#include "lua/lauxlib.h"
#include "lua/lualib.h"

namespace {

class WindowScriptTest : public FileLayerTest {};

TEST_F(WindowScriptTest, ClosuresOfferedWhileSuspendedRunInTheCoroutine) {
  TWindowScript ws;
  lua_State* L = ws.GetState();
  ws.DoLuaString(
      "function f(a, b) called = a + b end\n"
      "return function()\n"
      "  while true do\n"
      "    local none, job = coroutine.yield()\n"
      "    if job then job() ran_inside = 1 end\n"
      "  end\n"
      "end");
  ASSERT_TRUE(ws.IsYielded());
  lua_getglobal(L, "f");
  lua_pushnumber(L, 2);
  lua_pushnumber(L, 3);
  // The pending yield returns (nil, job), the coroutine calls job, which adds 2 and 3, and the
  // loop yields again, so the script is suspended afterwards as before.
  EXPECT_EQ(ws.RunFunction(2, 0), 0);
  EXPECT_EQ(ws.GetGlobalNumber("called"), 5);
  EXPECT_EQ(ws.GetGlobalNumber("ran_inside"), 1);
  EXPECT_TRUE(ws.IsYielded());
}

TEST_F(WindowScriptTest, AbandonRunEndsTheCoroutineAndRestoresTheStack) {
  TWindowScript ws;
  lua_State* L = ws.GetState();
  ws.AbandonRun();  // nothing runs: nothing happens
  // Marks the stack height before the run: abandoning must bring the top back to 1, not to 0.
  lua_pushnumber(L, 1);
  ws.DoLuaString("return function() local t = {} coroutine.yield() never = 1 end");
  ASSERT_TRUE(ws.IsRunInProgress());
  ws.AbandonRun();
  EXPECT_FALSE(ws.IsYielded());
  EXPECT_FALSE(ws.IsRunInProgress());
  EXPECT_EQ(ws.GetLateness(), -1);
  EXPECT_EQ(lua_gettop(L), 1);
  ws.DoLuaString("x = 3");
  EXPECT_EQ(ws.GetGlobalNumber("x"), 3);
  EXPECT_EQ(ws.GetGlobalNumber("never"), 0);
}

// A close request abandons the run; a coroutine waiting for messages is the screens' loop and
// stays, so a question asked after the request can still wait in it.
TEST_F(WindowScriptTest, AbandonRunLeavesACoroutineThatWaitsForMessages) {
  TWindowScript ws;
  ws.DoLuaString("return function() while true do local m = WaitForMessage() if m then got = m.name end end end");
  ASSERT_TRUE(ws.IsRunInProgress());
  ASSERT_EQ(ws.GetWaitState(), TWindowScript::kWaitingForMessage);
  ws.AbandonRun();
  EXPECT_TRUE(ws.IsRunInProgress());
  // This chunk runs inside the suspended loop and waits there itself, so the first message answers
  // the inner wait and the second one reaches the loop's own.
  ws.DoLuaString("asked = 1 local m = WaitForMessage() answer = m and m.name");
  EXPECT_EQ(ws.GetGlobalNumber("asked"), 1);
  ws.DeliverMessage(new TMessage(kGeneric, "yes"), nullptr);
  EXPECT_EQ(ws.GetGlobalString("answer").ToStdString(), "yes");
  ws.DeliverMessage(new TMessage(kGeneric, "later"), nullptr);
  EXPECT_EQ(ws.GetGlobalString("got").ToStdString(), "later");
}

TEST_F(WindowScriptTest, EngineGlobals) {
  TWindowScript ws;
  SetSetting("somesetting", "abc");
  ws.DoLuaString("cfg = GetConfig('somesetting') t = GetTimer()");
  EXPECT_EQ(ws.GetGlobalString("cfg").ToStdString(), "abc");
  EXPECT_EQ(ws.GetGlobalNumber("t"), 0);  // no platform
  EXPECT_FALSE(ws.mStringTablePresent);
}

}  // namespace
