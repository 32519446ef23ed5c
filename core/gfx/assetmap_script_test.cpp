// Asset maps over script code.
#include <gtest/gtest.h>

#include "core/assets/assetmanager.h"
#include "core/files/file_test_fixture.h"
#include "core/gfx/assetmap.h"

namespace {

class AssetMapScriptTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    Put("assets/scripts/code.lua", "value = (value or 0) + 21 return value * 2\n");
    BuildAssetIndex("assets", "");
  }
  TAssetManager manager;
};

TEST_F(AssetMapScriptTest, AssetMapsLoadLuaNamesAsScriptCode) {
  // Script code has no built-in loader, so without this call AddAsset would fail and HasAsset
  // would be false.
  RegisterScriptCodeAssetLoader();
  TAssetMap map;
  map.AddAsset("scripts/code");
  EXPECT_TRUE(map.HasAsset("scripts/code"));
  // The loader table outlives the map; removing the entry keeps it from reaching later tests.
  SetAssetMapLoader(TAssetKind::kScriptCode, nullptr);
}

}  // namespace
