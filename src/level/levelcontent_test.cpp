// The game's own level content (assets/scripts/levels and assets/scripts/objects of the source
// tree) played headless with the real classes: every file loads without an error line, level 1
// plays from an empty field to a sold drive-up order and a sold phone order, and seeded random
// clicks run each level for ten minutes of game time, after which its save text reloads to the
// same field state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "core/base/random.h"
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
#include "src/game/scriptcall.h"
#include "src/level/actionplanner.h"
#include "src/level/flowerbed.h"
#include "src/level/levelgrid.h"
#include "src/level/lifecycleobject.h"
#include "src/level/machines.h"
#include "src/level/objectcontainer.h"
#include "src/level/objecttask.h"
#include "src/level/ordersmanager.h"
#include "src/level/orderviews.h"
#include "src/level/personage.h"
#include "src/level/scenemanager.h"
#include "src/level/seedsac.h"
#include "src/level/sourceunits.h"
#include "src/level/storehouse.h"
#include "src/level/tutorial.h"
#include "src/level/upgradesmanager.h"
#include "src/objects/objectclasses.h"

namespace {

using gametest::Calls;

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

class ContentWnd : public gametest::TestGameWnd {
 public:
  bool LoadLevel(int) override { return true; }
  void SetPlayMode(int) override {}
  void ResetForLevelStart() override {}
  void StopFlyingScores() override {}
  void RefreshScoreText() override {}
  void SetPaused(int, bool) override {}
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
    AssignTypeIds();
    RegisterObjectClasses();
    RegisterTaskClasses();
    RegisterSceneClasses();
    RegisterPersonageClasses();
    RegisterOrderClasses();
    RegisterSeedSacClasses();
    RegisterLifeCycleClasses();
    RegisterContainerClasses();
    RegisterFlowerbedClasses();
    RegisterMachineClasses();
    InstallPlannerMakers();
    InstallLevelNavigationGrid();
    InstallUpgradesManager();
    TutorialProcessorMaker() = &MakeTutorialProcessor;
    OrdersManagerMaker() = &MakeLevelOrdersManager;
    GLevel::SetLoadHook(nullptr);
    hub.Reset();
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
  for (int number = 1; number <= 3; ++number) {
    GLevel* level = Start(number);
    ASSERT_TRUE(level) << "level " << number;
    const int walkers = number == 3 ? 2 : 1;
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


// Levels 2 and 3 each have a customer who wants a bouquet, of flowers and decorations that the
// gallery records can name.
TEST_F(LevelContentTest, LaterLevelsHaveABouquetCustomerOfPartsWithIds) {
  GGameData* data = GObjectFactory::Instance().GetGameData();
  for (int number = 1; number <= 3; ++number) {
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
// level loaded from a save block starts them anew. Everything else must come back as saved.
std::string FieldState(const std::string& saveText) {
  std::string text = saveText;
  for (const char* key : {"products_stats", "orders_stats", "level_stats"}) text = WithoutEntry(text, key);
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
      if (level->GetGameMode() >= 4 && level->GetGameMode() <= 8) {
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

}  // namespace
