/*
 * Runs logical scenes and queued personage commands against small Lua definitions, with test
 * objects, a planner and a clock that the tests control. Each fixture test loads the script
 * through a real scene manager, starts scenes by name and moves time on in single milliseconds, so
 * tasks, hooks and stage changes happen at known moments. Results are read from three places: the
 * Lua global "log" that the hooks append to, the list of calls made on the test objects, and the
 * state of the objects and the manager. The Lua callbacks reach the manager through globals, which
 * SetUp and TearDown must keep in step with the hub. The command tests reuse the same setup and
 * add a command queue of their own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "lua/lua.h"
#include "src/game/objecttimer.h"
#include "src/level/logicalscene.h"
#include "src/level/objecttask.h"
#include "src/level/personagecommand.h"
#include "src/level/scenemanager.h"
#include "src/objects/objects_test_fixture.h"
#include "src/objects/simpleobject.h"

using namespace objtest;

namespace {

// Scene definitions with the hooks they name. A hook logs its tag with the name of the current
// scene, so the log shows both the order of calls and which scene was current. Tests change
// create_answer and begin_answer to steer what TmCreate and TmBegin return. Slots and stages count
// from 0: must_free = { 1 } means the second object, the cow, and the first stage logs "sb0".
constexpr const char* kScenes = R"(
log = ''
function L(s) log = log .. s .. ' ' end
function Here() local n = CurrentSceneName() return n end
create_answer = 1
begin_answer = 1
function TmCreate() L('create:' .. Here()) return create_answer end
function TmBegin() L('begin:' .. Here()) return begin_answer end
function TmEnd() L('end:' .. Here()) return 0 end
function StBegin(i) L('sb' .. i .. ':' .. Here()) return 1 end
function StEnd(i) L('se' .. i) return 1 end
function NestCreate() L('ncreate:' .. Here()) StartNested() L('after:' .. Here()) return 1 end
function AbortHook() L('abort') AbortAll() return 1 end
function NilHook() return nil end
function TextHook() return 'yes' end

scenes = {
  take_milk = { class_name = 'GLogicalScene', OnCreate = 'TmCreate', OnBegin = 'TmBegin', OnEnd = 'TmEnd',
    objects = { { base_type = 'walker' }, { base_type = 'cow' } },
    stages = {
      { OnBegin = 'StBegin', OnEnd = 'StEnd', tasks = { { 'walk', 1 } } },
      { OnBegin = 'StBegin', OnEnd = 'StEnd', tasks = { 'work', 'milk' }, must_free = { 1 } },
    } },
  walk_to = { class_name = 'GPersonageLogicalScene', objects = { { base_type = 'walker' }, { name = 'cow_1' } },
    stages = { { tasks = { { 'walk', 1 }, 'milk' } } } },
  unlocked = { class_name = 'GNoScoreLogicalScene', objects = { { base_type = 'walker' }, { base_type = 'cow', use_as = 1 } },
    stages = { { tasks = { 'work' } } } },
  take = { class_name = 'GLogicalScene', objects = { { base_type = 'walker' }, { base_type = 'cow' } },
    stages = { { tasks = { 'work' } } } },
  idle_stage = { class_name = 'GLogicalScene', OnEnd = 'TmEnd', objects = { { base_type = 'walker' } },
    stages = { { tasks = { 'nothing' } }, { } } },
  nested_outer = { class_name = 'GLogicalScene', OnCreate = 'NestCreate', OnBegin = 'TmBegin', OnEnd = 'TmEnd',
    objects = { { base_type = 'walker' } }, stages = { { tasks = { 'work' } } } },
  nested = { class_name = 'GLogicalScene', OnCreate = 'TmCreate', OnEnd = 'TmEnd',
    objects = { { base_type = 'cow' } }, stages = { { tasks = { 'milk' } } } },
  self_abort = { class_name = 'GLogicalScene', OnBegin = 'AbortHook', OnEnd = 'TmEnd',
    objects = { { base_type = 'walker' } }, stages = { { tasks = { 'work' } } } },
  nil_create = { class_name = 'GLogicalScene', OnCreate = 'NilHook', OnEnd = 'TmEnd',
    objects = { { base_type = 'walker' } }, stages = { { tasks = { 'work' } } } },
  text_begin = { class_name = 'GLogicalScene', OnBegin = 'TextHook', OnEnd = 'TmEnd',
    objects = { { base_type = 'walker' } }, stages = { { tasks = { 'work' } } } },
  zero_begin = { class_name = 'GLogicalScene', OnBegin = 'TmBegin', OnEnd = 'TmEnd',
    objects = { { base_type = 'walker' } }, stages = { { tasks = { 'work' } } } },
  missing_hook = { class_name = 'GLogicalScene', OnCreate = 'NoSuchHook', OnEnd = 'TmEnd',
    objects = { { base_type = 'walker' } }, stages = { { tasks = { 'work' } } } },
  empty_stages = { class_name = 'GLogicalScene', OnEnd = 'TmEnd', objects = { { base_type = 'walker' } }, stages = { } },
  no_objects = { class_name = 'GLogicalScene', stages = { } },
  no_stages = { class_name = 'GLogicalScene', objects = { } },
  bad_class = { class_name = 'GNoSuchScene', objects = { }, stages = { } },
  parsing = { class_name = 'GCarryExpander', OnCreate = 'C', OnBegin = 'B', OnEnd = 'E',
    objects = { { use_as = 1 }, { base_type = '', name = 'cow_1' }, { base_type = 'walker', name = 'x', use_as = 2.9 },
                'skip', { group = 'ground' }, { is_kind_of = 'GSimpleObject' } },
    stages = { { OnBegin = 'SB', tasks = { 'walk', { 'go', 2 }, '', 5, { } }, must_free = { 1, 'x', 2.7 } }, 'skip', { } } },
  GSeedSac = { class_name = 'GLogicalScene', objects = { { base_type = 'walker' }, { base_type = 'sac' } },
    stages = { { tasks = { 'work' } } } },
  GSeedSac_place = { class_name = 'GLogicalScene', objects = { { base_type = 'walker' }, { base_type = 'sac' } },
    stages = { { tasks = { 'work' } } } },
  GSeedSac_change = { class_name = 'GLogicalScene', objects = { { base_type = 'walker' }, { base_type = 'sac' } },
    stages = { { tasks = { 'work' } } } },
  not_a_table = 5,
}
)";

// walkEndTask calls the global OnWalkEnd only when one exists, so a test can hook into the end of
// a walk, an interrupted one included, by registering that name.
constexpr const char* kWalkerScript = R"(
function walkBeginTask(q, d) return 120 end
function walkTaskTimer(q, d) return 1 end
function walkEndTask(q, d) if OnWalkEnd then OnWalkEnd() end return 0 end
function workBeginTask(r) return 1 end
function workTaskTimer(t) return 1 end
function workEndTask(r) return 0 end
)";
// The cow has a script of its own because the task callbacks are looked up by task name in the
// script of the object that runs the task.
constexpr const char* kCowScript = R"(
function milkBeginTask(r) return 1 end
function milkTaskTimer(t) return 1 end
function milkEndTask(r) return 0 end
)";

// The work task lasts 2 ticks of 100 ms, 200 ms in all, which is shorter than the cow's milk task.
// Tests that expect the walker to finish first depend on this.
constexpr const char* kWalkerType = R"({ class_name = 'GSimpleObject', script_name = 'scripts/objects/sw.lua',
  tasks = { walk = { sub_type = 1, delay = 50 }, work = { sub_type = 0, tick_count = 2, delay = 100 } } })";
// The approach point is an offset from the cow: with the cow at (100, 0) the walker is sent to
// (100, 20). The milk task lasts 3 ticks of 100 ms, 300 ms in all.
constexpr const char* kCowType = R"({ class_name = 'GSimpleObject', script_name = 'scripts/objects/cow.lua',
  approach_point = { { x = 0, y = 20 } }, take_scenes = { 'milk' },
  tasks = { milk = { sub_type = 0, tick_count = 3, delay = 100 } } })";

// Time in milliseconds as the game sees it. It moves only in Advance, so no test depends on real
// time.
unsigned gNow = 0;
unsigned FakeNow() { return gNow; }
// Plain Lua callbacks carry no object pointer, so they find the manager here. The hub owns it;
// this pointer is set in SetUp and nulled in TearDown.
GSceneManager* gManager = nullptr;
std::vector<GGameObject*> gNestedObjects;

// Answers "-" between hooks, so a hook that runs without a current scene shows up in the log
// instead of failing. The returned 1 is the number of results left on the Lua stack.
int LuaCurrentSceneName(lua_State* L) {
  GLogicalScene* scene = gManager ? gManager->GetCurrentScene() : nullptr;
  lua_pushstring(L, scene ? scene->GetName().CStr() : "-");
  return 1;
}
// Starts a scene from inside another scene's hook. There is no first object, so the slot has to be
// filled from gNestedObjects.
int LuaStartNested(lua_State*) {
  gManager->RunScene("nested", SceneAction{"milk", 2}, nullptr, &gNestedObjects);
  return 0;
}
// A null object means every scene, including the one whose hook is making this call.
int LuaAbortAll(lua_State*) {
  gManager->AbortScenes(nullptr);
  return 0;
}
// Must point to a live object while the hook can run: null would make AbortScenes break off every
// scene.
GGameObject* gAbortTarget = nullptr;
// Starts at -1 so that a hook that never ran differs from one that ran and aborted nothing.
int gNestedAborts = -1;
int LuaAbortTarget(lua_State*) {
  gNestedAborts = gManager->AbortScenes(gAbortTarget);
  return 0;
}

// A character as the scenes see it: it answers the personage checks, takes any product and records
// what is asked of it. Handing over or using up a product always succeeds and leaves only a line
// in the call list.
class SceneWalker : public GSimpleObject {
 public:
  int GetTypeId() const override { return GTypeId::GPersonage; }
  bool IsKindOf(int id) const override { return id == GTypeId::GPersonage || GSimpleObject::IsKindOf(id); }
  bool IsPersonage() const override { return true; }
  bool CanReceiveProduct(const str&, int) override { return true; }
  // Hands out the walker's own vector, so the route written for a walk can be read by the test
  // afterwards.
  std::vector<TVec2>* GetRouteList() override { return &route; }
  void SetAwayObjectName(const str& name) override { away = name.ToStdString(); }
  void OnSceneEnd(const str& name) override { Call("sceneEnd " + mName.ToStdString() + " " + name.ToStdString()); }
  bool ConsumeProduct(const str& product) override {
    Call("consume " + mName.ToStdString() + " " + product.ToStdString());
    return true;
  }
  bool GiveProduct(GFieldObject*, const str& product, GGameObject*) override {
    Call("give " + mName.ToStdString() + " " + product.ToStdString());
    return true;
  }
  std::vector<TVec2> route;
  std::string away;
};

// An object that scenes act on. It records being let go of, and its amount decides how many units
// an action on it counts for.
class SceneTarget : public GSimpleObject {
 public:
  void OnSceneEnd(const str& name) override { Call("sceneEnd " + mName.ToStdString() + " " + name.ToStdString()); }
  void DetachHolder(GFieldObject* holder) override {
    Call("detachHolder " + mName.ToStdString() + " " + holder->GetName().ToStdString());
  }
  int GetActionAmount(const str&, int) override { return amount; }
  int amount = 1;
};

// Differs from the plain target only in its type id, which is what the renaming of seed sac scenes
// depends on.
class SceneSac : public SceneTarget {
 public:
  int GetTypeId() const override { return GTypeId::GSeedSac; }
};

// Records the planner calls and gives a preset answer to the seed change question.
class ScenePlanner : public gametest::TestPlanner {
 public:
  bool IsSeedChange(GGameObject* character, GGameObject* sac, const str& product, int kind) override {
    Call("planner.IsSeedChange " + character->GetName().ToStdString() + " " + sac->GetName().ToStdString() + " " +
         product.ToStdString() + " " + std::to_string(kind));
    return change;
  }
  bool change = false;
  void CreatePersonageCommand(GGameObject* o, GLogicalSceneBase* s) override {
    // The " scene" suffix tells a call made as a scene releases its character from one made later
    // for a freed character, where no scene is passed.
    Call("planner.Command " + o->GetName().ToStdString() + (s ? " scene" : ""));
  }
  void CompleteCommandFor(GGameObject* o, GLogicalSceneBase*) override {
    Call("planner.Complete " + o->GetName().ToStdString());
  }
};

class SceneTest : public ObjectsTest {
 protected:
  // The order matters. Classes are registered and the script files stored before LoadScenes, which
  // builds the prototypes from them. The native Lua functions are added after it, because the
  // script state exists only then; that is early enough, as the hooks first call them when a scene
  // runs.
  void SetUp() override {
    ObjectsTest::SetUp();
    RegisterTaskClasses();
    RegisterSceneClasses();
    gNow = 1000;
    SetAppTimeSource(&FakeNow);
    Put("assets/scripts/levels/scenes.lua", kScenes);
    Put("assets/scripts/objects/sw.lua", kWalkerScript);
    Put("assets/scripts/objects/cow.lua", kCowScript);
    BuildAssetIndex("assets", "");
    hub.SetGameWnd(&wnd);
    hub.SetGameCtrl(&ctrl);
    hub.SetActionPlanner(std::make_unique<ScenePlanner>());
    auto manager = std::make_unique<GSceneManager>();
    gManager = manager.get();
    hub.SetSceneManager(std::move(manager));
    gManager->LoadScenes("scripts/levels/scenes.lua");
    lua_State* L = gManager->GetScenesScript()->GetState();
    lua_register(L, "CurrentSceneName", &LuaCurrentSceneName);
    lua_register(L, "StartNested", &LuaStartNested);
    lua_register(L, "AbortAll", &LuaAbortAll);
    walker = Make<SceneWalker>("walker", "walker_1", kWalkerType, TVec2(0, 0));
    cow = Make<SceneTarget>("cow", "cow_1", kCowType, TVec2(100, 0));
    // Queues a milk action on the cow, so tests can tell a scene that completed its action from
    // one that was broken off.
    EXPECT_TRUE(cow->AddAction("milk", kActionTake));
    gNestedObjects = {cow.get()};
    // Drops the calls made while the objects were set up, so exact comparisons see only what the
    // test itself caused.
    Calls().clear();
  }
  // Scenes are ended first, while the objects they hold still exist. The manager goes after the
  // objects, and gManager is nulled only once the hub has let go of it.
  void TearDown() override {
    gManager->Reset();
    walker.reset();
    cow.reset();
    other.reset();
    hub.SetSceneManager(nullptr);
    gManager = nullptr;
    host.tasks.Clear();
    SetAppTimeSource(nullptr);
    ObjectsTest::TearDown();
  }
  // Builds an active object from a Lua table. The type given here is what a base_type selector
  // matches, while the name is what a name selector matches, as in "cow" against "cow_1".
  template <class T>
  std::unique_ptr<T> Make(const char* type, const char* name, const char* table, const TVec2& at) {
    auto o = std::make_unique<T>();
    std::unique_ptr<TLuaTable> t = Lua(table);
    EXPECT_TRUE(o->Load(type, t.get()));
    EXPECT_TRUE(o->Init(name, nullptr, nullptr, nullptr, nullptr));
    o->SetScreenPosition(at, 0);
    o->Activate();
    return o;
  }
  // Steps one millisecond at a time so that timers fire at their own due times and in order. One
  // jump of 300 would show a 200 ms and a 300 ms task the same late clock.
  void Advance(int ms) {
    for (int i = 0; i < ms; ++i) {
      ++gNow;
      host.tasks.Update(0);
    }
  }
  // Puts the walker first unless another object is given, so a null first cannot be tested through
  // this helper. The object list lives only for the call, so RunScene must not hold on to its
  // address.
  GLogicalScene* Run(const char* name, std::vector<GGameObject*> objects, GGameObject* first = nullptr,
                     SceneAction action = SceneAction{"milk", kActionTake}) {
    return gManager->RunScene(name, action, first ? first : walker.get(), &objects);
  }
  // Reads the log of the script the manager holds now. After a second LoadScenes this is no longer
  // the script in which older prototypes run their hooks.
  std::string Log() { return gManager->GetScenesScript()->GetGlobalString("log").ToStdString(); }
  void SetLua(const char* text) { gManager->GetScenesScript()->DoLuaString(text); }
  // For checks where only the presence of a call matters, not its place among the others.
  bool Has(const std::string& call) { return std::find(Calls().begin(), Calls().end(), call) != Calls().end(); }
  // Looks in the factory, where prototypes live, not among the running copies. Null when the
  // definition was rejected.
  const GLogicalScene* Prototype(const char* name) {
    return dynamic_cast<const GLogicalScene*>(GObjectFactory::Instance().FindScene(name));
  }

  std::unique_ptr<SceneWalker> walker;
  std::unique_ptr<SceneTarget> cow;
  std::unique_ptr<SceneTarget> other;
};

// Feeds the parser a definition mixed with malformed entries and checks what survives and in what
// form.
TEST_F(SceneTest, DefinitionsParseSelectorsTasksAndMustFree) {
  const GLogicalScene* p = Prototype("parsing");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->GetClassName(), str("GCarryExpander"));
  EXPECT_EQ(p->GetOnCreate(), str("C"));
  EXPECT_EQ(p->GetOnBegin(), str("B"));
  EXPECT_EQ(p->GetOnEnd(), str("E"));
  struct Def {
    int selector;
    const char* value;
    int useAs;
  } defs[] = {{kSelectName, "cow_1", 0}, {kSelectBaseType, "walker", 2}, {kSelectGroup, "ground", 0},
              {kSelectKindOf, "GSimpleObject", 0}};
  // Six entries give four selectors: the one with only use_as and the plain string are dropped.
  // Where base_type and name are both usable, as in the walker entry, base_type wins, and its
  // use_as of 2.9 is cut to 2.
  ASSERT_EQ(p->GetObjectDefs().size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(p->GetObjectDefs()[i].selector, defs[i].selector) << i;
    EXPECT_EQ(p->GetObjectDefs()[i].value, str(defs[i].value)) << i;
    EXPECT_EQ(p->GetObjectDefs()[i].useAs, defs[i].useAs) << i;
  }
  ASSERT_EQ(p->GetStages().size(), 2u);
  const SceneStage& stage = p->GetStages()[0];
  EXPECT_EQ(stage.onBegin, str("SB"));
  // Unlike objects, malformed tasks keep their place: the number 5 becomes the name "5" and the
  // empty table a nameless task. A task's position decides which object runs it, so dropping one
  // would shift the rest onto the wrong objects.
  ASSERT_EQ(stage.tasks.size(), 5u);
  const char* names[] = {"walk", "go", "", "5", ""};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(stage.tasks[i].name, str(names[i])) << i;
  EXPECT_EQ(stage.tasks[1].parameters, std::vector<int>{2});
  // From { 1, 'x', 2.7 } the text is dropped and 2.7 is cut to 2.
  EXPECT_EQ(stage.mustFree, (std::vector<int>{1, 2}));
  EXPECT_TRUE(p->GetStages()[1].tasks.empty());
  // Broken definitions and unknown classes leave no prototype.
  for (const char* bad : {"no_objects", "no_stages", "bad_class", "not_a_table"}) EXPECT_FALSE(Prototype(bad)) << bad;
  // Without a prototype a run gives null, even when objects to bind are at hand.
  EXPECT_EQ(Run("no_objects", {cow.get()}), nullptr);
}

// A second load makes a new script but does not replace prototypes the factory already has. Those
// still run their hooks in the first script, so the manager has to keep it alive.
TEST_F(SceneTest, LoadingTheFileAgainKeepsThePrototypesAndTheirScript) {
  const GLogicalScene* before = Prototype("take_milk");
  TScript* first = gManager->GetScenesScript();
  gManager->LoadScenes("scripts/levels/scenes.lua");
  EXPECT_EQ(Prototype("take_milk"), before);
  EXPECT_NE(gManager->GetScenesScript(), first);
  lua_register(first->GetState(), "CurrentSceneName", &LuaCurrentSceneName);
  // The old prototype's hooks still run in the first file's script.
  ASSERT_TRUE(Run("take_milk", {cow.get()}));
  // Read straight from the first script, since Log() would now look at the new one.
  EXPECT_EQ(first->GetGlobalString("log").ToStdString(), "create:take_milk begin:take_milk sb0:take_milk ");
  Advance(2000);
  EXPECT_EQ(gManager->RunningCount(), 0u);
}

// Follows one scene from start to end: binding, the walk of stage 0, the paired tasks of stage 1
// and the release of both objects.
TEST_F(SceneTest, ATwoStageSceneBindsWalksRunsItsHooksAndReleasesItsObjects) {
  // A busy count of 1 stands for the pending click on the cow; the scene has to take it off on
  // arrival.
  cow->IncBusy();
  GLogicalScene* scene = Run("take_milk", {cow.get()});
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->GetObject(0), walker.get());
  EXPECT_EQ(scene->GetObject(1), cow.get());
  EXPECT_FALSE(walker->IsEnabled());
  EXPECT_FALSE(cow->IsEnabled());
  // Stage 0 walks the character to the cow's approach point.
  ASSERT_TRUE(walker->HasTask());
  ASSERT_EQ(walker->route.size(), 1u);
  EXPECT_FLOAT_EQ(walker->route.back().x, 100.0f);
  EXPECT_FLOAT_EQ(walker->route.back().y, 20.0f);
  EXPECT_EQ(walker->away, "cow_1");
  EXPECT_EQ(Log(), "create:take_milk begin:take_milk sb0:take_milk ");
  // The current scene is set only around a hook call, so it is null again although the scene is
  // still running.
  EXPECT_EQ(gManager->GetCurrentScene(), nullptr);
  // The walk from (0, 0) to (100, 20) is about 101.98 units long. At 120 units a second a 50 ms
  // tick covers 6, so 17 ticks, or 102 units, are just enough and 16 would fall short.
  Advance(17 * 50);
  EXPECT_TRUE(scene->HasArrived());
  EXPECT_EQ(cow->GetBusyCount(), 0);  // arriving took off the busy count
  EXPECT_FLOAT_EQ(walker->GetPosition().x, 100.0f);
  EXPECT_EQ(scene->GetCurrentStage(), 1);
  // The task list of a stage goes by slot: the walker runs "work" and the cow runs "milk" at the
  // same time.
  EXPECT_EQ(scene->GetRunningTasks(), 2);
  Calls().clear();
  // The character's task ends first; the cow's end frees the cow (must_free) and ends the stage.
  Advance(300);
  EXPECT_FALSE(gManager->IsRunning(scene));
  EXPECT_EQ(Log(), "create:take_milk begin:take_milk sb0:take_milk se0 sb1:take_milk se1 end:take_milk ");
  EXPECT_TRUE(walker->IsEnabled());
  EXPECT_TRUE(cow->IsEnabled());
  // A scene that runs to its end takes the queued milk action off the cow; an aborted one leaves
  // it there.
  EXPECT_TRUE(cow->GetActions().Empty());
  // The order is part of the check. The cow is released first because stage 1 lists it in
  // must_free, then the character, and the tutorial hears of the end last.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"planner.Complete cow_1", "sceneEnd cow_1 take_milk",
                                               "planner.Command walker_1 scene", "sceneEnd walker_1 take_milk",
                                               "tutorial.Action walker_1 scene_take_milk_end"}));
}

TEST_F(SceneTest, TheManagerIsIdleOnlyWithoutRunningScenes) {
  EXPECT_TRUE(gManager->IsIdle());
  ASSERT_TRUE(Run("take", {cow.get()}));
  EXPECT_FALSE(gManager->IsIdle());
  gManager->Reset();
  EXPECT_TRUE(gManager->IsIdle());
}

// Running scenes are copies of one prototype, so the objects and stage progress of one must not
// show up in the other.
TEST_F(SceneTest, TwoRunsAreIndependentCopies) {
  other = Make<SceneTarget>("cow", "cow_2", kCowType, TVec2(200, 0));
  std::unique_ptr<SceneWalker> second = Make<SceneWalker>("walker", "walker_2", kWalkerType, TVec2(0, 50));
  GLogicalScene* a = Run("take", {cow.get()});
  GLogicalScene* b = Run("take", {other.get()}, second.get());
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_NE(a->GetInstanceNumber(), b->GetInstanceNumber());
  EXPECT_EQ(b->GetObject(1), other.get());
  EXPECT_EQ(gManager->RunningCount(), 2u);
  // Ends the scenes before the second walker is destroyed. It is local to the test and would be
  // gone by the time TearDown resets the manager.
  gManager->Reset();
  second.reset();
}

// Being bound and being locked are separate things: use_as = 1 binds the cow without disabling it,
// and a personage scene locks and releases only its character.
TEST_F(SceneTest, HeldObjectsStayEnabledWithUseAsOneAndPersonageScenesHoldOnlyTheCharacter) {
  GLogicalScene* scene = Run("unlocked", {cow.get()});
  ASSERT_TRUE(scene);
  EXPECT_FALSE(walker->IsEnabled());
  EXPECT_TRUE(cow->IsEnabled());
  EXPECT_FALSE(scene->GivesScore("milk", "cow_1"));
  // Frees the walker so that the next scene can take it.
  gManager->Reset();
  EXPECT_TRUE(walker->IsEnabled());

  scene = Run("walk_to", {cow.get()});
  ASSERT_TRUE(scene);
  EXPECT_FALSE(walker->IsEnabled());
  EXPECT_TRUE(cow->IsEnabled());
  EXPECT_FALSE(cow->HasTask());  // tasks start on the character only
  EXPECT_FALSE(scene->CanJoin(cow.get(), "milk", kActionTake));
  // The definition also lists "milk" for the cow's slot, but it is never started, so the scene
  // ends as soon as the walk does.
  Advance(17 * 50);
  EXPECT_FALSE(gManager->IsRunning(scene));
  EXPECT_TRUE(walker->IsEnabled());
  EXPECT_TRUE(Has("sceneEnd walker_1 walk_to"));
  EXPECT_FALSE(Has("sceneEnd cow_1 walk_to"));
}

// Two failures at different points: an object that fits no free slot stops the scene before
// OnCreate, while a slot left empty is found only after it.
TEST_F(SceneTest, ASceneThatBindsBadlyOrIncompletelyGivesNothingAndFreesTheCharacter) {
  std::unique_ptr<SceneWalker> second = Make<SceneWalker>("walker", "walker_2", kWalkerType, TVec2(0, 50));
  // walker_1 already fills the walker slot and the one left needs a cow, so walker_2 fits nowhere
  // and not even the create hook runs.
  EXPECT_EQ(Run("take_milk", {second.get()}), nullptr);  // no free slot selects a walker
  EXPECT_EQ(gManager->RunningCount(), 0u);
  EXPECT_TRUE(walker->IsEnabled());
  EXPECT_EQ(Log(), "");
  // Incomplete: created (and held), then let go of.
  EXPECT_EQ(Run("take_milk", {}), nullptr);
  // The create hook ran before the missing cow was noticed, but neither the begin nor the end hook
  // follows.
  EXPECT_EQ(Log(), "create:take_milk ");
  EXPECT_EQ(gManager->RunningCount(), 0u);
  EXPECT_TRUE(walker->IsEnabled());
  // No list or no name: nothing.
  EXPECT_EQ(gManager->RunScene("take_milk", SceneAction{}, walker.get(), nullptr), nullptr);
  // A real but empty list gets the calls past the list check, so they fail on the name and on the
  // prototype instead.
  std::vector<GGameObject*> none;
  EXPECT_EQ(gManager->RunScene("", SceneAction{}, walker.get(), &none), nullptr);
  EXPECT_EQ(gManager->RunScene("no_such_scene", SceneAction{}, walker.get(), &none), nullptr);
}

// A refusal by a hook is a regular end, unlike a failed binding: the end hook runs and the
// tutorial is told. Only a non-zero number lets the scene go on; nil, the text 'yes' and 0 all end
// it. A refused create also means that begin is not called, and a scene without stages ends by
// itself.
TEST_F(SceneTest, CreateOrBeginAnsweringNoNumberOrZeroEndsTheScene) {
  struct Case {
    const char* scene;
    const char* setup;
    const char* log;
    bool withCow;
  } cases[] = {
      {"nil_create", "", "end:nil_create ", false},
      {"text_begin", "", "end:text_begin ", false},
      {"zero_begin", "begin_answer = 0", "begin:zero_begin end:zero_begin ", false},
      {"take_milk", "create_answer = 0", "create:take_milk end:take_milk ", true},
      {"empty_stages", "", "end:empty_stages ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    // All cases share one Lua state, so the log and both answers are put back first. The setup of
    // the case comes last in the text and overrides them.
    SetLua((std::string("log = '' create_answer = 1 begin_answer = 1 ") + c.setup).c_str());
    Calls().clear();
    std::vector<GGameObject*> objects;
    if (c.withCow) objects.push_back(cow.get());
    EXPECT_EQ(Run(c.scene, objects), nullptr);
    EXPECT_EQ(Log(), c.log);
    EXPECT_TRUE(walker->IsEnabled());
    EXPECT_FALSE(walker->HasTask());
    EXPECT_EQ(gManager->RunningCount(), 0u);
    EXPECT_TRUE(Has("tutorial.Action walker_1 scene_" + std::string(c.scene) + "_end"));
  }
}

// A hook that is named but not defined is an error in the script, not a refusal, so its name is
// reported to the fatal handler and no scene results.
TEST_F(SceneTest, AMissingNamedHookGoesToTheFatalHandler) {
  EXPECT_EQ(Run("missing_hook", {}), nullptr);
  EXPECT_EQ(fatal, std::vector<std::string>{"NoSuchHook"});
  EXPECT_TRUE(walker->IsEnabled());
}

// The walker has no task called "nothing" and the second stage lists none, so no task end would
// ever move the scene on. Each such stage has to finish at once, or the scene would hang with the
// walker locked.
TEST_F(SceneTest, AStageThatStartsNoTaskFinishesAtOnce) {
  EXPECT_EQ(Run("idle_stage", {}), nullptr);  // ran to its end while it started
  EXPECT_EQ(Log(), "end:idle_stage ");
  EXPECT_TRUE(walker->IsEnabled());
  EXPECT_EQ(gManager->RunningCount(), 0u);
}

// Starts a scene inside the create hook of another. "after:nested_outer" shows that the outer
// scene is current again once the inner hook has returned.
TEST_F(SceneTest, TheCurrentSceneIsRestoredAroundNestedHooksAndClearedWhenTheSceneGoes) {
  GLogicalScene* outer = Run("nested_outer", {});
  ASSERT_TRUE(outer);
  EXPECT_EQ(Log(), "ncreate:nested_outer create:nested after:nested_outer begin:nested_outer ");
  EXPECT_EQ(gManager->GetCurrentScene(), nullptr);
  EXPECT_EQ(gManager->RunningCount(), 2u);
  // The outer scene's work takes 200 ms and the nested milk 300 ms, so the outer one ends first
  // although it is the one that started the other.
  Advance(300);
  EXPECT_EQ(gManager->RunningCount(), 0u);
  EXPECT_EQ(Log(), "ncreate:nested_outer create:nested after:nested_outer begin:nested_outer end:nested_outer "
                   "end:nested ");

  // A scene aborted from its own hook: nothing touches it afterwards.
  SetLua("log = ''");
  // The begin hook aborts its own scene and then returns 1. The manager must notice that the scene
  // is gone and not act on that answer, so no stage starts and no end hook runs.
  EXPECT_EQ(Run("self_abort", {}), nullptr);
  EXPECT_EQ(Log(), "abort ");
  EXPECT_EQ(gManager->GetCurrentScene(), nullptr);
  EXPECT_TRUE(walker->IsEnabled());
}

// Breaking off is silent towards the script and the tutorial but still stops tasks and unlocks
// objects.
TEST_F(SceneTest, AbortingStopsScenesWithoutHooksOrTutorialActionsAndFreesCharacters) {
  GLogicalScene* scene = Run("take_milk", {cow.get()});
  ASSERT_TRUE(scene);
  Calls().clear();
  SetLua("log = ''");
  EXPECT_EQ(gManager->AbortScenes(nullptr), 1);
  EXPECT_EQ(gManager->RunningCount(), 0u);
  EXPECT_EQ(Log(), "");
  EXPECT_TRUE(walker->IsEnabled());
  EXPECT_TRUE(cow->IsEnabled());
  EXPECT_FALSE(walker->HasTask());
  EXPECT_FALSE(cow->GetActions().Empty());  // silent: the queued action stays
  for (const std::string& call : Calls()) EXPECT_EQ(call.find("tutorial"), std::string::npos) << call;

  // Aborting for an object frees the characters of the scenes holding it.
  scene = Run("take", {cow.get()});
  ASSERT_TRUE(scene);
  EXPECT_EQ(gManager->AbortScenesOf(nullptr), 0);
  EXPECT_EQ(gManager->AbortScenes(cow.get()), 1);
  // The walker is listed once, by id, although two scenes holding it were aborted in this test. An
  // id stays valid to look up even when the object is gone by then.
  EXPECT_EQ(gManager->GetFreedPersonages(), std::vector<GObjectId>{walker->GetObjectId()});
  Calls().clear();
  gManager->ResumeFreedPersonages();
  // No " scene" suffix: the scene no longer exists, so the planner is asked for a new command
  // without one. The list is emptied, so a second call would not ask again.
  EXPECT_EQ(Calls(), std::vector<std::string>{"planner.Command walker_1"});
  EXPECT_TRUE(gManager->GetFreedPersonages().empty());
}

// Covers the three outcomes of an object leaving: it was only planned, it was held by a closed
// scene, or it was held by a scene still open for joining.
TEST_F(SceneTest, DetachingAnObjectGivesBackWhatAClosedTakeSceneTook) {
  other = Make<SceneTarget>("cow", "cow_2", kCowType, TVec2(200, 0));
  GLogicalScene* scene = Run("take", {cow.get()});
  ASSERT_TRUE(scene);
  cow->amount = 2;
  other->amount = 3;
  other->IncBusy();
  scene->AddPlanRecord(ScenePlanRecord{other->GetObjectId(), kActionTake, "milk", true});
  // A plan record is enough to count as being in the scene; the second cow fills no slot.
  EXPECT_TRUE(gManager->IsObjectInScene(other.get()));

  // Only planned there: the record goes, the scene runs on and is listed.
  std::vector<GLogicalSceneBase*> listed;
  Calls().clear();
  EXPECT_EQ(gManager->DetachObject(other.get(), &listed), 1);
  EXPECT_EQ(listed, std::vector<GLogicalSceneBase*>{scene});
  EXPECT_EQ(other->GetBusyCount(), 0);
  EXPECT_EQ(scene->GetPlanCount(), 0);
  EXPECT_TRUE(gManager->IsRunning(scene));
  EXPECT_TRUE(Calls().empty());

  // Held by a closed take scene: the character gives back the amount, the scene goes.
  scene->AddPlanRecord(ScenePlanRecord{other->GetObjectId(), kActionTake, "milk", true});
  // From here on the scene's amounts count as taken, which is why the next detach has to give them
  // back.
  scene->CloseJoining("milk");
  EXPECT_EQ(gManager->DetachObject(cow.get(), &listed), 1);
  // The list still held the scene from the call before and comes back empty, so callers see only
  // scenes that go on running after this call.
  EXPECT_TRUE(listed.empty());
  EXPECT_FALSE(gManager->IsRunning(scene));
  // One call for each unit: 2 for the held cow and 3 for the planned one.
  EXPECT_EQ(Calls(), (std::vector<std::string>(5, "consume walker_1 milk")));  // 2 + 3 planned
  EXPECT_EQ(gManager->GetFreedPersonages(), std::vector<GObjectId>{walker->GetObjectId()});
  EXPECT_TRUE(walker->IsEnabled());

  // Still open: the object lets go of the character instead.
  scene = Run("take", {cow.get()});
  Calls().clear();
  // Nothing was taken yet, so no product is consumed.
  EXPECT_EQ(gManager->DetachObject(cow.get()), 1);
  EXPECT_EQ(Calls(), std::vector<std::string>{"detachHolder cow_1 walker_1"});
  EXPECT_EQ(gManager->DetachObject(nullptr), 0);
}

TEST_F(SceneTest, ADroppedCarriedSourceEndsItsScenes) {
  ASSERT_TRUE(Run("take", {cow.get()}));
  Calls().clear();
  EXPECT_EQ(gManager->ReleaseCarriedSource(cow.get()), 1);
  // The product handed over is "cow", the type of the source, and not its object name "cow_1".
  EXPECT_EQ(Calls(), std::vector<std::string>{"give walker_1 cow"});
  EXPECT_EQ(gManager->RunningCount(), 0u);
}

// CanJoin only asks whether an object, product and kind fit the scene; the search by object also
// wants the joinable flag, which starts unset here.
TEST_F(SceneTest, JoiningAndPlannedAmounts) {
  GLogicalScene* scene = Run("take", {cow.get()});
  ASSERT_TRUE(scene);
  EXPECT_TRUE(scene->CanJoin(cow.get(), "milk", kActionTake));
  EXPECT_FALSE(scene->CanJoin(walker.get(), "milk", kActionTake));  // slot 0
  EXPECT_FALSE(scene->CanJoin(cow.get(), "milk", kActionReceive));
  std::vector<GSceneCandidate> candidates;
  gManager->FindJoinableSceneByObject(candidates, cow.get(), "milk", kActionTake);
  EXPECT_TRUE(candidates.empty());  // not joinable
  scene->SetJoinable(true);
  gManager->FindJoinableSceneByObject(candidates, cow.get(), "milk", kActionTake);
  gManager->FindJoinableSceneByObject(candidates, cow.get(), "milk", kActionTake);
  ASSERT_EQ(candidates.size(), 1u);  // the character once
  EXPECT_EQ(candidates[0].scene, scene);
  scene->CloseJoining("milk");
  EXPECT_FALSE(scene->IsJoinable());
  // -1 means that no planned amount was found for the object, which keeps it apart from a planned
  // amount of 0.
  EXPECT_EQ(scene->TakePlannedAmount(cow.get(), false), -1);
  EXPECT_EQ(scene->GetPlannedAmount("milk"), 0);
}

// The approach point (100, 20) lies 20 below the cow at (100, 0), so its mirror image is (100,
// -20). The walker is put there directly, without walking.
TEST_F(SceneTest, PlacingAfterAStopMirrorsTheApproachPointThroughTheTarget) {
  GLogicalScene* scene = Run("take_milk", {cow.get()});
  ASSERT_TRUE(scene);
  EXPECT_TRUE(scene->PlaceAfterStop(walker.get(), false));
  EXPECT_FLOAT_EQ(walker->GetPosition().x, 100.0f);
  EXPECT_FLOAT_EQ(walker->GetPosition().y, -20.0f);
  EXPECT_FALSE(scene->PlaceAfterStop(walker.get(), true));  // no navigation grid
  EXPECT_FALSE(scene->PlaceAfterStop(nullptr, false));
}

// Slots are fixed positions: when the cow goes, slot 1 reads as null and the walker stays in slot
// 0, so indexes in the task lists and must_free keep their meaning.
TEST_F(SceneTest, AnObjectDeletedWhileHeldLeavesAnEmptySlot) {
  GLogicalScene* scene = Run("take_milk", {cow.get()});
  ASSERT_TRUE(scene);
  Advance(17 * 50);  // stage 1: both objects run a task
  ASSERT_TRUE(cow->HasTask());
  cow.reset();
  EXPECT_EQ(scene->GetObject(1), nullptr);
  EXPECT_EQ(scene->IndexOfObject(walker.get()), 0);
  Advance(300);
  // The cow's task went with it; the scene waits for no more than it can get, and breaking
  // it off touches only what is still there.
  gManager->Reset();
  EXPECT_TRUE(walker->IsEnabled());
  EXPECT_EQ(gManager->RunningCount(), 0u);
}

// A receive action makes the scene a placing one. A take action depends on the planner: a seed
// change gives the change scene, otherwise the plain name is kept.
TEST_F(SceneTest, ASeedSacSceneRunsUnderTheNameOfItsFirstAction) {
  auto sac = Make<SceneSac>("sac", "sac_1", "{ class_name = 'GSimpleObject', receive_scenes = { 'rose' }, take_scenes = { 'rose' } }",
                            TVec2(50, 50));
  auto* planner = dynamic_cast<ScenePlanner*>(hub.GetActionPlanner());
  ASSERT_TRUE(planner);
  struct Case {
    int kind;
    bool change;
    const char* name;
  } cases[] = {{kActionReceive, false, "GSeedSac_place"}, {kActionTake, true, "GSeedSac_change"},
               {kActionTake, false, "GSeedSac"}};
  for (const Case& c : cases) {
    // Leaves just the action of this case on the sac, since the first action decides the name.
    sac->GetActions().Clear();
    ASSERT_TRUE(sac->AddAction("rose", c.kind));
    planner->change = c.change;
    GLogicalScene* scene = Run("GSeedSac", {sac.get()});
    ASSERT_TRUE(scene) << c.name;
    EXPECT_EQ(scene->GetName(), str(c.name));
    // Releases the sac before its actions are changed for the next case and before it is destroyed
    // at the end of the test.
    gManager->Reset();
  }
  // The trailing 2 is the action kind, printed as a number.
  EXPECT_TRUE(Has("planner.IsSeedChange walker_1 sac_1 rose 2"));
  // Only the exact name and a seed sac first in the list.
  EXPECT_EQ(gManager->AdjustSceneName("GSeedSac", walker.get(), {cow.get()}), str("GSeedSac"));
  EXPECT_EQ(gManager->AdjustSceneName("take", walker.get(), {sac.get()}), str("take"));
  EXPECT_EQ(gManager->AdjustSceneName("GSeedSac", walker.get(), {}), str("GSeedSac"));
}

// Three scene classes share the full command, which waits for its targets. The personage scene has
// one that looks only at the character, matching what that scene locks.
TEST_F(SceneTest, EachSceneClassHasItsCommandClass) {
  GObjectFactory& factory = GObjectFactory::Instance();
  for (const char* name : {"GLogicalScene", "GNoScoreLogicalScene", "GCarryExpander"}) {
    std::unique_ptr<GPersonageCommandBase> command(factory.CreateCommand(name));
    EXPECT_TRUE(command && !dynamic_cast<GOnlyPersonageCommand*>(command.get())) << name;
  }
  std::unique_ptr<GPersonageCommandBase> only(factory.CreateCommand("GPersonageLogicalScene"));
  EXPECT_TRUE(dynamic_cast<GOnlyPersonageCommand*>(only.get()));
  EXPECT_FALSE(factory.CreateCommand("GNoSuchScene"));
}

// Aborting one scene runs script code that aborts another while the manager is still walking its
// list. The inner call may flag entries but not erase them, or the outer walk would step over
// moved entries or touch a deleted scene.
TEST_F(SceneTest, ScenesEndedInANestedWalkAreSkippedAndUnlistedAfterTheOuterOne) {
  other = Make<SceneTarget>("cow", "cow_2", kCowType, TVec2(200, 0));
  GLogicalScene* outer = Run("take_milk", {cow.get()});
  std::vector<GGameObject*> second{other.get()};
  // Holds only the second cow, so the outer abort, which asks for the walker, does not match it.
  // Only the hook can end it.
  GLogicalScene* inner = gManager->RunScene("nested", SceneAction{"milk", 2}, nullptr, &second);
  GLogicalScene* third = Run("nested", {});  // binds nothing of ours: needs a cow
  ASSERT_TRUE(outer && inner);
  EXPECT_EQ(third, nullptr);
  // Breaking off the outer scene interrupts the walk, whose end hook aborts the other scene.
  gAbortTarget = other.get();
  // Registered in the walker's own script, because that is where walkEndTask looks for it.
  lua_register(walker->GetScript()->GetState(), "OnWalkEnd", &LuaAbortTarget);
  EXPECT_EQ(gManager->AbortScenes(walker.get()), 1);
  // Each call counts its own: 1 for the outer abort and 1 for the one made inside the hook.
  EXPECT_EQ(gNestedAborts, 1);
  EXPECT_FALSE(gManager->IsRunning(inner));
  EXPECT_FALSE(gManager->IsRunning(outer));
  EXPECT_EQ(gManager->RunningCount(), 0u);
  EXPECT_TRUE(other->IsEnabled());
  EXPECT_TRUE(walker->IsEnabled());
  // The target is deleted in TearDown, and this global would otherwise keep its address for later
  // tests.
  gAbortTarget = nullptr;
}

// Checks the list alone. The pointers are made-up addresses, which works only because the list
// compares scenes and never follows them.
TEST(SceneListTest, ChangesDuringWalksWaitForTheOutermostWalk) {
  auto* a = reinterpret_cast<GLogicalScene*>(0x10);
  auto* b = reinterpret_cast<GLogicalScene*>(0x20);
  auto* c = reinterpret_cast<GLogicalScene*>(0x30);
  SceneList list;
  list.Add(a);
  list.Add(b);
  EXPECT_EQ(list.Size(), 2u);
  list.BeginWalk();
  list.BeginWalk();
  list.Remove(a);
  list.Add(c);
  // Size counts stored entries, so it still includes the flagged a and not yet the waiting c.
  // LiveCount is 2 as well, but for b and c.
  EXPECT_EQ(list.Size(), 2u);  // nothing erased or appended yet
  EXPECT_TRUE(list.At(0).gone);
  EXPECT_FALSE(list.Contains(a));
  EXPECT_TRUE(list.Contains(c));
  EXPECT_EQ(list.LiveCount(), 2u);
  // Ends the inner walk only, so the outer one still finds its indexes unchanged.
  list.EndWalk();
  EXPECT_EQ(list.Size(), 2u);
  list.EndWalk();
  ASSERT_EQ(list.Size(), 2u);
  EXPECT_EQ(list.At(0).scene, b);
  EXPECT_EQ(list.At(1).scene, c);
  // A scene added and removed within one walk never appears.
  list.BeginWalk();
  list.Add(a);
  // The entry is still waiting to be appended, so the removal has to cancel that as well;
  // otherwise a would turn up after the walk.
  list.Remove(a);
  list.EndWalk();
  EXPECT_FALSE(list.Contains(a));
  EXPECT_EQ(list.Size(), 2u);
  list.EndWalk();  // below zero stays at zero
  EXPECT_EQ(list.GetDepth(), 0);
  // Outside a walk the entry is erased at once.
  list.Remove(b);
  EXPECT_EQ(list.Size(), 1u);
  list.Clear();
  EXPECT_EQ(list.Size(), 0u);
}

}  // namespace

// --- Personage commands.

class CommandTest : public SceneTest {
 protected:
  // Queues a milk command for the walker under the given scene name. The queue keeps the command,
  // so tests must not delete the pointer.
  GPersonageCommand* Queue(const char* action, std::vector<GGameObject*> objects,
                           const std::vector<ScenePlanRecord>* records = nullptr) {
    return commands.CreateCommand(walker.get(), &objects, kActionTake, "milk", action, records, false);
  }
  // Plan records name their object by id, so a record can outlive the object it was made for.
  ScenePlanRecord Record(GGameObject* o) {
    ScenePlanRecord r;
    r.object = o->GetObjectId();
    r.kind = kActionTake;
    r.product = "milk";
    return r;
  }
  // Destroyed with the fixture, after TearDown has already deleted the objects and the scene
  // manager. Commands left in the queue must therefore not need either of them when they are
  // destroyed.
  GCommandManager commands;
};

// A command that could never start is refused when it is created: without a character, without
// objects, or with a scene name that has no prototype.
TEST_F(CommandTest, CreateNeedsCharacterObjectsSceneAndCommandClass) {
  std::vector<GGameObject*> objects{cow.get()};
  std::vector<GGameObject*> none;
  EXPECT_EQ(commands.CreateCommand(nullptr, &objects, kActionTake, "milk", "take", nullptr, false), nullptr);
  EXPECT_EQ(commands.CreateCommand(walker.get(), nullptr, kActionTake, "milk", "take", nullptr, false), nullptr);
  EXPECT_EQ(commands.CreateCommand(walker.get(), &none, kActionTake, "milk", "take", nullptr, false), nullptr);
  EXPECT_EQ(commands.CreateCommand(walker.get(), &objects, kActionTake, "milk", "no_scene", nullptr, false), nullptr);
  EXPECT_EQ(commands.CreateCommand(walker.get(), &objects, kActionTake, "milk", "bad_class", nullptr, false), nullptr);
  // The refused calls must not leave an empty queue behind under the character's name.
  EXPECT_FALSE(commands.HasCommand("walker_1"));
  GPersonageCommand* c = Queue("take", objects);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(dynamic_cast<GOnlyPersonageCommand*>(c), nullptr);
  EXPECT_NE(dynamic_cast<GOnlyPersonageCommand*>(Queue("walk_to", objects)), nullptr);
  EXPECT_EQ(commands.CommandCount("walker_1"), 2u);
  EXPECT_EQ(gManager->RunningCount(), 0u);  // queued, not started
}

// A disabled cow holds back the full command but not the personage one, whose scene does not lock
// the cow.
TEST_F(CommandTest, FullCommandWaitsForItsTargetOnlyCommandDoesNot) {
  cow->SetDisabled(true, str());
  ASSERT_NE(Queue("take", {cow.get()}), nullptr);
  EXPECT_TRUE(commands.TryRunFirst(walker.get()));  // queued, not started
  EXPECT_EQ(commands.CommandCount("walker_1"), 1u);
  EXPECT_EQ(gManager->RunningCount(), 0u);
  // Takes the blocked command away, so that walk_to is first in the queue.
  commands.Clear();

  ASSERT_NE(Queue("walk_to", {cow.get()}), nullptr);
  EXPECT_TRUE(commands.TryRunFirst(walker.get()));
  EXPECT_EQ(commands.CommandCount("walker_1"), 0u);
  EXPECT_EQ(gManager->RunningCount(), 1u);
  EXPECT_FALSE(commands.TryRunFirst(walker.get()));  // an empty list
  EXPECT_FALSE(commands.TryRunFirst(nullptr));
}

// The blocked take command is first in the queue. TryRunFirst stops there, while RunFirstReady
// looks past it and starts walk_to.
TEST_F(CommandTest, TryRunFirstTriesOnlyTheFirstRunFirstReadyAny) {
  cow->SetDisabled(true, str());
  ASSERT_NE(Queue("take", {cow.get()}), nullptr);
  ASSERT_NE(Queue("walk_to", {cow.get()}), nullptr);
  EXPECT_TRUE(commands.TryRunFirst(walker.get()));
  EXPECT_EQ(commands.CommandCount("walker_1"), 2u);
  EXPECT_TRUE(commands.RunFirstReady());
  EXPECT_EQ(commands.CommandCount("walker_1"), 1u);
  EXPECT_EQ(gManager->RunningCount(), 1u);
  // The walker is in a scene now: nothing else is ready.
  EXPECT_FALSE(commands.RunFirstReady());
  EXPECT_EQ(commands.CommandCount("walker_1"), 1u);
}

// A started command leaves the queue, so its records have to pass to the scene, or the planned
// second cow would be forgotten.
TEST_F(CommandTest, StartedSceneTakesThePlanRecords) {
  other = Make<SceneTarget>("cow", "cow_2", kCowType, TVec2(50, 0));
  std::vector<ScenePlanRecord> records{Record(other.get())};
  GPersonageCommand* c = Queue("take", {cow.get()}, &records);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetPlanCount(), 1);
  EXPECT_TRUE(commands.RunFirstReady());
  std::vector<GLogicalScene*> running = gManager->RunningScenes();
  ASSERT_EQ(running.size(), 1u);
  EXPECT_EQ(running[0]->GetPlanCount(), 1);
}

// Both queued commands match, but a character is offered only once, also across repeated calls
// with the same list.
TEST_F(CommandTest, CollectMatchingOffersAtMostOne) {
  ASSERT_NE(Queue("take", {cow.get()}), nullptr);
  ASSERT_NE(Queue("take", {cow.get()}), nullptr);
  std::vector<GSceneCandidate> candidates;
  commands.CollectMatching(candidates, cow.get(), "milk", kActionTake);
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0].character, walker.get());
  // A candidate from the queue carries its command and no scene, as nothing is running yet.
  EXPECT_EQ(candidates[0].scene, nullptr);
  EXPECT_NE(candidates[0].command, nullptr);
  commands.CollectMatching(candidates, cow.get(), "milk", kActionTake);
  EXPECT_EQ(candidates.size(), 1u);  // the character is a candidate already
  std::vector<GSceneCandidate> others;
  // Each call differs from a match in one point: the product, the kind, or the object, here the
  // character itself instead of a target.
  commands.CollectMatching(others, cow.get(), "water", kActionTake);
  commands.CollectMatching(others, cow.get(), "milk", kActionReceive);
  commands.CollectMatching(others, walker.get(), "milk", kActionTake);
  EXPECT_TRUE(others.empty());
}

// Releasing takes the object's record out of a command and drops the command only when no record
// is left. The busy count is untouched, unlike when cancelling.
TEST_F(CommandTest, ReleaseKeepsCommandsThatStillHaveRecords) {
  other = Make<SceneTarget>("cow", "cow_2", kCowType, TVec2(50, 0));
  cow->IncBusy();
  other->IncBusy();
  other->IncBusy();
  std::vector<ScenePlanRecord> records{Record(cow.get()), Record(other.get())};
  ASSERT_NE(Queue("take", {cow.get()}, &records), nullptr);
  EXPECT_EQ(commands.ReleaseCommandsFor(cow.get()), 1);
  EXPECT_EQ(commands.CommandCount("walker_1"), 1u);
  EXPECT_EQ(cow->GetBusyCount(), 1);  // not cancelled
  // The cow's record went with the first call, so there is nothing left to release for it,
  // although the command is still queued.
  EXPECT_EQ(commands.ReleaseCommandsFor(cow.get()), 0);
  EXPECT_EQ(commands.ReleaseCommandsFor(other.get()), 1);
  EXPECT_EQ(commands.CommandCount("walker_1"), 0u);
  EXPECT_TRUE(commands.HasCommand("walker_1") == false);
}

// Cancelling removes the whole command and takes back the busy count of each planned object, also
// when the cancel was asked for another object.
TEST_F(CommandTest, CancelGivesBusyCountsBack) {
  other = Make<SceneTarget>("cow", "cow_2", kCowType, TVec2(50, 0));
  other->IncBusy();
  std::vector<ScenePlanRecord> records{Record(other.get())};
  ASSERT_NE(Queue("take", {cow.get()}, &records), nullptr);
  ASSERT_NE(Queue("walk_to", {other.get()}), nullptr);
  // Only the take command refers to the cow. Its record names the second cow, whose busy count
  // drops from 1 to 0, and walk_to stays queued.
  EXPECT_EQ(commands.CancelCommandsFor(cow.get()), 1);
  EXPECT_EQ(other->GetBusyCount(), 0);
  // The character itself also matches, so its remaining command goes.
  EXPECT_EQ(commands.CancelCommandsFor(walker.get()), 1);
  EXPECT_FALSE(commands.HasCommand("walker_1"));
}

// The second cow is both a target and a planned object. While it exists and is disabled it blocks
// the command; once deleted it is passed over and no longer counts.
TEST_F(CommandTest, ObjectsThatLeaveAreSkippedNeverFollowed) {
  other = Make<SceneTarget>("cow", "cow_2", kCowType, TVec2(50, 0));
  other->SetDisabled(true, str());
  std::vector<ScenePlanRecord> records{Record(other.get())};
  GPersonageCommand* c = Queue("take", {other.get(), cow.get()}, &records);
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->IsReady());
  other.reset();
  EXPECT_TRUE(c->IsReady());
  // Called on the command directly, this gives back the plans but does not take the command out of
  // the queue, so it can still be started below.
  c->Cancel();  // the gone record target is skipped
  EXPECT_TRUE(c->RefersTo(cow.get()));
  // The scene starts with the remaining cow, which is enough to fill the second slot of "take".
  EXPECT_TRUE(commands.RunFirstReady());
  EXPECT_EQ(gManager->RunningCount(), 1u);
}
