// Fuzzes the node classes themselves (mixers, channels, buses, random nodes,
// repeaters, loop boxes) over a project document: the roots start, every
// definition is made and played, a second of audio is rendered with the
// control rate running, then everything stops and the project goes.
#include <cstdint>
#include <vector>

#include "audio/graph/fuzz_util.h"
#include "audio/mix/global_lock.h"
#include "audio/graph/node_functions.h"
#include "audio/graph/patch_factory.h"
#include "audio/graph/sound_node.h"
#include "audio/graph/sound_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    vesktest::SilenceMessages();
    Torv::SetMillisecondClock(&vesktest::MixClock);
    return true;
  }();
  (void)once;
  using namespace Torv;
  cAutoCriticalSection lock(GetGlobalLock());
  cTorvSoundSystem::Init();
  RandomSeed(1);
  cTorvSoundSystem* system = cTorvSoundSystem::Get();
  const std::vector<uint32_t> ids = vesktest::LoadFuzzProject(data, size);
  cSound* root = nullptr;
  if (system->FindOrCreateSound(Ids::RootControlMixerChannel, &root) == kOk && root)
    root->PushParameters();
  cSound* master = nullptr;
  if (system->FindOrCreateSound(Ids::MasterBusBus, &master) == kOk && master) master->Play(-1);
  for (uint32_t id : ids) {
    cSound* sound = nullptr;
    if (system->FindOrCreateSound(id, &sound) != kOk || !sound) continue;
    sound->SetPendingPlayPosition(int32_t(id & 0xFFFF));
    sound->Play(-1);
    sound->Play(int64_t(TorvMix::GetMixTime() + 100));
  }
  vesktest::Render(25);
  for (uint32_t id : ids) {
    cSound* sound = nullptr;
    if (system->FindOrCreateSound(id, &sound) != kOk || !sound) continue;
    sound->SetParameter(NameId("SendLevel1"), 0.5f, true);
    sound->SetParameter(NameId("Mute"), 0.0f, true);
    sound->ClearParameter(NameId("Mute"), true);
    sound->Stop(int64_t(TorvMix::GetMixTime() + 441));
  }
  vesktest::Render(25);
  for (uint32_t id : ids) {
    cSound* sound = nullptr;
    if (system->FindOrCreateSound(id, &sound) == kOk && sound) sound->Kill();
  }
  system->UnloadAllProjects();
  cTorvSoundSystem::Shutdown();
  cUnhasher::Clear();
  return 0;
}
