#pragma once
// Sound test helpers: generated Ogg Vorbis fixtures (a few kilobytes each), a working folder
// with an asset index, and a sound manager on a manual output device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/assets/assetmanager.h"
#include "core/sound/soundmanager.h"
#include "core/files/file_test_fixture.h"
#include "core/sound/sound_fixture_encode.h"
#include "core/sound/sounddata.h"
#include "platform/audio.h"

namespace soundtest {
// A working folder whose "assets/" files are indexed by Index().
class SoundTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    ClearSoundDataSourceBuilders();
    RegisterOggDataSourceBuilder();
  }
  void TearDown() override {
    ClearSoundDataSourceBuilders();
    FileLayerTest::TearDown();
  }
  void Index() {
    ClearAssetIndex();
    BuildAssetIndex(str("assets"), str(""));
  }
  // Number of log lines that contain the text.
  int LogCount(const std::string& text) {
    std::string log = LogText();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
};

// Runs a manual device: mixes 50 ms slices and runs a stream pass every 550 ms of mixed time,
// as the update thread would, until the predicate holds or the time limit passes. Returns the
// mixed output.
inline std::vector<int16_t> Drive(TSoundManager& m, double seconds,
                                  const std::function<bool()>& done = nullptr) {
  platform::AudioDevice* dev = m.GetDevice();
  const int slice = 2205;
  std::vector<int16_t> out;
  std::vector<int16_t> buf(size_t(slice) * 2);
  int slices = int(seconds * 20.0);
  for (int i = 0; i < slices; ++i) {
    dev->Mix(buf.data(), slice);
    out.insert(out.end(), buf.begin(), buf.end());
    if (i % 11 == 10) m.RunPass(true);
    if (done && done()) break;
  }
  return out;
}

// A sound test with an asset manager.
class SoundAssetTest : public soundtest::SoundTest {
 protected:
  void SetUp() override {
    soundtest::SoundTest::SetUp();
    assets_.reset(new TAssetManager());
  }
  void TearDown() override {
    assets_.reset();
    soundtest::SoundTest::TearDown();
  }
  std::unique_ptr<TAssetManager> assets_;
};

}  // namespace soundtest
