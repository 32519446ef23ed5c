#pragma once
// GSourceUnitArray: the base of the level's rechargeable sources. A source holds units of its
// main product up to a capacity; the walking character takes them away as product items.
// Run empty it needs a charge (a make action) and queues itself in the HUD's resource
// accelerator; its script reports the charge. A row of holder slots tracks the objects that
// carry one of its items. Every change of its units is mirrored into the product stock.
// GHeapGround (the ground heap) and GRefrigerator may hold more than their capacity.
#include <vector>

#include "src/level/levelhelpers.h"
#include "src/objects/simpleobject.h"

class GAcceleratorQueue;

class GSourceUnitArray : public GHeapActionObject, public GQueueAcceleratedObject {
 public:
  // Charge states.
  enum { kNoCapacity = 0, kWorking = 1, kNeedsCharge = 2 };

  struct HolderSlot {
    GObjectId holder = 0;
    bool occupied = false;
  };

  GSourceUnitArray() = default;
  ~GSourceUnitArray() override;
  static GGameObject* Create() { return new GSourceUnitArray(); }

  int GetTypeId() const override { return GTypeId::GSourceUnitArray; }
  bool IsKindOf(int id) const override { return id == GTypeId::GSourceUnitArray || GHeapActionObject::IsKindOf(id); }
  str GetClassName() const override { return "GSourceUnitArray"; }
  GGameObject* Clone() const override;
  bool Load(const str& typeName, TLuaTable* table) override;
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) override;
  bool IsEnabled() const override;
  void Activate() override;
  void OnSceneEnd(const str& sceneName) override;
  TVec2 GetApproachPoint(TVec2& out, GGameObject* requester) override;
  void OnProductConsumed(const str&, int count) override { AddUnits(count); }
  void OnProductStored(const str& product) override;
  void AttachHolder(GFieldObject* holder, bool attach) override;
  void DetachHolder(GFieldObject* holder) override;
  bool IsNotLocked(int kind) override;
  bool SaveState(str& text) override;
  void OnSell() override;
  void OnRemoveFromLevel() override;
  void SetAcceleratorQueue(TWindow* queue) override { SetQueue(queue); }
  int GetUnitAmount() const override { return mUnits; }

  // Takes up to n units; the answer is how many.
  virtual int TakeUnits(int n);
  virtual int GetUnitCount() { return mUnits; }
  virtual void OnHolderChanged(GFieldObject*, bool) {}
  virtual void ShowHolderSlot(int index, bool free);
  void AddUnits(int n) override;
  virtual void SetChargeState(int state);
  virtual void OnUnitsEmptied(const str&) {}
  // 0 full, 1 the units, 2 needs a charge, 3 charging.
  virtual void ShowChargeView(int view);
  virtual void OnUnitsAdded();
  // One slot, or every slot for a negative index.
  virtual void ShowHolderSlots(int index);
  virtual void OnCharge(int n);
  virtual void OnChargeSceneBegun() {}

  int GetCapacity() const { return mCapacity; }
  int GetChargeState() const { return mChargeState; }
  int GetWarningLevel() const { return mWarningLevel; }
  int GetSkill() const { return mSkill; }
  int GetPortion() const { return mPortion; }
  int GetSavedKind() const { return mSavedKind; }
  int GetChargeTime() const { return mChargeTime; }
  const std::vector<HolderSlot>& GetSlots() const { return mSlots; }
  bool IsStayingOffQueue() const { return mStayOffQueue != 0; }

 protected:
  // The stock change of units taken or given: the main expected product's entry.
  virtual void ChangeUnitStock(int delta, bool onlyExisting) { levelobj::AddStock(mMainExpected, delta, onlyExisting); }
  void CopySource(const GSourceUnitArray& prototype);
  void BindScriptFunctions() override;
  // The first held product's name (empty without one).
  str HeldProductName() const;
  GAcceleratorQueue* Queue() const;
  // The empty source asks the accelerator to be charged (unless it stays off the queue).
  void QueueForCharge();
  void ForgetQueue();
  void ShowUnitCounter();
  void AddFreeSlots(int n);
  void FreeSlotOf(GFieldObject* holder);

  // The views and refill of the sources that may hold more than their capacity.
  void ShowFillLevelView(int view);
  int RefillBeyondCapacity(int n);
  void PauseAsMoved();
  void ResumeFromMoved();
  void OfferQuickBuy();

  void ScriptCharge(int n) { OnCharge(n); }
  void ScriptBeginChargeScene() { OnChargeSceneBegun(); }

  int mSlotCount = 0;
  int mCapacity = 0;
  int mChargeTime = 0;
  int mUnits = 0;
  int mWarningLevel = 0;
  int mSavedKind = 0;
  int mChargeState = kWorking;
  int mPortion = 0;
  int mSkill = 0;
  std::vector<HolderSlot> mSlots;
  uint8_t mStayOffQueue = 0;
  uint8_t mActivated = 0;
};

// The sources that may hold more than their capacity and are refilled by the level and the
// upgrades; a click plans nothing on them.
class GOverfillSource : public GSourceUnitArray {
 public:
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) override;
  bool IsNotLocked(int) override { return false; }
  int ChargeUnits(int n) override;
  void OnAcceleratorClick(int) override { OnClick(); }
  void AddUnits(int n) override;
  void OnUnitsEmptied(const str& product) override;
  void ShowChargeView(int view) override;

 protected:
  // Units beyond the capacity from the saved table.
  void TakeSavedOverfill(TLuaTable* saved);
};

class GHeapGround : public GOverfillSource {
 public:
  static GGameObject* Create() { return new GHeapGround(); }
  int GetTypeId() const override { return GTypeId::GHeapGround; }
  bool IsKindOf(int id) const override { return id == GTypeId::GHeapGround || GSourceUnitArray::IsKindOf(id); }
  str GetClassName() const override { return "GHeapGround"; }
  GGameObject* Clone() const override;
  void GetGroup(str& out) const override { out = "ground"; }
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) override;
  void OnClick() override;
  void OnActivityPaused() override;
  void OnActivityResumed() override;
  void OnHolderChanged(GFieldObject* holder, bool attached) override;

  bool HasWheelBarrow() const { return mWheelBarrow != 0; }

 protected:
  void BindScriptFunctions() override;

 private:
  void ScriptSetWheelBarrow(int n);

  uint8_t mWheelBarrow = 0;
};

class GRefrigerator : public GOverfillSource {
 public:
  static GGameObject* Create() { return new GRefrigerator(); }
  int GetTypeId() const override { return GTypeId::GRefrigerator; }
  bool IsKindOf(int id) const override { return id == GTypeId::GRefrigerator || GSourceUnitArray::IsKindOf(id); }
  str GetClassName() const override { return "GRefrigerator"; }
  GGameObject* Clone() const override;
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) override;
  void OnClick() override;
  void OnProductStored(const str& product) override;
};
