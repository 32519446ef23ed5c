/*
 * Runs the float mixer through its public calls and checks the samples that reach the master bus.
 * A test wires sounds to buses, starts them, and pulls blocks with RenderMaster, which also moves
 * the mix time on by the rendered frames. Flat inputs make a sample show the gain on its path,
 * while ramps make it show which source frame was read. The fixture holds the sounds and buses and
 * brackets them with Init and Shutdown of the sound system. Effects chains and parameter sources
 * are also driven directly, and the last test destroys buses in chosen orders to check that routes
 * to them are dropped.
 */
#include "audio/mix/float_mixer.h"

#include <gtest/gtest.h>

#include <memory>

#include "audio/mix/mix_test_util.h"
#include "audio/mix/sound_player.h"

using namespace TorvMix;
using vesktest::MakeSound;
using vesktest::RenderMaster;
using vesktest::StereoRamp;

namespace {

// Frames per rendered block: 1764 floats of stereo output, or 3528 bytes of 16-bit stereo input.
constexpr uint32_t kBlock = 882;

// Owns what Sound() and Bus() create, so a test can work with plain pointers until TearDown.
class FloatMixerTest : public ::testing::Test {
 protected:
  // The mix time starts at 1000 and not at 0 because GetStartTime and GetStopTime return 0 when
  // nothing is pending; absolute times in the tests can't be mistaken for that.
  void SetUp() override {
    cTorvSoundSystem::Init();
    SetMixTime(1000);
    master = GetMasterBus();
    // A fatal failure in SetUp makes gtest skip the test body, so tests may use master without a
    // check.
    ASSERT_NE(master, nullptr);
  }
  // Sounds go before the buses they are routed to, and both go while the sound system is still up.
  // The explicit clear is needed for this: members are destroyed in reverse order of declaration,
  // which would take the buses first.
  void TearDown() override {
    sounds.clear();
    buses.clear();
    cTorvSoundSystem::Shutdown();
  }
  // The returned pointer stays valid when more sounds are added, since a growing vector moves the
  // unique_ptrs and not the sounds.
  cSound* Sound(const std::vector<int16_t>& samples, uint16_t channels = 2,
                vesktest::cTestPcmReader** reader = nullptr) {
    sounds.emplace_back(MakeSound(samples, channels, reader));
    return sounds.back().get();
  }
  // A new bus needs no SetOutput to be heard: once played, its mix shows up in the master's
  // output.
  cBusMixer* Bus() {
    buses.emplace_back(new cBusMixer(GetBusFormat(), false));
    return buses.back().get();
  }

  cBusMixer* master = nullptr;
  std::vector<std::unique_ptr<cSound>> sounds;  // destroyed before the buses
  std::vector<std::unique_ptr<cBusMixer>> buses;
};

// The signal crosses two buses, group and master, at default settings. Exact comparison works
// because 16-bit values are represented exactly in a float and a gain of 1 leaves them alone.
TEST_F(FloatMixerTest, NeutralParametersPassTheInputUnchanged) {
  auto ramp = StereoRamp(kBlock, 7);
  cBusMixer* group = Bus();
  cSound* sound = Sound(ramp);
  sound->SetOutput(group);
  group->Play(-1);
  sound->Play(-1);
  auto out = RenderMaster(kBlock);
  for (uint32_t i = 0; i < kBlock * 2; ++i) ASSERT_EQ(out[i], float(ramp[i])) << i;
  EXPECT_EQ(GetMixTime(), 1000u + kBlock);
}

struct PanCase;
void PrintTo(const PanCase& c, std::ostream* os);

struct PanCase {
  const char* name;
  float firstPan;  // applied first when not negative (kind 1 from then on)
  float pan;       // negative: untouched
  float volume;
  float left, right;  // expected gains
};

// gtest finds this overload through the argument's namespace and prints the case's name in place
// of its raw bytes.
void PrintTo(const PanCase& c, std::ostream* os) { *os << c.name; }

class PanTest : public FloatMixerTest, public ::testing::WithParamInterface<PanCase> {};

TEST_P(PanTest, GainsOfBothChannels) {
  const PanCase& c = GetParam();
  // Four blocks of input keep the sound from ending within the two renders at most that a case
  // makes. Being flat, it also gives the same samples wherever the second Play picks up.
  std::vector<int16_t> flat(4 * kBlock * 2, 1000);
  cSound* sound = Sound(flat);
  if (c.volume != 1.0f) sound->SetVolume(c.volume);
  // Rendering a block here lets the first pan take effect, so the later SetPan is tested as a
  // change on a running sound and not as an initial value.
  if (c.firstPan >= 0) {
    sound->SetPan(c.firstPan);
    sound->Play(-1);
    RenderMaster(kBlock);
  }
  if (c.pan >= 0) sound->SetPan(c.pan);
  sound->Play(-1);
  auto out = RenderMaster(kBlock);
  // The first and the last frame are both checked, so a gain that drifts across the block would
  // show.
  EXPECT_FLOAT_EQ(out[0], 1000.0f * c.left);
  EXPECT_FLOAT_EQ(out[1], 1000.0f * c.right);
  EXPECT_FLOAT_EQ(out[2 * kBlock - 2], 1000.0f * c.left);
  EXPECT_FLOAT_EQ(out[2 * kBlock - 1], 1000.0f * c.right);
}

// The side panned towards keeps its full gain and the other fades: pan 0.25 gives 1.0 and 0.5, pan
// 0.0 gives 1.0 and 0.0. Volume multiplies both, so volume 2 at pan 0.25 gives 2.0 and 1.0. The
// last case sets no pan and tests the volume alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, PanTest,
    ::testing::Values(PanCase{"untouched", -1, -1, 1.0f, 1.0f, 1.0f},
                      PanCase{"centre", -1, 0.5f, 1.0f, 1.0f, 1.0f},
                      PanCase{"rightAfterOther", 0.3f, 1.0f, 1.0f, 0.0f, 1.0f},
                      PanCase{"left", -1, 0.0f, 1.0f, 1.0f, 0.0f},
                      PanCase{"quarter", -1, 0.25f, 1.0f, 1.0f, 0.5f},
                      PanCase{"volume2quarter", -1, 0.25f, 2.0f, 2.0f, 1.0f},
                      PanCase{"volumeHalfCentre", -1, -1, 0.5f, 0.5f, 0.5f}),
    [](const auto& info) { return std::string(info.param.name); });

// The volume is set on the group only, yet the sound's samples arrive as 1000 * 0.5 = 500.
TEST_F(FloatMixerTest, ParentVolumeReachesChildBuses) {
  std::vector<int16_t> flat(kBlock * 2, 1000);
  cBusMixer* group = Bus();
  cSound* sound = Sound(flat);
  sound->SetOutput(group);
  group->SetVolume(0.5f);
  group->Play(-1);
  sound->Play(-1);
  auto out = RenderMaster(kBlock);
  EXPECT_FLOAT_EQ(out[0], 500.0f);
  EXPECT_FLOAT_EQ(out[1], 500.0f);
}

// A parameter fed by a source besides its own value multiplies the two; the value alone
// again once the other source has no effect.
TEST_F(FloatMixerTest, AnAddedParameterSourceMultipliesTheValue) {
  std::vector<int16_t> flat(3 * kBlock * 2, 1000);
  cBusMixer* group = Bus();
  cSound* sound = Sound(flat);
  sound->SetOutput(group);
  cStaticValueWaveSource extra(1.0f);
  ASSERT_EQ(group->AddParameterSource(VolumeId(), &extra), 0);
  group->SetVolume(0.5f);
  group->Play(-1);
  sound->Play(-1);
  auto out = RenderMaster(kBlock);
  EXPECT_FLOAT_EQ(out[0], 500.0f);
  // The new value is picked up by the next render without touching the bus: 1000 * 0.5 * 0.5 =
  // 250.
  extra.SetValue(0.5f);
  out = RenderMaster(kBlock);
  EXPECT_FLOAT_EQ(out[0], 250.0f);
  EXPECT_FLOAT_EQ(out[1], 250.0f);
  extra.SetValue(1.0f);
  out = RenderMaster(kBlock);
  EXPECT_FLOAT_EQ(out[0], 500.0f);
}

// A parent with an aux bus on send 0 and a child sound sending into it.
class SendTest : public FloatMixerTest {
 protected:
  // The base SetUp comes first because Bus() and Sound() need a running sound system. Only parent
  // is played here; the tests show that aux is heard without a Play of its own.
  void SetUp() override {
    FloatMixerTest::SetUp();
    parent = Bus();
    aux = Bus();
    parent->SetSendInput(0, aux);
    child = Sound(std::vector<int16_t>(8 * kBlock * 2, 1000));
    child->SetOutput(parent);
    parent->Play(-1);
  }
  cBusMixer* parent = nullptr;
  cBusMixer* aux = nullptr;
  cSound* child = nullptr;
};

// The master gets the direct signal and the aux copy together: 1000 + 0.5 * 1000 = 1500.
TEST_F(SendTest, SendAddsToTheAuxBus) {
  child->SetSendLevel(0, 0.5f);
  child->Play(-1);
  auto out = RenderMaster(kBlock);
  EXPECT_FLOAT_EQ(out[0], 1500.0f);
  EXPECT_FLOAT_EQ(out[2 * kBlock - 1], 1500.0f);
}

// Mute takes away the direct 1000 and leaves the 500 of the send, which the meter of the aux bus
// confirms.
TEST_F(SendTest, MuteSilencesTheDirectOutputButNotTheSends) {
  child->SetSendLevel(0, 0.5f);
  child->SetMute(true);
  child->Play(-1);
  auto out = RenderMaster(kBlock);
  EXPECT_FLOAT_EQ(out[0], 500.0f);
  EXPECT_FLOAT_EQ(out[1], 500.0f);
  EXPECT_GT(aux->GetMeter(0), 0.0f);
}

// The child is already playing when its send level changes, so the route has to be made and
// removed on a live sound: 1000 + 250 = 1250 with the send, and 1000 again at level 0.
TEST_F(SendTest, SendLevelConnectsAndDisconnectsARegisteredBus) {
  child->Play(-1);
  RenderMaster(kBlock);
  child->SetSendLevel(0, 0.25f);
  auto out = RenderMaster(kBlock);
  EXPECT_FLOAT_EQ(out[0], 1250.0f);
  child->SetSendLevel(0, 0.0f);
  out = RenderMaster(kBlock);
  EXPECT_FLOAT_EQ(out[0], 1000.0f);
  // Killing the child takes it out of the aux bus as well.
  child->SetSendLevel(0, 0.25f);
  child->Kill();
  out = RenderMaster(kBlock);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
}

// The two numbers fail differently: 7 is accepted with result 0 but keeps no level, while 10 is
// refused with kNotFound. Neither changes the output.
TEST_F(SendTest, SendNumbersAboveThreeTouchNothing) {
  child->Play(-1);
  EXPECT_EQ(child->SetSendLevel(7, 0.5f), 0);
  EXPECT_EQ(child->SetSendLevel(10, 0.5f), Torv::kNotFound);
  EXPECT_EQ(child->GetSendLevel(7), 0.0f);
  auto out = RenderMaster(kBlock);
  EXPECT_FLOAT_EQ(out[0], 1000.0f);
}

// A stop in the future is only noted, so IsPlaying stays true until the render reaches it. Frames
// 0 to 99 are heard, the last one with the ramp value 100, and frame 100 is the first silent one.
TEST_F(FloatMixerTest, StopInsideABlockRendersTheFramesBeforeIt) {
  auto ramp = StereoRamp(4 * kBlock);
  cSound* sound = Sound(ramp);
  sound->Play(-1);
  const uint64_t now = GetMixTime();
  sound->Stop(int64_t(now + 100));
  EXPECT_TRUE(sound->IsPlaying());
  auto out = RenderMaster(kBlock);
  for (uint32_t f = 0; f < 100; ++f) ASSERT_EQ(out[2 * f], float(f + 1)) << f;
  for (uint32_t f = 100; f < kBlock; ++f) ASSERT_EQ(out[2 * f], 0.0f) << f;
  EXPECT_FALSE(sound->IsPlaying());
  EXPECT_EQ(RenderMaster(kBlock)[0], 0.0f);
}

// A stop time equal to the current mix time already counts as reached, so the sound is dead
// without a render in between. Stop() with no time acts the same way.
TEST_F(FloatMixerTest, StopNotLaterThanNowKillsAtOnce) {
  cSound* sound = Sound(StereoRamp(kBlock));
  sound->Play(-1);
  sound->Stop(int64_t(GetMixTime()));
  EXPECT_FALSE(sound->IsPlaying());
  sound->Play(-1);
  sound->Stop();
  EXPECT_FALSE(sound->IsPlaying());
  EXPECT_EQ(RenderMaster(kBlock)[0], 0.0f);
}

// The start lies 1182 frames ahead: the first block of 882 is silent, and the second is silent up
// to frame 300, where the ramp begins with its first frame. No source frames are used up during
// the wait, and IsPlaying is true throughout it.
TEST_F(FloatMixerTest, StartAtAFutureTimeIsSilentUntilThatFrame) {
  auto ramp = StereoRamp(4 * kBlock);
  cSound* sound = Sound(ramp);
  const uint64_t start = GetMixTime() + kBlock + 300;
  sound->Play(int64_t(start));
  EXPECT_TRUE(sound->IsPlaying());
  auto first = RenderMaster(kBlock);
  for (float v : first) ASSERT_EQ(v, 0.0f);
  auto second = RenderMaster(kBlock);
  for (uint32_t f = 0; f < 300; ++f) ASSERT_EQ(second[2 * f], 0.0f) << f;
  for (uint32_t f = 300; f < kBlock; ++f) {
    ASSERT_EQ(second[2 * f], float(f - 300 + 1)) << f;
    ASSERT_EQ(second[2 * f + 1], -float(f - 300 + 1)) << f;
  }
}

TEST_F(FloatMixerTest, PlayNowOnAStoppedSoundIsAudibleInTheNextBlock) {
  cSound* sound = Sound(std::vector<int16_t>(8 * kBlock, 100));
  sound->Play(-1);
  sound->Stop();
  EXPECT_EQ(RenderMaster(kBlock)[0], 0.0f);
  sound->Play(-1);
  EXPECT_EQ(RenderMaster(kBlock)[0], 100.0f);
}

// The source has 500 frames, so frame 499 holds the last ramp value, 500, and the rest of the
// block is silence. Reaching the end also takes the sound off the master bus.
TEST_F(FloatMixerTest, SoundEndingInsideABlockKillsItselfAtTheEnd) {
  auto ramp = StereoRamp(500);
  cSound* sound = Sound(ramp);
  sound->Play(-1);
  auto out = RenderMaster(kBlock);
  EXPECT_EQ(out[2 * 499], 500.0f);
  EXPECT_EQ(out[2 * 500], 0.0f);
  EXPECT_FALSE(sound->IsPlaying());
  EXPECT_FALSE(master->HasSource(sound));
}

TEST_F(FloatMixerTest, MonoFillsBothChannels) {
  std::vector<int16_t> mono(kBlock);
  // Runs from -1000 to 1643, so each frame has its own value and a skipped or repeated frame would
  // show.
  for (uint32_t i = 0; i < kBlock; ++i) mono[i] = int16_t(i * 3 - 1000);
  cSound* sound = Sound(mono, 1);
  sound->Play(-1);
  auto out = RenderMaster(kBlock);
  for (uint32_t f = 0; f < kBlock; ++f) {
    ASSERT_EQ(out[2 * f], float(mono[f]));
    ASSERT_EQ(out[2 * f + 1], float(mono[f]));
  }
}

// A 48000 source is not resampled: source frame f lands in mix frame f. One block leads to a
// single read of 882 * 4 = 3528 bytes.
TEST_F(FloatMixerTest, OtherRatesAreConsumedOneFramePerMixFrame) {
  auto* reader = new vesktest::cTestPcmReader(StereoRamp(4 * kBlock), 2, 48000);
  sounds.emplace_back(new cSound(reader, reader));
  sounds.back()->SetStreaming(true);
  sounds.back()->Play(-1);
  auto out = RenderMaster(kBlock);
  EXPECT_EQ(reader->asked, std::vector<uint32_t>{kBlock * 4});
  for (uint32_t f = 0; f < kBlock; ++f) ASSERT_EQ(out[2 * f], float(f + 1)) << f;
}

// The value decides the kind: exactly 1.0 is neutral, since multiplying by it changes nothing, and
// 0.5 makes it a control signal. A source can be added to a bus only once, and removing it a
// second time gives kNotFound.
TEST_F(FloatMixerTest, StaticValueKindsAndParameterErrors) {
  cStaticValueWaveSource value(1.0f);
  int32_t kind = -1;
  value.GetSignalKind(&kind);
  EXPECT_EQ(kind, kSignalNeutral);
  value.SetValue(0.5f);
  value.GetSignalKind(&kind);
  EXPECT_EQ(kind, kSignalControl);
  EXPECT_EQ(value.Read(nullptr, 0, nullptr, 1.0f, 0), Torv::kNotSupported);

  cBusMixer* bus = Bus();
  EXPECT_EQ(bus->SetParameter(0x12345678u, 1.0f, false), Torv::kNotFound);
  EXPECT_EQ(bus->AddSource(&value), 0);
  EXPECT_EQ(bus->AddSource(&value), Torv::kAlreadyPresent);
  EXPECT_EQ(bus->RemoveSource(&value), 0);
  EXPECT_EQ(bus->RemoveSource(&value), Torv::kNotFound);
  EXPECT_EQ(bus->GetTag(), 0xABADCAFEu);
}

// The values multiply to 0.5 * 3.0 = 1.5. When both return to 1.0 the product is neutral again,
// but the mixer still reports a control signal. Prepare runs after each change, before kind and
// value are read.
TEST_F(FloatMixerTest, ControlSourcesMultiplyAndKindNeverDrops) {
  cWaveMixer mixer(GetParameterFormat(), false);
  cStaticValueWaveSource a(1.0f), b(1.0f);
  mixer.AddSource(&a);
  mixer.AddSource(&b);
  a.SetValue(0.5f);
  b.SetValue(3.0f);
  mixer.Prepare();
  float v = 0;
  mixer.GetValue(&v, kBlock);
  EXPECT_FLOAT_EQ(v, 1.5f);
  a.SetValue(1.0f);
  b.SetValue(1.0f);
  mixer.Prepare();
  int32_t kind = 0;
  mixer.GetSignalKind(&kind);
  EXPECT_EQ(kind, kSignalControl);
  mixer.GetValue(&v, kBlock);
  EXPECT_FLOAT_EQ(v, 1.0f);
}

TEST_F(FloatMixerTest, MetersHoldPeaksUntilReset) {
  std::vector<int16_t> s(kBlock * 2);
  // Channel 0 peaks at 3000 and channel 1 at 2000. If magnitudes counted, channel 0 would read
  // 5000.
  for (uint32_t f = 0; f < kBlock; ++f) {
    s[2 * f] = int16_t(f == 10 ? 3000 : -5000);  // negative samples never count
    s[2 * f + 1] = int16_t(f == 20 ? 2000 : 0);
  }
  cSound* sound = Sound(s);
  sound->Play(-1);
  RenderMaster(kBlock);
  float level = 0;
  sound->GetLevel(0, &level, false);
  EXPECT_FLOAT_EQ(level, 3000.0f);
  // The read that resets still returns the held peak; the following one finds 0.
  sound->GetLevel(1, &level, true);
  EXPECT_FLOAT_EQ(level, 3000.0f);  // channel 1 is raised with channel 0
  sound->GetLevel(1, &level, false);
  EXPECT_FLOAT_EQ(level, 0.0f);
  EXPECT_EQ(sound->GetLevel(9, &level, false), Torv::kNotFound);
}

// Doubles its input: the chain's result shows which pair was written last.
class Doubler : public cIInsertEffect {
 public:
  // The channels come as separate arrays, and frames counts the samples in each of them.
  void Process(float** in, float** out, int32_t frames) override {
    for (int32_t i = 0; i < frames; ++i) {
      out[0][i] = in[0][i] * 2.0f;
      out[1][i] = in[1][i] * 2.0f;
    }
    ++calls;
  }
  int calls = 0;
};

class EffectsChainTest : public ::testing::TestWithParam<int> {};

TEST_P(EffectsChainTest, ResultComesFromThePairWrittenLast) {
  const int count = GetParam();
  cEffectsChain chain;
  std::vector<Doubler> effects(static_cast<size_t>(count));
  for (auto& e : effects) chain.Add(&e);
  std::vector<float> block = {100.0f, -200.0f, 300.0f, -400.0f};
  // The size is in bytes: 16 here, which is two stereo frames. The result replaces the interleaved
  // input in place.
  chain.Process(block.data(), uint32_t(block.size() * 4));
  const float factor = float(1 << count);
  EXPECT_FLOAT_EQ(block[0], 100.0f * factor);
  EXPECT_FLOAT_EQ(block[1], -200.0f * factor);
  EXPECT_FLOAT_EQ(block[3], -400.0f * factor);
  for (auto& e : effects) EXPECT_EQ(e.calls, 1);
}

// Odd and even counts are both needed, as the result's place depends on how many effects ran.
// Three effects give a factor of 8, so 100 becomes 800.
INSTANTIATE_TEST_SUITE_P(Counts, EffectsChainTest, ::testing::Values(1, 2, 3));

TEST_F(FloatMixerTest, BusWithEffectsIsAudioAndProcessesItsMix) {
  Doubler doubler;
  cSound* sound = Sound(std::vector<int16_t>(kBlock * 2, 250));
  sound->GetEffectsChain().Add(&doubler);
  sound->Play(-1);
  auto out = RenderMaster(kBlock);
  EXPECT_FLOAT_EQ(out[0], 500.0f);
  EXPECT_EQ(doubler.calls, 1);
}

// The sound is moved while it plays, so its registration has to follow the new output. A level of
// 10, not 20, shows that it is heard through one bus only.
TEST_F(FloatMixerTest, SetOutputMovesARegisteredBus) {
  cBusMixer* a = Bus();
  cBusMixer* b = Bus();
  a->Play(-1);
  b->Play(-1);
  cSound* sound = Sound(std::vector<int16_t>(kBlock * 2, 10));
  sound->SetOutput(a);
  sound->Play(-1);
  EXPECT_TRUE(a->HasSource(sound));
  sound->SetOutput(b);
  EXPECT_FALSE(a->HasSource(sound));
  EXPECT_TRUE(b->HasSource(sound));
  EXPECT_FLOAT_EQ(RenderMaster(kBlock)[0], 10.0f);
}

}  // namespace

namespace {

// Mute is stored as a gain and not as a flag: 0.25 lets a quarter through, and SetMute(false) puts
// it back to 1.
TEST_F(FloatMixerTest, MuteParameterActsAsAGain) {
  cSound* sound = Sound(std::vector<int16_t>(4 * kBlock * 2, 1000));
  sound->SetParameter(MuteId(), 0.25f, false);
  sound->Play(-1);
  EXPECT_FLOAT_EQ(RenderMaster(kBlock)[0], 250.0f);
  sound->SetMute(false);
  EXPECT_FLOAT_EQ(RenderMaster(kBlock)[0], 1000.0f);
}

TEST_F(FloatMixerTest, StopThenStartInOneBlockTakeEffectInThatOrder) {
  auto ramp = StereoRamp(4 * kBlock);
  cSound* sound = Sound(ramp);
  sound->Play(-1);
  RenderMaster(kBlock);  // the sound stands at frame 882
  const uint64_t now = GetMixTime();
  sound->Stop(int64_t(now + 100));
  sound->Play(int64_t(now + 500));  // restarts from the pending position 0
  auto out = RenderMaster(kBlock);
  // The first render used 882 frames, so this block opens with ramp value 883 and reaches 982 at
  // frame 99, the last one before the stop.
  EXPECT_EQ(out[0], float(kBlock + 1));
  EXPECT_EQ(out[2 * 99], float(kBlock + 100));
  for (uint32_t f = 100; f < 500; ++f) ASSERT_EQ(out[2 * f], 0.0f) << f;
  EXPECT_EQ(out[2 * 500], 1.0f);
  EXPECT_TRUE(sound->IsPlaying());
}

// Moving the clock by hand leaves the stop time 90 frames behind. Were it kept, the new Play would
// be cut short; the non-zero last frame shows that it runs on.
TEST_F(FloatMixerTest, PlayDropsAStopTimeThatLiesInThePast) {
  cSound* sound = Sound(StereoRamp(4 * kBlock));
  sound->Play(-1);
  sound->Stop(int64_t(GetMixTime() + 10));
  SetMixTime(GetMixTime() + 100);  // the stop time is now behind
  sound->Play(-1);
  EXPECT_EQ(sound->GetStopTime(), 0u);
  auto out = RenderMaster(kBlock);
  EXPECT_NE(out[2 * kBlock - 2], 0.0f);
}

TEST_F(FloatMixerTest, CancelPendingPlayDropsAFutureStart) {
  cSound* sound = Sound(StereoRamp(4 * kBlock));
  sound->Play(int64_t(GetMixTime() + 2000));
  sound->CancelPendingPlay();
  EXPECT_EQ(sound->GetStartTime(), 0u);
  RenderMaster(kBlock);
  RenderMaster(kBlock);
  // A start 2000 frames ahead would fall in the third block, which covers frames 1764 to 2645, so
  // only this one can tell whether the start was dropped.
  auto out = RenderMaster(kBlock);
  for (float v : out) ASSERT_EQ(v, 0.0f);
}

}  // namespace

namespace {

// Works without the fixture because it picks the order of destruction itself. Rendering after each
// reset would reach a destroyed bus if a route to it were left behind.
TEST(BusLifetime, ABusThatGoesFirstLeavesNoDanglingRoutes) {
  cTorvSoundSystem::Init();
  {
    auto parent = std::make_unique<cBusMixer>(GetBusFormat(), false);
    auto aux = std::make_unique<cBusMixer>(GetBusFormat(), false);
    std::unique_ptr<cSound> child(MakeSound(StereoRamp(4 * kBlock), 2));
    parent->SetSendInput(0, aux.get());
    child->SetOutput(parent.get());
    child->SetSendLevel(0, 0.5f);
    parent->Play(-1);
    child->Play(-1);
    RenderMaster(kBlock);
    aux.reset();     // the parent's aux input and its send set go with it
    RenderMaster(kBlock);
    parent.reset();  // the child loses its output
    EXPECT_EQ(child->GetOutput(), nullptr);
    EXPECT_FALSE(child->IsPlaying());
    child->Play(-1);  // no output: nothing to register with
    RenderMaster(kBlock);
  }
  cTorvSoundSystem::Shutdown();
  // Buses that outlive the mixer system lose the master bus as output.
  cTorvSoundSystem::Init();
  // This bus is destroyed after Shutdown, so the shutdown has to clear its output, and its
  // destructor must cope without a master bus.
  auto bus = std::make_unique<cBusMixer>(GetBusFormat(), false);
  bus->Play(-1);
  cTorvSoundSystem::Shutdown();
  EXPECT_EQ(bus->GetOutput(), nullptr);
  bus.reset();
}

}  // namespace
