/*
 * Runs a sac that offers one seed to the action planner. The kind, mMainExpected, keys the held
 * item and the seed selection, while the subtype names the actual seed and its picture. Init or
 * SetMainProduct settles the seed, and mAvailability then decides between the plain, glowing and
 * empty looks through RefreshView. Planning an action writes the sac's seed into the shared
 * selection, and cancelling puts the earlier one back. Navigation grid and popup details stay with
 * the other objects involved.
 */
#include "src/level/levelhelpers.h"
#include "src/level/seedsac.h"

#include "core/script/luadata.h"
#include "src/game/gamedata.h"
#include "src/game/level.h"
#include "src/game/levelparts.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/gv/gvobject.h"
#include "src/level/productstock.h"
#include "src/objects/objectparts.h"

namespace {

const char* const kGlow = "ObjectHighlightGlow";

GLogicalMediator& Hub() { return GLogicalMediator::Instance(); }

using levelobj::Seeds;

void SetGlow(const str& seed, bool on) {
  if (GGameWndBase* wnd = Hub().GetGameWnd()) wnd->SetProductGlow(seed, on);
}

}  // namespace

GGameObject* GSeedSac::Clone() const {
  auto* copy = new GSeedSac();
  copy->CopyHeap(*this);
  return copy;
}

// Needs mMainExpected to be set already, since the item is filed under it. Each call adds another
// item, so Init calls it at most once.
void GSeedSac::HoldOneSeed() {
  GActionParams item;
  item.source = mName;
  mProducts[mMainExpected].items.push_back(item);
  ++mProductCount;
}

// There are two ways to start. A sac with a known subtype looks its kind up in the game data, and
// holds an item only if that lookup succeeds. Otherwise the object's own table names the kind, and
// SetMainProduct with an empty string puts the sac in the empty state.
bool GSeedSac::Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) {
  const bool result = GHeapActionObject::Init(name, instance, levelType, saved, typeTable);
  GLevel* level = CurrentLevel();
  if (!mMainExpectedSubtype.IsEmpty()) {
    if (level) level->AddSeedType(mMainExpectedSubtype);
    str kind;
    GGameData* data = Hub().GetGameData();
    if (data && data->GetSeedBaseType(mMainExpectedSubtype, &kind)) {
      mMainExpected = kind;
      HoldOneSeed();
      // The first scene table that knows the kind wins, in the order take, receive, make; a kind
      // found in none of them gives 0.
      mMainActionKind = mTakeScenes.count(mMainExpected)      ? kActionTake
                        : mReceiveScenes.count(mMainExpected) ? kActionReceive
                        : mMakeScenes.count(mMainExpected)    ? kActionMake
                                                              : 0;
      if (saved) RefreshView();
    }
    mHothouse = mMainExpected == "hothouse_seed";
    if (level) level->TrackSeedObject(this, false);
  } else {
    mMainExpected = instance ? instance->GetString("seed_type") : str();
    if (!mMainExpected.IsEmpty()) {
      mHothouse = mMainExpected == "hothouse_seed";
      HoldOneSeed();
    }
    SetMainProduct(str());
  }
  if (level) level->AddSeedSacName(mName);
  SetVisible(false);
  return result;
}

void GSeedSac::SetMainProduct(const str& seed) {
  if (!seed.IsEmpty()) {
    mMainActionKind = kActionTake;
    // The old seed's glow has to go out before the subtype is overwritten, or the window would be
    // told about the wrong seed.
    if (mAvailability == kAvailable) SetGlow(mMainExpectedSubtype, false);
    mMainExpectedSubtype = seed;
    mAvailability = kHasSeed;
    RefreshView();
    OfferMainAction();
    return;
  }
  if (mAvailability == kAvailable) SetGlow(mMainExpectedSubtype, false);
  mAvailability = kEmpty;
  // Runs while the old subtype is still set, because the empty look depends on whether seeds of it
  // are left. Clearing the subtype first would always give the "empty" picture.
  RefreshView();
  mMainExpectedSubtype = str();
  mMainActionKind = kActionReceive;
  OfferMainAction();
}

// Keeps the main action in first place: with entries A, B, C the result is the main action, B, C.
// The copy skips one entry, which is why an empty list is handled separately.
void GSeedSac::OfferMainAction() {
  NameKindList& actions = GetActions();
  if (actions.Empty()) {
    AddAction(mMainExpected, mMainActionKind);
    return;
  }
  // The first entry is replaced; the rest keep their order.
  std::vector<GNameKind> rest(actions.Items().begin() + 1, actions.Items().end());
  actions.Clear();
  actions.AddUnique(mMainExpected, mMainActionKind);
  for (const GNameKind& item : rest) actions.AddUnique(item.name, item.kind);
}

// Acts only on a real change between kHasSeed and kAvailable, so the window's glow is switched
// once per change. An empty sac ignores the call.
void GSeedSac::SetAvailable(bool flag) {
  if (mAvailability == kEmpty) return;
  if (flag && mAvailability == kAvailable) return;
  if (!flag && mAvailability != kAvailable) return;
  mAvailability = flag ? kAvailable : kHasSeed;
  SetGlow(mMainExpectedSubtype, flag);
  RefreshView();
}

void GSeedSac::SetGlowEffects(bool on) {
  GVObject* seed = mVisual ? mVisual->FindChild("seed_1") : nullptr;
  if (!seed) return;
  if (on) {
    ObjectVisuals().StartEffect(seed, kGlow);
  } else {
    ObjectVisuals().StopEffect(seed, kGlow);
  }
}

void GSeedSac::RefreshView() {
  switch (mAvailability) {
    case kHasSeed:
      SetSimpleAnimState(mMainExpectedSubtype);
      SetGlowEffects(false);
      break;
    // This state is entered only from kHasSeed, so the picture is left alone and just the glow is
    // added.
    case kAvailable:
      SetGlowEffects(true);
      break;
    default: {
      // A sac whose seed is in a walker's hands still has seeds of its kind: it looks as it
      // is until none are left.
      GActionPlannerBase* planner = Hub().GetActionPlanner();
      const bool seedsLeft =
          !mMainExpectedSubtype.IsEmpty() && planner && planner->GetProductCount(mMainExpectedSubtype) > 0;
      SetSimpleAnimState(seedsLeft ? mMainExpectedSubtype : str("empty"));
      break;
    }
  }
}

bool GSeedSac::CanReceiveProduct(const str&, int count) { return mProductCount == 0 && count == 1; }

// With a seed, the planner must still count some of it, and without a planner the sac is locked.
// With no seed, the player must have one of this kind selected.
bool GSeedSac::IsNotLocked(int kind) {
  if (mBusyCount > 0 || !IsEnabled() || !GFieldObject::IsNotLocked(kind)) return false;
  if (!mMainExpectedSubtype.IsEmpty()) {
    GActionPlannerBase* planner = Hub().GetActionPlanner();
    return planner && planner->GetProductCount(mMainExpectedSubtype) > 0;
  }
  GSeedSelectionBase* seeds = Seeds();
  return seeds && seeds->HasSelectedSeed(mMainExpected);
}

bool GSeedSac::OnActionPlanned() {
  if (GSeedSelectionBase* seeds = Seeds()) {
    // Must be read before the next call replaces the selection. If "a" was selected and the sac
    // holds "b", planning selects "b" and CancelPlan restores "a".
    mPreviousSeed = seeds->GetSelectedSeed(mMainExpected);
    seeds->SetSelectedSeed(mMainExpected, mProductCount > 0 && !mMainExpectedSubtype.IsEmpty(), mMainExpectedSubtype);
  }
  Hub().PlaySoundEvent("click_ok", 0.0);
  return true;
}

void GSeedSac::CancelPlan() {
  if (GSeedSelectionBase* seeds = Seeds()) {
    seeds->SetSelectedSeed(mMainExpected, mProductCount > 0 && !mPreviousSeed.IsEmpty(), mPreviousSeed);
  }
  GHeapActionObject::CancelPlan();
}

// A sac with no item still accepts its own kind, but leaves the selection as it is.
bool GSeedSac::TakeBackProduct(const str& name) {
  if (name != mMainExpected) return false;
  if (mProductCount > 0) {
    if (GSeedSelectionBase* seeds = Seeds()) seeds->SetSelectedSeed(mMainExpected, true, mMainExpectedSubtype);
  }
  return true;
}

// The result combines two facts: 2 if the sac's seed was the selected one, which is then
// deselected, plus 1 if an item is held. Both together give 3, neither gives 0.
int GSeedSac::GiveBackProduct(str& name) {
  int count = 0;
  GSeedSelectionBase* seeds = Seeds();
  if (!mMainExpectedSubtype.IsEmpty() && seeds && seeds->GetSelectedSeed(mMainExpected) == mMainExpectedSubtype) {
    seeds->SetSelectedSeed(mMainExpected, false, str());
    count = 2;
  }
  name = mMainExpected;
  if (mProductCount > 0) ++count;
  return count;
}

// Only the field object's part is written; the class adds neither its seed nor its availability.
bool GSeedSac::SaveState(str& text) {
  str own;
  GFieldObject::SaveState(own);
  if (!own.IsEmpty()) {
    text += LuaFieldKey(mName) + "={" + own + " };";
  } else {
    text += LuaFieldKey(mName) + "={};";
  }
  return true;
}

void GSeedSac::OnRemoveFromLevel() {
  if (GLevel* level = CurrentLevel()) level->TrackSeedObject(this, true);
}

void GSeedSac::OnActivityPaused() {
  // Only the effect stops during a pause. The availability stays, and this flag tells the resume
  // whether to start the effect again.
  mGlowPaused = mAvailability == kAvailable;
  if (mGlowPaused) SetGlowEffects(false);
}

void GSeedSac::OnActivityResumed() {
  if (mGlowPaused) SetGlowEffects(true);
  mGlowPaused = false;
}

// The mask is the footprint plus a border of one cell on each side, with the top row left clear. A
// 2 by 2 footprint gives a 4 by 4 mask with rows 1 to 3 filled.
void GSeedSac::BuildMask() {
  const int w = mLogWidth + 2, h = mLogHeight + 2;
  mMask.Resize(w, h);
  mMask.ClearCells();
  for (int y = 1; y < h; ++y) {
    for (int x = 0; x < w; ++x) mMask.SetCell(x, y, 255);
  }
  mMask.ComputeIsoCorners(mLogWidth, mLogHeight);
}

void GSeedSac::OnAcceleratorClick(int) {
  GActionPlannerBase* planner = Hub().GetActionPlanner();
  if (!planner) return;
  if (planner->GetProductCount(mMainExpectedSubtype) > 0) {
    planner->OnObjectClick(this, true);
  } else if (GUpgradesManagerBase* upgrades = Hub().GetUpgradesManager()) {
    upgrades->OfferQuickBuy(mMainExpectedSubtype);
  }
}

// Returns a reference so that the window can install itself by assignment. It is null until then,
// so callers check it, and nothing here deletes the host.
GProductInfoHost*& ProductInfoHost() {
  static GProductInfoHost* host = nullptr;
  return host;
}

bool GSeedSac::OnMouseEnter() {
  GSimpleObject::OnMouseEnter();
  GProductInfoHost* host = ProductInfoHost();
  if (host && !mMainExpectedSubtype.IsEmpty()) {
    GLogicalMediator& hub = GLogicalMediator::Instance();
    const float zoom = hub.GetScaleInfo();
    const TVec2 origin = hub.GetFieldOffset();
    // Field position to screen point: scale first, then subtract the offset. With x 100, zoom 2
    // and origin 50 the popup lands at 150.
    host->ShowProductInfo(mMainExpectedSubtype, TVec2(mPosition.x * zoom - origin.x, mPosition.y * zoom - origin.y));
  }
  return true;
}

bool GSeedSac::OnMouseLeave() {
  GSimpleObject::OnMouseLeave();
  // Hides without looking at the seed, since the sac may have been emptied while the popup was
  // open.
  if (GProductInfoHost* host = ProductInfoHost()) host->HideProductInfo();
  return true;
}

void RegisterSeedSacClasses() { GObjectFactory::Instance().RegisterObjectClass("GSeedSac", &GSeedSac::Create); }
