#pragma once
// A window manager with a real main window script, on the fake host, in a fresh working
// folder (the log and script files). TestWait stands in for the script's message wait: it
// sets the wait state and yields.
#include <string>

#include "core/files/file_test_fixture.h"
#include "core/script/luawrap.h"
#include "core/ui/ui_test_fixture.h"
#include "core/ui/windowscript.h"
#include "lua/lua.h"

namespace uitest {

inline int TestWait(lua_State* L) {
  auto* ws = static_cast<TWindowScript*>(lua_touserdata(L, lua_upvalueindex(1)));
  ws->SetWaitState(TWindowScript::kWaitingForMessage);
  return lua_yield(L, 0);
}

class ScriptUiTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    g_now = 1000;
    SetAppTimeSource(&Now);
    host.manager = new TWindowManager();
    SetWindowHost(&host);
    wm = host.manager;
    wm->SetDrawFront(&front);
    ws = new TWindowScript();
    wm->AttachScript(ws);
    L = ws->GetState();
    lua_pushstring(L, "TestWait");
    lua_pushlightuserdata(L, ws);
    lua_pushcclosure(L, &TestWait, 1);
    lua_settable(L, LUA_GLOBALSINDEX);
  }
  void TearDown() override {
    delete host.manager;
    host.manager = nullptr;
    SetWindowHost(nullptr);
    SetAppTimeSource(nullptr);
    FileLayerTest::TearDown();
  }
  ProbeOf<TScreen>* MakeRoot() {
    auto* screen = new ProbeOf<TScreen>("_screen_", &log);
    wm->SetRootModal(screen);
    return screen;
  }
  // A global string with every byte (zero bytes too).
  std::string Global(const char* name) {
    TLuaStackGuard guard(L);
    lua_getglobal(L, name);
    if (lua_type(L, -1) != LUA_TSTRING) return "<" + std::string(lua_typename(L, lua_type(L, -1))) + ">";
    return std::string(lua_tostring(L, -1), lua_strlen(L, -1));
  }
  void Run(const std::string& code) { ws->DoLuaString(str(code.c_str())); }

  FakeHost host;
  TWindowManager* wm = nullptr;
  TWindowScript* ws = nullptr;
  lua_State* L = nullptr;
  RecordingFront front;
  Log log;
};

}  // namespace uitest
