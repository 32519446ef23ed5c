/*
 * Keeps one process-wide object that turns patch ids into live patches. A request looks in the map
 * of live patches first; on a miss the projects are searched front to back for a definition, and
 * an object is made from its player type, set up and filed. Set-up can come back into the same
 * lookups for children, and methods call each other with the global lock held, so that lock must
 * be reentrant. Init has to run before Get returns an object. Unloading a project empties the
 * whole patch map, so raw patch pointers must not be kept across it.
 */
#include "audio/graph/sound_system.h"

#include <cstdlib>
#include <ctime>
#include <vector>

#include "audio/mix/float_mixer.h"
#include "audio/mix/global_lock.h"
#include "audio/data/message.h"
#include "audio/graph/patch_factory.h"
#include "audio/graph/sound_node.h"
#include "audio/data/xml_reader.h"

namespace Torv {

namespace {
cTorvSoundSystem* gSoundSystem = nullptr;
void (*gUnloadHook)() = nullptr;
}  // namespace

// --- lifecycle ------------------------------------------------------------------

int32_t cTorvSoundSystem::Init() {
  cAutoCriticalSection lock(GetGlobalLock());
  if (!gSoundSystem) {
    // The mixer system comes up first because the constructor below registers itself there as the
    // control pass.
    TorvMix::cTorvSoundSystem::Init();
    gSoundSystem = new cTorvSoundSystem;
  }
  return kOk;
}

void cTorvSoundSystem::Shutdown() {
  // The render thread ends before the graph goes.
  if (gSoundSystem && gSoundSystem->mRenderer) gSoundSystem->mRenderer->Stop();
  // Taken only after Stop: Update needs this lock too, so a Stop that waited for the render thread
  // while holding it could wait forever.
  cAutoCriticalSection lock(GetGlobalLock());
  // The pointer is cleared only after the destructor returns, so patches torn down inside it still
  // reach the system through Get.
  delete gSoundSystem;
  gSoundSystem = nullptr;
  TorvMix::cTorvSoundSystem::Shutdown();
}

cTorvSoundSystem* cTorvSoundSystem::Get() { return gSoundSystem; }

cTorvSoundSystem::cTorvSoundSystem() {
  cAutoCriticalSection lock(GetGlobalLock());
  std::srand(unsigned(std::time(nullptr)));
  BuildPropertyTable();
  mDefaults.reset(new cPropertySet);
  FillDefaultPropertySet(*mDefaults);
  // Last step: from here on the mixer can call Update on this object, so the defaults must already
  // exist.
  TorvMix::cTorvSoundSystem::SetControlPass(this);
}

cTorvSoundSystem::~cTorvSoundSystem() {
  cAutoCriticalSection lock(GetGlobalLock());
  // A different control pass installed in the meantime stays in place.
  if (TorvMix::cTorvSoundSystem::GetControlPass() == this)
    TorvMix::cTorvSoundSystem::SetControlPass(nullptr);
  // Patches go while the update list, the property table and the defaults still exist, in case
  // their destructors use them.
  UnloadAllProjects();
  mUpdateList.Clear();
  ClearPropertyTable();
  mDefaults.reset();
  mProjects.clear();
  ClearPatches();
}

int32_t cTorvSoundSystem::Update() {
  cAutoCriticalSection lock(GetGlobalLock());
  mUpdateList.UpdateAll();
  if (TorvMix::cBusMixer* master = TorvMix::GetMasterBus()) master->Prepare();
  return kOk;
}

void cTorvSoundSystem::SetUnloadHook(void (*hook)()) { gUnloadHook = hook; }

// --- patches --------------------------------------------------------------------

int32_t cTorvSoundSystem::FindOrCreatePatch(uint32_t id, cIPatchHolder** patch) {
  cAutoCriticalSection lock(GetGlobalLock());
  if (patch) *patch = nullptr;
  auto it = mPatches.find(id);
  // The entry may hold no object, so kOk does not promise a pointer: an unknown player type gives
  // kPlayerTypeNotHandled on the first request, then kOk with null on the second.
  if (it != mPatches.end()) {
    if (patch) *patch = it->second.get();
    return kOk;
  }
  cSharedPtr<cIPatchHolder> created;
  int32_t r = CreatePatch(id, &created);
  // Without a definition nothing is kept: the name is looked up again next
  // time. A definition that makes no object keeps an empty entry.
  if (r == kNotFound) return r;
  InsertPatch(id, created);
  // The entry made first wins (a patch may have been filed while this one
  // was being set up).
  it = mPatches.find(id);
  if (patch && it != mPatches.end()) *patch = it->second.get();
  return r;
}

int32_t cTorvSoundSystem::FindOrCreateSound(uint32_t id, cSound** sound) {
  cAutoCriticalSection lock(GetGlobalLock());
  if (sound) *sound = nullptr;
  cIPatchHolder* patch = nullptr;
  int32_t r = FindOrCreatePatch(id, &patch);
  if (r != kOk) return r;
  // An empty entry casts to null as well and so ends in kNotSupported.
  cSound* s = dynamic_cast<cSound*>(patch);
  if (sound) *sound = s;
  return s ? kOk : kNotSupported;
}

int32_t cTorvSoundSystem::FindOrCreateSound(const tVariant& id, cSound** sound) {
  return FindOrCreateSound(id.GetValue(), sound);
}

int32_t cTorvSoundSystem::FindPatchDefinition(uint32_t id, cPropertySet** set) {
  cAutoCriticalSection lock(GetGlobalLock());
  if (set) *set = nullptr;
  for (const tProjectEntry& entry : mProjects) {
    cPropertySet* def = nullptr;
    if (entry.mProject->FindDefinition(id, &def) == kOk) {
      if (set) *set = def;
      return kOk;
    }
  }
  return kNotFound;
}

int32_t cTorvSoundSystem::FindPatchDefinition(const cString& name, cPropertySet** set) {
  return FindPatchDefinition(NameId(name), set);
}

int32_t cTorvSoundSystem::CreatePatch(uint32_t id, cSharedPtr<cIPatchHolder>* patch) {
  cAutoCriticalSection lock(GetGlobalLock());
  if (patch) patch->reset();
  cPropertySet* def = nullptr;
  int32_t r = FindPatchDefinition(id, &def);
  if (r != kOk) return r;
  // If A has child B and B names A, the inner request for A stops here. It must be kNotFound: with
  // another error FindOrCreatePatch would file an empty entry for A, and that entry would win over
  // the real A once its set-up ends.
  if (mCreating.count(id)) {
    LogLine("Audio: patch '%s' contains itself; the inner reference is left out",
            cUnhasher::Lookup(id).c_str());
    return kNotFound;
  }
  uint32_t type = def->Has(Ids::PlayerType) ? def->Find(Ids::PlayerType).GetValue() : 0;
  cIPatchHolder* object = nullptr;
  // A definition without a player type gets the same code as an unknown type, and the factory is
  // not asked.
  r = def->Has(Ids::PlayerType) ? CreatePatchObject(type, &object) : kPlayerTypeNotHandled;
  if (r != kOk) return r;
  cSharedPtr<cIPatchHolder> holder(object);
  // The factory can return kOk without an object; the caller then gets kOk and an empty pointer.
  if (holder) {
    mCreating.insert(id);
    holder->SetPatch(def);
    mCreating.erase(id);
  }
  if (patch) *patch = holder;
  return kOk;
}

int32_t cTorvSoundSystem::InsertPatch(uint32_t id, cSharedPtr<cIPatchHolder> patch) {
  cAutoCriticalSection lock(GetGlobalLock());
  // Tests the key, not the pointer: an empty entry also blocks a later insert.
  if (mPatches.count(id)) return kAlreadyPresent;
  mPatches[id] = std::move(patch);
  return kOk;
}

// An absent id also gives kOk, so removal can be repeated. Only the map's share is released; other
// owners keep the object alive.
int32_t cTorvSoundSystem::RemovePatch(uint32_t id) {
  cAutoCriticalSection lock(GetGlobalLock());
  auto it = mPatches.find(id);
  if (it == mPatches.end()) return kOk;
  // Released outside the map: a destructor may look patches up.
  cSharedPtr<cIPatchHolder> patch = std::move(it->second);
  mPatches.erase(it);
  patch.reset();
  return kOk;
}

int32_t cTorvSoundSystem::ClearPatches() {
  cAutoCriticalSection lock(GetGlobalLock());
  // First every node stops and forgets the others, then they go.
  for (auto& entry : mPatches)
    if (auto* sound = dynamic_cast<cSound*>(entry.second.get())) sound->Detach();
  // With the map emptied first, a destructor that looks up or removes a patch never meets a
  // half-cleared map.
  std::map<uint32_t, cSharedPtr<cIPatchHolder>> patches;
  patches.swap(mPatches);
  patches.clear();
  return kOk;
}

// --- projects -------------------------------------------------------------------

int32_t cTorvSoundSystem::LoadProject(const cString& memberName, cIReader* reader) {
  cAutoCriticalSection lock(GetGlobalLock());
  cAutoPtr<cTorvProject> project(new cTorvProject);
  int32_t r = ParseProjectDocument(reader, project.get());
  project->SetFromMemberName(memberName);
  // Goes in behind the leading projects of priority 0. The new project's own priority is not read
  // here: with 0, 5 in the list, loading a 9 gives 0, 9, 5.
  auto it = mProjects.begin();
  while (it != mProjects.end() && it->mProject->GetLoadPriority() == 0) ++it;
  tProjectEntry entry;
  entry.mMemberName = memberName;
  entry.mProject = std::move(project);
  mProjects.insert(it, std::move(entry));
  return r;
}

int32_t cTorvSoundSystem::UnloadProject(cTorvProject* project) {
  cAutoCriticalSection lock(GetGlobalLock());
  // Runs before the search, so also when the call ends in kNotFound.
  if (gUnloadHook) gUnloadHook();
  auto it = mProjects.begin();
  while (it != mProjects.end() && it->mProject.get() != project) ++it;
  if (it == mProjects.end()) return kNotFound;
  // Everything stops, and every live patch goes: patches of other projects
  // may point at this project's. They are made again when next asked for.
  cSound* root = nullptr;
  // Looks in the map directly, so that a root is not created just to be killed.
  auto root_it = mPatches.find(Ids::RootControlMixerChannel);
  if (root_it != mPatches.end()) root = dynamic_cast<cSound*>(root_it->second.get());
  if (root) root->Kill();
  ClearPatches();
  // Patches were set up from definition pointers, so they go before the project that supplied
  // them. Out of the list, it is no longer searched while it is being cleared.
  cAutoPtr<cTorvProject> doomed = std::move(it->mProject);
  mProjects.erase(it);
  doomed->Clear();
  doomed.reset();
  return kOk;
}

int32_t cTorvSoundSystem::UnloadAllProjects() {
  cAutoCriticalSection lock(GetGlobalLock());
  while (!mProjects.empty()) UnloadProject(mProjects.front().mProject.get());
  // Needed when no project was loaded: patches filed through InsertPatch would otherwise stay.
  ClearPatches();
  return kNotFound;
}

int32_t cTorvSoundSystem::SetAudioRenderer(cIAudioRenderer* renderer) {
  cAutoCriticalSection lock(GetGlobalLock());
  // Not owned: the renderer must live until Shutdown has stopped it or another one is set.
  mRenderer = renderer;
  return kOk;
}

tVariant OrDefault(uint32_t id, const tVariant& value) {
  if (!value.IsEmpty() || !gSoundSystem) return value;
  const cPropertySet& d = gSoundSystem->GetDefaultPropertySet();
  return d.Has(id) ? d.Find(id) : value;
}

float EffectiveOrDefault(const cPropertySet& set, uint32_t id, float fallback) {
  if (set.Has(id)) return set.Find(id).GetFloat();
  // The empty variant makes OrDefault go straight to the global default.
  const tVariant v = OrDefault(id, tVariant());
  return v.IsEmpty() ? fallback : v.GetFloat();
}

}  // namespace Torv
