/*
 * Loads loop boxes from project XML, renders the mixer by hand and judges the result by loudness
 * and length, so that a wrong bus, gain or start position shows up as a wrong signal. The fixture
 * tests run under the global lock from before SetUp until after TearDown, and call Load before
 * they look up a sound. The last test works the other way round: it starts the library through
 * cVeskApi, lets the render thread fill a capture output, and analyses the captured bytes after
 * shutdown.
 */
#include "audio/nodes/loop_box.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdarg>
#include <thread>

#include "audio/mix/global_lock.h"
#include "audio/nodes/mixer_nodes.h"
#include "audio/graph/node_test_util.h"
#include "audio/mix/ring_output.h"
#include "audio/api/vesk_api.h"
#include "tests/harness/test_env.h"

namespace Torv {
namespace {

using vesktest::Def;
using vesktest::Text;

class LoopBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = tbtest::MakeTempDir("loopbox");
    vesktest::Log().clear();
    vesktest::RegisterProbeTypes();
    // The sound system exists before the folder is opened, the same order as in cVeskApi::Init.
    cTorvSoundSystem::Init();
    // Gives every test the same starting clock, whatever earlier tests have rendered.
    TorvMix::SetMixTime(1000);
    // The archive has to be on disk before cPersist::Init opens the folder's archives.
    ASSERT_TRUE(WriteVsk(folder + "/Fx.VSK", {vesktest::ToneMember()}));
    cPersist::Init(folder.c_str());
  }
  void TearDown() override {
    // The sound system goes before the archives, because its sounds play resources read from them.
    cTorvSoundSystem::Shutdown();
    cPersist::Shutdown();
    ResetPatchTypes();
    cUnhasher::Clear();
  }
  // Loads the project and starts the roots as the library's start-up does.
  void Load(const std::string& extra = "") {
    // A failed ASSERT leaves only Load, not the calling test, so the tests check the sounds they
    // need for null themselves.
    ASSERT_EQ(vesktest::LoadXml("Fx.xml", vesktest::Project("Fx", vesktest::EffectsProject(extra))),
              kOk);
    if (cSound* root = Find("Root Control Mixer Channel")) root->PushParameters();
    if (cSound* master = Find("Master Bus Bus")) master->Play(-1);
  }
  cSound* Find(const char* name) {
    // Set beforehand, so a lookup that fails without writing a result yields null.
    cSound* sound = nullptr;
    cTorvSoundSystem::Get()->FindOrCreateSound(NameId(name), &sound);
    return sound;
  }
  // Null both for a missing sound and for one of another class.
  cLoopBox* Box(const char* name) { return dynamic_cast<cLoopBox*>(Find(name)); }

  std::string folder;
  // Being a member, the lock is taken before SetUp and given back after TearDown, so building and
  // destroying the sound system happen under it too.
  cAutoCriticalSection mLock{GetGlobalLock()};
};

TEST_F(LoopBoxTest, ClickIsHeardAtItsChannelVolumeOnItsBus) {
  Load();
  cLoopBox* click = Box("click");
  ASSERT_NE(click, nullptr);
  ASSERT_NE(click->GetPlayer(), nullptr);
  auto* sfx = dynamic_cast<cBus*>(Find("Sfx Bus"));
  auto* master = dynamic_cast<cBus*>(Find("Master Bus Bus"));
  ASSERT_NE(sfx, nullptr);
  ASSERT_NE(master, nullptr);
  // The route is followed link by link: player to Sfx bus, Sfx bus to master bus. A box wired
  // straight to the master would sound the same but fail here.
  EXPECT_EQ(click->GetPlayer()->GetOutput(), sfx->GetBusMixer());
  EXPECT_EQ(sfx->GetBusMixer()->GetOutput(), master->GetBusMixer());
  EXPECT_FLOAT_EQ(click->GetEffectiveParameters().GetFloat(Ids::Volume, 0), 0.5f);

  // 1764 frames, 40 ms at 44100 Hz, must be silent: loading alone does not start the box.
  EXPECT_TRUE(vesktest::MeasureStereo(vesktest::RenderFrames(882 * 2)).loudFrames == 0);
  EXPECT_EQ(click->Play(-1), kOk);
  EXPECT_TRUE(click->IsPlaying());
  // 7056 frames leave room for the whole tone and some silence, so the box has ended by the time
  // IsPlaying is checked.
  vesktest::tLevels l = vesktest::MeasureStereo(vesktest::RenderFrames(882 * 8));
  // The expected gain of 0.5 is the effective volume checked above; 0.5 dB of tolerance allows a
  // ratio of about 0.94 to 1.06.
  EXPECT_NEAR(vesktest::Db(l.rmsLeft / vesktest::ToneRms(0.5)), 0.0, 0.5);
  EXPECT_TRUE(l.equalChannels);
  EXPECT_NEAR(double(l.Length()), double(vesktest::kToneFrames), 4.0);
  EXPECT_FALSE(click->IsPlaying());
}

TEST_F(LoopBoxTest, ARetriggerAfterTheEndIsHeardAgain) {
  Load();
  cLoopBox* click = Box("click");
  ASSERT_NE(click, nullptr);
  for (int round = 0; round < 3; ++round) {
    click->Play(-1);
    // Each round needs the box back at its start: one left at the end of the tone would render
    // silence from the second round on.
    vesktest::tLevels l = vesktest::MeasureStereo(vesktest::RenderFrames(882 * 8));
    EXPECT_NEAR(double(l.Length()), double(vesktest::kToneFrames), 4.0) << round;
    EXPECT_NEAR(vesktest::Db(l.rmsLeft / vesktest::ToneRms(0.5)), 0.0, 0.5) << round;
    EXPECT_FALSE(click->IsPlaying());
  }
}

TEST_F(LoopBoxTest, ASendToAnEffectReturnBusIsHeard) {
  Load();
  cLoopBox* echo = Box("echo click");
  auto* ret = dynamic_cast<cBus*>(Find("Echo Return"));
  auto* sfx = dynamic_cast<cBus*>(Find("Sfx Bus"));
  ASSERT_NE(echo, nullptr);
  ASSERT_NE(ret, nullptr);
  ASSERT_TRUE(ret->IsEffectsReturn());
  TorvMix::cIWaveSource* input = nullptr;
  // The return bus sits in send slot 0 of the Sfx bus, and its tag carries the same number.
  ASSERT_EQ(sfx->GetBusMixer()->GetSendInput(0, &input), kOk);
  EXPECT_EQ(input, ret->GetBusMixer());
  EXPECT_EQ(ret->GetBusMixer()->GetTag(), 0u);
  // Muted on its own output: only the send reaches the bus.
  EXPECT_FLOAT_EQ(echo->GetEffectiveParameters().GetFloat(Ids::Mute, 1), 0.0f);
  echo->Play(-1);
  vesktest::tLevels l = vesktest::MeasureStereo(vesktest::RenderFrames(882 * 8));
  // The send alone delivers the tone at full level, about 6 dB above the click, which plays at
  // half.
  EXPECT_NEAR(vesktest::Db(l.rmsLeft / vesktest::ToneRms(1.0)), 0.0, 0.5);
  EXPECT_NEAR(double(l.Length()), double(vesktest::kToneFrames), 4.0);

  // Without the send it is silent.
  echo->SetParameter(NameId("SendLevel0"), 0.0f, false);
  echo->Play(-1);
  // Changing only the send level silences the box, which shows that nothing of the first play came
  // over its own output.
  EXPECT_EQ(vesktest::MeasureStereo(vesktest::RenderFrames(882 * 8)).loudFrames, 0u);
}

TEST_F(LoopBoxTest, SendsPastTheFourOfTheMixerAreIgnored) {
  // Wide lists a channel whose child is effects return 7, a number beyond the mixer's send slots.
  Load(Def("Wide", "Bus",
           "<SoundList>" + vesktest::List({"Far MC"}) + "</SoundList>" +
               Text("OutputBusMixerChannel", "Master MC")) +
       Def("Far MC", "MixerChannel", Text("ChildName", "Far Return")) +
       Def("Far Return", "Bus", Text("EffectsReturnNumber", "7")));
  auto* wide = dynamic_cast<cBus*>(Find("Wide"));
  ASSERT_NE(wide, nullptr);
  EXPECT_TRUE(wide->empty());
  for (int32_t s = 0; s < TorvMix::kBusSends; ++s) {
    // Reset for each slot because the call's result is not checked: a slot that is refused or
    // empty has to leave null.
    TorvMix::cIWaveSource* input = nullptr;
    wide->GetBusMixer()->GetSendInput(s, &input);
    EXPECT_EQ(input, nullptr);
  }
  cLoopBox* click = Box("click");
  // The level for slot 7 is accepted with kOk rather than refused, but must not end up in slot 0
  // or change the tone's own level.
  EXPECT_EQ(click->SetParameter(NameId("SendLevel7"), 1.0f, false), kOk);
  EXPECT_EQ(click->GetPlayer()->GetSendLevel(0), 0.0f);
  click->Play(-1);
  vesktest::tLevels l = vesktest::MeasureStereo(vesktest::RenderFrames(882 * 8));
  EXPECT_NEAR(vesktest::Db(l.rmsLeft / vesktest::ToneRms(0.5)), 0.0, 0.5);
}

TEST_F(LoopBoxTest, ABusIdNamingNoBusIsSkipped) {
  Load(Def("lost", "LoopBox",
           Text("ResourceName", "Tone") + Text("OutputBusMixerChannel", "Nowhere MC")) +
       Def("Nowhere MC", "MixerChannel", Text("ChildName", "No Such Bus")) +
       Def("odd bus", "Bus", Text("OutputBusMixerChannel", "Nowhere MC")));
  cLoopBox* lost = Box("lost");
  ASSERT_NE(lost, nullptr);
  // When the channel names no existing bus the output falls back to the master bus; the bus below
  // follows the same rule.
  EXPECT_EQ(lost->GetPlayer()->GetOutput(), TorvMix::GetMasterBus());
  auto* odd = dynamic_cast<cBus*>(Find("odd bus"));
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->GetBusMixer()->GetOutput(), TorvMix::GetMasterBus());
  lost->Play(-1);
  // Only audibility is checked here, not an exact level or length.
  EXPECT_GT(vesktest::MeasureStereo(vesktest::RenderFrames(882 * 8)).loudFrames, 4000u);
}

TEST_F(LoopBoxTest, WithoutAResourceThereIsNoPlayerAndNothingBreaks) {
  Load(Def("bare", "LoopBox") + Def("lost res", "LoopBox", Text("ResourceName", "Missing")));
  for (const char* name : {"bare", "lost res"}) {
    cLoopBox* box = Box(name);
    ASSERT_NE(box, nullptr) << name;
    EXPECT_EQ(box->GetPlayer(), nullptr);
    // Starts at 7 so that the 0 expected below must have been written by the failing call.
    int32_t position = 7;
    EXPECT_EQ(box->GetCurrentPosition(&position), kNotFound);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(box->SetCurrentPosition(5), kNotFound);
    EXPECT_EQ(box->SetPendingPlayPosition(5), kNotFound);
    EXPECT_EQ(box->GetResourceStart(&position), kNotFound);
    EXPECT_FALSE(box->IsPlaying());
    EXPECT_EQ(box->Play(-1), kNotFound);
    EXPECT_EQ(box->CancelPendingPlay(), kNotFound);
    // Stopping or killing a box without a player counts as done and returns kOk, whereas playing
    // and positioning report kNotFound.
    EXPECT_EQ(box->Stop(), kOk);
    EXPECT_EQ(box->Stop(5000), kOk);
    EXPECT_EQ(box->Kill(), kOk);
    // Starts at 1, so the 0 has to come from GetLevel.
    float level = 1;
    EXPECT_EQ(box->GetLevel(0, &level, true), kOk);
    EXPECT_EQ(level, 0.0f);
  }
}

TEST_F(LoopBoxTest, PendingPositionsWrapIntoTheResourceLoop) {
  Load(Def("looped", "LoopBox",
           Text("ResourceName", "Tone") + Text("ResourceStartPosition", "1000") +
               Text("ResourceLoopStartPosition", "2000") + Text("ResourceLoopEndPosition", "3000")));
  cLoopBox* box = Box("looped");
  ASSERT_NE(box, nullptr);
  int32_t position = -1;
  // A pending position counts from the resource start, 1000, and wraps by the loop length of 1000
  // once it passes the loop end. So 500 gives 1500; 2500 gives 3500, wrapped to 2500; 3200 gives
  // 4200, wrapped twice to 2200; and 0 gives 1000, which lies before the loop and stays there.
  struct Case {
    int32_t pending, expected;
  } cases[] = {{500, 1500}, {2500, 2500}, {3200, 2200}, {0, 1000}};
  for (const Case& c : cases) {
    EXPECT_EQ(box->SetPendingPlayPosition(c.pending), kOk);
    box->GetPlayer()->GetPendingPlayPosition(&position);
    EXPECT_EQ(position, c.expected) << c.pending;
  }
  EXPECT_EQ(box->GetResourceStart(&position), kOk);
  EXPECT_EQ(position, 1000);
  EXPECT_EQ(box->GetLoopEnd(&position), kOk);
  EXPECT_EQ(position, 3000);
}

TEST_F(LoopBoxTest, APlayStartsAtTheResourceStartPlusOffset) {
  Load(Def("late", "LoopBox",
           Text("ResourceName", "Tone") + Text("ResourceStartPosition", "1000") +
               Text("Offset", "410") + Text("OutputBusMixerChannel", "Sfx MC")));
  cLoopBox* box = Box("late");
  box->Play(-1);
  vesktest::tLevels l = vesktest::MeasureStereo(vesktest::RenderFrames(882 * 8));
  // Start 1000 plus offset 410 skips 1410 frames, so the tone is heard that much shorter.
  EXPECT_NEAR(double(l.Length()), double(vesktest::kToneFrames - 1410), 4.0);
}

TEST_F(LoopBoxTest, ChangingPreloadStopsTheBoxFirst) {
  Load();
  cLoopBox* click = Box("click");
  click->Play(-1);
  vesktest::RenderFrames(882);
  ASSERT_TRUE(click->IsPlaying());
  // Read while the box plays; the checks below compare with it instead of assuming an absolute
  // count.
  const int32_t locks = click->GetPlayer()->GetLockCount();
  click->HandleParameterChange(NameId("Preload"), tVariant(true), false);
  EXPECT_FALSE(click->IsPlaying());
  EXPECT_TRUE(click->IsPreload());
  EXPECT_EQ(click->GetPlayer()->GetLockCount(), locks + 1);
  // The same value again changes nothing but still stops.
  click->Play(-1);
  click->HandleParameterChange(NameId("Preload"), tVariant(true), false);
  EXPECT_FALSE(click->IsPlaying());
  // Setting the same value must not take a second lock, or the single release below would not
  // bring the count back.
  EXPECT_EQ(click->GetPlayer()->GetLockCount(), locks + 1);
  click->HandleParameterChange(NameId("Preload"), tVariant(false), false);
  EXPECT_EQ(click->GetPlayer()->GetLockCount(), locks);
}

TEST_F(LoopBoxTest, KillReleasesThePreparedData) {
  Load();
  cLoopBox* click = Box("click");
  click->Play(-1);
  EXPECT_TRUE(click->IsPrepared());
  EXPECT_TRUE(click->GetPlayer()->IsPrepared());
  click->Kill();
  EXPECT_FALSE(click->IsPrepared());
  // Box and player each keep a prepared state, and Kill has to clear both, so that the next Play
  // prepares again.
  EXPECT_FALSE(click->GetPlayer()->IsPrepared());
  EXPECT_FALSE(click->IsPlaying());
  // And plays again afterwards.
  click->Play(-1);
  EXPECT_GT(vesktest::MeasureStereo(vesktest::RenderFrames(882 * 8)).loudFrames, 4000u);
}

// --- through the library's face -----------------------------------------------------

void Event(const char* name, ...) {
  // EventV reads from a copy, so this list is started and ended here.
  va_list args;
  va_start(args, name);
  cVeskApi::EventV(name, args);
  va_end(args);
}

TEST(VeskEventTest, ClickPutsTheToneIntoTheOutput) {
  // Chosen before Init, which opens the output device.
  SetRingOutputBackend("capture");
  std::string folder = tbtest::MakeTempDir("vesk-click");
  ASSERT_TRUE(vesktest::WriteProjectArchive(
      folder, "Fx", vesktest::Project("Fx", vesktest::EffectsProject()), {vesktest::ToneMember()}));
  cVeskApi::Init(folder.c_str(), nullptr);
  ASSERT_TRUE(cVeskApi::IsInitialised());
  cTorvDirectSoundSystem* output = cVeskApi::GetOutputSystem();
  auto* capture = output ? dynamic_cast<cCaptureRingOutput*>(output->GetDevice()) : nullptr;
  ASSERT_NE(capture, nullptr);
  // Some silence first, then the event.
  auto wait = [capture](uint64_t bytes) {
    // Polls for at most 400 times 10 ms and then returns without an error; a stalled output shows
    // up in the measurements instead.
    uint64_t start = capture->GetConsumedBytes();
    for (int i = 0; i < 400 && capture->GetConsumedBytes() < start + bytes; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  // 8820 bytes are 2205 stereo 16-bit frames, 50 ms.
  wait(8820);
  // Taken before the event is sent, so the bytes up to here cannot contain the tone.
  size_t before = capture->Captured().size();
  Event("click");
  // 65536 bytes for audio already on its way, plus 88200 bytes, half a second at 4 bytes a frame.
  wait(65536 + 4 * 44100 / 2);
  // Copied before Shutdown takes the output system and its capture device away.
  std::vector<uint8_t> bytes = capture->Captured();
  cVeskApi::Shutdown();
  SetRingOutputBackend(nullptr);

  ASSERT_GT(bytes.size(), before);
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  // The mark counts bytes and a sample has two, hence the halving.
  std::vector<int16_t> earlier(samples.begin(), samples.begin() + before / 2);
  std::vector<int16_t> after(samples.begin() + before / 2, samples.end());
  EXPECT_EQ(vesktest::MeasureStereo(earlier).loudFrames, 0u);
  vesktest::tLevels l = vesktest::MeasureStereo(after);
  EXPECT_NEAR(vesktest::Db(l.rmsLeft / vesktest::ToneRms(0.5)), 0.0, 0.5);
  EXPECT_NEAR(vesktest::Db(l.rmsRight / vesktest::ToneRms(0.5)), 0.0, 0.5);
  EXPECT_TRUE(l.equalChannels);
  EXPECT_NEAR(double(l.Length()), double(vesktest::kToneFrames), 4.0);
}

}  // namespace
}  // namespace Torv
