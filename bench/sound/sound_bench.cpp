// Sound benchmarks: decoding one second of 44.1 kHz stereo Ogg Vorbis, and one mixer pass
// (1024 frames, the callback's length) over 16 playing streams.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/files/file.h"
#include "core/sound/sound_fixture_encode.h"
#include "core/sound/sounddata.h"
#include "platform/audio.h"

namespace {

// Encodes on the first call only and keeps the bytes until the program ends, so the data pointer
// passed to AddMemoryFile stays valid after the benchmark returns.
const std::string& OneSecondOgg() {
  static const std::string bytes =
      soundtest::EncodeOgg(soundtest::Sine(2, 44100, 44100, 440.0, 0.5), 2, 44100, 0.4f);
  return bytes;
}

void BM_DecodeOneSecond(benchmark::State& state) {
  const std::string& ogg = OneSecondOgg();
  AddMemoryFile("bench_tone.ogg", ogg.data(), uint32_t(ogg.size()));
  TOggDataSource source;
  if (!source.Open("bench_tone.ogg", state.range(0) != 0)) {
    state.SkipWithError("open failed");
    return;
  }
  // Sized from the opened source and allocated outside the timed loop.
  std::vector<uint8_t> pcm(size_t(source.GetLength()));
  for (auto _ : state) {
    // Each pass starts again at offset 0 and asks for the whole length, so the passes request the
    // same work.
    uint32_t got = source.Read(pcm.data(), 0, uint32_t(pcm.size()));
    benchmark::DoNotOptimize(got);
  }
  // Counts the PCM bytes asked for, not the compressed Ogg bytes.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pcm.size()));
  state.SetLabel(state.range(0) ? "from file" : "from memory");
}
BENCHMARK(BM_DecodeOneSecond)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_MixSixteenStreams(benchmark::State& state) {
  const int rate = int(state.range(0));
  // The benchmark calls Mix itself in the loop below. The device is declared before the buffers,
  // so the buffers are destroyed first.
  auto device = platform::AudioDevice::CreateManual(44100, 1024);
  std::vector<std::unique_ptr<platform::AudioBuffer>> buffers;
  std::vector<int16_t> tone = soundtest::Sine(2, rate, rate * 2, 440.0, 0.05);
  for (int i = 0; i < 16; ++i) {
    platform::AudioFormat format;
    format.rate = rate;
    std::unique_ptr<platform::AudioBuffer> b;
    // The tone holds 16-bit samples, so its size in bytes is twice its element count.
    device->CreateBuffer(format, uint32_t(tone.size() * 2), &b);
    void *p1, *p2;
    uint32_t n1, n2;
    // Locks the whole buffer from offset 0. The tone goes into the first span, n1 bytes long, and
    // both spans are handed back to Unlock.
    b->Lock(0, b->Size(), &p1, &n1, &p2, &n2);
    std::memcpy(p1, tone.data(), n1);
    b->Unlock(p1, n1, p2, n2);
    b->SetVolume(-600);
    b->Play(true);
    buffers.push_back(std::move(b));
  }
  // 1024 frames of two channels make 2048 samples.
  std::vector<int16_t> out(1024 * 2);
  for (auto _ : state) {
    device->Mix(out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
  }
  // Items are output frames. At 44,100 Hz, 1024 frames last about 23.2 ms, the time one pass has
  // before the next is due.
  state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
  state.SetLabel(rate == 44100 ? "same rate" : "converted rate");
}
// The device runs at 44,100 Hz, so the 22,050 Hz streams add the cost of rate conversion.
BENCHMARK(BM_MixSixteenStreams)->Arg(44100)->Arg(22050)->Unit(benchmark::kMicrosecond);

}  // namespace
