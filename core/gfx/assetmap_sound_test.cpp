// Sound assets seen through the asset kinds and asset maps of the graphics side.
#include <gtest/gtest.h>

#include "core/gfx/assetmap.h"
#include "core/gfx/texture.h"
#include "core/sound/sound.h"
#include "core/sound/sound_test_fixture.h"

namespace {

using soundtest::OggTone;
using SoundAssetTest = soundtest::SoundAssetTest;

TEST_F(SoundAssetTest, KindTest) {
  Put("assets/a.ogg", OggTone(0.2));
  Index();
  // Held as the base type on purpose, so the checks below go through the run-time kind and not the
  // static type.
  std::shared_ptr<TAsset> sound = TSound::Get("a.ogg", true, 0);
  EXPECT_STREQ(sound->GetClassName(), "TSound");
  EXPECT_TRUE(sound->IsKindOf(TAsset::IsATypeTag()));
  EXPECT_TRUE(AssetCast<TSound>(sound));
  // A cast to an unrelated kind gives an empty pointer, which is what the asset map's getters and
  // its cache check rely on.
  EXPECT_FALSE(AssetCast<TTexture>(sound));
}

// --- asset maps ------------------------------------------------------------------------------

class AssetMapTest : public SoundAssetTest {};

TEST_F(AssetMapTest, BareNamesFindTheirSoundFile) {
  Put("assets/sounds/click.ogg", OggTone(0.2));
  Index();
  TAssetMap map;
  // The backslash becomes a slash, the bare name matches no file, and the extensions are tried
  // from ".xml" on until ".ogg" hits.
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
  // Covers both maps: neither AddAsset call may have logged a failure.
  EXPECT_EQ(LogCount("TAssetMap"), 0);
}

TEST_F(AssetMapTest, QueriesStayInTheEntryNameAndReachTheLoader) {
  Put("assets/s.ogg", OggTone(0.2));
  Index();
  TAssetMap map;
  // The file is found as "s.ogg", the loader receives "s.ogg?group=1000", and the entry keeps the
  // name "s?group=1000".
  map.AddAsset("s?group=1000");
  // The bare name is a different key, so it stays absent although the same file backs it.
  EXPECT_FALSE(map.HasAsset("s"));
  auto sound = map.GetSound("s?group=1000");
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->GetGroup(), 1000);
  // The group from the query is the last part of the cache name, so sounds of different groups do
  // not share an entry.
  EXPECT_EQ(TSound::Find("s;0;1000"), sound);
}

TEST_F(AssetMapTest, FailuresAreLoggedUnlessQuiet) {
  Put("assets/notes.txt", "hello");
  Put("assets/tune.ogg", OggTone(0.2));
  Index();
  TAssetMap map;
  // The quiet call comes first because log counts add up over the test; zero lines here show that
  // it wrote nothing.
  map.AddAsset("missing", nullptr, true);
  EXPECT_FALSE(map.HasAsset("missing"));
  EXPECT_EQ(LogCount("TAssetMap"), 0);
  map.AddAsset("missing");
  EXPECT_EQ(LogCount("TAssetMap::AddAsset: Failed to find asset missing with any standard "
                     "extension (jpg/jp2/png/anm/xml/ogg/mesh)"),
            1);
  // This file exists under its exact name, so the search succeeds; it fails later because "txt"
  // names no kind, hence the other message.
  map.AddAsset("notes.txt");
  EXPECT_EQ(LogCount("TAssetMap::AddAsset: Error loading notes.txt"), 1);
  // Auto load is off by default, so the getters log their own line without searching for a file.
  EXPECT_FALSE(map.GetSound("other"));
  EXPECT_EQ(LogCount("Sound asset not found: other"), 1);
  EXPECT_FALSE(map.GetTexture("other"));
  EXPECT_EQ(LogCount("Texture asset not found: other (auto load set to false)"), 1);
  // A sound asked for as a texture: empty, nothing logged.
  map.AddAsset("tune");
  // Counts the lines containing ": ", which every message of the asset map has, so one new message
  // would change the number.
  int lines = LogCount(": ");
  EXPECT_FALSE(map.GetTexture("tune"));
  EXPECT_EQ(LogCount(": "), lines);
}

TEST_F(AssetMapTest, AutoLoadLoadsOnFirstRequest) {
  Put("assets/tune.ogg", OggTone(0.2));
  Index();
  TAssetMap map;
  map.SetAutoLoad(true);
  // Nothing was added beforehand; the getter runs AddAsset itself and then reads the new entry.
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
  // The loader records its argument and reports failure. It holds a reference to the local string,
  // so it must be removed before this test returns.
  SetAssetMapLoader(TAssetKind::kAnimatedTexture, [&](const str& name) {
    seen = name;
    return std::shared_ptr<TAsset>();
  });
  TAssetMap map;
  map.AddAsset("pic?slow");
  // The ".xml" file is chosen ahead of the ".png", and its failed load does not fall back to the
  // picture.
  EXPECT_EQ(seen, str("pic.xml?slow"));
  EXPECT_EQ(LogCount("TAssetMap::AddAsset: Error loading pic.xml?slow"), 1);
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
  map.AddAsset("x\\y", sound);
  // The given object comes back under the normalised key, not under the spelling used to add it.
  EXPECT_EQ(map.GetSound("x/y"), sound);
  // AddAssets stops at the null pointer, so the array needs it.
  const char* names[] = {"a", nullptr};
  map.AddAssets(names);
  EXPECT_TRUE(map.HasAsset("a"));
}

}  // namespace
