// Fuzzes the music nodes (sync system, clip players, arrangements, track
// players, envelopes, automation) over a project document: every definition
// is started as an event in turn with audio rendered between the events, so
// clips meet each other's sync points, fades and stops; then the volume
// events run, everything stops and the project goes.
#include <cstdint>
#include <vector>

#include "audio/graph/fuzz_util.h"
#include "audio/mix/global_lock.h"
#include "audio/graph/node_functions.h"
#include "audio/graph/sound_node.h"
#include "audio/graph/sound_system.h"
#include "audio/graph/sync_system.h"

namespace {

// What an event does: one value per parameter, then play now.
void Event(Torv::cSound* sound, float value) {
  const Torv::tParameterList* parameters = nullptr;
  Torv::cPropertySet* args = nullptr;
  sound->GetParameters(&parameters);
  sound->GetArguments(&args);
  if (args && parameters)
    for (size_t i = 0; i < parameters->size(); ++i) (*args)[uint32_t(i)] = Torv::tVariant(value);
  sound->Play(-1);
}

}  // namespace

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
  cSyncSystem::ClearSyncLists();
  RandomSeed(1);
  cTorvSoundSystem* system = cTorvSoundSystem::Get();
  const std::vector<uint32_t> ids = vesktest::LoadFuzzProject(data, size);
  cSound* master = nullptr;
  if (system->FindOrCreateSound(Ids::MasterBusBus, &master) == kOk && master) master->Play(-1);
  float value = 0.25f;
  for (uint32_t id : ids) {
    cSound* sound = nullptr;
    if (system->FindOrCreateSound(id, &sound) != kOk || !sound) continue;
    Event(sound, value);
    value = value > 1.0f ? 0.0f : value + 0.375f;
    vesktest::Render(3);
    int64_t next = 0;
    GetNextSyncTime(sound->GetPropertySet(), &next);
  }
  vesktest::Render(60);
  for (uint32_t id : ids) {
    cSound* sound = nullptr;
    if (system->FindOrCreateSound(id, &sound) != kOk || !sound) continue;
    sound->Fade(0.0f, true, true, -1);
    sound->Stop(int64_t(TorvMix::GetMixTime() + 441));
  }
  cSyncSystem::StopAll(int64_t(TorvMix::GetMixTime()));
  vesktest::Render(10);
  for (uint32_t id : ids) {
    cSound* sound = nullptr;
    if (system->FindOrCreateSound(id, &sound) == kOk && sound) sound->Kill();
  }
  system->UnloadAllProjects();
  cSyncSystem::ClearSyncLists();
  cTorvSoundSystem::Shutdown();
  cUnhasher::Clear();
  return 0;
}
