/*
 * Keeps one sliding item for each product still needed. SetProducts compares the pushed needs with
 * mItems, the map by product name, and creates, updates or removes items; new ones are built by a
 * Lua window script. OnTimer then rebuilds mList from the map, sorts it by count, hands out row
 * slots and advances the slides. mList holds the same raw pointers as mItems, so code that removes
 * an item must clear it too. Glow requests pass through the items, which link themselves to the
 * matching seed bag.
 */
#include "src/hud/productsbar.h"

#include <algorithm>

#include "core/script/luadata.h"
#include "core/script/script.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowstyle.h"
#include "src/game/corehost.h"
#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/gv/gvobject.h"
#include "src/hud/gamewnd.h"
#include "src/hud/productpopups.h"
#include "src/objects/simpleobject.h"

namespace {

// Null when there is no level or its manager is of another type; callers test for it.
GOrdersManager* LevelOrders() {
  GLevel* level = GLogicalMediator::Instance().GetLevel();
  return level ? dynamic_cast<GOrdersManager*>(level->GetOrdersManager()) : nullptr;
}

GVProductIconPopup* ProductsPopup() {
  GGameWnd* wnd = dynamic_cast<GGameWnd*>(GLogicalMediator::Instance().GetGameWnd());
  return wnd ? wnd->GetProductIconPopup() : nullptr;
}

void DestroyLater(TWindow* window) {
  if (TWindowManager* wm = TWindowManager::GetInstance()) {
    wm->DestroyWindow(window);
  } else {
    delete window;
  }
}

}  // namespace

TWindow* GProductsBar::Create() { return new GProductsBar(); }
TClassId GProductsBar::GetClassId() { return reinterpret_cast<TClassId>(&GProductsBar::Create); }
bool GProductsBar::IsKindOf(TClassId id) const { return id == GetClassId() || GVInterfaceLayer::IsKindOf(id); }
GProductsBar* GProductsBar::From(TWindow* window) {
  return window && window->IsKindOf(GetClassId()) ? static_cast<GProductsBar*>(window) : nullptr;
}

TWindow* GProductsBarItem::Create() { return new GProductsBarItem(); }
TClassId GProductsBarItem::GetClassId() { return reinterpret_cast<TClassId>(&GProductsBarItem::Create); }
bool GProductsBarItem::IsKindOf(TClassId id) const {
  return id == GetClassId() || GOrdersBarAccelerator::IsKindOf(id);
}
GProductsBarItem* GProductsBarItem::From(TWindow* window) {
  return window && window->IsKindOf(GetClassId()) ? static_cast<GProductsBarItem*>(window) : nullptr;
}

// --- GProductsBar ----------------------------------------------------------------------------

GProductsBar::GProductsBar() {
  mScript = GetCoreHost()->GetMainScript();
  if (!mScript) return;
  lua_State* L = mScript->GetState();
  mBindings.Member(L, "CPP_OnProductsBarInitComplete", this, &GProductsBar::OnInitComplete);
  mBindings.Member(L, "CPP_SetProductsBarVisible", this, &GProductsBar::SetBarVisible);
}

GProductsBar::~GProductsBar() {
  // The script functions are bound to this object, so they are cleared first, before the bar
  // unregisters and goes.
  mBindings.Clear();
  if (GOrdersManager* orders = LevelOrders()) orders->UnregisterProductsBar(this);
}

void GProductsBar::OnInitComplete() {
  if (GOrdersManager* orders = LevelOrders()) orders->RegisterProductsBar(this);
  // Clearing comes last, so the bar starts empty even if registering has already put items into
  // it.
  RemoveAllItems();
}

void GProductsBar::SetBarVisible(bool visible) {
  SetWindowFlags(visible ? (GetFlags() | kFlagVisible) : (GetFlags() & ~kFlagVisible));
}

GProductsBarItem* GProductsBar::FindItem(const str& name) const {
  auto it = mItems.find(name);
  return it == mItems.end() ? nullptr : it->second;
}

// Works as a full replacement, not a change list. With items milk and egg and needs {corn: 3,
// milk: 0}, corn is added with 3, milk is removed for its zero count, and egg is removed because
// it is not named at all.
void GProductsBar::SetProducts(const std::map<str, int>& needs) {
  for (const auto& need : needs) {
    if (need.second < 1) {
      RemoveItem(need.first);
    } else if (GProductsBarItem* item = FindItem(need.first)) {
      item->SetCount(need.second);
    } else {
      AddItem(need.first, need.second);
    }
  }
  // The names are gathered first because RemoveItem erases from mItems, which would invalidate the
  // iterator of the loop.
  std::vector<str> gone;
  for (const auto& entry : mItems) {
    if (!needs.count(entry.first)) gone.push_back(entry.first);
  }
  for (const str& name : gone) RemoveItem(name);
  // An empty list differs in size from a non-empty map, which makes the next OnTimer rebuild and
  // lay out the items.
  mList.clear();
}

void GProductsBar::SetProductGlow(const str& product, bool on) {
  if (GProductsBarItem* item = FindItem(product)) item->SetGlow(on);
}

void GProductsBar::SetItemsBlocked(bool blocked) {
  for (auto& entry : mItems) {
    // The block flag must be set before SetGlow reads it. Passing the remembered wish back in
    // turns a wanted glow off while blocked and on again afterwards.
    entry.second->SetBlocked(blocked);
    entry.second->SetGlow(entry.second->GetGlowWanted());
  }
}

void GProductsBar::DestroyItem(GProductsBarItem* item) {
  // A seed bag must not keep an item that goes.
  item->UnlinkSeedSac();
  if (TWindow* parent = item->GetParent()) parent->RemoveChild(item);
  DestroyLater(item);
}

void GProductsBar::RemoveAllItems() {
  for (auto& entry : mItems) {
    // The item is looked up by window name, so an entry whose window is no longer under the bar is
    // passed over instead of being destroyed through its stored pointer.
    if (GProductsBarItem* item = GProductsBarItem::From(FindChild("product_bar_item_" + entry.first, -1))) {
      DestroyItem(item);
    }
  }
  CollectControls();
  mItems.clear();
  mList.clear();
}

void GProductsBar::AddItem(const str& name, int count) {
  // A product already present keeps its item and its count; changing the count is SetCount's work.
  if (mItems.count(name)) return;
  GProductsBarItem* item = CreateItem(name, count);
  if (!item) return;
  CollectControls();
  // The item's icon and count were made outside the layer: they get depths above its card.
  RenumberDepths();
  mItems[name] = item;
}

void GProductsBar::RemoveItem(const str& name) {
  auto it = mItems.find(name);
  if (it == mItems.end()) return;
  GProductsBarItem* item = it->second;
  // The map entry and the list go before the item is destroyed, so neither holds a pointer to it
  // afterwards.
  mItems.erase(it);
  mList.clear();
  DestroyItem(item);
  CollectControls();
}

TPoint GProductsBar::TakeSlot(int width) {
  for (size_t i = 0; i < mRows.size(); ++i) {
    // The limit is strict: a row filled to 600 refuses a width of 50, and the next row, 55 lower,
    // is tried. A slot taken moves the row's fill on by the width; the (0, 0) fallback reserves
    // nothing.
    if (mRows[i] + width < 650) {
      TPoint slot{mRows[i], static_cast<int>(i) * 55};
      mRows[i] += width;
      return slot;
    }
  }
  return TPoint{0, 0};
}

GProductsBarItem* GProductsBar::CreateItem(const str& name, int count) {
  TWindowManager* wm = TWindowManager::GetInstance();
  if (!mScript || !wm) return nullptr;
  // The parameters are handed over in a Lua global, so it is written before the script runs.
  // LuaQuote turns the name into a Lua string literal.
  mScript->DoLuaString("productItemParamsData = { product_type=" + LuaQuote(name) +
                       str::Format(", product_cnt=%d };", count));
  // The script builds into a temporary window. The item is taken out of it before that window is
  // destroyed, or it would go with it; if no item of the expected name and class appears,
  // everything built is dropped.
  TWindow* temp = new TWindow();
  wm->RunWindowScript(temp, "scripts/product_item.lua");
  GProductsBarItem* item = GProductsBarItem::From(temp->FindChild("product_bar_item_" + name, -1));
  if (!item) {
    wm->DestroyWindow(temp);
    return nullptr;
  }
  item->GetParent()->RemoveChild(item);
  AddChild(item, true);
  item->SetProductName(name);
  // StartSlide reads the current position as its start, so this comes first: the item enters from
  // x 800, beyond the 650 limit of a row. Its slot is provisional, as the next OnTimer lays out
  // all items again.
  item->SetPosition(TVec2(800, 0));
  TPoint slot = TakeSlot(item->GetWidth());
  item->MoveTo(slot.x, slot.y);
  item->StartSlide(slot.x, slot.y, 5);
  item->SetCount(count);
  wm->DestroyWindow(temp);
  return item;
}

bool GProductsBar::OnTimer() {
  // Comparing sizes is enough because RemoveItem clears the list: one item removed and another
  // added still leaves 0 against the map's count.
  if (mList.size() != mItems.size()) {
    mList.clear();
    for (auto& entry : mItems) mList.push_back(entry.second);
    mRelayout = true;
  }
  // Only a real change of order moves the items: equal counts keep their places.
  std::vector<GProductsBarItem*> sorted = mList;
  // After a rebuild the list is in map order, so items with equal counts start out ordered by
  // name. Counts 2, 5, 5 become 5, 5, 2 with both fives in their former order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](GProductsBarItem* a, GProductsBarItem* b) { return a->GetCount() > b->GetCount(); });
  if (sorted != mList) {
    mList.swap(sorted);
    mRelayout = true;
  }
  if (mRelayout) {
    mRelayout = false;
    // Rows are refilled from x 10 in sorted order. Three items 300 wide get (10, 0), (310, 0) and
    // (10, 55), since 610 + 300 passes the limit.
    mRows.assign({10, 10});
    for (GProductsBarItem* item : mList) {
      TPoint slot = TakeSlot(item->GetWidth());
      item->MoveTo(slot.x, slot.y);
      item->StartSlide(slot.x, slot.y, 5);
    }
  }
  for (auto& entry : mItems) entry.second->SlideStep();
  GVInterfaceLayer::OnTimer();
  return true;
}

bool GProductsBar::OnMouseLeave() {
  if (GVProductIconPopup* popup = ProductsPopup()) popup->Hide();
  return false;
}

bool GProductsBar::OnMove(TVec2) { return true; }

bool GProductsBar::OnLeave(TVec2) {
  if (GVProductIconPopup* popup = ProductsPopup()) popup->Hide();
  return true;
}

// --- GProductsBarItem ------------------------------------------------------------------------

void GProductsBarItem::PostCreate(TWindowStyle& style) {
  GOrdersBarAccelerator::PostCreate(style);
  if (mObject) {
    // The width is measured once, here, and stays 0 without an object; TakeSlot relies on it.
    GVRect bounds = mObject->GetBounds(nullptr, false);
    mWidth = static_cast<int>(bounds.right - bounds.left);
  }
  TWindow* icon = FindChild("product_icon", -1);
  mIcon = icon && icon != this && icon->IsKindOf(GVImage::GetClassId()) ? static_cast<GVImage*>(icon) : nullptr;
  mText = GVText::From(FindChild("product_text", -1));
  mShadow = GVText::From(FindChild("product_text_shadow", -1));
}

void GProductsBarItem::SetCount(int n) {
  // The count is stored even when the texts are missing, because the bar sorts by it.
  mCount = n;
  if (mText && mShadow) {
    mText->SetText(str::Format("%d", n));
    mShadow->SetText(str::Format("%d", n));
  }
}

GGameObject* GProductsBarItem::FindSeedSac() const {
  GLevel* level = GLogicalMediator::Instance().GetLevel();
  if (!level) return nullptr;
  for (GGameObject* object : level->SimpleObjects().Entries()) {
    if (object && object->IsKindOf(GTypeId::GSeedSac) && object->GetSeedType() == mProduct) return object;
  }
  return nullptr;
}

void GProductsBarItem::UnlinkSeedSac() {
  auto* bag = dynamic_cast<GAcceleratedObject*>(FindSeedSac());
  // Only a link to this very item is dropped; a bag linked to another accelerator keeps it.
  if (bag && bag->GetAccelerator() == this) bag->DetachAccelerator();
}

void GProductsBarItem::SetGlow(bool on) {
  if (!mIcon) return;
  // The wish is stored apart from the effective glow, so a request made while blocked takes effect
  // once the block ends.
  mGlowWanted = on;
  const bool glow = on && !mBlocked;
  if (GGameObject* object = FindSeedSac()) {
    if (auto* bag = dynamic_cast<GAcceleratedObject*>(object)) {
      if (glow) {
        bag->AttachAccelerator(this);
      } else {
        bag->DetachAccelerator();
      }
    }
    SetShown(true);
  }
  SetIconGlow(mIcon, glow, false);
}

void GProductsBarItem::StartSlide(int x, int y, int steps) {
  mTargetX = x;
  mTargetY = y;
  // The slide starts from where the item is now, so a new target given in mid-slide continues
  // without a jump back.
  mStartX = mObject ? mObject->deltaX : mX;
  mStartY = mObject ? mObject->deltaY : mY;
  mDx = static_cast<float>(x - static_cast<int>(mStartX));
  mDy = static_cast<float>(y - static_cast<int>(mStartY));
  mSteps = steps;
  mStepDone = 0;
}

// Positions are computed from the start point, not added up: from 800 to 10 in 5 steps gives 642,
// 484, 326, 168, 10. The first test also keeps a step count of 0 away from the division.
void GProductsBarItem::SlideStep() {
  if (mStepDone >= mSteps) return;
  ++mStepDone;
  float f = static_cast<float>(mStepDone) / static_cast<float>(mSteps);
  SetPosition(TVec2(mStartX + mDx * f, mStartY + mDy * f));
}

bool GProductsBarItem::OnEnter(TVec2) {
  GVProductIconPopup* popup = ProductsPopup();
  if (!mProduct.IsEmpty() && popup) {
    popup->SetPosition(TVec2(mX + 20, mY + 20));
    popup->SetProduct(mProduct);
    popup->Show();
  }
  return true;
}

bool GProductsBarItem::OnMove(TVec2) { return true; }

bool GProductsBarItem::OnLeave(TVec2) {
  if (GVProductIconPopup* popup = ProductsPopup()) popup->Hide();
  return true;
}
