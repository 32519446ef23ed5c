/*
 * Turns a click on a field object into a plan record (object id, action kind, product) and finds a
 * character to carry it out. Plan first tries to attach the record to running or queued work, then
 * to start it with a free character, and otherwise queues it in mPlans with a serial. AssignWork
 * and CommandFromScene later hand out work from the queue or from a scene's leftover records, and
 * StartAction is the shared step that reserves seeds and runs a scene or queues a command. Scenes
 * and scripts can remove objects or change the plan list midway, so the code keeps ids and serials
 * and looks them up again after such calls. Expander carries and seed reservations are kept beside
 * the queue and affect which plans can start.
 */
#include "src/level/actionplanner.h"

#include <algorithm>

#include "src/game/gamedata.h"
#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/game/objecttimer.h"
#include "src/gv/gvobject.h"
#include "src/level/expander.h"
#include "src/level/flowerbed.h"
#include "src/level/levelhelpers.h"
#include "src/level/objectcontainer.h"
#include "src/level/personage.h"
#include "src/level/seedsac.h"
#include "src/objects/fieldobject.h"
#include "src/objects/simpleobject.h"

namespace {

GLogicalMediator& Hub() { return GLogicalMediator::Instance(); }

void Sound(const char* name) { Hub().PlaySoundEvent(name, 0.0); }

GLevel* Level() { return Hub().GetLevel(); }

void ClearWaiting(GFieldObject* object) {
  if (!object) return;
  object->SetClickWaiting(false);
  object->SetWaitingSince(0);
}

void Tint(GFieldObject* target, GPersonage* w) {
  if (!target || !w) return;
  float c[4];
  w->GetTickColor(c);
  target->SetBusyTickTint(c[0], c[1], c[2], c[3]);
}

// Swaps the two sides of a transfer: a target that receives "product" needs a supplier whose kind
// is take, and the other way round. Other kinds, such as make, come back unchanged.
int OppositeKind(int kind) {
  if (kind == kActionTake) return kActionReceive;
  if (kind == kActionReceive) return kActionTake;
  return kind;
}

// A true result also proves that the object is a field object; callers rely on that when they cast
// it again. The value of out counts only on true.
bool FirstAction(GGameObject* object, GNameKind& out) {
  GFieldObject* o = AsFieldObject(object);
  return o && o->GetActions().First(out);
}

// The container an object stands on through its container link.
GObjectContainer* LinkedContainer(GSimpleObject* object) {
  // Yields null at any broken link: no object, no link target, or an owner that is not a
  // container. Callers test the container alone and thereby cover a null object as well.
  GIContainerListener* link = object ? object->GetContainerLink().GetTarget() : nullptr;
  return link ? dynamic_cast<GObjectContainer*>(link->GetOwnerObject()) : nullptr;
}

// The seed sacs of a flowerbed that want seeds of the kind back now.
std::vector<GSimpleObject*> SacsWanting(GGameObject* container, const str& kind) {
  std::vector<GSimpleObject*> out;
  auto* bed = dynamic_cast<GFlowerbed*>(container);
  // The bed type must match the seed kind: "seed" passes for an ordinary bed (false != false is
  // false), while "hothouse_seed" there gives true and the empty list is returned.
  if (!bed || bed->IsHothouse() != (kind == "hothouse_seed")) return out;
  for (GSimpleObject* heap : bed->GetSeedHeaps()) {
    if (!heap->IsKindOf(GTypeId::GSeedSac) || !heap->IsEnabled() || heap->GetBusyCount() > 0) continue;
    for (const GNameKind& pair : heap->GetActions().Items()) {
      if (pair.name == kind && pair.kind == kActionReceive) {
        out.push_back(heap);
        // One matching pair is enough; without the break a sac with the pair twice would be listed
        // twice.
        break;
      }
    }
  }
  return out;
}

// Leaves out the square root, which does not change which of two distances is smaller. Compare the
// result only with other squared distances.
float SquaredDistance(const TVec2& a, const TVec2& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

}  // namespace

GPersonage* AsPersonage(GGameObject* object) { return dynamic_cast<GPersonage*>(object); }

// The seed selection is given the address of this planner's own stock, so both work on the same
// data.
GActionPlanner::GActionPlanner() : mCommands(std::make_unique<GCommandManager>()), mSeeds(&mStock) {}

GActionPlanner::~GActionPlanner() = default;

// Looks the id up afresh, so a record whose object has gone, or is no field object, gives null
// instead of a stale pointer.
GFieldObject* GActionPlanner::Target(const PlanRecord& record) {
  return AsFieldObject(GGameObject::FindById(record.object));
}

// Null when the installed scene manager is of another type, so callers test the result before they
// use it.
GSceneManager* GActionPlanner::Scenes() { return dynamic_cast<GSceneManager*>(Hub().GetSceneManager()); }

// --- Names and first actions.

bool GActionPlanner::MakeActionName(const str& product, int kind, str& out) {
  // Only receive, take and make have an action name: make with product "goopher" gives
  // "make_goopher". For another kind out is emptied and the result is false.
  const char* format = kind == kActionReceive ? "receive_%s"
                       : kind == kActionTake  ? "take_%s"
                       : kind == kActionMake  ? "make_%s"
                                              : nullptr;
  if (!format) {
    out = str();
    return false;
  }
  out = str::Format(format, product.CStr());
  return true;
}

PlanRecord GActionPlanner::GetFirstAction(GGameObject* object) {
  // An object without a first action yields this default record, whose object id then finds no
  // useful target.
  PlanRecord record;
  GNameKind first;
  if (!FirstAction(object, first)) return record;
  record.object = object->GetObjectId();
  record.kind = first.kind;
  record.product = first.name;
  return record;
}

bool GActionPlanner::HasUsableFirstAction(GGameObject* object) {
  GNameKind first;
  if (!FirstAction(object, first)) return false;
  // A take needs something to be taken, so it counts only while the object has a product. Other
  // kinds are usable as soon as they come first. The cast cannot give null here, because
  // FirstAction has succeeded on the same object.
  return first.kind != kActionTake || AsFieldObject(object)->HasAnyProduct();
}

void GActionPlanner::PreferCats(const str& action, std::vector<GSceneCandidate>& list) {
  if (action != "make_goopher") return;
  // The partition is stable, so the incoming order survives inside both groups: A, cat1, B, cat2
  // becomes cat1, cat2, A, B.
  std::stable_partition(list.begin(), list.end(), [](const GSceneCandidate& c) { return IsCat(c.character); });
}

// --- The plan list.

void GActionPlanner::Enqueue(const PlanRecord& record) {
  Queued q;
  q.record = record;
  // The serial names this entry for good. Loops that start work hold serials rather than
  // iterators, since the list can change under them. The same serial goes into mIndex under the
  // product, and Erase must remove it from there too.
  q.serial = mNextSerial++;
  mPlans.push_back(q);
  mIndex[record.product].push_back(q.serial);
}

// Gives end() when the plan has been taken meanwhile. Erase accepts end(), so the two can be
// chained without a test.
GActionPlanner::PlanList::iterator GActionPlanner::FindSerial(uint64_t serial) {
  return std::find_if(mPlans.begin(), mPlans.end(), [serial](const Queued& q) { return q.serial == serial; });
}

GActionPlanner::PlanList::iterator GActionPlanner::Erase(PlanList::iterator it) {
  if (it == mPlans.end()) return it;
  // The index is searched by the product now in the record. Code that edits a queued record must
  // therefore keep its product, or the serial would stay behind in mIndex.
  auto entry = mIndex.find(it->record.product);
  if (entry != mIndex.end()) {
    std::vector<uint64_t>& serials = entry->second;
    serials.erase(std::remove(serials.begin(), serials.end(), it->serial), serials.end());
    // Empty entries are dropped, so mIndex holds just the products that still have a queued plan.
    if (serials.empty()) mIndex.erase(entry);
  }
  return mPlans.erase(it);
}

// mNextSerial is not set back, so a serial remembered from before the clear cannot match a plan
// queued after it.
void GActionPlanner::ClearPlans() {
  mPlans.clear();
  mIndex.clear();
}

// A snapshot for loops that start work: plans added during the loop are not visited, and those
// removed are noticed when FindSerial returns end().
std::vector<uint64_t> GActionPlanner::Serials() const {
  std::vector<uint64_t> out;
  out.reserve(mPlans.size());
  for (const Queued& q : mPlans) out.push_back(q.serial);
  return out;
}

std::vector<PlanRecord> GActionPlanner::GetPlanList() const {
  std::vector<PlanRecord> out;
  out.reserve(mPlans.size());
  for (const Queued& q : mPlans) out.push_back(q.record);
  return out;
}

size_t GActionPlanner::IndexedCount(const str& product) const {
  auto it = mIndex.find(product);
  return it == mIndex.end() ? 0 : it->second.size();
}

void GActionPlanner::Served(GFieldObject* target, GPersonage* w) {
  ClearWaiting(target);
  Tint(target, w);
}

// --- A click.

bool GActionPlanner::Click(GGameObject* object, bool checkAcceptance) {
  GFieldObject* target = AsFieldObject(object);
  if (!target) {
    Sound("click_empty");
    return false;
  }
  GLogicalMediator& hub = Hub();
  hub.SetClickPopupHelp();
  // An object that fails the lock test gets no new plan; its click can only settle one that
  // already waits, through TryAutoServe. RequestExpanderCarry passes false to skip this test for
  // the source it has just reserved.
  if (checkAcceptance && !target->IsNotLocked(0)) {
    hub.ClearClickPopupHelp();
    if (TryAutoServe(target, false)) {
      Sound("click_ok");
      return true;
    }
    Sound("click_empty");
    return false;
  }
  hub.ClearClickPopupHelp();
  // The first action is read after this call, so the plan is built from the object's state once it
  // has reacted to the click.
  target->OnDirectClick();
  if (!HasUsableFirstAction(target)) {
    Sound("click_empty");
    return false;
  }
  // True covers more than started work: the plan may just as well have been joined to other work
  // or put in the queue.
  if (Plan(GetFirstAction(target), true)) return true;
  Sound("click_empty");
  return false;
}

bool GActionPlanner::Plan(PlanRecord record, bool fromClick) {
  GFieldObject* target = Target(record);
  if (!target) return false;
  // Read before the pest handling, which may turn the record into work at an expander. That work
  // needs no supplier, and supply is then set to false.
  bool supply = target->NeedsSupply();
  if (target->IsPestTarget()) {
    // ResolvePestTarget can redirect the record to the expander, so the id of the clicked pest is
    // kept apart for BusyLineFor.
    const GObjectId clickedId = target->GetObjectId();
    const PestPlan pest = ResolvePestTarget(record, true);
    // The expander is already at work or cannot be used just now, so the click counts as handled
    // and no record is queued for it.
    if (pest == PestPlan::kExpanderBusy) return true;
    if (pest == PestPlan::kExpander) {
      supply = false;
      BusyLineFor(AsFieldObject(GGameObject::FindById(clickedId)), record.product);
    } else if (RequestCarryForPest(target, record.product)) {
      BusyLineFor(AsFieldObject(GGameObject::FindById(clickedId)), record.product);
      return true;
    }
    target = Target(record);
    if (!target) return pest == PestPlan::kExpander;
  }
  const GObjectId targetId = target->GetObjectId();
  PlanRecord counterpart;
  // FindCounterpart takes the record by reference and may rename its product; the code below uses
  // the new name. The test comes before IncBusy, so a click refused for want of a supplier adds no
  // busy count to the target.
  if (supply && (!FindCounterpart(record, counterpart) || !Target(counterpart))) {
    if (fromClick) levelobj::ClickPopupHelp(GLogicalMediator::kNothingToBringHint);
    return false;
  }

  // Saved ahead of IncBusy and OnActionPlanned, so what is kept is the status from before this
  // plan.
  target->SaveStatusState();
  target->IncBusy();
  if (GGameData* data = Hub().GetGameData()) data->OnSeedPlanted(target, record.product);
  target->OnActionPlanned();
  Hub().OnTutorialClick(target);
  // The calls above run scripts: the target may have gone.
  target = AsFieldObject(GGameObject::FindById(targetId));
  if (!target) return true;
  // The candidate list is a member shared by nested plans and by JoinRunningWork. Entries from an
  // earlier click must not be taken for helpers of this one.
  mCandidates.clear();

  if ((supply && counterpart.joinable) || target->AllowsPlannedAction(record.product, record.kind, false)) {
    if (JoinRunningWork(supply, counterpart, record)) return true;
  }

  // With a supplier the walk goes there first, so the characters are collected by their distance
  // to the supplier, not to the clicked object.
  GFieldObject* goal = supply ? Target(counterpart) : target;
  if (GLevel* level = Level()) {
    std::vector<GGameObject*> idle;
    // The test picks out those who are not free: disabled characters and those with a command
    // already queued under their name.
    level->CollectPersonagesByDistance(&idle, goal, [this](GGameObject* p) {
      return !p->IsEnabled() || mCommands->HasCommand(p->GetName());
    });
    for (GGameObject* p : idle) mCandidates.push_back(GSceneCandidate{p, nullptr, nullptr});
  }
  const int amount = target->GetActionAmount(record.product, record.kind);
  str action;
  MakeActionName(record.product, record.kind, action);
  PreferCats(action, mCandidates);

  // Starting scenes may change the candidate list (nested plans): walk a copy of the ids.
  std::vector<GObjectId> order;
  for (const GSceneCandidate& c : mCandidates) {
    if (c.character) order.push_back(c.character->GetObjectId());
  }
  // A free walker who could do it but whose hands cannot take it (and whether a seed is in them).
  bool handsRefused = false, seedInHands = false;
  for (GObjectId id : order) {
    GPersonage* w = AsPersonage(GGameObject::FindById(id));
    // This is an early test on the plain action name. StartAction repeats it once the targets have
    // had their say on the name, so passing here does not guarantee a start.
    if (!w || !w->CanPerform(action)) continue;
    // What matters is the first thing the hands must do. For a target that receives "product" from
    // a supplier, the character is asked about taking "product", not about receiving it.
    const bool accepts = supply ? w->AcceptsAction(counterpart.product, counterpart.kind, amount)
                                : w->AcceptsAction(record.product, record.kind, amount);
    if (!accepts) {
      handsRefused = true;
      seedInHands = seedInHands || w->GetHeldSeedCount() > 0;
      continue;
    }
    // With a supplier the trip starts there and the clicked record rides along as the extra one,
    // to be done afterwards.
    const bool started = supply ? StartAction(w, counterpart, &record, nullptr) : StartAction(w, record, nullptr, nullptr);
    if (started) {
      Served(AsFieldObject(GGameObject::FindById(targetId)), w);
      return true;
    }
  }

  target = AsFieldObject(GGameObject::FindById(targetId));
  // The target went away while scenes were being tried. There is nothing left to queue, and the
  // click still counts as handled.
  if (!target) return true;
  const bool waiting = !Hub().GetRefuseClickBlock();
  target->SetClickWaiting(waiting);
  GGameObjectTimer* clock = target->GetTimer();
  // The time of the click is the start of the delay that TryAutoServe measures. Zero means no time
  // was noted, and with a clock present TryAutoServe does not treat such an object as ready unless
  // forced.
  target->SetWaitingSince(waiting && clock ? static_cast<int>(clock->GetTime()) : 0);
  Enqueue(record);
  // This must follow Enqueue, because ReturnSeeds does nothing while the plan list is empty.
  // Sending seeds back can free the hands that this very plan is waiting for.
  const bool seedGoesBack = ReturnSeeds(nullptr);
  // The click waits for her hands: the hint says why nothing happens yet.
  if (fromClick && handsRefused) {
    // Full hands without a seed give kHandsFullHint. With a seed in them, the hint depends on
    // whether its return has just begun (kSeedBackHint) or not (kSeedInHandHint).
    levelobj::ClickPopupHelp(!seedInHands ? GLogicalMediator::kHandsFullHint
                   : seedGoesBack ? GLogicalMediator::kSeedBackHint
                                  : GLogicalMediator::kSeedInHandHint);
  }
  return true;
}

// Finds who can supply what the target needs. The target may name the supplier itself; otherwise
// the level's simple objects are searched for one whose first action has the same product and the
// opposite kind. The first match in registry order wins, regardless of distance.
bool GActionPlanner::FindCounterpart(PlanRecord& record, PlanRecord& out) {
  GFieldObject* target = Target(record);
  if (!target || !target->NeedsSupply()) return false;
  GPlanItem request{record.object, record.kind, record.product, record.joinable};
  GPlanItem named;
  if (target->FillProductItem(request, named)) {
    // The target may rename the request's product to what the supplier gives.
    record.product = request.product;
    out = PlanRecord{named.object, named.kind, named.product, named.joinable};
    return true;
  }
  out = PlanRecord();
  // Sharing one trip is allowed when the target agrees and needs at most one piece: an amount of 1
  // qualifies, 2 does not. The flag describes the target's request, so it is carried over the
  // fresh record that GetFirstAction returns below.
  out.joinable = target->AllowsPlannedAction(record.product, record.kind, true) &&
                 target->GetActionAmount(record.product, record.kind) <= 1;
  GLevel* level = Level();
  if (!level) return false;
  const int wanted = OppositeKind(record.kind);
  for (GGameObject* object : level->SimpleObjects().Entries()) {
    GNameKind first;
    if (!FirstAction(object, first) || first.name != record.product || first.kind != wanted) continue;
    const bool joinable = out.joinable;
    out = GetFirstAction(object);
    out.joinable = joinable;
    return true;
  }
  return false;
}

bool GActionPlanner::FindReceiverFor(const str& product, int kind, PlanRecord& out) {
  // Reset first, so a failed search leaves a default record. Unlike FindCounterpart, the kind
  // passed in is the exact kind looked for, not its opposite.
  out = PlanRecord();
  GLevel* level = Level();
  if (!level) return false;
  for (GGameObject* object : level->SimpleObjects().Entries()) {
    GNameKind first;
    if (!FirstAction(object, first) || first.name != product || first.kind != kind) continue;
    out = GetFirstAction(object);
    return true;
  }
  return false;
}

// Decides whether a pest is handled directly or by the expander on its line. The record is changed
// only for kExpander. Plan passes reserve to add the busy count to the pest; AssignWork does not,
// since its plans were counted when they were made.
GActionPlanner::PestPlan GActionPlanner::ResolvePestTarget(PlanRecord& record, bool reserve) {
  GFieldObject* target = Target(record);
  if (!target || !target->IsPestTarget()) return PestPlan::kAsIs;
  auto* simple = dynamic_cast<GSimpleObject*>(target);
  GObjectContainer* container = LinkedContainer(simple);
  GNameKind first;
  if (!container || !FirstAction(target, first)) return PestPlan::kAsIs;
  GSimpleObject* expander = container->FindExpanderOnLine(first.name, simple->GetLineNumber());
  // An expander that is waiting to be carried elsewhere is promised to another line, so the pest
  // is treated as if it had none.
  if (!expander || !expander->HasStockForWork() || IsCarryPending(expander->GetName())) return PestPlan::kAsIs;
  const GObjectId expanderId = expander->GetObjectId();
  if (reserve) target->IncBusy();
  // The busy count may run the target's script.
  expander = dynamic_cast<GSimpleObject*>(GGameObject::FindById(expanderId));
  if (!expander || expander->IsExpanderWorking() || !expander->IsEnabled()) return PestPlan::kExpanderBusy;
  // The product stays the same while object and kind change, which lets AssignWork write this
  // record back into the queue without touching the index.
  record = PlanRecord{expanderId, kActionMake, record.product, false};
  return PestPlan::kExpander;
}

// No expander on the pest's line: ask for a free one of the level to be carried there.
bool GActionPlanner::RequestCarryForPest(GFieldObject* target, const str& product) {
  GLevel* level = Level();
  auto* simple = dynamic_cast<GSimpleObject*>(target);
  GObjectContainer* container = LinkedContainer(simple);
  // LinkedContainer returns null for a null simple object, so passing this test also proves that
  // simple can be used for the line number below.
  if (!level || !container || !target->IsPestName(product) || !level->HasExpanderStock(product)) return false;
  return RequestExpanderCarry(product, container, simple->GetLineNumber());
}

bool GActionPlanner::IsCarryPending(const str& sourceName) const {
  return std::any_of(mCarries.begin(), mCarries.end(),
                     [&](const PendingCarry& c) { return c.sourceName == sourceName; });
}

void GActionPlanner::BusyLineFor(GFieldObject* target, const str& product) {
  auto* simple = dynamic_cast<GSimpleObject*>(target);
  GObjectContainer* container = LinkedContainer(simple);
  if (!container) return;
  std::vector<GSimpleObject*> found;
  container->FindChildrenWithAction(found, product, simple->GetLineNumber());
  // By id: a busy count may run scripts that change the line.
  std::vector<GObjectId> ids;
  for (GSimpleObject* o : found) ids.push_back(o->GetObjectId());
  for (GObjectId id : ids) {
    GFieldObject* o = AsFieldObject(GGameObject::FindById(id));
    // Only objects with no busy count are raised. A pest counted a moment ago by ResolvePestTarget
    // stays at 1, while an idle neighbour goes from 0 to 1.
    if (o && o->GetBusyCount() == 0) o->IncBusy();
  }
}

// Attaches the record to work already under way, looking at running scenes first and queued
// commands second. With a supplier the search is for a trip to that supplier, but it is the
// clicked record that is added, since the supplier's part is covered by that trip. On success
// nothing goes into mPlans.
bool GActionPlanner::JoinRunningWork(bool supply, const PlanRecord& counterpart, const PlanRecord& record) {
  GSceneManager* scenes = Scenes();
  const PlanRecord& asked = supply ? counterpart : record;
  GFieldObject* askedTarget = Target(asked);
  GFieldObject* target = Target(record);
  if (!askedTarget || !target) return false;
  if (scenes) {
    if (supply) {
      // A supply trip must concern this very supplier, hence the search by object; direct work is
      // matched by type.
      scenes->FindJoinableSceneByObject(mCandidates, askedTarget, asked.product, asked.kind);
    } else {
      scenes->FindJoinableSceneByType(mCandidates, askedTarget, asked.product, asked.kind);
    }
  }
  for (const GSceneCandidate& c : mCandidates) {
    if (!c.scene) continue;
    Tint(target, AsPersonage(c.character));
    c.scene->AddPlanRecord(record);
    return true;
  }
  // Scene candidates are dropped before commands are collected, so the second loop sees commands
  // alone.
  mCandidates.clear();
  mCommands->CollectMatching(mCandidates, askedTarget, asked.product, asked.kind);
  for (const GSceneCandidate& c : mCandidates) {
    auto* command = dynamic_cast<GPersonageCommand*>(c.command);
    if (!command) continue;
    Tint(target, AsPersonage(c.character));
    command->AddPlanRecord(record);
    return true;
  }
  mCandidates.clear();
  return false;
}

// Runs one action for w. An enabled target gets its scene at once; for a disabled one a command is
// queued and w walks up to wait. The optional out tells the caller which scene or command can take
// further records; neither is set when the command is no longer queued on return.
bool GActionPlanner::StartAction(GPersonage* w, const PlanRecord& record, const PlanRecord* extra,
                                 GSceneCandidate* out) {
  str action;
  if (!w || !MakeActionName(record.product, record.kind, action)) return false;
  GFieldObject* target = Target(record);
  if (!target) return false;
  // A reservation this start made is given back when the start fails.
  bool reserved = false;
  if (target->IsSeedSource()) {
    // Tells a reservation w already had from one made here. If it was held before, reserved stays
    // false and a failed start leaves it alone; otherwise fail() releases it.
    const bool held = mSeeds.FindReservedBy(w) != nullptr;
    if (!mSeeds.Reserve(record.product, w)) return false;
    reserved = !held;
  }
  auto fail = [&]() {
    if (reserved) mSeeds.Release(record.product, w);
    return false;
  };
  // Both targets may change the action name, this one first and the extra one second, so
  // CanPerform is tested on the finished name. The name may also come back empty, which counts as
  // a failure.
  target->GetCommandSuffix(action);
  if (extra) {
    if (GFieldObject* other = Target(*extra)) other->GetCommandSuffix(action);
  }
  if (action.IsEmpty() || !w->CanPerform(action)) return fail();
  GSceneManager* scenes = Scenes();
  if (!scenes) return fail();
  std::vector<GGameObject*> objects{target};
  if (target->IsEnabled()) {
    GLogicalScene* scene = scenes->RunScene(action, SceneAction{record.product, record.kind}, w, &objects);
    if (!scene) return fail();
    scene->SetJoinable(record.joinable);
    if (extra) scene->AddPlanRecord(*extra);
    if (out) *out = GSceneCandidate{w, scene, nullptr};
    return true;
  }
  // The command is queued before the walk starts, because the walk may finish inside RunScene and
  // look for it right away.
  GPersonageCommand* command =
      mCommands->CreateCommand(w, &objects, record.kind, record.product, action, nullptr, record.joinable);
  if (!command) return fail();
  const GObjectId wId = w->GetObjectId();
  scenes->RunScene("go_blocked", SceneAction{"move", 3}, w, &objects);
  if (!GGameObject::FindById(wId)) return true;
  // The walk may have ended at once and run the command.
  if (!mCommands->IsQueued(w->GetName(), command)) {
    if (out) *out = GSceneCandidate{w, nullptr, nullptr};
    return true;
  }
  if (extra) command->AddPlanRecord(*extra);
  if (out) *out = GSceneCandidate{w, nullptr, command};
  return true;
}

// --- Idle characters.

bool GActionPlanner::CommandFromScene(GGameObject* personage, GLogicalSceneBase* base) {
  auto* scene = dynamic_cast<GLogicalScene*>(base);
  if (!scene) return AssignWork(personage);
  GPersonage* w = AsPersonage(personage);
  if (!w) return false;
  std::vector<ScenePlanRecord> records = scene->GetPlanRecords();
  if (records.empty()) return AssignWork(w);
  // The first record becomes the new command and the rest travel with it: of A, B and C, A is
  // queued and B and C are attached. Writing the shortened list back keeps the scene from offering
  // A again.
  PlanRecord first = records.front();
  records.erase(records.begin());
  scene->SetPlanRecords(records);
  GFieldObject* target = Target(first);
  if (!target) return AssignWork(w);
  str action;
  MakeActionName(first.product, first.kind, action);
  target->GetCommandSuffix(action);
  std::vector<GGameObject*> objects{target};
  mCommands->CreateCommand(w, &objects, first.kind, first.product, action, &records, first.joinable);
  return mCommands->TryRunFirst(w);
}

bool GActionPlanner::AssignWork(GGameObject* personage) {
  // A command already queued for this character goes before new work. The result is false then,
  // because no new work was assigned here.
  if (mCommands->TryRunFirst(personage)) return false;
  GPersonage* w = AsPersonage(personage);
  if (!w) return false;
  // Full hands would make most plans unsuitable, so what is held is dealt with before the list is
  // read.
  if (DeliverHeldItems(w)) return true;
  const GObjectId wId = w->GetObjectId();

  // Several plans can share one supply trip. The first that needs a supplier starts it, and later
  // ones with the same kind and product are added while the hands can take more. The count is the
  // load including the plan being tested: 1 for the first, 2 for the second, 3 for the third, so a
  // carrier limited to 2 leaves the third queued.
  bool chained = false;
  int count = 1;
  int chainKind = 0;
  str chainProduct;
  PlanRecord chainCounterpart;
  GSceneCandidate trip;
  for (uint64_t serial : Serials()) {
    if (!GGameObject::FindById(wId)) return chained;
    auto it = FindSerial(serial);
    if (it == mPlans.end()) continue;  // taken meanwhile
    PlanRecord r = it->record;
    GFieldObject* target = Target(r);
    if (!target) {
      Erase(it);
      continue;
    }
    if (!chained) {
      if (target->IsPestTarget()) {
        // No reservation here: the pest's busy count was raised when the click was planned, and a
        // second one would not be matched by a second plan.
        const PestPlan pest = ResolvePestTarget(r, false);
        if (pest == PestPlan::kExpanderBusy) continue;
        if (pest == PestPlan::kExpander) {
          it = FindSerial(serial);
          if (it == mPlans.end()) continue;
          it->record = r;  // the queued record now names the expander
        }
        target = Target(r);
        if (!target) continue;
      }
      if (target->NeedsSupply()) {
        PlanRecord c;
        // A rename made by FindCounterpart reaches only the local copy r; the queued record keeps
        // its product and so its place in the index.
        if (!FindCounterpart(r, c) || !w->AcceptsAction(c.product, c.kind, 1)) continue;
        GSceneCandidate out;
        if (!StartAction(w, c, &r, &out)) continue;
        chained = true;
        chainKind = r.kind;
        chainProduct = r.product;
        chainCounterpart = c;
        count = 2;
        trip = out;
        Served(Target(r), w);
        Erase(FindSerial(serial));
        continue;
      }
      // Work without a supplier is not chained: one such plan is started and the method is done.
      if (!w->AcceptsAction(r.product, r.kind, 1)) continue;
      if (!StartAction(w, r, nullptr, nullptr)) continue;
      Served(Target(r), w);
      Erase(FindSerial(serial));
      return true;
    }
    if (r.kind != chainKind || r.product != chainProduct) continue;
    if (!w->AcceptsAction(chainCounterpart.product, chainCounterpart.kind, count)) continue;
    if (trip.scene) {
      GSceneManager* scenes = Scenes();
      // The scene may have ended since the trip began, so IsRunning is asked before the pointer is
      // followed.
      if (!scenes || !scenes->IsRunning(trip.scene) || !trip.scene->IsJoinable()) continue;
      Served(target, w);
      trip.scene->AddPlanRecord(r);
    } else if (trip.command) {
      auto* command = static_cast<GPersonageCommand*>(trip.command);
      // The same caution for a command: it has to be still in the queue before a record is added
      // to it.
      if (!mCommands->IsQueued(w->GetName(), command)) continue;
      command->AddPlanRecord(r);
      Served(target, w);
    } else {
      continue;
    }
    ++count;
    Erase(FindSerial(serial));
  }
  if (chained) return true;
  if (!GGameObject::FindById(wId)) return false;
  // Seeds go back only after no plan could be started. When that fails too and the character is
  // still enabled, it walks off.
  if (w->IsEnabled() && ReturnSeeds(w)) return true;
  if (w->IsEnabled()) w->GoAway();
  return false;
}

bool GActionPlanner::DeliverHeldItems(GPersonage* w) {
  if (!w) return false;
  // Picking up more comes first, so one walk to the receiver can carry more. Only when nothing
  // further can be collected is the load put down, in the order outward, dead, product.
  if (CollectMoreOfHeld(w, kActionTake)) return true;
  if (PlaceHeldOutward(w, "outward")) return true;
  if (DeliverHeld(w, "dead")) return true;
  return DeliverHeld(w, "product");
}

bool GActionPlanner::CollectMoreOfHeld(GPersonage* w, int kind) {
  // With none of the three kinds in hand there is nothing to add to, and those plans are left to
  // the ordinary search in AssignWork.
  if (w->GetHeldCount("dead") <= 0 && w->GetHeldCount("product") <= 0 && w->GetHeldCount("outward") <= 0) {
    return false;
  }
  for (uint64_t serial : Serials()) {
    auto it = FindSerial(serial);
    if (it == mPlans.end()) continue;
    PlanRecord r = it->record;
    if (r.kind != kind || (r.product != "dead" && r.product != "product" && r.product != "outward")) continue;
    // CanReceiveProduct decides whether one more piece fits with what is already held; a plan that
    // does not fit stays queued for later.
    if (!w->CanReceiveProduct(r.product, 1) || !StartAction(w, r, nullptr, nullptr)) continue;
    Served(Target(r), w);
    Erase(FindSerial(serial));
    return true;
  }
  return false;
}

bool GActionPlanner::DeliverHeld(GPersonage* w, const str& category) {
  if (w->GetHeldCount(category) <= 0) return false;
  PlanRecord r;
  // The held category doubles as the product name: to deliver "dead", an object is sought whose
  // first action is to receive "dead".
  if (!FindReceiverFor(category, kActionReceive, r)) return false;
  if (!StartAction(w, r, nullptr, nullptr)) return false;
  Served(Target(r), w);
  return true;
}

bool GActionPlanner::PlaceHeldOutward(GPersonage* w, const str& product) {
  // The character picks the place itself; null means there is none to use. The record is then
  // built by hand, since no plan or first action led here.
  GSimpleObject* place = w->PlaceHeldOutward(product);
  if (!place) return false;
  PlanRecord record{place->GetObjectId(), kActionReceive, product, false};
  if (!StartAction(w, record, nullptr, nullptr)) return false;
  Served(Target(record), w);
  return true;
}

// Sends a character back to a sac with its reserved seeds. Given w, only w's own reservation
// counts, and w keeps the seeds while another enabled character that is not a cat is present.
// Given null, a reserved seed of whichever holder FindReserved names is used.
bool GActionPlanner::ReturnSeeds(GPersonage* w) {
  // Seeds are given up only to free hands for waiting plans; with none waiting, the holder keeps
  // them.
  if (mPlans.empty()) return false;
  const GSeedSelection::SeedEntry* entry = nullptr;
  if (w) {
    entry = mSeeds.FindReservedBy(w);
    if (!entry) return false;
    if (GLevel* level = Level()) {
      for (GGameObject* p : level->Personages().Entries()) {
        if (p != w && p->GetName() != w->GetName() && p->IsEnabled() && !IsCat(p)) return false;
      }
    }
  } else {
    entry = mSeeds.FindReserved(true);
    if (!entry) return false;
  }
  // The entry is read here for the last time, before StartAction can change the reservations it
  // belongs to.
  GPersonage* holder = AsPersonage(GGameObject::FindById(entry->reserver));
  if (!holder || !holder->IsEnabled()) return false;
  GGameObject* found = FindSeedReturnTarget(holder);
  if (!found || !found->IsKindOf(GTypeId::GSeedSac)) return false;
  auto* sac = dynamic_cast<GHeapActionObject*>(found);
  if (!sac) return false;
  const str kind = sac->GetMainExpected();
  PlanRecord record;
  record.object = sac->GetObjectId();
  record.kind = kActionReceive;
  record.product = kind;
  if (!StartAction(holder, record, nullptr, nullptr)) return false;
  if (GFieldObject* still = Target(record)) Served(still, holder);
  // Reached only when the return has started, so a failed start leaves the seed selection as it
  // was.
  mSeeds.SetSelectedSeed(kind, false, str());
  return true;
}

// Searches in three steps: a sac in the bed under the holder, then the sac the seeds came from,
// then the nearest one in any bed. Ordinary seeds are considered before hothouse seeds.
GGameObject* GActionPlanner::FindSeedReturnTarget(GPersonage* holder) {
  str kind;
  if (holder->GetHeldCount("seed") > 0) {
    kind = "seed";
  } else if (holder->GetHeldCount("hothouse_seed") > 0) {
    kind = "hothouse_seed";
  } else {
    return nullptr;
  }
  GLevel* level = Level();
  if (!level) return nullptr;
  const TVec2 at = holder->GetPosition();
  auto nearest = [&](const std::vector<GSimpleObject*>& sacs, GSimpleObject* best) {
    for (GSimpleObject* sac : sacs) {
      // The strict comparison keeps the earlier sac on a tie. From (0, 0) a sac at (3, 4) scores
      // 25 and one at (6, 0) scores 36, so the first wins. Passing best in lets the last step
      // carry its choice from bed to bed.
      if (!best || SquaredDistance(sac->GetPosition(), at) < SquaredDistance(best->GetPosition(), at)) best = sac;
    }
    return best;
  };
  // A sac of the bed the holder stands in.
  for (GGameObject* container : level->Containers().Entries()) {
    if (!container->HitTest(static_cast<int>(at.x), static_cast<int>(at.y))) continue;
    if (GSimpleObject* sac = nearest(SacsWanting(container, kind), nullptr)) return sac;
  }
  // The sac the seeds came from, when it wants them back.
  GActionParams item;
  if (holder->PeekProduct(kind, item)) {
    GGameObject* source = nullptr;
    // When the source still exists but its first action is not to receive this kind, the search
    // ends with null. Other beds are tried only when no source can be found.
    if (level->FindObject(item.source, &source)) {
      GNameKind first;
      if (FirstAction(source, first) && first.name == kind && first.kind == kActionReceive) return source;
      return nullptr;
    }
  }
  // Else the nearest sac of the kind in any bed.
  GSimpleObject* best = nullptr;
  for (GGameObject* container : level->Containers().Entries()) best = nearest(SacsWanting(container, kind), best);
  return best;
}

bool GActionPlanner::IsSeedChange(GGameObject* personage, GGameObject*, const str&, int kind) {
  GPersonage* w = AsPersonage(personage);
  if (!w) return false;
  const GSeedSelection::SeedEntry* entry = mSeeds.FindReservedBy(w);
  if (!entry) return false;
  GPersonage* reserver = AsPersonage(GGameObject::FindById(entry->reserver));
  // True for a take by a character that has a reservation and still holds seeds, which means the
  // seeds in hand would have to be changed.
  return reserver && kind == kActionTake && reserver->GetHeldSeedCount() > 0;
}

// --- Refused clicks served, plans cancelled.

bool GActionPlanner::TryAutoServe(GGameObject* object, bool force) {
  // Settles a waiting click by cancelling its plan instead of performing it. Without force, the
  // click must have waited longer than the object's latency; force drops the delay but not the
  // other conditions.
  GFieldObject* o = AsFieldObject(object);
  if (!o) return false;
  bool ready;
  GGameObjectTimer* clock = o->GetTimer();
  if (force) {
    ready = o->IsClickWaiting();
  } else {
    ready = o->IsClickWaiting() &&
            (!clock || (o->GetWaitingSince() > 0 &&
                        static_cast<int64_t>(clock->GetTime()) >
                            static_cast<int64_t>(o->GetWaitingSince()) + o->GetRefuseLatency()));
  }
  if (!HasUsableFirstAction(o) || o->GetBusyCount() <= 0 || !ready || !o->IsEnabled()) return false;

  const str name = o->GetName();
  str product;
  int c = 0;
  auto found = mPlans.end();
  for (auto it = mPlans.begin(); it != mPlans.end();) {
    GFieldObject* t = Target(it->record);
    // Plans are matched by name, so those of another object with the same name are included.
    // Records whose object is gone are passed over here.
    if (!t || t->GetName() != name) {
      ++it;
      continue;
    }
    o->CancelPlan();
    c = o->GiveBackProduct(product);
    // A positive result stops the search and picks how far the cancelling spreads. The record
    // itself stays in the list until the end, as the starting point for the two walks below. A
    // result of 0 drops the plan and goes on.
    if (c > 0) {
      found = it;
      break;
    }
    it = Erase(it);
  }
  if (found == mPlans.end()) return true;
  // Results 1 and 3 also cancel later plans for the same product, up to the next one aimed at a
  // seed sac. Plans for other products in between stay.
  if (c == 1 || c == 3) {
    for (auto it = std::next(found); it != mPlans.end();) {
      if (it->record.product != product) {
        ++it;
        continue;
      }
      GFieldObject* t = Target(it->record);
      if (t && t->GetTypeId() == GTypeId::GSeedSac) break;
      if (t) t->CancelPlan();
      it = Erase(it);
    }
  }
  // Results 2 and 3 walk back towards the start of the list until some earlier target takes the
  // product back. These earlier plans are not erased. With 3 both walks are done.
  if ((c == 2 || c == 3) && found != mPlans.begin()) {
    for (auto it = found; it != mPlans.begin();) {
      --it;
      GFieldObject* t = Target(it->record);
      if (t && t->TakeBackProduct(product)) break;
    }
  }
  Erase(found);
  return true;
}

bool GActionPlanner::CancelPlansFor(GGameObject* object) {
  if (!object) return false;
  // Any seed reservation in this object's name goes too, so it cannot block later takes.
  mSeeds.ForgetReserver(object);
  const str& name = object->GetName();
  bool removed = false;
  for (auto it = mPlans.begin(); it != mPlans.end();) {
    GGameObject* t = GGameObject::FindById(it->record.object);
    // Records of objects that are gone already go as well.
    if (!t || t == object || t->GetName() == name) {
      it = Erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  for (GSceneCandidate& c : mCandidates) {
    // Blanked rather than erased, because Plan or JoinRunningWork may be using the list; both skip
    // entries without the pointer they need.
    if (c.character == object) c = GSceneCandidate();
  }
  // Kept out of the return expression, where a true removed would short-circuit it and leave the
  // commands queued.
  const bool cancelled = mCommands->CancelCommandsFor(object) > 0;
  return removed || cancelled;
}

// --- Seed sacs.

void GActionPlanner::RefreshSeedSacs() {
  GLevel* level = Level();
  if (!level) return;
  // The places waiting for a seed: the pots of the beds (and any other object) whose first
  // action receives "seed" (ordinary beds) or "hothouse_seed" (hothouse beds).
  int beds[2] = {0, 0};  // ordinary, hothouse
  for (const GLevelObjectRegistry* registry : {&level->SimpleObjects(), &level->Containers()}) {
    for (GGameObject* object : registry->Entries()) {
      // A place that is disabled, locked or already has a task cannot take a seed now, so it does
      // not count towards the number of free beds.
      if (!object->IsEnabled() || object->HasTask() || object->IsLocked()) continue;
      GNameKind first;
      if (!FirstAction(object, first) || first.kind != kActionReceive) continue;
      if (first.name == "seed") ++beds[0];
      if (first.name == "hothouse_seed") ++beds[1];
    }
  }
  const str active[2] = {mSeeds.GetActiveSeed("seed"), mSeeds.GetActiveSeed("hothouse_seed")};
  const bool chosen[2] = {mSeeds.HasSelectedSeed("seed"), mSeeds.HasSelectedSeed("hothouse_seed")};
  GOrdersManagerBase* orders = level->GetOrdersManager();
  GGameData* data = Hub().GetGameData();
  // By id: a sac's glow may reach the level screen.
  std::vector<GObjectId> sacs;
  for (GGameObject* sac : level->GetSeedSacs()) sacs.push_back(sac->GetObjectId());
  for (GObjectId id : sacs) {
    auto* sac = dynamic_cast<GSeedSac*>(GGameObject::FindById(id));
    if (!sac) continue;
    const str seed = sac->GetSeedType();
    // Sacs of a seed now active in either kind keep their present state.
    if (seed.IsEmpty() || seed == active[0] || seed == active[1]) continue;
    const int need = orders ? orders->GetProductNeedAmount(seed) : 0;
    if (need <= 0) {
      sac->SetAvailable(false);
      continue;
    }
    str kind;
    // Falls back to the ordinary beds when there is no game data or the seed's base type is
    // unknown.
    const int k = data && data->GetSeedBaseType(seed, &kind) && kind == "hothouse_seed" ? 1 : 0;
    // There must be room for the whole need: with 3 wanted, 2 free places leave the sac
    // unavailable and 3 make it available, provided no seed of that kind is selected yet.
    sac->SetAvailable(beds[k] >= need && !chosen[k]);
  }
}

// --- Expander carries.

void GActionPlanner::RemovePendingCarry(const str& sourceName) {
  mCarries.erase(std::remove_if(mCarries.begin(), mCarries.end(),
                                [&](const PendingCarry& c) { return c.sourceName == sourceName; }),
                 mCarries.end());
}

// Shows the hidden sources of pending carries, or hides them again. The shownByPlanner mark makes
// sure that a source which was visible beforehand is not hidden when the highlight ends.
void GActionPlanner::HighlightPendingTargets(bool on) {
  GLevel* level = Level();
  if (!level) return;
  for (PendingCarry& carry : mCarries) {
    GGameObject* found = nullptr;
    if (!level->FindObject(carry.sourceName, &found)) continue;
    GFieldObject* source = AsFieldObject(found);
    GVObject* visual = source ? source->GetVisual() : nullptr;
    if (!visual) continue;
    if (on) {
      if (!visual->visible) {
        source->SetVisible(true);
        carry.shownByPlanner = 1;
      }
    } else if (carry.shownByPlanner) {
      source->SetVisible(false);
    }
  }
}

bool GActionPlanner::RequestExpanderCarry(const str& product, GGameObject* container, int line) {
  GLevel* level = Level();
  if (product.IsEmpty() || !container || !level) return false;
  const str containerName = container->GetName();
  for (const PendingCarry& carry : mCarries) {
    // A repeated request for the same product, container and line is answered as granted, so a
    // second click does not reserve a second expander.
    if (carry.product == product && carry.containerName == containerName && carry.targetLine == line) return true;
  }
  GExpanderSource* source = nullptr;
  for (GGameObject* o : level->Containers().Entries()) {
    auto* holder = dynamic_cast<GObjectContainer*>(o);
    // The first container with a free expander of the product supplies it, in registry order. If
    // none has one, source ends up null and the request fails.
    if (holder && (source = AsExpanderSource(holder->FindFreeExpander(product)))) break;
  }
  if (!source) return false;
  PendingCarry carry;
  carry.sourceType = source->GetBaseType();
  carry.product = product;
  carry.sourceName = source->GetName();
  GObjectContainer* holder = source->GetHolder();
  carry.holderName = holder ? holder->GetName() : str();
  carry.containerName = containerName;
  // Holder and line are noted as they are now, so that ResetExpanderCarries can tell later whether
  // the source has moved.
  carry.sourceLine = source->GetLineNumber();
  carry.targetLine = line;
  // Recorded before the click, so nested plans already see this expander as promised through
  // IsCarryPending.
  mCarries.push_back(carry);
  source->Reserve(containerName, line);
  Click(source, false);
  return true;
}

void GActionPlanner::ResetExpanderCarries() {
  GLevel* level = Level();
  // Dropping a carry runs scenes and plans: walk over copies, looked up by source name.
  std::vector<PendingCarry> carries = mCarries;
  for (const PendingCarry& carry : carries) {
    GGameObject* found = nullptr;
    GExpanderSource* source =
        level && level->FindObject(carry.sourceName, &found) ? AsExpanderSource(found) : nullptr;
    GObjectContainer* holder = source ? source->GetHolder() : nullptr;
    if (!holder) continue;
    if (holder->GetName() == carry.holderName && source->GetLineNumber() == carry.sourceLine) {
      GGameObject* destination = nullptr;
      auto* container = level->FindContainer(carry.containerName, &destination)
                            ? dynamic_cast<GObjectContainer*>(destination)
                            : nullptr;
      if (!container || !container->FindExpanderOnLine(carry.product, carry.targetLine)) continue;
    }
    // The source went elsewhere, or an expander has arrived on the line: the carry goes.
    const GObjectId id = source->GetObjectId();
    source->ClearReservation();
    while (source->GetBusyCount() > 0) source->DecBusy();
    CancelPlansFor(source);
    // Cancelling plans and lowering the busy count may have removed the source, hence the fresh
    // lookup before it is shown and its scenes are ended.
    source = AsExpanderSource(GGameObject::FindById(id));
    if (source) {
      source->SetVisible(true);
      if (GSceneManager* scenes = Scenes()) {
        if (source->GetTypeId() == GTypeId::GBirdies) {
          scenes->ReleaseCarriedSource(source);
        } else {
          scenes->AbortScenesOf(source);
        }
      }
    }
    // The member list may have changed during the calls above, so the entry is found by its values
    // and not by position.
    auto it = std::find_if(mCarries.begin(), mCarries.end(), [&](const PendingCarry& c) {
      return c.sourceName == carry.sourceName && c.containerName == carry.containerName &&
             c.targetLine == carry.targetLine && c.product == carry.product;
    });
    if (it != mCarries.end()) mCarries.erase(it);
  }
  HighlightPendingTargets(false);
}

// Drops carries, plans, candidates, commands and seed reservations together, since they refer to
// the same objects. The seed stock alone can outlive the reset, through keepStock.
void GActionPlanner::Reset(bool keepStock) {
  mCarries.clear();
  ClearPlans();
  mCandidates.clear();
  mCommands->Clear();
  mSeeds.Reset();
  if (!keepStock) mStock.Clear();
}

// --- Installation.

namespace {
std::unique_ptr<GActionPlannerBase> MakePlanner() { return std::make_unique<GActionPlanner>(); }
std::unique_ptr<GSceneManagerBase> MakeSceneManager() { return std::make_unique<GSceneManager>(); }
}  // namespace

// Hooks this planner and its scene manager into the two maker slots. Scenes depends on the second:
// with another manager type its cast gives null and StartAction fails.
void InstallPlannerMakers() {
  ActionPlannerMaker() = &MakePlanner;
  SceneManagerMaker() = &MakeSceneManager;
}
