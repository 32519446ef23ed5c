/*
 * Checks the path from PCM reader to 16-bit output at three levels. A counting source isolates the
 * master reader's conversion and clock handling, generated ramps make every sample of a mixed
 * sound predictable, and an encoded archive member runs the whole chain from resource lookup to
 * the end of play. Each rendered block both yields samples and moves the mix clock, so the order
 * of renders, plays and kills inside a test matters.
 */
#include "audio/mix/sound_player.h"

#include <gtest/gtest.h>

#include <memory>

#include "audio/mix/mix_test_util.h"
#include "audio/data/message.h"
#include "audio/mix/output_system.h"

using namespace TorvMix;
using vesktest::cTestPcmReader;
using vesktest::MakeSound;
using vesktest::RenderMaster;
using vesktest::StereoRamp;

namespace {

// Frames per block, 20 ms at 44100 Hz: 3528 bytes as 16-bit stereo, 7056 as stereo float.
constexpr uint32_t kBlock = 882;

// Counts what the master reader asks of its source.
class SpySource : public cIWaveSource {
 public:
  int32_t Prepare() override { return 0; }
  int32_t GetSignalKind(int32_t* k) override {
    *k = kind;
    return 0;
  }
  int32_t Read(float* buffer, uint32_t bytes, uint32_t* produced, float, int32_t) override {
    readBytes.push_back(bytes);
    // Adds rather than stores, as the mixer's sources do, so a work buffer that was not zeroed
    // shows up in the output.
    for (uint32_t i = 0; i < bytes / 4; ++i) buffer[i] += value;
    if (produced) *produced = bytes;
    return 0;
  }
  int32_t GetValue(float*, uint32_t) override { return Torv::kNotSupported; }
  // Sums the frames, which lets a test tell a skipped block from one that was read.
  int32_t AdvanceTime(uint32_t frames) override {
    advanced += frames;
    return 0;
  }
  int32_t kind = kSignalAudio;
  float value = 0.0f;
  std::vector<uint32_t> readBytes;
  uint64_t advanced = 0;
};

// One request of 3528 output bytes must become a single source read of 7056. The result 1234 from
// 1234.6 shows that the conversion truncates. The initial 7 exposes samples that were never
// written.
TEST(MasterReader, ReadsTwiceTheBytesInFloatAndConverts) {
  SpySource source;
  source.value = 1234.6f;
  Torv::cWaveFormatHolder mixFormat(GetMixFormat());
  cWaveSourceReader reader(&source, &mixFormat, Torv::GetOutputFormat());
  std::vector<int16_t> out(3528 / 2, 7);
  uint32_t read = 0;
  EXPECT_EQ(reader.Read(out.data(), 3528, &read), 0);
  EXPECT_EQ(read, 3528u);
  ASSERT_EQ(source.readBytes.size(), 1u);
  EXPECT_EQ(source.readBytes[0], 7056u);
  for (int16_t s : out) ASSERT_EQ(s, 1234);
}

TEST(MasterReader, SaturatesInsteadOfWrapping) {
  SpySource source;
  Torv::cWaveFormatHolder mixFormat(GetMixFormat());
  cWaveSourceReader reader(&source, &mixFormat, Torv::GetOutputFormat());
  std::vector<int16_t> out(8);
  // The last case tells truncation toward zero from rounding down, which would give -4. Using one
  // reader for all three also tests the clearing of its work buffer: a leftover 40000 plus -40000
  // would come out as 0.
  const std::pair<float, int16_t> cases[] = {{40000.0f, 32767}, {-40000.0f, -32768}, {-3.7f, -3}};
  for (const auto& c : cases) {
    source.value = c.first;
    reader.Read(out.data(), 16, nullptr);
    EXPECT_EQ(out[0], c.second) << c.first;
    EXPECT_EQ(out[7], c.second) << c.first;
  }
}

// A neutral source must not be read at all, yet its time still moves by 3528 / 4 = 882 frames.
TEST(MasterReader, NeutralSourceGivesSilenceAndAdvancesTheClock) {
  SpySource source;
  source.kind = kSignalNeutral;
  Torv::cWaveFormatHolder mixFormat(GetMixFormat());
  cWaveSourceReader reader(&source, &mixFormat, Torv::GetOutputFormat());
  std::vector<int16_t> out(3528 / 2, 555);  // old bytes must not survive
  uint32_t read = 0;
  reader.Read(out.data(), 3528, &read);
  EXPECT_EQ(read, 3528u);
  EXPECT_EQ(source.advanced, 882u);
  EXPECT_TRUE(source.readBytes.empty());
  for (int16_t s : out) ASSERT_EQ(s, 0);
}

class SoundPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cTorvSoundSystem::Init();
    SetMixTime(5000);
    master = GetMasterBus();
  }
  void TearDown() override { cTorvSoundSystem::Shutdown(); }
  std::vector<int16_t> ReadOutput(cWaveSourceReader& reader, uint32_t bytes) {
    // The nonzero fill makes samples that the reader failed to write stand out from silence.
    std::vector<int16_t> out(bytes / 2, 0x5555);
    reader.Read(out.data(), bytes, nullptr);
    return out;
  }
  cBusMixer* master = nullptr;
};

TEST_F(SoundPlayerTest, MasterBusBeforeAndAfterItCarriesAudio) {
  cWaveSourceReader reader(master, master, Torv::GetOutputFormat());
  const uint64_t t0 = GetMixTime();
  auto out = ReadOutput(reader, 3528);
  // The clock moves a full block although nothing is attached to the bus yet.
  EXPECT_EQ(GetMixTime(), t0 + 882);
  for (int16_t s : out) ASSERT_EQ(s, 0);

  std::unique_ptr<cSound> sound(MakeSound(StereoRamp(kBlock, 30), 2));
  sound->SetVolume(2.0f);
  sound->Play(-1);
  out = ReadOutput(reader, 3528);
  EXPECT_EQ(GetMixTime(), t0 + 2 * 882);
  // The first ramp frame is 30 on the left and -30 on the right, doubled by the volume.
  EXPECT_EQ(out[0], 60);
  EXPECT_EQ(out[1], -60);
  EXPECT_EQ(out[2 * 600], 32767);   // 601 * 30 * 2 = 36060: saturated
  EXPECT_EQ(out[2 * 600 + 1], -32768);

  // The master bus stays audio after its sources are gone: an empty mix is zeros.
  out = ReadOutput(reader, 3528);
  // The ramp is exactly one block long, so the end is noticed only by this next read, which finds
  // no data.
  EXPECT_FALSE(sound->IsPlaying());
  for (int16_t s : out) ASSERT_EQ(s, 0);
  int32_t kind = 0;
  master->GetSignalKind(&kind);
  EXPECT_EQ(kind, kSignalAudio);
}

TEST_F(SoundPlayerTest, OverlappingPlaysShareOneDecodeFreedAfterTheKill) {
  cTestPcmReader* pcm = nullptr;
  std::unique_ptr<cSound> sound(MakeSound(StereoRamp(10 * kBlock), 2, &pcm));
  sound->Play(-1);
  // A sound that does not stream is decoded completely inside Play, before any block is rendered.
  ASSERT_TRUE(sound->GetSampleBuffer()->IsLoaded());
  const uint64_t decoded = pcm->bytesDelivered;
  // 8820 stereo frames of 4 bytes, 35280 in all. The count must not grow during the later renders.
  EXPECT_EQ(decoded, 10u * kBlock * 4);
  std::vector<float> block(kBlock * 2);
  vesktest::RenderMaster(kBlock);
  sound->Play(-1);  // a second play while the first one sounds
  vesktest::RenderMaster(kBlock);
  EXPECT_EQ(pcm->bytesDelivered, decoded);
  // The second play finds the data prepared and takes no further count, so one Kill is enough to
  // free the copy.
  EXPECT_EQ(sound->GetLockCount(), 1);
  sound->Kill();
  EXPECT_FALSE(sound->GetSampleBuffer()->IsLoaded());
  EXPECT_EQ(sound->GetLockCount(), 0);
}

TEST_F(SoundPlayerTest, PreloadKeepsTheCopyAcrossPlays) {
  cTestPcmReader* pcm = nullptr;
  std::unique_ptr<cSound> sound(MakeSound(StereoRamp(4 * kBlock), 2, &pcm));
  // The count goes to 1 here, to 2 in Play and back to 1 in Kill, so the copy survives until the
  // explicit release.
  sound->AcquireBufferLock();
  EXPECT_TRUE(sound->GetSampleBuffer()->IsLoaded());
  sound->Play(-1);
  sound->Kill();
  EXPECT_TRUE(sound->GetSampleBuffer()->IsLoaded());
  // 14112 bytes, the ramp decoded exactly once.
  EXPECT_EQ(pcm->bytesDelivered, 4u * kBlock * 4);
  sound->ReleaseBufferLock();
  EXPECT_FALSE(sound->GetSampleBuffer()->IsLoaded());
}

TEST_F(SoundPlayerTest, StreamingSoundDecodesWhilePlaying) {
  cTestPcmReader* pcm = nullptr;
  std::unique_ptr<cSound> sound(MakeSound(StereoRamp(4 * kBlock), 2, &pcm));
  // Set before Play, because the mode decides whether preparing loads the copy or just opens the
  // buffer.
  sound->SetStreaming(true);
  sound->Play(-1);
  EXPECT_FALSE(sound->GetSampleBuffer()->IsLoaded());
  EXPECT_EQ(pcm->bytesDelivered, 0u);
  auto out = vesktest::RenderMaster(kBlock);
  // One block pulls just its own 3528 bytes from the reader.
  EXPECT_EQ(pcm->bytesDelivered, uint64_t(kBlock) * 4);
  EXPECT_EQ(out[0], 1.0f);
  // Index 1762 is the left sample of frame 881, and the ramp counts from 1, so it holds 882.
  EXPECT_EQ(out[2 * kBlock - 2], float(kBlock));
  sound->Kill();
  // The buffer was opened by the play, so Kill has to close it down to the PCM reader.
  EXPECT_GE(pcm->closes, 1);
}

TEST_F(SoundPlayerTest, ScheduledStartPlaysFromThePendingPosition) {
  std::unique_ptr<cSound> sound(MakeSound(StereoRamp(4 * kBlock), 2));
  sound->SetPendingPlayPosition(100);
  int32_t pos = 0;
  sound->GetPendingPlayPosition(&pos);
  EXPECT_EQ(pos, 100);
  // Starts inside the coming block: frames 0 to 9 stay silent and frame 10 carries ramp position
  // 100, whose value is 101.
  sound->Play(int64_t(GetMixTime() + 10));
  auto out = vesktest::RenderMaster(kBlock);
  EXPECT_EQ(out[2 * 9], 0.0f);
  EXPECT_EQ(out[2 * 10], 101.0f);
}

TEST_F(SoundPlayerTest, SoundWithoutDataIsSilent) {
  // The cast selects the constructor that takes resource bytes.
  cSound sound(static_cast<Torv::cIReader*>(nullptr));
  EXPECT_FALSE(sound.HasData());
  sound.Play(-1);
  auto out = vesktest::RenderMaster(kBlock);
  for (float v : out) ASSERT_EQ(v, 0.0f);
}

TEST_F(SoundPlayerTest, ResourceThatIsNotOggIsSilent) {
  std::vector<uint8_t> junk(4096, 0x41);
  auto* bytes = new Torv::cMemoryReader(junk.data(), uint32_t(junk.size()));
  Torv::cMessageCapture messages;
  // The sound owns the reader from here on, so the test does not delete it.
  cSound sound(bytes);
  sound.Play(-1);
  auto out = vesktest::RenderMaster(kBlock);
  for (float v : out) ASSERT_EQ(v, 0.0f);
}

}  // namespace

#include "audio/data/archive.h"
#include "audio/pack/ogg_fixture.h"
#include "audio/pack/vsk_writer.h"
#include "tests/harness/test_env.h"

namespace {

// A real resource: an Ogg Vorbis member of an archive in the data folder.
class SoundResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = tbtest::MakeTempDir("vsk");
    std::vector<Torv::tVskMemberData> members = {
        {"tone.ogg", Torv::EncodeOggSine(1, 44100, 22050, 440.0, 0.5)}};
    // The archive is written before the resource system is pointed at its folder, and the sound
    // system starts last. TearDown goes the other way round.
    ASSERT_TRUE(Torv::WriteVsk(dir + "/Sounds.VSK", members));
    Torv::cPersist::Init(dir.c_str());
    cTorvSoundSystem::Init();
  }
  void TearDown() override {
    cTorvSoundSystem::Shutdown();
    Torv::cPersist::Shutdown();
  }
  std::string dir;
};

TEST_F(SoundResourceTest, MonoOggMemberPlaysOnBothChannelsAndEnds) {
  cSound sound(Torv::tVariant("tone.ogg"));
  ASSERT_TRUE(sound.HasData());
  sound.Play(-1);
  EXPECT_TRUE(sound.GetSampleBuffer()->IsLoaded());
  auto out = RenderMaster(kBlock);
  float peak = 0;
  for (uint32_t f = 0; f < kBlock; ++f) {
    // A mono source has to reach both channels with identical samples.
    ASSERT_EQ(out[2 * f], out[2 * f + 1]);
    peak = std::max(peak, out[2 * f]);
  }
  EXPECT_GT(peak, 8000.0f);
  // Starts at 1 for the block rendered above. The limit of 100 turns a sound that never ends into
  // a failed count instead of a hang.
  int blocks = 1;
  while (sound.IsPlaying() && blocks < 100) {
    RenderMaster(kBlock);
    ++blocks;
  }
  EXPECT_EQ(blocks, 26);  // 22050 frames fill 25 blocks; the 26th finds none
  // The copy was prepared by Play, so the sound's own kill at its end frees it without a call from
  // the test.
  EXPECT_FALSE(sound.GetSampleBuffer()->IsLoaded());
}

TEST_F(SoundResourceTest, MissingResourceIsSilent) {
  // The failed lookup leaves a null resource, so playing and rendering must work without a decoder
  // or sample buffer.
  cSound sound(Torv::tVariant("missing.ogg"));
  sound.Play(-1);
  auto out = RenderMaster(kBlock);
  for (float v : out) ASSERT_EQ(v, 0.0f);
}

}  // namespace
