// The sample music archive of the program folder (assets/audio): the
// arrangements start on their sync points, change on the next measure, stop
// on "Stop Music" and follow the volume events.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

#include "audio/mix/global_lock.h"
#include "audio/graph/node_functions.h"
#include "audio/graph/node_test_util.h"
#include "audio/graph/sync_system.h"

namespace Torv {
namespace {

using vesktest::MixClock;
using vesktest::SampleFolder;

constexpr int64_t kMeasure = 88200;
constexpr int64_t kBeat = 22050;
constexpr int64_t kBlock = 882;

class SampleMusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    struct stat st;
    for (const char* name : {"/Effects.VSK", "/Music.VSK"})
      if (stat((SampleFolder() + name).c_str(), &st) != 0) GTEST_SKIP() << "no " << name;
    cTorvSoundSystem::Init();
    cSyncSystem::ClearSyncLists();
    TorvMix::SetMixTime(1000);
    SetMillisecondClock(&MixClock);
    cPersist::Init(SampleFolder().c_str());
    for (const char* member : {"Effects.xml", "Music.xml"}) {
      cIReader* reader = nullptr;
      ASSERT_EQ(cPersist::OpenArchiveMember(tVariant(member), &reader), kOk) << member;
      ASSERT_EQ(cTorvSoundSystem::Get()->LoadProject(member, reader), kOk) << member;
      delete reader;
    }
    Find("Root Control Mixer Channel")->PushParameters();
    Find("Master Bus Bus")->Play(-1);
  }
  void TearDown() override {
    SetMillisecondClock(nullptr);
    cSyncSystem::ClearSyncLists();
    cTorvSoundSystem::Shutdown();
    cPersist::Shutdown();
    cUnhasher::Clear();
  }
  cSound* Find(const char* name) {
    cSound* sound = nullptr;
    cTorvSoundSystem::Get()->FindOrCreateSound(NameId(name), &sound);
    return sound;
  }
  // What an event does: argument values by parameter index, then play now.
  void Event(const char* name, std::vector<float> values = {}) {
    cSound* sound = Find(name);
    ASSERT_NE(sound, nullptr) << name;
    const tParameterList* parameters = nullptr;
    cPropertySet* args = nullptr;
    sound->GetParameters(&parameters);
    sound->GetArguments(&args);
    if (args && parameters) {
      size_t i = 0;
      for (auto it = parameters->begin(); it != parameters->end() && i < values.size(); ++it)
        (*args)[uint32_t(i)] = tVariant(values[i]), ++i;
    }
    sound->Play(-1);
  }
  // Renders until the mix time, appending to `audio` (stereo, 16-bit scale).
  void RenderUntil(int64_t time) {
    while (int64_t(TorvMix::GetMixTime()) < time) {
      std::vector<float> block = vesktest::RenderMaster(uint32_t(kBlock));
      mAudio.insert(mAudio.end(), block.begin(), block.end());
    }
  }
  float Peak(int64_t from, int64_t to) const {
    float peak = 0;
    for (int64_t t = std::max<int64_t>(from, mStart); t < to && (t - mStart) * 2 < int64_t(mAudio.size()); ++t)
      peak = std::max({peak, std::fabs(mAudio[size_t(t - mStart) * 2]), std::fabs(mAudio[size_t(t - mStart) * 2 + 1])});
    return peak;
  }
  // The first time at or after `from` louder than `level`, or -1.
  int64_t Onset(int64_t from, float level) const {
    for (int64_t t = std::max<int64_t>(from, mStart); (t - mStart) * 2 < int64_t(mAudio.size()); ++t)
      if (std::fabs(mAudio[size_t(t - mStart) * 2]) > level) return t;
    return -1;
  }
  double Rms(int64_t from, int64_t to) const {
    double sum = 0;
    int64_t n = 0;
    for (int64_t t = from; t < to; ++t, ++n) sum += double(mAudio[size_t(t - mStart) * 2]) * mAudio[size_t(t - mStart) * 2];
    return n ? std::sqrt(sum / double(n)) : 0.0;
  }
  const int64_t mStart = 1000;
  std::vector<float> mAudio;
  cAutoCriticalSection mLock{GetGlobalLock()};
};

// Pad 0.12 of full scale, beats 0.25 on top.
constexpr float kPadPeak = 0.12f * 32767.0f;
constexpr float kBeatLevel = 0.3f * 32767.0f;

TEST_F(SampleMusicTest, MenuMusicPlaysItsBeatsOnTheBeat) {
  Event("music_menu");
  RenderUntil(mStart + 2 * kMeasure + kBlock);
  // The pad sounds from the first block.
  EXPECT_GT(Peak(mStart, mStart + kBlock), kPadPeak * 0.8f);
  EXPECT_LT(Peak(mStart, mStart + kMeasure), 0.4f * 32767.0f);
  // Beats 1 and 3 of each measure, each within one block of its time.
  for (int64_t beat : {int64_t(0), 2 * kBeat, kMeasure, kMeasure + 2 * kBeat}) {
    const int64_t at = mStart + beat;
    const int64_t onset = Onset(at - kBlock, kBeatLevel);
    EXPECT_NEAR(double(onset), double(at), double(kBlock)) << beat;
  }
  // The pad goes on through the loop into the second measure.
  const double padRms = kPadPeak / std::sqrt(2.0);
  EXPECT_NEAR(Rms(mStart + kMeasure + kBeat, mStart + kMeasure + 2 * kBeat - 1000), padRms, padRms * 0.1);
  // Nothing loud on beats 2 and 4.
  EXPECT_LT(Peak(mStart + kBeat - 100, mStart + kBeat + 4000), kBeatLevel);
  EXPECT_EQ(cSyncSystem::CurrentArrangement().GetString(), "music_menu");
}

TEST_F(SampleMusicTest, LevelMusicTakesOverOnTheNextMeasureWhileTheMenuFades) {
  Event("music_menu");
  RenderUntil(mStart + 30000);
  Event("music_level");
  const int64_t change = mStart + kMeasure;
  RenderUntil(change + kMeasure + kBlock);
  // The menu pad runs up to the change, both there just after it.
  const double padRms = kPadPeak / std::sqrt(2.0);
  EXPECT_NEAR(Rms(change - 8000, change - 4000), padRms, padRms * 0.1);
  // The level's own beat 2 (the menu has none there, and it faded out).
  const int64_t onset = Onset(change + kBeat - kBlock, kBeatLevel);
  EXPECT_NEAR(double(onset), double(change + kBeat), double(kBlock));
  // After the 500 ms fade only the level's pad is left between the beats.
  EXPECT_NEAR(Rms(change + kBeat + 6000, change + 2 * kBeat - 2000), padRms, padRms * 0.1);
  EXPECT_EQ(cSyncSystem::CurrentArrangement().GetString(), "music_level");
  EXPECT_FALSE(Find("music_menu")->IsPlaying());
}

TEST_F(SampleMusicTest, StopMusicSilencesTheMusic) {
  Event("music_level");
  RenderUntil(mStart + 20000);
  Event("Stop Music");
  const int64_t stop = int64_t(TorvMix::GetMixTime());
  RenderUntil(stop + 22050 + 4 * kBlock);
  EXPECT_GT(Peak(stop - kBlock, stop), kPadPeak * 0.5f);
  EXPECT_LT(Peak(stop + 22050 + kBlock, stop + 22050 + 4 * kBlock), 2.0f);
  EXPECT_FALSE(Find("music_level")->IsPlaying());
  // A new track starts again at once.
  Event("music_menu");
  const int64_t again = int64_t(TorvMix::GetMixTime());
  RenderUntil(again + 2 * kBlock);
  EXPECT_GT(Peak(again, again + 2 * kBlock), kPadPeak * 0.8f);
}

TEST_F(SampleMusicTest, VolumeEventsScaleMusicAndEffectsBySquares) {
  Event("Music Volume", {0.5f});
  Event("music_menu");
  RenderUntil(mStart + 8000);
  const double padRms = kPadPeak / std::sqrt(2.0);
  EXPECT_NEAR(Rms(mStart + 5000, mStart + 8000), padRms * 0.25, padRms * 0.03);
  Event("Music Volume", {1.0f});
  RenderUntil(mStart + 12000);
  EXPECT_NEAR(Rms(mStart + 9000, mStart + 12000), padRms, padRms * 0.1);

  Event("Stop Music");
  RenderUntil(mStart + 40000);
  Event("Sfx Volume", {0.5f});
  const int64_t click = int64_t(TorvMix::GetMixTime());
  Event("click");
  RenderUntil(click + 4000);
  // The click is the 1 kHz tone at half volume: now a quarter of that.
  EXPECT_NEAR(vesktest::Db(Rms(click + 1000, click + 2000) / vesktest::ToneRms(0.5 * 0.25)), 0.0, 0.5);
}

}  // namespace
}  // namespace Torv
