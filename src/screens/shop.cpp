/*
 * Fills a row of slots with the upgrades manager's offers for one category and carries presses and
 * purchases between the layout script and the manager. SelectCategory or ShowUpgradeOnly has
 * mOffers built, sets the looks, hands the offers to the slots through Fill and then sets the page
 * buttons. A slot keeps a pointer into mOffers, so a rebuild of that list must be followed by a
 * fill before any slot's offer is read. OnBtnPressed passes an offer to the script as globals, and
 * BuyItem makes the purchase and refreshes the shop.
 */
#include "src/screens/shop.h"

#include <algorithm>
#include <memory>

#include "core/script/luadata.h"
#include "core/script/luawrap.h"
#include "core/ui/windowscript.h"
#include "core/ui/windowstyle.h"
#include "src/game/corehost.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/gv/gveffect.h"
#include "src/gv/gvobject.h"
#include "src/gv/gvscriptfuncs.h"
#include "src/gv/gvtextobject.h"
#include "src/gv/statenames.h"

// --- GVShopPopup -------------------------------------------------------------------------------

TWindow* GVShopPopup::Create() { return new GVShopPopup(); }
// The address of Create serves as the class id, which gives the class its own value without a
// table of ids. IsKindOf compares against it and then asks the base, so a derived window also
// matches its base classes.
TClassId GVShopPopup::GetClassId() { return reinterpret_cast<TClassId>(&GVShopPopup::Create); }
bool GVShopPopup::IsKindOf(TClassId id) const { return id == GetClassId() || GVPopupHint::IsKindOf(id); }
GVShopPopup* GVShopPopup::From(TWindow* window) {
  return window && window->IsKindOf(GetClassId()) ? static_cast<GVShopPopup*>(window) : nullptr;
}

void GVShopPopup::Init(TWindowStyle& style) {
  GVPopupHint::Init(style);
  mCountControl = style.GetString("cnt_hinttextcontrol");
  mCountHint = style.GetString("cnt_hint");
}

// A new hint hides the count text, so a count left from the previous offer can't stay beside it.
// The stored mCountHint is kept, and only SetCountHint shows the text again.
void GVShopPopup::SetHint(const str& text) {
  GVPopupHint::SetHint(text);
  if (mCountControl.IsEmpty()) return;
  if (GVText* t = GVText::From(FindChild(mCountControl, -1))) t->SetVisible(false);
}

// The text is stored even when the layout names no count control, so GetCountHint answers in both
// cases.
void GVShopPopup::SetCountHint(const str& text) {
  if (text.IsEmpty()) return;
  mCountHint = text;
  if (mCountControl.IsEmpty()) return;
  if (GVText* t = GVText::From(FindChild(mCountControl, -1))) {
    t->SetText(text);
    t->SetVisible(true);
  }
}

// --- GShopWnd ----------------------------------------------------------------------------------

namespace {

// A child of another class counts as missing, and so does any child of a null parent. Callers
// therefore need just one null check before they use the result.
template <class T>
T* ChildOf(TWindow* from, const str& name) {
  TWindow* w = from ? from->FindChild(name, -1) : nullptr;
  return w && w->IsKindOf(T::GetClassId()) ? static_cast<T*>(w) : nullptr;
}

GLevel* CurrentLevel() { return GLogicalMediator::Instance().GetLevel(); }

// Takes channels from 0 to 1 and rounds them to the nearest of 0 to 255: 0.55 gives 140.25, plus
// 0.5, cut to 140. Values outside the range are not clamped. The object is marked dirty because
// its tint changed.
void Tint(GVBaseInterfaceControl* control, float r, float g, float b, float a) {
  GVObject* object = control ? control->GetObject() : nullptr;
  if (!object) return;
  auto byte = [](float v) { return static_cast<int>(v * 255.0f + 0.5f); };
  object->SetTint(byte(r), byte(g), byte(b), byte(a));
  object->dirty = true;
}

void ShowState(GVBaseInterfaceControl* control, const str& state) {
  if (control) control->SetAnimState(GVStateKey(state));
}

str GroupedMoney(int amount) {
  return FormatNumberWithSeparator(amount, GLogicalMediator::Instance().GetDecimalSeparator(), 3);
}

}  // namespace

TWindow* GShopWnd::Create() { return new GShopWnd(); }
TClassId GShopWnd::GetClassId() { return reinterpret_cast<TClassId>(&GShopWnd::Create); }
bool GShopWnd::IsKindOf(TClassId id) const { return id == GetClassId() || GVInterfaceLayer::IsKindOf(id); }

// The manager stays null if the mediator holds none or one of another type. The shop then opens
// with empty lists, and BuyItem returns false.
GShopWnd::GShopWnd() {
  mManager = dynamic_cast<GUpgradesManager*>(GLogicalMediator::Instance().GetUpgradesManager());
  mBindings.Member("CPP_ShiftItems", this, &GShopWnd::ShiftItems);
  mBindings.Member("CPP_OnCategoryButton", this, &GShopWnd::SelectCategory);
  mBindings.Member("CPP_OnBuyItem", this, &GShopWnd::BuyItem);
  mBindings.Member("CPP_BtnPressed", this, &GShopWnd::OnBtnPressed);
}

// The globals go first, so the script can't call into a shop whose items and offers are already
// cleared.
GShopWnd::~GShopWnd() {
  mBindings.Clear();
  mItems.clear();
  mOffers.clear();
}

int GShopWnd::Money() {
  GLevel* level = CurrentLevel();
  GLevelStats* stats = level ? level->GetLevelStats() : nullptr;
  return stats ? stats->GetMoney() : 0;
}

int GShopWnd::LevelNumber() const {
  GLevel* level = CurrentLevel();
  return level ? level->GetLevelNumber() : 0;
}

// The two named first-tier offers with action 0 take their key from the base type: a baseType of
// "hothouse" gives "upgr_hothouse". Other offers use the record's animState, and an offer without
// a record gives an empty key.
str GShopWnd::DisplayKey(const GShopOffer& offer) {
  const GUpgradeRecord* r = offer.record;
  if (!r) return str();
  if (r->action == 0 && (offer.name == "hothouse_1" || offer.name == "flowerbed_1"))
    return str::Format("upgr_%s", r->baseType.CStr());
  return r->animState;
}

void GShopWnd::PostCreate(TWindowStyle& style) {
  GVInterfaceLayer::PostCreate(style);
  for (int i = 0; i < 4; ++i) mTabs[i] = ChildOf<GVButton>(this, str::Format("category_%d", i));
  mPrev = ChildOf<GVButton>(this, "shop_btn_prev");
  mNext = ChildOf<GVButton>(this, "shop_btn_next");
  mMoneyText = ChildOf<GVText>(this, "money_balance");
  mEmptyText = ChildOf<GVText>(this, "shop_empty");
  UpdateBalance();
  mPageLeft = ChildOf<GVImage>(this, "tab_page_left");
  mPageRight = ChildOf<GVImage>(this, "tab_page_right");
  // Three button looks serve four tabs: index 2 here is tab 3, and category_2 has no place in the
  // array. ApplyCategoryLook indexes this array by look, not by category number.
  mCategoryButtons[0] = mTabs[0];
  mCategoryButtons[1] = mTabs[1];
  mCategoryButtons[2] = mTabs[3];
  GLevel* level = CurrentLevel();
  if (level && level->IsPlayStarted() && mTabs[3]) mTabs[3]->SetEnabled(false, true);
  TWindowScript* script = ScreenScript();
  // The returned table is owned here and freed at the end of the function. If the script has set
  // this global, the shop stays in upgrade-only mode for its lifetime, and BuyItem refreshes by
  // the type and action read here instead of by category.
  std::unique_ptr<TLuaTable> only(script ? script->GetGlobalTable("gUpgradeOnlyType") : nullptr);
  if (only) {
    mUpgradeOnly = true;
    mUpgradeType = static_cast<int>(only->GetNumber("upg_type", 0));
    mUpgradeAction = static_cast<int>(only->GetNumber("upg_action", 0));
    ShowUpgradeOnly(mUpgradeType, mUpgradeAction);
  } else {
    SelectCategory(-1, false);
  }
}

bool GShopWnd::OnTimer() {
  GVInterfaceLayer::OnTimer();
  // The counter goes on past 2, so the tutorial hears of the opening once per shop.
  if (++mFrames == 2) GLogicalMediator::Instance().OnTutorialAction(nullptr, "shop_opened");
  return true;
}

void GShopWnd::OnChildControlChanged(GVBaseInterfaceControl* control, int removed) {
  GVInterfaceLayer::OnChildControlChanged(control, removed);
  if (removed || !control || !control->IsKindOf(GShopWndItem::GetClassId())) return;
  auto* item = static_cast<GShopWndItem*>(control);
  // emplace keeps the first slot filed under an id. A second slot with the same id is not stored
  // and so never gets an offer.
  mItems.emplace(item->GetId(), item);
}

// Walks the controls from last to first. A slot that the visitor accepts ends the search at once,
// while other accepted controls are only remembered, so a slot wins even over a control that comes
// after it in the list.
GVBaseInterfaceControl* GShopWnd::FindItem(GVInterfaceVisitor* visitor) {
  GVBaseInterfaceControl* accepted = nullptr;
  for (auto it = mControls.rbegin(); it != mControls.rend(); ++it) {
    if (!visitor->Visit(*it)) continue;
    if ((*it)->IsKindOf(GShopWndItem::GetClassId())) return *it;
    accepted = *it;
  }
  return accepted;
}

bool GShopWnd::OnMouseMove(TPoint p) {
  GVInterfaceLayer::OnMouseMove(p);
  const TVec2 point(static_cast<float>(p.x), static_cast<float>(p.y));
  // The hovered control may have been removed since the last move, so its pointer is looked up in
  // the set before anything is called on it.
  if (mHovered && !mControlSet.count(mHovered)) mHovered = nullptr;
  // While the layer's mHover differs from mHovered, the same control is entered again on each
  // move. OnEnter must therefore bear repeated calls; for a slot it sends the event and shows the
  // popup again.
  if (mHovered && mHovered != mHover) mHovered->OnEnter(point);
  GVHitTesterMouseMove visitor(point);
  GVBaseInterfaceControl* found = FindItem(&visitor);
  if (found != mHovered) {
    // The new control is entered before the old one is left, so two popups can be asked to show
    // within the same move.
    if (found) found->OnEnter(point);
    if (mHovered) mHovered->OnLeave(point);
    mHovered = found;
  }
  return true;
}

void GShopWnd::SetTabLook(int tab, bool isNew) {
  if (tab >= 0 && tab < 4 && mTabs[tab]) ShowState(mTabs[tab], isNew ? "tab_new" : "tab_old");
}

// A negative category picks the first of 1, 0 and 3 that has something new, or 0 if none has: new
// offers in 0 and 3 give 0. A category of zero or more is taken as given. keepOffset leaves the
// scroll where it was instead of going back to the first offer.
void GShopWnd::SelectCategory(int category, bool keepOffset) {
  const int level = LevelNumber();
  auto hasNew = [&](int c) {
    std::vector<GShopOffer> probe;
    return mManager && mManager->BuildShopList(level, c, &probe, true);
  };
  int chosen = category;
  if (category < 0) {
    const bool new3 = hasNew(3), new0 = hasNew(0), new1 = hasNew(1);
    chosen = new1 ? 1 : new0 ? 0 : new3 ? 3 : 0;
    SetTabLook(3, new3);
    SetTabLook(0, new0);
    SetTabLook(1, new1);
  } else {
    // With a category given, the other tabs can only lose the new look here. They gain it only
    // when the shop picks the category itself.
    for (int c : {3, 0, 1}) {
      if (c != chosen && !hasNew(c)) SetTabLook(c, false);
    }
  }
  GLevel* current = CurrentLevel();
  // Once play has started, category 3 is replaced by 0. This has to come before the list is built,
  // so that the offers, the tab look and mCategory all agree on the final category.
  if (chosen == 3 && current && current->IsPlayStarted()) chosen = 0;
  mCategory = chosen;
  const bool anyNew = mManager && mManager->BuildShopList(level, chosen, &mOffers, false);
  if (!mManager) mOffers.clear();
  SetTabLook(chosen, anyNew);
  if (!keepOffset) mScroll = 0;
  ApplyCategoryLook(chosen);
  FillItems();
  UpdatePageButtons();
}

// The type doubles as the page to list. The tabs are disabled because a switch of category would
// drop the filter by action.
void GShopWnd::ShowUpgradeOnly(int type, int action) {
  for (GVButton* tab : mTabs) {
    if (tab) tab->SetEnabled(false, true);
  }
  mScroll = 0;
  mCategory = type;
  ApplyCategoryLook(type);
  FillItemsFiltered(type, action);
  UpdatePageButtons();
}

// Categories 1 and 2 share one look, with the middle button enlarged. Any other value outside 0 to
// 3 leaves the pages white and all three buttons at the plain size.
void GShopWnd::ApplyCategoryLook(int category) {
  struct Look {
    float scale, r, g, b, a;
  };
  const Look big{1.04f, 1, 1, 1, 1}, small{0.94f, 0.8f, 0.8f, 0.8f, 0.9f}, plain{0.9f, 1, 1, 1, 1};
  float page[4] = {1, 1, 1, 1};
  Look looks[3] = {plain, plain, plain};
  if (category == 0) {
    const float p[4] = {0.45f, 0.9f, 0.9f, 1};
    std::copy(p, p + 4, page);
    looks[0] = big, looks[1] = small, looks[2] = small;
  } else if (category == 1 || category == 2) {
    const float p[4] = {1, 1, 0.55f, 1};
    std::copy(p, p + 4, page);
    looks[0] = small, looks[1] = big, looks[2] = small;
  } else if (category == 3) {
    const float p[4] = {0.87f, 0.31f, 0.55f, 1};
    std::copy(p, p + 4, page);
    looks[0] = small, looks[1] = small, looks[2] = big;
  }
  Tint(mPageRight, page[0], page[1], page[2], page[3]);
  Tint(mPageLeft, page[0], page[1], page[2], page[3]);
  for (int i = 0; i < 3; ++i) {
    if (!mCategoryButtons[i]) continue;
    mCategoryButtons[i]->SetScale(looks[i].scale);
    Tint(mCategoryButtons[i], looks[i].r, looks[i].g, looks[i].b, looks[i].a);
  }
}

// mItems is ordered by id, so the lowest id gets the first offer from mScroll on. With offers A, B
// and C, ids 1 and 2 and a scroll of 1, item 1 shows B and item 2 shows C. When filtering, offers
// that don't match are skipped without using up a slot. The scroll still counts places in the
// whole list, and ShowUpgradeOnly resets it to 0 first.
void GShopWnd::Fill(bool filtered, int category, int action) {
  auto matches = [&](const GShopOffer& o) {
    return !filtered || (o.page == category && o.record && o.record->action == action);
  };
  size_t index = static_cast<size_t>(std::max(0, mScroll));
  for (auto& [id, item] : mItems) {
    // Stopped for every slot before the new offer goes in, so a glow started for the previous
    // offer doesn't carry over to one that isn't new.
    item->SetIconEffect("ObjectHighlightGlow", false);
    while (index < mOffers.size() && !matches(mOffers[index])) ++index;
    if (index < mOffers.size()) {
      const GShopOffer& offer = mOffers[index];
      item->SetOffer(&offer);
      const bool isNew = offer.available && offer.record && mManager && mManager->CheckNewShopItem(offer);
      if (isNew) item->SetIconEffect("ObjectHighlightGlow", true);
      ShowState(item, isNew ? "new_item" : "old_item");
      ++index;
    } else {
      item->SetOffer(nullptr);
      ShowState(item, "old_item");
    }
  }
  // The line for a category with nothing left to buy.
  if (mEmptyText) mEmptyText->SetVisible(mOfferCount == 0);
}

void GShopWnd::FillItems() {
  // Set before Fill, which reads the count to decide whether to show the line for an empty
  // category.
  mOfferCount = static_cast<int>(mOffers.size());
  Fill(false, 0, 0);
}

void GShopWnd::FillItemsFiltered(int category, int action) {
  if (mManager) {
    mManager->BuildShopList(LevelNumber(), category, &mOffers, false);
  } else {
    mOffers.clear();
  }
  // Counts only the offers that pass the filter, since the page buttons and the empty line must
  // reflect what can be shown, not the whole list.
  mOfferCount = 0;
  for (const GShopOffer& o : mOffers) {
    if (o.page == category && o.record && o.record->action == action) ++mOfferCount;
  }
  Fill(true, category, action);
}

void GShopWnd::UpdatePageButtons() {
  // The highest scroll that still fills every slot: three offers in two slots give 1. With no more
  // offers than slots it is 0, and both buttons go off and disappear.
  const int last = std::max(0, mOfferCount - static_cast<int>(mItems.size()));
  auto set = [](GVButton* button, bool on) {
    if (!button) return;
    button->SetEnabled(on, true);
    if (GVObject* object = button->GetObject()) {
      object->visible = on;
      object->dirty = true;
    }
  };
  set(mPrev, mScroll > 0);
  set(mNext, mScroll < last);
}

void GShopWnd::ShiftItems(int delta) {
  const int count = static_cast<int>(mOffers.size());
  // The lower clamp comes first and the upper one stops at the last offer, so with three offers a
  // shift of 5 from 1 gives 2 and a shift of -9 gives 0. An empty list is handled apart because
  // its last index would be -1.
  mScroll = count > 0 ? std::min(std::max(mScroll + delta, 0), count - 1) : 0;
  FillItems();
  UpdatePageButtons();
}

GShopWndItem* GShopWnd::ItemById(int id) const {
  auto it = mItems.find(id);
  return it == mItems.end() ? nullptr : it->second;
}

// Returns 0 and leaves the globals untouched for an unknown id, an empty slot or an offer that
// isn't available. An offer that costs too much still returns 1, with gCanBuy set to 0, so the
// script must check both.
int GShopWnd::OnBtnPressed(int id) {
  GShopWndItem* item = ItemById(id);
  const GShopOffer* offer = item ? item->GetOffer() : nullptr;
  if (!offer || !offer->available) return 0;
  const int price = offer->record ? offer->record->price : 0;
  // The key and the name go through LuaQuote because they come from data: a quote character in
  // them would otherwise end the Lua string early.
  RunScreenLua("gUpgradeType=" + LuaQuote(DisplayKey(*offer)) +
               str::Format("; gItemId=%d; gCanBuy=%d; gPrice=%d;", id, Money() >= price ? 1 : 0, price) +
               " gUpgradeName=" + LuaQuote(offer->name) + ";");
  return 1;
}

bool GShopWnd::BuyItem(int id) {
  GShopWndItem* item = ItemById(id);
  const GShopOffer* chosen = item ? item->GetOffer() : nullptr;
  if (!chosen || !mManager) return false;
  // The refill below replaces the offers the item points into.
  const GShopOffer offer = *chosen;
  // On true the method leaves at once: the offer keeps its new mark and the shop isn't refreshed.
  // False is returned after a refresh as well as for a missing offer, so the script can't take it
  // as a failure.
  if (mManager->BuyShopItem(&offer)) return true;
  mManager->ClearNewShopItem(offer);
  if (mUpgradeOnly) {
    ShowUpgradeOnly(mUpgradeType, mUpgradeAction);
  } else {
    // Page 1 keeps its scroll after a purchase, while other pages go back to their first offer.
    SelectCategory(offer.page, offer.page == 1);
  }
  UpdateBalance();
  return false;
}

void GShopWnd::UpdateBalance() {
  if (!mMoneyText) return;
  mMoneyText->SetText("#" + FillMoneyTemplate(GetCoreHost()->GetString("shop_balance"), GroupedMoney(Money())));
}

// --- GShopWndItem ------------------------------------------------------------------------------

TWindow* GShopWndItem::Create() { return new GShopWndItem(); }
TClassId GShopWndItem::GetClassId() { return reinterpret_cast<TClassId>(&GShopWndItem::Create); }
bool GShopWndItem::IsKindOf(TClassId id) const { return id == GetClassId() || GVImage::IsKindOf(id); }

void GShopWndItem::Init(TWindowStyle& style) {
  // Read first: the base's init attaches the item to the shop, which files it by id.
  mId = style.GetInt("id", 0);
  GVImage::Init(style);
}

void GShopWndItem::PostCreate(TWindowStyle& style) {
  GVImage::PostCreate(style);
  // Without its button the slot looks up nothing else. The other pointers stay null, and SetOffer
  // and SetIconEffect skip null parts.
  mButton = ChildOf<GVButton>(this, str::Format("item_button_%d", mId));
  if (!mButton) return;
  mPrice = ChildOf<GVText>(this, str::Format("item_price_%d", mId));
  mPriceHolder = ChildOf<GVImage>(this, str::Format("item_priceholder_%d", mId));
  mText = ChildOf<GVText>(this, str::Format("item_text_%d", mId));
  mRecommended = ChildOf<GVImage>(this, str::Format("item_recommended_%d", mId));
  // The popup is a sibling, not a child, so it must already exist in the parent when the slot is
  // made.
  mPopup = ChildOf<GVShopPopup>(GetParent(), str::Format("item_popup_%d", mId));
  mIcon = ChildOf<GVImage>(this, str::Format("item_icon_%d", mId));
  mBuyText = ChildOf<GVText>(this, str::Format("item_buybtn_text_%d", mId));
  mInfo = ChildOf<GVText>(this, str::Format("item_info_%d", mId));
}

bool GShopWndItem::OnEnter(TVec2) {
  OnControlEvent(kGVEventEnter);
  if (mPopup) mPopup->Show();
  return true;
}

bool GShopWndItem::OnMove(TVec2) {
  OnControlEvent(kGVEventMove);
  return true;
}

bool GShopWndItem::OnLeave(TVec2) {
  OnControlEvent(kGVEventLeave);
  if (mPopup) mPopup->Hide();
  return true;
}

// Null hides the slot and clears what it shows. The money is read on every call, so a refill after
// a purchase also updates which offers can be bought.
void GShopWndItem::SetOffer(const GShopOffer* offer) {
  const int money = GShopWnd::Money();
  mOffer = offer;
  SetVisible(offer != nullptr);
  const GUpgradeRecord* r = offer ? offer->record : nullptr;
  const int price = r ? r->price : 0;
  const bool affordable = offer && offer->available && money >= price;
  if (mButton) {
    mButton->SetEnabled(true, false);
    mButton->SetEnabled(affordable, true);
  }
  str key, icon = "icon_invisible", recommended = "normal";
  if (offer) {
    key = GShopWnd::DisplayKey(*offer);
    // Only an unavailable offer switches to the "_gray" picture. One that merely costs too much
    // keeps its normal state and is dimmed by the tint below.
    icon = offer->available ? key : key + "_gray";
    if (r && r->recommended) recommended = "recomended_stick";
    // After the first offer the button no longer carries its "item_button_<id>" name, so later
    // code must use mButton instead of looking it up by id.
    if (mButton) mButton->SetName("item_button_" + offer->name);
  }
  if (mButton) {
    ShowState(mButton, "tablet_normal");
    ShowState(mButton, icon);
    // The normal look is the only one the button has: an offer out of reach greys it.
    if (affordable) {
      Tint(mButton, 1.0f, 1.0f, 1.0f, 1.0f);
    } else {
      Tint(mButton, 0.55f, 0.55f, 0.55f, 0.8f);
    }
  }
  // Compares the price alone, unlike affordable: an unavailable offer at 30 with 100 in hand has a
  // disabled button but a price in the affordable color.
  const bool cheap = price <= money;
  if (offer && r && mPrice) {
    mPrice->SetText("#" + FillMoneyTemplate(GLogicalMediator::Instance().FormatMoney(false), GroupedMoney(price)));
    if (GVTextObject* text = mPrice->GetTextObject()) {
      const TVec2 anchor(kGVAnchorHalf, kGVAnchorHalf);
      GVTextParams p;
      p.boxWidth = 80;
      p.boxHeight = 30;
      p.alignFlags = 5;
      p.font = "arial";
      p.fontSize = 20;
      p.color = cheap ? TColor(0.3f, 0.5f, 0.2f, 1) : TColor(0.5f, 0.3f, 0.2f, 1);
      p.outlineColor = TColor(0, 0, 0, 0);
      p.anchor = &anchor;
      text->SetTextParams(p);
    }
  }
  if (offer && r && mPriceHolder) {
    if (cheap) {
      Tint(mPriceHolder, 0.8f, 1.0f, 0.7f, 1.0f);
    } else {
      Tint(mPriceHolder, 1.0f, 0.8f, 0.7f, 1.0f);
    }
  }
  if (mText) mText->SetText(key);
  // The offer's picture, and the line on what it does.
  ShowState(mIcon, icon);
  if (mInfo) mInfo->SetText(key + "_info");
  ShowState(mRecommended, recommended);
  if (mPopup) {
    // The hint must be set before the count, because SetHint hides the count text again.
    mPopup->SetHint(key + "_info");
    if (r && !r->sourceLink.IsEmpty()) {
      GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner();
      // Without a planner the count is 0, so the line still appears for an offer with a source
      // link.
      const int have = planner ? planner->GetProductCount(r->sourceLink) : 0;
      mPopup->SetCountHint(FillMoneyTemplate(GetCoreHost()->GetString("currently_have"), str::Format("%d", have)));
    }
  }
}

// Looks through the effects of the icon's "main_view" object and acts on the first one with this
// id. A slot without an icon, that object or the effect is left as it is.
void GShopWndItem::SetIconEffect(const char* effect, bool start) {
  GVObject* object = mIcon ? mIcon->GetObject() : nullptr;
  GVObject* view = object ? object->FindChild("main_view") : nullptr;
  GVEffects* effects = view ? view->effects : nullptr;
  if (!effects) return;
  for (int i = 0; i < effects->GetCount(); ++i) {
    GVEffect* e = effects->GetItem(i);
    if (!e || e->id != effect) continue;
    if (start) {
      effects->StartEffect(i);
    } else {
      effects->StopEffect(i);
    }
    return;
  }
}
