#pragma once
// Three sources with behaviour of their own: the compost (a one-time growth boost when it is
// charged, charged by a click when empty), the water pump (a click may start its charge
// early; it scrolls the view to itself when it runs dry and shows a timer) and the pot-ground
// machine (stocks a product of its own, supplies the packing machine, deletes empty pots).
#include "src/level/sourceunits.h"

class GCompost : public GSourceUnitArray {
 public:
  static GGameObject* Create() { return new GCompost(); }
  int GetTypeId() const override { return GTypeId::GCompost; }
  bool IsKindOf(int id) const override { return id == GTypeId::GCompost || GSourceUnitArray::IsKindOf(id); }
  str GetClassName() const override { return "GCompost"; }
  GGameObject* Clone() const override;
  bool Load(const str& typeName, TLuaTable* table) override;
  bool IsEnabled() const override { return !mDisabled; }
  void OnClick() override;
  void Activate() override;
  void OnProductReceived(GFieldObject*, const str& product) override { OnProductStored(product); }
  bool IsNotLocked(int kind) override;
  bool OnActionPlanned() override;
  // The state of that name with the skill appended.
  int SetAnimState(const str& name) override;
  void OnAcceleratorClick(int) override { OnClick(); }
  void ShowChargeView(int view) override;
  void OnUnitsAdded() override;

  float GetBoosterFactor() const { return mBooster; }
  int GetGroundCount() const { return mGroundCount; }

 private:
  float mBooster = 0;
  int mGroundCount = 0;
};

class GWaterPump : public GSourceUnitArray {
 public:
  static GGameObject* Create() { return new GWaterPump(); }
  int GetTypeId() const override { return GTypeId::GWaterPump; }
  bool IsKindOf(int id) const override { return id == GTypeId::GWaterPump || GSourceUnitArray::IsKindOf(id); }
  str GetClassName() const override { return "GWaterPump"; }
  GGameObject* Clone() const override;
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) override;
  void OnClick() override;
  bool IsNotLocked(int kind) override;
  bool OnActionPlanned() override;
  bool OnDirectClick() override;
  void OnActivityPaused() override;
  void OnActivityResumed() override;
  void OnAcceleratorClick(int) override;
  void OnHolderChanged(GFieldObject*, bool) override;
  void OnUnitsEmptied(const str&) override;
  void ShowChargeView(int view) override;
  void OnUnitsAdded() override;
  void OnCharge(int n) override;
  void OnChargeSceneBegun() override;
  void OnSceneEnd(const str& scene) override;

  bool IsEarlyCharge() const { return mEarlyCharge != 0; }
  bool IsChargeSceneRunning() const { return mChargeScene != 0; }
  int GetLastView() const { return mLastView; }

 private:
  uint8_t mEarlyCharge = 0;
  uint8_t mChargeScene = 0;
  int mLastView = 0;
};

class GPotGroundMachine : public GSourceUnitArray {
 public:
  static GGameObject* Create() { return new GPotGroundMachine(); }
  int GetTypeId() const override { return GTypeId::GPotGroundMachine; }
  bool IsKindOf(int id) const override { return id == GTypeId::GPotGroundMachine || GSourceUnitArray::IsKindOf(id); }
  str GetClassName() const override { return "GPotGroundMachine"; }
  GGameObject* Clone() const override;
  void GetGroup(str& out) const override { out = "ground"; }
  bool Load(const str& typeName, TLuaTable* table) override;
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) override;
  bool IsEnabled() const override { return !mDisabled; }
  void OnClick() override;
  bool IsNotLocked(int) override { return false; }
  void GetCommandSuffix(str& text) override;
  void OnSell() override;
  int ChargeUnits(int n) override { return RefillBeyondCapacity(n); }
  void OnActivityPaused() override { PauseAsMoved(); }
  void OnActivityResumed() override { ResumeFromMoved(); }
  // The footprint's mask with the last three cells of its first row free.
  void BuildMask() override;
  void OnAcceleratorClick(int) override { OnClick(); }
  void ShowHolderSlot(int, bool) override {}
  void AddUnits(int n) override;
  void ShowChargeView(int view) override { ShowFillLevelView(view); }

  const str& GetMainSource() const { return mMainSource; }

 protected:
  void BindScriptFunctions() override;

 private:
  void AddSourceStock(int delta, bool onlyExisting);
  void ChangeUnitStock(int delta, bool onlyExisting) override { AddSourceStock(delta, onlyExisting); }
  void DeleteEmptyPots();

  str mMainSource;
};
