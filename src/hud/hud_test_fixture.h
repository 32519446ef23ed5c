/*
 * Writes a stage script and a level script into the test file layer, fills the mediator with stock
 * managers, and then lets a test build a level screen through MakeScreen. The script functions
 * that log append to one Lua list, which ScriptCalls reads back joined by '|'. The mediator and
 * the object factory are reached through shared instances, so TearDown empties them once the
 * screen is deleted. AddText and AddPlain dereference wnd, which is null until MakeScreen creates
 * it, so they belong in its build callback or after it.
 */
#pragma once
// The level screen's test bench: a file layer with a small level, the game core's test host
// and managers, and text windows that keep what they are given.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/settings.h"
#include "core/files/file.h"
#include "core/files/file_test_fixture.h"
#include "core/script/luawrap.h"
#include "core/ui/textholder.h"
#include "core/ui/windowstyle.h"
#include "src/game/application.h"
#include "src/game/gamedata.h"
#include "src/game/level.h"
#include "src/game/level_test_fixture.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/game/scriptcall.h"
#include "src/hud/gamectrl.h"
#include "src/hud/gamewnd.h"

namespace hudtest {

using namespace gametest;
using namespace leveltest;

// Gives edges, not a size: a rect from 10,20 to 110,60 becomes "10,20,110,60".
inline std::string RectText(const TRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// A text window (the static text's stand-in).
class TextWnd : public TWindow, public TTextHolder {
 public:
  explicit TextWnd(const char* name) { SetName(name); }
  void SetText(const str& t) override { text = t.ToStdString(); }
  str GetText() const override { return text.c_str(); }
  std::string text;
};

// A field object that records the field and world points it is given.
class ClickThing : public Thing {
 public:
  ClickThing() : Thing({GTypeId::GSimpleObject}, "ClickThing") {}
  GGameObject* Clone() const override { return new ClickThing(*this); }
  // Accepts any point, so the object's shape never decides a test; the logged "hit 12,34" shows
  // which coordinates the caller passed.
  bool HitTest(int x, int y) const override {
    Call("hit " + std::to_string(x) + "," + std::to_string(y));
    return true;
  }
  // The casts cut fractions toward zero, so a drag at 12.9,-0.5 is logged as "drag 12,0".
  void EditorDragStart(const TVec2& p) override {
    Call("drag " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
  }
};
inline GGameObject* MakeClickThing() { return new ClickThing(); }

// The last line loads the level script by number, so a test that uses a level other than 1 has to
// put its own level_N.lua and index it first.
inline const char* const kHudStages = R"(
Base_types = {
  object_types = { thing = { class_name = "ClickThing" } },
  level = {},
}
function GetScore(name) return 1 end
dofile("scripts/levels/level_" .. CPP_GetLevelNum() .. ".lua")
)";

// The apostrophe in the preview name would end a single-quoted Lua string, so the name has to
// travel as data.
inline const char* const kHudLevel = R"(
LevelData = {
  types = { level = {} },
  level = { preview = "it's.png", time_limit = 75, target = 100, target_expert = 200, target_guru2 = 50 },
  objects_data = { thing_1 = { base_type = "thing", included = true } },
}
)";

inline const char* const kHudMain = R"(
gGlobalPlayerInfo = { serialization = {}, money = 0 }
function getReachedTrophies() end
function LevelCompleted() end
function GetMoney() return 0 end
function SetUserVariable() end
calls = {}
function Log(s) table.insert(calls, s) end
function SetLevelNum(n) Log('SetLevelNum ' .. n) end
function OnLoadLevel(n) Log('OnLoadLevel ' .. n) end
function SetLoadingFrameGameVisible(b) Log('SetLoadingFrameGameVisible ' .. tostring(b)) end
function SetSeedType(name, n) Log('SetSeedType ' .. name .. ' ' .. n) end
function DoModal(name) Log('DoModal ' .. name) end
function PopModal(name) Log('PopModal ' .. name) end
function CPP_OnOrdersBarInitComplete() end
function CPP_OnProductsBarInitComplete() end
function Calls() return table.concat(calls, '|') end
)";

class HudFixture : public FileLayerTest {
 protected:
  // The fatal handler goes in before the first script runs, so an error in any later script is
  // collected in `fatal`.
  void SetUp() override {
    FileLayerTest::SetUp();
    AssignTypeIds();
    Calls().clear();
    SetSetting(settingnames::kEncryptionKey, "test-key");
    SetFatalScriptHandler([this](const str& name) { fatal.push_back(name.ToStdString()); });
    GObjectFactory::Instance().RegisterObjectClass("ClickThing", &MakeClickThing);
    host.strings["decimal_separator"] = ",";
    host.strings["currency_string"] = "$%s";
    host.strings["orders"] = "Orders %s";
    host.script.DoLuaString(kHudMain);
    hub.SetActionPlanner(std::make_unique<StockPlanner>());
    hub.SetUpgradesManager(std::make_unique<OfferUpgrades>());
    hub.SetNavigationGrid(std::make_unique<TestGrid>());
    GLevel::SetLoadHook(nullptr);
    Put("assets/scripts/levels/stages.lua", kHudStages);
    Put("assets/scripts/levels/level_1.lua", kHudLevel);
    // Indexed after both scripts are written; a test that replaces a script later builds the index
    // again.
    BuildAssetIndex("assets", "");
  }
  // The screen goes first, while the level, the managers and the application still exist. The
  // fatal handler captures this fixture, so it has to be removed before the fixture is destroyed.
  void TearDown() override {
    delete wnd;
    wnd = nullptr;
    if (GGameData* data = GObjectFactory::Instance().ExistingGameData()) data->UnloadLevel();
    GObjectFactory::Instance().Clear(false, true);
    hub.ClearWindows();
    hub.SetActionPlanner(nullptr);
    hub.SetUpgradesManager(nullptr);
    hub.SetNavigationGrid(nullptr);
    SetFatalScriptHandler(nullptr);
    FreeApplication();
    FileLayerTest::TearDown();
  }

  // Pastes the expression into tostring(), so "1 + 1" gives "2" and a nil value gives "nil". The
  // global `result` is overwritten on each call.
  std::string Lua(const std::string& expression) {
    host.script.DoLuaString(("result = tostring(" + expression + ")").c_str());
    return host.script.GetGlobalString("result").ToStdString();
  }
  std::string ScriptCalls() { return Lua("Calls()"); }
  void ClearScriptCalls() { host.script.DoLuaString("calls = {}"); }

  TextWnd* AddText(const char* name) {
    auto* t = new TextWnd(name);
    wnd->AddChild(t);
    return t;
  }
  TWindow* AddPlain(const char* name, bool visible = true) {
    auto* w = new TWindow();
    w->SetName(name);
    if (visible) w->SetWindowFlags(w->GetFlags() | TWindow::kFlagVisible);
    wnd->AddChild(w);
    return w;
  }
  // A level screen with the children the test added in `build`, initialised from the style
  // (globals without a style text) and post-created with gLevelNum = level.
  template <class Build>
  void MakeScreen(int level, Build build, const char* style = nullptr) {
    // Set before the window is constructed, so its construction, Init and PostCreate all run with
    // the requested level number.
    host.script.DoLuaString(str::Format("gLevelNum = %d", level));
    wnd = new GGameWnd();
    build();
    std::unique_ptr<TLuaTable> table;
    if (style) {
      host.script.DoLuaString(style, -1, 1);
      table.reset(new TLuaTable(host.script.GetState()));
    }
    // Without a style the pointer is null. The table is declared before the style that refers to
    // it and therefore outlives it.
    TWindowStyle s(table.get());
    // Children initialise without a style (which would give them the globals' name).
    for (TWindow* c : wnd->Children()) {
      str name = c->GetName();
      TWindowStyle none(nullptr);
      c->Init(none);
      c->PostCreate(none);
      c->SetName(name);
    }
    // The parent comes after its children, so its Init and PostCreate meet children that are ready
    // and carry their own names.
    wnd->Init(s);
    wnd->PostCreate(s);
  }
  void MakeScreen(int level) {
    MakeScreen(level, [] {});
  }
  GLevel* Level() { return hub.GetLevel(); }

  TestHost host;
  GLogicalMediator& hub = GLogicalMediator::Instance();
  GGameWnd* wnd = nullptr;
  std::vector<std::string> fatal;
};

}  // namespace hudtest
