/*
 * Builds a small game world in which plants, containers and beds can be driven and watched. SetUp
 * registers the classes, writes the Lua files, indexes them and reloads the game data, then
 * installs a stock-keeping planner and a recording scene manager in the hub. StartLevel adds a
 * level with its own types when a test needs one, while Plant makes a life-cycle object without
 * registering it in a level. Script hooks write to a Lua log read through Log, and the C++ doubles
 * report through Call, so a test can check both sides.
 */
#pragma once
// Tests of the life-cycle objects, containers and flowerbeds: the field-object fixture with a
// game data file (life-cycle types, seed points), a plant script that records its hooks, a
// level with statistics and object types of its own, a planner with a product stock and a
// seed selection, and a test expander.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "src/game/levelstats.h"
#include "src/level/flowerbed.h"
#include "src/level/lifecycleobject.h"
#include "src/level/objectcontainer.h"
#include "src/level/productstock.h"
#include "src/objects/objects_test_fixture.h"

namespace planttest {

using namespace objtest;

// SetUp writes this as game_datas.lua, and Reload reads it. The seed points are listed under the
// base type name, so a bed needs the base type "bed" to match them.
constexpr const char* kGameData = R"(
life_cycle_types = { grow = 1, bloom = 2, seed = 1, outward = 1, water = 1 }
seed_points = { bed = { {1, 2}, {3, 4}, {5, 6} } }
)";

// Each hook appends a short mark to the global log, so the order of calls can be compared as one
// string. A begin call with name grow, delay 5 and time 10 adds "B:grow,5,10;", and the end of the
// same state adds "E:grow;".
constexpr const char* kPlantScript = R"(
log = ''
function OnLifeCycleBegin(s) log = log .. 'B:' .. s.name .. ',' .. s.delay .. ',' .. s.time .. ';' end
function OnLifeCycleEnd(s) log = log .. 'E:' .. s.name .. ';' end
function OnLifeCycleLoad(s) log = log .. 'L:' .. s.name .. ';' end
function OnLifeCycleAfterLoad() log = log .. 'A;' end
function SetLifePaused(p) log = log .. 'P:' .. tostring(p) .. ';' end
)";

// The same without the after-load hook.
constexpr const char* kBarePlantScript = R"(
log = ''
function OnLifeCycleBegin(s) log = log .. 'B:' .. s.name .. ';' end
function OnLifeCycleLoad(s) log = log .. 'L:' .. s.name .. ';' end
)";

// The answer depends on x alone: 9 gives three zeros, and other values give 1, 2, 3. A test picks
// the case by where it puts the bed.
constexpr const char* kBedScript = R"(
function GetApproachPoint(x, y, n) if x == 9 then return 0, 0, 0 end return 1, 2, 3 end
)";

// Types the level makes at run time.
constexpr const char* kLevelTypes = R"(
Base_types = { object_types = {
  goopher_home = { class_name = 'GGoopherHome' },
  birdies = { class_name = 'TestExpander' },
  heapseed = { class_name = 'GHeapActionObject' },
  pot = { class_name = 'GLifeCycleObject', script_name = 'scripts/objects/plant.lua',
    life_cycle = { life_cycle_1 = { name = 'grow' }, life_cycle_2 = { name = 'bloom' } } },
}}
LevelData = { objects_data = {} }
)";

// Product calls go to a real GProductStock, so counts and limits behave as in the game, while
// cancelling and releasing are just reported by object name, as in "planner.Cancel rose_1".
class StockPlanner : public ClickPlanner {
 public:
  void AddProduct(const str& name, int delta, bool onlyExisting) override {
    stock.AddProduct(name, delta, onlyExisting);
  }
  int GetProductCount(const str& name) override { return stock.GetProductCount(name); }
  bool HasProduct(const str& name, int n) override { return stock.HasProduct(name, n); }
  void CancelPlans(GGameObject* o) override {
    Call("planner.Cancel " + o->GetName().ToStdString());
  }
  void ReleaseCommandsFor(GGameObject* o) override {
    Call("planner.Release " + o->GetName().ToStdString());
  }
  GSeedSelection* GetSeedSelection() override { return &seeds; }
  GProductStock stock;
  // Points at the stock above, which is declared first and so is destroyed after it.
  GSeedSelection seeds{&stock};
};

// A test sets detachResult to choose what DetachObject answers; the list argument is left
// untouched.
class RecordingScenes : public gametest::TestSceneManager {
 public:
  int DetachObject(GGameObject* o, std::vector<GLogicalSceneBase*>*) override {
    Call("scenes.Detach " + o->GetName().ToStdString());
    return detachResult;
  }
  int detachResult = 0;
};

// An expander standing on a container's line; its main product is its "main_expected".
class TestExpander : public GHeapActionObject {
 public:
  static GGameObject* Create() { return new TestExpander(); }
  int GetTypeId() const override { return GTypeId::GExpanderSource; }
  // Answers for the expander id as well as the ids of the base class, so code that asks for either
  // kind accepts it.
  bool IsKindOf(int id) const override {
    return id == GTypeId::GExpanderSource || GHeapActionObject::IsKindOf(id);
  }
  // Only the heap part is copied. The link is built anew around the copy, and free and sourcer
  // start from their defaults, so a clone is free even when its source was not.
  GGameObject* Clone() const override {
    auto* copy = new TestExpander();
    copy->CopyHeap(*this);
    return copy;
  }
  // Reports success even when the expected product is empty.
  bool GetMainProduct(str& out) override {
    out = mMainExpected;
    return true;
  }
  GObjectListener<GSimpleObject>* GetExpanderLink() override { return &mLink; }
  bool IsExpanderFree() override { return free; }
  void OnLineChildNotice(GSimpleObject* child) override {
    Call("expander.Notice " + mName.ToStdString() + " " + child->GetName().ToStdString());
  }
  str GetSourcerName() const override { return sourcer; }
  GObjectListener<GSimpleObject> mLink{this};
  bool free = true;
  str sourcer;
};

class PlantsTest : public ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    RegisterLifeCycleClasses();
    RegisterContainerClasses();
    RegisterFlowerbedClasses();
    // kLevelTypes names this class for "birdies", so the factory must know it before such an
    // object is made.
    GObjectFactory::Instance().RegisterObjectClass("TestExpander", &TestExpander::Create);
    Put("assets/scripts/levels/game_datas.lua", kGameData);
    Put("assets/scripts/objects/plant.lua", kPlantScript);
    Put("assets/scripts/objects/bare.lua", kBarePlantScript);
    Put("assets/scripts/objects/bed.lua", kBedScript);
    // The index is built after the files are put in place, and the game data is reloaded after
    // that; in another order the reload could miss the new text.
    BuildAssetIndex("assets", "");
    GObjectFactory::Instance().GetGameData()->Reload();
    // The hub owns the planner and the scene manager; the raw pointers kept here let tests reach
    // their recorded state.
    planner = new StockPlanner();
    hub.SetActionPlanner(std::unique_ptr<GActionPlannerBase>(planner));
    scenes = new RecordingScenes();
    hub.SetSceneManager(std::unique_ptr<GSceneManagerBase>(scenes));
  }
  void TearDown() override {
    // The recording scene manager goes before the base class takes down the rest.
    hub.SetSceneManager(nullptr);
    ObjectsTest::TearDown();
  }
  GLevel* StartLevel() {
    level = LoadLevel(1);
    if (!level) return nullptr;
    level->SetStats(std::make_unique<GLevelStats>(level));
    // The types are added once the level's script exists. They are available to objects made from
    // then on.
    level->GetScript().DoLuaString(kLevelTypes);
    // A fixed seed makes the level's random choices repeat from run to run.
    level->SeedRandom(7);
    // What the level's start reported of the main script is not of these tests.
    fatal.clear();
    return level;
  }
  GGameData* Data() { return GObjectFactory::Instance().GetGameData(); }

  // A plant of base type "rose" from Lua texts of its type, instance and saved tables.
  std::unique_ptr<GLifeCycleObject> Plant(const std::string& instance,
                                          const std::string& saved = "nil",
                                          const std::string& type =
                                              "{ script_name = 'scripts/objects/plant.lua',"
                                              " take_scenes = { 'bloom' },"
                                              " receive_scenes = { 'grow', 'seed', 'outward' } }",
                                          const char* name = "rose_1") {
    // The caller owns the plant. Load and Init get the same type table, and the base type is set
    // between them so that Init already sees it.
    auto plant = std::make_unique<GLifeCycleObject>();
    std::unique_ptr<TLuaTable> typeTable = Lua(type);
    EXPECT_TRUE(plant->Load("rose", typeTable.get()));
    plant->SetBaseType("rose");
    std::unique_ptr<TLuaTable> inst = Lua(instance);
    // The text "nil" stands for no saved table and gives Init a null pointer, as for a new object.
    std::unique_ptr<TLuaTable> save = saved == "nil" ? nullptr : Lua(saved);
    EXPECT_TRUE(plant->Init(name, inst.get(), nullptr, save.get(), typeTable.get()));
    return plant;
  }
  // A life_cycle instance table of (name, time) states.
  static std::string Cycle(const std::vector<std::pair<std::string, int>>& states) {
    // States are numbered from 1 in list order: (grow, 10) becomes "life_cycle_1 = { name =
    // 'grow', delay = 5, time = 10 },". Lua allows the comma after the last one, and an empty list
    // gives an empty life_cycle table.
    std::string text = "{ life_cycle = {";
    for (size_t i = 0; i < states.size(); ++i) {
      text += " life_cycle_" + std::to_string(i + 1) + " = { name = '" + states[i].first +
              "', delay = 5, time = " + std::to_string(states[i].second) + " },";
    }
    return text + " } }";
  }
  static std::string Log(GLifeCycleObject* o) {
    return o->GetScript()->GetGlobalString("log").ToStdString();
  }
  // Lets a test drop the marks left by Init and check just what follows.
  static void ClearLog(GLifeCycleObject* o) { o->GetScript()->DoLuaString("log = ''"); }

  GLevel* level = nullptr;
  StockPlanner* planner = nullptr;
  RecordingScenes* scenes = nullptr;
};

}  // namespace planttest
