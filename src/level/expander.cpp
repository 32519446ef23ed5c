/*
 * Runs movable helpers that sit on a line of a container and serve the plants there whose state is
 * the one named by mMainExpected. Starting work has the holder notify its line, and the plants
 * that qualify are remembered by id until the work releases them. A drag passes through
 * BeginMovingState, CanPlace and EndMovingState, which share the free places, the origin and the
 * target. Calls into plants, planner and scenes may delete objects, so ids are looked up again
 * afterwards. GBirdies replaces the single release at the end with timed visits, one plant after
 * another.
 */
#include "src/level/expander.h"

#include <algorithm>
#include <memory>

#include "core/base/numeric.h"
#include "core/script/luadata.h"
#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/gv/gvmanager.h"
#include "src/gv/gvobject.h"
#include "src/gv/statenames.h"
#include "src/level/actionplanner.h"
#include "src/level/lifecycleobject.h"
#include "src/level/objectcontainer.h"
#include "src/level/scenefunctions.h"
#include "src/level/sourceunits.h"
#include "src/objects/objectparts.h"

namespace {

GLogicalMediator& Hub() { return GLogicalMediator::Instance(); }

GActionPlannerBase* Planner() { return Hub().GetActionPlanner(); }

GObjectContainer* AsContainer(GGameObject* object) { return dynamic_cast<GObjectContainer*>(object); }

// An id of 0 means no container, and an object that is gone or of another kind also gives null.
GObjectContainer* ContainerById(GObjectId id) { return id ? AsContainer(GGameObject::FindById(id)) : nullptr; }

void SetVisualState(GVObject* visual, const char* state) {
  if (visual) visual->SetState(TStateNames::Instance().MakeKey(state, true), true, 0, false);
}

// Drops both halves of an object's pending work: the plans still waiting and the scenes already
// playing.
void CancelAndAbort(GGameObject* object) {
  if (GActionPlannerBase* planner = Planner()) planner->CancelPlans(object);
  if (GSceneManagerBase* scenes = Hub().GetSceneManager()) scenes->AbortScenesOf(object);
}

}  // namespace

// --- GExpanderSource: life

GExpanderSource::GExpanderSource() = default;

// The link leaves its container's registry while the object is still whole.
GExpanderSource::~GExpanderSource() { mLink.Detach(); }

GGameObject* GExpanderSource::Create() { return new GExpanderSource(); }

// Copies type settings only. The container link, served plants, reservation and drag data are left
// out, so a clone does not inherit another expander's place.
void GExpanderSource::CopyExpander(const GExpanderSource& p) {
  CopyHeap(p);
  mTankVolume = p.mTankVolume;
  mWorkTime = p.mWorkTime;
  mSourcer = p.mSourcer;
}

GGameObject* GExpanderSource::Clone() const {
  auto* copy = new GExpanderSource();
  copy->CopyExpander(*this);
  return copy;
}

bool GExpanderSource::Load(const str& typeName, TLuaTable* table) {
  if (!GHeapActionObject::Load(typeName, table)) return false;
  mWorkTime = TruncToInt(table->GetNumber("time_work", 0));
  mTankVolume = TruncToInt(table->GetNumber("tank_volume", 0));
  mSourcer = table->GetString("sourcer");
  return true;
}

void GExpanderSource::BindScriptFunctions() {
  GHeapActionObject::BindScriptFunctions();
  mBindings.Member(mScript->GetState(), "CPP_StartExpander", this, &GExpanderSource::ScriptStartExpander);
}

bool GExpanderSource::Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved,
                           TLuaTable* typeTable) {
  bool result = GHeapActionObject::Init(name, instance, levelType, saved, typeTable);
  // Without a positive time the duration set up by the base class stays as it is.
  if (mWorkTime > 0) SetTaskDuration("work", mWorkTime);
  return result;
}

// The holder is reached through the link, so an expander that is detached, for example during a
// drag, has none.
GObjectContainer* GExpanderSource::GetHolder() const {
  GIContainerListener* target = mLink.GetTarget();
  return target ? AsContainer(target->GetOwnerObject()) : nullptr;
}

GObjectContainer* GExpanderSource::GetTargetContainer() const { return ContainerById(mTarget); }

GObjectContainer* GExpanderSource::GetOriginContainer() const { return ContainerById(mOrigin); }

GLifeCycleObject* GExpanderSource::AsLifeCycle(GGameObject* object) { return dynamic_cast<GLifeCycleObject*>(object); }

bool GExpanderSource::GetMainProduct(str& out) {
  out = mMainExpected;
  return true;
}

int GExpanderSource::GetWorkAmount() {
  // A volume from the type table wins; 0 means the holder decides.
  if (mTankVolume != 0) return mTankVolume;
  GObjectContainer* holder = GetHolder();
  // Off a container the default every container gives.
  return holder ? holder->GetDefaultTankVolume() : 10;
}

bool GExpanderSource::HasStockForWork() {
  GActionPlannerBase* planner = Planner();
  // Asks for the full amount: with a work amount of 10, a stock of 9 is not enough.
  return planner && planner->GetProductCount(mMainExpected) >= GetWorkAmount();
}

// --- Serving a line

bool GExpanderSource::Tend(GSimpleObject* child) {
  GLifeCycleObject* plant = AsLifeCycle(child);
  if (!plant) return false;
  str name;
  plant->GetCurrentStateName(name);
  // A plant in the wanted state is kept busy and remembered until the work ends. Bare ground is
  // left alone, and a plant in another state has the wanted state taken out of its cycle so that
  // it never has to be served for it.
  if (name == mMainExpected) {
    // Raised only from 0, so a plant that is already busy does not gain a second hold from here.
    if (plant->GetBusyCount() == 0) plant->IncBusy();
    mServed.push_back(plant->GetObjectId());
  } else if (name != "ground") {
    plant->RemoveFromCycle(mMainExpected, true);
  }
  return true;
}

bool GExpanderSource::Notice(GSimpleObject* child) {
  // Covers a child that turns up while work is under way; before that, StartExpander's own pass
  // over the line will find it.
  if (!child || !mWorking || !AsLifeCycle(child)) return false;
  return Tend(child);
}

bool GExpanderSource::Release(GSimpleObject* child) {
  GLifeCycleObject* plant = AsLifeCycle(child);
  if (!plant) return false;
  str name;
  plant->GetCurrentStateName(name);
  if (name != mMainExpected) return true;
  // Taken now because TryAutoServe may delete the plant, after which the pointer cannot be used
  // even to ask for its id.
  const GObjectId id = plant->GetObjectId();
  if (GActionPlannerBase* planner = Planner()) {
    if (planner->TryAutoServe(plant, true)) return true;
  }
  if (!GGameObject::FindById(id)) return true;
  if (GSceneManagerBase* scenes = Hub().GetSceneManager()) {
    // A plant that is playing a scene keeps its busy hold.
    if (scenes->IsObjectInScene(plant)) return true;
  }
  // Nobody took the plant over, so the hold is given back and it can be used again.
  plant->DecBusy();
  plant->SetDisabled(false, str());
  return true;
}

void GExpanderSource::StartExpander(int mode) {
  if (mode == 1) {
    mServed.clear();
    if (GObjectContainer* holder = GetHolder()) holder->NotifyLineChildrenA(this);
    // A line with nothing to serve leaves the expander idle.
    mWorking = !mServed.empty();
    return;
  }
  // Each entry leaves the list before its object hears of it: the object's scripts may call
  // back into this expander.
  while (!mServed.empty()) {
    GObjectId id = mServed.front();
    mServed.erase(mServed.begin());
    // The plant may have gone since it was listed; its entry is then simply dropped.
    if (GLifeCycleObject* plant = AsLifeCycle(GGameObject::FindById(id))) plant->RemoveFromCycle(mMainExpected, true);
  }
  mWorking = false;
}

// --- Planning

bool GExpanderSource::OnActionPlanned() {
  SetWorking();
  const int amount = GetWorkAmount();
  if (!mSourcer.IsEmpty()) {
    GGameObject* found = nullptr;
    GLevel* level = CurrentLevel();
    // When the named source exists and is a unit array, it supplies the amount and the stock is
    // not touched. Otherwise control falls through to the stock.
    if (level && level->FindObject(mSourcer, &found) && found && found->IsKindOf(GTypeId::GSourceUnitArray)) {
      if (auto* source = dynamic_cast<GSourceUnitArray*>(found)) {
        source->TakeUnits(amount);
        return true;
      }
    }
  }
  // The work uses the amount from the stock (HasStockForWork asked for it).
  if (GActionPlannerBase* planner = Planner()) planner->AddProduct(mMainExpected, -amount, true);
  Hub().PlaySoundEvent("click_ok", 0.0);
  return true;
}

void GExpanderSource::GetCommandSuffix(str& action) { action += "_exp"; }

void GExpanderSource::Reserve(const str& containerName, int line) {
  // The reservation lasts until CompleteExpanderCarry reads the destination and clears it.
  // GBirdies also checks the flag while planning and when naming its command.
  mReserved = true;
  mDestinationName = containerName;
  mDestinationLine = line;
}

void GExpanderSource::ClearReservation() {
  mReserved = false;
  mDestinationName = str();
  mDestinationLine = 0;
}

// --- Pause

void GExpanderSource::OnActivityPaused() {
  GVObject* water = mVisual ? mVisual->FindChild("water") : nullptr;
  if (!water) return;
  water->SaveState();
  SetVisualState(water, "normal");
}

void GExpanderSource::OnActivityResumed() {
  if (!mVisual || !mVisual->FindChild("water")) return;
  mVisual->RestoreState();
}

// --- Moving

void GExpanderSource::BeginMovingState(const TVec2& point) {
  GHeapActionObject::BeginMovingState(point);
  // Results of an earlier drag must not leak into this one, above all a target that a drop would
  // accept.
  mFreePlaces.clear();
  mTarget = 0;
  mTargetLine = 0;
  mOrigin = 0;
  mOriginLine = 0;
  if (GObjectContainer* holder = GetHolder()) {
    // Line and container are noted before RemoveExpander, because afterwards they can no longer be
    // read from the expander. A refused drop needs both.
    mOriginLine = GetLineNumber();
    OnMoveStarted();
    mOrigin = holder->GetObjectId();
    holder->RemoveExpander(this);
  }
  GLevel* level = CurrentLevel();
  if (!level) return;
  // The registry's own walk: a container may go while it is asked.
  const_cast<GLevelObjectRegistry&>(level->Containers()).Walk([&](GGameObject* o) {
    if (GObjectContainer* container = AsContainer(o)) {
      std::vector<GNavCellPos> places;
      container->GetFreeExpanderCells(mBaseType, places);
      // Containers without a free cell get no entry, which is how CanPlace knows to pass them
      // over.
      if (!places.empty()) mFreePlaces[container->GetObjectId()] = places;
    }
    return false;
  });
}

bool GExpanderSource::CanPlace(const TVec2& point, int& count) {
  count = 1;
  const GNavCellPos cell = ScreenPointToCell(point);
  GLevel* level = CurrentLevel();
  if (level) {
    for (GGameObject* o : level->Containers().Entries()) {
      GObjectContainer* container = AsContainer(o);
      if (!container) continue;
      const GNavCellPos at = ScreenPointToCell(container->GetPosition());
      // The footprint extends left and down from the container's cell. At column 10, row 4, with
      // width 3 and height 2, the test below accepts columns 8 to 10 and rows 4 to 6.
      const int w = container->GetLogGridWidth(), h = container->GetLogGridHeight();
      // The row just below the footprint counts as the container's too.
      if (cell.column < at.column - w + 1 || cell.column > at.column || cell.row < at.row || cell.row > at.row + h)
        continue;
      auto places = mFreePlaces.find(container->GetObjectId());
      if (places == mFreePlaces.end()) continue;
      for (const GNavCellPos& place : places->second) {
        // Free places are relative to the container, and only rows are compared, so pointing
        // anywhere across the width selects the line in that row.
        if (place.row + at.row != cell.row) continue;
        mTarget = container->GetObjectId();
        mTargetLine = container->GetLineOfCell(place);
        return true;
      }
    }
  }
  // No stale target: a later drop must not take a place the pointer has left.
  mTarget = 0;
  mTargetLine = 0;
  return false;
}

GGameObject* GExpanderSource::GetPlacementContainer(int& row) {
  row = 0;
  // With no target under the pointer, the answer falls back to the line the expander sits on now;
  // with neither, the result is null and the row 0.
  GObjectContainer* container = GetTargetContainer();
  int line = mTargetLine;
  if (!container) {
    container = GetHolder();
    line = GetLineNumber();
  }
  if (container) row = container->GetLineLogY(line);
  return container;
}

void GExpanderSource::EndMovingState(bool cancel) {
  // Read before the highlight is reset on the next line, since that call ends the moving state.
  const bool allowed = !cancel && mMoveState == kMovingAllowed;
  SetMoveHighlight(kNotMoving);
  GObjectContainer* target = GetTargetContainer();
  // AddExpander runs only for an allowed drop on a container that still exists, and its own
  // refusal also leads to the branch that restores the origin.
  if (allowed && target && target->AddExpander(this, mTargetLine)) {
    GLevel* level = CurrentLevel();
    if (level && level->GetGameMode() == GGameMode::kPlacingUpgrade) {
      // Activate and the line notification can delete this expander, so each later step first
      // checks that its id still resolves.
      const GObjectId self = GetObjectId();
      Activate();
      if (GGameObject::FindById(self) && GetHolder()) GetHolder()->NotifyLineChildrenB(this);
      if (GGameObject::FindById(self)) OnEndMovingState();
      return;
    }
  } else {
    // A refused drop puts the expander back where it came from: that is its place now.
    mTarget = mOrigin;
    // With target and origin equal, OnEndMovingState sees the same place and leaves both lines
    // alone.
    mTargetLine = mOriginLine;
    if (GObjectContainer* origin = GetOriginContainer()) origin->AddExpander(this, mOriginLine);
  }
  OnEndMovingState();
}

void GExpanderSource::LeaveOriginLine() {
  // Ends the wanted state on the line being left, so its plants do not go on waiting for an
  // expander that has moved.
  if (GObjectContainer* origin = GetOriginContainer()) origin->EndStateOnLine(0, mMainExpected, mOriginLine);
  CancelAndAbort(this);
}

void GExpanderSource::OnEndMovingState() {
  if (SamePlaceAsOrigin()) return;
  // The new line is dealt with first; the old one is released only if the expander came from a
  // container and was working.
  if (GObjectContainer* target = GetTargetContainer()) target->ApplyExpanderToLine(this, mMainExpected, mTargetLine);
  if (GetOriginContainer() && mWorking) {
    LeaveOriginLine();
    if (!IsEnabled()) SetDisabled(false, str());
  }
}

// --- GBirdies

GBirdies::~GBirdies() {
  // The birds are a separate visual created in Init, so they have to be deleted separately from
  // the expander's own.
  if (mBirds) ObjectVisuals().DeleteVisual(mBirds);
  mBirds = nullptr;
}

GGameObject* GBirdies::Create() { return new GBirdies(); }

GGameObject* GBirdies::Clone() const {
  auto* copy = new GBirdies();
  copy->CopyExpander(*this);
  // Only the prototype's name is shared; each copy creates its own birds in Init.
  copy->mBirdsPrototype = mBirdsPrototype;
  return copy;
}

bool GBirdies::Load(const str& typeName, TLuaTable* table) {
  if (!GExpanderSource::Load(typeName, table)) return false;
  mBirdsPrototype = table->GetString("xml_anim2");
  if (!mBirdsPrototype.IsEmpty()) ObjectVisuals().LoadPrototype(mBirdsPrototype);
  return true;
}

bool GBirdies::Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) {
  bool result = GExpanderSource::Init(name, instance, levelType, saved, typeTable);
  mBirdsName = mBirdsPrototype;
  // The check on mBirds keeps a repeated Init from creating a second visual and losing the first.
  if (!mBirdsName.IsEmpty() && !mBirds) mBirds = ObjectVisuals().CreateVisual(mBirdsName);
  if (mBirds) {
    GGameWndBase* window = Hub().GetGameWnd();
    if (GVManager* field = window ? window->GetFieldLayer() : nullptr) mBirds->AddToManager(field, true);
  }
  if (mWorkTime > 0) SetTaskDuration("work", mWorkTime);
  return result;
}

void GBirdies::ShowBirds(bool visible) {
  if (!mBirds) return;
  mBirds->visible = visible;
  mBirds->dirty = true;
}

void GBirdies::SetBirdsState(const char* state) { SetVisualState(mBirds, state); }

void GBirdies::AddVictim(GSimpleObject* object) {
  // Disabled objects are skipped, so something else's hold on them is not lifted when the victims
  // are released.
  if (!object || !object->IsEnabled()) return;
  const GObjectId id = object->GetObjectId();
  // Each object is listed once at most, otherwise it would be visited twice.
  if (std::find(mVictims.begin(), mVictims.end(), id) != mVictims.end()) return;
  mVictims.push_back(id);
  if (object->GetBusyCount() == 0) object->IncBusy();
  object->SetDisabled(true, str());
}

bool GBirdies::Tend(GSimpleObject* child) {
  GLifeCycleObject* plant = AsLifeCycle(child);
  if (!plant) return false;
  str name;
  plant->GetCurrentStateName(name);
  if (name != mMainExpected) return true;
  const GObjectId id = plant->GetObjectId();
  // The result is not used: a plant that survives the call is offered to AddVictim either way.
  if (GActionPlannerBase* planner = Planner()) planner->TryAutoServe(plant, true);
  if (GGameObject::FindById(id)) AddVictim(plant);
  return true;
}

bool GBirdies::Notice(GSimpleObject* child) {
  if (!child || !mWorking) return false;
  GLifeCycleObject* plant = AsLifeCycle(child);
  if (!plant) return false;
  str name;
  plant->GetCurrentStateName(name);
  if (name == mMainExpected) {
    AddVictim(plant);
    // A late arrival lengthens the work by one visit.
    SetTaskDuration("work", GetTaskDuration("work") + mWorkTime);
  }
  return true;
}

void GBirdies::StartExpander(int mode) {
  if (mode == 1) {
    if (GObjectContainer* holder = GetHolder()) holder->NotifyLineChildrenA(this);
    // A countdown of 0 lets the next Tick choose a plant at once.
    mCountdown = 0;
    mCurrentVictim = 0;
    mFlying = true;
    // One visit per plant: three plants at 2000 each give 6000, and a later arrival through Notice
    // makes it 8000.
    SetTaskDuration("work", static_cast<int>(mVictims.size()) * mWorkTime);
    mWorking = true;
  } else {
    mWorking = false;
    mFlying = false;
    mCountdown = 0;
    mCurrentVictim = 0;
    std::vector<GObjectId> victims;
    // The list is emptied before any victim is touched, so calls coming back into this object find
    // no leftovers.
    victims.swap(mVictims);
    for (GObjectId id : victims) {
      GFieldObject* victim = AsFieldObject(GGameObject::FindById(id));
      if (!victim) continue;
      victim->SetDisabled(false, str());
      victim->SetSimpleAnimState("hide_worms");
    }
    SetBirdsState("hide");
    if (GActionPlannerBase* planner = Planner()) planner->CompleteCommandFor(this, nullptr);
  }
  // Shared by both branches, so visibility always follows mFlying.
  ShowBirds(mFlying);
}

bool GBirdies::Tick() {
  const bool result = GExpanderSource::Tick();
  if (!mFlying) return result;
  if (mVictims.empty()) {
    StartExpander(0);
    return result;
  }
  // With a work time of 1000 and a period of 300 the countdown runs 700, 400, 100, -200, so the
  // visit ends on the fourth tick.
  if (mCountdown > 0) {
    mCountdown -= mTimerPeriod;
    if (mCountdown > 0) return result;
  }
  if (mCurrentVictim) {
    const GObjectId id = mCurrentVictim;
    // The victim leaves both the field and the list before its own methods run, so a nested call
    // cannot handle it again.
    mCurrentVictim = 0;
    mVictims.erase(std::remove(mVictims.begin(), mVictims.end(), id), mVictims.end());
    if (GLifeCycleObject* victim = AsLifeCycle(GGameObject::FindById(id))) {
      victim->SetSimpleAnimState("hide_worms");
      victim->SetDisabled(false, str());
      victim->RemoveFromCycle(mMainExpected, true);
    }
    // RemoveFromCycle may have led back to StartExpander and ended the flight already.
    if (!mFlying) return result;
    if (mVictims.empty()) {
      StartExpander(0);
      return result;
    }
  }
  mCountdown = mWorkTime;
  while (!mVictims.empty()) {
    // Looks for the next plant that still exists and is still in the wanted state; the front entry
    // stays listed until its visit is over.
    GLifeCycleObject* victim = AsLifeCycle(GGameObject::FindById(mVictims.front()));
    str name;
    if (victim) victim->GetCurrentStateName(name);
    if (victim && name == mMainExpected) {
      mCurrentVictim = victim->GetObjectId();
      if (mBirds) {
        const TVec2& at = victim->GetPosition();
        mBirds->deltaX = at.x;
        mBirds->deltaY = at.y;
        // The small offset keeps the birds from sharing the plant's exact depth.
        mBirds->deltaZ = static_cast<float>(victim->GetVisualDepth() + 0.01f);
        mBirds->dirty = true;
      }
      SetBirdsState("active");
      return result;
    }
    // Gone, or no longer in the state: dropped without being touched.
    mVictims.erase(mVictims.begin());
    mCurrentVictim = 0;
  }
  // Reached when no listed plant was fit to visit; the next Tick finds the list empty and ends the
  // work.
  return result;
}

void GBirdies::OnEndMovingState() {
  if (!mWorking) return;
  mWorking = false;
  if (!GetOriginContainer() || SamePlaceAsOrigin()) return;
  if (mFlying) {
    // Still flying, so the plants of the new line are gathered and the work time is counted
    // afresh.
    StartExpander(1);
    return;
  }
  LeaveOriginLine();
  StartExpander(0);
  if (!IsEnabled()) SetDisabled(false, str());
}

bool GBirdies::OnActionPlanned() {
  // A reserved expander is only being carried to another line, so planning it neither starts work
  // nor plays the click.
  if (!mReserved) {
    SetWorking();
    Hub().PlaySoundEvent("click_ok", 0.0);
  }
  // Base types not named below keep 0 and show no popup help.
  int eventId = 0;
  if (mBaseType == "ladybird") {
    eventId = 4;
  } else if (mBaseType == "birdies") {
    eventId = 9;
  } else if (mBaseType == "scarycrow") {
    eventId = 8;
  }
  if (eventId != 0) {
    GLogicalMediator& hub = Hub();
    // The click mode is set just around this one call, so later popups are not treated as caused
    // by a click.
    hub.SetClickPopupHelp();
    hub.ShowPopupHelp(eventId);
    hub.ClearClickPopupHelp();
  }
  return true;
}

void GBirdies::GetCommandSuffix(str& action) {
  if (mReserved) {
    // Replaces the whole command, while the other branch only extends it: "work" would become
    // "work_exp".
    action = "moved_home";
  } else {
    action += "_exp";
  }
}

void GBirdies::OnActivityPaused() { ShowBirds(false); }

// Birds that were not flying when the pause began stay hidden.
void GBirdies::OnActivityResumed() { ShowBirds(mFlying); }

// --- Carries

bool CompleteExpanderCarry(GGameObject* object) {
  GExpanderSource* source = AsExpanderSource(object);
  if (!source) return false;
  // Name and line are copied out first, because ClearReservation resets both.
  const str name = source->GetDestinationName();
  const int line = source->GetDestinationLine();
  source->ClearReservation();
  source->SetVisible(true);
  if (auto* planner = dynamic_cast<GActionPlanner*>(Planner())) planner->RemovePendingCarry(source->GetName());
  GLevel* level = GLogicalMediator::Instance().GetLevel();
  GGameObject* found = nullptr;
  GObjectContainer* destination =
      level && level->FindContainer(name, &found) ? dynamic_cast<GObjectContainer*>(found) : nullptr;
  GObjectContainer* holder = source->GetHolder();
  // If either container is missing, the expander stays where it is, although its reservation has
  // been cleared and it is visible again.
  if (destination && holder) {
    // It leaves the old line before joining the new one, since its link refers to one holder at a
    // time.
    holder->RemoveExpander(source);
    destination->AddExpander(source, line);
  }
  return true;
}

void RegisterExpanderClasses() {
  GObjectFactory& factory = GObjectFactory::Instance();
  // These strings are the class names under which the factory finds the creators, so they must
  // match the names used in the data.
  factory.RegisterObjectClass("GExpanderSource", &GExpanderSource::Create);
  factory.RegisterObjectClass("GBirdies", &GBirdies::Create);
  // The scenes' "CPP_MoveExpander" completes the carry here.
  GSceneFunctions::ExpanderCarryCompleter() = &CompleteExpanderCarry;
}
