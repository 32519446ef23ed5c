#pragma once
// The storehouse popup: the products the level stocks, eight to a page, with the units that
// accepted orders still need held back; checked products or all of them are sold off at the
// level's fixed price per unit.
#include <vector>

#include "core/base/str.h"
#include "src/gv/gvcontrols.h"
#include "src/gv/gvlayer.h"
#include "src/screens/screenscript.h"

class GVFlyingScore;

class GStorehousePopupWnd : public GVInterfaceLayer {
 public:
  struct Item {
    str name;
    int count = 0;  // sellable units
    bool checked = false;
  };
  struct Slot {
    GVImage* image = nullptr;
    GVText* count = nullptr;
    GVCheckBox* check = nullptr;
  };
  static constexpr int kPageSize = 8;

  GStorehousePopupWnd();
  ~GStorehousePopupWnd() override;

  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GStorehousePopupWnd"; }
  bool IsKindOf(TClassId id) const override;

  void PostCreate(TWindowStyle& style) override;
  // The layer's redraw request; "storehouse_info_opened" on the second one.
  bool OnTimer() override;

  void Reload();
  void PrevPage();
  void NextPage();
  void CheckBoxPress(int slot);
  // Both give the room left in the storehouse after the sale.
  int SellChecked() { return Sell(true); }
  int SellAll() { return Sell(false); }
  static int AvailableRoom();

  const std::vector<Item>& GetItems() const { return mItems; }
  const std::vector<Slot>& GetSlots() const { return mSlots; }
  int GetPageStart() const { return mPageStart; }
  int GetCheckedCount() const { return mChecked; }

 private:
  void ShowPage();
  int Sell(bool checkedOnly);

  std::vector<Item> mItems;
  int mPageStart = 0;
  GVButton* mPrev = nullptr;
  GVButton* mNext = nullptr;
  GVButton* mSellChecked = nullptr;
  GVButton* mSellAll = nullptr;
  GVText* mCounter = nullptr;
  GVText* mFull = nullptr;
  GVFlyingScore* mFlyingScore = nullptr;
  std::vector<Slot> mSlots;
  int mChecked = 0;
  int mFrames = 0;
  TScreenBindings mBindings;
};
