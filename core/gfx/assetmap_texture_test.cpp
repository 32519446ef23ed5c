// Asset maps over textures, on the fake display device.
#include <gtest/gtest.h>

#include "core/gfx/animtexture.h"
#include "core/gfx/assetmap.h"
#include "core/gfx/model.h"
#include "core/gfx/texture_test_fixture.h"

namespace {

class AssetMapTextureTest : public TextureTest {};

TEST_F(AssetMapTextureTest, BackslashNamesWithoutExtensionFindThePng) {
  OpenDevice();
  tbtest::WriteFile(Path("assets/ui/readme"), "");
  PutPng("assets/ui/pic.png", 8, 8);
  BuildAssetIndex(str("assets"), str(""));
  TAssetMap map;
  // Resolves by trying ".xml", ".anm", ".jpg" and ".jp2" in vain before ".png" matches.
  map.AddAsset("ui\\pic");
  std::shared_ptr<TTexture> texture = map.GetTexture("ui/pic");
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->GetWidth(), 8);
  // The cache name comes from the name as given, without ".png" but with the texture suffix.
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
  // The file is found but the load gives nothing, so two lines follow: one from AddAsset for the
  // load and one from the getter for the missing entry.
  EXPECT_FALSE(map.GetTexture("broken"));
  EXPECT_NE(LogText().find("TAssetMap::AddAsset: Error loading broken.png"), std::string::npos);
  EXPECT_NE(LogText().find("Texture asset not found: broken (auto load set to true)"),
            std::string::npos);
}

TEST_F(AssetMapTextureTest, AnXmlDescriptionComesBeforeThePngOfTheSameName) {
  OpenDevice();
  PutPng("assets/walk.png", 32, 16);
  tbtest::WriteFile(Path("assets/walk.xml"),
                    "<sequence name=\"walk\"><img name=\"walk.png\" w=\"32\" h=\"16\"/>"
                    "<framelist><frame x=\"0\" y=\"0\" w=\"16\" h=\"16\"/></framelist>"
                    "</sequence>");
  BuildAssetIndex(str("assets"), str(""));
  TAssetMap map;
  map.AddAsset("walk");
  std::shared_ptr<TTexture> texture = map.GetTexture("walk");
  ASSERT_TRUE(texture);
  // An animated texture is also a texture, so GetTexture can return it; this cast shows that the
  // description was loaded and not the plain picture.
  EXPECT_TRUE(AssetCast<TAnimatedTexture>(texture));
  // The "::" suffix is the animated kind's cache name; a plain texture would be under "walk:tex".
  EXPECT_EQ(AssetCast<TAnimatedTexture>(manager_.Find("walk::")), texture);
}

TEST_F(AssetMapTextureTest, MeshesLoadAsModels) {
  std::string mesh = "TRIS";
  // Appends the low byte first whatever the host's byte order: 2300, the largest value written,
  // becomes FC 08.
  auto u16 = [&](int v) {
    mesh += char(v & 0xFF);
    mesh += char((v >> 8) & 0xFF);
  };
  u16(3);
  u16(1);
  // Writes 24 values, 0 to 2300 in steps of 100. With the tag, the two numbers before and the
  // three after, the file has 62 bytes.
  for (int i = 0; i < 3 * 8; ++i) u16(i * 100);
  u16(0);
  u16(1);
  u16(2);
  tbtest::WriteFile(Path("assets/rock.mesh"), mesh);
  BuildAssetIndex(str("assets"), str(""));
  TAssetMap map;
  map.AddAsset("rock");
  EXPECT_TRUE(map.HasAsset("rock"));
  // Models are cached under the bare name with no suffix.
  EXPECT_TRUE(AssetCast<TModel>(manager_.Find("rock")));
  EXPECT_EQ(LogText().find("TAssetMap"), std::string::npos);
}

}  // namespace
