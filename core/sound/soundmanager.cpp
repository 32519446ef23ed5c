/*
 * Keeps the playing streams alive and fed, and applies the volumes and the pause state to them.
 * The update thread wakes regularly and, once the pass clock has run long enough, updates the
 * active streams; those that ended move to the finished list, where they wait for
 * DropFinishedStreams to release them. The lists, the volumes and the pass clock are shared
 * between threads under one recursive mutex, which lets public methods call each other while
 * holding it. Shutdown stops and joins the thread before it releases the streams, and releases the
 * device last.
 */
#include "core/sound/soundmanager.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>

#include "core/base/debuglog.h"
#include "platform/audio.h"

namespace {

// Set by the first manager constructed and cleared only by that manager's destructor; later
// managers leave it alone.
TSoundManager* g_current = nullptr;
// The manager InitPlatformSoundManager made (destroyed with the platform).
TSoundManager* g_platformOwned = nullptr;

constexpr int kPassIntervalMs = 500;
// The thread looks at the clock this often, so a pass starts up to about 50 ms after the 500 ms
// interval has run out.
constexpr int kThreadSleepMs = 50;
const char* const kSourceName = ".\\soundmanager";

}  // namespace

struct TSoundManager::Data {
  std::unique_ptr<platform::AudioDevice> device;
  std::list<std::shared_ptr<TSoundStream>> active;
  float defaultVolume = 1.0f;
  std::map<int, float> groupVolumes;
  std::list<std::shared_ptr<TSoundStream>> finished;
  // Recursive because locked methods nest: SetPaused calls ApplyVolumes, which reaches
  // GetGroupVolume, and each of them locks.
  std::recursive_mutex mutex;
  // Atomic because the thread's loop and its wait read it without holding the mutex.
  std::atomic<bool> stop{false};
  std::mutex wakeMutex;
  std::condition_variable wake;
};

TSoundManager* CurrentSoundManager() { return g_current; }

void ReportSoundError(uint32_t result, const char* file, int line) {
  // An out-of-video-memory result never comes from the audio layer, so the display's step
  // for it has nothing to do here.
  LogPrintf("DX Error: %s (0x%x), File %s, Line %d", "", result, file, line);
}

void LockSoundManager() {
  if (TSoundManager* m = CurrentSoundManager()) m->Lock();
}

void UnlockSoundManager() {
  if (TSoundManager* m = CurrentSoundManager()) m->Unlock();
}

TSoundManager::TSoundManager() : data_(new Data()) {
  if (!g_current) g_current = this;
}

// The lock must be free during the join, since the update thread may be waiting for it to finish
// its last round.
TSoundManager::~TSoundManager() {
  Lock();
  data_->stop = true;
  Unlock();
  data_->wake.notify_all();
  if (thread_.joinable()) thread_.join();
  Lock();
  {
    std::list<std::shared_ptr<TSoundStream>> finished;
    // Swapping first leaves the member list empty and valid while the streams are destroyed,
    // should a stream's destructor call back into the manager.
    finished.swap(data_->finished);
    finished.clear();
  }
  {
    std::list<std::shared_ptr<TSoundStream>> active;
    active.swap(data_->active);
    active.clear();
  }
  // Catches streams that were put on the finished list while the active ones were being released.
  data_->finished.clear();
  data_->device.reset();
  data_->groupVolumes.clear();
  Unlock();
  if (g_current == this) g_current = nullptr;
}

bool TSoundManager::Init() {
  if (initialised_) return true;
  // The thread starts before the device is opened and keeps running if that fails, so streams
  // without a device are still updated and retired. A later Init can try again, as StartThread
  // does nothing the second time.
  StartThread();
  Lock();  // the update thread reads the pass clock under the lock
  passClock_.Reset(0);
  passClock_.Resume();
  Unlock();
  std::unique_ptr<platform::AudioDevice> device;
  uint32_t hr = platform::AudioDevice::Create(&device);
  if (hr != platform::kAudioOk || !device) {
    // A zero result that still brought no device is reported as a missing driver.
    ReportSoundError(hr ? hr : platform::kAudioErrNoDriver, kSourceName, __LINE__);
    return false;
  }
  platform::AudioFormat primary;  // 44100 Hz, 16-bit stereo
  device->SetPrimaryFormat(primary);
  Lock();
  data_->device = std::move(device);
  Unlock();
  initialised_ = true;
  return true;
}

// Even with a null device the clock is started, and the thread too if asked for, before false is
// returned.
bool TSoundManager::InitWithDevice(std::unique_ptr<platform::AudioDevice> device,
                                   bool startThread) {
  if (initialised_) return true;
  if (startThread) StartThread();
  Lock();  // the update thread reads the pass clock under the lock
  passClock_.Reset(0);
  passClock_.Resume();
  Unlock();
  if (!device) return false;
  Lock();
  data_->device = std::move(device);
  Unlock();
  initialised_ = true;
  return true;
}

platform::AudioDevice* TSoundManager::GetDevice() const { return data_->device.get(); }

void TSoundManager::Lock() { data_->mutex.lock(); }
void TSoundManager::Unlock() { data_->mutex.unlock(); }

void TSoundManager::StartThread() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { ThreadMain(); });
}

void TSoundManager::ThreadMain() {
  while (!data_->stop) {
    Lock();
    // The destructor may have set stop while this thread waited for the lock, so it is tested
    // again before touching streams.
    if (!data_->stop) Tick(true);
    Unlock();
    std::unique_lock<std::mutex> lock(data_->wakeMutex);
    // The manager's lock is already released here, so other threads can work during the sleep. The
    // predicate ends the wait at once when stop is set, and the timeout bounds it otherwise.
    data_->wake.wait_for(lock, std::chrono::milliseconds(kThreadSleepMs),
                         [this] { return data_->stop.load(); });
  }
}

// Takes ownership of the raw pointer. It must not belong to another shared_ptr already, or the
// stream would be deleted twice.
void TSoundManager::AddStream(TSoundStream* stream) {
  if (!stream) return;
  Lock();
  data_->active.push_back(std::shared_ptr<TSoundStream>(stream));
  Unlock();
}

void TSoundManager::RemoveStream(const std::shared_ptr<TSoundStream>& stream) {
  Lock();
  for (auto it = data_->active.begin(); it != data_->active.end(); ++it) {
    if (*it == stream) {
      data_->active.erase(it);
      break;
    }
  }
  // The stream may have been retired before its owner removes it, so both lists are searched.
  for (auto it = data_->finished.begin(); it != data_->finished.end(); ++it) {
    if (*it == stream) {
      data_->finished.erase(it);
      break;
    }
  }
  Unlock();
}

void TSoundManager::RetireStream(const std::shared_ptr<TSoundStream>& stream) {
  for (auto it = data_->active.begin(); it != data_->active.end(); ++it) {
    if (*it == stream) {
      // Added to the finished list before it leaves the active one, so the manager holds a
      // reference throughout and the stream is not destroyed here.
      data_->finished.push_back(stream);
      data_->active.erase(it);
      return;
    }
  }
}

void TSoundManager::UpdateStreams(bool retire) {
  Lock();
  if (passClock_.GetTime() > kPassIntervalMs) RunPass(retire);
  Unlock();
}

void TSoundManager::RunPass(bool retire) {
  Lock();
  passClock_.Reset(0);
  bool again = true;
  while (again) {
    again = false;
    for (auto it = data_->active.begin(); it != data_->active.end(); ++it) {
      // A copy, not a reference: removing the stream erases the list node that a reference would
      // point into.
      std::shared_ptr<TSoundStream> stream = *it;
      if (stream->Update(false)) continue;
      if (retire) {
        RetireStream(stream);
      } else {
        RemoveStream(stream);
      }
      passClock_.Reset(0);
      // The erase invalidates the iterator, so the scan begins again from the front; each restart
      // follows a removal, so the list shrinks. Earlier streams are updated again: with A, B, C
      // and B ended, A is updated twice in this pass.
      again = true;
      break;
    }
  }
  Unlock();
}

void TSoundManager::DropFinishedStreams() {
  Lock();
  std::list<std::shared_ptr<TSoundStream>> finished;
  finished.swap(data_->finished);
  finished.clear();
  Unlock();
}

float TSoundManager::GetGroupVolume(int group) {
  Lock();
  float v = data_->defaultVolume;
  auto it = data_->groupVolumes.find(group);
  // Groups without an entry play at the master volume; with master 0.5 and group 0.5 the result is
  // 0.25.
  if (it != data_->groupVolumes.end()) v *= it->second;
  Unlock();
  return v;
}

void TSoundManager::SetVolume(float volume) {
  Lock();
  data_->defaultVolume = volume;
  Unlock();
  ApplyVolumes();
}

void TSoundManager::SetGroupVolume(int group, float volume) {
  Lock();
  data_->groupVolumes[group] = volume;
  Unlock();
  ApplyVolumes();
}

void TSoundManager::ApplyVolumes() {
  Lock();
  for (auto& stream : data_->active) ApplyVolume(stream);
  Unlock();
}

void TSoundManager::ApplyVolume(const std::shared_ptr<TSoundStream>& stream) {
  if (!stream) return;
  float v = GetGroupVolume(stream->GetGroup());
  // Sets a value 0.05 away first, so the next call is a real change even if the stream already had
  // v. The direction keeps the detour within 0 to 1: 1.0 goes through 0.95, 0.0 through 0.05.
  stream->SetVolume(v < 0.5f ? v + 0.05f : v - 0.05f);
  stream->SetVolume(v);
}

void TSoundManager::SetPaused(bool paused) {
  Lock();
  active_ = !paused;
  for (auto& stream : data_->active) stream->SetPaused(paused);
  // Volumes are applied again on resume, still under the lock so that no pass runs in between.
  if (!paused) ApplyVolumes();
  Unlock();
}

size_t TSoundManager::ActiveCount() {
  Lock();
  size_t n = data_->active.size();
  Unlock();
  return n;
}

size_t TSoundManager::FinishedCount() {
  Lock();
  size_t n = data_->finished.size();
  Unlock();
  return n;
}

// --- the platform's sound manager ----------------------------------------------------------

bool InitPlatformSoundManager() {
  // Only a manager made here is owned by the platform; one that already exists is initialised but
  // left to its owner.
  if (!CurrentSoundManager()) g_platformOwned = new TSoundManager();
  return CurrentSoundManager()->Init();
}

void DestroyPlatformSoundManager() {
  delete g_platformOwned;
  g_platformOwned = nullptr;
}
