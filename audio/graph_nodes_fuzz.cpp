// Fuzzes the node classes themselves (mixers, channels, buses, random nodes,
// repeaters, loop boxes) over a project document: the roots start, every
// definition is made and played, a second of audio is rendered with the
// control rate running, then everything stops and the project goes.
#include <cstdint>
#include <vector>

#include "audio/float_mixer.h"
#include "audio/global_lock.h"
#include "audio/message.h"
#include "audio/node_functions.h"
#include "audio/patch_factory.h"
#include "audio/sound_node.h"
#include "audio/sound_system.h"

namespace {

class cQuietSink : public Torv::cMessageSink {
 public:
  void OnMessage(const char*, const char*) override {}
};

// Derives milliseconds from the mix position instead of the wall clock, so timing follows the
// rendered audio: 882 samples give 20 ms.
uint32_t MixClock() { return uint32_t(TorvMix::GetMixTime() * 1000 / 44100); }

void Render(uint32_t blocks) {
  TorvMix::cBusMixer* master = TorvMix::GetMasterBus();
  // One block is 882 stereo frames, or 20 ms, so Render(25) covers half a second and the two calls
  // make up the full second.
  std::vector<float> out(882 * 2);
  for (uint32_t b = 0; b < blocks && master; ++b) {
    int32_t kind = 0;
    master->GetSignalKind(&kind);
    uint32_t produced = 0;
    master->Read(out.data(), uint32_t(out.size() * 4), &produced, 1.0f, 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static cQuietSink sink;
  // The fuzzer calls this function many times in one process; the static initializer installs the
  // hooks on the first call only.
  static bool once = [] {
    Torv::SetMessageSink(&sink);
    Torv::SetMillisecondClock(&MixClock);
    return true;
  }();
  (void)once;
  using namespace Torv;
  cAutoCriticalSection lock(GetGlobalLock());
  cTorvSoundSystem::Init();
  // A fixed seed keeps random nodes repeatable, so an input that fails can be replayed.
  RandomSeed(1);
  cTorvSoundSystem* system = cTorvSoundSystem::Get();
  {
    cMemoryReader bytes(data, uint32_t(size), false);
    system->LoadProject("Fuzz.xml", &bytes);
  }
  cSound* root = nullptr;
  if (system->FindOrCreateSound(Ids::RootControlMixerChannel, &root) == kOk && root)
    root->PushParameters();
  cSound* master = nullptr;
  if (system->FindOrCreateSound(Ids::MasterBusBus, &master) == kOk && master) master->Play(-1);
  // Ids are gathered first and each pass looks its sounds up again, so no sound pointer is kept
  // across rendering.
  std::vector<uint32_t> ids;
  for (const tProjectEntry& e : system->Projects())
    for (const auto& def : e.mProject->mDefinitions) ids.push_back(def.first);
  for (uint32_t id : ids) {
    cSound* sound = nullptr;
    if (system->FindOrCreateSound(id, &sound) != kOk || !sound) continue;
    // The low 16 bits of the id give each definition a start position from 0 to 65535.
    sound->SetPendingPlayPosition(int32_t(id & 0xFFFF));
    sound->Play(-1);
    // A second start, 100 samples ahead, exercises playing a sound that was already started.
    sound->Play(int64_t(TorvMix::GetMixTime() + 100));
  }
  Render(25);
  for (uint32_t id : ids) {
    cSound* sound = nullptr;
    if (system->FindOrCreateSound(id, &sound) != kOk || !sound) continue;
    sound->SetParameter(NameId("SendLevel1"), 0.5f, true);
    sound->SetParameter(NameId("Mute"), 0.0f, true);
    sound->ClearParameter(NameId("Mute"), true);
    // 441 samples is 10 ms, so the stop falls early in the next half second of rendering.
    sound->Stop(int64_t(TorvMix::GetMixTime() + 441));
  }
  Render(25);
  for (uint32_t id : ids) {
    cSound* sound = nullptr;
    if (system->FindOrCreateSound(id, &sound) == kOk && sound) sound->Kill();
  }
  // Everything is torn down so that the next input begins from a fresh system.
  system->UnloadAllProjects();
  cTorvSoundSystem::Shutdown();
  cUnhasher::Clear();
  return 0;
}
