/*
 * Drives the GLogicalMediator singleton through its C++ calls and the CPP_ functions it gives to
 * scripts, with test doubles for the level's parts and the hub's managers. The doubles, the sound
 * sink and the small hosts append text lines to one shared list, Calls(), so a test can check what
 * was called and in which order. HubTest installs the doubles and a load hook that replaces the
 * real reading of a level. Fixtures derived from it add a loopback HTTP server, a logged plug-in
 * stub or a main loop fed with key events. The hub and the object factory are shared by the tests,
 * so TearDown has to empty them and remove the handlers.
 */
#include "src/game/mediator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/assets/assetmanager.h"
#include "core/base/settings.h"
#include "core/files/file_test_fixture.h"
#include "core/script/luadata.h"
#include "harness/test_env.h"
#include "platform/platform.h"
#include "src/game/application.h"
#include "src/game/audioevents.h"
#include "src/game/cheats.h"
#include "src/game/devtools.h"
#include "src/game/gamecore_test_util.h"
#include "src/game/gamedata.h"
#include "src/game/gamemain.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/game/loopback_http_fixture.h"
#include "src/game/objectfactory.h"
#include "src/game/objecttimer.h"
#include "src/game/profile.h"
#include "src/game/scriptcall.h"
#include "src/game/statistic.h"

using namespace gametest;
using gametest::LoopbackHttp;

namespace {

// Base fixture. The hub or the level owns the doubles handed over in unique_ptr; the raw pointers
// kept here only look at them and must not be deleted.
class HubTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    AssignTypeIds();
    // Names reported as fatal are collected instead of handled, so a test can compare the whole
    // list.
    SetFatalScriptHandler([this](const str& name) { fatal.push_back(name.ToStdString()); });
    // The value is printed by std::to_string with six decimals, so 2 is logged as "2.000000". The
    // bool argument is not logged.
    SetAudioEventSink([](const str& name, bool, float value) {
      Call("sound " + name.ToStdString() + " " + std::to_string(value));
    });
    // DoModal only queues the dialog's file name in the Lua table modal. The two bar callbacks
    // must exist, because loading a level reports a missing one as fatal.
    host.script.DoLuaString(
        "modal = {} function DoModal(f) table.insert(modal, f) end"
        " function CPP_OnOrdersBarInitComplete() end function CPP_OnProductsBarInitComplete() end");
    // Written before the index is built, so that the index can list it.
    Put("assets/scripts/levels/game_datas.lua", "life_cycle_types = { seed = 1 }");
    BuildAssetIndex("assets", "");
    // Runs on every level load and gives the new level its own doubles. The raw pointers are
    // overwritten each time, so they refer to the level loaded last.
    GLevel::SetLoadHook([this](GLevel& level, const str&, int, bool) {
      visual = new TestLevelVisual();
      level.SetLevelVisual(std::unique_ptr<GLevelVisual>(visual));
      orders = new TestOrders();
      level.SetOrdersManager(std::unique_ptr<GOrdersManagerBase>(orders));
      stats = new TestStats();
      level.SetStats(std::unique_ptr<GLevelStatsBase>(stats));
      return true;
    });
    // No pointers are kept to these five: what reaches them is seen through Calls().
    hub.SetActionPlanner(std::make_unique<TestPlanner>());
    hub.SetSceneManager(std::make_unique<TestSceneManager>());
    hub.SetNavigationGrid(std::make_unique<TestGrid>());
    hub.SetUpgradesManager(std::make_unique<TestUpgrades>());
    hub.SetGallery(std::make_unique<TestGallery>());
    tutorial = new TestTutorial();
    hub.SetTutorialProcessor(std::unique_ptr<GTutorialProcessorBase>(tutorial));
    // Passed as a plain pointer, since nonModal is a member of the fixture and ownership stays
    // here.
    hub.SetNonModalWindowManager(&nonModal);
    // Drops the calls made while setting up, so a test starts with an empty list.
    Calls().clear();
  }
  // Objects go first, while the hub and the handlers are still in place. The fatal handler and the
  // load hook capture this, so they must be removed before the fixture is destroyed.
  void TearDown() override {
    GObjectFactory::Instance().Clear(true, true);
    hub.ClearWindows();
    SetFatalScriptHandler(nullptr);
    SetAudioEventSink(nullptr);
    GLevel::SetLoadHook(nullptr);
    FileLayerTest::TearDown();
  }
  // Sets the level window first, then loads through the factory's game data as the game does. The
  // calls made by loading are cleared, so tests that check the loading order itself call
  // data->LoadLevel directly.
  GLevel* LoadLevel(int n) {
    hub.SetGameWnd(&wnd);
    GGameData* data = GObjectFactory::Instance().GetGameData();
    data->LoadLevel(n);
    Calls().clear();
    return data->GetLevel();
  }
  // Reading also empties the queue. The queued files come back as one comma-joined string: two
  // dialogs give one element "a,b", and no dialog gives an empty vector.
  std::vector<std::string> Modals() {
    std::vector<std::string> out;
    host.script.DoLuaString("modalText = table.concat(modal, ',') modal = {}");
    std::string text = host.script.GetGlobalString("modalText").ToStdString();
    if (!text.empty()) out.push_back(text);
    return out;
  }

  std::vector<std::string> fatal;
  TAssetManager manager;
  TestHost host;
  // A reference to the singleton, so state a test leaves in the hub would reach the next test
  // unless TearDown clears it.
  GLogicalMediator& hub = GLogicalMediator::Instance();
  TestTutorial* tutorial = nullptr;
  TestNonModal nonModal;
  TestGameWnd wnd;
  // These three stay null until the load hook has run for the first time.
  TestLevelVisual* visual = nullptr;
  TestOrders* orders = nullptr;
  TestStats* stats = nullptr;
};

TEST_F(HubTest, ReportsBecomeTutorialActions) {
  TestObject* bed = Simple("bed");
  // The bed is never registered with a level, so nothing else would delete it.
  std::unique_ptr<TestObject> owned(bed);
  // A row pairs one report with the actions the tutorial must receive, in order. A "-" stands
  // where an action has no object, while the life cycle row names the bed. Order kind 1 gives the
  // drive actions; 2 and 0 both give the phone actions, and the specific action comes before the
  // general one.
  struct Case {
    std::function<void()> report;
    std::vector<std::string> actions;
  } cases[] = {
      {[&] { hub.OnControlPressed("shop"); }, {"- pressed_shop"}},
      {[&] { hub.OnOrderAccepted(1); }, {"- accept_drive_order", "- accept_order"}},
      {[&] { hub.OnOrderAccepted(2); }, {"- accept_phone_order", "- accept_order"}},
      {[&] { hub.OnOrderSold(1); }, {"- sell_drive_order", "- sell_order"}},
      {[&] { hub.OnOrderSold(0); }, {"- sell_phone_order", "- sell_order"}},
      {[&] { hub.OnHeartLost(); }, {"- heart_lost"}},
      {[&] { hub.OnDriveUpClientBegin(); }, {"- driveup_client_begin"}},
      {[&] { hub.OnDriveUpClientEnd(); }, {"- driveup_client_end"}},
      {[&] { hub.OnPhoneClientBegin(); }, {"- phone_client_begin"}},
      {[&] { hub.OnLifeCycleAction(bed, "ripe"); }, {"bed lifecycle_ripe"}},
      {[&] { hub.OnGameModeAction("move"); }, {"- gamemode_move"}},
      {[&] { hub.OnZoomAction(true); }, {"- set_zoom_on", "- toggle_zoom"}},
      {[&] { hub.OnZoomAction(false); }, {"- set_zoom_off", "- toggle_zoom"}},
      {[&] { hub.OnScrollLimit(); }, {"- scroll_limit"}},
      {[&] { host.script.DoLuaString("CPP_OnTutorialAction('shop_opened')"); }, {"- shop_opened"}},
  };
  for (const Case& c : cases) {
    Calls().clear();
    c.report();
    std::vector<std::string> expected;
    for (const std::string& a : c.actions) expected.push_back("tutorial.Action " + a);
    EXPECT_EQ(Calls(), expected) << c.actions.front();
  }
  // Without a processor, reports are dropped and a tutorial click is answered with false, so the
  // hub must check for null before it forwards.
  hub.SetTutorialProcessor(nullptr);
  Calls().clear();
  hub.OnHeartLost();
  EXPECT_FALSE(hub.OnTutorialClick(bed));
  EXPECT_TRUE(Calls().empty());
}

TEST_F(HubTest, ScriptFunctionsForSoundsMusicLinksAndScale) {
  host.script.DoLuaString(
      "CPP_OnVESKSoundEvent('click_ok', 2) CPP_VESKMusicTrack('Theme') CPP_OpenURLInBrowser('https://x.example/')"
      " scale = CPP_GetScaleInfo() CPP_SetRefuseClickBlock(true) CPP_SetPopupHelpEnabled(4, false)"
      " CPP_SetTutorialBlockControlList({'shop', 'map', 3}) CPP_SetTutorialNotBlockControlList({'ok'})");
  // Starting the track 'Theme' is expected to log only the "Stop Music" event here, between the
  // click sound and the link, in the order of the script's calls.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"sound click_ok 2.000000", "sound Stop Music 0.000000",
                                               "url https://x.example/"}));
  EXPECT_EQ(host.script.GetGlobalNumber("scale"), 1.0);
  EXPECT_TRUE(hub.GetRefuseClickBlock());
  // Help is switched per number: turning 4 off leaves 5 at its default, which is on.
  EXPECT_FALSE(hub.IsPopupHelpEnabled(4));
  EXPECT_TRUE(hub.IsPopupHelpEnabled(5));
  // The list passed in was {'shop', 'map', 3}: the number is skipped and only the strings are
  // kept.
  EXPECT_EQ(hub.GetBlockedControls(), (std::set<str>{"map", "shop"}));
  EXPECT_EQ(hub.GetNotBlockedControls(), (std::set<str>{"ok"}));
}

// A hub made before the main script binds its functions when the game main asks.
TEST_F(HubTest, ScriptFunctionsAreBoundAgainOnRequest) {
  // Setting the globals to nil imitates a script state in which the hub has not bound anything
  // yet.
  host.script.DoLuaString("CPP_ShowBunchWnd = nil CPP_OnVESKSoundEvent = nil");
  hub.BindScriptFunctions();
  host.script.DoLuaString("kinds = type(CPP_ShowBunchWnd) .. ' ' .. type(CPP_OnVESKSoundEvent)");
  EXPECT_EQ(host.script.GetGlobalString("kinds"), "function function");
}

TEST_F(HubTest, TextsAreLookedUpOnce) {
  host.strings["decimal_separator"] = ",";
  host.strings["currency_number"] = "$%s";
  EXPECT_EQ(hub.GetDecimalSeparator(), ",");
  // The source text changes after the first read, yet the hub must still answer ",": the first
  // lookup is kept, which the lookup count of 1 confirms.
  host.strings["decimal_separator"] = ".";
  EXPECT_EQ(hub.GetDecimalSeparator(), ",");
  EXPECT_EQ(host.lookups["decimal_separator"], 1);
  EXPECT_EQ(hub.FormatMoney(true), "$%s");
  // No currency_string was supplied, so the result is empty. The empty answer is cached too: two
  // calls make one lookup, so an empty text must not be taken to mean "not looked up yet".
  EXPECT_EQ(hub.FormatMoney(false), "");
  hub.FormatMoney(false);
  EXPECT_EQ(host.lookups["currency_string"], 1);
  // Only the first %s is filled; the later %d and %s stay as they are. This is plain text
  // replacement and not printf formatting, and a template without a place comes back unchanged.
  EXPECT_EQ(FillMoneyTemplate("$%s %d %s", "12"), "$12 %d %s");
  EXPECT_EQ(FillMoneyTemplate("no place", "12"), "no place");
}

TEST_F(HubTest, AlertTintFollowsTheFraction) {
  LoadLevel(2);
  ASSERT_NE(visual, nullptr);
  // With no tint active, zero and negative fractions must not touch the visual at all, hence no
  // change is counted.
  hub.SetAlertTint(0);
  hub.SetAlertTint(-1);
  EXPECT_EQ(visual->changes, 0);
  // The fraction is capped at 1, so 2 is stored as 1 and gives the full tint. Below that, each
  // channel moves in proportion from 1 towards its full value: at 0.5 the first is 1 - 0.5 * 0.05
  // = 0.975 and the second 1 - 0.5 * 0.3 = 0.85. The fourth stays at 1.
  struct {
    float fraction;
    float expected[4];
    float stored;
  } cases[] = {{2, {0.95f, 0.7f, 0.9f, 1.0f}, 1}, {0.5f, {0.975f, 0.85f, 0.95f, 1.0f}, 0.5f}};
  for (auto& c : cases) {
    hub.SetAlertTint(c.fraction);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(visual->multipliers[i], c.expected[i]) << c.fraction << " " << i;
    EXPECT_FLOAT_EQ(hub.GetAlertFraction(), c.stored);
  }
  EXPECT_EQ(visual->changes, 2);
}

// Builds an order with fixed numbers, so that only the texts and the client vary. The two numbers
// of a product are printed as val and remain. 60.5 has an exact binary form, so it prints without
// rounding digits.
GOrderInfo MakeOrder(bool client, const char* caption, const char* product, const char* clientName) {
  GOrderInfo order;
  order.caption = caption;
  order.id = 7;
  order.products = {{product, 3, 1}, {"tulip", 2, 0}};
  order.timeLimit = 60.5f;
  order.currentTime = 12;
  order.state = 2;
  order.canSell = 1;
  order.full = true;
  order.money = 150;
  order.kind = client ? 1 : 2;
  order.hasClient = client;
  order.clientTypeName = "granny";
  order.clientName = clientName;
  return order;
}

TEST_F(HubTest, OrdersBecomeLuaTextWithEveryTextQuoted) {
  // Without a client, is_drive_up is 0 and the client entry is left out. The commas before closing
  // braces are legal in a Lua table.
  EXPECT_EQ(hub.OrderToLuaText(MakeOrder(false, "Roses", "rose", "")),
            "{ caption=\"Roses\", order_id=7, products={{name=\"rose\",val=3,remain=1},{name=\"tulip\",val=2,remain=0},}, "
            "time=60.5, curtime=12, state=2, cansell=1, is_full=1, money=150, is_drive_up=0, }");
  std::string withClient = hub.OrderToLuaText(MakeOrder(true, "Roses", "rose", "Ann")).ToStdString();
  // Only the end is compared, since the part before it follows the same form as the order without
  // a client.
  std::string tail = "is_full=1, money=150, is_drive_up=1, client={type_name=\"granny\",name=\"Ann\"}, }";
  ASSERT_GT(withClient.size(), tail.size());
  EXPECT_EQ(withClient.substr(withClient.size() - tail.size()), tail);
  // A bouquet order says so before its client.
  GOrderInfo bouquet = MakeOrder(true, "Roses", "rose", "Ann");
  bouquet.bouquet = true;
  std::string bouquetText = hub.OrderToLuaText(bouquet).ToStdString();
  EXPECT_NE(bouquetText.find("is_drive_up=1, bouquet=1, client={"), std::string::npos) << bouquetText;
  // Quotes, brackets and line breaks in the names read back as the same texts.
  const char* caption = "it's \"big\"]] }, x=1 --";
  const char* product = "ro'se]=]\n";
  const char* clientName = "O'Neil\\\"}";
  str text = "order = " + hub.OrderToLuaText(MakeOrder(true, caption, product, clientName));
  lua_State* L = host.script.GetState();
  str error;
  // The table that was read is left on the Lua stack, and lua_setglobal pops it into the global
  // named read, where the script below can reach it.
  ASSERT_TRUE(LuaReadData(L, text.CStr(), static_cast<size_t>(text.Length()), "order", &error)) << error.CStr();
  lua_setglobal(L, "read");
  host.script.DoLuaString(
      "o = read.order caption = o.caption product = o.products[1].name client = o.client.name"
      " lines = table.getn(o.products) drive = o.is_drive_up x = o.x");
  EXPECT_EQ(host.script.GetGlobalString("caption"), caption);
  EXPECT_EQ(host.script.GetGlobalString("product"), product);
  EXPECT_EQ(host.script.GetGlobalString("client"), clientName);
  EXPECT_EQ(host.script.GetGlobalNumber("lines"), 2);
  EXPECT_EQ(host.script.GetGlobalNumber("drive"), 1);
  // A missing global reads as an empty string, so this shows that x=1 stayed inside the caption.
  EXPECT_EQ(host.script.GetGlobalString("x"), "");
}

TEST_F(HubTest, TheBouquetWindowGetsTheOrderThroughTheQueue) {
  hub.ShowBunchWnd(7);  // no level
  LoadLevel(1);
  orders->orders[7] = MakeOrder(false, "Roses", "rose", "");
  // Only order 7 exists. An unknown id pushes nothing, like the call made before there was a
  // level.
  hub.ShowBunchWnd(8);
  EXPECT_TRUE(nonModal.pushed.empty());
  // The script's number is cut to a whole one, so 7.9 opens order 7.
  host.script.DoLuaString("CPP_ShowBunchWnd(7.9)");
  ASSERT_EQ(nonModal.pushed.size(), 1u);
  // What is queued is a piece of Lua: it sets the order's data and the flag before it opens the
  // dialog, because the dialog's script can only read what was set earlier.
  EXPECT_EQ(nonModal.pushed[0], "gBunchFlowersData = " + hub.OrderToLuaText(orders->orders[7]).ToStdString() +
                                    ";gFromGame=1; DoModal('scripts/bunch.lua');");
}

TEST_F(HubTest, NewObjectsInGameReadAndWriteThePlayersTable) {
  host.script.DoLuaString("gGlobalPlayerInfo = {}");
  hub.LoadNewObjectsInGame();
  EXPECT_TRUE(hub.GetNewObjectsInGame().empty());
  // Four kinds of row: a number, a numeric string that converts to 6, a plain string that is
  // skipped because it is no table, and a row without a count that reads as 0.
  host.script.DoLuaString(
      "gGlobalPlayerInfo.new_objects_in_game = { {'cow', 4}, {'churn', '6'}, 'junk', {'odd'} }");
  hub.LoadNewObjectsInGame();
  EXPECT_EQ(hub.GetNewObjectsInGame(), (std::map<str, int>{{"churn", 6}, {"cow", 4}, {"odd", 0}}));

  // The name holds quotes and a long-bracket end, so it survives the trip through the script table
  // only if it is escaped when written.
  hub.SetNewObjectCount("it's ]] \"odd\"", 9);
  hub.SaveNewObjectsInGame();
  // Set after saving, so the next load must lose it: loading replaces the hub's map and does not
  // merge into it.
  hub.SetNewObjectCount("later", 1);
  hub.LoadNewObjectsInGame();
  EXPECT_EQ(hub.GetNewObjectCount("it's ]] \"odd\""), 9);
  EXPECT_EQ(hub.GetNewObjectCount("cow"), 4);
  EXPECT_EQ(hub.GetNewObjectCount("later"), 0);

  // An empty table must clear the map on loading; otherwise the save would write the old rows back
  // and n would not be 0.
  host.script.DoLuaString("gGlobalPlayerInfo.new_objects_in_game = {}");
  hub.LoadNewObjectsInGame();
  hub.SaveNewObjectsInGame();
  host.script.DoLuaString("n = table.getn(gGlobalPlayerInfo.new_objects_in_game)");
  EXPECT_EQ(host.script.GetGlobalNumber("n"), 0);
}

TEST_F(HubTest, ResultsOpenTheirDialogs) {
  // Result 1 needs no level, so the try-again dialog opens even before one is loaded. Results 2
  // and 3 both open the statistics dialog.
  hub.ShowLevelResult(1);
  EXPECT_EQ(Modals(), (std::vector<std::string>{"scripts/level_try_again.lua"}));
  GLevel* level = LoadLevel(1);
  ASSERT_NE(level, nullptr);
  // The statistics hand over Lua text, which the hub runs; gResult is read back below to prove it.
  stats->result = "gResult = 'won';";
  for (int result : {2, 3}) {
    hub.ShowLevelResult(result);
    EXPECT_EQ(Modals(), (std::vector<std::string>{"scripts/level_stats.lua"}));
  }
  EXPECT_EQ(host.script.GetGlobalString("gResult"), "won");
  tutorial->shown = true;
  // Here the gallery is committed, and the tutorial is closed because it is marked as shown. The
  // later call with result 1 and no tutorial shown logs the sound alone.
  hub.OnLevelEnd(2);
  // The level is finished with the result first.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"gallery.Commit", "sound level_complete 0.000000", "tutorial.Close force"}));
  EXPECT_EQ(level->GetGameMode(), GGameMode::kFinished);
  Calls().clear();
  tutorial->shown = false;
  hub.OnLevelEnd(1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"sound level_incomplete 0.000000"}));
  // The queue was last emptied in the loop above, so it now holds the dialogs of both OnLevelEnd
  // calls, joined by a comma.
  EXPECT_EQ(Modals(), (std::vector<std::string>{"scripts/level_stats.lua,scripts/level_try_again.lua"}));
}

TEST_F(HubTest, LoadedUnloadedAndRestartedInOrder) {
  hub.SetGameWnd(&wnd);
  GGameData* data = GObjectFactory::Instance().GetGameData();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"grid.Init"}));
  Calls().clear();
  // Loaded directly and not through the fixture's LoadLevel, which would clear the very calls
  // being checked. The level number is padded to two digits in the tutorial's file name.
  data->LoadLevel(5);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"tutorial.LoadFile scripts/levels/tutorial_05.lua",
                                               "gallery.Discard", "planner.ResetKeepStock", "scenes.Reset",
                                               "orders.PlacePhone", "wnd.ResetForLevelStart",
                                               "wnd.StopFlyingScores"}));
  Calls().clear();
  // A restart takes the old level apart, reads the scenes and upgrades again and only then asks
  // the window to load level 5. The window double merely records that request, so no level exists
  // afterwards and a second restart returns false.
  EXPECT_TRUE(hub.RestartLevel());
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "wnd.SetPlayMode 0", "planner.ResetAll", "scenes.Reset", "grid.Clear",
                         "wnd.StopFlyingScores", "tutorial.Unload scripts/levels/tutorial_05.lua", "tutorial.Reset",
                         "gallery.Discard", "orders.ReleaseViews", "upgrades.ClearDefinitions",
                         "scenes.LoadScenes scripts/levels/scenes.lua", "upgrades.LoadUpgrades scripts/levels",
                         "wnd.LoadLevel 5"}));
  EXPECT_EQ(hub.GetLevel(), nullptr);
  EXPECT_FALSE(hub.RestartLevel());

  data->LoadLevel(6);
  hub.OnPlayStarted();
  Calls().clear();
  // Plain unloading shares the teardown steps with a restart, but leaves the play mode, the
  // upgrade definitions and the scenes alone.
  data->UnloadLevel();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"planner.ResetAll", "scenes.Reset", "grid.Clear",
                                               "wnd.StopFlyingScores", "tutorial.Unload scripts/levels/tutorial_06.lua",
                                               "tutorial.Reset", "gallery.Discard", "orders.ReleaseViews"}));
}

TEST_F(HubTest, AMissingBarCallbackIsFatal) {
  // The orders bar callback is still defined by the fixture, so exactly one name must be reported.
  host.script.DoLuaString("CPP_OnProductsBarInitComplete = nil");
  LoadLevel(1);
  EXPECT_EQ(fatal, (std::vector<std::string>{"CPP_OnProductsBarInitComplete"}));
}

TEST_F(HubTest, DetachedObjectsLeaveTheLevelWithoutBeingDeleted) {
  GLevel* level = LoadLevel(1);
  TestObject* machine = Simple("machine");
  TestObject* bed = Container("bed");
  level->RegisterObject(machine);
  level->RegisterObject(bed);
  // Counted after both objects exist, so that an unchanged number proves that detaching deleted
  // neither.
  int live = TestObject::Live();
  hub.DetachObject(machine);
  hub.DetachObject(bed);
  EXPECT_EQ(TestObject::Live(), live);
  GGameObject* found = nullptr;
  EXPECT_FALSE(level->FindAnyObject("machine", &found));
  EXPECT_FALSE(level->FindAnyObject("bed", &found));
  // The object leaves the grid first, and then the planner cancels its work.
  EXPECT_EQ(Calls()[0], "grid.Remove machine");
  EXPECT_EQ(Calls()[1], "planner.Cancel machine");
  // Detaching gives ownership back to the caller, so the test has to delete both.
  delete machine;
  delete bed;
}

TEST_F(HubTest, WindowTasksNeedTheLevelScreen) {
  auto* task = new GGameObjectTimer();
  // A refused task still belongs to the caller, which is why the same task can be offered again
  // below.
  EXPECT_FALSE(hub.AddWindowTask(task));
  // Setting the control is what opens the level screen for the hub, even when the pointer is null.
  // From then on tasks are accepted and go to the host's list, until ClearWindows ends it.
  hub.SetGameCtrl(nullptr);
  EXPECT_TRUE(hub.AddWindowTask(task));
  EXPECT_EQ(host.tasks.Count(), 1);
  EXPECT_FALSE(hub.AddWindowTask(nullptr));
  hub.ClearWindows();
  auto* other = new GGameObjectTimer();
  EXPECT_FALSE(hub.AddWindowTask(other));
  // This one was refused, so the test still owns it.
  delete other;
}

// --- the usage tracker's calls -------------------------------------------------------------------

// The scripts of a tracked game: the counters log their calls, the profile has a score.
const char kTrackedScripts[] =
    "calls = '' gGlobalPlayerInfo = {} function SetUserVariable() end"
    " function GetTotalScore() return 500 end function getReachedTrophies() end"
    " function LevelStatistic(level, kind, op, value)"
    "   calls = calls .. level .. ',' .. kind .. ',' .. op .. ',' .. value .. ';' return 0 end";

// Adds a local HTTP server as the tracker's address and scripts that log the counter calls. The
// server is a member, so it exists before SetUp asks for its address.
class HubTrackerTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    host.script.DoLuaString(kTrackedScripts);
    SetSetting("trackerurl", server.Base().c_str());
  }
  // Returns the logged counter calls and empties the log, so the next check sees only newer ones.
  // An entry has the form "level,kind,op,value;".
  std::string Counters() {
    std::string calls = host.script.GetGlobalString("calls").ToStdString();
    host.script.DoLuaString("calls = ''");
    return calls;
  }
  // The query of the n-th request line.
  std::string Query(size_t n) {
    std::vector<std::string> lines = server.WaitFor(n + 1);
    if (lines.size() <= n) return "";
    std::string line = lines[n];
    size_t q = line.find('?');
    return q == std::string::npos ? line : line.substr(q + 1, line.rfind(' ') - q - 1);
  }
  LoopbackHttp server;
};

TEST_F(HubTrackerTest, LevelsStartedByTheFactoryAndEndedByTheHubAreReported) {
  // Only the value 1 switches reporting on; another test shows that 2 does not.
  host.script.DoLuaString("gSendTrackerReport = 1");
  LoadLevel(3);
  EXPECT_TRUE(GStatistic::Instance().IsLevelRunning());
  EXPECT_EQ(Counters(), "3,4,0,1;3,1,1,1;");
  hub.OnLevelEnd(2);
  std::string query = Query(0);
  // rfind with position 0 can match only at the start, so this checks a prefix.
  EXPECT_EQ(query.rfind("cmd=endlevel&", 0), 0u) << query;
  EXPECT_NE(query.find("&level=3&"), std::string::npos) << query;
  // Both scores are the 500 that the script's GetTotalScore returns. The end cause is 1 for a
  // level ended with result 2.
  EXPECT_NE(query.find("&bscore=500&escore=500&blives=0&elives=0&endcause=1&"), std::string::npos) << query;
  EXPECT_FALSE(GStatistic::Instance().IsLevelRunning());
  EXPECT_EQ(Counters().rfind("3,3,1,1;", 0), 0u);  // a finished level
  // The level is over: unloading it reports nothing more.
  GObjectFactory::Instance().GetGameData()->UnloadLevel();
  EXPECT_EQ(Counters(), "");

  // A level left while it runs ends with cause 2.
  LoadLevel(4);
  GObjectFactory::Instance().GetGameData()->UnloadLevel();
  query = Query(1);
  EXPECT_NE(query.find("&level=4&"), std::string::npos) << query;
  EXPECT_NE(query.find("&endcause=2&"), std::string::npos) << query;

  // A low score ends with cause 0, with the statistics' values.
  GLevel* level = LoadLevel(5);
  // Replaces the double with the real statistics. The raw pointer is taken before the move, and
  // the fixture's stats no longer refers to this level's statistics from here on.
  auto owned = std::make_unique<GLevelStats>(level);
  GLevelStats* levelStats = owned.get();
  level->SetStats(std::move(owned));
  // The values differ from one another, so a swapped field would show: the time values 6 and 5
  // become misc6 and misc1, the combo counts 3 and 4 misc10 and misc5, the seven order results
  // misc7, and the 9 misc3.
  levelStats->SetTimeStats(6, 5);
  for (int i = 0; i < 3; ++i) levelStats->CountCombo(0);
  for (int i = 0; i < 4; ++i) levelStats->CountCombo(1);
  for (int i = 0; i < 7; ++i) levelStats->CountOrderResult(1, false, 0);
  levelStats->CountOrderResult(2, true, 9);
  // 1250 is reported as misc8=12, a hundredth with the fraction dropped.
  orders->average = 1250;
  hub.OnLevelEnd(1);
  query = Query(2);
  EXPECT_NE(query.find("&level=5&"), std::string::npos) << query;
  EXPECT_NE(query.find("&endcause=0&"), std::string::npos) << query;
  EXPECT_NE(query.find("&misc1=5&misc2=0&misc3=9&misc4=0&misc5=4&misc6=6&misc7=7&misc8=12&misc9=0&misc10=3"),
            std::string::npos)
      << query;
  // Three levels ended, so there are three requests: neither starting a level nor unloading a
  // finished one sends any.
  EXPECT_EQ(server.Count(), 3u);
  EXPECT_EQ(fatal, std::vector<std::string>());
}

// The game's tracker reads the player's id from the profile when the scripts start a game.
TEST_F(HubTrackerTest, TheScriptsStartAGameWithThePlayersId) {
  host.script.DoLuaString("gSendTrackerReport = 1");
  GPlayerProfile::Instance().SetUserInt("uniq_id", 4242);
  // Makes sure the tracker exists before the script calls its functions.
  GStatistic::Instance();
  host.script.DoLuaString("CPP_StatisticOnGameSessionStart() CPP_StatisticOnGameStart()");
  std::string query = Query(0);
  EXPECT_EQ(query.rfind("cmd=startgame&id=4242&session=", 0), 0u) << query;
  EXPECT_NE(query.find("&name=MeadowEmpress&var=main&ver=1.0.0.22&api=1"), std::string::npos) << query;
}

TEST_F(HubTrackerTest, NothingIsSentOrCountedWhenTheScriptsDoNotEnableIt) {
  // Level starts and ends are still followed, as IsLevelRunning shows; only sending and counting
  // depend on the switch.
  host.script.DoLuaString("gSendTrackerReport = 2");
  LoadLevel(3);
  EXPECT_TRUE(GStatistic::Instance().IsLevelRunning());
  hub.OnLevelEnd(2);
  LoadLevel(4);
  GObjectFactory::Instance().GetGameData()->UnloadLevel();
  EXPECT_FALSE(GStatistic::Instance().IsLevelRunning());
  // Nothing signals that a request will not come, so the test allows time for one to arrive before
  // it checks for zero.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(server.Count(), 0u);
  EXPECT_EQ(Counters(), "");
  EXPECT_EQ(GStatistic::Instance().LastRequest(), "");
}

// --- debug level editing -------------------------------------------------------------------------

class HubEditingTest : public HubTest {
 protected:
  // Turns the developer tools on and points the plug-in loader at a stub library, which writes its
  // calls to the file named in the environment. The variable must be set before the library is
  // used.
  void SetUp() override {
    HubTest::SetUp();
    SetSetting("devtools", "1");
    log = tbtest::MakeTempDir("hubedit") + "/calls.txt";
    setenv("RAVLET_STUB_LOG", log.c_str(), 1);
    platform::SetLibraryFolderForTesting(TB_RAVLET_STUB_DIR);
    host.strings["windowtitle"] = "Tansy Brook";
  }
  // The environment variable, library folder and setting outlive the fixture, so they are put back
  // before the base tears down.
  void TearDown() override {
    unsetenv("RAVLET_STUB_LOG");
    platform::SetLibraryFolderForTesting("");
    SetSetting("devtools", "0");
    HubTest::TearDown();
  }
  // The absolute path that the plug-in is given. The number is not padded here, unlike in the
  // tutorial's file names.
  std::string Level(int n) {
    return CurrentDirectory().ToStdString() + "/assets/scripts/levels/level_" + std::to_string(n) + ".lua";
  }
  std::string log;
};

TEST_F(HubEditingTest, PositionEditsOpenInPlayAndWriteOrCancel) {
  EXPECT_EQ(hub.BeginPositionEditing(), 0);  // no level
  GLevel* level = LoadLevel(3);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(hub.BeginPositionEditing(), 0);  // not in play
  // A level that was just loaded does not count as in play, but one whose time is up does, so
  // editing may now begin.
  level->SetGameMode(GGameMode::kTimeUp);
  EXPECT_EQ(hub.BeginPositionEditing(), 1);
  EXPECT_TRUE(hub.IsPositionEditing());
  EXPECT_TRUE(GRavletPlugin::Instance().IsOpen());
  hub.WriteObjectPosition("pot_1", 120, -4);
  // True means that the changes are written, which the stub logs as finish before release.
  hub.EndPositionEditing(true);
  EXPECT_FALSE(GRavletPlugin::Instance().IsOpen());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"title You may set position of object by means of mouse now",
                                               "title Tansy Brook"}));
  // Unloading ends an open edit without writing.
  ASSERT_EQ(hub.BeginPositionEditing(), 1);
  GObjectFactory::Instance().GetGameData()->UnloadLevel();
  EXPECT_FALSE(hub.IsPositionEditing());
  EXPECT_FALSE(GRavletPlugin::Instance().IsOpen());
  // The first edit has write and finish lines; the second, cut off by unloading, goes from open
  // straight to release.
  EXPECT_EQ(tbtest::ReadFile(log), "create\nopen " + Level(3) + " LevelData LevelData.objects_data\n"
                                   "write pot_1 120 -4\nfinish " + Level(3) + "\nrelease\n"
                                   "create\nopen " + Level(3) + " LevelData LevelData.objects_data\nrelease\n");
}

// Registers itself as the application's host for as long as it lives. The test switches fullScreen
// directly to choose the window mode.
class WindowedAppHost : public GAppHost {
 public:
  WindowedAppHost() { SetAppHost(this); }
  ~WindowedAppHost() override { SetAppHost(nullptr); }
  bool SetFullScreen(bool full) override {
    fullScreen = full;
    return true;
  }
  bool IsFullScreen() override { return fullScreen; }
  void SetDisplay(int, int, bool) override {}
  void SetGroupVolume(int, float) override {}
  TWindowManager* GetWindowManager() override { return nullptr; }
  void Quit(int) override {}
  bool fullScreen = false;
};

TEST_F(HubEditingTest, TheEditorRunsOnTheLevelInAWindowBehindTheStopDialog) {
  std::string folder = tbtest::MakeTempDir("hubeditor");
  GProcessLauncher::SetProgramFolderForTesting(folder);
  // The editor is replaced by a shell script that writes its arguments, each in brackets, to a
  // file beside itself. It needs the execute bit set below to be started.
  ASSERT_TRUE(tbtest::WriteFile(folder + "/plotwright",
                                "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$0.args\"\n"));
  ::chmod((folder + "/plotwright").c_str(), 0755);
  GLevel* level = LoadLevel(6);
  ASSERT_NE(level, nullptr);
  EXPECT_FALSE(hub.OpenLevelInEditor());  // no application
  // Declared before the application is created and still alive when FreeApplication runs, since
  // the application asks it for the window mode.
  WindowedAppHost appHost;
  SetSetting(settingnames::kEncryptionKey, "test-key");
  CreateApplication();
  appHost.fullScreen = true;
  // Refused in full screen, and no child process may have been started by then.
  EXPECT_FALSE(hub.OpenLevelInEditor());
  EXPECT_FALSE(GProcessLauncher::Instance().HasChild());
  appHost.fullScreen = false;
  // Connects the end of the child process to the hub, which then takes the stop dialog away.
  GProcessLauncher::Instance().SetEditorClosedHandler([this] { hub.OnEditorClosed(); });
  Calls().clear();
  EXPECT_TRUE(hub.OpenLevelInEditor());
  EXPECT_EQ(Modals(), (std::vector<std::string>{"scripts/stop_game.lua"}));
  int r = 1;
  // Poll returns 1 while the editor runs. The loop gives up after 1000 rounds of 10 ms, about ten
  // seconds, so a hanging child fails the check below and does not block the test.
  for (int i = 0; i < 1000 && r == 1; ++i) {
    r = GProcessLauncher::Instance().Poll();
    if (r == 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(r, 0);
  EXPECT_EQ(tbtest::ReadFile(folder + "/plotwright.args"), "[assets/scripts/levels/stages.lua][6]");
  // Logged while polling: the closed handler ran and removed the stop dialog.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"pop through stop_game"}));
  // A failed start opens no stop dialog.
  SetSetting("devtools", "0");
  // The call returns true here as well, so its result does not tell whether an editor started; the
  // empty dialog list does.
  EXPECT_TRUE(hub.OpenLevelInEditor());
  EXPECT_TRUE(Modals().empty());
  // The handler captures this, so it must be gone before the fixture is.
  GProcessLauncher::Instance().SetEditorClosedHandler(nullptr);
  GProcessLauncher::SetProgramFolderForTesting("");
  FreeApplication();
}

// --- the cheats' keys ---------------------------------------------------------------------------

class RecordingCheatHost : public GCheatHost {
 public:
  // Answers as a level screen with no edit open and idle scenes. Only the editor, walkability and
  // grid calls are logged; the other setters do nothing.
  bool HasLevelScreen() override { return true; }
  void OpenLevelInEditor() override { Call("cheat editor"); }
  void SetDrawWalkability(bool on) override { Call(std::string("cheat walkability ") + (on ? "on" : "off")); }
  void SetDrawGrid(bool on) override { Call(std::string("cheat grid ") + (on ? "on" : "off")); }
  void SetDrawPathPoints(bool) override {}
  void SetWalkabilityDebug(bool) override {}
  void RestartLevel() override {}
  void ForceExpertWin() override {}
  void ForceLoss() override {}
  bool IsPositionEditOpen() override { return false; }
  bool IsSceneManagerIdle() override { return true; }
  void BeginPositionEditing() override {}
  void EndPositionEditing(bool) override {}
  void RunInMainScript(const str&) override {}
  void AddMoney(int) override {}
  void SetDrawObjectRects(bool) override {}
  void SetObjectDebugInfo(bool) override {}
  bool HasStatsAndStoreHouse() override { return false; }
  bool HasProduct(const str&, int) override { return false; }
  void AddProduct(const str&, int, bool) override {}
  void SetProductCount(const str&, int, bool) override {}
  void CountProduct(const str&) override {}
  void StoreHouseAddOne(const str&) override {}
  str GetActiveSeed(const str&) override { return str(); }
  void SetSeedType(const str&, int) override {}
  void TakeUnits(const str&, SourceClass, int) override {}
};

// A plain function, because its address is stored in the hook returned by CheatHostMaker(). The
// caller owns the host it gets.
std::unique_ptr<GCheatHost> MakeRecordingCheatHost() { return std::make_unique<RecordingCheatHost>(); }

// The main loop as the game runs it, with the level screen on top.
class LevelScreenLoopHost : public GMainLoopHost {
 public:
  void UpdateMusic() override {}
  bool IsForeground() override { return true; }
  void Quit(int) override {}
  // Reports whatever name top holds, so a test can put another window above the level screen by
  // changing it.
  bool GetTopModalName(str* name) override {
    *name = top.c_str();
    return true;
  }
  bool CanAsk() override { return false; }
  void RunLua(const str&) override {}
  GLevel* GetLevel() override { return GLogicalMediator::Instance().GetLevel(); }
  bool HasGameWnd() override { return true; }
  void StoreFullScreen(bool) override {}
  void SendAudioEvent(const str&) override {}
  // Reached by keys that no cheat has taken; the key code is logged, so 'B' appears as "wm 66".
  void PassToWindowManager(const TEvent& e) override { Call("wm " + std::to_string(e.a)); }
  std::string top = "game";
};

// Sends keys through a real main loop to the hub's cheats, which act on a recording host.
class HubCheatTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    // Set before a level is loaded, because loading is what starts the cheats and asks for their
    // host.
    CheatHostMaker() = &MakeRecordingCheatHost;
  }
  void TearDown() override {
    // The hub lets go of its cheats before the maker is taken away.
    HubTest::TearDown();
    CheatHostMaker() = nullptr;
  }
  // Hands the event straight to the loop, so no window or input system is needed.
  void Key(int key) {
    TEvent e;
    e.type = kEventKeyDown;
    e.a = key;
    loop.HandleEvent(e);
  }
  // Declared before loop, which takes its address; members are initialised in the order of
  // declaration.
  LevelScreenLoopHost loopHost;
  GMainLoop loop{&loopHost};
};

TEST_F(HubCheatTest, WithCheatModeOneTheLevelScreensKeysReachTheCheats) {
  host.script.DoLuaString("gCheatMode = 1");
  // Its log line is not in the list checked below, because LoadLevel clears the calls.
  Key('W');  // no level: the key goes on
  LoadLevel(2);
  ASSERT_TRUE(hub.GetCheats().IsInitialised());
  EXPECT_EQ(hub.GetCheats().GetManager()->Cheats().size(), 19u);
  Key('W');
  Key('G');
  Key('B');  // no cheat
  loopHost.top = "options";
  Key('G');  // the level screen is not on top
  // The first 'W' switches walkability off and the first 'G' switches the grid on, so the two
  // start in opposite states. 'B' has no cheat and the last 'G' comes under another window, so
  // both go on to the window manager as 66 and 71.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"cheat walkability off", "cheat grid on", "wm 66", "wm 71"}));
  // A reload keeps the cheats' states; a new level screen starts them again.
  GObjectFactory::Instance().GetGameData()->LoadLevel(3);
  EXPECT_TRUE(hub.GetCheats().GetManager()->FindCheat('G')->IsOn());
  // Closing the level screen drops the cheats, so the next screen starts them afresh.
  hub.ClearWindows();
  EXPECT_FALSE(hub.GetCheats().IsInitialised());
}

TEST_F(HubCheatTest, OtherwiseNoCheatExistsAndEveryKeyGoesOn) {
  // The mode is unset, then 0, then a string that merely begins with 1; none of them may count as
  // 1.
  for (const char* mode : {"", "gCheatMode = 0", "gCheatMode = '1x'"}) {
    host.script.DoLuaString(mode);
    // A reload keeps existing cheats, so without this the later modes would be checked against the
    // state made by the first.
    hub.ClearWindows();
    LoadLevel(2);
    // The cheats are started even so, but the manager holds none and shows no overlay text.
    ASSERT_TRUE(hub.GetCheats().IsInitialised()) << mode;
    EXPECT_TRUE(hub.GetCheats().GetManager()->Cheats().empty()) << mode;
    EXPECT_EQ(hub.GetCheats().GetManager()->GetOverlayText(), "") << mode;
    Calls().clear();
    Key('W');
    EXPECT_EQ(Calls(), (std::vector<std::string>{"wm 87"})) << mode;
  }
}

}  // namespace
