/*
 * Builds the sound graph from a folder of archives, feeds its master bus to an output device and
 * plays patches by name, all on process-wide state. Init builds under the global lock but starts
 * the renderer after releasing it, and the teardown stops the renderer before taking it. Events
 * are ignored until gInitialised is set as the last step of Init. They then work under the global
 * lock, apart from "Pause" and "Unpause", which go straight to the player. Shutdown returns
 * everything to null, so Init can run again.
 */
#include "audio/api/vesk_api.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>

#include "audio/data/archive.h"
#include "audio/mix/float_mixer.h"
#include "audio/mix/global_lock.h"
#include "audio/data/message.h"
#include "audio/graph/sound_node.h"
#include "audio/graph/sound_system.h"

namespace Torv {

namespace {

// Atomic because Event reads it before taking any lock. It stays false when no device opens, even
// though the sound system and archives exist by then.
std::atomic<bool> gInitialised{false};
cTorvDirectSoundSystem* gOutput = nullptr;
// Read without the lock by "Pause" and "Unpause".
std::atomic<cTorvDirectSoundPlayer*> gPlayer{nullptr};
TorvMix::cWaveSourceReader* gMasterReader = nullptr;

void LoadProjects() {
  cTorvSoundSystem* system = cTorvSoundSystem::Get();
  const cString folder = cPersist::GetDataFolder();
  for (const cString& name : ListArchiveNames(folder)) {
    cVskFile archive((folder + name).c_str());
    const cString member = ProjectMemberName(name);
    cIReader* reader = nullptr;
    // An archive without a project member is passed over; its other members can still be opened
    // through cPersist.
    if (archive.OpenReader(NameId(member), &reader) != kOk || !reader) continue;
    cAutoPtr<cIReader> owned(reader);
    // The result is ignored, so a project that is refused does not keep the later ones from
    // loading.
    system->LoadProject(member, reader);
  }
}

void StartRootPatches() {
  cTorvSoundSystem* system = cTorvSoundSystem::Get();
  cSound* root = nullptr;
  // Either root patch may be missing; the output then still runs, but silently.
  if (system->FindOrCreateSound(Ids::RootControlMixerChannel, &root) == kOk && root)
    root->PushParameters();
  cSound* master = nullptr;
  if (system->FindOrCreateSound(Ids::MasterBusBus, &master) == kOk && master) master->Play(-1);
}

// Destroys whatever the start-up made, in reverse order.
void TearDown() {
  cTorvSoundSystem* system = cTorvSoundSystem::Get();
  // Stopped before the global lock is taken, as the mirror of Start in Init: the render thread
  // takes the timer lock first, and the opposite order could deadlock.
  if (system && system->GetAudioRenderer()) system->GetAudioRenderer()->Stop();
  cAutoCriticalSection lock(GetGlobalLock());
  // Empties the pointer first, so that a later "Pause" or "Unpause" finds no player.
  if (cTorvDirectSoundPlayer* player = gPlayer.exchange(nullptr)) {
    player->Stop();
    delete player;
  }
  // Deleted after the player that was attached to it.
  delete gMasterReader;
  gMasterReader = nullptr;
  // The renderer is gOutput, so the sound system lets go of it before the output system is shut
  // down.
  if (system) system->SetAudioRenderer(nullptr);
  cTorvDirectSoundSystem::Shutdown();
  gOutput = nullptr;
  cTorvSoundSystem::Shutdown();
  gInitialised = false;
}

void Event(const char* name, const std::function<bool(double*)>& next) {
  if (!gInitialised || !name) return;
  if (std::strcmp(name, "Pause") == 0) {
    if (cTorvDirectSoundPlayer* player = gPlayer.load()) player->Stop();
    return;
  }
  if (std::strcmp(name, "Unpause") == 0) {
    if (cTorvDirectSoundPlayer* player = gPlayer.load()) player->Play();
    return;
  }
  cAutoCriticalSection lock(GetGlobalLock());
  cTorvSoundSystem* system = cTorvSoundSystem::Get();
  if (!system) return;
  cSound* sound = nullptr;
  // An unknown name, or a patch that is no sound, is ignored without a message.
  if (system->FindOrCreateSound(NameId(name), &sound) != kOk || !sound) return;
  const tParameterList* parameters = nullptr;
  cPropertySet* arguments = nullptr;
  sound->GetParameters(&parameters);
  sound->GetArguments(&arguments);
  if (arguments && parameters) {
    // One value per parameter, never more than a patch may declare.
    uint32_t index = 0;
    // The caller of EventV must pass a double for each declared parameter, since a list cannot
    // tell its own length. With three parameters and five values, three are read.
    for (size_t n = std::min(parameters->size(), kMaxEventParameters); n > 0; --n, ++index) {
      double value = 0.0;
      if (!next(&value)) break;
      (*arguments)[index] = tVariant(float(value));
    }
  }
  // Played under the same lock that covered the arguments, so another event cannot change them in
  // between.
  sound->Play(-1);
}

}  // namespace

void cVeskApi::Init(const char* dataFolder, void* window) {
  if (gInitialised) return;
  cIAudioRenderer* renderer = nullptr;
  {
    cAutoCriticalSection lock(GetGlobalLock());
    cTorvSoundSystem::Init();
    cTorvSoundSystem* system = cTorvSoundSystem::Get();
    cPersist::Init(dataFolder);
    cTorvDirectSoundSystem::Init(window);
    gOutput = cTorvDirectSoundSystem::Get();
    // Leaves the sound system and the open archives in place; Shutdown removes them.
    if (!gOutput || !gOutput->HasDevice()) return;
    system->SetAudioRenderer(gOutput);
    if (!gPlayer.load()) gPlayer = new cTorvDirectSoundPlayer(gOutput);
    system->UnloadAllProjects();
    // No folder at all opens no archives, so it has no projects either.
    if (dataFolder) LoadProjects();
    StartRootPatches();
    TorvMix::cBusMixer* master = TorvMix::GetMasterBus();
    if (!gMasterReader)
      gMasterReader = new TorvMix::cWaveSourceReader(master, master, GetOutputFormat());
    cTorvDirectSoundPlayer* player = gPlayer.load();
    player->Attach(gMasterReader, gMasterReader);
    player->Play();
    renderer = system->GetAudioRenderer();
  }
  // The render thread takes the timer lock before the global lock: the timer
  // is started without holding the global lock.
  if (renderer) renderer->Start();
  gOutput->Update();
  // Set last, so events from other threads are dropped until the output runs.
  gInitialised = true;
}

void cVeskApi::EventV(const char* name, va_list args) {
  va_list copy;
  // Reading advances only the copy; the caller still ends its own list.
  va_copy(copy, args);
  Event(name, [&copy](double* value) {
    *value = va_arg(copy, double);
    return true;
  });
  va_end(copy);
}

void cVeskApi::EventValues(const char* name, const double* values, size_t count) {
  size_t next = 0;
  Event(name, [&](double* value) {
    // A null array counts as no values, and the event still plays.
    if (!values || next >= count) return false;
    *value = values[next++];
    return true;
  });
}

void cVeskApi::Shutdown() {
  // Also after a failed start: what it made goes, so a later start retries.
  TearDown();
  // TearDown has released the lock by now. The archives close only after the sounds that read from
  // them are gone.
  cAutoCriticalSection lock(GetGlobalLock());
  cPersist::Shutdown();
  cUnhasher::Clear();
}

bool cVeskApi::IsInitialised() { return gInitialised; }
cTorvDirectSoundSystem* cVeskApi::GetOutputSystem() { return gOutput; }
cTorvDirectSoundPlayer* cVeskApi::GetPlayer() { return gPlayer.load(); }
TorvMix::cWaveSourceReader* cVeskApi::GetMasterReader() { return gMasterReader; }

}  // namespace Torv
