#include "src/level/scenefunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "src/game/levelstats.h"
#include "src/level/cow.h"
#include "src/level/sourcemachines.h"
#include "src/level/lifecycleobject.h"
#include "src/level/logicalscene.h"
#include "src/level/orderviews.h"
#include "src/level/planner_test_fixture.h"
#include "src/objects/simpleobject.h"

using namespace plannertest;

namespace {

// Slot 0 takes any object so that the rules for a missing character can be shown; the other
// slots take any object as well.
constexpr const char* kScenes = R"(
local any = { is_kind_of = 'GGameObject' }
local stay = { { tasks = { 'work' } } }
scenes = {
  act = { class_name = 'GLogicalScene', objects = { any, any, any }, stages = stay },
  fetch = { class_name = 'GLogicalScene', objects = { { is_kind_of = 'GPersonage' }, any }, stages = stay },
  nested = { class_name = 'GLogicalScene', objects = { { is_kind_of = 'GPersonage' }, any, any }, stages = stay },
  hooked = { class_name = 'GLogicalScene', OnBegin = 'HookBegin', objects = { { is_kind_of = 'GPersonage' }, any },
    stages = stay },
}
function HookBegin() hook_r = CPP_PlaceAction(1, 'milk', 3) return 1 end
)";

// The first three names are the task name 'work', used by the scenes and object types here, with
// BeginTask, TaskTimer and EndTask added. Idle is the function named by the sac type's trigger.
// Rename a task or trigger and its function here has to follow.
constexpr const char* kScript = R"(
function workBeginTask(r) return 1 end
function workTaskTimer(t) return 1 end
function workEndTask(r) return 0 end
function Idle(n) return 1 end
)";

// The task entry has to carry the name 'work', because the stage list in kScenes asks for a task
// of that name.
constexpr const char* kWalkerType = R"({ class_name = 'GPersonage', script_name = 'scripts/objects/sf.lua',
  tasks = { work = { sub_type = 0, tick_count = 1000, delay = 1000 } } })";
constexpr const char* kTargetType = R"({ class_name = 'GSimpleObject', script_name = 'scripts/objects/sf.lua',
  approach_point = { { x = 0, y = 20 } }, tasks = { work = { sub_type = 0, tick_count = 1000, delay = 1000 } } })";
// main_expected is 'seed', so the tests count the sac's content under "seed", while the kind of
// flower, such as "rose", is the sac's main product.
constexpr const char* kSacType = R"({ class_name = 'GSeedSac', script_name = 'scripts/objects/sf.lua',
  main_expected = 'seed', take_scenes = { 'seed' }, approach_point = { { x = 0, y = 20 } },
  triggers = { delay = 100, { func_name = 'Idle' } } })";
constexpr const char* kPlantType = R"({ class_name = 'GLifeCycleObject', script_name = 'scripts/objects/sf.lua' })";
// The types the level makes at run time.
constexpr const char* kLevelTypes = R"(
Base_types = { object_types = {
  goopher_home = { class_name = 'GGoopherHome' },
  empty_pot = { class_name = 'GSimpleObject' },
  rose = { class_name = 'GSimpleObject' },
}}
)";

// A field object that records what reaches it; `kind` adds one class to its kind test.
class Target : public GSimpleObject {
 public:
  // Kind 0 stands for no extra class. Without the zero test a plain target would also answer yes
  // to an id of 0.
  bool IsKindOf(int id) const override { return (kind != 0 && id == kind) || GSimpleObject::IsKindOf(id); }
  // Accepting everything leaves the number of products held as the limit on how many a place call
  // can hand over.
  bool CanReceiveProduct(const str&, int) override { return true; }
  // This is the figure the take action adds up over the planned records, so tests set it per
  // object before the call.
  int GetActionAmount(const str&, int) override { return amount; }
  void OnProductReceived(GFieldObject*, const str& product) override { received.push_back(product.ToStdString()); }
  // The make action reaches an object through this query, so the log line "make <name> <product>"
  // is the proof that it ran.
  bool CanGiveProduct(const str& product) override {
    Call("make " + mName.ToStdString() + " " + product.ToStdString());
    return true;
  }
  void AttachHolder(GFieldObject* holder, bool forced) override {
    Call("holder " + mName.ToStdString() + " " + holder->GetName().ToStdString() + (forced ? " forced" : ""));
  }
  // Answers the full request as charged, so the log shows the number the caller chose and not one
  // cut down by a capacity.
  int ChargeUnits(int n) override {
    Call("charge " + mName.ToStdString() + " " + std::to_string(n));
    return n;
  }
  void OnStockChanged(const str& product, int delta) override {
    Call("stock " + mName.ToStdString() + " " + product.ToStdString() + " " + std::to_string(delta));
  }
  void OnSceneEnd(const str& name) override { Call("sceneEnd " + mName.ToStdString() + " " + name.ToStdString()); }
  // Two different answers let a test see that the state text arrived and that the object's result
  // came back to the script.
  int SetAnimState(const str& state) override { return state == "ok" ? 1 : 0; }
  // The output is written even when there is no main product; the result alone tells the two cases
  // apart. A fresh target has an empty main and so answers false.
  bool GetMainProduct(str& out) override {
    out = main;
    return !main.IsEmpty();
  }
  int kind = 0;
  int amount = 1;
  str main;
  std::vector<std::string> received;
};

// A life-cycle object in a state of the test's choosing that records its seed hints.
class Spot : public GLifeCycleObject {
 public:
  // The state text decides whether a spot counts as free for planting: the tests get hints on
  // spots in "seed" and none on one in "grow".
  str GetLifeStateName() const override { return state; }
  void ShowSeedHint(const str& seed) override { Call("hint " + mName.ToStdString() + " " + seed.ToStdString()); }
  void HideSeedHint() override { Call("unhint " + mName.ToStdString()); }
  str state = "seed";
};

// The completer is a plain function pointer and cannot capture a fixture, so the source it was
// given is kept in a global. TearDown clears it, otherwise the next test would start with a
// dangling pointer.
GGameObject* gCompleted = nullptr;
bool CompleteCarry(GGameObject* source) {
  gCompleted = source;
  return true;
}

// Holds a started level with a walking character and two recording targets, plus the one scene the
// calls act on. The object pointers are borrowed; the scene is the one thing the fixture itself
// owns.
class SceneFunctionsTest : public LevelPlannerTest {
 protected:
  // The classes are registered and the type tables set before the level starts and objects are
  // made from them. The log is cleared last, so whatever creation recorded does not show up in a
  // test's checks.
  void SetUp() override {
    LevelPlannerTest::SetUp();
    RegisterContainerClasses();
    RegisterFlowerbedClasses();
    // The completer is shared by the whole process. It is saved and emptied here so that a test
    // begins without one, and TearDown puts the saved value back.
    savedCompleter = GSceneFunctions::ExpanderCarryCompleter();
    GSceneFunctions::ExpanderCarryCompleter() = nullptr;
    walkerType = kWalkerType;
    sacType = kSacType;
    ASSERT_TRUE(StartLevel(kScenes, "scripts/objects/sf.lua", kScript));
    if (!level->GetLevelStats()) level->SetStats(std::make_unique<GLevelStats>(level));
    // Functions that make objects during a call look up types such as empty_pot and rose in the
    // level's script, so the table has to be there before the first call.
    level->GetScript().DoLuaString(kLevelTypes);
    auto orders = std::make_unique<gametest::TestOrders>();
    // The local variable hides the member of the same name, hence this->. The raw pointer is taken
    // before ownership moves to the level, because afterwards the local one is empty.
    this->orders = orders.get();
    level->SetOrdersManager(std::move(orders));
    walker = AddWalker("walker_1", "walker", TVec2(0, 0));
    target = AddTarget("target_1", "target", TVec2(100, 0));
    other = AddTarget("other_1", "other", TVec2(200, 0));
    Calls().clear();
  }
  void TearDown() override {
    GSceneFunctions::ExpanderCarryCompleter() = savedCompleter;
    gCompleted = nullptr;
    // The scene refers to objects of the level, so it is destroyed before the base class takes its
    // part down.
    scene.reset();
    LevelPlannerTest::TearDown();
  }

  Target* AddTarget(const char* name, const char* type, const TVec2& at, int kind = 0) {
    auto* t = new Target();
    // Set before the object is added, so class tests made while it joins the level already see the
    // extra class.
    t->kind = kind;
    return Add(t, type, name, kTargetType, at);
  }
  Spot* AddSpot(const char* name, const TVec2& at) { return Add(new Spot(), "plant", name, kPlantType, at); }
  // A flowerbed with one point; the flower (when given) stands on the point as its partner.
  GFlowerbed* AddBed(const char* type, GFlowerbedPoint** point, GSimpleObject* flower) {
    GFlowerbed* bed = AddFlowerbed("bed_1", type, 560, 280);
    auto* p = new GFlowerbedPoint();
    p->SetName("point_1");
    // The point is registered with the level first and then made a child of the bed and given its
    // cell; the flower joins the same bed further down.
    EXPECT_TRUE(level->RegisterObject(p));
    bed->AddChild(p);
    bed->PlaceChild(p, 1, 1, false);
    // The partner link is set in both directions, since the functions start from the flower while
    // the tests look from the point. The flower must also be a child of the bed for its container
    // to be found.
    if (flower) {
      p->SetPartner(flower);
      flower->SetPartner(p);
      bed->AddChild(flower);
    }
    *point = p;
    return bed;
  }

  // A scene (not started) of the definition with the objects bound in order, the current
  // scene of the calls that follow.
  GLogicalScene* Bind(std::vector<GGameObject*> objects, const char* name = "act") {
    // The new scene is made before the old one is deleted, and a pointer from an earlier Bind
    // dangles from here on. Tests that still need the scene therefore take the new return value.
    scene.reset(dynamic_cast<GLogicalScene*>(GObjectFactory::Instance().CreateScene(name, nullptr)));
    EXPECT_TRUE(scene);
    if (!scene) return nullptr;
    // A default action of taking milk; tests whose function reads the scene's product set another
    // one after binding.
    scene->SetAction(SceneAction{"milk", kActionTake});
    for (GGameObject* o : objects) {
      // A null entry is passed over without reserving a slot for it.
      if (o) {
        EXPECT_GE(scene->BindObject(o), 0);
      }
    }
    return scene.get();
  }
  // The Lua call's result (-1 when it gave none) with the scene current (none: no scene).
  double Run(const std::string& call, GLogicalScene* current) {
    // The scene is current just for the lifetime of this scope, as it would be during a hook, so
    // nothing stays current between two calls.
    GSceneManager::CurrentSceneScope scope(scenes, current);
    TScript* script = scenes->GetScenesScript();
    // The first assignment clears the result of the previous call in case this one raises an
    // error. A function that returns nothing gives nil, and "nil or -1" is -1; a returned 0 stays
    // 0, because 0 counts as true in Lua.
    script->DoLuaString(("r = -1; r = " + call + " or -1").c_str());
    return script->GetGlobalNumber("r");
  }
  // Uses the scene of the last Bind; before a Bind, or after the scene was reset, this is a call
  // without a scene.
  double Run(const std::string& call) { return Run(call, scene.get()); }
  bool Has(const std::string& call) const { return std::find(Calls().begin(), Calls().end(), call) != Calls().end(); }
  int Held(GFieldObject* o) const { return o->GetProductCount(); }
  // What a call with no effect leaves as it was.
  std::string Snapshot() {
    // Joins the countable state with slashes: products in three pairs of hands, level objects,
    // queued commands, products received, facing, enabled and closed. Equal texts before and after
    // a call mean that none of these moved. A missing scene reads as not closed.
    std::string s = std::to_string(Held(walker)) + "/" + std::to_string(Held(target)) + "/" +
                    std::to_string(Held(other)) + "/" + std::to_string(level->SimpleObjects().Size()) + "/" +
                    std::to_string(planner->GetCommandManager().CommandCount("walker_1")) + "/" +
                    std::to_string(target->received.size()) + "/" + std::to_string(walker->GetFacing()) + "/" +
                    std::to_string(target->IsEnabled()) + "/" + std::to_string(scene ? scene->IsClosed() : 0);
    // Appending the log makes a recorded call count as an effect even when no number changed.
    for (const std::string& c : Calls()) s += "|" + c;
    return s;
  }

  // Borrowed from the level, which owns the orders manager; tests write the wanted flower numbers
  // into it.
  gametest::TestOrders* orders = nullptr;
  GPersonage* walker = nullptr;
  Target* target = nullptr;
  Target* other = nullptr;
  std::unique_ptr<GLogicalScene> scene;
  GSceneFunctions::CarryCompleter savedCompleter = nullptr;
};

// The table fits sectors divided where one offset is three times the other. For (3,10), 10 is more
// than 3*3=9, so it is down; for (4,10), 10 is less than 12, so it is diagonal. (1,-3) lies
// exactly on such a border and gives 0, while (3,1), also on one, still counts as right.
TEST(SceneFunctionQuadrants, EightDirectionsClockwiseFromDownAndZeroOnTheBorders) {
  const struct {
    int dx, dy, quadrant;
  } cases[] = {
      {0, 10, 1},  {10, 10, 2}, {10, 0, 3},  {10, -10, 4}, {0, -10, 5}, {-10, -10, 6}, {-10, 0, 7}, {-10, 10, 8},
      {3, 10, 1},  {4, 10, 2},  {10, 4, 2},  {10, 3, 3},   {10, -3, 3}, {10, -4, 4},   {-3, -10, 5}, {-4, -10, 6},
      {-10, 3, 7}, {-10, 4, 8}, {3, 1, 3},   {-3, 1, 7},   {0, 0, 0},   {1, -3, 0},  {-1, -3, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GSceneFunctions::QuadrantOf(c.dx, c.dy), c.quadrant) << c.dx << "," << c.dy;
  }
  // Far offsets do not overflow.
  EXPECT_EQ(GSceneFunctions::QuadrantOf(0, 2000000000), 1);
  // Scaling such an offset in 32-bit int would pass 2147483647; even doubling it gives 4000000000.
  EXPECT_EQ(GSceneFunctions::QuadrantOf(2000000000, 0), 3);
}

// Every function but the sound: no scene, a missing object (slot 2 left free), an object of
// another class in the slot and slot 0 not a walking character each do nothing and answer 0.
TEST_F(SceneFunctionsTest, CommonRulesNoSceneMissingObjectWrongClassOrNoCharacterDoNothing) {
  // Both the character and the target start with a milk in hand, so a call that slipped past its
  // checks would have something to move and would change the snapshot. The cast selects the
  // overload that takes a scene.
  walker->PutProduct("milk", GActionParams(), static_cast<GLogicalScene*>(nullptr));
  target->PutProduct("milk", GActionParams(), nullptr);
  Target* sac = AddTarget("sac_1", "sac", TVec2(0, 50));
  sac->AddAction("seed", kActionReceive);
  Calls().clear();
  // slot: the slot the call addresses (-1: none); simple: it must be a simple object (the
  // character then is of the wrong class); character: it needs slot 0 to be the character.
  const struct {
    // A printf pattern: %d is replaced by the slot under test, so 'CPP_TakeFlower(%d, 1)' with
    // slot 1 becomes 'CPP_TakeFlower(1, 1)'.
    const char* call;
    int slot;
    bool simple;
    bool character;
  } cases[] = {
      {"CPP_SetAnimState(%d, 'ok')", 1, false, false},
      {"CPP_SetSimpleAnimState(%d, 'ok')", 1, false, false},
      {"CPP_PlacePotOnGround(%d)", 1, false, true},
      {"CPP_TakeFlower(%d, 1)", 1, true, true},
      {"CPP_TakeAction(%d, 'milk')", 1, true, true},
      {"CPP_MakeAction(%d, 'milk')", -1, false, true},
      {"CPP_SeedFlower(%d)", 1, true, true},
      {"CPP_PlaceAction(%d, 'milk', 1)", -1, false, true},
      {"CPP_ProductToStatistic(1)", -1, false, true},
      {"CPP_Unblock(%d)", 1, false, false},
      {"CPP_TakeUnit(1, %d)", 1, false, false},
      {"CPP_TakeSeed(%d, 1, 1)", 1, true, true},
      {"CPP_FindEmptySeedSac()", -1, false, true},
      {"CPP_CreatePersonageCommand(0, %d, 'target_1', 3, 'milk', 'fetch', 0)", 1, false, false},
      {"CPP_RechargeGround(%d, 1)", 1, true, false},
      {"CPP_TakeProductCow(%d, 'milk', 'fresh', 1)", 1, true, true},
      {"CPP_SayToClient(%d)", 1, true, false},
      {"CPP_PlaceCola(%d)", 1, true, false},
      {"CPP_TakeProductChurn(%d, 'butter', 'b')", 1, true, true},
      {"CPP_TakeProductDryer(%d, 'hay', 'h')", 1, true, true},
      {"CPP_TakeProductPackMachine(%d, 'box', 'x')", 1, true, true},
      {"CPP_PlaceFlowerOutward(%d)", 1, true, false},
      {"CPP_MoveExpander(%d)", 1, true, false},
      {"CPP_PersonageCarriesExpander(1)", -1, false, true},
      {"CPP_FindGoopherHome(%d)", 1, true, false},
      {"CPP_GoopherAction(%d, 'goopher')", -1, false, true},
      {"CPP_GetObjectApproachQuadrant(%d)", 1, false, true},
      {"CPP_ShowDirectedPersObjects(%d)", 1, false, true},
      {"CPP_podporka_PersTake('milk')", -1, false, true},
      {"CPP_podporka_PersPlace('milk')", -1, false, true},
  };
  // A working completer is installed so that a wrongly accepted carry would show in gCompleted.
  GSceneFunctions::ExpanderCarryCompleter() = &CompleteCarry;
  for (const auto& c : cases) {
    char call[160];
    // For patterns without %d the surplus argument is ignored, which the standard allows, so one
    // line serves the whole table.
    std::snprintf(call, sizeof call, c.call, c.slot);
    const std::string before = Snapshot();
    // No current scene.
    double r = Run(call, nullptr);
    // Functions that answer a number give 0 here, and those without a result give the -1 that Run
    // puts in for nil.
    EXPECT_TRUE(r == 0 || r == -1) << call << " -> " << r;
    EXPECT_EQ(Snapshot(), before) << "no scene: " << call;
    // The addressed slot left free.
    Bind({walker, target});
    // Taken anew after binding, so that the comparisons below start from the state with this
    // scene.
    const std::string bound = Snapshot();
    // Rows with slot -1 are left out, because a missing object alone does not stop them; placing,
    // for example, then puts the products down.
    if (c.slot >= 0) {
      std::snprintf(call, sizeof call, c.call, 2);
      r = Run(call);
      EXPECT_TRUE(r == 0 || r == -1) << call << " -> " << r;
      EXPECT_EQ(Snapshot(), bound) << "missing object: " << call;
    }
    // A plain simple object where the call needs another class (the character where it
    // needs a simple object).
    if (c.slot >= 0) {
      // Slot 0 holds the walking character, which is a real object but not a simple one, so the
      // class test and not a null check has to turn the call away.
      std::snprintf(call, sizeof call, c.call, c.simple ? 0 : 1);
      if (c.simple) {
        r = Run(call);
        EXPECT_TRUE(r == 0 || r == -1) << call << " -> " << r;
        EXPECT_EQ(Snapshot(), bound) << "not a simple object: " << call;
      }
    }
    // Slot 0 not a walking character.
    if (c.character) {
      // A simple object takes slot 0, which the scene definition allows because its slots accept
      // any object. The sac in slot 2 gives the seed functions something to find if they failed to
      // notice the missing character.
      Bind({other, target, sac});
      const std::string plain = Snapshot();
      // Rows without a slot address object 1 here, so the object is present and the missing
      // character is what stops the call.
      std::snprintf(call, sizeof call, c.call, c.slot < 0 ? 1 : c.slot);
      r = Run(call);
      EXPECT_TRUE(r == 0 || r == -1) << call << " -> " << r;
      EXPECT_EQ(Snapshot(), plain) << "no character: " << call;
    }
    // Dropped so that the next row again takes its first snapshot without a scene.
    scene.reset();
  }
  EXPECT_EQ(gCompleted, nullptr);
  // Class tests of the functions that need one class: a plain simple object is none of them.
  Bind({walker, target});
  // Slot 1 holds a target whose kind is 0, so it passes as a simple object and fails the narrower
  // class tests. The limit of 0 below admits both the answer 0 and the -1 of a function without a
  // result.
  for (const char* call : {"CPP_TakeSeed(1, 1, 1)", "CPP_RechargeGround(1, 1)", "CPP_TakeProductCow(1, 'milk', 't', 1)",
                           "CPP_SayToClient(1)", "CPP_PlaceCola(1)", "CPP_TakeProductChurn(1, 'butter', 'b')",
                           "CPP_TakeProductDryer(1, 'hay', 'h')", "CPP_TakeProductPackMachine(1, 'box', 'x')",
                           "CPP_MoveExpander(1)", "CPP_PersonageCarriesExpander(1)", "CPP_FindGoopherHome(1)"}) {
    const std::string before = Snapshot();
    EXPECT_LE(Run(call), 0) << call;
    EXPECT_EQ(Snapshot(), before) << call;
  }
  EXPECT_EQ(gCompleted, nullptr);
  // The functions that need no scene still work without one.
  Run("CPP_PlaySceneSound('ding')", nullptr);
  // The sound is heard without a scene; the two calls after it are made to show that they run
  // through in the same situation.
  EXPECT_TRUE(Has("sound ding")) << Snapshot();
  Run("CPP_StoreHouseFPChanged('rose')", nullptr);
  Run("CPP_CheckBlinkHS()", nullptr);
}

TEST_F(SceneFunctionsTest, AnimStatesUnblockAndTakeUnitActOnTheSlotObject) {
  Bind({walker, target, other});
  EXPECT_EQ(Run("CPP_SetAnimState(1, 'ok')"), 1);
  EXPECT_EQ(Run("CPP_SetAnimState(1, 'no')"), 0);
  target->SetDisabled(true, str());
  Run("CPP_Unblock(1)");
  EXPECT_TRUE(target->IsEnabled());
  // The first argument is the holder and the second the object that gets it: slot 2 is other_1 and
  // slot 1 is target_1, so target_1 records other_1 as its holder.
  Run("CPP_TakeUnit(2, 1)");
  EXPECT_TRUE(Has("holder target_1 other_1 forced"));
  // Missing arguments read as 0: object 0 is the character.
  Calls().clear();
  Run("CPP_TakeUnit(nil, 2)");
  EXPECT_TRUE(Has("holder other_1 walker_1 forced"));
}

TEST_F(SceneFunctionsTest, TakeActionTakesTheSumOfThePlannedAmountsAndNothingWithoutPlans) {
  GLogicalScene* s = Bind({walker, target, other});
  // The scene has no plan record yet, so the sum is 0 and the hands stay empty.
  Run("CPP_TakeAction(1, 'milk')");
  EXPECT_EQ(walker->GetHeldCount("milk"), 0);
  target->amount = 2;
  other->amount = 1;
  // Three records but two contributions: target_1 adds 2, other_1 adds 1, and the record with
  // object id 0 names no object and adds nothing, which makes 3.
  s->AddPlanRecord(ScenePlanRecord{target->GetObjectId(), kActionTake, "milk", false});
  s->AddPlanRecord(ScenePlanRecord{other->GetObjectId(), kActionTake, "milk", false});
  s->AddPlanRecord(ScenePlanRecord{0, kActionTake, "milk", false});
  Run("CPP_TakeAction(1, 'milk')");
  EXPECT_EQ(walker->GetHeldCount("milk"), 3);
  const std::vector<GActionParams>* items = walker->GetProductItems("milk");
  ASSERT_TRUE(items);
  // The items name the object in the addressed slot as their source, although part of the sum came
  // from another object's plan.
  EXPECT_EQ(items->front().source, str("target_1"));
  // The character took for the scene: it is closed for joining.
  EXPECT_TRUE(s->IsClosed());
}

TEST_F(SceneFunctionsTest, PlaceActionPlacesAtMostWhatIsHeldAndAnswersTheNumber) {
  // The answer is the smaller of the count and the number held, and the received column is a
  // running total. With 2 held, counts 0 and -2 move nothing and answer 0 and -2; count 1 leaves
  // one, count 5 then places that last one and answers 1, and count 3 finds empty hands.
  for (int k = 0; k < 2; ++k) walker->PutProduct("milk", GActionParams(), static_cast<GLogicalScene*>(nullptr));
  Bind({walker, target});
  const struct {
    int count;
    double result;
    size_t received;
  } cases[] = {{0, 0, 0}, {-2, -2, 0}, {1, 1, 1}, {5, 1, 2}, {3, 0, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(Run("CPP_PlaceAction(1, 'milk', " + std::to_string(c.count) + ")"), c.result) << c.count;
    EXPECT_EQ(target->received.size(), c.received) << c.count;
  }
  EXPECT_EQ(walker->GetHeldCount("milk"), 0);
  // Without a receiver the products are put down.
  walker->PutProduct("milk", GActionParams(), static_cast<GLogicalScene*>(nullptr));
  EXPECT_EQ(Run("CPP_PlaceAction(2, 'milk', 4)"), 1);
  EXPECT_EQ(walker->GetHeldCount("milk"), 0);
}

// The last two rows show that the base type has to match a listed name exactly: an unknown colour
// and a capital letter both answer 0.
TEST_F(SceneFunctionsTest, MakeAndGoopherActionsRunForAnyCharacterAndOnlyCatsAnswerOne) {
  const struct {
    const char* type;
    double result;
  } cases[] = {{"cat_black", 1}, {"cat_white", 1}, {"cat_3color", 1}, {"cat_red", 1}, {"cat_gray", 1},
               {"walker", 0},    {"cat_blue", 0},  {"Cat_black", 0}};
  int n = 0;
  for (const auto& c : cases) {
    std::string name = "char_" + std::to_string(n++);
    GPersonage* w = AddWalker(name.c_str(), c.type, TVec2(0, 0));
    Bind({w, target});
    Calls().clear();
    EXPECT_EQ(Run("CPP_GoopherAction(1, 'goopher')"), c.result) << c.type;
    // Checked for the rows answering 0 as well: the make action runs whatever the character's type
    // is, and the type affects just the answer.
    EXPECT_TRUE(Has("make target_1 goopher")) << c.type;
  }
  Calls().clear();
  Run("CPP_MakeAction(1, 'pie')");
  EXPECT_TRUE(Has("make target_1 pie"));
  // The make action runs without an object as well.
  EXPECT_EQ(Run("CPP_GoopherAction(2, 'goopher')"), 0);
}

TEST_F(SceneFunctionsTest, MachineAndCowProductsGoIntoTheHandsWithTheMachineItem) {
  const struct {
    int kind;
    const char* call;
    const char* product;
    const char* text;
  } cases[] = {
      {GTypeId::GChurn, "CPP_TakeProductChurn(1, 'butter', 'salted', 9)", "butter", "salted"},
      {GTypeId::GDryer, "CPP_TakeProductDryer(1, 'hay', 'dry')", "hay", "dry"},
      {GTypeId::GPackMachine, "CPP_TakeProductPackMachine(1, 'box', 'red')", "box", "red"},
      {GTypeId::GCow, "CPP_TakeProductCow(1, 'milk', 'fresh', 1)", "milk", "fresh"},
  };
  // The same character goes through all rows and keeps what it took. The products differ, so each
  // list still has one item, but the cow row has to stay last: the others expect no milk in hand
  // at the end.
  int n = 0;
  for (const auto& c : cases) {
    std::string name = "machine_" + std::to_string(n++);
    Target* machine = AddTarget(name.c_str(), "machine", TVec2(0, 40), c.kind);
    GLogicalScene* s = Bind({walker, machine});
    Run(c.call);
    const std::vector<GActionParams>* items = walker->GetProductItems(c.product);
    ASSERT_TRUE(items && items->size() == 1) << c.call;
    EXPECT_EQ(items->back().source, str(name.c_str()));
    EXPECT_EQ(items->back().text2, str());
    EXPECT_EQ(items->back().text3, str(c.text));
    EXPECT_EQ(items->back().value, 1);
    EXPECT_TRUE(s->IsClosed());
    // Another machine class takes nothing.
    Run(c.call[4] == 'T' && c.kind == GTypeId::GCow ? "CPP_TakeProductChurn(1, 'milk', 'x')"
                                                    : "CPP_TakeProductCow(1, 'milk', 'x', 1)");
    EXPECT_EQ(walker->GetHeldCount("milk"), c.kind == GTypeId::GCow ? 1 : 0) << c.call;
  }
}

TEST_F(SceneFunctionsTest, CommandsAreQueuedWithTheNamedObjectAndTheCowSendsOneForOtherCounts) {
  Target* cow = AddTarget("cow_1", "cow", TVec2(0, 40), GTypeId::GCow);
  Bind({walker, cow});
  // The command is for the character in slot 0, and 'fetch' is accepted because kScenes defines a
  // scene of that name.
  Run("CPP_CreatePersonageCommand(0, 1, 'target_1', 3, 'milk', 'fetch', 0)");
  EXPECT_EQ(planner->GetCommandManager().CommandCount("walker_1"), 1u);
  // A command for an action without a scene definition is not made.
  Run("CPP_CreatePersonageCommand(0, 1, 'target_1', 3, 'milk', 'no_scene', 0)");
  EXPECT_EQ(planner->GetCommandManager().CommandCount("walker_1"), 1u);
  // The cow with a count other than 1 queues the scene named by the text.
  Run("CPP_TakeProductCow(1, 'target_1', 'fetch', 2)");
  EXPECT_EQ(planner->GetCommandManager().CommandCount("walker_1"), 2u);
  EXPECT_EQ(walker->GetHeldCount("target_1"), 0);
}

TEST_F(SceneFunctionsTest, RechargeGroundChargesTheCompostsOrCowsGroundOrAThousand) {
  Target* heap = AddTarget("heap_1", "heap", TVec2(0, 40), GTypeId::GSourceUnitArray);
  Bind({walker, heap, other});
  // The second argument is the slot whose ground count is used. Slot 2 holds a plain target and
  // slot 5 does not exist, and both fall back to 1000.
  Run("CPP_RechargeGround(1, 2)");
  EXPECT_TRUE(Has("charge heap_1 1000"));
  Calls().clear();
  Run("CPP_RechargeGround(1, 5)");
  EXPECT_TRUE(Has("charge heap_1 1000"));
  // A compost or a cow as the second object gives its ground count.
  GCompost* compost = Add(new GCompost(), "compost", "compost_1",
                          "{ main_expected = 'ground', script_name = 'scripts/objects/sf.lua', source_count = 10,"
                          "  ground_count = 4 }",
                          TVec2(0, 80));
  GCow* cow = Add(new GCow(), "cow", "cow_1", "{ script_name = 'scripts/objects/sf.lua', ground_count = 7 }",
                  TVec2(0, 120));
  // Makes sure the counts were read from the definitions, so that a failure further down points to
  // the charging.
  ASSERT_EQ(compost->GetGroundCount(), 4);
  ASSERT_EQ(cow->GetGroundCount(), 7);
  // Both pointers are cast to the common base because a braced list needs a single element type.
  for (GGameObject* source : {static_cast<GGameObject*>(compost), static_cast<GGameObject*>(cow)}) {
    Bind({walker, heap, source});
    Calls().clear();
    Run("CPP_RechargeGround(1, 2)");
    EXPECT_TRUE(Has(source == compost ? "charge heap_1 4" : "charge heap_1 7")) << source->GetName().CStr();
  }
}

TEST_F(SceneFunctionsTest, TakeSeedWithTakeMovesTheSeedIntoTheHandsAndShowsHintsOnlyWhenThereAreEnoughSpots) {
  GSeedSac* sac = AddSac("sac_1", "rose", TVec2(0, 40));
  Spot* a = AddSpot("spot_a", TVec2(10, 10));
  Spot* b = AddSpot("spot_b", TVec2(20, 10));
  AddSpot("spot_c", TVec2(30, 10))->state = "grow";
  (void)a;
  (void)b;
  // Two roses are wanted, and two spots are free since spot_c is growing, so the number just
  // suffices and hints appear.
  orders->needs["rose"] = 2;
  ASSERT_EQ(sac->GetHeldCount("seed"), 1);
  Bind({walker, sac});
  Calls().clear();
  Run("CPP_TakeSeed(1, 1, 1)");
  EXPECT_EQ(sac->GetHeldCount("seed"), 0);
  EXPECT_EQ(walker->GetHeldCount("seed"), 1);
  const std::vector<GActionParams>* items = walker->GetProductItems("seed");
  ASSERT_TRUE(items);
  EXPECT_EQ(items->back().source, str("sac_1"));
  EXPECT_EQ(planner->GetSeedSelection()->GetActiveSeed("seed"), str("rose"));
  EXPECT_TRUE(Has("tutorial.Action walker_1 take_seed_rose"));
  EXPECT_TRUE(Has("hint spot_a rose"));
  EXPECT_TRUE(Has("hint spot_b rose"));
  EXPECT_FALSE(Has("hint spot_c rose"));
  // Taking a seed leaves the tracked kind name empty; it is putting the seed back that sets it.
  EXPECT_EQ(level->GetSeedKindName("seed"), str());

  // More flowers needed than free spots: no hint at all.
  GSeedSac* second = AddSac("sac_2", "tulip", TVec2(0, 80));
  orders->needs["tulip"] = 3;
  Bind({walker, second});
  Calls().clear();
  Run("CPP_TakeSeed(1, 1, 1)");
  // Two, because the rose seed from the first part is still in the hands.
  EXPECT_EQ(walker->GetHeldCount("seed"), 2);
  // Searching backwards from position 0 finds the text at the very start or not at all, so "unhint
  // spot_a" is not mistaken for a hint.
  for (const std::string& c : Calls()) EXPECT_NE(c.rfind("hint ", 0), 0u) << c;
}

TEST_F(SceneFunctionsTest, TakeSeedWithoutTakePutsEverySeedBackAndClearsTheSelection) {
  GSeedSac* sac = AddSac("sac_1", "rose", TVec2(0, 40));
  AddSpot("spot_a", TVec2(10, 10));
  GSeedSelection* seeds = planner->GetSeedSelection();
  Bind({walker, sac});
  Run("CPP_TakeSeed(1, 1, 1)");
  // A second seed without a source, to show that the call empties the hands and does not stop
  // after one.
  walker->PutProduct("seed", GActionParams(), static_cast<GLogicalScene*>(nullptr));
  ASSERT_EQ(walker->GetHeldCount("seed"), 2);
  ASSERT_TRUE(seeds->Reserve("seed", walker));
  Calls().clear();
  Run("CPP_TakeSeed(1, 0, 1)");
  EXPECT_EQ(walker->GetHeldCount("seed"), 0);
  // Two seeds left the hands, yet the sac ends with one, and it is still a rose sac.
  EXPECT_EQ(sac->GetHeldCount("seed"), 1);
  str main;
  sac->GetMainProduct(main);
  EXPECT_EQ(main, str("rose"));
  EXPECT_EQ(seeds->GetActiveSeed("seed"), str());
  EXPECT_EQ(seeds->FindReservedBy(walker), nullptr);
  EXPECT_TRUE(Has("tutorial.Action walker_1 drop_seed"));
  EXPECT_TRUE(Has("unhint spot_a"));
  // The last tracked seed object names the kind.
  EXPECT_EQ(level->GetSeedKindName("seed"), str("sac_1"));

  // Nothing in hand: no "drop_seed"; a count of 0 keeps the reservation.
  ASSERT_TRUE(seeds->Reserve("seed", walker));
  Calls().clear();
  Run("CPP_TakeSeed(1, 0, 0)");
  EXPECT_FALSE(Has("tutorial.Action walker_1 drop_seed"));
  EXPECT_NE(seeds->FindReservedBy(walker), nullptr);
}

TEST_F(SceneFunctionsTest, FindEmptySeedSacBindsTheSacTheSeedsCameFrom) {
  GSeedSac* sac = AddSac("sac_1", "rose", TVec2(0, 40));
  Bind({walker, sac});
  Run("CPP_TakeSeed(1, 1, 1)");
  // This scene definition has a free second slot, and the sac is deliberately not bound; the
  // function has to find it through the source kept in the seed item.
  GLogicalScene* s = Bind({walker}, "fetch");
  EXPECT_EQ(s->GetObject(1), nullptr);
  Run("CPP_FindEmptySeedSac()");
  EXPECT_EQ(s->GetObject(1), sac);
  // Without seeds in hand nothing is bound.
  while (walker->GetHeldCount("seed") > 0) walker->GiveProduct(nullptr, "seed", static_cast<GLogicalScene*>(nullptr));
  s = Bind({walker}, "fetch");
  Run("CPP_FindEmptySeedSac()");
  EXPECT_EQ(s->GetObject(1), nullptr);
}

TEST_F(SceneFunctionsTest, TakeFlowerDeletesAPickedFlowerAndHarvestsItKeepsAFlowerTakenOutOfItsPlace) {
  GLevelStats* stats = level->GetLevelStats();
  ASSERT_TRUE(stats);
  Target* flower = AddTarget("rose_1", "rose", TVec2(0, 40));
  GLogicalScene* s = Bind({walker, flower});
  // The held product is called "product" while the flower is a rose; the item's text carries the
  // type, which is what the statistics are kept under.
  s->SetAction(SceneAction{"product", kActionTake});
  // Counted with the rose present. Picking it gives one less, adding the tulip below brings the
  // number back, and it must stay there because the tulip is kept.
  const size_t before = level->SimpleObjects().Size();
  Run("CPP_TakeFlower(1, 1)");
  EXPECT_EQ(s->GetObject(1), nullptr);
  EXPECT_EQ(level->SimpleObjects().Size(), before - 1);
  const std::vector<GActionParams>* items = walker->GetProductItems("product");
  ASSERT_TRUE(items && items->size() == 1);
  EXPECT_EQ(items->back().text3, str("rose"));
  int stock = 0, collected = 0, sold = 0;
  ASSERT_TRUE(stats->GetProductStats("rose", &stock, &collected, &sold));
  EXPECT_EQ(stock, 1);
  EXPECT_EQ(collected, 1);
  // Sold from the hands: the statistics count it.
  Bind({walker});
  Run("CPP_ProductToStatistic(1)");
  ASSERT_TRUE(stats->GetProductStats("rose", &stock, &collected, &sold));
  EXPECT_EQ(sold, 1);

  // Taken out of its place (mode 2): hidden and kept.
  Target* kept = AddTarget("tulip_1", "tulip", TVec2(0, 60));
  s = Bind({walker, kept});
  s->SetAction(SceneAction{"flower", kActionTake});
  Run("CPP_TakeFlower(1, 2)");
  EXPECT_EQ(s->GetObject(1), kept);
  EXPECT_EQ(level->SimpleObjects().Size(), before);
  EXPECT_EQ(walker->GetHeldCount("flower"), 1);
  // No entry for the tulip exists, since moving a flower away is not a harvest.
  EXPECT_FALSE(stats->GetProductStats("tulip", &stock, &collected, &sold));

  // It comes out again where the outward place stands.
  Target* outward = AddTarget("outward_1", "outward", TVec2(300, 300));
  // The hidden flower is reached through the partner link of the outward place, not through a slot
  // of its own.
  outward->SetPartner(kept);
  s = Bind({walker, outward});
  Calls().clear();
  Run("CPP_PlaceFlowerOutward(1)");
  EXPECT_EQ(kept->GetPosition().x, 300);
  EXPECT_EQ(kept->GetPosition().y, 300);
  // The flower is not bound in this scene, yet it is told that the scene named act has ended.
  EXPECT_TRUE(Has("sceneEnd tulip_1 act"));
}

TEST_F(SceneFunctionsTest, ExpanderCarriesGoIntoTheHandsAndMoveExpanderCompletesThePendingCarry) {
  Target* source = AddTarget("birdies_1", "birdies", TVec2(0, 40), GTypeId::GExpanderSource);
  Bind({walker, source});
  Run("CPP_MoveExpander(1)");  // no completer yet: nothing
  GSceneFunctions::ExpanderCarryCompleter() = &CompleteCarry;
  Run("CPP_MoveExpander(1)");
  EXPECT_EQ(gCompleted, source);
  // The source is carried as a product named after its base type, so birdies_1 shows up as
  // "birdies"; flag 0 takes it out again.
  Run("CPP_PersonageCarriesExpander(1)");
  EXPECT_EQ(walker->GetHeldCount("birdies"), 1);
  Run("CPP_PersonageCarriesExpander(0)");
  EXPECT_EQ(walker->GetHeldCount("birdies"), 0);
}

TEST_F(SceneFunctionsTest, HandsPotsQuadrantsAndTheStorehouse) {
  Bind({walker, target});
  Run("CPP_podporka_PersTake('pot')");
  Run("CPP_podporka_PersTake('pot')");
  EXPECT_EQ(walker->GetHeldCount("pot"), 2);
  Run("CPP_podporka_PersPlace('pot')");
  EXPECT_EQ(walker->GetHeldCount("pot"), 1);
  // Before any route the offset is zero.
  EXPECT_EQ(Run("CPP_GetObjectApproachQuadrant(1)"), 0);
  Run("CPP_ShowDirectedPersObjects(1)");
  EXPECT_EQ(walker->GetFacing(), 2);
  // A pot put on a point that is not on a container: the tutorial still hears of it.
  target->main = "pot";
  Calls().clear();
  Run("CPP_PlacePotOnGround(1)");
  EXPECT_TRUE(Has("tutorial.Action - place_pot_on_ground"));
  AddTarget("storehouse_1", "storehouse", TVec2(0, 90), GTypeId::GStoreHouse);
  Calls().clear();
  // The storehouse is found in the level itself, so this works without a scene. The change is
  // reported as 0: a notice to refresh, not a movement of stock.
  Run("CPP_StoreHouseFPChanged('rose')", nullptr);
  EXPECT_TRUE(Has("stock storehouse_1 rose 0"));
}

TEST_F(SceneFunctionsTest, AFlowerTakenWithoutKeepingLeavesTheFlowerbedsMainTypeOnItsPoint) {
  Target* flower = AddTarget("rose_1", "rose", TVec2(0, 40));
  GFlowerbedPoint* point = nullptr;
  // The bed's main_type names what replaces a removed flower; it must also be among the run-time
  // types, because a new object is made from it.
  AddBed("{ is_flowerbed = 1, main_type = 'empty_pot' }", &point, flower);
  GLogicalScene* s = Bind({walker, flower});
  s->SetAction(SceneAction{"rose", kActionTake});
  Run("CPP_TakeFlower(1, 0)");
  EXPECT_EQ(s->GetObject(1), nullptr);
  GGameObject* made = point->GetPartner();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->GetBaseType(), str("empty_pot"));
  // The replacement is linked both ways like the flower before it, so later actions can get from
  // either one to the other.
  EXPECT_EQ(made->GetPartner(), point);
  EXPECT_EQ(walker->GetHeldCount("rose"), 1);
  // Nothing was harvested: only a picked flower joins the products.
  EXPECT_FALSE(level->GetLevelStats()->GetProductStats("rose", nullptr, nullptr, nullptr));
}

TEST_F(SceneFunctionsTest, FindGoopherHomeBindsTheHomeOfTheObjectsFlowerbed) {
  Target* flower = AddTarget("rose_1", "rose", TVec2(0, 40));
  GFlowerbedPoint* point = nullptr;
  GFlowerbed* bed = AddBed("{ is_flowerbed = 1 }", &point, flower);
  // This definition has a third slot, which stays free for the home that the function binds.
  GLogicalScene* s = Bind({walker, flower}, "nested");
  EXPECT_EQ(Run("CPP_FindGoopherHome(1)"), 0);
  EXPECT_EQ(s->GetObject(2), nullptr);
  bed->AddGoopher();
  ASSERT_TRUE(bed->GetGoopherHome());
  EXPECT_EQ(Run("CPP_FindGoopherHome(1)"), 1);
  EXPECT_EQ(s->GetObject(2), bed->GetGoopherHome());
  // An object on no container has none.
  EXPECT_EQ(Run("CPP_FindGoopherHome(0)"), 0);
}

TEST_F(SceneFunctionsTest, APlantPlacedOutwardIsShownResumedAndUnblocked) {
  Spot* plant = AddSpot("rose_1", TVec2(0, 40));
  // The plant is put into the state of one being carried: life cycle blocked, something attached,
  // and hidden. The call has to undo this as well as move it.
  plant->SetLifeCycleBlocked(true);
  plant->SetAttachedObject(new Target());
  plant->SetVisible(false);
  Target* outward = AddTarget("outward_1", "outward", TVec2(250, 120));
  outward->SetPartner(plant);
  Bind({walker, outward});
  Run("CPP_PlaceFlowerOutward(1)");
  EXPECT_FALSE(plant->IsBlocked());
  EXPECT_EQ(plant->GetAttachedObject(), nullptr);
  EXPECT_EQ(plant->GetPosition().x, 250);
  EXPECT_EQ(plant->GetPosition().y, 120);
  // Without a partner nothing happens.
  outward->SetPartner(nullptr);
  Run("CPP_PlaceFlowerOutward(1)");
}

TEST_F(SceneFunctionsTest, SeedFlowerPlantsTheActiveSeedOnThePlaceAndTheSpotGoes) {
  Target* spot = AddTarget("pot_1", "pot", TVec2(0, 40));
  GFlowerbedPoint* point = nullptr;
  AddBed("{ is_flowerbed = 1 }", &point, spot);
  GLogicalScene* s = Bind({walker, spot});
  s->SetAction(SceneAction{"seed", kActionReceive});
  // No seed reserved by the character: nothing is planted.
  Run("CPP_SeedFlower(1)");
  EXPECT_EQ(s->GetObject(1), spot);
  GSeedSelection* seeds = planner->GetSeedSelection();
  ASSERT_TRUE(seeds->Reserve("seed", walker));
  // The active seed supplies the type of the new flower, and the reservation shows that this
  // character holds the right to plant it.
  seeds->SetActiveSeed("seed", true, "rose");
  const size_t before = level->SimpleObjects().Size();
  Run("CPP_SeedFlower(1)");
  EXPECT_EQ(s->GetObject(1), nullptr);
  GGameObject* flower = point->GetPartner();
  ASSERT_TRUE(flower);
  // The new flower took over the spot's point, so it is reached through the point's partner link.
  EXPECT_EQ(flower->GetBaseType(), str("rose"));
  // The spot left the level, the flower joined it.
  EXPECT_EQ(level->SimpleObjects().Size(), before);
  GGameObject* found = nullptr;
  EXPECT_FALSE(level->FindObject("pot_1", &found));
}

TEST_F(SceneFunctionsTest, AScenesOwnHookCallsTheFunctionsOnItsObjects) {
  for (int k = 0; k < 2; ++k) walker->PutProduct("milk", GActionParams(), static_cast<GLogicalScene*>(nullptr));
  std::vector<GGameObject*> objects = {target};
  // The manager starts this scene itself, which runs HookBegin; the character comes first and the
  // passed target fills slot 1, the one the hook addresses.
  GLogicalScene* running = scenes->RunScene("hooked", SceneAction{"milk", kActionReceive}, walker, &objects);
  ASSERT_TRUE(running);
  // The hook asks for 3 and two are held, so 2 are placed and answered.
  EXPECT_EQ(scenes->GetScenesScript()->GetGlobalNumber("hook_r"), 2);
  EXPECT_EQ(target->received, (std::vector<std::string>{"milk", "milk"}));
  EXPECT_TRUE(running->IsClosed());
  // Between hooks no scene is current.
  EXPECT_EQ(Run("CPP_PlaceAction(1, 'milk', 1)", scenes->GetCurrentScene()), 0);
}

TEST_F(SceneFunctionsTest, SayToClientEndsThePhonesCallBack) {
  GOrdersPhone* phone = Add(new GOrdersPhone(), "phone", "phone_1", kTargetType, TVec2(0, 40));
  // The phone has to be calling beforehand, otherwise the checks after the call would hold without
  // it doing anything.
  phone->CallClient(3);
  ASSERT_TRUE(phone->IsCalling());
  Bind({walker, phone});
  Run("CPP_SayToClient(1)");
  EXPECT_FALSE(phone->IsCalling());
  EXPECT_FALSE(phone->IsBusy());
}

}  // namespace
