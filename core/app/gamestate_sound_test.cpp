// The game state's volume reaches the sound manager.
#include <gtest/gtest.h>

#include <memory>

#include "core/app/gamestate.h"
#include "core/assets/assetmanager.h"
#include "core/sound/sound_test_fixture.h"

namespace {

class GameStateVolumeTest : public soundtest::SoundAssetTest {
 protected:
  void SetUp() override {
    soundtest::SoundAssetTest::SetUp();
    // With no volume hooks installed, GetGameVolume and SetGameVolume go to the current manager,
    // so the tests mean nothing unless this new one is current.
    manager_.reset(new TSoundManager());
    ASSERT_EQ(CurrentSoundManager(), manager_.get());
  }
  void TearDown() override {
    // Goes before the base tear-down, in the reverse order of SetUp.
    manager_.reset();
    soundtest::SoundAssetTest::TearDown();
  }
  std::unique_ptr<TSoundManager> manager_;
};

TEST_F(GameStateVolumeTest, MuteRulesReachTheMasterVolume) {
  manager_->SetVolume(0.8f);
  EXPECT_FLOAT_EQ(GetGameVolume(), 0.8f);
  SetGameVolume(0.0f);
  EXPECT_FLOAT_EQ(manager_->GetGroupVolume(-1), 0.0f);
}

}  // namespace
