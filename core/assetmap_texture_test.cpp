// Asset maps over textures, on the fake display device.
#include <gtest/gtest.h>

#include "core/assetmap.h"
#include "core/texture_test_fixture.h"

namespace {

class AssetMapTextureTest : public TextureTest {};

TEST_F(AssetMapTextureTest, BackslashNamesWithoutExtensionFindThePng) {
  OpenDevice();
  tbtest::WriteFile(Path("assets/ui/readme"), "");
  PutPng("assets/ui/pic.png", 8, 8);
  BuildAssetIndex(str("assets"), str(""));
  TAssetMap map;
  map.AddAsset("ui\\pic");
  std::shared_ptr<TTexture> texture = map.GetTexture("ui/pic");
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->GetWidth(), 8);
  EXPECT_EQ(AssetCast<TTexture>(manager_.Find("ui/pic:tex")), texture);
  // A second map shares the object while the first holds it.
  TAssetMap other;
  other.AddAsset("ui/pic");
  EXPECT_EQ(other.GetTexture("ui/pic"), texture);
  // A texture asked for as a sound: empty, nothing logged.
  EXPECT_FALSE(map.GetSound("ui/pic"));
  EXPECT_EQ(LogText().find("Sound asset not found"), std::string::npos);
}

TEST_F(AssetMapTextureTest, AutoLoadedTexturesAndBrokenImages) {
  OpenDevice();
  PutPng("assets/a.png", 4, 4);
  tbtest::WriteFile(Path("assets/broken.png"), "not an image");
  BuildAssetIndex(str("assets"), str(""));
  TAssetMap map;
  map.SetAutoLoad(true);
  EXPECT_TRUE(map.GetTexture("a"));
  EXPECT_FALSE(map.GetTexture("broken"));
  EXPECT_NE(LogText().find("TAssetMap::AddAsset: Error loading broken.png"), std::string::npos);
  EXPECT_NE(LogText().find("Texture asset not found: broken (auto load set to true)"),
            std::string::npos);
}

}  // namespace
