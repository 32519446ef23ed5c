#pragma once
// The orders on the field: GOrderClient, the drive-up customer sitting at the orders table
// with its patience stars; GOrdersPhone, the telephone that rings for phone orders and is
// the tool of the call-back pacifier; GOrdersTable, the table whose approach points are the
// customers' seats and which carries the phone. The objects belong to the level; the orders
// they show belong to the level's orders manager and are looked up by id.
#include <deque>
#include <map>
#include <vector>

#include "src/level/ordersmanager.h"
#include "src/objects/simpleobject.h"

class GLevel;
class GOrderQueueBase;

// The orders manager of the current level, or null.
GOrdersManager* CurrentOrdersManager();
// The last phone and orders table among the level's objects join the manager.
void RegisterOrderViewsOfLevel(GLevel* level, GOrdersManager& manager);
// "GOrderClient", "GOrdersPhone", "GOrdersTable".
void RegisterOrderClasses();

// The star count of a timer shown in tenths: the remainder must exceed half a step to round
// up; clamped to [0, 10] (a step of 0 gives 0).
int OrderStarCount(float value, float step);

class GOrderClient : public GAcceleratedObject {
 public:
  GOrderClient() = default;
  static GGameObject* Create();

  int GetTypeId() const override { return GTypeId::GOrderClient; }
  bool IsKindOf(int id) const override { return id == GTypeId::GOrderClient || GAcceleratedObject::IsKindOf(id); }
  str GetClassName() const override { return "GOrderClient"; }
  GGameObject* Clone() const override;
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) override;
  void OnClick() override;
  const std::vector<TVec2>* GetRoute() const override { return &mRoute; }
  bool HasLogGrid() const override { return false; }
  bool IsNotLocked(int kind) override;
  bool NeedsSupply() override;
  std::vector<str> DebugDump() override;
  // Customers are not saved.
  bool SaveState(str&) override { return true; }

  void SetOrder(int orderId) { mOrderId = orderId; }
  int GetOrderId() const { return mOrderId; }
  // The order, looked up in the level's orders manager (null when there is none).
  GOrder* GetOrder() const;
  void ShowPoiseStars(float poise, float step, bool force);
  void StartAttention();
  // The water pacifier: the walking character is sent with a drink; false when no plan was made.
  bool RequestWater();
  // The drink arrived.
  bool OnWaterDelivered();
  int GetStars() const { return mStars; }

 private:
  str ClientKey() const;

  int mOrderId = 0;
  std::vector<TVec2> mRoute;
  int mStars = -1;
};

class GOrdersPhone : public GAcceleratedObject, public GQueueAcceleratedObject, public GOrdersPhoneView {
 public:
  GOrdersPhone() = default;
  ~GOrdersPhone() override;
  static GGameObject* Create();

  bool Tick() override;
  int GetTypeId() const override { return GTypeId::GOrdersPhone; }
  bool IsKindOf(int id) const override { return id == GTypeId::GOrdersPhone || GAcceleratedObject::IsKindOf(id); }
  str GetClassName() const override { return "GOrdersPhone"; }
  GGameObject* Clone() const override;
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) override;
  void OnClick() override;
  bool IsNotLocked(int kind) override;
  std::vector<str> DebugDump() override;
  bool SaveState(str& text) override;
  bool IsPlaceable() const override { return false; }
  void OnRemoveFromLevel() override;
  void OnActivityPaused() override;
  void OnActivityResumed() override;
  void SetAcceleratorQueue(TWindow* queue) override { SetQueue(queue); }

  // GOrdersPhoneView.
  bool IsBusy() override { return !IsEnabled() || mBusy; }
  void StartRinging(GOrder& order) override;
  void ShowRingStars(float ringTimer, float ringStep) override;
  void MissCall(GOrder& order) override;
  void OnOrderFinished(int orderId) override;
  void QueueCalmingCall(int orderId) override { CallClient(orderId); }

  void StopRinging();
  // The call-back pacifier; queued while the phone is busy.
  void CallClient(int orderId);
  // The call-back ended.
  void OnCallDone();

  GOrder* GetCurrentOrder() const;
  int GetCurrentOrderId() const { return mCurrentOrder; }
  int GetRingStars() const { return mRingStars; }
  bool IsCalling() const { return mCalling; }
  int GetCallTarget() const { return mCallTarget; }
  const std::deque<int>& GetCallQueue() const { return mCallQueue; }

 private:
  GOrderQueueBase* OrderQueue() const;
  void ForgetQueuedCall();

  int mCurrentOrder = 0;
  int mRingStars = -1;
  bool mBusy = false;
  int mCallTarget = 0;
  bool mCalling = false;
  std::deque<int> mCallQueue;
};

struct GOrderSeat {
  float offsetX = 0;
  float offsetY = 0;
  int orderId = 0;
  bool free = true;
};

class GOrdersTable : public GSimpleObject, public GQueueAcceleratedObject, public GOrdersTableView {
 public:
  GOrdersTable() = default;
  ~GOrdersTable() override;
  static GGameObject* Create();

  int GetTypeId() const override { return GTypeId::GOrdersTable; }
  bool IsKindOf(int id) const override { return id == GTypeId::GOrdersTable || GSimpleObject::IsKindOf(id); }
  str GetClassName() const override { return "GOrdersTable"; }
  GGameObject* Clone() const override;
  bool Load(const str& typeName, TLuaTable* table) override;
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) override;
  TVec2 GetApproachPoint(TVec2& out, GGameObject* requester) override;
  void BeginMovingState(const TVec2& point) override;
  void UpdateMovingState(const TVec2& point, bool allowed) override;
  void EndMovingState(bool cancel) override;
  bool SaveState(str& text) override;
  bool IsPlaceable() const override { return true; }
  void OnRemoveFromLevel() override;
  void SetAcceleratorQueue(TWindow* queue) override { SetQueue(queue); }
  void UpgradeOrderTable(int skill, int maxClients) override { SetSkill(skill, maxClients); }

  // GOrdersTableView.
  bool SeatCustomer(GOrder& order) override;
  void RefreshCustomer(GOrder& order) override;
  void UpdateCustomer(GOrder& order) override;
  void OnCustomerLost(GOrder& order) override;
  void OnCustomerServed(GOrder& order) override;
  void PlacePhone() override;
  void SetViewVisible(bool visible) override { SetCustomersVisible(visible); }
  // The orders bar's drive-up pacifier: the order's customer asks for its drink.
  bool ServePacifier(int orderId) override {
    GOrderClient* client = FindCustomer(orderId);
    if (client) client->RequestWater();
    return client != nullptr;
  }

  void SetSkill(int skill, int maxClients);
  int CountFreeSeats() const;
  // The seat's point; (-1000, -1000) when none is free.
  TVec2 TakeSeat(int orderId);
  GOrderClient* FindCustomer(int orderId) const;
  void RemoveCustomer(int orderId);
  void ReleaseSeat(int orderId);
  void SetCustomersVisible(bool visible);

  int GetMaxClients() const { return mMaxClients; }
  int GetSkill() const { return mSkill; }
  const std::vector<GOrderSeat>& GetSeats() const { return mSeats; }
  size_t CustomerCount() const { return mCustomers.size(); }
  TVec2 GetPhoneOffset() const { return TVec2(static_cast<float>(mPhoneX), static_cast<float>(mPhoneY)); }

 private:
  GOrderClient* CreateCustomer(GOrder& order);
  GOrderQueueBase* OrderQueue() const;
  GFieldObject* Phone() const;

  int mMaxClients = 0;
  std::vector<GOrderSeat> mSeats;
  std::map<int, GObjectId> mCustomers;
  int mSkill = 0;
  int mPhoneX = 0;
  int mPhoneY = 0;
  bool mClientTypeReported = false;
};
