// Every window type the layouts may name has its creator once the game's classes are in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/game/gamemain.h"
#include "src/gameclasses.h"

namespace {

TEST(GameWindowTypesTest, EveryTypeIsRegisteredInOrderWithItsCreator) {
  ASSERT_TRUE(RegisterGameClasses());
  const std::vector<std::string> expected = {
      "MainMenu", "OptionsWindow", "Slider", "SoundSlider", "HiscoreWindow", "ChoosePlayerWindow",
      "CreditsWindow", "ProgressBar", "ProgressBarWArrow", "GRIndicatorLabel", "GRoundIndicator", "Loader",
      "GLevelLoaderWnd", "GGameWnd", "GGameCtrl", "GSeparateLayer", "GFlyText", "InterfaceEditor", "GSceneCtrl",
      "GGalleryWnd", "GStorehousePopupWnd", "TutorialWindow", "Label", "particle_layer", "GFlyEmitter",
      "TPSimple", "TPRoaming", "TPTiedToField", "TPVOContoured", "GVPortScroller", "GOrdersBar",
      "GOrdersBarItem", "GProductsBar", "GProductsBarItem", "GButtonEx", "GBunchWnd", "GLevelStatsValues",
      "GLevelTryAgainValues", "GMouseEventListener", "GShopWnd", "GShopWndItem", "GMapItem",
      "GVInterfaceLayer", "GVImage", "GVParticledImage", "GVText", "GVButton", "GVCheckBox",
      "GVDragableButton", "GVPopupHint", "GVThumbnail", "GMapWnd", "GComicsWnd", "GComicsItem", "GTrophyItem",
      "GTrophyRoomWnd", "GVBlinkButton", "GVFlyingScore", "GVProductInfoPopup", "GVProductIconPopup",
      "GVShopPopup", "GVOrderInfoImage", "GOrderQueuedAccelerator", "GResourceQueuedAccelerator",
      "GSmartAccelerator", "GOrdersBarPacifier"};
  std::vector<std::string> names;
  for (const GWindowTypeEntry& entry : GameWindowTypes()) {
    names.push_back(entry.name);
    EXPECT_TRUE(entry.creator != nullptr) << entry.name;
  }
  EXPECT_EQ(names, expected);
  // "Label" is the indicator label under a second name.
  TWindowCreator label = nullptr, indicator = nullptr;
  for (const GWindowTypeEntry& entry : GameWindowTypes()) {
    if (std::string(entry.name) == "Label") label = entry.creator;
    if (std::string(entry.name) == "GRIndicatorLabel") indicator = entry.creator;
  }
  EXPECT_EQ(label, indicator);
  // The custom text edit has its own entry.
  EXPECT_NE(TextEditWindowType().creator, nullptr);
}

}  // namespace
