/*
 * Tests how sounds are named, cached, reloaded and refused, using short generated tones in an
 * indexed asset folder. The fixture supplies an asset manager but creates no sound manager, so
 * these tests cover lookup and the early exits of Play rather than mixing.
 */
#include <gtest/gtest.h>

#include "core/sound/sound.h"
#include "core/sound/sound_test_fixture.h"

namespace {

using soundtest::OggTone;
using SoundAssetTest = soundtest::SoundAssetTest;


TEST_F(SoundAssetTest, CacheNamesJoinFileMemoryFlagAndGroup) {
  Put("assets/a.ogg", OggTone(0.2));
  Index();
  // The query's group wins over the default 0, so this and the next call build the same key,
  // "a.ogg;1;1000".
  auto q = TSound::Get("a.ogg?group=1000", true, 0);
  auto g = TSound::Get("a.ogg", true, 1000);
  auto file = TSound::Get("a.ogg", false, 1000);
  ASSERT_TRUE(q && g && file);
  EXPECT_EQ(q, g);
  EXPECT_NE(q, file);
  EXPECT_EQ(q->GetGroup(), 1000);
  EXPECT_EQ(TSound::Find("a.ogg;1;1000"), q);
  EXPECT_EQ(TSound::Find("a.ogg;0;1000"), file);
  EXPECT_EQ(q->GetData()->fileName, str("a.ogg"));
}

TEST_F(SoundAssetTest, QueriesAreCutAndReadForTheGroup) {
  Put("assets/a.ogg", OggTone(0.2));
  Index();
  struct Case {
    const char* name;
    int defaultGroup;
    int group;
  } cases[] = {{"a.ogg?volume=3", 7, 7}, {"a.ogg?group=", 7, 0}, {"a.ogg?x=1&group=12", 7, 12},
               {"a.ogg?group=-3", 0, -3}, {"a.ogg", 4, 4}};
  for (const Case& c : cases) {
    auto sound = TSound::Get(c.name, true, c.defaultGroup);
    ASSERT_TRUE(sound) << c.name;
    EXPECT_EQ(sound->GetGroup(), c.group) << c.name;
    EXPECT_EQ(sound->GetData()->fileName, str("a.ogg")) << c.name;
  }
}

TEST_F(SoundAssetTest, ASoundIsSharedWhileAliveAndReloadedAfter) {
  Put("assets/a.ogg", OggTone(0.2));
  Index();
  auto first = TSound::Get("a.ogg", true, 0);
  TSound* address = first.get();
  EXPECT_EQ(TSound::Get("a.ogg", true, 0).get(), address);
  // This was the last owner; the manager's weak entry does not keep the sound alive.
  first.reset();
  EXPECT_FALSE(TSound::Find("a.ogg;1;0"));
  EXPECT_TRUE(TSound::Get("a.ogg", true, 0));
}

TEST_F(SoundAssetTest, MissingFilesAreLoggedEachTime) {
  Index();
  // An empty name returns without a log line, unlike the two missing files below.
  EXPECT_FALSE(TSound::Get("", true, 0));
  EXPECT_FALSE(TSound::Get("nope.ogg", true, 0));
  EXPECT_FALSE(TSound::Get("nope.ogg", true, 0));
  EXPECT_EQ(LogCount("TSound::Get: No valid sound file found: nope.ogg"), 2);
}

TEST_F(SoundAssetTest, PlayWithoutAManagerIsRefused) {
  Put("assets/a.ogg", OggTone(0.2));
  Index();
  auto sound = TSound::Get("a.ogg", true, 0);
  ASSERT_TRUE(sound);
  EXPECT_FALSE(sound->Play(false));
  EXPECT_EQ(LogCount("No Sound Manager"), 1);
  // A sound made directly has data but no source, and Play tests the source before the manager, so
  // this logs the other message.
  TSound bare;
  EXPECT_FALSE(bare.Play(false));
  EXPECT_EQ(LogCount("Play of uninitialized sound"), 1);
}


TEST(SoundCacheNameTest, GroupFromTheQuery) {
  EXPECT_EQ(SoundCacheName("a", ""), str("a;0;0"));
  EXPECT_EQ(SoundCacheName("a", "?group=1000"), str("a;0;1000"));
  EXPECT_EQ(SoundCacheName("s/b", "?volume=2"), str("s/b;0;0"));
  // atoi finds no digits in "x" and gives 0.
  EXPECT_EQ(SoundCacheName("a", "?group=x"), str("a;0;0"));
}

}  // namespace
