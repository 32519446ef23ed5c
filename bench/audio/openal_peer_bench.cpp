// One 882-frame block (20 ms at 44100 Hz) of 1 to 64 looping voices: our voices through four
// buses that send to two aux buses and the master reader (as the game mixes them), against
// OpenAL Soft rendering the same voices (same tones, same gains, looping, at the output rate)
// through its loopback device into float stereo at 44100 Hz. Blocks of each side run in turn;
// the counters give both block times (medians of the block means) and the ratio ours / OpenAL.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "audio/mix/float_mixer.h"
#include "audio/mix/output_system.h"
#include "audio/mix/sound_player.h"

using namespace TorvMix;

namespace {

constexpr uint32_t kBlockFrames = 882;

std::vector<int16_t> Tone(uint32_t frames, double hz) {
  std::vector<int16_t> s(frames * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    auto v = int16_t(std::lround(8000.0 * std::sin(2.0 * M_PI * hz * i / 44100.0)));
    s[2 * i] = v;
    s[2 * i + 1] = int16_t(v / 2);
  }
  return s;
}

// Whole-number frequencies fit whole cycles into the one-second tone, so the loop has no jump.
// Voice 0 has 220 Hz, voice 63 has 2110 Hz.
double ToneHz(int v) { return 220.0 + 30.0 * v; }
// Both sides take their gain from here, so a change applies to both mixes.
float VoiceGain(int v) { return 0.5f + 0.01f * float(v); }

// Our side: the buses, the voices and the master reader.
struct OurMix {
  std::unique_ptr<cBusMixer> aux0, aux1;
  std::vector<std::unique_ptr<cBusMixer>> buses;
  std::vector<std::unique_ptr<cSound>> sounds;
  std::unique_ptr<cWaveSourceReader> reader;
  std::vector<int16_t> out = std::vector<int16_t>(kBlockFrames * 2);

  // Builds on the master bus, which the sound system owns, so Init must have run first. The two
  // aux buses are owned here and lent to the master by pointer.
  explicit OurMix(int voices) {
    cBusMixer* master = GetMasterBus();
    aux0.reset(new cBusMixer(GetBusFormat(), false));
    aux1.reset(new cBusMixer(GetBusFormat(), false));
    master->SetSendInput(0, aux0.get());
    master->SetSendInput(1, aux1.get());
    for (int b = 0; b < 4; ++b) {
      buses.emplace_back(new cBusMixer(GetBusFormat(), false));
      buses.back()->SetVolume(0.8f);
      buses.back()->SetSendLevel(0, 0.3f);
      buses.back()->SetSendLevel(1, 0.2f);
      buses.back()->Play(-1);
    }
    for (int v = 0; v < voices; ++v) {
      auto* pcm = Torv::cPcmReader::FromSamples(Tone(44100, ToneHz(v)), 2);
      sounds.emplace_back(new cSound(pcm, pcm));
      cSound* s = sounds.back().get();
      s->SetOutput(buses[size_t(v % 4)].get());
      s->SetVolume(VoiceGain(v));
      if (v % 2) s->SetPan(0.2f + 0.02f * float(v));
      s->Play(-1);
      // The tone is 50 blocks long, far less than a run, so it has to loop to keep the load
      // constant.
      s->GetSampleBuffer()->mbLooping = true;
    }
    reader.reset(new cWaveSourceReader(master, master, Torv::GetOutputFormat()));
  }
  // Takes things down from the consumer back to the sources: the reader, then the sounds, then the
  // buses they play into. The aux members are freed after this body ends, so the master has to let
  // go of both pointers here or it would keep dangling ones.
  ~OurMix() {
    reader.reset();
    sounds.clear();
    buses.clear();
    GetMasterBus()->ClearSends();
    GetMasterBus()->SetSendInput(0, nullptr);
    GetMasterBus()->SetSendInput(1, nullptr);
  }
  void Block() {
    uint32_t read = 0;
    reader->Read(out.data(), uint32_t(out.size() * 2), &read);
    benchmark::DoNotOptimize(out.data());
  }
};

// OpenAL Soft's side: a loopback device rendering float stereo at 44100 Hz.
struct PeerMix {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  std::vector<ALuint> buffers, sources;
  std::vector<float> out = std::vector<float>(kBlockFrames * 2);
  LPALCRENDERSAMPLESSOFT render = nullptr;
  bool ok = false;

  // Any early return leaves ok false and the handles it did not reach null. The destructor tests
  // those handles, so a half-built peer is still taken down properly.
  explicit PeerMix(int voices) {
    // The loopback functions are needed to open the device in the first place, so the extension is
    // looked up without one.
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return;
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!open || !render) return;
    device = open(nullptr);
    if (!device) return;
    // Key and value pairs ended by a 0. A loopback device has no hardware to take a format from,
    // so channels, sample type and rate are all given here.
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                            ALC_FLOAT_SOFT, ALC_FREQUENCY, 44100, 0};
    context = alcCreateContext(device, attrs);
    if (!context) return;
    alcMakeContextCurrent(context);
    buffers.resize(size_t(voices));
    sources.resize(size_t(voices));
    alGenBuffers(voices, buffers.data());
    alGenSources(voices, sources.data());
    for (int v = 0; v < voices; ++v) {
      std::vector<int16_t> tone = Tone(44100, ToneHz(v));
      // OpenAL copies the samples, so tone may go at the end of the pass. The size is in bytes:
      // 44100 * 2 * 2 = 176400.
      alBufferData(buffers[size_t(v)], AL_FORMAT_STEREO16, tone.data(),
                   ALsizei(tone.size() * 2), 44100);
      ALuint s = sources[size_t(v)];
      alSourcei(s, AL_BUFFER, ALint(buffers[size_t(v)]));
      alSourcei(s, AL_LOOPING, AL_TRUE);
      alSourcef(s, AL_GAIN, VoiceGain(v));
      alSourcePlay(s);
    }
    // OpenAL keeps the first error until it is read, so one check here covers the calls of the
    // whole loop.
    ok = alGetError() == AL_NO_ERROR;
  }
  ~PeerMix() {
    if (context) {
      // Sources go first, because a buffer still attached to a source cannot be deleted. The
      // context is then made non-current before it is destroyed, and the device is closed last.
      alSourceStopv(ALsizei(sources.size()), sources.data());
      alDeleteSources(ALsizei(sources.size()), sources.data());
      alDeleteBuffers(ALsizei(buffers.size()), buffers.data());
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(context);
    }
    if (device) alcCloseDevice(device);
  }
  void Block() {
    // Takes the length in frames, not bytes; out has room for two floats per frame.
    render(device, out.data(), ALCsizei(kBlockFrames));
    benchmark::DoNotOptimize(out.data());
  }
};

void BM_MixAgainstOpenAl(benchmark::State& state) {
  const int voices = int(state.range(0));
  cTorvSoundSystem::Init();
  {
    // Both mixes live side by side for the whole run and are destroyed before Shutdown, the peer
    // first.
    OurMix ours(voices);
    PeerMix peer(voices);
    if (!peer.ok) {
      state.SkipWithError("no OpenAL loopback device");
    } else {
      using Clock = std::chrono::steady_clock;
      // Blocks timed in one stretch. Each pass of the benchmark loop runs 16 blocks of each side,
      // so the time the library itself reports covers 32 blocks of both; the counters are what
      // tells the sides apart.
      constexpr int kBlock = 16;
      std::vector<double> a, b;
      bool oursFirst = true;
      for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
          // With oursFirst true, k = 0 is ours and k = 1 the peer; with it false the order flips.
          // Either way each side runs once per pass.
          bool mine = oursFirst == (k == 0);
          auto t0 = Clock::now();
          for (int i = 0; i < kBlock; ++i) {
            if (mine) ours.Block(); else peer.Block();
          }
          // The mean time of one block in microseconds: a stretch of 1600 gives 100.
          double us =
              std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / kBlock;
          (mine ? a : b).push_back(us);
        }
        // Swapping the order each pass keeps one side from always running on caches the other has
        // just filled.
        oursFirst = !oursFirst;
      }
      // Takes a copy, so sorting leaves the recorded order alone. An even count gives the upper of
      // the two middle values: 1, 2, 3, 4 gives 3. No samples give 0.
      auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
      };
      double mine = median(a), theirs = median(b);
      state.counters["ours_us"] = mine;
      state.counters["openal_us"] = theirs;
      // Below 1 means our mixer is the faster: 150 against 300 gives 0.5. The test avoids a
      // division by zero when nothing was timed.
      state.counters["ratio"] = theirs > 0 ? mine / theirs : 0;
    }
  }
  cTorvSoundSystem::Shutdown();
}

BENCHMARK(BM_MixAgainstOpenAl)->Arg(1)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
