/*
 * Feeds small Lua data files to GGameData and checks the lookup tables, texts, seasons, cached
 * script answers and the reports about bad files. The data tests write a file with WriteData and
 * call Reload on their own GGameData, while the level tests use the one that the object factory
 * hands out. Test doubles append to the list behind Calls(), so a test clears it and then compares
 * the exact order of effects. The handlers set in SetUp are global and some capture the fixture,
 * so TearDown has to remove them.
 */
#include "src/game/gamedata.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/assets/assetmanager.h"
#include "core/files/file.h"
#include "core/files/file_test_fixture.h"
#include "src/game/audioevents.h"
#include "src/game/gamecore_test_util.h"
#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/game/scriptcall.h"

using namespace gametest;

namespace {

// The odd entries are deliberate. 3.9 must be cut to 3, the number key 7 must not answer to the
// text "7", 300 does not fit a byte, and "skip" is a row that is no point and must not be counted.
// The two counters let a test see how often the script was really asked.
const char* const kGameData = R"(
life_cycle_types = { seed = 1, grow = 2, ["ripe"] = 3.9, [7] = 4 }
id_bunch_object = {
  clients = { granny = 1, boy = 2 },
  flowers = { [10] = "rose", [11] = "tulip" },
  vases = { tall = 300, round = 4 },
  other = { x = 1 },
}
seed_points = { bed = { {1, 2}, "skip", {3.7, -4.2} }, [5] = { {9, 9} } }
product_types = { rose = { price = 5 } }
uep_calls = 0
function ConvertToUEP(name) uep_calls = uep_calls + 1 if name == "milk" then return 4 end return "none" end
hot_calls = 0
function IsHothouseSeed(name)
  hot_calls = hot_calls + 1
  if name == "orchid" then return 1 elseif name == "rose" then return 0 elseif name == "daisy" then return nil end
  return -1
end
)";

// Common ground of the data tests: an empty file layer, assigned type ids, recorded fatal script
// names and a host whose script and strings the tests fill.
class GameDataTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    AssignTypeIds();
    Calls().clear();
    // Only the name is recorded, so a test can compare the whole list and also notice a second,
    // unexpected report.
    SetFatalScriptHandler([this](const str& name) { fatal.push_back(name.ToStdString()); });
    SetAudioEventSink([](const str& name, bool, float value) {
      Call("sound " + name.ToStdString() + " " + std::to_string(static_cast<int>(value)));
    });
    // Three starts are set, but GetSeasonStarts is expected to hold only 10 and 20; the start at 0
    // is not part of its answer.
    host.script.DoLuaString("gBeginSeason0 = 0 gBeginSeason1 = 10 gBeginSeason2 = 20");
    host.strings["combo_seed_text"] = "RIGHT!<br>";
    // The text "#####" counts as no text: GetReadyProductScoreText then has to give its built-in
    // "READY:<br>".
    host.strings["readyproduct_score_text"] = "#####";
    host.strings["fee_score_text"] = "FEE:";
    host.strings["currency_number"] = "$%s";
  }
  // The handlers go before the base class takes the file layer down, because the fatal handler
  // writes to this fixture's vector and must not outlive it.
  void TearDown() override {
    SetFatalScriptHandler(nullptr);
    SetAudioEventSink(nullptr);
    GLevel::SetLoadHook(nullptr);
    FileLayerTest::TearDown();
  }
  // The index is built again after the write, so that a later lookup sees the file in its new
  // state. A test that removes the file has to rebuild the index itself.
  void WriteData(const std::string& text) {
    Put("assets/scripts/levels/game_datas.lua", text);
    BuildAssetIndex("assets", "");
  }
  std::vector<std::string> fatal;
  TAssetManager manager;
  TestHost host;
};

TEST_F(GameDataTest, TablesAndTextsOfTheDataFile) {
  WriteData(kGameData);
  GGameData data;
  data.Reload();
  EXPECT_TRUE(fatal.empty());
  EXPECT_EQ(data.GetLifeCycleType("grow"), 2);
  EXPECT_EQ(data.GetLifeCycleType("ripe"), 3);
  // The key in the file is the number 7, and a lookup by text does not convert it, so this gives
  // the same 0 as an absent name.
  EXPECT_EQ(data.GetLifeCycleType("7"), 0);
  EXPECT_EQ(data.GetLifeCycleType("absent"), 0);
  EXPECT_EQ(data.GetBunchObjectId("boy", 0), 2);
  EXPECT_EQ(data.GetBunchObjectName(2, 0), "boy");
  EXPECT_EQ(data.GetBunchObjectId("tulip", 1), 11);
  EXPECT_EQ(data.GetBunchObjectName(10, 1), "rose");
  EXPECT_EQ(data.GetBunchObjectId("round", 2), 4);
  EXPECT_EQ(data.GetBunchObjectId("tall", 2), 0);  // not a byte
  // The file's bunches answer to the indexes 0 to 2 here; 4 and -1 lie outside and give 0 or an
  // empty name instead of failing.
  EXPECT_EQ(data.GetBunchObjectId("boy", 4), 0);
  EXPECT_EQ(data.GetBunchObjectName(2, -1), "");
  EXPECT_EQ(data.GetSeedPointCount("bed"), 2);
  // The point is the second one although it is the third row, since "skip" takes no index. Its
  // parts are cut toward zero: 3.7 gives 3 and -4.2 gives -4.
  EXPECT_EQ(data.GetSeedPoint("bed", 1), std::make_pair(3, -4));
  // Two points have the indexes 0 and 1, so index 2 is just past the end and gives the zero pair.
  EXPECT_EQ(data.GetSeedPoint("bed", 2), std::make_pair(0, 0));
  EXPECT_EQ(data.GetSeedPointCount("5"), 0);
  // The caller owns the returned table and has to delete it.
  std::unique_ptr<TLuaTable> types(data.GetProductTypes());
  ASSERT_TRUE(types);
  EXPECT_TRUE(types->IsTable());

  EXPECT_EQ(data.GetComboText(0), "MAX!<br>");
  EXPECT_EQ(data.GetComboText(1), "RIGHT!<br>");
  EXPECT_EQ(data.GetReadyProductScoreText(), "READY:<br>");
  EXPECT_EQ(data.GetFeeScoreText(), "FEE:");

  // With starts at 10 and 20, levels below 10 are season 1, levels 10 to 19 are season 2, and from
  // 20 on the season is 0. The cases sit on both sides of each border.
  EXPECT_EQ(data.GetSeasonStarts(), (std::vector<int>{10, 20}));
  struct {
    int level, season;
  } seasons[] = {{0, 1}, {9, 1}, {10, 2}, {19, 2}, {20, 0}, {99, 0}};
  for (auto s : seasons) EXPECT_EQ(data.GetSeason(s.level), s.season) << s.level;
}

TEST_F(GameDataTest, ScriptAnswersAreCachedByTheirRules) {
  WriteData(kGameData);
  GGameData data;
  data.Reload();
  EXPECT_EQ(data.ConvertToUep("milk"), 4);
  EXPECT_EQ(data.ConvertToUep("milk"), 4);
  // The script answers "none" for this name. That is no number and becomes 0, and it is cached
  // like a real answer, as the call count below shows.
  EXPECT_EQ(data.ConvertToUep("stone"), 0);
  EXPECT_EQ(data.ConvertToUep("stone"), 0);
  struct {
    const char* name;
    int result;
    const char* base;
  } seeds[] = {{"orchid", 1, "hothouse_seed"}, {"rose", 0, "seed"}, {"daisy", 0, "seed"}, {"stone", -1, nullptr}};
  for (auto s : seeds) {
    for (int twice = 0; twice < 2; ++twice) {
      // The marker shows that GetSeedBaseType leaves the output alone when it returns false, as it
      // does for "stone".
      str base = "unchanged";
      EXPECT_EQ(data.IsHothouseSeed(s.name), s.result) << s.name;
      EXPECT_EQ(data.GetSeedBaseType(s.name, &base), s.base != nullptr) << s.name;
      EXPECT_EQ(base, s.base ? s.base : "unchanged") << s.name;
    }
  }
  // Two UEP names once each; a negative seed answer is asked for again every time.
  EXPECT_EQ(data.GetScript()->GetGlobalNumber("uep_calls"), 2);
  // "orchid", "rose" and "daisy" cost one script call each, even where the answer was nil. "stone"
  // is asked by both methods in both passes, which makes 2 x 2 = 4.
  EXPECT_EQ(data.GetScript()->GetGlobalNumber("hot_calls"), 3 + 4);
  EXPECT_TRUE(IsSeedType("seed") && IsSeedType("hothouse_seed") && !IsSeedType("seeds"));
  EXPECT_TRUE(fatal.empty());
}

TEST_F(GameDataTest, AThrowingDataFileIsFatalAndAMissingOneIsNot) {
  // The table is filled before the error is thrown, so the file parses and fails only while it
  // runs. That case is fatal and is reported under the file's path.
  WriteData("life_cycle_types = { seed = 1 }\nerror('broken data')\n");
  GGameData broken;
  broken.Reload();
  EXPECT_EQ(fatal, (std::vector<std::string>{"scripts/levels/game_datas.lua"}));
  fatal.clear();

  ::unlink("assets/scripts/levels/game_datas.lua");
  BuildAssetIndex("assets", "");
  GGameData missing;
  missing.Reload();
  EXPECT_TRUE(fatal.empty());
  EXPECT_EQ(missing.GetLifeCycleType("seed"), 0);
  EXPECT_NE(LogText().find("game_datas.lua not found"), std::string::npos);

  // A syntax error stops the file before any of it runs. Unlike the thrown error above it is only
  // logged.
  WriteData("life_cycle_types = {");
  GGameData unparsable;
  unparsable.Reload();
  EXPECT_TRUE(fatal.empty());
  EXPECT_NE(LogText().find("does not load"), std::string::npos);
}

// Every data file that cannot be used is named in the log with the reason, and the game goes on.
TEST_F(GameDataTest, AnEmptyOrBinaryDataFileIsNamedWithItsReason) {
  // The binary cases pass their length explicitly, because a plain C string would end at the first
  // zero byte. White space alone counts as empty.
  const std::pair<std::string, const char*> cases[] = {
      {"", "ERROR: game data file scripts/levels/game_datas.lua is empty"},
      {"  \n\t\n", "ERROR: game data file scripts/levels/game_datas.lua is empty"},
      {std::string("\x1bLua\x50\x01\x04\x08", 8), "ERROR: game data file scripts/levels/game_datas.lua does not load: "},
      {std::string("\0\x01\x02garbage", 10), "ERROR: game data file scripts/levels/game_datas.lua does not load: "},
  };
  for (const auto& c : cases) {
    WriteData(c.first);
    GGameData data;
    data.Reload();
    EXPECT_EQ(data.IsHothouseSeed("rose"), 0);  // without the helper every seed is a plain one
    EXPECT_EQ(data.ConvertToUep("milk"), 0);
    EXPECT_TRUE(fatal.empty()) << LogEscape(c.first);
    EXPECT_NE(LogText().find(c.second), std::string::npos) << LogEscape(c.first) << "\n" << LogText();
    // Missing helpers must be noticed before they are called; otherwise the script's own error
    // text would turn up in the log.
    EXPECT_EQ(LogText().find("attempt to call"), std::string::npos) << LogEscape(c.first) << "\n" << LogText();
    fatal.clear();
  }
}

TEST_F(GameDataTest, AFailingScriptAnswerIsFatal) {
  // The one file serves both halves of the test: it defines a function that throws and leaves
  // ConvertToUEP undefined.
  WriteData("function IsHothouseSeed(n) error('no') end");
  GGameData data;
  data.Reload();
  data.IsHothouseSeed("rose");
  EXPECT_EQ(fatal, (std::vector<std::string>{"IsHothouseSeed"}));
  // A function the data file does not define is bad data, not a failing answer.
  EXPECT_EQ(data.ConvertToUep("milk"), 0);
  EXPECT_EQ(fatal, (std::vector<std::string>{"IsHothouseSeed"}));
  EXPECT_NE(LogText().find("ERROR: game data file scripts/levels/game_datas.lua defines no function ConvertToUEP"),
            std::string::npos);
}

// Adds a loaded data file, a fake level loader and a fake game window, so that level changes can
// be followed through the hub.
class GameDataLevelTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    // The file must exist before the factory is asked for its game data, since these tests never
    // call Reload themselves.
    WriteData(kGameData);
    host.script.DoLuaString(
        "bars = '' function CPP_OnOrdersBarInitComplete() bars = bars .. 'orders;' end"
        " function CPP_OnProductsBarInitComplete() bars = bars .. 'products;' end");
    // Stands in for reading a level. Number 99 plays the level that cannot be loaded, and any
    // other gets a script, stats and orders. The level owns both objects through unique_ptr; the
    // fixture's raw pointers are only for looking at them while that level lives.
    GLevel::SetLoadHook([this](GLevel& level, const str& file, int n, bool) {
      Call("load " + file.ToStdString() + " " + std::to_string(n));
      if (n == 99) return false;
      level.GetScript().DoLuaString("function GetScore(name) if name == 'combo_hand' then return 15 end return 4 end");
      stats = new TestStats();
      level.SetStats(std::unique_ptr<GLevelStatsBase>(stats));
      orders = new TestOrders();
      level.SetOrdersManager(std::unique_ptr<GOrdersManagerBase>(orders));
      return true;
    });
    hub.SetGameWnd(&wnd);
    data = GObjectFactory::Instance().GetGameData();
    // Setting up may have recorded calls of its own, so each test starts with an empty list.
    Calls().clear();
  }
  // The factory and the hub are singletons while the window is a member of this fixture, so the
  // hub must drop its windows before the fixture is gone.
  void TearDown() override {
    GObjectFactory::Instance().Clear(true, true);
    hub.ClearWindows();
    GameDataTest::TearDown();
  }
  GLogicalMediator& hub = GLogicalMediator::Instance();
  TestGameWnd wnd;
  GGameData* data = nullptr;
  TestStats* stats = nullptr;
  TestOrders* orders = nullptr;
};

TEST_F(GameDataLevelTest, ALevelIsLoadedUnloadedRestartedAndClosed) {
  ASSERT_EQ(hub.GetGameData(), data);
  EXPECT_TRUE(data->LoadLevel(3));
  ASSERT_NE(data->GetLevel(), nullptr);
  EXPECT_EQ(hub.GetLevel(), data->GetLevel());
  EXPECT_EQ(data->GetState(), 2);
  EXPECT_EQ(data->GetLevel()->GetLevelNumber(), 3);
  EXPECT_EQ(data->GetLevel()->GetGameMode(), GGameMode::kLoaded);
  EXPECT_EQ(host.script.GetGlobalString("bars"), "orders;products;");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"load scripts/levels/stages.lua 3", "orders.PlacePhone",
                                               "wnd.ResetForLevelStart", "wnd.StopFlyingScores"}));

  // "Restart" in the main window script: unload, then the same number through the window.
  Calls().clear();
  // The fake window only records the load request, which is why no level exists afterwards. The
  // record proves that the number 3 survived the unloading.
  host.script.DoLuaString("restarted = tostring(Restart())");
  EXPECT_EQ(host.script.GetGlobalString("restarted"), "true");
  EXPECT_EQ(data->GetLevel(), nullptr);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"wnd.StopFlyingScores", "orders.ReleaseViews", "wnd.LoadLevel 3"}));

  // A failed load leaves no half-made level behind: the pointer is null, the state is back to 0
  // and there is nothing to unload.
  EXPECT_FALSE(data->LoadLevel(99));
  EXPECT_EQ(data->GetLevel(), nullptr);
  EXPECT_EQ(data->GetState(), 0);
  EXPECT_FALSE(data->UnloadLevel());

  EXPECT_TRUE(data->LoadLevel(4));
  // Closing goes further than unloading, as the hub also loses its game window, and a restart is
  // refused from then on.
  EXPECT_TRUE(data->CloseLevel());
  EXPECT_TRUE(data->IsClosing());
  EXPECT_TRUE(hub.IsGameDataIdle());
  EXPECT_EQ(hub.GetGameWnd(), nullptr);
  EXPECT_FALSE(data->Restart());
}

TEST_F(GameDataLevelTest, ComboScoresPayFlyAndSound) {
  TestObject* planter = Simple("planter");
  // This object is never registered with a level, so the test has to free it.
  std::unique_ptr<TestObject> owned(planter);
  EXPECT_FALSE(data->AwardComboScore(planter, 0, "ground", 1));  // no level yet
  data->LoadLevel(1);
  Calls().clear();
  // One argument is wrong at a time: the kind "seed", the combo index 2, the count 0 and the null
  // object. None of them may pay, fly or sound.
  EXPECT_FALSE(data->AwardComboScore(planter, 0, "seed", 1));
  EXPECT_FALSE(data->AwardComboScore(planter, 2, "ground", 1));
  EXPECT_FALSE(data->AwardComboScore(planter, 0, "ground", 0));
  EXPECT_FALSE(data->AwardComboScore(nullptr, 0, "ground", 1));
  EXPECT_TRUE(Calls().empty());

  // Combo 0 pays the script's 15 for "combo_hand" and shows it through the "$%s" format as "+$15".
  EXPECT_TRUE(data->AwardComboScore(planter, 0, "water", 1));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"stats.Money 15 0",
                                               "stats.Fly <outline color='000000' size='2'>MAX!<br> +$15</outline>",
                                               "sound score_chain_bonus 0", "stats.Combo 0"}));
  Calls().clear();
  // Combo 1 pays the other score once per piece, 4 x 3 = 12, and shows the bare number without the
  // currency.
  EXPECT_TRUE(data->AwardComboScore(planter, 1, "rose", 3));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"stats.Money 12 0",
                                               "stats.Fly <outline color='000000' size='2'>RIGHT!<br>+12</outline>",
                                               "sound score_during_level 0", "stats.Combo 1"}));
}

TEST_F(GameDataLevelTest, ActiveSeedsNeverGoBelowZero) {
  data->LoadLevel(1);
  Calls().clear();
  // Nothing is active yet, so the count has to stay at 0 and not become -1. The second removal
  // further down tests the same after a real seed.
  data->OnSeedRemoved("rose", true);
  EXPECT_EQ(data->GetActiveSeedCount("rose"), 0);
  data->AddActiveSeed("rose");
  data->OnSeedRemoved("rose", false);
  data->OnSeedRemoved("rose", false);
  EXPECT_EQ(data->GetActiveSeedCount("rose"), 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"stats.Seed rose -1", "orders.UpdateNeeds", "stats.Seed rose 1",
                                               "orders.UpdateNeeds"}));
}

TEST_F(GameDataLevelTest, APlantedSeedShowsHintsOnTheBedsTheOrdersNeed) {
  hub.SetActionPlanner(std::make_unique<TestPlanner>());
  data->LoadLevel(1);
  GLevel* level = data->GetLevel();
  std::vector<TestObject*> beds;
  for (const char* name : {"p1", "p2", "p3"}) {
    beds.push_back(LifeCycle(name, "seed"));
    level->RegisterObject(beds.back());
  }
  TestObject* planted = LifeCycle("planted", "grow");
  level->RegisterObject(planted);
  // The orders want two roses and three beds are free, so just the first two registered beds get
  // the hint and the third keeps "-".
  orders->needs["rose"] = 2;
  data->OnSeedPlanted(planted, "seed");
  EXPECT_EQ(planted->planted, "rose");
  EXPECT_EQ(planted->hint, "-");
  EXPECT_EQ(data->GetActiveSeedCount("rose"), 1);
  EXPECT_EQ(beds[0]->hint, "rose");
  EXPECT_EQ(beds[1]->hint, "rose");
  EXPECT_EQ(beds[2]->hint, "-");
  // Not a seed kind, or not of the exact class: nothing.
  data->OnSeedPlanted(planted, "ground");
  EXPECT_EQ(data->GetActiveSeedCount("rose"), 1);
}

// The initialisers are in the order upg_on_lev, upg_lev, seq. Emptiness and text are separate
// rules: a zero in either level makes an upgrade empty, yet only upg_lev 0 leaves the text out,
// and a negative one is still written. Appending nothing counts as success too.
TEST(ObjectUpgradeTest, SaveTextAndEmptiness) {
  struct {
    GObjectUpgrade upgrade;
    bool empty;
    const char* text;
  } cases[] = {
      {{2, 3, 1}, false, "{seq=1;upg_lev=3;upg_on_lev=2;};"},
      {{0, 3, 1}, true, "{seq=1;upg_lev=3;upg_on_lev=0;};"},
      {{2, 0, 1}, true, ""},
      {{2, -1, 0}, true, "{seq=0;upg_lev=-1;upg_on_lev=2;};"},
  };
  for (auto& c : cases) {
    str text;
    EXPECT_TRUE(c.upgrade.AppendSaveText(text));
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(c.upgrade.IsEmpty(), c.empty);
  }
}

}  // namespace
