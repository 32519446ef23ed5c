/*
 * Installs the screens' creators, registers the game's window types in a fresh script object and
 * compares what the script then finds by name. It follows the same order the game needs: creators
 * first, then the window types, then the text edit. The list of registered names is checked
 * separately for its first and last entries and for a few pairs in between.
 */
#include "src/screens/screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/ui/windowscript.h"
#include "src/game/gamemain.h"
#include "src/screens/buttonex.h"
#include "src/screens/chooseplayer.h"
#include "src/screens/comics.h"
#include "src/screens/credits.h"
#include "src/screens/flytext.h"
#include "src/screens/hiscore.h"
#include "src/screens/levelmap.h"
#include "src/screens/loader.h"
#include "src/screens/mainmenu.h"
#include "src/screens/options.h"
#include "src/screens/shop.h"
#include "src/screens/storehouse.h"
#include "src/screens/trophyroom.h"

namespace {

TEST(ScreenWindowTypesTest, TheScreensJoinTheGamesRegistrationInItsOrder) {
  ASSERT_TRUE(RegisterScreenWindowTypes());
  // Each name is looked up by itself, so the order of these rows has no effect on the result.
  const struct {
    const char* name;
    TWindowCreator creator;
  } expected[] = {
      {"Loader", &TLoaderWindow::Create},          {"MainMenu", &TMainMenu::Create},
      {"OptionsWindow", &TOptions::Create},        {"SoundSlider", &TMouseEventSlider::Create},
      {"HiscoreWindow", &THiscore::Create},        {"ChoosePlayerWindow", &TChoosePlayer::Create},
      {"CreditsWindow", &TCredits::Create},        {"GFlyText", &GFlyText::Create},
      {"InterfaceEditor", &GControlEditor::Create}, {"GButtonEx", &GButtonEx::Create},
      {"GComicsWnd", &GComicsWnd::Create},         {"GComicsItem", &GComicsItem::Create},
      {"GVShopPopup", &GVShopPopup::Create},       {"GMapWnd", &GMapWnd::Create},
      {"GMapItem", &GMapItem::Create},             {"GTrophyRoomWnd", &GTrophyRoomWnd::Create},
      {"GTrophyItem", &GTrophyItem::Create},       {"GShopWnd", &GShopWnd::Create},
      {"GShopWndItem", &GShopWndItem::Create},     {"GStorehousePopupWnd", &GStorehousePopupWnd::Create},
  };
  TWindowScript script;
  RegisterGameWindowTypes(&script);
  RegisterTextEditWindowType(&script);
  // The name is added to the failure text, since creator addresses alone would not tell which row
  // failed.
  for (const auto& e : expected) EXPECT_EQ(script.FindWindowType(e.name), e.creator) << e.name;
  // The game's text edit replaces the engine's of that name, registered last.
  EXPECT_EQ(script.FindWindowType("TextEdit"), &TCustomTextEdit::Create);
  const std::vector<str>& names = RegisteredGameWindowTypes();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "TextEdit");
  // The table's order holds.
  EXPECT_EQ(names.front(), "MainMenu");
  // Gives the position in the registered list; a name that is not there gets names.size(), which
  // is greater than any found position.
  auto at = [&](const char* n) { return std::find(names.begin(), names.end(), str(n)) - names.begin(); };
  EXPECT_LT(at("OptionsWindow"), at("SoundSlider"));
  EXPECT_LT(at("SoundSlider"), at("HiscoreWindow"));
  EXPECT_LT(at("GButtonEx"), at("GComicsWnd"));
  // A valid creator does not help a name the table does not hold: the call must report failure and
  // not add a row.
  EXPECT_FALSE(SetGameWindowCreator("NoSuchWindow", &TOptions::Create));
}

}  // namespace
