/*
 * Drives a GGameWnd through its public methods and through the CPP_ functions it gives to Lua,
 * then reads the results from child windows, the recorded script calls and the level's state.
 * MakeScreen builds the window for a level number and runs a callback that adds the children a
 * test wants, because the window looks its children up by name while it is being set up. Level 1
 * has a goal of 100, an expert target of 200 and 75 seconds; numbers 0 and 7 serve tests that need
 * no level. A last test, outside the fixture, checks the tables and makers through which the HUD
 * types are created, and puts the global hooks it used back to null.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/gfx/texture.h"
#include "core/ui/image.h"
#include "platform/platform.h"
#include "src/game/levelstats.h"
#include "src/hud/flyingscore.h"
#include "src/hud/progressbar.h"
#include "src/hud/roundindicator.h"
#include "src/hud/hud_test_fixture.h"

namespace hudtest {
namespace {

class GameWndTest : public HudFixture {};

// The world is 1600 by 1200, and a style value is the depth of an area measured from its own edge.
// With right = 20 the right area starts at 1600 - 20 = 1580. The bottom edge holds three
// rectangles: a full-width strip with the corner rectangle before and after it.
TEST_F(GameWndTest, AreasComeFromTheStyleOrTheDefaults) {
  MakeScreen(0);
  // The lambda reads wnd when it is called, so it serves the second window as well as the first.
  auto text = [&](int edge) {
    std::string out;
    for (const TRect& r : wnd->GetAreas(edge)) out += RectText(r) + ";";
    return out;
  };
  EXPECT_EQ(text(GGameWnd::kLeft), "0,0,30,1200;");
  EXPECT_EQ(text(GGameWnd::kRight), "1500,0,1600,1200;");
  EXPECT_EQ(text(GGameWnd::kTop), "0,0,1600,30;");
  EXPECT_EQ(text(GGameWnd::kBottom), "0,1020,450,1200;0,1150,1600,1200;0,1020,450,1200;");
  // The old window has to go before the next is made: its destruction takes the script functions
  // and the hub's window pointer away, which would otherwise hit the new window.
  delete wnd;
  wnd = nullptr;
  // A key the table lacks is 0.
  MakeScreen(0, [] {}, "return { areas = { top = 10, right = 20 } }");
  // Left is missing from the table, so the area keeps its full height but has no width and can
  // contain no point.
  EXPECT_EQ(text(GGameWnd::kLeft), "0,0,0,1200;");
  EXPECT_EQ(text(GGameWnd::kTop), "0,0,1600,10;");
  EXPECT_EQ(text(GGameWnd::kRight), "1580,0,1600,1200;");
  // With no bottom depth the strip and both corners collapse onto y = 1200, the lower edge of the
  // world.
  EXPECT_EQ(text(GGameWnd::kBottom), "0,1200,0,1200;0,1200,1600,1200;0,1200,0,1200;");
}

// True means the object may stand there. The points are the object's left, top, right and bottom
// extremes, and a single bad one is enough to refuse it. Areas include their low edge and exclude
// their high one: x = 29 is inside the left area 0..30, x = 30 is not. The bottom point (450,
// 1020) passes because it is just right of the corner and still above the strip at 1150. In the
// last case y = 1200 is past the strip's open end, so it is the world's limit that refuses it.
TEST_F(GameWndTest, PlacementTestKeepsMovedObjectsOffTheHud) {
  MakeScreen(0);
  struct Case {
    TPoint l, t, r, b;
    bool outside;
  } cases[] = {
      {{100, 500}, {500, 100}, {900, 500}, {500, 900}, true},
      {{0, 500}, {500, 100}, {900, 500}, {500, 900}, false},     // left edge of the world
      {{29, 500}, {500, 100}, {900, 500}, {500, 900}, false},    // inside the left area
      {{30, 500}, {500, 100}, {900, 500}, {500, 900}, true},     // x1 is outside
      {{100, 500}, {500, 100}, {1500, 500}, {500, 900}, false},  // x0 of the right area is inside
      {{100, 500}, {500, 30}, {900, 500}, {500, 900}, true},
      {{100, 500}, {500, 29}, {900, 500}, {500, 900}, false},
      {{100, 500}, {500, 100}, {900, 500}, {449, 1020}, false},  // the sell corner
      {{100, 500}, {500, 100}, {900, 500}, {450, 1020}, true},
      {{100, 500}, {500, 100}, {900, 500}, {900, 1150}, false},
      {{100, 500}, {500, 100}, {900, 500}, {900, 1200}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wnd->IsOutsideHudAreas(c.l, c.t, c.r, c.b), c.outside)
        << c.l.x << "," << c.t.y << "," << c.r.x << "," << c.b.x << "," << c.b.y;
  }
}

// Loading happens while the screen is made, so both loading calls are recorded before the first
// tick. The ticks then do the rest in steps: the first writes the time, the second opens the
// level-target dialog, the third calls no script.
TEST_F(GameWndTest, PostCreateLoadsTheLevelAndTheClockRunsTheLoadingFrames) {
  TextWnd* time = nullptr;
  MakeScreen(1, [&] { time = AddText("remain_time"); });
  ASSERT_NE(Level(), nullptr);
  EXPECT_EQ(Level()->GetLevelNumber(), 1);
  EXPECT_EQ(hub.GetGameWnd(), wnd);
  EXPECT_EQ(ScriptCalls(), "SetLevelNum 1|OnLoadLevel 1");
  ClearScriptCalls();
  wnd->OnTimer();
  EXPECT_EQ(ScriptCalls(), "SetLoadingFrameGameVisible false");
  // 75 seconds are shown as minutes and seconds: 1 * 60 + 15.
  EXPECT_EQ(time->text, "01:15");
  ClearScriptCalls();
  wnd->OnTimer();
  EXPECT_EQ(ScriptCalls(), "SetLevelNum 1|DoModal scripts/leveltarget.lua");
  // The dialog gets its numbers through a global Lua table filled just before it opens, so they
  // can still be read here afterwards.
  EXPECT_EQ(Lua("leveltarget_data.goal .. ' ' .. leveltarget_data.expert .. ' ' .. leveltarget_data.guru2"),
            "100 200 50");
  // The preview name reaches the script as it is, quote and all.
  EXPECT_EQ(Lua("leveltarget_data.preview"), "it's.png");
  ClearScriptCalls();
  wnd->OnTimer();
  EXPECT_EQ(ScriptCalls(), "");
  EXPECT_TRUE(fatal.empty());
  // A load through the script function starts the loading frames again.
  EXPECT_EQ(Lua("CPP_LoadLevel(1)"), "1");
  EXPECT_EQ(wnd->GetLoadingFrames(), 0);
}

// A level that was never loaded has zero targets and no preview name, and the preview key is then
// left out of the table altogether. The comparison is exact, down to the blank before the closing
// brace.
TEST_F(GameWndTest, TheLevelTargetTextWithoutAPreview) {
  GLevel level;
  EXPECT_EQ(GGameWnd::LevelTargetText(level).ToStdString(),
            "leveltarget_data={}; leveltarget_data={goal=0,expert=0,guru2=0 };"
            "DoModal('scripts/leveltarget.lua');");
}

// Pauses nest: two pauses need two un-pauses before the time comes back. The count goes 1, 2, 1,
// 0.
TEST_F(GameWndTest, PausesCountAndShowPaused) {
  TextWnd* time = nullptr;
  MakeScreen(1, [&] { time = AddText("remain_time"); });
  wnd->SetPaused(1, false);
  wnd->SetPaused(1, false);
  EXPECT_EQ(time->text, "Paused");
  wnd->SetPaused(-1, false);
  EXPECT_EQ(time->text, "Paused");
  wnd->SetPaused(-1, false);
  EXPECT_EQ(time->text, "01:15");
  // One un-pause too many leaves the count at 0, so the next pause still takes effect.
  wnd->SetPaused(-1, false);
  EXPECT_EQ(wnd->GetPauseCount(), 0);
  // The script passes booleans, which become 1 or -1. The first two calls raise the count to 2,
  // and the absolute un-pause drops it to 0 at once instead of to 1.
  host.script.DoLuaString("CPP_OnGamePaused(true, false) CPP_OnGamePaused(true, false) CPP_OnGamePaused(false, true)");
  EXPECT_EQ(wnd->GetPauseCount(), 0);
  EXPECT_EQ(time->text, "01:15");
  // An absolute pause sets the count to 1 whatever it was.
  wnd->SetPaused(1, true);
  EXPECT_EQ(wnd->GetPauseCount(), 1);
}

// While an upgraded object is in hand a tick neither advances the loading frames nor writes the
// time, so the text stays empty. The count moves on from where it stood once the level runs again.
TEST_F(GameWndTest, PickingUpAnObjectFreezesTheClock) {
  TextWnd* time = nullptr;
  MakeScreen(1, [&] { time = AddText("remain_time"); });
  Level()->SetGameMode(GGameMode::kPlacingUpgrade);
  wnd->OnTimer();
  EXPECT_EQ(wnd->GetLoadingFrames(), 0);
  EXPECT_EQ(time->text, "");
  Level()->SetGameMode(GGameMode::kRunning);
  wnd->OnTimer();
  EXPECT_EQ(wnd->GetLoadingFrames(), 1);
}

// The money shows as soon as the level is loaded, under the goal popup, before play starts.
TEST_F(GameWndTest, TheMoneyShowsFromTheLevelsLoadOn) {
  TextWnd* money = nullptr;
  MakeScreen(1, [&] { money = AddText("cur_scores"); });
  ASSERT_NE(Level(), nullptr);
  EXPECT_FALSE(Level()->IsInPlay());
  EXPECT_EQ(money->text, "<outline color='FFFFFFFF' size=2>$0</outline>");
}

// Level 0 is enough here, since the text is made from the amount passed in and not from a level's
// money.
TEST_F(GameWndTest, MoneyTextIsGroupedInTheCurrencyAndOutlined) {
  TextWnd* money = nullptr;
  MakeScreen(0, [&] { money = AddText("cur_scores"); });
  wnd->UpdateScoreText(1234567);
  EXPECT_EQ(money->text, "<outline color='FFFFFFFF' size=2>$1,234,567</outline>");
  wnd->UpdateScoreText(12);
  EXPECT_EQ(money->text, "<outline color='FFFFFFFF' size=2>$12</outline>");
}

// A goal bar that keeps the pictures it is given.
class GoalBar : public TProgressBarWArrow {
 public:
  // The window finds its goal bar by this name, so it must be set before the bar is looked up.
  GoalBar() { SetName("level_score"); }
  // Records index and name, then hands the call on so that the bar still works as a real one.
  // Empty names are left out of the record, which keeps the expected strings to pictures that were
  // really given.
  bool SetImage(int index, const str& name) override {
    if (!name.IsEmpty()) images += std::to_string(index) + " " + name.ToStdString() + ";";
    return TProgressBarWArrow::SetImage(index, name);
  }
  std::string images;
};

// Walks the bar through its states with money of 40, 100 and 101 against a goal of 100. A setup
// state lasts until the next tick, which sets pictures, range and text and goes straight on to the
// matching phase.
TEST_F(GameWndTest, TheGoalBarRunsToTheGoalThenToTheExpertTarget) {
  GoalBar* bar = nullptr;
  TextWnd* target = nullptr;
  MakeScreen(1, [&] {
    bar = new GoalBar();
    wnd->AddChild(bar);
    target = AddText("scores_target");
  });
  GLevelStats* stats = Level()->GetLevelStats();
  ASSERT_NE(stats, nullptr);
  wnd->StartGame();
  stats->AddMoney(40);
  // One tick does both the setup and the first update: the state is already kGoalPhase and the
  // value is 40.
  wnd->OnTimer();
  EXPECT_EQ(wnd->GetGoalState(), GGameWnd::kGoalPhase);
  EXPECT_EQ(bar->images,
            "0 status_bar/progress/bg.png;1 status_bar/progress/layer_1.png;2 status_bar/progress/layer_2.png;"
            "3 status_bar/progress/layer_2_arrow.png;");
  EXPECT_EQ(bar->GetMinimum(), 0.0f);
  EXPECT_EQ(bar->GetMaximum(), 100.0f);
  EXPECT_EQ(bar->GetValue(), 40.0f);
  EXPECT_EQ(target->text, "<outline color='FFFFFFFF' size=2><b>GOAL: $100</b></outline>");
  // Reaching the goal exactly stays in the goal phase; passing it turns to the gold target
  // on the next tick.
  stats->AddMoney(60);
  wnd->OnTimer();
  EXPECT_EQ(wnd->GetGoalState(), GGameWnd::kGoalPhase);
  EXPECT_EQ(bar->GetValue(), 100.0f);
  stats->AddMoney(1);
  wnd->OnTimer();
  // At 101 the goal is passed, but this tick only changes the state. The bar still reads 100 until
  // the next tick gives it the range 100 to 200 and the value 101.
  EXPECT_EQ(wnd->GetGoalState(), GGameWnd::kGuruSetup);
  EXPECT_EQ(bar->GetValue(), 100.0f);
  // Forgets the first phase's pictures, so the comparison below sees just those of the second.
  bar->images.clear();
  wnd->OnTimer();
  EXPECT_EQ(wnd->GetGoalState(), GGameWnd::kGuruPhase);
  EXPECT_EQ(bar->images,
            "0 status_bar/progress/bg.png;1 status_bar/progress/layer_2.png;2 status_bar/progress/layer_3.png;"
            "3 status_bar/progress/layer_3_arrow.png;");
  EXPECT_EQ(bar->GetMinimum(), 100.0f);
  EXPECT_EQ(bar->GetMaximum(), 200.0f);
  EXPECT_EQ(bar->GetValue(), 101.0f);
  EXPECT_EQ(target->text, "<outline color='FFFFFFFF' size=2><b>GOLD: $200</b></outline>");
  // A new start runs to the goal again.
  wnd->StartGame();
  wnd->OnTimer();
  // The money is still 101, so a single tick sets the bar up for the goal, finds it passed and
  // moves on to kGuruSetup. The maximum of 100 shows that the goal range was really set again.
  EXPECT_EQ(wnd->GetGoalState(), GGameWnd::kGuruSetup);
  EXPECT_EQ(bar->GetMaximum(), 100.0f);
}

TEST_F(GameWndTest, TheTargetTextGroupsTheAmount) {
  MakeScreen(0);
  EXPECT_EQ(GGameWnd::TargetText("<b>GOAL: %s</b>", 1234567).ToStdString(),
            "<outline color='FFFFFFFF' size=2><b>GOAL: $1,234,567</b></outline>");
}

// StartGame sets the range from the time limit, 0 to 75 seconds, and the ticks set the value to
// the time left, so the indicator starts full and runs down.
TEST_F(GameWndTest, TheRoundTimerSpansTheTimeLimitAndShowsWhatRemains) {
  GRoundIndicator* timer = nullptr;
  MakeScreen(1, [&] {
    timer = static_cast<GRoundIndicator*>(GRoundIndicator::Create());
    timer->SetName("level_timer");
    wnd->AddChild(timer);
  });
  wnd->StartGame();
  EXPECT_EQ(timer->GetMinimum(), 0.0f);
  EXPECT_EQ(timer->GetMaximum(), 75.0f);
  wnd->OnTimer();
  EXPECT_EQ(timer->GetValue(), 75.0f);
}

// The label shows the first and last numbers, so (2, 3, 5) reads 2/5. The middle one, the open
// orders, is not shown but decides the end: at 0 a running level goes to kFinishing.
TEST_F(GameWndTest, OrdersCounterAndTheFinishCountdown) {
  TextWnd* label = nullptr;
  MakeScreen(1, [&] { label = AddText("orders_btn_lbl"); });
  Level()->SetGameMode(GGameMode::kRunning);
  wnd->SetOrdersCounter(2, 3, 5);
  EXPECT_EQ(label->text, "#Orders 2/5");
  EXPECT_EQ(Level()->GetGameMode(), GGameMode::kRunning);
  wnd->SetOrdersCounter(5, 0, 5);
  EXPECT_EQ(Level()->GetGameMode(), GGameMode::kFinishing);
}

// The switch to finishing must not hang on the label being there, as a layout may lack it. The
// countdown starts at 30.
TEST_F(GameWndTest, OpenOrdersAtZeroFinishEvenWithoutTheLabel) {
  MakeScreen(1);
  Level()->SetGameMode(GGameMode::kRunning);
  wnd->SetOrdersCounter(0, 0, 0);
  EXPECT_EQ(Level()->GetGameMode(), GGameMode::kFinishing);
  EXPECT_EQ(Level()->GetFinishCountdown(), 30);
}

// Modes 1, 2, 3 and 5 trade the timer and progress panels for the title and the sell-back panel;
// modes 0 and 4 do the reverse. Mode 3 shares its title with mode 1.
TEST_F(GameWndTest, PlayModesSwitchTheHudPanels) {
  TWindow *title = nullptr, *timer = nullptr, *progress = nullptr, *sellBack = nullptr;
  TextWnd* titleText = nullptr;
  MakeScreen(1, [&] {
    titleText = AddText("moved_mode_title");
    title = titleText;
    timer = AddPlain("level_timer_wnd");
    progress = AddPlain("progress_bar_wnd");
    sellBack = AddPlain("sell_back_wnd");
  });
  // The strings are set after the screen is made, which works because a title is looked up when
  // the mode is switched.
  host.strings["moveit_title"] = "Move";
  host.strings["upgraded_title"] = "Upgrade";
  host.strings["newobject_title"] = "New";
  struct Case {
    int mode;
    bool title;
    std::string text;
    bool sellBack;
  } cases[] = {
      {1, true, "Move", true}, {2, true, "Upgrade", true}, {3, true, "Move", true},
      {4, false, "", false},   {5, true, "New", true},     {0, false, "", false},
  };
  for (const Case& c : cases) {
    // Without this a title left by an earlier case could pass for one written by this call.
    titleText->text.clear();
    wnd->SetPlayMode(c.mode);
    EXPECT_EQ(wnd->GetPlayMode(), c.mode);
    EXPECT_EQ(title->IsVisible(), c.title) << c.mode;
    if (c.title) {
      EXPECT_EQ(titleText->text, "<outline color='FFFFFFFF' size=2>" + c.text + "</outline>") << c.mode;
    }
    EXPECT_EQ(sellBack->IsVisible(), c.sellBack) << c.mode;
    EXPECT_EQ(timer->IsVisible(), !c.sellBack) << c.mode;
    EXPECT_EQ(progress->IsVisible(), !c.sellBack) << c.mode;
  }
  // A blocked sell-back panel stays hidden.
  wnd->SetSellBackBlocked(true);
  wnd->SetPlayMode(1);
  EXPECT_FALSE(sellBack->IsVisible());
  // Values above 5 only store the mode: the HUD stays as it was.
  wnd->SetPlayMode(9);
  EXPECT_EQ(wnd->GetPlayMode(), 9);
  EXPECT_TRUE(title->IsVisible());  // unchanged from mode 1
}

// Switching the play mode drops the seed in hand while the level is running, which the script
// hears as an empty name with -1. In kMoving the seed is kept and the script hears nothing.
TEST_F(GameWndTest, SeedClearedInPlayModesWhilePlaying) {
  MakeScreen(1);
  Level()->SetGameMode(GGameMode::kRunning);
  ClearScriptCalls();
  wnd->SetPlayMode(1);
  EXPECT_EQ(ScriptCalls(), "SetSeedType  -1");
  wnd->SetSeedType("rose", 4);
  EXPECT_EQ(wnd->GetSeedName(), "rose");
  ClearScriptCalls();
  // Tulip is not the current seed, so its new count is dropped and the script is called for rose
  // alone.
  wnd->RefreshSeedType("tulip", 3);
  wnd->RefreshSeedType("rose", 3);
  EXPECT_EQ(ScriptCalls(), "SetSeedType rose 3");
  Level()->SetGameMode(GGameMode::kMoving);
  ClearScriptCalls();
  wnd->SetPlayMode(2);
  EXPECT_EQ(ScriptCalls(), "");
}

TEST_F(GameWndTest, TheSeedSlotShowsTheSeedInHandAndEmptiesWhenItIsGone) {
  TImage* slot = nullptr;
  MakeScreen(1, [&] {
    slot = new TImage();
    slot->SetName("seed_image");
    // Visible from the start, so that finding it hidden later proves the window hid it.
    slot->SetWindowFlags(slot->GetFlags() | TWindow::kFlagVisible);
    wnd->AddChild(slot);
  });
  Level()->SetGameMode(GGameMode::kRunning);
  wnd->SetSeedType(str(), -1);
  EXPECT_FALSE(slot->IsVisible()) << "an empty slot is shown before any seed is taken";
  wnd->SetSeedType("rose", 30);
  EXPECT_TRUE(slot->IsVisible());
  // A picture the window can draw (a blit-only surface draws nothing).
  if (slot->GetTexture()) EXPECT_FALSE(slot->GetTexture()->IsSimple());
  ClearScriptCalls();
  // The count passed is 0, yet the script receives -1: an empty name counts as no seed whatever
  // number comes with it.
  wnd->SetSeedType(str(), 0);  // put back
  EXPECT_FALSE(slot->IsVisible());
  EXPECT_EQ(ScriptCalls(), "SetSeedType  -1");
}

// The seed kind "seed" first, then "hothouse_seed", else none.
class HothousePlanner : public StockPlanner {
 public:
  // Answers nothing for the kind "seed", which forces RefreshActiveSeed to go on to the second
  // kind.
  str GetActiveSeed(const str& kind) override { return kind == "hothouse_seed" ? hothouse : str(); }
  str hothouse;
};

// Goes through the three outcomes: a plain seed, a hothouse seed, and no selection, which clears
// the seed name. The number sent to the script is the planner's stock of that seed.
TEST_F(GameWndTest, TheActiveSeedComesFromThePlannersSelection) {
  MakeScreen(1);
  static_cast<StockPlanner*>(hub.GetActionPlanner())->stock["rose"] = 7;
  ClearScriptCalls();
  wnd->RefreshActiveSeed();
  EXPECT_EQ(ScriptCalls(), "SetSeedType rose 7");
  EXPECT_EQ(wnd->GetSeedName(), "rose");
  auto* planner = new HothousePlanner();
  // The hub now owns the planner; the raw pointer is kept to change its selection between the
  // calls.
  hub.SetActionPlanner(std::unique_ptr<GActionPlannerBase>(planner));
  planner->hothouse = "orchid";
  planner->stock["orchid"] = 2;
  ClearScriptCalls();
  wnd->RefreshActiveSeed();
  planner->hothouse = "";
  wnd->RefreshActiveSeed();
  EXPECT_EQ(ScriptCalls(), "SetSeedType orchid 2|SetSeedType  -1");
  EXPECT_EQ(wnd->GetSeedName(), "");
}

// Numbers 0, 1 and 3 are flying scores and 2 is a plain window. The search passes over 2, takes 3
// and stops at 4, where there is no child, which leaves 3 in the pool. Number 2 is added last, so
// the order of the children does not matter, just their names.
TEST_F(GameWndTest, TheFlyingScoresAreGatheredInNumberOrderUntilOneIsMissing) {
  MakeScreen(0, [&] {
    for (const char* name : {"flying_score_0", "flying_score_1", "flying_score_3"}) {
      TWindow* w = GVFlyingScore::Create();
      w->SetName(name);
      wnd->AddChild(w);
    }
    AddPlain("flying_score_2");  // not a flying score: skipped, the search goes on
  });
  ASSERT_NE(wnd->GetFlyingScores(), nullptr);
  EXPECT_EQ(wnd->GetFlyingScores()->GetCount(), 3u);
  wnd->StopFlyingScores();
  EXPECT_NE(wnd->GetFlyingScores()->GetFree(), nullptr);
}

// The pool exists even when it is empty, so starting a score returns false and stopping them does
// nothing.
TEST_F(GameWndTest, WithoutFlyingScoresNoneStarts) {
  MakeScreen(0);
  ASSERT_NE(wnd->GetFlyingScores(), nullptr);
  EXPECT_EQ(wnd->GetFlyingScores()->GetCount(), 0u);
  EXPECT_FALSE(wnd->StartFlyingScore("+5", TVec2(10, 10), 1, 2.0f, 50.0f, 0));
  wnd->StopFlyingScores();
}

// No child and no level exist here, so these calls must cope with null pointers throughout.
// OnTimer still returns true and counts its 3 frames, and a failed load returns 0 without a fatal
// script error.
TEST_F(GameWndTest, EveryChildMayBeMissingAndWithoutALevelTheClockOnlyCounts) {
  MakeScreen(7);  // no such level
  EXPECT_EQ(Level(), nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(wnd->OnTimer());
  EXPECT_EQ(wnd->GetLoadingFrames(), 3);
  for (int mode = 0; mode <= 5; ++mode) wnd->SetPlayMode(mode);
  wnd->SetPaused(1, false);
  wnd->UpdateScoreText(5);
  wnd->RefreshScoreText();
  wnd->SetOrdersCounter(0, 0, 0);
  wnd->ResetForLevelStart();
  EXPECT_EQ(Lua("CPP_LoadLevel(7)"), "0");
  EXPECT_TRUE(fatal.empty());
}

// The move and sell buttons are toggles: a second press leaves the mode and puts play mode 0 back.
// CPP_MoveIt returns 0 both ways, so the level's mode has to be checked to see what it did.
TEST_F(GameWndTest, TheButtonsSwitchMovingAndSelling) {
  MakeScreen(1);
  EXPECT_EQ(Lua("CPP_MoveIt()"), "0");
  EXPECT_EQ(Level()->GetGameMode(), GGameMode::kMoving);
  EXPECT_EQ(wnd->GetPlayMode(), 1);
  EXPECT_EQ(Lua("CPP_MoveIt()"), "0");
  EXPECT_NE(Level()->GetGameMode(), GGameMode::kMoving);
  EXPECT_EQ(wnd->GetPlayMode(), 0);
  EXPECT_TRUE(Level()->IsInPlay());
  host.script.DoLuaString("CPP_OnPressedSellBtn()");
  EXPECT_EQ(Level()->GetGameMode(), GGameMode::kSelling);
  EXPECT_EQ(wnd->GetPlayMode(), 4);
  host.script.DoLuaString("CPP_OnPressedSellBtn()");
  EXPECT_NE(Level()->GetGameMode(), GGameMode::kSelling);
  EXPECT_EQ(wnd->GetPlayMode(), 0);
  EXPECT_EQ(Lua("CPP_OnPressedShopBtn()"), "1");
  EXPECT_EQ(Lua("CPP_CheckNewObjects()"), "0");
  // With a new object in hand both buttons are refused: they return 0 and the object stays in
  // placing mode.
  Level()->SetGameMode(GGameMode::kPlacingNew);
  EXPECT_EQ(Lua("CPP_MoveIt()"), "0");
  EXPECT_EQ(Lua("CPP_OnPressedShopBtn()"), "0");
  EXPECT_EQ(Level()->GetGameMode(), GGameMode::kPlacingNew);
}

// The two buttons end the same state differently. The move button finishes the move and opens the
// shop dialog; the shop button reverts the upgrade and must not finish the move.
TEST_F(GameWndTest, APickedUpUpgradeIsPutDownByTheMoveButtonAndGivenUpForTheShop) {
  MakeScreen(1);
  GGameObject* thing = nullptr;
  ASSERT_TRUE(Level()->FindAnyObject("thing_1", &thing));
  auto saw = [](const char* call) {
    return std::find(Calls().begin(), Calls().end(), call) != Calls().end();
  };
  Level()->PlaceUpgradedObject(thing, true, false);
  ASSERT_EQ(Level()->GetGameMode(), GGameMode::kPlacingUpgrade);
  // Picking the object up may have left entries of its own, so both logs are emptied to hold just
  // what the button press causes.
  ClearScriptCalls();
  Calls().clear();
  EXPECT_EQ(Lua("CPP_MoveIt()"), "0");
  EXPECT_TRUE(saw("end move thing_1"));
  EXPECT_NE(ScriptCalls().find("DoModal scripts/shop.lua"), std::string::npos);

  // The move button put the object down, so it is picked up again to give the shop button the same
  // starting point.
  Level()->PlaceUpgradedObject(thing, true, false);
  ASSERT_EQ(Level()->GetGameMode(), GGameMode::kPlacingUpgrade);
  Calls().clear();
  EXPECT_EQ(Lua("CPP_OnPressedShopBtn()"), "1");
  EXPECT_TRUE(saw("upgrades.Revert"));
  EXPECT_FALSE(saw("end move thing_1"));
}

// Functions with a result answer 0, and those without one must simply return, with no fatal script
// error.
TEST_F(GameWndTest, WithoutALevelTheButtonsAnswerZero) {
  MakeScreen(7);
  EXPECT_EQ(Lua("CPP_MoveIt()"), "0");
  EXPECT_EQ(Lua("CPP_OnPressedShopBtn()"), "0");
  EXPECT_EQ(Lua("CPP_CheckNewObjects()"), "0");
  EXPECT_EQ(Lua("CPP_NewObjectInfoDone()"), "0");
  EXPECT_EQ(Lua("CPP_OnOkSellBtn(1)"), "0");
  host.script.DoLuaString("CPP_OnPressedSellBtn() CPP_ShopDone() CPP_RechargeGround()");
  EXPECT_TRUE(fatal.empty());
}

// Keeps the object the sale mode offered and records what the dialog's answer does with it.
class SellingUpgrades : public OfferUpgrades {
 public:
  void SetOfferObject(GGameObject* o) override { offered = o; }
  GGameObject* GetOfferObject() override { return offered; }
  void ClearOfferObject() override { offered = nullptr; }
  // Reports success but leaves the object in the level, so the test can offer the same object
  // again.
  bool SellObject(GGameObject* o) override {
    Call("sell " + o->GetName().ToStdString());
    return true;
  }
  void RevertOffer() override { Call("revert"); }
  GGameObject* offered = nullptr;
};

// An answer of 0 drops the offer and 1 sells the object. If an upgrade is being placed, 1 gives
// the purchase back instead and the function returns 1 rather than 0. In the three cases the offer
// is empty afterwards, so a later answer cannot act on an old object.
TEST_F(GameWndTest, TheSaleDialogSellsTheOfferedObjectOrGivesThePurchaseBack) {
  auto* upgrades = new SellingUpgrades();
  hub.SetUpgradesManager(std::unique_ptr<GUpgradesManagerBase>(upgrades));
  MakeScreen(1);
  // Taking front() of an empty list is undefined, so the test stops here if the level has no
  // simple object.
  ASSERT_FALSE(Level()->SimpleObjects().Entries().empty());
  GGameObject* object = Level()->SimpleObjects().Entries().front();
  auto called = [](const std::string& what) {
    return std::find(Calls().begin(), Calls().end(), what) != Calls().end();
  };
  Calls().clear();
  upgrades->offered = object;
  EXPECT_EQ(Lua("CPP_OnOkSellBtn(0)"), "0");
  EXPECT_FALSE(called("sell " + object->GetName().ToStdString())) << "declined";
  EXPECT_EQ(upgrades->offered, nullptr);
  upgrades->offered = object;
  EXPECT_EQ(Lua("CPP_OnOkSellBtn(1)"), "0");
  EXPECT_TRUE(called("sell " + object->GetName().ToStdString()));
  EXPECT_EQ(upgrades->offered, nullptr);
  // The sale just made is still in the log and would spoil the check below that nothing was sold.
  Calls().clear();
  upgrades->offered = object;
  Level()->SetGameMode(GGameMode::kPlacingUpgrade);
  EXPECT_EQ(Lua("CPP_OnOkSellBtn(1)"), "1") << "a bought object dropped on the sale corner";
  EXPECT_TRUE(called("revert"));
  EXPECT_FALSE(called("sell " + object->GetName().ToStdString()));
  EXPECT_EQ(upgrades->offered, nullptr);
}

// The functions are bound to the window object, so a script calling one after the window is gone
// would reach freed memory. They must be nil by then.
TEST_F(GameWndTest, TheScriptFunctionsGoWithTheWindow) {
  MakeScreen(0);
  EXPECT_EQ(Lua("type(CPP_LoadLevel)"), "function");
  // These two globals are set by the script itself, as plain numbers, and the window's end still
  // has to clear them.
  host.script.DoLuaString("CPP_OnUpgradeModeFinished = 1 CPP_OnGameWndInitComplete = 2");
  delete wnd;
  wnd = nullptr;
  for (const char* name : {"CPP_LoadLevel", "CPP_RechargeGround", "CPP_OnGamePaused", "CPP_SetSellBackBlocked",
                           "CPP_MoveIt", "CPP_ShopDone", "CPP_CheckNewObjects", "CPP_OnPressedShopBtn",
                           "CPP_OnPressedSellBtn", "CPP_OnOkSellBtn", "CPP_NewObjectInfoDone",
                           "CPP_OnUpgradeModeFinished", "CPP_OnGameWndInitComplete"}) {
    EXPECT_EQ(Lua(std::string("type(") + name + ")"), "nil") << name;
  }
  EXPECT_EQ(hub.GetGameWnd(), nullptr);
}

// The fixture's handler records the missing function's name and lets the test go on. One entry
// means that SetLevelNum, which is called first, was found.
TEST_F(GameWndTest, AMissingLoadingFunctionIsFatal) {
  host.script.DoLuaString("OnLoadLevel = nil");
  MakeScreen(1);
  EXPECT_EQ(fatal, std::vector<std::string>{"OnLoadLevel"});
}

// EXPECT_EXIT runs the block in a child process, so the handlers and the Lua state changed there
// do not reach other tests.
TEST_F(GameWndTest, AMissingLoadingFunctionEndsTheProcessWithCodeOne) {
  EXPECT_EXIT(
      {
        SetFatalScriptHandler(nullptr);
        platform::SetMessageBoxHandler([](const std::string& text, const std::string& caption, unsigned) {
          std::fputs((caption + ": " + text).c_str(), stderr);
          return 1;
        });
        host.script.DoLuaString("SetLevelNum = nil");
        MakeScreen(1);
      },
      ::testing::ExitedWithCode(1), "Error: Cannot run function: SetLevelNum\n");
}

}  // namespace
}  // namespace hudtest

#include "core/ui/ui_test_fixture.h"
#include "src/game/gamemain.h"
#include "src/hud/hudtypes.h"
#include "src/hud/mouselistener.h"
#include "src/hud/nonmodal.h"
#include "src/hud/tutorialwnd.h"
#include "src/hud/viewscroller.h"
#include "src/level/tutorial.h"

namespace hudtest {
namespace {

// Layouts create windows by type name, so each name must lead to the right Create function once
// the types are installed.
TEST(HudWindowTypesTest, TheLevelScreenTypesJoinTheGameTable) {
  ASSERT_TRUE(InstallHudWindowTypes());
  // Returns a null creator for an unknown name, so a missing entry shows up as a failed
  // comparison.
  auto creator = [](const char* name) {
    for (const GWindowTypeEntry& e : GameWindowTypes()) {
      if (str(e.name) == str(name)) return e.creator;
    }
    return TWindowCreator(nullptr);
  };
  EXPECT_EQ(creator("GGameWnd"), &GGameWnd::Create);
  EXPECT_EQ(creator("GGameCtrl"), &GGameCtrl::Create);
  EXPECT_EQ(creator("GLevelLoaderWnd"), &GLevelLoaderWnd::Create);
  EXPECT_EQ(creator("TutorialWindow"), &GTutorialWindow::Create);
  EXPECT_EQ(creator("GVPortScroller"), &GVPortScroller::Create);
  EXPECT_EQ(creator("GMouseEventListener"), &GMouseEventListener::Create);
  // The tutorial processor is made on the tutorial windows.
  ASSERT_EQ(TutorialProcessorMaker(), &MakeHudTutorialProcessor);
  // release() hands the processor over to the test, which deletes it below.
  auto* processor = dynamic_cast<GTutorialProcessor*>(TutorialProcessorMaker()().release());
  ASSERT_NE(processor, nullptr);
  EXPECT_EQ(processor->Windows(), &GTutorialWindowManager::Instance());
  delete processor;
  // The maker is global and outlives this test, so it is emptied again.
  TutorialProcessorMaker() = nullptr;
  // A name the table does not hold is refused, not added.
  EXPECT_FALSE(SetGameWindowCreator("NoSuchType", &GGameWnd::Create));
  ASSERT_NE(NonModalWindowManagerMaker(), nullptr);
  uitest::FakeHost windows;
  // The host must be in place first, because the manager joins the host's frame tasks as it is
  // made.
  SetWindowHost(&windows);
  GNonModalWindowManagerBase* made = NonModalWindowManagerMaker()();
  EXPECT_TRUE(windows.frameTasks.Contains(dynamic_cast<TTask*>(made)));
  windows.frameTasks.Clear();
  // The fake host is a local variable, so the global pointer to it is cleared before it goes out
  // of scope.
  SetWindowHost(nullptr);
}

}  // namespace
}  // namespace hudtest
