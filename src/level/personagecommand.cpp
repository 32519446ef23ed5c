/*
 * Holds work that a character cannot begin yet and later turns it into a running logical scene.
 * CreateCommand finds the command class through the action's scene prototype, fills the command
 * and appends it to the queue under the character's name. TryRunFirst and RunFirstReady pass a
 * queued command to TryRunDetached, which calls its TryRun; Run then asks the scene manager for
 * the scene and hands over the plan records. The cancelling and releasing walks go over a snapshot
 * and check each entry with IsQueued before touching it, since an earlier step may have deleted
 * it.
 */
#include "src/level/personagecommand.h"

#include <algorithm>

#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/level/scenemanager.h"
#include "src/objects/fieldobject.h"

// The fields are stored before the check at the end, so a false result leaves a filled command,
// which CreateCommand then discards.
bool GPersonageCommand::Init(GGameObject* personage, const std::vector<GGameObject*>& objects, int kind,
                             const str& product, const str& action, const std::vector<ScenePlanRecord>* records,
                             bool joinable) {
  mPersonage = personage ? personage->GetObjectId() : 0;
  mObjects.clear();
  // A null object is kept as id 0, so the id list is as long as the list given; LiveObjects later
  // drops ids that find nothing.
  for (GGameObject* object : objects) mObjects.push_back(object ? object->GetObjectId() : 0);
  mKind = kind;
  mProduct = product;
  mAction = action;
  mJoinable = joinable;
  if (records) {
    for (const ScenePlanRecord& record : *records) AddPlanRecord(record);
  }
  return personage && !mObjects.empty() && !mAction.IsEmpty();
}

std::vector<GGameObject*> GPersonageCommand::LiveObjects() const {
  std::vector<GGameObject*> out;
  for (GObjectId id : mObjects) {
    if (GGameObject* object = GGameObject::FindById(id)) out.push_back(object);
  }
  return out;
}

bool GPersonageCommand::PersonageEnabled() const {
  GGameObject* personage = GetPersonage();
  return personage && personage->IsEnabled();
}

bool GPersonageCommand::RefersTo(GGameObject* object) const {
  if (!object) return false;
  GObjectId id = object->GetObjectId();
  return id == mPersonage || std::find(mObjects.begin(), mObjects.end(), id) != mObjects.end();
}

// A gone object does not hold the command back, but a living, disabled one does: with A enabled, B
// gone and C disabled the answer is false because of C.
bool GPersonageCommand::IsReady() const {
  for (GGameObject* object : LiveObjects()) {
    if (!object->IsEnabled()) return false;
  }
  return PersonageEnabled();
}

bool GPersonageCommand::TryRun(GGameObject*) { return IsReady() && Run(); }

bool GPersonageCommand::Matches(GGameObject* object, const str& product, int kind) const {
  if (!object || kind != mKind || product != mProduct) return false;
  return std::find(mObjects.begin(), mObjects.end(), object->GetObjectId()) != mObjects.end();
}

// Gives back one busy count per plan record, so a target with two records gets two DecBusy calls.
// The records stay in the list, so a command must be cancelled once and then dropped, as
// CancelCommandsFor does.
void GPersonageCommand::Cancel() {
  for (const ScenePlanRecord& record : mPlanRecords) {
    if (GFieldObject* target = AsFieldObject(GGameObject::FindById(record.object))) target->DecBusy();
  }
}

// Busy counts are left as they are, unlike in Cancel, and the object's id stays in mObjects, so
// RefersTo can still find it.
bool GPersonageCommand::RemovePlanRecordsFor(GGameObject* object) {
  if (!object) return false;
  GObjectId id = object->GetObjectId();
  size_t before = mPlanRecords.size();
  mPlanRecords.erase(std::remove_if(mPlanRecords.begin(), mPlanRecords.end(),
                                    [id](const ScenePlanRecord& r) { return r.object == id; }),
                     mPlanRecords.end());
  return mPlanRecords.size() != before;
}

bool GPersonageCommand::Run() {
  // Run is public and can be called without TryRun, so it checks for itself. The call is virtual:
  // for a GOnlyPersonageCommand it tests the character alone.
  if (!IsReady()) return false;
  auto* manager = dynamic_cast<GSceneManager*>(GLogicalMediator::Instance().GetSceneManager());
  GGameObject* personage = GetPersonage();
  if (!manager || !personage) return false;
  SceneAction action;
  action.product = mProduct;
  action.kind = mKind;
  std::vector<GGameObject*> objects = LiveObjects();
  GLogicalScene* scene = manager->RunScene(mAction, action, personage, &objects);
  // Without a scene the command keeps its plan records and can be tried again later.
  if (!scene) return false;
  scene->SetJoinable(mJoinable);
  for (const ScenePlanRecord& record : mPlanRecords) scene->AddPlanRecord(record);
  return true;
}

// --- The manager.

GPersonageCommand* GCommandManager::CreateCommand(GGameObject* personage, const std::vector<GGameObject*>* objects,
                                                  int kind, const str& product, const str& action,
                                                  const std::vector<ScenePlanRecord>* records, bool joinable) {
  if (!personage || !objects) return nullptr;
  GObjectFactory& factory = GObjectFactory::Instance();
  auto* prototype = dynamic_cast<GLogicalScene*>(factory.FindScene(action));
  str className = prototype ? prototype->GetClassName() : str();
  // The unique_ptr deletes the new command on the early return below, whether it is of another
  // class or Init refuses it.
  std::unique_ptr<GPersonageCommandBase> made(factory.CreateCommand(className));
  auto* command = dynamic_cast<GPersonageCommand*>(made.get());
  if (!command || !command->Init(personage, *objects, kind, product, action, records, joinable)) return nullptr;
  // The queue takes ownership through the typed pointer, so this owner has to let go first; two
  // owners would delete the command twice.
  made.release();
  mQueues[personage->GetName()].emplace_back(command);
  return command;
}

std::vector<std::pair<str, GPersonageCommand*>> GCommandManager::Snapshot() const {
  std::vector<std::pair<str, GPersonageCommand*>> out;
  for (const auto& queue : mQueues) {
    for (const auto& command : queue.second) out.emplace_back(queue.first, command.get());
  }
  return out;
}

// Compares addresses without dereferencing the command, so it may be asked about a snapshot
// pointer whose command is already deleted.
bool GCommandManager::IsQueued(const str& name, const GPersonageCommand* command) const {
  auto it = mQueues.find(name);
  if (it == mQueues.end()) return false;
  for (const auto& queued : it->second) {
    if (queued.get() == command) return true;
  }
  return false;
}

bool GCommandManager::Erase(const str& name, GPersonageCommand* command) {
  auto it = mQueues.find(name);
  if (it == mQueues.end()) return false;
  for (auto c = it->second.begin(); c != it->second.end(); ++c) {
    if (c->get() == command) {
      it->second.erase(c);
      return true;
    }
  }
  return false;
}

bool GCommandManager::TryRunDetached(const str& name, GPersonageCommand* command) {
  auto it = mQueues.find(name);
  if (it == mQueues.end()) return false;
  Queue& queue = it->second;
  auto at = std::find_if(queue.begin(), queue.end(), [command](const auto& c) { return c.get() == command; });
  if (at == queue.end()) return false;
  size_t index = static_cast<size_t>(std::distance(queue.begin(), at));
  // Ownership moves to this function, so the command outlives its own run even if nested calls
  // change or empty the queue; on success it is deleted on return.
  std::unique_ptr<GPersonageCommand> owned = std::move(*at);
  queue.erase(at);
  if (owned->TryRun(owned->GetPersonage())) return true;
  // Not started: back to its place (the queue may have changed meanwhile).
  Queue& again = mQueues[name];
  auto pos = again.begin();
  // The old index is capped by the present length: a command taken from index 2 goes to the end if
  // only one other is left.
  std::advance(pos, std::min(index, again.size()));
  again.insert(pos, std::move(owned));
  return false;
}

// The result tells that there was a command to try, not that it started.
bool GCommandManager::TryRunFirst(GGameObject* personage) {
  if (!personage) return false;
  auto it = mQueues.find(personage->GetName());
  if (it == mQueues.end() || it->second.empty()) return false;
  TryRunDetached(it->first, it->second.front().get());
  return true;
}

bool GCommandManager::RunFirstReady() {
  for (const auto& entry : Snapshot()) {
    // An attempt that failed may still have removed later commands through nested calls.
    if (!IsQueued(entry.first, entry.second)) continue;
    if (TryRunDetached(entry.first, entry.second)) return true;
  }
  return false;
}

bool GCommandManager::HasCommand(const str& characterName) const {
  auto it = mQueues.find(characterName);
  // Erasing the last command leaves an empty queue in the map, so finding the name is not enough.
  return it != mQueues.end() && !it->second.empty();
}

size_t GCommandManager::CommandCount(const str& characterName) const {
  auto it = mQueues.find(characterName);
  return it == mQueues.end() ? 0 : it->second.size();
}

void GCommandManager::CollectMatching(std::vector<GSceneCandidate>& candidates, GGameObject* object,
                                      const str& product, int kind) {
  for (const auto& queue : mQueues) {
    for (const auto& command : queue.second) {
      if (!command->Matches(object, product, kind)) continue;
      GGameObject* personage = command->GetPersonage();
      GFieldObject* walker = AsFieldObject(personage);
      // The character must accept the plans already recorded plus this one: with 2 records it is
      // asked about 3.
      if (!walker || !walker->AcceptsAction(product, kind, command->GetPlanCount() + 1)) continue;
      bool listed = std::any_of(candidates.begin(), candidates.end(),
                                [personage](const GSceneCandidate& c) { return c.character == personage; });
      if (listed) continue;
      GSceneCandidate candidate;
      candidate.character = personage;
      candidate.command = command.get();
      candidates.push_back(candidate);
      return;
    }
  }
}

// Returns how many commands were deleted. A null object matches nothing and gives 0.
int GCommandManager::CancelCommandsFor(GGameObject* object) {
  int removed = 0;
  for (const auto& entry : Snapshot()) {
    if (!IsQueued(entry.first, entry.second) || !entry.second->RefersTo(object)) continue;
    entry.second->Cancel();
    if (Erase(entry.first, entry.second)) ++removed;
  }
  return removed;
}

int GCommandManager::ReleaseCommandsFor(GGameObject* object) {
  int count = 0;
  for (const auto& entry : Snapshot()) {
    if (!IsQueued(entry.first, entry.second) || !entry.second->RemovePlanRecordsFor(object)) continue;
    ++count;
    // A command that lost its last record has no plan left to serve and is deleted; one with
    // records for other objects stays queued. Both are counted.
    if (entry.second->GetPlanCount() <= 0) {
      entry.second->Cancel();
      Erase(entry.first, entry.second);
    }
  }
  return count;
}

void GCommandManager::Clear() {
  // Taken out first: a command's destructor never sees a half-cleared map.
  std::map<str, Queue> queues;
  queues.swap(mQueues);
}
