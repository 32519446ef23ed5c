// GLevel: the pointer over the field, the play modes (move, upgrade and new-object
// placement, sale), the sale corner and the introduction of objects new at the level.
#include <algorithm>

#include "core/script/luadata.h"
#include "src/game/level.h"
#include "src/game/levelparts.h"
#include "src/game/mediator.h"
#include "src/game/objectvisitor.h"

namespace {
GLogicalMediator& Hub() { return GLogicalMediator::Instance(); }
void Sound(const char* name) { Hub().PlaySoundEvent(name, 0.0); }
bool IsOneOf(GGameMode mode, std::initializer_list<GGameMode> modes) {
  return std::find(modes.begin(), modes.end(), mode) != modes.end();
}
const char* const kShop = "DoModal('scripts/shop.lua');";
const char* const kUnsuccessMove = "DoModal('scripts/unsuccess_move.lua');";
}  // namespace

// Turns window pixels into field units and cuts them to whole numbers: x of 101 at scale 2 gives
// 50. A scale of zero counts as 1 to avoid the division by zero.
TVec2 GLevel::Scaled(int x, int y) const {
  float scale = Hub().GetScaleInfo();
  if (!(scale != 0)) scale = 1;
  return TVec2(static_cast<float>(static_cast<int>(x / scale)), static_cast<float>(static_cast<int>(y / scale)));
}

// Searches in order of preference. A container under the pointer wins, or the part inside it that
// reports a hit; then come free simple objects; personages and objects standing in containers are
// tried when nothing else was found.
GGameObject* GLevel::HitTest(int x, int y) {
  GHitTester hitter(x, y);
  for (GGameObject* c : mContainers.Entries()) hitter.Visit(c);
  if (GGameObject* container = hitter.GetBest()) {
    if (container->IsKindOf(GTypeId::GObjectContainer)) {
      if (GGameObject* inner = container->InnerHitTest(x, y)) return inner;
    }
    return container;
  }
  for (GGameObject* o : mSimpleObjects.Entries()) {
    if (!o->GetContainer()) hitter.Visit(o);
  }
  if (!hitter.GetBest()) {
    for (GGameObject* p : mPersonages.Entries()) hitter.Visit(p);
    for (GGameObject* o : mSimpleObjects.Entries()) {
      if (o->GetContainer()) hitter.Visit(o);
    }
  }
  return hitter.GetBest();
}

// A simple object standing in a container is sold as that container, except an expander, which is
// offered by itself. Null passes through, and OfferSale answers it with the refusal dialog.
GGameObject* GLevel::SaleTarget(GGameObject* object) {
  if (object && object->IsKindOf(GTypeId::GSimpleObject) && !object->IsKindOf(GTypeId::GExpanderSource) &&
      object->GetContainer()) {
    return object->GetContainer();
  }
  return object;
}

void GLevel::OfferSale(GGameObject* object, bool drop) {
  GUpgradesManagerBase* upgrades = Hub().GetUpgradesManager();
  if (!object || !upgrades || !upgrades->CanUpgrade(object)) {
    RunInMainScript("DoModal('scripts/sell_denied.lua');");
    return;
  }
  // The object is handed to the manager before the dialog opens, and the globals are set in the
  // same script text ahead of DoModal, so the dialog's script finds them ready.
  upgrades->SetOfferObject(object);
  str name;
  int first = 0, second = 0;
  upgrades->GetUpgradeOffer(object, &name, &first, &second);
  if (object->GetName() == "hothouse_1" || object->GetName() == "flowerbed_1") name = "upgr_" + object->GetBaseType();
  str text = "gUpgradeType=" + LuaQuote(name) + ";";
  if (drop) {
    // While an upgrade is being placed the second price of the offer applies; in other modes the
    // first does. A drop also passes the sale value of the carried object as gAdditionalMoney.
    const int price = mGameMode == GGameMode::kPlacingUpgrade ? second : first;
    text += str::Format(" gPrice=%d; gAdditionalMoney=%d;", price, object->GetSaleValue());
  } else {
    text += str::Format(" gPrice=%d;", first);
  }
  RunInMainScript(text + " DoModal('scripts/sell_info.lua');");
}

// Routes the press by mode; objects get it themselves just in the default case. While positions
// are edited the press starts an editor drag instead, unless the level is in move mode.
bool GLevel::OnMouseDown(int x, int y) {
  GGameObject* o = HitTest(x, y);
  TVec2 point = Scaled(x, y);
  if (mPositionEditing) {
    if (o && o->IsKindOf(GTypeId::GSimpleObject) && o->GetContainer()) o = o->GetContainer();
    if (mGameMode != GGameMode::kMoving) {
      mPicked = o;
      if (o) o->EditorDragStart(point);
      return true;
    }
  }
  switch (mGameMode) {
    case GGameMode::kPlacingUpgrade:
      // The sale corner has the first claim on a click; otherwise the click tries to set the
      // carried object down.
      if (!TryDropOnSaleCorner(mPicked)) PlaceUpgradedObject(mPicked, false, false);
      return true;
    case GGameMode::kPlacingNew:
      if (!TryDropOnSaleCorner(mPicked)) PlaceNewObject(mPicked, false, false);
      return true;
    case GGameMode::kSelling:
      OfferSale(SaleTarget(o), false);
      return true;
    case GGameMode::kMoving:
      if (mPicked) {
        if (TryDropOnSaleCorner(mPicked)) return true;
        // Must be worked out before DropPicked, which ends the moving state and clears mPicked.
        // State 2 is the one both placement methods accept as a good spot.
        bool refused = mPicked->GetMovePlaceState() != 2 && !IsSaleCornerLevel(mLevelNumber);
        DropPicked();
        if (refused) RunInMainScript(kUnsuccessMove);
      } else if (o) {
        // A part that cannot move passes the pick to its container. With no container either,
        // nothing is picked.
        GGameObject* target = o->CanMove() ? o : o->GetContainer();
        if (target) PickForMove(target, point);
      }
      return true;
    default:
      if (o) {
        o->OnMouseDown(point);
      } else {
        Sound("click_empty");
      }
      return true;
  }
}

void GLevel::PickForMove(GGameObject* object, const TVec2& point) {
  mPicked = object;
  object->BeginMovingState(point);
  Sound("movemode_object_pick_up");
}

// Needs mPicked to be set. The object is told the move has ended with false, where SetMoveMode
// passes true for a carry it breaks off.
void GLevel::DropPicked() {
  GGameObject* picked = mPicked;
  picked->EndMovingState(false);
  Sound("movemode_drop_object");
  picked->RestoreMoveVisual();
  picked->SetHighlightEffect(true);
  mPicked = nullptr;
}

bool GLevel::OnMouseUp(int x, int y) {
  GGameObject* o = HitTest(x, y);
  if (mPositionEditing) {
    mPicked = nullptr;
  } else if (o && mGameMode >= GGameMode::kRunning && mGameMode != GGameMode::kFinishing) {
    o->OnMouseUp(Scaled(x, y));
  }
  return true;
}

// Moves the carried object in the three carrying modes, otherwise passes the movement to the
// object under the pointer, and then keeps the hover state up to date.
bool GLevel::OnMouseMove(int x, int y) {
  GGameObject* o = HitTest(x, y);
  TVec2 point = Scaled(x, y);
  GLogicalMediator& hub = Hub();
  if (mPositionEditing) {
    if (mPicked) mPicked->EditorDrag(point);
  } else if (mPicked &&
             IsOneOf(mGameMode, {GGameMode::kMoving, GGameMode::kPlacingUpgrade, GGameMode::kPlacingNew})) {
    GGameObject* p = mPicked;
    TVec2 target = p->GetPosition() + p->GetGrabOffset() + point;
    bool placeable = true;
    if (GNavigationGridBase* grid = hub.GetNavigationGrid()) {
      int column = 0, row = 0;
      grid->ScreenPointToCell(target, &column, &row);
      // Snapping to the cell makes the object jump from cell to cell, and CanPlaceObject then
      // judges the spot where it would really stand. Without a grid the spot counts as placeable.
      target = grid->CellToScreenPoint(column, row);
      placeable = grid->CanPlaceObject(p, target);
    }
    GTutorialProcessorBase* tutorial = hub.GetTutorialProcessor();
    // The tutorial can only narrow the choice: it is asked about the snapped point, and just when
    // the grid has already agreed.
    if (placeable && tutorial && tutorial->IsTutorialShown()) {
      placeable = tutorial->IsPointAllowed(static_cast<int>(target.x), static_cast<int>(target.y));
    }
    p->UpdateMovingState(target, placeable);
    // Over the sale corner the highlight gives way to the preview, which takes the raw window
    // coordinates, not the scaled ones.
    if (IsSaleCornerActive()) {
      bool inCorner = IsMouseInSaleCorner();
      p->SetHighlightEffect(!inCorner);
      p->ShowSaleCornerPreview(inCorner, TVec2(static_cast<float>(x), static_cast<float>(y)));
    }
  } else if (o) {
    GGameCtrlBase* ctrl = hub.GetGameCtrl();
    o->OnMouseMove(ctrl ? ctrl->GetMouseScreenPosition() : TVec2(0, 0));
  }
  // The old object is left before the new one is entered. Hover rests during move mode, and
  // SetMoveMode clears mHovered on the way in, so no object keeps a stale hover.
  if (!mMoveModeOn && o != mHovered) {
    if (mHovered) mHovered->OnMouseLeave();
    mHovered = o;
    if (o) o->OnMouseEnter();
  }
  return true;
}

bool GLevel::IsSaleCornerActive() const { return !mSaleCornerDisabled && !IsSaleCornerLevel(mLevelNumber); }

// The corner is a fixed rectangle, 0 to 164 across and 500 to 599 down with both ends included,
// compared with the control's mouse position and not with field units.
bool GLevel::IsMouseInSaleCorner() const {
  GGameCtrlBase* ctrl = Hub().GetGameCtrl();
  if (!ctrl) return false;
  TVec2 mouse = ctrl->GetMouseScreenPosition();
  int mx = static_cast<int>(mouse.x);
  int my = static_cast<int>(mouse.y);
  return mx >= 0 && mx <= 164 && my >= 500 && my <= 599;
}

// Returns true when the corner has taken the click, whatever the player then decides in the
// dialog. Callers go on to place the object only after false.
bool GLevel::TryDropOnSaleCorner(GGameObject* object) {
  if (!IsSaleCornerActive() || !object || !IsMouseInSaleCorner()) return false;
  // A new object is not offered for sale: it is hidden and the level falls back to plain move
  // mode. Since move mode is already on, SetMoveMode changes the mode without telling the objects
  // again.
  if (mGameMode == GGameMode::kPlacingNew) {
    object->Hide(false);
    mPicked = nullptr;
    SetMoveMode(true, false);
    if (GGameWndBase* wnd = Hub().GetGameWnd()) wnd->SetPlayMode(1);
    return true;
  }
  OfferSale(SaleTarget(object), true);
  return true;
}

void GLevel::TellMoveMode(bool on) { ForEachObject(on ? &GGameObject::BeginMoveMode : &GGameObject::EndMoveMode); }

// The two directions are not mirror images for the planner: entering highlights the pending
// targets, leaving resets the expander carries. The order tables' view is hidden and the bars are
// blocked while move mode is on.
void GLevel::SetMoveVisuals(bool on) {
  GLogicalMediator& hub = Hub();
  if (GActionPlannerBase* planner = hub.GetActionPlanner()) {
    if (on) {
      planner->HighlightPendingTargets(true);
    } else {
      planner->ResetExpanderCarries();
    }
  }
  if (mOrders) mOrders->SetTableViewVisible(!on);
  for (GGameObject* c : mContainers.Entries()) c->SetMoveModeShown(on);
  if (GGameWndBase* wnd = hub.GetGameWnd()) wnd->SetBarsBlocked(on);
}

// Entering remembers the mode to return to; leaving restores it and breaks off a carry in
// progress. Either request is ignored in a mode where it makes no sense, such as entering when
// already in kMoving.
void GLevel::SetMoveMode(bool on, bool quiet) {
  if (on) {
    if (IsOneOf(mGameMode, {GGameMode::kNotLoaded, GGameMode::kFinished, GGameMode::kNeverEntered,
                            GGameMode::kMoving})) {
      return;
    }
    // Back to move mode from a placement keeps the mode the placement started from.
    if (mGameMode != GGameMode::kPlacingUpgrade && mGameMode != GGameMode::kPlacingNew) mModeBeforeMove = mGameMode;
    mGameMode = GGameMode::kMoving;
    mModeCopy = 9;
    if (!quiet) Hub().OnGameModeAction("moveit");
    // mMoveModeOn outlives switches between moving and placing, so objects hear of the beginning
    // once and of the end once however many placements lie between.
    if (!mMoveModeOn) {
      TellMoveMode(true);
      mMoveModeOn = true;
      if (mHovered) {
        mHovered->OnMouseLeave();
        mHovered = nullptr;
      }
      SetMoveVisuals(true);
    }
    return;
  }
  if (!IsOneOf(mGameMode, {GGameMode::kMoving, GGameMode::kPlacingUpgrade, GGameMode::kPlacingNew})) return;
  mGameMode = mModeBeforeMove;
  // The placement methods clear mPicked before they call this, so an object that has just been set
  // down is not ended a second time as a broken-off move.
  if (mPicked) {
    mPicked->EndMovingState(true);
    mPicked = nullptr;
  }
  if (mMoveModeOn) {
    TellMoveMode(false);
    mMoveModeOn = false;
    SetMoveVisuals(false);
  }
}

void GLevel::StartPlacementMove(GGameObject* object) {
  TVec2 point = object->GetPosition();
  if (GNavigationGridBase* grid = Hub().GetNavigationGrid()) {
    int column = 0, row = 0;
    grid->ScreenPointToCell(object->GetPosition(), &column, &row);
    TVec2 size = object->GetCellSize();
    // Starts from the cell offset by half the object's size, with whole-number halves: an object
    // at cell (10, 10) of size 3 by 2 starts from column 9, row 11.
    point = grid->CellToScreenPoint(column - static_cast<int>(size.x) / 2, row + static_cast<int>(size.y) / 2);
  }
  object->BeginMovingState(point);
}

// Does one of three jobs: start picks the object up, cancel gives the offer back, and with neither
// flag it tries to drop. A null object at the drop means the one being carried.
void GLevel::PlaceUpgradedObject(GGameObject* object, bool start, bool cancel) {
  GLogicalMediator& hub = Hub();
  if (start) {
    if (!object) return;
    if (GGameWndBase* wnd = hub.GetGameWnd()) wnd->SetPlayMode(2);
    // This comes first because it records the mode to return to and sets kMoving; the placement
    // mode is then written over it.
    SetMoveMode(true, true);
    mPicked = object;
    mGameMode = GGameMode::kPlacingUpgrade;
    mModeCopy = 10;
    hub.OnGameModeAction("upgrade");
    StartPlacementMove(object);
    return;
  }
  if (cancel) {
    if (mPicked && mPicked->IsKindOf(GTypeId::GObjectContainer)) mPicked->SetHighlightEffect(true);
    mPicked = nullptr;
    if (GUpgradesManagerBase* upgrades = hub.GetUpgradesManager()) upgrades->RevertOffer();
    return;
  }
  GGameObject* p = object ? object : mPicked;
  if (!p) return;
  // A refused drop leaves mPicked and the mode alone, so the player goes on carrying the object
  // after the dialog.
  if (p->GetMovePlaceState() == 2) {
    p->EndMovingState(false);
    p->SetHighlightEffect(true);
    mPicked = nullptr;
    RunInMainScript(kShop);
    SetMoveMode(false, true);
  } else {
    RunInMainScript(kUnsuccessMove);
  }
}

void GLevel::FinishUpgradeOnSaleCorner() {
  if (mGameMode == GGameMode::kPlacingUpgrade && mPicked && !TryDropOnSaleCorner(mPicked)) {
    PlaceUpgradedObject(mPicked, false, false);
  }
}

// Works like PlaceUpgradedObject, but for the queue of objects new at the level: the front of
// mNewObjects is the one being placed.
void GLevel::PlaceNewObject(GGameObject* object, bool start, bool cancel) {
  GLogicalMediator& hub = Hub();
  if (start) {
    if (!object) return;
    if (GGameWndBase* wnd = hub.GetGameWnd()) wnd->SetPlayMode(5);
    SetMoveMode(true, true);
    mPicked = object;
    mGameMode = GGameMode::kPlacingNew;
    mModeCopy = 11;
    hub.OnGameModeAction("new_object");
    // SetMoveMode tells the objects nothing when move mode is already on, as it is for the second
    // new object in a row, so they are told here.
    TellMoveMode(true);
    StartPlacementMove(object);
    return;
  }
  if (cancel) {
    mPicked = nullptr;
    if (!mNewObjects.empty()) mNewObjects.front()->Hide(false);
    return;
  }
  GGameObject* p = object ? object : mPicked;
  if (!p) return;
  if (p->GetMovePlaceState() != 2) {
    RunInMainScript(kUnsuccessMove);
    return;
  }
  p->EndMovingState(false);
  mPicked = nullptr;
  // The queue is shortened from the front, which holds as long as placements are started with the
  // front object, as NextNewObject does.
  if (!mNewObjects.empty()) mNewObjects.erase(mNewObjects.begin());
  // More objects keep the level in placement, waiting seed sacs first end move mode, and with both
  // queues empty the shop opens.
  if (!mNewObjects.empty()) {
    PresentNewObject(false);
  } else if (!mNewSeedSacs.empty()) {
    SetMoveMode(false, true);
    PresentNewObject(false);
  } else {
    RunInMainScript(kShop);
    SetMoveMode(false, true);
  }
}

// Introduces the front of the object queue, and turns to the seed sacs once that queue is empty.
// The key is the seed type for a sac and the base type for other objects.
void GLevel::PresentNewObject(bool quiet) {
  bool seedSac = mNewObjects.empty();
  if (seedSac && mNewSeedSacs.empty()) return;
  GGameObject* object = seedSac ? mNewSeedSacs.front() : mNewObjects.front();
  str key = seedSac ? object->GetSeedType() : object->GetBaseType();
  GLogicalMediator& hub = Hub();
  int count = hub.GetNewObjectCount(key);
  // The stored count is the number of the level that first showed the type. At level 5, a count of
  // 0 or 5 is a first show and a count of 3 is not, so replaying that first level introduces the
  // type again.
  bool firstShow = !(count > 0 && count < mLevelNumber);
  str text = "gNewObjBaseType=" + LuaQuote(key) + (firstShow ? "; gNewFirstShow=true;" : "; gNewFirstShow=false;");
  if (!quiet) text += " DoModal('scripts/newobj_info.lua');";
  if (count < 1) hub.SetNewObjectCount(key, mLevelNumber);
  RunInMainScript(text);
}

bool GLevel::ShowPendingNewObjectInfo(bool quiet) {
  if (mNewObjects.empty() && mNewSeedSacs.empty()) return false;
  PresentNewObject(quiet);
  return true;
}

// Returns 0 when a placement was started or nothing waits, 1 when another seed sac is now
// presented, and 2 when the last sac was dismissed. Sacs are not placed by hand, so the front one
// is simply dropped from the queue.
int GLevel::NextNewObject() {
  if (!mNewObjects.empty()) {
    PlaceNewObject(mNewObjects.front(), true, false);
    return 0;
  }
  if (mNewSeedSacs.empty()) return 0;
  mNewSeedSacs.erase(mNewSeedSacs.begin());
  if (mNewSeedSacs.empty()) return 2;
  PresentNewObject(true);
  return 1;
}

void GLevel::SetSaleMode(bool on, bool notify) {
  if (on) {
    // Refusing a second entry keeps mModeBeforeSale from being overwritten with kSelling, which
    // would leave no mode to return to.
    if (mGameMode == GGameMode::kNotLoaded || mGameMode == GGameMode::kSelling) return;
    mModeBeforeSale = mGameMode;
    mGameMode = GGameMode::kSelling;
    Hub().OnGameModeAction("sale");
    if (notify) TellMoveMode(true);
    if (mHovered) {
      mHovered->OnMouseLeave();
      mHovered = nullptr;
    }
    if (mPicked) {
      mPicked->EndMovingState(true);
      mPicked = nullptr;
    }
    return;
  }
  if (mGameMode != GGameMode::kSelling) return;
  mGameMode = mModeBeforeSale;
  if (notify) TellMoveMode(false);
}

void GLevel::SetPositionEditing(bool on) {
  ForEachObject(on ? &GGameObject::EditorModeBegin : &GGameObject::EditorModeEnd);
  mPositionEditing = on;
}
