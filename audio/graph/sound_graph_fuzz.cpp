// Fuzzes the sound graph built from a project document: every definition is
// made a patch (every node player type as a plain node), then played, fed
// parameters, automated, stopped and killed, and the project is unloaded.
#include <cstdint>
#include <vector>

#include "audio/graph/fuzz_util.h"
#include "audio/mix/global_lock.h"
#include "audio/graph/patch_factory.h"
#include "audio/graph/sound_node.h"
#include "audio/graph/sound_system.h"

namespace {

const char* const kNodeTypes[] = {
    "Mixer", "MixerChannel", "Bus", "TrackPlayer", "Arrangement", "ArrangementClip",
    "Repeater", "LoopBox", "Randomizer", "RandomSelector", "MutualExclusion", "Envelope",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    vesktest::SilenceMessages();
    return true;
  }();
  (void)once;
  using namespace Torv;
  cAutoCriticalSection lock(GetGlobalLock());
  cTorvSoundSystem::Init();
  for (const char* type : kNodeTypes) RegisterPatchType(type, &CreatePatchOf<cSound>);
  cTorvSoundSystem* system = cTorvSoundSystem::Get();
  const std::vector<uint32_t> ids = vesktest::LoadFuzzProject(data, size);
  for (uint32_t id : ids) {
    cSound* sound = nullptr;
    if (system->FindOrCreateSound(id, &sound) != kOk || !sound) continue;
    sound->Play(-1);
    sound->SetParameter(NameId("Volume"), 0.5f, true);
    sound->PushParameters();
    sound->InheritParameters();
    sound->UpdateAutomation(100);
    int32_t position = 0;
    sound->GetCurrentPosition(&position);
    sound->Stop(0);
    sound->Kill();
  }
  system->Update();
  system->UnloadAllProjects();
  cTorvSoundSystem::Shutdown();
  ResetPatchTypes();
  cUnhasher::Clear();
  return 0;
}
