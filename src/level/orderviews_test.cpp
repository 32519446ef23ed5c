/*
 * Drives the customer, phone and table views against a real GOrdersManager and checks the traces
 * they leave. Animation states are collected by recording subclasses; calls to the host, planner,
 * tutorial, scene manager, queue and stock are mostly logged as strings in Calls(). A typical test
 * starts a level, makes the views it needs, loads the order tables and then steps time in
 * milliseconds with Update, whose changes to an order show up in the views. The last part swaps
 * the hand-built level for one loaded from Lua tables, so that the wiring of manager, phone and
 * table is checked as well.
 */
#include "src/level/orderviews.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/script/script.h"
#include "core/ui/window.h"
#include "lua/lua.h"
#include "src/game/levelstats.h"
#include "src/objects/objects_test_fixture.h"

using namespace objtest;

namespace {

// Ids are handed out phone orders first, so these are 1 and 2, and the drive-up orders are 3 and
// 4; the tests rely on those numbers. Phone order 2 has a long delay to keep it from ringing while
// order 1 is examined. The pacifier values are the poise gained: 3 for a call, 4 for water. The
// quote in the name checks that it reaches Lua intact.
constexpr const char* kOrderTables = R"(
client_types = {
  lady = { name = "Mrs O'Neil", poise = 10, poise_loss_drive = 1, poise_loss_phone = 1, fee = 50, gender = 2,
    pacifiers = { phone_call = 3, water = 4 } },
  man = { name = "Bob", poise = 10, poise_loss_drive = 1, gender = 1 },
}
phone = {
  { client_type = "lady", delay = 100, call_poise = 1000, callback_interval = 500, products = { rose = 1 } },
  { client_type = "lady", delay = 100000, call_poise = 1000, callback_interval = 500 },
}
drive_up = {
  { client_type = "lady", delay = 100, callback_interval = 700, products = { rose = 1 } },
  { client_type = "man", delay = 100, products = { tulip = 1 } },
}
)";

// DoModal appends to a list instead of opening a window, so a test can read modals[1] to see which
// popup script was asked for.
constexpr const char* kMain = R"(
modals = {}
function DoModal(name) table.insert(modals, name) end
function CPP_OnOrdersBarInitComplete() end
function CPP_OnProductsBarInitComplete() end
)";

// GetMaxClient ignores the skill, so it caps whatever max_clients_num the table is given at Init.
// GetPhoneDelta returns the vertical offset first: 10 is added to y and 20 to x.
constexpr const char* kTableScript = R"(
function GetMaxClient(skill) return 3 end
function GetPhoneDelta() return 10, 20 end
)";

// States a field object shows, in order.
template <class Base>
class Recording : public Base {
 public:
  // The name is stored before the base class acts on it, so the list keeps the order in which
  // states were requested.
  int SetSimpleAnimState(const str& state) override {
    states.push_back(state.ToStdString());
    return Base::SetSimpleAnimState(state);
  }
  // Joins the states seen since the last call and empties the list, so each check covers just the
  // steps after the previous one. An empty state name still adds its separator, which is why a
  // double semicolon can appear in an expected string.
  std::string Take() {
    std::string all;
    for (const std::string& s : states) all += s + ";";
    states.clear();
    return all;
  }
  std::vector<std::string> states;
};
// Placed customers are copies of the type's prototype.
class RecordingClient : public Recording<GOrderClient> {
 public:
  // Without this override a placed customer would not be a RecordingClient, and the dynamic_cast
  // in the tests would give null. The recorded states are not copied here, so a new customer
  // starts with an empty list.
  GGameObject* Clone() const override {
    auto* copy = new RecordingClient();
    copy->CopySimple(*this);
    return copy;
  }
};
using RecordingPhone = Recording<GOrdersPhone>;
using RecordingTable = Recording<GOrdersTable>;

// RegisterObjectClass takes a plain function pointer, and this one lets the level's client type
// name the recording class.
GGameObject* MakeRecordingClient() { return new RecordingClient(); }

// Logs acceptance, sale and sounds; the remaining callbacks stay silent so that comparisons with
// the whole call list are not disturbed.
class OrdersHost : public GOrdersHost {
 public:
  int GetProductScore(const str&) override { return 10; }
  void ChangeMusicTempo(int) override {}
  void RefreshSeedSacs() override {}
  void NotifyStoreHouse() override {}
  void SetOrdersCounter(int, int, int) override {}
  void OnOrderAccepted(int kind) override { Call("accepted " + std::to_string(kind)); }
  void OnOrderSold(int kind) override { Call("sold " + std::to_string(kind)); }
  void PlaySoundEvent(const str& name) override { Call("sound " + name.ToStdString()); }
};

// A stock that holds nothing and gives nothing. The number of call-backs is the one thing it
// keeps, to show that a finished call is counted once.
class OrdersStock : public GOrdersStock {
 public:
  int TakeMirrorProduct(const str&, int) override { return 0; }
  void ReturnProduct(const str&, int) override {}
  int RemoveProduct(const str&, int, bool) override { return 0; }
  int GetStockCount(const str&) override { return 0; }
  int GetInProduction(const str&) override { return 0; }
  void CountOrderResult(int, bool, int) override {}
  void CountOrderNotFulfilled(int) override {}
  void CountPhoneCall() override { ++phoneCalls; }
  int phoneCalls = 0;
};

// A host whose string table fills the first substitution of "orderlost".
class StringsHost : public gametest::TestHost {
 public:
  // Logs both label and argument, so a test can see the amount passed in as well as the finished
  // text. Labels other than "orderlost" give an empty string.
  str GetStringWithArgument(const str& label, const str& first) override {
    Call("string " + label.ToStdString() + " " + first.ToStdString());
    return label == "orderlost" ? "Lost " + first : str();
  }
};

// The plans switch decides whether a click leads to a plan, which lets a test take both branches
// of RequestWater.
class PlanningPlanner : public ClickPlanner {
 public:
  bool PlanObjectClick(GGameObject* o) override {
    Call("planner.Plan " + o->GetName().ToStdString());
    return plans;
  }
  void CompleteCommandFor(GGameObject* o, GLogicalSceneBase*) override {
    Call("planner.Complete " + o->GetName().ToStdString());
  }
  void RefreshSeedSacs() override { Call("planner.RefreshSeedSacs"); }
  bool plans = true;
};

class ClickTutorial : public gametest::TestTutorial {
 public:
  // The logged name lets tests check where the report falls among other calls: last when the phone
  // is answered, and alone on a customer's second click.
  bool OnClick(GGameObject* o) override {
    Call("tutorial.Click " + o->GetName().ToStdString());
    return true;
  }
};

// Has to be both a window and an order queue: SetAcceleratorQueue takes a TWindow, while the views
// report orders through GOrderQueueBase.
class RecordingQueue : public TWindow, public GOrderQueueBase {
 public:
  void AddCustomer(GGameObject* o, int id) override { Call("queue.Add " + o->GetName().ToStdString() + " " + std::to_string(id)); }
  void RemoveOrder(int id) override { Call("queue.Remove " + std::to_string(id)); }
};

// Call StartLevel first: level and manager are null until then, and the Make functions and
// LoadOrders use them. Views are made in the test body, so a test can leave out the table or the
// phone.
class OrderViewsTest : public ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    RegisterOrderClasses();
    GObjectFactory::Instance().RegisterObjectClass("RecordingClient", &MakeRecordingClient);
    // The table script must be in place before the asset index is built, because the table loads
    // it by its script_name.
    Put("assets/scripts/objects/table.lua", kTableScript);
    BuildAssetIndex("assets", "");
    strings.script.DoLuaString(kMain);
    strings.script.DoLuaString(kOrderTables);
    planner = new PlanningPlanner();
    hub.SetActionPlanner(std::unique_ptr<GActionPlannerBase>(planner));
    scenes = new gametest::TestSceneManager();
    hub.SetSceneManager(std::unique_ptr<GSceneManagerBase>(scenes));
    tutorial = new ClickTutorial();
    hub.SetTutorialProcessor(std::unique_ptr<GTutorialProcessorBase>(tutorial));
    visuals.makeVisuals = true;
    visuals.effects = true;
  }
  void TearDown() override {
    hub.SetSceneManager(nullptr);
    ObjectsTest::TearDown();
  }
  // A level with the orders manager, the client type of that class and the lost-order penalty 50.
  void StartLevel(const char* clientClass = "RecordingClient") {
    // A failed ASSERT here returns from StartLevel but not from the calling test, which would then
    // go on with null pointers.
    level = LoadLevel(1);
    ASSERT_NE(level, nullptr);
    // The class name is a parameter so that a test can make the client type produce an object that
    // is not a customer.
    level->GetScript().DoLuaString(
        (std::string("Base_types = { object_types = { client = { class_name = '") + clientClass +
         "', xml_anim = 'client@obj' } } } LevelData = { types = {} }")
            .c_str());
    level->SetStats(std::make_unique<gametest::TestStats>());
    // The raw pointer is taken before the unique_ptr is moved into the level. The level owns the
    // manager from then on, so the pointer is good only as long as the level keeps it.
    auto made = std::make_unique<GOrdersManager>(&ordersHost, strings.script.GetState());
    manager = made.get();
    level->SetOrdersManager(std::move(made));
  }
  void LoadOrders() {
    std::unique_ptr<TLuaTable> types(strings.script.GetGlobalTable("client_types"));
    std::unique_ptr<TLuaTable> p(strings.script.GetGlobalTable("phone"));
    std::unique_ptr<TLuaTable> d(strings.script.GetGlobalTable("drive_up"));
    // The phone table comes before the drive-up table, matching the numbering the tests expect: 1
    // and 2 ring, 3 and 4 drive up.
    manager->LoadTables(&stock, types.get(), p.get(), d.get());
  }
  // A table at (100.7, 200) with four seats; GetMaxClient answers 3.
  RecordingTable* MakeTable(int maxClients = 5) {
    // The four approach points are seat offsets from the table's position, so seat 1 is at (101.7,
    // 202) and seat 2 at (103.7, 204). The default of 5 clients is above both the seat count and
    // the script's answer.
    auto* t = new RecordingTable();
    std::unique_ptr<TLuaTable> type = Lua(
        "{ script_name = 'scripts/objects/table.lua', xml_anim = 'table@obj', approach_point = { {x = 1, y = 2}, "
        "{x = 3, y = 4}, {x = 5, y = 6}, {x = 7, y = 8} } }");
    EXPECT_TRUE(t->Load("table", type.get()));
    // The fraction is deliberate: seats keep it, giving 101.7, while the phone's place and the
    // saved position use the whole number 100.
    std::unique_ptr<TLuaTable> at = Lua("{ pos_x = 100.7, pos_y = 200 }");
    std::unique_ptr<TLuaTable> b = Lua("{ max_clients_num = " + std::to_string(maxClients) + ", skill = 1 }");
    EXPECT_TRUE(t->Init("table_1", at.get(), b.get(), nullptr, nullptr));
    EXPECT_TRUE(level->RegisterObject(t));
    // Drops the states shown during Init, so tests see only what follows.
    t->states.clear();
    return t;
  }
  // The position (5, 6) holds until the phone is placed on a table; tests without a table save it
  // as it stands.
  RecordingPhone* MakePhone() {
    auto* p = new RecordingPhone();
    std::unique_ptr<TLuaTable> type = Lua("{ xml_anim = 'phone@obj', make_scenes = { 'call' } }");
    EXPECT_TRUE(p->Load("phone", type.get()));
    std::unique_ptr<TLuaTable> at = Lua("{ pos_x = 5, pos_y = 6 }");
    EXPECT_TRUE(p->Init("phone_1", at.get(), nullptr, nullptr, nullptr));
    EXPECT_TRUE(level->RegisterObject(p));
    p->states.clear();
    return p;
  }
  // The id must belong to a loaded order, since the pointer is dereferenced unchecked. The
  // reference lets tests set poise directly.
  GOrder& O(int id) { return *manager->FindOrderRecord(id); }
  // Compares complete strings, so an expected call must be spelled with all its arguments.
  bool Has(const std::string& call) { return std::find(Calls().begin(), Calls().end(), call) != Calls().end(); }
  // Counts tables and phones along with customers, so tests compare it with an earlier count
  // rather than with a fixed number.
  int Objects() { return static_cast<int>(level->SimpleObjects().Size()); }

  StringsHost strings;
  OrdersHost ordersHost;
  OrdersStock stock;
  // The hub was handed unique_ptrs to the planner, the scene manager and the tutorial, and the
  // level owns the orders manager. These raw pointers are for access and must not be deleted.
  PlanningPlanner* planner = nullptr;
  gametest::TestSceneManager* scenes = nullptr;
  GLevel* level = nullptr;
  GOrdersManager* manager = nullptr;
};

// With step 1, 7.5 leaves a remainder of exactly half and stays at 7, while 7.6 goes up to 8. With
// step 10, 76 leaves 6, more than 5, and gives 8. The last cases cover negative input, 15 steps
// cut to 10, a zero step, NaN, and a quotient too large for a float, which must end at 10 and not
// overflow the conversion to int.
TEST(OrderStarsTest, TheRemainderMustExceedHalfAStep) {
  struct Case {
    float value, step;
    int stars;
  } cases[] = {{7.4f, 1, 7}, {7.6f, 1, 8}, {7.5f, 1, 7}, {75, 10, 7}, {76, 10, 8}, {0, 1, 0},
               {-3, 1, 0},   {150, 10, 10}, {5, 0, 0},  {NAN, 1, 0}, {1e30f, 1e-30f, 10}};
  for (const Case& c : cases) EXPECT_EQ(OrderStarCount(c.value, c.step), c.stars) << c.value << " / " << c.step;
}

TEST_F(OrderViewsTest, TableSeatsFollowTheLimitsAndThePhoneStandsAtItsDelta) {
  StartLevel();
  RecordingTable* table = MakeTable();
  RecordingPhone* phone = MakePhone();
  manager->PlacePhoneOnTable();
  // max_clients_num 5 and GetMaxClient 3 give three seats; (10, 20) puts the phone at (x + 20, y + 10).
  EXPECT_EQ(table->GetMaxClients(), 3);
  EXPECT_EQ(table->CountFreeSeats(), 3);
  // The table's x of 100.7 counts as 100 here, so 100 + 20 = 120; y is 200 + 10 = 210.
  EXPECT_EQ(phone->GetPosition().x, 120.0f);
  EXPECT_EQ(phone->GetPosition().y, 210.0f);
  EXPECT_EQ(manager->GetTable(), table);
  EXPECT_EQ(manager->GetPhone(), phone);

  for (int id = 1; id <= 3; ++id) EXPECT_FALSE(IsNoPoint(table->TakeSeat(id)));
  TVec2 none = table->TakeSeat(4);
  EXPECT_TRUE(IsNoPoint(none));
  EXPECT_TRUE(table->GetSeats()[3].free);  // the fourth seat is never given
  EXPECT_EQ(table->CountFreeSeats(), 0);
  // Other requesters get (0, 0) and take nothing.
  TVec2 out;
  table->GetApproachPoint(out, phone);
  EXPECT_EQ(out.x, 0.0f);

  str saved;
  EXPECT_TRUE(table->SaveState(saved));
  // max_cl holds the capped limit 3, not the 5 from the level table.
  EXPECT_EQ(saved, "table_1={pos_x=100; pos_y=200; skill=1; max_cl=3;};");
  // The new limit of 4 is not cut by GetMaxClient's 3: with three seats taken, one becomes free.
  // The skill number also picks the animation, here table_2.
  table->SetSkill(2, 4);
  EXPECT_EQ(table->Take(), "table_2;");
  EXPECT_EQ(table->CountFreeSeats(), 1);
}

// Both missing functions are reported by name, one after the other, because the fixture collects
// fatal errors instead of stopping. Init therefore still returns true.
TEST_F(OrderViewsTest, ATableWithoutItsScriptFunctionsStopsTheProgram) {
  StartLevel();
  auto* t = new GOrdersTable();
  std::unique_ptr<TLuaTable> type = Lua("{}");
  ASSERT_TRUE(t->Load("table", type.get()));
  EXPECT_TRUE(t->Init("table_2", nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(fatal, (std::vector<std::string>{"GetMaxClient", "GetPhoneDelta"}));
  // This table was never registered in the level, so the test itself has to delete it.
  delete t;
}

// Follows one order from arrival through acceptance to sale, checking at each stage the animation,
// the queue, the tutorial and the seat.
TEST_F(OrderViewsTest, ADriveUpCustomerIsSeatedAcceptedAndServed) {
  StartLevel();
  RecordingTable* table = MakeTable();
  auto queue = std::make_unique<RecordingQueue>();
  table->SetAcceleratorQueue(queue.get());
  LoadOrders();
  int before = Objects();
  Calls().clear();
  // Both drive-up orders have a delay of 100, so a single step of 100 brings them to the table
  // together.
  manager->Update(100);
  // Both drive-up orders (3 and 4) sit down.
  ASSERT_EQ(O(3).state, GOrder::kCalling);
  ASSERT_EQ(O(4).state, GOrder::kCalling);
  EXPECT_EQ(Objects(), before + 2);
  RecordingClient* lady = dynamic_cast<RecordingClient*>(table->FindCustomer(3));
  ASSERT_NE(lady, nullptr);
  EXPECT_FLOAT_EQ(lady->GetPosition().x, 101.7f);  // the first seat
  EXPECT_TRUE(Has("queue.Add " + lady->GetName().ToStdString() + " 3"));
  EXPECT_TRUE(Has("tutorial.Action - driveup_client_begin"));
  EXPECT_TRUE(Has("effect start main_view ObjectHighlightGlow"));
  // The arrival sound of the next update replays the attention animation.
  EXPECT_EQ(lady->Take(), "lady;star_10;star_10_earn;lady_draw_attention_begin;bunch_ico;");
  manager->Update(100);
  EXPECT_TRUE(Has("sound customer_appears_female"));
  EXPECT_TRUE(Has("sound customer_appears_male"));
  EXPECT_EQ(lady->Take(), "star_10;;lady_draw_attention_begin;");
  EXPECT_TRUE(lady->IsNotLocked(0));

  // The popup gets the order with its quoted name; the order is accepted before it opens.
  Calls().clear();
  lady->OnClick();
  EXPECT_EQ(O(3).state, GOrder::kAccepted);
  // The modal's data is nested, so this chunk copies the fields into globals, where
  // GetGlobalString and GetGlobalNumber can read them.
  strings.script.DoLuaString("modal = modals[1]; who = orderItemParamsData.client.name; st = orderItemParamsData.state");
  EXPECT_EQ(strings.script.GetGlobalString("modal"), "scripts/order_info.lua");
  EXPECT_EQ(strings.script.GetGlobalString("who"), "Mrs O'Neil");
  EXPECT_EQ(strings.script.GetGlobalNumber("st"), 1.0);
  EXPECT_TRUE(Has("queue.Remove 3"));
  EXPECT_TRUE(Has("tutorial.Click " + lady->GetName().ToStdString()));
  EXPECT_TRUE(Has("effect stop main_view ObjectHighlightGlow"));
  EXPECT_EQ(lady->Take(), "hide_bunch_ico;lady;");
  // A second click only reports to the tutorial.
  Calls().clear();
  lady->OnClick();
  EXPECT_EQ(lady->Take(), "");
  // The whole list is compared, which proves that a second click neither reopens the popup's order
  // nor touches the queue or the glow effect.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"tutorial.Click " + lady->GetName().ToStdString()}));
  EXPECT_FALSE(lady->IsNotLocked(0));

  Calls().clear();
  // A sale is requested first and carried out by the next Update, so the state is checked after
  // that step.
  manager->RequestSale(3);
  manager->Update(100);
  EXPECT_EQ(O(3).state, GOrder::kSold);
  EXPECT_EQ(table->FindCustomer(3), nullptr);
  // One customer more than before the arrivals: the lady's object is gone and the man is still
  // seated.
  EXPECT_EQ(Objects(), before + 1);
  EXPECT_TRUE(table->GetSeats()[0].free);
  EXPECT_TRUE(Has("queue.Remove 3"));
  EXPECT_TRUE(Has("tutorial.Action - driveup_client_end"));
  // The queue is a local that dies with the test body, while the table lives on in the level until
  // teardown, so the table must let go of it first.
  table->SetAcceleratorQueue(nullptr);
}

// A loss names the old star count and a gain the new one: 8 to 5 plays star_8_lost, 5 to 6 plays
// star_6_earn. A gain plays no look on the customer's face.
TEST_F(OrderViewsTest, StarsFallWithAnAngryLookAndRiseQuietly) {
  StartLevel();
  RecordingTable* table = MakeTable();
  LoadOrders();
  manager->Update(100);
  RecordingClient* lady = dynamic_cast<RecordingClient*>(table->FindCustomer(3));
  ASSERT_NE(lady, nullptr);
  lady->ShowPoiseStars(8, 1, false);
  // Discards the arrival and the fall from 10 to 8, so the next check sees the step from 8 to 5
  // alone.
  lady->Take();
  lady->ShowPoiseStars(5, 1, false);
  EXPECT_EQ(lady->Take(), "star_5;star_8_lost;lady_angry_begin;");
  lady->ShowPoiseStars(6, 1, false);
  EXPECT_EQ(lady->Take(), "star_6;star_6_earn;");
  // A poise of 6.2 still rounds to 6 stars, so nothing is played; the animations follow the star
  // count, not the poise itself.
  lady->ShowPoiseStars(6.2f, 1, false);
  EXPECT_EQ(lady->Take(), "");
  lady->ShowPoiseStars(7, 1, false);
  lady->ShowPoiseStars(6, 1, false);
  // The fall from 7 to 6 draws attention, where the fall from 8 to 5 gave the angry look.
  EXPECT_EQ(lady->Take(), "star_7;star_7_earn;star_6;star_7_lost;lady_draw_attention_begin;");
}

TEST_F(OrderViewsTest, AFullTableKeepsTheOrderWaitingUntilASeatFrees) {
  StartLevel();
  RecordingTable* table = MakeTable();
  // A limit of 1 leaves the other three seats unused, so order 3 takes the single seat and order 4
  // finds none.
  table->SetSkill(0, 1);
  LoadOrders();
  manager->Update(100);
  EXPECT_EQ(O(3).state, GOrder::kCalling);
  EXPECT_EQ(O(4).state, GOrder::kWaiting);
  // The waiting order tries again on a later update and must stay waiting while the seat is taken.
  manager->Update(100);
  EXPECT_EQ(O(4).state, GOrder::kWaiting);
  manager->AcceptOrder(3);
  manager->RequestSale(3);
  manager->Update(100);  // the sale frees the seat; order 4 comes after it in id order
  EXPECT_EQ(O(4).state, GOrder::kCalling);
  EXPECT_NE(table->FindCustomer(4), nullptr);
}

TEST_F(OrderViewsTest, ALostCustomerLeavesWithThePenaltyText) {
  StartLevel();
  level->GetScript().DoLuaString("");
  RecordingTable* table = MakeTable();
  LoadOrders();
  manager->Update(100);
  int seated = Objects();
  Calls().clear();
  // Ten points of patience at one a second.
  manager->Update(10000);
  EXPECT_EQ(O(3).state, GOrder::kEnded);
  EXPECT_EQ(table->FindCustomer(3), nullptr);
  EXPECT_EQ(Objects(), seated - 2);
  // The minus sign is put in front of the amount even when the amount is 0.
  EXPECT_TRUE(Has("stats.Fly <font size=\"20\" color=\"FF0000FF\">Lost -0</font>"));
  EXPECT_TRUE(Has("scenes.Detach client_dyn_1"));
  manager->Update(1);
  // An order that has ended returns to waiting on a later update, not in the step that ended it.
  EXPECT_EQ(O(3).state, GOrder::kWaiting);
}

TEST_F(OrderViewsTest, ReleasingASeatBeyondALoweredLimitStillRemovesTheCustomer) {
  StartLevel();
  RecordingTable* table = MakeTable();
  LoadOrders();
  manager->Update(100);
  ASSERT_NE(table->FindCustomer(4), nullptr);
  int seated = Objects();
  table->SetSkill(0, 1);  // order 4 sits on the second seat, now beyond the limit
  // The seat is found by its order and not by the current limit; otherwise the customer would stay
  // at the table after the limit went down.
  table->ReleaseSeat(4);
  EXPECT_EQ(table->FindCustomer(4), nullptr);
  EXPECT_EQ(Objects(), seated - 1);
  EXPECT_TRUE(table->GetSeats()[1].free);
  // Nothing at all for an order without a seat.
  table->ReleaseSeat(99);
  EXPECT_EQ(Objects(), seated - 1);
}

TEST_F(OrderViewsTest, ALevelWithoutACustomerClassSeatsNobody) {
  StartLevel("GSimpleObject");
  RecordingTable* table = MakeTable();
  LoadOrders();
  int before = Objects();
  // Several updates are run because each one may try to seat the order again, so an object or a
  // seat lost per attempt would add up and show in the counts below.
  for (int i = 0; i < 3; ++i) manager->Update(100);
  EXPECT_EQ(O(3).state, GOrder::kWaiting);
  EXPECT_EQ(table->CountFreeSeats(), 3);
  // The object of the wrong class is not left in the level.
  EXPECT_EQ(Objects(), before);
}

TEST_F(OrderViewsTest, WithoutATablePhoneOrdersStillRing) {
  StartLevel();
  RecordingPhone* phone = MakePhone();
  LoadOrders();
  manager->Update(100);
  EXPECT_EQ(O(1).state, GOrder::kCalling);
  // The drive-up order's delay is over too, but with no table to sit at it goes on waiting and
  // does not hold up the phone order.
  EXPECT_EQ(O(3).state, GOrder::kWaiting);
  EXPECT_TRUE(phone->IsBusy());
}

// The ring time of 1000 ms is shown as ten stars of 100 ms each. The ring sound comes with a
// change of the star count, not with each update.
TEST_F(OrderViewsTest, ThePhoneRingsWithStarsAndAMissedCallShowsThePenalty) {
  StartLevel();
  RecordingPhone* phone = MakePhone();
  auto queue = std::make_unique<RecordingQueue>();
  phone->SetAcceleratorQueue(queue.get());
  LoadOrders();
  Calls().clear();
  manager->Update(100);
  ASSERT_EQ(O(1).state, GOrder::kCalling);
  EXPECT_TRUE(phone->IsBusy());
  EXPECT_FALSE(phone->IsEnabled());
  EXPECT_TRUE(Has("queue.Add phone_1 1"));
  EXPECT_TRUE(Has("tutorial.Action - phone_client_begin"));
  EXPECT_EQ(phone->Take(), "phone_call;");
  manager->Update(100);  // 900 of 1000 ms left: 9 stars, and a ring
  EXPECT_EQ(phone->Take(), "star_9;star_9_earn;");
  EXPECT_TRUE(Has("sound phone_ring"));
  Calls().clear();
  manager->Update(10);  // still 9 stars: no ring
  EXPECT_FALSE(Has("sound phone_ring"));
  // 690 ms are left: the remainder 90 is more than half of 100, so 7 stars show. The jump from 9
  // skips 8 and plays a single loss, star_9_lost.
  manager->Update(200);
  EXPECT_EQ(phone->Take(), "star_7;star_9_lost;");
  Calls().clear();
  // Uses up the remaining 690 ms, so the call is missed: the order ends, leaves the queue, and the
  // phone is free again.
  manager->Update(1000);
  EXPECT_EQ(O(1).state, GOrder::kEnded);
  EXPECT_TRUE(Has("stats.Fly <font size=\"20\" color=\"FF0000FF\">Lost -0</font>"));
  EXPECT_TRUE(Has("planner.Complete phone_1"));
  EXPECT_TRUE(Has("queue.Remove 1"));
  EXPECT_EQ(phone->Take(), "normal;");
  EXPECT_FALSE(phone->IsBusy());
  // The local queue is destroyed before the phone, so it is detached first.
  phone->SetAcceleratorQueue(nullptr);
}

TEST_F(OrderViewsTest, AnsweringThePhoneAcceptsTheOrder) {
  StartLevel();
  RecordingPhone* phone = MakePhone();
  LoadOrders();
  Calls().clear();
  phone->OnClick();  // not ringing: nothing, not even the tutorial report
  EXPECT_TRUE(Calls().empty());
  manager->Update(100);
  Calls().clear();
  phone->OnClick();
  EXPECT_EQ(O(1).state, GOrder::kAccepted);
  EXPECT_FALSE(phone->IsBusy());
  strings.script.DoLuaString("who = orderItemParamsData.client.name; modal = modals[1]");
  EXPECT_EQ(strings.script.GetGlobalString("who"), "Mrs O'Neil");
  EXPECT_EQ(strings.script.GetGlobalString("modal"), "scripts/order_info.lua");
  // The 2 is the kind of order, not its id, which is 1.
  EXPECT_TRUE(Has("accepted 2"));
  // The tutorial hears of the click last, after the order has been accepted.
  EXPECT_EQ(Calls().back(), "tutorial.Click phone_1");
}

// A call-back asked for while the phone is busy goes to the end of a queue, and Tick starts one
// when the phone is free. Order 1 can be queued even though it is the one ringing.
TEST_F(OrderViewsTest, CallBacksWaitForThePhoneAndRunInTurn) {
  StartLevel();
  RecordingPhone* phone = MakePhone();
  LoadOrders();
  manager->Update(100);  // order 1 rings
  phone->CallClient(2);
  phone->CallClient(1);
  EXPECT_EQ(phone->GetCallQueue().size(), 2u);
  phone->Tick();
  EXPECT_EQ(phone->GetCallQueue().size(), 2u);  // still ringing
  // Answering ends the ringing and accepts order 1, which is also what allows it to be sold
  // further down.
  phone->OnClick();
  Calls().clear();
  phone->Tick();  // the first tick after the ringing starts the first call-back
  EXPECT_TRUE(phone->IsCalling());
  EXPECT_EQ(phone->GetCallTarget(), 2);
  EXPECT_TRUE(Has("planner.Click phone_1"));
  EXPECT_FALSE(phone->GetActions().Empty());
  phone->Tick();  // busy: order 1 waits
  EXPECT_EQ(phone->GetCallTarget(), 2);

  // The call to order 2 calms it, counts the call and starts its cool-down.
  O(2).poise = 2;
  phone->OnCallDone();
  // The poise of 2 grows by the phone_call pacifier's 3 to 5, and the cool-down is the order's
  // callback_interval of 500.
  EXPECT_EQ(O(2).poise, 5.0f);
  EXPECT_EQ(O(2).coolDown, 500.0f);
  EXPECT_EQ(stock.phoneCalls, 1);
  EXPECT_FALSE(phone->IsBusy());
  phone->Tick();
  EXPECT_EQ(phone->GetCallTarget(), 1);
  EXPECT_TRUE(phone->GetCallQueue().empty());

  // Order 1 is sold while the character walks to the phone: the call ends.
  Calls().clear();
  manager->RequestSale(1);
  manager->Update(1);
  EXPECT_EQ(O(1).state, GOrder::kSold);
  EXPECT_TRUE(Has("scenes.Abort phone_1"));
  EXPECT_FALSE(phone->IsCalling());
  EXPECT_FALSE(phone->IsBusy());
  // The planned actions must go with the call, or the character would still carry out a call to an
  // order that no longer exists.
  EXPECT_TRUE(phone->GetActions().Empty());
}

// Order 3 was the last call target, but the busy state now belongs to order 1's ringing. Finishing
// order 3 must not clear it, or another call could start over the ringing phone.
TEST_F(OrderViewsTest, TheEndOfAnOrderLeavesARingingPhoneBusy) {
  StartLevel();
  RecordingPhone* phone = MakePhone();
  LoadOrders();
  phone->CallClient(3);
  phone->OnCallDone();
  manager->Update(100);  // order 1 rings
  ASSERT_TRUE(phone->IsBusy());
  phone->OnOrderFinished(3);
  EXPECT_TRUE(phone->IsBusy());
  EXPECT_EQ(phone->GetCallQueue().size(), 0u);
}

TEST_F(OrderViewsTest, APausedPhoneShowsNormalAndTheSaveKeyIsQuoted) {
  StartLevel();
  RecordingPhone* phone = MakePhone();
  phone->OnActivityPaused();
  EXPECT_EQ(phone->Take(), "normal;");
  phone->OnActivityResumed();
  str saved;
  EXPECT_TRUE(phone->SaveState(saved));
  EXPECT_EQ(saved, "phone_1={pos_x=5; pos_y=6;};");
  // A name with a quote is not a valid Lua identifier, so the key needs the bracketed string form;
  // phone_1 can stand as a bare key.
  phone->SetName("it's");
  saved = str();
  phone->SaveState(saved);
  EXPECT_EQ(saved, "[\"it's\"]={pos_x=5; pos_y=6;};");
}

TEST_F(OrderViewsTest, WaterCalmsTheCustomerOnlyWhenAPlanWasMade) {
  StartLevel();
  RecordingTable* table = MakeTable();
  LoadOrders();
  manager->Update(100);
  GOrderClient* lady = table->FindCustomer(3);
  ASSERT_NE(lady, nullptr);
  planner->plans = false;
  // With no plan the drink is not on its way, so the pending flag must stay off; left on, it would
  // stop the poise from falling.
  EXPECT_FALSE(lady->RequestWater());
  EXPECT_FALSE(O(3).pacifierPending);
  planner->plans = true;
  EXPECT_TRUE(lady->RequestWater());
  EXPECT_TRUE(O(3).pacifierPending);
  float poise = O(3).poise;
  // A full second would normally cost this customer 1 point of poise.
  manager->Update(1000);
  EXPECT_EQ(O(3).poise, poise);  // no fall while the drink is on its way
  O(3).poise = 3;
  EXPECT_TRUE(lady->OnWaterDelivered());
  EXPECT_FALSE(O(3).pacifierPending);
  // The poise of 3 grows by the water pacifier's 4 to 7, and the cool-down is order 3's
  // callback_interval of 700.
  EXPECT_EQ(O(3).poise, 7.0f);
  EXPECT_EQ(O(3).coolDown, 700.0f);
}

TEST_F(OrderViewsTest, MovingTheTableCarriesThePhoneAndAnInvalidPhoneSpotReturnsBoth) {
  StartLevel();
  RecordingTable* table = MakeTable();
  RecordingPhone* phone = MakePhone();
  manager->PlacePhoneOnTable();
  TVec2 tableAt = table->GetPosition();
  TVec2 phoneAt = phone->GetPosition();
  table->BeginMovingState(tableAt);
  table->UpdateMovingState(TVec2(300, 300), true);
  // The phone keeps its offset from the moving table: 300 + 20 and 300 + 10.
  EXPECT_EQ(phone->GetPosition().x, 320.0f);
  EXPECT_EQ(phone->GetPosition().y, 310.0f);
  // Marks the phone's spot as not allowed after the table's own update has moved it there. The
  // table itself stands on a valid spot, so what follows depends on the phone alone.
  phone->UpdateMovingState(TVec2(320, 310), false);
  // The argument false means the move is not cancelled by the player; both objects still go back,
  // because the table also looks at the phone's spot.
  table->EndMovingState(false);
  EXPECT_EQ(table->GetPosition().x, tableAt.x);
  EXPECT_EQ(phone->GetPosition().x, phoneAt.x);
  EXPECT_EQ(phone->GetPosition().y, phoneAt.y);
  // A valid move keeps both.
  table->BeginMovingState(tableAt);
  table->UpdateMovingState(TVec2(300, 300), true);
  table->EndMovingState(false);
  EXPECT_EQ(table->GetPosition().x, 300.0f);
  EXPECT_EQ(phone->GetPosition().x, 320.0f);
}

TEST_F(OrderViewsTest, HiddenCustomersComeBackOnTheirSeats) {
  StartLevel();
  RecordingTable* table = MakeTable();
  LoadOrders();
  manager->Update(100);
  GOrderClient* man = table->FindCustomer(4);
  ASSERT_NE(man, nullptr);
  manager->SetTableViewVisible(false);
  EXPECT_FALSE(man->GetVisual()->visible);
  // Moves the hidden customer off its seat, so the check below shows that its place is worked out
  // again: 100.7 + 3 and 200 + 4, the second seat.
  man->SetScreenPosition(TVec2(0, 0), 0);
  manager->SetTableViewVisible(true);
  EXPECT_TRUE(man->GetVisual()->visible);
  EXPECT_FLOAT_EQ(man->GetPosition().x, 103.7f);
  EXPECT_FLOAT_EQ(man->GetPosition().y, 204.0f);
}

// The manager must not keep a pointer to a deleted view. Without a phone the order stays waiting
// although its delay has passed.
TEST_F(OrderViewsTest, AViewThatIsGoneIsForgotten) {
  StartLevel();
  RecordingPhone* phone = MakePhone();
  LoadOrders();
  EXPECT_EQ(manager->GetPhone(), phone);
  level->DeleteObject(phone);
  EXPECT_EQ(manager->GetPhone(), nullptr);
  manager->Update(100);
  EXPECT_EQ(O(1).state, GOrder::kWaiting);
}

// --- A level loaded from its tables through the installed orders maker.

constexpr const char* kStages = R"(
Base_types = {
  object_types = {
    table = { class_name = 'GOrdersTable', script_name = 'scripts/objects/table.lua',
              approach_point = { {x = 1, y = 2}, {x = 3, y = 4} } },
    phone = { class_name = 'GOrdersPhone' },
    client = { class_name = 'GOrderClient' },
    store = { class_name = 'RecordingStore' },
  },
  client_types = { lady = { name = "Mrs O'Neil", poise = 10, poise_loss_drive = 1, gender = 2 } },
  level = { parameters = { order_lost_penalty = 50 } },
}
function GetScore(name) return 1 end
LevelData = {
  types = { level = {}, table = { max_clients_num = 2 } },
  level = { time_limit = 60, target = 10, target_expert = 20 },
  level_orders = {
    phone = { { client_type = "lady", delay = 100, call_poise = 1000 } },
    drive_up = { { client_type = "ghost", delay = 1 }, { client_type = "lady", delay = 100 } },
  },
  objects_data = {
    table_1 = { base_type = "table", included = true, pos_x = 400, pos_y = 300 },
    phone_1 = { base_type = "phone", included = true, pos_x = 0, pos_y = 0 },
    storehouse_1 = { base_type = "store", included = true },
  },
}
)";

// The player's globals for a level loaded from its tables: an empty save, no money, and functions
// without effect.
constexpr const char* kPlayer = R"(
gGlobalPlayerInfo = { serialization = {}, money = 0 }
function getReachedTrophies() end
function GetMoney() return 0 end
function SetUserVariable() end
function CPP_OnOrdersBarInitComplete() end
function CPP_OnProductsBarInitComplete() end
)";

// Answers to the storehouse type id while being a simple object, so a search by kind finds it and
// its RefreshStock calls can be logged.
class RecordingStore : public GSimpleObject {
 public:
  static GGameObject* Create() { return new RecordingStore(); }
  GGameObject* Clone() const override {
    auto* copy = new RecordingStore();
    copy->CopySimple(*this);
    return copy;
  }
  bool IsKindOf(int id) const override { return id == GTypeId::GStoreHouse || GSimpleObject::IsKindOf(id); }
  void RefreshStock(const str& product) override { Call("store.Refresh " + product.ToStdString()); }
};

// Logs the three numbers of the orders counter in the order taken, open, total.
class CounterWnd : public LayeredWnd {
 public:
  void SetOrdersCounter(int taken, int open, int total) override {
    Call("wnd.Counter " + std::to_string(taken) + " " + std::to_string(open) + " " + std::to_string(total));
  }
};

// Loads the level from its Lua tables through the global maker function instead of assembling it
// by hand.
class RealLevelOrdersTest : public OrderViewsTest {
 protected:
  void SetUp() override {
    OrderViewsTest::SetUp();
    Put("assets/scripts/levels/stages.lua", kStages);
    // The index is built a second time because stages.lua was added after the base fixture had
    // built it.
    BuildAssetIndex("assets", "");
    strings.script.DoLuaString(kPlayer);
    GLevel::SetLoadHook(nullptr);
    GObjectFactory::Instance().RegisterObjectClass("RecordingStore", &RecordingStore::Create);
    // The maker is global state, so the old one is kept and put back in TearDown; otherwise later
    // tests would inherit this one.
    previousMaker = OrdersManagerMaker();
    OrdersManagerMaker() = &MakeLevelOrdersManager;
  }
  void TearDown() override {
    // The level goes first, while the window and the other objects its orders may report to still
    // exist. ExistingGameData can be null, so a test that stopped early does not fail here.
    if (GGameData* data = GObjectFactory::Instance().ExistingGameData()) data->UnloadLevel();
    OrdersManagerMaker() = previousMaker;
    // The window is a member of this fixture, so the hub must drop its pointer before the fixture
    // is destroyed.
    hub.SetGameWnd(nullptr);
    OrderViewsTest::TearDown();
  }
  GOrdersManagerMaker previousMaker = nullptr;
  CounterWnd counterWnd;
};

TEST_F(RealLevelOrdersTest, TheLevelsOrdersRunOnItsPhoneAndTable) {
  hub.SetGameWnd(&counterWnd);
  hub.SetGameCtrl(&ctrl);
  GGameData* data = GObjectFactory::Instance().GetGameData();
  Calls().clear();
  ASSERT_TRUE(data->LoadLevel(1));
  level = data->GetLevel();
  manager = dynamic_cast<GOrdersManager*>(level->GetOrdersManager());
  ASSERT_NE(manager, nullptr);
  // The unknown client type takes no id: phone order 1, drive-up order 2.
  EXPECT_EQ(manager->PhoneOrders().size(), 1u);
  ASSERT_EQ(manager->DriveUpOrders().size(), 1u);
  EXPECT_EQ(manager->DriveUpOrders().begin()->first, 2);
  // The order of the unknown client type is missing from the total as well: one phone and one
  // drive-up order make 2.
  EXPECT_TRUE(Has("wnd.Counter 0 2 2"));
  EXPECT_TRUE(Has("planner.RefreshSeedSacs"));
  GGameObject* found = nullptr;
  ASSERT_TRUE(level->FindObject("phone_1", &found));
  auto* phone = dynamic_cast<GOrdersPhone*>(found);
  ASSERT_TRUE(level->FindObject("table_1", &found));
  auto* table = dynamic_cast<GOrdersTable*>(found);
  ASSERT_TRUE(phone && table);
  EXPECT_EQ(manager->GetPhone(), phone);
  EXPECT_EQ(manager->GetTable(), table);
  // Here the level's max_clients_num of 2 is the smaller value and wins over the script's 3, the
  // reverse of the hand-built table.
  EXPECT_EQ(table->GetMaxClients(), 2);
  // Loading alone has put the phone on the table, at 400 + 20 and 300 + 10, replacing its own
  // position of (0, 0).
  EXPECT_EQ(phone->GetPosition().x, 420.0f);
  EXPECT_EQ(phone->GetPosition().y, 310.0f);

  manager->Update(100);
  EXPECT_EQ(manager->FindOrderRecord(1)->state, GOrder::kCalling);
  EXPECT_TRUE(phone->IsBusy());
  GOrderClient* lady = table->FindCustomer(2);
  ASSERT_NE(lady, nullptr);
  EXPECT_EQ(lady->GetClassName(), str("GOrderClient"));
  EXPECT_FLOAT_EQ(lady->GetPosition().x, 401.0f);

  // Accepting tells the counter and the storehouse, for every product the level lists.
  level->GetLevelStats()->AddProduct("tulip", 1, false);
  Calls().clear();
  manager->AcceptOrder(2);
  EXPECT_TRUE(Has("wnd.Counter 1 2 2"));
  EXPECT_TRUE(Has("store.Refresh tulip"));

  // A missed call shows the penalty as a negative number.
  Calls().clear();
  manager->Update(2000);
  // The amount comes from order_lost_penalty in the level parameters and is passed with its sign
  // already in front.
  EXPECT_TRUE(Has("string orderlost -50"));
  EXPECT_FALSE(phone->IsBusy());

  // Blocked orders leave the open count: with nothing open the counter starts the goal check.
  strings.script.DoLuaString("CPP_SetOrdersBlocked(true)");
  manager->Update(100000);
  Calls().clear();
  manager->Refresh();
  // Blocking lowers the open count to 0 but leaves the total at 2.
  EXPECT_TRUE(Has("wnd.Counter 0 0 2"));
}

}  // namespace
