#pragma once
// The sound manager: the engine's own sound output. One audio device (44100 Hz, 16-bit
// stereo), the streams that play, master and group volumes, and an update thread that keeps
// the streams' buffers filled (a pass at most every 500 ms, checked every 50 ms) and retires
// the streams that ended; retired streams are destroyed on the main thread's idle.
//
// Everything that touches streams runs under one recursive lock (Lock / LockSoundManager).
// Volumes are linear factors (1 = full). Groups: 0 engine buttons, N for names with
// "?group=N", 1000 sound effects and 1001 music (set by the game).
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "core/base/clock.h"
#include "core/sound/soundstream.h"

namespace platform {
class AudioDevice;
}

class TSoundManager {
 public:
  // The first manager made becomes the current one (CurrentSoundManager).
  TSoundManager();
  virtual ~TSoundManager();
  TSoundManager(const TSoundManager&) = delete;
  TSoundManager& operator=(const TSoundManager&) = delete;

  // Starts the update thread (once) and opens the default output device. False, with one
  // "DX Error" log line, when no device can be opened: streams then only keep time.
  bool Init();
  // Init with a given device (tests, benchmarks); startThread false leaves the passes to the
  // caller.
  bool InitWithDevice(std::unique_ptr<platform::AudioDevice> device, bool startThread = true);
  bool IsInitialised() const { return initialised_; }
  bool IsActive() const { return active_; }
  platform::AudioDevice* GetDevice() const;

  void Lock();
  void Unlock();

  void AddStream(TSoundStream* stream);
  void RemoveStream(const std::shared_ptr<TSoundStream>& stream);
  // The caller holds the lock.
  void RetireStream(const std::shared_ptr<TSoundStream>& stream);
  // The stream pass when more than 500 ms passed since the last one.
  void UpdateStreams(bool retire);
  void Tick(bool retire) { UpdateStreams(retire); }
  // One stream pass now (ignoring the pass clock).
  void RunPass(bool retire);
  // Main thread: destroys the streams the update thread retired.
  void DropFinishedStreams();

  float GetGroupVolume(int group);
  void SetVolume(float volume);
  void SetGroupVolume(int group, float volume);
  void ApplyVolumes();
  void ApplyVolume(const std::shared_ptr<TSoundStream>& stream);
  void SetPaused(bool paused);

  size_t ActiveCount();
  size_t FinishedCount();
  bool HasUpdateThread() const { return thread_.joinable(); }

 private:
  struct Data;
  void StartThread();
  void ThreadMain();

  std::unique_ptr<Data> data_;
  TClock passClock_;
  bool initialised_ = false;
  bool active_ = true;
  std::thread thread_;
};

// The manager streams and sounds use: the platform's, or in tests the first one made.
TSoundManager* CurrentSoundManager();
// The platform's own manager: made (when none exists) and initialised, or destroyed.
bool InitPlatformSoundManager();
void DestroyPlatformSoundManager();

// Writes the device-error line "DX Error: %s (0x%x), File %s, Line %d".
void ReportSoundError(uint32_t result, const char* file, int line);
