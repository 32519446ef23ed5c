/*
 * Exercises the output system and its player together with the capture, null and SDL ring outputs
 * beneath them. Most tests move a capture ring's play cursor by hand and then call Update, so
 * every offset, read size and captured byte can be predicted. Two chain tests add the sound
 * system, the master bus and its reader, one on the manual clock and one on the real render
 * thread. The rest cover backend selection, capture files and the ring's locking. Backend settings
 * and environment variables outlive a test, so the order of setting and clearing them matters.
 */
#include "audio/mix/output_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "audio/mix/global_lock.h"
#include "audio/mix/mix_test_util.h"
#include "audio/mix/ring_output.h"
#include "audio/mix/sound_player.h"
#include "tests/harness/test_env.h"

using namespace Torv;
using vesktest::cTestPcmReader;

namespace {

constexpr uint32_t kRing = 32768;

// Bytes 0, 1, 2, ... and the sizes asked.
class CountingReader : public cIReader {
 public:
  int32_t Open() override { return 0; }
  int32_t Close() override { return 0; }
  int32_t Read(void* dst, uint32_t bytes, uint32_t* read) override {
    // Records the size requested, before the limit shortens it, so tests can check how the player
    // split a fill.
    asked.push_back(bytes);
    uint32_t n = limit ? std::min(limit, bytes) : bytes;
    auto* p = static_cast<uint8_t*>(dst);
    // The counter runs on across reads, so the bytes show where in the stream they came from.
    for (uint32_t i = 0; i < n; ++i) p[i] = uint8_t(next++);
    if (read) *read = n;
    return 0;
  }
  std::vector<uint32_t> asked;
  uint32_t limit = 0;  // 0: all
  // Starting at 1 makes the first 255 bytes nonzero and so distinct from silence.
  uint32_t next = 1;
};

class RingPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The system takes ownership below; the raw pointer stays valid until TearDown resets the
    // system.
    capture = new cCaptureRingOutput(kRing, true);
    system.reset(new cTorvDirectSoundSystem(nullptr, cAutoPtr<cIRingOutput>(capture)));
    player.reset(new cTorvDirectSoundPlayer(system.get()));
    ASSERT_EQ(player->Attach(&reader, nullptr), 0);
    ASSERT_EQ(player->Play(), 0);
  }
  void TearDown() override {
    // The player goes first, because its destructor calls into the system and stops the ring.
    player.reset();
    system.reset();
  }
  // A frame is 4 bytes, so 5000 bytes are 1250 frames. This moves only the device's cursor; the
  // refill waits for Update.
  void Advance(uint32_t bytes) { capture->AdvanceFrames(bytes / 4); }

  CountingReader reader;
  cCaptureRingOutput* capture = nullptr;  // owned by the system
  std::unique_ptr<cTorvDirectSoundSystem> system;
  std::unique_ptr<cTorvDirectSoundPlayer> player;
};

TEST_F(RingPlayerTest, FillsWhatThePlayCursorPassed) {
  Advance(5000);
  system->Update();
  EXPECT_EQ(reader.asked, std::vector<uint32_t>{5000});
  EXPECT_EQ(player->GetWriteOffset(), 5000u);
}

TEST_F(RingPlayerTest, WrappingFillReadsTwoParts) {
  Advance(30000);
  system->Update();
  ASSERT_EQ(player->GetWriteOffset(), 30000u);
  // Leaves only the reads of the wrapping fill to compare.
  reader.asked.clear();
  // 30000 + 4768 passes the end of the ring and lands on 2000. The fill is then 2768 bytes up to
  // the end and 2000 from the start, each with its own read.
  Advance(4768);
  uint32_t play = 0;
  capture->GetCurrentPosition(&play, nullptr);
  ASSERT_EQ(play, 2000u);
  system->Update();
  EXPECT_EQ(reader.asked, (std::vector<uint32_t>{2768, 2000}));
  EXPECT_EQ(player->GetWriteOffset(), 2000u);
}

TEST_F(RingPlayerTest, NoReadWhenTheCursorEqualsTheWriteOffset) {
  system->Update();
  Advance(4000);
  system->Update();
  reader.asked.clear();
  // Cursor and offset both stand at 4000, so the fill is empty and the reader is not asked.
  system->Update();
  EXPECT_TRUE(reader.asked.empty());
}

TEST_F(RingPlayerTest, StopAndPlayKeepTheWriteOffset) {
  Advance(4000);
  system->Update();
  EXPECT_EQ(player->Stop(), 0);
  EXPECT_EQ(system->GetUpdateList().Size(), 0u);
  Advance(4000);  // stopped: the cursor stands
  // Stop took the player off the list, so this tick reaches nobody.
  system->Update();
  EXPECT_EQ(player->GetWriteOffset(), 4000u);
  EXPECT_EQ(player->Play(), 0);
  Advance(1000);
  // The offset survived the stop, so the fill is 5000 - 4000 = 1000 bytes rather than a restart
  // from 0.
  system->Update();
  EXPECT_EQ(player->GetWriteOffset(), 5000u);
  EXPECT_EQ(reader.asked, (std::vector<uint32_t>{4000, 1000}));
}

TEST_F(RingPlayerTest, BytesTheReaderDidNotDeliverAreSilence) {
  // One full lap of data, then a reader that delivers only half.
  Advance(8000);
  system->Update();
  // The next byte is number 8001, which is 65 modulo 256, so the 100 delivered bytes run from 65
  // to 164 and none is zero.
  reader.limit = 100;
  // Brings the cursor round to 0, so the next fill covers 8000 to the end of the ring in one part.
  Advance(kRing - 8000);
  system->Update();
  Advance(8000);
  capture->ClearCaptured();
  // Starts at 8000 and goes once round without a refill, so the short fill is captured first and
  // the first 8000 bytes of the ring last.
  Advance(kRing);  // play the whole second lap
  auto bytes = capture->Captured();
  ASSERT_EQ(bytes.size(), kRing);
  // After the 8000 bytes of the first lap: the 100 delivered, then zeros.
  for (uint32_t i = 8000 - 8000; i < 100; ++i) EXPECT_NE(bytes[i], 0) << i;
  // Stops before the last 8000 bytes, which hold the data of the first fill again.
  for (uint32_t i = 100; i < kRing - 8000; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST_F(RingPlayerTest, PlayAndStopWithoutARingFail) {
  // An empty pointer means no device. Attach then leaves the player without a ring, which is why
  // Play and Stop fail too.
  cTorvDirectSoundSystem none(nullptr, cAutoPtr<cIRingOutput>());
  EXPECT_FALSE(none.HasDevice());
  cTorvDirectSoundPlayer p(&none);
  EXPECT_EQ(p.Attach(&reader, nullptr), kOutputBufferFailed);
  EXPECT_EQ(p.Play(), kOutputBufferFailed);
  EXPECT_EQ(p.Stop(), kOutputBufferFailed);
}

// The whole chain on the manual clock: a sine through a sound, the master
// bus, the master reader and the player, captured without a gap.
TEST(OutputChain, TwoSecondsOfASineWithoutAGap) {
  // Shutdown comes after the inner block, so the sound, the player and the system are gone before
  // the mixer is.
  TorvMix::cTorvSoundSystem::Init();
  const uint32_t frames = 2 * 44100;
  std::vector<int16_t> sine(frames * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    int16_t v = int16_t(std::lround(12000.0 * std::sin(2.0 * M_PI * 440.0 * i / 44100.0)));
    sine[2 * i] = v;
    // The right channel is the negated left, so swapped or summed channels would fail the
    // comparison.
    sine[2 * i + 1] = int16_t(-v);
  }
  sine[0] = 1;  // marks the first frame
  {
    auto* capture = new cCaptureRingOutput(kRing, true);
    cTorvDirectSoundSystem system(nullptr, cAutoPtr<cIRingOutput>(capture));
    TorvMix::cBusMixer* master = TorvMix::GetMasterBus();
    TorvMix::cWaveSourceReader masterReader(master, master, GetOutputFormat());
    cTorvDirectSoundPlayer player(&system);
    player.Attach(&masterReader, &masterReader);
    player.Play();
    std::unique_ptr<TorvMix::cSound> sound(vesktest::MakeSound(sine, 2));
    sound->Play(-1);
    // 20 ms ticks of 882 frames, for the sound plus a ring of latency.
    for (int tick = 0; tick < 110; ++tick) {
      // The device moves first and the player then refills those 3528 bytes. 110 ticks make 97020
      // frames, enough for the ring's 8192 and the sound's 88200.
      capture->AdvanceFrames(882);
      system.Update();
    }
    EXPECT_EQ(capture->GetUnderruns(), 0u);
    auto bytes = capture->Captured();
    const int16_t* s = reinterpret_cast<const int16_t*>(bytes.data());
    size_t count = bytes.size() / 2;
    // Counts samples, not frames. The sine begins at 0 like the silence before it, so without the
    // 1 written into sine[0] this scan would stop a frame late.
    size_t first = 0;
    while (first < count && s[first] == 0) ++first;
    // Also keeps the comparison loop below inside the captured data.
    ASSERT_LT(first + sine.size(), count);
    // A ring holds 16384 samples, and one tick adds 1764.
    EXPECT_LE(first, size_t(kRing / 2 + 882 * 2));  // about one ring of latency
    // Equality is exact: 16-bit values survive the way through float unchanged when no gain alters
    // them.
    for (size_t i = 0; i < sine.size(); ++i) ASSERT_EQ(s[first + i], sine[i]) << i;
    for (size_t i = first + sine.size(); i < count; ++i) ASSERT_EQ(s[i], 0) << i;
    player.Stop();
  }
  TorvMix::cTorvSoundSystem::Shutdown();
}

// Notes the time of every render tick. The mutex is there because Update runs on the timer's
// thread while the vector belongs to the test.
class TickProbe : public cIUpdate {
 public:
  int32_t Update() override {
    std::lock_guard<std::mutex> lock(mutex);
    times.push_back(std::chrono::steady_clock::now());
    return 0;
  }
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> times;
};

// The null output with the real 20 ms render thread for five seconds.
TEST(OutputChain, NullOutputRunsOnTheRenderThreadWithoutUnderrun) {
  TorvMix::cTorvSoundSystem::Init();
  {
    // Owned by the system; the pointer is kept to read the counters afterwards.
    auto* null = new cNullRingOutput(kRing);
    cTorvDirectSoundSystem system(nullptr, cAutoPtr<cIRingOutput>(null));
    TorvMix::cBusMixer* master = TorvMix::GetMasterBus();
    TorvMix::cWaveSourceReader masterReader(master, master, GetOutputFormat());
    cTorvDirectSoundPlayer player(&system);
    ASSERT_EQ(player.Attach(&masterReader, &masterReader), 0);
    // Six seconds of sound outlast the five seconds of rendering, so the source does not run dry.
    std::unique_ptr<TorvMix::cSound> sound(
        vesktest::MakeSound(std::vector<int16_t>(6 * 44100 * 2, 1000), 2));
    {
      cAutoCriticalSection lock(GetGlobalLock());
      sound->Play(-1);
    }
    TickProbe probe;
    // Added before the timer starts, so the list is not changed while the render thread walks it.
    system.GetUpdateList().Add(&probe);
    player.Play();
    ASSERT_EQ(system.Start(), 0);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    // Joins the render thread, so the list can be changed and the counters read without a tick in
    // between.
    system.Stop();
    EXPECT_EQ(system.GetTimer(), nullptr);
    player.Stop();
    system.GetUpdateList().Remove(&probe);
    EXPECT_EQ(null->GetUnderruns(), 0u);
    std::vector<std::chrono::steady_clock::time_point> times;
    {
      std::lock_guard<std::mutex> lock(probe.mutex);
      times = probe.times;
    }
    // Five seconds hold 250 ticks of 20 ms; the bounds allow 50 missing and 2 extra.
    ASSERT_GE(times.size(), 200u);
    EXPECT_LE(times.size(), 252u);
    double worst = 0;
    for (size_t i = 1; i < times.size(); ++i)
      worst = std::max(
          worst, std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count());
    EXPECT_LT(worst, 150.0);  // inside the ring's 186 ms
    // One second is 44100 * 4 = 176400 bytes, so more than four of the five seconds must have been
    // consumed.
    EXPECT_GT(null->GetConsumedBytes(), 4u * 176400);
    // Declared last in the block, so the lock is released before the player and the system are
    // destroyed.
    cAutoCriticalSection glock(GetGlobalLock());
    sound.reset();
  }
  TorvMix::cTorvSoundSystem::Shutdown();
}

TEST(RingOutputBackend, SettingBeatsTheEnvironmentAndUnknownFails) {
  tbtest::ScopedEnv headless("VESK_AUDIO_OUTPUT", "null");
  EXPECT_EQ(GetRingOutputBackend(), "null");
  // The setting now wins although the variable still says null.
  SetRingOutputBackend("capture");
  EXPECT_EQ(GetRingOutputBackend(), "capture");
  std::unique_ptr<cIRingOutput> out(OpenRingOutput(kRing, GetOutputFormat()));
  EXPECT_NE(dynamic_cast<cCaptureRingOutput*>(out.get()), nullptr);
  SetRingOutputBackend("nonesuch");
  EXPECT_EQ(OpenRingOutput(kRing, GetOutputFormat()), nullptr);
  // Null withdraws the setting, which leaves the choice to the environment and, once the variable
  // is unset, to the built-in sdl.
  SetRingOutputBackend(nullptr);
  unsetenv("VESK_AUDIO_OUTPUT");
  EXPECT_EQ(GetRingOutputBackend(), "sdl");
}

// Fills the ring with the samples and lets the device consume them.
void PlayThrough(cCaptureRingOutput& capture, const std::vector<int16_t>& samples) {
  void* part1 = nullptr;
  void* part2 = nullptr;
  uint32_t bytes1 = 0, bytes2 = 0;
  const uint32_t bytes = uint32_t(samples.size() * 2);
  // Locking from offset 0 gives a single part as long as the samples fit the ring, and the copy
  // below relies on that by using part1 alone.
  ASSERT_EQ(capture.Lock(0, bytes, &part1, &bytes1, &part2, &bytes2), 0);
  std::memcpy(part1, samples.data(), bytes);
  ASSERT_EQ(capture.Unlock(part1, bytes1, part2, bytes2), 0);
  capture.Play();
  // Two samples make a frame, so the device consumes exactly what was written.
  capture.AdvanceFrames(uint32_t(samples.size() / 2));
}

uint32_t LeWord(const std::string& s, size_t at) {
  uint32_t v = 0;
  // Goes from the highest byte down: the bytes 10 B1 02 00 (hex) give 0x0002B110, which is 176400.
  // The cast to uint8_t stops a negative char from spreading its sign into the upper bits.
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(s[at + size_t(i)]);
  return v;
}

TEST(CaptureFile, KeepsTheRenderingAsWavOrRawSamples) {
  // Eight samples are four frames or 16 bytes, well inside the 64-byte ring, and include both ends
  // of the 16-bit range.
  const std::vector<int16_t> samples = {0, 1, -1, 16384, -32768, 32767, 100, -100};
  const std::string samplesBytes(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
  const std::string dir = tbtest::MakeTempDir("capture");
  struct Case {
    const char* name;
    eCaptureFileFormat format;
  } cases[] = {{"wav", eCaptureFileFormat::kWav}, {"s16", eCaptureFileFormat::kRawS16},
               {"f32", eCaptureFileFormat::kRawF32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    eCaptureFileFormat parsed;
    ASSERT_TRUE(ParseCaptureFileFormat(c.name, &parsed));
    EXPECT_EQ(parsed, c.format);
    const std::string path = dir + "/out." + c.name;
    {
      // The inner block destroys the capture before the file is read back, so the checks see the
      // finished file.
      cCaptureRingOutput capture(64, true);
      ASSERT_TRUE(capture.SetCaptureFile(path, c.format));
      PlayThrough(capture, samples);
      EXPECT_TRUE(capture.Captured().empty());  // in the file, not in memory
    }
    const std::string file = tbtest::ReadFile(path);
    if (c.format == eCaptureFileFormat::kWav) {
      ASSERT_EQ(file.size(), 44 + samplesBytes.size());
      EXPECT_EQ(file.substr(0, 4), "RIFF");
      // The RIFF size leaves out its own 8 leading bytes: 60 bytes of file give 52.
      EXPECT_EQ(LeWord(file, 4), 36 + samplesBytes.size());
      EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
      EXPECT_EQ(LeWord(file, 16), 16u);
      EXPECT_EQ(LeWord(file, 20), 0x00020001u);  // PCM, 2 channels
      EXPECT_EQ(LeWord(file, 24), 44100u);
      // Bytes per second: 44100 frames of 4 bytes.
      EXPECT_EQ(LeWord(file, 28), 176400u);
      EXPECT_EQ(LeWord(file, 32), 0x00100004u);  // 4 bytes a frame, 16 bits
      EXPECT_EQ(file.substr(36, 4), "data");
      EXPECT_EQ(LeWord(file, 40), samplesBytes.size());
      EXPECT_EQ(file.substr(44), samplesBytes);
    } else if (c.format == eCaptureFileFormat::kRawS16) {
      EXPECT_EQ(file, samplesBytes);
    } else {
      ASSERT_EQ(file.size(), samples.size() * 4);
      for (size_t i = 0; i < samples.size(); ++i) {
        float f = 0;
        std::memcpy(&f, file.data() + 4 * i, 4);
        // Dividing by a power of two is exact, so 16384 must come back as 0.5 and -32768 as -1.
        EXPECT_EQ(f, float(samples[i]) / 32768.0f) << i;
      }
    }
  }
  // An unknown name is refused, and a null result pointer is accepted with it.
  EXPECT_FALSE(ParseCaptureFileFormat("mp3", nullptr));
}

TEST(CaptureFile, AnUnwritableFileKeepsTheCaptureInMemory) {
  cCaptureRingOutput capture(64, true);
  // The parent directories do not exist, so the file cannot be created and the call reports false.
  EXPECT_FALSE(capture.SetCaptureFile(tbtest::MakeTempDir("capture") + "/no/such/dir/out.wav",
                                      eCaptureFileFormat::kWav));
  PlayThrough(capture, {1, 2, 3, 4});
  // Four samples of two bytes, held in memory because no file took them.
  EXPECT_EQ(capture.Captured().size(), 8u);
}

TEST(CaptureFile, TheCaptureBackendTakesItsFileFromTheEnvironment) {
  const std::string path = tbtest::MakeTempDir("capture") + "/env.raw";
  setenv("VESK_CAPTURE_FILE", path.c_str(), 1);
  // Raw samples have no header, which is why the new file can be expected to be empty.
  setenv("VESK_CAPTURE_FORMAT", "s16", 1);
  SetRingOutputBackend("capture");
  {
    std::unique_ptr<cIRingOutput> out(OpenRingOutput(kRing, GetOutputFormat()));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(tbtest::ReadFile(path), "");  // created, empty
  }
  SetRingOutputBackend(nullptr);
  // The variables belong to the whole process; left set, they would send later captures to this
  // file.
  unsetenv("VESK_CAPTURE_FILE");
  unsetenv("VESK_CAPTURE_FORMAT");
}

TEST(RingOutputBackend, TheManualOutputIsACaptureOnTheOwnersClock) {
  SetRingOutputBackend("manual");
  std::unique_ptr<cIRingOutput> out(OpenRingOutput(kRing, GetOutputFormat()));
  auto* manual = dynamic_cast<cCaptureRingOutput*>(out.get());
  ASSERT_NE(manual, nullptr);
  // The output already exists, so withdrawing the setting affects only later opens.
  SetRingOutputBackend(nullptr);
  manual->Play();
  // Long enough for an output with its own clock to have consumed something.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(manual->GetConsumedBytes(), 0u);  // no clock of its own
  // Dropped frames (of two 16-bit samples) are consumed and not kept; the next ones are.
  manual->DropNextFrames(3);
  // Ten samples are five frames, or 20 bytes. The three dropped frames take samples 1 to 6, so 7
  // to 10 remain as 8 bytes.
  PlayThrough(*manual, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  const std::vector<uint8_t> kept = manual->Captured();
  ASSERT_EQ(kept.size(), 8u);
  EXPECT_EQ(kept[0], 7);
  EXPECT_EQ(kept[6], 10);
  EXPECT_EQ(manual->GetConsumedBytes(), 20u);
}

TEST(RingOutputBackend, NoDeviceMeansInitFails) {
  // SDL knows no driver of this name, so opening the device fails on any machine.
  setenv("SDL_AUDIODRIVER", "nonesuch", 1);
  SetRingOutputBackend("sdl");
  EXPECT_EQ(cTorvDirectSoundSystem::Init(nullptr), 1);
  EXPECT_EQ(cTorvDirectSoundSystem::Init(nullptr), 1);  // no retry
  // The failed Init still leaves a system in place, which is why the second call finds it and does
  // not try again.
  ASSERT_NE(cTorvDirectSoundSystem::Get(), nullptr);
  EXPECT_FALSE(cTorvDirectSoundSystem::Get()->HasDevice());
  // Needed so that a later Init does not find the system without a device.
  cTorvDirectSoundSystem::Shutdown();
  EXPECT_EQ(cTorvDirectSoundSystem::Get(), nullptr);
  SetRingOutputBackend(nullptr);
}

TEST(RingOutputBackend, SdlDummyDeviceConsumesTheRing) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Opened directly, so the backend setting plays no part.
  std::unique_ptr<cIRingOutput> out(OpenSdlRingOutput(kRing, GetOutputFormat()));
  ASSERT_NE(out, nullptr);
  uint32_t play = 0;
  // Before Play the cursor has to rest at 0; otherwise the wait below would prove nothing.
  out->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 0u);
  out->Play();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // The device consumes on its own time, so the cursor is polled until it first moves, for two
  // seconds at most.
  while (play == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    out->GetCurrentPosition(&play, nullptr);
  }
  EXPECT_NE(play, 0u);
  out->Stop();
}

TEST(RingOutput, LockGivesTwoPartsWhenItWraps) {
  cCaptureRingOutput ring(kRing, true);
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // From 30000 the ring has 2768 bytes left, so the other 2000 come from its start.
  ASSERT_EQ(ring.Lock(30000, 4768, &p1, &n1, &p2, &n2), 0);
  EXPECT_EQ(n1, 2768u);
  EXPECT_EQ(n2, 2000u);
  EXPECT_NE(p2, nullptr);
  EXPECT_EQ(ring.Unlock(p1, n1, p2, n2), 0);
  ASSERT_EQ(ring.Lock(0, 100, &p1, &n1, &p2, &n2), 0);
  EXPECT_EQ(p2, nullptr);
  EXPECT_EQ(n2, 0u);
  // The offset must lie below the ring size, and the length in the next check may not exceed it.
  EXPECT_NE(ring.Lock(kRing, 1, &p1, &n1, &p2, &n2), 0);
  EXPECT_NE(ring.Lock(0, kRing + 1, &p1, &n1, &p2, &n2), 0);
  uint8_t outside[4];
  // Memory outside the ring is refused.
  EXPECT_NE(ring.Unlock(outside, 4, nullptr, 0), 0);
}

TEST(RingOutput, UnderrunIsCountedWhenTheCursorLapsTheWriter) {
  cCaptureRingOutput ring(kRing, true);
  ring.Play();
  // 8192 frames of 4 bytes are one lap, which counts as written although nothing was locked.
  ring.AdvanceFrames(kRing / 4);  // the initial silent lap
  EXPECT_EQ(ring.GetUnderruns(), 0u);
  // A single frame beyond that lap plays bytes nobody refilled and counts as one underrun.
  ring.AdvanceFrames(1);
  EXPECT_EQ(ring.GetUnderruns(), 1u);
}

}  // namespace
