// The SDL audio backend of the ring output. Each ring opens its own stream on
// the default device, so other users of SDL audio in the process (the engine's
// sound manager) play at the same time; SDL counts subsystem users.
#include <SDL.h>


#include "audio/data/message.h"
#include "audio/mix/ring_output.h"

namespace Torv {

namespace {

class cSdlRingOutput : public cRingOutputBase {
 public:
  cSdlRingOutput(uint32_t bytes, const tWaveFormat& format) : cRingOutputBase(bytes, format) {}

  ~cSdlRingOutput() override {
    if (mDevice) SDL_CloseAudioDevice(mDevice);  // waits for a running callback
    if (mbSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool Open(std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      *error = SDL_GetError();
      return false;
    }
    mbSubsystem = true;
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = int(mFormat.nSamplesPerSec);
    want.format = AUDIO_S16LSB;
    want.channels = Uint8(mFormat.nChannels);
    want.samples = 1024;
    want.callback = &cSdlRingOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have;
    mDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (mDevice == 0) {
      *error = SDL_GetError();
      return false;
    }
    return true;
  }

  int32_t Play() override {
    cRingOutputBase::Play();
    SDL_PauseAudioDevice(mDevice, 0);
    return 0;
  }

  int32_t Stop() override {
    SDL_PauseAudioDevice(mDevice, 1);
    return cRingOutputBase::Stop();
  }

 private:
  static void SDLCALL Callback(void* userdata, Uint8* stream, int len) {
    auto* self = static_cast<cSdlRingOutput*>(userdata);
    if (len <= 0) return;
    if (!self->IsPlaying()) {
      SDL_memset(stream, 0, size_t(len));
      return;
    }
    uint32_t left = uint32_t(len);
    while (left > 0) {
      uint32_t n = left > self->muSize ? self->muSize : left;
      self->Consume(stream, n);
      stream += n;
      left -= n;
    }
  }

  SDL_AudioDeviceID mDevice = 0;
  bool mbSubsystem = false;
};

}  // namespace

cIRingOutput* OpenSdlRingOutput(uint32_t bytes, const tWaveFormat& format) {
  auto* output = new cSdlRingOutput(bytes, format);
  std::string error;
  if (!output->Open(&error)) {
    delete output;
      LogLine("Audio output: cannot open the audio device: %s", error.c_str());
    return nullptr;
  }
  return output;
}

}  // namespace Torv
