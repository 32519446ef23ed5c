/*
 * Keeps a playing sound supplied with data and works out when it is over. Create fills the first
 * half of the buffer through Update(true), Start sets the volume and plays, and later
 * Update(false) calls compare the device's cursors with the buffer's middle to choose the half
 * that Fill writes next. The end comes in two steps: Fill reports that the data ran out, then
 * Update counts off one buffer length so the last data is heard before the device stops. These
 * methods call each other with the sound manager's lock held, so that lock has to be recursive.
 */
#include "core/sound/soundstream.h"

#include <cmath>
#include <cstring>

#include "core/sound/soundmanager.h"
#include "core/sound/sounddata.h"
#include "platform/audio.h"

namespace {

const char* const kSourceName = ".\\soundstream";

}  // namespace

// --- TStreamSpooler ------------------------------------------------------------------------

TStreamSpooler::TStreamSpooler(TSoundDataSource* source, std::shared_ptr<TSoundDataSource> owner)
    : source_(source), sourceOwner_(std::move(owner)) {}

// With 10 bytes of data, position 6 and size 8, a looping call copies 4 bytes, wraps and copies 4
// more, leaving position 4 and returning true; without loop it writes 4, leaves 4 silent and
// returns false. Data that ends exactly at the end of a request is reported only by the next call,
// with written 0.
bool TStreamSpooler::Fill(uint32_t size, void* buffer, uint32_t& written, bool loop) {
  written = 0;
  if (!buffer) return true;
  std::memset(buffer, 0, size);
  if (!source_ || size == 0) return true;
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t left = size;
  bool end = false;
  while (left > 0) {
    uint32_t chunk = left;
    uint64_t length = source_->GetLength();
    if (length < uint64_t(position_) + chunk) {
      chunk = length > position_ ? uint32_t(length - position_) : 0;
      end = true;
    }
    if (chunk > 0) {
      uint32_t got = source_->Read(out + written, position_, chunk);
      if (got < chunk) {
        chunk = got;
        end = true;
      }
    }
    // Nothing at all from the start of the data: there is nothing to loop over.
    if (chunk == 0 && position_ == 0) {
      end = true;
      break;
    }
    position_ += chunk;
    written += chunk;
    left -= chunk;
    // Clearing end here is what keeps a looping stream from ever reporting its end. A source that
    // yields nothing even from position 0 leaves through the break above, so the loop cannot spin.
    if (end && loop) {
      end = false;
      position_ = 0;
    }
    if (end) break;
  }
  return !end;
}

void TStreamSpooler::Seek(float seconds) {
  if (!source_ || seconds <= 0.0f) {
    position_ = 0;
    return;
  }
  // Two bytes per sample, so the offset falls on a whole frame: 0.5 s of 44100 Hz stereo is frame
  // 22050, byte 88200. Both clamps below round down to a frame too, otherwise channels would swap
  // or samples split.
  uint64_t frameBytes = uint64_t(source_->GetChannels() > 0 ? source_->GetChannels() : 1) * 2u;
  uint64_t frame = uint64_t(double(seconds) * double(source_->GetSampleRate()));
  uint64_t offset = frame * frameBytes;
  uint64_t length = source_->GetLength();
  if (offset > length) offset = length - length % frameBytes;
  if (offset > 0xFFFFFFFFu) offset = 0xFFFFFFFFu - 0xFFFFFFFFu % frameBytes;
  position_ = uint32_t(offset);
}

float TStreamSpooler::GetDuration() { return source_ ? float(source_->GetDuration()) : 0.0f; }

// --- TSoundStream --------------------------------------------------------------------------

TSoundStream::TSoundStream(TSoundManager* manager, TStreamSpooler* spooler, bool loop, int group,
                           const std::shared_ptr<TStreamNotify>& soundData)
    : manager_(manager),
      spooler_(spooler),
      soundData_(soundData),
      buffer_(new TSoundStreamBuffer()),
      group_(group),
      loop_(loop) {
  // The manager receives a raw pointer while the constructor runs, when shared_from_this does not
  // work yet.
  if (TSoundManager* m = Manager()) m->AddStream(this);
}

TSoundStream::~TSoundStream() {
  if (spooler_) spooler_->Release();
  spooler_ = nullptr;
  // Listener and handle are held weakly and may already be gone. Clearing the handle's pointer
  // makes IsPlaying false instead of leaving it dangling.
  if (std::shared_ptr<TStreamNotify> data = soundData_.lock()) data->OnStreamDone(this);
  if (std::shared_ptr<TSoundInstance> instance = instance_.lock()) instance->ClearStream();
  if (buffer_->buffer) {
    uint32_t hr = buffer_->buffer->Stop();
    if (hr != platform::kAudioOk) ReportSoundError(hr, kSourceName, __LINE__);
    buffer_->buffer.reset();
  }
  delete buffer_;
}

TSoundManager* TSoundStream::Manager() const {
  return manager_ ? manager_ : CurrentSoundManager();
}

int TSoundStream::VolumeToAttenuation(float volume) {
  // The negated test also sends NaN to silence. Volume 0.5 gives -2500, and values just above 0
  // approach -5000, so 0 itself is a jump down to the minimum.
  if (!(volume > 0.0f)) return int(platform::kAudioVolumeMin);
  if (volume > 1.0f) volume = 1.0f;
  return -int((1.0f - volume) * 5000.0f);
}

bool TSoundStream::Create(int sampleRate, int channels, int bitsPerSample, float seconds) {
  TSoundManager* m = Manager();
  if (!m || !m->IsInitialised() || !m->GetDevice()) return false;
  TSoundLock lock;
  platform::AudioFormat format;
  format.channels = channels;
  format.rate = sampleRate;
  format.bits = bitsPerSample;
  const int block = (bitsPerSample / 8) * channels;
  const int bytesPerSecond = sampleRate * block;
  if (block <= 0 || bytesPerSecond <= 0) return false;
  uint32_t size = uint32_t(float(bytesPerSecond) * seconds + 0.5f);
  // Rounding up to 8 keeps each half a multiple of 4 bytes, a whole 16-bit stereo frame. Two
  // seconds at 44100 Hz stereo is 352800 bytes, with the middle at 176400.
  size = (size + 7u) & ~7u;
  if (size == 0) size = 4;
  if (size > 0x0FFFFFFFu) size = 0x0FFFFFFFu;
  bufferSize_ = size;
  bufferSeconds_ = float(size) / float(bytesPerSecond);
  uint32_t hr = m->GetDevice()->CreateBuffer(format, size, &buffer_->buffer);
  if (hr != platform::kAudioOk) {
    ReportSoundError(hr, kSourceName, __LINE__);
    return false;
  }
  buffer_->positions[0] = 0;
  buffer_->positions[1] = size / 2;
  buffer_->positions[2] = 0xFFFFFFFFu;
  hr = buffer_->buffer->SetNotificationPositions(2);
  if (hr != platform::kAudioOk) {
    ReportSoundError(hr, kSourceName, __LINE__);
    return false;
  }
  // Both fields must be set before the first Update: ended_ starts out true, which would make that
  // call count down remaining_.
  remaining_ = int(size);
  ended_ = false;
  Update(true);
  return true;
}

bool TSoundStream::Update(bool fillAll) {
  TSoundLock lock;
  platform::AudioBuffer* buffer = buffer_->buffer.get();
  if (!buffer) {
    // Without a buffer, only the clock can end the stream.
    if (spooler_ && spooler_->GetDuration() < float(clock_.GetTime()) / 1000.0f) return false;
    return true;
  }
  // A paused buffer stands still: nothing to fill and no end to find.
  if (paused_ && !fillAll) return true;
  uint32_t play = 0, write = 0;
  uint32_t hr = buffer->GetCurrentPosition(&play, &write);
  if (hr != platform::kAudioOk) {
    ReportSoundError(hr, kSourceName, __LINE__);
    // These values lie past the middle, so a failed query selects the first half below.
    play = write = 0xFFFFFFFFu;
  }
  // A half may be refilled only once playback has left it. With write in the first half, the
  // second is due; with write past the middle but play not yet, the first is still being heard and
  // the call waits.
  const uint32_t middle = buffer_->positions[1];
  int half;
  uint32_t offset;
  if (fillAll) {
    half = 1;
    offset = buffer_->positions[0];
  } else if (write < middle) {
    half = 2;
    offset = middle;
  } else if (play <= middle) {
    return true;
  } else {
    half = 1;
    offset = 0;
  }
  // Each half is filled once per visit, however often Update runs. For a one-shot stream, the
  // stream counts as finished when play is no longer behind write.
  if (half == lastHalf_) {
    if (!oneShot_) return true;
    return play < write;
  }
  lastHalf_ = half;
  // With 352800 bytes, the first switch after the end leaves 176400 while the last data plays, and
  // the second leaves 0 and stops.
  if (ended_) {
    remaining_ -= int(bufferSize_ / 2);
    if (remaining_ <= 0) {
      hr = buffer->Stop();
      if (hr != platform::kAudioOk) ReportSoundError(hr, kSourceName, __LINE__);
      if (spooler_) spooler_->Release();
      spooler_ = nullptr;
      return false;
    }
  }
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // Half a buffer from 0 or the middle cannot run past the end, so only the first piece is filled.
  hr = buffer->Lock(offset, bufferSize_ / 2, &p1, &n1, &p2, &n2);
  if (hr != platform::kAudioOk) {
    ReportSoundError(hr, kSourceName, __LINE__);
    return false;
  }
  uint32_t written = 0;
  bool more = false;
  if (spooler_) {
    more = spooler_->Fill(n1, p1, written, loop_);
  } else {
    std::memset(p1, 0, n1);
  }
  ended_ = !more;
  hr = buffer->Unlock(p1, n1, p2, n2);
  if (hr != platform::kAudioOk) ReportSoundError(hr, kSourceName, __LINE__);
  return true;
}

void TSoundStream::Start(bool oneShot) {
  TSoundLock lock;
  if (oneShot) oneShot_ = true;
  TSoundManager* m = Manager();
  bool inactive = m && !m->IsActive();
  if (platform::AudioBuffer* buffer = buffer_->buffer.get()) {
    // Comes before Play because SetVolume also restores a lost buffer.
    SetVolume(m ? m->GetGroupVolume(group_) : 1.0f);
    if (inactive) {
      paused_ = true;
      pausedByManager_ = true;
    } else {
      uint32_t hr = buffer->Play(!oneShot_);
      if (hr != platform::kAudioOk) ReportSoundError(hr, kSourceName, __LINE__);
    }
  } else if (inactive) {
    paused_ = true;
    pausedByManager_ = true;
  }
  clock_.Reset(0);
  if (paused_) {
    clock_.Pause();
  } else {
    clock_.Resume();
  }
}

void TSoundStream::Pause(bool pause) {
  TSoundLock lock;
  platform::AudioBuffer* buffer = buffer_->buffer.get();
  if (pause) {
    paused_ = true;
    if (buffer) {
      uint32_t hr = buffer->Stop();
      if (hr != platform::kAudioOk) ReportSoundError(hr, kSourceName, __LINE__);
    } else {
      // The clock is paused and resumed directly here, since going through Start would reset the
      // elapsed time to 0.
      clock_.Pause();
    }
    // An explicit pause is not the manager's, so SetPaused(false) will leave it paused.
    pausedByManager_ = false;
  } else {
    paused_ = false;
    if (buffer) {
      Start(oneShot_);
    } else {
      clock_.Resume();
    }
  }
}

void TSoundStream::SetPaused(bool pause) {
  TSoundLock lock;
  if (pause) {
    if (paused_) return;
    Pause(true);
    // Set after Pause(true), which clears it.
    pausedByManager_ = true;
  } else if (pausedByManager_) {
    Pause(false);
    pausedByManager_ = false;
  }
}

void TSoundStream::Stop(bool retire) {
  TSoundLock lock;
  if (stopped_) return;
  stopped_ = true;
  if (platform::AudioBuffer* buffer = buffer_->buffer.get()) {
    uint32_t hr = buffer->Stop();
    if (hr != platform::kAudioOk) ReportSoundError(hr, kSourceName, __LINE__);
  }
  // Holds the stream alive while the manager drops its own reference.
  std::shared_ptr<TSoundStream> self = weak_from_this().lock();
  TSoundManager* m = Manager();
  if (!self || !m) return;
  if (retire) {
    m->RetireStream(self);
  } else {
    m->RemoveStream(self);
  }
}

void TSoundStream::SetVolume(float volume) {
  TSoundLock lock;
  int attenuation = VolumeToAttenuation(volume);
  platform::AudioBuffer* buffer = buffer_->buffer.get();
  if (!buffer) return;
  uint32_t status = 0;
  uint32_t hr = buffer->GetStatus(&status);
  if (hr != platform::kAudioOk) ReportSoundError(hr, kSourceName, __LINE__);
  if (hr == platform::kAudioOk && status == platform::kAudioStatusBufferLost) {
    hr = buffer->Restore();
    if (hr != platform::kAudioOk) ReportSoundError(hr, kSourceName, __LINE__);
  }
  hr = buffer->SetVolume(attenuation);
  if (hr != platform::kAudioOk) ReportSoundError(hr, kSourceName, __LINE__);
}
