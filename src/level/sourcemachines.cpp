/*
 * Runs three sources that count units and turn units, capacity and skill into the names of
 * animation states. The compost and the pump take their product off the accelerator queue when an
 * action is planned and when units arrive. The pump also keeps flags that tie a direct click to
 * the planning after it and to the charge scene. The pot-ground machine does its own setup and
 * mirrors its units into the stock of a second product named by its type.
 */
#include "src/level/sourcemachines.h"

#include <algorithm>
#include <vector>

#include "core/base/numeric.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/gv/gvobject.h"
#include "src/level/levelhelpers.h"
#include "src/objects/objectparts.h"

using namespace levelobj;

namespace {

// units / capacity in tenths (or another scale); a source without capacity shows empty.
int FillSteps(int scale, int units, int capacity) {
  if (capacity <= 0) return 0;
  // The division is done in double and only the result is cut: 3 of 8 units at scale 10 gives
  // 3.75, so 3. Units above the capacity give more than the scale.
  return static_cast<int>(static_cast<double>(scale) / capacity * units);
}

}  // namespace

// --- GCompost

GGameObject* GCompost::Clone() const {
  auto* copy = new GCompost();
  copy->CopySource(*this);
  // A boost already used is copied as -1, so a clone cannot give it a second time.
  copy->mBooster = mBooster;
  copy->mGroundCount = mGroundCount;
  return copy;
}

bool GCompost::Load(const str& typeName, TLuaTable* table) {
  if (!GSourceUnitArray::Load(typeName, table)) return false;
  mBooster = static_cast<float>(table->GetNumber("booster_koef"));
  mGroundCount = TruncToInt(table->GetNumber("ground_count"));
  return true;
}

void GCompost::Activate() {
  // Until this is set, the view for a dry compost opens no help popup.
  mActivated = 1;
  GHeapActionObject::Activate();
  if (mMainActionKind != 0) AddAction(mMainExpected, mMainActionKind);
  if (mUnits < 1) ClickPopupHelp(5);
}

void GCompost::OnClick() {
  // A click only asks for a charge when the compost is dry and nobody is busy with it.
  if (mUnits > 0 || mBusyCount != 0) return;
  if (GActionPlannerBase* planner = Planner()) planner->OnObjectClick(this, true);
}

// The compost refuses while any of its expected product is in stock, so it is charged only once
// that has run out.
bool GCompost::IsNotLocked(int kind) { return GFieldObject::IsNotLocked(kind) && StockCount(mMainExpected) <= 0; }

bool GCompost::OnActionPlanned() {
  if (GAcceleratorQueue* queue = Queue()) queue->RemoveResource(mMainExpected);
  return true;
}

int GCompost::SetAnimState(const str& name) {
  // The skill goes last: "waste_3" at skill 2 becomes "waste_3_2".
  return SetSimpleAnimState(str::Format("%s_%d", name.CStr(), mSkill));
}

void GCompost::ShowChargeView(int view) {
  switch (view) {
    case 0:
      SetAnimState("full");
      ShowUnitCounter();
      break;
    case 1: {
      int c = FillSteps(10, mUnits, mCapacity);
      SetAnimState(str::Format("waste_%d", c));
      ShowUnitCounter();
      // Set after the waste state so that the warning is the last one asked for. It bypasses
      // SetAnimState, so its name carries the step but no skill.
      if (mUnits < mWarningLevel) SetSimpleAnimState(str::Format("charge_warning_%d", c));
      break;
    }
    case 2:
      SetAnimState("need_charge");
      if (mActivated) ClickPopupHelp(5);
      break;
    case 3:
      ShowUnitCounter();
      SetAnimState("charging");
      break;
    default:
      break;
  }
}

void GCompost::OnUnitsAdded() {
  if (GAcceleratorQueue* queue = Queue()) queue->RemoveResource(mMainExpected);
  if (mBooster > 0 && InPlay()) {
    Level()->ApplyGrowBooster("grow", mBooster);
    // The negative value marks the boost as spent, so later charges skip it. Outside play the
    // boost is kept for a later charge.
    mBooster = -1;
  }
}

// --- GWaterPump

GGameObject* GWaterPump::Clone() const {
  // The click, scene and view fields are not copied, so a clone starts with no early charge and no
  // scene running.
  auto* copy = new GWaterPump();
  copy->CopySource(*this);
  return copy;
}

bool GWaterPump::Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) {
  bool ok = GSourceUnitArray::Init(name, instance, levelType, saved, typeTable);
  mScript->SetGlobalNumber("skill", mSkill);
  ShowChargeView(mUnits < mCapacity ? 1 : 0);
  // Zero units only mean a dry pump when there is a capacity. Without one, the full view above
  // stays.
  if (mCapacity >= 1 && mUnits == 0) SetChargeState(kNeedsCharge);
  return ok;
}

void GWaterPump::ShowChargeView(int view) {
  switch (view) {
    case 0:
      SetSimpleAnimState(str::Format("full_%d", mSkill));
      ShowUnitCounter();
      SetSimpleAnimState(str::Format("timer_%d_%d", mSkill, 8));
      break;
    case 1:
      ShowUnitCounter();
      // Multiplying before dividing keeps the eighths in whole numbers: 5 of 20 units gives 40 /
      // 20, so timer step 2.
      SetSimpleAnimState(str::Format("timer_%d_%d", mSkill, mCapacity > 0 ? mUnits * 8 / mCapacity : 0));
      if (mUnits < mWarningLevel) SetSimpleAnimState(str::Format("need_charge_%d", mSkill));
      break;
    case 2:
      SetSimpleAnimState(str::Format("need_charge_%d", mSkill));
      // The view scrolls only on the change to dry. Showing view 2 again, as a pause does, would
      // otherwise pull the player back to the pump.
      if (mLastView != 2 && mActivated && mChargeState != kNoCapacity) {
        if (GGameCtrlBase* ctrl = GLogicalMediator::Instance().GetGameCtrl()) ctrl->ScrollToObject(this, 5, -1, 3, true);
      }
      break;
    case 3:
      ShowUnitCounter();
      SetSimpleAnimState(str::Format("charging_%d", mSkill));
      break;
    default:
      break;
  }
  // Stored after the switch, because the dry case compares with the view before this one.
  mLastView = view;
}

// A dry pump takes the click as an ordinary charge. One that still has units must be idle, outside
// a charge scene and have a kActionMake action, which is moved to the front. mEarlyCharge then
// tells OnActionPlanned to undo that order.
bool GWaterPump::OnDirectClick() {
  if (InPlay()) {
    if (GGameCtrlBase* ctrl = GLogicalMediator::Instance().GetGameCtrl()) ctrl->RestoreView();
  }
  bool free = mBusyCount == 0 && !mDisabled;
  if (mChargeState == kNeedsCharge) return free;
  if (mBusyCount != 0 || mChargeScene) return false;
  if (!mActions.SetFirstKind(kActionMake)) return false;
  mEarlyCharge = 1;
  return true;
}

bool GWaterPump::IsNotLocked(int kind) {
  if (!GFieldObject::IsNotLocked(kind)) return false;
  if (mChargeState == kNeedsCharge) return mBusyCount == 0 && !mDisabled;
  return mBusyCount == 0 && !mChargeScene;
}

bool GWaterPump::OnActionPlanned() {
  // The flag is 0 if the pump was on the queue and 1 if it was not. With 1, running dry later does
  // not queue it, until OnUnitsAdded resets the flag.
  if (GAcceleratorQueue* queue = Queue()) mStayOffQueue = queue->RemoveResource(mMainExpected) ? 0 : 1;
  if (mEarlyCharge) {
    mEarlyCharge = 0;
    // Puts the saved kind back in front, so the early charge changes the order for this one click
    // only.
    mActions.SetFirstKind(mSavedKind);
    Sound("click_ok");
  }
  return true;
}

// 0 marks the pump as dry while it shows the charging view, 1 ends the charge and returns it to
// work, and other values only show charging again. Each value but 0 also ends the charge scene.
void GWaterPump::OnCharge(int n) {
  if (n == 0) {
    mChargeState = kNeedsCharge;
    ShowChargeView(3);
    return;
  }
  mChargeScene = 0;
  if (n == 1) {
    SetChargeState(kWorking);
  } else {
    ShowChargeView(3);
  }
}

// The refill starts: the view that the dry pump scrolled away from comes back.
void GWaterPump::OnChargeSceneBegun() {
  // While this is set, both OnDirectClick and IsNotLocked refuse a pump that is not dry.
  mChargeScene = 1;
  if (InPlay()) {
    if (GGameCtrlBase* ctrl = GLogicalMediator::Instance().GetGameCtrl()) ctrl->RestoreView();
  }
}

// A scene that hands the pump back ends any charge it began: a charge scene broken off before
// its "CPP_Charge" must not keep the pump from every later click.
void GWaterPump::OnSceneEnd(const str& scene) {
  mChargeScene = 0;
  GSourceUnitArray::OnSceneEnd(scene);
}

void GWaterPump::OnUnitsEmptied(const str&) {
  if (GAcceleratorQueue* queue = Queue()) {
    if (!mStayOffQueue) queue->AddResourceSource(this, mMainExpected);
  }
}

void GWaterPump::OnUnitsAdded() {
  if (GAcceleratorQueue* queue = Queue()) {
    mStayOffQueue = 0;
    queue->RemoveResource(mMainExpected);
  }
}

void GWaterPump::OnClick() {
  GFieldObject::OnClick();
  // The help popup is left out while charging and when the units are below the warning level.
  if (mLastView != 3 && mUnits >= mWarningLevel) ClickPopupHelp(10);
}

void GWaterPump::OnAcceleratorClick(int) {
  if (GActionPlannerBase* planner = Planner()) planner->OnObjectClick(this, true);
}

void GWaterPump::OnHolderChanged(GFieldObject*, bool) { Sound("place_can"); }

void GWaterPump::OnActivityPaused() {
  ShowChargeView(mLastView);
  if (!mVisual) return;
  // The state is saved before "stop" replaces it, so that resuming can bring back the look from
  // before the pause.
  mVisual->SaveState();
  SetSimpleAnimState(str::Format("stop_%d", mSkill));
  SetChildShown(mVisual, "check_obj", false);
}

void GWaterPump::OnActivityResumed() {
  if (mVisual) {
    mVisual->RestoreState();
    SetChildShown(mVisual, "check_obj", true);
  }
  // Shown after the restore, so the counter and timer follow the current units and not the saved
  // picture.
  ShowChargeView(mLastView);
}

// --- GPotGroundMachine

GGameObject* GPotGroundMachine::Clone() const {
  auto* copy = new GPotGroundMachine();
  copy->CopySource(*this);
  copy->mMainSource = mMainSource;
  return copy;
}

bool GPotGroundMachine::Load(const str& typeName, TLuaTable* table) {
  if (!GSourceUnitArray::Load(typeName, table)) return false;
  mMainSource = table->GetString("main_source");
  return true;
}

void GPotGroundMachine::BindScriptFunctions() {
  GFieldObject::BindScriptFunctions();
  mBindings.Member(mScript->GetState(), "CPP_DeleteEmptyPot", this, &GPotGroundMachine::DeleteEmptyPots);
}

void GPotGroundMachine::AddSourceStock(int delta, bool onlyExisting) {
  // A type without a main source keeps its units to itself, and no stock changes.
  if (!mMainSource.IsEmpty()) AddStock(mMainSource, delta, onlyExisting);
}

bool GPotGroundMachine::Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved,
                             TLuaTable* typeTable) {
  // Calls the heap object's Init and passes over the one of GSourceUnitArray, so slots, units,
  // charge state and view are all set up here.
  bool ok = GHeapActionObject::Init(name, instance, levelType, saved, typeTable);
  mSlotCount = levelType ? TruncToInt(levelType->GetNumber("max_counter", 1)) : 1;
  AddFreeSlots(mSlotCount);
  // A new machine starts full. A saved one takes its stored units, with negative values raised to
  // 0 and values above the capacity kept.
  mUnits = saved ? TruncToInt(saved->GetNumber("source", mCapacity)) : mCapacity;
  mUnits = std::max(0, mUnits);
  if (mCapacity <= 0) {
    mChargeState = kNoCapacity;
  } else {
    AddSourceStock(mUnits, false);
  }
  mSavedKind = mMainActionKind;
  if (mChargeTime > 0) SetTaskDuration("charge", mChargeTime);
  ShowChargeView(mUnits < mCapacity ? 1 : 0);
  if (mCapacity > 0 && mUnits == 0) SetChargeState(kNeedsCharge);
  // After a failed Init the level's slot is set to null, so it does not point at this object.
  if (GLevel* level = Level()) level->SetSpecialObject(GLevel::kSlotGroundPot, ok ? this : nullptr);
  return ok;
}

void GPotGroundMachine::AddUnits(int n) {
  if (n <= 0) return;
  mMainActionKind = mSavedKind;
  // There is no upper limit here: units beyond the capacity are kept, and the machine simply shows
  // as full.
  mUnits += n;
  ShowChargeView(mUnits < mCapacity ? 1 : 0);
  if (!mProducts.empty()) AddSourceStock(n, false);
  OnUnitsAdded();
}

// Takes out of the stock the amount that the machine's remaining units had put in.
void GPotGroundMachine::OnSell() { AddSourceStock(-mUnits, true); }

void GPotGroundMachine::OnClick() {
  if (mUnits <= 0) OfferQuickBuy();
}

void GPotGroundMachine::GetCommandSuffix(str& text) {
  if (text == "take_pot") text += "_ground";
}

void GPotGroundMachine::BuildMask() {
  GFieldObject::BuildMask();
  // The mask ignores cells outside it, so a narrow mask loses only what it has.
  for (int k = 1; k <= 3; ++k) {
    if (mMask.width - k >= 0) mMask.SetCell(mMask.width - k, 0, 0);
  }
}

void GPotGroundMachine::DeleteEmptyPots() {
  GLevel* level = Level();
  if (!level) return;
  // The pots are gathered first, because deleting them during the loop would change the list being
  // walked.
  std::vector<GGameObject*> pots;
  for (GGameObject* o : level->SimpleObjects().Entries()) {
    if (o->GetTypeId() != GTypeId::GLifeCycleObject) continue;
    auto* pot = dynamic_cast<GSimpleObject*>(o);
    str product;
    // Only pots that hold plain ground and no flower go, so planted ones stay.
    if (pot && !pot->IsFlower() && pot->GetMainProduct(product) && product == "ground") pots.push_back(o);
  }
  for (GGameObject* pot : pots) level->RemoveAndDeleteObject(pot);
  if (GGameObject* heap = level->GetSpecialObject(GLevel::kSlotHeapPot)) level->RemoveAndDeleteObject(heap);
}
