// One 882-frame block (20 ms) through the float mixer and the master reader,
// with 1 to 64 playing voices over four buses that send to two aux buses.
// Goal: under 1 ms for 32 voices on one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/mix/float_mixer.h"
#include "audio/mix/output_system.h"
#include "audio/mix/sound_player.h"

using namespace TorvMix;

namespace {

// Interleaved stereo with the right channel at half the left, so the peaks are 8000 and 4000, well
// inside 16 bits.
std::vector<int16_t> Tone(uint32_t frames, double hz) {
  std::vector<int16_t> s(frames * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    auto v = int16_t(std::lround(8000.0 * std::sin(2.0 * M_PI * hz * i / 44100.0)));
    s[2 * i] = v;
    s[2 * i + 1] = int16_t(v / 2);
  }
  return s;
}

void BM_MixBlock(benchmark::State& state) {
  const int voices = int(state.range(0));
  cTorvSoundSystem::Init();
  {
    // This inner scope makes the mixers, sounds and reader go away before Shutdown takes down the
    // sound system.
    cBusMixer* master = GetMasterBus();
    cBusMixer aux0(GetBusFormat(), false), aux1(GetBusFormat(), false);
    master->SetSendInput(0, &aux0);
    master->SetSendInput(1, &aux1);
    std::vector<std::unique_ptr<cBusMixer>> buses;
    for (int b = 0; b < 4; ++b) {
      buses.emplace_back(new cBusMixer(GetBusFormat(), false));
      buses.back()->SetVolume(0.8f);
      buses.back()->SetSendLevel(0, 0.3f);
      buses.back()->SetSendLevel(1, 0.2f);
      buses.back()->Play(-1);
    }
    std::vector<std::unique_ptr<cSound>> sounds;
    for (int v = 0; v < voices; ++v) {
      auto* pcm = Torv::cPcmReader::FromSamples(Tone(44100, 220.0 + 30.0 * v), 2);
      sounds.emplace_back(new cSound(pcm, pcm));
      cSound* s = sounds.back().get();
      // Voices are dealt out in turn: 32 of them give each bus 8, while a single voice leaves
      // three buses without input.
      s->SetOutput(buses[size_t(v % 4)].get());
      s->SetVolume(0.5f + 0.01f * float(v));
      if (v % 2) s->SetPan(0.2f + 0.02f * float(v));
      s->Play(-1);
      // The tone lasts 44100 frames, or 50 blocks of 882. Without looping the voices would run out
      // and later blocks would time silence.
      s->GetSampleBuffer()->mbLooping = true;
    }
    cWaveSourceReader reader(master, master, Torv::GetOutputFormat());
    std::vector<int16_t> out(882 * 2);
    for (auto _ : state) {
      uint32_t read = 0;
      // The size is in bytes: 1764 samples * 2 = 3528.
      reader.Read(out.data(), uint32_t(out.size() * 2), &read);
      benchmark::DoNotOptimize(out.data());
    }
    // kIsRate divides the frame count by the elapsed time; 44100 would be just real time.
    state.counters["frames/s"] =
        benchmark::Counter(double(state.iterations()) * 882.0, benchmark::Counter::kIsRate);
    size_t live = 0;
    // Counts the voices still playing at the end. A number below the argument means the timing
    // covered fewer voices than it claims.
    for (auto& s : sounds) live += s->IsPlaying() ? 1 : 0;
    state.counters["playing"] = double(live);
    // Sounds go before the buses they play into.
    sounds.clear();
    buses.clear();
    master->ClearSends();
  }
  cTorvSoundSystem::Shutdown();
}

BENCHMARK(BM_MixBlock)->Arg(1)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
