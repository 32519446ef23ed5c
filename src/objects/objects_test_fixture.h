/*
 * Gives each test a fresh script, hub and factory state, and replaces collaborators with fakes
 * that write their calls as text lines into the shared Calls() list. SetUp installs the fakes and
 * hooks in process-wide places, and TearDown takes them out again because those places outlive the
 * test. Type, Placed and Lua fetch tables from the one level script, Prototype passes such a table
 * to the factory, and LoadLevel adds the window and control a level needs.
 */
#pragma once
// Field-object tests: a working folder with a tiny level script (Base_types.object_types and
// LevelData.objects_data) and one object script, a recording visual-object factory, the hub
// with recording managers and level window, and a level loaded through the game data.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/files/file_test_fixture.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "src/game/audioevents.h"
#include "src/game/gamecore_test_util.h"
#include "src/game/gamedata.h"
#include "src/game/gamelog.h"
#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/game/scriptcall.h"
#include "src/gv/gvchilds.h"
#include "src/gv/gvmanager.h"
#include "src/gv/gvobject.h"
#include "src/objects/fieldobject.h"
#include "src/objects/objectclasses.h"
#include "src/objects/objectparts.h"

namespace objtest {

using gametest::Call;
using gametest::Calls;

// Many entries are malformed on purpose: fractional counts, strings and numbers where tables
// belong, an empty func_name, grid rows of unequal length. The second placed object's name
// contains a quote and a bracket, which would end a single-quoted Lua string if it were pasted in
// unescaped.
constexpr const char* kLevelScript = R"(
Base_types = { object_types = {
  heap = { class_name = 'GHeapActionObject', script_name = 'scripts/objects/heap.lua', xml_anim = 'heap@obj',
    deltaZ = 3, deltaWZ_X = 4.7, deltaWZ_Z = 1.5, refuse_latency = 250.9,
    tasks = { grow = { sub_type = 0, tick_count = 3.9, delay = 500 }, walk = { sub_type = 1 }, junk = 5 },
    triggers = { delay = 200, { func_name = 'TickA' }, { func_name = 'TickB' }, { other = 1 }, { func_name = '' } },
    away_points = { {x = 10, y = 5}, {x = -10}, 'skip', {y = 7} },
    log_grid = { {1, 1}, {1} },
    actions = { seed = 3, hothouse_seed = 2 },
    receive_scenes = { 'milk', 'seed', 5, {} }, take_scenes = { 'milk' }, make_scenes = { 'bouquet' },
    main_expected = 'milk', main_expected_subtype = 'proto_sub',
    approach_point = { {x = 5, y = 6}, 'skip', {x = 1} } },
  plain = { class_name = 'GSimpleObject' },
  shown = { class_name = 'GSimpleObject', xml_anim = 'shown@obj' },
  scripted = { class_name = 'GSimpleObject', script_name = 'scripts/objects/heap.lua' },
  broken = { class_name = 'GSimpleObject', script_name = 'scripts/objects/broken.lua' },
  missing = { class_name = 'GSimpleObject', script_name = 'scripts/objects/none.lua' },
  odd_grid = { class_name = 'GSimpleObject',
    log_grid = { {1, 'x', 2, 3}, 7, {300}, {4, 5, 6, 7, wide = 9} } },
  accelerated = { class_name = 'GAcceleratedObject' },
  abstract = { class_name = 'GGameObject' },
  unknown = { class_name = 'GNoSuchClass' },
}}
LevelData = { objects_data = {
  { name = 'heap_1', pos_x = 300, pos_y = 200, main_expected_subtype = 'rose' },
  { name = "it's'); evil = 1 --", pos_x = 100, pos_y = 50 },
}}
)";

// OnObjectLoad keeps its three arguments joined by '|', so a test can compare one string. TickA
// returns 1 until n reaches 3 and 0 from then on, while TickB returns 1 each time; calling A and B
// with 3 appends "A3 B3 ".
constexpr const char* kObjectScript = R"(
loads = {}
function OnObjectLoad(level, base, name) table.insert(loads, level .. '|' .. base .. '|' .. name) end
ticks = ''
function TickA(n) ticks = ticks .. 'A' .. n .. ' ' if n >= 3 then return 0 end return 1 end
function TickB(n) ticks = ticks .. 'B' .. n .. ' ' return 1 end
)";

// A bare visual with the children the objects look for.
inline GVObject* NewVisual(const char* id) {
  // Built by hand without a description, so the owner and parent links and the instantiated flag
  // have to be set here too.
  auto* visual = new GVObject();
  visual->id = id;
  visual->children = new GVChilds();
  visual->children->owner = visual;
  visual->children->instantiated = true;
  for (const char* child : {"main_view", "check_obj"}) {
    auto* c = new GVObject();
    c->id = child;
    c->parent = visual;
    visual->children->Add(c);
  }
  return visual;
}

// Two switches steer the answers: makeVisuals decides whether CreateVisual returns a visual or
// null, and effects is the result of each effect request. Both start false, so a test that wants
// visuals must turn them on before creating objects. DeleteVisual is inherited and really deletes.
class RecordingVisuals : public GObjectVisuals {
 public:
  bool LoadPrototype(const str& id) override {
    Call("visuals.Prototype " + id.ToStdString());
    return true;
  }
  GVObject* CreateVisual(const str& id) override {
    Call("visuals.Create " + id.ToStdString());
    return makeVisuals ? NewVisual(id.CStr()) : nullptr;
  }
  bool StartEffect(GVObject* v, const str& e) override { return Record("start", v, e); }
  bool StopEffect(GVObject* v, const str& e) override { return Record("stop", v, e); }
  bool SetEffectTarget(GVObject* v, const str& e, GGameObject* t) override {
    // A null target is logged as "-", which keeps clearing a target apart from setting one.
    return Record(std::string("target ") + (t ? t->GetName().CStr() : "-"), v, e);
  }
  bool HasEffects(GVObject*) override { return effects; }
  bool Record(const std::string& what, GVObject* v, const str& e) {
    // The visual's id goes into the line, so v must not be null here, even when effects is false.
    Call("effect " + what + " " + v->id.ToStdString() + " " + e.ToStdString());
    return effects;
  }
  bool makeVisuals = false;
  bool effects = false;
};

// Depth of a cell: column * 100 + row.
class DepthGrid : public gametest::TestGrid {
 public:
  // Column 3, row 7 gives 307, so a depth tells its cell as long as rows stay below 100.
  float GetCellDepth(int column, int row) const override { return static_cast<float>(column * 100 + row); }
  void AddObject(GGameObject* o, bool keep) override {
    Call("grid.Add " + o->GetName().ToStdString() + (keep ? " keep" : ""));
  }
};

class ClickPlanner : public gametest::TestPlanner {
 public:
  // The suffix appears only for a direct click, so the two kinds of click give different lines.
  void OnObjectClick(GGameObject* o, bool direct) override {
    Call("planner.Click " + o->GetName().ToStdString() + (direct ? " direct" : ""));
  }
};

// The layers are two separate members, so a test can tell which one a visual was put on. They live
// as long as the window.
class LayeredWnd : public gametest::TestGameWnd {
 public:
  GVManager* GetFieldLayer() override { return &field; }
  GVManager* GetMoveLayer() override { return &moving; }
  GVManager field;
  GVManager moving;
};

// With a zero offset, positions that take the field offset into account come out unshifted.
class OffsetCtrl : public GGameCtrlBase {
 public:
  TVec2 GetFieldOffset() override { return TVec2(0, 0); }
};

class ObjectsTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    // The ids have to exist before the classes are registered.
    AssignTypeIds();
    RegisterObjectClasses();
    // The handler captures this fixture, so TearDown must remove it before the fixture is
    // destroyed. Failing script names are collected for the test to inspect.
    SetFatalScriptHandler([this](const str& name) { fatal.push_back(name.ToStdString()); });
    SetAudioEventSink([](const str& name, bool, float) { Call("sound " + name.ToStdString()); });
    SetObjectVisuals(&visuals);
    Put("assets/scripts/levels/level_01.lua", kLevelScript);
    Put("assets/scripts/objects/heap.lua", kObjectScript);
    Put("assets/scripts/objects/broken.lua", "error('broken object')\n");
    // The scripts are written first so that the index is built over a folder that already holds
    // them, and the level script runs only after that.
    BuildAssetIndex("assets", "");
    ASSERT_TRUE(levelScript.RunScriptFile("scripts/levels/level_01.lua"));
    // Reports success for every level, whatever its name or number.
    GLevel::SetLoadHook([](GLevel&, const str&, int, bool) { return true; });
    hub.Reset();
    hub.SetActionPlanner(std::make_unique<ClickPlanner>());
    hub.SetNavigationGrid(std::make_unique<DepthGrid>());
    // The hub takes ownership; the plain pointer kept for the tests is valid until TearDown hands
    // the hub a null processor.
    tutorial = new gametest::TestTutorial();
    hub.SetTutorialProcessor(std::unique_ptr<GTutorialProcessorBase>(tutorial));
    // The game's log starts anew in this test's folder; only the test that reads it writes it.
    GLogManager::Instance().Reset();
    GLogManager::Instance().SetWriter("GGameObject", 0);
    // Cleared last, so a test sees none of the calls made during set-up.
    Calls().clear();
  }
  void TearDown() override {
    // The factory is emptied while the visuals and the hub's parts are still installed, so
    // whatever its objects call on their way out still finds them.
    GObjectFactory::Instance().Clear(true, true);
    hub.ClearWindows();
    // The window is a member of this fixture, so the hub must let go of it before the fixture
    // goes.
    hub.SetGameWnd(nullptr);
    hub.SetActionPlanner(nullptr);
    hub.SetNavigationGrid(nullptr);
    hub.SetTutorialProcessor(nullptr);
    SetObjectVisuals(nullptr);
    SetFatalScriptHandler(nullptr);
    SetAudioEventSink(nullptr);
    GLevel::SetLoadHook(nullptr);
    FileLayerTest::TearDown();
  }

  // A table of the level script: an object type, or an entry of the placed objects.
  std::unique_ptr<TLuaTable> Type(const char* name) {
    // Each lookup hands over a table to own, and a missing step makes the result null instead of
    // failing. The outer tables are released on return; only the innermost one reaches the caller.
    std::unique_ptr<TLuaTable> base(levelScript.GetGlobalTable("Base_types"));
    std::unique_ptr<TLuaTable> types(base ? base->GetTable("object_types") : nullptr);
    return std::unique_ptr<TLuaTable>(types ? types->GetTable(name) : nullptr);
  }
  std::unique_ptr<TLuaTable> Placed(int index) {
    std::unique_ptr<TLuaTable> data(levelScript.GetGlobalTable("LevelData"));
    std::unique_ptr<TLuaTable> objects(data ? data->GetTable("objects_data") : nullptr);
    return std::unique_ptr<TLuaTable>(objects ? objects->GetTableAt(index) : nullptr);
  }
  // A table from Lua text run in the level script.
  std::unique_ptr<TLuaTable> Lua(const std::string& expression) {
    // The text must be a Lua expression such as "{ x = 1 }". Each call assigns the same global
    // again, so tmp_table names only the latest one.
    levelScript.DoLuaString(("tmp_table = " + expression).c_str());
    return std::unique_ptr<TLuaTable>(levelScript.GetGlobalTable("tmp_table"));
  }
  // A fresh prototype of the type (null when the factory makes none).
  template <class T = GFieldObject>
  std::unique_ptr<T> Prototype(const char* type) {
    // The table is held in a local so that it lives through the factory call, which gets only a
    // plain pointer.
    std::unique_ptr<TLuaTable> table = Type(type);
    GGameObject* made = GObjectFactory::Instance().CreateObject(type, table.get(), true);
    return std::unique_ptr<T>(dynamic_cast<T*>(made));
  }
  // Level number n through the game data, with the level window (and its task list).
  GLevel* LoadLevel(int n) {
    // Window and control go in before the load so that they are there while the level is built.
    // The calls made by loading are then dropped, leaving only what the test itself causes. The
    // returned level belongs to the game data.
    hub.SetGameWnd(&wnd);
    hub.SetGameCtrl(&ctrl);
    GGameData* data = GObjectFactory::Instance().GetGameData();
    data->LoadLevel(n);
    Calls().clear();
    return data->GetLevel();
  }
  std::string Global(GFieldObject* o, const char* name) {
    // The object must have a script of its own; types without a script_name are no use here.
    return o->GetScript()->GetGlobalString(name).ToStdString();
  }

  gametest::TestHost host;
  // A singleton, so anything set on it carries over to the next test unless SetUp resets it or
  // TearDown removes it.
  GLogicalMediator& hub = GLogicalMediator::Instance();
  TScript levelScript;
  RecordingVisuals visuals;
  gametest::TestTutorial* tutorial = nullptr;
  LayeredWnd wnd;
  OffsetCtrl ctrl;
  std::vector<std::string> fatal;
};

}  // namespace objtest
