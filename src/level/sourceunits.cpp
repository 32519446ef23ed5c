/*
 * Runs the level objects that keep a counted supply of one product, hand it out, run dry and are
 * filled again. Load reads the type's limits; Init then overlays the level's values, creates the
 * holder slots, restores the saved count and picks the first view. TakeUnits and AddUnits move
 * mUnits and pass the same change on to the product stock and the view. An emptied source stays in
 * kWorking until OnSceneEnd queues it and enters kNeedsCharge; the script's CPP_Charge(1) then
 * leads through OnCharge and SetChargeState back to AddUnits. The overfill classes reuse this path
 * without the upper limit.
 */
#include "src/level/sourceunits.h"

#include <algorithm>

#include "core/base/debuglog.h"
#include "core/base/numeric.h"
#include "core/script/luadata.h"
#include "core/script/luawrap.h"
#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/game/scriptcall.h"
#include "src/gv/gvobject.h"
#include "src/level/levelhelpers.h"
#include "src/objects/objectparts.h"
#include "src/level/personage.h"

using namespace levelobj;

// --- GSourceUnitArray

GSourceUnitArray::~GSourceUnitArray() { ForgetQueue(); }

// Beyond the heap part only the values read by Load are copied; units, slots, skill and portion
// keep their defaults until Init runs on the copy.
GGameObject* GSourceUnitArray::Clone() const {
  auto* copy = new GSourceUnitArray();
  copy->CopySource(*this);
  return copy;
}

void GSourceUnitArray::CopySource(const GSourceUnitArray& p) {
  CopyHeap(p);
  mCapacity = p.mCapacity;
  mChargeTime = p.mChargeTime;
  mWarningLevel = p.mWarningLevel;
}

bool GSourceUnitArray::Load(const str& typeName, TLuaTable* table) {
  if (!GHeapActionObject::Load(typeName, table)) return false;
  mCapacity = TruncToInt(table->GetNumber("source_count"));
  mChargeTime = TruncToInt(table->GetNumber("time_charge"));
  mWarningLevel = TruncToInt(table->GetNumber("warning_count"));
  return true;
}

void GSourceUnitArray::BindScriptFunctions() {
  GHeapActionObject::BindScriptFunctions();
  lua_State* L = mScript->GetState();
  mBindings.Member(L, "CPP_Charge", this, &GSourceUnitArray::ScriptCharge);
  mBindings.Member(L, "CPP_BeginChargeScene", this, &GSourceUnitArray::ScriptBeginChargeScene);
}

// Units put in are stocked under this name, while ChangeUnitStock and OnSell use mMainExpected by
// default, so the stock balances only when both names agree.
str GSourceUnitArray::HeldProductName() const { return mProducts.empty() ? str() : mProducts.begin()->first; }

GAcceleratorQueue* GSourceUnitArray::Queue() const { return QueueOf(mQueue); }

void GSourceUnitArray::QueueForCharge() {
  if (GAcceleratorQueue* queue = Queue()) {
    if (!mStayOffQueue) queue->AddResourceSource(this, mMainExpected);
  }
}

// Runs on removal from the level and again in the destructor; clearing the pointer keeps the
// source from reaching for the queue a second time.
void GSourceUnitArray::ForgetQueue() {
  if (GAcceleratorQueue* queue = Queue()) queue->RemoveResource(mMainExpected);
  mQueue = nullptr;
}

void GSourceUnitArray::AddFreeSlots(int n) {
  for (int i = 0; i < n; ++i) mSlots.push_back(HolderSlot());
}

bool GSourceUnitArray::Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved,
                            TLuaTable* typeTable) {
  bool ok = GHeapActionObject::Init(name, instance, levelType, saved, typeTable);
  if (levelType) {
    // The value from Load is the fallback, so a level type without warning_count keeps the type's
    // own.
    mWarningLevel = TruncToInt(levelType->GetNumber("warning_count", mWarningLevel));
    mSkill = TruncToInt(levelType->GetNumber("skill"));
    mPortion = TruncToInt(levelType->GetNumber("portion"));
    mSlotCount = TruncToInt(levelType->GetNumber("max_counter"));
  }
  // Each slot is a place on the field; a count from the tables beyond any field is refused.
  constexpr int kMostSlots = 100;
  if (mSlotCount > kMostSlots) {
    LogPrintf("ERROR: level object '%s': max_counter %d is more than %d", name.CStr(), mSlotCount, kMostSlots);
    mSlotCount = kMostSlots;
  }
  if (mPortion > 0) {
    if (GLevel* level = Level()) level->SetProductPortion(mMainExpected, mPortion);
  }
  AddFreeSlots(mSlotCount);
  // Without a saved table the source starts full. A saved 8 with capacity 5 becomes 5 here, and a
  // capacity of 0 always gives 0.
  mUnits = saved ? TruncToInt(saved->GetNumber("source", mCapacity)) : mCapacity;
  mUnits = std::max(0, std::min(mUnits, mCapacity));
  if (mCapacity < 1) {
    mChargeState = kNoCapacity;
  } else if (!mProducts.empty()) {
    AddStock(HeldProductName(), mUnits, false);
  }
  // Must be stored before SetChargeState below can switch the main action to kActionMake, because
  // AddUnits brings the ordinary action back from here.
  mSavedKind = mMainActionKind;
  if (mChargeTime > 0) SetTaskDuration("charge", mChargeTime);
  ShowChargeView(mUnits < mCapacity ? 1 : 0);
  // A source without capacity takes the first branch too, so it is not queued for a charge it
  // could not hold.
  if (mCapacity < 1 || mUnits > 0) {
    OnUnitsAdded();
  } else {
    QueueForCharge();
    SetChargeState(kNeedsCharge);
  }
  ShowHolderSlots(-1);
  return ok;
}

// Answers with what was really there: asked for 7 with 3 left, it takes 3, leaves 0 and lowers the
// stock by 3. The charge state stays as it is, since OnSceneEnd turns an empty source over to
// charging.
int GSourceUnitArray::TakeUnits(int n) {
  if (n <= 0) return 0;
  int taken = std::min(n, mUnits);
  mUnits -= taken;
  if (mUnits <= 0) {
    mUnits = 0;
    OnUnitsEmptied(mMainExpected);
    ShowChargeView(2);
  }
  // Also follows view 2, which leaves the counter alone; in this class's views this call is what
  // brings the counter down to 0.
  ShowChargeView(1);
  ChangeUnitStock(-taken, true);
  return taken;
}

void GSourceUnitArray::AddUnits(int n) {
  if (n < 1) return;
  mMainActionKind = mSavedKind;
  // Only the part that fits is added and stocked: capacity 5 with 3 units and n = 4 gives 2.
  int added = std::max(0, std::min(n, mCapacity - mUnits));
  mUnits = std::min(mUnits + added, mCapacity);
  ShowChargeView(mUnits < mCapacity ? 1 : 0);
  if (!mProducts.empty()) AddStock(HeldProductName(), added, false);
  OnUnitsAdded();
}

void GSourceUnitArray::SetChargeState(int state) {
  if (state == mChargeState) return;
  // Only the step from kNeedsCharge to kWorking refills. From kNoCapacity the state changes and
  // the units stay.
  if (state == kWorking && mChargeState == kNeedsCharge) AddUnits(mCapacity);
  if (state == kNeedsCharge) {
    mMainActionKind = kActionMake;
    ShowChargeView(2);
    OnUnitsEmptied(mMainExpected);
  }
  mChargeState = state;
}

void GSourceUnitArray::ShowUnitCounter() { ShowNumber(mUnits, "counter", "hide_counter2", "hide_counter3"); }

void GSourceUnitArray::ShowChargeView(int view) {
  switch (view) {
    case 0:
      SetSimpleAnimState(str::Format("full_%d", mSkill));
      ShowUnitCounter();
      break;
    case 1:
      ShowUnitCounter();
      // The comparison is strict: with a warning level of 4, three units warn and four do not.
      if (mUnits < mWarningLevel) SetSimpleAnimState(str::Format("need_charge_%d", mSkill));
      break;
    case 2:
      SetSimpleAnimState(str::Format("need_charge_%d", mSkill));
      break;
    case 3:
      ShowUnitCounter();
      SetSimpleAnimState(str::Format("charging_%d", mSkill));
      break;
    default:
      break;
  }
}

void GSourceUnitArray::OnUnitsAdded() {
  if (GAcceleratorQueue* queue = Queue()) queue->RemoveResource(mMainExpected);
}

// The script sends 1 when the charge is done; other numbers show it in progress. A repeated 1 adds
// nothing, as SetChargeState ignores the state it is already in.
void GSourceUnitArray::OnCharge(int n) {
  if (n == 1) {
    SetChargeState(kWorking);
  } else {
    ShowChargeView(3);
  }
}

void GSourceUnitArray::ShowHolderSlot(int index, bool free) {
  ScriptCallWithNumbers(mScript.get(), "SetChildState", index, mPortion > 0 ? 1 : 0, free ? 1 : 0);
}

// A negative index reports every slot as free without reading its occupied flag, which suits Init,
// where the slots are new. An index past the end is ignored.
void GSourceUnitArray::ShowHolderSlots(int index) {
  if (index >= 0) {
    if (index < static_cast<int>(mSlots.size())) ShowHolderSlot(index, !mSlots[static_cast<size_t>(index)].occupied);
    return;
  }
  for (size_t i = 0; i < mSlots.size(); ++i) {
    ScriptCallWithNumbers(mScript.get(), "SetChildState", static_cast<int>(i), mPortion > 0 ? 1 : 0, 1);
  }
}

void GSourceUnitArray::OnSceneEnd(const str&) {
  // The kWorking check lets each emptying queue the source once; later scene ends find
  // kNeedsCharge and only offer the action again.
  if (mUnits <= 0 && mChargeState == kWorking) {
    QueueForCharge();
    SetChargeState(kNeedsCharge);
  }
  // Has to follow the state change, which swaps mMainActionKind to kActionMake; earlier it would
  // offer taking from an empty source.
  AddAction(mMainExpected, mMainActionKind);
}

// The holder must not be null. Holder id 0 marks a free slot, and a holder found in no slot
// triggers no OnHolderChanged.
void GSourceUnitArray::FreeSlotOf(GFieldObject* holder) {
  for (size_t i = 0; i < mSlots.size(); ++i) {
    if (mSlots[i].holder != holder->GetObjectId()) continue;
    mSlots[i].holder = 0;
    mSlots[i].occupied = false;
    ShowHolderSlot(static_cast<int>(i), true);
    OnHolderChanged(holder, false);
    return;
  }
}

void GSourceUnitArray::AttachHolder(GFieldObject* holder, bool attach) {
  if (mMainActionKind == 0 || !holder) return;
  if (!attach) {
    // A holder that still carries the product keeps its slot; DetachHolder skips this test and
    // frees it regardless.
    if (holder->GetHeldCount(mMainExpected) >= 1) return;
    FreeSlotOf(holder);
    return;
  }
  for (size_t i = 0; i < mSlots.size(); ++i) {
    if (mSlots[i].holder != 0) continue;
    mSlots[i].holder = holder->GetObjectId();
    mSlots[i].occupied = true;
    ShowHolderSlot(static_cast<int>(i), false);
    OnHolderChanged(holder, true);
    return;
  }
}

void GSourceUnitArray::DetachHolder(GFieldObject* holder) {
  if (holder) FreeSlotOf(holder);
}

// Each slot pairs with the approach point of the same index, and the first free slot decides. With
// slot 0 taken, offset (2, 2) and position (100, 50) the answer is (102, 52). More taken slots
// than points falls back to the first point.
TVec2 GSourceUnitArray::GetApproachPoint(TVec2& out, GGameObject*) {
  if (mApproachPoints.empty()) {
    out = TVec2(0, 0);
    return out;
  }
  size_t n = 0;
  while (n < mSlots.size() && mSlots[n].occupied) ++n;
  const TVec2& offset = n < mApproachPoints.size() ? mApproachPoints[n] : mApproachPoints.front();
  out = TVec2(offset.x + mPosition.x, offset.y + mPosition.y);
  return out;
}

void GSourceUnitArray::OnProductStored(const str&) {
  if (mCapacity <= 0) return;
  mUnits = std::max(0, mUnits - 1);
  ShowChargeView(1);
}

// A source waiting for its charge needs no free slot. Otherwise one must be free, so a source with
// no slots at all is not enabled.
bool GSourceUnitArray::IsEnabled() const {
  if (mChargeState == kNeedsCharge) return !mDisabled;
  if (mDisabled) return false;
  for (const HolderSlot& slot : mSlots) {
    if (!slot.occupied) return true;
  }
  return false;
}

// Open only while a charge is needed; a source that still works is reported as locked.
bool GSourceUnitArray::IsNotLocked(int kind) {
  return GFieldObject::IsNotLocked(kind) && mChargeState == kNeedsCharge && mBusyCount == 0 && !mDisabled;
}

void GSourceUnitArray::Activate() {
  mActivated = 1;
  GHeapActionObject::Activate();
  if (mMainActionKind != 0) AddAction(mMainExpected, mMainActionKind);
}

void GSourceUnitArray::OnSell() { AddStock(mMainExpected, -mUnits, true); }

void GSourceUnitArray::OnRemoveFromLevel() { ForgetQueue(); }

// The count goes out under "source", the key Init reads back. It is not limited to the capacity,
// so an overfill survives for TakeSavedOverfill.
bool GSourceUnitArray::SaveState(str& text) {
  str own;
  GFieldObject::SaveState(own);
  text += levelobj::UnitsSaveText(mName, own, mUnits);
  return true;
}

// The views of the sources that may hold more than their capacity.
void GSourceUnitArray::ShowFillLevelView(int view) {
  switch (view) {
    case 0:
      SetSimpleAnimState("full");
      ShowUnitCounter();
      break;
    case 1: {
      if (mCapacity <= 0) return;
      // Scales the fill to ten pictures: 5 of 6 units gives 8.33 and so 8. A full source gives 10
      // and an overfilled one more, hence the limit of 9.
      int c = static_cast<int>(10.0 / mCapacity * mUnits);
      c = std::max(0, std::min(c, 9));
      SetSimpleAnimState(str::Format("full_%d", c));
      ShowUnitCounter();
      if (mUnits < mWarningLevel) SetSimpleAnimState(str::Format("charge_warning_%d", c));
      break;
    }
    case 2:
      SetSimpleAnimState("need_charge");
      break;
    case 3:
      ShowUnitCounter();
      SetSimpleAnimState("charging");
      break;
    default:
      break;
  }
}

int GSourceUnitArray::RefillBeyondCapacity(int n) {
  if (n <= 0) return 1;
  // Removed before AddUnits, which resets mMainActionKind; afterwards the old kind would be lost
  // and a pending make action would stay listed.
  mActions.Remove(mMainExpected, mMainActionKind);
  AddUnits(n);
  // Set directly, because SetChargeState would add a whole capacity on top of n when leaving
  // kNeedsCharge.
  mChargeState = kWorking;
  AddAction(mMainExpected, mMainActionKind);
  return 1;
}

void GSourceUnitArray::PauseAsMoved() {
  if (!mVisual) return;
  // Saved before the "move_it" state is set, so that ResumeFromMoved returns to the earlier
  // picture.
  mVisual->SaveState();
  SetSimpleAnimState("move_it");
  SetChildShown(mVisual, "check_obj", false);
}

void GSourceUnitArray::ResumeFromMoved() {
  if (!mVisual) return;
  mVisual->RestoreState();
  SetChildShown(mVisual, "check_obj", true);
}

void GSourceUnitArray::OfferQuickBuy() {
  if (GUpgradesManagerBase* upgrades = GLogicalMediator::Instance().GetUpgradesManager()) upgrades->OfferQuickBuy(mName);
}

// --- GOverfillSource

void GOverfillSource::TakeSavedOverfill(TLuaTable* saved) {
  if (!saved) return;
  int stored = TruncToInt(saved->GetNumber("source"));
  // Anything below the capacity was already restored in full by the base Init.
  if (stored < mCapacity) return;
  int old = mUnits;
  mUnits = stored;
  // The base Init has stocked its limited count, so only the rest is added: 8 saved with capacity
  // 5 adds 3.
  if (!mProducts.empty()) AddStock(HeldProductName(), mUnits - old, false);
  ShowChargeView(0);
}

bool GOverfillSource::Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved,
                           TLuaTable* typeTable) {
  bool ok = GSourceUnitArray::Init(name, instance, levelType, saved, typeTable);
  TakeSavedOverfill(saved);
  return ok;
}

void GOverfillSource::AddUnits(int n) {
  if (n < 1) return;
  mMainActionKind = mSavedKind;
  // No upper limit here: 8 units plus 4 make 12 even with capacity 5, and the stock grows by the
  // full 4.
  mUnits += n;
  ShowChargeView(mUnits < mCapacity ? 1 : 0);
  if (!mProducts.empty()) AddStock(HeldProductName(), n, false);
  OnUnitsAdded();
}

int GOverfillSource::ChargeUnits(int n) { return RefillBeyondCapacity(n); }

void GOverfillSource::OnUnitsEmptied(const str& product) {
  if (GUpgradesManagerBase* upgrades = GLogicalMediator::Instance().GetUpgradesManager()) {
    upgrades->OnProductOut(product);
  }
}

void GOverfillSource::ShowChargeView(int view) { ShowFillLevelView(view); }

// --- GHeapGround

GGameObject* GHeapGround::Clone() const {
  auto* copy = new GHeapGround();
  copy->CopySource(*this);
  return copy;
}

void GHeapGround::BindScriptFunctions() {
  GSourceUnitArray::BindScriptFunctions();
  mBindings.Member(mScript->GetState(), "CPP_SetWheelBarrow", this, &GHeapGround::ScriptSetWheelBarrow);
}

// The level receives the number itself, while the heap keeps only whether it is above zero.
void GHeapGround::ScriptSetWheelBarrow(int n) {
  if (GLevel* level = Level()) level->SetGroundForPersonages(n);
  mWheelBarrow = n > 0 ? 1 : 0;
}

bool GHeapGround::Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) {
  return GOverfillSource::Init(name, instance, levelType, saved, typeTable);
}

// Between these two cases a click does nothing: with a warning level of 3, one or two units give
// neither the offer nor the help.
void GHeapGround::OnClick() {
  if (mUnits < 1) {
    OfferQuickBuy();
  } else if (mUnits >= mWarningLevel) {
    ClickPopupHelp(12);
  }
}

void GHeapGround::OnActivityPaused() { PauseAsMoved(); }

void GHeapGround::OnActivityResumed() { ResumeFromMoved(); }

// Reached through AttachHolder and FreeSlotOf, so the barrow follows the slot: in use from taking
// the slot until it is freed.
void GHeapGround::OnHolderChanged(GFieldObject* holder, bool attached) {
  auto* personage = dynamic_cast<GPersonage*>(holder);
  if (!personage || !mWheelBarrow || !personage->IsBarrowWorker()) return;
  personage->SetBarrowInUse(attached);
  SetSimpleAnimState(attached ? "inactive_2" : "active_2");
}

// --- GRefrigerator

GGameObject* GRefrigerator::Clone() const {
  auto* copy = new GRefrigerator();
  copy->CopySource(*this);
  return copy;
}

bool GRefrigerator::Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved,
                         TLuaTable* typeTable) {
  bool ok = GOverfillSource::Init(name, instance, levelType, saved, typeTable);
  // A failed Init clears the level's entry instead of leaving this object registered.
  if (GLevel* level = Level()) level->SetSpecialObject(GLevel::kSlotRefrigerator, ok ? this : nullptr);
  return ok;
}

void GRefrigerator::OnClick() {
  if (mUnits <= 0) OfferQuickBuy();
}

void GRefrigerator::OnProductStored(const str&) {
  if (mCapacity <= 0) return;
  mUnits -= 1;
  // The base version leaves the stock alone; here the unit is withdrawn from it too.
  AddStock(mMainExpected, -1, false);
  mUnits = std::max(0, mUnits);
  ShowChargeView(1);
}
