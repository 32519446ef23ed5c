#pragma once
// The heap of empty pots and the three machines that turn one product into another (the
// churn, the packing machine, the dryer). A machine waits for its input (a receive action),
// its script reports finished products through a script function, and after the scene it
// offers them as "product" (a take action).
#include "src/objects/simpleobject.h"

class GHeapPot : public GHeapActionObject {
 public:
  static GGameObject* Create() { return new GHeapPot(); }
  int GetTypeId() const override { return GTypeId::GHeapPot; }
  bool IsKindOf(int id) const override { return id == GTypeId::GHeapPot || GHeapActionObject::IsKindOf(id); }
  str GetClassName() const override { return "GHeapPot"; }
  GGameObject* Clone() const override;
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) override;
  void OnClick() override;
  bool IsPlaceable() const override { return false; }
};

// What the three machines share: the ready count their script sets and the work time.
class GProductMachine : public GHeapActionObject {
 public:
  int GetReadyCount() const { return mReadyCount; }
  int GetWorkTime() const { return mWorkTime; }
  bool NeedsSupply() override { return mReadyCount <= 0; }
  // What the script function sets; the offered action follows at the next scene end.
  void SetReadyCount(int n) { mReadyCount = n; }
  // The finished products are held as "product" items to be taken, one per ready unit.
  bool CanReceiveProduct(const str& product, int n) override;

 protected:
  // Reads "time_work"; the machine always leaves with a receive action.
  bool LoadMachine(const str& typeName, TLuaTable* table);
  void CopyMachine(const GProductMachine& prototype);
  // Busy, disabled or locked: no click is accepted.
  bool IsIdleAndFree(int kind);
  // Offers the take action for the ready products, holding them to be taken.
  void OfferReadyProducts();

  int mReadyCount = 0;
  int mWorkTime = 0;
};

class GChurn : public GProductMachine {
 public:
  static GGameObject* Create() { return new GChurn(); }
  int GetTypeId() const override { return GTypeId::GChurn; }
  bool IsKindOf(int id) const override { return id == GTypeId::GChurn || GHeapActionObject::IsKindOf(id); }
  str GetClassName() const override { return "GChurn"; }
  GGameObject* Clone() const override;
  bool Load(const str& typeName, TLuaTable* table) override;
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) override;
  void Activate() override;
  void OnSceneEnd(const str& sceneName) override;
  bool IsNotLocked(int kind) override;
  bool OnActionPlanned() override;
  bool OnDirectClick() override { return false; }
  bool FillProductItem(GPlanItem& request, GPlanItem& out) override;
  int GetActionAmount(const str& product, int kind) override;
  void GetCommandSuffix(str& text) override { text += "_churn"; }
  void CancelPlan() override;
  // Lit when the storehouse's milk count covers one portion.
  void SetMilkAvailable(int milkCount) override;

  int GetMilkPortion() const { return mMilkPortion; }
  bool HasMilkFlag() const { return mMilkFlag != 0; }

 protected:
  void BindScriptFunctions() override;

 private:
  void RefreshView();

  int mMilkFlag = 0;
  int mMilkPortion = 1;
};

class GPackMachine : public GProductMachine {
 public:
  static GGameObject* Create() { return new GPackMachine(); }
  int GetTypeId() const override { return GTypeId::GPackMachine; }
  bool IsKindOf(int id) const override { return id == GTypeId::GPackMachine || GHeapActionObject::IsKindOf(id); }
  str GetClassName() const override { return "GPackMachine"; }
  GGameObject* Clone() const override;
  bool Load(const str& typeName, TLuaTable* table) override { return LoadMachine(typeName, table); }
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) override;
  void Activate() override;
  void OnSceneEnd(const str& sceneName) override;
  bool IsNotLocked(int kind) override;
  bool OnActionPlanned() override;
  bool FillProductItem(GPlanItem& request, GPlanItem& out) override;
  void GetCommandSuffix(str& text) override { text += "_packmachine"; }
  void CancelPlan() override;

 protected:
  void BindScriptFunctions() override;
};

class GDryer : public GProductMachine {
 public:
  static GGameObject* Create() { return new GDryer(); }
  int GetTypeId() const override { return GTypeId::GDryer; }
  bool IsKindOf(int id) const override { return id == GTypeId::GDryer || GHeapActionObject::IsKindOf(id); }
  str GetClassName() const override { return "GDryer"; }
  GGameObject* Clone() const override;
  bool Load(const str& typeName, TLuaTable* table) override { return LoadMachine(typeName, table); }
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) override;
  void Activate() override;
  void OnSceneEnd(const str& sceneName) override;
  bool IsNotLocked(int kind) override;
  bool OnActionPlanned() override;
  bool FillProductItem(GPlanItem& request, GPlanItem& out) override;
  void GetCommandSuffix(str& text) override { text += "_dryer"; }
  void CancelPlan() override;

  const str& GetInputProduct() const { return mInputProduct; }

 protected:
  void BindScriptFunctions() override;

 private:
  // The first fresh plant of the storehouse's mirror stock with at least min units.
  bool FindInput(int min);

  str mInputProduct;
};

// The machines, the storehouse, the sources, the cow and the season objects with the game
// factory.
void RegisterMachineClasses();
