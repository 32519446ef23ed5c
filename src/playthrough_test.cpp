// Level 1 played in the real program with synthetic input: a new player, the level map, the
// goal popup closed by "Start"; the drive-up customer's order taken at her car, a pot set on the
// bed, a seed taken from the sac and planted, the rose watered and picked, the order sold with
// its sell button; the phone answered, a second rose grown and the phone order sold; the result
// screen, the shop's first offer bought, the map with level 1 done; level 1 played again and
// left through its shop; level 2 started. The money read from the screens agrees everywhere:
// the HUD's, the result's, the medal's, the map's savings and the profile's, after the shop and
// after the level is played again. A second start of the program with the same player folder
// reads the profile back (the player, level 1 done, the savings, the hiscore). The program
// folder is the build's, with a test copy of level 1 (src/testdata/playthrough/level_1.lua:
// two customers, a lower goal, quicker roses). Screens are compared with
// src/testdata/playthrough/*.png (TB_UPDATE_PLAY_REFERENCES=1 writes them anew) and the logs
// must hold no ERROR line. A second run plays the same level 1 as the last level (under the
// level list of src/testdata/ending/) to the ending and the credits.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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
#include "src/screens/shop.h"
#include "src/level/personage.h"
#include "src/level/orderviews.h"
#include "src/hud/ordersbar.h"
#include "src/gv/gvobject.h"
#include "src/screens/credits.h"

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


// The seed the walker carries.
std::string ActiveSeed() {
  GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner();
  return planner ? planner->GetActiveSeed("seed").ToStdString() : std::string();
}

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
constexpr Point kPlay{400, 260}, kMapLevel1{162, 462}, kMapLevel2{402, 362}, kGoalStart{400, 364},
    kShopFirstBuy{228, 250}, kHiscores{305, 461};
// The playfield between the top and the bottom bars (the time left, top right, counts down).
constexpr Rect kField{0, 46, 800, 530};
// The field without the waiting car, whose idle bob runs on its own clock.
const std::vector<Rect> kFieldButTheCar = Without({kField}, {312, 408, 474, 530});
const std::vector<Rect> kGoalPanel = {{220, 190, 580, 410}};
// The shop without its offers' slots, which pulse while their offers are new.
const std::vector<Rect> kShopButTheSlots = {{0, 0, 800, 148}, {0, 420, 800, 600}};
// The field while the sale's money and tip rise from the orders bar.
const std::vector<Rect> kFieldButTheSaleTexts = Without({kField}, {0, 46, 250, 170});
// Where the walker stands at the bed and steps off its places after her work.
constexpr Rect kWalkerAtTheBed{380, 46, 720, 262};
// The field while the phone rings, without what moves on its own: the phone, which shakes in
// its pulsing waves, the call button, whose phone shakes too, the waiting car, and the walker
// at the bed, who steps off its places after her work, with the money of a harvest rising
// over her.
const std::vector<Rect> kFieldButTheRinging =
    Without(Without(Without(kFieldButTheCar, {174, 398, 374, 530}), {700, 46, 800, 140}), kWalkerAtTheBed);

// A new player, the map, level 1's goal popup closed by "Start": the level runs.
void StartLevelOne(Driver* d, bool shots) {
  NewPlayerToLevelOnesGoal(d);
  if (shots) d->Shot("goal", kGoalPanel);
  d->Click(kGoalStart.x, kGoalStart.y);
  d->WaitFor("game");
  if (shots) d->Shot("play_started", {kField});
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
    d->Shot("pot_set", Without(kFieldButTheCar, kWalkerAtTheBed));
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

// The first start's figures for the second, which runs in a process of its own.
void KeepFigures(const std::string& file, const std::vector<int>& figures) {
  std::string text;
  for (int f : figures) text += std::to_string(f) + " ";
  FILE* out = fopen(file.c_str(), "w");
  ASSERT_TRUE(out) << file;
  fputs(text.c_str(), out);
  fclose(out);
}

std::vector<int> KeptFigures(const std::string& file) {
  std::vector<int> figures;
  FILE* in = fopen(file.c_str(), "r");
  if (!in) return figures;
  int f = 0;
  while (fscanf(in, "%d", &f) == 1) figures.push_back(f);
  fclose(in);
  return figures;
}

// Level 1 from its running start to its result screen: the drive-up customer's order taken at
// her car, a rose grown and sold, the phone answered, a second rose grown and sold.
void PlayLevelOneToItsResult(Driver* d, bool shots) {
  // The first drive-up customer drives up and waits with her order.
  d->Until("the drive-up customer", [] { return OrderState(true) == GOrder::kCalling; }, 15000);
  if (shots) {
    d->Settle(2500);
    d->Shot("customer", {kField});
  }
  d->Check([] { EXPECT_GT(Level()->GetElapsedSeconds(), 1) << "the level's clock stands"; });
  // A click on her car takes her order.
  d->Click(&DriveUpCar);
  d->Until("the drive-up order accepted", [] { return OrderState(true) == GOrder::kAccepted; }, 5000);
  if (shots) {
    d->Settle(1000);
    d->Shot("order_taken", {kField});
  }
  GrowARose(d, "bed_1_child_1", true, shots);
  // The rose fills her order; its sell button sells it.
  d->Until("the drive-up order full", [] { return OrderFull(true); }, 5000);
  if (shots) {
    d->Settle(500);
    d->Shot("order_full", kFieldButTheRinging);
  }
  d->Click([] { return SellButton(true); });
  d->Until("the drive-up order sold", [] { return OrderDone(true); }, 5000);
  // The granny rings; the walker answers the phone.
  d->Until("the phone ringing", [] { return OrderState(false) == GOrder::kCalling; }, 20000);
  d->Click([] { return Above(Find("phone_1"), 15); });
  d->Until("the phone order accepted", [] { return OrderState(false) == GOrder::kAccepted; }, 15000);
  if (shots) {
    d->Settle(1000);
    d->Shot("phone_order", kFieldButTheSaleTexts);
  }
  d->Check([] { EXPECT_GT(Money(), 0) << "the sold order earned nothing"; });
  GrowARose(d, "bed_1_child_2", false, false);
  d->Until("the phone order full", [] { return OrderFull(false); }, 5000);
  d->Click([] { return SellButton(false); });
  d->Until("the phone order sold", [] { return OrderDone(false); }, 5000);
  d->Check([] { EXPECT_GE(Money(), 50) << "the goal is not reached"; });
  WaitForTheCountedResult(d, "level_stats", "medal_img", 1000);
}

TEST(PlayThroughTest, ANewPlayerPlaysLevelOneToItsResultStartsLevelTwoAndIsReadBackAtTheNextStart) {
  StartFresh();
  const std::string folder = MakeProgramFolder();
  const std::string figures = folder + "/money_figures.txt";
  int firstMoney = 0, savings = 0, replayMoney = 0;
  RunGame<Driver>(folder, [&](Driver* d) {
    StartLevelOne(d, true);
    PlayLevelOneToItsResult(d, true);
    d->Shot("result");
    ExpectTheResultAgrees(d, 1, &savings, &firstMoney);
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
    // The purchase is off the HUD's money; the map's savings are what it left.
    d->Check([&] {
      savings = Money();
      EXPECT_LT(savings, firstMoney) << "the purchase cost nothing";
      EXPECT_EQ(MoneyShown("cur_scores"), savings) << ShownText("cur_scores");
    });
    d->Key(13);
    d->WaitFor("levelmap", "map_level_button2");
    d->Check([] { EXPECT_EQ(MainNumber("IsLevelCompleted(1) and 1 or 0"), 1); });
    ExpectTheSavings(d, &savings);
    // The next level's block holds the money left, written when the shop was left.
    d->Check([&] { EXPECT_EQ(MainNumber("gGlobalPlayerInfo.serialization.level_2.begin_money"), savings); });
    // Level 1 again: it starts from nothing, its result agrees with its HUD, and what it ends
    // with joins the savings (its shop left without buying).
    d->Click(kMapLevel1.x, kMapLevel1.y);
    d->WaitFor("leveltarget");
    d->Settle(500);
    d->Key(13);
    d->WaitFor("game");
    d->Check([] { EXPECT_EQ(MoneyShown("cur_scores"), 0) << ShownText("cur_scores"); });
    PlayLevelOneToItsResult(d, false);
    ExpectTheResultAgrees(d, 1, &savings, &replayMoney);
    d->Key(13);
    d->WaitFor("shop");
    d->Key(13);
    d->WaitFor("levelmap", "map_level_button2");
    d->Check([&] { savings += replayMoney; });
    ExpectTheSavings(d, &savings);
    d->Shot("map_after_level_1");
    // The block of level 2 is the one the first win left.
    d->Check([&] {
      EXPECT_EQ(MainNumber("gGlobalPlayerInfo.serialization.level_2.begin_money"), savings - replayMoney);
    });
    d->Click(kMapLevel2.x, kMapLevel2.y);
    d->WaitFor("leveltarget");
    d->Click(kGoalStart.x, kGoalStart.y);
    d->WaitFor("game");
    d->Check(ExpectLevelTwo);
    d->Check(ExpectCarryPotInEffect);
    d->Check([&] { KeepFigures(figures, {firstMoney, replayMoney, savings}); });
    d->Quit();
  });
  for (const std::string& line : ErrorLines()) ADD_FAILURE() << "log: " << line;
  if (::testing::Test::HasFailure()) return;

  // The next start reads the profile back: Rosa is the player and level 1 is done on the map.
  RunGame<Driver>(folder, [&](Driver* d) {
    d->WaitFor("mainmenu_dialog", "LoadingProgressing");
    d->WaitFor("mainmenu_dialog", "play");
    d->Check([] {
      EXPECT_EQ(MainText("GetCurrentUserName()"), "Rosa");
      EXPECT_EQ(MainNumber("GetNumUsers()"), 1);
    });
    // The hiscores keep the player's total: the money each win ended with.
    d->Click(kHiscores.x, kHiscores.y);
    d->WaitFor("hiscores");
    d->Check([&] {
      std::vector<int> kept = KeptFigures(figures);
      ASSERT_EQ(kept.size(), 3u) << figures;
      firstMoney = kept[0], replayMoney = kept[1], savings = kept[2];
      EXPECT_EQ(PlainText("name1"), "Rosa");
      EXPECT_EQ(MoneyShown("score1"), firstMoney + replayMoney) << ShownText("score1");
    });
    d->Key(27);
    d->WaitFor("mainmenu_dialog", "play");
    d->Click(kPlay.x, kPlay.y);
    d->WaitFor("levelmap", "map_level_button2");
    d->Check([] { EXPECT_EQ(MainNumber("IsLevelCompleted(1) and 1 or 0"), 1); });
    d->Shot("map_after_level_1");
    ExpectTheSavings(d, &savings);
    // The completed level's best score shows while the mouse is over its button.
    d->Event(kEventMouseMove, 0, [] { return Point{kMapLevel1.x, kMapLevel1.y}; });
    d->Settle(600);
    d->Check([] {
      TWindowManager* wm = TWindowManager::GetInstance();
      TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
      GVShopPopup* popup = GVShopPopup::From(top ? top->FindChild("level_popup_hint", -1) : nullptr);
      ASSERT_NE(popup, nullptr);
      EXPECT_EQ(popup->GetPhase(), GVPhased::kShown);
      EXPECT_EQ(popup->GetHint(), "#Level: 1");
      EXPECT_EQ(popup->GetCountHint().ToStdString().rfind("#Score: $", 0), 0u) << popup->GetCountHint().CStr();
      EXPECT_EQ(MainText("LevelBestScore(1) > 0"), "true");
    });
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

// The run of the last level: its screens are compared with src/testdata/ending/*.png.
class EndingDriver : public Driver {
 public:
  EndingDriver() : Driver({"ending", "TB_UPDATE_PLAY_REFERENCES", 100, 15000, nullptr}) {}
};

// The ending without the player's total, which the play decides.
const std::vector<Rect> kEndingButTheScore = Without({{0, 0, 800, 600}}, {150, 350, 650, 385});

// Under a level list of one level, level 1 is the last: after its result, "Continue" leads to
// the ending (its message and the credits), not to a shop for a level that does not exist; the
// credits lead back to the map, with level 1 done and no level beyond it.
TEST(PlayThroughTest, TheLastLevelsResultLeadsToTheEndingAndTheCreditsNotToTheShop) {
  StartFresh();
  const std::string folder = MakeProgramFolder("playthrough", "ending");
  RunGame<EndingDriver>(folder, [](Driver* d) {
    StartLevelOne(d, false);
    PlayLevelOneToItsResult(d, false);
    ContinueToTheEnding(d, 1);
    d->Shot("ending", kEndingButTheScore);
    ThroughTheCreditsToTheMap(d, 1);
    d->Quit();
  });
  for (const std::string& line : ErrorLines()) ADD_FAILURE() << "log: " << line;
}

}  // namespace
