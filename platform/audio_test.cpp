/*
 * Checks cursors, mixing, volume and resampling with exact numbers, and opening the output through
 * SDL. Most tests use a manual device, whose cursors move only when the test calls Mix, so results
 * do not depend on timing. The last two go through Create: one expects SDL's dummy driver and lets
 * its callback run in real time, the other names a driver that SDL cannot find.
 */
#include "platform/audio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "harness/test_env.h"

namespace platform {
namespace {

// The bit depth stays at the default 16, so a frame is 2 bytes per channel.
std::unique_ptr<AudioBuffer> MakeBuffer(AudioDevice& dev, int rate, int channels, uint32_t size) {
  AudioFormat f;
  f.rate = rate;
  f.channels = channels;
  std::unique_ptr<AudioBuffer> b;
  EXPECT_EQ(dev.CreateBuffer(f, size, &b), kAudioOk);
  return b;
}

void FillConstant(AudioBuffer& b, int16_t value) {
  void *p1, *p2;
  uint32_t n1, n2;
  // Locking the whole buffer from 0 never wraps, so the first region covers everything and p2
  // comes back null.
  ASSERT_EQ(b.Lock(0, b.Size(), &p1, &n1, &p2, &n2), kAudioOk);
  auto* s = static_cast<int16_t*>(p1);
  for (uint32_t i = 0; i < n1 / 2; ++i) s[i] = value;
  ASSERT_EQ(b.Unlock(p1, n1, p2, n2), kAudioOk);
}

TEST(AudioLayerTest, LockAcrossTheEndGivesTwoRegions) {
  auto dev = AudioDevice::CreateManual();
  auto b = MakeBuffer(*dev, 44100, 2, 4000);
  void *p1, *p2;
  uint32_t n1, n2;
  ASSERT_EQ(b->Lock(3000, 2000, &p1, &n1, &p2, &n2), kAudioOk);
  EXPECT_EQ(n1, 1000u);
  EXPECT_EQ(n2, 1000u);
  EXPECT_NE(p2, nullptr);
  EXPECT_EQ(b->Unlock(p1, n1, p2, n2), kAudioOk);
  ASSERT_EQ(b->Lock(0, 2000, &p1, &n1, &p2, &n2), kAudioOk);
  EXPECT_EQ(n1, 2000u);
  EXPECT_EQ(n2, 0u);
  EXPECT_EQ(p2, nullptr);
  // An offset equal to the size is already outside, and a range longer than the buffer is refused
  // rather than wrapped twice.
  EXPECT_NE(b->Lock(4000, 4, &p1, &n1, &p2, &n2), kAudioOk);
  EXPECT_NE(b->Lock(0, 4004, &p1, &n1, &p2, &n2), kAudioOk);
}

TEST(AudioLayerTest, CursorsMoveWhilePlayingAndStopKeepsThePosition) {
  auto dev = AudioDevice::CreateManual(44100, 256);
  // 4000 frames of 4 bytes. The latency of 256 frames is the lead expected of the write cursor
  // below.
  auto b = MakeBuffer(*dev, 44100, 2, 4000 * 4);
  uint32_t play, write;
  b->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u);
  ASSERT_EQ(b->Play(true), kAudioOk);
  std::vector<int16_t> out(1000 * 2);
  dev->Mix(out.data(), 1000);
  b->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 4000u);
  // Buffer and device run at the same rate, so the lead is 256 frames, or 1024 bytes, which puts
  // the write cursor at 5024.
  EXPECT_EQ(write, 4000u + 256u * 4u);
  b->Stop();
  // Mixing while stopped must not move the cursor, and the write cursor falls back onto the play
  // cursor.
  dev->Mix(out.data(), 1000);
  b->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 4000u);
  EXPECT_EQ(write, play);
  uint32_t status = 99;
  b->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  b->Play(true);
  b->GetStatus(&status);
  EXPECT_EQ(status, kAudioStatusPlaying | kAudioStatusLooping);
  // Looping wraps: 3500 more frames from 1000 is 4500 = 500 past the start.
  std::vector<int16_t> big(3500 * 2);
  dev->Mix(big.data(), 3500);
  b->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 500u * 4u);
}

TEST(AudioLayerTest, OneShotStopsAtTheEndAndReturnsToTheStart) {
  auto dev = AudioDevice::CreateManual();
  auto b = MakeBuffer(*dev, 44100, 2, 100 * 4);
  FillConstant(*b, 1000);
  b->Play(false);
  std::vector<int16_t> out(300 * 2);
  dev->Mix(out.data(), 300);
  EXPECT_EQ(out[0], 1000);
  // Index 199 is the right channel of frame 99, the last one in the buffer.
  EXPECT_EQ(out[199], 1000);
  EXPECT_EQ(out[200], 0);  // frame 100: past the end
  uint32_t status = 1, play = 1, write = 1;
  b->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  b->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u);
}

TEST(AudioLayerTest, VolumeIsHundredthsOfADecibel) {
  EXPECT_FLOAT_EQ(AudioVolumeGain(0), 1.0f);
  EXPECT_FLOAT_EQ(AudioVolumeGain(-10000), 0.0f);
  EXPECT_NEAR(AudioVolumeGain(-2000), 0.1f, 1e-6);
  EXPECT_NEAR(AudioVolumeGain(-600), 0.501187f, 1e-5);
  auto dev = AudioDevice::CreateManual();
  auto b = MakeBuffer(*dev, 44100, 2, 400);
  FillConstant(*b, 10000);
  EXPECT_EQ(b->SetVolume(-2000), kAudioOk);
  EXPECT_EQ(b->GetVolume(), -2000);
  // Out-of-range volumes are refused, not clamped, so the -2000 set above still applies to the
  // mix.
  EXPECT_NE(b->SetVolume(1), kAudioOk);
  EXPECT_NE(b->SetVolume(-10001), kAudioOk);
  b->Play(true);
  std::vector<int16_t> out(10 * 2);
  dev->Mix(out.data(), 10);
  // 10000 at a gain of 0.1.
  EXPECT_EQ(out[0], 1000);
}

TEST(AudioLayerTest, MixAddsBuffersAndClamps) {
  auto dev = AudioDevice::CreateManual();
  auto a = MakeBuffer(*dev, 44100, 2, 400);
  auto b = MakeBuffer(*dev, 44100, 2, 400);
  FillConstant(*a, 20000);
  FillConstant(*b, 20000);
  a->Play(true);
  std::vector<int16_t> out(4 * 2);
  dev->Mix(out.data(), 4);
  EXPECT_EQ(out[0], 20000);
  b->Play(true);
  dev->Mix(out.data(), 4);
  // The sum of 40000 is held in float and clamped on output instead of wrapping to a negative
  // sample.
  EXPECT_EQ(out[0], 32767);
  b.reset();  // a released buffer leaves the mix
  dev->Mix(out.data(), 4);
  EXPECT_EQ(out[0], 20000);
}

TEST(AudioLayerTest, OtherRatesAndMonoAreConverted) {
  auto dev = AudioDevice::CreateManual(44100);
  auto b = MakeBuffer(*dev, 22050, 1, 1000 * 2);
  {
    void *p1, *p2;
    uint32_t n1, n2;
    ASSERT_EQ(b->Lock(0, b->Size(), &p1, &n1, &p2, &n2), kAudioOk);
    auto* s = static_cast<int16_t*>(p1);
    // A ramp makes interpolation visible: output frame 11 reads source position 5.5, halfway
    // between 50 and 60, which gives 55.
    for (uint32_t i = 0; i < 1000; ++i) s[i] = int16_t(i * 10);
    b->Unlock(p1, n1, p2, n2);
  }
  b->Play(false);
  std::vector<int16_t> out(2100 * 2);
  dev->Mix(out.data(), 2100);
  // Two output frames per source frame, halfway values between, both channels the same.
  EXPECT_EQ(out[2 * 10], 50);
  EXPECT_EQ(out[2 * 11], 55);
  EXPECT_EQ(out[2 * 11 + 1], 55);
  // Output frame 2000 would be source frame 1000, one past the last, so the one-shot is silent
  // from there.
  EXPECT_EQ(out[2 * 2000], 0);  // ended after 1000 source frames
  uint32_t play = 1, write = 1;
  b->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 0u);
}

TEST(AudioLayerTest, DummyDriverOpensAndPlays) {
  std::unique_ptr<AudioDevice> dev;
  std::string error;
  ASSERT_EQ(AudioDevice::Create(&dev, &error), kAudioOk) << error;
  EXPECT_EQ(dev->DriverName(), "dummy");
  EXPECT_EQ(dev->PrimaryFormat().rate, 44100);
  EXPECT_GT(dev->LatencyFrames(), 0);
  // A second output on the same driver (as the audio library opens its own): sound servers
  // take it; the dummy driver has one device only and refuses it, which leaves the first
  // playing.
  std::unique_ptr<AudioDevice> second;
  error.clear();
  if (AudioDevice::Create(&second, &error) != kAudioOk) {
    EXPECT_FALSE(second);
    EXPECT_FALSE(error.empty());
  }
  // One second of audio, so the cursor is not expected to have wrapped back to 0 after the short
  // delay below.
  auto b = MakeBuffer(*dev, 44100, 2, 44100 * 4);
  b->Play(true);
  // Real time has to pass here because SDL's own thread, not the test, drives the mix.
  SDL_Delay(100);
  uint32_t play = 0, write = 0;
  b->GetCurrentPosition(&play, &write);
  EXPECT_GT(play, 0u);
  EXPECT_NE(write, play);
}

TEST(AudioLayerTest, NoDriverIsReported) {
  tbtest::ScopedEnv driver("SDL_AUDIODRIVER", "nosuchdriver");
  std::unique_ptr<AudioDevice> dev;
  std::string error;
  EXPECT_EQ(AudioDevice::Create(&dev, &error), kAudioErrNoDriver);
  EXPECT_FALSE(dev);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace platform
