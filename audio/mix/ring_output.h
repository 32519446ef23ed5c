// The audio output: a looping ring of 16-bit stereo bytes that a device
// consumes at its play cursor while the render thread refills what was played.
//
// Backends: "sdl" (the default: an SDL audio device), "null" (the cursor runs
// with the clock and the bytes are dropped: headless runs), "capture" (keeps
// every consumed byte) and "manual" (a capture whose cursor moves only when its
// owner says: tests and offline renders). The
// backend is chosen by SetRingOutputBackend, else by the environment variable
// VESK_AUDIO_OUTPUT, else "sdl". The capture backend writes to the file named
// by VESK_CAPTURE_FILE when it is set, in the format VESK_CAPTURE_FORMAT
// ("wav", "s16" or "f32"; default "wav").
//
// Sharing the device with the engine's own sound manager: each SDL user opens
// its own stream on the default device (SDL_OpenAudioDevice), and the sound
// server mixes them. Where the system allows only one stream, the platform
// layer's process-wide ring mixer takes the rings of both users and plays them
// through one device; cIRingOutput is the face it needs.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "audio/data/torv_base.h"
#include "audio/data/wave_format.h"

namespace Torv {

// The operations the output player needs of a looping sound buffer.
class cIRingOutput {
 public:
  virtual ~cIRingOutput() = default;
  virtual uint32_t GetBufferSize() const = 0;
  // The play cursor (the next byte the device consumes) and the write cursor
  // (here the same: everything before the play cursor may be written).
  virtual int32_t GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
  // Gives the ring region [offset, offset + bytes) as one or two parts (the
  // second when it wraps; else null and 0).
  virtual int32_t Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                       void** part2, uint32_t* bytes2) = 0;
  // Commits the written bytes of the parts handed out by Lock.
  virtual int32_t Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) = 0;
  // Starts looping playback from where the cursor stands; Stop keeps it there.
  virtual int32_t Play() = 0;
  virtual int32_t Stop() = 0;
};

// Result of ring operations on bad arguments.
enum : int32_t { kRingInvalidArgument = 1 };

// Shared ring logic: the ring the device consumes, a staging copy the writer
// fills between Lock and Unlock, and the count of underruns (bytes consumed
// that were not written since the ring last went round).
class cRingOutputBase : public cIRingOutput {
 public:
  explicit cRingOutputBase(uint32_t bytes, const tWaveFormat& format);

  uint32_t GetBufferSize() const override { return muSize; }
  int32_t GetCurrentPosition(uint32_t* play, uint32_t* write) override;
  int32_t Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
               uint32_t* bytes2) override;
  int32_t Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) override;
  int32_t Play() override;
  int32_t Stop() override;

  bool IsPlaying() const { return mbPlaying.load(); }
  uint64_t GetUnderruns() const { return muUnderruns.load(); }
  uint64_t GetConsumedBytes() const { return muConsumed.load(); }
  const tWaveFormat& GetFormat() const { return mFormat; }

 protected:
  // Brings the cursor up to date before it is read (clock-driven backends).
  virtual void Advance() {}
  // Copies `bytes` from the play cursor to `dst` (null drops them), zeroes
  // them in the ring and moves the cursor. Thread-safe.
  void Consume(uint8_t* dst, uint32_t bytes);

  tWaveFormat mFormat;
  uint32_t muSize;

 private:
  std::mutex mRingMutex;  // guards mRing and miFresh
  std::vector<uint8_t> mRing;
  std::vector<uint8_t> mStaging;
  int64_t miFresh;  // bytes written and not yet consumed
  std::atomic<uint32_t> muPlay{0};
  std::atomic<bool> mbPlaying{false};
  std::atomic<uint64_t> muUnderruns{0};
  std::atomic<uint64_t> muConsumed{0};
};

// The cursor runs with the steady clock while playing; the bytes are dropped.
class cNullRingOutput : public cRingOutputBase {
 public:
  explicit cNullRingOutput(uint32_t bytes, const tWaveFormat& format = tWaveFormat());
  int32_t Play() override;
  int32_t Stop() override;

 protected:
  void Advance() override;
  // Consumes that many bytes (a capture keeps them).
  virtual void Take(uint32_t bytes) { Consume(nullptr, bytes); }

 private:
  std::mutex mClockMutex;
  int64_t miStartNs = 0;       // clock at Play
  uint64_t muFramesDone = 0;   // frames consumed since Play
};

// How a capture file holds the consumed bytes (16-bit PCM): a WAV file, the
// raw 16-bit little-endian samples, or raw 32-bit float samples (-1 to 1),
// interleaved by channel.
enum class eCaptureFileFormat { kWav, kRawS16, kRawF32 };

// Keeps what the device consumed, in memory or, with a capture file, in that
// file. On the manual clock the cursor moves only by AdvanceFrames; otherwise
// it runs with the steady clock.
class cCaptureRingOutput : public cNullRingOutput {
 public:
  explicit cCaptureRingOutput(uint32_t bytes, bool manualClock,
                              const tWaveFormat& format = tWaveFormat());
  // Completes and closes the capture file.
  ~cCaptureRingOutput() override;
  // Manual clock: consumes that many frames now (nothing while stopped).
  void AdvanceFrames(uint32_t frames);
  // What was kept in memory (nothing goes there while a file is set).
  std::vector<uint8_t> Captured() const;
  void ClearCaptured();
  // The next frames consumed are dropped, not kept (an offline render's leading ring).
  void DropNextFrames(uint32_t frames);
  // From now on the consumed bytes go to the file (created or emptied); false
  // and a log line when it cannot be written. A WAV file is complete once the
  // output is destroyed.
  bool SetCaptureFile(const std::string& path, eCaptureFileFormat format);

 protected:
  void Advance() override;
  void Take(uint32_t bytes) override;

 private:
  void CloseCaptureFile();

  bool mbManual;
  mutable std::mutex mCaptureMutex;
  std::vector<uint8_t> mCaptured;
  std::FILE* mFile = nullptr;  // guarded by mCaptureMutex, like the two below
  eCaptureFileFormat meFileFormat = eCaptureFileFormat::kWav;
  uint64_t muFileData = 0;  // sample bytes written to the file
  uint64_t muDropBytes = 0;
};

// The capture file format by name ("wav", "s16", "f32"); false for another.
bool ParseCaptureFileFormat(const std::string& name, eCaptureFileFormat* format);

// Selects the backend by name ("sdl", "null", "capture", "manual"); null or "" goes back
// to the environment variable and the default.
void SetRingOutputBackend(const char* name);
std::string GetRingOutputBackend();

// Opens a ring of `bytes` on the selected backend; null when no device can be
// opened (one log line says why).
cIRingOutput* OpenRingOutput(uint32_t bytes, const tWaveFormat& format);
// The SDL backend itself (null and a log line when it cannot open a device).
cIRingOutput* OpenSdlRingOutput(uint32_t bytes, const tWaveFormat& format);

}  // namespace Torv
