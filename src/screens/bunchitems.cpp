/*
 * Gives the flowers, vases and accessories of the bouquet screen their look, place and response to
 * the mouse. Load builds an item's visual from a Lua table together with a list of states and one
 * of positions, and Advance steps through both. Pressing a flower moves it into the chosen vase;
 * from then on drags turn it about a pivot and slide it up and down, with the turn limited by the
 * stem's length. Selection, poise and praise go through mScreen, which has to be set before an
 * item is pressed and, for an accessory, possibly before it is loaded.
 */
#include "src/screens/bunchitems.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/script/luawrap.h"
#include "src/game/mediator.h"
#include "src/gv/gvdata.h"
#include "src/gv/gvfactory.h"
#include "src/gv/gvobject.h"
#include "src/gv/statenames.h"
#include "src/screens/bunchwnd.h"

namespace {

constexpr float kPi = 3.1415927f;
// A stem in the vase turns about the vase's mouth; its end below stays this near the vase's
// middle, so that it is not drawn through the vase's side.
constexpr float kStemEndReach = 26.0f;
// In radians, about 40 degrees to either side.
constexpr float kMaxTurn = 0.7f;
// Stands for "no second position"; a table that gives exactly this point counts as having none.
const TPoint kNoPoint{-1000, -1000};

// The table itself, or its sub-table under a non-empty key when that is a table.
template <class Read>
auto ReadPair(TLuaTable* table, const char* key, Read read) {
  // Holds the sub-table until read has returned, as from may point into it. If the key gives no
  // table, the pair is read from the table itself.
  std::unique_ptr<TLuaTable> sub;
  TLuaTable* from = table;
  if (table && key && *key) {
    sub.reset(table->GetTable(key));
    if (sub) from = sub.get();
  }
  return read(from);
}

TPoint ReadIntPair(TLuaTable* table, const char* key, TPoint def) {
  if (!table) return def;
  // A missing key reads nothing (not the table itself).
  std::unique_ptr<TLuaTable> sub(table->GetTable(key));
  if (!sub) return def;
  return TPoint{static_cast<int>(sub->GetNumberAt(1, def.x)), static_cast<int>(sub->GetNumberAt(2, def.y))};
}

float Distance(float x0, float y0, float x1, float y1) {
  return std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
}

}  // namespace

// Each coordinate falls back on its own: { 5 } with a default of 1, 2 gives 5, 2.
TVec2 GetLuaTablePoint(TLuaTable* table, const char* key, const TVec2& def) {
  if (!table) return def;
  return ReadPair(table, key, [&](TLuaTable* t) {
    return TVec2(static_cast<float>(t->GetNumberAt(1, def.x)), static_cast<float>(t->GetNumberAt(2, def.y)));
  });
}

// --- GBunchObject ------------------------------------------------------------------------------

GBunchObject::~GBunchObject() { delete mVisual; }

void GBunchObject::SetVisualState(const str& state) {
  if (mVisual) mVisual->SetState(GVStateKey(state), true, 0, false);
}

// Returns false when there is no visual, though names, states and positions are filled in by then.
// A null table has no "xml" and so also ends in false, which is why the overrides use d unchecked
// after this call succeeds.
bool GBunchObject::Load(const str& name, int id, TLuaTable* d) {
  mDescriptionName = name;
  mId = id;
  const str reference = d ? d->GetString("xml") : str();
  const str first = d ? d->GetString("anim_state") : str();
  const float z = d ? static_cast<float>(d->GetNumber("z", 0)) : 0.0f;
  // Keeps an item that was given no position far off the screen.
  const float far = 2147483647.0f;
  mPosition = GetLuaTablePoint(d, "pos", TVec2(far, far));
  mItemName = d ? d->GetString("name") : str();
  mStates.clear();
  // The first state is stored even if empty, so the list always has an entry and the modulo by its
  // size is valid.
  mStates.push_back(first);
  const str second = d ? d->GetString("anim_state2") : str();
  if (!second.IsEmpty()) mStates.push_back(second);
  mState = 0;
  mPositions.clear();
  mPositions.push_back(TPoint{GVTruncate(mPosition.x), GVTruncate(mPosition.y)});
  const TPoint pos2 = ReadIntPair(d, "pos2", kNoPoint);
  if (pos2 != kNoPoint) mPositions.push_back(pos2);
  mPositionIndex = 0;
  if (reference.IsEmpty()) return false;
  mVisual = GVFactory::Instance().CreateObject(reference);
  if (!mVisual) return false;
  SetVisualState(first);
  mVisual->deltaX = mPosition.x;
  mVisual->deltaY = mPosition.y;
  // The id separates items of equal z: ids 3 and 4 at z 10 add 13 and 14 to the visual's own
  // depth.
  mVisual->deltaZ += static_cast<float>(id) + z;
  mVisual->dirty = true;
  return true;
}

bool GBunchObject::OnPress(TVec2) {
  GLogicalMediator::Instance().OnTutorialAction(nullptr, "click_bunch_" + mItemName);
  return true;
}

bool GBunchObject::HitTest(TVec2 point) {
  if (!mVisual) return false;
  // Changes made since the last frame count.
  if (mVisual->IsDirty()) mVisual->UpdateVisual();
  return mVisual->HitTest(point, -1) != nullptr;
}

float GBunchObject::GetDepth() const { return mVisual ? mVisual->deltaZ : 0.0f; }

void GBunchObject::SetAngle(int degrees) {
  mAngle = degrees;
  if (!mVisual) return;
  // The visual turns in radians: -20 degrees becomes about -0.35.
  mVisual->rotate = static_cast<float>(degrees) / 180.0f * kPi;
  mVisual->dirty = true;
}

void GBunchObject::SetPivot(float x, float y) {
  mPivot = TVec2(x, y);
  if (!mVisual) return;
  mVisual->centerX = x;
  mVisual->centerY = y;
  mVisual->dirty = true;
}

void GBunchObject::Advance() {
  if (!mPositions.empty()) {
    // Positions and states wrap separately. An item with two states but one position changes its
    // look and returns to its only place.
    mPositionIndex = (mPositionIndex + 1) % mPositions.size();
    if (mVisual) {
      mVisual->deltaX = static_cast<float>(mPositions[mPositionIndex].x);
      mVisual->deltaY = static_cast<float>(mPositions[mPositionIndex].y);
      mVisual->dirty = true;
    }
  }
  if (!mStates.empty()) {
    mState = (mState + 1) % mStates.size();
    SetVisualState(mStates[mState]);
  }
}

// --- GFlowerObject -----------------------------------------------------------------------------

bool GFlowerObject::Load(const str& name, int id, TLuaTable* d) {
  if (!GBunchObject::Load(name, id, d)) return false;
  mInVase = static_cast<int>(d->GetNumber("in_vase", 0)) == 1;
  mLevel = static_cast<int>(d->GetNumber("level", 0));
  // A flower loaded as already in the vase takes its next state but stays at "pos"; Advance would
  // move it as well.
  if (mInVase && mVisual) {
    mState = (mState + 1) % mStates.size();
    SetVisualState(mStates[mState]);
  }
  return true;
}

bool GFlowerObject::OnPress(TVec2 point) {
  if (mInVase) {
    mScreen->HighlightFlower(mId);
  } else if (mScreen->GetCurrentVase()) {
    // Ends the press while mInVase is still false, so a release that reaches this flower does not
    // end a drag.
    mScreen->OnMouseUp(TPoint{static_cast<int>(point.x), static_cast<int>(point.y)});
    mScreen->MoveFlowerToBunch(this);
    // Has to precede the shift below, because it overwrites the visual's offset.
    Advance();
    mInVase = true;
    // Level 0 gives 150, level 1 gives 100, level 2 gives 50 and level 3 gives 0. The pivot goes
    // up by this and the offset down by the same amount.
    const float c = static_cast<float>((3 - mLevel) * 50);
    SetPivot(-0.0f, -c);
    if (mVisual) {
      mVisual->deltaY += c;
      // The level decides the depth and the id only breaks ties: id 7 at level 0 lies at 150.07,
      // at level 1 at 100.07.
      mVisual->deltaZ = static_cast<float>(mId) * 0.01f - mPivot.y;
      mVisual->dirty = true;
    }
    KeepStemInVase();
    mScreen->UpdateRemainText();
    // Done before the base call, so the press that puts "rose1" into the vase already reports
    // "click_bunch_rose1_in_vase".
    mItemName += "_in_vase";
    if (mVisual) mVisual->UpdateVisual();
  }
  return GBunchObject::OnPress(point);
}

bool GFlowerObject::OnRelease(TVec2) {
  if (mInVase) mScreen->EndFlowerDrag();
  return true;
}

void GFlowerObject::OnDrop(TVec2) {
  if (mInVase) mScreen->EndFlowerDrag();
}

bool GFlowerObject::OnEnter(TVec2) {
  if (mVisual && mInVase) {
    // Saved before the highlight is set, so that OnLeave can bring the old look back.
    mVisual->SaveState();
    SetVisualState(mStates[mState] + "_select");
  }
  return true;
}

bool GFlowerObject::OnLeave(TVec2) {
  if (mVisual && mInVase) mVisual->RestoreState();
  return true;
}

void GFlowerObject::OnDragBegin(TVec2 p) {
  if (!mInVase) return;
  // OnDrag works from these start values on each move instead of adding up steps. They are taken
  // on every drag, hence before the return for a flower touched earlier.
  mDragStart = TPoint{GVTruncate(p.x), GVTruncate(p.y)};
  mOffsetAtStart = mVisual ? TVec2(mVisual->deltaX, mVisual->deltaY) : TVec2(0, 0);
  mPivotAtStart = mPivot;
  if (mTouched) return;
  // A flower is counted once, so dragging it again can't earn the bonus a second time.
  mTouched = true;
  if (mScreen->CountTouchedFlower()) {
    mScreen->IncPoise(200.0f, true);
    mScreen->PlayPraiseEffect();
  }
  if (mVisual) {
    SetVisualState(mStates[mState] + "_touched");
    // Saved after the change, so OnLeave restores the touched look and not the one from before the
    // drag.
    mVisual->SaveState();
  }
}

void GFlowerObject::OnDrag(TVec2 p) {
  if (!mInVase) return;
  const float vx = mVisual ? mVisual->deltaX : 0.0f;
  const float vy = mVisual ? mVisual->deltaY : 0.0f;
  // A pointer too low is lifted to 10 above the offset: with vy at 300, a pointer at 320 counts as
  // 290.
  const float py = std::min(p.y, vy - 10.0f);
  float dx = (mPivot.x + vx) - p.x;
  float dy = (mPivot.y + vy) - py;
  if (const TWindow* layer = mScreen->GetBouquetLayer()) {
    dx += static_cast<float>(layer->GetRect().left);
    dy += static_cast<float>(layer->GetRect().top);
  }
  // Rules out 0 / 0 below; the flower keeps its pose. A dy of 0 alone gives an infinite quotient,
  // which atan and the clamp bring down to kMaxTurn.
  if (dx == 0) return;
  const float angle = std::max(-kMaxTurn, std::min(kMaxTurn, std::atan(-dx / dy)));
  const float d0 = Distance(static_cast<float>(mDragStart.x), static_cast<float>(mDragStart.y), vx, vy);
  const float d1 = Distance(p.x, py, vx, vy);
  float pull = d0 - d1;
  // Keeps the pivot's y between -140 and 0. From -100, a pull of 60 would give -160, so it is cut
  // to 40 and the pivot stops at -140; a pull of -120 would give 20, so it becomes -100 and the
  // pivot stops at 0.
  const float rest = mPivotAtStart.y - pull;
  if (rest > 0) pull += rest;
  if (rest < -140) pull += rest + 140;
  SetPivot(mPivotAtStart.x, mPivotAtStart.y - pull);
  if (!mVisual) return;
  mVisual->deltaX = mOffsetAtStart.x;
  // The offset moves against the pivot by the same pull, so their sum stays as it was when the
  // drag began.
  mVisual->deltaY = mOffsetAtStart.y + pull;
  mVisual->deltaZ = -mPivot.y;
  mVisual->rotate = angle;
  mVisual->dirty = true;
  // Comes last because the limit depends on the new pivot: the longer the stem below it, the
  // smaller the turn allowed.
  KeepStemInVase();
}

// The sideways reach of the stem's end is its length times the sine of the turn, so 100 below the
// pivot allows asin(26 / 100), about 15 degrees.
float GFlowerObject::MaxTurnInVase() const {
  // The stem below the turning point is as long as the pivot lies above the stem's end.
  const float below = -mPivot.y;
  // A stem this short can't reach the side, and asin has no value for a quotient above 1.
  if (below <= kStemEndReach) return kMaxTurn;
  return std::min(kMaxTurn, std::asin(kStemEndReach / below));
}

void GFlowerObject::KeepStemInVase() {
  if (!mVisual || !mInVase) return;
  const float limit = MaxTurnInVase();
  const float turned = std::max(-limit, std::min(limit, mVisual->rotate));
  if (turned == mVisual->rotate) return;
  mVisual->rotate = turned;
  // Cut to whole degrees: a rose with 150 below the pivot turned by -20 is brought back to about
  // -9.98, and mAngle becomes -9.
  mAngle = static_cast<int>(turned * 180.0f / kPi);
  mVisual->dirty = true;
}

// --- GVaseObject -------------------------------------------------------------------------------

bool GVaseObject::Load(const str& name, int id, TLuaTable* d) {
  if (!GBunchObject::Load(name, id, d)) return false;
  mPoise = static_cast<float>(d->GetNumber("poise", 0));
  mAddedPoise = static_cast<float>(d->GetNumber("added_poise", 0));
  mPreloaded = d->GetBool("preloaded", false);
  return true;
}

bool GVaseObject::OnPress(TVec2 point) {
  GBunchObject::OnPress(point);
  mScreen->SelectVase(this);
  return true;
}

// --- GAccessoryObject --------------------------------------------------------------------------

bool GAccessoryObject::Load(const str& name, int id, TLuaTable* d) {
  if (!GBunchObject::Load(name, id, d)) return false;
  // Replaces the depth set by the base class, so the id plays no part in an accessory's depth.
  mVisual->deltaZ = static_cast<float>(d->GetNumber("z", 0));
  mVisual->dirty = true;
  mPoise = static_cast<float>(d->GetNumber("poise", 0));
  // A positive value is poise granted earlier and is only remembered. A missing field reads as -1
  // and marks a new accessory, which earns its poise now; 0 does neither.
  const float added = static_cast<float>(d->GetNumber("added_poise", -1.0));
  // Removed from the caller's table, so loading from the same table again counts as a new
  // accessory.
  d->ClearField("added_poise");
  if (added > 0) {
    mAddedPoise = added;
  } else if (added == -1.0f) {
    // Keeps what the screen reports back, which need not equal mPoise.
    mAddedPoise = mScreen->IncPoise(mPoise, true);
    if (mPoise > 0) mScreen->PlayPraiseEffect();
  }
  return true;
}

bool GAccessoryObject::OnPress(TVec2) {
  // The base press is not called, so taking an accessory off sends no tutorial action from here.
  mScreen->RemoveAccessory();
  return true;
}
