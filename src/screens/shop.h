#pragma once
// The shop's hover popup: a popup hint with a second line (the count hint) shown in a text
// child of its own.
#include "core/base/str.h"
#include "src/gv/gvcontrols.h"

class GVShopPopup : public GVPopupHint {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GVShopPopup"; }
  bool IsKindOf(TClassId id) const override;
  static GVShopPopup* From(TWindow* window);

  // The hint's keys, then "cnt_hinttextcontrol" and "cnt_hint".
  void Init(TWindowStyle& style) override;
  // The hint, and the count text hidden.
  void SetHint(const str& text) override;
  // Shows the text in the count text; an empty text changes nothing.
  virtual void SetCountHint(const str& text);
  const str& GetCountHint() const { return mCountHint; }

 protected:
  str mCountHint;
  str mCountControl;
};

// The shop: a layer of item slots ("GShopWndItem") filled with the upgrades manager's offers of
// one category from a scroll offset, four category tabs, page buttons and a money text. A
// press hands the chosen offer to the layout script ("CPP_BtnPressed"), which buys it through
// "CPP_OnBuyItem".
#include <map>
#include <vector>

#include "src/gv/gvlayer.h"
#include "src/level/upgradesmanager.h"
#include "src/screens/screenscript.h"

class GShopWndItem;

class GShopWnd : public GVInterfaceLayer {
 public:
  GShopWnd();
  ~GShopWnd() override;

  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GShopWnd"; }
  bool IsKindOf(TClassId id) const override;

  void PostCreate(TWindowStyle& style) override;
  // The layer's redraw request; "shop_opened" on the second one.
  bool OnTimer() override;
  bool OnMouseMove(TPoint point) override;
  void OnChildControlChanged(GVBaseInterfaceControl* control, int removed) override;
  // The topmost accepted item, else the last accepted control met, else null.
  virtual GVBaseInterfaceControl* FindItem(GVInterfaceVisitor* visitor);

  // The script's operations.
  void ShiftItems(int delta);
  void SelectCategory(int category, bool keepOffset);
  bool BuyItem(int id);
  int OnBtnPressed(int id);

  void ShowUpgradeOnly(int type, int action);
  void UpdateBalance();
  // The money the shop offers against.
  static int Money();
  // The key an offer shows ("upgr_<target>" for the upgraded hothouse and flowerbed).
  static str DisplayKey(const GShopOffer& offer);

  const std::vector<GShopOffer>& GetOffers() const { return mOffers; }
  const std::map<int, GShopWndItem*>& GetItems() const { return mItems; }
  int GetScrollOffset() const { return mScroll; }
  int GetCategory() const { return mCategory; }

 private:
  void SetTabLook(int tab, bool isNew);
  void ApplyCategoryLook(int category);
  void FillItems();
  void FillItemsFiltered(int category, int action);
  void Fill(bool filtered, int category, int action);
  void UpdatePageButtons();
  GShopWndItem* ItemById(int id) const;
  int LevelNumber() const;

  GUpgradesManager* mManager = nullptr;
  std::vector<GShopOffer> mOffers;
  int mOfferCount = 0;
  std::map<int, GShopWndItem*> mItems;
  GVText* mMoneyText = nullptr;
  GVText* mEmptyText = nullptr;  // "shop_empty": shown while the category offers nothing
  int mScroll = 0;
  GVButton* mCategoryButtons[3] = {nullptr, nullptr, nullptr};
  GVButton* mPrev = nullptr;
  GVButton* mNext = nullptr;
  int mFrames = 0;
  GVImage* mPageRight = nullptr;
  GVImage* mPageLeft = nullptr;
  GVButton* mTabs[4] = {nullptr, nullptr, nullptr, nullptr};
  GVBaseInterfaceControl* mHovered = nullptr;
  bool mUpgradeOnly = false;
  int mUpgradeType = 0;
  int mUpgradeAction = 0;
  int mCategory = 0;
  TScreenBindings mBindings;
};

class GShopWndItem : public GVImage {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GShopWndItem"; }
  bool IsKindOf(TClassId id) const override;

  void Init(TWindowStyle& style) override;
  void PostCreate(TWindowStyle& style) override;
  bool OnEnter(TVec2 point) override;
  bool OnMove(TVec2 point) override;
  bool OnLeave(TVec2 point) override;

  void SetOffer(const GShopOffer* offer);
  void SetIconEffect(const char* effect, bool start);

  const GShopOffer* GetOffer() const { return mOffer; }
  int GetId() const { return mId; }
  GVButton* GetButton() const { return mButton; }
  GVText* GetPriceText() const { return mPrice; }
  GVText* GetItemText() const { return mText; }
  GVImage* GetIcon() const { return mIcon; }
  GVText* GetInfoText() const { return mInfo; }
  GVShopPopup* GetPopup() const { return mPopup; }

 private:
  const GShopOffer* mOffer = nullptr;
  int mId = 0;
  GVText* mPrice = nullptr;
  GVImage* mPriceHolder = nullptr;
  GVText* mText = nullptr;
  GVImage* mRecommended = nullptr;
  GVImage* mIcon = nullptr;
  GVText* mBuyText = nullptr;
  GVButton* mButton = nullptr;
  GVShopPopup* mPopup = nullptr;
  GVText* mInfo = nullptr;  // "item_info_<id>": the "<key>_info" line
};
