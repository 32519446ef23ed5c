/*
 * Runs the level's logical scenes: it loads prototypes from a script, starts copies bound to game
 * objects, and ends them. StartScene puts each copy in the SceneList, and the copy leaves through
 * OnSceneFinished or Discard, which take it off the list before deleting it. Stopping a scene can
 * start or end others, so loops that stop scenes hold a Walk, or work from a snapshot, and look
 * objects up again by id. Some of the stopping paths queue their personages in mFreedPersonages,
 * and ResumeFreedPersonages later asks the planner for new commands for them.
 */
#include "src/level/scenemanager.h"

#include <algorithm>

#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "lua/lua.h"
#include "lua/lualib.h"
#include "src/game/gamedata.h"
#include "src/game/gamelog.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/gv/gvobject.h"
#include "src/level/personagecommand.h"
#include "src/level/scenefunctions.h"
#include "src/objects/fieldobject.h"

namespace {

// Counts one walk of the running list for its whole scope.
class Walk {
 public:
  explicit Walk(SceneList& list) : mList(list) { mList.BeginWalk(); }
  ~Walk() { mList.EndWalk(); }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

 private:
  SceneList& mList;
};

}  // namespace

// --- SceneList

void SceneList::Add(GLogicalScene* scene) {
  if (!scene) return;
  // During a walk the entry vector must not grow, so the addition waits in mPending (true means
  // add, false means remove) and the walk never visits the new scene.
  if (mDepth > 0) {
    mPending.emplace_back(scene, true);
  } else {
    mEntries.push_back(Entry{scene, false});
  }
}

void SceneList::Remove(GLogicalScene* scene) {
  if (!scene) return;
  for (size_t i = 0; i < mEntries.size(); ++i) {
    // An entry already marked gone is skipped even when the pointer matches: a new scene can be
    // allocated at the address of one deleted earlier in the same walk.
    if (mEntries[i].scene != scene || mEntries[i].gone) continue;
    if (mDepth > 0) {
      // The entry keeps its place so that the indexes of the walks in progress stay valid; the
      // pending record has it erased later.
      mEntries[i].gone = true;
      mPending.emplace_back(scene, false);
    } else {
      mEntries.erase(mEntries.begin() + static_cast<long>(i));
    }
    return;
  }
  // Added during this walk and not listed yet: it never will be.
  for (auto it = mPending.begin(); it != mPending.end(); ++it) {
    if (it->first == scene && it->second) {
      mPending.erase(it);
      return;
    }
  }
}

void SceneList::EndWalk() {
  // Walks nest, for instance when a stopping scene leads to another abort; only the outermost one
  // applies the changes.
  if (--mDepth > 0) return;
  mDepth = 0;
  std::vector<std::pair<GLogicalScene*, bool>> pending;
  pending.swap(mPending);
  // Changes are applied in the order they were made. If a scene was removed and a new one added at
  // the same address, the gone entry is erased first and the new one is then appended.
  for (const auto& change : pending) {
    if (change.second) {
      mEntries.push_back(Entry{change.first, false});
      continue;
    }
    for (size_t i = 0; i < mEntries.size(); ++i) {
      if (mEntries[i].scene == change.first && mEntries[i].gone) {
        mEntries.erase(mEntries.begin() + static_cast<long>(i));
        break;
      }
    }
  }
}

// Leaves the walk depth alone, so a walk that is open at this point still balances its EndWalk.
// The scenes themselves are not deleted here.
void SceneList::Clear() {
  mEntries.clear();
  mPending.clear();
}

// Compares pointers only and never reads the scene, so it may be asked about one that has already
// been deleted.
bool SceneList::Contains(const GLogicalScene* scene) const {
  if (!scene) return false;
  for (const Entry& e : mEntries) {
    if (e.scene == scene && !e.gone) return true;
  }
  for (const auto& change : mPending) {
    if (change.first == scene && change.second) return true;
  }
  return false;
}

std::vector<GLogicalScene*> SceneList::LiveScenes() const {
  std::vector<GLogicalScene*> out;
  for (const Entry& e : mEntries) {
    if (!e.gone) out.push_back(e.scene);
  }
  for (const auto& change : mPending) {
    if (change.second) out.push_back(change.first);
  }
  return out;
}

// Counts as if the pending changes were applied: with 3 entries, 1 of them gone, and 1 pending
// addition, the result is 2 + 1 = 3.
size_t SceneList::LiveCount() const {
  size_t n = 0;
  for (const Entry& e : mEntries) n += e.gone ? 0 : 1;
  for (const auto& change : mPending) n += change.second ? 1 : 0;
  return n;
}

// --- GSceneManager

GSceneManager::CurrentSceneScope::CurrentSceneScope(GSceneManager* manager, GLogicalScene* scene)
    : mManager(manager), mPrevious(manager ? manager->mCurrentScene : nullptr) {
  if (mManager) mManager->mCurrentScene = scene;
}

GSceneManager::CurrentSceneScope::~CurrentSceneScope() {
  if (!mManager) return;
  // The previous scene may have ended inside this scope; it becomes current again only if it is
  // still listed, otherwise a deleted scene would be left as current.
  mManager->mCurrentScene = mManager->IsRunning(mPrevious) ? mPrevious : nullptr;
}

GSceneManager::GSceneManager() = default;

GSceneManager::~GSceneManager() {
  // Scenes are stopped while the script still exists, since their hooks can run in it.
  AbortScenes(nullptr);
  mScript.reset();
}

bool GSceneManager::IsPersonage(GGameObject* object) {
  // While GPersonage is 0 nothing counts as a personage, not even an object whose own type id is
  // 0. Null is accepted, so callers need no check of their own.
  return object && object->GetTypeId() == GTypeId::GPersonage && GTypeId::GPersonage != 0;
}

void GSceneManager::LoadScenes(const str& file) {
  AbortScenes(nullptr);
  // Prototypes of the earlier file keep running their hooks in its script: it stays.
  if (mScript) mRetiredScripts.push_back(std::move(mScript));
  mFileName = file;
  mScript = std::make_unique<TScript>();
  {
    lua_State* L = mScript->GetState();
    TLuaStackGuard guard(L);
    luaopen_math(L);
  }
  // The functions are bound before the file runs, so that its top-level code can already call
  // them.
  BindScriptFunctions();
  mScript->RunScriptFile(file);
  std::unique_ptr<TLuaTable> scenes(mScript->GetGlobalTable("scenes"));
  if (!scenes) return;
  TLuaObjectWrapper* key = nullptr;
  while (TLuaObjectWrapper* value = scenes->Next(key)) {
    str name = key->GetString();
    // A name that has a prototype keeps it.
    if (value->IsTable() && !GObjectFactory::Instance().FindScene(name)) {
      value->Push();
      TLuaTable table(value->GetState());
      GObjectFactory::Instance().CreateScene(name, &table);
    }
    delete value;
  }
  delete key;
}

void GSceneManager::BindScriptFunctions() {
  if (!mScript) return;
  // One function object serves every script; each newly loaded state just gets bound to it again.
  if (!mFunctions) mFunctions = std::make_unique<GSceneFunctions>(this);
  mFunctions->Bind(mScript->GetState());
}

void GSceneManager::Reset() {
  AbortScenes(nullptr);
  // Cleared after the abort, so that ids queued while scenes were stopping are dropped too.
  mFreedPersonages.clear();
}

std::vector<GLogicalScene*> GSceneManager::RunningScenes() const { return mRunning.LiveScenes(); }

// Picks a variant for a seed sac from the first object and its first action: receiving gives
// "GSeedSac_place", and a seed change reported by the planner gives "GSeedSac_change". Receiving
// is tested first and wins. In every other case the name comes back unchanged.
str GSceneManager::AdjustSceneName(const str& name, GGameObject* first, const std::vector<GGameObject*>& objects) const {
  if (objects.empty() || name != "GSeedSac") return name;
  GGameObject* sac = objects.front();
  if (!sac || GTypeId::GSeedSac == 0 || sac->GetTypeId() != GTypeId::GSeedSac) return name;
  GFieldObject* field = AsFieldObject(sac);
  GNameKind action;
  if (!field || !field->GetActions().First(action)) return name;
  if (action.kind == kActionReceive) return name + "_place";
  GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner();
  if (planner && planner->IsSeedChange(first, sac, action.name, action.kind)) return name + "_change";
  return name;
}

GLogicalScene* GSceneManager::RunScene(const str& name, const SceneAction& action, GGameObject* first,
                                       const std::vector<GGameObject*>* objects) {
  if (!objects || name.IsEmpty()) return nullptr;
  return StartScene(name, action, first, *objects, true);
}

// Returns null when no scene is left running, which covers both a failed start and a scene that
// has already finished. With begin false the caller gets the scene created but not begun, and its
// completeness is not checked.
GLogicalScene* GSceneManager::StartScene(const str& requested, const SceneAction& action, GGameObject* first,
                                         const std::vector<GGameObject*>& objects, bool begin) {
  const str name = AdjustSceneName(requested, first, objects);
  // A copy of the stored prototype (none without one).
  GLogicalSceneBase* made = GObjectFactory::Instance().CreateScene(name, nullptr);
  auto* scene = dynamic_cast<GLogicalScene*>(made);
  if (!scene) {
    delete made;
    return nullptr;
  }
  GLOG(kLogDebug, "Logical", str::Format("scene %s created!", name.CStr()));
  bool bound = true;
  // The first object is bound ahead of the others because other methods here look for the
  // character in slot 0. One refused bind rejects the whole scene.
  if (first && scene->BindObject(first) < 0) bound = false;
  for (GGameObject* object : objects) {
    if (scene->BindObject(object) < 0) bound = false;
  }
  if (!bound) {
    // A plain delete is enough here: the scene is not in the running list yet and Create has not
    // been called.
    delete scene;
    return nullptr;
  }
  scene->SetAction(action);
  // Listed before Create, because the check that follows uses the list to tell whether the scene
  // survived its own creation.
  mRunning.Add(scene);
  scene->Create();
  if (!IsRunning(scene)) return nullptr;  // it ended while it was created
  if (!begin) return scene;
  if (!scene->IsComplete()) {
    // Create held the objects: they are let go of (silently) before the copy goes.
    Discard(scene, false);
    return nullptr;
  }
  scene->BeginIfComplete();
  // A scene whose start failed (or that ran to its end at once) is gone already.
  return IsRunning(scene) ? scene : nullptr;
}

void GSceneManager::DeleteScene(GLogicalScene* scene) {
  if (!scene) return;
  // Callers take the scene off the running list first; this clears the only other pointer to it
  // that the manager keeps.
  if (mCurrentScene == scene) mCurrentScene = nullptr;
  delete scene;
}

void GSceneManager::OnSceneFinished(GLogicalScene* scene) {
  if (!scene) return;
  // Reported while the scene is still alive and listed, as its first object and name are needed; a
  // scene called "Dig" reports "scene_Dig_end". The scene is deleted before this method returns,
  // so callers must not use it afterwards.
  GLogicalMediator::Instance().OnTutorialAction(scene->GetObject(0), "scene_" + scene->GetName() + "_end");
  mRunning.Remove(scene);
  DeleteScene(scene);
}

void GSceneManager::OnObjectReleased(GLogicalScene* scene, GGameObject* object, bool notify) {
  if (!object) return;
  const str sceneName = scene ? scene->GetName() : str();
  // The id is kept because the planner calls below may destroy the object, after which the pointer
  // could not be used.
  const GObjectId id = object->GetObjectId();
  if (notify) {
    if (GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner()) {
      GFieldObject* field = AsFieldObject(object);
      // A released personage gets a new command, while any other object has its command completed.
      // Disabled objects get neither, but OnSceneEnd still reaches them.
      if (field && field->IsPersonage()) {
        if (object->IsEnabled()) planner->CreatePersonageCommand(object, scene);
      } else if (object->IsEnabled()) {
        planner->CompleteCommandFor(object, scene);
      }
    }
  }
  // The planner may have changed the level: the object is looked up again.
  if (GFieldObject* field = AsFieldObject(GGameObject::FindById(id))) field->OnSceneEnd(sceneName);
}

// Stores ids rather than pointers, since the characters may be gone by the time they are resumed.
// It reads the scene's slots, so it has to run before Discard.
void GSceneManager::FreePersonagesOf(GLogicalScene* scene) {
  for (int i = 0; i < scene->GetObjectCount(); ++i) {
    GGameObject* object = scene->GetObject(i);
    if (IsPersonage(object)) mFreedPersonages.push_back(object->GetObjectId());
  }
}

// The scene stays listed while it stops, then is removed and deleted. Inside a walk its entry
// remains with a dangling pointer, which is why every loop tests gone before touching the scene.
void GSceneManager::Discard(GLogicalScene* scene, bool releasePlans) {
  if (releasePlans) scene->ReleasePlanBusy();
  scene->Stop();
  mRunning.Remove(scene);
  DeleteScene(scene);
}

// With null, stops everything and queues no personages; with an object, stops only the scenes that
// hold it and queues theirs.
int GSceneManager::AbortScenes(GGameObject* object) {
  int count = 0;
  if (!object) {
    // Scenes that start while others stop go the same way (a bounded number of rounds).
    for (int round = 0; round < 64; ++round) {
      std::vector<GLogicalScene*> live = mRunning.LiveScenes();
      if (live.empty()) break;
      for (GLogicalScene* scene : live) {
        // Stopping one scene may end another from the snapshot. With three scenes, if stopping the
        // first also ends the third, the third is skipped and the count is 2.
        if (!mRunning.Contains(scene)) continue;
        ++count;
        Discard(scene, false);
      }
    }
    mRunning.Clear();
    mCurrentScene = nullptr;
    return count;
  }
  const GObjectId id = object->GetObjectId();
  Walk walk(mRunning);
  for (size_t i = 0; i < mRunning.Size(); ++i) {
    if (mRunning.At(i).gone) continue;
    GLogicalScene* scene = mRunning.At(i).scene;
    // Looked up for each scene, as stopping an earlier one may have destroyed the object; the
    // remaining scenes are then left alone.
    GGameObject* held = GGameObject::FindById(id);
    if (!held || scene->IndexOfObject(held) < 0) continue;
    FreePersonagesOf(scene);
    Discard(scene, true);
    ++count;
  }
  return count;
}

// Takes an object out of the running scenes and settles the products involved. Scenes that hold it
// are stopped; those that only plan to use it keep running and are handed back in out. A null
// object stops nothing and returns the number of running scenes.
int GSceneManager::DetachObject(GGameObject* object, std::vector<GLogicalSceneBase*>* out) {
  if (out) out->clear();
  if (!object) return static_cast<int>(RunningCount());
  const GObjectId id = object->GetObjectId();
  int count = 0;
  Walk walk(mRunning);
  for (size_t i = 0; i < mRunning.Size(); ++i) {
    if (mRunning.At(i).gone) continue;
    GLogicalScene* scene = mRunning.At(i).scene;
    GFieldObject* target = AsFieldObject(GGameObject::FindById(id));
    if (!target) break;  // the object went while scenes were stopped
    const SceneAction action = scene->GetAction();
    int amount = 0;
    bool planOnly = false;
    if (scene->IndexOfObject(target) >= 0) {
      // Adds the amount of the object's own action to what is planned: 2 and 1 give 3, so a closed
      // take scene consumes the product three times.
      amount = target->GetActionAmount(action.product, action.kind) + scene->GetPlannedAmount(action.product);
    } else {
      amount = scene->TakePlannedAmount(target, true);
      // A negative amount means the scene has no plan for this object, so it is not affected; zero
      // still counts as a plan.
      if (amount < 0) continue;
      planOnly = true;
    }
    GFieldObject* character = scene->GetFieldObject(0);
    if (character && !IsPersonage(character)) character = nullptr;
    const bool seed = IsSeedType(action.product);
    if (action.kind == kActionTake && character) {
      // A closed take scene has the character consume the products. An open one only detaches the
      // character as holder, and only when the object is bound to the scene. Seeds are left out of
      // both.
      if (scene->IsClosed()) {
        if (!seed) {
          for (int n = 0; n < amount; ++n) character->ConsumeProduct(action.product);
        }
      } else if (!planOnly && !seed) {
        target->DetachHolder(character);
      }
      if (GVObject* visual = target->GetVisual()) visual->SaveState();
    } else if (action.kind == kActionReceive && scene->IsClosed() && character && !seed) {
      for (int n = 0; n < amount; ++n) character->ConsumeProduct(action.product);
    }
    ++count;
    if (planOnly) {
      if (out) out->push_back(scene);
      continue;
    }
    FreePersonagesOf(scene);
    // ReleaseBusy is called here, so Discard is told to skip its own ReleasePlanBusy.
    scene->ReleaseBusy();
    Discard(scene, false);
  }
  return count;
}

int GSceneManager::ReleaseCarriedSource(GGameObject* object) {
  if (!object) return 0;
  const GObjectId id = object->GetObjectId();
  int count = 0;
  Walk walk(mRunning);
  for (size_t i = 0; i < mRunning.Size(); ++i) {
    if (mRunning.At(i).gone) continue;
    GLogicalScene* scene = mRunning.At(i).scene;
    GGameObject* source = GGameObject::FindById(id);
    if (!source) break;
    if (scene->IndexOfObject(source) < 0) continue;
    // The source's base type serves as the product name passed to every personage in the scene.
    const str product = source->GetBaseType();
    for (int s = 0; s < scene->GetObjectCount(); ++s) {
      GFieldObject* character = scene->GetFieldObject(s);
      if (!IsPersonage(character)) continue;
      // Personages are queued and handed the product while the scene still has its slots; Discard
      // then deletes it.
      mFreedPersonages.push_back(character->GetObjectId());
      character->GiveProduct(nullptr, product, nullptr);
    }
    Discard(scene, true);
    ++count;
  }
  return count;
}

bool GSceneManager::IsObjectInScene(GGameObject* object) {
  if (!object) return false;
  Walk walk(mRunning);
  for (size_t i = 0; i < mRunning.Size(); ++i) {
    if (mRunning.At(i).gone) continue;
    GLogicalScene* scene = mRunning.At(i).scene;
    // A planned use counts as being in the scene even when its amount is 0. The early return still
    // closes the walk through the guard's destructor.
    if (scene->IndexOfObject(object) >= 0 || scene->TakePlannedAmount(object, false) >= 0) return true;
  }
  return false;
}

namespace {
void AddCandidate(std::vector<GSceneCandidate>& candidates, GGameObject* character, GLogicalScene* scene) {
  for (const GSceneCandidate& c : candidates) {
    // A character is offered once, with the first scene found for it.
    if (c.character == character) return;
  }
  candidates.push_back(GSceneCandidate{character, scene, nullptr});
}
}  // namespace

// Adds at most one candidate, from the first scene in list order that can take the object.
void GSceneManager::FindJoinableSceneByObject(std::vector<GSceneCandidate>& candidates, GGameObject* object,
                                              const str& product, int kind) {
  Walk walk(mRunning);
  for (size_t i = 0; i < mRunning.Size(); ++i) {
    if (mRunning.At(i).gone) continue;
    GLogicalScene* scene = mRunning.At(i).scene;
    GFieldObject* character = scene->GetFieldObject(0);
    if (!scene->IsJoinable() || !scene->CanJoin(object, product, kind) || !IsPersonage(character)) continue;
    // Asks about the scene's own product, not the one passed in, and counts the joining plan: with
    // 2 plans the character must accept 3.
    if (!character->AcceptsAction(scene->GetAction().product, kind, scene->GetPlanCount() + 1)) continue;
    AddCandidate(candidates, character, scene);
    return;
  }
}

// Matches on the base type of the object in slot 1 instead of asking the scene whether it can be
// joined.
void GSceneManager::FindJoinableSceneByType(std::vector<GSceneCandidate>& candidates, GGameObject* object,
                                            const str& product, int kind) {
  if (!object) return;
  Walk walk(mRunning);
  for (size_t i = 0; i < mRunning.Size(); ++i) {
    if (mRunning.At(i).gone) continue;
    GLogicalScene* scene = mRunning.At(i).scene;
    GFieldObject* character = scene->GetFieldObject(0);
    GGameObject* second = scene->GetObject(1);
    if (!character || !second || second->GetBaseType() != object->GetBaseType()) continue;
    if (scene->GetAction().kind != kind || !IsPersonage(character)) continue;
    // An open scene counts one more than a closed one: with 2 plans the character must accept 3 if
    // closed, 4 if open.
    if (!character->AcceptsAction(product, kind, scene->GetPlanCount() + (scene->IsClosed() ? 1 : 2))) continue;
    AddCandidate(candidates, character, scene);
    return;
  }
}

void GSceneManager::ResumeFreedPersonages() {
  std::vector<GObjectId> freed;
  // The queue is emptied first, so personages freed while these commands are created wait for the
  // next call. Without a planner the ids are simply dropped.
  freed.swap(mFreedPersonages);
  GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner();
  for (GObjectId id : freed) {
    GGameObject* character = GGameObject::FindById(id);
    if (character && character->IsEnabled() && planner) planner->CreatePersonageCommand(character, nullptr);
  }
}

// Each scene class name is registered twice, once for its scene maker and once for its command
// maker. GPersonageLogicalScene is the one that gets GOnlyPersonageCommand.
void RegisterSceneClasses() {
  GObjectFactory& factory = GObjectFactory::Instance();
  factory.RegisterSceneClass("GLogicalScene", &GLogicalScene::New);
  factory.RegisterSceneClass("GPersonageLogicalScene", &GPersonageLogicalScene::New);
  factory.RegisterSceneClass("GNoScoreLogicalScene", &GNoScoreLogicalScene::New);
  factory.RegisterSceneClass("GCarryExpander", &GCarryExpander::New);
  factory.RegisterCommandClass("GLogicalScene", &GPersonageCommand::Create);
  factory.RegisterCommandClass("GPersonageLogicalScene", &GOnlyPersonageCommand::Create);
  factory.RegisterCommandClass("GNoScoreLogicalScene", &GPersonageCommand::Create);
  factory.RegisterCommandClass("GCarryExpander", &GPersonageCommand::Create);
}
