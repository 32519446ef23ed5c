#pragma once
// Sound streams: every play of a sound is one stream, a two-second buffer of 16-bit PCM in two
// halves refilled alternately from a spooler over a sound data source. Streams are owned by
// the sound manager's lists, refilled by its update thread and destroyed on the main thread.
// Without an output device a stream only keeps time and ends after the sound's duration.
#include <cstdint>
#include <memory>

#include "core/base/clock.h"

class TSoundDataSource;
class TSoundStream;
class TSoundInstance;
class TSoundManager;
class TSound;
namespace platform {
class AudioBuffer;
}

// Takes or releases the sound manager's (recursive) lock when a sound manager exists.
void LockSoundManager();
void UnlockSoundManager();

// Scoped LockSoundManager.
class TSoundLock {
 public:
  TSoundLock() { LockSoundManager(); }
  ~TSoundLock() { UnlockSoundManager(); }
  TSoundLock(const TSoundLock&) = delete;
  TSoundLock& operator=(const TSoundLock&) = delete;
};

// Told when a stream that played its sound is destroyed.
class TStreamNotify {
 public:
  virtual ~TStreamNotify() = default;
  virtual void OnStreamDone(TSoundStream* stream) = 0;
};

// Reads a source sequentially into buffers, wrapping to the start when looping.
class TStreamSpooler {
 public:
  TStreamSpooler(TSoundDataSource* source, std::shared_ptr<TSoundDataSource> owner);
  virtual ~TStreamSpooler() = default;
  // Fills size bytes (silence after the data); written = bytes of data. False once the end of
  // the data was met (never while looping over data).
  virtual bool Fill(uint32_t size, void* buffer, uint32_t& written, bool loop);
  virtual void Seek(float seconds);
  virtual float GetDuration();
  virtual void Release() { delete this; }
  void Rewind() { Seek(0.0f); }
  uint32_t GetPosition() const { return position_; }

 private:
  TSoundDataSource* source_;
  std::shared_ptr<TSoundDataSource> sourceOwner_;
  uint32_t position_ = 0;
};

struct TSoundStreamBuffer {
  std::unique_ptr<platform::AudioBuffer> buffer;
  uint32_t positions[3] = {0, 0, 0xFFFFFFFFu};
};

class TSoundStream : public std::enable_shared_from_this<TSoundStream> {
 public:
  // Registers the stream with the sound manager (which then owns it). A sound manager must
  // exist; manager may be null (the current sound manager is used).
  TSoundStream(TSoundManager* manager, TStreamSpooler* spooler, bool loop, int group,
               const std::shared_ptr<TStreamNotify>& soundData);
  virtual ~TSoundStream();
  TSoundStream(const TSoundStream&) = delete;
  TSoundStream& operator=(const TSoundStream&) = delete;

  // Makes the buffer (bits, rate, channels; seconds long) and fills its first half. False
  // (no buffer, the stream keeps time) when the manager has no device or the buffer fails.
  bool Create(int sampleRate, int channels, int bitsPerSample, float seconds);
  // One refill step; false once the stream has ended.
  bool Update(bool fillAll);
  // Plays the buffer, once (oneShot) or looping; a stream started while the manager is
  // paused waits for the manager's resume.
  void Start(bool oneShot);
  void Pause(bool pause);
  void SetPaused(bool pause);
  // Stops once and leaves the manager (retired to its finished list, or removed).
  void Stop(bool retire);
  // 0..1 (clamped): 0 gives -10000, else -(1 - volume) * 5000 hundredths of a decibel.
  void SetVolume(float volume);
  // The attenuation SetVolume gives the buffer, in hundredths of a decibel.
  static int VolumeToAttenuation(float volume);
  void SetInstance(const std::weak_ptr<TSoundInstance>& instance) { instance_ = instance; }
  std::shared_ptr<TSoundInstance> GetInstance() const { return instance_.lock(); }
  std::shared_ptr<TStreamNotify> GetSoundData() const { return soundData_.lock(); }

  int GetGroup() const { return group_; }
  bool IsEnded() const { return ended_; }
  bool IsPaused() const { return paused_; }
  bool IsStopped() const { return stopped_; }
  bool IsOneShot() const { return oneShot_; }
  uint32_t GetBufferSize() const { return bufferSize_; }
  float GetBufferSeconds() const { return bufferSeconds_; }
  // The output buffer (null without a device).
  platform::AudioBuffer* GetBuffer() const { return buffer_->buffer.get(); }

 private:
  TSoundManager* Manager() const;

  TSoundManager* manager_;
  TStreamSpooler* spooler_;
  std::weak_ptr<TStreamNotify> soundData_;
  TSoundStreamBuffer* buffer_;
  std::weak_ptr<TSoundInstance> instance_;
  bool ended_ = true;
  bool oneShot_ = false;
  uint32_t bufferSize_ = 0;
  float bufferSeconds_ = 0.0f;
  int remaining_ = 0;
  int group_;
  bool loop_;
  bool paused_ = false;
  bool pausedByManager_ = false;
  bool stopped_ = false;
  TClock clock_;
  int lastHalf_ = 0;
};

// The handle of one play.
class TSoundInstance : public std::enable_shared_from_this<TSoundInstance> {
 public:
  explicit TSoundInstance(TSoundStream* stream) : stream_(stream) {}
  virtual ~TSoundInstance() = default;
  // The stream while it exists (null once it is gone).
  TSoundStream* GetStream() const { return stream_; }
  void ClearStream() { stream_ = nullptr; }
  bool IsPlaying() const { return stream_ != nullptr; }
  std::shared_ptr<TSound> GetSound() const { return sound_.lock(); }
  void SetSound(const std::weak_ptr<TSound>& sound) { sound_ = sound; }

 private:
  TSoundStream* stream_;
  std::weak_ptr<TSound> sound_;
};
