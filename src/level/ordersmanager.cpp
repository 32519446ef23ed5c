/*
 * Keeps the level's phone and drive-up orders and moves each through waiting, calling and accepted
 * to a sale or a loss; a lost order goes back to waiting and comes again later. Loading fills two
 * maps by id, Update advances the states, and the scripts' calls mostly set a state that the next
 * Update acts on. Accepted orders also stand in a queue of pointers into those maps, and its
 * positions decide who gets stock first. Stock, level, bars, phone and table are reached through
 * interfaces that may be absent, so the code tests them for null before use. After a change in
 * orders or stock the product needs are worked out again and sent to the bar.
 */
#include "src/level/ordersmanager.h"

#include <algorithm>

#include "core/base/debuglog.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "src/game/corehost.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/level/orderviews.h"

namespace {

// Cuts toward zero: 2.9 gives 2 and -2.9 gives -2. Converting a double outside the int range is
// undefined in C++, so such values give 0. The test is written as a negation so that NaN, which
// fails both comparisons, gives 0 as well.
int Truncate(double value) {
  if (!(value > -2147483648.0 && value < 2147483648.0)) return 0;
  return static_cast<int>(value);
}

// The value wrapper as a table the caller owns (null when it is not a table).
std::unique_ptr<TLuaTable> AsTable(TLuaObjectWrapper* value) {
  if (!value->IsTable()) return nullptr;
  value->Push();
  return std::make_unique<TLuaTable>(value->GetState());
}

// Passes the manager's stock calls on to the level's statistics. It keeps a plain pointer, so the
// statistics have to outlive it.
class LevelOrdersStock : public GOrdersStock {
 public:
  explicit LevelOrdersStock(GLevelStats* stats) : mStats(stats) {}
  int TakeMirrorProduct(const str& name, int count) override { return mStats->TakeMirrorProduct(name, count); }
  void ReturnProduct(const str& name, int count) override {
    // Releasing a lost order returns each line's assigned count, which is 0 for a line that never
    // got anything.
    if (count > 0) mStats->AddMirrorStock(name, count);
  }
  int RemoveProduct(const str& name, int count, bool pay) override { return mStats->RemoveProduct(name, count, pay); }
  int GetStockCount(const str& name) override {
    int stock = 0, collected = 0, sold = 0;
    // A product the statistics do not know counts as none in stock.
    return mStats->GetProductStats(name, &stock, &collected, &sold) ? stock : 0;
  }
  int GetInProduction(const str& name) override { return mStats->GetInProduction(name); }
  void CountOrderResult(int kind, bool complete, int bonus) override { mStats->CountOrderResult(kind, complete, bonus); }
  void CountOrderNotFulfilled(int kind) override { mStats->CountOrderLost(kind); }
  void CountPhoneCall() override { mStats->CountPhoneCall(); }
  void CountMissedCall() override { mStats->CountMissedCall(); }

 private:
  GLevelStats* mStats;
};

// Connects the manager to the level and the mediator. The level may be null, and the planner and
// the window are asked for at each call because they may not exist at the time; without them a
// call does nothing or answers 0.
class LevelOrdersHost : public GOrdersHost {
 public:
  explicit LevelOrdersHost(GLevel* level) : mLevel(level) {}
  int GetProductScore(const str& name) override { return mLevel ? mLevel->GetProductScore(name) : 0; }
  void ChangeMusicTempo(int delta) override {
    if (mLevel) mLevel->ChangeMusicTempo(delta);
  }
  void RefreshSeedSacs() override {
    if (GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner()) planner->RefreshSeedSacs();
  }
  // Every product the level lists is shown again by the storehouse.
  void NotifyStoreHouse() override {
    GGameObject* store = mLevel ? mLevel->GetStoreHouse() : nullptr;
    GLevelStats* stats = mLevel ? mLevel->GetLevelStats() : nullptr;
    if (!store || !stats) return;
    // The names are copied first, so RefreshStock never runs while the product map is being
    // walked.
    std::vector<str> names;
    for (const auto& product : stats->GetProducts()) names.push_back(product.first);
    for (const str& name : names) store->RefreshStock(name);
  }
  void SetOrdersCounter(int taken, int open, int total) override {
    if (GGameWndBase* window = GLogicalMediator::Instance().GetGameWnd()) window->SetOrdersCounter(taken, open, total);
  }
  void RegisterLevelViews(GOrdersManager& manager) override { RegisterOrderViewsOfLevel(mLevel, manager); }
  void OnOrderAccepted(int kind) override { GLogicalMediator::Instance().OnOrderAccepted(kind); }
  void OnOrderSold(int kind) override { GLogicalMediator::Instance().OnOrderSold(kind); }
  void PlaySoundEvent(const str& name) override { GLogicalMediator::Instance().PlaySoundEvent(name, 0.0); }

 private:
  GLevel* mLevel;
};

}  // namespace

std::unique_ptr<GOrdersStock> MakeLevelOrdersStock(GLevelStats* stats) {
  // Without statistics there is no stock object, and the manager then runs without allocating,
  // selling or counting anything.
  if (!stats) return nullptr;
  return std::make_unique<LevelOrdersStock>(stats);
}

std::unique_ptr<GOrdersManagerBase> MakeLevelOrdersManager(GLevel* level) {
  TScript* main = GetCoreHost() ? GetCoreHost()->GetMainScript() : nullptr;
  // The manager starts without a host and adopts one right after. With no main script the Lua
  // state is null and the scripts' functions are not bound.
  auto manager = std::make_unique<GOrdersManager>(nullptr, main ? main->GetState() : nullptr);
  manager->AdoptHost(std::make_unique<LevelOrdersHost>(level));
  return manager;
}

GOrdersManager::GOrdersManager(GOrdersHost* host, lua_State* L) : mHost(host) {
  // A manager without a Lua state works the same apart from the script calls.
  if (!L) return;
  mBindings.Member(L, "CPP_OnSellOrder", this, &GOrdersManager::RequestSale);
  mBindings.Member(L, "CPP_GetProductNeedAmount", this, &GOrdersManager::GetProductNeedAmount);
  mBindings.Member(L, "CPP_OnAcceptOrder", this, &GOrdersManager::AcceptOrder);
  mBindings.Member(L, "CPP_SetOrdersBlocked", this, &GOrdersManager::SetOrdersBlocked);
  mBindings.Member(L, "CPP_SetOrdersPoiseFreezed", this, &GOrdersManager::SetPoiseFrozen);
  mBindings.Member(L, "CPP_SetMaxOrdersNum", this, &GOrdersManager::SetMaxOrders);
}

GOrdersManager::~GOrdersManager() {
  // The bound functions hold this, so they are removed before the members they reach are
  // destroyed.
  mBindings.Clear();
  mQueue.clear();
}

// --- Loading

void GOrdersManager::Load(GLevelStats* stats, TLuaTable* clientTypes, TLuaTable* phone, TLuaTable* driveUp) {
  mOwnedStock = MakeLevelOrdersStock(stats);
  LoadTables(mOwnedStock.get(), clientTypes, phone, driveUp);
}

void GOrdersManager::LoadTables(GOrdersStock* stock, TLuaTable* clientTypes, TLuaTable* phone, TLuaTable* driveUp) {
  // The order matters: the orders need the client types to point at, and the closing Refresh needs
  // both the stock and the orders to work out the needs and the counter.
  mStock = stock;
  LoadClientTypes(clientTypes);
  LoadOrderSources(phone, driveUp);
  Refresh();
}

void GOrdersManager::LoadClientTypes(TLuaTable* table) {
  ForEachTableEntry(table, [&](TLuaObjectWrapper* key, TLuaObjectWrapper* value) {
    std::unique_ptr<TLuaTable> entry = AsTable(value);
    // Entries that are not tables are skipped, and a number missing from an entry counts as 0.
    if (!entry) return;
    GClientType type;
    type.key = key->GetString();
    type.name = entry->GetString("name", "");
    type.poise = Truncate(entry->GetNumber("poise", 0));
    type.poiseLossDrive = Truncate(entry->GetNumber("poise_loss_drive", 0));
    type.poiseLossPhone = Truncate(entry->GetNumber("poise_loss_phone", 0));
    type.fee = Truncate(entry->GetNumber("fee", 0));
    type.sellOffPercent = Truncate(entry->GetNumber("sell_off_percent", 0));
    type.gender = Truncate(entry->GetNumber("gender", 0));
    if (std::unique_ptr<TLuaTable> p{entry->GetTable("pacifiers")}) {
      type.discount = Truncate(p->GetNumber("discount", 0));
      type.present = Truncate(p->GetNumber("present", 0));
      type.phoneCall = Truncate(p->GetNumber("phone_call", 0));
      type.water = Truncate(p->GetNumber("water", 0));
      type.acceptOrder = Truncate(p->GetNumber("accept_order", 0));
      type.sellOff = Truncate(p->GetNumber("sell_off", 0));
    }
    // Orders keep the address of this entry, so a client type must stay in the map as long as an
    // order may use it.
    mClientTypes[type.key] = type;
  });
}

void GOrdersManager::LoadOrderSources(TLuaTable* phone, TLuaTable* driveUp) {
  auto readList = [&](TLuaTable* list, int kind) {
    ForEachTableEntry(list, [&](TLuaObjectWrapper*, TLuaObjectWrapper* value) {
      std::unique_ptr<TLuaTable> entry = AsTable(value);
      if (!entry) return;
      GOrder order;
      order.kind = kind;
      order.caption = kind == GOrder::kPhone ? "Phone" : "Drive-Up";
      str typeKey = entry->GetString("client_type", "");
      auto type = mClientTypes.find(typeKey);
      // An order without a known client type is dropped before AddOrder, so it gets no id and does
      // not count in the total.
      if (type == mClientTypes.end()) {
        LogPrintf("WARNING: an order names the unknown client type \"%s\"", typeKey.CStr());
        return;
      }
      order.clientType = &type->second;
      order.maxPoise = static_cast<float>(type->second.poise);
      // A tenth of the full patience; a client with poise 80 gets a step of 8.
      order.poiseStep = order.maxPoise / 10;
      order.poise = order.maxPoise;
      order.callbackInterval = static_cast<float>(entry->GetNumber("callback_interval", 0));
      // A drive-up customer does not ring: while calling he loses patience instead, so these two
      // fields stay at their defaults.
      if (kind == GOrder::kPhone) {
        order.ringTimer = static_cast<float>(entry->GetNumber("call_poise", 0));
        order.ringStep = order.ringTimer / 10;
      }
      order.delay = static_cast<float>(entry->GetNumber("delay", 0));
      order.bouquet = entry->GetNumber("bouquet", 0) != 0;
      std::unique_ptr<TLuaTable> products{entry->GetTable("products")};
      ForEachTableEntry(products.get(), [&](TLuaObjectWrapper* name, TLuaObjectWrapper* count) {
        if (!count->IsNumber()) return;
        // A count that truncates to nothing (0.5) asks for nothing.
        int amount = Truncate(count->GetNumber());
        if (amount <= 0) return;
        // amount and missing start equal because nothing is assigned yet. amount - missing is from
        // now on the number of pieces set aside for this line.
        order.lines.push_back(GOrderLine{name->GetString(), amount, amount});
      });
      AddOrder(std::move(order));
    });
  };
  readList(phone, GOrder::kPhone);
  readList(driveUp, GOrder::kDriveUp);
}

void GOrdersManager::AddOrder(GOrder order) {
  // One counter serves both kinds, so an id alone is enough to find an order in either map.
  order.id = ++mLastId;
  ++mTotal;
  long long base = 0;
  for (const GOrderLine& line : order.lines) {
    // Summed in long long, since score times amount over many lines could pass the int range.
    base += static_cast<long long>(mHost ? mHost->GetProductScore(line.name) : 0) * line.amount;
  }
  int percent = order.clientType ? order.clientType->sellOffPercent : 0;
  // What a sell-off takes from the payment, fixed when the order is loaded. Two pieces with a
  // score of 150 at 20 percent give 300 x 20 / 100 = 60.
  order.sellOffValue = static_cast<int>(base * percent / 100);
  // The map is chosen before the order is moved away, since its kind is needed for that. The map
  // keeps its elements in place, so the pointers in the queue stay valid.
  std::map<int, GOrder>& target = order.kind == GOrder::kPhone ? mPhoneOrders : mDriveUpOrders;
  target[order.id] = std::move(order);
}

// --- Update

void GOrdersManager::Update(int elapsedMs) {
  float dt = static_cast<float>(elapsedMs);
  // Phone orders go first, so when one slot is free under mMaxOrders and both kinds are due, the
  // phone order gets it. Ended orders are reset in place, so the maps do not change size during
  // these walks.
  for (auto& entry : mPhoneOrders) UpdatePhoneOrder(entry.second, dt);
  for (auto& entry : mDriveUpOrders) UpdateDriveUpOrder(entry.second, dt);
}

// Answers true when the patience is used up. The loss is given per second: 2 per second over an
// update of 500 ms takes 1. It stops while the orders are frozen or a pacifier is pending, but an
// order already at 0 is still reported as lost.
bool GOrdersManager::UpdatePatience(GOrder& order, float dt, int lossPerSecond) {
  if (order.coolDown > 0) {
    order.coolDown -= dt;
    // Less than a whole millisecond left counts as over. The bar gets one update with -1, which it
    // can tell from a running cooldown and from none, and then the value rests at 0.
    if (static_cast<int>(order.coolDown) < 1) {
      order.coolDown = -1;
      if (mOrdersBar) mOrdersBar->UpdateOrderItem(order);
      order.coolDown = 0;
    }
  } else if (order.coolDown < 0) {
    if (mOrdersBar) mOrdersBar->UpdateOrderItem(order);
    order.coolDown = 0;
  }
  if (!mFrozen && order.poise > 0 && !order.pacifierPending) {
    order.poise -= static_cast<float>(lossPerSecond) * dt / 1000.0f;
  }
  return order.poise <= 0;
}

void GOrdersManager::UpdatePhoneOrder(GOrder& order, float dt) {
  switch (order.state) {
    case GOrder::kWaiting:
      // Blocking or freezing also stops the delay, so the orders do not all fall due at once when
      // it is lifted.
      if (mBlocked || mFrozen) return;
      if (order.delay > 0) order.delay -= dt;
      // mActive counts the slots in use: one is taken here when the phone starts to ring and given
      // back by DecActive on a sale or an end. If the delay is over but no slot or phone is free,
      // the order tries again on each update.
      if (order.delay <= 0 && mActive < mMaxOrders && GetPhone() && !GetPhone()->IsBusy()) {
        ++mActive;
        order.state = GOrder::kCalling;
        GetPhone()->StartRinging(order);
      }
      return;
    case GOrder::kCalling:
      if (!mFrozen && order.ringTimer > 0) order.ringTimer -= dt;
      if (order.ringTimer <= 0) {
        // The order was never accepted, so there is no taken count, bar item or tempo to undo. The
        // rest of the cleanup follows on the next update, in kEnded.
        order.state = GOrder::kEnded;
        if (mStock) mStock->CountMissedCall();
        if (GetPhone()) GetPhone()->MissCall(order);
      } else if (GetPhone()) {
        GetPhone()->ShowRingStars(order.ringTimer, order.ringStep);
      }
      return;
    case GOrder::kAccepted:
      if (UpdatePatience(order, dt, order.clientType ? order.clientType->poiseLossPhone : 0)) {
        order.state = GOrder::kEnded;
        // Takes back the step up that AcceptOrder made.
        if (mHost) mHost->ChangeMusicTempo(-1);
        DecTaken();
        if (mOrdersBar) {
          mOrdersBar->ShowOrderLost(order);
          mOrdersBar->RemoveOrderItem(order);
        }
        // The phone goes by the id, so this comes before the next update turns the record back
        // into a waiting order.
        if (GetPhone()) GetPhone()->OnOrderFinished(order.id);
        if (mHost) mHost->NotifyStoreHouse();
      } else if (mOrdersBar) {
        mOrdersBar->UpdateOrderItem(order);
      }
      return;
    case GOrder::kSelling:
      DecActive();
      // The state is still kSelling here, which counts neither as open nor as accepted. The
      // counter and the needs that SellOrder works out therefore already leave this order out.
      SellOrder(order);
      if (GetPhone()) GetPhone()->OnOrderFinished(order.id);
      if (mHost) mHost->PlaySoundEvent("sell_order");
      order.state = GOrder::kSold;
      if (mHost) mHost->ChangeMusicTempo(-1);
      return;
    case GOrder::kEnded:
      EndOrder(order);
      return;
    default:
      return;
  }
}

void GOrdersManager::UpdateDriveUpOrder(GOrder& order, float dt) {
  switch (order.state) {
    case GOrder::kWaiting:
      if (mBlocked || mFrozen) return;
      if (order.delay > 0) order.delay -= dt;
      // Seating is the last condition because it acts: a customer sits down only when the delay is
      // over and a slot is free. If no seat is found, the order stays waiting and tries again on
      // the next update.
      if (order.delay <= 0 && mActive < mMaxOrders && GetTable() && GetTable()->SeatCustomer(order)) {
        ++mActive;
        order.state = GOrder::kCalling;
        // Starting at 0 makes the first calling update go below zero, so the customer is refreshed
        // and heard at once.
        order.appearCounter = 0;
      }
      return;
    case GOrder::kCalling:
      if (--order.appearCounter < 0) {
        if (GetTable()) GetTable()->RefreshCustomer(order);
        int gender = order.clientType ? order.clientType->gender : 0;
        str sound = "customer_appears";
        if (gender == 1) sound += "_male";
        if (gender == 2) sound += "_female";
        if (mHost) mHost->PlaySoundEvent(sound);
        // The sound repeats about every 3000 ms; an update without elapsed time counts as 1 ms.
        int step = static_cast<int>(dt);
        // The counter is in updates, not milliseconds: at 16 ms an update it is set to 3000 / 16 =
        // 187.
        order.appearCounter = 3000 / (step < 1 ? 1 : step);
      }
      // A seated customer loses patience before the order is accepted too, at the same rate as
      // afterwards.
      [[fallthrough]];
    case GOrder::kAccepted:
      if (UpdatePatience(order, dt, order.clientType ? order.clientType->poiseLossDrive : 0)) {
        order.state = GOrder::kEnded;
        DecTaken();
        if (mOrdersBar) {
          mOrdersBar->ShowOrderLost(order);
          mOrdersBar->RemoveOrderItem(order);
        }
        if (GetTable()) GetTable()->OnCustomerLost(order);
        if (mHost) mHost->NotifyStoreHouse();
      } else {
        if (mOrdersBar) mOrdersBar->UpdateOrderItem(order);
        if (GetTable()) GetTable()->UpdateCustomer(order);
      }
      return;
    case GOrder::kSelling:
      DecActive();
      if (GetTable()) GetTable()->OnCustomerServed(order);
      SellOrder(order);
      if (mHost) mHost->PlaySoundEvent("sell_order");
      order.state = GOrder::kSold;
      if (mHost) mHost->ChangeMusicTempo(-1);
      return;
    case GOrder::kEnded:
      EndOrder(order);
      if (mHost) mHost->ChangeMusicTempo(-1);
      return;
    default:
      return;
  }
}

// A lost order is not removed but made ready to come again. Its pieces are released while it is
// still kEnded, so they go to others, and it becomes kWaiting before Refresh, so the counter
// includes it among the open orders again unless orders are blocked.
void GOrdersManager::EndOrder(GOrder& order) {
  DecActive();
  ReleaseOrderProducts(order);
  RescheduleOrder(order);
  order.state = GOrder::kWaiting;
  Refresh();
  if (mStock) mStock->CountOrderNotFulfilled(order.kind);
}

void GOrdersManager::RescheduleOrder(GOrder& order) {
  const std::map<int, GOrder>& same = order.kind == GOrder::kPhone ? mPhoneOrders : mDriveUpOrders;
  // The order goes 10000 ms behind the longest delay left among its kind. With delays of 4000, 0
  // and -5 it gets 14000. Starting from 0 keeps spent, negative delays from shortening the wait.
  float max = 0;
  for (const auto& entry : same) max = std::max(max, entry.second.delay);
  order.delay = max + 10000.0f;
  // The step is a tenth of the first ring time, so ten steps restore it.
  order.ringTimer = order.ringStep * 10;
  order.poise = order.maxPoise;
}

// --- Acceptance, sale, pacifiers

void GOrdersManager::AcceptOrder(int id) {
  GOrder* order = FindOrderRecord(id);
  // Accepting twice, or accepting a call that was just missed, does nothing.
  if (!order || order->state != GOrder::kCalling) return;
  order->state = GOrder::kAccepted;
  if (mHost) mHost->ChangeMusicTempo(1);
  ++mTaken;
  // Positions only grow here, so a new order stands behind all the others for stock.
  order->queuePosition = ++mLastPosition;
  mQueue[order->queuePosition] = order;
  if (order->clientType) order->poise += static_cast<float>(order->clientType->acceptOrder);
  ClampPoise(*order);
  // The order must already be in the queue, or it would get no pieces. The bar is told afterwards,
  // so its new item shows what was assigned.
  AllocateStock();
  if (mOrdersBar) mOrdersBar->AddOrder(*order);
  Refresh();
  if (mHost) {
    mHost->NotifyStoreHouse();
    mHost->OnOrderAccepted(order->kind);
    mHost->PlaySoundEvent("order_receive");
  }
}

// The tip is paid for complete orders alone and shrinks with the patience left. With 200 earned,
// poise 50 of 100 and a fee of 10 it is 0.5 x 200 x 10 / 100 = 10, so 210 is paid; with a sell-off
// value of 40 it is 170. A full poise of 0 gives no tip and avoids a division by zero.
int OrderPayment(const GOrder& order, long long earned, bool complete, int* tip) {
  int bonus = 0;
  const int fee = order.clientType ? order.clientType->fee : 0;
  if (complete && order.maxPoise != 0) {
    double b = static_cast<double>(order.poise) / order.maxPoise * static_cast<double>(earned) * fee / 100.0;
    bonus = Truncate(b);
  }
  if (tip) *tip = bonus;
  int money = static_cast<int>(earned) + bonus;
  if (order.soldOff) money -= order.sellOffValue;
  return money;
}

void GOrdersManager::RequestSale(int id) {
  GOrder* order = FindOrderRecord(id);
  // The sale is just marked; the next Update carries it out. A partly filled order may be sold
  // too, since nothing here asks for it to be full.
  if (order && order->state == GOrder::kAccepted) order->state = GOrder::kSelling;
}

void GOrdersManager::SellOrder(GOrder& order) {
  if (mStock) {
    long long earned = 0;
    bool complete = true;
    for (const GOrderLine& line : order.lines) {
      // Only assigned pieces are sold. With amount 5 and missing 2, three pieces are removed and
      // paid, and the order counts as incomplete, so there is no tip.
      int assigned = line.amount - line.missing;
      if (assigned > 0) earned += mStock->RemoveProduct(line.name, assigned, true);
      if (line.amount > 0 && line.missing > 0) complete = false;
    }
    int bonus = 0;
    order.money = OrderPayment(order, earned, complete, &bonus);
    order.bonus = bonus;
    if (mOrdersBar) {
      // The pacifier is started while the order's item is still on the bar, then the item is
      // removed.
      mOrdersBar->StartPacifierAt(order);
      mOrdersBar->RemoveOrderItem(order);
    }
    if (mHost) mHost->SetOrdersCounter(mTaken, CountOpenOrders(), mTotal);
    // Worked out after RemoveProduct has lowered the stock, so the bar shows what the remaining
    // orders still lack.
    RecalcProductNeeds();
    if (mProductsBar) mProductsBar->SetProducts(mNeeds);
    if (mHost) mHost->RefreshSeedSacs();
    mStock->CountOrderResult(order.kind, complete, bonus);
    ++mSales;
    // The patience left at the sale is summed next to the number of sales, with the fraction cut
    // off for each order.
    mPoiseSum += Truncate(order.poise);
  }
  if (mHost) mHost->OnOrderSold(order.kind);
}

void GOrdersManager::ChangePoise(int id, int kind) {
  GOrder* order = FindOrderRecord(id);
  // A sell-off reaches all accepted orders in the queue, whatever id was given. The other
  // pacifiers change the one order with that id.
  if (kind == kPacifierSellOff) {
    for (auto& entry : mQueue) {
      GOrder* queued = entry.second;
      if (!queued || queued->state != GOrder::kAccepted) continue;
      // Stays set on the order, so OrderPayment takes off sellOffValue when it is sold.
      queued->soldOff = true;
      if (queued->clientType) queued->poise += static_cast<float>(queued->clientType->sellOff);
      ClampPoise(*queued);
      if (mOrdersBar) mOrdersBar->ShowPoiseDrop(*queued);
    }
  } else if (order && order->clientType) {
    const GClientType& p = *order->clientType;
    switch (kind) {
      case kPacifierPhoneCall:
        if (mStock) mStock->CountPhoneCall();
        order->poise += static_cast<float>(p.phoneCall);
        // The patience is added to either kind of order, but the cooldown starts only where the
        // call fits, on a phone order. Water does the same for drive-up orders.
        if (order->kind == GOrder::kPhone) order->coolDown = order->callbackInterval;
        break;
      case kPacifierWater:
        order->poise += static_cast<float>(p.water);
        if (order->kind == GOrder::kDriveUp) order->coolDown = order->callbackInterval;
        break;
      case kPacifierDiscount: order->poise += static_cast<float>(p.discount); break;
      case kPacifierPresent: order->poise += static_cast<float>(p.present); break;
      case kPacifierAcceptOrder: order->poise += static_cast<float>(p.acceptOrder); break;
      default: break;
    }
  }
  if (order) ClampPoise(*order);
}

void GOrdersManager::ClampPoise(GOrder& order) {
  // Patience stays between 0 and the client's full value: 95 plus 20 of 100 gives 100, so a
  // pacifier used early is partly wasted.
  order.poise = std::max(0.0f, std::min(order.poise, order.maxPoise));
}

// --- Stock

void GOrdersManager::AllocateStock() {
  // Gives the mirror stock to accepted orders in queue order, earlier positions first. If the
  // first order lacks 3, the second 2, and 4 are there, the first gets 3 and the second 1. Sold
  // and lost orders are passed over.
  if (!mStock) return;
  for (auto& entry : mQueue) {
    GOrder* order = entry.second;
    if (!order || order->state != GOrder::kAccepted) continue;
    size_t full = 0;
    for (GOrderLine& line : order->lines) {
      if (line.missing > 0) {
        int taken = mStock->TakeMirrorProduct(line.name, line.missing);
        if (taken > 0) {
          line.missing -= taken;
          // One assigned piece is enough to make the order sellable. The flag goes back to 0 when
          // the order is released.
          if (order->canSell == 0 && line.missing < line.amount) order->canSell = 1;
        }
      }
      if (line.missing <= 0) ++full;
    }
    // Full means that no line lacks anything, so an order without lines is full as well.
    order->isFull = full == order->lines.size();
  }
}

void GOrdersManager::ReleaseOrderProducts(GOrder& order) {
  auto entry = mQueue.find(order.queuePosition);
  // An order that was never accepted has no entry in the queue and holds no pieces, so there is
  // nothing to give back.
  if (entry == mQueue.end() || entry->second != &order) return;
  // The lost order leaves the queue: accepted again, it gets a new entry.
  mQueue.erase(entry);
  order.queuePosition = 0;
  if (!mStock) return;
  for (GOrderLine& line : order.lines) {
    mStock->ReturnProduct(line.name, line.amount - line.missing);
    line.missing = line.amount;
  }
  order.canSell = 0;
  order.isFull = false;
  // The freed pieces go at once to the orders still in the queue. This one has been erased above,
  // so it cannot take them back.
  AllocateStock();
}

void GOrdersManager::RecalcProductNeeds() {
  mNeeds.clear();
  if (!mStock) return;
  for (const auto* orders : {&mPhoneOrders, &mDriveUpOrders}) {
    for (const auto& entry : *orders) {
      if (entry.second.state != GOrder::kAccepted) continue;
      // The whole amount counts, including pieces already assigned, because it is set against the
      // whole stock below. Orders of 5 and 3 with 4 in stock and 2 in production leave a need of
      // 2.
      for (const GOrderLine& line : entry.second.lines) mNeeds[line.name] += line.amount;
    }
  }
  for (auto& need : mNeeds) {
    need.second -= mStock->GetStockCount(need.first) + mStock->GetInProduction(need.first);
    // A surplus shows as 0, and the product stays in the list.
    if (need.second < 0) need.second = 0;
  }
}

// Adds to what out already holds and does not clear it, so a caller who wants the orders alone
// passes an empty map.
void GOrdersManager::CollectNeededProducts(std::map<str, GOrderLine>& out) {
  for (const auto* orders : {&mPhoneOrders, &mDriveUpOrders}) {
    for (const auto& entry : *orders) {
      if (entry.second.state != GOrder::kAccepted) continue;
      for (const GOrderLine& line : entry.second.lines) {
        auto it = out.find(line.name);
        if (it == out.end()) {
          out[line.name] = line;
        } else {
          it->second.amount += line.amount;
        }
      }
    }
  }
}

int GOrdersManager::GetProductNeedAmount(const str& product) {
  // Answers from the last calculation, so it is as fresh as the last Refresh, sale or
  // UpdateProductNeeds. An unknown product needs 0.
  auto it = mNeeds.find(product);
  return it == mNeeds.end() ? 0 : it->second;
}

// For changes in stock: new pieces go to the waiting lines before the needs are shown. Refresh is
// for changes in orders and sets the counter, but assigns nothing.
void GOrdersManager::UpdateProductNeeds() {
  AllocateStock();
  RecalcProductNeeds();
  if (mProductsBar) mProductsBar->SetProducts(mNeeds);
  if (mHost) mHost->RefreshSeedSacs();
}

void GOrdersManager::Refresh() {
  if (mHost) mHost->SetOrdersCounter(mTaken, CountOpenOrders(), mTotal);
  RecalcProductNeeds();
  if (mProductsBar) mProductsBar->SetProducts(mNeeds);
  if (mHost) mHost->RefreshSeedSacs();
}

// --- Queries and the queue

GOrder* GOrdersManager::FindOrderRecord(int id) {
  // An id is in one map at most, so the order of the two searches does not matter.
  auto phone = mPhoneOrders.find(id);
  if (phone != mPhoneOrders.end()) return &phone->second;
  auto drive = mDriveUpOrders.find(id);
  return drive != mDriveUpOrders.end() ? &drive->second : nullptr;
}

bool GOrdersManager::FindOrder(int orderId, GOrderInfo* out) {
  GOrder* order = FindOrderRecord(orderId);
  if (!order) return false;
  // out may be null when the caller just wants to know whether the order exists. The copy stays as
  // it is when the order changes later.
  if (out) *out = OrderInfoOf(*order);
  return true;
}

GOrderInfo OrderInfoOf(const GOrder& order) {
  GOrderInfo out;
  out.caption = order.caption;
  out.id = order.id;
  for (const GOrderLine& line : order.lines) out.products.push_back({line.name, line.amount, line.missing});
  out.timeLimit = order.maxPoise;
  out.currentTime = order.poise;
  out.state = order.state;
  out.canSell = order.canSell;
  out.full = order.isFull;
  out.money = order.money;
  out.kind = order.kind;
  out.bouquet = order.bouquet;
  out.hasClient = order.clientType != nullptr;
  if (order.clientType) {
    out.clientTypeName = order.clientType->key;
    out.clientName = order.clientType->name;
  }
  return out;
}

void GOrdersManager::SetOrdersBlocked(bool flag) {
  // Orders already calling or accepted carry on; those still waiting stop their delay and no
  // longer count as open, which is why the counter is refreshed.
  mBlocked = flag;
  Refresh();
}

int GOrdersManager::CountOpenOrders() const {
  int open = 0;
  for (const auto* orders : {&mPhoneOrders, &mDriveUpOrders}) {
    for (const auto& entry : *orders) {
      int state = entry.second.state;
      if (state == GOrder::kCalling || state == GOrder::kAccepted || (state == GOrder::kWaiting && !mBlocked)) ++open;
    }
  }
  return open;
}

// Back means toward the lower positions, and those are served first by AllocateStock.
void GOrdersManager::MoveOrderBack(int id) { MoveOrder(id, true); }
void GOrdersManager::MoveOrderForward(int id) { MoveOrder(id, false); }

void GOrdersManager::MoveOrder(int id, bool back) {
  GOrder* order = FindOrderRecord(id);
  if (!order) return;
  auto self = mQueue.find(order->queuePosition);
  // Only an order that has been accepted stands in the queue; any other id changes nothing.
  if (self == mQueue.end() || self->second != order) return;
  // Lost orders leave gaps in the positions: the walk goes over the entries that exist.
  auto it = self;
  GOrder* other = nullptr;
  if (back) {
    while (it != mQueue.begin()) {
      --it;
      if (it->second && it->second->state == GOrder::kAccepted) {
        other = it->second;
        break;
      }
    }
  } else {
    for (++it; it != mQueue.end(); ++it) {
      if (it->second && it->second->state == GOrder::kAccepted) {
        other = it->second;
        break;
      }
    }
  }
  if (!other) return;
  // The two orders trade positions, then both entries are written again, so the set of positions
  // stays the same. With accepted orders at 2, 5 and 7, moving the last one back puts it at 5 and
  // the other at 7. Pieces already assigned stay with their orders; the new sequence counts from
  // the next AllocateStock.
  std::swap(order->queuePosition, other->queuePosition);
  mQueue[order->queuePosition] = order;
  mQueue[other->queuePosition] = other;
}

// The view belongs to a game object that may be deleted at some point. Looking the object up by id
// on each call drops the view before its pointer is used, so the code goes through here and not
// straight to mPhone. An object id of 0 skips the check.
GOrdersPhoneView* GOrdersManager::GetPhone() {
  if (mPhoneObject != 0 && !GGameObject::FindById(mPhoneObject)) RegisterPhone(nullptr);
  return mPhone;
}

GOrdersTableView* GOrdersManager::GetTable() {
  if (mTableObject != 0 && !GGameObject::FindById(mTableObject)) RegisterTable(nullptr);
  return mTable;
}

GGameObject* GOrdersManager::GetPhoneObject() { return GetPhone() ? GGameObject::FindById(mPhoneObject) : nullptr; }

void GOrdersManager::PlacePhoneOnTable() {
  // The level's views are registered first, since the table may not be known to the manager before
  // that.
  if (mHost) mHost->RegisterLevelViews(*this);
  if (GetTable()) GetTable()->PlacePhone();
}

void GOrdersManager::SetTableViewVisible(bool visible) {
  if (GetTable()) GetTable()->SetViewVisible(visible);
}

void GOrdersManager::ReleaseViews() {
  // Empties the bars but leaves the orders and the registered views as they are.
  if (mOrdersBar) mOrdersBar->RemoveAllItems();
  if (mProductsBar) mProductsBar->RemoveAllItems();
}
