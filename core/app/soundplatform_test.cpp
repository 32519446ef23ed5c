// The sound manager inside the platform: made and initialised by the engine entry, paused
// when the window is minimised, its retired streams dropped on idle events, destroyed with
// the platform.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/app/eventpump.h"
#include "core/sound/soundmanager.h"
#include "core/files/file.h"
#include "core/app/platformdata.h"
#include "core/sound/sound.h"
#include "core/sound/sound_fixture_encode.h"
#include "core/app/test_platform.h"

namespace {

// Runs checks inside a live platform through RunInPlatform, whose callback sees the sound manager
// the platform made. One test follows the manager from start-up through a minimise and restore
// message to its removal once the entry has returned. The other plays an encoded sound to its end
// while pumping events, then expects no stream in either the active or the finished count.
TEST(SoundPlatformTest, TheEntryMakesThePlatformsSoundManager) {
  bool ran = false;
  tbtest::RunInPlatform("", [&](TPlatform* p) {
    ran = true;
    TSoundManager* m = p->GetSoundManager();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m, CurrentSoundManager());
    EXPECT_TRUE(m->IsInitialised());  // the dummy driver
    EXPECT_TRUE(m->HasUpdateThread());
    EXPECT_TRUE(p->InitSound());
    EXPECT_EQ(p->GetSoundManager(), m);
    // Minimising pauses, restoring resumes.
    platform::Message minimise;
    minimise.kind = platform::MsgKind::kSize;
    minimise.sizeType = platform::kSizeMinimized;
    PlatformWndProc(p->Impl(), minimise);
    EXPECT_FALSE(m->IsActive());
    platform::Message restore;
    restore.kind = platform::MsgKind::kSize;
    restore.sizeType = 0;
    PlatformWndProc(p->Impl(), restore);
    EXPECT_TRUE(m->IsActive());
  });
  // An ASSERT inside the lambda leaves only the lambda, so these checks still run. The flag
  // catches an entry that returns without calling the body, which would otherwise pass with
  // nothing checked.
  EXPECT_TRUE(ran);
  EXPECT_EQ(CurrentSoundManager(), nullptr);
}

TEST(SoundPlatformTest, IdleEventsDropRetiredStreams) {
  tbtest::RunInPlatform("", [&](TPlatform* p) {
    std::string ogg = soundtest::EncodeOgg(soundtest::Sine(2, 44100, 4410, 440.0, 0.3), 2, 44100);
    AddMemoryFile("beep.ogg", ogg.data(), uint32_t(ogg.size()));
    auto sound = TSound::Get("beep", true, 0);
    ASSERT_TRUE(sound);
    auto instance = sound->Play(false);
    ASSERT_TRUE(instance && instance->IsPlaying());
    TSoundManager* m = p->GetSoundManager();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    // GetNextEvent has to be called while waiting, since the finished streams are dropped from
    // there. The deadline makes a sound that never stops fail the check below instead of hanging
    // the test.
    while (instance->IsPlaying() && std::chrono::steady_clock::now() < until) {
      TEvent e;
      p->GetNextEvent(&e);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(instance->IsPlaying());
    EXPECT_EQ(m->ActiveCount(), 0u);
    EXPECT_EQ(m->FinishedCount(), 0u);
    AddMemoryFile("beep.ogg", nullptr, 0);
  });
}

}  // namespace
