// Level 1 played in the real program with synthetic input: a new player, the level map, the
// goal popup closed by "Start"; the drive-up customer's order taken at her car, a pot set on the
// bed, a seed taken from the sac and planted, the rose watered and picked, the order sold with
// its sell button; the phone answered, a second rose grown and the phone order sold; the result
// screen, the shop's first offer bought, the map with level 1 done, level 2 started. A second
// start of the program with the same player folder reads the profile back (the player, level 1
// done). The program
// folder is the build's, with a test copy of level 1 (src/testdata/playthrough/level_1.lua:
// two customers, a lower goal, quicker roses). Screens are compared with
// src/testdata/playthrough/*.png (TB_UPDATE_PLAY_REFERENCES=1 writes them anew) and the logs
// must hold no ERROR line.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/app/gl_test_fixture.h"
#include "core/app/test_platform.h"
#include "core/base/event.h"
#include "core/files/prefs.h"
#include "core/gfx/device/renderer.h"
#include "core/script/script.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowmanager.h"
#include "platform/gfx/gl_device.h"
#include "platform/platform.h"
#include "src/game/corehost.h"
#include "src/game/gameentry.h"
#include "src/game/gamemain.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/gameclasses.h"
#include "src/gamerun_driver_test_util.h"
#include "src/gamerun_test_util.h"
#include "src/level/ordersmanager.h"
#include "src/level/personage.h"
#include "src/level/orderviews.h"
#include "src/hud/ordersbar.h"
#include "src/gv/gvobject.h"

namespace {

using namespace gamerun;

// A point on the object's picture: its place is the foot, the picture stands above it.
Point Above(GGameObject* o, int dy, int dx = 0) {
  Point p = OnScreen(o);
  return {p.x + dx, p.y - dy};
}



bool OrderFull(bool driveUp) {
  const GOrder* order = FirstOrder(driveUp);
  return order && order->state == GOrder::kAccepted && order->isFull;
}

// Sold (or gone from the manager's lists).
bool OrderDone(bool driveUp) {
  const GOrder* order = FirstOrder(driveUp);
  return !order || order->state >= GOrder::kSelling;
}


// The sell button of the order's item in the orders bar.
Point SellButton(bool driveUp) {
  const GOrder* order = FirstOrder(driveUp);
  TWindowManager* wm = TWindowManager::GetInstance();
  TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
  GOrdersBar* bar = top ? GOrdersBar::From(top->FindChild("orders_bar", -1)) : nullptr;
  GOrdersBarItem* item = bar && order ? bar->FindItem(order->id) : nullptr;
  GVButton* button = item ? GVButton::From(item->FindChild("sell_order_btn", -1)) : nullptr;
  GVObject* object = button ? button->GetObject() : nullptr;
  if (!object) return {-100, -100};
  object->UpdateVisual();
  TRect r = bar->GetGlobalRect();
  return {r.left + static_cast<int>(object->effective.deltaX) + 18, r.top + static_cast<int>(object->effective.deltaY) + 12};
}

// The seed the walker carries.
std::string ActiveSeed() {
  GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner();
  return planner ? planner->GetActiveSeed("seed").ToStdString() : std::string();
}

int Money() {
  GLevel* level = Level();
  GLevelStats* stats = level ? level->GetLevelStats() : nullptr;
  return stats ? stats->GetMoney() : -1;
}

// A value the main script computes (through a global of ours).
std::string MainText(const std::string& expression) {
  TScript* script = GetCoreHost()->GetMainScript();
  if (!script) return std::string();
  script->DoLuaString("gPlayThroughProbe = tostring(" + expression + ")");
  return script->GetGlobalString("gPlayThroughProbe").ToStdString();
}

int MainNumber(const std::string& expression) { return std::atoi(MainText(expression).c_str()); }

void ExpectLevelTwo() {
  GLevel* level = Level();
  ASSERT_TRUE(level);
  EXPECT_EQ(level->GetLevelNumber(), 2);
  EXPECT_TRUE(level->IsInPlay()) << LevelState();
}

// The walker's offer bought in the shop after level 1: in the profile's block of level 2, and
// in effect there (the walker carries four pots).
void ExpectCarryPotInEffect() {
  EXPECT_EQ(MainNumber("gGlobalPlayerInfo.serialization.level_2.purchased_upgrades.walker_1 and 1 or 0"), 1)
      << "the purchase is not in the profile";
  GUpgradesManagerBase* upgrades = GLogicalMediator::Instance().GetUpgradesManager();
  EXPECT_TRUE(upgrades && upgrades->IsPurchased("carry_pot")) << "the offer is not found bought";
  GLevel* level = Level();
  ASSERT_TRUE(level);
  GGameObject* walker = nullptr;
  ASSERT_TRUE(level->FindAnyObject("walker_1", &walker));
  GPersonage* personage = dynamic_cast<GPersonage*>(walker);
  ASSERT_TRUE(personage);
  EXPECT_EQ(personage->GetPotCount(), 4);
}

// Screen positions of the game's layouts (assets/scripts/*.lua).
constexpr Point kPlay{400, 260}, kMapLevel2{402, 362}, kGoalStart{400, 364},
    kShopFirstBuy{228, 250};
// The playfield between the top and the bottom bars (the time left, top right, counts down).
constexpr Rect kField{0, 46, 800, 530};
// The field without the waiting car, whose idle bob runs on its own clock.
const std::vector<Rect> kFieldButTheCar = {{0, 46, 800, 360}, {0, 360, 380, 440}, {540, 360, 800, 440}, {0, 440, 800, 530}};
const std::vector<Rect> kGoalPanel = {{220, 190, 580, 410}};
// The shop without its offers' slots, which pulse while their offers are new.
const std::vector<Rect> kShopButTheSlots = {{0, 0, 800, 148}, {0, 420, 800, 600}};
// The field while the sale's money and tip rise from the orders bar.
const std::vector<Rect> kFieldButTheSaleTexts = Without({kField}, {0, 46, 250, 170});
// The field while the phone rings, without what moves on its own: the phone, which shakes in
// its pulsing waves, the call button, whose phone shakes too, the waiting car and the money of
// a harvest rising over the walker at the bed.
const std::vector<Rect> kFieldButTheRinging =
    Without(Without(Without(kFieldButTheCar, {250, 290, 430, 430}), {700, 46, 800, 140}), {470, 90, 610, 240});

// A new player, the map, level 1's goal popup closed by "Start": the level runs.
void StartLevelOne(Driver* d) {
  NewPlayerToLevelOnesGoal(d);
  d->Shot("goal", kGoalPanel);
  d->Click(kGoalStart.x, kGoalStart.y);
  d->WaitFor("game");
  d->Shot("play_started", {kField});
  d->Check([] {
    GLevel* level = Level();
    ASSERT_TRUE(level);
    EXPECT_TRUE(level->IsInPlay()) << LevelState();
  });
}

// One rose from a free place of the bed to the hands: the walker sets a pot there, takes a
// seed from the sac (unless she holds one), plants it, waters the rose when it asks and picks
// it when it is ripe.
void GrowARose(Driver* d, const char* place, bool takeSeed, bool shots) {
  d->Click([=] { return OnScreen(Find(place)); });
  d->Until("a pot on the bed", [=] { return AtPlace(place, "seed") != nullptr; }, 15000);
  if (shots) {
    d->Settle(300);
    d->Shot("pot_set", kFieldButTheCar);
  }
  if (takeSeed) {
    d->Click([] { return Above(Find("seedsac_rose_1"), 30); });
    d->Until("the seed in the walker's hands", [] { return ActiveSeed() == "rose"; }, 15000);
  } else {
    // The seed taken before is still in the walker's hands (a click on the sac would put it
    // back).
    d->Check([] { EXPECT_EQ(ActiveSeed(), "rose"); });
  }
  d->Click([=] { return OnPot(AtPlace(place, "seed")); });
  d->Until("the seed planted", [=] { return AtPlace(place, "grow") != nullptr; }, 15000);
  d->Until("the rose asking for water", [=] { return AtPlace(place, "water") != nullptr; }, 15000);
  if (shots) {
    d->Settle(300);
    d->Shot("wants_water", kFieldButTheRinging);
  }
  d->Click([=] { return OnPot(AtPlace(place, "water")); });
  d->Until("the rose watered", [=] { return AtPlace(place, "water") == nullptr; }, 15000);
  d->Until("the rose ripe", [=] { return AtPlace(place, "rose") != nullptr; }, 15000);
  if (shots) {
    d->Settle(300);
    d->Shot("ripe", kFieldButTheRinging);
  }
  d->Click([=] { return OnPot(AtPlace(place, "rose")); });
  d->Until("the rose picked", [=] { return AtPlace(place, "rose") == nullptr; }, 15000);
}

TEST(PlayThroughTest, ANewPlayerPlaysLevelOneToItsResultStartsLevelTwoAndIsReadBackAtTheNextStart) {
  const std::string folder = MakeProgramFolder();
  RunGame<Driver>(folder, [](Driver* d) {
    StartLevelOne(d);
    // The first drive-up customer drives up and waits with her order.
    d->Until("the drive-up customer", [] { return OrderState(true) == GOrder::kCalling; }, 15000);
    d->Settle(2500);
    d->Shot("customer", {kField});
    d->Check([] { EXPECT_GT(Level()->GetElapsedSeconds(), 1) << "the level's clock stands"; });
    // A click on her car takes her order.
    d->Click([] {
      const GOrder* order = FirstOrder(true);
      auto* table = dynamic_cast<GOrdersTable*>(Find("drive_up_1"));
      return OnScreen(order && table ? table->FindCustomer(order->id) : nullptr);
    });
    d->Until("the drive-up order accepted", [] { return OrderState(true) == GOrder::kAccepted; }, 5000);
    d->Settle(1000);
    d->Shot("order_taken", {kField});
    GrowARose(d, "bed_1_child_1", true, true);
    // The rose fills her order; its sell button sells it.
    d->Until("the drive-up order full", [] { return OrderFull(true); }, 5000);
    d->Settle(500);
    d->Shot("order_full", kFieldButTheRinging);
    d->Click([] { return SellButton(true); });
    d->Until("the drive-up order sold", [] { return OrderDone(true); }, 5000);
    // The granny rings; the walker answers the phone.
    d->Until("the phone ringing", [] { return OrderState(false) == GOrder::kCalling; }, 20000);
    d->Click([] { return Above(Find("phone_1"), 15); });
    d->Until("the phone order accepted", [] { return OrderState(false) == GOrder::kAccepted; }, 15000);
    d->Settle(1000);
    d->Shot("phone_order", kFieldButTheSaleTexts);
    d->Check([] { EXPECT_GT(Money(), 0) << "the sold order earned nothing"; });
    GrowARose(d, "bed_1_child_2", false, false);
    d->Until("the phone order full", [] { return OrderFull(false); }, 5000);
    d->Click([] { return SellButton(false); });
    d->Until("the phone order sold", [] { return OrderDone(false); }, 5000);
    d->Check([] { EXPECT_GE(Money(), 50) << "the goal is not reached"; });
    d->WaitFor("level_stats", "medal_img");
    d->Settle(3000);
    d->Shot("result");
    // "Continue": the shop, with its first offer (the walker carries more pots) affordable;
    // "Done" leaves it for the map, which shows level 1 done and level 2 open.
    d->Key(13);
    d->WaitFor("shop");
    d->Check([] { EXPECT_GE(MainNumber("GetMoney()"), 80) << "too little money for the shop's offer"; });
    d->Shot("shop", kShopButTheSlots);
    // Its first offer is asked about first, then bought; "Done" leaves the shop.
    d->Click(kShopFirstBuy.x, kShopFirstBuy.y);
    d->WaitFor("shop_dialog");
    d->Key(13);
    d->WaitFor("shop");
    d->Check([] {
      GUpgradesManagerBase* upgrades = GLogicalMediator::Instance().GetUpgradesManager();
      EXPECT_TRUE(upgrades && upgrades->IsPurchased("walker_1")) << "the walker's offer is not bought";
    });
    d->Key(13);
    d->WaitFor("levelmap", "map_level_button2");
    d->Check([] { EXPECT_EQ(MainNumber("IsLevelCompleted(1) and 1 or 0"), 1); });
    d->Shot("map_after_level_1");
    d->Click(kMapLevel2.x, kMapLevel2.y);
    d->WaitFor("leveltarget");
    d->Click(kGoalStart.x, kGoalStart.y);
    d->WaitFor("game");
    d->Check(ExpectLevelTwo);
    d->Check(ExpectCarryPotInEffect);
    d->Quit();
  });
  for (const std::string& line : ErrorLines()) ADD_FAILURE() << "log: " << line;
  if (::testing::Test::HasFailure()) return;

  // The next start reads the profile back: Rosa is the player and level 1 is done on the map.
  RunGame<Driver>(folder, [](Driver* d) {
    d->WaitFor("mainmenu_dialog", "LoadingProgressing");
    d->WaitFor("mainmenu_dialog", "play");
    d->Check([] {
      EXPECT_EQ(MainText("GetCurrentUserName()"), "Rosa");
      EXPECT_EQ(MainNumber("GetNumUsers()"), 1);
    });
    d->Click(kPlay.x, kPlay.y);
    d->WaitFor("levelmap", "map_level_button2");
    d->Check([] { EXPECT_EQ(MainNumber("IsLevelCompleted(1) and 1 or 0"), 1); });
    d->Shot("map_after_level_1");
    d->Click(kMapLevel2.x, kMapLevel2.y);
    d->WaitFor("leveltarget");
    d->Click(kGoalStart.x, kGoalStart.y);
    d->WaitFor("game");
    d->Check(ExpectLevelTwo);
    d->Check(ExpectCarryPotInEffect);
    d->Quit();
  });
  for (const std::string& line : ErrorLines()) ADD_FAILURE() << "log of the second start: " << line;
}

}  // namespace
