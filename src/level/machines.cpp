/*
 * Implements level machines that alternate between two states told apart by mReadyCount: at zero a
 * machine asks for its input, above zero it offers finished products. Scripts reach SetReadyCount
 * through a bound function, and OnSceneEnd then either puts the products out or asks for input
 * again. For a click, IsNotLocked tests the stock, OnActionPlanned takes a unit and CancelPlan
 * gives it back, while FillProductItem names the object that supplies the input. The last function
 * registers these and other level classes by name with the object factory.
 */
#include "src/level/machines.h"

#include "core/base/numeric.h"
#include "core/script/luawrap.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/game/objectfactory.h"
#include "src/level/cow.h"
#include "src/level/levelhelpers.h"
#include "src/level/seasonobject.h"
#include "src/level/sourcemachines.h"
#include "src/level/sourceunits.h"
#include "src/level/storehouse.h"

using namespace levelobj;

namespace {

const char* const kProduct = "product";
const char* const kMilk = "milk";
const char* const kFreshPlant = "fresh_plant";

void SetLevelSlot(GLevel::SpecialSlot slot, GGameObject* object) {
  if (GLevel* level = Level()) level->SetSpecialObject(slot, object);
}

// A supplier named by a receiving machine: take the product from it.
bool NameSupplier(GGameObject* supplier, GPlanItem& request, const str& product, GPlanItem& out) {
  // Only a receive request is redirected to a supplier. On false, out is left untouched.
  if (request.kind != kActionReceive || !supplier) return false;
  out.object = supplier->GetObjectId();
  // The kind flips here: what the machine receives is first taken from the supplier.
  out.kind = kActionTake;
  out.product = product;
  out.joinable = false;
  return true;
}

GGameObject* StoreHouse() {
  GLevel* level = Level();
  return level ? level->GetStoreHouse() : nullptr;
}

// A negative n gives units back: the cancel paths pass -1 to undo the 1 removed at planning.
void RemoveLevelProduct(const str& product, int n) {
  if (GLevelStats* stats = Stats()) stats->RemoveProduct(product, n, false);
}

}  // namespace

// --- GHeapPot

GGameObject* GHeapPot::Clone() const {
  auto* copy = new GHeapPot();
  copy->CopyHeap(*this);
  return copy;
}

bool GHeapPot::Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) {
  bool ok = GHeapActionObject::Init(name, instance, levelType, saved, typeTable);
  // A failed Init stores null, so the level slot does not point at an object that is not ready.
  SetLevelSlot(GLevel::kSlotHeapPot, ok ? this : nullptr);
  return ok;
}

void GHeapPot::OnClick() { ClickPopupHelp(11); }

// --- GProductMachine

bool GProductMachine::LoadMachine(const str& typeName, TLuaTable* table) {
  if (!GHeapActionObject::Load(typeName, table)) return false;
  mWorkTime = TruncToInt(table->GetNumber("time_work"));
  mMainActionKind = kActionReceive;
  return true;
}

void GProductMachine::CopyMachine(const GProductMachine& p) {
  CopyHeap(p);
  mWorkTime = p.mWorkTime;
}

// The qualified call is needed: the machines' own IsNotLocked overrides call this function, so a
// virtual call would recurse without end.
bool GProductMachine::IsIdleAndFree(int kind) {
  return mBusyCount == 0 && !mDisabled && GFieldObject::IsNotLocked(kind);
}

// Caps the products lying on the machine at mReadyCount. With 3 ready and 1 already held, n = 2
// fits (1 + 2 <= 3) and n = 3 is refused.
bool GProductMachine::CanReceiveProduct(const str& product, int n) {
  return product == kProduct && GetHeldCount(kProduct) + n <= mReadyCount;
}

void GProductMachine::OfferReadyProducts() {
  GActionParams item;
  item.source = mName;
  // Puts products out one at a time until one is refused, so the loop depends on PutProduct
  // eventually returning false.
  while (PutProduct(kProduct, item, nullptr)) {
  }
  AddAction(kProduct, kActionTake);
}

// --- GChurn

GGameObject* GChurn::Clone() const {
  auto* copy = new GChurn();
  copy->CopyMachine(*this);
  copy->mMilkPortion = mMilkPortion;
  return copy;
}

bool GChurn::Load(const str& typeName, TLuaTable* table) {
  if (!LoadMachine(typeName, table)) return false;
  mMilkPortion = TruncToInt(table->GetNumber("milk_portion", 1));
  return true;
}

void GChurn::BindScriptFunctions() {
  GHeapActionObject::BindScriptFunctions();
  // The cast makes the object pointer match the class that declares SetReadyCount.
  mBindings.Member(mScript->GetState(), "CPP_Butter", static_cast<GProductMachine*>(this), &GProductMachine::SetReadyCount);
}

bool GChurn::Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) {
  bool ok = GHeapActionObject::Init(name, instance, levelType, saved, typeTable);
  // Without a positive work time the task keeps the duration it already has.
  if (mWorkTime > 0) SetTaskDuration("make_butter", mWorkTime);
  SetLevelSlot(GLevel::kSlotChurn, ok ? this : nullptr);
  return ok;
}

// Derives the main action from mReadyCount, so a machine that comes up with finished products
// offers them at once instead of asking for milk.
void GChurn::Activate() {
  if (mReadyCount > 0) {
    mMainActionKind = kActionTake;
    OfferReadyProducts();
  } else {
    mMainActionKind = kActionReceive;
    AddAction(kMilk, kActionReceive);
    if (MirrorCount(kMilk) > 0) TutorialAction(this, "churn_can_receive");
  }
  GFieldObject::Activate();
}

void GChurn::RefreshView() { SetSimpleAnimState(mMilkFlag ? "glow" : "gray"); }

void GChurn::OnSceneEnd(const str&) {
  // With no main action set, the end of a scene adds no action and leaves the view alone.
  if (mMainActionKind == 0) return;
  if (mReadyCount > 0) {
    OfferReadyProducts();
    TutorialAction(nullptr, "churn_ready");
  } else {
    AddAction(kMilk, kActionReceive);
  }
  RefreshView();
}

// The stock tested depends on the state: the machine's own products when some are ready, otherwise
// the level's milk.
bool GChurn::IsNotLocked(int kind) {
  if (!IsIdleAndFree(kind)) return false;
  if (mReadyCount > 0) return StockHas(kProduct, 1);
  return MirrorCount(kMilk) >= 1;
}

// Takes the unit when the click is planned, not when it is carried out. CancelPlan has to mirror
// each branch.
bool GChurn::OnActionPlanned() {
  if (mReadyCount > 0) {
    AddStock(kProduct, -1, true);
  } else {
    RemoveLevelProduct(kMilk, 1);
    SetSimpleAnimState("wait");
  }
  Sound("click_ok");
  return true;
}

bool GChurn::FillProductItem(GPlanItem& request, GPlanItem& out) {
  if (!NameSupplier(request.kind == kActionReceive ? StoreHouse() : nullptr, request, kMilk, out)) return false;
  // The request is rewritten too, so that it and the supplier's item name the same product.
  request.product = kMilk;
  return true;
}

int GChurn::GetActionAmount(const str& product, int kind) {
  return kind == kActionReceive && product == kMilk ? mMilkPortion : 1;
}

// Picks the branch from the current mReadyCount, so the refund matches only if the count is on the
// same side of zero as when the click was planned.
void GChurn::CancelPlan() {
  GFieldObject::CancelPlan();
  if (mReadyCount > 0) {
    AddStock(kProduct, 1, true);
  } else {
    RemoveLevelProduct(kMilk, -1);
    SetSimpleAnimState("wait");
  }
}

void GChurn::SetMilkAvailable(int milkCount) {
  // The flag needs a full portion: with a portion of 3, 2 milk gives 0 and 3 gives 1. No milk
  // gives 0 whatever the portion.
  mMilkFlag = milkCount > 0 && mMilkPortion <= milkCount ? 1 : 0;
  // A busy, disabled or product-laden machine keeps its current animation; the stored flag is used
  // at the next RefreshView.
  if (mBusyCount == 0 && !mDisabled && mReadyCount <= 0) RefreshView();
}

// --- GPackMachine

GGameObject* GPackMachine::Clone() const {
  auto* copy = new GPackMachine();
  copy->CopyMachine(*this);
  return copy;
}

void GPackMachine::BindScriptFunctions() {
  GHeapActionObject::BindScriptFunctions();
  mBindings.Member(mScript->GetState(), "CPP_PackedGround", static_cast<GProductMachine*>(this),
                   &GProductMachine::SetReadyCount);
}

bool GPackMachine::Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved,
                        TLuaTable* typeTable) {
  bool ok = GHeapActionObject::Init(name, instance, levelType, saved, typeTable);
  if (mWorkTime > 0) SetTaskDuration("make_packed_ground", mWorkTime);
  return ok;
}

void GPackMachine::Activate() {
  if (StockCount("ground") > 0) TutorialAction(this, "packmachine_can_receive");
  GHeapActionObject::Activate();
}

void GPackMachine::OnSceneEnd(const str&) {
  if (mMainActionKind == 0) return;
  if (mReadyCount > 0) {
    OfferReadyProducts();
    TutorialAction(nullptr, "packmachine_ready");
  } else {
    // The input is whatever mMainExpected names, not a fixed product as in the churn.
    AddAction(mMainExpected, mMainActionKind);
  }
}

bool GPackMachine::IsNotLocked(int kind) {
  if (!IsIdleAndFree(kind)) return false;
  return mReadyCount > 0 ? StockHas(kProduct, 1) : StockHas(mMainExpected, 1);
}

bool GPackMachine::OnActionPlanned() {
  // Only finished products are taken here. Planning an input delivery changes no stock, so
  // CancelPlan has nothing to return in that case.
  if (mReadyCount > 0) AddStock(kProduct, -1, true);
  Sound("click_ok");
  return true;
}

bool GPackMachine::FillProductItem(GPlanItem& request, GPlanItem& out) {
  GLevel* level = Level();
  // The input comes from the level's ground pot object, not the storehouse; without a level the
  // supplier is null and the call fails.
  return NameSupplier(level ? level->GetGroundPotObject() : nullptr, request, request.product, out);
}

void GPackMachine::CancelPlan() {
  GFieldObject::CancelPlan();
  if (mReadyCount > 0) AddStock(kProduct, 1, true);
}

// --- GDryer

GGameObject* GDryer::Clone() const {
  auto* copy = new GDryer();
  copy->CopyMachine(*this);
  return copy;
}

void GDryer::BindScriptFunctions() {
  GHeapActionObject::BindScriptFunctions();
  mBindings.Member(mScript->GetState(), "CPP_DryPlant", static_cast<GProductMachine*>(this), &GProductMachine::SetReadyCount);
}

bool GDryer::Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) {
  bool ok = GHeapActionObject::Init(name, instance, levelType, saved, typeTable);
  if (mWorkTime > 0) SetTaskDuration("make_dry_plant", mWorkTime);
  return ok;
}

// Looks for a stocked product with at least min units and remembers it in mInputProduct. On
// failure the previous name stays.
bool GDryer::FindInput(int min) {
  GLevelStats* stats = Stats();
  str product;
  int count = 0;
  if (!stats || !stats->FindStockedMirrorProduct(&product, &count) || count < min) return false;
  mInputProduct = product;
  return true;
}

void GDryer::Activate() {
  if (mReadyCount > 0) {
    mMainActionKind = kActionTake;
    OfferReadyProducts();
  } else {
    mMainActionKind = kActionReceive;
    // The action is offered under this one fixed name, while the stock is counted under the
    // product that FindInput found.
    AddAction(kFreshPlant, kActionReceive);
    if (FindInput(1)) TutorialAction(this, "dryer_can_receive");
  }
  GFieldObject::Activate();
}

void GDryer::OnSceneEnd(const str&) {
  if (mMainActionKind == 0) return;
  if (mReadyCount > 0) {
    OfferReadyProducts();
    TutorialAction(nullptr, "dryer_ready");
  } else {
    AddAction(kFreshPlant, kActionReceive);
  }
}

bool GDryer::IsNotLocked(int kind) {
  if (!IsIdleAndFree(kind)) return false;
  // This test has a side effect: a successful FindInput sets the product that OnActionPlanned then
  // removes, so it has to run before planning.
  return mReadyCount > 0 ? StockHas(kProduct, 1) : FindInput(1);
}

bool GDryer::OnActionPlanned() {
  if (mReadyCount > 0) {
    AddStock(kProduct, -1, true);
  } else {
    RemoveLevelProduct(mInputProduct, 1);
  }
  Sound("click_ok");
  return true;
}

bool GDryer::FillProductItem(GPlanItem& request, GPlanItem& out) {
  return NameSupplier(StoreHouse(), request, request.product, out);
}

void GDryer::CancelPlan() {
  GFieldObject::CancelPlan();
  if (mReadyCount > 0) {
    AddStock(kProduct, 1, true);
  } else {
    // Returns the unit under the remembered name, so mInputProduct must still hold the product
    // taken at planning.
    RemoveLevelProduct(mInputProduct, -1);
  }
}

// --- Registration

void RegisterMachineClasses() {
  // Has to run before objects of these classes are created by name through the factory.
  GObjectFactory& factory = GObjectFactory::Instance();
  factory.RegisterObjectClass("GHeapPot", &GHeapPot::Create);
  factory.RegisterObjectClass("GChurn", &GChurn::Create);
  factory.RegisterObjectClass("GPackMachine", &GPackMachine::Create);
  factory.RegisterObjectClass("GDryer", &GDryer::Create);
  factory.RegisterObjectClass("GStoreHouse", &GStoreHouse::Create);
  factory.RegisterObjectClass("GSourceUnitArray", &GSourceUnitArray::Create);
  factory.RegisterObjectClass("GHeapGround", &GHeapGround::Create);
  factory.RegisterObjectClass("GRefrigerator", &GRefrigerator::Create);
  factory.RegisterObjectClass("GCompost", &GCompost::Create);
  factory.RegisterObjectClass("GWaterPump", &GWaterPump::Create);
  factory.RegisterObjectClass("GPotGroundMachine", &GPotGroundMachine::Create);
  factory.RegisterObjectClass("GSeasonObject", &GSeasonObject::Create);
  factory.RegisterObjectClass("GCow", &GCow::Create);
}
