/*
 * Shows the accepted orders of a level as a column of items and passes what is done to them on to
 * the level's orders manager. AddOrder builds an item by running a layout script; UpdateOrderItem
 * then refreshes its hearts, cooldown, goods and sell button from the order, to which the item
 * keeps a pointer. OnTimer sorts and stacks the items by queue position and ticks their slides and
 * automatic sale. A pacifier dropped on an item goes out through Lua as CPP_OnOrderPacifier, which
 * the bar itself binds. The bar registers with the manager in OnInitComplete, so a level must
 * exist by then.
 */
#include "src/hud/ordersbar.h"

#include <algorithm>

#include "core/script/script.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowstyle.h"
#include "src/game/corehost.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/game/particlewnd.h"
#include "src/game/scriptcall.h"
#include "src/gv/gvobject.h"
#include "src/gv/statenames.h"
#include "src/hud/gamewnd.h"
#include "src/hud/productpopups.h"

namespace {

GLevel* CurrentLevel() { return GLogicalMediator::Instance().GetLevel(); }

// Null without a level, or when the level's manager is of another class, so callers check the
// result.
GOrdersManager* LevelOrders() {
  GLevel* level = CurrentLevel();
  return level ? dynamic_cast<GOrdersManager*>(level->GetOrdersManager()) : nullptr;
}

// Casts by class id instead of RTTI. A null window or one of another class gives null, so a
// FindChild result can be passed straight in.
template <class T>
T* Typed(TWindow* window) {
  return window && window->IsKindOf(T::GetClassId()) ? static_cast<T*>(window) : nullptr;
}

// The order the bar is making an item for: the item's post-create finds it there when the
// orders manager does not hold it.
GOrder* g_orderInMaking = nullptr;

// Null when the current game window is not a GGameWnd, as when no level screen is up.
GVProductIconPopup* LevelScreenPopup(bool second) {
  GGameWnd* wnd = dynamic_cast<GGameWnd*>(GLogicalMediator::Instance().GetGameWnd());
  if (!wnd) return nullptr;
  return second ? wnd->GetProductIconPopup2() : wnd->GetProductIconPopup();
}

}  // namespace

// The address of a class's own Create function serves as its id, which needs no registry. IsKindOf
// climbs through Base, so Base has to be the direct parent, or the classes between are not
// recognised.
#define ORDERS_CLASS_IDENTITY(Class, Base)                                                      \
  TWindow* Class::Create() { return new Class(); }                                              \
  TClassId Class::GetClassId() { return reinterpret_cast<TClassId>(&Class::Create); }           \
  bool Class::IsKindOf(TClassId id) const { return id == GetClassId() || Base::IsKindOf(id); }

ORDERS_CLASS_IDENTITY(GOrdersBar, GVInterfaceLayer)
ORDERS_CLASS_IDENTITY(GOrdersBarItem, GVImage)
ORDERS_CLASS_IDENTITY(GOrdersBarPacifier, GVButton)
ORDERS_CLASS_IDENTITY(GVOrderInfoImage, GVImage)

// --- GOrdersBar ------------------------------------------------------------------------------

GOrdersBar* GOrdersBar::From(TWindow* window) { return Typed<GOrdersBar>(window); }
GOrdersBarItem* GOrdersBarItem::From(TWindow* window) { return Typed<GOrdersBarItem>(window); }

GOrdersBar::GOrdersBar() {
  mScript = GetCoreHost()->GetMainScript();
  // With no main script nothing is bound, and CreateItem later refuses every order.
  if (!mScript) return;
  lua_State* L = mScript->GetState();
  mBindings.Member(L, "CPP_OnOrdersBarInitComplete", this, &GOrdersBar::OnInitComplete);
  mBindings.Member(L, "CPP_OnOrderPacifier", this, &GOrdersBar::OnOrderPacifier);
  mBindings.Member(L, "CPP_MoveOrderUp", this, &GOrdersBar::ScriptMoveOrderUp);
  mBindings.Member(L, "CPP_MoveOrderDown", this, &GOrdersBar::ScriptMoveOrderDown);
  mBindings.Member(L, "CPP_SetOrdersBarVisible", this, &GOrdersBar::ScriptSetVisible);
}

GOrdersBar::~GOrdersBar() {
  // The bindings hold this pointer, so they go before the bar does.
  mBindings.Clear();
  // The orders manager must not keep a bar that is gone.
  if (GOrdersManager* orders = LevelOrders()) orders->UnregisterOrdersBar(this);
}

GOrdersManager* GOrdersBar::Orders() const { return LevelOrders(); }

void GOrdersBar::PostCreate(TWindowStyle& style) {
  GVInterfaceLayer::PostCreate(style);
  mSellOffPacifier = GVButton::From(FindChild("sell_off_pacifier_btn", -1));
  mSellParticle = Typed<TPSimple>(FindChild("sell_particle", -1));
}

GOrdersBarItem* GOrdersBar::FindItem(int orderId) const {
  auto it = mItems.find(orderId);
  return it == mItems.end() ? nullptr : it->second;
}

// The middle of the item's width, 20 below its top: left 100, right 300 and top 50 give (200, 70).
TVec2 GOrdersBar::FlyTextPoint(GOrdersBarItem* item) {
  const TRect r = item->GetGlobalRect();
  return TVec2(static_cast<float>(r.left + r.right) / 2.0f, static_cast<float>(r.top) + 20.0f);
}

void GOrdersBar::AddOrder(GOrder& order) {
  // Orders not in the accepted state and orders already shown are ignored, so a repeated call
  // neither adds a second item nor pays again.
  if (order.state != GOrder::kAccepted || mItems.count(order.id)) return;
  GOrdersBarItem* item = CreateItem(order);
  if (!item) return;
  CollectControls();
  // The item's parts were made outside the layer: they get depths above the item's card.
  RenumberDepths();
  mItems[order.id] = item;
  if (mScript) ScriptCallWithBool(mScript, "ShowOrdersBar", true);
  // Goods that are already there when the order arrives are paid at once. Amounts 3 and 2 with 1
  // and 2 missing give 2 ready; at a score of 10 that adds 20.
  int ready = 0;
  for (const GOrderLine& line : order.lines) ready += line.amount - line.missing;
  GLevel* level = CurrentLevel();
  GLevelStats* stats = level ? level->GetLevelStats() : nullptr;
  if (ready > 0 && stats) {
    int amount = ready * level->GetReadyProductScore();
    stats->ShowScoreText(FlyTextPoint(item), amount, 0);
    stats->AddMoneyOfKind(amount, 3);
  }
}

GOrdersBarItem* GOrdersBar::CreateItem(GOrder& order) {
  TWindowManager* wm = TWindowManager::GetInstance();
  if (!mScript || !wm) return nullptr;
  // The order goes to Lua as a global table, which must be set before the layout script runs.
  mScript->DoLuaString("orderItemParamsData = " + GLogicalMediator::Instance().OrderToLuaText(OrderInfoOf(order)) + ";");
  TWindow* temp = new TWindow();
  // Set only for the length of the script run, since the item's PostCreate happens inside it;
  // clearing it afterwards keeps a later item from picking up an old order.
  g_orderInMaking = &order;
  wm->RunWindowScript(temp, "scripts/order_item.lua");
  g_orderInMaking = nullptr;
  GOrdersBarItem* item = GOrdersBarItem::From(temp->FindChild(str::Format("orders_bar_item_%d", order.id), -1));
  // A missing item, or the temporary window itself, counts as failure: the temporary tree is
  // destroyed and AddOrder records nothing.
  if (!item || item == temp) {
    wm->DestroyWindow(temp);
    return nullptr;
  }
  // The item moves to the bar before the temporary window is destroyed, so it is no longer part of
  // that tree.
  item->GetParent()->RemoveChild(item);
  AddChild(item, true);
  wm->DestroyWindow(temp);
  const int y = mCursor;
  // The item enters at x 170 and slides to x 20 at its row. StartSlide takes the current position
  // as its start, so the position is set first.
  item->SetPosition(TVec2(170, static_cast<float>(y)));
  item->MoveTo(20, y);
  item->StartSlide(TVec2(20, static_cast<float>(y)), 5);
  // The cursor is the top of the next row: an item of height 80 placed at 35 moves it to 124.
  mCursor += item->GetHeight() + 9;
  item->SetOrder(&order);
  return item;
}

void GOrdersBar::UpdateOrderItem(GOrder& order) {
  if (GOrdersBarItem* item = FindItem(order.id)) item->UpdateState(order);
}

void GOrdersBar::RemoveOrderItem(GOrder& order) {
  GOrdersBarItem* item = FindItem(order.id);
  if (!item) return;
  GLevel* level = CurrentLevel();
  if (GLevelStats* stats = level ? level->GetLevelStats() : nullptr) {
    // The texts are placed from the item's rectangle, so this comes before the item is destroyed.
    // The bonus gets its own text 30 lower: money 120 with bonus 20 shows 100 and 20.
    TVec2 at = FlyTextPoint(item);
    stats->ShowMoneyText(at, order.money - order.bonus, 0);
    stats->ShowBonusText(TVec2(at.x, at.y + 30), order.bonus, 0);
  }
  mItems.erase(order.id);
  // Clearing the list drops its pointer to the item and makes OnTimer rebuild it. Without this,
  // one removal and one addition between two ticks would leave the sizes equal and a dead pointer
  // in the list.
  mList.clear();
  RemoveChild(item);
  if (TWindowManager* wm = TWindowManager::GetInstance()) {
    wm->DestroyWindow(item);
  } else {
    delete item;
  }
  CollectControls();
}

void GOrdersBar::ShowOrderLost(GOrder& order) {
  GOrdersBarItem* item = FindItem(order.id);
  GLevel* level = CurrentLevel();
  GLevelStats* stats = level ? level->GetLevelStats() : nullptr;
  if (!item || !stats) return;
  stats->ShowOrderLostText(FlyTextPoint(item), 0);
}

void GOrdersBar::ShowPoiseDrop(GOrder& order) {
  GOrdersBarItem* item = FindItem(order.id);
  GLevel* level = CurrentLevel();
  GLevelStats* stats = level ? level->GetLevelStats() : nullptr;
  // Shown as a loss: a sellOffValue of 15 appears as -15.
  if (item && stats) stats->ShowMoneyText(FlyTextPoint(item), -order.sellOffValue, 0);
}

void GOrdersBar::StartPacifierAt(GOrder& order) {
  GOrdersBarItem* item = FindItem(order.id);
  if (!item || !mSellParticle) return;
  mSellParticle->MoveTo(item->GetRect().left, item->GetRect().top);
  if (TScript* script = mSellParticle->GetParticleSystem()->GetScript()) {
    // Runs in the particle system's own script, not the main one: its Start function is called if
    // it has one, otherwise gActive is set.
    script->DoLuaString("if(Start) then Start(); else gActive = true; end;");
  }
}

// Takes every item down without the money texts of RemoveOrderItem. Items are looked up by name
// among the children, so an entry whose window has left the tree is only forgotten, not destroyed
// again.
void GOrdersBar::RemoveAllItems() {
  TWindowManager* wm = TWindowManager::GetInstance();
  for (auto& entry : mItems) {
    TWindow* child = FindChild(str::Format("orders_bar_item_%d", entry.first), -1);
    if (!child || child == this) continue;
    if (TWindow* parent = child->GetParent()) parent->RemoveChild(child);
    if (wm) {
      wm->DestroyWindow(child);
    } else {
      delete child;
    }
  }
  CollectControls();
  mItems.clear();
  mList.clear();
}

// Hides the bar for a while without touching mWanted, so that lifting the block brings back the
// visibility last asked for.
void GOrdersBar::SetBlockHidden(bool blocked) {
  if (blocked) {
    if (!mBlockHidden) SetWindowFlags(GetFlags() & ~kFlagVisible);
    mBlockHidden = true;
  } else {
    // The flag is cleared first because SetVisible does nothing while it is set.
    mBlockHidden = false;
    SetVisible(mWanted);
  }
}

// Returns the visibility in force as wanted, not the one requested: during a block the request is
// dropped and the old wish returned.
bool GOrdersBar::SetVisible(bool visible) {
  if (mBlockHidden) return mWanted;
  mWanted = visible;
  SetWindowFlags(visible ? (GetFlags() | kFlagVisible) : (GetFlags() & ~kFlagVisible));
  return visible;
}

void GOrdersBar::OnInitComplete() {
  bool sellOff = false;
  GLevel* level = CurrentLevel();
  if (level) {
    if (GOrdersManager* orders = LevelOrders()) orders->RegisterOrdersBar(this);
    if (TLuaTable* data = level->GetScript().GetGlobalTable("LevelData")) {
      // The tables from the script are owned here. Locals are released in reverse order, so the
      // inner tables go before the outer one. A missing table at any depth leaves sellOff false.
      std::unique_ptr<TLuaTable> owned(data);
      std::unique_ptr<TLuaTable> info(owned->GetTable("level"));
      std::unique_ptr<TLuaTable> pacifiers(info ? info->GetTable("pacifiers") : nullptr);
      if (pacifiers) sellOff = pacifiers->GetBool("sell_off", false);
    }
  }
  if (mSellOffPacifier) {
    mSellOffPacifier->SetEnabled(true, true);
    if (GVObject* object = mSellOffPacifier->GetObject()) {
      object->visible = sellOff;
      object->dirty = true;
    }
  }
  // A block left standing would make SetVisible ignore requests, so it is lifted before the script
  // is told to hide the bar.
  mBlockHidden = false;
  if (mScript) ScriptCallWithBool(mScript, "ShowOrdersBar", false);
}

void GOrdersBar::OnOrderPacifier(int orderId, int kind) {
  GOrdersBarItem* item = FindItem(orderId);
  GOrdersManager* orders = LevelOrders();
  // Selling off only disables its button here; the kind then reaches ChangePoise in the last
  // branch like other kinds.
  if (kind == kPacifierSellOff && mSellOffPacifier) {
    mSellOffPacifier->SetEnabled(false, true);
  }
  if (kind == kPacifierPhoneCall) {
    GOrder* order = orders ? orders->FindOrderRecord(orderId) : nullptr;
    // A calming call is queued only for a known order whose cooldown has run out.
    if (order && order->coolDown <= 0) {
      if (GOrdersPhoneView* phone = orders->GetPhone()) phone->QueueCalmingCall(orderId);
      if (item) item->DisablePacifierButton();
    }
  } else if (kind == kPacifierWater) {
    GOrdersTableView* table = orders ? orders->GetTable() : nullptr;
    // The button is disabled only if the table accepted the request, so a refused one can be tried
    // again.
    if (table && table->ServePacifier(orderId)) {
      if (item) item->DisablePacifierButton();
    }
  } else if (orders) {
    orders->ChangePoise(orderId, kind);
  }
}

// Moving an order is left to the manager; the bar follows at its next OnTimer, which sorts by the
// queuePosition the orders then hold.
void GOrdersBar::ScriptMoveOrderUp(int orderId) {
  if (GOrdersManager* orders = LevelOrders()) orders->MoveOrderBack(orderId);
}

void GOrdersBar::ScriptMoveOrderDown(int orderId) {
  if (GOrdersManager* orders = LevelOrders()) orders->MoveOrderForward(orderId);
}

bool GOrdersBar::OnTimer() {
  // A difference in size is the sign that items came or went; the list is then rebuilt in id order
  // and sorted below.
  if (mList.size() != mItems.size()) {
    mList.clear();
    for (auto& entry : mItems) mList.push_back(entry.second);
    mRelayout = true;
  }
  // An item without an order compares as not before any other.
  auto before = [](GOrdersBarItem* a, GOrdersBarItem* b) {
    return a->GetOrder() && b->GetOrder() && a->GetOrder()->queuePosition < b->GetOrder()->queuePosition;
  };
  for (size_t i = 1; i < mList.size(); ++i) {
    if (!before(mList[i - 1], mList[i])) {
      std::stable_sort(mList.begin(), mList.end(), before);
      mRelayout = true;
      break;
    }
  }
  if (mRelayout) {
    mRelayout = false;
    // Rows are stacked again from y 35 with a gap of 9: two items of height 80 stand at 35 and
    // 124. Each slides from where it is now, so a change during a slide does not make it jump
    // back.
    mCursor = 35;
    for (GOrdersBarItem* item : mList) {
      item->MoveTo(20, mCursor);
      item->StartSlide(TVec2(20, static_cast<float>(mCursor)), 5);
      mCursor += item->GetHeight() + 9;
    }
  }
  // Ticking after the layout lets a new slide take its first step in this same call.
  for (auto& entry : mItems) entry.second->Tick();
  GVInterfaceLayer::OnTimer();
  return true;
}

bool GOrdersBar::OnMouseMove(TPoint point) {
  GVInterfaceLayer::OnMouseMove(point);
  return false;
}

// Hides the popup that GVOrderInfoImage shows, for when the pointer leaves the bar as a whole.
bool GOrdersBar::OnMouseLeave() {
  if (GVProductIconPopup* popup = LevelScreenPopup(true)) popup->Hide();
  return false;
}

// --- GOrdersBarItem --------------------------------------------------------------------------

void GOrdersBarItem::PostCreate(TWindowStyle& style) {
  GVImage::PostCreate(style);
  // The height comes from the artwork, with the fraction cut off; the bar uses it to stack the
  // rows.
  if (mObject) {
    GVRect bounds = mObject->GetBounds(nullptr, false);
    mHeight = static_cast<int>(bounds.bottom - bounds.top);
  }
  const int id = style.GetInt("order_id", 0);
  GOrder* order = nullptr;
  // An order_id that is absent reads as 0 and skips the lookup; the item then has no product
  // controls.
  if (id > 0) {
    if (GOrdersManager* orders = LevelOrders()) order = orders->FindOrderRecord(id);
    if (!order && g_orderInMaking && g_orderInMaking->id == id) order = g_orderInMaking;
  }
  if (order) {
    for (const GOrderLine& line : order->lines) {
      // Two lines for the same product share one set of controls.
      if (mProducts.count(line.name)) continue;
      ProductControls c;
      c.value = GVText::From(FindChild("product_val_" + line.name, -1));
      c.check = Typed<GVImage>(FindChild("product_chk_" + line.name, -1));
      c.pot = Typed<GVImage>(FindChild("product_ico_pot_" + line.name, -1));
      mProducts[line.name] = c;
    }
  }
  // Counted in ticks of the bar, not in seconds; 30 when the style gives no value.
  mAutosell = style.GetInt("autosell_delay", 30);
  mHearts = Typed<GVImage>(FindChild("order_hearts", -1));
  mSellButton = GVButton::From(FindChild("sell_order_btn", -1));
  mPacifierButton = GVButton::From(FindChild("order_pacifier_btn", -1));
  mPacifierProgress = Typed<GVImage>(FindChild("order_pacifier_progressbar", -1));
}

// A null control is skipped, so parts that a layout leaves out need no check by the caller.
void GOrdersBarItem::SetState(GVBaseInterfaceControl* control, const str& state) {
  if (control) control->SetAnimState(GVStateKey(state));
}

// Picks the highlight for the smaller card when the order has fewer than three lines, as in
// "highlight_can_sell_small".
str GOrdersBarItem::SizeSuffix() const { return mOrder && mOrder->lines.size() < 3 ? str("_small") : str(); }

void GOrdersBarItem::UpdateState(GOrder& order) {
  // Tick and OnDropTarget read the order through this pointer later, so it must outlive the item's
  // use of it.
  mOrder = &order;
  const str suffix = SizeSuffix();
  if (mHearts) {
    int n = 0;
    if (order.poiseStep > 0) {
      // Rounds to the nearest step, with an exact half going down: with a step of 2, poise 7.6
      // gives 3 and a rest of 1.6, so 4, while poise 7 stays at 3. A step of 0 or less shows none,
      // which also avoids dividing by zero.
      n = static_cast<int>(order.poise / order.poiseStep);
      float rest = order.poise - static_cast<float>(n) * order.poiseStep;
      if (rest > order.poiseStep * 0.5f) ++n;
    }
    n = std::max(0, std::min(n, 10));
    const int s = mShownHearts;
    if (n != s) {
      // A loss is reported only when the fall ends on an even number: 7 to 6 reports, 6 to 5 does
      // not, and 7 to 4 reports once. The starting value -1 is below every count, so the first
      // display never counts as a loss.
      if (n < s && n % 2 == 0) GLogicalMediator::Instance().OnHeartLost();
      str newKey = str::Format("star_%d", n);
      str transition;
      if (n < s) {
        // Falling from 6 to 4 turns the card critical and plays "star_6_lost"; rising from 4 to 5
        // ends the warning and plays "star_5_earn". Losses are named after the old count, gains
        // after the new.
        if (n <= 4) SetState(this, "highlight_critical" + suffix);
        if (s != -1) transition = str::Format("star_%d_lost", s);
      } else {
        if (n > 4) SetState(this, str("highlight") + (order.isFull ? "_can_sell" : "_hide") + suffix);
        if (s != -1) transition = newKey + "_earn";
      }
      SetState(mHearts, newKey);
      SetState(mHearts, transition);
      mShownHearts = n;
    }
  }
  const float duration = order.callbackInterval;
  const float left = order.coolDown;
  if (duration > 0) {
    if (left > 0) {
      // The share of the cooldown that has passed: 30 left of 40 gives 0.25, so alpha 0.375 and
      // "timer_2". Alpha climbs from 0.25 towards 0.75 and reaches 1 only when the button is
      // enabled again.
      float v = 1.0f - left / duration;
      if (mPacifierButton && mPacifierButton->GetObject()) {
        mPacifierButton->GetObject()->alpha = (v + 0.5f) * 0.5f;
        mPacifierButton->GetObject()->dirty = true;
      }
      // The bar has eight stages, numbered from 0. A cooldown of exactly 0 matches neither branch
      // and changes nothing.
      SetState(mPacifierProgress, str::Format("timer_%d", static_cast<int>(v * 8)));
    } else if (left < 0) {
      if (mPacifierButton) {
        mPacifierButton->SetEnabled(true, true);
        if (GVObject* object = mPacifierButton->GetObject()) {
          object->alpha = 1.0f;
          object->dirty = true;
        }
      }
      SetState(mPacifierProgress, "normal");
    }
  }
  for (const GOrderLine& line : order.lines) {
    auto it = mProducts.find(line.name);
    if (it == mProducts.end()) continue;
    // A line with 3 missing shows "3" and its pot picture; once nothing is missing the number and
    // the pot give way to the check mark.
    if (it->second.value) it->second.value->SetText(line.missing > 0 ? str::Format("%d", line.missing) : str());
    SetState(it->second.check, line.missing <= 0 ? "check" : "normal");
    SetState(it->second.pot, line.missing > 0 ? "pot_" + line.name : str("normal"));
  }
  if (mSellButton) {
    // A bouquet is made of the whole order: its button waits for every flower.
    mSellButton->SetEnabled(order.bouquet ? order.isFull : order.canSell > 0, true);
    // mReadyShown limits the blink, sound and tutorial reports to the first update that finds the
    // order full, since updates keep coming afterwards.
    if (!mReadyShown && order.isFull) {
      SetState(mSellButton, "sell_btn_blink");
      mReadyShown = true;
      SetState(this, "highlight_can_sell" + suffix);
      GLogicalMediator& hub = GLogicalMediator::Instance();
      // Reports the particular action first, "driveup_blink_sell" or "phone_blink_sell", and then
      // the one common to both.
      hub.ReportTutorialAction(str(order.kind == GOrder::kDriveUp ? "driveup" : "phone") + "_blink_sell");
      hub.ReportTutorialAction("order_blink_sell");
      hub.PlaySoundEvent("order_ready", 0.0);
      if (TScript* script = GetCoreHost()->GetMainScript()) ScriptCallWithBool(script, "ShowOrdersBar", true);
    }
  }
}

void GOrdersBarItem::StartSlide(TVec2 target, int steps) {
  // The artwork's offset is the true position while there is artwork; the window's own position
  // stands in without it.
  mStartX = mObject ? mObject->deltaX : mX;
  mStartY = mObject ? mObject->deltaY : mY;
  mDx = target.x - mStartX;
  mDy = target.y - mStartY;
  mSteps = steps;
  mStepDone = 0;
}

void GOrdersBarItem::Tick() {
  if (mStepDone < mSteps) {
    ++mStepDone;
    // Linear steps: from x 170 to 20 in 5 steps, the second has f = 0.4 and x 110. With 0 steps
    // the test above fails and nothing is divided.
    float f = static_cast<float>(mStepDone) / static_cast<float>(mSteps);
    SetPosition(TVec2(mStartX + mDx * f, mStartY + mDy * f));
  }
  if (!mOrder) return;
  if (mOrder->kind == GOrder::kDriveUp) {
    GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner();
    bool cola = planner && planner->GetProductCount("cola") > 0;
    // Acts only when cola appears or runs out, so the button is not set again on every tick.
    // Without a planner there is no cola.
    if (cola != mCola) {
      if (cola) {
        EnablePacifierButton();
      } else {
        DisablePacifierButton();
      }
      mCola = cola;
    }
  }
  // A full phone order sells itself. mAutosell counts down first, then mFade: alpha is mFade / 5,
  // so 3 gives 0.6. The sale is sent when mFade is exactly 0; below that neither branch runs, so
  // it is not sent twice.
  if (mOrder->kind == GOrder::kPhone && mOrder->isFull) {
    if (mAutosell > 0) {
      --mAutosell;
      return;
    }
    if (mFade > 0) {
      if (mObject) {
        mObject->alpha = static_cast<float>(mFade) / 5.0f;
        mObject->dirty = true;
      }
    } else if (mFade == 0) {
      if (TScript* script = GetCoreHost()->GetMainScript()) ScriptCallIntWithInts(script, "CPP_OnSellOrder", {mOrder->id});
    }
    --mFade;
    --mAutosell;
  }
}

void GOrdersBarItem::DisablePacifierButton() {
  // Only orders of kind 1 or 2 have their button switched; for others the call does nothing.
  if (!mOrder || (mOrder->kind != 1 && mOrder->kind != 2) || !mPacifierButton) return;
  mPacifierButton->SetEnabled(false, true);
  if (GVObject* object = mPacifierButton->GetObject()) {
    // The same alpha at which the cooldown in UpdateState starts, so the fade back in begins
    // without a jump.
    object->alpha = 0.25f;
    object->dirty = true;
  }
}

void GOrdersBarItem::EnablePacifierButton() {
  if (!mOrder || (mOrder->kind != 1 && mOrder->kind != 2) || !mPacifierButton) return;
  mPacifierButton->SetEnabled(true, true);
  if (GVObject* object = mPacifierButton->GetObject()) {
    object->alpha = 1.0f;
    object->dirty = true;
  }
}

void GOrdersBarItem::OnDropTarget(GVInterfaceControl* dragged, TVec2) {
  auto* pacifier = Typed<GOrdersBarPacifier>(dragged);
  if (!pacifier || !mOrder) return;
  if (TScript* script = GetCoreHost()->GetMainScript()) {
    // The item holds no pointer to the bar, so the drop goes through the script function: order 12
    // and kind 2 become CPP_OnOrderPacifier(12, 2).
    ScriptCallIntWithInts(script, "CPP_OnOrderPacifier", {mOrder->id, pacifier->GetKind()});
  }
}

// --- GOrdersBarPacifier ----------------------------------------------------------------------

void GOrdersBarPacifier::PostCreate(TWindowStyle& style) {
  GVButton::PostCreate(style);
  mKind = style.GetInt("pacifier", 0);
  // The resting place is noted once, before any drag, so that OnDrop can put the pacifier back.
  mHomeX = mObject ? mObject->deltaX : mX;
  mHomeY = mObject ? mObject->deltaY : mY;
  SetDepth(100);
}

bool GOrdersBarPacifier::OnDown(TVec2 point) {
  // Calls the base control directly, passing over GVButton's own handling of the press.
  GVBaseInterfaceControl::OnDown(point);
  return true;
}

// Raised by 100 to lie above its neighbours while dragged; OnDrop takes the same 100 off, so the
// two amounts must stay equal.
void GOrdersBarPacifier::OnDragBegin(TVec2) { SetDepth(GetDepth() + 100); }
void GOrdersBarPacifier::OnDrag(TVec2 point) { SetPosition(point); }

void GOrdersBarPacifier::OnDrop(TVec2) {
  SetDepth(GetDepth() - 100);
  // Goes home whether or not an item took the drop.
  SetPosition(TVec2(mHomeX, mHomeY));
}

// --- GVOrderInfoImage ------------------------------------------------------------------------

void GVOrderInfoImage::PostCreate(TWindowStyle& style) {
  GVImage::PostCreate(style);
  mProduct = style.GetString("product");
}

GVProductIconPopup* GVOrderInfoImage::Popup() {
  // Looked up each time: the level screen may have been made again since.
  mPopup = LevelScreenPopup(true);
  return mPopup;
}

bool GVOrderInfoImage::OnEnter(TVec2) {
  GVProductIconPopup* popup = Popup();
  if (!popup) return true;
  TVec2 at = GetPosition();
  if (mObject) {
    // The effective offsets are brought up to date before they are read; they replace the
    // control's own position when there is artwork.
    mObject->UpdateVisual();
    at = TVec2(mObject->effective.deltaX, mObject->effective.deltaY);
  }
  // The popup stands to the right of the bar's picture: (100, 200) gives (770, 215). Its product
  // is set before it is shown.
  popup->SetPosition(TVec2(at.x + 670, at.y + 15));
  popup->SetProduct(mProduct);
  popup->Show();
  return true;
}

bool GVOrderInfoImage::OnMove(TVec2) { return true; }

bool GVOrderInfoImage::OnLeave(TVec2) {
  if (GVProductIconPopup* popup = Popup()) popup->Hide();
  return true;
}
