/*
 * Mixes PCM buffers in software and feeds the result to SDL as 16-bit samples. The device and its
 * buffers share one AudioMixState, whose mutex covers the buffer list, the primary format and the
 * cursors. SDL's audio thread, or a caller of Mix, enters MixInto, which sums the playing buffers
 * through MixBuffer into a float accumulator and moves their positions. The AudioBuffer methods
 * work on the same state between mixes. CreateBuffer allocates a buffer's state and lists it; the
 * AudioBuffer destructor takes it off the list and frees it.
 */
#include "platform/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform {

struct AudioBufferState {
  AudioFormat format;
  std::vector<uint8_t> data;
  // Equals the data size divided by the format's block size; fixed when the buffer is created.
  uint32_t frames = 0;
  double pos = 0.0;  // in source frames
  bool playing = false;
  bool looping = false;
  // Kept beside gain so that GetVolume returns exactly what was set and the mixer needs no pow per
  // buffer.
  long volume = 0;
  float gain = 1.0f;
  bool attached = true;
};

// Held by shared_ptr from the device and from each buffer, so a buffer that outlives its device
// still has a mutex to lock and a list to leave.
struct AudioMixState {
  std::mutex mutex;
  // Pointers only: each state belongs to its AudioBuffer, which removes it here before deleting
  // it.
  std::vector<AudioBufferState*> buffers;
  AudioFormat primary;
  int latencyFrames = 1024;
  std::vector<float> accumulator;
};

namespace {

constexpr int kCallbackFrames = 1024;

inline float SampleAt(const AudioBufferState& b, uint32_t frame, int channel) {
  const int block = b.format.BlockAlign();
  const uint8_t* p = b.data.data() + size_t(frame) * size_t(block);
  // 8-bit PCM is unsigned around 128. Scaling by 256 puts it on the 16-bit range: 128 gives 0, 255
  // gives 32512, 0 gives -32768.
  if (b.format.bits == 8) return float(int(p[channel]) - 128) * 256.0f;
  int16_t s;
  // The bytes are copied because the data is a byte array; reading it through an int16_t pointer
  // would break the aliasing rules.
  std::memcpy(&s, p + channel * 2, 2);
  return float(s);
}

// Which source channel feeds an output channel (-1: the average of the first two).
inline int SourceChannel(int srcChannels, int outChannels, int outChannel) {
  if (srcChannels == 1) return 0;
  if (outChannels == 1) return -1;
  return outChannel % srcChannels;
}

// Resamples by linear interpolation and adds to acc, never overwriting it. The step is in source
// frames per output frame: 22050 Hz into 44100 Hz gives 0.5, so every second output frame lies
// halfway between two source frames.
void MixBuffer(AudioBufferState& b, float* acc, int frames, const AudioFormat& out) {
  if (b.frames == 0) return;
  const double step = double(b.format.rate) / double(out.rate);
  const int outCh = out.channels;
  const int srcCh = b.format.channels;
  const float gain = b.gain;
  for (int i = 0; i < frames; ++i) {
    uint32_t index = uint32_t(b.pos);
    double frac = b.pos - double(index);
    uint32_t next = index + 1;
    bool haveNext = true;
    if (next >= b.frames) {
      // A loop blends its last frame towards frame 0 to keep the seam smooth; a one-shot has
      // nothing after its last frame and holds it.
      if (b.looping) {
        next = 0;
      } else {
        haveNext = false;
      }
    }
    for (int c = 0; c < outCh; ++c) {
      int sc = SourceChannel(srcCh, outCh, c);
      float s0, s1;
      if (sc >= 0) {
        s0 = SampleAt(b, index, sc);
        s1 = haveNext ? SampleAt(b, next, sc) : s0;
      } else {
        s0 = 0.5f * (SampleAt(b, index, 0) + SampleAt(b, index, 1));
        s1 = haveNext ? 0.5f * (SampleAt(b, next, 0) + SampleAt(b, next, 1)) : s0;
      }
      float s = frac == 0.0 ? s0 : s0 + float(frac) * (s1 - s0);
      acc[i * outCh + c] += s * gain;
    }
    b.pos += step;
    if (b.pos >= double(b.frames)) {
      if (b.looping) {
        // The fraction past the end carries over, so the pitch stays even across the wrap: 4000.5
        // in a 4000-frame buffer becomes 0.5. The remainder also copes with a step longer than the
        // whole buffer.
        b.pos = std::fmod(b.pos, double(b.frames));
      } else {
        b.playing = false;
        // Rewinding here makes the next Play start from the beginning. The rest of acc stays
        // untouched, which is silence from this buffer.
        b.pos = 0.0;
        return;
      }
    }
  }
}

void MixInto(AudioMixState& mix, int16_t* out, int frames) {
  std::lock_guard<std::mutex> lock(mix.mutex);
  const int channels = mix.primary.channels;
  const size_t n = size_t(frames) * size_t(channels);
  // Grows but never shrinks, so repeated mixes of the same length allocate only once.
  if (mix.accumulator.size() < n) mix.accumulator.resize(n);
  float* acc = mix.accumulator.data();
  std::fill(acc, acc + n, 0.0f);
  for (AudioBufferState* b : mix.buffers) {
    if (b->playing) MixBuffer(*b, acc, frames, mix.primary);
  }
  for (size_t i = 0; i < n; ++i) {
    float v = std::nearbyint(acc[i]);
    // The test is negated because every comparison with NaN is false. Both limits must be applied
    // before the cast, since converting an out-of-range float to int16_t is undefined.
    if (!(v > -32768.0f)) v = -32768.0f;  // NaN too
    if (v > 32767.0f) v = 32767.0f;
    out[i] = int16_t(v);
  }
}

// SDL gives the length in bytes: 4096 bytes of 16-bit stereo are 1024 frames.
void SDLCALL AudioCallback(void* user, Uint8* stream, int len) {
  auto* mix = static_cast<AudioMixState*>(user);
  int frameBytes = mix->primary.channels * 2;
  MixInto(*mix, reinterpret_cast<int16_t*>(stream), len / frameBytes);
}

}  // namespace

float AudioVolumeGain(long volume) {
  // The lowest volume is true silence; the formula alone would still give 0.00001. In between,
  // -2000 gives 0.1.
  if (volume <= kAudioVolumeMin) return 0.0f;
  if (volume >= kAudioVolumeMax) return 1.0f;
  return float(std::pow(10.0, double(volume) / 2000.0));
}

// --- AudioBuffer ---------------------------------------------------------------------------

AudioBuffer::AudioBuffer(std::shared_ptr<AudioMixState> mix, AudioBufferState* state)
    : mix_(std::move(mix)), state_(state) {}

// Delisting and deleting under one lock keeps the mixer from meeting a freed state. The guard is
// released before mix_ is destroyed, so the mutex still exists even if this was the last
// reference.
AudioBuffer::~AudioBuffer() {
  std::lock_guard<std::mutex> lock(mix_->mutex);
  auto& list = mix_->buffers;
  list.erase(std::remove(list.begin(), list.end(), state_), list.end());
  delete state_;
}

uint32_t AudioBuffer::Size() const {
  std::lock_guard<std::mutex> lock(mix_->mutex);
  return uint32_t(state_->data.size());
}

AudioFormat AudioBuffer::Format() const {
  std::lock_guard<std::mutex> lock(mix_->mutex);
  return state_->format;
}

uint32_t AudioBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) const {
  std::lock_guard<std::mutex> lock(mix_->mutex);
  const AudioBufferState& b = *state_;
  const uint32_t block = uint32_t(b.format.BlockAlign());
  const uint32_t size = uint32_t(b.data.size());
  // The fractional part of the position is dropped, so the cursor always falls on a frame
  // boundary.
  uint32_t p = uint32_t(b.pos) * block;
  uint32_t w = p;
  if (b.playing && size > block) {
    double step = double(b.format.rate) / double(mix_->primary.rate);
    // The latency counts output frames and must be converted to the buffer's rate: 1024 frames at
    // 44100 Hz are 512 frames of a 22050 Hz buffer.
    uint32_t lead = uint32_t(std::ceil(double(mix_->latencyFrames) * step)) * block;
    // Capped one frame short of a full turn; a lead of the whole size would put the write cursor
    // back on the play cursor.
    lead = std::min(lead, size - block);
    w = (p + lead) % size;
  }
  if (play) *play = p;
  if (write) *write = w;
  return kAudioOk;
}

uint32_t AudioBuffer::SetCurrentPosition(uint32_t play) {
  std::lock_guard<std::mutex> lock(mix_->mutex);
  AudioBufferState& b = *state_;
  // Rounds down to a whole frame: byte 6 with 4-byte frames selects frame 1. A position past the
  // end is refused and the cursor stays.
  uint32_t frame = play / uint32_t(b.format.BlockAlign());
  if (frame >= b.frames) return kAudioErrInvalidParam;
  b.pos = double(frame);
  return kAudioOk;
}

// The regions point straight into the sample data, so Unlock has nothing to copy back. With 4000
// bytes, a lock of 2000 at 3000 gives 1000 bytes at the end and 1000 from the start.
uint32_t AudioBuffer::Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
                           uint32_t* n2) {
  std::lock_guard<std::mutex> lock(mix_->mutex);
  AudioBufferState& b = *state_;
  const uint32_t size = uint32_t(b.data.size());
  if (!p1 || !n1 || offset >= size || bytes > size || bytes == 0) return kAudioErrInvalidParam;
  uint32_t first = std::min(bytes, size - offset);
  *p1 = b.data.data() + offset;
  *n1 = first;
  uint32_t rest = bytes - first;
  if (p2) *p2 = rest ? b.data.data() : nullptr;
  if (n2) *n2 = rest;
  if (rest && (!p2 || !n2)) return kAudioErrInvalidParam;
  return kAudioOk;
}

uint32_t AudioBuffer::Unlock(void* p1, uint32_t n1, void* p2, uint32_t n2) {
  std::lock_guard<std::mutex> lock(mix_->mutex);
  const AudioBufferState& b = *state_;
  const uint8_t* begin = b.data.data();
  const uint8_t* end = begin + b.data.size();
  auto inside = [&](void* p, uint32_t n) {
    // Accepts the null, zero-length second region that Lock returns when the range does not wrap.
    if (!p) return n == 0;
    auto* q = static_cast<const uint8_t*>(p);
    return q >= begin && q + n <= end;
  };
  return inside(p1, n1) && inside(p2, n2) ? kAudioOk : kAudioErrInvalidParam;
}

// Leaves the position alone, so calling it on a playing buffer only changes whether it loops.
uint32_t AudioBuffer::Play(bool looping) {
  std::lock_guard<std::mutex> lock(mix_->mutex);
  state_->looping = looping;
  state_->playing = true;
  return kAudioOk;
}

uint32_t AudioBuffer::Stop() {
  std::lock_guard<std::mutex> lock(mix_->mutex);
  state_->playing = false;
  return kAudioOk;
}

uint32_t AudioBuffer::SetVolume(long volume) {
  if (volume < kAudioVolumeMin || volume > kAudioVolumeMax) return kAudioErrInvalidParam;
  std::lock_guard<std::mutex> lock(mix_->mutex);
  state_->volume = volume;
  state_->gain = AudioVolumeGain(volume);
  return kAudioOk;
}

long AudioBuffer::GetVolume() const {
  std::lock_guard<std::mutex> lock(mix_->mutex);
  return state_->volume;
}

uint32_t AudioBuffer::GetStatus(uint32_t* status) const {
  if (!status) return kAudioErrInvalidParam;
  std::lock_guard<std::mutex> lock(mix_->mutex);
  uint32_t s = 0;
  // The looping bit is reported only together with the playing bit; a stopped buffer gives 0 even
  // if it last looped.
  if (state_->playing) s |= kAudioStatusPlaying | (state_->looping ? kAudioStatusLooping : 0);
  *status = s;
  return kAudioOk;
}

uint32_t AudioBuffer::Restore() { return kAudioOk; }

uint32_t AudioBuffer::SetNotificationPositions(int count) {
  return count >= 0 ? kAudioOk : kAudioErrInvalidParam;
}

// --- AudioDevice ---------------------------------------------------------------------------

AudioDevice::AudioDevice() : mix_(std::make_shared<AudioMixState>()) {}

AudioDevice::~AudioDevice() {
  // The output closes first, so no callback is using the mix state when the device lets go of it.
  CloseOutput();
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

uint32_t AudioDevice::Create(std::unique_ptr<AudioDevice>* out, std::string* error) {
  if (!out) return kAudioErrInvalidParam;
  out->reset();
  std::unique_ptr<AudioDevice> device(new AudioDevice());
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = SDL_GetError();
    return kAudioErrNoDriver;
  }
  // Set as soon as SDL has started, so that a failure in OpenOutput still balances the init
  // through the destructor.
  device->subsystem_ = true;
  AudioFormat format;
  uint32_t hr = device->OpenOutput(format, error);
  if (hr != kAudioOk) return hr;
  *out = std::move(device);
  return kAudioOk;
}

std::unique_ptr<AudioDevice> AudioDevice::CreateManual(int rate, int latencyFrames) {
  std::unique_ptr<AudioDevice> device(new AudioDevice());
  device->mix_->primary.rate = rate > 0 ? rate : 44100;
  device->mix_->latencyFrames = std::max(1, latencyFrames);
  return device;
}

uint32_t AudioDevice::OpenOutput(const AudioFormat& format, std::string* error) {
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = format.rate;
  want.format = AUDIO_S16SYS;
  want.channels = Uint8(format.channels);
  want.samples = kCallbackFrames;
  want.callback = &AudioCallback;
  want.userdata = mix_.get();
  SDL_AudioSpec have;
  SDL_zero(have);
  {
    std::lock_guard<std::mutex> lock(mix_->mutex);
    mix_->primary = format;
    mix_->primary.bits = 16;
    mix_->latencyFrames = kCallbackFrames;
  }
  // The final 0 allows SDL no format changes: it converts for the hardware itself, and the
  // callback can rely on the format asked for.
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    if (error) *error = SDL_GetError();
    return kAudioErrNoDriver;
  }
  {
    std::lock_guard<std::mutex> lock(mix_->mutex);
    if (have.samples > 0) mix_->latencyFrames = have.samples;
  }
  sdlDevice_ = id;
  // SDL opens devices paused, so callbacks begin only here, after the latency has been recorded.
  SDL_PauseAudioDevice(id, 0);
  return kAudioOk;
}

void AudioDevice::CloseOutput() {
  if (sdlDevice_) SDL_CloseAudioDevice(sdlDevice_);  // waits for a running callback
  sdlDevice_ = 0;
}

uint32_t AudioDevice::SetPrimaryFormat(const AudioFormat& format) {
  if (format.channels < 1 || format.channels > 2 || format.rate < 8000 || format.rate > 192000 ||
      format.bits != 16) {
    return kAudioErrInvalidParam;
  }
  if (format == PrimaryFormat()) return kAudioOk;
  if (!sdlDevice_) {
    std::lock_guard<std::mutex> lock(mix_->mutex);
    mix_->primary = format;
    return kAudioOk;
  }
  // The buffers live in the shared mix state, not in the SDL device, so they keep their positions
  // while the output is reopened.
  CloseOutput();
  return OpenOutput(format, nullptr);
}

AudioFormat AudioDevice::PrimaryFormat() const {
  std::lock_guard<std::mutex> lock(mix_->mutex);
  return mix_->primary;
}

uint32_t AudioDevice::CreateBuffer(const AudioFormat& format, uint32_t size,
                                   std::unique_ptr<AudioBuffer>* out) {
  if (!out) return kAudioErrInvalidParam;
  out->reset();
  if ((format.bits != 8 && format.bits != 16) || format.channels < 1 || format.channels > 2 ||
      format.rate < 100 || format.rate > 200000) {
    return kAudioErrInvalidParam;
  }
  const uint32_t block = uint32_t(format.BlockAlign());
  // Partial frames are cut off: 4003 bytes of 16-bit stereo give 1000 frames. The checks above
  // keep block between 1 and 4.
  uint32_t frames = size / block;
  if (frames == 0) return kAudioErrInvalidParam;
  auto* state = new AudioBufferState();
  state->format = format;
  state->frames = frames;
  try {
    // Silence in unsigned 8-bit PCM is the midpoint 0x80, which SampleAt maps to 0.
    state->data.assign(size_t(frames) * block, format.bits == 8 ? 0x80 : 0);
  } catch (const std::bad_alloc&) {
    delete state;
    return kAudioErrOutOfMemory;
  }
  {
    std::lock_guard<std::mutex> lock(mix_->mutex);
    // Listed only once fully built, because the mixer may visit it as soon as the lock is
    // released.
    mix_->buffers.push_back(state);
  }
  out->reset(new AudioBuffer(mix_, state));
  return kAudioOk;
}

void AudioDevice::Mix(int16_t* out, int frames) {
  if (!out || frames <= 0) return;
  MixInto(*mix_, out, frames);
}

int AudioDevice::LatencyFrames() const {
  std::lock_guard<std::mutex> lock(mix_->mutex);
  return mix_->latencyFrames;
}

std::string AudioDevice::DriverName() const {
  if (!sdlDevice_) return std::string();
  const char* name = SDL_GetCurrentAudioDriver();
  return name ? name : "";
}

}  // namespace platform
