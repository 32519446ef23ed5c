/*
 * Drives a level through play and checks what it does to money, clock, results and input. A test
 * starts a level from script text, books money through its stats or feeds it ticks and mouse
 * events, then compares three traces: the text log of calls, the Lua globals and the level's own
 * getters. That log and the host's Lua state outlast a single level, so tests that start several
 * levels in a loop reset the globals between cases, and many clear the log before the step they
 * examine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "harness/test_env.h"
#include "platform/platform.h"
#include "src/game/audioevents.h"
#include "src/game/gamelog.h"
#include "src/game/level_test_fixture.h"

namespace leveltest {
namespace {

// Writes the two order switches to the call log, so a test can see when the level blocks orders or
// hides their table without a real orders screen.
class BlockingOrders : public TestOrders {
 public:
  void SetOrdersBlocked(bool b) override { Call(std::string("orders.Blocked ") + (b ? "on" : "off")); }
  void SetTableViewVisible(bool v) override { Call(std::string("orders.TableView ") + (v ? "shown" : "hidden")); }
};

// Adds a level already in play and short readers for the logs to the base fixture. Start gives the
// level, Ticks moves it on, and Called and Modals tell what came of it.
class LevelPlayTest : public LevelFixture {
 protected:
  void SetUp() override {
    LevelFixture::SetUp();
    // Sounds go into the same log as the other calls, so a test looks them up as "sound " plus the
    // event's name.
    SetAudioEventSink([](const str& name, bool, float) { Call("sound " + name.ToStdString()); });
  }
  void TearDown() override {
    // The sink is set through a free function and is not tied to this fixture, so it is taken out
    // before the base fixture goes down.
    SetAudioEventSink(nullptr);
    LevelFixture::TearDown();
  }
  GLevel* Start(const char* level1 = nullptr) {
    WriteLevels(level1);
    GLevel* level = LoadCurrent(1);
    // A gtest ASSERT needs a function returning void, so a failed load is recorded here and null
    // is returned; the caller's own ASSERT_TRUE then stops the test before the pointer is used.
    EXPECT_TRUE(level);
    if (!level) return level;
    // The orders manager is handed over before StartLevel, so whatever the start does with orders
    // already meets the logging one.
    level->SetOrdersManager(std::make_unique<BlockingOrders>());
    level->StartLevel();
    // Loading and starting log calls too. Dropping them here lets Called and CallsWith speak about
    // play alone.
    Calls().clear();
    return level;
  }
  void Ticks(GLevel& level, int n) {
    // A tick is a tenth of a second of level time: 400 ticks bring the clock to 40 s.
    for (int i = 0; i < n; ++i) level.Tick();
  }
  bool Called(const std::string& call) { return std::find(Calls().begin(), Calls().end(), call) != Calls().end(); }
  // Reads the host's Lua list of opened dialogs and then empties it, so a call returns the dialogs
  // opened since the previous call. Calling it for its effect alone discards earlier dialogs.
  std::vector<std::string> Modals() {
    std::vector<std::string> out;
    for (int i = 1;; ++i) {
      std::string m = Lua("modals[" + std::to_string(i) + "]");
      // Lua arrays start at 1, and a missing entry reads back as the text "nil", which ends the
      // loop without asking for the list's length.
      if (m == "nil") break;
      out.push_back(m);
    }
    host.script.DoLuaString("modals = {}");
    return out;
  }
};

// --- Money, fly texts, trophies, accessories

TEST_F(LevelPlayTest, MoneyNeverFallsBelowZeroAndEachKindIsBooked) {
  // The list is written before the level starts. It holds a number beside the name to show that an
  // entry which is not text does no harm; "milk" matters again at the mirror stock search below.
  Put("assets/scripts/levels/game_datas.lua", "product_types = { 'milk', 7 }");
  GLevel* level = Start();
  ASSERT_TRUE(level);
  GLevelStats& stats = *level->GetLevelStats();
  stats.AddMoney(30);
  // The 50 asked for is cut to the 30 in hand. The balance stops at 0, and spent grows by 30, the
  // part that was really taken.
  EXPECT_EQ(stats.AddMoney(-50), 0);
  EXPECT_EQ(stats.GetSpent(), 30);
  EXPECT_EQ(stats.GetEarned(), 30);
  EXPECT_EQ(wnd.shownMoney, 0);
  // Kind 4 gives no money: it takes the 10 off the spent total, 30 to 20, and leaves balance and
  // earnings alone.
  stats.AddMoneyOfKind(10, 4);
  EXPECT_EQ(stats.GetMoney(), 0);
  EXPECT_EQ(stats.GetEarned(), 30);
  EXPECT_EQ(stats.GetSpent(), 20);
  // Pairs of money kind and the bonus slot it is booked in. Kinds 0 to 3 have their own slot, and
  // the unknown kind 7 falls back to slot 0. Five payments of 5 make the 25 checked after the
  // loop.
  const int kinds[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 0}};
  for (const auto& k : kinds) {
    int before = stats.GetBonus(k[1]);
    stats.AddMoneyOfKind(5, k[0]);
    EXPECT_EQ(stats.GetBonus(k[1]), before + 5) << k[0];
  }
  EXPECT_EQ(stats.GetMoney(), 25);
  // Orders: a fee earns money and counts; a lost order costs the level's penalty (7).
  stats.CountOrderResult(2, true, 0);
  // A fee of 0 leaves the balance as it was.
  EXPECT_EQ(stats.GetMoney(), 25);
  stats.CountOrderResult(2, true, 10);
  stats.CountOrderLost(1);
  // The 25 in hand plus the fee of 10 less the penalty of 7 makes 28.
  EXPECT_EQ(stats.GetMoney(), 28);
  EXPECT_EQ(stats.GetFees(), 10);
  EXPECT_EQ(stats.GetOrdersCounted(), 2);
  // Products: a collected unit earns "earn_product_score" (4); a sale earns GetScore (5).
  stats.AddInProduction("rose", 1);
  // Two units are collected though one was in production: that count ends at 0 and not at -1, and
  // the money goes from 28 to 28 + 2 * 4 = 36.
  stats.AddProduct("rose", 2, true);
  EXPECT_EQ(stats.GetInProduction("rose"), 0);
  EXPECT_EQ(stats.GetMoney(), 36);
  // The return value is the sale's income, 3 * 5 = 15.
  EXPECT_EQ(stats.RemoveProduct("rose", 3, true), 15);
  int stock = 0, collected = 0, sold = 0;
  ASSERT_TRUE(stats.GetProductStats("rose", &stock, &collected, &sold));
  // Stock is not held at zero: 2 collected less 3 sold leaves -1.
  EXPECT_EQ(stock, -1);
  EXPECT_EQ(sold, 3);
  // The mirror stock is kept apart from the ordinary stock. It still holds the 2 collected roses
  // after the sale, so a request for 5 is cut to 2 and the next one finds none.
  EXPECT_EQ(stats.TakeMirrorProduct("rose", 5), 2);
  EXPECT_EQ(stats.TakeMirrorProduct("rose", 5), 0);
  // This sale brings no money, yet its 2 units join the sold count, which becomes 3 + 2 = 5.
  EXPECT_EQ(stats.RemoveProduct("lily", 2, true), 0);
  EXPECT_EQ(stats.GetUnitsSold(), 5);
  // The dryer's search passes over the game data's product types.
  stats.AddMirrorStock("milk", 2);
  stats.AddMirrorStock("cream", 1);
  str product;
  // Milk has the larger stock and was added first, so finding cream shows that the listed type was
  // skipped and not just outranked.
  EXPECT_TRUE(stats.FindStockedMirrorProduct(&product, &stock));
  EXPECT_EQ(product, "cream");
  // A removal for a known product tells the storehouse, which is "storehouse_1" here.
  EXPECT_EQ(level->GetStoreHouse(), nullptr);
}

TEST_F(LevelPlayTest, FlyingMoneyTextsUseTheTemplateAsTextOnly) {
  host.strings["currency_number"] = "$%s";
  GLevel* level = Start();
  ASSERT_TRUE(level);
  GLevelStats& stats = *level->GetLevelStats();
  stats.ShowMoneyText(TVec2(1, 2), 5, 2);
  stats.ShowMoneyText(TVec2(1, 2), -3, 1);
  // An amount of 0 shows no text, which is why three calls leave two entries below.
  stats.ShowMoneyText(TVec2(1, 2), 0, 1);
  // A gain puts its plus sign before the filled template, "+" and "$5", while a loss carries its
  // minus inside it, "$-3". The loss also starts at a shifted point: (1, 2) becomes (2, 1.5).
  EXPECT_EQ(wnd.flying, (std::vector<std::string>{
                            "<font size='20' color='44ff88'><outline color='841618' size='2'> +<b>$5</b></outline></font> |1 2 50 2",
                            "<font size='20' color='ff4444'><outline color='FFFFFF' size='2'><b>$-3</b></outline></font> |2 1.5 30 1"}));
  // With the pool of texts busy, the new text is dropped, so the count stays at 2.
  wnd.poolBusy = true;
  stats.ShowMoneyText(TVec2(1, 2), 5, 2);
  EXPECT_EQ(wnd.flying.size(), 2u);
  // Only the first "%s" or "%d" takes the amount; other conversions stay text.
  const struct {
    const char* tmpl;
    const char* filled;
  } cases[] = {{"%d coins", "7 coins"}, {"%n%s%x", "%n7%x"}, {"no amount", "no amount"}, {"%s and %d", "7 and %d"},
               {"%d and %s", "7 and %s"}, {"100%", "100%"}};
  for (const auto& c : cases) EXPECT_EQ(FillMoneyAmount(c.tmpl, 7), c.filled) << c.tmpl;
}

TEST_F(LevelPlayTest, NewTrophiesAreReportedOnceInNameOrder) {
  std::string log = tbtest::MakeTempDir("kob") + "/calls.txt";
  // The log path and the stub's folder are both in place before LoadKob, so the loaded module is
  // the stub and its calls end up in the file read back below.
  setenv("KOB_STUB_LOG", log.c_str(), 1);
  platform::SetLibraryFolderForTesting(TB_KOB_STUB_DIR);
  hub.GetKobModule().LoadKob();
  // What is reached before the level starts forms the base line. "old" is in it, so it does not
  // count as new later.
  host.script.DoLuaString("reached = { 'old' }");
  GLevel* level = Start();
  ASSERT_TRUE(level);
  GLevelStats& stats = *level->GetLevelStats();
  host.script.DoLuaString("reached = { 'zeta', 'old', 'alpha', \"it's\" }");
  stats.RecomputeTrophies();
  EXPECT_TRUE(stats.TrophiesChanged());
  // The names come out sorted, whatever order the script listed them in. "it's" is no valid Lua
  // identifier and so needs the bracketed, quoted key, while plain names stand bare.
  EXPECT_EQ(stats.BuildNewTrophiesText(), "trophies = {alpha = 1;[\"it's\"] = 1;zeta = 1;};");
  stats.ReportNewTrophies();
  hub.GetKobModule().FreeKob();
  platform::SetLibraryFolderForTesting("");
  std::string calls = tbtest::ReadFile(log);
  EXPECT_NE(calls.find("trophy alpha 0\ntrophy it's 0\ntrophy zeta 0\n"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("trophy old"), std::string::npos);
}

TEST_F(LevelPlayTest, AccessoriesCountAndAnUnknownOneIsLogged) {
  GLogManager::Instance().SetWriter("GLevelAccessories", 2);
  GLevel* level = Start();
  ASSERT_TRUE(level);
  GLevelAccessories& acc = *level->GetAccessories();
  acc.Add("gnome", 2);
  EXPECT_EQ(acc.GetCount("gnome"), 2);
  // Taking 5 from 2 stops at 0 and does not leave a negative count.
  acc.Add("gnome", -5);
  EXPECT_EQ(acc.GetCount("gnome"), 0);
  EXPECT_EQ(CallsWith("upgrades."), (std::vector<std::string>{"upgrades.In gnome", "upgrades.Out flamingo", "upgrades.Out gnome"}));
  acc.Add("unicorn", 1);
  std::string csv = Get("user/debug_log.csv");
  EXPECT_NE(csv.find("\xF3\xEA\xF0\xE0\xF8\xE5\xED\xE8\xE5 'unicorn' \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED\xEE"), std::string::npos);
  EXPECT_NE(csv.find(".\\src\\GLevel;947"), std::string::npos) << csv;
  // This script call raises a count but does not lower it: after 3, asking for 1 leaves 3. The
  // unknown name "x" gets no entry in the planner's stock.
  host.script.DoLuaString("CPP_SetAccessoryUpTo('flamingo', 3) CPP_SetAccessoryUpTo('flamingo', 1) CPP_SetAccessoryUpTo('x', 4)");
  EXPECT_EQ(acc.GetCount("flamingo"), 3);
  EXPECT_EQ(planner->stock["flamingo"], 3);
  EXPECT_EQ(planner->stock.count("x"), 0u);
}

// --- The clock and the results

TEST_F(LevelPlayTest, TheClockRunsItsAlertAndTimeUp) {
  GLevel* level = Start();
  ASSERT_TRUE(level);
  Ticks(*level, 399);
  EXPECT_EQ(level->GetGameMode(), GGameMode::kRunning);
  // The level's script keeps a table entry for the tick. GetGlobalNumber reads a global by name,
  // so the entry is first copied into one.
  level->GetScript().DoLuaString("last = ticks[399]");
  EXPECT_EQ(level->GetScript().GetGlobalNumber("last"), 399);
  // Cleared so that the hint, the state change and the sound below can come from tick 400 alone.
  Calls().clear();
  level->Tick();  // 40 s: the alert moment
  EXPECT_EQ(level->GetGameMode(), GGameMode::kTimeAlert);
  EXPECT_TRUE(Called("hint time_alert_hint"));
  EXPECT_TRUE(Called("state level_timer_kukushka kukushka"));
  EXPECT_TRUE(Called("sound coocoo_bird"));
  Ticks(*level, 100);
  // The alert runs from tick 400 to the end at tick 600, and tick 500 is half way: 100 / 200 =
  // 0.5.
  EXPECT_FLOAT_EQ(hub.GetAlertFraction(), 0.5f);
  // A mouse play mode holds the clock and the orders.
  level->SetMoveMode(true, true);
  Calls().clear();
  // These 200 ticks would carry a running clock past its end at 600. The count stays at 500 and
  // the log stays empty, so neither the clock nor the orders moved.
  Ticks(*level, 200);
  EXPECT_EQ(level->GetTickCount(), 500);
  EXPECT_TRUE(Calls().empty());
  level->SetMoveMode(false, true);
  // Leaving the mouse mode returns to the mode it was entered from, here the alert and not plain
  // running.
  EXPECT_EQ(level->GetGameMode(), GGameMode::kTimeAlert);
  Ticks(*level, 100);
  EXPECT_EQ(level->GetGameMode(), GGameMode::kTimeUp);
  EXPECT_TRUE(Called("sound time_up"));
  EXPECT_TRUE(Called("orders.Blocked on"));
  EXPECT_TRUE(Called("orders.Update 100"));
}

TEST_F(LevelPlayTest, WithoutATimeLimitTimeIsUpAtTheFirstTick) {
  // The level data names no time, which counts as a limit of zero and not as an endless level.
  GLevel* level = Start(R"(
LevelData = { types = { level = {} }, level = { target = 10, target_expert = 20 }, objects_data = {} })");
  ASSERT_TRUE(level);
  level->Tick();
  EXPECT_EQ(level->GetGameMode(), GGameMode::kTimeUp);
}

TEST_F(LevelPlayTest, TheCountdownDecidesTheResultAtEqualTargets) {
  // The rows sit on the borders of target 100 and expert target 200. Both targets are met by equal
  // money: 200 is expert and 199 a win, 100 is still a win and 99 is not.
  const struct {
    int money;
    int result;
    const char* line;
  } cases[] = {{200, 3, "LevelResult = 'expert';"}, {199, 2, "LevelResult = 'win';"}, {100, 2, "LevelResult = 'win';"},
               {99, 1, "LevelResult = 'low_score';"}};
  for (const auto& c : cases) {
    GLevel* level = Start(R"(
LevelData = { types = { level = {} }, level = { target = 100, target_expert = 200 }, objects_data = {} })");
    ASSERT_TRUE(level);
    level->GetLevelStats()->AddMoney(c.money);
    level->BeginFinishCountdown();
    // Thirty ticks bring the countdown to 0 while the level is still finishing; the next tick
    // decides the result. Tests that want a finished level therefore run 31 ticks.
    Ticks(*level, 30);
    EXPECT_EQ(level->GetGameMode(), GGameMode::kFinishing);
    EXPECT_EQ(level->GetFinishCountdown(), 0);
    level->Tick();
    EXPECT_EQ(level->GetGameMode(), GGameMode::kFinished) << c.money;
    EXPECT_EQ(level->GetLevelStats()->GetResult(), c.result) << c.money;
    std::string text = level->GetResultText().CStr();
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    std::vector<std::string> modals = Modals();
    // Checked with ASSERT because the next line indexes the first entry.
    ASSERT_EQ(modals.size(), 1u);
    EXPECT_EQ(modals[0], c.result == 1 ? "scripts/level_try_again.lua" : "scripts/level_stats.lua");
    EXPECT_EQ(Lua("LevelResult"), c.result == 3 ? "expert" : c.result == 2 ? "win" : "low_score");
    EXPECT_TRUE(Called(c.result == 1 ? "sound level_incomplete" : "sound level_complete"));
    // A win writes the block for the next level, and a low score leaves it out.
    EXPECT_EQ(Lua("gGlobalPlayerInfo.serialization.level_2 ~= nil"), c.result == 1 ? "false" : "true");
    // The host's Lua globals outlive the level. Without this reset the block saved by the win at
    // 100 would still exist when the case of 99 expects none.
    host.script.DoLuaString("gGlobalPlayerInfo.serialization = {} profile = {}");
  }
}

// The won level's dialog gets the money and the medal marks; without marks the goal and the
// expert target stand for bronze and gold.
TEST_F(LevelPlayTest, TheResultDialogGetsTheMoneyAndTheMedalMarks) {
  // In the second row no marks are given: bronze takes the goal of 100, and silver takes the
  // expert target of 200 along with gold, so silver and gold are reached at the same amount.
  const struct {
    const char* medals;
    int money;
    const char* text;
  } cases[] = {
      {"medals = { bronze = 50, silver = 200, gold = 300 },", 150,
       "LevelMedals = { money=150, bronze=50, silver=200, gold=300 }; "},
      {"", 250, "LevelMedals = { money=250, bronze=100, silver=200, gold=200 }; "},
  };
  for (const auto& c : cases) {
    std::string script = std::string("LevelData = { types = { level = {} }, level = { target = 100, target_expert = 200, ") +
                         c.medals + " }, objects_data = {} }";
    GLevel* level = Start(script.c_str());
    ASSERT_TRUE(level);
    level->GetLevelStats()->AddMoney(c.money);
    // The text follows the money in hand at the moment of the call, so it can be checked before
    // the level is finished.
    EXPECT_EQ(std::string(level->BuildMedalText().CStr()), c.text);
    level->BeginFinishCountdown();
    Ticks(*level, 31);
    EXPECT_EQ(Lua("LevelMedals.money"), std::to_string(c.money));
    // LevelMedals is cleared as well, so a value left by this case cannot satisfy the next one.
    host.script.DoLuaString("gGlobalPlayerInfo.serialization = {} profile = {} LevelMedals = nil");
  }
}

// The developer cheats end the level: "win" as an expert win whose money reaches the gold mark
// (the dialog's medal goes by the money), "lose" as a lost level with the money as it was.
TEST_F(LevelPlayTest, TheWinAndLoseCheatsEndTheLevelWithGoldAndAsLost) {
  // The win cheat lifts 120 to the gold mark of 300 but does not cut 450 down to it. The lose
  // cheat gives result 1 even at 250, well over the goal of 100, so it does not go through the
  // usual comparison with the targets.
  const struct {
    const char* cheat;
    void (GLevel::*run)();
    int money;
    int result;
    const char* line;
    const char* modal;
    const char* medalMoney;
  } cases[] = {
      {"win", &GLevel::ForceExpertWin, 120, 3, "LevelResult = 'expert';", "scripts/level_stats.lua", "300"},
      {"win with more than gold", &GLevel::ForceExpertWin, 450, 3, "LevelResult = 'expert';", "scripts/level_stats.lua",
       "450"},
      {"lose", &GLevel::ForceLoss, 120, 1, "LevelResult = 'low_score';", "scripts/level_try_again.lua", "120"},
      {"lose with enough money", &GLevel::ForceLoss, 250, 1, "LevelResult = 'low_score';",
       "scripts/level_try_again.lua", "250"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cheat);
    GLevel* level = Start(R"(
LevelData = { types = { level = {} }, level = { target = 100, target_expert = 200,
  medals = { bronze = 100, silver = 250, gold = 300 } }, objects_data = {} })");
    ASSERT_TRUE(level);
    level->GetLevelStats()->AddMoney(c.money);
    // Empties the dialog list, because the comparison below expects the cheat's dialog and nothing
    // else.
    Modals();
    (level->*c.run)();
    // The cheats finish the level at once, with no countdown ticks in between.
    EXPECT_EQ(level->GetGameMode(), GGameMode::kFinished);
    EXPECT_EQ(level->GetLevelStats()->GetResult(), c.result);
    std::string text = level->GetResultText().CStr();
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    EXPECT_EQ(Modals(), std::vector<std::string>{c.modal});
    EXPECT_EQ(Called("sound level_complete"), c.result != 1);
    if (c.result != 1) {
      EXPECT_EQ(Lua("LevelMedals.money"), c.medalMoney);
      EXPECT_EQ(Lua("LevelMedals.money >= LevelMedals.gold"), "true");
    } else {
      EXPECT_EQ(level->GetLevelStats()->GetMoney(), c.money);
    }
    host.script.DoLuaString("gGlobalPlayerInfo.serialization = {} profile = {} LevelMedals = nil");
  }
}

// One account of a level's money: whatever happened in play, the medal's money, the goal check, the profile's savings and the next level's block all hold the money
// the HUD shows at the end, less what the shop spent after it.
TEST_F(LevelPlayTest, EveryMoneyFigureIsTheMoneyTheHudShows) {
  // Prices chosen for easy sums: a rose sells for 10 and a lost order costs 7.
  const char* const kLevel = R"(
function GetScore(product) if product == "rose" then return 10 end return 0 end
LevelData = { types = { level = { parameters = { order_lost_penalty = 7 } } },
  level = { target = 100, target_expert = 300, medals = { bronze = 100, silver = 200, gold = 300 } },
  objects_data = {} })";
  using Stats = GLevelStats;
  struct Event {
    const char* what;
    std::function<void(Stats&)> run;
  };
  // The roses are put in stock first, which pays nothing in this level; selling them pays 3 * 10 =
  // 30.
  const Event sale{"a sale of 3 roses", [](Stats& s) { s.AddProduct("rose", 3, false), s.RemoveProduct("rose", 3, true); }};
  const Event fee{"an order's fee of 120", [](Stats& s) { s.CountOrderResult(1, true, 120); }};
  const Event tip{"a tip of 15", [](Stats& s) { s.AddMoneyOfKind(15, 3); }};
  const Event lost{"a lost order", [](Stats& s) { s.CountOrderLost(1); }};
  const Event missed{"a missed call", [](Stats& s) { s.CountOrderResult(2, false, 0); }};
  const Event bought{"a purchase of 40 in play", [](Stats& s) { s.AddMoney(-40); }};
  const Event big{"an order's fee of 320", [](Stats& s) { s.CountOrderResult(1, true, 320); }};
  // The money column is the sum of the events: 30 + 120 + 15 = 165; 120 - 7 - 0 - 40 = 73, below
  // the goal; 120 + 120 - 7 = 233; 320 - 7 = 313, above gold. The shop's spending is not part of
  // it, and is taken off only after the result has been checked.
  const struct {
    const char* what;
    std::vector<Event> play;
    int shop;      // spent in the shop after the result
    bool restart;  // a first try misses the goal and the level starts anew
    int money;
    int result;
    const char* medal;
  } cases[] = {
      {"a sale, a fee and a tip", {sale, fee, tip}, 0, false, 165, 2, "bronze"},
      {"losses below the goal", {fee, lost, missed, bought}, 0, false, 73, 1, ""},
      {"a purchase in the shop", {fee, fee, lost}, 80, false, 233, 2, "silver"},
      {"gold, then the shop", {big, lost}, 120, false, 313, 3, "gold"},
      {"a restart after a missed goal", {fee}, 0, true, 120, 2, "bronze"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Savings, blocks and profile lines of the previous case would otherwise add to this one's
    // figures.
    host.script.DoLuaString("gGlobalPlayerInfo.serialization = {} gGlobalPlayerInfo.money = 0 profile = {}");
    GLevel* level = Start(kLevel);
    ASSERT_TRUE(level);
    if (c.restart) {
      // The first try's money (a tip less a lost order) misses the goal and books nothing.
      tip.run(*level->GetLevelStats());
      // The first try ends with 15 - 7 = 8, far below the goal of 100.
      lost.run(*level->GetLevelStats());
      level->BeginFinishCountdown();
      Ticks(*level, 31);
      ASSERT_EQ(level->GetLevelStats()->GetResult(), 1);
      EXPECT_EQ(Lua("gGlobalPlayerInfo.money"), "0");
      level = Start(kLevel);
      ASSERT_TRUE(level);
      EXPECT_EQ(level->GetLevelStats()->GetMoney(), 0) << "the restarted level's money";
    }
    // Taken after the possible restart, so the reference belongs to the level that is played on
    // and not to the first try.
    GLevelStats& stats = *level->GetLevelStats();
    for (const Event& e : c.play) {
      SCOPED_TRACE(e.what);
      e.run(stats);
    }
    level->BeginFinishCountdown();
    Ticks(*level, 31);
    const std::string money = std::to_string(c.money);
    EXPECT_EQ(wnd.shownMoney, c.money) << "the HUD";
    EXPECT_EQ(stats.GetMoney(), c.money);
    EXPECT_EQ(stats.GetResult(), c.result) << "the goal check";
    // A missed goal leaves the savings at 0 and no block for the next level. There is then no
    // medal or shop to look at, so the rest of the case is left out.
    if (c.result == 1) {
      EXPECT_EQ(Lua("gGlobalPlayerInfo.money"), "0") << "a missed goal is not saved";
      EXPECT_EQ(Lua("gGlobalPlayerInfo.serialization.level_2"), "nil");
      continue;
    }
    EXPECT_EQ(Lua("LevelMedals.money"), money) << "the medal's money";
    // Picks the highest mark the money meets, testing gold first. At 233 gold (300) fails and
    // silver (200) holds. Below silver the answer is bronze, which is right here because a won
    // level has met the goal of 100.
    host.script.DoLuaString(
        "local m = LevelMedals medal = m.money >= m.gold and 'gold' or m.money >= m.silver and 'silver' or 'bronze'");
    EXPECT_EQ(Lua("medal"), c.medal);
    // The profile takes the money in hand; the earnings before losses go along as a statistic.
    EXPECT_EQ(Lua("profile[1]").rfind("1 " + money + " " + std::to_string(stats.GetEarned()) + " ", 0), 0u)
        << Lua("profile[1]");
    EXPECT_EQ(Lua("gGlobalPlayerInfo.money"), money) << "the savings at the result";
    // Work that ends after the result (a pick, a sale, a fee, a tip, an order leaving) books
    // nothing: the result's money stays the HUD's.
    for (const Event& late : {sale, fee, tip, lost}) late.run(stats);
    // Product score is one more kind of income that no longer counts once the level has its
    // result.
    stats.EarnProductScore(nullptr, "rose", 1);
    EXPECT_EQ(stats.GetMoney(), c.money) << "play after the result";
    EXPECT_EQ(wnd.shownMoney, c.money) << "the HUD after the result";
    // The shop after the result, then the player leaves it.
    if (c.shop) {
      // Unlike the late play events above, a plain AddMoney still works after the result, and the
      // shop's spending relies on that: 313 - 120 leaves 193.
      stats.AddMoney(-c.shop);
      // The purchases have to be in place before SaveAfterFinish, which puts them into the next
      // level's block.
      upgrades->saved = "purchased_upgrades={walker_1={seq_0={seq=0;upg_on_lev=1;upg_lev=1;};};};";
      level->SaveAfterFinish(true);
    }
    host.script.DoLuaString("CPP_LeaveLevelResult()");
    const std::string left = std::to_string(c.money - c.shop);
    EXPECT_EQ(wnd.shownMoney, c.money - c.shop) << "the HUD after the shop";
    EXPECT_EQ(Lua("gGlobalPlayerInfo.money"), left) << "the savings";
    EXPECT_EQ(Lua("gGlobalPlayerInfo.serialization.level_2.begin_money"), left) << "the next level's money";
    EXPECT_EQ(Lua("gGlobalPlayerInfo.serialization.level_2.purchased_upgrades.walker_1 ~= nil"),
              c.shop ? "true" : "false");
    // Leaving again books nothing twice.
    host.script.DoLuaString("CPP_LeaveLevelResult()");
    EXPECT_EQ(Lua("gGlobalPlayerInfo.money"), left);
    // Set back to no purchases, so a later case without a shop does not find walker_1 in its
    // block.
    upgrades->saved = "purchased_upgrades={};upMan={};";
  }
}

// A level won again keeps the next level's older block but for its purchases; the money it
// ends with still joins the savings, and what its shop spends comes off them.
TEST_F(LevelPlayTest, AWinAgainKeepsTheOlderBlockAndBooksItsMoney) {
  const char* const kBought = "purchased_upgrades={walker_1={seq_0={seq=0;upg_on_lev=1;upg_lev=1;};};};";
  // A finished level gives 500 + 50 - 30 = 520 in savings. With result 0 the level is not
  // finished, so the save books nothing and the savings stay at 500.
  const struct {
    const char* what;
    int result;  // 0: the level still plays
    const char* walker;
    const char* savings;
  } cases[] = {{"a win", 2, "1", "520"}, {"an expert win", 3, "1", "520"}, {"a level in play", 0, "nil", "500"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The block with begin_money 9 stands for an earlier win. The 9 serves as a marker: it must
    // survive the new win unchanged.
    host.script.DoLuaString(
        "gGlobalPlayerInfo.serialization = { level_2 = { begin_money = 9 } } gGlobalPlayerInfo.money = 500 "
        "profile = {}");
    GLevel* level = Start();
    ASSERT_TRUE(level);
    level->GetLevelStats()->AddMoney(50);
    upgrades->saved = "purchased_upgrades={};";
    if (c.result != 0) level->FinishLevel(c.result);
    // The purchases change after FinishLevel, so finding walker_1 in the block proves that
    // SaveAfterFinish put it there.
    upgrades->saved = kBought;
    level->GetLevelStats()->AddMoney(-30);
    level->SaveAfterFinish(true);
    // The "and" makes the answer nil when the block has no purchases; indexing the missing table
    // directly would be a Lua error.
    EXPECT_EQ(Lua("gGlobalPlayerInfo.serialization.level_2.purchased_upgrades and "
                  "gGlobalPlayerInfo.serialization.level_2.purchased_upgrades.walker_1.seq_0.upg_lev"),
              c.walker);
    EXPECT_EQ(Lua("gGlobalPlayerInfo.serialization.level_2.begin_money"), "9");
    EXPECT_EQ(Lua("gGlobalPlayerInfo.money"), c.savings);
    // Leaving the result leaves the older block's purchases as the shop left them.
    upgrades->saved = "purchased_upgrades={};";
    // The guard covers the case of the level still in play, where the function may not be defined.
    host.script.DoLuaString("if CPP_LeaveLevelResult then CPP_LeaveLevelResult() end");
    EXPECT_EQ(Lua("gGlobalPlayerInfo.serialization.level_2.purchased_upgrades ~= nil"), c.result ? "true" : "false");
    EXPECT_EQ(Lua("gGlobalPlayerInfo.money"), c.savings);
  }
  upgrades->saved = "purchased_upgrades={};upMan={};";
}

TEST_F(LevelPlayTest, APausedCountdownEndsWithTheTimeBonusOfTheFrozenClock) {
  GLevel* level = Start();
  ASSERT_TRUE(level);
  // The pause stops the clock at its full 60 s but not the finish countdown, which still runs to
  // its end.
  level->SetLevelPaused(true);
  level->BeginFinishCountdown();
  Ticks(*level, 31);
  EXPECT_EQ(level->GetGameMode(), GGameMode::kFinished);
  // 60 s left at 2 a second.
  EXPECT_EQ(level->GetLevelStats()->GetBonus(1), 120);
  EXPECT_EQ(level->GetLevelStats()->GetSecondsLeft(), 60);
  // No money was earned in play, so the win rests on the 120 of time bonus: it is booked before
  // the result is decided.
  EXPECT_EQ(level->GetLevelStats()->GetResult(), 2);
}

TEST_F(LevelPlayTest, AGuruWinPaysTheAwardAndReportsToTheProfile) {
  GLevel* level = Start();
  ASSERT_TRUE(level);
  GLevelStats& stats = *level->GetLevelStats();
  stats.CountOrderResult(2, true, 120);
  // Finishing directly skips the countdown, and no time bonus is added: the profile line below
  // shows 120, the bare fee, both as money and as earnings.
  level->FinishLevel(2);
  EXPECT_EQ(level->GetResultText(),
            "LevelAward = { vstate=\"gnome\", count=3 }; LevelResult = 'win'; LevelGuru = { guru1=0, guru2=1 };");
  EXPECT_EQ(level->GetAccessories()->GetCount("gnome"), 3);
  EXPECT_EQ(Lua("profile[1]"), "1 120 120 0 0 1");
  EXPECT_EQ(Lua("type(gGlobalPlayerInfo.last_trophies)"), "table");
  // The expert cheat: guru1 and guru2, the ground award goes to the heap.
  GLevel* other = Start(nullptr);
  ASSERT_TRUE(other);
  host.script.DoLuaString("gGlobalPlayerInfo.serialization = {}");
  // No order was fulfilled in this level, so both guru marks in the text come from the cheat
  // itself.
  other->ForceExpertWin();
  EXPECT_NE(std::string(other->GetResultText().CStr()).find("LevelGuru = { guru1=1, guru2=1 };"), std::string::npos);
  EXPECT_EQ(other->GetGameMode(), GGameMode::kFinished);
}

TEST_F(LevelPlayTest, TheGroundAndColaAwardsFillTheirObjects) {
  // The second column is what arrives in heapground_1. "ground" brings its 3 units, while the
  // other two leave the heap empty, although the award text is built for them too.
  const struct {
    const char* name;
    int units;
  } cases[] = {{"ground", 3}, {"cola", 0}, {"unicorn", 0}};
  for (const auto& c : cases) {
    std::string text = kLevel1;
    // Swaps the award's name in a copy of the standard level. The 7 is the length of gnome with
    // its two quotes, so the name must be found with its quotes.
    text.replace(text.find("\"gnome\""), 7, std::string("\"") + c.name + "\"");
    GLevel* level = Start(text.c_str());
    ASSERT_TRUE(level);
    // The fee supplies the guru value that an award depends on; the end of this test shows the nil
    // award without it.
    level->GetLevelStats()->CountOrderResult(2, true, 60);
    EXPECT_EQ(level->BuildLevelAward(), str("LevelAward = { vstate=\"") + c.name + "\", count=3 }; ");
    EXPECT_EQ(Find(*level, "heapground_1")->units, c.units) << c.name;
  }
  // Without a guru value there is no award.
  GLevel* level = Start();
  ASSERT_TRUE(level);
  EXPECT_EQ(level->BuildLevelAward(), "LevelAward = nil; ");
}

TEST_F(LevelPlayTest, GoalsGiveTheirHintsOnce) {
  GLevel* level = Start();
  ASSERT_TRUE(level);
  // One payment passes the goal and the expert target within the same tick. Both particles appear,
  // but the expert hint stands alone, with no second hint for the plain goal.
  level->GetLevelStats()->AddMoney(250);
  level->Tick();
  EXPECT_TRUE(level->IsExpertReached());
  EXPECT_TRUE(level->IsGoalReached());
  EXPECT_EQ(CallsWith("hint "), (std::vector<std::string>{"hint expert_reached_hint"}));
  EXPECT_EQ(CallsWith("particle "), (std::vector<std::string>{"particle status_goal_reached_particle",
                                                                "particle status_expert_reached_particle"}));
  EXPECT_TRUE(Called("sound score_gain_guru1"));
  Calls().clear();
  // The money is still above both targets, so a quiet second tick shows that a reached goal is
  // remembered.
  level->Tick();
  EXPECT_TRUE(CallsWith("hint ").empty());
  // An ambient sound plays at the first tick and sets the countdown.
  EXPECT_GT(level->GetAmbientCountdown(), 0);
}

TEST_F(LevelPlayTest, TheTempoSelectsTheMusicEntry) {
  GLevel* level = Start();
  ASSERT_TRUE(level);
  // The entry stops at 5 but the tempo counts on: after the second step at 5, a change of -2 lands
  // on 4. Had the tempo stopped along with the entry, it would be 3.
  const struct {
    int delta;
    int entry;
  } steps[] = {{0, 1}, {-1, 0}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 5}, {-2, 4}};
  for (const auto& s : steps) {
    level->ChangeMusicTempo(s.delta);
    EXPECT_EQ(level->GetMusicEntry(), s.entry) << s.delta << " tempo " << level->GetTempo();
  }
}

// --- Input and the play modes

class LevelInputTest : public LevelPlayTest {};

TEST_F(LevelInputTest, HitTestingPrefersContainersThenFreeObjectsThenContainedOnes) {
  GLevel level;
  TestObject* walker = Personage("walker");
  walker->hit = true;
  walker->depth = 5;
  TestObject* bed = Container("bed");
  TestObject* pot = Simple("pot");
  pot->hit = true;
  pot->depth = 5;
  pot->SetContainerPlace(bed, 0, 0, 0);
  level.RegisterObject(walker);
  level.RegisterObject(bed);
  level.RegisterObject(pot);
  EXPECT_EQ(level.HitTest(1, 1), pot);  // same depth: the contained object
  pot->depth = 4;
  // Between a personage and a contained object the greater depth wins: 5 against 4.
  EXPECT_EQ(level.HitTest(1, 1), walker);
  TestObject* free = Simple("free");
  free->hit = true;
  free->depth = 1;
  level.RegisterObject(free);
  // Depth 1 beats the walker's 5 and the pot's 4, so a free object's kind is weighed before its
  // depth.
  EXPECT_EQ(level.HitTest(1, 1), free);
  bed->hit = true;
  // The container wins over the three other objects that are hit as well.
  EXPECT_EQ(level.HitTest(1, 1), bed);
}

TEST_F(LevelInputTest, TheSaleCornerEdges) {
  GLevel* level = Start();
  ASSERT_TRUE(level);
  // The corner covers x from 0 up to but not including 165 and y from 500 up to but not including
  // 600; the rows stand on either side of these edges.
  const struct {
    float x, y;
    bool in;
  } cases[] = {{164, 599, true}, {165, 599, false}, {0, 600, false}, {0, 500, true}, {0, 499, false}, {-1, 550, false}};
  for (const auto& c : cases) {
    ctrl.mouse = TVec2(c.x, c.y);
    EXPECT_EQ(level->IsMouseInSaleCorner(), c.in) << c.x << "," << c.y;
  }
  level->SetSaleCornerDisabled(true);
  EXPECT_FALSE(level->IsSaleCornerActive());
}

TEST_F(LevelInputTest, ClicksSelectObjectsOrClickTheGround) {
  GLevel* level = Start();
  ASSERT_TRUE(level);
  hub.SetFieldScale(2.0f);
  Thing* machine = Find(*level, "machine_1");
  machine->hit = true;
  // Window points are divided by the field scale and cut to whole numbers: 41 / 2 = 20.5 gives 20,
  // and 21 / 2 = 10.5 gives 10.
  level->OnMouseDown(41, 21);
  EXPECT_TRUE(Called("click machine_1 20,10"));
  machine->hit = false;
  level->OnMouseDown(41, 21);
  EXPECT_TRUE(Called("sound click_empty"));
  machine->hit = true;
  Calls().clear();
  level->OnMouseMove(5, 5);
  // A second move over the same object gives no new enter call.
  level->OnMouseMove(5, 5);
  EXPECT_EQ(CallsWith("enter "), (std::vector<std::string>{"enter machine_1"}));
  level->OnMouseUp(5, 5);
  EXPECT_TRUE(Called("up machine_1"));
  // Once the countdown runs, the release of the button no longer reaches the object.
  level->BeginFinishCountdown();
  Calls().clear();
  level->OnMouseUp(5, 5);
  EXPECT_FALSE(Called("up machine_1"));
  hub.SetFieldScale(1.0f);
}

TEST_F(LevelInputTest, MoveModePicksMovesAndDrops) {
  GLevel* level = Start();
  ASSERT_TRUE(level);
  Thing* machine = Find(*level, "machine_1");
  machine->hit = true;
  machine->movable = true;
  level->SetMoveMode(true, true);
  EXPECT_EQ(level->GetGameMode(), GGameMode::kMoving);
  EXPECT_EQ(level->GetModeCopy(), 9);
  EXPECT_EQ(machine->moveModes, 1);
  EXPECT_TRUE(Called("planner.Highlight on"));
  EXPECT_TRUE(Called("bars blocked"));
  EXPECT_TRUE(Called("orders.TableView hidden"));
  level->SetMoveMode(true, true);  // ignored
  // moveModes goes up on entry and down on exit, so a repeated entry that was not ignored would
  // show as 2 and would not return to 0 at the end.
  EXPECT_EQ(machine->moveModes, 1);

  level->OnMouseDown(10, 20);
  EXPECT_EQ(level->GetPickedObject(), machine);
  EXPECT_TRUE(Called("begin move machine_1 10,20"));
  EXPECT_TRUE(Called("sound movemode_object_pick_up"));
  // With the object at (100, 100), a mouse move of (3, 4) asks for (103, 104).
  machine->SetPosition(TVec2(100, 100));
  level->OnMouseMove(3, 4);
  EXPECT_TRUE(Called("move machine_1 103,104 ok"));
  // Away from the sale corner the held object is highlighted and has no sale preview; over the
  // corner the two are the other way round.
  EXPECT_FALSE(machine->preview);
  EXPECT_TRUE(machine->highlight);
  // Dropped where it may not stand: the unsuccessful-move dialog.
  machine->placeState = 1;
  // The object stops answering the hit test, so the click that drops it cannot pick it up again.
  machine->hit = false;
  level->OnMouseDown(0, 0);
  // A failed drop still lets go of the object. Placing an upgrade differs: there the object stays
  // in hand until it fits.
  EXPECT_EQ(level->GetPickedObject(), nullptr);
  EXPECT_TRUE(Called("end move machine_1"));
  EXPECT_TRUE(Called("sound movemode_drop_object"));
  EXPECT_EQ(Modals(), (std::vector<std::string>{"scripts/unsuccess_move.lua"}));
  // A contained object that cannot move: its container is picked.
  Thing* pot = Find(*level, "bed_1_child_1");
  pot->hit = true;
  level->OnMouseDown(1, 1);
  EXPECT_EQ(level->GetPickedObject(), Find(*level, "bed_1"));
  // Leaving the mode with an object in hand cancels its move, so the bed gets an end call marked
  // cancel.
  level->SetMoveMode(false, true);
  EXPECT_EQ(level->GetGameMode(), GGameMode::kRunning);
  EXPECT_TRUE(Called("end move bed_1 cancel"));
  EXPECT_EQ(machine->moveModes, 0);
  EXPECT_TRUE(Called("planner.ResetCarries"));

  GLevel fresh;
  fresh.SetMoveMode(true, true);  // mode 0: ignored
  EXPECT_EQ(fresh.GetGameMode(), GGameMode::kNotLoaded);
}

TEST_F(LevelInputTest, SaleModeAndTheSaleCornerMakeOffers) {
  GLevel* level = Start();
  ASSERT_TRUE(level);
  level->SetSaleMode(true, true);
  EXPECT_EQ(level->GetGameMode(), GGameMode::kSelling);
  Thing* pot = Find(*level, "bed_1_child_1");
  pot->hit = true;
  level->OnMouseDown(1, 1);
  // The click hits the pot, but the offer is made for the bed that contains it.
  EXPECT_TRUE(Called("upgrades.Offer bed_1"));
  EXPECT_EQ(Lua("gUpgradeType .. ' ' .. gPrice"), "bigger 30");
  EXPECT_EQ(Modals(), (std::vector<std::string>{"scripts/sell_info.lua"}));
  pot->hit = false;
  // A personage is not for sale: it brings up the denial and no offer.
  Find(*level, "walker_1")->hit = true;
  level->OnMouseDown(1, 1);
  EXPECT_EQ(Modals(), (std::vector<std::string>{"scripts/sell_denied.lua"}));
  level->SetSaleMode(false, true);
  EXPECT_EQ(level->GetGameMode(), GGameMode::kRunning);

  // A moved object dropped on the corner is offered with its sale value.
  Find(*level, "walker_1")->hit = false;
  Thing* machine = Find(*level, "machine_1");
  machine->hit = true;
  machine->movable = true;
  level->SetMoveMode(true, true);
  level->OnMouseDown(1, 1);
  // The corner test reads the controller's mouse position and not the point passed to OnMouseMove,
  // so this has to be set for the corner to count.
  ctrl.mouse = TVec2(10, 550);
  level->OnMouseMove(1, 1);
  EXPECT_TRUE(machine->preview);
  EXPECT_FALSE(machine->highlight);
  level->OnMouseDown(1, 1);
  EXPECT_EQ(Lua("gUpgradeType .. ' ' .. gPrice .. ' ' .. gAdditionalMoney"), "bigger 30 11");
  EXPECT_EQ(Modals(), (std::vector<std::string>{"scripts/sell_info.lua"}));
  // Names are Lua text only through the quoting.
  host.script.DoLuaString("gUpgradeType = nil");
  // With the corner disabled the same mouse position is an ordinary drop, and place state 1 makes
  // it fail like one.
  level->SetSaleCornerDisabled(true);
  machine->placeState = 1;
  level->OnMouseDown(1, 1);
  EXPECT_EQ(Modals(), (std::vector<std::string>{"scripts/unsuccess_move.lua"}));
}

TEST_F(LevelInputTest, AnUpgradedObjectIsPlacedOrCancelled) {
  GLevel* level = Start();
  ASSERT_TRUE(level);
  Thing* bed = Find(*level, "bed_1");
  // The first flag enters the placing mode or leaves it; the later call with false and true is the
  // cancel, which reverts the upgrade.
  level->PlaceUpgradedObject(bed, true, false);
  EXPECT_EQ(level->GetGameMode(), GGameMode::kPlacingUpgrade);
  EXPECT_EQ(level->GetModeCopy(), 10);
  EXPECT_EQ(level->GetPickedObject(), bed);
  EXPECT_TRUE(Called("wnd.SetPlayMode 2"));
  bed->placeState = 1;
  level->OnMouseDown(1, 1);
  EXPECT_EQ(Modals(), (std::vector<std::string>{"scripts/unsuccess_move.lua"}));
  // A place that does not fit opens the dialog but keeps the bed in hand, so the player can try
  // elsewhere.
  EXPECT_EQ(level->GetPickedObject(), bed);
  // Place state 2 lets the bed stand. The drop then succeeds, play resumes and the shop opens
  // again.
  bed->placeState = 2;
  level->OnMouseDown(1, 1);
  EXPECT_EQ(Modals(), (std::vector<std::string>{"scripts/shop.lua"}));
  EXPECT_EQ(level->GetGameMode(), GGameMode::kRunning);
  level->PlaceUpgradedObject(bed, true, false);
  level->PlaceUpgradedObject(bed, false, true);
  EXPECT_TRUE(Called("upgrades.Revert"));
  EXPECT_EQ(level->GetPickedObject(), nullptr);
}

TEST_F(LevelInputTest, NewObjectsArePresentedAndPlacedOneByOne) {
  WriteLevels();
  std::unique_ptr<GLevel> first = LoadLevel(1);
  ASSERT_TRUE(first);
  // The win saves the block that the second level is loaded from, so the first level must be
  // finished before the second is loaded.
  first->FinishLevel(2);
  first.reset();
  std::unique_ptr<GLevel> level = LoadLevel(2);
  ASSERT_TRUE(level);
  level->StartLevel();
  // The list holds the two machines to be placed. The seed sac that is presented after them is not
  // part of it, as the count of 1 after the first drop shows.
  ASSERT_EQ(level->GetNewObjects().size(), 2u);
  EXPECT_TRUE(level->ShowPendingNewObjectInfo(false));
  EXPECT_EQ(Lua("gNewObjBaseType"), "machine");
  EXPECT_EQ(Lua("gNewFirstShow"), "true");
  EXPECT_EQ(Modals(), (std::vector<std::string>{"scripts/newobj_info.lua"}));
  EXPECT_EQ(hub.GetNewObjectCount("machine"), 2);
  // The call closes the presentation and puts the machine in the player's hand, which is why the
  // mode and the picked object are checked next.
  EXPECT_EQ(level->NextNewObject(), 0);
  EXPECT_EQ(level->GetGameMode(), GGameMode::kPlacingNew);
  GGameObject* placing = level->GetPickedObject();
  ASSERT_NE(placing, nullptr);
  level->OnMouseDown(1, 1);  // dropped: the next one is presented
  EXPECT_EQ(level->GetNewObjects().size(), 1u);
  EXPECT_EQ(Modals(), (std::vector<std::string>{"scripts/newobj_info.lua"}));
  EXPECT_EQ(level->NextNewObject(), 0);
  level->OnMouseDown(1, 1);  // the seed sac remains
  EXPECT_EQ(level->GetGameMode(), GGameMode::kRunning);
  EXPECT_EQ(Lua("gNewObjBaseType"), "tulip");
  // The seed sac is not placed by hand, so the answer is 2 and the mode stays running. After it
  // nothing is pending: no further dialog is shown, and the next call gives 0.
  EXPECT_EQ(level->NextNewObject(), 2);
  EXPECT_FALSE(level->ShowPendingNewObjectInfo(true));
  EXPECT_EQ(level->NextNewObject(), 0);
}

}  // namespace
}  // namespace leveltest
