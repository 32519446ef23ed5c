#pragma once
// GStoreHouse: the level's store of finished products. It counts the units stored in total
// and per product up to its capacity, shows its filling (a row of pots, a drapery when full,
// milk cans for the mirrored milk), tells the churns how much milk it holds and opens the
// storehouse dialog when clicked. In the product stock its main product is its free room.
#include <map>
#include <vector>

#include "src/objects/simpleobject.h"

class GStoreHouse : public GHeapActionObject {
 public:
  static constexpr int kPotVisuals = 16;

  static GGameObject* Create() { return new GStoreHouse(); }
  int GetTypeId() const override { return GTypeId::GStoreHouse; }
  bool IsKindOf(int id) const override { return id == GTypeId::GStoreHouse || GHeapActionObject::IsKindOf(id); }
  str GetClassName() const override { return "GStoreHouse"; }
  GGameObject* Clone() const override;
  bool Load(const str& typeName, TLuaTable* table) override;
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) override;
  bool IsEnabled() const override { return !mDisabled && mUnits < mCapacity; }
  bool OnMouseEnter() override;
  void OnClick() override;
  void Activate() override;
  void OnProductReceived(GFieldObject* giver, const str& product) override;
  bool IsNotLocked(int) override { return false; }
  std::vector<str> DebugDump() override;
  bool SaveState(str& text) override;
  void OnSell() override;

  // What the level statistics report: a product stored (n > 0) or removed, and the milk
  // cans shown again.
  void OnStockChanged(const str& product, int delta) override;
  void RefreshStock(const str&) override { RefreshMilkCans(); }

  // Units and the product's own entry follow n, neither below 0. Returns n.
  int AddProducts(const str& product, int n);
  void OnStockChanged(const str& product);
  void RefreshMilkCans();

  int GetUnits() const { return mUnits; }
  // Units that still fit (0 when full).
  int GetFreeRoom() const { return mUnits < mCapacity ? mCapacity - mUnits : 0; }
  int GetCapacity() const { return mCapacity; }
  int GetSkill() const { return mSkill; }
  int GetMilkCans() const { return mMilkCans; }
  bool IsFullShown() const { return mFull != 0; }
  const std::map<str, int>& GetProducts() const { return mProducts; }
  const std::vector<GVObject*>& GetPotVisuals() const { return mPots; }

 private:
  void RefreshPots();
  void CheckFull();
  void ShowFull();
  void ShowMilkCans(int count);
  int FreeRoom() const { return mCapacity - mUnits; }

  std::map<str, int> mProducts;
  int mCapacity = 0;
  int mUnits = 0;
  int mMilkCans = 0;
  int mSkill = 0;
  std::vector<GVObject*> mPots;
  uint8_t mFull = 0;
  uint8_t mActivated = 0;
  uint8_t mBlockPopup = 0;
};
