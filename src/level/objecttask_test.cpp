/*
 * Runs the three task classes and the one-place task queue against a scripted walker and a
 * recording scene, on a clock the tests move by hand. Lua hooks append short marks to the script's
 * global log, while the walker and the scene write into the shared Calls() list, so a test can
 * compare the order of events on both sides. The usual path is to fill the scene's route, start a
 * task by name, advance the clock and compare positions and logs. Most expectations depend on
 * exact milliseconds, so the delays in the type table and the clock steps belong together.
 */
#include "src/level/objecttask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "src/game/objecttimer.h"
#include "src/gv/gvchilds.h"
#include "src/objects/objects_test_fixture.h"
#include "src/objects/simpleobject.h"

using namespace objtest;

namespace {

// The part of a hook name before BeginTask, TaskTimer or EndTask is the task's name in the type
// table. begin_answer, stop_at and speed are globals that a test overwrites to steer the hooks;
// with the default stop_at of 1000 the tick count ends "grow" first. The "long" and "short" hooks
// write no log because their tests look at counters and delays.
constexpr const char* kTaskScript = R"(
log = ''
function L(s) log = log .. s .. ' ' end
begin_answer = 1
stop_at = 1000
speed = 120
function growBeginTask(r) L('B' .. r) return begin_answer end
function growTaskTimer(t) L('T' .. t) if t >= stop_at then return 0 end return 1 end
function growEndTask(r) L('E' .. r) return 0 end
function onceBeginTask(r) L('oB' .. r) return 1 end
function onceTaskTimer(t) L('oT' .. t) return 1 end
function onceEndTask(r) L('oE' .. r) return 0 end
function walkBeginTask(q, d) L('WB' .. q .. ',' .. d) return speed end
function walkTaskTimer(q, d) L('WT' .. q .. ',' .. d) return 1 end
function walkEndTask(q, d) L('WE' .. q .. ',' .. d) return 0 end
function chaseBeginTask(q, d) L('CB' .. q .. ',' .. d) return speed end
function chaseTaskTimer(q, d) L('CT' .. q .. ',' .. d) return 1 end
function chaseEndTask(q, d) L('CE' .. q .. ',' .. d) return 0 end
function longBeginTask(r) return 1 end
function longTaskTimer(t) return 1 end
function longEndTask(r) return 0 end
function shortBeginTask(r) return 1 end
function shortTaskTimer(t) return 1 end
function shortEndTask(r) return 0 end
function TrigA(n) L('A' .. n) if n >= 3 then return 0 end return 1 end
function TrigB(n) L('B' .. n) return 1 end
)";

// Delays are in milliseconds per tick, so "grow" lasts 3 x 500 = 1500 ms. Two entries are broken
// on purpose: "missing" has no hooks in the script, and "odd" has a sub type that
// RegisterTaskClasses does not register.
constexpr const char* kWalkerType = R"({ class_name = 'GSimpleObject', script_name = 'scripts/objects/tasker.lua',
  xml_anim = 'walker@obj',
  tasks = { grow = { sub_type = 0, tick_count = 3, delay = 500 },
            once = { sub_type = 0, tick_count = 0, delay = 500 },
            long = { sub_type = 0, tick_count = 10, delay = 300 },
            short = { sub_type = 0, tick_count = 3, delay = 100 },
            missing = { sub_type = 0, tick_count = 2, delay = 100 },
            walk = { sub_type = 1, delay = 50 },
            chase = { sub_type = 2, delay = 50 },
            odd = { sub_type = 3, delay = 50 } },
  triggers = { delay = 100, { func_name = 'TrigA' }, { func_name = 'TrigB' } } })";

// The application's time for the whole test. SetUp puts it back to 1000, so no test inherits the
// time of the one before.
unsigned gNow = 0;
unsigned FakeNow() { return gNow; }

// A walking character as the tasks see it: a route list, a facing, the away-object reset.
class TestWalker : public GSimpleObject {
 public:
  int GetTypeId() const override { return GTypeId::GPersonage; }
  bool IsKindOf(int id) const override { return id == GTypeId::GPersonage || GSimpleObject::IsKindOf(id); }
  // Without a route list the walker stands for an owner that cannot walk, which a moving task has
  // to refuse.
  std::vector<TVec2>* GetRouteList() override { return hasRoute ? &route : nullptr; }
  // One entry per call, the direction followed by m for moving or s for standing: "3m" is walking
  // right, "8s" is standing and facing down-left.
  void SetFacing(int direction, bool moving) override {
    facings.push_back(std::to_string(direction) + (moving ? "m" : "s"));
  }
  void SetAwayObjectName(const str& name) override { away.push_back(name.ToStdString()); }
  void OnTaskBegin(GObjectTaskBase*, bool resumed) override { Call(resumed ? "begin resumed" : "begin"); }
  std::vector<TVec2> route;
  bool hasRoute = true;
  std::vector<std::string> facings;
  std::vector<std::string> away;
};

// The scene side: records what the tasks tell it, fills the route when asked.
class TestScene : public GTaskListener {
 public:
  void AddTask(GObjectTaskBase* t) override { Call("scene.Add " + t->GetName().ToStdString()); }
  void RemoveTask(GObjectTaskBase* t) override {
    Call("scene.Remove " + t->GetName().ToStdString() + " #" + std::to_string(t->GetSerialId()));
  }
  // Copies the scene's route into the walker, so a test has to set scene.route before it starts or
  // resumes a move. The task takes points off the walker's copy and the scene's own list stays
  // whole.
  void RouteToTarget(GGameObject* o, int) override {
    Call("scene.Route");
    if (auto* w = dynamic_cast<TestWalker*>(o)) w->route = route;
  }
  // freeOnly is logged because the two kinds of task differ in it: a move asks for a free place, a
  // simple task for any.
  bool PlaceAfterStop(GGameObject*, bool freeOnly) override {
    Call(std::string("scene.Place ") + (freeOnly ? "free" : "any"));
    return place;
  }
  void OnArrived() override { Call("scene.Arrived"); }
  void OnTaskEnd(GGameObject* o, int result) override {
    Call("scene.End " + o->GetName().ToStdString() + " " + std::to_string(result));
  }
  std::vector<TVec2> route;
  bool place = true;
};

class ObjectTaskTest : public ObjectsTest {
 protected:
  // The script is written before the asset index is built, and both come before the walker, whose
  // type names that script. Clearing Calls() last keeps whatever the setup recorded out of the
  // tests' expectations.
  void SetUp() override {
    ObjectsTest::SetUp();
    RegisterTaskClasses();
    gNow = 1000;
    SetAppTimeSource(&FakeNow);
    visuals.makeVisuals = true;
    Put("assets/scripts/objects/tasker.lua", kTaskScript);
    BuildAssetIndex("assets", "");
    hub.SetGameWnd(&wnd);
    hub.SetGameCtrl(&ctrl);
    walker = MakeWalker("walker_1");
    Calls().clear();
  }
  void TearDown() override {
    // The walker goes while the task list still exists, so its task can let go of its timer before
    // the timers are cleared.
    walker.reset();
    host.tasks.Clear();
    SetAppTimeSource(nullptr);
    ObjectsTest::TearDown();
  }
  std::unique_ptr<TestWalker> MakeWalker(const char* name) {
    auto w = std::make_unique<TestWalker>();
    std::unique_ptr<TLuaTable> type = Lua(kWalkerType);
    EXPECT_TRUE(w->Load("walker", type.get()));
    EXPECT_TRUE(w->Init(name, nullptr, nullptr, nullptr, nullptr));
    w->SetScreenPosition(TVec2(0, 0), 0);
    return w;
  }
  // Runs the level screen's task list every millisecond.
  void Advance(int ms) {
    // Steps of one millisecond let a timer run at the very millisecond it is due. A single jump of
    // 1500 ms would not show that "grow" is still alive at 1499.
    for (int i = 0; i < ms; ++i) {
      ++gNow;
      host.tasks.Update(0);
    }
  }
  std::string Log() { return Global(walker.get(), "log"); }
  void ClearLog() { walker->GetScript()->DoLuaString("log = ''"); }
  void SetLua(const std::string& text) { walker->GetScript()->DoLuaString(text.c_str()); }
  // Null when the queue is idle and also when the current task is not a GBaseSimpleTask, so tests
  // assert on it before using it.
  GBaseSimpleTask* Current() { return dynamic_cast<GBaseSimpleTask*>(walker->GetTaskQueue().GetCurrent()); }

  std::unique_ptr<TestWalker> walker;
  TestScene scene;
};

// "grow" ends on tick 3 at 1500 ms. With stop_at = 2 its TaskTimer answers 0 on tick 2, so it ends
// at 1000 ms. "once" has a tick count of 0 and still gets one tick, at 500 ms, because the count
// is compared after the tick has run.
TEST_F(ObjectTaskTest, ASimpleTaskCallsItsHooksOnItsOwnTimerAndEndsOnTheLastTick) {
  struct Case {
    const char* task;
    const char* setup;
    int endsAfter;  // ms
    const char* log;
  } cases[] = {
      {"grow", "", 1500, "B0 T1 T2 T3 E0 "},
      {"grow", "stop_at = 2", 1000, "B0 T1 T2 E0 "},
      {"once", "", 500, "oB0 oT1 oE0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.task + std::string(" ") + c.setup);
    // All cases share one walker and one Lua state, so stop_at is set back before the case's own
    // text may change it.
    SetLua(std::string("stop_at = 1000 ") + c.setup);
    ClearLog();
    Calls().clear();
    ASSERT_TRUE(walker->StartTaskByName(c.task, &scene));
    EXPECT_TRUE(walker->HasTask());
    ASSERT_TRUE(Current());
    EXPECT_EQ(Current()->GetState(), GBaseSimpleTask::kRunning);
    // Stopping one millisecond short proves that the task ends on its last tick and not earlier.
    Advance(c.endsAfter - 1);
    EXPECT_TRUE(walker->HasTask());
    Advance(1);
    EXPECT_FALSE(walker->HasTask());
    EXPECT_EQ(Log(), c.log);
    // The end hook, the destruction (the scene forgets the task), then the scene's end.
    ASSERT_GE(Calls().size(), 3u);
    EXPECT_EQ(Calls()[0], "scene.Add " + std::string(c.task));
    // rfind with start position 0 is a prefix test: the entry goes on with the serial number,
    // which does not matter here.
    EXPECT_EQ(Calls()[Calls().size() - 2].rfind("scene.Remove " + std::string(c.task), 0), 0u);
    EXPECT_EQ(Calls().back(), "scene.End walker_1 0");
    // The orphaned timer leaves the list at its next run.
    Advance(600);
    EXPECT_EQ(host.tasks.Count(), 1);  // the object's own timer
  }
}

// The start still counts as successful although the task is over when StartTaskByName returns. A
// caller therefore cannot take true as a sign that a task is running.
TEST_F(ObjectTaskTest, ABeginHookAnsweringZeroEndsTheTaskAtOnce) {
  SetLua("begin_answer = 0");
  EXPECT_TRUE(walker->StartTaskByName("grow", &scene));
  EXPECT_FALSE(walker->HasTask());
  EXPECT_EQ(Log(), "B0 E0 ");
  EXPECT_EQ(host.tasks.Count(), 1);  // no task timer was made
  EXPECT_EQ(Calls().back(), "scene.End walker_1 0");
}

// The refused task has already been announced to the scene, so it must be withdrawn again, but
// none of its hooks run: the log at the end holds the marks of "grow" alone. Serial numbers are
// handed out in sequence, which is why the second task has first + 1.
TEST_F(ObjectTaskTest, OneTaskAtATimeASecondIsDestroyedAndTheFirstGoesOn) {
  ASSERT_TRUE(walker->StartTaskByName("grow", &scene));
  const int first = Current()->GetSerialId();
  Calls().clear();
  EXPECT_TRUE(walker->StartTaskByName("once", &scene));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"scene.Add once", "scene.Remove once #" + std::to_string(first + 1)}));
  ASSERT_TRUE(Current());
  EXPECT_EQ(Current()->GetSerialId(), first);
  Advance(1500);
  EXPECT_EQ(Log(), "B0 T1 T2 T3 E0 ");
}

TEST_F(ObjectTaskTest, UnknownNamesAndSubTypesStartNothing) {
  EXPECT_FALSE(walker->StartTaskByName("nothing", &scene));
  const int serial = GObjectFactory::Instance().GetTaskSerial();
  EXPECT_FALSE(walker->StartTaskByName("odd", &scene));
  // An unknown sub type fails before a serial number is used up, and the scene hears nothing of
  // it.
  EXPECT_EQ(GObjectFactory::Instance().GetTaskSerial(), serial);
  EXPECT_FALSE(walker->HasTask());
  EXPECT_TRUE(Calls().empty());
  // A moving task needs an owner with a route list.
  walker->hasRoute = false;
  EXPECT_FALSE(walker->StartTaskByName("walk", &scene));
  EXPECT_FALSE(walker->HasTask());
}

TEST_F(ObjectTaskTest, AMissingHookGoesToTheFatalHandler) {
  EXPECT_TRUE(walker->StartTaskByName("missing", nullptr));
  // The handler returns here, so the failed begin ends the task, whose end hook is missing too.
  EXPECT_EQ(fatal, (std::vector<std::string>{"missingBeginTask", "missingEndTask"}));
  EXPECT_FALSE(walker->HasTask());
}

// The slope |y| / |x| picks the sector. (10, 40) has slope 4, above 3, so it is plain down; (40,
// -20) has 0.5, between 1/3 and 3, so it is up-right; (-40, 10) has 0.25, below 1/3, so it is
// plain left. The quadrant follows the signs alone: 1 is down-left, 2 down-right, 3 up-right and 4
// up-left, and no move at all gives 1.
TEST_F(ObjectTaskTest, TheDirectionOfAMoveFollowsTheSectorTable) {
  struct Case {
    float x, y;
    int direction, quadrant;
  } cases[] = {
      {10, 40, 1, 2}, {40, 10, 3, 2}, {30, 30, 2, 2},   {0, 0, 0, 1},    {-30, -30, 6, 4}, {-40, 10, 7, 1},
      {0, -40, 5, 3}, {40, -20, 4, 3}, {-10, 40, 1, 1}, {-20, 30, 8, 1}, {9.9f, 39.9f, 1, 2},
  };
  for (const Case& c : cases) {
    int quadrant = 0;
    EXPECT_EQ(ClassifyMove(TVec2(0, 0), TVec2(c.x, c.y), &quadrant), c.direction) << c.x << "," << c.y;
    EXPECT_EQ(quadrant, c.quadrant) << c.x << "," << c.y;
  }
  // Broken data keeps its distance inside the integer range.
  EXPECT_EQ(ClassifyMove(TVec2(0, 0), TVec2(1e30f, 0)), 3);
  // The NaN in x counts as no horizontal distance, which leaves a straight move down.
  EXPECT_EQ(ClassifyMove(TVec2(0, 0), TVec2(std::nanf(""), 40)), 1);
}

// The step is 120 px/s x 50 ms / 1000 = 6 px a tick. Length left over at a route point is spent on
// the next leg within the same tick, so the speed stays even across points. The TaskTimer hook
// follows points and not ticks: the first tick passes (4, 0) and calls it, the second passes
// nothing and does not.
TEST_F(ObjectTaskTest, AMovingTaskWalksTheRouteTheSceneBuildsAtSpeedTimesDelay) {
  scene.route = {TVec2(0, 0), TVec2(4, 0), TVec2(100, 0)};
  ASSERT_TRUE(walker->StartTaskByName("walk", &scene));
  auto* task = dynamic_cast<GMovingTask*>(Current());
  ASSERT_TRUE(task);
  EXPECT_FLOAT_EQ(task->GetStep(), 6.0f);  // 120 px/s at 50 ms
  EXPECT_EQ(Log(), "WB2,3 ");
  EXPECT_EQ(walker->facings, (std::vector<std::string>{"3m"}));
  Advance(50);
  // The point 4 px ahead is passed and the walk goes on 2 px toward the next one.
  EXPECT_FLOAT_EQ(walker->GetPosition().x, 6.0f);
  EXPECT_FLOAT_EQ(walker->GetPosition().y, 0.0f);
  EXPECT_EQ(walker->route.size(), 1u);
  EXPECT_EQ(Log(), "WB2,3 WT2,3 ");
  Advance(50);
  EXPECT_FLOAT_EQ(walker->GetPosition().x, 12.0f);
  EXPECT_EQ(Log(), "WB2,3 WT2,3 ");  // no point passed: no hook
  // 88 px left: 15 ticks.
  Calls().clear();
  // 88 px at 6 px a tick is 14 full steps, or 84 px, and a last one of 4 px. That last step stops
  // at the route's end, so x is 100 and not 102.
  Advance(14 * 50);
  EXPECT_TRUE(walker->HasTask());
  Advance(50);
  EXPECT_FALSE(walker->HasTask());
  EXPECT_FLOAT_EQ(walker->GetPosition().x, 100.0f);
  EXPECT_EQ(Log(), "WB2,3 WT2,3 WT2,3 WE2,3 ");
  EXPECT_EQ(walker->facings.back(), "8s");
  // Arriving leaves the away object's name alone; the interrupted move further down is the case
  // that clears it.
  EXPECT_TRUE(walker->away.empty());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"scene.Arrived", "scene.Remove walk #" + std::to_string(
                                                                         GObjectFactory::Instance().GetTaskSerial()),
                                               "scene.End walker_1 0"}));
}

TEST_F(ObjectTaskTest, AMovingTaskTurnsOnlyAtRoutePoints) {
  scene.route = {TVec2(0, 0), TVec2(10, 0), TVec2(10, 40)};
  ASSERT_TRUE(walker->StartTaskByName("walk", &scene));
  Advance(50);  // 6 px right
  // From (6, 0) the tick spends 4 px to reach the corner and the remaining 2 px on the new leg.
  Advance(50);  // passes (10, 0), 2 px down
  EXPECT_FLOAT_EQ(walker->GetPosition().x, 10.0f);
  EXPECT_FLOAT_EQ(walker->GetPosition().y, 2.0f);
  // The turn is classified from where the tick began to the new target: down.
  EXPECT_EQ(walker->facings, (std::vector<std::string>{"3m", "1m"}));
}

// With no leg to walk there is no direction to report, so the BeginTask hook is skipped and the
// EndTask hook gets 0,0. The scene is still told of the arrival and the end, so it can treat this
// like a finished walk.
TEST_F(ObjectTaskTest, AMovingTaskWithoutTwoRoutePointsEndsAtOnceWithItsHooks) {
  for (const std::vector<TVec2>& route : {std::vector<TVec2>{}, std::vector<TVec2>{TVec2(5, 5)}}) {
    ClearLog();
    Calls().clear();
    scene.route = route;
    EXPECT_TRUE(walker->StartTaskByName("walk", &scene));
    EXPECT_FALSE(walker->HasTask());
    EXPECT_EQ(Log(), "WE0,0 ");
    ASSERT_GE(Calls().size(), 6u);
    EXPECT_EQ(Calls()[1], "begin");
    EXPECT_EQ(Calls()[2], "scene.Route");
    EXPECT_EQ(Calls()[3], "scene.Arrived");
    EXPECT_EQ(Calls().back(), "scene.End walker_1 0");
  }
  // No speed: no step.
  ClearLog();
  // Here the leg exists, so BeginTask runs and is what supplies the zero speed. The task then ends
  // at once, and its end hook receives the direction already worked out.
  SetLua("speed = 0");
  scene.route = {TVec2(0, 0), TVec2(50, 0)};
  EXPECT_TRUE(walker->StartTaskByName("walk", &scene));
  EXPECT_FALSE(walker->HasTask());
  EXPECT_EQ(Log(), "WB2,3 WE2,3 ");
}

TEST_F(ObjectTaskTest, AnInterruptedMoveEndsWithResultOneAndClearsTheAwayObject) {
  scene.route = {TVec2(0, 0), TVec2(100, 0)};
  ASSERT_TRUE(walker->StartTaskByName("walk", &scene));
  Advance(50);
  ASSERT_TRUE(Current());
  // The end is told inside Interrupt, so the task is already destroyed when the call returns and
  // the pointer must not be used again.
  EXPECT_EQ(Current()->Interrupt(true), 1);
  EXPECT_FALSE(walker->HasTask());
  EXPECT_EQ(walker->away, (std::vector<std::string>{""}));
  EXPECT_EQ(Calls().back(), "scene.End walker_1 1");
}

// The second route leads down instead of right, so the facing "1m" shows that the move was built
// anew from the scene's route and did not continue on the old one. The order matters too: the
// walker is put on a free place before the route from there is asked for.
TEST_F(ObjectTaskTest, ReturningToTheFieldRestartsAMoveResumed) {
  scene.route = {TVec2(0, 0), TVec2(100, 0)};
  ASSERT_TRUE(walker->StartTaskByName("walk", &scene));
  Calls().clear();
  scene.route = {TVec2(0, 0), TVec2(0, 100)};
  EXPECT_FALSE(Current()->ReturnToField(walker.get()));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"scene.Place free", "begin resumed", "scene.Route"}));
  EXPECT_EQ(Current()->GetState(), GBaseSimpleTask::kResumed);
  EXPECT_EQ(walker->facings.back(), "1m");
  // A simple task asks for any point and stays as it is.
  Current()->Interrupt(true);
  ASSERT_TRUE(walker->StartTaskByName("grow", &scene));
  Calls().clear();
  EXPECT_TRUE(Current()->ReturnToField(walker.get()));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"scene.Place any"}));
}

TEST_F(ObjectTaskTest, AChasedVisualRunsAheadOnlyWhileItsPointIsOnTheRoute) {
  GVObject* view = walker->GetVisual()->FindChild("main_view");
  ASSERT_TRUE(view);
  // The child list is built by hand because the fixture's visuals have no "chased_object". It
  // starts hidden, so its being visible after the start must be the task's doing.
  view->children = new GVChilds();
  view->children->owner = view;
  view->children->instantiated = true;
  auto* chased = new GVObject();
  chased->id = "chased_object";
  chased->parent = view;
  chased->visible = false;
  view->children->Add(chased);

  scene.route = {TVec2(0, 0), TVec2(100, 0)};
  ASSERT_TRUE(walker->StartTaskByName("chase", &scene));
  auto* task = dynamic_cast<GChaseMovingTask*>(Current());
  ASSERT_TRUE(task);
  EXPECT_EQ(task->GetChasedVisual(), chased);
  EXPECT_TRUE(chased->visible);
  EXPECT_EQ(task->GetChaseDirection(), 3);
  // The owner waits while the lead is under 200 ms; the visual runs ahead.
  for (int tick = 1; tick <= 4; ++tick) {
    Advance(50);
    EXPECT_FLOAT_EQ(walker->GetPosition().x, 0.0f) << tick;
    // The offset is measured from the owner, who still stands at x 0: it is 0 px on tick 1 and 18
    // px on tick 4.
    EXPECT_FLOAT_EQ(chased->deltaX, 6.0f * static_cast<float>(tick - 1)) << tick;
  }
  EXPECT_EQ(Log(), "CB2,3 ");
  Advance(50);
  EXPECT_FLOAT_EQ(walker->GetPosition().x, 6.0f);
  // This is the owner's own first step. It calls the TaskTimer hook although x is just 6 and the
  // end of the route lies at 100.
  EXPECT_EQ(Log(), "CB2,3 CT2,3 ");
  bool hidden = false;
  while (walker->HasTask()) {
    // The visual's place on the route is the owner's x plus the offset, and it is checked against
    // the position the owner had when the tick began.
    const float before = walker->GetPosition().x;
    Advance(50);
    if (chased->visible) {
      EXPECT_FALSE(hidden);  // once past the end it stays hidden
      EXPECT_LE(before + chased->deltaX, 100.0f);
    } else {
      hidden = true;
    }
  }
  EXPECT_TRUE(hidden);
  EXPECT_FLOAT_EQ(walker->GetPosition().x, 100.0f);
  EXPECT_EQ(Log(), "CB2,3 CT2,3 CT2,3 CE2,3 ");
}

// The triggers run every 100 ms, so 500 ms gives five ticks. TrigA answers 0 on its third call and
// is dropped, and TrigB still gets its call on that same tick, so removing one trigger does not
// skip the next.
TEST_F(ObjectTaskTest, TriggersTickUntilTheyAnswerZero) {
  walker->Activate();
  Advance(500);
  EXPECT_EQ(Log(), "A1 B1 A2 B2 A3 B3 B4 B5 ");
  ASSERT_EQ(walker->GetTriggers().size(), 1u);
  EXPECT_EQ(walker->GetTriggers()[0].functionName, str("TrigB"));
  // Inactive: no walk and no tick count.
  walker->Deactivate();
  Advance(500);
  EXPECT_EQ(walker->GetTickCount(), 5);
  EXPECT_EQ(Log(), "A1 B1 A2 B2 A3 B3 B4 B5 ");
}

// At 300 ms the "long" task has ticked once and the object's 100 ms timer three times. The pause
// of 3000 ms would be enough for ten task ticks, yet after resuming both go on from where they
// stood and need a full delay for the next tick.
TEST_F(ObjectTaskTest, PausingTheObjectFreezesItsTimerAndItsTask) {
  walker->Activate();
  ASSERT_TRUE(walker->StartTaskByName("long", nullptr));
  Advance(300);
  EXPECT_EQ(Current()->GetTickCounter(), 1);
  EXPECT_EQ(walker->GetTickCount(), 3);
  walker->PauseActivity();
  Advance(3000);
  EXPECT_EQ(Current()->GetTickCounter(), 1);
  EXPECT_EQ(walker->GetTickCount(), 3);
  walker->ResumeActivity();
  Advance(300);
  EXPECT_EQ(Current()->GetTickCounter(), 2);
  EXPECT_EQ(walker->GetTickCount(), 6);
  // Without a task only the object's timer pauses.
  Current()->Interrupt(true);
  walker->PauseActivity();
  EXPECT_TRUE(walker->GetTimer()->IsPaused());
  walker->ResumeActivity();
  EXPECT_FALSE(walker->GetTimer()->IsPaused());
}

TEST_F(ObjectTaskTest, TaskDelaysScaleAndSetOnlyTheTableEntry) {
  struct Case {
    const char* task;
    float factor;
    int result, delay;
  } cases[] = {
      {"long", 0.5f, 150, 150},  // 10 x 300 x 0.5 / 10
      {"short", 0.5f, 50, 50},   // (int)150.0 / 3
      {"once", 0.5f, 0, 500},    // tick count 0: unchanged
  };
  for (const Case& c : cases) {
    EXPECT_EQ(walker->ScaleTaskDelay(c.task, c.factor, 0), c.result) << c.task;
    EXPECT_EQ(walker->FindTaskData(c.task)->delay, c.delay) << c.task;
  }
  EXPECT_EQ(walker->ScaleTaskDelay("nothing", 0.5f, 0), 0);
  // 10 ticks at the delay of 150 ms set above.
  EXPECT_EQ(walker->GetTaskDuration("long"), 1500);
  EXPECT_EQ(walker->GetTaskDuration("nothing"), 0);
  // 1000 / 3 is cut to 333 ms, so the real duration is 999 ms; that is the time the started task
  // is given below.
  EXPECT_EQ(walker->SetTaskDuration("grow", 1000), 333);
  EXPECT_EQ(walker->FindTaskData("grow")->delay, 333);
  EXPECT_EQ(walker->SetTaskDuration("once", 1000), 0);
  EXPECT_EQ(walker->SetTaskDuration("nothing", 1000), 0);
  // A task started afterwards runs at the new delay.
  ASSERT_TRUE(walker->StartTaskByName("grow", nullptr));
  Advance(999);
  EXPECT_EQ(Log(), "B0 T1 T2 T3 E0 ");
}

// A timer is dropped by its own next run and not by the task, so after a task ends its timer stays
// on the list for up to one delay. The three parts go through the possible orders: task first,
// object first, and list first.
TEST_F(ObjectTaskTest, StopAndDeletionCancelTheTaskAndOrphanItsTimer) {
  ASSERT_TRUE(walker->StartTaskByName("grow", &scene));
  GGameObjectTimer* timer = Current()->GetTimer();
  ASSERT_TRUE(timer);
  walker->Stop();
  EXPECT_FALSE(walker->HasTask());
  // Reading the old timer is allowed here because the list still holds it until it next runs.
  EXPECT_EQ(timer->GetOwner(), nullptr);
  EXPECT_EQ(Log(), "B0 ");  // cancelled: no end hook
  EXPECT_EQ(Calls().back().rfind("scene.Remove grow", 0), 0u);
  Advance(500);
  EXPECT_EQ(host.tasks.Count(), 0);  // both timers dropped at their next run

  // Deleting an object with a running task: the timer goes at its next run, nothing dangles.
  std::unique_ptr<TestWalker> other = MakeWalker("walker_2");
  ASSERT_TRUE(other->StartTaskByName("grow", &scene));
  other.reset();
  Advance(600);
  EXPECT_EQ(host.tasks.Count(), 0);

  // The task list deleted first: the task forgets its timer and goes later without touching it.
  other = MakeWalker("walker_3");
  ASSERT_TRUE(other->StartTaskByName("grow", &scene));
  auto* task = dynamic_cast<GBaseSimpleTask*>(other->GetTaskQueue().GetCurrent());
  host.tasks.Clear();
  EXPECT_EQ(task->GetTimer(), nullptr);
  EXPECT_EQ(other->GetTimer(), nullptr);
  other.reset();
}

TEST(TaskQueueTest, TheQueueRefusesNoTaskAndASecondOneAndMatchesBySerial) {
  // Counts the calls the queue makes and tells the queue nothing in return, so a changed current
  // task must be the queue's own work. destroyed is 0 while untouched, 1 for a plain destruction
  // and 2 for a cancelled one.
  class Fake : public GObjectTaskBase {
   public:
    explicit Fake(int s) : serial(s) {}
    bool Tick() override { return true; }
    bool Setup(GTaskData*, GTaskListener*) override { return true; }
    void Destroy(bool cancel) override { destroyed = cancel ? 2 : 1; }
    int Start() override { return ++started; }
    int Pause() override { return ++paused; }
    int Resume() override { return ++resumed; }
    int GetSerialId() const override { return serial; }
    int serial;
    int started = 0, paused = 0, resumed = 0, destroyed = 0;
  };
  GGameObjectTaskQueue queue;
  Fake a(1), b(2), sameSerial(1);
  EXPECT_FALSE(queue.AddTask(nullptr));
  EXPECT_TRUE(queue.AddTask(&a));
  EXPECT_EQ(a.started, 1);
  EXPECT_FALSE(queue.AddTask(&b));
  EXPECT_EQ(b.started, 0);
  queue.Pause(true);
  queue.Pause(false);
  EXPECT_EQ(a.paused, 1);
  EXPECT_EQ(a.resumed, 1);
  queue.OnTaskDestroyed(&b);
  EXPECT_EQ(queue.GetCurrent(), &a);
  // A different object with serial 1 ends task a, so the queue compares serial numbers and not
  // pointers. The call with b just before, serial 2, changes nothing.
  queue.OnTaskEnd(&sameSerial);
  EXPECT_EQ(queue.GetCurrent(), nullptr);
  EXPECT_TRUE(queue.AddTask(&b));
  queue.CancelCurrent(true);
  EXPECT_EQ(b.destroyed, 2);
  EXPECT_EQ(queue.GetCurrent(), nullptr);
  queue.CancelCurrent(false);  // idle: nothing
  queue.Pause(true);
}

}  // namespace
