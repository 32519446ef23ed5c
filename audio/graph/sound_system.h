// The sound system: the loaded projects in search order, the live patches by
// patch id, the default property set and the update list the graph's nodes
// register with. One per process (Init and Shutdown). Every operation takes
// the global lock itself.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>

#include "audio/mix/output_system.h"
#include "audio/graph/patch_holder.h"
#include "audio/data/project.h"
#include "audio/data/property_set.h"
#include "audio/data/sound_reader.h"
#include "audio/data/torv_base.h"
#include "audio/mix/update_list.h"

namespace Torv {

class cSound;

struct tProjectEntry {
  cString mMemberName;
  cAutoPtr<cTorvProject> mProject;
};

class cTorvSoundSystem : public cIUpdate {
 public:
  // Creates the singleton (and the mixer system) if it does not exist.
  static int32_t Init();
  // Stops the renderer, destroys the singleton, then the mixer system.
  static void Shutdown();
  static cTorvSoundSystem* Get();

  virtual ~cTorvSoundSystem();
  cTorvSoundSystem(const cTorvSoundSystem&) = delete;
  cTorvSoundSystem& operator=(const cTorvSoundSystem&) = delete;

  // The control pass, once per rendered block: the update list, then the
  // master bus prepares.
  int32_t Update() override;

  // The live patch of the id (possibly none), created on first use.
  int32_t FindOrCreatePatch(uint32_t id, cIPatchHolder** patch);
  // The same as a sound node: none when the patch is not one.
  int32_t FindOrCreateSound(uint32_t id, cSound** sound);
  int32_t FindOrCreateSound(const tVariant& id, cSound** sound);
  // The first project's definition of the id, in search order; 2 if none.
  int32_t FindPatchDefinition(uint32_t id, cPropertySet** set);
  int32_t FindPatchDefinition(const cString& name, cPropertySet** set);
  // Makes and initialises the patch of a definition; the patch map is not
  // touched. 2 no definition, 3 resource type, 11 unknown type.
  int32_t CreatePatch(uint32_t id, cSharedPtr<cIPatchHolder>* patch);
  // 0, or 9 when the id is present (nothing changes).
  int32_t InsertPatch(uint32_t id, cSharedPtr<cIPatchHolder> patch);
  int32_t RemovePatch(uint32_t id);
  // Detaches every live node, then releases every patch.
  int32_t ClearPatches();

  // Parses a project member and files the project in search order.
  int32_t LoadProject(const cString& memberName, cIReader* reader);
  // 0, or 2 when the project is not in the list.
  int32_t UnloadProject(cTorvProject* project);
  int32_t UnloadAllProjects();

  int32_t SetAudioRenderer(cIAudioRenderer* renderer);
  cIAudioRenderer* GetAudioRenderer() const { return mRenderer; }

  cUpdateList& GetUpdateList() { return mUpdateList; }
  const cPropertySet& GetDefaultPropertySet() const { return *mDefaults; }
  const std::list<tProjectEntry>& Projects() const { return mProjects; }
  bool HasPatchEntry(uint32_t id) const { return mPatches.count(id) != 0; }
  size_t PatchCount() const { return mPatches.size(); }

  // Called first when a project is unloaded (the sync system clears its
  // arrangement and unison lists).
  static void SetUnloadHook(void (*hook)());

 private:
  cTorvSoundSystem();

  std::map<uint32_t, cSharedPtr<cIPatchHolder>> mPatches;
  cIAudioRenderer* mRenderer = nullptr;
  std::list<tProjectEntry> mProjects;
  cAutoPtr<cPropertySet> mDefaults;
  cUpdateList mUpdateList;
  // Ids whose patches are being made: a definition that names itself through
  // its children finds nothing instead of recursing.
  std::set<uint32_t> mCreating;
};

// `value`, or when it is empty the global default of the id (empty when there
// is none or no sound system).
tVariant OrDefault(uint32_t id, const tVariant& value);
// The id from `set`, else the global default, else `fallback`.
float EffectiveOrDefault(const cPropertySet& set, uint32_t id, float fallback);

}  // namespace Torv
