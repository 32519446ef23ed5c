// The developer cheats and the HUD the level feeds, in the real program. With the main script's
// gCheatMode set to 1: the win cheat's key ends level 1 at once and the result screen shows the
// gold medal; the money cheat's 50 rise from the HUD's money counter; the water cheat empties the
// pump, whose empty tank then lights the call button with the water icon and a click on the
// button sends the walker to refill it; the storing cheat fills the storehouse up to its hint
// that it is full; the lose cheat ends the level lost; the seed cheat leaves one seed of the kind in the walker's
// hands. Played through the screen: with an order taken and a pot on the bed waiting for its
// seed, the rose of the products bar glows and a click on it takes the seed from the sac; a
// test level's thirsty cow shows its warning on the call button; a test level's empty compost
// is charged from the call button and its growth booster shows over the ground heap. The
// program folder is the build's, with a copy of the main script that turns the cheat mode on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/ui/modalwindow.h"
#include "core/ui/text.h"
#include "core/ui/windowmanager.h"
#include "src/game/corehost.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/gamerun_driver_test_util.h"
#include "src/gamerun_hud_test_util.h"
#include "src/gamerun_test_util.h"
#include "src/game/mediator.h"
#include "src/level/lifecycleobject.h"
#include "src/level/orderviews.h"
#include "src/level/sourcemachines.h"
#include "src/level/sourceunits.h"
#include "src/level/storehouse.h"

namespace {

using namespace gamerun;

constexpr Point kGoalStart{400, 364};
// "OK" of the hint popup.
constexpr Point kHintOk{400, 377};

// The program folder with the main script's cheat mode on.
std::string CheatModeFolder(const std::string& fixtures = "playthrough") {
  const std::string folder = MakeProgramFolder(fixtures);
  const std::string main = folder + "/assets/scripts/mainloop.lua";
  std::ifstream in(ProgramFolder() + "/assets/scripts/mainloop.lua");
  std::stringstream text;
  text << in.rdbuf();
  std::string script = text.str();
  const std::string off = "\ngCheatMode = 0\n";
  size_t at = script.find(off);
  if (at == std::string::npos) {
    ADD_FAILURE() << "the main script sets no gCheatMode";
    return folder;
  }
  script.replace(at, off.size(), "\ngCheatMode = 1\n");
  unlink(main.c_str());
  std::ofstream(main) << script;
  return folder;
}

// The text of a caption of the top modal window.
std::string CaptionText(const char* name) {
  TWindowManager* wm = TWindowManager::GetInstance();
  TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
  TText* text = top ? dynamic_cast<TText*>(top->FindChild(name, -1)) : nullptr;
  return text ? text->GetText().ToStdString() : std::string();
}

TEST(CheatKeysTest, TheWinCheatsKeyEndsTheLevelWithTheGoldMedalOnScreen) {
  StartFresh();
  const std::string folder = CheatModeFolder();
  if (::testing::Test::HasFailure()) return;
  RunGame<Driver>(folder, [](Driver* d) {
    NewPlayerToLevelOnesGoal(d);
    d->Click(kGoalStart.x, kGoalStart.y);
    d->WaitFor("game");
    d->Settle(500);
    d->Check([] {
      GLevel* level = Level();
      ASSERT_TRUE(level);
      EXPECT_TRUE(level->IsInPlay()) << LevelState();
      EXPECT_LT(level->GetLevelStats()->GetMoney(), level->GetGoalTarget()) << "the goal is reached already";
    });
    d->Key('A');
    d->WaitFor("level_stats", "medal_img");
    d->Settle(3000);
    d->Check([] {
      EXPECT_EQ(CaptionText("medal_name"), GetCoreHost()->GetString("result_medal_gold").ToStdString())
          << "the result screen is in " << KeepScreen("cheat_win");
      GLevel* level = Level();
      ASSERT_TRUE(level);
      EXPECT_EQ(level->GetLevelStats()->GetResult(), 3);
    });
    d->Quit();
  });
  for (const std::string& line : ErrorLines()) ADD_FAILURE() << "log: " << line;
}

// The units the named source holds (-1 without it).
int Units(const char* name) {
  auto* source = dynamic_cast<GSourceUnitArray*>(Find(name));
  return source ? source->GetUnitAmount() : -1;
}

int StoredUnits() {
  GLevel* level = Level();
  auto* store = level ? dynamic_cast<GStoreHouse*>(level->GetStoreHouse()) : nullptr;
  return store ? store->GetUnits() : -1;
}

int Stock(const char* product) {
  GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner();
  return planner ? planner->GetProductCount(product) : -1;
}

std::string ActiveSeed() {
  GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner();
  return planner ? planner->GetActiveSeed("seed").ToStdString() : std::string();
}

// The field view's scroll offset.
TVec2 FieldOffset() {
  GGameCtrlBase* control = GLogicalMediator::Instance().GetGameCtrl();
  return control ? control->GetFieldOffset() : TVec2(0, 0);
}

void StartLevelOne(Driver* d) {
  NewPlayerToLevelOnesGoal(d);
  d->Click(kGoalStart.x, kGoalStart.y);
  d->WaitFor("game");
  d->Settle(500);
}

TEST(CheatKeysTest, MoneyWaterStoringAndLoseCheatsShowWhatTheyDidOnTheScreen) {
  StartFresh();
  const std::string folder = CheatModeFolder();
  if (::testing::Test::HasFailure()) return;
  RunGame<Driver>(folder, [](Driver* d) {
    StartLevelOne(d);
    static int money = 0;
    d->Check([] {
      money = MoneyShown("cur_scores");
      EXPECT_GE(money, 0) << "the HUD shows no money";
      EXPECT_FALSE(CallButton() && CallButton()->IsShown()) << "the call button shows with nothing to call for";
    });
    // S: 50 money, rising from the money counter.
    d->Key('S');
    d->Settle(200);
    d->Check([] {
      EXPECT_EQ(MoneyShown("cur_scores"), money + 50);
      EXPECT_TRUE(Flying("50")) << "flying: " << Joined(FlyingTexts());
    });
    // X: one unit of water a press; the empty pump asks for the player on the call button.
    static int water = 0;
    d->Check([] { water = Units("waterpump_1"); EXPECT_GT(water, 0); });
    d->Key('X');
    d->Settle(200);
    d->Check([] { EXPECT_EQ(Units("waterpump_1"), water - 1); });
    d->Repeat("the pump empty", [] { return Units("waterpump_1") == 0; }, [](Driver* d) {
      d->Key('X');
      d->Settle(200);
    }, 10000);
    // The view goes to the empty pump, whose hint says what to do; "OK" closes it.
    d->WaitFor("popup_help");
    d->Check([] { EXPECT_GT(FieldOffset().x, 0) << "the view stays away from the empty pump"; });
    d->Click(kHintOk.x, kHintOk.y);
    d->WaitFor("game");
    d->Settle(1000);
    d->Check([] {
      GOrdersBarAccelerator* button = CallButton();
      ASSERT_TRUE(button);
      EXPECT_TRUE(button->IsShown()) << "the empty pump does not show on the call button";
      EXPECT_EQ(button->GetTargetName(), "waterpump_1");
      EXPECT_EQ(ViewState(TopImage("queuepnt_resource_icon")), "resources_water");
      EXPECT_TRUE(ViewGlows(TopImage("queuepnt_resource_icon")));
      EXPECT_EQ(ViewState(TopImage("incoming_call_phone_icon")), "normal");
      std::cout << "the empty pump on the call button: " << KeepScreen("call_button_water") << std::endl;
    });
    // A click on the call button: the walker refills the pump and the button goes.
    d->Click(CallButtonPoint);
    d->Until("the pump refilled", [] { return Units("waterpump_1") > 0; }, 20000);
    d->Settle(500);
    d->Check([] { EXPECT_FALSE(CallButton() && CallButton()->IsShown()) << "the call button stays after the refill"; });
    // M: the storehouse takes one of each product while it has room, up to its hint that it
    // is full.
    static int stored = 0;
    d->Check([] { stored = StoredUnits(); });
    d->Key('M');
    d->WaitFor("popup_help");
    d->Check([] {
      EXPECT_GT(StoredUnits(), stored);
      EXPECT_EQ(Stock("product"), 0) << "the storehouse has room left";
      std::cout << "the storing cheat: " << KeepScreen("cheat_store") << std::endl;
    });
    d->Click(kHintOk.x, kHintOk.y);
    d->WaitFor("game");
    // Z: the level ends lost.
    d->Key('Z');
    d->Until("the result screen", [] { return TopModalName() != "game"; }, 10000);
    d->Settle(2000);
    d->Check([] {
      EXPECT_EQ(Level()->GetLevelStats()->GetResult(), 1) << "the lose cheat did not lose";
      EXPECT_EQ(TopModalName(), "level_try_again");
      std::cout << "the lose cheat's result (" << TopModalName() << "): " << KeepScreen("cheat_lose") << std::endl;
    });
    d->Quit();
  });
  for (const std::string& line : ErrorLines()) ADD_FAILURE() << "log: " << line;
}

// The drive-up customer's order at her car.
Point CustomerCar() {
  const GOrder* order = FirstOrder(true);
  auto* table = dynamic_cast<GOrdersTable*>(Find("drive_up_1"));
  return OnScreen(order && table ? table->FindCustomer(order->id) : nullptr);
}

GVBaseInterfaceControl* ProductIcon(const char* product) {
  TWindow* item = TopChild(str::Format("product_bar_item_%s", product).CStr());
  return GVBaseInterfaceControl::From(item ? item->FindChild("product_icon", -1) : nullptr);
}

TEST(HudFedByTheLevelTest, TheWantedRoseGlowsOnceAPotWaitsItsClickTakesTheSeedAndTheSeedCheatLeavesOne) {
  StartFresh();
  const std::string folder = CheatModeFolder();
  if (::testing::Test::HasFailure()) return;
  RunGame<Driver>(folder, [](Driver* d) {
    StartLevelOne(d);
    d->Until("the drive-up customer", [] { return OrderState(true) == GOrder::kCalling; }, 15000);
    d->Click(CustomerCar);
    d->Until("the drive-up order accepted", [] { return OrderState(true) == GOrder::kAccepted; }, 5000);
    d->Settle(500);
    d->Check([] {
      ASSERT_TRUE(ProductIcon("rose")) << "the products bar shows no rose for the order";
      EXPECT_FALSE(ViewGlows(ProductIcon("rose"))) << "the rose glows with no pot to plant it in";
    });
    d->Click([] { return OnScreen(Find("bed_1_child_1")); });
    d->Until("a pot on the bed", [] { return AtPlace("bed_1_child_1", "seed") != nullptr; }, 15000);
    d->Settle(500);
    d->Check([] {
      EXPECT_TRUE(ViewGlows(ProductIcon("rose"))) << "the rose does not glow with a pot waiting";
      std::cout << "the glowing rose: " << KeepScreen("product_glow") << std::endl;
    });
    d->Click([] {
      Point p{-100, -100};
      MiddleOf("product_bar_item_rose", &p);
      return p;
    });
    d->Until("the seed in the walker's hands", [] { return ActiveSeed() == "rose"; }, 15000);
    d->Settle(300);
    d->Check([] {
      EXPECT_FALSE(ViewGlows(ProductIcon("rose"))) << "the rose glows on with its seed taken";
      EXPECT_GT(Stock("rose"), 1);
    });
    // C (in the cheat mode): the seed in the walker's hands is down to its last one, and the
    // seed slot says so.
    d->Key('C');
    d->Settle(300);
    d->Check([] {
      EXPECT_EQ(Stock("rose"), 1);
      EXPECT_EQ(PlainText("seed_count"), "1");
    });
    d->Quit();
  });
  for (const std::string& line : ErrorLines()) ADD_FAILURE() << "log: " << line;
}

std::string LifeState(const char* name) {
  auto* cycle = dynamic_cast<GLifeCycleObject*>(Find(name));
  return cycle ? cycle->GetLifeStateName().ToStdString() : std::string("(none)");
}

// A test level's cow (drawn as a rose) grows thirsty: the call button shows its warning, which
// goes with the thirst.
TEST(HudFedByTheLevelTest, AThirstyCowShowsItsWarningOnTheCallButtonWhileItIsThirsty) {
  StartFresh();
  const std::string folder = CheatModeFolder("cowwarning");
  if (::testing::Test::HasFailure()) return;
  // The cow's script joins the object scripts.
  const std::string objects = folder + "/assets/scripts/objects";
  const std::string built = ProgramFolder() + "/assets/scripts/objects";
  unlink(objects.c_str());
  mkdir(objects.c_str(), 0755);
  for (const std::string& e : Entries(built)) Link(built + "/" + e, objects + "/" + e);
  Link(FixturePath("cowwarning", "testcow.lua"), objects + "/testcow.lua");
  RunGame<Driver>(folder, [](Driver* d) {
    StartLevelOne(d);
    d->Until("the cow thirsty", [] { return LifeState("cow_1") == "water"; }, 15000);
    d->Settle(500);
    d->Check([] {
      GOrdersBarAccelerator* button = CallButton();
      ASSERT_TRUE(button);
      EXPECT_TRUE(button->IsShown()) << "the thirsty cow does not show on the call button";
      EXPECT_EQ(button->GetTargetName(), "cow_1");
      EXPECT_EQ(ViewState(TopImage("cow_warning_icon")), "phonepanel_cow_1");
      EXPECT_TRUE(ViewGlows(TopImage("cow_warning_icon")));
      EXPECT_EQ(ViewState(TopImage("queuepnt_resource_icon")), "normal");
      std::cout << "the cow's warning: " << KeepScreen("cow_warning") << std::endl;
    });
    d->Until("the cow's thirst over", [] { return LifeState("cow_1") == "bloom"; }, 10000);
    d->Settle(300);
    d->Check([] { EXPECT_FALSE(CallButton() && CallButton()->IsShown()) << "the warning stays after the thirst"; });
    d->Quit();
  });
  for (const std::string& line : ErrorLines()) ADD_FAILURE() << "log: " << line;
}

GVBaseInterfaceControl* BoosterIndicator() { return TopImage("booster_indicator"); }

// A test level's pot stack is a compost: once its one pot is on the bed, the call button shows
// it empty, a click on the button sends the walker to charge it, and the charge's growth
// booster shows its badge over the ground heap.
TEST(HudFedByTheLevelTest, TheCallButtonChargesTheEmptyCompostAndItsBoosterShowsOverTheHeap) {
  StartFresh();
  const std::string folder = CheatModeFolder("booster");
  if (::testing::Test::HasFailure()) return;
  RunGame<Driver>(folder, [](Driver* d) {
    StartLevelOne(d);
    d->Check([] {
      ASSERT_TRUE(BoosterIndicator()) << "the level screen has no booster indicator";
      EXPECT_FALSE(BoosterIndicator()->GetVisibleField()) << "the booster shows before any boost";
    });
    d->Click([] { return OnScreen(Find("bed_1_child_1")); });
    // The empty compost's hint; "OK" closes it.
    d->WaitFor("popup_help");
    d->Click(kHintOk.x, kHintOk.y);
    d->WaitFor("game");
    d->Until("a pot on the bed", [] { return AtPlace("bed_1_child_1", "seed") != nullptr; }, 15000);
    d->Until("the stack on the call button", [] { return CallButton() && CallButton()->IsShown(); }, 5000);
    d->Check([] {
      EXPECT_EQ(Units("potstack_1"), 0);
      EXPECT_EQ(CallButton()->GetTargetName(), "potstack_1");
      EXPECT_EQ(ViewState(TopImage("queuepnt_resource_icon")), "resources_pot");
    });
    d->Click(CallButtonPoint);
    d->Until("the stack charged", [] { return Units("potstack_1") > 0; }, 20000);
    d->Settle(500);
    d->Check([] {
      auto* compost = dynamic_cast<GCompost*>(Find("potstack_1"));
      ASSERT_TRUE(compost);
      EXPECT_EQ(compost->GetBoosterFactor(), -1.0f) << "the compost's booster is not used up";
      EXPECT_EQ(Level()->GetGrowBooster("grow"), 1.5f);
      EXPECT_TRUE(BoosterIndicator()->GetVisibleField()) << "the charge's booster does not show";
      EXPECT_TRUE(ViewGlows(BoosterIndicator()));
      EXPECT_FALSE(CallButton()->IsShown());
      std::cout << "the booster over the heap: " << KeepScreen("booster") << std::endl;
    });
    d->Quit();
  });
  for (const std::string& line : ErrorLines()) ADD_FAILURE() << "log: " << line;
}

}  // namespace
