#pragma once
// GOrdersManager: the orders of one level. Phone orders ring on the phone, drive-up orders
// seat a customer at the orders table; the player accepts them, patience falls while they
// are open, products from the stock are assigned in queue order, and a sale pays with a tip.
// Missed and lost orders come back after a new delay.
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/base/str.h"
#include "core/script/luabind.h"
#include "src/game/levelparts.h"

struct lua_State;
class GOrdersManager;

struct GClientType {
  str key;
  str name;
  int poise = 0;
  int poiseLossDrive = 0;
  int poiseLossPhone = 0;
  int fee = 0;
  int sellOffPercent = 0;
  int discount = 0;
  int present = 0;
  int phoneCall = 0;
  int water = 0;
  int acceptOrder = 0;
  int sellOff = 0;
  int gender = 0;  // 1 male, 2 female
};

struct GOrderLine {
  str name;
  int amount = 0;
  int missing = 0;
  int leftover = 0;  // delivered but left out of the bouquet
};

struct GOrder {
  enum Kind { kDriveUp = 1, kPhone = 2 };
  enum State { kWaiting = 0, kCalling = 1, kAccepted = 2, kSelling = 4, kSold = 5, kEnded = 6 };
  str caption;
  int kind = 0;
  float delay = 0;
  float ringTimer = 0;
  float ringStep = 0;
  float maxPoise = 0;
  float poiseStep = 0;
  float poise = 0;
  std::vector<GOrderLine> lines;
  int state = kWaiting;
  int queuePosition = 0;
  int id = 0;
  const GClientType* clientType = nullptr;
  int canSell = 0;
  bool isFull = false;
  int money = 0;
  int bonus = 0;
  bool pacifierPending = false;
  float coolDown = 0;
  float callbackInterval = 0;
  bool soldOff = false;
  int sellOffValue = 0;
  int appearCounter = 0;
  bool bouquet = false;  // served through the bouquet screen
};

// The phone as the orders see it.
class GOrdersPhoneView {
 public:
  virtual ~GOrdersPhoneView() = default;
  virtual bool IsBusy() = 0;
  virtual void StartRinging(GOrder& order) = 0;
  virtual void ShowRingStars(float ringTimer, float ringStep) = 0;
  virtual void MissCall(GOrder& order) = 0;
  virtual void OnOrderFinished(int orderId) = 0;
  // A calming call for the order (queued while a call is under way).
  virtual void QueueCalmingCall(int) {}
};

// The orders table as the orders see it.
class GOrdersTableView {
 public:
  virtual ~GOrdersTableView() = default;
  // False when no seat is free.
  virtual bool SeatCustomer(GOrder& order) = 0;
  virtual void RefreshCustomer(GOrder& order) = 0;
  virtual void UpdateCustomer(GOrder& order) = 0;
  virtual void OnCustomerLost(GOrder& order) = 0;
  virtual void OnCustomerServed(GOrder& order) = 0;
  virtual void PlacePhone() {}
  virtual void SetViewVisible(bool) {}
  // The drive-up client of the order is served its pacifier; false without such a client.
  virtual bool ServePacifier(int) { return false; }
};

// The HUD orders bar.
class GOrdersBarView {
 public:
  virtual ~GOrdersBarView() = default;
  virtual void AddOrder(GOrder& order) = 0;
  virtual void UpdateOrderItem(GOrder& order) = 0;
  virtual void RemoveOrderItem(GOrder& order) = 0;
  virtual void ShowOrderLost(GOrder& order) = 0;
  virtual void ShowPoiseDrop(GOrder& order) = 0;
  virtual void StartPacifierAt(GOrder& order) = 0;
  virtual void RemoveAllItems() = 0;
};

// The HUD products bar.
class GProductsBarView {
 public:
  virtual ~GProductsBarView() = default;
  virtual void SetProducts(const std::map<str, int>& needs) = 0;
  virtual void RemoveAllItems() = 0;
  virtual void SetProductGlow(const str&, bool) {}
};

// The stock and the statistics the orders use.
class GOrdersStock {
 public:
  virtual ~GOrdersStock() = default;
  // Takes up to count from the free stock; the number taken.
  virtual int TakeMirrorProduct(const str& name, int count) = 0;
  // Products assigned to an order go back to the free stock.
  virtual void ReturnProduct(const str& name, int count) = 0;
  // The products leave the stock; what they earned.
  virtual int RemoveProduct(const str& name, int count, bool pay) = 0;
  virtual int GetStockCount(const str& name) = 0;
  virtual int GetInProduction(const str& name) = 0;
  virtual void CountOrderResult(int kind, bool complete, int bonus) = 0;
  virtual void CountOrderNotFulfilled(int kind) = 0;
  virtual void CountPhoneCall() = 0;
  // A call rang out unanswered (it also counts as not fulfilled when it ends).
  virtual void CountMissedCall() {}
};

// The level and the hub as the orders see them.
class GOrdersHost {
 public:
  virtual ~GOrdersHost() = default;
  virtual int GetProductScore(const str& name) = 0;
  virtual void ChangeMusicTempo(int delta) = 0;
  virtual void RefreshSeedSacs() = 0;
  virtual void NotifyStoreHouse() = 0;
  virtual void SetOrdersCounter(int taken, int open, int total) = 0;
  virtual void OnOrderAccepted(int kind) = 0;
  virtual void OnOrderSold(int kind) = 0;
  virtual void PlaySoundEvent(const str& name) = 0;
  // The level's phone and orders table, made while the level loaded, join the manager.
  virtual void RegisterLevelViews(GOrdersManager&) {}
};

// What a sale of the order pays for products that earned `earned`: that, plus the tip on a
// complete sale (the client type's fee in percent, scaled by the patience left), less the
// sell-off value when the order was sold off. The tip alone when asked for.
int OrderPayment(const GOrder& order, long long earned, bool complete, int* tip = nullptr);

// The pacifier kinds: a pacifier button's "pacifier" number and the kind ChangePoise applies.
enum GPacifierKind : int {
  kPacifierPhoneCall = 1,
  kPacifierWater = 2,
  kPacifierDiscount = 3,
  kPacifierPresent = 4,
  kPacifierAcceptOrder = 5,
  kPacifierSellOff = 6,  // every accepted order at once
};

class GOrdersManager : public GOrdersManagerBase {
 public:
  // Binds the orders' script functions in the state (when given); the destructor clears them.
  GOrdersManager(GOrdersHost* host, lua_State* mainState);
  ~GOrdersManager() override;
  GOrdersManager(const GOrdersManager&) = delete;
  GOrdersManager& operator=(const GOrdersManager&) = delete;

  // The manager keeps the host it was made with.
  void AdoptHost(std::unique_ptr<GOrdersHost> host) {
    mOwnedHost = std::move(host);
    mHost = mOwnedHost.get();
  }

  // Reads the client types and both order lists (either may be null), then refreshes.
  void LoadTables(GOrdersStock* stock, TLuaTable* clientTypes, TLuaTable* phone, TLuaTable* driveUp);
  void LoadClientTypes(TLuaTable* table);
  void LoadOrderSources(TLuaTable* phone, TLuaTable* driveUp);
  void AddOrder(GOrder order);

  // Views register themselves; the unregister forgets only the view that is registered. A
  // view that is a field object is held with the object's id and forgotten once it is gone.
  void RegisterPhone(GOrdersPhoneView* phone, GObjectId object = 0) {
    mPhone = phone;
    mPhoneObject = phone ? object : 0;
  }
  void UnregisterPhone(GOrdersPhoneView* phone) { if (mPhone == phone) RegisterPhone(nullptr); }
  void RegisterTable(GOrdersTableView* table, GObjectId object = 0) {
    mTable = table;
    mTableObject = table ? object : 0;
  }
  void UnregisterTable(GOrdersTableView* table) { if (mTable == table) RegisterTable(nullptr); }
  GOrdersPhoneView* GetPhone();
  GOrdersTableView* GetTable();
  // The registered phone's field object (null when the phone is no field object or gone).
  GGameObject* GetPhoneObject();
  void RegisterOrdersBar(GOrdersBarView* bar) { mOrdersBar = bar; }
  void UnregisterOrdersBar(GOrdersBarView* bar) { if (mOrdersBar == bar) mOrdersBar = nullptr; }
  void RegisterProductsBar(GProductsBarView* bar) { mProductsBar = bar; }
  void UnregisterProductsBar(GProductsBarView* bar) { if (mProductsBar == bar) mProductsBar = nullptr; }
  GOrdersPhoneView* GetPhone() const { return mPhone; }
  GOrdersTableView* GetTable() const { return mTable; }

  void AcceptOrder(int id);
  void RequestSale(int id);
  void ChangePoise(int id, int kind);
  GOrder* FindOrderRecord(int id);
  void CollectNeededProducts(std::map<str, GOrderLine>& out);
  void Refresh();
  void SetPoiseFrozen(bool frozen) { mFrozen = frozen; }
  void SetMaxOrders(int n) { mMaxOrders = n; }
  int CountOpenOrders() const;
  void MoveOrderBack(int id);
  void MoveOrderForward(int id);
  int GetAveragePoise() const { return mSales > 0 ? mPoiseSum / mSales : 0; }

  int GetActive() const { return mActive; }
  int GetTaken() const { return mTaken; }
  int GetTotal() const { return mTotal; }
  bool IsBlocked() const { return mBlocked; }
  const std::map<int, GOrder>& PhoneOrders() const { return mPhoneOrders; }
  const std::map<int, GOrder>& DriveUpOrders() const { return mDriveUpOrders; }
  const std::map<int, GOrder*>& Queue() const { return mQueue; }
  const std::map<str, GClientType>& ClientTypes() const { return mClientTypes; }
  const std::map<str, int>& Needs() const { return mNeeds; }

  // GOrdersManagerBase.
  void Update(int elapsedMs) override;
  bool FindOrder(int orderId, GOrderInfo* out) override;
  int GetProductNeedAmount(const str& product) override;
  void UpdateProductNeeds() override;
  void PlacePhoneOnTable() override;
  void ReleaseViews() override;
  void Load(GLevelStats* stats, TLuaTable* clientTypes, TLuaTable* phone, TLuaTable* driveUp) override;
  void SetOrdersBlocked(bool flag) override;
  void SetTableViewVisible(bool visible) override;
  int GetAverage() const override { return GetAveragePoise(); }
  void SetProductGlow(const str& product, bool on) override {
    if (mProductsBar) mProductsBar->SetProductGlow(product, on);
  }

 private:
  void UpdatePhoneOrder(GOrder& order, float dt);
  void UpdateDriveUpOrder(GOrder& order, float dt);
  // Cool-down and patience of an open order; true when patience ran out.
  bool UpdatePatience(GOrder& order, float dt, int lossPerSecond);
  void EndOrder(GOrder& order);
  void RescheduleOrder(GOrder& order);
  void SellOrder(GOrder& order);
  void AllocateStock();
  void ReleaseOrderProducts(GOrder& order);
  void RecalcProductNeeds();
  void MoveOrder(int id, bool back);
  void ClampPoise(GOrder& order);
  void DecActive() { if (mActive > 0) --mActive; }
  void DecTaken() { if (mTaken > 0) --mTaken; }

  std::unique_ptr<GOrdersHost> mOwnedHost;
  GOrdersHost* mHost = nullptr;
  std::unique_ptr<GOrdersStock> mOwnedStock;
  GOrdersStock* mStock = nullptr;
  GOrdersTableView* mTable = nullptr;
  GObjectId mTableObject = 0;
  GOrdersBarView* mOrdersBar = nullptr;
  GOrdersPhoneView* mPhone = nullptr;
  GObjectId mPhoneObject = 0;
  GProductsBarView* mProductsBar = nullptr;
  int mActive = 0;
  int mMaxOrders = 4;
  std::map<int, GOrder> mPhoneOrders;
  std::map<int, GOrder> mDriveUpOrders;
  std::map<int, GOrder*> mQueue;
  std::map<str, GClientType> mClientTypes;
  std::map<str, int> mNeeds;
  int mLastId = 0;
  int mLastPosition = 0;
  bool mBlocked = false;
  bool mFrozen = false;
  int mSales = 0;
  int mPoiseSum = 0;
  int mTaken = 0;
  int mTotal = 0;
  TLuaBindings mBindings;
};

// The order as the hub reads it.
GOrderInfo OrderInfoOf(const GOrder& order);

// The stock of the level's statistics.
std::unique_ptr<GOrdersStock> MakeLevelOrdersStock(GLevelStats* stats);
// The orders manager of a level (installed as the level's orders maker).
std::unique_ptr<GOrdersManagerBase> MakeLevelOrdersManager(GLevel* level);
