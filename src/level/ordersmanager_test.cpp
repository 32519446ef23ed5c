/*
 * Drives an orders manager through whole order lives with hand-fed time and checks the states,
 * money and calls that come out. Small Lua tables supply four usable orders: phone orders 1 and 2,
 * drive-up orders 3 and 4. The fakes for host, phone, table and bar write into one shared log, so
 * a check can cover the order of calls across them, while the fake stock keeps plain counters.
 * Accepting takes effect at once, but a sale, a loss and the return to waiting are carried out by
 * Update, which is why many checks follow one more update.
 */
#include "src/level/ordersmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "lua/lua.h"

namespace {

// The numbers here are worked into nearly every expectation below. "plain" is empty to show the
// defaults, "ghost" names a client type that does not exist, and the man's phone order holds
// amounts that cannot be used. Order 4 has a delay far beyond the time any test lets pass, so it
// stays waiting throughout.
constexpr const char* kTables = R"(
client_types = {
  lady = { name = "Lady O'Neil", poise = 100.9, poise_loss_drive = 10, poise_loss_phone = 20, fee = 50,
    sell_off_percent = 20, gender = 2,
    pacifiers = { discount = 5, present = 6, phone_call = 7, water = 8, accept_order = 9, sell_off = 30 } },
  man = { poise = 50, poise_loss_drive = 5, gender = 1 },
  plain = {},
}
phone = {
  { client_type = "lady", delay = 1000, call_poise = 5000, callback_interval = 2000,
    products = { rose = 2, tulip = 1 } },
  { client_type = "ghost", delay = 10, products = { rose = 1 } },
  { client_type = "man", delay = 3000, call_poise = 1000, products = { rose = 0.5, lily = 'x', tulip = -2 } },
}
drive_up = {
  { client_type = "man", delay = 500, call_poise = 9999, callback_interval = 1500, products = { rose = 1 } },
  { client_type = "plain", delay = 100000000 },
}
)";

// Events are joined with a semicolon in the order they arrive. A search for "a;b" therefore also
// proves that nothing was logged between the two.
struct Log {
  std::string text;
  void Add(const std::string& s) { text += s + ";"; }
  // Empties the log as it reads it, so the next check sees just the events that came after this
  // call.
  std::string Take() {
    std::string t = text;
    text.clear();
    return t;
  }
};

class FakeHost : public GOrdersHost {
 public:
  explicit FakeHost(Log* log) : log_(log) {}
  int GetProductScore(const str& name) override { return name == "rose" ? 10 : name == "tulip" ? 4 : 0; }
  // Sums the changes, so 0 means that each raise was matched by a drop.
  void ChangeMusicTempo(int delta) override { tempo += delta; }
  void RefreshSeedSacs() override {}
  void NotifyStoreHouse() override {}
  void SetOrdersCounter(int taken, int open, int total) override {
    counter = std::to_string(taken) + "/" + std::to_string(open) + "/" + std::to_string(total);
  }
  void OnOrderAccepted(int kind) override { log_->Add("accepted" + std::to_string(kind)); }
  void OnOrderSold(int kind) override { log_->Add("sold" + std::to_string(kind)); }
  void PlaySoundEvent(const str& name) override { log_->Add(std::string("sound:") + name.CStr()); }
  int tempo = 0;
  std::string counter;

 private:
  Log* log_;
};

// Keeps two counts per product: mirror is what is still free to assign, stock is what is
// physically there. Assigning lowers mirror, selling lowers stock.
class FakeStock : public GOrdersStock {
 public:
  int TakeMirrorProduct(const str& name, int count) override {
    // The map creates a missing product with 0, so asking for an unknown one takes nothing. With 2
    // free and 1 asked for, 1 is taken and 1 stays free.
    int& free = mirror[name.CStr()];
    int taken = std::min(free, count);
    free -= taken;
    return taken;
  }
  void ReturnProduct(const str& name, int count) override { mirror[name.CStr()] += count; }
  int RemoveProduct(const str& name, int count, bool) override {
    // Mirror is left alone here, because TakeMirrorProduct already lowered it when the products
    // were assigned to the order.
    stock[name.CStr()] -= count;
    return count * (name == "rose" ? 10 : 4);
  }
  int GetStockCount(const str& name) override { return stock[name.CStr()]; }
  int GetInProduction(const str& name) override { return making[name.CStr()]; }
  void CountOrderResult(int kind, bool complete, int bonus) override {
    // Written as kind, c for complete or p for partial, then the bonus: a full phone sale with a
    // tip of 12 gives "2c12 ".
    results += std::to_string(kind) + (complete ? "c" : "p") + std::to_string(bonus) + " ";
  }
  void CountOrderNotFulfilled(int kind) override { notFulfilled += std::to_string(kind); }
  void CountPhoneCall() override { ++phoneCalls; }
  void CountMissedCall() override { ++missedCalls; }
  // Raises both counts but tells the manager nothing. Open orders get the new products at the next
  // assignment, for example after an accept or UpdateProductNeeds.
  void Put(const std::string& name, int n) {
    mirror[name] += n;
    stock[name] += n;
  }
  std::map<std::string, int> mirror, stock, making;
  std::string results, notFulfilled;
  int phoneCalls = 0, missedCalls = 0;
};

class FakePhone : public GOrdersPhoneView {
 public:
  explicit FakePhone(Log* log) : log_(log) {}
  bool IsBusy() override { return busy; }
  void StartRinging(GOrder& o) override { log_->Add("ring" + std::to_string(o.id)); }
  void ShowRingStars(float t, float) override { stars = t; }
  void MissCall(GOrder& o) override { log_->Add("miss" + std::to_string(o.id)); }
  void OnOrderFinished(int id) override { log_->Add("finished" + std::to_string(id)); }
  // Changes when a test sets it. StartRinging does not raise it, so a second call can ring while
  // the first is still open.
  bool busy = false;
  float stars = -1;

 private:
  Log* log_;
};

class FakeTable : public GOrdersTableView {
 public:
  explicit FakeTable(Log* log) : log_(log) {}
  bool SeatCustomer(GOrder& o) override {
    // A refused seat logs nothing and leaves the order waiting. Seats are not given back when a
    // customer leaves or is served, so the four must last for the whole test.
    if (seats <= 0) return false;
    --seats;
    log_->Add("seat" + std::to_string(o.id));
    return true;
  }
  void RefreshCustomer(GOrder& o) override { log_->Add("refresh" + std::to_string(o.id)); }
  void UpdateCustomer(GOrder&) override {}
  void OnCustomerLost(GOrder& o) override { log_->Add("left" + std::to_string(o.id)); }
  void OnCustomerServed(GOrder& o) override { log_->Add("served" + std::to_string(o.id)); }
  int seats = 4;

 private:
  Log* log_;
};

class FakeBar : public GOrdersBarView {
 public:
  explicit FakeBar(Log* log) : log_(log) {}
  void AddOrder(GOrder& o) override { log_->Add("bar.add" + std::to_string(o.id)); }
  // Kept out of the shared log, since refreshes between other events would break the searches for
  // neighbouring calls. The ids are single digits, so counting one character counts the refreshes
  // of one order.
  void UpdateOrderItem(GOrder& o) override { updates += std::to_string(o.id); }
  void RemoveOrderItem(GOrder& o) override { log_->Add("bar.remove" + std::to_string(o.id)); }
  void ShowOrderLost(GOrder& o) override { log_->Add("bar.lost" + std::to_string(o.id)); }
  void ShowPoiseDrop(GOrder& o) override { log_->Add("bar.drop" + std::to_string(o.id)); }
  void StartPacifierAt(GOrder&) override {}
  void RemoveAllItems() override { log_->Add("bar.clear"); }
  std::string updates;

 private:
  Log* log_;
};

class OrdersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tables must exist as globals before Load fetches them. A test that needs other data
    // changes them with a script between SetUp and Load.
    script.DoLuaString(kTables);
    manager = std::make_unique<GOrdersManager>(&host, script.GetState());
  }
  void Load(bool withViews = true) {
    if (withViews) {
      manager->RegisterPhone(&phone);
      manager->RegisterTable(&table);
      manager->RegisterOrdersBar(&bar);
    }
    // The table wrappers are destroyed when this function returns, so the manager has to take what
    // it needs during LoadTables.
    std::unique_ptr<TLuaTable> types(script.GetGlobalTable("client_types"));
    std::unique_ptr<TLuaTable> p(script.GetGlobalTable("phone"));
    std::unique_ptr<TLuaTable> d(script.GetGlobalTable("drive_up"));
    manager->LoadTables(&stock, types.get(), p.get(), d.get());
  }
  // The id must exist, as a null record would be dereferenced. Ids run from 1 to 4 with the tables
  // as they stand.
  GOrder& O(int id) { return *manager->FindOrderRecord(id); }
  // Looks a line up by product name, because Lua gives the keys of a products table in no fixed
  // order. A product the order lacks yields a shared blank line whose amount and missing count are
  // 0.
  GOrderLine& Line(int id, const char* name) {
    for (GOrderLine& line : O(id).lines) {
      if (line.name == name) return line;
    }
    static GOrderLine none;
    return none;
  }
  // Brings order 1 (phone, lady) to accepted.
  void AcceptPhoneOrder() {
    // Exactly the delay of order 1. Order 3 needs just 500 ms, so the same update also seats the
    // drive-up customer, and tests that call this helper have both orders open.
    manager->Update(1000);
    ASSERT_EQ(O(1).state, GOrder::kCalling);
    manager->AcceptOrder(1);
    ASSERT_EQ(O(1).state, GOrder::kAccepted);
  }
  // Runs the code and returns the global "result" as an integer. A value that is no number reads
  // as 0, and an earlier result stays in place when the code sets none. The key is replaced by its
  // value on the stack, so a single pop restores the balance.
  int Run(const char* code) {
    script.DoLuaString(code);
    lua_State* L = script.GetState();
    lua_pushstring(L, "result");
    lua_gettable(L, LUA_GLOBALSINDEX);
    int r = static_cast<int>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return r;
  }

  Log log;
  TScript script;
  FakeHost host{&log};
  FakeStock stock;
  FakePhone phone{&log};
  FakeTable table{&log};
  FakeBar bar{&log};
  // Declared last and so destroyed first: its destructor clears functions in the script state and
  // the fakes are held by pointer, so all of them must still be alive then.
  std::unique_ptr<GOrdersManager> manager;
};

TEST_F(OrdersTest, TablesGiveIdsDefaultsAndLines) {
  Load();
  // The unknown client type uses no id: phone 1, 2; drive-up 3, 4.
  ASSERT_EQ(manager->PhoneOrders().size(), 2u);
  ASSERT_EQ(manager->DriveUpOrders().size(), 2u);
  EXPECT_EQ(manager->GetTotal(), 4);
  EXPECT_EQ(O(1).caption, "Phone");
  EXPECT_EQ(O(2).clientType->key, "man");
  EXPECT_EQ(O(3).caption, "Drive-Up");
  EXPECT_EQ(O(3).kind, GOrder::kDriveUp);

  const GClientType& lady = manager->ClientTypes().at("lady");
  // The 100.9 of the table is cut to a whole number, not rounded up.
  EXPECT_EQ(lady.poise, 100);
  EXPECT_EQ(lady.name, "Lady O'Neil");
  EXPECT_EQ(lady.sellOff, 30);
  const GClientType& plain = manager->ClientTypes().at("plain");
  // One sum covers five defaults at once, as each of them has to be 0.
  EXPECT_EQ(plain.poise + plain.fee + plain.discount + plain.water + plain.gender, 0);

  GOrder& first = O(1);
  EXPECT_FLOAT_EQ(first.maxPoise, 100);
  // A tenth of the full patience, 100 / 10, just as the ring step below is a tenth of the 5000 ms
  // ring time.
  EXPECT_FLOAT_EQ(first.poiseStep, 10);
  EXPECT_FLOAT_EQ(first.ringTimer, 5000);
  EXPECT_FLOAT_EQ(first.ringStep, 500);
  EXPECT_FLOAT_EQ(first.callbackInterval, 2000);
  ASSERT_EQ(first.lines.size(), 2u);
  // Picks the rose line by name, since either product may come first.
  const GOrderLine& rose = first.lines[0].name == "rose" ? first.lines[0] : first.lines[1];
  EXPECT_EQ(rose.name, "rose");
  EXPECT_EQ(rose.amount, 2);
  EXPECT_EQ(rose.missing, 2);
  // Base value 2 x 10 + 1 x 4 = 24, 20 % off.
  EXPECT_EQ(first.sellOffValue, 4);
  // 0.5, a text and a negative count ask for nothing.
  EXPECT_TRUE(O(2).lines.empty());
  // A drive-up order has no ring timer.
  EXPECT_FLOAT_EQ(O(3).ringTimer, 0);
  EXPECT_TRUE(O(4).lines.empty());
  // Taken, open and total: orders that still wait count as open.
  EXPECT_EQ(host.counter, "0/4/4");
}

TEST_F(OrdersTest, MissingTablesGiveNoOrders) {
  std::unique_ptr<TLuaTable> types(script.GetGlobalTable("client_types"));
  manager->LoadTables(&stock, types.get(), nullptr, nullptr);
  EXPECT_EQ(manager->GetTotal(), 0);
  manager->Update(100);
  EXPECT_EQ(manager->CountOpenOrders(), 0);
}

TEST_F(OrdersTest, PhoneRingsAfterItsDelayAndAMissedCallComesBack) {
  Load();
  manager->Update(400);
  EXPECT_EQ(O(1).state, GOrder::kWaiting);
  EXPECT_FLOAT_EQ(O(1).delay, 600);
  phone.busy = true;
  // The remaining 600 ms run out here, yet a busy phone keeps the order waiting. It rings at the
  // first update after the phone is free.
  manager->Update(600);
  EXPECT_EQ(O(1).state, GOrder::kWaiting);
  phone.busy = false;
  manager->Update(16);
  EXPECT_EQ(O(1).state, GOrder::kCalling);
  EXPECT_EQ(manager->GetActive(), 2);  // with the drive-up customer
  EXPECT_NE(log.Take().find("ring1"), std::string::npos);
  manager->Update(1000);
  EXPECT_FLOAT_EQ(phone.stars, 4000);
  manager->Update(4000);
  EXPECT_EQ(O(1).state, GOrder::kEnded);
  EXPECT_NE(log.Take().find("miss1"), std::string::npos);
  // An ended order stays visible as kEnded for one update. The next one counts the result and
  // sends it back to waiting.
  manager->Update(1);
  EXPECT_EQ(O(1).state, GOrder::kWaiting);
  EXPECT_EQ(manager->GetActive(), 2);  // order 2 rings, order 3 sits
  EXPECT_EQ(manager->GetTaken(), 0);
  EXPECT_EQ(host.tempo, 0);
  // The digit is the order kind, 2 for phone, and not an order id.
  EXPECT_EQ(stock.notFulfilled, "2");
  EXPECT_EQ(stock.missedCalls, 1);
  // 10 s after the largest phone delay still to run: none is left (order 2 rings).
  EXPECT_FLOAT_EQ(O(1).delay, 10000);
  EXPECT_FLOAT_EQ(O(1).ringTimer, 5000);
}

TEST_F(OrdersTest, RescheduleWaitsForTheLastOrderOfItsKind) {
  Load();
  // Gives order 2 the longest phone delay still running, which the new delay of order 1 is
  // measured from.
  O(2).delay = 50000;
  manager->Update(1000);
  O(1).ringTimer = 1;
  manager->Update(5);
  manager->Update(5);
  // Three updates add up to 1010 ms, but order 1 is rescheduled in the last one before order 2 has
  // counted it down. The delay read is thus 50000 - 1005 = 48995, and 10000 more gives 58995.
  EXPECT_FLOAT_EQ(O(1).delay, 50000 - 1005 + 10000);
}

TEST_F(OrdersTest, AcceptedPhoneOrderLosesPatienceAndIsLost) {
  Load();
  AcceptPhoneOrder();
  EXPECT_EQ(host.tempo, 1);
  EXPECT_EQ(manager->GetTaken(), 1);
  EXPECT_EQ(O(1).queuePosition, 1);
  EXPECT_NE(log.Take().find("bar.add1;accepted2;sound:order_receive"), std::string::npos);
  // Full patience already: accept_order adds nothing beyond the maximum.
  EXPECT_FLOAT_EQ(O(1).poise, 100);
  manager->Update(1000);  // -20 per second
  EXPECT_FLOAT_EQ(O(1).poise, 80);
  manager->SetPoiseFrozen(true);
  manager->Update(1000);
  EXPECT_FLOAT_EQ(O(1).poise, 80);
  manager->SetPoiseFrozen(false);
  // Four seconds at 20 each use up the remaining 80 exactly, and reaching 0 is enough to lose the
  // order. The seated customer has 50 - 5 x 5 = 25 left, so the counts below come from order 1
  // alone.
  manager->Update(4000);
  EXPECT_EQ(O(1).state, GOrder::kEnded);
  EXPECT_EQ(host.tempo, 0);
  EXPECT_EQ(manager->GetTaken(), 0);
  EXPECT_NE(log.Take().find("bar.lost1;bar.remove1;finished1"), std::string::npos);
  manager->Update(1);
  EXPECT_EQ(O(1).state, GOrder::kWaiting);
  // Lost after it was taken: not a missed call.
  EXPECT_EQ(stock.notFulfilled, "2");
  EXPECT_EQ(stock.missedCalls, 0);
  // The lost order leaves the queue.
  EXPECT_TRUE(manager->Queue().empty());
  EXPECT_EQ(O(1).queuePosition, 0);
}

TEST_F(OrdersTest, DriveUpCustomerSitsCallsAndLeaves) {
  Load();
  manager->Update(500);
  EXPECT_EQ(O(3).state, GOrder::kCalling);
  EXPECT_EQ(log.Take(), "seat3;");
  manager->Update(100);
  // The arrival sound plays on the first calling update, then about every 3000 ms.
  EXPECT_EQ(log.Take(), "refresh3;sound:customer_appears_male;");
  // The counter is in updates, not milliseconds: 3000 ms divided by steps of 100 ms gives 30.
  EXPECT_EQ(O(3).appearCounter, 30);
  // An update without elapsed time counts as 1 ms and changes no patience.
  O(3).appearCounter = 0;
  manager->Update(0);
  EXPECT_EQ(O(3).appearCounter, 3000);
  EXPECT_FLOAT_EQ(O(3).poise, 49.5f);
  // A negative time is also treated as 1 ms, so the counter drops by one instead of growing.
  manager->Update(-5);
  EXPECT_EQ(O(3).appearCounter, 2999);
  // Patience about 49.5 at 5 per second.
  manager->Update(10000);
  EXPECT_EQ(O(3).state, GOrder::kEnded);
  EXPECT_NE(log.Take().find("bar.lost3;bar.remove3;left3"), std::string::npos);
  EXPECT_EQ(manager->GetTaken(), 0);
  manager->Update(1);
  EXPECT_EQ(O(3).state, GOrder::kWaiting);
  EXPECT_EQ(host.tempo, -1);
  EXPECT_EQ(stock.notFulfilled, "1");
  EXPECT_EQ(stock.missedCalls, 0);
  EXPECT_FLOAT_EQ(O(3).poise, 50);
}

TEST_F(OrdersTest, WithoutPhoneOrTableNothingStarts) {
  Load(false);
  // Long enough to use up the delays of orders 1 to 3, so what holds them back is the missing
  // phone and table.
  manager->Update(100000);
  for (int id = 1; id <= 4; ++id) EXPECT_EQ(O(id).state, GOrder::kWaiting) << id;
  EXPECT_EQ(manager->GetActive(), 0);
  table.seats = 0;
  manager->RegisterTable(&table);
  manager->Update(10);
  EXPECT_EQ(O(3).state, GOrder::kWaiting);
}

TEST_F(OrdersTest, MaxOrdersBlockedAndFrozenHoldWaitingOrders) {
  Load();
  manager->SetMaxOrders(1);
  // Order 3 has the shortest delay and takes the only slot.
  manager->Update(500);
  EXPECT_EQ(O(3).state, GOrder::kCalling);
  manager->Update(600);
  EXPECT_EQ(O(1).state, GOrder::kWaiting);
  // The delay keeps running while the slot is taken: 500 - 600 leaves it below zero, so the order
  // can start as soon as there is room.
  EXPECT_LE(O(1).delay, 0);
  manager->AcceptOrder(3);
  // No rose was ever put in stock, so this also shows that a sale request goes through with
  // nothing assigned.
  manager->RequestSale(3);
  manager->Update(1);
  EXPECT_EQ(O(3).state, GOrder::kSold);
  EXPECT_EQ(manager->GetActive(), 0);
  // The slot freed by the sale is filled one update later.
  manager->Update(1);
  EXPECT_EQ(O(1).state, GOrder::kCalling);

  manager->SetOrdersBlocked(true);
  // Waiting orders do not count while blocked: 1 calling, 2 and 4 waiting.
  EXPECT_EQ(manager->CountOpenOrders(), 1);
  // Order 3 still counts as taken after its sale.
  EXPECT_EQ(host.counter, "1/1/4");
  float delay = O(2).delay;
  manager->Update(100);
  EXPECT_FLOAT_EQ(O(2).delay, delay);
  manager->SetOrdersBlocked(false);
  manager->SetPoiseFrozen(true);
  float ring = O(1).ringTimer;
  manager->Update(100);
  EXPECT_FLOAT_EQ(O(2).delay, delay);
  EXPECT_FLOAT_EQ(O(1).ringTimer, ring);
}

TEST_F(OrdersTest, StockIsAssignedInQueueOrderAndSaleEarnsABonus) {
  Load();
  stock.Put("rose", 2);
  AcceptPhoneOrder();
  ASSERT_EQ(O(3).state, GOrder::kCalling);
  manager->AcceptOrder(3);
  // The phone order came first and took both roses.
  EXPECT_EQ(Line(1, "rose").missing, 0);
  // Two roses without the tulip make the order sellable but not full.
  EXPECT_EQ(O(1).canSell, 1);
  EXPECT_FALSE(O(1).isFull);
  EXPECT_EQ(O(3).lines[0].missing, 1);
  EXPECT_EQ(manager->GetProductNeedAmount("tulip"), 1);
  // This rose is the one order 3 lacks; what is already assigned to order 1 is no longer needed.
  EXPECT_EQ(manager->GetProductNeedAmount("rose"), 1);
  EXPECT_EQ(manager->GetProductNeedAmount("daisy"), 0);
  stock.Put("tulip", 1);
  manager->UpdateProductNeeds();
  EXPECT_TRUE(O(1).isFull);
  float poise = O(1).poise;

  manager->RequestSale(1);
  manager->RequestSale(2);  // not accepted: ignored
  EXPECT_EQ(O(2).state, GOrder::kWaiting);
  log.Take();
  // The request above just marks the order and the sale happens here. Zero elapsed time leaves the
  // patience at 100, so the tip is 100 / 100 x 24 x 50 % = 12 and the money 36.
  manager->Update(0);
  EXPECT_EQ(O(1).state, GOrder::kSold);
  // Earned 2 x 10 + 4, tip poise / max x earned x 50 %.
  EXPECT_EQ(O(1).money, 24 + static_cast<int>(poise / 100 * 24 * 50 / 100));
  EXPECT_EQ(stock.results, "2c" + std::to_string(O(1).bonus) + " ");
  std::string calls = log.Take();
  EXPECT_NE(calls.find("bar.remove1;sold2;finished1;sound:sell_order"), std::string::npos);
  EXPECT_EQ(manager->GetAveragePoise(), static_cast<int>(poise));
}

TEST_F(OrdersTest, ShortSaleHasNoBonusAndSellOffLowersMoney) {
  Load();
  stock.Put("rose", 1);
  AcceptPhoneOrder();
  // Selling off addresses every accepted order, so the id is not used and 0 will do. The 30 points
  // of patience it brings are cut off at the maximum, which keeps the average below at 100.
  manager->ChangePoise(0, kPacifierSellOff);
  EXPECT_TRUE(O(1).soldOff);
  manager->RequestSale(1);
  manager->Update(0);
  // One rose of two: 10 earned, no tip, 4 off.
  EXPECT_EQ(O(1).money, 6);
  EXPECT_EQ(O(1).bonus, 0);
  EXPECT_EQ(stock.results, "2p0 ");
  EXPECT_EQ(manager->GetAveragePoise(), 100);
}

TEST_F(OrdersTest, PacifiersCalmAndStartTheCoolDown) {
  Load();
  AcceptPhoneOrder();
  manager->Update(2000);
  ASSERT_FLOAT_EQ(O(1).poise, 60);
  struct Case {
    int kind;
    float poise;
    float coolDown;
  } cases[] = {{kPacifierPhoneCall, 67, 2000}, {kPacifierWater, 75, 2000}, {kPacifierDiscount, 80, 2000},
               {kPacifierPresent, 86, 2000}, {kPacifierAcceptOrder, 95, 2000}, {kPacifierAcceptOrder, 100, 2000}};
  // Each kind adds the lady's own value: 60 + 7 = 67, + 8 = 75, + 5 = 80, + 6 = 86, + 9 = 95, and
  // the last 9 stops at 100 instead of 104. The cool-down is set to 2000 each time and does not
  // add up.
  for (const Case& c : cases) {
    manager->ChangePoise(1, c.kind);
    EXPECT_FLOAT_EQ(O(1).poise, c.poise) << c.kind;
    EXPECT_FLOAT_EQ(O(1).coolDown, c.coolDown) << c.kind;
  }
  EXPECT_EQ(stock.phoneCalls, 1);
  // An unknown id changes nothing.
  manager->ChangePoise(99, kPacifierDiscount);
  // The cool-down runs out: the bar item is updated with -1, then it is 0.
  bar.updates.clear();
  manager->Update(1500);
  EXPECT_FLOAT_EQ(O(1).coolDown, 500);
  manager->Update(500);
  EXPECT_FLOAT_EQ(O(1).coolDown, 0);
  EXPECT_EQ(std::count(bar.updates.begin(), bar.updates.end(), '1'), 3);
}

TEST_F(OrdersTest, QueueMovesChangeWhoIsServedFirst) {
  Load();
  AcceptPhoneOrder();
  manager->Update(500);
  manager->AcceptOrder(3);
  manager->MoveOrderBack(1);  // nothing before it
  EXPECT_EQ(O(1).queuePosition, 1);
  // "Back" means towards the front of the queue: order 3 trades position 2 for 1, and order 1
  // moves to 2.
  manager->MoveOrderBack(3);
  EXPECT_EQ(O(3).queuePosition, 1);
  EXPECT_EQ(O(1).queuePosition, 2);
  // The queue points at the records held in the order maps, so both ways lead to the same object.
  EXPECT_EQ(manager->Queue().at(1), &O(3));
  stock.Put("rose", 1);
  manager->UpdateProductNeeds();
  EXPECT_EQ(O(3).lines[0].missing, 0);
  EXPECT_EQ(Line(1, "rose").missing, 2);
  manager->MoveOrderForward(3);
  EXPECT_EQ(O(3).queuePosition, 2);
  manager->MoveOrderForward(3);
  EXPECT_EQ(O(3).queuePosition, 2);
}

TEST_F(OrdersTest, AnOrderLostAfterAcceptanceReturnsItsProductsAndIsReachedOnce) {
  Load();
  stock.Put("rose", 2);
  AcceptPhoneOrder();
  ASSERT_EQ(Line(1, "rose").missing, 0);
  manager->Update(500);
  manager->AcceptOrder(3);
  EXPECT_EQ(O(3).lines[0].missing, 1);
  // 10 ms at 20 per second cost 0.2, more than what is left, so the first update loses the order
  // and the second one returns its roses.
  O(1).poise = 0.01f;
  manager->Update(10);
  manager->Update(10);
  // The roses went back and the drive-up customer got one.
  EXPECT_EQ(Line(1, "rose").missing, 2);
  EXPECT_EQ(O(3).lines[0].missing, 0);
  EXPECT_EQ(stock.mirror["rose"], 1);
  // Accepted again, the order has one entry, and the queue move passes the gap.
  O(1).delay = 0;
  manager->Update(10);
  ASSERT_EQ(O(1).state, GOrder::kCalling);
  manager->AcceptOrder(1);
  // The freed position 1 is not reused: order 3 stands at 2 and order 1 joins behind it at 3. The
  // sell-off below follows that order, not the ids.
  EXPECT_EQ(manager->Queue().size(), 2u);
  log.Take();
  manager->ChangePoise(0, kPacifierSellOff);
  EXPECT_EQ(log.Take(), "bar.drop3;bar.drop1;");
  manager->MoveOrderBack(1);
  EXPECT_EQ(O(1).queuePosition, 2);
  EXPECT_EQ(O(3).queuePosition, 3);
}

TEST_F(OrdersTest, ScriptFunctionsDriveTheManagerAndAreClearedWithIt) {
  Load();
  manager->Update(1000);
  // An argument that is no number is ignored without a script error, so the second call still
  // runs.
  Run("CPP_OnAcceptOrder('x') CPP_OnAcceptOrder(1)");
  EXPECT_EQ(O(1).state, GOrder::kAccepted);
  EXPECT_EQ(Run("result = CPP_GetProductNeedAmount('rose')"), 2);
  Run("CPP_OnSellOrder(1)");
  EXPECT_EQ(O(1).state, GOrder::kSelling);
  Run("CPP_SetOrdersBlocked(true)");
  EXPECT_TRUE(manager->IsBlocked());
  Run("CPP_SetMaxOrdersNum(0) CPP_SetOrdersPoiseFreezed(1)");
  // Blocking, a limit of 0 and frozen patience hold back new orders, but a requested sale is still
  // completed.
  manager->Update(0);
  EXPECT_EQ(O(1).state, GOrder::kSold);
  manager->ReleaseViews();
  EXPECT_NE(log.Take().find("bar.clear"), std::string::npos);
  manager.reset();
  // Runs after the manager is gone: both names must be nil in the state, which outlives it.
  EXPECT_EQ(Run("result = (CPP_OnAcceptOrder == nil and CPP_SetMaxOrdersNum == nil) and 1 or 0"), 1);
}

TEST_F(OrdersTest, InfoCopiesTheOrderAndUnregisteredViewsAreForgotten) {
  Load();
  GOrderInfo info;
  EXPECT_FALSE(manager->FindOrder(42, &info));
  ASSERT_TRUE(manager->FindOrder(1, &info));
  EXPECT_EQ(info.kind, 2);
  EXPECT_EQ(info.clientName, "Lady O'Neil");
  ASSERT_EQ(info.products.size(), 2u);
  EXPECT_EQ(info.products[0].wanted + info.products[1].wanted, 3);
  std::map<str, GOrderLine> needed;
  AcceptPhoneOrder();
  manager->CollectNeededProducts(needed);
  // Order 3 is seated and wants a rose too, but it has not been accepted, so the amount is 2 and
  // not 3.
  EXPECT_EQ(needed["rose"].amount, 2);

  FakePhone other(&log);
  manager->UnregisterPhone(&other);  // not the registered one
  manager->UnregisterPhone(&phone);
  manager->UnregisterTable(&table);
  manager->UnregisterOrdersBar(&bar);
  log.Take();
  // Long enough for orders 1 and 3 to lose all patience, which would reach the bar and the table
  // if they were still registered.
  manager->Update(100000);
  // Only the sound of the customer who sat down in the last update.
  EXPECT_EQ(log.Take(), "sound:customer_appears_male;");
}

TEST_F(OrdersTest, AnOrderMarkedAsABouquetKeepsTheMarkInItsInfo) {
  // Has to run before Load. Appended last, the order gets id 5, and the number 1 is read as a set
  // mark.
  script.DoLuaString("table.insert(drive_up, { client_type = 'man', delay = 1, bouquet = 1, products = { rose = 3 } })");
  Load();
  ASSERT_NE(manager->FindOrderRecord(5), nullptr);
  EXPECT_TRUE(O(5).bouquet);
  EXPECT_FALSE(O(3).bouquet);
  GOrderInfo info;
  ASSERT_TRUE(manager->FindOrder(5, &info));
  EXPECT_TRUE(info.bouquet);
  ASSERT_TRUE(manager->FindOrder(3, &info));
  EXPECT_FALSE(info.bouquet);
}

}  // namespace
