// Fuzzes the music nodes (sync system, clip players, arrangements, track
// players, envelopes, automation) over a project document: every definition
// is started as an event in turn with audio rendered between the events, so
// clips meet each other's sync points, fades and stops; then the volume
// events run, everything stops and the project goes.
#include <cstdint>
#include <vector>

#include "audio/float_mixer.h"
#include "audio/global_lock.h"
#include "audio/message.h"
#include "audio/node_functions.h"
#include "audio/sound_node.h"
#include "audio/sound_system.h"
#include "audio/sync_system.h"

namespace {

class cQuietSink : public Torv::cMessageSink {
 public:
  void OnMessage(const char*, const char*) override {}
};

uint32_t MixClock() { return uint32_t(TorvMix::GetMixTime() * 1000 / 44100); }

void Render(uint32_t blocks) {
  TorvMix::cBusMixer* master = TorvMix::GetMasterBus();
  std::vector<float> out(882 * 2);
  for (uint32_t b = 0; b < blocks && master; ++b) {
    int32_t kind = 0;
    master->GetSignalKind(&kind);
    uint32_t produced = 0;
    master->Read(out.data(), uint32_t(out.size() * 4), &produced, 1.0f, 0);
  }
}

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
  static cQuietSink sink;
  static bool once = [] {
    Torv::SetMessageSink(&sink);
    Torv::SetMillisecondClock(&MixClock);
    return true;
  }();
  (void)once;
  using namespace Torv;
  cAutoCriticalSection lock(GetGlobalLock());
  cTorvSoundSystem::Init();
  cSyncSystem::ClearSyncLists();
  RandomSeed(1);
  cTorvSoundSystem* system = cTorvSoundSystem::Get();
  {
    cMemoryReader bytes(data, uint32_t(size), false);
    system->LoadProject("Fuzz.xml", &bytes);
  }
  cSound* master = nullptr;
  if (system->FindOrCreateSound(Ids::MasterBusBus, &master) == kOk && master) master->Play(-1);
  std::vector<uint32_t> ids;
  for (const tProjectEntry& e : system->Projects())
    for (const auto& def : e.mProject->mDefinitions) ids.push_back(def.first);
  float value = 0.25f;
  for (uint32_t id : ids) {
    cSound* sound = nullptr;
    if (system->FindOrCreateSound(id, &sound) != kOk || !sound) continue;
    Event(sound, value);
    value = value > 1.0f ? 0.0f : value + 0.375f;
    Render(3);
    int64_t next = 0;
    GetNextSyncTime(sound->GetPropertySet(), &next);
  }
  Render(60);
  for (uint32_t id : ids) {
    cSound* sound = nullptr;
    if (system->FindOrCreateSound(id, &sound) != kOk || !sound) continue;
    sound->Fade(0.0f, true, true, -1);
    sound->Stop(int64_t(TorvMix::GetMixTime() + 441));
  }
  cSyncSystem::StopAll(int64_t(TorvMix::GetMixTime()));
  Render(10);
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
