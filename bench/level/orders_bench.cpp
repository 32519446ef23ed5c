// Orders manager: one Update of a level with 50 orders (25 phone, 25 drive-up), a phone that
// is never busy and a table with a seat for everyone, so that orders ring, sit, lose patience,
// end and come back while the benchmark runs. Every accepted-looking order is accepted.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "src/level/ordersmanager.h"

namespace {

// Drives the orders manager through a long run of updates against stub collaborators. The host,
// stock, phone and table stubs answer with fixed or simply computed values and do no work of their
// own, so the time measured is mostly the manager's. OrderList writes the order tables as Lua
// text, which the benchmark loads into a script and passes to LoadTables. The loop then advances
// the manager and at intervals accepts orders and requests sales.
class Host : public GOrdersHost {
 public:
  int GetProductScore(const str&) override { return 5; }
  void ChangeMusicTempo(int) override {}
  void RefreshSeedSacs() override {}
  void NotifyStoreHouse() override {}
  void SetOrdersCounter(int, int, int) override {}
  void OnOrderAccepted(int) override {}
  void OnOrderSold(int) override {}
  void PlaySoundEvent(const str&) override {}
};

class Stock : public GOrdersStock {
 public:
  // Gives one unit when more than one is asked for: of the listed products, rose (2) and lily (3)
  // get 1 and tulip (1) gets 0.
  int TakeMirrorProduct(const str&, int count) override { return count > 1 ? 1 : 0; }
  void ReturnProduct(const str&, int) override {}
  // Five per unit, in line with GetProductScore: two roses return 10.
  int RemoveProduct(const str&, int count, bool) override { return count * 5; }
  int GetStockCount(const str&) override { return 0; }
  int GetInProduction(const str&) override { return 0; }
  void CountOrderResult(int, bool, int) override {}
  void CountOrderNotFulfilled(int) override {}
  void CountPhoneCall() override {}
};

class Phone : public GOrdersPhoneView {
 public:
  bool IsBusy() override { return false; }
  void StartRinging(GOrder&) override {}
  void ShowRingStars(float, float) override {}
  void MissCall(GOrder&) override {}
  void OnOrderFinished(int) override {}
};

class Table : public GOrdersTableView {
 public:
  bool SeatCustomer(GOrder&) override { return true; }
  void RefreshCustomer(GOrder&) override {}
  void UpdateCustomer(GOrder&) override {}
  void OnCustomerLost(GOrder&) override {}
  void OnCustomerServed(GOrder&) override {}
};

// Delays rise by 200 per order, so 25 orders span 0 to 4800. The comma after the last entry is
// valid Lua, and a count of 0 gives an empty table.
std::string OrderList(int count) {
  std::string text = "{";
  for (int i = 0; i < count; ++i) {
    text += "{ client_type = 'lady', delay = " + std::to_string(i * 200) +
            ", call_poise = 8000, products = { rose = 2, tulip = 1, lily = 3 } },";
  }
  return text + "}";
}

void BM_OrdersUpdate(benchmark::State& state) {
  TScript script;
  script.DoLuaString(str(("client_types = { lady = { poise = 100, poise_loss_drive = 10, poise_loss_phone = 10,"
                          " fee = 20, pacifiers = { accept_order = 5 } } }"
                          " phone = " + OrderList(25) + " drive_up = " + OrderList(25)).c_str()));
  // The stubs are declared before the manager, which is given their addresses, so they outlive it.
  Host host;
  Stock stock;
  Phone phone;
  Table table;
  GOrdersManager manager(&host, nullptr);
  manager.RegisterPhone(&phone);
  manager.RegisterTable(&table);
  // Room for both lists together, 25 phone and 25 drive-up.
  manager.SetMaxOrders(50);
  std::unique_ptr<TLuaTable> types(script.GetGlobalTable("client_types"));
  std::unique_ptr<TLuaTable> p(script.GetGlobalTable("phone"));
  std::unique_ptr<TLuaTable> d(script.GetGlobalTable("drive_up"));
  manager.LoadTables(&stock, types.get(), p.get(), d.get());
  int tick = 0;
  for (auto _ : state) {
    manager.Update(16);
    // Every 64th pass, or 64 * 16 = 1024 units of update time, so most passes measure Update
    // alone.
    if (++tick % 64 == 0) {
      // Goes through the ids 1 to 50 without checking the state of an order. Sales are requested
      // for multiples of 3, from 3 to 48, which is 16 ids; the others get no sale request here.
      for (int id = 1; id <= 50; ++id) {
        manager.AcceptOrder(id);
        if (id % 3 == 0) manager.RequestSale(id);
      }
    }
    benchmark::DoNotOptimize(manager.GetActive());
  }
  // The size of the set-up, not a count read back from the manager.
  state.counters["orders"] = 50;
}
BENCHMARK(BM_OrdersUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

