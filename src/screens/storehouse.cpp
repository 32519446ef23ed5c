/*
 * Turns the level's stock into a sorted list, pages it through the slots found in the layout and
 * sells from it. PostCreate looks up the child controls once and calls Reload, which rebuilds
 * mItems from the level's stats and hands over to ShowPage. Page turns move mPageStart and redraw
 * through ShowPage, while a tick is written into mItems, where Sell later reads it before
 * reloading. Since slots are positions on a page, an item's index is mPageStart plus the slot's
 * offset. Scripts reach all this through the functions bound in the constructor.
 */
#include "src/screens/storehouse.h"

#include <map>

#include "src/game/corehost.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/gv/gvobject.h"
#include "src/gv/statenames.h"
#include "src/hud/flyingscore.h"
#include "src/level/ordersmanager.h"

namespace {

// Gives null both for a missing child and for one of another class, so a layout may leave controls
// out and callers test the pointer.
template <class T>
T* ChildOf(TWindow* from, const str& name) {
  TWindow* w = from->FindChild(name, -1);
  return w && w->IsKindOf(T::GetClassId()) ? static_cast<T*>(w) : nullptr;
}

void Show(GVBaseInterfaceControl* control, bool on) {
  if (control) control->SetVisible(on);
}

}  // namespace

TWindow* GStorehousePopupWnd::Create() { return new GStorehousePopupWnd(); }
TClassId GStorehousePopupWnd::GetClassId() { return reinterpret_cast<TClassId>(&GStorehousePopupWnd::Create); }
bool GStorehousePopupWnd::IsKindOf(TClassId id) const {
  return id == GetClassId() || GVInterfaceLayer::IsKindOf(id);
}

GStorehousePopupWnd::GStorehousePopupWnd() {
  mBindings.Member("CPP_PrevPage", this, &GStorehousePopupWnd::PrevPage);
  mBindings.Member("CPP_NextPage", this, &GStorehousePopupWnd::NextPage);
  mBindings.Member("CPP_CheckBoxPress", this, &GStorehousePopupWnd::CheckBoxPress);
  mBindings.Member("CPP_SaleChecked", this, &GStorehousePopupWnd::SellChecked);
  mBindings.Member("CPP_SaleAll", this, &GStorehousePopupWnd::SellAll);
}

// The bound functions hold this popup's address, so they have to go before the object does.
GStorehousePopupWnd::~GStorehousePopupWnd() { mBindings.Clear(); }

// Without a planner the answer is 0, which ShowPage treats the same as no room left.
int GStorehousePopupWnd::AvailableRoom() {
  GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner();
  return planner ? planner->GetProductCount("product") : 0;
}

void GStorehousePopupWnd::PostCreate(TWindowStyle& style) {
  GVInterfaceLayer::PostCreate(style);
  // The layout numbers slots from 1 and mSlots counts from 0: slot n is expected at mSlots[n - 1],
  // which CheckBoxPress relies on. A slot enters the list only with its picture, text and check
  // box all present, so ShowPage can use slot.image, slot.check and slot.count without testing
  // them.
  for (int i = 1; i <= kPageSize; ++i) {
    Slot slot{ChildOf<GVImage>(this, str::Format("SHItem_%d", i)), ChildOf<GVText>(this, str::Format("SHItemText_%d", i)),
              ChildOf<GVCheckBox>(this, str::Format("SHItemChk_%d", i))};
    if (slot.image && slot.count && slot.check) mSlots.push_back(slot);
  }
  mPrev = ChildOf<GVButton>(this, "prev_btn");
  mNext = ChildOf<GVButton>(this, "next_btn");
  mSellChecked = ChildOf<GVButton>(this, "sell_checked_btn");
  mSellAll = ChildOf<GVButton>(this, "sell_all_btn");
  mCounter = ChildOf<GVText>(this, "counter_text");
  mFull = ChildOf<GVText>(this, "SHFull");
  mFlyingScore = ChildOf<GVFlyingScore>(this, "flying_score");
  Reload();
}

bool GStorehousePopupWnd::OnTimer() {
  GVInterfaceLayer::OnTimer();
  // The counter passes 2 once, so the tutorial is told a single time per popup.
  if (++mFrames == 2) GLogicalMediator::Instance().OnTutorialAction(nullptr, "storehouse_info_opened");
  return true;
}

void GStorehousePopupWnd::Reload() {
  mItems.clear();
  GLevel* level = GLogicalMediator::Instance().GetLevel();
  GLevelStats* stats = level ? level->GetLevelStats() : nullptr;
  if (stats) {
    std::map<str, GOrderLine> needed;
    // With no orders manager of this type the map stays empty and the whole stock counts as
    // sellable.
    if (auto* orders = dynamic_cast<GOrdersManager*>(level->GetOrdersManager())) orders->CollectNeededProducts(needed);
    for (const auto& [name, product] : stats->GetProducts()) {
      auto it = needed.find(name);
      const int need = it == needed.end() ? 0 : it->second.amount;
      // With 5 in stock and 3 needed, 2 are listed. With 3 in stock and 3 needed the product stays
      // in the list with count 0, and ShowPage dims it. Products with no stock are left out.
      if (product.stock > need) {
        mItems.push_back({name, product.stock - need, false});
      } else if (product.stock > 0) {
        mItems.push_back({name, 0, false});
      }
    }
  }
  // Largest count first; equal counts keep the table's order.
  for (size_t i = 1; i < mItems.size(); ++i) {
    Item moving = mItems[i];
    size_t j = i;
    for (; j > 0 && mItems[j - 1].count < moving.count; --j) mItems[j] = mItems[j - 1];
    mItems[j] = moving;
  }
  // The rebuilt items are all unchecked, so the button and mChecked have to start over with them.
  if (mSellChecked) mSellChecked->SetEnabled(false, true);
  mChecked = 0;
  mPageStart = 0;
  ShowPage();
  if (mCounter) {
    mCounter->SetText(str::Format("#%s %d", GetCoreHost()->GetString("available_room").CStr(), AvailableRoom()));
  }
}

void GStorehousePopupWnd::ShowPage() {
  const int count = static_cast<int>(mItems.size());
  Show(mNext, mPageStart + kPageSize < count);
  Show(mPrev, mPageStart > 0);
  bool sellable = false;
  for (size_t j = 0; j < mSlots.size(); ++j) {
    const Slot& slot = mSlots[j];
    const int index = mPageStart + static_cast<int>(j);
    if (index < 0 || index >= count) {
      Show(slot.image, false);
      Show(slot.count, false);
      Show(slot.check, false);
      continue;
    }
    const Item& item = mItems[static_cast<size_t>(index)];
    Show(slot.image, true);
    GVObject* object = slot.image->GetObject();
    // A product whose units are all held back keeps its picture at half opacity, without a check
    // box or number.
    if (item.count <= 0) {
      if (object) object->alpha = 0.5f;
      Show(slot.check, false);
      Show(slot.count, false);
    } else {
      if (object) object->alpha = 1.0f;
      Show(slot.check, true);
      // The same check boxes serve each page, so the tick is restored from the item after a page
      // turn.
      slot.check->SetTicked(item.checked);
      Show(slot.count, true);
      slot.count->SetText(str::Format("%d", item.count));
      sellable = true;
    }
    if (object) object->dirty = true;
    slot.image->SetAnimState(GVStateKey("product_" + item.name));
  }
  // The list runs from the largest count down, so a first item at 0 means that no product has
  // anything to sell.
  const bool full = count > 0 && mItems[0].count <= 0 && AvailableRoom() <= 0;
  Show(mFull, full);
  if (mSellAll) mSellAll->SetEnabled(sellable && !full, true);
}

void GStorehousePopupWnd::PrevPage() {
  mPageStart = mPageStart < kPageSize ? 0 : mPageStart - kPageSize;
  ShowPage();
}

void GStorehousePopupWnd::NextPage() {
  const int count = static_cast<int>(mItems.size());
  // Past the end, the page is pulled back to show the last eight items. With 9 items the start
  // goes 0, 8, then 9 - 8 = 1. Fewer than eight would give a negative start, hence the clamp to 0.
  mPageStart = mPageStart + kPageSize < count ? mPageStart + kPageSize : count - kPageSize;
  if (mPageStart < 0) mPageStart = 0;
  ShowPage();
}

void GStorehousePopupWnd::CheckBoxPress(int slot) {
  const int index = mPageStart + slot - 1;
  if (slot < 1 || slot > static_cast<int>(mSlots.size()) || index < 0 || index >= static_cast<int>(mItems.size()))
    return;
  Item& item = mItems[static_cast<size_t>(index)];
  const bool ticked = mSlots[static_cast<size_t>(slot - 1)].check->IsTicked();
  // The count moves only when the tick differs from the stored one, so a repeated call for the
  // same state doesn't count twice.
  if (ticked != item.checked) mChecked += ticked ? 1 : -1;
  item.checked = ticked;
  if (mSellChecked) mSellChecked->SetEnabled(mChecked > 0, true);
}

int GStorehousePopupWnd::Sell(bool checkedOnly) {
  GLevel* level = GLogicalMediator::Instance().GetLevel();
  GLevelStats* stats = level ? level->GetLevelStats() : nullptr;
  int total = 0;
  if (stats) {
    // The loop walks a copy, so a change to mItems during the stats calls can't invalidate its
    // iterators.
    const std::vector<Item> items = mItems;
    for (const Item& item : items) {
      if ((checkedOnly && !item.checked) || item.count <= 0) continue;
      stats->RemoveProduct(item.name, item.count, false);
      const int money = item.count * level->GetStoreHouseSellOffPrice();
      stats->AddMoney(money);
      stats->AddProductSales(money);
      total += money;
    }
  }
  // Runs even if nothing was sold, which clears the ticks and goes back to the first page.
  Reload();
  if (total > 0 && mFlyingScore) {
    mFlyingScore->SetShadowOffset(2);
    // Filled in two steps: the money format goes into the frame first, leaving its own placeholder
    // for the total. With "$%s" and 20 this gives "<b>+ $%s</b>", then "<b>+ $20</b>".
    const str text = FillMoneyTemplate("<b>+ %s</b>", GLogicalMediator::Instance().FormatMoney(true));
    mFlyingScore->SetText(FillMoneyTemplate(text, str::Format("%d", total)));
    mFlyingScore->Start();
  }
  return AvailableRoom();
}
