// The game's own level content (assets/scripts/levels and assets/scripts/objects of the source
// tree) played headless with the real classes: every file loads without an error line, level 1
// plays from an empty field to a sold drive-up order and a sold phone order, and seeded random
// clicks run each level for ten minutes of game time, after which its save text reloads to the
// same field state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <functional>
#include <sstream>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "core/base/random.h"
#include "core/base/settings.h"
#include "core/files/file.h"
#include "core/files/file_test_fixture.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "src/game/audioevents.h"
#include "src/game/gamecore_test_util.h"
#include "src/game/gamedata.h"
#include "src/game/gamelog.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/game/savetext.h"
#include "src/game/scriptcall.h"
#include "src/game/cheats.h"
#include "src/level/actionplanner.h"
#include "src/level/attentiveplayer_test_util.h"
#include "src/level/cheathost.h"
#include "src/level/cow.h"
#include "src/level/flowerbed.h"
#include "src/level/levelclasses.h"
#include "src/level/levelgrid.h"
#include "src/level/leveltables_util.h"
#include "src/level/lifecycleobject.h"
#include "src/level/machines.h"
#include "src/level/navgrid.h"
#include "src/level/objectcontainer.h"
#include "src/level/objecttask.h"
#include "src/level/ordersmanager.h"
#include "src/level/orderviews.h"
#include "src/level/personage.h"
#include "src/level/scenemanager.h"
#include "src/level/seedsac.h"
#include "src/level/sourcemachines.h"
#include "src/level/sourceunits.h"
#include "src/level/storehouse.h"
#include "src/level/tutorial.h"
#include "src/level/upgradesmanager.h"
#include "src/objects/objectclasses.h"

namespace {

using gametest::Calls;

// The levels of the content (scripts/levels/level_list.lua).
constexpr int kLevelCount = 4;

unsigned gNow = 0;
unsigned FakeNow() { return gNow; }

// What the main script of the game offers a level: the player's record and the hooks the
// level and its bars call.
constexpr const char* kMainScript = R"(
gGlobalPlayerInfo = { serialization = {}, money = 0 }
modals = {}
function DoModal(name) table.insert(modals, name) end
function PopModal() end
function getReachedTrophies() end
function GetMoney() return gGlobalPlayerInfo.money end
function SetUserVariable() end
function LevelCompleted() end
function CPP_OnOrdersBarInitComplete() end
function CPP_OnProductsBarInitComplete() end
)";

// A text the level started on the level screen's flying scores.
struct FlyText {
  std::string text;
  TVec2 point;
  bool rises;
  bool onScreen;  // a point of the screen (the HUD's), not of the field
};

class ContentWnd : public gametest::TestGameWnd {
 public:
  bool StartFlyingScore(const str& text, const TVec2& point, int mode, float, float, int duration) override {
    flying.push_back(FlyText{text.ToStdString(), point, mode == 1, duration == 0});
    return true;
  }
  TVec2 GetMoneyCounterPoint() override { return TVec2(90, 70); }
  void SetSeedType(const str& name, int count) override { seedShown = name.ToStdString() + " " + std::to_string(count); }
  std::vector<FlyText> flying;
  std::string seedShown;
  bool LoadLevel(int) override { return true; }
  void SetPlayMode(int) override {}
  void ResetForLevelStart() override {}
  void StopFlyingScores() override {}
  void RefreshScoreText() override {}
  void SetPaused(int, bool) override {}
  // As the HUD does: with every order sold the level begins to finish.
  void SetOrdersCounter(int, int open, int) override {
    GLevel* level = GLogicalMediator::Instance().GetLevel();
    if (finishWhenServed && open < 1 && level) level->BeginFinishCountdown();
  }
  bool finishWhenServed = false;
};

class FieldCtrl : public GGameCtrlBase {
 public:
  TVec2 GetFieldOffset() override { return TVec2(0, 0); }
};

class LevelContentTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    // The working folder's assets are the source tree's scripts.
    std::string scripts = std::string(TB_SOURCE_ROOT) + "/assets/scripts";
    ASSERT_EQ(::symlink(scripts.c_str(), "assets/scripts"), 0);
    BuildAssetIndex("assets", "");
    RegisterLevelClasses();
    GLevel::SetLoadHook(nullptr);
    SetFatalScriptHandler([this](const str& name) { fatal.push_back(name.ToStdString()); });
    SetAudioEventSink([this](const str& name, bool, float) { sounds.push_back(name.ToStdString()); });
    gNow = 1000;
    SetAppTimeSource(&FakeNow);
    host.script.DoLuaString(kMainScript);
    hub.SetGameWnd(&wnd);
    hub.SetGameCtrl(&ctrl);
    GObjectFactory::Instance().GetGameData();
    hub.MakeLevelManagers();
  }
  void TearDown() override {
    if (GGameData* data = GObjectFactory::Instance().ExistingGameData()) data->UnloadLevel();
    GObjectFactory::Instance().Clear(true, true);
    hub.ClearWindows();
    SetAudioEventSink(nullptr);
    SetFatalScriptHandler(nullptr);
    SetAppTimeSource(nullptr);
    host.tasks.Clear();
    FileLayerTest::TearDown();
  }

  // Loads the level as the loader screen does: scenes, upgrades, then the level itself.
  GLevel* Load(int number) {
    if (GSceneManagerBase* scenes = hub.GetSceneManager()) scenes->LoadScenes("scripts/levels/scenes.lua");
    if (GUpgradesManagerBase* upgrades = hub.GetUpgradesManager()) upgrades->LoadUpgrades("scripts/levels");
    GGameData* data = GObjectFactory::Instance().GetGameData();
    if (!data->LoadLevel(number)) return nullptr;
    return data->GetLevel();
  }
  GLevel* Start(int number) {
    GLevel* level = Load(number);
    if (level) level->StartLevel();
    return level;
  }
  // Game time passes in steps of 10 ms.
  void Advance(int ms) {
    for (int t = 0; t < ms; t += 10) {
      gNow += 10;
      host.tasks.Update(0);
    }
    Calls().clear();
  }
  // Game time passes until the test holds (true) or the time is up (false).
  bool RunUntil(const std::function<bool()>& done, int maxMs) {
    for (int t = 0; t < maxMs; t += 100) {
      if (done()) return true;
      Advance(100);
    }
    return done();
  }
  GGameObject* Find(GLevel* level, const std::string& name) {
    GGameObject* o = nullptr;
    return level->FindAnyObject(name.c_str(), &o) ? o : nullptr;
  }
  // Every line of the engine's and the game's logs that reports an error.
  std::vector<std::string> ErrorLines() {
    std::vector<std::string> errors;
    for (const char* file : {"log/logfile.txt", "user/debug_log.csv"}) {
      std::string text = Get(file);
      size_t start = 0;
      while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.find("ERROR") != std::string::npos || line.find("Lua error") != std::string::npos ||
            line.find("Lua Error") != std::string::npos || line.find(";Error;") != std::string::npos ||
            line.find(";Critical;") != std::string::npos) {
          errors.push_back(line);
        }
        start = end + 1;
      }
    }
    return errors;
  }
  std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
  }

  gametest::TestHost host;
  GLogicalMediator& hub = GLogicalMediator::Instance();
  ContentWnd wnd;
  FieldCtrl ctrl;
  std::vector<std::string> fatal;
  std::vector<std::string> sounds;
};

TEST_F(LevelContentTest, EveryContentFileLoadsWithoutAnError) {
  GGameData* data = GObjectFactory::Instance().GetGameData();
  EXPECT_EQ(data->GetLifeCycleType("seed"), 1);
  EXPECT_EQ(data->GetLifeCycleType("rose"), 2);
  str kind;
  EXPECT_TRUE(data->GetSeedBaseType("tulip", &kind));
  EXPECT_EQ(kind, str("seed"));
  for (int number = 1; number <= kLevelCount; ++number) {
    GLevel* level = Start(number);
    ASSERT_TRUE(level) << "level " << number;
    const int walkers = number >= 3 ? 2 : 1;
    EXPECT_EQ(static_cast<int>(level->Personages().Entries().size()), walkers) << number;
    for (const char* name : {"bed_1", "potstack_1", "seedsac_rose_1", "waterpump_1", "storehouse_1", "drive_up_1",
                             "phone_1"}) {
      EXPECT_TRUE(Find(level, name)) << name << " in level " << number;
    }
    EXPECT_TRUE(Find(level, "bed_1_child_1")) << number;
    EXPECT_GT(level->GetGoalTarget(), 0);
    EXPECT_GT(level->GetExpertTarget(), level->GetGoalTarget());
    auto* orders = dynamic_cast<GOrdersManager*>(level->GetOrdersManager());
    ASSERT_TRUE(orders);
    EXPECT_FALSE(orders->DriveUpOrders().empty());
    EXPECT_FALSE(orders->PhoneOrders().empty());
    Advance(2000);
  }
  EXPECT_TRUE(fatal.empty()) << Joined(fatal);
  std::vector<std::string> errors = ErrorLines();
  EXPECT_TRUE(errors.empty()) << Joined(errors);
}


// The storehouse's free room is the stock the storehouse dialog shows as "Free room" (the
// product named "product"): the whole capacity of an empty storehouse at the start.
TEST_F(LevelContentTest, TheStorehouseFreeRoomIsTheProductStock) {
  for (int number = 1; number <= kLevelCount; ++number) {
    GLevel* level = Start(number);
    ASSERT_TRUE(level) << "level " << number;
    GActionPlannerBase* planner = hub.GetActionPlanner();
    ASSERT_TRUE(planner);
    EXPECT_EQ(planner->GetProductCount("product"), 12) << "level " << number;
  }
}

// Every level after the first has a customer who wants a bouquet, of flowers and decorations that the
// gallery records can name.
TEST_F(LevelContentTest, LaterLevelsHaveABouquetCustomerOfPartsWithIds) {
  GGameData* data = GObjectFactory::Instance().GetGameData();
  for (int number = 1; number <= kLevelCount; ++number) {
    GLevel* level = Start(number);
    ASSERT_TRUE(level) << "level " << number;
    auto* orders = dynamic_cast<GOrdersManager*>(level->GetOrdersManager());
    ASSERT_TRUE(orders);
    int bouquets = 0;
    for (const auto& entry : orders->DriveUpOrders()) {
      const GOrder& order = entry.second;
      if (!order.bouquet) continue;
      ++bouquets;
      ASSERT_TRUE(order.clientType);
      EXPECT_NE(data->GetBunchObjectId(order.clientType->key, 0), 0) << order.clientType->key.CStr();
      for (const GOrderLine& line : order.lines) EXPECT_NE(data->GetBunchObjectId(line.name, 1), 0) << line.name.CStr();
    }
    EXPECT_EQ(bouquets, number == 1 ? 0 : 1) << "level " << number;
    ASSERT_TRUE(level->GetAccessories());
    EXPECT_EQ(level->GetAccessories()->Items().size(), 3u);
    for (const auto& entry : level->GetAccessories()->Items()) {
      EXPECT_NE(data->GetBunchObjectId(entry.first, 3), 0) << entry.first.CStr();
    }
  }
  std::vector<std::string> errors = ErrorLines();
  EXPECT_TRUE(errors.empty()) << Joined(errors);
}

// The held count of a product in the character's hands.
int Held(GGameObject* w, const char* product) {
  GFieldObject* f = AsFieldObject(w);
  return f ? f->GetHeldCount(product) : -1;
}

std::string Describe(GLevel* level) {
  std::string out;
  for (const GLevelObjectRegistry* r : {&level->SimpleObjects(), &level->Containers(), &level->Personages()}) {
    for (GGameObject* o : r->Entries()) {
      out += o->GetName().ToStdString() + "(" + o->GetBaseType().ToStdString() + ")";
      if (GFieldObject* f = AsFieldObject(o)) {
        out += f->IsNotLocked(0) ? " free" : " locked";
        out += f->IsEnabled() ? " on" : " off";
        for (const GNameKind& a : f->GetActions().Items()) out += " " + a.name.ToStdString() + ":" + std::to_string(a.kind);
      }
      out += "\n";
    }
  }
  if (auto* scenes = dynamic_cast<GSceneManager*>(GLogicalMediator::Instance().GetSceneManager())) {
    for (GLogicalScene* sc : scenes->RunningScenes()) out += "scene " + sc->GetName().ToStdString() + "\n";
  }
  return out;
}

TEST_F(LevelContentTest, LevelOnePlaysFromAnEmptyFieldToASoldOrder) {
  GLevel* level = Start(1);
  ASSERT_TRUE(level);
  GGameObject* walker = Find(level, "walker_1");
  ASSERT_TRUE(walker);
  auto click = [&](GGameObject* o) {
    ASSERT_TRUE(o);
    o->OnClick();
  };
  // The level's tutorial is loaded with it (the level screen shows its steps).
  auto* tutorial = dynamic_cast<GTutorialProcessor*>(hub.GetTutorialProcessor());
  ASSERT_TRUE(tutorial);
  for (const char* name : {"t01_pot", "t01_seed", "t01_plant", "t01_water", "t01_harvest", "t01_serve", "t01_sell"}) {
    EXPECT_TRUE(tutorial->FindEntry(name)) << name;
  }
  // A click on a point of the flowerbed: the walker takes a pot from the stack and places it.
  GGameObject* point = Find(level, "bed_1_child_1");
  click(point);
  EXPECT_TRUE(RunUntil([&] { return Held(walker, "pot") == 1; }, 6000)) << Describe(level);
  EXPECT_TRUE(RunUntil([&] { return Held(walker, "pot") == 0; }, 6000)) << Describe(level);
  Advance(1000);
  std::vector<GGameObject*> pots;
  level->FindObjectsInLifeCycleState("seed", &pots);
  ASSERT_EQ(pots.size(), 1u) << Describe(level);
  GGameObject* pot = pots[0];
  // A rose seed, planted in the pot.
  click(Find(level, "seedsac_rose_1"));
  EXPECT_TRUE(RunUntil([&] { return Held(walker, "seed") == 1; }, 6000)) << Describe(level);
  click(pot);
  Advance(6000);
  std::vector<GGameObject*> growing;
  level->FindObjectsInLifeCycleState("grow", &growing);
  ASSERT_EQ(growing.size(), 1u) << Describe(level);
  EXPECT_EQ(growing[0]->GetBaseType(), str("rose"));
  GGameObject* rose = growing[0];
  GObjectId roseId = rose->GetObjectId();
  Advance(9000);
  std::vector<GGameObject*> thirsty;
  level->FindObjectsInLifeCycleState("water", &thirsty);
  ASSERT_EQ(thirsty.size(), 1u) << Describe(level);
  // A click on the thirsty rose: the walker fetches water from the pump and pours it.
  click(rose);
  Advance(8000);
  thirsty.clear();
  level->FindObjectsInLifeCycleState("water", &thirsty);
  EXPECT_TRUE(thirsty.empty()) << Describe(level);
  Advance(5000);
  std::vector<GGameObject*> ripe;
  level->FindObjectsInLifeCycleState("rose", &ripe);
  ASSERT_EQ(ripe.size(), 1u) << Describe(level);
  click(rose);
  Advance(8000);
  EXPECT_FALSE(GGameObject::FindById(roseId));
  // The rose is the level's product now, not the walker's load.
  EXPECT_EQ(Held(walker, "rose"), 0);
  // Her hands hold the rose seed she took at the sac (its packet shows above her head) and
  // nothing of the picked rose.
  auto* gardener = dynamic_cast<GPersonage*>(walker);
  ASSERT_TRUE(gardener);
  EXPECT_EQ(Held(walker, "seed"), 1);
  EXPECT_EQ(gardener->GetProductCount(), 1);
  EXPECT_EQ(gardener->GetCarriedUnits(), 1);
  GLevelStats* stats = level->GetLevelStats();
  ASSERT_TRUE(stats);
  int stock = 0, collected = 0, sold = 0;
  ASSERT_TRUE(stats->GetProductStats("rose", &stock, &collected, &sold));
  EXPECT_EQ(stock, 1);

  // The first drive-up customer is waiting for a rose: accepted, filled from the stock, sold.
  auto* orders = dynamic_cast<GOrdersManager*>(level->GetOrdersManager());
  ASSERT_TRUE(orders);
  const int id = orders->DriveUpOrders().begin()->first;
  const GOrder* order = orders->FindOrderRecord(id);
  ASSERT_TRUE(order);
  ASSERT_EQ(order->state, GOrder::kCalling);
  auto* table = dynamic_cast<GOrdersTable*>(Find(level, "drive_up_1"));
  ASSERT_TRUE(table);
  GOrderClient* client = table->FindCustomer(id);
  ASSERT_TRUE(client);
  const int before = stats->GetMoney();
  client->OnClick();
  EXPECT_EQ(order->state, GOrder::kAccepted);
  ASSERT_EQ(order->lines.size(), 1u);
  EXPECT_EQ(order->lines[0].missing, 0);
  host.script.DoLuaString(str::Format("CPP_OnSellOrder(%d)", id).CStr());
  Advance(200);
  EXPECT_EQ(order->state, GOrder::kSold);
  // The price of a rose (30) and the lady's tip: 20% of it at full patience, less as she waited.
  EXPECT_EQ(order->money - order->bonus, 30);
  EXPECT_EQ(order->bonus, static_cast<int>(order->poise / order->maxPoise * 30 * 20 / 100.0));
  EXPECT_GT(order->bonus, 0);
  EXPECT_EQ(stats->GetMoney() - before, order->money);
  ASSERT_TRUE(stats->GetProductStats("rose", &stock, &collected, &sold));
  EXPECT_EQ(stock, 0);
  EXPECT_EQ(sold, 1);
  EXPECT_FALSE(table->FindCustomer(id));
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), "sell_order"), sounds.end());

  EXPECT_TRUE(fatal.empty()) << Joined(fatal);
  std::vector<std::string> errors = ErrorLines();
  EXPECT_TRUE(errors.empty()) << Joined(errors);
}

// Clicks on level 1 as a player makes them: each refused click plays "click_empty" and its hint
// says why (no seed chosen, still growing); a click the game takes shows none, and a hover
// asks the same question without a hint.
TEST_F(LevelContentTest, ARefusedClickOnLevelOneSaysWhyAndATakenOneSaysNothing) {
  GLevel* level = Start(1);
  ASSERT_TRUE(level);
  gametest::TestNonModal nonModal;
  hub.SetNonModalWindowManager(&nonModal);
  GGameObject* walker = Find(level, "walker_1");
  // The hint a click opens (0: none) and whether it sounded refused.
  auto click = [&](GGameObject* o, bool* refused) {
    hub.ResetPopupCountdowns();
    nonModal.pushed.clear();
    sounds.clear();
    o->OnClick();
    *refused = std::find(sounds.begin(), sounds.end(), "click_empty") != sounds.end();
    int hint = 0;
    if (!nonModal.pushed.empty()) sscanf(nonModal.pushed[0].c_str(), "gPopupEventType=%d;", &hint);
    return hint;
  };
  auto first = [&](const char* state) -> GGameObject* {
    std::vector<GGameObject*> found;
    level->FindObjectsInLifeCycleState(state, &found);
    return found.empty() ? nullptr : found[0];
  };
  bool refused = false;
  EXPECT_EQ(click(Find(level, "bed_1_child_1"), &refused), 0);
  EXPECT_FALSE(refused);
  ASSERT_TRUE(RunUntil([&] { return first("seed") && walker->IsEnabled(); }, 15000)) << Describe(level);
  GGameObject* pot = first("seed");
  EXPECT_EQ(click(pot, &refused), 1) << "a pot clicked with no seed chosen";
  EXPECT_TRUE(refused);
  EXPECT_EQ(click(Find(level, "seedsac_rose_1"), &refused), 0);
  ASSERT_TRUE(RunUntil([&] { return Held(walker, "seed") == 1 && walker->IsEnabled(); }, 15000)) << Describe(level);
  EXPECT_EQ(click(pot, &refused), 0) << "a pot clicked with the seed in hand";
  EXPECT_FALSE(refused);
  ASSERT_TRUE(RunUntil([&] { return first("grow") != nullptr; }, 15000)) << Describe(level);
  GGameObject* rose = first("grow");
  EXPECT_EQ(click(rose, &refused), GLogicalMediator::kNotReadyHint) << "a rose clicked while it grows";
  EXPECT_TRUE(refused);
  nonModal.pushed.clear();
  EXPECT_FALSE(AsFieldObject(rose)->IsNotLocked(0));  // the mouse over it
  EXPECT_TRUE(nonModal.pushed.empty());
  // A thirsty rose while the pump has water: taken, no hint.
  ASSERT_TRUE(RunUntil([&] { return first("water") == rose && walker->IsEnabled(); }, 30000)) << Describe(level);
  EXPECT_EQ(click(rose, &refused), 0);
  EXPECT_FALSE(refused);
  hub.SetNonModalWindowManager(nullptr);
}

TEST_F(LevelContentTest, APhoneOrderIsTakenAtThePhoneAndSold) {
  GLevel* level = Start(1);
  ASSERT_TRUE(level);
  auto click = [&](const char* name) {
    GGameObject* o = Find(level, name);
    ASSERT_TRUE(o) << name;
    o->OnClick();
  };
  auto first = [&](const char* state) -> GGameObject* {
    std::vector<GGameObject*> found;
    level->FindObjectsInLifeCycleState(state, &found);
    return found.empty() ? nullptr : found[0];
  };
  // A rose for the stock: pot, seed, water, harvest.
  click("bed_1_child_2");
  ASSERT_TRUE(RunUntil([&] { return first("seed") != nullptr; }, 15000)) << Describe(level);
  click("seedsac_rose_1");
  Advance(5000);
  first("seed")->OnClick();
  ASSERT_TRUE(RunUntil([&] { return first("water") != nullptr; }, 25000)) << Describe(level);
  first("water")->OnClick();
  ASSERT_TRUE(RunUntil([&] { return first("rose") != nullptr; }, 20000)) << Describe(level);
  first("rose")->OnClick();
  GLevelStats* stats = level->GetLevelStats();
  int stock = 0, collected = 0, sold = 0;
  ASSERT_TRUE(RunUntil([&] { return stats->GetProductStats("rose", &stock, &collected, &sold) && stock == 1; }, 10000));

  // The granny calls at one minute; the walker answers the phone and takes her order.
  auto* orders = dynamic_cast<GOrdersManager*>(level->GetOrdersManager());
  ASSERT_TRUE(orders);
  const int id = orders->PhoneOrders().begin()->first;
  GOrder* order = orders->FindOrderRecord(id);
  ASSERT_TRUE(RunUntil([&] { return order->state == GOrder::kCalling; }, 70000));
  click("phone_1");
  ASSERT_TRUE(RunUntil([&] { return order->state == GOrder::kAccepted; }, 10000)) << Describe(level);
  ASSERT_EQ(order->lines.size(), 1u);
  EXPECT_EQ(order->lines[0].missing, 0);
  const int before = stats->GetMoney();
  host.script.DoLuaString(str::Format("CPP_OnSellOrder(%d)", id).CStr());
  Advance(200);
  EXPECT_EQ(order->state, GOrder::kSold);
  // A rose (30) and the granny's tip of up to 30%.
  EXPECT_EQ(order->money - order->bonus, 30);
  EXPECT_EQ(order->bonus, static_cast<int>(order->poise / order->maxPoise * 30 * 30 / 100.0));
  EXPECT_EQ(stats->GetMoney() - before, order->money);
  EXPECT_TRUE(fatal.empty()) << Joined(fatal);
  std::vector<std::string> errors = ErrorLines();
  EXPECT_TRUE(errors.empty()) << Joined(errors);
}

// Every object of the level, the ones made during play included.
std::vector<GGameObject*> AllObjects(GLevel* level) {
  std::vector<GGameObject*> all;
  for (const GLevelObjectRegistry* r : {&level->SimpleObjects(), &level->Containers(), &level->Personages()}) {
    for (GGameObject* o : r->Entries()) all.push_back(o);
  }
  return all;
}

// The level's save text as the block of its own number, so that loading the level again reads it.
std::string OwnSaveBlock(GLevel* level) {
  std::string text = level->BuildSaveBlock().ToStdString();
  const std::string next = "level_" + std::to_string(level->GetLevelNumber() + 1);
  const std::string own = "level_" + std::to_string(level->GetLevelNumber());
  for (size_t at = text.find(next); at != std::string::npos; at = text.find(next, at)) text.replace(at, next.size(), own);
  return text;
}

// The text without the "key={...};" entry of the key (nested braces included).
std::string WithoutEntry(std::string text, const std::string& key) {
  size_t at = text.find(key + "={");
  if (at == std::string::npos) return text;
  size_t i = at + key.size() + 1;
  int depth = 0;
  for (; i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && --depth == 0) break;
  }
  if (i + 1 < text.size() && text[i + 1] == ';') ++i;
  return text.erase(at, i + 1 - at);
}

// The "childs={...}" blocks with their entries in name order (a bed restores its plants in the
// order of its saved table, not in the order they were planted).
std::string SortedChilds(std::string text) {
  for (size_t at = text.find("childs={"); at != std::string::npos; at = text.find("childs={", at + 1)) {
    size_t i = at + 8;
    std::vector<std::string> entries;
    size_t begin = i;
    int depth = 0;
    for (; i < text.size(); ++i) {
      if (text[i] == '{') ++depth;
      if (text[i] == '}') {
        if (depth == 0) break;
        if (--depth == 0 && i + 1 < text.size() && text[i + 1] == ';') {
          entries.push_back(text.substr(begin, i + 2 - begin));
          begin = i + 2;
        }
      }
    }
    std::sort(entries.begin(), entries.end());
    std::string joined;
    for (const std::string& e : entries) joined += e;
    text.replace(at + 8, begin - (at + 8), joined);
  }
  return text;
}

// The results of the play so far (money, sales, orders) are the finished level's record: a
// level loaded from a save block starts them anew, and its seeds are at least its own table's
// (SavedBlockTest). Everything else must come back as saved.
std::string FieldState(const std::string& saveText) {
  std::string text = saveText;
  for (const char* key : {"products_stats", "orders_stats", "level_stats", "seeds"}) text = WithoutEntry(text, key);
  return SortedChilds(text);
}

// Ten minutes of game time on the level with seeded random clicks on its objects and on field
// points, and the orders bar's sell button now and then; a level that ends starts again. Then
// its save text, read back by a fresh load of the level, gives the same field state.
// The capacity of a source or of the storehouse (-1 for anything else).
int Capacity(GGameObject* o) {
  if (auto* source = dynamic_cast<GSourceUnitArray*>(o)) return source->GetCapacity();
  if (auto* store = dynamic_cast<GStoreHouse*>(o)) return store->GetCapacity();
  return -1;
}

// Every offer of the shop's two pages (scripts/levels/upgrades.lua), bought on the first level
// that offers it with the level's money, changes the play at once; the helpers keep their
// upgrades on the next level, whose helper page has nothing left to buy.
TEST_F(LevelContentTest, EveryShopOfferChangesThePlayAndTheHelpersKeepTheirUpgrades) {
  InstallUpgradesManager();
  auto* manager = dynamic_cast<GUpgradesManager*>(hub.GetUpgradesManager());
  ASSERT_TRUE(manager);
  using Measure = std::function<int(GLevel*)>;
  auto capacity = [this](const char* name) -> Measure { return [this, name](GLevel* l) { return Capacity(Find(l, name)); }; };
  Measure pots = [this](GLevel* l) {
    auto* walker = dynamic_cast<GPersonage*>(Find(l, "walker_1"));
    return walker ? walker->GetPotCount() : -1;
  };
  auto stock = [this](const char* name) -> Measure {
    return [this, name](GLevel*) { return hub.GetActionPlanner()->GetProductCount(name); };
  };
  auto decorations = [](const char* name) -> Measure {
    return [name](GLevel* l) { return l->GetAccessories() ? l->GetAccessories()->GetCount(name) : -1; };
  };
  struct Case {
    const char* offer;
    int level, page;
    Measure measure;
    int before, after;  // before -1: any count, after it that count plus "after"
  };
  const Case cases[] = {
      {"walker_1", 1, 0, pots, 2, 4},
      {"potstack_1", 1, 0, capacity("potstack_1"), 8, 12},
      {"waterpump_1", 1, 0, capacity("waterpump_1"), 4, 6},
      {"storehouse_1", 1, 0, capacity("storehouse_1"), 12, 20},
      {"rose", 1, 1, stock("rose"), -1, 10},
      {"tulip", 2, 1, stock("tulip"), -1, 10},
      {"daisy", 3, 1, stock("daisy"), -1, 10},
      {"ribbon", 1, 1, decorations("ribbon"), -1, 3},
      {"bow", 2, 1, decorations("bow"), -1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offer);
    GLevel* level = Start(c.level);
    ASSERT_TRUE(level);
    level->GetLevelStats()->AddMoney(1000);
    std::vector<GShopOffer> offers;
    manager->BuildShopList(c.level, c.page, &offers, false);
    auto it = std::find_if(offers.begin(), offers.end(), [&](const GShopOffer& o) { return o.name == c.offer; });
    ASSERT_NE(it, offers.end());
    ASSERT_TRUE(it->record);
    EXPECT_FALSE(it->record->animState.IsEmpty());
    const int before = c.measure(level);
    if (c.before >= 0) EXPECT_EQ(before, c.before);
    const int money = level->GetLevelStats()->GetMoney();
    EXPECT_FALSE(manager->BuyShopItem(&*it)) << "nothing to place";
    EXPECT_EQ(level->GetLevelStats()->GetMoney(), money - it->record->price);
    EXPECT_EQ(c.measure(level), c.before >= 0 ? c.after : before + c.after);
  }

  // All the helpers of level 1 bought: the page is empty, and level 2 makes them upgraded.
  GLevel* level = Start(1);
  ASSERT_TRUE(level);
  level->GetLevelStats()->AddMoney(1000);
  std::vector<GShopOffer> offers;
  manager->BuildShopList(1, 0, &offers, false);
  EXPECT_EQ(offers.size(), 4u);
  for (const GShopOffer& offer : std::vector<GShopOffer>(offers)) manager->BuyShopItem(&offer);
  manager->BuildShopList(1, 0, &offers, false);
  EXPECT_TRUE(offers.empty());
  host.script.DoLuaString(("gGlobalPlayerInfo.serialization = {}; " + level->BuildSaveBlock().ToStdString()).c_str());
  level = Start(2);
  ASSERT_TRUE(level);
  EXPECT_EQ(pots(level), 4);
  EXPECT_EQ(Capacity(Find(level, "potstack_1")), 12);
  EXPECT_EQ(Capacity(Find(level, "waterpump_1")), 6);
  EXPECT_EQ(Capacity(Find(level, "storehouse_1")), 20);
  manager->BuildShopList(2, 0, &offers, false);
  EXPECT_TRUE(offers.empty());
  EXPECT_TRUE(fatal.empty()) << Joined(fatal);
  std::vector<std::string> errors = ErrorLines();
  EXPECT_TRUE(errors.empty()) << Joined(errors);
}

class LevelSoakTest : public LevelContentTest {
 protected:
  void Soak(int number, uint32_t seed) {
    GLevel* level = Start(number);
    ASSERT_TRUE(level);
    TRandom random;
    random.Seed(seed);
    int clicks = 0, restarts = 0, sales = 0;
    for (int ms = 0; ms < 10 * 60 * 1000; ms += 250) {
      Advance(250);
      level = GObjectFactory::Instance().GetGameData()->GetLevel();
      ASSERT_TRUE(level);
      if (level->GetGameMode() >= GGameMode::kTimeUp && level->GetGameMode() <= GGameMode::kNeverEntered) {
        level = Start(number);
        ASSERT_TRUE(level);
        ++restarts;
        continue;
      }
      const int roll = random.NextIntInRange(0, 9);
      if (roll < 6) {
        std::vector<GGameObject*> all = AllObjects(level);
        all[static_cast<size_t>(random.NextIntInRange(0, static_cast<int>(all.size()) - 1))]->OnClick();
        ++clicks;
      } else if (roll < 8) {
        const int x = random.NextIntInRange(0, 799), y = random.NextIntInRange(0, 599);
        level->OnMouseDown(x, y);
        level->OnMouseUp(x, y);
        ++clicks;
      } else if (roll == 8) {
        auto* orders = dynamic_cast<GOrdersManager*>(level->GetOrdersManager());
        ASSERT_TRUE(orders);
        for (const std::map<int, GOrder>* list : {&orders->DriveUpOrders(), &orders->PhoneOrders()}) {
          for (const auto& entry : *list) {
            if (entry.second.state != GOrder::kAccepted) continue;
            host.script.DoLuaString(str::Format("CPP_OnSellOrder(%d)", entry.first).CStr());
            ++sales;
            break;
          }
        }
      }
    }
    EXPECT_GT(clicks, 1000);
    EXPECT_GE(restarts, 1);
    EXPECT_GT(sales, 0);
    EXPECT_TRUE(fatal.empty()) << fatal.size() << " fatal script calls, the first " << fatal.front();
    std::vector<std::string> errors = ErrorLines();
    EXPECT_TRUE(errors.empty()) << Joined(errors);

    std::string saved = OwnSaveBlock(level);
    EXPECT_NE(saved.find("dynamic=1;"), std::string::npos) << "no pot or plant stands on the field:\n" << saved;
    host.script.DoLuaString(("gGlobalPlayerInfo.serialization = {}; " + saved).c_str());
    GLevel* reloaded = Load(number);
    ASSERT_TRUE(reloaded);
    std::string again = OwnSaveBlock(reloaded);
    EXPECT_EQ(FieldState(again), FieldState(saved));
  }
};

TEST_F(LevelSoakTest, LevelOneTakesTenMinutesOfRandomClicksAndItsSaveTextReloadsToTheSameState) {
  Soak(1, 20261219);
}

TEST_F(LevelSoakTest, LevelsTwoAndThreeTakeTenMinutesOfRandomClicksEach) {
  for (int number : {2, 3}) {
    SCOPED_TRACE("level " + std::to_string(number));
    Soak(number, 7u * number);
  }
}


// A player who keeps the beds busy for a level's whole time: pots on empty bed points, seeds of
// every kind in turn, water for thirsty plants, ripe flowers picked, and a click on the pump or
// the pot stack whenever one of them asks to be charged. Every plant that asks for water gets it.
class KeepWateringTest : public LevelContentTest {
 protected:
  static int Busy(GGameObject* o) { return AsFieldObject(o)->GetBusyCount(); }
  static bool AsksForCharge(GGameObject* o) {
    const NameKindList& actions = AsFieldObject(o)->GetActions();
    return !actions.Empty() && actions.Items().front().kind == kActionMake;
  }
  std::vector<GGameObject*> InState(GLevel* level, const char* state) {
    std::vector<GGameObject*> found;
    level->FindObjectsInLifeCycleState(state, &found);
    return found;
  }
  // Plays the first two points of the first bed until n roses are ripe on them (pots set,
  // rose seeds planted, plants watered).
  void GrowRoses(GLevel* level, size_t n) {
    GGameObject* sac = Find(level, "seedsac_rose_1");
    ASSERT_TRUE(sac);
    const char* const points[] = {"bed_1_child_1", "bed_1_child_2"};
    for (int ms = 0; ms < 120000 && InState(level, "rose").size() < n; ms += 500) {
      for (const char* point : points) {
        GGameObject* p = Find(level, point);
        if (Busy(p) == 0 && AsFieldObject(p)->IsNotLocked(0)) p->OnClick();
      }
      std::vector<GGameObject*> pots = InState(level, "seed");
      if (!pots.empty() && Busy(sac) == 0) sac->OnClick();
      for (GGameObject* pot : pots) {
        if (Busy(pot) == 0) pot->OnClick();
      }
      for (GGameObject* plant : InState(level, "water")) {
        if (Busy(plant) == 0) plant->OnClick();
      }
      Advance(500);
    }
  }
  void PlayWholeLevel(int number, int walkers) {
    GLevel* level = Start(number);
    ASSERT_TRUE(level);
    ASSERT_EQ(static_cast<int>(level->Personages().Entries().size()), walkers);
    std::vector<GGameObject*> points, sacs;
    for (GGameObject* o : AllObjects(level)) {
      if (o->GetBaseType() == "bed_point") points.push_back(o);
      if (o->IsKindOf(GTypeId::GSeedSac)) sacs.push_back(o);
    }
    GGameObject* pump = Find(level, "waterpump_1");
    GGameObject* stack = Find(level, "potstack_1");
    ASSERT_TRUE(pump && stack && !sacs.empty());
    auto* pumpUnits = dynamic_cast<GSourceUnitArray*>(pump);
    ASSERT_TRUE(pumpUnits);
    std::map<GObjectId, int> thirstySince;
    int waterings = 0, charges = 0, longestWait = 0;
    size_t sac = 0;
    const int end = (level->GetTimeLimit() + 10) * 1000;
    int ms = 0;
    for (; ms < end && (level->GetGameMode() == GGameMode::kRunning || level->GetGameMode() == GGameMode::kTimeAlert); ms += 500) {
      // The hints about a seed in hand show only while a walker holds one.
      hub.ResetPopupCountdowns();
      for (GGameObject* point : points) {
        if (Busy(point) == 0 && AsFieldObject(point)->IsNotLocked(0)) point->OnClick();
      }
      std::vector<GGameObject*> pots = InState(level, "seed");
      if (!pots.empty()) {
        GGameObject* s = sacs[sac++ % sacs.size()];
        if (Busy(s) == 0) s->OnClick();
        for (GGameObject* pot : pots) {
          if (Busy(pot) == 0) pot->OnClick();
        }
      }
      std::vector<GGameObject*> thirsty = InState(level, "water");
      for (GGameObject* plant : thirsty) {
        thirstySince.emplace(plant->GetObjectId(), ms);
        if (Busy(plant) == 0) plant->OnClick();
      }
      for (auto it = thirstySince.begin(); it != thirstySince.end();) {
        GGameObject* plant = GGameObject::FindById(it->first);
        if (plant && std::find(thirsty.begin(), thirsty.end(), plant) != thirsty.end()) {
          longestWait = std::max(longestWait, ms - it->second);
          ++it;
        } else {
          ++waterings;
          it = thirstySince.erase(it);
        }
      }
      ASSERT_LT(longestWait, 60000) << "a plant waits for water at " << ms / 1000 << " s after " << waterings
                                     << " waterings\n" << Describe(level);
      for (const char* flower : {"rose", "tulip", "daisy"}) {
        for (GGameObject* ripe : InState(level, flower)) {
          if (Busy(ripe) == 0) ripe->OnClick();
        }
      }
      for (GGameObject* source : {pump, stack}) {
        if (Busy(source) == 0 && AsksForCharge(source)) source->OnClick();
      }
      for (int hint : {GLogicalMediator::kSeedBackHint, GLogicalMediator::kSeedInHandHint}) {
        if (hub.GetPopupCountdown(hint) == 0) continue;
        bool held = false;
        for (GGameObject* w : level->Personages().Entries()) held = held || dynamic_cast<GPersonage*>(w)->GetHeldSeedCount() > 0;
        EXPECT_TRUE(held) << "hint " << hint << " at " << ms / 1000 << " s with no seed in hand\n" << Describe(level);
      }
      const int before = pumpUnits->GetUnitCount();
      Advance(500);
      if (pumpUnits->GetUnitCount() > before) ++charges;
    }
    EXPECT_GE(ms, level->GetTimeLimit() * 1000) << "the level ended early";
    // The pump holds 4 units: a level's worth of plants empties it again and again.
    EXPECT_GE(charges, 3);
    EXPECT_GE(waterings, 4 * charges);
    EXPECT_TRUE(fatal.empty()) << Joined(fatal);
    std::vector<std::string> errors = ErrorLines();
    EXPECT_TRUE(errors.empty()) << Joined(errors);
  }
};

// A storehouse with room for one flower: of two ripe roses clicked, one is picked; the other
// stays on its bed with the hint that the storehouse is full, and the free room never goes
// below none.
TEST_F(KeepWateringTest, APickIntoAFullStorehouseIsRefusedWithItsHint) {
  GLevel* level = Start(3);
  ASSERT_TRUE(level);
  auto* store = dynamic_cast<GStoreHouse*>(level->GetStoreHouse());
  ASSERT_TRUE(store && level->GetLevelStats());
  level->GetLevelStats()->AddProduct("rose", store->GetCapacity() - 1, true);
  GActionPlannerBase* planner = hub.GetActionPlanner();
  ASSERT_EQ(planner->GetProductCount("product"), 1);
  GrowRoses(level, 2);
  std::vector<GGameObject*> ripe = InState(level, "rose");
  ASSERT_EQ(ripe.size(), 2u) << Describe(level);
  hub.ResetPopupCountdowns();
  ripe[0]->OnClick();
  EXPECT_EQ(hub.GetPopupCountdown(GLogicalMediator::kStorehouseFullHint), 0) << "the room left was refused";
  ripe[1]->OnClick();
  EXPECT_GT(hub.GetPopupCountdown(GLogicalMediator::kStorehouseFullHint), 0) << "no hint that the storehouse is full";
  for (int ms = 0; ms < 10000; ms += 100) {
    Advance(100);
    ASSERT_GE(planner->GetProductCount("product"), 0) << "the free room went below none\n" << Describe(level);
  }
  EXPECT_EQ(InState(level, "rose").size(), 1u) << Describe(level);
  EXPECT_EQ(store->GetUnits(), store->GetCapacity());
  EXPECT_EQ(planner->GetProductCount("product"), 0);
  EXPECT_TRUE(ErrorLines().empty()) << Joined(ErrorLines());
}

// Rose seeds and ripe roses share the name "rose": the level's seed count is counted down by
// planting only. A ripe rose is picked without a seed, also when the last seed is planted.
TEST_F(KeepWateringTest, APickTakesNoSeedAndARoseIsPickedWhenTheSeedsAreOut) {
  for (int number : {2, 3}) {
    SCOPED_TRACE(number);
    GLevel* level = Start(number);
    ASSERT_TRUE(level);
    GActionPlannerBase* planner = hub.GetActionPlanner();
    const int seeds = planner->GetProductCount("rose");
    ASSERT_GT(seeds, 0);
    GrowRoses(level, 2);
    std::vector<GGameObject*> ripe = InState(level, "rose");
    ASSERT_EQ(ripe.size(), 2u) << Describe(level);
    EXPECT_EQ(planner->GetProductCount("rose"), seeds - 2) << "two roses planted";
    GObjectId first = ripe[0]->GetObjectId(), second = ripe[1]->GetObjectId();
    ripe[0]->OnClick();
    EXPECT_TRUE(RunUntil([&] { return !GGameObject::FindById(first); }, 10000)) << Describe(level);
    EXPECT_EQ(planner->GetProductCount("rose"), seeds - 2) << "a pick took a seed";
    // The second rose stands on its bed after the last seed went into a pot.
    planner->SetProductCount("rose", 0, false);
    hub.ResetPopupCountdowns();
    sounds.clear();
    ripe[1]->OnClick();
    EXPECT_EQ(std::find(sounds.begin(), sounds.end(), "click_empty"), sounds.end()) << "the pick was refused";
    EXPECT_TRUE(RunUntil([&] { return !GGameObject::FindById(second); }, 10000)) << Describe(level);
    EXPECT_EQ(planner->GetProductCount("rose"), 0);
    int stock = 0, collected = 0, sold = 0;
    ASSERT_TRUE(level->GetLevelStats()->GetProductStats("rose", &stock, &collected, &sold));
    EXPECT_EQ(collected, 2);
    EXPECT_TRUE(ErrorLines().empty()) << Joined(ErrorLines());
    GObjectFactory::Instance().GetGameData()->UnloadLevel();
  }
}

// The pump's hint that it still has water shows only while it has some; a click on the empty
// pump charges it instead.
TEST_F(KeepWateringTest, ThePumpSaysItHasWaterOnlyWhileItHasSome) {
  GLevel* level = Start(3);
  ASSERT_TRUE(level);
  auto* pump = dynamic_cast<GWaterPump*>(Find(level, "waterpump_1"));
  ASSERT_TRUE(pump);
  hub.ResetPopupCountdowns();
  pump->OnClick();
  EXPECT_GT(hub.GetPopupCountdown(10), 0) << "a full pump says so";
  // Two pots, seeds and water until the pump runs dry.
  for (const char* point : {"bed_1_child_1", "bed_1_child_2", "bed_1_child_3"}) Find(level, point)->OnClick();
  for (int ms = 0; ms < 300000 && pump->GetUnitCount() > 0; ms += 500) {
    std::vector<GGameObject*> pots = InState(level, "seed");
    if (!pots.empty() && Busy(Find(level, "seedsac_tulip_1")) == 0) Find(level, "seedsac_tulip_1")->OnClick();
    for (GGameObject* pot : pots) {
      if (Busy(pot) == 0) pot->OnClick();
    }
    for (GGameObject* plant : InState(level, "water")) {
      if (Busy(plant) == 0) plant->OnClick();
    }
    for (GGameObject* ripe : InState(level, "tulip")) {
      if (Busy(ripe) == 0) ripe->OnClick();
    }
    for (const char* point : {"bed_1_child_1", "bed_1_child_2", "bed_1_child_3"}) {
      GGameObject* p = Find(level, point);
      if (Busy(p) == 0 && AsFieldObject(p)->IsNotLocked(0)) p->OnClick();
    }
    Advance(500);
  }
  ASSERT_EQ(pump->GetUnitCount(), 0) << Describe(level);
  // Free of the scenes that took its last water.
  ASSERT_TRUE(RunUntil([&] { return AsksForCharge(pump) && pump->IsNotLocked(0); }, 10000)) << Describe(level);
  hub.ResetPopupCountdowns();
  pump->OnClick();
  EXPECT_EQ(hub.GetPopupCountdown(10), 0) << "the empty pump does not say it has water";
  EXPECT_TRUE(RunUntil([&] { return pump->GetUnitCount() == 4; }, 20000)) << Describe(level);
}

// Level 4's cow in play: a click when she asks for hay brings it from the rack, one for water
// brings it from the pump; after her rest her milk goes into the storehouse (its room taken
// once) and she asks for hay again. The churn takes that milk from the storehouse, churns it
// into butter while the walker works it, and its butter joins the stock as well.
TEST_F(KeepWateringTest, TheCowIsFedWateredAndMilkedAndTheChurnTurnsHerMilkIntoButter) {
  // Her help is remembered in the player's record.
  SetSetting(settingnames::kEncryptionKey, "test-key");
  GLevel* level = Start(4);
  ASSERT_TRUE(level);
  auto* cow = dynamic_cast<GCow*>(Find(level, "cow_1"));
  auto* churn = dynamic_cast<GChurn*>(Find(level, "churn_1"));
  auto* rack = dynamic_cast<GSourceUnitArray*>(Find(level, "hayrack_1"));
  auto* store = dynamic_cast<GStoreHouse*>(level->GetStoreHouse());
  ASSERT_TRUE(cow && churn && rack && store);
  GActionPlannerBase* planner = hub.GetActionPlanner();
  GLevelStats* stats = level->GetLevelStats();
  auto stock = [&](const char* product) {
    int n = 0;
    return stats->GetProductStats(product, &n, nullptr, nullptr) ? n : 0;
  };
  const int room = planner->GetProductCount("product");
  const int hay = rack->GetUnitCount();
  // Her first click tells the player about her, once.
  hub.ResetPopupCountdowns();
  EXPECT_EQ(cow->GetLifeStateName(), str("food"));
  cow->OnClick();
  EXPECT_GT(hub.GetPopupCountdown(GLogicalMediator::kCowHint), 0) << "the first click on the cow shows her help";
  ASSERT_TRUE(RunUntil([&] { return cow->GetLifeStateName() == str("water"); }, 20000)) << Describe(level);
  EXPECT_EQ(rack->GetUnitCount(), hay - 1) << "her hay came from the rack";
  ASSERT_TRUE(RunUntil([&] { return AsFieldObject(cow)->IsNotLocked(0); }, 5000)) << Describe(level);
  cow->OnClick();
  ASSERT_TRUE(RunUntil([&] { return cow->GetLifeStateName() == str("rest"); }, 20000)) << Describe(level);
  ASSERT_TRUE(RunUntil([&] { return cow->GetLifeStateName() == str("product"); }, 20000)) << Describe(level);
  ASSERT_TRUE(RunUntil([&] { return AsFieldObject(cow)->IsNotLocked(0); }, 5000)) << Describe(level);
  cow->OnClick();
  ASSERT_TRUE(RunUntil([&] { return stock("milk") == 1; }, 20000)) << Describe(level);
  EXPECT_EQ(planner->GetProductCount("product"), room - 1) << "the milk takes one unit of room";
  EXPECT_EQ(store->GetUnits(), 1);
  EXPECT_FALSE(cow->HasProduct("product", 1)) << "the cow let go of her milk";
  for (GGameObject* w : level->Personages().Entries()) EXPECT_EQ(Held(w, "product"), 0) << w->GetName().CStr();
  ASSERT_TRUE(RunUntil([&] { return cow->GetLifeStateName() == str("food"); }, 5000)) << "her cycle starts again";
  // The churn.
  ASSERT_TRUE(RunUntil([&] { return churn->IsNotLocked(0); }, 5000)) << Describe(level);
  churn->OnClick();
  ASSERT_TRUE(RunUntil([&] { return churn->GetReadyCount() > 0 && churn->IsNotLocked(0); }, 30000)) << Describe(level);
  EXPECT_EQ(stock("milk"), 0) << "the churn took the milk";
  EXPECT_EQ(planner->GetProductCount("product"), room) << "the milk's room is free again";
  churn->OnClick();
  ASSERT_TRUE(RunUntil([&] { return stock("butter") == 1; }, 20000)) << Describe(level);
  EXPECT_EQ(planner->GetProductCount("product"), room - 1);
  EXPECT_EQ(store->GetUnits(), 1);
  ASSERT_TRUE(RunUntil([&] { return churn->GetReadyCount() == 0 && churn->IsEnabled(); }, 5000));
  EXPECT_TRUE(fatal.empty()) << Joined(fatal);
  std::vector<std::string> errors = ErrorLines();
  EXPECT_TRUE(errors.empty()) << Joined(errors);
}

// Players on each level of the content: an attentive one looks every second and a half, takes
// every order when it comes, grows what the orders ask for (as many pots as are wanted),
// waters, picks and sells as soon as an order is full; a new player looks only every four and
// a half seconds, waters a plant only when she has seen it ask before, and now and then takes
// the seed of a flower no order wants. The new player must reach bronze, the attentive one
// gold; the idle one must lose.
struct BalancePlayer {
  const char* name;
  int lookMs;        // 0: never looks
  int lateWaterMs;   // a plant waits this long for water after she first saw it ask
  int wrongSeedEvery;  // every n-th seed taken is the wrong one (0: never)
};

constexpr BalancePlayer kAttentive{"attentive", 1500, 0, 0};
constexpr BalancePlayer kNewPlayer{"new", 4500, 4500, 4};
constexpr BalancePlayer kIdle{"idle", 0, 0, 0};

class LevelBalanceTest : public KeepWateringTest, public ::testing::WithParamInterface<int> {
 protected:
  // The policy's clicks on the objects themselves, its sales through the sell hook.
  class DirectActions : public attentive::Actions {
   public:
    explicit DirectActions(TScript* script) : script_(script) {}
    void Click(GGameObject* object) override { object->OnClick(); }
    void Sell(int orderId) override { script_->DoLuaString(str::Format("CPP_OnSellOrder(%d)", orderId).CStr()); }

   private:
    TScript* script_;
  };

  // The money at the end of the level as the player plays it.
  int PlayToTheEnd(int number, const BalancePlayer& player) {
    GLevel* level = Start(number);
    EXPECT_TRUE(level);
    if (!level) return 0;
    attentive::Player policy(level, {player.lateWaterMs, player.wrongSeedEvery});
    EXPECT_TRUE(policy.Ready());
    DirectActions act(&host.script);
    wnd.finishWhenServed = true;
    const int end = (level->GetTimeLimit() + 60) * 1000;
    for (ms_ = 0; ms_ < end && level->IsInPlay(); ms_ += 500) {
      // A player looks and clicks now and then, not at every frame.
      if (player.lookMs > 0 && ms_ % player.lookMs == 0) policy.Look(&act, ms_);
      Advance(500);
    }
    wnd.finishWhenServed = false;
    GLevelStats* stats = level->GetLevelStats();
    printf("level %d (%s): $%d at %d s; orders done %d, lost %d (missed calls %d), earned %d (sales %d, fees %d, "
           "time bonus %d, harvest bonus %d), spent %d, units sold %d\n",
           number, player.name, stats->GetMoney(), ms_ / 1000, stats->GetOrdersDone(), stats->GetOrdersLost(),
           stats->GetMissedCalls(), stats->GetEarned(), stats->GetProductSales(), stats->GetFees(), stats->GetBonus(1),
           stats->GetBonus(2), stats->GetSpent(), stats->GetUnitsSold());
    if (getenv("TB_BALANCE_DETAIL")) printf("%s\n%s\n", level->BuildResultText().CStr(), Describe(level).c_str());
    return stats->GetMoney();
  }

  int ms_ = 0;
};

TEST_P(LevelBalanceTest, ANewPlayerReachesBronzeAnAttentiveOneGoldAndAnIdleOneLoses) {
  const int number = GetParam();
  GGameData* data = GObjectFactory::Instance().GetGameData();
  std::map<std::string, int> money;
  for (const BalancePlayer* player : {&kAttentive, &kNewPlayer, &kIdle}) {
    money[player->name] = PlayToTheEnd(number, *player);
    if (player != &kIdle) data->UnloadLevel();
  }
  GLevel* level = data->GetLevel();
  ASSERT_TRUE(level);
  const int bronze = level->MedalMark("bronze", 0), silver = level->MedalMark("silver", 0),
            gold = level->MedalMark("gold", 0);
  printf("level %d: attentive $%d, new $%d, idle $%d (bronze $%d, silver $%d, gold $%d)\n", number,
         money["attentive"], money["new"], money["idle"], bronze, silver, gold);
  EXPECT_GE(money["new"], bronze) << "level " << number;
  EXPECT_GE(money["attentive"], gold) << "level " << number;
  EXPECT_LT(money["idle"], bronze) << "level " << number;
  EXPECT_TRUE(fatal.empty()) << Joined(fatal);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelBalanceTest, ::testing::Values(1, 2, 3, 4));

TEST_F(KeepWateringTest, TwoWalkersWaterTheirPlantsForTheWholeLevel) { PlayWholeLevel(3, 2); }

TEST_F(KeepWateringTest, OneWalkerWatersHerPlantsForTheWholeLevel) { PlayWholeLevel(2, 1); }

// Every change of money on the field flies its amount from its place: gains rise in green,
// losses sink in red; what the shop takes flies from under the money counter.
TEST_F(LevelContentTest, EveryMoneyChangeOfTheLevelFliesFromItsPlaceWithItsSignAndColour) {
  GLevel* level = Start(1);
  ASSERT_TRUE(level);
  GLevelStats* stats = level->GetLevelStats();
  auto* orders = dynamic_cast<GOrdersManager*>(level->GetOrdersManager());
  auto* phone = dynamic_cast<GOrdersPhone*>(Find(level, "phone_1"));
  auto* table = dynamic_cast<GOrdersTable*>(Find(level, "drive_up_1"));
  GGameObject* sac = Find(level, "seedsac_rose_1");
  ASSERT_TRUE(stats && orders && phone && table && sac);
  stats->AddMoney(500);
  GOrder& call = *orders->FindOrderRecord(orders->PhoneOrders().begin()->first);
  GOrder& car = *orders->FindOrderRecord(orders->DriveUpOrders().begin()->first);
  GUpgradesManager* upgrades = dynamic_cast<GUpgradesManager*>(hub.GetUpgradesManager());
  ASSERT_TRUE(upgrades);
  std::vector<GShopOffer> offers;
  upgrades->BuildShopList(1, 0, &offers, false);
  ASSERT_FALSE(offers.empty()) << "level 1's shop offers nothing";

  struct Case {
    const char* change;
    std::function<void()> make;
    const char* colour;
    bool rises;
    bool onScreen;
    TVec2 at;
  };
  const std::vector<Case> cases = {
      {"missed call", [&] { phone->MissCall(call); }, "FF0000FF", false, false, phone->GetPosition()},
      {"customer lost", [&] { table->OnCustomerLost(car); }, "FF0000FF", false, false, table->GetPosition()},
      {"seed planted", [&] { stats->EarnProductScore(sac, "seed", 1); }, "44ff88", true, false, sac->GetPosition()},
      {"purchase", [&] { upgrades->BuyShopItem(&offers.front()); }, "ff4444", false, true, TVec2(90, 70)},
  };
  for (const Case& c : cases) {
    wnd.flying.clear();
    c.make();
    ASSERT_EQ(wnd.flying.size(), 1u) << c.change << " flies no text or more than one";
    const FlyText& f = wnd.flying.front();
    EXPECT_NE(f.text.find(c.colour), std::string::npos) << c.change << ": " << f.text;
    EXPECT_EQ(f.rises, c.rises) << c.change;
    EXPECT_EQ(f.onScreen, c.onScreen) << c.change;
    EXPECT_FLOAT_EQ(f.point.x, c.at.x) << c.change;
    EXPECT_FLOAT_EQ(f.point.y, c.at.y) << c.change;
    if (c.rises) EXPECT_NE(f.text.find(" +"), std::string::npos) << c.change << " shows no sign: " << f.text;
  }
}

// --- Every state the code or a script sets on a level object is in the object's description.

// The level's object types and the data their states are made of, from its script.
constexpr const char* kStateProbe = R"(
local out = {}
local function add(t) table.insert(out, table.concat(t, "|")) end
for name, t in pairs(Base_types.object_types) do
  local cycle = {}
  for _, s in pairs(t.life_cycle or {}) do table.insert(cycle, s.name) end
  add({"type", name, t.class_name or "", t.xml_anim or "", t.script_name or "", table.concat(cycle, ",")})
end
for name, o in pairs(LevelData.objects_data or {}) do
  add({"subtype", o.base_type or "", o.main_expected_subtype or ""})
end
for key in pairs(Base_types.client_types or {}) do add({"client", key}) end
for name, fields in pairs(LevelData.types or {}) do add({"skill", name, tostring(fields.skill or 0)}) end
gStateProbe = table.concat(out, "\n")
)";

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> SplitText(const std::string& text, char by) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(by, start);
    if (end == std::string::npos) end = text.size();
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Every state id of a description file (of all its objects: a state is set on the whole tree).
std::set<std::string> DescribedStates(const std::string& text) {
  std::set<std::string> ids;
  const std::string open = "<state id=\"";
  for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
    size_t begin = at + open.size();
    ids.insert(text.substr(begin, text.find('"', begin) - begin));
  }
  return ids;
}

struct ObjectType {
  std::string className, visual, script;
  std::vector<std::string> lifeCycle;
};

struct LevelStateData {
  std::map<std::string, ObjectType> types;
  std::map<std::string, std::set<std::string>> subtypes;  // by base type
  std::map<std::string, std::set<int>> skills;            // by type name
  std::set<std::string> clients;
};

void AddRange(std::set<std::string>* to, const char* format, int from, int last) {
  for (int i = from; i <= last; ++i) to->insert(str::Format(format, i).ToStdString());
}

// The star states of the patience or ring time (0 to 10 stars, each with its two transitions).
void AddStars(std::set<std::string>* to) {
  AddRange(to, "star_%d", 0, 10);
  AddRange(to, "star_%d_lost", 0, 10);
  AddRange(to, "star_%d_earn", 0, 10);
}

// The unit counter of the sources: a digit at each of three places, the upper two hidden.
void AddCounter(std::set<std::string>* to) {
  AddRange(to, "counter1_%d", 0, 9);
  AddRange(to, "counter2_%d", 0, 9);
  AddRange(to, "counter3_%d", 0, 9);
  to->insert("hide_counter2");
  to->insert("hide_counter3");
}

// What the code sets on an object of the type (the table follows the classes' code); the
// life-cycle names come from the type's script when it shows them (plant.lua).
std::set<std::string> StatesSetOn(const std::string& name, const ObjectType& type, const LevelStateData& data,
                                  const std::string& scriptText) {
  std::set<std::string> s = {"normal"};
  const std::string& c = type.className;
  std::set<int> skills = data.skills.count(name) ? data.skills.at(name) : std::set<int>{0};
  // Every field object the walker is sent to shows its busy tick, and the waiting mark while
  // its click is queued for a walker.
  s.insert({"check_on", "check_wait", "hide_number", "check_hide"});
  if (c == "GOrdersPhone") {
    s.insert("phone_call");
    AddStars(&s);
  } else if (c == "GOrderClient") {
    for (const std::string& k : data.clients) s.insert({k, k + "_draw_attention_begin", k + "_angry_begin"});
    s.insert({"bunch_ico", "hide_bunch_ico"});
    AddStars(&s);
  } else if (c == "GSeedSac") {
    if (data.subtypes.count(name)) {
      for (const std::string& sub : data.subtypes.at(name)) {
        if (!sub.empty()) s.insert(sub);
      }
    }
    s.insert("empty");
  } else if (c == "GStoreHouse") {
    for (int k : skills) {
      s.insert({str::Format("skill_%d", k).ToStdString(), str::Format("pots_%d", k).ToStdString(),
                str::Format("drapery_%d", k).ToStdString()});
    }
    s.insert("hide_drapery");
    // The milk cans it keeps, up to a full storehouse of the shop's bigger size.
    s.insert("hide_all_can");
    AddRange(&s, "show_can_%d", 1, 20);
  } else if (c == "GSourceUnitArray" || c == "GWaterPump") {
    for (int k : skills) {
      for (const char* f : {"full_%d", "need_charge_%d", "charging_%d"}) s.insert(str::Format(f, k).ToStdString());
      if (c == "GWaterPump") {
        for (int t = 0; t <= 8; ++t) s.insert(str::Format("timer_%d_%d", k, t).ToStdString());
        s.insert(str::Format("stop_%d", k).ToStdString());
      }
    }
    AddCounter(&s);
  } else if (c == "GLifeCycleObject") {
    s.insert({"icon_invisible", "hide_helpseed"});
    for (const auto& sac : data.subtypes) {
      for (const std::string& seed : sac.second) {
        if (!seed.empty()) s.insert("helpseed_" + seed);
      }
    }
    if (scriptText.find("CPP_SetAnimState(s.name)") != std::string::npos) {
      for (const std::string& cycle : type.lifeCycle) s.insert(cycle);
    }
  } else if (c == "GCow") {
    // Each state shows itself (her script sets its name); a planned action hides her wish, and
    // a scene's end shows her eating.
    s.insert({"icon_invisible", "end"});
    for (const std::string& cycle : type.lifeCycle) s.insert(cycle);
  } else if (c == "GChurn") {
    s.insert({"glow", "gray", "wait"});
    // The states its script sets around its tasks.
    for (const char* set : {"churning", "butter_ready", "butter_taken"}) {
      if (scriptText.find(std::string("CPP_SetAnimState(\"") + set + "\")") != std::string::npos) s.insert(set);
    }
  } else if (c == "GFlowerbedPoint") {
    s.insert({"outline", "hide_outline"});
  } else if (c == "GPersonage") {
    // The hand objects' states are left out: they are made of the products carried.
    for (int f : {2, 4, 6, 8}) {
      for (const char* w : {"run_%d", "stay_%d", "carry_%d"}) s.insert(str::Format(w, f).ToStdString());
    }
    s.insert({"staywithseeds", "hide", "hide_pot_h1", "hide_pot_h2"});
    AddRange(&s, "hide_pot%d", 1, 4);
    for (const auto& sac : data.subtypes) {
      for (const std::string& seed : sac.second) {
        if (!seed.empty()) s.insert("icon_seed_" + seed);
      }
    }
  }
  return s;
}

// The "main_view" element of a description, from its opening to its closing tag.
std::string MainView(const std::string& xml) {
  size_t begin = xml.find("<obj id=\"main_view\"");
  if (begin == std::string::npos) return std::string();
  int depth = 0;
  for (size_t at = begin; at < xml.size();) {
    size_t open = xml.find("<obj", at), close = xml.find("</obj>", at);
    if (close == std::string::npos) break;
    if (open != std::string::npos && open < close) {
      ++depth;
      at = open + 4;
    } else {
      if (--depth == 0) return xml.substr(begin, close - begin);
      at = close + 6;
    }
  }
  return std::string();
}

// The classes whose objects take the player's clicks (the walker, the beds and their seed
// heaps do not: a bed is clicked through its places).
const std::set<std::string> kClickedClasses = {
    "GFlowerbedPoint", "GLifeCycleObject", "GSeedSac",     "GSourceUnitArray", "GWaterPump",
    "GStoreHouse",     "GOrdersPhone",     "GOrdersTable", "GOrderClient",     "GCow",
    "GChurn"};

TEST_F(LevelContentTest, EveryClickedObjectLightsUpUnderThePointerAndEveryPlaceShowsItsOutline) {
  std::set<std::string> checked;
  for (int number = 1; number <= kLevelCount; ++number) {
    GLevel* level = Load(number);
    ASSERT_TRUE(level) << "level " << number;
    level->GetScript().DoLuaString(kStateProbe);
    for (const std::string& line : SplitText(level->GetScript().GetGlobalString("gStateProbe").ToStdString(), '\n')) {
      std::vector<std::string> f = SplitText(line, '|');
      if (f[0] != "type" || f.size() != 6 || !kClickedClasses.count(f[2]) || f[3].empty()) continue;
      std::string xml = ReadFileText(std::string(TB_SOURCE_ROOT) + "/assets/" + f[3] + ".xml");
      std::string view = MainView(xml);
      checked.insert(f[1]);
      EXPECT_NE(view.find("<ObjectHighlight"), std::string::npos)
          << f[1] << " (" << f[2] << "): " << f[3] << ".xml has no over look (an ObjectHighlight in its main_view)";
      if (f[2] != "GFlowerbedPoint") continue;
      std::set<std::string> states = DescribedStates(view);
      EXPECT_TRUE(states.count("outline") && states.count("hide_outline"))
          << f[1] << ": the place shows no outline of its own";
      EXPECT_NE(view.find("<WishPhantom"), std::string::npos) << f[1] << ": the place shows no wished pot";
      EXPECT_TRUE(states.count("phantom_pot")) << f[1] << ": no picture of the pot the place wants";
    }
    GObjectFactory::Instance().GetGameData()->UnloadLevel();
  }
  EXPECT_TRUE(checked.count("bed_point") && checked.count("seedsac_rose") && checked.count("pot"))
      << "the level types were not read";
}

// At the start no walking character stands over a place of a bed, and after she set a pot on a
// place she steps off the bed to a point where she hides none.
TEST_F(LevelContentTest, TheWalkerStandsOnNoPlaceAtTheStartNorAfterSettingAPot) {
  for (int number = 1; number <= kLevelCount; ++number) {
    GLevel* level = Start(number);
    ASSERT_TRUE(level) << "level " << number;
    for (GGameObject* walker : level->Personages().Entries()) {
      EXPECT_FALSE(GFlowerbed::CoversAPlace(walker->GetPosition())) << "level " << number << ": " << walker->GetName().CStr()
                                                                   << " starts over a place";
    }
    GObjectFactory::Instance().GetGameData()->UnloadLevel();
  }
  for (int number : {1, 2}) {
    GLevel* level = Start(number);
    ASSERT_TRUE(level);
    GGameObject* walker = Find(level, "walker_1");
    for (const char* name : {"bed_1_child_1", "bed_1_child_3"}) {
      auto* point = dynamic_cast<GSimpleObject*>(Find(level, name));
      ASSERT_TRUE(point && walker);
      point->OnClick();
      ASSERT_TRUE(RunUntil([&] { return point->GetPartner() != nullptr; }, 15000)) << "level " << number << " " << name << Describe(level);
      ASSERT_TRUE(RunUntil([&] { return walker->IsEnabled() && !GFlowerbed::CoversAPlace(walker->GetPosition()); }, 8000))
          << "level " << number << ": the walker stays over a place at " << walker->GetPosition().x << ","
          << walker->GetPosition().y;
    }
    GObjectFactory::Instance().GetGameData()->UnloadLevel();
  }
}

TEST_F(LevelContentTest, EveryStateTheCodeOrAScriptSetsIsInTheObjectsDescription) {
  std::map<std::string, std::set<std::string>> missing;  // by description, with its types
  std::set<std::string> checked;
  for (int number = 1; number <= kLevelCount; ++number) {
    GLevel* level = Load(number);
    ASSERT_TRUE(level) << "level " << number;
    level->GetScript().DoLuaString(kStateProbe);
    LevelStateData data;
    for (const std::string& line : SplitText(level->GetScript().GetGlobalString("gStateProbe").ToStdString(), '\n')) {
      std::vector<std::string> f = SplitText(line, '|');
      if (f[0] == "type" && f.size() == 6) {
        data.types[f[1]] = ObjectType{f[2], f[3], f[4], f[5].empty() ? std::vector<std::string>() : SplitText(f[5], ',')};
      } else if (f[0] == "subtype" && f.size() == 3) {
        data.subtypes[f[1]].insert(f[2]);
      } else if (f[0] == "client" && f.size() == 2) {
        data.clients.insert(f[1]);
      } else if (f[0] == "skill" && f.size() == 3) {
        data.skills[f[1]].insert(std::atoi(f[2].c_str()));
      }
    }
    ASSERT_FALSE(data.types.empty()) << "level " << number << " has no object types";
    for (const auto& entry : data.types) {
      const ObjectType& type = entry.second;
      if (type.visual.empty()) continue;
      const std::string root = std::string(TB_SOURCE_ROOT) + "/assets/";
      std::string xml = ReadFileText(root + type.visual + ".xml");
      ASSERT_FALSE(xml.empty()) << entry.first << ": no description " << type.visual << ".xml";
      std::string script = type.script.empty() ? std::string() : ReadFileText(root + type.script);
      std::set<std::string> described = DescribedStates(xml);
      for (const std::string& state : StatesSetOn(entry.first, type, data, script)) {
        checked.insert(type.visual);
        if (!described.count(state)) missing[type.visual + " (" + entry.first + ", " + type.className + ")"].insert(state);
      }
    }
    GObjectFactory::Instance().GetGameData()->UnloadLevel();
  }
  EXPECT_GE(checked.size(), 10u) << "too few descriptions were checked";
  for (const auto& entry : missing) {
    std::string states;
    for (const std::string& s : entry.second) states += " " + s;
    ADD_FAILURE() << entry.first << " lacks:" << states;
  }
}

// --- the developer cheats on a level in play -------------------------------------------------

// What the cheats act on, read through the level's own state.
struct CheatView {
  int money = 0;
  int roseStock = 0;      // the statistics' count of roses
  int storedUnits = 0;    // the storehouse's units
  int freeRoom = 0;       // the planner's "product" stock: the storehouse's free room
  int pumpUnits = 0;      // the water pump's units
  int gameMode = 0;
  int result = 0;
  bool walkability = false, grid = false, pathPoints = false, maskMap = false;
};

class LevelCheatsTest : public LevelContentTest {
 protected:
  void SetUp() override {
    LevelContentTest::SetUp();
    // The level's end writes the player's record.
    SetSetting(settingnames::kEncryptionKey, "test-key");
    CheatHostMaker() = &MakeLevelCheatHost;
  }
  void TearDown() override {
    hub.GetCheats().Release();
    CheatHostMaker() = nullptr;
    LevelContentTest::TearDown();
  }
  // The level screen's cheats as the playfield makes them, in or out of the cheat mode.
  GLevelCheats& Cheats(int cheatMode) {
    host.script.DoLuaString(str::Format("gCheatMode = %d", cheatMode));
    hub.GetCheats().Init(&host.script);
    return hub.GetCheats();
  }
  CheatView View(GLevel* level) {
    CheatView v;
    GLevelStats* stats = level->GetLevelStats();
    v.money = stats->GetMoney();
    stats->GetProductStats("rose", &v.roseStock, nullptr, nullptr);
    v.gameMode = static_cast<int>(level->GetGameMode());
    v.result = stats->GetResult();
    if (auto* store = dynamic_cast<GStoreHouse*>(level->GetStoreHouse())) v.storedUnits = store->GetUnits();
    GActionPlannerBase* planner = hub.GetActionPlanner();
    v.freeRoom = planner->GetProductCount("product");
    if (auto* pump = dynamic_cast<GWaterPump*>(Find(level, "waterpump_1"))) {
      v.pumpUnits = pump->GetUnitCount();
    }
    if (auto* grid = dynamic_cast<GNavigationGrid*>(hub.GetNavigationGrid())) {
      v.walkability = grid->showWalkability;
      v.grid = grid->showGrid;
      v.pathPoints = grid->showPathPoints;
      v.maskMap = grid->showMaskMap;
    }
    return v;
  }
};

TEST_F(LevelCheatsTest, EachCheatActsOnTheLevelAsPlayWould) {
  const struct Case {
    char key;
    const char* what;
    std::function<void(const CheatView& before, const CheatView& after, ContentWnd& wnd)> check;
  } cases[] = {
      {'S', "50 money into the account, rising from the money counter",
       [](const CheatView& b, const CheatView& a, ContentWnd& wnd) {
         EXPECT_EQ(a.money - b.money, 50);
         ASSERT_EQ(wnd.flying.size(), 1u);
         EXPECT_TRUE(wnd.flying[0].onScreen);
         EXPECT_TRUE(wnd.flying[0].rises);
       }},
      {'M', "one unit of each product into the storehouse while it has room",
       [](const CheatView& b, const CheatView& a, ContentWnd&) {
         EXPECT_EQ(a.roseStock - b.roseStock, 1);
         EXPECT_GT(a.storedUnits, b.storedUnits);
         // Every unit stored takes one unit of room, no more.
         EXPECT_EQ(b.freeRoom - a.freeRoom, a.storedUnits - b.storedUnits);
         EXPECT_EQ(a.money, b.money);
       }},
      {'X', "one unit of water out of the pump",
       [](const CheatView& b, const CheatView& a, ContentWnd&) { EXPECT_EQ(b.pumpUnits - a.pumpUnits, 1); }},
      {'U', "no ground heap on the level: nothing changes",
       [](const CheatView& b, const CheatView& a, ContentWnd&) {
         EXPECT_EQ(a.pumpUnits, b.pumpUnits);
         EXPECT_EQ(a.storedUnits, b.storedUnits);
       }},
      {'W', "the walkability layer off (it starts on)",
       [](const CheatView& b, const CheatView& a, ContentWnd&) {
         EXPECT_TRUE(b.walkability);
         EXPECT_FALSE(a.walkability);
       }},
      {'G', "the grid layer on", [](const CheatView&, const CheatView& a, ContentWnd&) { EXPECT_TRUE(a.grid); }},
      {'P', "the path points on", [](const CheatView&, const CheatView& a, ContentWnd&) { EXPECT_TRUE(a.pathPoints); }},
      {'E', "the walkability map on", [](const CheatView&, const CheatView& a, ContentWnd&) { EXPECT_TRUE(a.maskMap); }},
      {'A', "the level ends as an expert win with at least the gold money",
       [](const CheatView&, const CheatView& a, ContentWnd&) {
         EXPECT_EQ(a.result, 3);
         EXPECT_EQ(a.gameMode, 7);
         GLevel* level = GLogicalMediator::Instance().GetLevel();
         EXPECT_GE(a.money, level->MedalMark("gold", level->GetExpertTarget()));
       }},
      {'Z', "the level ends as lost, its money kept",
       [](const CheatView& b, const CheatView& a, ContentWnd&) {
         EXPECT_EQ(a.result, 1);
         EXPECT_EQ(a.gameMode, 7);
         EXPECT_EQ(a.money, b.money);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.key) + ": " + c.what);
    GLevel* level = Start(1);
    ASSERT_TRUE(level);
    GLevelCheats& cheats = Cheats(1);
    Advance(500);
    wnd.flying.clear();
    CheatView before = View(level);
    EXPECT_TRUE(cheats.OnKeyDown(c.key));
    Advance(100);
    c.check(before, View(level), wnd);
  }
  EXPECT_TRUE(fatal.empty()) << Joined(fatal);
  std::vector<std::string> errors = ErrorLines();
  EXPECT_TRUE(errors.empty()) << Joined(errors);
}

// The seed in the walker's hands goes back to one and shows again in the level window.
TEST_F(LevelCheatsTest, TheSeedCheatPutsTheActiveSeedBackToOne) {
  GLevel* level = Start(1);
  ASSERT_TRUE(level);
  GLevelCheats& cheats = Cheats(1);
  GGameObject* walker = Find(level, "walker_1");
  Find(level, "seedsac_rose_1")->OnClick();
  ASSERT_TRUE(RunUntil([&] { return Held(walker, "seed") == 1; }, 6000)) << Describe(level);
  GActionPlannerBase* planner = hub.GetActionPlanner();
  ASSERT_EQ(planner->GetActiveSeed("seed"), str("rose"));
  planner->SetProductCount("rose", 4, false);
  wnd.seedShown.clear();
  EXPECT_TRUE(cheats.OnKeyDown('C'));
  EXPECT_EQ(planner->GetProductCount("rose"), 1);
  EXPECT_EQ(wnd.seedShown, "rose 1");
}

// Out of the cheat mode no cheat exists: the keys change nothing.
TEST_F(LevelCheatsTest, OutOfTheCheatModeTheKeysDoNothing) {
  GLevel* level = Start(1);
  ASSERT_TRUE(level);
  GLevelCheats& cheats = Cheats(0);
  CheatView before = View(level);
  for (char key : std::string("HOWGPRAZQLSKIEMCXUT")) EXPECT_FALSE(cheats.OnKeyDown(key)) << key;
  Advance(100);
  CheatView after = View(level);
  EXPECT_EQ(after.money, before.money);
  EXPECT_EQ(after.storedUnits, before.storedUnits);
  EXPECT_EQ(after.pumpUnits, before.pumpUnits);
  EXPECT_EQ(after.walkability, before.walkability);
  EXPECT_EQ(after.result, 0);
  EXPECT_TRUE(level->IsInPlay());
  EXPECT_TRUE(cheats.GetManager()->GetOverlayText().IsEmpty());
}

}  // namespace

// A won level's save block carries its pots into the next level: each lands on the place of
// the same name on its own bed; a pot whose place is not a free one of its bed there stays
// behind.
class CarryOverTest : public LevelContentTest {
 protected:
  std::vector<GGameObject*> Pots(GLevel* level) {
    std::vector<GGameObject*> pots;
    for (GGameObject* o : AllObjects(level)) {
      if (o->GetBaseType() == "pot") pots.push_back(o);
    }
    return pots;
  }
  // Every pot stands on a place of its own bed that holds it alone.
  void ExpectEveryPotOnAFreePlaceOfItsBed(GLevel* level) {
    std::set<GGameObject*> places;
    for (GGameObject* pot : Pots(level)) {
      GGameObject* place = pot->GetPartner();
      ASSERT_TRUE(place) << pot->GetName().CStr();
      EXPECT_EQ(place->GetBaseType(), str("bed_point")) << pot->GetName().CStr();
      EXPECT_EQ(place->GetPartner(), pot) << pot->GetName().CStr();
      EXPECT_EQ(place->GetContainer(), pot->GetContainer()) << pot->GetName().CStr();
      EXPECT_TRUE(places.insert(place).second) << place->GetName().CStr() << " holds two pots";
      EXPECT_EQ(pot->GetPosition().x, place->GetPosition().x);
      EXPECT_EQ(pot->GetPosition().y, place->GetPosition().y);
    }
  }
};

TEST_F(CarryOverTest, TheNextLevelTakesThePotsOntoThePlacesOfItsBeds) {
  GGameData* data = GObjectFactory::Instance().GetGameData();
  GLevel* level = Start(2);
  ASSERT_TRUE(level);
  for (GGameObject* o : AllObjects(level)) {
    if (o->GetBaseType() == "bed_point") o->OnClick();
  }
  Advance(40000);
  ASSERT_EQ(Pots(level).size(), 6u) << Describe(level);
  const std::string block = level->BuildSaveBlock().ToStdString();
  data->UnloadLevel();
  host.script.DoLuaString(("gGlobalPlayerInfo.serialization = {}; " + block).c_str());
  GLevel* next = Start(3);
  ASSERT_TRUE(next);
  EXPECT_EQ(Pots(next).size(), 6u);
  ExpectEveryPotOnAFreePlaceOfItsBed(next);
  EXPECT_TRUE(ErrorLines().empty()) << Joined(ErrorLines());
}

TEST_F(CarryOverTest, APotWhosePlaceIsNoFreePlaceOfItsBedStaysBehind) {
  // bed_1 keeps its pot; the phone is no place of a bed, and bed_3 cannot take bed_1's place.
  host.script.DoLuaString(R"(gGlobalPlayerInfo.serialization = { level_3 = {
    bed_1 = { childs = { bed_1_child_1 = { dynamic = 1, base_type = "pot", index = 0 },
                         phone_1 = { dynamic = 1, base_type = "pot", index = 0 } } },
    bed_3 = { childs = { bed_1_child_1 = { dynamic = 1, base_type = "pot", index = 0 },
                         bed_3_child_2 = { dynamic = 1, base_type = "pot", index = 0 } } },
    seeds = { rose = 5 } } })");
  GLevel* level = Start(3);
  ASSERT_TRUE(level);
  std::set<std::string> places;
  for (GGameObject* pot : Pots(level)) places.insert(pot->GetPartner() ? pot->GetPartner()->GetName().CStr() : "-");
  EXPECT_EQ(places, (std::set<std::string>{"bed_1_child_1", "bed_3_child_2"}));
  ExpectEveryPotOnAFreePlaceOfItsBed(level);
  EXPECT_TRUE(ErrorLines().empty()) << Joined(ErrorLines());
}

// Level tables and saved blocks read as data, with numbers far beyond int's range: the counts
// saturate, and the level loads and plays.
// Levels started from stored tables and a save block of the level before.
class SavedBlockTest : public LevelContentTest {
 protected:
  static constexpr const char* kTables =
      "LevelData={types={level={}}; level={seed=%s}}; Base_types={level={blocked_salewnd_levels={1e300}; "
      "ambient_sounds={{1e300, \"wind\"}}; background_music={{{\"tune\", 1e300}}}}; object_types={}}";
  // Level 1 of the tables with the level's seed table, after a level that left the block.
  GLevel* StartWith(const char* seed, const char* block) {
    text = "{" + std::string(str::Format(kTables, seed).CStr()) + "; block=" + block + "}";
    if (!PutSavedBlockFromSaveText(host.script.GetState(), text.c_str(), 1)) return nullptr;
    GLevel::SetLoadHook([&](GLevel& level, const str&, int number, bool editor) {
      return LoadLevelFromSaveText(level, text.c_str(), number, editor);
    });
    GLevel* level = Start(1);
    GLevel::SetLoadHook(nullptr);
    return level;
  }
  std::string text;
};

TEST_F(SavedBlockTest, NumbersBeyondIntInStoredLevelTablesSaturate) {
  struct Case {
    const char* name;
    const char* seed;
    const char* block;
    int rose;
  };
  const Case cases[] = {
      {"level seed", "{rose=1e300}", "nil", INT_MAX},
      {"saved seed", "{rose=1}", "{seeds={rose=1e300}; begin_money=-1e300; accessories={}}", INT_MAX},
      {"saved seed below", "{rose=1}", "{seeds={rose=-1e300}}", 1},  // the level's own seed stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GLevel* level = StartWith(c.seed, c.block);
    ASSERT_TRUE(level);
    EXPECT_EQ(hub.GetActionPlanner()->GetProductCount("rose"), c.rose);
    EXPECT_TRUE(level->IsSaleCornerLevel(INT_MAX));
    ASSERT_EQ(level->GetAmbientSounds().size(), 1u);
    EXPECT_EQ(level->GetAmbientSounds()[0].delay, INT_MAX);
    Advance(1000);
  }
}

// The seeds a level leaves are carried into the next one, which starts with at least the seeds
// of its own table: a first level that used most of its roses leaves the next one its roses.
TEST_F(SavedBlockTest, ALevelStartsWithItsOwnSeedsOrTheMoreLeftFromTheLevelBefore) {
  struct Case {
    const char* name;
    const char* seed;
    const char* block;
    int rose, tulip;
  };
  const Case cases[] = {
      {"fewer left", "{rose=25, tulip=25}", "{seeds={rose=10}}", 25, 25},
      {"none left", "{rose=25}", "{seeds={rose=0}}", 25, 0},
      {"more left", "{rose=25}", "{seeds={rose=40}}", 40, 0},
      {"a seed the level has none of", "{rose=5}", "{seeds={tulip=7}}", 5, 7},
      {"no block", "{rose=5}", "nil", 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StartWith(c.seed, c.block));
    EXPECT_EQ(hub.GetActionPlanner()->GetProductCount("rose"), c.rose);
    EXPECT_EQ(hub.GetActionPlanner()->GetProductCount("tulip"), c.tulip);
    Advance(1000);
  }
}

class StoredLevelTablesTest : public LevelContentTest {
 protected:
  // Level 1 loaded by the real loader, changed by `change` (Lua run on T, a table of the
  // level's LevelData, Base_types and dynamic_objects), stored as save text, and loaded again
  // from that text.
  GLevel* LoadChanged(const std::string& change) {
    GLevel* level = Load(1);
    if (!level) return nullptr;
    level->GetScript().DoLuaString(
        ("T = { LevelData = LevelData, Base_types = Base_types, dynamic_objects = dynamic_objects }; " + change)
            .c_str());
    lua_State* L = level->GetScript().GetState();
    lua_getglobal(L, "T");
    text = SerializeLuaValue(L, -1).CStr();
    lua_pop(L, 1);
    GObjectFactory::Instance().GetGameData()->UnloadLevel();
    GLevel::SetLoadHook([this](GLevel& l, const str&, int number, bool editor) {
      return LoadLevelFromSaveText(l, text.c_str(), number, editor);
    });
    level = Start(1);
    GLevel::SetLoadHook(nullptr);
    return level;
  }
  std::string text;
};

// Numbers at int's extremes in stored level tables: sums and spreads saturate, counts of
// places have a bound, and the level loads and plays.
TEST_F(StoredLevelTablesTest, IntExtremesLoadAndPlay) {
  struct Case {
    const char* name;
    const char* change;
    std::function<void(GLevel*)> check;
  };
  const Case cases[] = {
      {"alert before an end far away", "T.LevelData.level.time_alert = -2147483648",
       [](GLevel* level) { EXPECT_EQ(level->GetAlertMoment(), INT_MAX); }},
      {"a table at int's lowest", "T.LevelData.objects_data.drive_up_1.pos_x = -2147483648",
       [this](GLevel* level) {
         GGameObject* phone = Find(level, "phone_1");
         ASSERT_TRUE(phone);
         EXPECT_LT(phone->GetPosition().x, 0.0f);
       }},
      {"a bed place at int's lowest", "T.Base_types.object_types.bed.childs[1].log_x = -2147483648",
       [this](GLevel* level) {
         GGameObject* place = Find(level, "bed_1_child_1");
         ASSERT_TRUE(place);
         EXPECT_LT(place->GetPosition().x, 0.0f);
         EXPECT_GT(place->GetPosition().y, 0.0f);
       }},
      {"a pot stack of endless places", "T.LevelData.types.potstack.max_counter = 1e300",
       [this](GLevel*) { EXPECT_NE(Get("log/logfile.txt").find("max_counter"), std::string::npos); }},
      {"a life cycle spread of int's largest", "T.Base_types.level.parameters.life_cycle_time_spread = 2147483647",
       [](GLevel* level) { EXPECT_EQ(level->GetLifeCycleTimeSpread(), INT_MAX); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GLevel* level = LoadChanged(c.change);
    ASSERT_TRUE(level);
    c.check(level);
    Advance(2000);
  }
}

// The next level's block is Lua text run in the main script: every object's name in it, the
// walkers' too, is written as a quoted key, whatever its bytes.
TEST_F(StoredLevelTablesTest, ObjectNamesOfAnyBytesReadBackFromTheWrittenBlock) {
  const std::string odd = "walker\"]]\n--";
  GLevel* level = LoadChanged(
      "local o = T.LevelData.objects_data; o['walker\"]]\\n--'] = o.walker_1; o.walker_1 = nil; "
      "local b = T.LevelData.objects_data; b['bed\\\\\"'] = b.bed_1; b.bed_1 = nil");
  ASSERT_TRUE(level);
  ASSERT_TRUE(Find(level, odd));
  level->SaveLevelBlock();
  lua_State* M = host.script.GetState();
  TLuaStackGuard guard(M);
  ASSERT_TRUE(ReadSaveText(M, "{}"));  // a place on the stack the guard clears
  host.script.DoLuaString("written = gGlobalPlayerInfo.serialization.level_2");
  lua_getglobal(M, "written");
  ASSERT_TRUE(lua_istable(M, -1));
  for (const std::string& name : {odd, std::string("bed\\\"")}) {
    lua_pushstring(M, name.c_str());
    lua_gettable(M, -2);
    EXPECT_TRUE(lua_istable(M, -1)) << name;
    lua_pop(M, 1);
  }
}

// A player who clicks one seed sac and then another before the walker is back changes her
// mind: the walker ends with the second seed in hand and the first back in its own sac, and
// no seed is lost (a sac emptied for good leaves its flowers out of the rest of the level).
TEST_F(LevelContentTest, TwoSacsClickedInARowLeaveTheSecondSeedInHandAndTheFirstInItsSac) {
  for (const auto& order : std::vector<std::pair<std::string, std::string>>{{"rose", "tulip"}, {"tulip", "rose"}}) {
    SCOPED_TRACE(order.first + " then " + order.second);
    GLevel* level = Start(2);
    ASSERT_TRUE(level);
    GGameObject* first = Find(level, "seedsac_" + order.first + "_1");
    GGameObject* second = Find(level, "seedsac_" + order.second + "_1");
    GGameObject* walker = Find(level, "walker_1");
    ASSERT_TRUE(first && second && walker);
    first->OnClick();
    Advance(100);
    second->OnClick();
    EXPECT_TRUE(RunUntil([&] { return attentive::Player::SeedInHand() == order.second; }, 20000)) << Describe(level);
    Advance(2000);
    EXPECT_EQ(first->GetSeedType().ToStdString(), order.first);
    EXPECT_EQ(second->GetSeedType().ToStdString(), "");
    EXPECT_EQ(Held(walker, "seed"), 1);
    EXPECT_EQ(attentive::Player::SeedInHand(), order.second);
    GObjectFactory::Instance().GetGameData()->UnloadLevel();
  }
}
