/*
 * Runs the shop in a real Lua script with a layout built in the test, small upgrade tables and a
 * level with a set amount of money. Each test loads its upgrades, makes a level, opens the shop
 * and then works it as a layout would, through the CPP_ globals or mouse events. The order
 * matters: the shop reads the level and the offers while it is being created. Checks go through
 * the slots' offers, the buttons and the globals that a press leaves behind.
 */
#include "src/screens/shop.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/files/file.h"
#include "src/game/gamecore_test_util.h"
#include "src/game/gamedata.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/game/scriptcall.h"
#include "src/gv/gv_control_fixture.h"
#include "src/gv/gvobject.h"
#include "src/gv/gvtextobject.h"
#include "src/gv/statenames.h"

namespace {

using StockPlanner = gametest::MapStockPlanner;

// These calls on the game window are empty because no test here checks what they do.
class QuietGameWnd : public gametest::TestGameWnd {
 public:
  void SetShopButtonBlinking(bool) override {}
  void RefreshSeedType(const str&, int) override {}
  void SetPlayMode(int) override {}
};

// Seeds of three kinds on page 1, an upgrade and a new object on page 0, one on page 3.
const char* const kUpgrades = R"(Upgrades = { objects = {
  rose = { page = 1, sp_action = 2, { { price = 30, anim_state = 'rose_seeds', global_source_link = 'rose',
    recommended = true, object_table = { param_i = { n = 5 } } } } },
  tulip = { page = 1, sp_action = 2, { { price = 100, anim_state = 'tulip_seeds', global_source_link = 'tulip',
    object_table = { param_i = { n = 5 } } } } },
  lily = { page = 1, sp_action = 2, { { price = 101, anim_state = 'lily_seeds', global_source_link = 'lily',
    object_table = { param_i = { n = 5 } } } } },
} })";

// The shop's layout: items with ids (each with its button, price, text and popup), the tabs,
// the page buttons and the balance. A slot takes the clicks on its button's picture (a nested
// control is hit through its holder), so the slot reports its id.
std::string ShopLayout(const std::vector<int>& ids) {
  std::string s = "GShopWnd{ name = 'shop', w = 800, h = 600, xml_anim = 'ctlpanel', ";
  for (int i = 0; i < 4; ++i) {
    // The four tabs stand at x 10, 40, 70 and 100, all at y 10, well above the slots at y 100.
    s += "GVButton{ name = 'category_" + std::to_string(i) + "', xml_anim = 'ctlbutton', vx = " +
         std::to_string(10 + 30 * i) + ", vy = 10 }, ";
  }
  s += "GVButton{ name = 'shop_btn_prev', xml_anim = 'ctlbutton', vx = 10, vy = 500 }, ";
  s += "GVButton{ name = 'shop_btn_next', xml_anim = 'ctlbutton', vx = 700, vy = 500 }, ";
  s += "GVText{ name = 'money_balance', vx = 400, vy = 10 }, ";
  s += "GVText{ name = 'shop_empty', w = 200, h = 20, label = 'shop_nothing_left', font = { 'arial', 14 } }, ";
  // Slots follow the order of the list, not of their ids: the first stands at x 100, the next at
  // 200 and so on. The click test relies on this when it presses at 105, 105.
  int x = 100;
  for (int id : ids) {
    const std::string n = std::to_string(id);
    // The popup first: the item looks it up beside itself when it is made.
    s += "GVShopPopup{ name = 'item_popup_" + n + "', xml_anim = 'ctldisc', vx = " + std::to_string(x) +
         ", vy = 400 }, "
         "GShopWndItem{ name = 'item" + n + "_" + std::to_string(x) + "', id = " + n +
         ", xml_anim = 'ctldisc', vx = " + std::to_string(x) + ", vy = 100, "
         "  funcs = { up = function() gPressedId = " + n + " end }, "
         "  GVButton{ name = 'item_button_" + n + "', xml_anim = 'shopbutton' }, "
         "  GVText{ name = 'item_price_" + n + "' }, GVText{ name = 'item_text_" + n + "' }, "
         "  GVImage{ name = 'item_icon_" + n + "', xml_anim = 'shopbutton' }, "
         "  GVText{ name = 'item_info_" + n + "', w = 100, h = 20, font = { 'arial', 14 } } }, ";
    x += 100;
  }
  return s + "}";
}

class ShopTest : public gvtest::GVControlTest {
 protected:
  void SetUp() override {
    GVControlTest::SetUp();
    // A slot button with the icon states of the offers below.
    std::string states;
    // The gray states are listed for tulip and lily only, as no test shows rose as unavailable.
    for (const char* state : {"normal", "tablet_normal", "icon_invisible", "rose_seeds", "tulip_seeds", "tulip_seeds_gray",
                              "lily_seeds", "lily_seeds_gray"})
      states += std::string("<state id=\"") + state + "\" framelist=\"0\"/>";
    // The picture is 20 by 20, large enough for a press 5 units in from the slot's corner to land
    // on it.
    PutXml("shopbutton", "<description><main id=\"button\" hit_test=\"default\"><images><img name=\"tiles.png\"/>"
                         "</images><framelist><frame x=\"0\" y=\"0\" w=\"20\" h=\"20\" centering=\"left\"/>"
                         "</framelist><states>" + states + "</states></main></description>");
    AssignTypeIds();
    for (const char* type : {"GShopWnd", "GShopWndItem", "GVShopPopup"}) {
      // The three types must be registered before Open runs the layout, which creates them by
      // name.
      ws->RegisterWindowType(type, type == std::string("GShopWnd")       ? &GShopWnd::Create
                                   : type == std::string("GShopWndItem") ? &GShopWndItem::Create
                                                                         : &GVShopPopup::Create);
    }
    // Fatal script errors are collected in a list, so a test can check that none happened.
    SetFatalScriptHandler([this](const str& name) { fatal.push_back(name.ToStdString()); });
    // The hook reports success without reading anything, so a level of any number loads with no
    // level file.
    GLevel::SetLoadHook([](GLevel&, const str&, int, bool) { return true; });
    core.strings["decimal_separator"] = ",";
    core.strings["currency_string"] = "$%s";
    core.strings["shop_balance"] = "Balance: %s";
    core.strings["currently_have"] = "You have %s";
    // The hub takes ownership of the planner and the manager. The plain pointers are kept to set
    // stock and load upgrades, and they dangle once TearDown resets the hub.
    planner = new StockPlanner();
    hub.SetActionPlanner(std::unique_ptr<GActionPlannerBase>(planner));
    hub.SetNavigationGrid(std::make_unique<gametest::TestGrid>());
    hub.SetGameWnd(&gameWnd);
    manager = new GUpgradesManager();
    hub.SetUpgradesManager(std::unique_ptr<GUpgradesManagerBase>(manager));
  }
  void TearDown() override {
    // The shop goes first, while the script and the hub are still there, so that its globals can
    // be unbound. Deleting null is fine for a test that never opened a shop or has already deleted
    // it.
    delete shop;
    if (GGameData* data = GObjectFactory::Instance().ExistingGameData()) data->UnloadLevel();
    GObjectFactory::Instance().Clear(true, true);
    hub.SetUpgradesManager(nullptr);
    hub.SetActionPlanner(nullptr);
    hub.SetNavigationGrid(nullptr);
    hub.ClearWindows();
    GLevel::SetLoadHook(nullptr);
    SetFatalScriptHandler(nullptr);
    GVControlTest::TearDown();
  }
  // The file has to be written and the asset index rebuilt before the manager loads, or the new
  // table would not be found by its asset path.
  void Upgrades(const char* text) {
    Put("assets/scripts/levels/upgrades.lua", text);
    BuildAssetIndex("assets", "");
    manager->LoadUpgrades("scripts/levels");
  }
  // Gives the level new stats and adds the money to them, so it must run before Open for the first
  // fill to see the amount. Returns null if the level doesn't load.
  GLevel* Level(int number, int money) {
    GGameData* data = GObjectFactory::Instance().GetGameData();
    if (!data->LoadLevel(number)) return nullptr;
    GLevel* level = data->GetLevel();
    level->SetStats(std::make_unique<GLevelStats>(level));
    level->GetLevelStats()->AddMoney(money);
    for (const char* seed : {"rose", "tulip", "lily"}) level->AddSeedType(seed);
    fatal.clear();  // the bare level's own script calls
    return level;
  }
  // A failed assertion here ends only this helper and not the calling test, which would go on with
  // a null shop.
  void Open(const std::vector<int>& ids = {1, 2}) {
    Run(ShopLayout(ids) + "()");
    shop = Find<GShopWnd>("shop");
    ASSERT_NE(shop, nullptr);
  }
  GShopWndItem* Item(int id) {
    auto it = shop->GetItems().find(id);
    return it == shop->GetItems().end() ? nullptr : it->second;
  }
  // Sums up a slot in one string: "-" without an offer, otherwise the offer's name, with " (off)"
  // added when its button is disabled. A missing slot also gives "-".
  std::string Shown(int id) {
    GShopWndItem* item = Item(id);
    if (!item || !item->GetOffer()) return "-";
    return item->GetOffer()->name.ToStdString() + (item->GetButton()->IsEnabled() ? "" : " (off)");
  }
  bool Enabled(const char* name) { return Find<GVButton>(name)->IsEnabled(); }
  int Money() { return hub.GetLevel()->GetLevelStats()->GetMoney(); }

  gametest::TestHost core;
  GLogicalMediator& hub = GLogicalMediator::Instance();
  GUpgradesManager* manager = nullptr;
  StockPlanner* planner = nullptr;
  QuietGameWnd gameWnd;
  GShopWnd* shop = nullptr;
  std::vector<std::string> fatal;
};

// With 100 to spend, the prices 30, 100 and 101 cover below, equal and just above, so the test
// would catch a comparison that left out the equal case.
TEST_F(ShopTest, SlotsShowTheOffersByPriceAndWhatTheMoneyAffords) {
  Upgrades(kUpgrades);
  Level(3, 100);
  // Stock is kept by source link, which is "rose" for the first offer. Its popup should then read
  // "You have 7".
  planner->stock["rose"] = 7;
  Open({2, 1, 3});  // laid out out of order: filled by id
  EXPECT_EQ(shop->GetCategory(), 0) << "no new offers anywhere: category 0";
  Run("CPP_OnCategoryButton(1, false)");
  ASSERT_EQ(shop->GetOffers().size(), 3u);
  EXPECT_EQ(Shown(1), "rose");
  EXPECT_EQ(Shown(2), "tulip") << "a price equal to the money is affordable";
  EXPECT_EQ(Shown(3), "lily (off)");
  // The button of the offer out of reach looks grey, the affordable ones do not.
  for (int id : {1, 2, 3}) {
    GVObject* look = Item(id)->GetButton()->GetObject();
    ASSERT_NE(look, nullptr);
    // Checks both directions at once: the red tint must be below full for item 3 and must not be
    // for items 1 and 2.
    EXPECT_EQ(look->tint[0] < 1.0f, id == 3) << id;
  }
  GShopWndItem* rose = Item(1);
  EXPECT_EQ(rose->GetButton()->GetName(), "item_button_rose");
  ASSERT_NE(rose->GetPopup(), nullptr);
  EXPECT_EQ(rose->GetPopup()->GetHint(), "rose_seeds_info");
  EXPECT_EQ(rose->GetPopup()->GetCountHint(), "You have 7");
  // Three offers in three slots leave nothing to scroll to, so both page buttons are off.
  EXPECT_FALSE(Enabled("shop_btn_prev"));
  EXPECT_FALSE(Enabled("shop_btn_next"));
  EXPECT_TRUE(fatal.empty()) << fatal.front();
}

// Three offers in two slots: at 0 only next is on, and at 1 the slots hold the last two offers, so
// next goes off.
TEST_F(ShopTest, ScrollingClampsAtTheLastOfferAndAtZero) {
  Upgrades(kUpgrades);
  Level(3, 100);
  Open({1, 2});
  Run("CPP_OnCategoryButton(1, false)");
  EXPECT_FALSE(Enabled("shop_btn_prev"));
  EXPECT_TRUE(Enabled("shop_btn_next"));
  Run("CPP_ShiftItems(1)");
  EXPECT_EQ(shop->GetScrollOffset(), 1);
  EXPECT_EQ(Shown(1), "tulip");
  EXPECT_EQ(Shown(2), "lily (off)");
  EXPECT_TRUE(Enabled("shop_btn_prev"));
  EXPECT_FALSE(Enabled("shop_btn_next"));
  // From 1 a shift of 5 would reach 6 and is held at 2, the last index. The page button stops at
  // 1, but the script may go one further, which leaves the second slot empty.
  Run("CPP_ShiftItems(5)");
  EXPECT_EQ(shop->GetScrollOffset(), 2) << "the last offer alone";
  EXPECT_EQ(Shown(1), "lily (off)");
  EXPECT_EQ(Shown(2), "-");
  EXPECT_FALSE(Item(2)->GetVisibleField());
  // From 2 a shift of -9 gives -7, which is held at 0.
  Run("CPP_ShiftItems(-9)");
  EXPECT_EQ(shop->GetScrollOffset(), 0);
}

// The table puts nothing on page 0, so its list is empty.
TEST_F(ShopTest, AnEmptyCategoryHidesEveryItemAndBothPageButtons) {
  Upgrades(kUpgrades);
  Level(3, 100);
  Open({1, 2});
  Run("CPP_OnCategoryButton(0, false)");
  EXPECT_TRUE(shop->GetOffers().empty());
  EXPECT_EQ(Shown(1), "-");
  EXPECT_FALSE(Item(1)->GetVisibleField());
  EXPECT_FALSE(Enabled("shop_btn_prev"));
  EXPECT_FALSE(Enabled("shop_btn_next"));
  // With no offers the last index would be -1, so this checks that the scroll stays at 0 and
  // doesn't turn negative.
  Run("CPP_ShiftItems(3)");
  EXPECT_EQ(shop->GetScrollOffset(), 0);
}

TEST_F(ShopTest, CategoryThreeAfterThePlayStartShowsZero) {
  Upgrades(kUpgrades);
  GLevel* level = Level(3, 100);
  // Play must start before the shop opens, because the tab is disabled while the shop is created.
  level->StartLevel();
  Open();
  EXPECT_FALSE(Enabled("category_3"));
  // The call comes straight from the script and doesn't pass through the disabled tab, so the
  // category itself has to turn 3 into 0.
  Run("CPP_OnCategoryButton(3, false)");
  EXPECT_EQ(shop->GetCategory(), 0);
  EXPECT_FALSE(Enabled("category_3"));
}

// The state name holds a quote followed by Lua code, and the offer's name holds a quote too. Both
// must arrive as plain text: if the quoting failed, the string would end early and the globals
// would not match.
TEST_F(ShopTest, APressHandsTheOfferToTheScriptQuoted) {
  Upgrades(R"(Upgrades = { objects = {
    ["it's"] = { page = 1, sp_action = 2, { { price = 40, anim_state = "x']; os=nil --", global_source_link = 'rose',
      object_table = { param_i = { n = 5 } } } } },
  } })");
  // At a price of 40 with 30 in hand the press still returns 1 and fills the globals, but gCanBuy
  // is 0.
  Level(3, 30);
  Open({1, 2});
  Run("CPP_OnCategoryButton(1, false)");
  EXPECT_EQ(Shown(1), "it's (off)");
  Run("r1 = CPP_BtnPressed(1) r2 = CPP_BtnPressed(2) r9 = CPP_BtnPressed(9)");
  EXPECT_EQ(Global("r1"), "1");
  EXPECT_EQ(Global("r2"), "0") << "an empty slot";
  EXPECT_EQ(Global("r9"), "0") << "no such item";
  EXPECT_EQ(Global("gUpgradeType"), "x']; os=nil --");
  EXPECT_EQ(Global("gUpgradeName"), "it's");
  EXPECT_EQ(Global("gItemId"), "1");
  EXPECT_EQ(Global("gCanBuy"), "0");
  EXPECT_EQ(Global("gPrice"), "40");
  // Buying from a slot that doesn't exist gives false. The result goes through tostring so that it
  // can be compared as text.
  Run("b9 = tostring(CPP_OnBuyItem(9))");
  EXPECT_EQ(Global("b9"), "false");
}

// Follows the whole path: a click sets gPressedId through the slot's up function, the press fills
// the globals, and the purchase uses gItemId from them.
TEST_F(ShopTest, BuyingByClicksLowersTheMoneyAndRefreshesTheShop) {
  Upgrades(kUpgrades);
  Level(3, 100);
  Open({1, 2});
  Run("CPP_OnCategoryButton(1, false)");
  // Reset first, so that the 1 expected below can only come from the click.
  Run("gPressedId = 0");
  Move(105, 105);
  Down(105, 105);
  Up(105, 105);
  ASSERT_EQ(Global("gPressedId"), "1");
  // Checks the return value before gCanBuy, since a refused press would leave the global from an
  // earlier one.
  Run("if CPP_BtnPressed(gPressedId) == 1 and gCanBuy == 1 then bought = tostring(CPP_OnBuyItem(gItemId)) end");
  EXPECT_EQ(Global("bought"), "false") << "seeds need no placing";
  // 100 less the 30 for rose is 70, which no longer covers tulip at 100. The slot turning off
  // shows that the refill read the money after the purchase.
  EXPECT_EQ(Money(), 70);
  EXPECT_EQ(Shown(2), "tulip (off)") << "refreshed against the new money";
}

TEST_F(ShopTest, TheFunctionsGoWithTheShop) {
  Upgrades(kUpgrades);
  Level(3, 100);
  Open();
  // Checked while the shop is open, so that the nil values below prove the removal and not a bind
  // that never happened.
  EXPECT_EQ(Global("CPP_OnBuyItem"), "<function>");
  delete shop;
  // Cleared because TearDown deletes the shop again.
  shop = nullptr;
  for (const char* name : {"CPP_ShiftItems", "CPP_OnCategoryButton", "CPP_OnBuyItem", "CPP_BtnPressed"})
    EXPECT_EQ(Global(name), "<nil>") << name;
}

// What a slot shows of its offer: the offer's picture in the icon, the label of the line on
// what it does in the info text; a category with nothing to buy shows the "nothing left" line instead.
TEST_F(ShopTest, SlotsShowThePictureAndWhatTheOfferDoesAndAnEmptyCategorySaysSo) {
  Upgrades(kUpgrades);
  Level(3, 100);
  Open({1, 2});
  // Turns the state key back into its name for comparison. "-" stands for a missing control or one
  // without an object, so a missing icon fails the comparison instead of crashing.
  auto state = [](GVBaseInterfaceControl* c) {
    return c && c->GetObject() ? GVStateKey(c->GetObject()->GetCurrentStateKey()).Name().ToStdString() : std::string("-");
  };
  auto text = [](GVText* t) { return t && t->GetTextObject() ? t->GetTextObject()->GetText().ToStdString() : "-"; };
  GVText* empty = Find<GVText>("shop_empty");
  ASSERT_NE(empty, nullptr);
  // The shop opens on 0 because no category has anything new, and that page is empty, so the line
  // shows before any tab is chosen.
  EXPECT_TRUE(empty->GetVisibleField()) << "category 0 offers nothing";
  Run("CPP_OnCategoryButton(1, false)");
  EXPECT_FALSE(empty->GetVisibleField());
  struct Case {
    int id;
    const char* picture;
    const char* info;
  };
  for (const Case& c : {Case{1, "rose_seeds", "rose_seeds_info"}, Case{2, "tulip_seeds", "tulip_seeds_info"}}) {
    SCOPED_TRACE(c.id);
    ASSERT_NE(Item(c.id)->GetIcon(), nullptr);
    EXPECT_EQ(state(Item(c.id)->GetIcon()), c.picture);
    EXPECT_EQ(text(Item(c.id)->GetInfoText()), c.info);
  }
  // A shift of 2 puts lily alone in the first slot. At 101 against 100 it can't be bought, but it
  // is available, so its icon keeps the plain state and not the gray one. The second slot has no
  // offer and falls back to the invisible icon.
  Run("CPP_ShiftItems(2)");
  EXPECT_EQ(state(Item(1)->GetIcon()), "lily_seeds") << "out of reach, still shown";
  EXPECT_EQ(state(Item(2)->GetIcon()), "icon_invisible");
  // Going back to the empty page proves that the line comes on again after it was hidden.
  Run("CPP_OnCategoryButton(0, false)");
  EXPECT_TRUE(empty->GetVisibleField());
  EXPECT_EQ(text(empty), "shop_nothing_left") << "the label (no string table here)";
}

}  // namespace
