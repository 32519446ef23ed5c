// The sample effects archive of the program folder (assets/audio): every
// event the project names is heard.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "audio/mix/global_lock.h"
#include "audio/nodes/loop_box.h"
#include "audio/graph/node_functions.h"
#include "audio/graph/node_test_util.h"
#include "audio/data/xml_reader.h"

namespace Torv {
namespace {

using vesktest::MixClock;
using vesktest::SampleFolder;

// Bursts of sound separated by at least 20 ms of silence.
size_t Bursts(const std::vector<float>& samples) {
  size_t bursts = 0, quiet = 882;
  for (size_t f = 0; f + 1 < samples.size(); f += 2) {
    bool loud = std::fabs(samples[f]) > 1.5f || std::fabs(samples[f + 1]) > 1.5f;
    if (loud && quiet >= 882) ++bursts;
    quiet = loud ? 0 : quiet + 1;
  }
  return bursts;
}

class SampleAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    struct stat st;
    std::string archive = SampleFolder() + "/Effects.VSK";
    if (stat(archive.c_str(), &st) != 0) GTEST_SKIP() << "no " << archive;
    cTorvSoundSystem::Init();
    TorvMix::SetMixTime(1000);
    SetMillisecondClock(&MixClock);
    cPersist::Init(SampleFolder().c_str());
    cIReader* reader = nullptr;
    ASSERT_EQ(cPersist::OpenArchiveMember(tVariant("Effects.xml"), &reader), kOk);
    ASSERT_EQ(cTorvSoundSystem::Get()->LoadProject("Effects.xml", reader), kOk);
    delete reader;
    Find("Root Control Mixer Channel")->PushParameters();
    Find("Master Bus Bus")->Play(-1);
  }
  void TearDown() override {
    SetMillisecondClock(nullptr);
    cTorvSoundSystem::Shutdown();
    cPersist::Shutdown();
    cUnhasher::Clear();
  }
  cSound* Find(const char* name) {
    cSound* sound = nullptr;
    cTorvSoundSystem::Get()->FindOrCreateSound(NameId(name), &sound);
    return sound;
  }
  cAutoCriticalSection mLock{GetGlobalLock()};
};

TEST_F(SampleAudioTest, EveryEventIsHeard) {
  struct Case {
    const char* event;
    size_t bursts;
  } cases[] = {
      {"click", 1},           {"click_ok", 1},           {"click_empty", 1},
      {"movemode_object_pick_up", 1}, {"movemode_drop_object", 1}, {"time_up", 3},
      {"coocoo_bird", 1},     {"score_during_level", 1}, {"score_chain_bonus", 2},
      {"score_gain_guru1", 1}, {"level_complete", 1},    {"level_incomplete", 1},
  };
  for (const Case& c : cases) {
    cSound* sound = Find(c.event);
    ASSERT_NE(sound, nullptr) << c.event;
    sound->Play(-1);
    std::vector<float> audio = vesktest::RenderFrames(44100 * 3 / 2);
    EXPECT_EQ(Bursts(audio), c.bursts) << c.event;
    EXPECT_FALSE(sound->IsPlaying()) << c.event;
  }
}

TEST_F(SampleAudioTest, ClickIsTheOneKilohertzToneAtHalfVolume) {
  Find("click")->Play(-1);
  vesktest::tLevels l = vesktest::MeasureStereo(vesktest::RenderFrames(44100 / 2));
  EXPECT_NEAR(vesktest::Db(l.rmsLeft / vesktest::ToneRms(0.5)), 0.0, 0.5);
  EXPECT_TRUE(l.equalChannels);
  EXPECT_NEAR(double(l.Length()), 2646.0, 4.0);
}

TEST_F(SampleAudioTest, OneResultStopsTheOther) {
  Find("level_complete")->Play(-1);
  vesktest::RenderFrames(882 * 4);
  ASSERT_TRUE(Find("level_complete LB")->IsPlaying());
  Find("level_incomplete")->Play(-1);
  EXPECT_FALSE(Find("level_complete LB")->IsPlaying());
  EXPECT_TRUE(Find("level_incomplete LB")->IsPlaying());
}

}  // namespace
}  // namespace Torv
