#pragma once
// The products bar: one item per product the accepted orders still need, laid out in rows by
// the amount needed (largest first). Each item is an accelerator: while a seed bag has made
// it glow, the item is linked to the bag and a click on it acts on the bag.
#include <map>
#include <vector>

#include "core/base/str.h"
#include "core/script/luabind.h"
#include "src/gv/gvlayer.h"
#include "src/hud/accelerators.h"
#include "src/level/ordersmanager.h"

class GProductsBarItem;
class TScript;

class GProductsBar : public GVInterfaceLayer, public GProductsBarView {
 public:
  GProductsBar();
  ~GProductsBar() override;
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GProductsBar"; }
  bool IsKindOf(TClassId id) const override;
  static GProductsBar* From(TWindow* window);

  bool OnTimer() override;
  bool OnMouseLeave() override;
  bool OnMove(TVec2 point) override;
  bool OnLeave(TVec2 point) override;

  // GProductsBarView.
  void SetProducts(const std::map<str, int>& needs) override;
  void RemoveAllItems() override;
  void SetProductGlow(const str& product, bool on) override;

  void SetItemsBlocked(bool blocked);
  void AddItem(const str& name, int count);
  void RemoveItem(const str& name);
  void OnInitComplete();
  void SetBarVisible(bool visible);

  GProductsBarItem* FindItem(const str& name) const;
  const std::map<str, GProductsBarItem*>& Items() const { return mItems; }
  const std::vector<GProductsBarItem*>& DisplayList() const { return mList; }

 private:
  GProductsBarItem* CreateItem(const str& name, int count);
  // The slot of an item of that width: the first row with room, else (0, 0).
  TPoint TakeSlot(int width);
  void DestroyItem(GProductsBarItem* item);

  TScript* mScript = nullptr;
  TLuaBindings mBindings;
  std::map<str, GProductsBarItem*> mItems;
  std::vector<GProductsBarItem*> mList;
  std::vector<int> mRows{10, 10};
  bool mRelayout = false;
};

class GProductsBarItem : public GOrdersBarAccelerator {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GProductsBarItem"; }
  bool IsKindOf(TClassId id) const override;
  static GProductsBarItem* From(TWindow* window);

  void PostCreate(TWindowStyle& style) override;
  bool OnEnter(TVec2 point) override;
  bool OnMove(TVec2 point) override;
  bool OnLeave(TVec2 point) override;

  void SetCount(int n);
  void SetGlow(bool on);
  void StartSlide(int x, int y, int steps);
  void SlideStep();
  // The level's first seed bag of the product drops its link to this item.
  void UnlinkSeedSac();

  void SetProductName(const str& name) { mProduct = name; }
  const str& GetProductName() const { return mProduct; }
  int GetCount() const { return mCount; }
  int GetWidth() const { return mWidth; }
  bool IsBlocked() const { return mBlocked; }
  void SetBlocked(bool blocked) { mBlocked = blocked; }
  bool GetGlowWanted() const { return mGlowWanted; }
  bool IsSliding() const { return mStepDone < mSteps; }

 private:
  GGameObject* FindSeedSac() const;

  str mProduct;
  int mCount = 0;
  GVImage* mIcon = nullptr;
  GVText* mText = nullptr;
  GVText* mShadow = nullptr;
  int mWidth = 0;
  bool mBlocked = false;
  bool mGlowWanted = false;
  float mDx = 0, mDy = 0, mStartX = 0, mStartY = 0;
  int mTargetX = 0, mTargetY = 0;
  int mSteps = 0, mStepDone = 0;
};
