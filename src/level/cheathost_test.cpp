/*
 * Sends key presses through a cheat manager and checks what its host does to the navigation grid,
 * the playfield control and the level in play. The first fixture has a grid but no level, which
 * pins down what the keys do when there is nothing to act on. The second loads a level through a
 * hook that installs test doubles, then reads results from the statistics, the planner's stock and
 * a Lua string that collects opened dialogs. Both register things with process-wide singletons, so
 * each TearDown has to undo that.
 */
#include "src/level/cheathost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "core/files/file_test_fixture.h"
#include "src/game/gamecore_test_util.h"
#include "src/game/gamedata.h"
#include "src/game/level.h"
#include "src/game/levelparts.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/game/scriptcall.h"
#include "src/level/navgrid.h"

namespace {

class RectsCtrl : public GGameCtrlBase {
 public:
  TVec2 GetFieldOffset() override { return TVec2(0, 0); }
  void SetDrawObjectRects(bool on) override { rects = on ? 1 : 0; }
  // Stays at -1 until the first call, so a control that was never reached differs from one
  // switched off (0) or on (1).
  int rects = -1;
};

class LevelCheatHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grid.Init();
    manager.AddAllCheats();
  }
  // The hub outlives the test, while a control registered in a test body is a local, so the
  // registration must not carry over into the next test.
  void TearDown() override { GLogicalMediator::Instance().ClearWindows(); }
  GNavigationGrid grid;
  // Takes the grid's address, and the manager takes the host's, so the three members have to be
  // declared in this order.
  GLevelCheatHost host{&grid};
  GCheatManager manager{&host};
};

TEST_F(LevelCheatHostTest, TheDrawingCheatsSwitchTheGridsDebugDrawing) {
  EXPECT_TRUE(manager.OnKey('W'));  // starts on: the first press switches it off
  EXPECT_FALSE(grid.showWalkability);
  manager.OnKey('W');
  EXPECT_TRUE(grid.showWalkability);
  manager.OnKey('G');
  EXPECT_TRUE(grid.showGrid);
  manager.OnKey('P');
  EXPECT_TRUE(grid.showPathPoints);
  manager.OnKey('E');
  EXPECT_TRUE(grid.showMaskMap);
  // The mask map holds one entry per cell while its drawing is on and is emptied again by the
  // second press.
  EXPECT_EQ(grid.GetMaskMap().size(), static_cast<size_t>(GNavigationGrid::kCellCount));
  manager.OnKey('E');
  EXPECT_FALSE(grid.showMaskMap);
  EXPECT_TRUE(grid.GetMaskMap().empty());

  // Without a grid only the cheats' states change.
  host.SetGrid(nullptr);
  // This is the second press of G: the cheat goes off, yet the detached grid keeps the true left
  // by the first press.
  manager.OnKey('G');
  EXPECT_FALSE(manager.FindCheat('G')->IsOn());
  EXPECT_TRUE(grid.showGrid);
}

TEST_F(LevelCheatHostTest, TheObjectRectanglesAreThePlayfieldControls) {
  EXPECT_FALSE(host.HasLevelScreen());
  manager.OnKey('K');  // no control: nothing to switch
  RectsCtrl control;
  GLogicalMediator::Instance().SetGameCtrl(&control);
  manager.OnKey('K');
  EXPECT_EQ(control.rects, 0);
  manager.OnKey('K');
  EXPECT_EQ(control.rects, 1);
}

// Without a level the level's cheats find nothing and change nothing.
TEST_F(LevelCheatHostTest, WithoutALevelTheLevelsCheatsDoNothing) {
  EXPECT_FALSE(host.HasStatsAndStoreHouse());
  EXPECT_EQ(host.GetActiveSeed("seed"), str());
  EXPECT_TRUE(host.IsSceneManagerIdle());
  // Each key must still report itself as handled. The loop variable is an int, so a failure prints
  // the character's code.
  for (int key : {'S', 'M', 'C', 'X', 'U', 'A', 'Z', 'O', 'I'}) EXPECT_TRUE(manager.OnKey(key)) << key;
  EXPECT_EQ(GLogicalMediator::Instance().GetLevel(), nullptr);
}

// --- with a level in play ---------------------------------------------------------------------

using StockPlanner = gametest::MapStockPlanner;

class LevelCheatsInPlayTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    AssignTypeIds();
    // Collects the names passed to the handler, so a test can end by checking that none arrived.
    SetFatalScriptHandler([this](const str& name) { fatal.push_back(name.ToStdString()); });
    // DoModal appends each file name and a semicolon to modal, so two dialogs would read "a;b;".
    // The other functions are empty or return 0, just enough for a call to find them defined.
    host.script.DoLuaString(
        "modal = '' function DoModal(f) modal = modal .. f .. ';' end"
        " function CPP_OnOrdersBarInitComplete() end function CPP_OnProductsBarInitComplete() end"
        " function getReachedTrophies() end gGlobalPlayerInfo = {} function SetUserVariable() end"
        " function LevelCompleted() return 0 end function GetTotalScore() return 0 end");
    Put("assets/scripts/levels/game_datas.lua", "life_cycle_types = { seed = 1 }");
    BuildAssetIndex("assets", "");
    // Has to be set before LoadLevel below, since it gives the level its statistics and orders.
    GLevel::SetLoadHook([](GLevel& level, const str&, int, bool) {
      level.SetStats(std::make_unique<GLevelStats>(&level));
      level.SetOrdersManager(std::make_unique<gametest::TestOrders>());
      return true;
    });
    auto owned = std::make_unique<StockPlanner>();
    // Ownership moves to the hub on the next line, so this raw pointer is good only until TearDown
    // replaces the planner.
    planner = owned.get();
    hub.SetActionPlanner(std::move(owned));
    hub.SetSceneManager(std::make_unique<gametest::TestSceneManager>());
    hub.SetGameWnd(&wnd);
    GGameData* data = GObjectFactory::Instance().GetGameData();
    data->LoadLevel(2);
    level = data->GetLevel();
    manager.AddAllCheats();
  }
  void TearDown() override {
    // Objects go first, while the planner and scene manager they may call are still registered.
    GObjectFactory::Instance().Clear(true, true);
    hub.ClearWindows();
    hub.SetGameWnd(nullptr);
    hub.SetActionPlanner(nullptr);
    hub.SetSceneManager(nullptr);
    GLevel::SetLoadHook(nullptr);
    SetFatalScriptHandler(nullptr);
    FileLayerTest::TearDown();
  }
  int Stock(const char* product) {
    // Remains -1 if no count is written, which tells a product without statistics from one with a
    // stock of zero.
    int stock = -1;
    level->GetLevelStats()->GetProductStats(product, &stock, nullptr, nullptr);
    return stock;
  }

  std::vector<std::string> fatal;
  gametest::TestHost host;
  GLogicalMediator& hub = GLogicalMediator::Instance();
  gametest::TestGameWnd wnd;
  StockPlanner* planner = nullptr;
  GLevel* level = nullptr;
  GLevelCheatHost cheatHost;
  GCheatManager manager{&cheatHost};
};

TEST_F(LevelCheatsInPlayTest, MoneyProductsSeedsAndTheJumpDialog) {
  ASSERT_NE(level, nullptr);
  manager.OnKey('S');
  EXPECT_EQ(level->GetLevelStats()->GetMoney(), 50);
  EXPECT_EQ(level->GetLevelStats()->GetBonus(0), 0);  // plain money, no bonus

  // Products need a storehouse (stored on a level's own storehouse in levelcontent_test.cpp).
  planner->stock["product"] = 3;
  manager.OnKey('M');
  EXPECT_EQ(planner->stock["product"], 3);
  EXPECT_EQ(Stock("rose"), -1);

  // The active seed ("rose" for the planner double) goes back to 1.
  manager.OnKey('C');
  EXPECT_EQ(planner->stock["rose"], 1);
  manager.OnKey('L');
  EXPECT_EQ(host.script.GetGlobalString("modal"), "scripts/jump_level.lua;");
  EXPECT_TRUE(fatal.empty());
}

// "cheat win" ends the level as an expert win, "cheat loose" as a lost one.
TEST_F(LevelCheatsInPlayTest, TheWinCheatWinsAndTheLoseCheatLoses) {
  const struct {
    char key;
    int result;
    const char* dialog;
  } cases[] = {{'A', 3, "scripts/level_stats.lua"}, {'Z', 1, "scripts/level_try_again.lua"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.key));
    // Each case loads the level afresh, because the cheat before it has left the level finished.
    GGameData* data = GObjectFactory::Instance().GetGameData();
    ASSERT_TRUE(data->LoadLevel(2));
    level = data->GetLevel();
    ASSERT_NE(level, nullptr);
    level->SetGameMode(GGameMode::kRunning);
    // Gives the losing case a known sum, so the check below can show that a loss leaves the money
    // at 10.
    level->GetLevelStats()->AddMoney(10);
    host.script.DoLuaString("modal = ''");
    manager.OnKey(c.key);
    EXPECT_EQ(level->GetLevelStats()->GetResult(), c.result);
    EXPECT_EQ(level->GetGameMode(), GGameMode::kFinished);
    EXPECT_NE(host.script.GetGlobalString("modal").ToStdString().find(c.dialog), std::string::npos)
        << host.script.GetGlobalString("modal").CStr();
    // The win's medal money is tested with the level tables (levelplay_test.cpp).
    if (c.result == 1) EXPECT_EQ(level->GetLevelStats()->GetMoney(), 10);
  }
  EXPECT_TRUE(fatal.empty());
}

}  // namespace
