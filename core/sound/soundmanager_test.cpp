/*
 * Checks the sound manager from group volumes down to the samples that reach the output. Most
 * tests use a manual device without an update thread: Drive advances the output and the stream
 * passes together, and the captured samples show when a sound began, when it ended and whether it
 * had gaps. The tests of a missing device, of repeated start-up, of shutdown and of the disk
 * capture call Init instead and so run the real thread, which is why they wait on the clock. A
 * stream's life is followed through two counts, active and finished, and ends for good only when
 * the finished ones are dropped or the manager goes.
 */
#include <gtest/gtest.h>
#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/sound/sound.h"
#include "core/sound/sound_test_fixture.h"

namespace {

using soundtest::Drive;
using soundtest::OggTone;

// A manager on a manual device (no update thread: the test runs the passes), an asset
// manager and a working folder.
class SoundManagerTest : public soundtest::SoundTest {
 protected:
  void SetUp() override {
    soundtest::SoundTest::SetUp();
    assets_.reset(new TAssetManager());
    manager_.reset(new TSoundManager());
    // The first manager made becomes the current one, so this fails if an earlier test left its
    // manager behind.
    ASSERT_EQ(CurrentSoundManager(), manager_.get());
  }
  // The sound manager goes first, so its streams are released while the asset manager still
  // exists.
  void TearDown() override {
    manager_.reset();
    assets_.reset();
    soundtest::SoundTest::TearDown();
  }
  void InitManual() {
    // The false keeps the update thread off, so passes happen only when the test runs them and the
    // timing is repeatable.
    ASSERT_TRUE(manager_->InitWithDevice(platform::AudioDevice::CreateManual(44100, 1024), false));
  }
  // Writes a stereo tone at half of full scale, indexes it and loads it as a sound. The amplitude
  // matters to the frame counts below, which rely on a fixed loudness threshold.
  std::shared_ptr<TSound> Load(const std::string& name, double seconds, bool inMemory = true,
                               double freq = 1000.0) {
    Put("assets/" + name, OggTone(seconds, 2, 44100, freq, 0.5));
    Index();
    return TSound::Get(str(name.c_str()), inMemory, 0);
  }
  // Sample frames of the output whose level is above a small threshold.
  static int LoudFrames(const std::vector<int16_t>& out) {
    int n = 0;
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
      // Only the left sample of each frame is tested. A sine also passes through the quiet band at
      // its zero crossings: with a peak near 16384 about 0.8 % of the frames stay below 200, so
      // tests allow for a slightly low count.
      if (std::abs(out[i]) > 200) ++n;
    }
    return n;
  }
  // Frames from the first to the last loud one.
  static std::pair<int, int> LoudSpan(const std::vector<int16_t>& out) {
    int first = -1, last = -1;
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
      if (std::abs(out[i]) > 200) {
        if (first < 0) first = int(i / 2);
        last = int(i / 2);
      }
    }
    // Both values are -1 when nothing was loud.
    return {first, last};
  }

  std::unique_ptr<TAssetManager> assets_;
  std::unique_ptr<TSoundManager> manager_;
};

TEST_F(SoundManagerTest, GroupVolumesMultiplyTheMasterVolume) {
  EXPECT_FLOAT_EQ(manager_->GetGroupVolume(7), 1.0f);
  manager_->SetVolume(0.5f);
  manager_->SetGroupVolume(1001, 0.5f);
  EXPECT_FLOAT_EQ(manager_->GetGroupVolume(1001), 0.25f);
  EXPECT_FLOAT_EQ(manager_->GetGroupVolume(0), 0.5f);
  EXPECT_FLOAT_EQ(manager_->GetGroupVolume(1000), 0.5f);
  // A group number without an entry, even a negative one, simply gets the master volume.
  EXPECT_FLOAT_EQ(manager_->GetGroupVolume(-1), 0.5f);
}

// The scale is linear in hundredths of a decibel: 0.5 gives -2500 and 0.01 gives -4950, which is
// (volume - 1) * 5000. Zero and below jump to full silence at -10000, and values above 1 are held
// at 0.
TEST(SoundVolumeTest, VolumesToHundredthsOfADecibel) {
  struct Case {
    float volume;
    int attenuation;
  } cases[] = {{1.5f, 0}, {1.0f, 0}, {0.5f, -2500}, {0.01f, -4950}, {0.0f, -10000},
               {-1.0f, -10000}};
  for (const Case& c : cases) {
    EXPECT_EQ(TSoundStream::VolumeToAttenuation(c.volume), c.attenuation) << c.volume;
  }
}

TEST_F(SoundManagerTest, StreamVolumeFollowsItsGroup) {
  InitManual();
  Put("assets/g.ogg", OggTone(0.5));
  Index();
  auto sound = TSound::Get("g.ogg?group=1000", true, 0);
  ASSERT_TRUE(sound);
  // Set before the play to show that a new stream starts at its group's level; the later changes
  // must reach the buffer that is already playing.
  manager_->SetGroupVolume(1000, 0.5f);
  auto instance = sound->Play(false);
  ASSERT_TRUE(instance && instance->GetStream());
  platform::AudioBuffer* buffer = instance->GetStream()->GetBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->GetVolume(), -2500);
  manager_->SetGroupVolume(1000, 0.0f);
  EXPECT_EQ(buffer->GetVolume(), -10000);
  manager_->SetGroupVolume(1000, 1.0f);
  EXPECT_EQ(buffer->GetVolume(), 0);
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    // Copied into a string because the pointer from getenv may no longer be valid after setenv.
    // The name is kept as a bare pointer, so it must outlive the object.
    if (had_) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    // A variable that was not set before is removed again, since an empty value is not the same as
    // none.
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

TEST_F(SoundManagerTest, NoDeviceLogsOnceAndPlaysEndAfterTheirDuration) {
  // SDL knows no driver of this name, so opening the device is bound to fail.
  ScopedEnv driver("SDL_AUDIODRIVER", "nosuchdriver");
  EXPECT_FALSE(manager_->Init());
  EXPECT_FALSE(manager_->IsInitialised());
  // The thread runs although Init failed; without it nothing would retire the streams that only
  // keep time.
  EXPECT_TRUE(manager_->HasUpdateThread());
  EXPECT_EQ(LogCount("DX Error: "), 1);
  EXPECT_EQ(LogCount("File .\\soundmanager, Line "), 1);
  Put("assets/short.ogg", OggTone(0.3));
  Index();
  auto sound = TSound::Get("short.ogg", true, 0);
  ASSERT_TRUE(sound);
  auto instance = sound->Play(false);
  ASSERT_TRUE(instance);
  ASSERT_NE(instance->GetStream(), nullptr);
  EXPECT_EQ(instance->GetStream()->GetBuffer(), nullptr);
  // The update thread retires it once its clock passes 0.3 s; the main thread destroys it.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Passes are about half a second apart, so the 0.3 s sound is retired later than it ends. The 5
  // s limit only keeps a failure from hanging the test.
  while (manager_->ActiveCount() > 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(manager_->ActiveCount(), 0u);
  EXPECT_NE(instance->GetStream(), nullptr);  // retired, not yet destroyed
  manager_->DropFinishedStreams();
  // The instance does not keep the stream alive; once the manager lets go of it, the instance
  // reports none.
  EXPECT_EQ(instance->GetStream(), nullptr);
  EXPECT_EQ(sound->GetInstanceCount(), 0u);
  // Playing without a device adds no further error lines.
  EXPECT_EQ(LogCount("DX Error: "), 1);
}

TEST_F(SoundManagerTest, InitTwiceStartsOneThread) {
  ASSERT_TRUE(manager_->Init());  // the dummy driver
  // Assigning to a std::thread that is still joinable would terminate the program, so surviving
  // this call also shows that no second thread was started.
  EXPECT_TRUE(manager_->Init());
  EXPECT_TRUE(manager_->HasUpdateThread());
  EXPECT_EQ(LogCount("DX Error"), 0);
}

TEST_F(SoundManagerTest, ShortSoundPlaysOnceThroughItsBuffer) {
  InitManual();
  auto sound = Load("a.ogg", 1.5);
  ASSERT_TRUE(sound);
  auto instance = sound->Play(false);
  TSoundStream* stream = instance->GetStream();
  ASSERT_NE(stream, nullptr);
  // The buffer holds 2 s: 2 * 176400 bytes. The sound needs 264600, so it fits whole and is played
  // once without looping the buffer.
  EXPECT_EQ(stream->GetBufferSize(), 352800u);
  EXPECT_TRUE(stream->IsOneShot());
  uint32_t status = 0;
  stream->GetBuffer()->GetStatus(&status);
  EXPECT_EQ(status, platform::kAudioStatusPlaying);
  std::vector<int16_t> out = Drive(*manager_, 6.0, [&] { return manager_->FinishedCount() > 0; });
  ASSERT_EQ(manager_->FinishedCount(), 1u);
  // The whole sound once, no gap, ended within about two passes of its last sample.
  auto span = LoudSpan(out);
  EXPECT_LE(span.first, 2);
  // 1.5 s * 44100 = 66150 frames.
  EXPECT_NEAR(span.second, 66150, 50);
  EXPECT_NEAR(LoudFrames(out), 66150, 700);
  // 24255 frames are 550 ms, one pass interval plus one thread sleep. Two of these and half a
  // second of slack are allowed after the last sample.
  EXPECT_LT(out.size() / 2, size_t(66150 + 2 * 24255 + 22050));
  manager_->DropFinishedStreams();
  EXPECT_FALSE(instance->IsPlaying());
}

// 2.5 s are 441000 bytes, more than the 352800 of the buffer, so the buffer has to loop and be
// refilled while it plays. The loud frames are counted as well as their span, because a gap or a
// repeated half could hide inside a correct span.
TEST_F(SoundManagerTest, LongSoundLoopsItsBufferAndEndsAfterItsLastSample) {
  InitManual();
  auto sound = Load("b.ogg", 2.5);
  ASSERT_TRUE(sound);
  auto instance = sound->Play(false);
  TSoundStream* stream = instance->GetStream();
  ASSERT_NE(stream, nullptr);
  EXPECT_FALSE(stream->IsOneShot());
  uint32_t status = 0;
  stream->GetBuffer()->GetStatus(&status);
  EXPECT_EQ(status, platform::kAudioStatusPlaying | platform::kAudioStatusLooping);
  std::vector<int16_t> out = Drive(*manager_, 8.0, [&] { return manager_->FinishedCount() > 0; });
  ASSERT_EQ(manager_->FinishedCount(), 1u);
  auto span = LoudSpan(out);
  EXPECT_LE(span.first, 2);
  EXPECT_NEAR(span.second, 110250, 50);
  EXPECT_NEAR(LoudFrames(out), 110250, 1100);  // no gap, nothing played twice
  // Ended after at most one half of silence and the pass interval.
  EXPECT_LT(out.size() / 2, size_t(110250 + 44100 + 2 * 24255));
}

TEST_F(SoundManagerTest, LoopingSoundNeverEndsUntilStopped) {
  InitManual();
  auto sound = Load("l.ogg", 0.5);
  ASSERT_TRUE(sound);
  auto instance = sound->Play(true);
  std::vector<int16_t> out = Drive(*manager_, 5.0);
  EXPECT_EQ(manager_->FinishedCount(), 0u);
  EXPECT_EQ(manager_->ActiveCount(), 1u);
  // Nearly every frame of the 5 s must be loud. The half-second tone holds 500 whole periods, so
  // the wave joins up where it loops.
  EXPECT_NEAR(LoudFrames(out), int(out.size() / 2), 2000);
  EXPECT_TRUE(sound->StopInstance(instance));
  // Stopping takes the stream off the active list directly, without waiting for a pass and without
  // going through the finished list.
  EXPECT_EQ(manager_->ActiveCount(), 0u);
  EXPECT_FALSE(instance->IsPlaying());
  EXPECT_FALSE(sound->StopInstance(nullptr));
}

TEST_F(SoundManagerTest, PlayWhilePausedStartsFromTheBeginningOnResume) {
  InitManual();
  auto sound = Load("p.ogg", 1.0);
  ASSERT_TRUE(sound);
  manager_->SetPaused(true);
  EXPECT_FALSE(manager_->IsActive());
  auto instance = sound->Play(false);
  TSoundStream* stream = instance->GetStream();
  EXPECT_TRUE(stream->IsPaused());
  // The manual device keeps running during the pause, so a stream that had started by mistake
  // would be heard here.
  std::vector<int16_t> silent = Drive(*manager_, 1.0);
  EXPECT_EQ(LoudFrames(silent), 0);
  // Starting at 1 shows that the zero position below was really written by the call.
  uint32_t play = 1, write = 1, status = 1;
  stream->GetBuffer()->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 0u);
  manager_->SetPaused(false);
  stream->GetBuffer()->GetStatus(&status);
  EXPECT_EQ(status, platform::kAudioStatusPlaying);
  std::vector<int16_t> out = Drive(*manager_, 3.0, [&] { return manager_->FinishedCount() > 0; });
  EXPECT_LE(LoudSpan(out).first, 2);
  EXPECT_NEAR(LoudFrames(out), 44100, 500);
}

TEST_F(SoundManagerTest, PauseAndResumeKeepThePosition) {
  InitManual();
  auto sound = Load("k.ogg", 1.0);
  auto instance = sound->Play(false);
  TSoundStream* stream = instance->GetStream();
  Drive(*manager_, 0.5);
  uint32_t before = 0, after = 0, write = 0;
  stream->GetBuffer()->GetCurrentPosition(&before, &write);
  EXPECT_GT(before, 0u);
  manager_->SetPaused(true);
  Drive(*manager_, 1.0);
  stream->GetBuffer()->GetCurrentPosition(&after, &write);
  EXPECT_EQ(after, before);
  // A paused stream must not be taken for an ended one, however many passes go by.
  EXPECT_EQ(manager_->FinishedCount(), 0u);
  // A stream paused by its owner stays paused when the manager resumes.
  auto other = sound->Play(false);
  other->GetStream()->Pause(true);
  manager_->SetPaused(false);
  EXPECT_FALSE(stream->IsPaused());
  EXPECT_TRUE(other->GetStream()->IsPaused());
  std::vector<int16_t> out = Drive(*manager_, 3.0, [&] { return manager_->FinishedCount() > 0; });
  // The position is in bytes, so dividing by 4 gives frames. Stopped at 88200 bytes, for example,
  // 22050 of the 44100 frames remain. The second stream is still paused and adds nothing.
  EXPECT_NEAR(LoudFrames(out), 44100 - int(before / 4), 500);
}

TEST_F(SoundManagerTest, DroppingTheInstanceKeepsPlayingDroppingTheSoundStopsAll) {
  InitManual();
  auto sound = Load("d.ogg", 1.0);
  // The returned instance is thrown away at once, yet its stream counts as active below: the
  // instance does not control how long the sound plays.
  sound->Play(false);
  auto kept = sound->Play(false);
  EXPECT_EQ(manager_->ActiveCount(), 2u);
  EXPECT_EQ(sound->GetInstanceCount(), 2u);
  // Dropping the last reference to the sound ends both streams, even the one whose instance is
  // still held.
  sound.reset();
  EXPECT_EQ(manager_->ActiveCount(), 0u);
  EXPECT_FALSE(kept->IsPlaying());
}

TEST_F(SoundManagerTest, DestroyingTheManagerWhileStreamsPlay) {
  ASSERT_TRUE(manager_->Init());
  auto sound = Load("m.ogg", 2.5, false);
  ASSERT_TRUE(sound);
  auto a = sound->Play(false);
  auto b = sound->Play(true);
  // Longer than the 500 ms interval, so the update thread has normally made a pass over both
  // streams before the manager is destroyed.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  manager_.reset();
  EXPECT_FALSE(a->IsPlaying());
  EXPECT_FALSE(b->IsPlaying());
  // The sound outlives the manager here and must have forgotten the streams that went with it.
  EXPECT_EQ(sound->GetInstanceCount(), 0u);
  // Without a manager a play is refused.
  EXPECT_FALSE(sound->Play(false));
  EXPECT_EQ(LogCount("No Sound Manager"), 1);
}

// Captures the mix through SDL's disk driver: a 1 kHz tone in a group at volume 0.5 plays
// 25 dB down (-2500 hundredths of a decibel) without a gap.
TEST_F(SoundManagerTest, DiskCaptureHasTheGroupLevelAndNoGap) {
  std::string capture = root_ + "/capture.raw";
  // Both variables must be set before Init, because SDL reads them when it opens the audio device.
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv file("SDL_DISKAUDIOFILE", capture.c_str());
  if (!manager_->Init()) GTEST_SKIP() << "no disk audio driver";
  manager_->SetGroupVolume(5, 0.5f);
  Put("assets/k.ogg", OggTone(0.6, 2, 44100, 1000.0, 0.5));
  Index();
  auto sound = TSound::Get("k.ogg?group=5", true, 0);
  ASSERT_TRUE(sound);
  auto instance = sound->Play(false);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  while (instance->IsPlaying() && std::chrono::steady_clock::now() < until) {
    // The update thread only retires the stream; this thread has to drop it before the instance
    // stops reporting that it plays.
    manager_->DropFinishedStreams();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(instance->IsPlaying());
  manager_.reset();  // closes the device and its file
  std::string raw = Get("capture.raw");
  ASSERT_GT(raw.size(), 44100u * 4u);
  const auto* s = reinterpret_cast<const int16_t*>(raw.data());
  size_t frames = raw.size() / 4;
  // The tone's span.
  long first = -1, last = -1;
  for (size_t i = 0; i < frames; ++i) {
    // The tone's peak is near 921 at this volume, so a threshold of 100 finds its edges closely.
    if (std::abs(s[2 * i]) > 100) {
      if (first < 0) first = long(i);
      last = long(i);
    }
  }
  ASSERT_GE(first, 0);
  EXPECT_NEAR(double(last - first), 0.6 * 44100, 200);
  // The RMS of a sine is its peak divided by the square root of 2, then lowered by 25 dB: 16383.5
  // / 1.414 * 0.0562 is about 651. The divisor 2000 is the usual 20 times 100, since the
  // attenuation is in hundredths.
  const double expected = 0.5 * 32767.0 / std::sqrt(2.0) * std::pow(10.0, -2500.0 / 2000.0);
  // Level over the steady middle.
  double sum = 0;
  long n = 0;
  // Leaves out 2205 frames, 50 ms, at each end, where the tone's start and stop would disturb the
  // average.
  for (long i = first + 2205; i < last - 2205; ++i, ++n) sum += double(s[2 * i]) * s[2 * i];
  double rms = std::sqrt(sum / double(n));
  EXPECT_NEAR(20.0 * std::log10(rms / expected), 0.0, 0.5) << rms << " vs " << expected;
  // No gap: every 5 ms window inside the span keeps its level.
  for (long w = first; w + 220 <= last; w += 220) {
    double ws = 0;
    for (long i = w; i < w + 220; ++i) ws += double(s[2 * i]) * s[2 * i];
    ASSERT_GT(std::sqrt(ws / 220.0), expected * 0.5) << "gap at frame " << w;
  }
}

}  // namespace
