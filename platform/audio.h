#pragma once
// The audio layer: an output device with a 16-bit primary format and secondary buffers of
// PCM that play once or looping, mixed to the device format by the device's callback.
//
// Buffers behave like a ring the caller fills ahead of the play cursor: the write cursor runs
// ahead of the play cursor by the callback's latency, Lock hands out one or two regions (two
// when the range wraps), Stop keeps the position and Play continues from it. Volumes are in
// hundredths of a decibel (0 = full, -10000 = silent; gain 10^(v/2000)).
//
// Behind it SDL2 audio plays the mix. A device made with AudioDevice::CreateManual opens no
// SDL device: its cursors move only when the caller runs Mix (tests, benchmarks).
// Thread-safe: every operation takes the device's mixing lock.
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Result codes of the layer (0 = success).
constexpr uint32_t kAudioOk = 0;
constexpr uint32_t kAudioErrNoDriver = 0x88780078u;
constexpr uint32_t kAudioErrInvalidParam = 0x80070057u;
constexpr uint32_t kAudioErrOutOfMemory = 0x8007000Eu;
constexpr uint32_t kAudioErrBufferLost = 0x88780096u;
constexpr uint32_t kAudioErrGeneric = 0x80004005u;

// Status bits of AudioBuffer::GetStatus.
constexpr uint32_t kAudioStatusPlaying = 1;
constexpr uint32_t kAudioStatusBufferLost = 2;
constexpr uint32_t kAudioStatusLooping = 4;

constexpr long kAudioVolumeMin = -10000;
constexpr long kAudioVolumeMax = 0;

struct AudioFormat {
  int channels = 2;
  int rate = 44100;
  int bits = 16;
  int BlockAlign() const { return (bits / 8) * channels; }
  int BytesPerSecond() const { return rate * BlockAlign(); }
  bool operator==(const AudioFormat& o) const {
    return channels == o.channels && rate == o.rate && bits == o.bits;
  }
};

// The linear gain of a volume in hundredths of a decibel.
float AudioVolumeGain(long volume);

struct AudioMixState;
struct AudioBufferState;

// A secondary buffer. Made by AudioDevice::CreateBuffer; may outlive its device (it then
// plays nowhere).
class AudioBuffer {
 public:
  ~AudioBuffer();
  AudioBuffer(const AudioBuffer&) = delete;
  AudioBuffer& operator=(const AudioBuffer&) = delete;

  uint32_t Size() const;
  AudioFormat Format() const;
  // Byte offsets of the play and write cursors (the same while stopped).
  uint32_t GetCurrentPosition(uint32_t* play, uint32_t* write) const;
  uint32_t SetCurrentPosition(uint32_t play);
  // Locks bytes at offset: the first region up to the buffer's end, the rest (when the range
  // wraps) from 0. Unlock takes the same pointers back.
  uint32_t Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
                uint32_t* n2);
  uint32_t Unlock(void* p1, uint32_t n1, void* p2, uint32_t n2);
  // Plays from the current position, once to the end (the position then returns to 0) or
  // looping.
  uint32_t Play(bool looping);
  uint32_t Stop();
  uint32_t SetVolume(long volume);
  long GetVolume() const;
  uint32_t GetStatus(uint32_t* status) const;
  // Buffers are never lost here: nothing to restore.
  uint32_t Restore();
  // Position notifications are accepted and never signalled.
  uint32_t SetNotificationPositions(int count);

 private:
  friend class AudioDevice;
  AudioBuffer(std::shared_ptr<AudioMixState> mix, AudioBufferState* state);
  std::shared_ptr<AudioMixState> mix_;
  AudioBufferState* state_;
};

class AudioDevice {
 public:
  // Opens the default output (SDL audio) with 44100 Hz, 16-bit stereo. On failure out stays
  // empty, the result is kAudioErrNoDriver and error (when given) holds the reason.
  static uint32_t Create(std::unique_ptr<AudioDevice>* out, std::string* error = nullptr);
  // A device without SDL output; frames of latency = the write cursor's lead.
  static std::unique_ptr<AudioDevice> CreateManual(int rate = 44100, int latencyFrames = 1024);
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // The primary format: 16-bit; a different rate or channel count reopens the output.
  uint32_t SetPrimaryFormat(const AudioFormat& format);
  AudioFormat PrimaryFormat() const;
  // A silent, stopped buffer of size bytes (rounded down to whole frames; at least one).
  uint32_t CreateBuffer(const AudioFormat& format, uint32_t size, std::unique_ptr<AudioBuffer>* out);
  // Mixes frames of the primary format into out (overwrites it) and moves the cursors of the
  // playing buffers. The SDL callback runs this; manual devices are driven by the caller.
  void Mix(int16_t* out, int frames);
  // The callback's length in frames (the write cursors' lead).
  int LatencyFrames() const;
  // The SDL driver in use ("" for a manual device).
  std::string DriverName() const;

 private:
  AudioDevice();
  uint32_t OpenOutput(const AudioFormat& format, std::string* error);
  void CloseOutput();
  std::shared_ptr<AudioMixState> mix_;
  uint32_t sdlDevice_ = 0;
  bool subsystem_ = false;
};

}  // namespace platform
