/*
 * Keeps the stored unit count, the pictures that show it and the level's stock in step. Init reads
 * the count from the save and collects the pot visuals and the skill that the drawing relies on,
 * so it has to run first. Later changes arrive through OnStockChanged or OnProductReceived, and
 * each change of mUnits is followed by RefreshPots. AddProducts also passes the change of free
 * room back to the stock. Milk cans follow a separate number, the mirrored milk count, and do not
 * depend on mUnits.
 */
#include "src/level/storehouse.h"

#include <algorithm>

#include "core/base/numeric.h"
#include "core/script/luadata.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "src/game/corehost.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/game/scriptcall.h"
#include "src/game/statistic.h"
#include "src/gv/gvobject.h"
#include "src/level/levelhelpers.h"
#include "src/objects/objectparts.h"

using namespace levelobj;

namespace {

void ShowVisual(GVObject* visual, bool visible) {
  visual->visible = visible;
  visual->dirty = true;
}

}  // namespace

GGameObject* GStoreHouse::Clone() const {
  auto* copy = new GStoreHouse();
  copy->CopyHeap(*this);
  // The copy starts with no units, product entries or pot pictures of its own; Init fills in units
  // and pots for the placed instance.
  copy->mCapacity = mCapacity;
  copy->mBlockPopup = mBlockPopup;
  return copy;
}

bool GStoreHouse::Load(const str& typeName, TLuaTable* table) {
  if (!GHeapActionObject::Load(typeName, table)) return false;
  mCapacity = TruncToInt(table->GetNumber("source_count"));
  return true;
}

bool GStoreHouse::Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved,
                       TLuaTable* typeTable) {
  bool ok = GHeapActionObject::Init(name, instance, levelType, saved, typeTable);
  mPots.clear();
  if (mVisual) {
    for (int i = 1; i <= kPotVisuals; ++i) {
      // A pot missing from the visual is skipped, so an index in mPots need not match the number
      // in the pot's name.
      if (GVObject* pot = mVisual->FindChild(str::Format("pot_%d", i).CStr())) mPots.push_back(pot);
    }
  }
  if (levelType) mSkill = TruncToInt(levelType->GetNumber("skill"));
  SetSimpleAnimState(str::Format("skill_%d", mSkill));
  if (instance) mBlockPopup = instance->GetBool("block_popup") ? 1 : 0;
  mUnits = saved ? TruncToInt(saved->GetNumber("source")) : 0;
  // A saved count above the capacity is cut: 30 saved with a capacity of 24 gives 24. This comes
  // before the planner is told the free room, which would otherwise be negative.
  mUnits = std::max(0, std::min(mUnits, mCapacity));
  if (GActionPlannerBase* planner = Planner()) planner->SetProductCount(mMainExpected, FreeRoom(), true);
  if (GLevel* level = Level()) level->SetSpecialObject(GLevel::kSlotStoreHouse, ok ? this : nullptr);
  RefreshPots();
  GStatistic::Instance().SetValue(0, 10, mUnits);
  return ok;
}

void GStoreHouse::RefreshPots() {
  if (mUnits <= 0) {
    SetSimpleAnimState("hide_drapery");
    for (GVObject* pot : mPots) ShowVisual(pot, false);
  } else if (mUnits < mCapacity) {
    double rows = mSkill == 0 ? 16.0 : 12.0;
    // The capacity is above zero here, so the division holds. With skill 0, capacity 20 and 5
    // units, 16 / 20 * 5 shows 4 pots; with another skill, 1 unit gives 0.6 and shows none.
    int shown = static_cast<int>(rows / mCapacity * mUnits);
    SetSimpleAnimState("hide_drapery");
    SetSimpleAnimState(str::Format("pots_%d", mSkill));
    for (size_t i = 0; i < mPots.size(); ++i) ShowVisual(mPots[i], static_cast<int>(i) < shown);
  } else {
    SetSimpleAnimState(str::Format("pots_%d", mSkill));
    for (GVObject* pot : mPots) ShowVisual(pot, true);
    SetSimpleAnimState(str::Format("drapery_%d", mSkill));
  }
}

void GStoreHouse::ShowFull() {
  mFull = 1;
  ClickPopupHelp(7);
}

// The popup comes once per filling. With capacity 10, going from 9 to 10 shows it, 11 stays
// silent, and dropping to 9 clears the flag so that the next filling shows it again.
void GStoreHouse::CheckFull() {
  if (!mFull && FreeRoom() < 1) ShowFull();
  if (FreeRoom() > 0 && mFull) mFull = 0;
}

int GStoreHouse::AddProducts(const str& product, int n) {
  // Must be read before mUnits changes. With capacity 10 and 9 units, adding 2 moves the room from
  // 1 to 0, so the stock loses 1 and not 2.
  const int oldRoom = GetFreeRoom();
  mUnits = std::max(0, mUnits + n);
  RefreshPots();
  // The free room follows the change, but never below none: a unit stored past the room
  // (two picks finishing together) takes no room that is not there.
  AddStock(mMainExpected, GetFreeRoom() - oldRoom, true);
  // A removal beyond what the product brought in leaves its entry at 0.
  int& entry = mProducts[product];
  entry = std::max(0, entry + n);
  CheckFull();
  return n;
}

void GStoreHouse::OnProductReceived(GFieldObject*, const str&) {
  // Only the total grows here; unlike AddProducts, this leaves the product's entry and the stock's
  // free room alone.
  mUnits += 1;
  RefreshPots();
  CheckFull();
}

void GStoreHouse::Activate() {
  mActivated = 1;
  GHeapActionObject::Activate();
  // Calls ShowFull directly, so a store that is already full on activation shows the popup
  // whatever mFull says.
  if (FreeRoom() < 1) ShowFull();
}

void GStoreHouse::ShowMilkCans(int count) {
  mMilkCans = count;
  SetSimpleAnimState(count > 0 ? str::Format("show_can_%d", count) : str("hide_all_can"));
  if (GLevel* level = Level()) level->NotifyChurns(mMilkCans);
}

void GStoreHouse::OnStockChanged(const str& product, int delta) {
  // A delta of 0 leaves the units alone but still refreshes the cans and the tutorial reports
  // below.
  if (delta != 0) AddProducts(product, delta);
  OnStockChanged(product);
}

void GStoreHouse::OnStockChanged(const str& product) {
  int count = MirrorCount(product);
  GLevel* level = Level();
  GGameObject* found = nullptr;
  if (product == "milk") {
    ShowMilkCans(count);
    if (mMilkCans > 0 && level && level->FindObject("churn_1", &found)) TutorialAction(found, "churn_can_receive");
  } else if (count > 0 && level && level->FindObject("dryer_1", &found)) {
    TutorialAction(found, "dryer_can_receive");
  }
}

void GStoreHouse::RefreshMilkCans() {
  int count = MirrorCount("milk");
  // An unchanged count neither restarts the can animation nor notifies the churns.
  if (count == mMilkCans) return;
  ShowMilkCans(count);
}

void GStoreHouse::OnClick() {
  if (mBlockPopup) return;
  GLogicalMediator::Instance().OnTutorialClick(this);
  // The base version is named because this class's own IsNotLocked returns false for every
  // argument.
  if (!InPlay() || !GFieldObject::IsNotLocked(0)) return;
  TScript* main = GetCoreHost() ? GetCoreHost()->GetMainScript() : nullptr;
  if (!main) return;
  // Units can exceed the capacity, so the room is floored at 0; the global is set before the
  // dialog script is opened.
  main->SetGlobalNumber("gStorehouseAvail", std::max(FreeRoom(), 0));
  ScriptCallWithString(main, "DoModal", "scripts/storehouse_info.lua");
}

bool GStoreHouse::OnMouseEnter() {
  GFieldObject::OnMouseEnter();
  if (mLocked || mBlockPopup || !InPlay() || !mVisual) return true;
  if (GVObject* view = mVisual->FindChild("main_view")) ObjectVisuals().StartEffect(view, "ObjectHighlight");
  return true;
}

// The amount is the free room negated: capacity 10 with 4 units passes -6.
void GStoreHouse::OnSell() { AddStock(mMainExpected, mUnits - mCapacity, true); }

std::vector<str> GStoreHouse::DebugDump() {
  std::vector<str> lines = GFieldObject::DebugDump();
  lines.push_back(str::Format("source = %d\n", mUnits));
  str own = "Storehouse products:\n";
  for (const auto& entry : mProducts) own += str::Format("%s = %d\n", entry.first.CStr(), entry.second);
  lines.push_back(own);
  if (GLevelStats* stats = Stats()) {
    str products = "LevelStats products:\n";
    for (const auto& entry : stats->GetProducts()) {
      products += str::Format("%s = %d\n", entry.first.CStr(), entry.second.stock);
    }
    lines.push_back(products);
    str mirror = "LevelStats mirror products:\n";
    for (const auto& entry : stats->GetMirrorProducts()) {
      mirror += str::Format("%s = %d\n", entry.first.CStr(), entry.second.stock);
    }
    lines.push_back(mirror);
  }
  mDebugLines = lines;
  return lines;
}

bool GStoreHouse::SaveState(str& text) {
  str own;
  GFieldObject::SaveState(own);
  // Only the unit total is handed over; the per-product entries are not.
  text += levelobj::UnitsSaveText(mName, own, mUnits);
  return true;
}
