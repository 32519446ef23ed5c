#pragma once
// The orders bar: the column of accepted orders on the level screen. The orders manager
// pushes every change into it; each order is an item made by "scripts/order_item.lua" with
// its products, hearts for the customer's patience, a sell button and a pacifier button.
// Items slide into place, full phone orders sell themselves after a delay, and pacifier
// buttons dragged onto an item calm its customer.
#include <map>
#include <vector>

#include "core/base/str.h"
#include "core/script/luabind.h"
#include "src/gv/gvcontrols.h"
#include "src/gv/gvlayer.h"
#include "src/level/ordersmanager.h"

class GOrdersBarItem;
class GVProductIconPopup;
class TPSimple;
class TScript;

class GOrdersBar : public GVInterfaceLayer, public GOrdersBarView {
 public:
  // Binds the bar's script functions.
  GOrdersBar();
  ~GOrdersBar() override;
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GOrdersBar"; }
  bool IsKindOf(TClassId id) const override;
  static GOrdersBar* From(TWindow* window);

  void PostCreate(TWindowStyle& style) override;
  bool OnTimer() override;
  bool OnMouseMove(TPoint point) override;
  bool OnMouseLeave() override;

  // GOrdersBarView.
  void AddOrder(GOrder& order) override;
  void UpdateOrderItem(GOrder& order) override;
  void RemoveOrderItem(GOrder& order) override;
  void ShowOrderLost(GOrder& order) override;
  // The sell-off cost of the order.
  void ShowPoiseDrop(GOrder& order) override;
  // The sale particles at the order's item.
  void StartPacifierAt(GOrder& order) override;
  void RemoveAllItems() override;

  // Hidden while the level moves an object; the wanted visibility comes back afterwards.
  void SetBlockHidden(bool blocked);
  // The wanted visibility (unchanged while block-hidden).
  bool SetVisible(bool visible);
  void OnInitComplete();
  void OnOrderPacifier(int orderId, int kind);

  GOrdersBarItem* FindItem(int orderId) const;
  const std::map<int, GOrdersBarItem*>& Items() const { return mItems; }
  const std::vector<GOrdersBarItem*>& DisplayList() const { return mList; }
  int GetCursor() const { return mCursor; }
  bool IsBlockHidden() const { return mBlockHidden; }
  bool GetWantedVisibility() const { return mWanted; }
  // A point of the screen on the item: the middle of its top part, where its texts start.
  static TVec2 FlyTextPoint(GOrdersBarItem* item);

 private:
  GOrdersBarItem* CreateItem(GOrder& order);
  void ScriptMoveOrderUp(int orderId);
  void ScriptMoveOrderDown(int orderId);
  bool ScriptSetVisible(bool visible) { return SetVisible(visible); }
  GOrdersManager* Orders() const;

  TScript* mScript = nullptr;
  TLuaBindings mBindings;
  std::map<int, GOrdersBarItem*> mItems;
  std::vector<GOrdersBarItem*> mList;
  int mCursor = 35;
  GVButton* mSellOffPacifier = nullptr;
  TPSimple* mSellParticle = nullptr;
  bool mRelayout = false;
  bool mWanted = true;
  bool mBlockHidden = false;
  bool mRegistered = false;
};

class GOrdersBarItem : public GVImage {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GOrdersBarItem"; }
  bool IsKindOf(TClassId id) const override;
  static GOrdersBarItem* From(TWindow* window);

  void PostCreate(TWindowStyle& style) override;
  void OnDropTarget(GVInterfaceControl* dragged, TVec2 point) override;

  void UpdateState(GOrder& order);
  void Tick();
  void StartSlide(TVec2 target, int steps);
  void DisablePacifierButton();
  void EnablePacifierButton();

  void SetOrder(GOrder* order) { mOrder = order; }
  GOrder* GetOrder() const { return mOrder; }
  int GetHeight() const { return mHeight; }
  int GetShownHearts() const { return mShownHearts; }
  int GetAutosellCountdown() const { return mAutosell; }
  int GetFadeCountdown() const { return mFade; }

 private:
  struct ProductControls {
    GVText* value = nullptr;
    GVImage* check = nullptr;
    GVImage* pot = nullptr;
  };
  void SetState(GVBaseInterfaceControl* control, const str& state);
  str SizeSuffix() const;

  GOrder* mOrder = nullptr;
  std::map<str, ProductControls> mProducts;
  GVImage* mHearts = nullptr;
  GVButton* mSellButton = nullptr;
  GVButton* mPacifierButton = nullptr;
  GVImage* mPacifierProgress = nullptr;
  int mShownHearts = -1;
  float mDx = 0, mDy = 0, mStartX = 0, mStartY = 0;
  int mSteps = 0, mStepDone = 0;
  int mAutosell = 30;
  int mFade = 5;
  int mHeight = 0;
  bool mReadyShown = false;
  bool mCola = true;
};

class GOrdersBarPacifier : public GVButton {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GOrdersBarPacifier"; }
  bool IsKindOf(TClassId id) const override;

  void PostCreate(TWindowStyle& style) override;
  bool OnDown(TVec2 point) override;
  void OnDragBegin(TVec2 point) override;
  void OnDrag(TVec2 point) override;
  void OnDrop(TVec2 point) override;

  int GetKind() const { return mKind; }
  TVec2 GetHome() const { return TVec2(mHomeX, mHomeY); }

 private:
  float mHomeX = 0, mHomeY = 0;
  int mKind = 0;
};

class GVOrderInfoImage : public GVImage {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GVOrderInfoImage"; }
  bool IsKindOf(TClassId id) const override;

  void PostCreate(TWindowStyle& style) override;
  bool OnEnter(TVec2 point) override;
  bool OnMove(TVec2 point) override;
  bool OnLeave(TVec2 point) override;

  const str& GetProduct() const { return mProduct; }

 private:
  GVProductIconPopup* Popup();

  GVProductIconPopup* mPopup = nullptr;
  str mProduct;
};
