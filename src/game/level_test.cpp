/*
 * Drives GLevel with small recording objects and checks what it does to them: sorting them into
 * registries, walking, removing, blocking and hit testing them, and running the clock and its
 * timers. A typical test registers objects, calls one level operation and then reads the outcome
 * from public flags on the objects, the Calls() journal, the log or the count of live TestObjects.
 * The journal, the hub singleton and the application clock are shared beyond a single test, so
 * tests clear or restore them around the part they measure. Ownership is part of what is tested: a
 * refused object is deleted by the level, while a removed one comes back to the caller.
 */
#include "src/game/level.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files/file.h"
#include "core/files/file_test_fixture.h"
#include "src/game/gamecore_test_util.h"
#include "src/game/mediator.h"
#include "src/game/objecttimer.h"
#include "src/game/objectvisitor.h"

using namespace gametest;

namespace {

class LevelTest : public FileLayerTest {
 protected:
  // The level member already exists when this runs, because gtest constructs the fixture before
  // calling SetUp. The fixed seed makes the random draws repeat from run to run, and clearing the
  // journal keeps earlier calls out of the comparisons.
  void SetUp() override {
    FileLayerTest::SetUp();
    AssignTypeIds();
    Calls().clear();
    level.SeedRandom(12345);
  }
  std::vector<std::string> Names(const std::vector<GGameObject*>& objects) {
    std::vector<std::string> names;
    for (GGameObject* o : objects) names.push_back(o->GetName().ToStdString());
    return names;
  }
  // Declared before the level, so it is destroyed after it, and the level can still reach the host
  // while it goes down.
  TestHost host;
  GLevel level;
};

TEST_F(LevelTest, ObjectsJoinTheRegistryOfTheirClass) {
  EXPECT_TRUE(level.RegisterObject(Simple("a")));
  EXPECT_TRUE(level.RegisterObject(LifeCycle("b", "grow")));
  EXPECT_TRUE(level.RegisterObject(Container("bed")));
  EXPECT_TRUE(level.RegisterObject(Personage("walker")));
  GGameObject* found = nullptr;
  EXPECT_TRUE(level.FindObject("b", &found));
  EXPECT_EQ(found->GetName(), "b");
  // A name is found only through the lookup of its own registry: the container "bed" is unknown to
  // FindObject, and the personage "walker" to FindContainer. FindAnyObject finds "walker" too, but
  // refuses an empty name.
  EXPECT_FALSE(level.FindObject("bed", &found));
  EXPECT_TRUE(level.FindContainer("bed", &found));
  EXPECT_FALSE(level.FindContainer("walker", &found));
  EXPECT_TRUE(level.FindAnyObject("walker", &found));
  EXPECT_FALSE(level.FindAnyObject("", &found));
  // The life-cycle object "b" shares the registry of the simple object "a", hence two entries
  // here.
  EXPECT_EQ(level.SimpleObjects().Size(), 2u);
  EXPECT_EQ(level.Containers().Size(), 1u);
  EXPECT_EQ(level.Personages().Size(), 1u);
}

TEST_F(LevelTest, AnObjectOfNoRegistryClassOrADuplicateNameIsRefusedAndDeleted) {
  // A baseline rather than zero, so the checks below compare differences and don't depend on
  // objects that exist already.
  int live = TestObject::Live();
  auto* stray = new TestObject({GTypeId::GGameObject});
  stray->SetName("stray");
  // RegisterObject takes ownership even when it returns false: the live count is back at the
  // baseline, so the pointer must not be used afterwards.
  EXPECT_FALSE(level.RegisterObject(stray));
  EXPECT_EQ(TestObject::Live(), live);

  TestObject* first = Simple("twin");
  EXPECT_TRUE(level.RegisterObject(first));
  EXPECT_FALSE(level.RegisterObject(Simple("twin")));
  // Two twins were made and the refused one is gone, which leaves the baseline plus the first.
  EXPECT_EQ(TestObject::Live(), live + 1);
  // Removal by name takes the one registered entry; nothing dangles in a walk.
  EXPECT_TRUE(level.DeleteObject(first));
  EXPECT_EQ(level.SimpleObjects().Size(), 0u);
  EXPECT_EQ(TestObject::Live(), live);
  EXPECT_NE(LogText().find("'twin' exists already"), std::string::npos);
  EXPECT_NE(LogText().find("'stray' of class TestObject belongs to no level registry"), std::string::npos);
}

// A visit that removes entries of the registry it walks.
class Remover : public TestObject {
 public:
  // The victims are removed when this object is activated, in the middle of the level's own walk.
  // They are kept as names rather than pointers, so they can be looked up at that moment.
  Remover(GLevel* level, const char* name, std::vector<std::string> victims)
      : TestObject({GTypeId::GSimpleObject}), mLevel(level), mVictims(std::move(victims)) {
    SetName(name);
  }
  void Activate() override {
    Call("visit " + mName.ToStdString());
    for (const std::string& victim : mVictims) {
      GGameObject* o = nullptr;
      // A victim that is no longer registered is skipped. RemoveObject takes the entry out without
      // deleting the object, which matters when the victim is the very object whose Activate is
      // running.
      if (mLevel->FindObject(victim.c_str(), &o)) mLevel->RemoveObject(o, false);
    }
  }
  GLevel* mLevel;
  std::vector<std::string> mVictims;
};

// Object "c" is the one that removes entries while a to e are walked. When it removes itself and
// "d", the walk must go on to "e" without skipping it or touching "d", giving a, b, c, e. Removing
// the earlier "a" must not make the walk repeat or miss a neighbour, so all five are still
// visited.
TEST_F(LevelTest, RemovalDuringAWalkVisitsEveryRemainingEntryOnce) {
  struct Case {
    const char* label;
    std::vector<std::string> victimsOfC;
    std::vector<std::string> visits;
  } cases[] = {
      {"itself", {"c"}, {"a", "b", "c", "d", "e"}},
      {"an earlier entry", {"a"}, {"a", "b", "c", "d", "e"}},
      {"a later entry", {"d"}, {"a", "b", "c", "e"}},
      {"itself and the next", {"c", "d"}, {"a", "b", "c", "e"}},
  };
  for (const Case& c : cases) {
    GLevel walked;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
      walked.RegisterObject(new Remover(&walked, name, name == std::string("c") ? c.victimsOfC
                                                                               : std::vector<std::string>{}));
    }
    // The pointers are collected before the walk because the names can't be looked up once the
    // entries are removed. The test needs them to delete the objects, which the level no longer
    // owns.
    std::vector<GGameObject*> removed;
    for (const std::string& v : c.victimsOfC) {
      GGameObject* o = nullptr;
      walked.FindObject(v.c_str(), &o);
      removed.push_back(o);
    }
    Calls().clear();
    walked.ForEachObject(&GGameObject::Activate);
    std::vector<std::string> visits;
    for (const std::string& call : Calls()) {
      // rfind with position 0 can match only at the start, so this is a prefix test, and substr(6)
      // cuts off "visit " to leave the name.
      if (call.rfind("visit ", 0) == 0) visits.push_back(call.substr(6));
    }
    EXPECT_EQ(visits, c.visits) << c.label;
    for (GGameObject* o : removed) delete o;
  }
}

// An object may ask for its own deletion from inside Activate, because the level keeps it alive
// until the walk is over. Afterwards "season" has left the registry and is deleted, while "stays"
// is the one object above the baseline.
TEST_F(LevelTest, DeferredDeletionsGoAfterTheWalk) {
  class Leaver : public TestObject {
   public:
    Leaver(GLevel* level, const char* name) : TestObject({GTypeId::GSimpleObject}), mLevel(level) { SetName(name); }
    void Activate() override { mLevel->DeferDeletion(this); }
    GLevel* mLevel;
  };
  int live = TestObject::Live();
  level.RegisterObject(new Leaver(&level, "season"));
  level.RegisterObject(Simple("stays"));
  level.ForEachObject(&GGameObject::Activate);
  EXPECT_EQ(level.SimpleObjects().Size(), 1u);
  EXPECT_EQ(TestObject::Live(), live + 1);
}

// The expected order is by bed, then cell number, then x, with objects outside a bed last. So a_0
// at x 9 comes before a_1_x2, since its cell number 0 is lower than 1, and bed_a comes first
// although bed_b was registered first. The ties tie_1 and tie_2 agree in bed, cell and x, and the
// one registered later comes first.
TEST_F(LevelTest, ObjectsWaitingInALifeCycleStateAreOrderedByPlace) {
  TestObject* bedA = Container("bed_a");
  TestObject* bedB = Container("bed_b");
  level.RegisterObject(bedB);
  level.RegisterObject(bedA);
  struct Spec {
    const char* name;
    TestObject* container;
    int cellNumber;
    int cellX;
  } specs[] = {
      {"free_z", nullptr, 0, 0}, {"b_2", bedB, 2, 0}, {"a_1_x5", bedA, 1, 5}, {"free_m", nullptr, 0, 0},
      {"a_1_x2", bedA, 1, 2},    {"a_0", bedA, 0, 9}, {"tie_1", bedB, 1, 1},  {"tie_2", bedB, 1, 1},
  };
  for (const Spec& s : specs) {
    TestObject* o = LifeCycle(s.name, "seed");
    if (s.container) o->SetContainerPlace(s.container, s.cellNumber, s.cellX, 0);
    level.RegisterObject(o);
  }
  // The next four objects must stay out of the result: three are in the wanted state but busy,
  // locked or disabled, and the fourth is in another state.
  TestObject* busy = LifeCycle("busy", "seed");
  busy->busy = true;
  TestObject* locked = LifeCycle("locked", "seed");
  locked->locked = true;
  TestObject* disabled = LifeCycle("disabled", "seed");
  disabled->enabled = false;
  level.RegisterObject(busy);
  level.RegisterObject(locked);
  level.RegisterObject(disabled);
  level.RegisterObject(LifeCycle("growing", "grow"));
  // Derived from a life-cycle object: not of the exact class.
  auto* cow = new TestObject({GTypeId::GCow, GTypeId::GLifeCycleObject, GTypeId::GSimpleObject});
  cow->SetName("cow");
  cow->state = "seed";
  level.RegisterObject(cow);

  // The vector starts with an unrelated entry to show that the search replaces its content instead
  // of appending to it.
  std::vector<GGameObject*> out{bedA};
  level.FindObjectsInLifeCycleState("seed", &out);
  EXPECT_EQ(Names(out), (std::vector<std::string>{"a_0", "a_1_x2", "a_1_x5", "tie_2", "tie_1", "b_2", "free_m",
                                                  "free_z"}));
  level.FindObjectsInLifeCycleState("nothing", &out);
  EXPECT_TRUE(out.empty());
}

// The share of passes must follow the probability all the way, not just in the long run. For 7 in
// 100 after 50 tries the expected count is 350 / 100 = 3 in integer division, so 2, 3 or 4 passes
// are accepted.
TEST_F(LevelTest, PassesChanceStaysWithinOneOfTheExpectedCount) {
  for (int probability : {1, 7, 30, 50, 99}) {
    level.SeedRandom(static_cast<uint32_t>(probability * 77));
    int passes = 0;
    for (int tries = 1; tries <= 500; ++tries) {
      // The probability is part of the name, so the five series run under different names and none
      // continues another.
      if (level.PassesChance(str::Format("p%d", probability), probability, 100)) ++passes;
      int expected = probability * tries / 100;
      EXPECT_LE(std::abs(passes - expected), 1) << probability << " after " << tries;
    }
  }
  // A probability above the range passes and one of zero fails, both on the first try under their
  // names.
  EXPECT_TRUE(level.PassesChance("always", 101, 100));
  EXPECT_FALSE(level.PassesChance("never", 0, 100));
}

TEST_F(LevelTest, RandomSpreadStaysInItsRange) {
  for (int spread : {0, 3}) {
    level.SetLifeCycleTimeSpread(spread);
    // Seven slots for the values -3 to 3, with v + 3 as the index. With a spread of 0 the two
    // range checks allow only v = 0, which lands in slot 3.
    std::vector<int> seen(7, 0);
    for (int i = 0; i < 2000; ++i) {
      int v = level.RandomLifeCycleSpread();
      ASSERT_GE(v, -spread);
      ASSERT_LE(v, spread);
      ++seen[static_cast<size_t>(v + 3)];
    }
    if (spread == 3) {
      // Every value of the range, both ends included, must turn up at least once in the 2000
      // draws.
      for (int count : seen) EXPECT_GT(count, 0);
    }
  }
  for (int i = 0; i < 200; ++i) {
    int v = level.RandomInt(5, 8);
    ASSERT_GE(v, 5);
    ASSERT_LE(v, 8);
  }
}

// Two running ticks count to 2, then four ticks in the mouse modes and one while paused leave the
// count there. The script sees "1,2,2": the paused tick still calls the trigger and updates the
// orders, with the count unchanged, while the mouse-mode ticks reach neither.
TEST_F(LevelTest, TheTickStandsStillInTheMouseModesAndCallsTheTriggerWithTheCount) {
  level.GetScript().DoLuaString("seen = {} function OnTick(n) table.insert(seen, n) end");
  level.SetTrigger("OnTick", 250);
  auto* orders = new TestOrders();
  level.SetOrdersManager(std::unique_ptr<GOrdersManagerBase>(orders));
  level.SetGameMode(GGameMode::kRunning);
  level.Tick();
  level.Tick();
  for (GGameMode mode : {GGameMode::kMoving, GGameMode::kPlacingUpgrade, GGameMode::kPlacingNew, GGameMode::kSelling}) {
    level.SetGameMode(mode);
    level.Tick();
  }
  EXPECT_EQ(level.GetTickCount(), 2);
  level.SetGameMode(GGameMode::kRunning);
  level.SetPaused(true);
  level.Tick();
  EXPECT_EQ(level.GetTickCount(), 2);
  level.GetScript().DoLuaString("joined = table.concat(seen, ',')");
  EXPECT_EQ(level.GetScript().GetGlobalString("joined"), "1,2,2");
  int updates = 0;
  // The comparison binds tighter than +=, so each matching entry adds 1. The 250 is the period
  // given to SetTrigger, which the level hands on to the orders manager.
  for (const std::string& call : Calls()) updates += call == "orders.Update 250";
  EXPECT_EQ(updates, 3);
}

// Neither a Lua error inside the trigger nor a trigger name without a function may stop the level:
// Tick returns true both times and the count reaches 2.
TEST_F(LevelTest, AFailingTriggerIsReportedAndTheClockGoesOn) {
  level.GetScript().DoLuaString("function OnTick(n) error('broken') end");
  level.SetTrigger("OnTick", 100);
  EXPECT_TRUE(level.Tick());
  level.SetTrigger("Missing", 100);
  EXPECT_TRUE(level.Tick());
  EXPECT_EQ(level.GetTickCount(), 2);
}

TEST_F(LevelTest, TutorialBlockBlocksAllButTheFilteredAndLogsIt) {
  class NameFilter : public GTutorialFilterBase {
   public:
    // The name stays public and changeable, because the test later points the same filter at
    // another object.
    explicit NameFilter(const char* n) : name(n) {}
    bool Matches(GGameObject* o) override { return o->GetName() == name; }
    str GetObjectName() const override { return name; }
    str name;
  };
  TestObject* a = Simple("a");
  TestObject* b = LifeCycle("b", "grow");
  TestObject* walker = Personage("walker");
  level.RegisterObject(a);
  level.RegisterObject(b);
  level.RegisterObject(walker);
  std::vector<GTutorialFilterBase*> none;
  // With an empty list of exceptions the flag applies to everything registered, whatever its
  // registry.
  level.SetTutorialBlock(true, &none);
  EXPECT_TRUE(a->blocked && b->blocked && walker->blocked);

  NameFilter onlyB("b");
  std::vector<GTutorialFilterBase*> filters{&onlyB};
  // With false the roles turn round: everything is freed except the filtered object, which stays
  // blocked.
  level.SetTutorialBlock(false, &filters);
  EXPECT_FALSE(a->blocked);
  EXPECT_TRUE(b->blocked);
  EXPECT_FALSE(walker->blocked);

  // Object "b" is still blocked from the call before, so it's not enough for the level to skip the
  // exception; it has to free it.
  level.SetTutorialBlock(true, &filters);
  EXPECT_TRUE(a->blocked);
  EXPECT_FALSE(b->blocked);
  // Registered later: blocked unless an exception; a life cycle also paused.
  TestObject* late = LifeCycle("late", "grow");
  TestObject* lateB = LifeCycle("b_late", "grow");
  level.RegisterObject(late);
  EXPECT_TRUE(late->blocked);
  EXPECT_TRUE(late->paused);
  onlyB.name = "b_late";
  // The block is set again after the name change and before lateB is registered, so the new
  // exception is in force when the level decides about lateB.
  level.SetTutorialBlock(true, &filters);
  level.RegisterObject(lateB);
  EXPECT_FALSE(lateB->blocked);

  std::string csv = tbtest::ReadFile(ResolvePath("user:debug_log.csv", false).ToStdString());
  // The log lists the names the filters report, each closed by a semicolon, so no filter gives {}
  // and one gives {b;}. The whole log is streamed as the message to show what was written if the
  // text is missing.
  EXPECT_NE(csv.find(";Tutorial;block=1 ignore={};"), std::string::npos) << csv;
  EXPECT_NE(csv.find(";Tutorial;block=0 ignore={b;};"), std::string::npos) << csv;
}

TEST_F(LevelTest, LifeCycleBlockerTouchesOnlyLifeCycleObjects) {
  TestObject* plain = Simple("plain");
  TestObject* grow = LifeCycle("grow", "grow");
  TestObject* spared = LifeCycle("spared", "grow");
  level.RegisterObject(plain);
  level.RegisterObject(grow);
  level.RegisterObject(spared);
  // Set explicitly so that the check after the call starts from a known value.
  plain->paused = false;
  std::vector<str> names{"spared"};
  level.SetLifeCyclesBlocked(true, &names);
  EXPECT_FALSE(plain->paused);
  EXPECT_FALSE(plain->cycleBlocked);
  EXPECT_TRUE(grow->paused && grow->cycleBlocked);
  EXPECT_FALSE(spared->paused || spared->cycleBlocked);
  // A null list of exceptions is allowed and means there are none.
  level.SetLifeCyclesBlocked(false, nullptr);
  EXPECT_FALSE(grow->paused || spared->paused);
  std::string csv = tbtest::ReadFile(ResolvePath("user:debug_log.csv", false).ToStdString());
  EXPECT_NE(csv.find(";Tutorial;block_cycle=1 ignore={spared;};"), std::string::npos) << csv;
}

// An object that isn't hit never counts, however deep: with depths 5, 9, -1 and the 9 not hit, the
// 5 wins. An object without a visual can still win when no hit one has a greater depth, and among
// equals the later registered wins, so {5, 2, 5} gives index 2. Without a hit the best is null.
TEST_F(LevelTest, HitTesterKeepsTheDeepestAndOnEqualDepthTheLater) {
  struct Case {
    std::vector<float> depths;  // below 0: no visual
    std::vector<bool> hits;
    int best;
  } cases[] = {
      {{-1, -1, -1}, {true, true, false}, 1},
      {{5, 2, 5}, {true, true, true}, 2},
      {{5, 9, -1}, {true, false, true}, 0},
      {{-1, -1}, {false, false}, -1},
  };
  for (const Case& c : cases) {
    GLevel hitLevel;
    std::vector<TestObject*> objects;
    for (size_t i = 0; i < c.depths.size(); ++i) {
      TestObject* o = Simple(("o" + std::to_string(i)).c_str());
      o->depth = c.depths[i];
      o->hit = c.hits[i];
      objects.push_back(o);
      hitLevel.RegisterObject(o);
    }
    GHitTester tester(10, 10);
    hitLevel.VisitObjects(tester);
    EXPECT_EQ(tester.GetBest(), c.best < 0 ? nullptr : objects[static_cast<size_t>(c.best)]);
  }
}

// Each kind of removal tells the managers in a fixed order, and the comparison is of the whole
// journal, so an extra or misplaced call fails as well. The planner forgets the object last, after
// its work has been cancelled and its scenes and own activity stopped.
TEST_F(LevelTest, RemovalTellsTheManagersAndForgetsSpecialObjects) {
  GLogicalMediator& hub = GLogicalMediator::Instance();
  hub.SetActionPlanner(std::make_unique<TestPlanner>());
  hub.SetSceneManager(std::make_unique<TestSceneManager>());
  hub.SetNavigationGrid(std::make_unique<TestGrid>());
  auto* house = new TestObject({GTypeId::GStoreHouse, GTypeId::GSimpleObject});
  house->SetName("storehouse_1");
  level.RegisterObject(house);
  EXPECT_EQ(level.GetStoreHouse(), house);
  level.SetSpecialObject(GLevel::kSlotHeapPot, house);
  Calls().clear();
  EXPECT_TRUE(level.RemoveObject(house, true));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"planner.Cancel storehouse_1", "scenes.Abort storehouse_1",
                                               "stop storehouse_1", "planner.Forget storehouse_1"}));
  // The house was held in two places, the heap pot slot set by hand and the storehouse reference
  // set by registration. Both must be emptied, or they would dangle once the object is deleted.
  EXPECT_EQ(level.GetSpecialObject(GLevel::kSlotHeapPot), nullptr);
  EXPECT_EQ(level.GetStoreHouse(), nullptr);
  EXPECT_FALSE(level.RemoveObject(nullptr, true));
  EXPECT_FALSE(level.DeleteObject(nullptr));

  TestObject* bed = Container("bed");
  level.RegisterObject(bed);
  Calls().clear();
  EXPECT_TRUE(level.DestroyContainer(bed));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"scenes.Detach bed", "grid.Remove bed", "stop bed", "planner.Forget bed"}));
  EXPECT_EQ(level.Containers().Size(), 0u);
  // RemoveObject took the house out of the level without deleting it, so the test has to.
  delete house;
}

// An owner that counts its ticks.
class Counter : public GBaseTimerObj {
 public:
  bool Tick() override {
    ++ticks;
    return true;
  }
  int ticks = 0;
};

// A paused timer still returns true from Step, so it stays alive but doesn't tick its owner; two
// of the three steps therefore count. Once the owner is cleared, Step returns false and the owner
// is left alone.
TEST_F(LevelTest, TheObjectTimerTicksItsOwnerUntilTheOwnerIsCleared) {
  Counter owner;
  auto* timer = new GGameObjectTimer();
  EXPECT_FALSE(timer->SetOwner(nullptr));
  EXPECT_TRUE(timer->SetOwner(&owner));
  // Declared after the owner and so destroyed before it, which means a timer in the list never
  // outlives its owner here.
  TTaskList list;
  list.Add(timer);
  EXPECT_TRUE(timer->Step());
  timer->SetPaused(true);
  EXPECT_TRUE(timer->Step());
  timer->SetPaused(false);
  EXPECT_TRUE(timer->Step());
  EXPECT_EQ(owner.ticks, 2);
  timer->ClearOwner();
  EXPECT_FALSE(timer->Step());
  EXPECT_EQ(owner.ticks, 2);
}

// The time source is a plain function pointer and can't carry state, so the current time has to be
// a global.
unsigned g_timerNow = 0;
unsigned TimerNow() { return g_timerNow; }

// The game's clock on frames of any length: a started object timer ticks once for every period
// that passed since its last run, a backlog over a second is dropped, and a timer without a
// period ticks once a run.
TEST_F(LevelTest, AStartedObjectTimerTicksOncePerPassedPeriodUpToASecondBehind) {
  struct Case {
    int period;
    std::vector<unsigned> frames;  // ms between the runs of the list
    int ticks;
  };
  const Case cases[] = {
      {100, {16, 16, 16, 16, 16, 16, 16}, 1},  // 112 ms: one period
      {100, {240, 240, 240, 240}, 9},          // four slow frames: every period of them
      {100, {350, 20, 20, 10}, 4},             // three periods in one run, the next on time
      {100, {950}, 9},
      {100, {1500, 100}, 2},                   // a stall: one tick for it, then on time
      {0, {5, 5, 5}, 3},
  };
  for (const Case& c : cases) {
    // The clock must be set before Start, because the periods are counted from this moment.
    g_timerNow = 50000;
    SetAppTimeSource(&TimerNow);
    Counter owner;
    auto* timer = new GGameObjectTimer();
    timer->SetOwner(&owner);
    timer->Start(c.period);
    TTaskList list;
    list.Add(timer);
    for (unsigned ms : c.frames) {
      g_timerNow += ms;
      // The argument is 0 throughout, so the timer's progress comes from the application clock
      // alone.
      list.Update(0);
    }
    EXPECT_EQ(owner.ticks, c.ticks) << "period " << c.period << ", first frame " << c.frames.front();
    // Cutting the link and running the list once more lets the timer end itself before the owner
    // leaves scope. The test clock is then taken away so that nothing later runs on a frozen time.
    timer->ClearOwner();
    list.Update(0);
    SetAppTimeSource(nullptr);
  }
}

TEST_F(LevelTest, TheLevelTimerRunsOnTheScreensTaskListAndLetsGoOfTheLevel) {
  GLogicalMediator& hub = GLogicalMediator::Instance();
  hub.SetGameCtrl(nullptr);  // takes the host's top modal task list
  GGameObjectTimer* timer = nullptr;
  {
    GLevel timed;
    // A period of 0 is refused and leaves the level without a timer.
    EXPECT_FALSE(timed.StartTimer(0));
    EXPECT_EQ(timed.GetTimer(), nullptr);
    EXPECT_TRUE(timed.StartTimer(50));
    // An assertion that stops the test, since the lines below dereference the timer.
    ASSERT_NE(timed.GetTimer(), nullptr);
    EXPECT_EQ(host.tasks.Count(), 1);
    EXPECT_EQ(timed.GetTimer()->GetOwner(), &timed);
    timed.GetTimer()->Step();
    EXPECT_EQ(timed.GetTickCount(), 1);
    // The list still holds the timer when the level goes.
    timer = timed.GetTimer();
  }
  // The level cut the link while it was destroyed. The timer itself is still valid, because the
  // task list goes on holding it.
  EXPECT_EQ(timer->GetOwner(), nullptr);
  // The orphaned timer ends itself at its next run.
  timer->mDue = 0;
  host.tasks.Update(0);
  EXPECT_EQ(host.tasks.Count(), 0);
  // A timer deleted first leaves the level without one.
  GLevel other;
  // Here the timer goes first, through the list, and the level must notice, or GetTimer would
  // return a dangling pointer.
  other.StartTimer(50);
  host.tasks.Clear();
  EXPECT_EQ(other.GetTimer(), nullptr);
  // The hub is a singleton and would otherwise carry this test's windows into the next one.
  hub.ClearWindows();
}

}  // namespace
