/*
 * Checks the planner by clicking objects in a small level and looking at the results: which
 * character holds a scene, which records and commands wait, the objects' busy counts, and the
 * click sounds. Fixtures build the level with two walkers, and each test adds its own targets, so
 * positions, held products and disabled walkers decide the outcome. Scenes run from short Lua
 * definitions, and time moves when a test advances the shared clock. A second fixture adds a bed
 * whose plants and expander share a line, for pest clicks and for returning seeds or flowers to
 * beds.
 */
#include "src/level/actionplanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "src/game/gamecore_test_util.h"
#include "src/level/lifecycleobject.h"
#include "src/level/objectcontainer.h"
#include "src/level/planner_test_fixture.h"
#include "src/objects/simpleobject.h"

using namespace plannertest;

namespace {

// Scenes of a small sample level: a cow to milk, churns that take the milk, a seed sac, a
// goopher home for the cats, apple trees only the helper can pick, and the walk to a busy object.
constexpr const char* kScenes = R"(
local walk_work = { { tasks = { { 'walk', 1 } } }, { tasks = { 'work' } } }
scenes = {
  take_milk = { class_name = 'GLogicalScene', objects = { { is_kind_of = 'GPersonage' }, { base_type = 'cow' } },
    stages = walk_work },
  GSeedSac = { class_name = 'GLogicalScene', objects = { { is_kind_of = 'GPersonage' }, { base_type = 'sac' } },
    stages = walk_work },
  GSeedSac_place = { class_name = 'GLogicalScene', objects = { { is_kind_of = 'GPersonage' }, { base_type = 'sac' } },
    stages = walk_work },
  make_goopher = { class_name = 'GLogicalScene', objects = { { is_kind_of = 'GPersonage' }, { base_type = 'home' } },
    stages = walk_work },
  take_apple = { class_name = 'GLogicalScene', objects = { { base_type = 'helper' }, { base_type = 'tree' } },
    stages = walk_work },
  go_blocked = { class_name = 'GPersonageLogicalScene',
    objects = { { is_kind_of = 'GPersonage' }, { is_kind_of = 'GSimpleObject' } },
    stages = { { tasks = { { 'walk', 1 } } } } },
}
)";

// Task callbacks found by name: the task's name followed by BeginTask, TaskTimer or EndTask. The
// walker, target and sac types all name this one script, so both sides of a scene's work stage
// find their functions here.
constexpr const char* kWalkerScript = R"(
function walkBeginTask(q, d) return 100 end
function walkTaskTimer(q, d) return 1 end
function walkEndTask(q, d) return 0 end
function workBeginTask(r) return 1 end
function workTaskTimer(t) return 1 end
function workEndTask(r) return 0 end
)";

// Has both tasks that the scene stages name. A new stage task in kScenes needs an entry here and
// matching functions in kWalkerScript.
constexpr const char* kWalkerType = R"({ class_name = 'GPersonage', script_name = 'scripts/objects/pw.lua',
  tasks = { walk = { sub_type = 1, delay = 50 }, work = { sub_type = 0, tick_count = 2, delay = 100 } } })";
// Has work but no walk, because the targets stay where they are and the character comes to the
// approach point.
constexpr const char* kTargetType = R"({ class_name = 'GSimpleObject', script_name = 'scripts/objects/pw.lua',
  approach_point = { { x = 0, y = 20 } }, tasks = { work = { sub_type = 0, tick_count = 2, delay = 100 } } })";
// The trigger calls Idle, which kWalkerScript lacks; the fixture appends it when it starts the
// level.
constexpr const char* kSacType = R"({ class_name = 'GSeedSac', script_name = 'scripts/objects/pw.lua',
  main_expected = 'seed', take_scenes = { 'seed' }, approach_point = { { x = 0, y = 20 } },
  triggers = { delay = 100, { func_name = 'Idle' } },
  tasks = { work = { sub_type = 0, tick_count = 2, delay = 100 } } })";

// A field object for the planner: a cow that holds milk, a churn that wants it brought.
class Target : public GSimpleObject {
 public:
  // Takes any product, so a refused click in these tests has another cause: a missing action,
  // nothing held, or nobody offering the product.
  bool CanReceiveProduct(const str&, int) override { return true; }
  bool NeedsSupply() override { return supply; }
  // Follows the lock flag alone and ignores the argument, so SetLocked is enough to take a target
  // out of play.
  bool IsNotLocked(int) override { return !IsLocked(); }
  // One unit per action unless a test changes it. A walker's hands hold two units, so two such
  // actions fit in one trip.
  int GetActionAmount(const str&, int) override { return amount; }
  // Puts the units in one by one without a scene, so the target holds stock before anything runs.
  void Hold(const char* product, int n) {
    for (int i = 0; i < n; ++i) PutProduct(product, GActionParams(), nullptr);
  }
  // Off by default; AddChurn turns it on for objects that wait for a delivery.
  bool supply = false;
  int amount = 1;
};

// A machine that names its own supplier and what it gives.
class Supplied : public Target {
 public:
  // Answers receive requests while a supplier is set. It fills out with the take at the supplier
  // and also rewrites the request's product, so a request for "cream" goes on as one for "milk".
  // Both sides must name the same product for the trip to serve the machine.
  bool FillProductItem(GPlanItem& request, GPlanItem& out) override {
    if (!supplier || request.kind != kActionReceive) return false;
    out = GPlanItem{supplier->GetObjectId(), kActionTake, "milk", false};
    request.product = "milk";
    return true;
  }
  GGameObject* supplier = nullptr;
};

// A level with walker_1 at x = 0 and walker_2 at x = 400. Targets on that axis below 200 are
// nearer to walker_1 and those above are nearer to walker_2, so a target's x chooses who is sent.
// Moving a walker changes the meaning of many tests.
class PlannerTest : public LevelPlannerTest {
 protected:
  void SetUp() override {
    LevelPlannerTest::SetUp();
    // Set before the first AddWalker and AddSac, whose calls pass no type description of their
    // own.
    walkerType = kWalkerType;
    sacType = kSacType;
    ASSERT_TRUE(StartLevel(kScenes, "scripts/objects/pw.lua",
                           std::string(kWalkerScript) + "function Idle(n) return 1 end\n"));
    GGameData* data = GObjectFactory::Instance().GetGameData();
    // Gives the seeds their kinds: "orchid" is a hothouse seed (1), "rose" an ordinary one (0),
    // and any other name gives -1. Tests that need sacs of two kinds rely on these two names.
    data->GetScript()->DoLuaString(
        "function IsHothouseSeed(n) if n == 'orchid' then return 1 end if n == 'rose' then return 0 end return -1 end\n"
        "function ConvertToUEP(p) return 1 end");
    w1 = AddWalker("walker_1", "walker", TVec2(0, 0));
    w2 = AddWalker("walker_2", "walker", TVec2(400, 0));
    // Drops what the setup recorded, so that Sounded sees just the calls made by the test body.
    Calls().clear();
  }
  // The action added here is what a click turns into a record; a target without one is refused.
  // AddUnique must report success, so a failed setup shows here and not as a puzzling planner
  // result.
  Target* AddTarget(const char* name, const char* type, const TVec2& at, const char* product, int kind) {
    Target* t = Add(new Target(), type, name, kTargetType, at);
    EXPECT_TRUE(t->GetActions().AddUnique(product, kind));
    return t;
  }
  // Offers milk and by default holds four units, enough for several trips. The stock matters: a
  // take action on a target that holds nothing is refused.
  Target* AddCow(const char* name, const TVec2& at, int milk = 4) {
    Target* cow = AddTarget(name, "cow", at, "milk", kActionTake);
    cow->Hold("milk", milk);
    return cow;
  }
  // The opposite side of AddCow: its receive action asks for milk, and the supply flag makes it
  // count as waiting for a delivery.
  Target* AddChurn(const char* name, const TVec2& at) {
    Target* churn = AddTarget(name, "churn", at, "milk", kActionReceive);
    churn->supply = true;
    return churn;
  }
  // Moves the clock one millisecond at a time and updates the tasks after each step, so tasks with
  // delays such as 50 and 100 come due in their order instead of all in one jump.
  void Advance(int ms) {
    for (int i = 0; i < ms; ++i) {
      ++gNow;
      host.tasks.Update(0);
    }
  }
  // Looks through everything recorded since the last Calls().clear(). Tests that click more than
  // once clear first, or an earlier sound would satisfy the check.
  bool Sounded(const char* name) {
    return std::find(Calls().begin(), Calls().end(), std::string("sound ") + name) != Calls().end();
  }
  // The scene that holds the character, or none.
  GLogicalScene* SceneOf(GGameObject* character) {
    // In the scenes defined here the character is the first object and the target the second, so
    // index 0 identifies who is at work.
    for (GLogicalScene* s : scenes->RunningScenes()) {
      if (s->GetObject(0) == character) return s;
    }
    return nullptr;
  }
  // Disables the walker directly, without a scene, so she stays busy however long the clock runs,
  // until Free is called.
  void Busy(GPersonage* w) { w->SetDisabled(true, str()); }
  // Enables her again but hands out no work. A test then calls AssignWork, or ends a task, to make
  // her look for some.
  void Free(GPersonage* w) { w->SetDisabled(false, str()); }

  GPersonage* w1 = nullptr;
  GPersonage* w2 = nullptr;
};

// The same out string is used for every case. Kind 0 comes right after "make_milk", so a refused
// kind that left the old text in place would fail here.
TEST(PlannerNames, ActionNamesAndFirstActions) {
  str out;
  const struct {
    int kind;
    const char* name;
    bool ok;
  } cases[] = {{1, "receive_milk", true}, {2, "take_milk", true}, {3, "make_milk", true}, {0, "", false}, {4, "", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(GActionPlanner::MakeActionName("milk", c.kind, out), c.ok) << c.kind;
    EXPECT_EQ(out, str(c.name)) << c.kind;
  }
  // Id 0 stands for no target, so callers can pass a null object and test the record instead.
  EXPECT_EQ(GActionPlanner::GetFirstAction(nullptr).object, 0u);
}

// The sac at 300 is 100 from walker_2 and 300 from walker_1. Besides the scene, an accepted sac
// click must select the sac's seed and reserve that kind for the chosen character.
TEST_F(PlannerTest, ASeedSacClickSendsTheNearerCharacterIntoTheSacScene) {
  GSeedSac* sac = AddSac("sac_1", "rose", TVec2(300, 0));  // walker_2 is nearer
  planner->SetProductCount("rose", 3, true);
  EXPECT_TRUE(planner->Click(sac, true));
  EXPECT_TRUE(Sounded("click_ok"));
  EXPECT_FALSE(Sounded("click_empty"));
  GLogicalScene* scene = SceneOf(w2);
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->GetName(), str("GSeedSac"));
  EXPECT_EQ(SceneOf(w1), nullptr);
  EXPECT_FALSE(w2->GetRoute()->empty());
  // Looks the reservation up by its holder and then by its kind; both must lead to the same entry,
  // or the seeds would be booked to one character and chosen for another.
  const GSeedSelection::SeedEntry* entry = planner->GetSeedSelection()->FindReservedBy(w2);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry, planner->GetSeedSelection()->Find("seed"));
  EXPECT_EQ(planner->GetSeedSelection()->GetSelectedSeed("seed"), str("rose"));
  EXPECT_EQ(sac->GetBusyCount(), 1);
  EXPECT_TRUE(planner->GetPlanList().empty());
  // Long enough for the walk and the work to finish. The busy count raised by the click must be
  // gone with the scene, or the sac would look in use for good.
  Advance(3000);
  EXPECT_EQ(scenes->RunningCount(), 0u);
  EXPECT_EQ(sac->GetBusyCount(), 0);
  EXPECT_TRUE(w1->IsEnabled());
}

// The cow at 200 is equally far from both walkers. The one added first wins, so the choice must
// keep the level's order among equals.
TEST_F(PlannerTest, EqualDistancesKeepTheLevelsOrder) {
  Target* cow = AddCow("cow_1", TVec2(200, 0));
  EXPECT_TRUE(planner->Click(cow, true));
  EXPECT_TRUE(SceneOf(w1));
  EXPECT_FALSE(SceneOf(w2));
}

// The clicked churn at 390 is 10 from walker_2, but the trip starts at the cow at 50, which is 50
// from walker_1 and 350 from walker_2. Distance is measured to the object the scene goes to first,
// and the churn travels along as a plan record of that scene.
TEST_F(PlannerTest, ASupplyClickPlansTheCounterpartsTakeAndAttachesTheClick) {
  Target* cow = AddCow("cow_1", TVec2(50, 0));
  Target* churn = AddChurn("churn_1", TVec2(390, 0));
  EXPECT_TRUE(planner->Click(churn, true));
  // The goal is the cow: walker_1 stands nearer to it.
  GLogicalScene* scene = SceneOf(w1);
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->GetName(), str("take_milk"));
  EXPECT_EQ(scene->GetObject(1), cow);
  ASSERT_EQ(scene->GetPlanCount(), 1);
  EXPECT_EQ(scene->GetPlanRecords()[0].object, churn->GetObjectId());
  EXPECT_EQ(scene->GetPlanRecords()[0].kind, kActionReceive);
  EXPECT_TRUE(scene->IsJoinable());
  EXPECT_EQ(churn->GetBusyCount(), 1);

  // A second supply click joins the running trip: nobody else is sent.
  Target* churn2 = AddChurn("churn_2", TVec2(390, 50));
  // The first churn takes one of the two units a walker can carry, so there is room for this
  // record in the same trip.
  EXPECT_TRUE(planner->Click(churn2, true));
  EXPECT_EQ(scene->GetPlanCount(), 2);
  EXPECT_EQ(SceneOf(w2), nullptr);
  EXPECT_TRUE(planner->GetPlanList().empty());
}

// The cow at 50 also has milk and would send walker_1. The named supplier at 300 must win over
// that general search, which sends walker_2, 100 away from it.
TEST_F(PlannerTest, ATargetThatNamesItsSupplierIsServedFromIt) {
  AddCow("cow_1", TVec2(50, 0));
  Target* store = AddCow("store_1", TVec2(300, 0));
  Supplied* machine = Add(new Supplied(), "churn", "machine_1", kTargetType, TVec2(390, 0));
  // The action asks for "cream", which no target offers. The click works because FillProductItem
  // changes the request to milk, and the attached record must carry the changed name.
  machine->GetActions().AddUnique("cream", kActionReceive);
  machine->supply = true;
  machine->supplier = store;
  EXPECT_TRUE(planner->Click(machine, true));
  GLogicalScene* scene = SceneOf(w2);  // nearer to the named supplier
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->GetObject(1), store);
  ASSERT_EQ(scene->GetPlanCount(), 1);
  EXPECT_EQ(scene->GetPlanRecords()[0].object, machine->GetObjectId());
  EXPECT_EQ(scene->GetPlanRecords()[0].product, str("milk"));
  // Unlike the trip found by the general search, this one takes no further supply clicks.
  EXPECT_FALSE(scene->IsJoinable());
}

// Covers a null object, an object with no action, a take with nothing held, and a supply request
// nobody can fill. Each must sound refused and leave no busy count, record or scene behind.
TEST_F(PlannerTest, RefusedClicksChangeNothing) {
  Target* bare = Add(new Target(), "cow", "bare_1", kTargetType, TVec2(10, 0));
  Target* empty = AddTarget("tree_1", "tree", TVec2(20, 0), "apple", kActionTake);  // holds nothing
  Target* lonely = AddChurn("churn_1", TVec2(30, 0));  // nobody offers the milk
  EXPECT_FALSE(planner->Click(nullptr, true));
  EXPECT_TRUE(Sounded("click_empty"));
  for (Target* t : {bare, empty, lonely}) {
    // Cleared for each target, since the previous refusal has already recorded "click_empty".
    Calls().clear();
    EXPECT_FALSE(planner->Click(t, true)) << t->GetName().CStr();
    EXPECT_TRUE(Sounded("click_empty")) << t->GetName().CStr();
    EXPECT_FALSE(Sounded("click_ok")) << t->GetName().CStr();
    EXPECT_EQ(t->GetBusyCount(), 0) << t->GetName().CStr();
  }
  EXPECT_TRUE(planner->GetPlanList().empty());
  EXPECT_EQ(scenes->RunningCount(), 0u);
  EXPECT_TRUE(w1->IsEnabled());
}

// A click that wants something brought when nothing offers it says so; the same plan made by the
// game (not a click) shows nothing.
TEST_F(PlannerTest, AClickWithNothingToBringSaysSo) {
  // Collects the pop-ups the hub pushes so the test can read them. The hub is given the address of
  // this local object, which is why the pointer is set back to null at the end.
  gametest::TestNonModal nonModal;
  hub.SetNonModalWindowManager(&nonModal);
  Target* lonely = AddChurn("churn_1", TVec2(30, 0));
  hub.ResetPopupCountdowns();
  EXPECT_FALSE(planner->Plan(GActionPlanner::GetFirstAction(lonely)));
  EXPECT_TRUE(nonModal.pushed.empty());
  EXPECT_FALSE(planner->Click(lonely, true));
  EXPECT_TRUE(Sounded("click_empty"));
  ASSERT_EQ(nonModal.pushed.size(), 1u);
  // The search text ends with the semicolon so that a number matches whole; without it, looking
  // for 1 would also match 14.
  EXPECT_NE(nonModal.pushed[0].find(str::Format("gPopupEventType=%d;", GLogicalMediator::kNothingToBringHint).CStr()),
            std::string::npos)
      << nonModal.pushed[0];
  // Once a cow has milk to give, the click is planned and says nothing.
  AddCow("cow_1", TVec2(60, 0));
  hub.ResetPopupCountdowns();
  nonModal.pushed.clear();
  EXPECT_TRUE(planner->Click(lonely, true));
  EXPECT_TRUE(nonModal.pushed.empty());
  hub.SetNonModalWindowManager(nullptr);
}

// An object that refuses clicks and says why in a hint (as a growing plant does).
class NotReady : public Target {
 public:
  // Asks for the hint as a side effect of a plain test. The object does not know whether a click
  // or a hover asked, so holding the hint back on a hover is left to the hub.
  bool IsNotLocked(int) override {
    GLogicalMediator::Instance().ShowPopupHelp(GLogicalMediator::kNotReadyHint);
    return false;
  }
};

// A refused click plays "click_empty" and its object's hint opens, as the answer to the click
// only: the same test on a hover opens nothing.
TEST_F(PlannerTest, ARefusedClickSoundsEmptyAndShowsItsObjectsHint) {
  gametest::TestNonModal nonModal;
  hub.SetNonModalWindowManager(&nonModal);
  hub.ResetPopupCountdowns();
  NotReady* plant = Add(new NotReady(), "rose", "rose_1", kTargetType, TVec2(10, 0));
  EXPECT_TRUE(plant->GetActions().AddUnique("rose", kActionTake));
  // Stands for the hover: the same call outside a click, which must push nothing.
  EXPECT_FALSE(plant->IsNotLocked(0));
  EXPECT_TRUE(nonModal.pushed.empty());
  EXPECT_FALSE(planner->Click(plant, true));
  EXPECT_TRUE(Sounded("click_empty"));
  ASSERT_EQ(nonModal.pushed.size(), 1u);
  // Written as a number on purpose useful to the scripts: it ties kNotReadyHint to the value the
  // pop-up text carries.
  EXPECT_NE(nonModal.pushed[0].find("gPopupEventType=13;"), std::string::npos) << nonModal.pushed[0];
  EXPECT_FALSE(hub.IsPopupGateOpen());
  EXPECT_EQ(plant->GetBusyCount(), 0);
  EXPECT_TRUE(planner->GetPlanList().empty());
  hub.SetNonModalWindowManager(nullptr);
}

// A click a free walker cannot take for what her hands hold waits for her, and its hint says
// why: her hands are full (14), the seed in them goes back to its sac first (15) or stays there
// (16). No hint shows while her hands can take it, while everyone is busy (the click waits with
// its mark) or for a plan that no click made.
TEST_F(PlannerTest, AClickHerHandsCannotTakeWaitsAndItsHintSaysWhy) {
  gametest::TestNonModal nonModal;
  hub.SetNonModalWindowManager(&nonModal);
  // Hands hold two units, so one apple and a seed fill them, while a seed alone leaves room for
  // the milk. Each row sets what she holds, whether the sac wants its seed, whether she is busy
  // and who made the plan, then names the expected hint and scene.
  const struct Case {
    const char* what;
    int apples;         // held by the walker (two fill her hands)
    bool seed;          // a seed from sac_1 in her hands too
    bool sacWantsSeed;  // sac_1 takes its seed back
    bool busy;          // the walker busy as well
    bool byClick;       // a player's click (else a plan the game makes)
    int hint;           // 0: none
    const char* scene;  // the walker's scene after the click; "" none
  } cases[] = {
      {"free hands", 0, false, false, false, true, 0, "take_milk"},
      {"a seed and room for the milk", 0, true, false, false, true, 0, "take_milk"},
      {"everyone busy", 0, false, false, true, true, 0, ""},
      {"hands full", 2, false, false, false, true, GLogicalMediator::kHandsFullHint, ""},
      {"a seed in full hands goes back", 1, true, true, false, true, GLogicalMediator::kSeedBackHint, "GSeedSac_place"},
      {"a seed in full hands stays", 1, true, false, false, true, GLogicalMediator::kSeedInHandHint, ""},
      {"hands full, not a click", 2, false, false, false, false, 0, ""},
  };
  GSeedSac* sac = AddSac("sac_1", "rose", TVec2(300, 0));
  // Both standard walkers are kept out, so the case's own walker is the one character who could
  // take the click.
  Busy(w1);
  Busy(w2);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case its own walker.
    ++n;
    GPersonage* w = AddWalker(str::Format("hands_%d", n).CStr(), "walker", TVec2(0, 0));
    Target* cow = AddCow(str::Format("cow_%d", n).CStr(), TVec2(50, 0));
    GSeedSelection* seeds = planner->GetSeedSelection();
    for (int i = 0; i < c.apples; ++i) {
      ASSERT_TRUE(w->PutProduct("apple", GActionParams(), static_cast<GLogicalScene*>(nullptr)));
    }
    if (c.seed) {
      // A seed in hand comes with a reservation for its holder and a selected seed of that kind;
      // the test sets up all of them, as a real visit to the sac would leave them.
      ASSERT_TRUE(seeds->Reserve("seed", w));
      seeds->SetSelectedSeed("seed", true, "rose");
      GActionParams item;
      // Names the sac the seed came from, which is how the planner can find the way back.
      item.source = "sac_1";
      ASSERT_TRUE(w->PutProduct("seed", item, static_cast<GLogicalScene*>(nullptr)));
    }
    // An empty main product means the sac wants its seed back; with "seed" in place it has one
    // already, and the seed stays in her hands.
    sac->SetMainProduct(c.sacWantsSeed ? str() : str("seed"));
    if (c.busy) Busy(w);
    hub.ResetPopupCountdowns();
    nonModal.pushed.clear();
    Calls().clear();
    if (c.byClick) {
      EXPECT_TRUE(planner->Click(cow, true));
      EXPECT_TRUE(Sounded("click_ok"));
    } else {
      EXPECT_TRUE(planner->Plan(GActionPlanner::GetFirstAction(cow)));
    }
    if (c.hint == 0) {
      EXPECT_TRUE(nonModal.pushed.empty()) << nonModal.pushed[0];
    } else {
      ASSERT_EQ(nonModal.pushed.size(), 1u);
      EXPECT_NE(nonModal.pushed[0].find(str::Format("gPopupEventType=%d;", c.hint).CStr()), std::string::npos)
          << nonModal.pushed[0];
    }
    EXPECT_FALSE(hub.IsPopupGateOpen());
    GLogicalScene* scene = SceneOf(w);
    EXPECT_EQ(scene ? scene->GetName().ToStdString() : std::string(), c.scene);
    // A click that waits keeps its mark on the cow.
    EXPECT_EQ(planner->GetPlanList().size(), *c.scene && std::string(c.scene) == "take_milk" ? 0u : 1u);
    // The count is one in either case: it belongs to the running scene when the milk is being
    // fetched and to the queued record otherwise. In the seed-back case she has a scene, yet the
    // cow's record still waits.
    EXPECT_EQ(cow->GetBusyCount(), 1);
    // Ends the scenes, then drops the plans, then takes the walker out. A walker left in the level
    // would be a free candidate in the next case.
    scenes->Reset();
    planner->ResetKeepStock();
    w->RemoveFromLevel();
  }
  hub.SetNonModalWindowManager(nullptr);
}

// A click while every walker is busy waits with its mark and is carried out by the first one
// to be free.
TEST_F(PlannerTest, AClickWhileEveryoneIsBusyWaitsAndGoesToTheFirstFreeWalker) {
  Target* cow = AddCow("cow_1", TVec2(50, 0));
  Busy(w1);
  Busy(w2);
  Calls().clear();
  EXPECT_TRUE(planner->Click(cow, true));
  EXPECT_TRUE(Sounded("click_ok"));
  EXPECT_FALSE(Sounded("click_empty"));
  EXPECT_EQ(planner->GetPlanList().size(), 1u);
  EXPECT_TRUE(cow->IsClickWaiting());
  EXPECT_EQ(cow->GetBusyCount(), 1);
  // walker_2's task ends: she asks for work and takes the waiting click.
  Free(w2);
  w2->OnTaskEnd(nullptr, nullptr, 0);
  GLogicalScene* scene = SceneOf(w2);
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->GetName(), str("take_milk"));
  EXPECT_EQ(scene->GetObject(1), cow);
  EXPECT_FALSE(cow->IsClickWaiting());
  EXPECT_TRUE(planner->GetPlanList().empty());
}

// No scene name can be made for kind 7, so no scene starts. The record is still accepted, marked
// on the object and indexed under its product.
TEST_F(PlannerTest, AnActionKindOutsideTheThreeIsQueued) {
  Target* odd = AddTarget("odd_1", "cow", TVec2(10, 0), "milk", 7);
  EXPECT_TRUE(planner->Click(odd, true));
  EXPECT_EQ(scenes->RunningCount(), 0u);
  ASSERT_EQ(planner->GetPlanList().size(), 1u);
  EXPECT_EQ(planner->IndexedCount("milk"), 1u);
  EXPECT_EQ(odd->GetBusyCount(), 1);
  EXPECT_TRUE(odd->IsClickWaiting());
}

// The take_apple scene asks for the base type "helper", so it cannot bind either walker. The
// planner must go on down its list of candidates and not queue the click after the first failure,
// even though the helper is 590 away.
TEST_F(PlannerTest, ASceneThatCannotStartSendsTheNextCandidate) {
  GPersonage* helper = AddWalker("helper_1", "helper", TVec2(600, 0));
  Target* tree = AddTarget("tree_1", "tree", TVec2(10, 0), "apple", kActionTake);
  tree->Hold("apple", 1);
  EXPECT_TRUE(planner->Click(tree, true));
  // Only the helper binds into the apple scene, though both walkers stand nearer.
  EXPECT_TRUE(SceneOf(helper));
  EXPECT_FALSE(SceneOf(w1));
  EXPECT_FALSE(SceneOf(w2));
}

// A disabled target cannot take part in its scene yet. The character walks there at once, and the
// real work is kept as a command under the character's name, not in the plan list.
TEST_F(PlannerTest, ABusyTargetGetsTheBlockedWalkAndAQueuedCommand) {
  Target* cow = AddCow("cow_1", TVec2(50, 0));
  cow->SetDisabled(true, str());
  EXPECT_TRUE(planner->Click(cow, true));
  GLogicalScene* walk = SceneOf(w1);
  ASSERT_TRUE(walk);
  EXPECT_EQ(walk->GetName(), str("go_blocked"));
  EXPECT_EQ(planner->GetCommandManager().CommandCount("walker_1"), 1u);
  EXPECT_TRUE(planner->GetPlanList().empty());
  // The walk ends; the command waits while the cow is in use and starts once it is free.
  Advance(1000);
  EXPECT_EQ(SceneOf(w1), nullptr);
  EXPECT_EQ(planner->GetCommandManager().CommandCount("walker_1"), 1u);
  cow->SetDisabled(false, str());
  // The planner ignores both arguments here and runs the first ready command, so passing the cow
  // only documents what became free.
  planner->CompleteCommandFor(cow, nullptr);
  GLogicalScene* take = SceneOf(w1);
  ASSERT_TRUE(take);
  EXPECT_EQ(take->GetName(), str("take_milk"));
  EXPECT_EQ(planner->GetCommandManager().CommandCount("walker_1"), 0u);
}

// With both walkers disabled there is no trip to join, so the three clicks form three records in
// click order. The list and the product index must then shrink together: three records less the
// two that fit in one trip leave one in each.
TEST_F(PlannerTest, WithEveryoneBusyClicksQueueAndAnIdleCharacterChainsSupplyRecords) {
  AddCow("cow_1", TVec2(50, 0));
  Target* churn1 = AddChurn("churn_1", TVec2(100, 0));
  Target* churn2 = AddChurn("churn_2", TVec2(120, 0));
  Target* churn3 = AddChurn("churn_3", TVec2(140, 0));
  Busy(w1);
  Busy(w2);
  for (Target* churn : {churn1, churn2, churn3}) EXPECT_TRUE(planner->Click(churn, true));
  ASSERT_EQ(planner->GetPlanList().size(), 3u);
  EXPECT_EQ(planner->IndexedCount("milk"), 3u);
  std::vector<GObjectId> order;
  for (const PlanRecord& r : planner->GetPlanList()) order.push_back(r.object);
  EXPECT_EQ(order, (std::vector<GObjectId>{churn1->GetObjectId(), churn2->GetObjectId(), churn3->GetObjectId()}));
  EXPECT_TRUE(churn1->IsClickWaiting());

  // walker_2 carries two units: the first record starts the trip, the second joins it.
  Free(w2);
  EXPECT_TRUE(planner->AssignWork(w2));
  GLogicalScene* trip = SceneOf(w2);
  ASSERT_TRUE(trip);
  EXPECT_EQ(trip->GetName(), str("take_milk"));
  ASSERT_EQ(trip->GetPlanCount(), 2);
  EXPECT_EQ(trip->GetPlanRecords()[0].object, churn1->GetObjectId());
  EXPECT_EQ(trip->GetPlanRecords()[1].object, churn2->GetObjectId());
  ASSERT_EQ(planner->GetPlanList().size(), 1u);
  EXPECT_EQ(planner->GetPlanList().front().object, churn3->GetObjectId());
  EXPECT_EQ(planner->IndexedCount("milk"), 1u);
  EXPECT_FALSE(churn1->IsClickWaiting());
  EXPECT_TRUE(churn3->IsClickWaiting());
}

// A command is a promise to one character. While it waits for its target she is enabled, yet she
// must not be given anything else, or the command would find her away.
TEST_F(PlannerTest, ACharacterWithQueuedCommandsGetsNoOtherWork) {
  Target* cow = AddCow("cow_1", TVec2(50, 0));
  Target* other = AddCow("cow_2", TVec2(60, 0));
  cow->SetDisabled(true, str());
  EXPECT_TRUE(planner->Click(cow, true));  // walker_1: walk and command
  Busy(w2);
  // Ends the walk but leaves the queued command, so walker_1 is enabled with work still pending.
  // The cow stays disabled, which keeps that command from running.
  scenes->AbortScenes(nullptr);
  EXPECT_TRUE(w1->IsEnabled());
  EXPECT_TRUE(planner->Click(other, true));  // queued: walker_1 waits for its command
  EXPECT_EQ(SceneOf(w1), nullptr);
  EXPECT_FALSE(planner->AssignWork(w1));
  EXPECT_EQ(planner->GetPlanList().size(), 1u);
}

// The home at 10 is 10 from walker_1 and 890 from the cat, so distance alone would send the
// walker. The preference must override it for this action.
TEST_F(PlannerTest, CatsGoFirstForTheGoopher) {
  GPersonage* cat = AddWalker("cat_1", "cat_black", TVec2(900, 0));
  Target* home = AddTarget("home_1", "home", TVec2(10, 0), "goopher", kActionMake);
  EXPECT_TRUE(planner->Click(home, true));
  EXPECT_TRUE(SceneOf(cat));
  EXPECT_FALSE(SceneOf(w1));

  // PreferCats leaves the list alone for other actions. For the goopher, walker_1, cat, walker_2
  // becomes cat, walker_1, walker_2: the others keep their order, so the nearest remains next in
  // line.
  std::vector<GSceneCandidate> list{{w1, nullptr, nullptr}, {cat, nullptr, nullptr}, {w2, nullptr, nullptr}};
  GActionPlanner::PreferCats("take_milk", list);
  EXPECT_EQ(list[0].character, w1);
  GActionPlanner::PreferCats("make_goopher", list);
  EXPECT_EQ(list[0].character, cat);
  EXPECT_EQ(list[1].character, w1);
  EXPECT_EQ(list[2].character, w2);
}

// A second click on a sac whose click is still queued means taking it back, but one that comes too
// soon is refused, so a double click does not undo itself.
TEST_F(PlannerTest, ASecondSacClickTakesTheQueuedClickBackOnlyAfterTheLatency) {
  GSeedSac* sac = AddSac("sac_1", "rose", TVec2(300, 0));
  planner->SetProductCount("rose", 3, true);
  ASSERT_TRUE(sac->GetTimer());
  Busy(w1);
  Busy(w2);
  EXPECT_TRUE(planner->Click(sac, true));
  ASSERT_EQ(planner->GetPlanList().size(), 1u);
  EXPECT_EQ(sac->GetBusyCount(), 1);
  EXPECT_TRUE(sac->IsClickWaiting());
  EXPECT_EQ(planner->GetSeedSelection()->GetSelectedSeed("seed"), str("rose"));

  // Too early: refused, nothing changes.
  Calls().clear();
  EXPECT_FALSE(planner->Click(sac, true));
  EXPECT_TRUE(Sounded("click_empty"));
  EXPECT_EQ(planner->GetPlanList().size(), 1u);

  // Moves the clock just past the latency without running any tasks, so time alone makes the
  // difference to the second click.
  gNow += static_cast<unsigned>(sac->GetRefuseLatency()) + 1;
  Calls().clear();
  EXPECT_TRUE(planner->Click(sac, true));
  EXPECT_TRUE(Sounded("click_ok"));
  // Taking the click back must undo all it did: the record, its index entry, the busy count, the
  // waiting mark and the selected seed.
  EXPECT_TRUE(planner->GetPlanList().empty());
  EXPECT_EQ(planner->IndexedCount("seed"), 0u);
  EXPECT_EQ(sac->GetBusyCount(), 0);
  EXPECT_FALSE(sac->IsClickWaiting());
  EXPECT_EQ(planner->GetSeedSelection()->GetSelectedSeed("seed"), str());
}

// With the block on, a queued sac click is not marked as waiting and cannot be taken back, however
// late the second click comes. Even a forced TryAutoServe is refused.
TEST_F(PlannerTest, WithTheRefuseBlockQueuedClicksNeverWait) {
  GSeedSac* sac = AddSac("sac_1", "rose", TVec2(300, 0));
  planner->SetProductCount("rose", 3, true);
  hub.SetRefuseClickBlock(true);
  Busy(w1);
  Busy(w2);
  EXPECT_TRUE(planner->Click(sac, true));
  EXPECT_FALSE(sac->IsClickWaiting());
  gNow += 100000;
  EXPECT_FALSE(planner->Click(sac, true));
  EXPECT_EQ(planner->GetPlanList().size(), 1u);
  EXPECT_FALSE(planner->TryAutoServe(sac, true));
  hub.SetRefuseClickBlock(false);
}

// Unlike a sac, an ordinary target gets another record for each click, so the first cow has two of
// the three. Cancelling must remove both and keep the other cow's; a second cancel finds nothing
// and says so.
TEST_F(PlannerTest, CancelRemovesEveryRecordOfTheNameAndDeletedObjectsLeaveNothingBehind) {
  Target* cow = AddCow("cow_1", TVec2(50, 0));
  Target* cow2 = AddCow("cow_2", TVec2(60, 0));
  Busy(w1);
  Busy(w2);
  EXPECT_TRUE(planner->Click(cow, true));
  EXPECT_TRUE(planner->Click(cow2, true));
  EXPECT_TRUE(planner->Click(cow, true));
  ASSERT_EQ(planner->GetPlanList().size(), 3u);
  EXPECT_TRUE(planner->CancelPlansFor(cow));
  ASSERT_EQ(planner->GetPlanList().size(), 1u);
  EXPECT_EQ(planner->GetPlanList().front().object, cow2->GetObjectId());
  EXPECT_EQ(planner->IndexedCount("milk"), 1u);
  EXPECT_FALSE(planner->CancelPlansFor(cow));

  // Deleting the object through the level drops its records; the idle character then finds
  // nothing to do and nothing touches the gone object.
  EXPECT_TRUE(level->RemoveAndDeleteObject(cow2));
  EXPECT_TRUE(planner->GetPlanList().empty());
  Free(w1);
  EXPECT_FALSE(planner->AssignWork(w1));
  EXPECT_EQ(scenes->RunningCount(), 0u);
}

// The command is stored under the character's name, so it has to go when she does. It is not
// passed on either: once the cow is free, the idle walker_2 still gets no scene.
TEST_F(PlannerTest, DeletingACharacterWithAQueuedCommandLeavesNoDanglingUse) {
  Target* cow = AddCow("cow_1", TVec2(50, 0));
  cow->SetDisabled(true, str());
  EXPECT_TRUE(planner->Click(cow, true));
  ASSERT_EQ(planner->GetCommandManager().CommandCount("walker_1"), 1u);
  // Ends her running walk before the deletion, so that the queued command is what this test is
  // about.
  scenes->AbortScenes(w1);
  EXPECT_TRUE(level->RemoveAndDeleteObject(w1));
  EXPECT_EQ(planner->GetCommandManager().CommandCount("walker_1"), 0u);
  cow->SetDisabled(false, str());
  planner->CompleteCommandFor(cow, nullptr);
  EXPECT_EQ(SceneOf(w2), nullptr);
}

// Both resets drop the plans with their index. The full one also removes the product's entry, so
// "rose" is no longer listed at all, not just counted as zero.
TEST_F(PlannerTest, ResetKeepsTheStockOnlyWhenAsked) {
  Target* cow = AddCow("cow_1", TVec2(50, 0));
  Busy(w1);
  Busy(w2);
  planner->SetProductCount("rose", 2, true);
  EXPECT_TRUE(planner->Click(cow, true));
  planner->ResetKeepStock();
  EXPECT_TRUE(planner->GetPlanList().empty());
  EXPECT_EQ(planner->IndexedCount("milk"), 0u);
  EXPECT_EQ(planner->GetProductCount("rose"), 2);
  planner->ResetAll();
  EXPECT_EQ(planner->GetProductCount("rose"), 0);
  EXPECT_FALSE(planner->GetStock().IsListed("rose"));
}

// Walker_1 holds a seed and cannot take the apple, which needs a helper. With no work she can do,
// the waiting record makes her return the seed, and the selection for that kind is cleared as she
// sets off.
TEST_F(PlannerTest, SeedsInHandGoBackToTheSacWhenWorkWaitsTheHolderCannotDo) {
  GSeedSac* sac = AddSac("sac_1", "rose", TVec2(300, 0));
  Target* tree = AddTarget("tree_1", "tree", TVec2(10, 0), "apple", kActionTake);
  tree->Hold("apple", 1);
  GSeedSelection* seeds = planner->GetSeedSelection();
  ASSERT_TRUE(seeds->Reserve("seed", w1));
  seeds->SetSelectedSeed("seed", true, "rose");
  GActionParams item;
  item.source = "sac_1";
  ASSERT_TRUE(w1->PutProduct("seed", item, static_cast<GLogicalScene*>(nullptr)));
  sac->SetMainProduct(str());  // the sac wants its seed back
  Busy(w2);
  EXPECT_TRUE(planner->Click(tree, true));  // only a helper can pick apples: queued
  EXPECT_EQ(planner->GetPlanList().size(), 1u);
  GLogicalScene* scene = SceneOf(w1);
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->GetName(), str("GSeedSac_place"));
  EXPECT_EQ(scene->GetObject(1), sac);
  EXPECT_FALSE(seeds->HasSelectedSeed("seed"));
}

// One seed leaves room for one unit of milk, so she is able to do the queued work and must take it
// first.
TEST_F(PlannerTest, QueuedWorkComesBeforeReturningSeeds) {
  AddSac("sac_1", "rose", TVec2(300, 0));
  Target* cow = AddCow("cow_1", TVec2(50, 0));
  ASSERT_TRUE(planner->GetSeedSelection()->Reserve("seed", w1));
  GActionParams item;
  item.source = "sac_1";
  ASSERT_TRUE(w1->PutProduct("seed", item, static_cast<GLogicalScene*>(nullptr)));
  Busy(w2);
  // She has to be busy during the click; otherwise it would start at once and the order of work
  // for an idle character would not be tested.
  Busy(w1);
  EXPECT_TRUE(planner->Click(cow, true));
  Free(w1);
  EXPECT_TRUE(planner->AssignWork(w1));
  GLogicalScene* scene = SceneOf(w1);
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->GetObject(1), cow);
}

// Reports a need that the test sets, for "rose" alone; any other product is needed zero times.
class NeedOrders : public GOrdersManagerBase {
 public:
  void Update(int) override {}
  bool FindOrder(int, GOrderInfo*) override { return false; }
  int GetProductNeedAmount(const str& product) override { return product == "rose" ? need : 0; }
  void UpdateProductNeeds() override {}
  void PlacePhoneOnTable() override {}
  void ReleaseViews() override {}
  int need = 0;
};

// Answers type queries as a flowerbed but is still a Target in C++, so it can be counted among
// beds without the setup of a real one.
class Bed : public Target {
 public:
  int GetTypeId() const override { return GTypeId::GFlowerbed; }
  bool IsKindOf(int id) const override { return id == GTypeId::GFlowerbed || Target::IsKindOf(id); }
};

TEST_F(PlannerTest, SeedSacsGlowWhileTheOrdersNeedTheirSeedAndBedsWaitForIt) {
  auto owned = std::make_unique<NeedOrders>();
  NeedOrders* orders = owned.get();
  // The level takes over the manager. The raw pointer is kept to change the need later and is good
  // as long as the level holds it.
  level->SetOrdersManager(std::move(owned));
  GSeedSac* rose = AddSac("sac_1", "rose", TVec2(300, 0));
  GSeedSac* tulip = AddSac("sac_2", "orchid", TVec2(320, 0));
  for (const char* name : {"bed_1", "bed_2"}) {
    Bed* bed = Add(new Bed(), "bed", name, kTargetType, TVec2(10, 0));
    bed->GetActions().AddUnique("seed", kActionReceive);
  }
  // Two are needed and two beds wait, so the rose sac glows: the need may equal the number of beds
  // but not exceed it. With three needed the same beds are too few.
  orders->need = 2;
  planner->RefreshSeedSacs();
  EXPECT_EQ(rose->GetAvailability(), GSeedSac::kAvailable);
  EXPECT_EQ(tulip->GetAvailability(), GSeedSac::kHasSeed);  // not needed
  orders->need = 3;  // more than the beds waiting
  planner->RefreshSeedSacs();
  EXPECT_EQ(rose->GetAvailability(), GSeedSac::kHasSeed);
  orders->need = 1;
  // One needed and two beds would glow, so the selection is the one thing that holds the sac back
  // here.
  planner->GetSeedSelection()->SetSelectedSeed("seed", true, "tulip");
  planner->RefreshSeedSacs();
  EXPECT_EQ(rose->GetAvailability(), GSeedSac::kHasSeed);  // a seed of its kind is chosen
  planner->GetSeedSelection()->SetSelectedSeed("seed", false, str());
  planner->RefreshSeedSacs();
  EXPECT_EQ(rose->GetAvailability(), GSeedSac::kAvailable);
  EXPECT_TRUE(planner->PlanObjectClick(rose));
}

TEST_F(PlannerTest, PotsWaitingForASeedCountByTheKindTheyWant) {
  auto owned = std::make_unique<NeedOrders>();
  NeedOrders* orders = owned.get();
  level->SetOrdersManager(std::move(owned));
  GSeedSac* rose = AddSac("sac_1", "rose", TVec2(300, 0));
  orders->need = 2;
  // Pots that want a hothouse seed, or that are busy with a task or locked, do not count.
  Target* hot = AddTarget("pot_1", "pot", TVec2(10, 0), "hothouse_seed", kActionReceive);
  Target* locked = AddTarget("pot_2", "pot", TVec2(10, 0), "seed", kActionReceive);
  locked->SetLocked(true);
  Target* waiting = AddTarget("pot_3", "pot", TVec2(10, 0), "seed", kActionReceive);
  // Only pot_3 counts now, one pot for a need of two, so there is no glow. Unlocking pot_2 brings
  // the count to two and the sac lights up.
  planner->RefreshSeedSacs();
  EXPECT_EQ(rose->GetAvailability(), GSeedSac::kHasSeed);
  locked->SetLocked(false);
  planner->RefreshSeedSacs();
  EXPECT_EQ(rose->GetAvailability(), GSeedSac::kAvailable);
  (void)hot;
  (void)waiting;
}

TEST_F(PlannerTest, TheHubMakesTheRealManagersFromTheMakers) {
  // Empties both places in the hub, since MakeLevelManagers leaves a manager that is already
  // there. The fixture's planner and scenes pointers must not be used again until they are read
  // anew below.
  hub.SetActionPlanner(nullptr);
  hub.SetSceneManager(nullptr);
  InstallPlannerMakers();
  hub.MakeLevelManagers();
  EXPECT_TRUE(dynamic_cast<GActionPlanner*>(hub.GetActionPlanner()));
  EXPECT_TRUE(dynamic_cast<GSceneManager*>(hub.GetSceneManager()));
  // Present managers stay.
  GActionPlannerBase* before = hub.GetActionPlanner();
  hub.MakeLevelManagers();
  EXPECT_EQ(hub.GetActionPlanner(), before);
  // Points the fixture at the new managers, so that whatever uses these members after the body
  // finds live objects.
  planner = dynamic_cast<GActionPlanner*>(hub.GetActionPlanner());
  scenes = dynamic_cast<GSceneManager*>(hub.GetSceneManager());
  // The makers are global, so they are cleared to keep later tests from getting real managers by
  // surprise.
  ActionPlannerMaker() = nullptr;
  SceneManagerMaker() = nullptr;
}

// --- Pest clicks and the expanders of a line.

// A plant on a bed line that a pest attacks.
class Pest : public Target {
 public:
  // Makes a click look for the expander of the plant's line before the plant itself is planned.
  bool IsPestTarget() override { return true; }
};

// An expander standing on a bed line: it works against the pest named by its main product.
class LineExpander : public Target {
 public:
  // Must equal the product of the pest's receive action, "worm" here; it is how the planner
  // matches an expander to a pest.
  bool GetMainProduct(str& out) override {
    out = "worm";
    return true;
  }
  GObjectListener<GSimpleObject>* GetExpanderLink() override { return &link; }
  // Without stock the expander is passed over and the plant itself is planned.
  bool HasStockForWork() override { return stock; }
  // An expander already at work absorbs the click, which differs from having no stock.
  bool IsExpanderWorking() const override { return working; }
  GObjectListener<GSimpleObject> link{this};
  bool stock = true;
  bool working = false;
};

class PestPlannerTest : public PlannerTest {
 protected:
  void SetUp() override {
    PlannerTest::SetUp();
    // The two scenes are appended to the same script text because walk_work is local to it; in a
    // file of their own they could not see it.
    Put("assets/scripts/levels/pest_scenes.lua",
        std::string(kScenes) +
            "scenes.make_worm = { class_name = 'GLogicalScene', objects = { { is_kind_of = 'GPersonage' },"
            " { base_type = 'birds' } }, stages = walk_work }\n"
            "scenes.receive_outward = { class_name = 'GLogicalScene', objects = { { is_kind_of = 'GPersonage' },"
            " { base_type = 'point' } }, stages = walk_work }\n");
    // The index has to be rebuilt after the file is written and before the scenes are loaded, so
    // that the new script can be found.
    BuildAssetIndex("assets", "");
    scenes->LoadScenes("scripts/levels/pest_scenes.lua");
    bed = new GObjectContainer();
    bed->SetName("bed_1");
    ASSERT_TRUE(level->RegisterObject(bed));
    pest = AddPest("rose_1", TVec2(40, 0), 1);
    birds = Add(new LineExpander(), "birds", "birds_1", kTargetType, TVec2(60, 0));
    ASSERT_TRUE(bed->AddExpander(birds, 1));
    Calls().clear();
  }
  Pest* AddPest(const char* name, const TVec2& at, int line) {
    Pest* p = Add(new Pest(), "rose", name, kTargetType, at);
    EXPECT_TRUE(p->GetActions().AddUnique("worm", kActionReceive));
    bed->AddChild(p);
    // The last number is the line, which decides the expander that serves the plant and the
    // neighbours that share its wait.
    p->SetChildPlacement(0, 0, line);
    return p;
  }
  // A flowerbed (ordinary or hothouse) at x.
  GFlowerbed* AddBed(const char* name, bool ordinary, int x) {
    return AddFlowerbed(name, ordinary ? "{ is_flowerbed = 1 }" : "{ is_flowerbed = 0 }", x, 0);
  }
  // A seed sac of the bed that wants its seed back.
  GSeedSac* AddEmptySac(GFlowerbed* flowerbed, const char* name, const char* seed) {
    // The sac is attached with its seed and then emptied, so it counts as wanting the seed back.
    GSeedSac* sac = AddSac(name, seed, TVec2(0, 0));
    EXPECT_TRUE(flowerbed->AttachSeedHeap(sac));
    sac->SetMainProduct(str());
    return sac;
  }
  GObjectContainer* bed = nullptr;
  Pest* pest = nullptr;
  LineExpander* birds = nullptr;
};

TEST_F(PestPlannerTest, APestClickSendsACharacterToTheLinesExpander) {
  Pest* neighbour = AddPest("rose_2", TVec2(45, 0), 1);
  Pest* otherLine = AddPest("rose_3", TVec2(50, 0), 2);
  EXPECT_TRUE(planner->Click(pest, true));
  GLogicalScene* scene = SceneOf(w1);
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->GetName(), str("make_worm"));
  EXPECT_EQ(scene->GetObject(1), birds);
  // The clicked plant and its neighbours on the line wait for the expander.
  EXPECT_EQ(pest->GetBusyCount(), 1);
  EXPECT_EQ(neighbour->GetBusyCount(), 1);
  EXPECT_EQ(otherLine->GetBusyCount(), 0);
  EXPECT_EQ(birds->GetBusyCount(), 1);
  EXPECT_TRUE(planner->GetPlanList().empty());
}

// The click is accepted without work, record or sound, because the running expander will deal with
// the pest. The plant still gets its busy count, which shows that help is coming.
TEST_F(PestPlannerTest, AWorkingExpanderAbsorbsTheClick) {
  birds->working = true;
  EXPECT_TRUE(planner->Click(pest, true));
  EXPECT_EQ(scenes->RunningCount(), 0u);
  EXPECT_TRUE(planner->GetPlanList().empty());
  EXPECT_EQ(pest->GetBusyCount(), 1);
  EXPECT_EQ(birds->GetBusyCount(), 0);
  EXPECT_FALSE(Sounded("click_ok"));
  EXPECT_FALSE(Sounded("click_empty"));
  // So does a disabled one.
  birds->working = false;
  birds->SetDisabled(true, str());
  PlanRecord record = GActionPlanner::GetFirstAction(pest);
  EXPECT_TRUE(planner->Plan(record));
  EXPECT_EQ(scenes->RunningCount(), 0u);
}

TEST_F(PestPlannerTest, WithoutAUsableExpanderThePlantItselfIsPlanned) {
  const struct {
    const char* name;
    bool stock;
    bool pending;
    int line;
  } cases[] = {{"no stock", false, false, 1}, {"carry pending", true, true, 1}, {"other line", true, false, 2}};
  for (const auto& c : cases) {
    // Empties the plan list between cases, so the single record found afterwards belongs to the
    // case at hand.
    planner->ResetAll();
    birds->stock = c.stock;
    if (c.pending) {
      PendingCarry carry;
      // A pending carry is looked up by its source's name, so the other fields can stay empty.
      carry.sourceName = "birds_1";
      planner->AddPendingCarry(carry);
    }
    Pest* p = AddPest(str::Format("rose_%s", c.name).CStr(), TVec2(40, 0), c.line);
    EXPECT_TRUE(planner->Click(p, true)) << c.name;
    // No scene plays "receive_worm": the click waits on the plant.
    EXPECT_EQ(scenes->RunningCount(), 0u) << c.name;
    ASSERT_EQ(planner->GetPlanList().size(), 1u) << c.name;
    EXPECT_EQ(planner->GetPlanList().front().object, p->GetObjectId()) << c.name;
    EXPECT_EQ(planner->GetPlanList().front().kind, kActionReceive) << c.name;
    EXPECT_EQ(birds->GetBusyCount(), 0) << c.name;
  }
}

// The expander is looked up again each time the record is considered, not just when it was queued.
// The record can therefore start on the plant, wait while the expander works, and move to it
// later.
TEST_F(PestPlannerTest, AQueuedPestRecordGoesToTheExpanderOnceItCanWork) {
  Busy(w1);
  Busy(w2);
  birds->working = true;
  PlanRecord record = GActionPlanner::GetFirstAction(pest);
  birds->working = false;
  birds->stock = false;  // queued on the plant itself
  EXPECT_TRUE(planner->Plan(record));
  ASSERT_EQ(planner->GetPlanList().size(), 1u);
  // At work: the record stays.
  birds->stock = true;
  birds->working = true;
  Free(w1);
  // The result is not checked; what matters is that she gets no scene and the record stays in the
  // list.
  planner->AssignWork(w1);
  EXPECT_EQ(SceneOf(w1), nullptr);
  ASSERT_EQ(planner->GetPlanList().size(), 1u);
  // Free: the record names the expander and the character goes there.
  birds->working = false;
  EXPECT_TRUE(planner->AssignWork(w1));
  GLogicalScene* scene = SceneOf(w1);
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->GetObject(1), birds);
  EXPECT_TRUE(planner->GetPlanList().empty());
  // The record was queued under "worm" before it was changed to name the expander, so its index
  // entry must go too.
  EXPECT_EQ(planner->IndexedCount("worm"), 0u);
}

// The expander is deleted in the middle of its scene. The character must come free again, and the
// next click must treat the line as having no expander.
TEST_F(PestPlannerTest, DeletingTheExpanderWithAPestPlanLeavesNothingBehind) {
  EXPECT_TRUE(planner->Click(pest, true));
  ASSERT_TRUE(SceneOf(w1));
  ASSERT_TRUE(level->RemoveAndDeleteObject(birds));
  birds = nullptr;
  Advance(3000);
  EXPECT_TRUE(w1->IsEnabled());
  EXPECT_TRUE(planner->Click(pest, true));  // no expander any more: the plant is planned
  EXPECT_EQ(planner->GetPlanList().size(), 1u);
}

// The source sac does not exist, so the search falls back to the beds. The hothouse bed at 40 is
// nearest but holds the wrong kind; of the ordinary ones, 500 beats 1200. The far bed is added
// first, so taking the first match would fail.
TEST_F(PestPlannerTest, SeedsGoBackToTheNearestSacOfTheirKindInTheBeds) {
  GFlowerbed* far = AddBed("bed_far", true, 1200);
  GFlowerbed* hot = AddBed("bed_hot", false, 40);
  GFlowerbed* near = AddBed("bed_near", true, 500);
  GSeedSac* farSac = AddEmptySac(far, "sac_far", "rose");
  AddEmptySac(hot, "sac_hot", "orchid");  // nearer, but of the other kind
  GSeedSac* nearSac = AddEmptySac(near, "sac_near", "rose");
  // Both sacs are created at the same point, so this confirms that attaching them to their beds
  // has moved them before distance is relied on.
  ASSERT_LT(nearSac->GetPosition().x, farSac->GetPosition().x);
  ASSERT_TRUE(planner->GetSeedSelection()->Reserve("seed", w1));
  GActionParams item;
  item.source = "sac_gone";  // the sac the seeds came from is no more
  ASSERT_TRUE(w1->PutProduct("seed", item, static_cast<GLogicalScene*>(nullptr)));
  Busy(w2);
  Target* tree = AddTarget("tree_1", "tree", TVec2(10, 0), "apple", kActionTake);
  tree->Hold("apple", 1);
  EXPECT_TRUE(planner->Click(tree, true));  // queued: only a helper picks apples
  GLogicalScene* scene = SceneOf(w1);
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->GetObject(1), nearSac);
}

// No click is made: an idle character with a flower for outside delivers it on her own. The flower
// takes the pot's place on the point, becomes attached to the pot, and replaces it among the bed's
// children.
TEST_F(PestPlannerTest, AnIdleCharacterPutsItsOutwardFlowerOntoThePickedPot) {
  GFlowerbed* flowerbed = AddBed("bed_2", false, 300);
  auto* point = new GFlowerbedPoint();
  point->SetName("point_1");
  // The receive_outward scene binds its second object by this base type.
  point->SetBaseType("point");
  ASSERT_TRUE(level->RegisterObject(point));
  flowerbed->AddChild(point);
  point->SetChildPlacement(1, 0, 2);
  auto* pot = Add(new Target(), "pot", "pot_1", kTargetType, TVec2(300, 0));
  // The link is set in both directions, so the point can be found from the pot and the pot from
  // the point.
  pot->SetPartner(point);
  point->SetPartner(pot);
  flowerbed->AddChild(pot);
  auto* flower = new GLifeCycleObject();
  std::unique_ptr<TLuaTable> type = Lua("{}");
  ASSERT_TRUE(flower->Load("rose", type.get()));
  ASSERT_TRUE(flower->Init("tulip_1", nullptr, nullptr, nullptr, type.get()));
  ASSERT_TRUE(level->RegisterObject(flower));
  GActionParams item;
  // The held item refers to the flower and the pot by name, so both must be registered or added
  // under exactly these names before work is assigned.
  item.source = "tulip_1";
  item.text2 = "pot_1";
  item.value = 1;
  ASSERT_TRUE(w1->PutProduct("outward", item, static_cast<GLogicalScene*>(nullptr)));
  EXPECT_TRUE(planner->AssignWork(w1));
  GLogicalScene* scene = SceneOf(w1);
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->GetName(), str("receive_outward"));
  EXPECT_EQ(scene->GetObject(1), point);
  EXPECT_EQ(point->GetPartner(), flower);
  EXPECT_EQ(flower->GetAttachedObject(), pot);
  EXPECT_TRUE(flowerbed->Children().Contains(flower));
  EXPECT_FALSE(flowerbed->Children().Contains(pot));
}

}  // namespace
