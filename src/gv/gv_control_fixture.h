#pragma once
// Control tests: the visual-object fixture (fake display, the descriptions of xml/ with
// the "ctl" ones) under a window manager with a real main window script, a root screen and a
// dialog the scripts create their windows in, the control window types, a recording control
// host (tutorial blocks, pressed buttons) and mouse events sent through the window manager.
#include <set>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "core/script/luawrap.h"
#include "core/ui/ui_test_fixture.h"
#include "core/ui/windowscript.h"
#include "lua/lua.h"
#include "src/gv/gv_test_fixture.h"
#include "src/gv/gvcontrols.h"
#include "src/gv/gvlayer.h"
#include "src/gv/statenames.h"

namespace gvtest {

class RecordingControlHost : public GVControlHost {
 public:
  bool IsControlBlockedByTutorial(const str& name) override { return blocked.count(name.ToStdString()) != 0; }
  void OnControlPressed(const str& name) override { pressed.push_back("pressed_" + name.ToStdString()); }
  std::set<std::string> blocked;
  std::vector<std::string> pressed;
};

class GVControlTest : public GVTest {
 protected:
  void SetUp() override {
    GVTest::SetUp();
    uitest::g_now = 1000;
    SetAppTimeSource(&uitest::Now);
    host.manager = new TWindowManager();
    SetWindowHost(&host);
    wm = host.manager;
    wm->SetDrawFront(&uiFront);
    ws = new TWindowScript();
    wm->AttachScript(ws);
    L = ws->GetState();
    for (const char* type : {"GVInterfaceLayer", "GVImage", "GVText", "GVButton", "GVCheckBox",
                             "GVDragableButton", "GVPopupHint", "GVThumbnail", "GVBlinkButton",
                             "GVParticledImage", "GSeparateLayer"})
      ws->RegisterWindowType(type, GVWindowCreator(type));
    root = new uitest::ProbeOf<TScreen>("_screen_", &log);
    wm->SetRootModal(root);
    dialog = new uitest::ProbeModal("dlg", &log, TRect(0, 0, 800, 600));
    wm->PushModal(dialog);
    SetGVControlHost(&controls);
    GVFactory::Instance().currentManager = nullptr;
  }
  void TearDown() override {
    delete host.manager;
    host.manager = nullptr;
    SetWindowHost(nullptr);
    SetAppTimeSource(nullptr);
    SetGVControlHost(nullptr);
    GVTest::TearDown();
  }
  void Run(const std::string& code) { ws->DoLuaString(str(code.c_str())); }
  // A global as text ("<nil>" and the like for other types).
  std::string Global(const char* name) {
    TLuaStackGuard guard(L);
    lua_getglobal(L, name);
    if (lua_type(L, -1) != LUA_TSTRING && lua_type(L, -1) != LUA_TNUMBER)
      return "<" + std::string(lua_typename(L, lua_type(L, -1))) + ">";
    return lua_tostring(L, -1);
  }
  template <class T = GVBaseInterfaceControl>
  T* Find(const char* name) {
    return dynamic_cast<T*>(dialog->FindChild(name, -1));
  }
  // The name of the state an object shows.
  static std::string StateOf(GVBaseInterfaceControl* c) {
    return c && c->GetObject() ? GVStateKey(c->GetObject()->GetCurrentStateKey()).Name().ToStdString() : "<none>";
  }
  // Mouse events at screen points through the window manager.
  void Move(int x, int y) { wm->HandleEvent(uitest::Ev(kEventMouseMove, 0, x, y)); }
  void Down(int x, int y) { wm->HandleEvent(uitest::Ev(kEventLButtonDown, 0, x, y)); }
  void Up(int x, int y) { wm->HandleEvent(uitest::Ev(kEventLButtonUp, 0, x, y)); }
  // Runs the dialog's tasks (window timers, object timers) at a time.
  void RunTasksAt(unsigned now) {
    uitest::g_now = now;
    dialog->GetTaskList()->Update(0);
  }

  uitest::FakeHost host;
  TWindowManager* wm = nullptr;
  TWindowScript* ws = nullptr;
  lua_State* L = nullptr;
  uitest::RecordingFront uiFront;
  uitest::Log log;
  TScreen* root = nullptr;
  uitest::ProbeModal* dialog = nullptr;
  RecordingControlHost controls;
};

}  // namespace gvtest
