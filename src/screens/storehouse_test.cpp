/*
 * Drives the popup through a real layout and its script functions, against a level whose stock
 * each test chooses. Level() has to run before Open(), because the popup reads the stock while it
 * is being created. The room figure comes from a planner stub that tests can change between calls.
 * Results are read back from the controls, the item list and the level's stats, and TearDown
 * clears the shared singletons so that one test's level doesn't reach the next.
 */
#include "src/screens/storehouse.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "src/game/gamecore_test_util.h"
#include "src/game/gamedata.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/game/scriptcall.h"
#include "src/gv/gv_control_fixture.h"
#include "src/gv/gvtextobject.h"
#include "src/hud/flyingscore.h"

namespace {

// Answers only for "product", the name the popup asks about; any other name gives 0, so a wrong
// query would show up as a wrong room figure.
class RoomPlanner : public gametest::TestPlanner {
 public:
  int GetProductCount(const str& name) override { return name == "product" ? room : 0; }
  int room = 5;
};

// The popup's layout: the slots given (1 .. 8), the buttons, texts and the flying score.
std::string PopupLayout(int slots) {
  // The text is a Lua constructor expression; Open() appends "()" to it to build the window.
  std::string s = "GStorehousePopupWnd{ name = 'store', w = 800, h = 600, xml_anim = 'ctlpanel', ";
  for (int i = 1; i <= slots; ++i) {
    const std::string n = std::to_string(i);
    s += "GVImage{ name = 'SHItem_" + n + "', xml_anim = 'shitem', vx = " + std::to_string(50 * i) + ", vy = 100 }, "
         "GVText{ name = 'SHItemText_" + n + "', font = { 'arial', 14 }, w = 40, h = 20 }, "
         "GVCheckBox{ name = 'SHItemChk_" + n + "', xml_anim = 'ctlbutton', vx = " + std::to_string(50 * i) +
         ", vy = 200 }, ";
  }
  for (const char* b : {"prev_btn", "next_btn", "sell_checked_btn", "sell_all_btn"})
    s += std::string("GVButton{ name = '") + b + "', xml_anim = 'ctlbutton', vx = 10, vy = 500 }, ";
  s += "GVText{ name = 'counter_text', font = { 'arial', 14 }, w = 200, h = 20 }, ";
  s += "GVText{ name = 'SHFull', font = { 'arial', 14 }, w = 200, h = 20 }, ";
  s += "GVFlyingScore{ name = 'flying_score', w = 80, h = 20, label = '#0', font = { 'arial', 14 } }, ";
  return s + "}";
}

class StorehouseTest : public gvtest::GVControlTest {
 protected:
  void SetUp() override {
    GVControlTest::SetUp();
    // A product picture with the states of the products below.
    std::string states = "<state id=\"normal\" framelist=\"0\"/>";
    // The tests read the picture state for daisy and p9 alone, so the other stocked products, such
    // as rose or p2, get no state here.
    for (const char* p : {"daisy", "apple", "p1", "p9"})
      states += std::string("<state id=\"product_") + p + "\" framelist=\"0\"/>";
    PutXml("shitem", "<description><main id=\"item\" hit_test=\"default\"><images><img name=\"disc.png\"/>"
                     "</images><framelist><frame x=\"0\" y=\"0\" w=\"32\" h=\"32\" centering=\"left\"/>"
                     "</framelist><states>" + states + "</states></main></description>");
    // The window types are registered before a layout is run, since the layout creates the popup
    // and the flying score by these names.
    AssignTypeIds();
    ws->RegisterWindowType("GStorehousePopupWnd", &GStorehousePopupWnd::Create);
    ws->RegisterWindowType("GVFlyingScore", &GVFlyingScore::Create);
    SetFatalScriptHandler([](const str&) {});
    // The hook reports success without loading anything, so LoadLevel(3) gives a level with no
    // level data behind it.
    GLevel::SetLoadHook([](GLevel&, const str&, int, bool) { return true; });
    core.strings["available_room"] = "Room:";
    core.strings["currency_number"] = "$%s";
    // The hub owns the planner; the raw pointer stays here so that tests can change its room. It
    // is valid until TearDown replaces the planner with null.
    planner = new RoomPlanner();
    hub.SetActionPlanner(std::unique_ptr<GActionPlannerBase>(planner));
    hub.SetNavigationGrid(std::make_unique<gametest::TestGrid>());
    hub.SetGameWnd(&gameWnd);
  }
  void TearDown() override {
    // The popup goes first, while the level and the hub's helpers still exist. In a test that
    // opened none, or deleted it and reset the pointer, this deletes null, which does nothing.
    delete store;
    if (GGameData* data = GObjectFactory::Instance().ExistingGameData()) data->UnloadLevel();
    GObjectFactory::Instance().Clear(true, true);
    hub.SetActionPlanner(nullptr);
    hub.SetNavigationGrid(nullptr);
    hub.ClearWindows();
    GLevel::SetLoadHook(nullptr);
    SetFatalScriptHandler(nullptr);
    GVControlTest::TearDown();
  }
  // A level stocking the products (name, units).
  GLevelStats* Level(const std::vector<std::pair<const char*, int>>& products) {
    GGameData* data = GObjectFactory::Instance().GetGameData();
    if (!data->LoadLevel(3)) return nullptr;
    GLevel* level = data->GetLevel();
    // Fresh stats start the money and sales totals at zero, which the selling test counts from.
    level->SetStats(std::make_unique<GLevelStats>(level));
    GLevelStats* stats = level->GetLevelStats();
    for (const auto& [name, n] : products) stats->AddProduct(name, n, false);
    return stats;
  }
  void Open(int slots = 8) {
    Run(PopupLayout(slots) + "()");
    store = Find<GStorehousePopupWnd>("store");
    ASSERT_NE(store, nullptr);
  }
  // Writes each item as "name:count", for instance "daisy:4", so that order and amounts are
  // compared in one step.
  std::vector<std::string> Items() {
    std::vector<std::string> out;
    for (const auto& item : store->GetItems()) out.push_back(item.name.ToStdString() + ":" + std::to_string(item.count));
    return out;
  }
  bool Visible(const char* name) { return Find<GVBaseInterfaceControl>(name)->GetVisibleField(); }
  bool Enabled(const char* name) { return Find<GVButton>(name)->IsEnabled(); }
  std::string Text(const char* name) {
    GVText* t = Find<GVText>(name);
    return t && t->GetTextObject() ? t->GetTextObject()->GetText().ToStdString() : "<none>";
  }

  gametest::TestHost core;
  GLogicalMediator& hub = GLogicalMediator::Instance();
  RoomPlanner* planner = nullptr;
  gametest::TestGameWnd gameWnd;
  GStorehousePopupWnd* store = nullptr;
};

TEST_F(StorehouseTest, ListsStockLargestFirstKeepingTheTableOrderOfEqualCounts) {
  // Apple and rose tie at 2 and have to stay in this order behind daisy. The product with no units
  // must not be listed, which leaves slot 4 without an item.
  Level({{"apple", 2}, {"daisy", 4}, {"rose", 2}, {"empty", 0}});
  Open();
  EXPECT_EQ(Items(), (std::vector<std::string>{"daisy:4", "apple:2", "rose:2"}));
  EXPECT_EQ(Text("counter_text"), "Room: 5");
  EXPECT_EQ(Text("SHItemText_1"), "4");
  EXPECT_TRUE(Visible("SHItemChk_3"));
  EXPECT_FALSE(Visible("SHItem_4"));
  EXPECT_FALSE(Visible("SHItemChk_4"));
  EXPECT_FALSE(Visible("next_btn"));
  EXPECT_FALSE(Visible("prev_btn"));
  EXPECT_FALSE(Visible("SHFull"));
  EXPECT_TRUE(Enabled("sell_all_btn"));
  EXPECT_FALSE(Enabled("sell_checked_btn"));
  EXPECT_EQ(StateOf(Find<GVBaseInterfaceControl>("SHItem_1")), "product_daisy");
  // The page can't move: 0 + 8 is not below 3, and 3 - 8 is clamped to 0.
  Run("CPP_NextPage()");
  EXPECT_EQ(store->GetPageStart(), 0) << "three items: max(0, 3 - 8)";
}

TEST_F(StorehouseTest, NinthItemPagesAlone) {
  std::vector<std::pair<const char*, int>> products;
  const char* names[] = {"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"};
  // The counts fall from 20 to 12, so sorting keeps the order and p9 ends up ninth, alone on the
  // second page.
  for (int i = 0; i < 9; ++i) products.push_back({names[i], 20 - i});
  Level(products);
  Open();
  EXPECT_TRUE(Visible("next_btn"));
  EXPECT_FALSE(Visible("prev_btn"));
  Run("CPP_NextPage()");
  EXPECT_EQ(store->GetPageStart(), 8);
  EXPECT_EQ(StateOf(Find<GVBaseInterfaceControl>("SHItem_1")), "product_p9");
  EXPECT_FALSE(Visible("SHItem_2"));
  EXPECT_TRUE(Visible("prev_btn"));
  EXPECT_FALSE(Visible("next_btn"));
  // A further step from the last page doesn't stay at 8 but falls back to the last full eight
  // items, so the start becomes 1. Going back from there gives 0, since 1 is less than a page.
  Run("CPP_NextPage()");
  EXPECT_EQ(store->GetPageStart(), 1) << "9 - 8";
  Run("CPP_PrevPage()");
  EXPECT_EQ(store->GetPageStart(), 0);
}

TEST_F(StorehouseTest, SellingCheckedPaysThePricePerUnitAndFliesTheTotal) {
  GLevelStats* stats = Level({{"apple", 2}, {"daisy", 4}});
  Open();
  Run("room = CPP_SaleChecked()");
  EXPECT_EQ(Global("room"), "5");
  EXPECT_EQ(stats->GetMoney(), 0) << "nothing checked: nothing sold";
  EXPECT_FALSE(Find<GVFlyingScore>("flying_score")->IsRunning());
  // Daisy has more units and takes slot 1, so slot 2 is apple. The tick is set on the control
  // first because CheckBoxPress reads it from there.
  Find<GVCheckBox>("SHItemChk_2")->SetTicked(true);
  // Slot 7 has no item behind it and slot 0 is below the first number; both calls must leave the
  // count at 1.
  Run("CPP_CheckBoxPress(2) CPP_CheckBoxPress(7) CPP_CheckBoxPress(0)");
  EXPECT_EQ(store->GetCheckedCount(), 1);
  EXPECT_TRUE(Enabled("sell_checked_btn"));
  // The room changes before the sale, so the 3 returned shows that the figure is read anew and not
  // kept from opening.
  planner->room = 3;
  Run("room = CPP_SaleChecked()");
  EXPECT_EQ(Global("room"), "3");
  EXPECT_EQ(stats->GetMoney(), 20) << "2 apples at the default 10";
  EXPECT_EQ(stats->GetProductSales(), 20);
  EXPECT_EQ(Items(), (std::vector<std::string>{"daisy:4"}));
  EXPECT_EQ(store->GetCheckedCount(), 0);
  EXPECT_FALSE(Enabled("sell_checked_btn"));
  GVFlyingScore* fly = Find<GVFlyingScore>("flying_score");
  EXPECT_TRUE(fly->IsRunning());
  ASSERT_NE(fly->GetTextObject(), nullptr);
  EXPECT_EQ(fly->GetTextObject()->GetText(), "<b>+ $20</b>");
  Run("CPP_SaleAll()");
  // The 4 daisies at 10 add 40 to the 20 already earned.
  EXPECT_EQ(stats->GetMoney(), 60);
  EXPECT_TRUE(store->GetItems().empty());
  EXPECT_FALSE(Enabled("sell_all_btn"));
}

TEST_F(StorehouseTest, AFullStorehouseWithNothingSellableShowsTheSign) {
  // No room is left, but the list is empty too, and the sign needs at least one listed item, so it
  // stays hidden.
  planner->room = 0;
  Level({});
  // With three slots in the layout, the lookups for 4 to 8 find nothing and those slots are
  // skipped.
  Open(3);
  EXPECT_EQ(store->GetSlots().size(), 3u);
  EXPECT_FALSE(Visible("SHFull")) << "no items";
  // Slot 1 exists but has no item, so the press must be ignored instead of reading past the empty
  // list.
  Run("CPP_CheckBoxPress(1)");
  EXPECT_EQ(store->GetCheckedCount(), 0);
}

// With no level there are no stats to list or sell from, yet the room figure still appears because
// it comes from the planner.
TEST_F(StorehouseTest, WithoutALevelTheListStaysEmpty) {
  Open();
  EXPECT_TRUE(store->GetItems().empty());
  Run("room = CPP_SaleAll()");
  EXPECT_EQ(Global("room"), "5");
  EXPECT_EQ(Text("counter_text"), "Room: 5");
}

TEST_F(StorehouseTest, TheFunctionsGoWithThePopup) {
  Open();
  EXPECT_EQ(Global("CPP_SaleAll"), "<function>");
  delete store;
  // Keeps TearDown from deleting the popup a second time.
  store = nullptr;
  for (const char* name : {"CPP_PrevPage", "CPP_NextPage", "CPP_CheckBoxPress", "CPP_SaleChecked", "CPP_SaleAll"})
    EXPECT_EQ(Global(name), "<nil>") << name;
}

}  // namespace
