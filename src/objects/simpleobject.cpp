/*
 * Builds placed objects from prototypes: Load reads a type's Lua table, Clone copies the result
 * and Init then applies the values of the placed instance. What Load derives must therefore also
 * be carried over by the matching copy method. Busy tick, digits and product are shown through
 * SetSimpleAnimState, while highlight and pausing act on named children of the visual and do
 * nothing when these are absent.
 */
#include "src/objects/simpleobject.h"

#include <memory>

#include "core/script/luadata.h"
#include "core/script/luawrap.h"
#include "src/game/level.h"
#include "src/gv/gvobject.h"
#include "src/objects/objectparts.h"

namespace {

void SetChildVisible(GVObject* visual, const char* child, bool visible) {
  GVObject* found = visual ? visual->FindChild(child) : nullptr;
  if (!found) return;
  found->visible = visible;
  found->dirty = true;
}

}  // namespace

// --- GSimpleObject

GSimpleObject::GSimpleObject() : mContainerLink(this) {}

GSimpleObject::~GSimpleObject() = default;

GGameObject* GSimpleObject::Create() { return new GSimpleObject(); }

bool GSimpleObject::Load(const str& typeName, TLuaTable* table) {
  if (!GFieldObject::Load(typeName, table)) return false;
  ReadApproachPoints(table);
  return true;
}

void GSimpleObject::ReadApproachPoints(TLuaTable* table) {
  // The tables handed out are owned here, so each is freed at the end of its scope. A missing
  // table counts as zero points.
  std::unique_ptr<TLuaTable> points(table ? table->GetTable("approach_point") : nullptr);
  int n = points ? points->GetN() : 0;
  for (int i = 1; i <= n; ++i) {
    std::unique_ptr<TLuaTable> point(points->GetTableAt(i));
    if (!point) continue;
    // Stored as offsets; GetApproachPoint adds the object's position at the time of the call.
    mApproachPoints.emplace_back(static_cast<float>(point->GetNumber("x")),
                                 static_cast<float>(point->GetNumber("y")));
  }
}

bool GSimpleObject::Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved,
                         TLuaTable* typeTable) {
  GFieldObject::Init(name, instance, levelType, saved, typeTable);
  return true;
}

// Partner, cell, line and container link are not copied here, since they belong to one placement.
// The points are appended, so the target must be a fresh object; a second call would double them.
void GSimpleObject::CopySimple(const GSimpleObject& p) {
  CopyFrom(p);
  mApproachPoints.insert(mApproachPoints.end(), p.mApproachPoints.begin(), p.mApproachPoints.end());
}

GGameObject* GSimpleObject::Clone() const {
  auto* copy = new GSimpleObject();
  copy->CopySimple(*this);
  return copy;
}

void GSimpleObject::RemoveFromLevel() {
  if (GLevel* level = CurrentLevel()) level->DeleteObject(this);
}

void GSimpleObject::DestroyInLevel() {
  if (GLevel* level = CurrentLevel()) level->RemoveAndDeleteObject(this);
}

// Only the first point is used and the requester is ignored. A point (5, 6) on an object at (100,
// 50) gives (105, 56).
TVec2 GSimpleObject::GetApproachPoint(TVec2& out, GGameObject*) {
  if (mApproachPoints.empty()) {
    out = TVec2(0, 0);
  } else {
    out = TVec2(mApproachPoints.front().x + mPosition.x, mApproachPoints.front().y + mPosition.y);
  }
  return out;
}

bool GSimpleObject::OnMouseEnter() {
  GFieldObject::OnMouseEnter();
  // The base call has already marked the object as highlighted, whether or not the effect starts.
  // IsNotLocked is virtual, so a subclass that accepts clicks lights up without overriding this
  // method.
  if (mLocked || !IsNotLocked(0) || !mVisual) return true;
  if (GVObject* view = mVisual->FindChild("main_view")) ObjectVisuals().StartEffect(view, "ObjectHighlight");
  return true;
}

// Does not ask about the lock, unlike OnMouseEnter: OnLockChanged calls it for an object that is
// already locked, and the effect must still stop.
bool GSimpleObject::OnMouseLeave() {
  GFieldObject::OnMouseLeave();
  if (!mVisual) return true;
  if (GVObject* view = mVisual->FindChild("main_view")) ObjectVisuals().StopEffect(view, "ObjectHighlight");
  return true;
}

// Unlocking starts nothing here, so the effect returns with the next OnMouseEnter.
void GSimpleObject::OnLockChanged(bool locked) {
  if (locked && mHighlighted) OnMouseLeave();
}

void GSimpleObject::UpdateBusyIndicator() {
  // The waiting mark replaces the tick only while the count is above zero; at zero a waiting click
  // has no influence on what is shown.
  if (mBusyCount > 0) {
    SetSimpleAnimState(mClickWaiting ? "check_wait" : "check_on");
  } else {
    SetSimpleAnimState("hide_number");
    SetSimpleAnimState("check_hide");
  }
}

// The parameters second and third are the states for digits the number does not need; an empty one
// is skipped. With prefix "p", 42 sets p1_4, p2_2 and then third as passed, while 305 sets p1_3,
// p2_0 and p3_5.
void GSimpleObject::ShowNumber(int n, const str& prefix, const str& second, const str& third) {
  str first;
  str s2 = second;
  str s3 = third;
  if (n <= 0) {
    first = prefix + "1_0";
  } else if (n <= 9) {
    first = str::Format("%s1_%d", prefix.CStr(), n);
  } else if (n <= 99) {
    first = str::Format("%s1_%d", prefix.CStr(), n / 10);
    s2 = str::Format("%s2_%d", prefix.CStr(), n % 10);
  } else if (n <= 998) {
    first = str::Format("%s1_%d", prefix.CStr(), n / 100);
    // The remainder drops the hundreds before the tens are taken: 998 leaves 98, which gives 9.
    s2 = str::Format("%s2_%d", prefix.CStr(), (n % 100) / 10);
    s3 = str::Format("%s3_%d", prefix.CStr(), n % 10);
  } else {
    first = prefix + "1_9";
    s2 = prefix + "2_9";
    s3 = prefix + "3_9";
  }
  SetSimpleAnimState(first);
  if (!s2.IsEmpty()) SetSimpleAnimState(s2);
  if (!s3.IsEmpty()) SetSimpleAnimState(s3);
}

void GSimpleObject::SetChildPlacement(int cellX, int cellY, int line) {
  mCellX = cellX;
  mCellY = cellY;
  mLineNumber = line;
  // The container and cell number are passed back as they are, so only the cell coordinates
  // change.
  SetContainerPlace(mContainer, mCellNumber, cellX, cellY);
}

// --- GAcceleratedObject

GAcceleratedObject::~GAcceleratedObject() { DetachAccelerator(); }

GGameObject* GAcceleratedObject::Clone() const {
  auto* copy = new GAcceleratedObject();
  copy->CopySimple(*this);
  // The copy points at the same control; the name check in DetachAccelerator keeps a copy with
  // another name from releasing it.
  copy->mAccelerator = mAccelerator;
  return copy;
}

bool GAcceleratedObject::AttachAccelerator(GAcceleratorControl* accelerator) {
  // The former control is released first, while mAccelerator still points at it. The new one is
  // kept even when it answers false to the name.
  DetachAccelerator();
  mAccelerator = accelerator;
  if (!accelerator) return true;
  bool found = accelerator->SetTargetName(mName);
  accelerator->Hide();
  return found;
}

void GAcceleratedObject::DetachAccelerator() {
  // The match is by name, so the object must keep its name while attached. On a mismatch the
  // pointer stays set as well.
  if (!mAccelerator || mAccelerator->GetTargetName() != mName) return;
  mAccelerator->Hide();
  mAccelerator->ClearTarget();
  mAccelerator = nullptr;
}

// --- GHeapActionObject

GGameObject* GHeapActionObject::Create() { return new GHeapActionObject(); }

bool GHeapActionObject::Load(const str& typeName, TLuaTable* table) {
  if (!GSimpleObject::Load(typeName, table)) return false;
  mMainExpected = table->GetString("main_expected");
  mMainExpectedSubtype = table->GetString("main_expected_subtype");
  // The base Load has filled the scene sets by now. The order decides when a product is in several
  // of them: one listed under take, receive and make becomes kActionTake. Kind 0 means that no
  // action is offered.
  if (!mMainExpected.IsEmpty()) {
    if (mTakeScenes.count(mMainExpected)) {
      mMainActionKind = kActionTake;
    } else if (mReceiveScenes.count(mMainExpected)) {
      mMainActionKind = kActionReceive;
    } else if (mMakeScenes.count(mMainExpected)) {
      mMainActionKind = kActionMake;
    } else {
      mMainActionKind = 0;
    }
  }
  return true;
}

bool GHeapActionObject::Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved,
                             TLuaTable* typeTable) {
  GSimpleObject::Init(name, instance, levelType, saved, typeTable);
  // An instance table replaces the type's subtype and shows it as a state; without one the type's
  // subtype stays and no state is set here.
  if (instance) {
    mMainExpectedSubtype = instance->GetString("main_expected_subtype");
    SetSimpleAnimState(mMainExpectedSubtype);
  }
  return true;
}

void GHeapActionObject::CopyHeap(const GHeapActionObject& p) {
  CopySimple(p);
  mAccelerator = p.mAccelerator;
  mMainExpected = p.mMainExpected;
  mMainExpectedSubtype = p.mMainExpectedSubtype;
  mMainActionKind = p.mMainActionKind;
}

GGameObject* GHeapActionObject::Clone() const {
  auto* copy = new GHeapActionObject();
  copy->CopyHeap(*this);
  return copy;
}

void GHeapActionObject::Activate() {
  GFieldObject::Activate();
  if (mMainActionKind != 0) AddAction(mMainExpected, mMainActionKind);
}

void GHeapActionObject::OnSceneEnd(const str&) {
  // The scene's name does not matter: the main action is put back after whichever scene ended.
  if (mMainActionKind != 0) AddAction(mMainExpected, mMainActionKind);
}

bool GHeapActionObject::GetMainProduct(str& out) {
  out = mMainExpectedSubtype;
  return true;
}

void GHeapActionObject::OnActivityPaused() {
  if (!mVisual) return;
  // Saved before the tick is hidden; resuming restores first and shows the tick afterwards, so the
  // visibility set by hand has the last word.
  mVisual->SaveState();
  SetChildVisible(mVisual, "check_obj", false);
}

void GHeapActionObject::OnActivityResumed() {
  if (!mVisual) return;
  mVisual->RestoreState();
  SetChildVisible(mVisual, "check_obj", true);
}

bool GHeapActionObject::SaveState(str& text) {
  // Gathered apart from text, which may already hold other entries, so that emptiness can be
  // judged for this object alone.
  str own;
  GFieldObject::SaveState(own);
  if (!own.IsEmpty()) text += LuaFieldKey(mName) + "={" + own + "};";
  return true;
}
