// Level 1's tutorial in the real program with synthetic input: a new player opens level 1, and
// each step of the tutorial shows its text in the level screen's tutorial window with the
// field's arrow standing on its object, and gives way to the next step when the player does
// what it says: the first customer's car (her order, as soon as she waits), a place of the bed
// (a pot), the seed sac, the pot (planting), the rose when it wants water, the ripe rose
// (harvest) and the order's sell button.
// Objects are clicked with real mouse events where a click on their place reaches them, else
// through the level's own dispatch of a click to the object (the run's output says which);
// the sale goes through the orders bar's sell call. The program folder is the build's, with a
// test copy of level 1 (src/testdata/tutorial/level_1.lua: quicker roses, one patient
// customer); the log must hold no ERROR line. A second run plays the same steps past the
// level's time limit (src/testdata/timeup/level_1.lua: 14 s), whose result's money is the HUD's,
// and tries the level again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/base/event.h"
#include "core/script/script.h"
#include "core/ui/text.h"
#include "src/game/corehost.h"
#include "src/game/gameobject.h"
#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/game/profile.h"
#include "src/gamerun_driver_test_util.h"
#include "src/gamerun_test_util.h"
#include "src/gv/gvdrawfront.h"
#include "src/gv/gvobject.h"
#include "src/hud/tutorialwnd.h"
#include "src/level/ordersmanager.h"
#include "src/level/orderviews.h"
#include "src/level/tutorial.h"

namespace {

using namespace gamerun;

GTutorialProcessor* Tutorial() {
  return dynamic_cast<GTutorialProcessor*>(GLogicalMediator::Instance().GetTutorialProcessor());
}

std::string CurrentStep() {
  GTutorialProcessor* t = Tutorial();
  GTutorialEntry* e = t ? t->GetCurrent() : nullptr;
  return e ? e->name.ToStdString() : std::string();
}

// The text the shown tutorial window holds ("" when none is shown).
std::string ShownText() {
  GTutorialWindow* w = GTutorialWindowManager::Instance().GetCurrentWindow();
  if (!w || !(w->GetFlags() & TWindow::kFlagVisible)) return std::string();
  TText* text = dynamic_cast<TText*>(w->FindChild("txtMessage", -1));
  return text ? text->GetText().ToStdString() : std::string();
}

std::string Label(const char* key) { return GetCoreHost()->GetString(key).ToStdString(); }

// The field point of an object's place and whether a click there reaches it (or its bed).
TVec2 FieldPoint(GGameObject* o) { return o->GetPosition(); }
bool ClickReaches(GGameObject* o) {
  GLevel* level = Level();
  if (!o || !level) return false;
  TVec2 p = FieldPoint(o);
  GGameObject* hit = level->HitTest(static_cast<int>(p.x), static_cast<int>(p.y));
  return hit && (hit == o || hit == o->GetContainer());
}

std::string RunState() { return ", tutorial '" + CurrentStep() + "'" + LevelState(); }
const RunSetup kRun{"tutorial", "", 120, 15000, RunState};
const RunSetup kTimeUpRun{"timeup", "", 150, 15000, RunState};

// The shared driver with this run's limits and a click on an object.
class Driver : public gamerun::Driver {
 public:
  Driver() : gamerun::Driver(kRun) {}
  explicit Driver(const RunSetup& setup) : gamerun::Driver(setup) {}

  // A click on the object: real mouse events at its place on the screen when a click there
  // reaches it, else the level's dispatch of a click to it.
  void ClickObject(const std::string& what, std::function<GGameObject*()> find) {
    auto at = std::make_shared<Point>();
    auto real = std::make_shared<bool>(false);
    Add([=](TEvent*) {
      GGameObject* o = find();
      EXPECT_TRUE(o) << "no " << what << " to click";
      if (!o) return false;
      *real = ClickReaches(o);
      if (*real) {
        TVec2 s = FieldPoint(o) - GLogicalMediator::Instance().GetFieldOffset();
        *at = Point{static_cast<int>(s.x), static_cast<int>(s.y)};
      } else {
        o->OnMouseDown(FieldPoint(o));
        o->OnMouseUp(FieldPoint(o));
      }
      std::cout << "[ tutorial ] " << what << ": " << (*real ? "clicked on the screen" : "clicked through the level")
                << std::endl;
      return false;
    }, 0);
    for (int type : {kEventMouseMove, kEventLButtonDown, kEventLButtonUp}) Event(type, 0, [=](Point* p) {
        *p = *at;
        return *real;
      });
    Settle(300);
  }
};

// Where the object's picture is drawn in the field: its "main_view" part when it has one (a
// pot's or a rose's, without the status icon above it), else its own frame.
GVRect Drawn(GGameObject* o) {
  GVObject* visual = o ? o->GetVisual() : nullptr;
  if (!visual) return GVRect();
  GVObject* main = visual->FindChild("main_view");
  return (main ? main : visual)->GetBounds(nullptr, false);
}

// The step is shown: its text in the window and, for an object, the field's arrow standing on
// it (its tip, at the arrow's place, on the middle of the picture's top, or on the shown
// status icon just above it).
void ExpectShown(const char* step, const char* text, const char* target) {
  EXPECT_EQ(CurrentStep(), step);
  EXPECT_EQ(ShownText(), Label(text)) << "in step " << step;
  if (!target) return;
  GGameObject* o = Find(target);
  GLevel* level = Level();
  GVObject* arrow = level ? level->GetArrowVisual(0) : nullptr;
  ASSERT_TRUE(o && arrow) << "step " << step << ": no " << target << " or no arrow";
  EXPECT_TRUE(arrow->visible) << "step " << step;
  GVRect drawn = Drawn(o);
  EXPECT_NEAR(arrow->deltaX, (drawn.left + drawn.right) / 2, 4) << "step " << step << ": the arrow is not over "
                                                                   << target;
  if (GLevel::ArrowPointsUp(arrow)) {
    // Under an object by the top bar the arrow points up at it from below.
    EXPECT_GE(arrow->deltaY, drawn.bottom - 4) << "step " << step << ": the arrow stands in " << target;
    EXPECT_LE(arrow->deltaY, drawn.bottom + 40) << "step " << step << ": the arrow stands below " << target;
  } else {
    EXPECT_GE(arrow->deltaY, drawn.top - 40) << "step " << step << ": the arrow stands above " << target;
    EXPECT_LE(arrow->deltaY, drawn.top + 4) << "step " << step << ": the arrow stands in " << target;
  }
  // All of the arrow shows, clear of the top bar.
  GGameCtrlBase* ctrl = GLogicalMediator::Instance().GetGameCtrl();
  ASSERT_TRUE(ctrl);
  arrow->UpdateVisual();
  const GVRect shown = arrow->GetBounds(nullptr, false);
  EXPECT_GE(shown.top - ctrl->GetFieldOffset().y, ctrl->GetClearView().top)
      << "step " << step << ": the arrow stands under the top bar (" << shown.top << " at the view's "
      << ctrl->GetFieldOffset().y << ")";
}

// Waits for the step (its window appears a moment after the step begins), then checks it.
void StepShown(Driver* d, const char* step, const char* text, const char* target, int timeoutMs) {
  d->Until(std::string("the tutorial step ") + step, [=] { return CurrentStep() == step && !ShownText().empty(); },
           timeoutMs);
  d->Check([=] { ExpectShown(step, text, target); });
}

// The steps from the bed's first place to the ripe rose in the hands, each shown as it comes.
// The first customer's arrival begins the tutorial: her order is taught while she waits with
// (nearly) all her patience, and a click on her car takes it.
void TakeTheFirstOrder(Driver* d) {
  StepShown(d, "t01_serve", "tutorial_serve", "drive_up_1", 15000);
  d->Until("the waiting car", [] {
    const GOrder* order = FirstOrder(true);
    return order && order->state == GOrder::kCalling && WaitingCar();
  }, 20000);
  d->Settle(1500);
  d->Check([] {
    const GOrder* order = FirstOrder(true);
    ASSERT_TRUE(order);
    EXPECT_GT(order->poise, order->maxPoise * 0.9f) << "the order is taught late";
    ExpectShown("t01_serve", "tutorial_serve", "drive_up_1");
  });
  d->ClickObject("the waiting car", [] { return WaitingCar(); });
}

void GrowTheRose(Driver* d) {
  StepShown(d, "t01_pot", "tutorial_place_pot", "bed_1_child_1", 10000);
  d->ClickObject("a place of the bed", [] { return Find("bed_1_child_1"); });
  StepShown(d, "t01_seed", "tutorial_take_seed", "seedsac_rose_1", 15000);
  d->ClickObject("the seed sac", [] { return Find("seedsac_rose_1"); });
  StepShown(d, "t01_plant", "tutorial_plant", "pot_dyn_1", 15000);
  d->ClickObject("the pot", [] { return Find("pot_dyn_1"); });
  StepShown(d, "t01_water", "tutorial_water", nullptr, 15000);
  d->Until("the rose wanting water", [] {
    GGameObject* rose = Find("rose_dyn_1");
    return rose && rose->GetLifeStateName() == "water";
  }, 15000);
  d->Check([] { ExpectShown("t01_water", "tutorial_water", "rose_dyn_1"); });
  d->ClickObject("the thirsty rose", [] { return Find("rose_dyn_1"); });
  StepShown(d, "t01_harvest", "tutorial_harvest", "rose_dyn_1", 15000);
  d->Until("the ripe rose", [] {
    GGameObject* rose = Find("rose_dyn_1");
    return rose && rose->GetLifeStateName() == "rose";
  }, 15000);
  d->Check([] { ExpectShown("t01_harvest", "tutorial_harvest", "rose_dyn_1"); });
  d->ClickObject("the ripe rose", [] { return Find("rose_dyn_1"); });
}

// The last step, and the order's sale through the orders bar's sell call.
void SellTheOrder(Driver* d) {
  StepShown(d, "t01_sell", "tutorial_sell", nullptr, 10000);
  d->Until("the order ready to sell", [] {
    const GOrder* order = FirstOrder(true);
    return order && order->state == GOrder::kAccepted;
  }, 5000);
  d->Check([] {
    const GOrder* order = FirstOrder(true);
    ASSERT_TRUE(order);
    std::cout << "[ tutorial ] the order's sell button: called through the orders bar's sell call" << std::endl;
    GetCoreHost()->GetMainScript()->DoLuaString(str::Format("CPP_OnSellOrder(%d)", order->id));
  });
}

constexpr Point kGoalStart{400, 364};

// A run of its own player: a new user folder (the test process keeps one home for all).
void NewUserFolder() { setenv("XDG_DATA_HOME", tbtest::MakeTempDir("data").c_str(), 1); }

TEST(TutorialRunTest, LevelOnesStepsShowTheirTextsAndAdvanceAsThePlayerDoesThem) {
  NewUserFolder();
  const std::string folder = MakeProgramFolder(kRun.fixtures);
  RunGame<Driver>(folder, [](Driver* d) {
    NewPlayerToLevelOnesGoal(d);
    // Before play no step is shown.
    d->Check([] { EXPECT_EQ(CurrentStep(), ""); });
    d->Click(kGoalStart.x, kGoalStart.y);
    d->WaitFor("game");

    TakeTheFirstOrder(d);
    GrowTheRose(d);
    SellTheOrder(d);
    // The last step closes; no step follows, and the window is gone.
    d->Until("the tutorial's end", [] { return CurrentStep().empty(); }, 10000);
    d->Settle(300);
    d->Check([] {
      EXPECT_EQ(ShownText(), "");
      GTutorialProcessor* t = Tutorial();
      ASSERT_TRUE(t);
      EXPECT_TRUE(t->FindEntry("t01_sell") && t->FindEntry("t01_sell")->done);
    });
    d->Quit();
  });
  for (const std::string& line : ErrorLines()) ADD_FAILURE() << "log: " << line;
}

}  // namespace

namespace {

class TimeUpDriver : public Driver {
 public:
  TimeUpDriver() : Driver(kTimeUpRun) {}
};

// The level screen's time-up notice: shown, with its text.
bool TimeUpNoticeShown() {
  TWindowManager* wm = TWindowManager::GetInstance();
  TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
  TWindow* notice = top ? top->FindChild("time_up_wnd", -1) : nullptr;
  if (!notice || !(notice->GetFlags() & TWindow::kFlagVisible)) return false;
  TText* text = dynamic_cast<TText*>(notice->FindChild("time_up_text", -1));
  return text && text->GetText().ToStdString() == Label("time_up_notice");
}

bool TimeIsUp() {
  GLevel* level = Level();
  return level && level->GetGameMode() == GGameMode::kTimeUp;
}

}  // namespace

// The time runs out while the first customer waits for her rose (test level: 14 s, quicker
// roses): the field goes on working in the time-up mode, a notice says so, the rose is grown,
// served and sold, and the result comes a few seconds after the sale. "Try again" starts the
// level and its tutorial over together: its first step is again the first customer's order,
// its arrow on the drive-up.
TEST(TutorialRunTest, AtTimeUpTheWaitingOrderIsServedAndTryAgainStartsTheTutorialOver) {
  NewUserFolder();
  const std::string folder = MakeProgramFolder(kTimeUpRun.fixtures);
  RunGame<TimeUpDriver>(folder, [](TimeUpDriver* d) {
    NewPlayerToLevelOnesGoal(d);
    d->Click(kGoalStart.x, kGoalStart.y);
    d->WaitFor("game");
    TakeTheFirstOrder(d);
    d->UntilKeeping("the time up", TimeIsUp, "no time-up notice before the time is up",
                    [] { return !TimeUpNoticeShown(); }, 20000);
    d->Settle(300);
    d->Check([] {
      EXPECT_TRUE(TimeUpNoticeShown()) << "no time-up notice; the screen is in " << KeepScreen("time_up");
      const GOrder* order = FirstOrder(true);
      ASSERT_TRUE(order);
      EXPECT_EQ(order->state, GOrder::kAccepted) << "the order did not wait";
    });
    // A click on the bed in the time-up mode: the walker brings a pot.
    GrowTheRose(d);
    d->Check([] {
      EXPECT_TRUE(TimeIsUp()) << LevelState();
      EXPECT_TRUE(TimeUpNoticeShown());
    });
    auto sold = std::make_shared<std::chrono::steady_clock::time_point>();
    SellTheOrder(d);
    d->Check([=] { *sold = std::chrono::steady_clock::now(); });
    d->Until("the result", [] { return TopModalName() == "level_try_again" && TopModalHolds("retry"); }, 15000);
    d->Check([=] {
      auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *sold);
      EXPECT_LT(waited.count(), 8000) << "the result came long after the last order";
      EXPECT_FALSE(TimeUpNoticeShown());
    });
    // Its values counted up, the result's money is the HUD's; a missed goal saves nothing.
    WaitForTheCountedResult(d, "level_try_again", "retry");
    d->Check([] {
      EXPECT_GT(MoneyShown("cur_scores"), 0) << ShownText("cur_scores");
      EXPECT_EQ(MoneyShown("money_earned_val"), MoneyShown("cur_scores")) << ShownText("money_earned_val");
      EXPECT_EQ(GPlayerProfile::Instance().GetMoney(), 0) << "the savings took a missed goal's money";
    });
    // "Try again" (the dialog's default button): the level's goal again, its clock standing and
    // its tutorial reset; then the level, with no step shown until the first customer drives up
    // (whose arrival begins the tutorial again).
    d->Key(13);
    d->WaitFor("leveltarget");
    d->Check([] {
      EXPECT_EQ(CurrentStep(), "");
      EXPECT_EQ(ShownText(), "");
      GTutorialProcessor* t = Tutorial();
      ASSERT_TRUE(t);
      for (const char* step : {"t01_serve", "t01_pot", "t01_sell"}) {
        EXPECT_FALSE(t->FindEntry(step) && t->FindEntry(step)->done) << step << " is done already";
      }
    });
    d->Click(kGoalStart.x, kGoalStart.y);
    d->UntilKeeping("the game screen and the first customer", [] { return TopModalName() == "game" && WaitingCar(); },
                    "no tutorial step before the first customer", [] {
                      return CurrentStep().empty() && ShownText().empty();
                    }, 15000);
    d->Check([] {
      EXPECT_FALSE(TimeIsUp());
      EXPECT_FALSE(TimeUpNoticeShown());
      EXPECT_EQ(MoneyShown("cur_scores"), 0) << "the level again starts from nothing: " << ShownText("cur_scores");
    });
    TakeTheFirstOrder(d);
    StepShown(d, "t01_pot", "tutorial_place_pot", "bed_1_child_1", 10000);
    d->Quit();
  });
  for (const std::string& line : ErrorLines()) ADD_FAILURE() << "log: " << line;
}
