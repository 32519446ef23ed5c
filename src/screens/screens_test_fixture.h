#pragma once
// The screens' test bench: a window manager with a real main window script on the fake host
// (ui_script_fixture.h), the game's window types registered in it, a dialog on the root screen
// that scripts build into, an application with its own preference file on a test display, and
// the audio events recorded as "name value".
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/base/settings.h"
#include "core/files/prefs.h"
#include "core/ui/modalwindow.h"
#include "core/ui/ui_script_fixture.h"
#include "src/game/application.h"
#include "src/game/audioevents.h"
#include "src/game/gamecore_test_util.h"
#include "src/game/gamemain.h"
#include "src/screens/screens.h"

namespace screentest {

class TestAppHost : public GAppHost {
 public:
  TestAppHost() { SetAppHost(this); }
  ~TestAppHost() override { SetAppHost(nullptr); }
  bool SetFullScreen(bool full) override {
    fullScreen = full;
    return true;
  }
  bool IsFullScreen() override { return fullScreen; }
  void SetDisplay(int, int, bool) override {}
  void SetGroupVolume(int, float) override {}
  TWindowManager* GetWindowManager() override { return nullptr; }
  void Quit(int) override {}

  bool fullScreen = false;
};

class ScreenTest : public uitest::ScriptUiTest {
 protected:
  void SetUp() override {
    ScriptUiTest::SetUp();
    SetSetting(settingnames::kEncryptionKey, "test-key");
    SetAudioEventSink([this](const str& name, bool, float value) {
      char text[96];
      std::snprintf(text, sizeof text, "%s %.3f", name.CStr(), static_cast<double>(value));
      events.push_back(text);
    });
    ASSERT_TRUE(RegisterScreenWindowTypes());
    RegisterGameWindowTypes(ws);
    RegisterTextEditWindowType(ws);
    MakeRoot();
    dialog = new TModalWindow();
    dialog->SetName("dialog");
    dialog->SetRect(TRect(0, 0, 800, 600));
    wm->PushModal(dialog);
    ws->SetCurrentWindow(dialog);
  }
  void TearDown() override {
    delete host.manager;
    host.manager = nullptr;
    FreeApplication();
    SetAudioEventSink(nullptr);
    ScriptUiTest::TearDown();
  }
  // An application over a store with the players, the current one given (-1: none).
  GApplication* StartApp(const std::vector<std::string>& players = {}, int current = -1) {
    {
      TPrefs prefs(true);
      for (size_t i = 0; i < players.size(); ++i) prefs.SetString("name", players[i].c_str(), static_cast<int>(i));
      if (current >= 0) prefs.SetInt("curuser", current);
    }
    GApplication* app = CreateApplication();
    events.clear();
    return app;
  }
  // Builds the windows the Lua text describes (the inside of MakeDialog{ ... }) in the dialog.
  void Build(const std::string& lua) { Run("MakeDialog{ " + lua + " }"); }
  template <class T>
  T* Find(const char* name) {
    TWindow* w = dialog->FindChild(name, -1);
    return w && w->IsKindOf(T::GetClassId()) ? static_cast<T*>(w) : nullptr;
  }
  std::string Eval(const std::string& expression) {
    Run("__r = tostring(" + expression + ")");
    return Global("__r");
  }

  gametest::TestHost core;
  TestAppHost appHost;
  TModalWindow* dialog = nullptr;
  std::vector<std::string> events;
};

}  // namespace screentest
