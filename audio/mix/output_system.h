// The output system and the output player: the mix goes out through one
// looping ring of 32768 bytes (44100 Hz, 16-bit, stereo), refilled on every
// render tick with 16-bit PCM from a reader.
#pragma once

#include <cstdint>

#include "audio/mix/callback_timer.h"
#include "audio/mix/ring_output.h"
#include "audio/data/sound_reader.h"
#include "audio/data/torv_base.h"
#include "audio/mix/update_list.h"
#include "audio/data/wave_format.h"

namespace Torv {

// The output format: 2 channels, 44100 Hz, 16 bits, PCM.
const tWaveFormat& GetOutputFormat();

// What the sound system starts and stops.
class cIAudioRenderer {
 public:
  virtual int32_t Start() = 0;
  virtual int32_t Stop() = 0;

 protected:
  ~cIAudioRenderer() = default;
};

// Owns the audio device, the render timer and the update list of playing
// players. One per process through Init and Shutdown; tests may build their
// own over any ring output.
class cTorvDirectSoundSystem : public cIUpdate, public cIAudioRenderer {
 public:
  static constexpr uint32_t kRenderPeriodMs = 20;
  static constexpr uint32_t kRingBytes = 0x8000;

  // Opens a device of the selected backend; without one the system stays
  // without a device.
  explicit cTorvDirectSoundSystem(void* window);
  // Uses the given device (null: none).
  cTorvDirectSoundSystem(void* window, cAutoPtr<cIRingOutput> device);
  virtual ~cTorvDirectSoundSystem();

  // Creates the singleton if it does not exist: 1 when it has no device, else
  // 0 (a second call after a failure fails again without retrying).
  static int32_t Init(void* window);
  static void Shutdown();
  static cTorvDirectSoundSystem* Get();

  // The render tick: runs the update list under the global lock; 0.
  int32_t Update() override;
  // Creates the 20 ms render timer if there is none and starts it.
  int32_t Start() override;
  // Destroys the render timer (its thread is joined); 0.
  int32_t Stop() override;

  bool HasDevice() const { return mDevice != nullptr; }
  cIRingOutput* GetDevice() const { return mDevice.get(); }
  cUpdateList& GetUpdateList() { return mUpdateList; }
  cCallbackTimer* GetTimer() const { return mTimer.get(); }

 private:
  cAutoPtr<cCallbackTimer> mTimer;
  cUpdateList mUpdateList;
  cAutoPtr<cIRingOutput> mDevice;
};

// Plays the system's ring: every Update refills the part the device has
// played since the last fill with bytes from the reader.
class cTorvDirectSoundPlayer : public cIUpdate {
 public:
  explicit cTorvDirectSoundPlayer(cTorvDirectSoundSystem* system);
  virtual ~cTorvDirectSoundPlayer();

  // Stores the reader (not owned) and takes the system's ring: its result,
  // 13 without a device.
  virtual int32_t Attach(cIReader* reader, cIWaveFormatHolder* format);
  // Starts looping playback and registers for updates; 13 without a ring.
  virtual int32_t Play();
  // Unregisters (always) and stops the ring; 13 without a ring.
  virtual int32_t Stop();
  // One fill.
  int32_t Update() override;

  uint32_t GetWriteOffset() const { return muWriteOffset; }
  uint32_t GetBufferSize() const { return muBufferSize; }

 private:
  cTorvDirectSoundSystem* mSystem;
  cIRingOutput* mBuffer = nullptr;  // the system's device
  cIReader* mReader = nullptr;
  uint32_t muWriteOffset = 0;
  const uint32_t muBufferSize = cTorvDirectSoundSystem::kRingBytes;
};

}  // namespace Torv
