/*
 * Puts a small but working HUD around the game's singletons so that tests can drive the bars, the
 * accelerator and the popups. SetUp installs the core host, window types, Lua stubs, descriptions,
 * hub managers and level load hook. A test then calls MakeScreen, which runs the window script and
 * fills the screen, level, orders and bar pointers; they are null before that, and MakeOrder needs
 * them. The recording doubles keep what they were asked for in public vectors. The singletons
 * outlive a test, so TearDown undoes these installations, with the screen going first.
 */
#pragma once
// The HUD bars' test bench: the control fixture's window manager and main window script, a
// level screen made by the window script with the orders bar, the products bar, the queue
// accelerator and the product popups, a level (loaded through a load hook) with statistics
// and a real orders manager, the game's two item scripts and descriptions of our own.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/script/luawrap.h"
#include "src/game/corehost.h"
#include "src/game/gamedata.h"
#include "src/game/gamecore_test_util.h"
#include "src/game/level.h"
#include "src/game/level_test_fixture.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/game/scriptcall.h"
#include "src/gv/gv_control_fixture.h"
#include "src/gv/gveffect.h"
#include "src/gv/gvobject.h"
#include "src/hud/accelerators.h"
#include "src/hud/gamewnd.h"
#include "src/hud/ordersbar.h"
#include "src/hud/productpopups.h"
#include "src/hud/productsbar.h"
#include "src/objects/simpleobject.h"

namespace hudbars {

// The main window script is the window manager's.
class BarsHost : public GCoreHost {
 public:
  // The constructor makes this object the process-wide host and the destructor sets the host back
  // to null, so only one can be in use at a time. Script and task list are borrowed and must
  // outlive it.
  explicit BarsHost(TScript* script, TTaskList* tasks) : mScript(script), mTasks(tasks) { SetCoreHost(this); }
  ~BarsHost() override { SetCoreHost(nullptr); }
  TScript* GetMainScript() override { return mScript; }
  // A label without an entry comes back unchanged, so a test needs to fill in only the strings
  // whose text it checks.
  str GetString(const str& label) override {
    auto it = strings.find(label.ToStdString());
    return it == strings.end() ? label : str(it->second.c_str());
  }
  // The first argument in place of "%1%", as the string table fills it.
  str GetStringWithArgument(const str& label, const str& first) override {
    // Only the first mark is replaced, and 3 is the length of "%1%". With "orderlost" set to "Lost
    // %1%" and the argument "Rose" the result is "Lost Rose"; a text without the mark is returned
    // as it is and the argument is dropped.
    std::string text = GetString(label).ToStdString();
    size_t at = text.find("%1%");
    if (at != std::string::npos) text.replace(at, 3, first.ToStdString());
    return str(text.c_str());
  }
  TTaskList* GetTopModalTasks() override { return mTasks; }
  void OpenUrl(const str&) override {}
  std::map<std::string, std::string> strings;

 private:
  TScript* mScript;
  TTaskList* mTasks;
};

// An upgrades manager that keeps the quick buys it was asked for.
class QuickBuyUpgrades : public gametest::TestUpgrades {
 public:
  // Names are kept in call order, repeats included.
  void OfferQuickBuy(const str& name) override { offers.push_back(name.ToStdString()); }
  std::vector<std::string> offers;
};

// A field object an accelerator can serve; it counts its accelerator clicks.
class Served : public GAcceleratedObject {
 public:
  explicit Served(const char* name, int kind = 0) : mKind(kind) { SetName(name); }
  // Kind 0 means no extra kind. Without the mKind test, a default object would answer yes to id 0.
  bool IsKindOf(int id) const override { return (mKind && id == mKind) || GAcceleratedObject::IsKindOf(id); }
  void OnAcceleratorClick(int) override { ++clicks; }
  str GetSeedType() const override { return seed; }
  int clicks = 0;
  str seed;

 private:
  int mKind;
};

// The phone and the orders table as the pacifiers reach them.
class RecordingPhone : public GOrdersPhoneView {
 public:
  bool IsBusy() override { return false; }
  void StartRinging(GOrder&) override {}
  void ShowRingStars(float, float) override {}
  void MissCall(GOrder&) override {}
  void OnOrderFinished(int) override {}
  // Calming calls are the one request this double keeps; the others are accepted and ignored.
  void QueueCalmingCall(int id) override { calls.push_back(id); }
  std::vector<int> calls;
};
class RecordingTable : public GOrdersTableView {
 public:
  bool SeatCustomer(GOrder&) override { return true; }
  void RefreshCustomer(GOrder&) override {}
  void UpdateCustomer(GOrder&) override {}
  void OnCustomerLost(GOrder&) override {}
  void OnCustomerServed(GOrder&) override {}
  // The id is recorded even when clients is false, so a test can see both that the table was asked
  // and how the caller takes a refusal.
  bool ServePacifier(int id) override {
    served.push_back(id);
    return clients;
  }
  std::vector<int> served;
  bool clients = true;
};

// The path is relative to TB_SOURCE_ROOT, which the build defines. A file that can't be opened
// gives an empty string, not an error.
inline std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(TB_SOURCE_ROOT) + "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A description of one 20 x 20 tile with the states named (the first is the default).
inline std::string Described(const std::string& id, const std::vector<std::string>& states, int w = 20, int h = 20,
                             const std::string& inner = "") {
  // "normal" is written ahead of the named states, and every state uses frame list 0, so states
  // differ by name and not by picture. inner lands after the states, inside main; nothing is
  // escaped, so callers pass valid XML pieces.
  std::string text = "<description><main id=\"" + id + "\"><images><img name=\"tiles.png\"/></images><framelist>" +
                     "<frame x=\"0\" y=\"0\" w=\"" + std::to_string(w) + "\" h=\"" + std::to_string(h) +
                     "\" centering=\"left\"/></framelist><states><state id=\"normal\" framelist=\"0\"/>";
  for (const std::string& s : states) text += "<state id=\"" + s + "\" framelist=\"0\"/>";
  return text + "</states>" + inner + "</main></description>";
}

// An icon whose "main_view" child glows.
inline std::string GlowingIcon(const std::string& id, const std::vector<std::string>& states) {
  // Glowing looks up this child by the name "main_view" and counts its running effects, so the
  // name must match there.
  return Described(id, states, 20, 20,
                   "<objects><obj id=\"main_view\"><images><img name=\"tiles.png\"/></images><framelist>"
                   "<frame x=\"0\" y=\"0\" w=\"20\" h=\"20\"/></framelist><effects><ObjectHighlightGlow id=\"g1\"/>"
                   "<ObjectHighlightGlow id=\"g2\"/></effects></obj></objects>");
}

class HudBarsTest : public gvtest::GVControlTest {
 protected:
  void SetUp() override {
    // The base comes first because the steps below use its script, dialog and Lua state.
    GVControlTest::SetUp();
    AssignTypeIds();
    core.reset(new BarsHost(ws, dialog->GetTaskList()));
    core->strings["orderlost"] = "Lost %1%";
    core->strings["currency_number"] = "%s";
    core->strings["currency_string"] = "$%s";
    core->strings["decimal_separator"] = ",";
    // Fatal script errors are collected by name, so a test can check that none, or exactly the
    // expected ones, occurred. The handler captures this, which is why TearDown must remove it.
    SetFatalScriptHandler([this](const str& name) { fatal.push_back(name.ToStdString()); });
    // The script in MakeScreen creates windows by these names, so they have to be registered
    // before it runs.
    for (auto& t : std::vector<std::pair<const char*, TWindowCreator>>{
             {"GGameWnd", &GGameWnd::Create},
             {"GOrdersBar", &GOrdersBar::Create},
             {"GOrdersBarItem", &GOrdersBarItem::Create},
             {"GOrdersBarPacifier", &GOrdersBarPacifier::Create},
             {"GVOrderInfoImage", &GVOrderInfoImage::Create},
             {"GProductsBar", &GProductsBar::Create},
             {"GProductsBarItem", &GProductsBarItem::Create},
             {"GOrderQueuedAccelerator", &GOrderQueuedAccelerator::Create},
             {"GResourceQueuedAccelerator", &GResourceQueuedAccelerator::Create},
             {"GSmartAccelerator", &GSmartAccelerator::Create},
             {"GVProductIconPopup", &GVProductIconPopup::Create},
             {"GVProductInfoPopup", &GVProductInfoPopup::Create}})
      ws->RegisterWindowType(t.first, t.second);
    // These globals stand in for the game's main script. Log adds to a list, and Calls joins it
    // with '|' and empties it: after ShowOrdersBar(true) and ShowOrdersBar(false) it returns
    // "ShowOrdersBar true|ShowOrdersBar false", and a second call returns an empty string.
    Run(R"(
      gGlobalPlayerInfo = { serialization = {}, money = 0 }
      calls = {}
      function Log(s) table.insert(calls, s) end
      function Calls() local t = table.concat(calls, '|') calls = {} return t end
      function getReachedTrophies() end
      function SetUserVariable() end
      function LevelCompleted() return 0 end
      function GetTotalScore() return 0 end
      function DoModal(f) end
      function SetLevelNum(n) end
      function OnLoadLevel(n) end
      function SetLoadingFrameGameVisible(b) end
      function ShowOrdersBar(b) Log('ShowOrdersBar ' .. tostring(b)) end
    )");
    // Both item scripts are read from the source tree on each run, so tests follow any edit made
    // to them.
    Put("assets/scripts/order_item.lua", ReadSource("assets/scripts/order_item.lua"));
    Put("assets/scripts/product_item.lua", ReadSource("assets/scripts/product_item.lua"));
    Put("assets/scripts/levels/game_datas.lua", "life_cycle_types = { seed = 1 }");
    BuildAssetIndex("assets", "");
    std::vector<std::string> item = {"highlight_critical", "highlight_critical_small", "highlight_hide",
                                     "highlight_hide_small", "highlight_can_sell", "highlight_can_sell_small"};
    PutXml("visuals/order_item", Described("order_item", item, 20, 40));
    std::vector<std::string> hearts;
    // Both ends are included: 11 values with three states each give 33 names. For n = 3 they are
    // star_3, star_3_lost and star_3_earn.
    for (int n = 0; n <= 10; ++n) {
      hearts.push_back("star_" + std::to_string(n));
      hearts.push_back("star_" + std::to_string(n) + "_lost");
      hearts.push_back("star_" + std::to_string(n) + "_earn");
    }
    PutXml("visuals/order_hearts", Described("order_hearts", hearts));
    PutXml("visuals/order_sell", Described("order_sell", {"disable", "sell_btn_blink"}));
    PutXml("visuals/order_pacifier", Described("order_pacifier", {"disable"}));
    std::vector<std::string> timer;
    // Nine states, timer_0 to timer_8.
    for (int n = 0; n <= 8; ++n) timer.push_back("timer_" + std::to_string(n));
    PutXml("visuals/order_timer", Described("order_timer", timer));
    PutXml("visuals/order_product", Described("order_product", {"pot_rose", "pot_tulip", "pot_iris"}));
    PutXml("visuals/order_check", Described("order_check", {"check"}));
    PutXml("visuals/product_item", Described("product_item", {}, 20, 20));
    PutXml("visuals/product_icon", GlowingIcon("product_icon", {}));
    PutXml("visuals/icon", GlowingIcon("icon", {"clients_small_girl", "clients_small_lady", "taxophone",
                                                "resources_water", "resources_seeds", "phonepanel_milk"}));
    PutXml("visuals/popup", Described("popup", {"rose", "tulip"}, 20, 20));

    auto planner = std::make_unique<leveltest::StockPlanner>();
    // The raw pointer is taken before the move hands ownership to the hub. It is good until
    // TearDown gives the hub a null planner; upgrades below works the same way.
    stock = planner.get();
    hub.SetActionPlanner(std::move(planner));
    auto upgradesOwned = std::make_unique<QuickBuyUpgrades>();
    upgrades = upgradesOwned.get();
    hub.SetUpgradesManager(std::move(upgradesOwned));
    hub.SetSceneManager(std::make_unique<gametest::TestSceneManager>());
    lua_State* state = L;
    // The hook ignores the path, number and flag, so every level gets the same contents: fresh
    // statistics, an orders manager on the test's Lua state and level data that turns on the
    // sell_off pacifier. It captures a copy of the Lua pointer, not the fixture.
    GLevel::SetLoadHook([state](GLevel& level, const str&, int, bool) {
      level.SetStats(std::make_unique<GLevelStats>(&level));
      level.SetOrdersManager(std::make_unique<GOrdersManager>(nullptr, state));
      level.GetScript().DoLuaString("LevelData = { level = { pacifiers = { sell_off = true } } }");
      return true;
    });
  }
  void TearDown() override {
    // The screen closes its level first, while the windows its objects link still exist.
    delete screen;
    screen = nullptr;
    // There may be no game data, for instance when a test never made a screen; deleting a null
    // screen above is harmless too.
    if (GGameData* data = GObjectFactory::Instance().ExistingGameData()) data->UnloadLevel();
    wm->DeletePendingWindows();
    GObjectFactory::Instance().Clear(true, true);
    hub.ClearWindows();
    hub.SetActionPlanner(nullptr);
    hub.SetUpgradesManager(nullptr);
    hub.SetSceneManager(nullptr);
    GLevel::SetLoadHook(nullptr);
    SetFatalScriptHandler(nullptr);
    // The host borrows the script and the dialog's task list, so it goes before the base takes
    // those down.
    core.reset();
    GVControlTest::TearDown();
  }

  // The level screen with its HUD, the level loaded.
  void MakeScreen(const std::string& extra = "") {
    // extra is Lua text for more children of the hud layer, placed after the last comma; left
    // empty, it leaves a trailing comma, which Lua allows. The closing "()" calls the value that
    // GGameWnd{...} returns.
    Run("gLevelNum = 1 GGameWnd{ name = 'game', w = 800, h = 600, "
        "  GOrdersBar{ name = 'orders_bar', w = 800, h = 600, xml_anim = 'ctlpanel', "
        "    GOrdersBarPacifier{ name = 'sell_off_pacifier_btn', xml_anim = 'ctlbutton', pacifier = 6, vx = 5, vy = 6 }, "
        "    GOrdersBarPacifier{ name = 'phone_pacifier', xml_anim = 'ctlbutton', pacifier = 1, dragable = true } }, "
        "  GProductsBar{ name = 'products_bar', w = 800, h = 600, xml_anim = 'ctlpanel' }, "
        "  GVInterfaceLayer{ name = 'hud', w = 800, h = 600, xml_anim = 'ctlpanel', "
        "    GSmartAccelerator{ name = 'queueacc_accelerator', xml_anim = 'ctlbutton', "
        "      GVImage{ name = 'queueacc_customer_icon', xml_anim = 'visuals/icon' }, "
        "      GVImage{ name = 'queueacc_phonecustomer_icon', xml_anim = 'visuals/icon' }, "
        "      GVImage{ name = 'incoming_call_phone_icon', xml_anim = 'visuals/icon' }, "
        "      GVImage{ name = 'queuepnt_resource_icon', xml_anim = 'visuals/icon' }, "
        "      GVImage{ name = 'cow_warning_icon', xml_anim = 'visuals/icon' } }, "
        "    GVProductIconPopup{ name = 'product_icon_popup', xml_anim = 'visuals/popup', fade_time = 100, "
        "      wait_time = 0, hinttextcontrol = 'popup_text', "
        "      GVText{ name = 'popup_text', label = '', w = 100, h = 20, font = { 'arial', 12 } }, "
        "      GVImage{ name = 'product_info_popup_icon', xml_anim = 'visuals/popup' } }, "
        "    GVProductIconPopup{ name = 'product_icon_popup2', xml_anim = 'visuals/popup' }, " +
        extra + " } }()");
    screen = GGameWnd::From(dialog->FindChild("game", -1));
    // A failed ASSERT leaves only MakeScreen, not the calling test, and the pointers below it stay
    // null.
    ASSERT_NE(screen, nullptr);
    level = hub.GetLevel();
    ASSERT_NE(level, nullptr);
    // The cast works because the load hook gave the level a GOrdersManager.
    orders = dynamic_cast<GOrdersManager*>(level->GetOrdersManager());
    ASSERT_NE(orders, nullptr);
    stats = level->GetLevelStats();
    ordersBar = GOrdersBar::From(dialog->FindChild("orders_bar", -1));
    productsBar = GProductsBar::From(dialog->FindChild("products_bar", -1));
    accelerator = dynamic_cast<GSmartAccelerator*>(dialog->FindChild("queueacc_accelerator", -1));
    ASSERT_TRUE(ordersBar && productsBar && accelerator);
    // Client types can be loaded only now, since the manager arrives with the level. "lady" has no
    // poise on purpose of contrast with "girl", which sets 100. The table is freed when MakeScreen
    // returns.
    std::unique_ptr<TLuaTable> types(Table("return { girl = { name = 'Girl', poise = 100 }, lady = { name = 'Lady' } }"));
    orders->LoadClientTypes(types.get());
  }
  // The code must return a table, as in "return { a = 1 }": one result is requested and the new
  // TLuaTable is made from the Lua stack. The caller owns it.
  TLuaTable* Table(const char* code) {
    ws->DoLuaString(code, -1, 1);
    return new TLuaTable(L);
  }
  // An order of the manager: kind, state, client type and lines {name, amount, missing}.
  GOrder& MakeOrder(int kind, int state, const std::vector<GOrderLine>& lines, const char* client = "girl") {
    GOrder o;
    o.kind = kind;
    o.lines = lines;
    // An unknown client name gives an order with a null client type. Otherwise the order points
    // into the manager's own types, so these must stay loaded while it is in use.
    auto type = orders->ClientTypes().find(client);
    o.clientType = type == orders->ClientTypes().end() ? nullptr : &type->second;
    o.maxPoise = 100;
    o.poiseStep = 10;
    o.poise = 100;
    orders->AddOrder(o);
    // AddOrder gets the local order, so the stored record has to be looked up before more is set.
    // The running total serves as the key: after the second order it is 2, which finds the one
    // just added. State and queue position are then written to that record, and the caller gets a
    // reference to it.
    GOrder* made = orders->FindOrderRecord(static_cast<int>(orders->GetTotal()));
    made->state = state;
    made->queuePosition = made->id;
    return *made;
  }
  static std::string StateName(GVBaseInterfaceControl* c) { return StateOf(c); }
  template <class T = GVBaseInterfaceControl>
  T* In(TWindow* w, const std::string& name) {
    return dynamic_cast<T*>(w->FindChild(name.c_str(), -1));
  }
  // Reading also empties the log, so each call returns just what was logged since the last one.
  std::string ScriptCalls() {
    Run("r = Calls()");
    return Global("r");
  }
  // Running glow effects of the icon's "main_view".
  static int Glowing(GVBaseInterfaceControl* icon) {
    GVObject* view = icon && icon->GetObject() ? icon->GetObject()->FindChild("main_view") : nullptr;
    return view && view->effects ? view->effects->GetActiveCount() : -1;
  }
  GObjectFactory& Factory() { return GObjectFactory::Instance(); }

  std::unique_ptr<BarsHost> core;
  std::vector<std::string> fatal;
  GLogicalMediator& hub = GLogicalMediator::Instance();
  leveltest::StockPlanner* stock = nullptr;
  QuickBuyUpgrades* upgrades = nullptr;
  // Deleted by TearDown, unlike the level, manager, statistics and bar pointers below, which are
  // borrowed and must not be used once the screen is gone.
  GGameWnd* screen = nullptr;
  GLevel* level = nullptr;
  GOrdersManager* orders = nullptr;
  GLevelStats* stats = nullptr;
  GOrdersBar* ordersBar = nullptr;
  GProductsBar* productsBar = nullptr;
  GSmartAccelerator* accelerator = nullptr;
};

}  // namespace hudbars
