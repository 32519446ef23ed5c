/*
 * Checks how sounds are named, cached and loaded, first through TSound directly and then through
 * TAssetMap. A test writes files under assets/, calls Index so they can be found, and then
 * requests them by name. Results are judged by pointer identity, cache lookups and counted log
 * lines. Log counts add up within a test, so the order of its steps matters.
 */
#include <gtest/gtest.h>

#include "core/assetmap.h"
#include "core/sound.h"
#include "core/sound_test_fixture.h"
#include "core/texture.h"

namespace {

using soundtest::OggTone;

// The asset manager lives inside the base fixture's span: created once the Ogg builder is
// registered, and destroyed before the builders are cleared.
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

// The cache key is name;memory flag;group. A group in the query and the same group passed as
// default give one key, a.ogg;1;1000, while a different flag alone makes a separate sound.
TEST_F(SoundAssetTest, CacheNamesJoinFileMemoryFlagAndGroup) {
  Put("assets/a.ogg", OggTone(0.2));
  Index();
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
  // A query without a group keeps the default 7, but an empty group= reads as 0 and does not fall
  // back to it. The group is also found behind another parameter and may be negative.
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
  // A raw address is kept because a second shared_ptr would hold the sound alive and defeat the
  // reset below. Find failing afterwards shows that the cache holds no owning reference.
  TSound* address = first.get();
  EXPECT_EQ(TSound::Get("a.ogg", true, 0).get(), address);
  first.reset();
  EXPECT_FALSE(TSound::Find("a.ogg;1;0"));
  EXPECT_TRUE(TSound::Get("a.ogg", true, 0));
}

TEST_F(SoundAssetTest, MissingFilesAreLoggedEachTime) {
  Index();
  EXPECT_FALSE(TSound::Get("", true, 0));
  EXPECT_FALSE(TSound::Get("nope.ogg", true, 0));
  EXPECT_FALSE(TSound::Get("nope.ogg", true, 0));
  // Two lines for two requests: a failed lookup is not remembered.
  EXPECT_EQ(LogCount("TSound::Get: No valid sound file found: nope.ogg"), 2);
}

TEST_F(SoundAssetTest, PlayWithoutAManagerIsRefused) {
  Put("assets/a.ogg", OggTone(0.2));
  Index();
  auto sound = TSound::Get("a.ogg", true, 0);
  ASSERT_TRUE(sound);
  EXPECT_FALSE(sound->Play(false));
  EXPECT_EQ(LogCount("No Sound Manager"), 1);
  // A sound without data is refused with its own message, even though there is no sound manager
  // here either.
  TSound bare;
  EXPECT_FALSE(bare.Play(false));
  EXPECT_EQ(LogCount("Play of uninitialized sound"), 1);
}

TEST_F(SoundAssetTest, KindTest) {
  Put("assets/a.ogg", OggTone(0.2));
  Index();
  std::shared_ptr<TAsset> sound = TSound::Get("a.ogg", true, 0);
  EXPECT_STREQ(sound->GetClassName(), "TSound");
  EXPECT_TRUE(sound->IsKindOf(TAsset::IsATypeTag()));
  EXPECT_TRUE(AssetCast<TSound>(sound));
  EXPECT_FALSE(AssetCast<TTexture>(sound));
}

TEST(SoundCacheNameTest, GroupFromTheQuery) {
  EXPECT_EQ(SoundCacheName("a", ""), str("a;0;0"));
  EXPECT_EQ(SoundCacheName("a", "?group=1000"), str("a;0;1000"));
  EXPECT_EQ(SoundCacheName("s/b", "?volume=2"), str("s/b;0;0"));
  // A group that is not a number reads as 0.
  EXPECT_EQ(SoundCacheName("a", "?group=x"), str("a;0;0"));
}

// --- asset maps ------------------------------------------------------------------------------

class AssetMapTest : public SoundAssetTest {};

TEST_F(AssetMapTest, BareNamesFindTheirSoundFile) {
  Put("assets/sounds/click.ogg", OggTone(0.2));
  Index();
  TAssetMap map;
  // Backslashes become slashes and the extension is found by search. The sound's data keeps the
  // full file name, while the cache key checked below has the name without extension.
  map.AddAsset("sounds\\click");
  EXPECT_TRUE(map.HasAsset("sounds/click"));
  auto sound = map.GetSound("sounds/click");
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->GetData()->fileName, str("sounds/click.ogg"));
  // Entered under the map's cache name as well, and shared with a second map.
  EXPECT_EQ(TSound::Find("sounds/click;0;0"), sound);
  TAssetMap other;
  other.AddAsset("sounds/click");
  EXPECT_EQ(other.GetSound("sounds/click"), sound);
  EXPECT_EQ(LogCount("TAssetMap"), 0);
}

TEST_F(AssetMapTest, QueriesStayInTheEntryNameAndReachTheLoader) {
  Put("assets/s.ogg", OggTone(0.2));
  Index();
  TAssetMap map;
  map.AddAsset("s?group=1000");
  // The map's entry keeps the query as part of its name, whereas the cache key drops it and
  // carries only the group: s;0;1000.
  EXPECT_FALSE(map.HasAsset("s"));
  auto sound = map.GetSound("s?group=1000");
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->GetGroup(), 1000);
  EXPECT_EQ(TSound::Find("s;0;1000"), sound);
}

TEST_F(AssetMapTest, FailuresAreLoggedUnlessQuiet) {
  Put("assets/notes.txt", "hello");
  Put("assets/tune.ogg", OggTone(0.2));
  Index();
  TAssetMap map;
  // The quiet request comes first, while the count of TAssetMap lines must still be 0.
  map.AddAsset("missing", nullptr, true);
  EXPECT_FALSE(map.HasAsset("missing"));
  EXPECT_EQ(LogCount("TAssetMap"), 0);
  map.AddAsset("missing");
  EXPECT_EQ(LogCount("TAssetMap::AddAsset: Failed to find asset missing with any standard "
                     "extension (jpg/jp2/png/anm/xml/ogg/mesh)"),
            1);
  // This file exists but has no loadable kind, so the message differs from that of a name for
  // which no file was found.
  map.AddAsset("notes.txt");
  EXPECT_EQ(LogCount("TAssetMap::AddAsset: Error loading notes.txt"), 1);
  EXPECT_FALSE(map.GetSound("other"));
  EXPECT_EQ(LogCount("Sound asset not found: other"), 1);
  EXPECT_FALSE(map.GetTexture("other"));
  EXPECT_EQ(LogCount("Texture asset not found: other (auto load set to false)"), 1);
  // A sound asked for as a texture: empty, nothing logged.
  map.AddAsset("tune");
  // Counting every ": " in the log before and after shows that no message of any wording was
  // added.
  int lines = LogCount(": ");
  EXPECT_FALSE(map.GetTexture("tune"));
  EXPECT_EQ(LogCount(": "), lines);
}

TEST_F(AssetMapTest, AutoLoadLoadsOnFirstRequest) {
  Put("assets/tune.ogg", OggTone(0.2));
  Index();
  TAssetMap map;
  // With auto load on, asking for an unknown name adds it to the map; a name without a file still
  // fails and is logged.
  map.SetAutoLoad(true);
  EXPECT_TRUE(map.GetSound("tune"));
  EXPECT_TRUE(map.HasAsset("tune"));
  EXPECT_FALSE(map.GetTexture("gone"));
  EXPECT_EQ(LogCount("Texture asset not found: gone (auto load set to true)"), 1);
}

TEST_F(AssetMapTest, ExtensionsAreTriedInOrderAndDispatchedByKind) {
  Put("assets/pic.xml", "<a/>");
  Put("assets/pic.png", "png");
  Index();
  str seen;
  // Both pic.xml and pic.png exist, and the loader being handed the xml shows that it is tried
  // before png. The extension goes in front of the query: pic?slow becomes pic.xml?slow.
  SetAssetMapLoader(TAssetKind::kAnimatedTexture, [&](const str& name) {
    seen = name;
    return std::shared_ptr<TAsset>();
  });
  TAssetMap map;
  map.AddAsset("pic?slow");
  EXPECT_EQ(seen, str("pic.xml?slow"));
  EXPECT_EQ(LogCount("TAssetMap::AddAsset: Error loading pic.xml?slow"), 1);
  // The loader captures the local seen by reference, so it must be removed before this test
  // returns.
  SetAssetMapLoader(TAssetKind::kAnimatedTexture, nullptr);
  TAssetKind kind;
  EXPECT_TRUE(AssetKindOfExtension("mesh", &kind));
  EXPECT_EQ(kind, TAssetKind::kModel);
  EXPECT_TRUE(AssetKindOfExtension("spx", &kind));
  EXPECT_EQ(kind, TAssetKind::kSound);
  EXPECT_FALSE(AssetKindOfExtension("txt", &kind));
}

TEST_F(AssetMapTest, GivenAssetsAreStoredAsIs) {
  Put("assets/a.ogg", OggTone(0.2));
  Index();
  auto sound = TSound::Get("a.ogg", true, 0);
  TAssetMap map;
  // A supplied asset skips the file search; only the slashes in its name are converted.
  map.AddAsset("x\\y", sound);
  EXPECT_EQ(map.GetSound("x/y"), sound);
  // The null pointer ends the list.
  const char* names[] = {"a", nullptr};
  map.AddAssets(names);
  EXPECT_TRUE(map.HasAsset("a"));
}

}  // namespace
