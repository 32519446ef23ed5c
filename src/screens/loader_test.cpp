// The start-up loader: its steps behind the progress bar, the ticks that take steps until their
// time is spent, the bar holding at 90 while object types remain queued, the hand-over texts,
// and a layout without the bar.
#include "src/screens/loader.h"

#include <memory>
#include <string>
#include <vector>

#include "core/ui/image.h"
#include "src/game/gamecore_test_util.h"
#include "src/game/level.h"
#include "src/game/objectfactory.h"
#include "src/hud/hudindicators.h"
#include "src/hud/progressbar.h"
#include "src/screens/screens_test_fixture.h"

namespace {

using screentest::ScreenTest;

class LoaderTest : public ScreenTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InstallHudIndicatorCreators());
    ScreenTest::SetUp();
    TLoaderWindow::ResetRuns();
    GLogicalMediator& hub = GLogicalMediator::Instance();
    hub.SetSceneManager(std::make_unique<gametest::TestSceneManager>());
    hub.SetUpgradesManager(std::make_unique<gametest::TestUpgrades>());
    gametest::Calls().clear();
    // A level of the number given queues that many object types while it is made.
    GLevel::SetLoadHook([this](GLevel&, const str&, int number, bool reload) {
      levels.push_back(std::to_string(number) + (reload ? " reload" : ""));
      uitest::g_now += levelMs;  // the time the level takes to build
      for (int i = 0; i < types; ++i) {
        if (GLoaderWndBase* loader = GLogicalMediator::Instance().GetLoaderWnd()) {
          loader->QueuePreload(str(("type" + std::to_string(i)).c_str()));
        }
      }
      return true;
    });
    Run("gSwaps = {} function SwapToModal(s) table.insert(gSwaps, s) end "
        "gChecks = 0 function CheckBeforeCloseLoader() gChecks = gChecks + 1 end gLevelNum = 4");
  }
  void TearDown() override {
    GLevel::SetLoadHook(nullptr);
    ScreenTest::TearDown();
  }
  TLoaderWindow* Open(bool withBar = true) {
    std::string inside = withBar ? "ProgressBar{ name = 'LoadingProgressing', w = 200, h = 10 }, " : "";
    Build("Loader{ name = 'loader', " + inside + "Bitmap{ name = 'grayimage', w = 10, h = 10 } }");
    return Find<TLoaderWindow>("loader");
  }
  // One 30 ms timer tick (the steps themselves take no time unless levelMs says so).
  void Tick() {
    for (int i = 0; i < 3; ++i) {
      uitest::g_now += 10;
      dialog->GetTaskList()->Update(0);
    }
  }
  // Ticks until the loader hands over (at most the limit); the percentages each tick left.
  std::vector<int> RunToEnd(TLoaderWindow* loader, int limit = 400) {
    std::vector<int> shown;
    for (int i = 0; i < limit && Eval("table.getn(gSwaps) + gChecks") == "0"; ++i) {
      Tick();
      shown.push_back(static_cast<int>(loader->GetPercent()));
    }
    return shown;
  }
  // Step by step up to 100 (one step a tick, as when every step fills its tick); the
  // percentages each step left, then the hand-over tick's.
  std::vector<int> StepToEnd(TLoaderWindow* loader) {
    std::vector<int> shown;
    while (loader->GetPercent() < 100.0f) {
      loader->Step(loader->GetPercent() + 1.0f);
      shown.push_back(static_cast<int>(loader->GetPercent()));
    }
    Tick();
    shown.push_back(static_cast<int>(loader->GetPercent()));
    return shown;
  }
  static int Count(const std::vector<int>& values, int v) {
    int n = 0;
    for (int x : values) n += x == v;
    return n;
  }

  int types = 0;
  unsigned levelMs = 0;
  std::vector<std::string> levels;
};

TEST_F(LoaderTest, ItLoadsBehindItsBarAndHandsOverToTheMainMenu) {
  StartApp({"Ann"}, 0);
  TLoaderWindow* loader = Open();
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->GetRect().Width(), 800);
  EXPECT_EQ(loader->GetRect().Height(), 600);
  ASSERT_NE(loader->GetProgressBar(), nullptr);
  EXPECT_EQ(GLogicalMediator::Instance().GetLoaderWnd(), loader);
  loader->Step(1);
  EXPECT_FLOAT_EQ(loader->GetProgressBar()->GetValue(), 1);
  EXPECT_EQ(GObjectFactory::Instance().ExistingGameData(), nullptr);
  loader->Step(2);  // the static data
  EXPECT_NE(GObjectFactory::Instance().ExistingGameData(), nullptr);
  EXPECT_EQ(gametest::Calls(), (std::vector<std::string>{"scenes.LoadScenes scripts/levels/scenes.lua",
                                                          "upgrades.LoadUpgrades scripts/levels"}));
  for (int i = 3; i <= 8; ++i) loader->Step(static_cast<float>(i));  // 8: the level of gLevelNum
  EXPECT_EQ(levels, std::vector<std::string>{"4 reload"});
  EXPECT_NE(loader->GetPrivateLevel(), nullptr);
  loader->Step(9);  // nothing queued, the level goes
  EXPECT_EQ(loader->GetPrivateLevel(), nullptr);
  EXPECT_EQ(gametest::Calls().back(), "scenes.Reset");  // the level's unload reset
  EXPECT_FLOAT_EQ(static_cast<TImage*>(dialog->FindChild("grayimage", -1))->GetAlpha(), 0.91f);
  std::vector<int> rest = StepToEnd(loader);
  EXPECT_EQ(Count(rest, 90), 1);  // never held
  EXPECT_EQ(rest.size(), 92u);    // 10 .. 100, then the hand-over
  EXPECT_EQ(Eval("gSwaps[1]"), "scripts/mainmenu.lua");
  EXPECT_EQ(Eval("table.getn(gSwaps)"), "1");
  EXPECT_EQ(Eval("gChecks"), "0");
  EXPECT_EQ(GLogicalMediator::Instance().GetLoaderWnd(), nullptr);
  EXPECT_EQ(TLoaderWindow::RunCount(), 1);
  for (int i = 0; i < 10; ++i) Tick();  // the timer has ended
  EXPECT_EQ(Eval("table.getn(gSwaps)"), "1");
}

// Steps that take no time all run in the first tick and the next hands over; a step that takes
// longer than the tick's share ends the tick after it, so the bar is drawn.
TEST_F(LoaderTest, ATickTakesStepsUntilItsTimeIsSpent) {
  struct Case {
    const char* name;
    unsigned levelMs;
    int types;
    std::vector<int> shown;  // the bar after each tick, the hand-over tick's last
  } cases[] = {
      {"quick steps", 0, 0, {100, 100}},
      {"quick steps with queued types", 0, 30, {100, 100}},
      {"a level under the tick's share", 10, 0, {100, 100}},
      {"a slow level", 40, 0, {8, 100, 100}},
      {"a slow level with queued types", 40, 5, {8, 100, 100}},
  };
  StartApp({"Ann"}, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLoaderWindow::ResetRuns();
    levelMs = c.levelMs;
    types = c.types;
    levels.clear();
    Run("gSwaps = {} gChecks = 0");
    TLoaderWindow* loader = Open();
    ASSERT_NE(loader, nullptr);
    std::vector<int> shown = RunToEnd(loader);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(levels, std::vector<std::string>{"4 reload"});
    EXPECT_EQ(loader->QueuedCount(), 0u);
    EXPECT_EQ(loader->GetPrivateLevel(), nullptr);
    EXPECT_EQ(Eval("gSwaps[1]"), "scripts/mainmenu.lua");
    EXPECT_EQ(Eval("table.getn(gSwaps)"), "1");
    delete loader;
  }
}

TEST_F(LoaderTest, QueuedTypesArePreparedOnePerStepAndHoldTheBarAt90) {
  struct Case {
    int types;
    int ticksAt90;
  } cases[] = {{5, 1}, {81, 1}, {82, 1}, {83, 2}, {100, 19}};
  StartApp({"Ann"}, 0);
  for (const Case& c : cases) {
    types = c.types;
    levels.clear();
    Run("gSwaps = {} gChecks = 0");
    TLoaderWindow* loader = Open();
    ASSERT_NE(loader, nullptr);
    for (int i = 1; i <= 8; ++i) loader->Step(static_cast<float>(i));
    ASSERT_EQ(loader->QueuedCount(), static_cast<size_t>(c.types));
    GLevel* level = loader->GetPrivateLevel();
    ASSERT_NE(level, nullptr);
    std::vector<int> shown;
    while (loader->QueuedCount() > 0) {
      loader->Step(loader->GetPercent() + 1.0f);
      shown.push_back(static_cast<int>(loader->GetPercent()));
    }
    ASSERT_EQ(level->GetPreparedTypes().size(), static_cast<size_t>(c.types)) << c.types;
    EXPECT_EQ(level->GetPreparedTypes().front(), "type0");
    EXPECT_NE(loader->GetPrivateLevel(), nullptr);
    loader->Step(loader->GetPercent() + 1.0f);  // the queue is empty: the level goes
    EXPECT_EQ(loader->GetPrivateLevel(), nullptr);
    shown.push_back(static_cast<int>(loader->GetPercent()));
    std::vector<int> rest = StepToEnd(loader);
    shown.insert(shown.end(), rest.begin(), rest.end());
    EXPECT_EQ(Count(shown, 90), c.ticksAt90) << c.types;
    EXPECT_EQ(Count(shown, 100), 2) << c.types;  // the step reaching 100 and the hand-over
    EXPECT_EQ(Eval("table.getn(gSwaps) + gChecks"), "1") << c.types;
    delete loader;
  }
  // Only the first run swaps to the main menu; later ones reload and close.
  EXPECT_EQ(TLoaderWindow::RunCount(), 1);
  EXPECT_EQ(Eval("gChecks"), "1");
}

TEST_F(LoaderTest, ALaterRunDropsTheCachesInsteadOfLoading) {
  StartApp({"Ann"}, 0);
  TLoaderWindow* first = Open();
  RunToEnd(first);
  delete first;
  gametest::Calls().clear();
  Run("gSwaps = {} gLevelNum = nil");
  levels.clear();
  TLoaderWindow* second = Open();
  EXPECT_EQ(GLogicalMediator::Instance().GetLoaderWnd(), second);
  RunToEnd(second);
  // No scenes or upgrades again; only the released level's reset.
  EXPECT_EQ(gametest::Calls(), std::vector<std::string>{"scenes.Reset"});
  EXPECT_EQ(levels, std::vector<std::string>{"0 reload"});   // nil reads as 0
  EXPECT_EQ(Eval("table.getn(gSwaps)"), "0");
  EXPECT_EQ(Eval("gChecks"), "1");
}

TEST_F(LoaderTest, WithoutItsBarTheLoaderCountsOnItsOwnAndStillLoads) {
  types = 3;
  StartApp({"Ann"}, 0);
  TLoaderWindow* loader = Open(false);
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->GetProgressBar(), nullptr);
  loader->Step(1);
  EXPECT_FLOAT_EQ(loader->GetPercent(), 1);
  Tick();
  EXPECT_EQ(Eval("table.getn(gSwaps)"), "0");  // no hand-over at once
  EXPECT_FLOAT_EQ(loader->GetPercent(), 100);
  std::vector<int> shown = RunToEnd(loader);
  EXPECT_EQ(shown, std::vector<int>{100});
  EXPECT_EQ(levels, std::vector<std::string>{"4 reload"});
  EXPECT_EQ(gametest::Calls(), (std::vector<std::string>{"scenes.LoadScenes scripts/levels/scenes.lua",
                                                          "upgrades.LoadUpgrades scripts/levels", "scenes.Reset"}));
  EXPECT_EQ(loader->QueuedCount(), 0u);
  EXPECT_EQ(loader->GetPrivateLevel(), nullptr);
  EXPECT_EQ(Eval("gSwaps[1]"), "scripts/mainmenu.lua");
}

TEST_F(LoaderTest, DestroyingTheLoaderMidwayReleasesItsLevelAndTheHubsPointer) {
  types = 4;
  StartApp({"Ann"}, 0);
  TLoaderWindow* loader = Open();
  for (int i = 1; i <= 9; ++i) loader->Step(static_cast<float>(i));
  ASSERT_NE(loader->GetPrivateLevel(), nullptr);
  delete loader;
  EXPECT_EQ(GLogicalMediator::Instance().GetLoaderWnd(), nullptr);
}

}  // namespace
