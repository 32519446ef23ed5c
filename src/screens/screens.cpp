/*
 * Pairs the window-type names used in scripts with the static Create functions of their classes
 * and passes the whole list on in one call. The names are the scripts' own and may differ from the
 * class: "SoundSlider" creates a TMouseEventSlider. The order of the rows does not set the order
 * of registration, which follows the game's own table: "Loader" stands first here, yet "MainMenu"
 * is registered first. A name unknown to that table is refused, so a new screen needs an entry
 * there too.
 */
#include "src/screens/screens.h"

#include "src/game/gamemain.h"
#include "src/screens/buttonex.h"
#include "src/screens/bunchwnd.h"
#include "src/screens/chooseplayer.h"
#include "src/screens/comics.h"
#include "src/screens/credits.h"
#include "src/screens/flytext.h"
#include "src/screens/gallerywnd.h"
#include "src/screens/hiscore.h"
#include "src/screens/levelmap.h"
#include "src/screens/loader.h"
#include "src/screens/mainmenu.h"
#include "src/screens/options.h"
#include "src/screens/scenectrl.h"
#include "src/screens/shop.h"
#include "src/screens/storehouse.h"
#include "src/screens/trophyroom.h"

bool RegisterScreenWindowTypes() {
  return SetGameWindowCreators({
      {"Loader", &TLoaderWindow::Create},
      {"MainMenu", &TMainMenu::Create},
      {"OptionsWindow", &TOptions::Create},
      {"SoundSlider", &TMouseEventSlider::Create},
      {"ChoosePlayerWindow", &TChoosePlayer::Create},
      {"HiscoreWindow", &THiscore::Create},
      {"GFlyText", &GFlyText::Create},
      {"InterfaceEditor", &GControlEditor::Create},
      {"CreditsWindow", &TCredits::Create},
      {"TextEdit", &TCustomTextEdit::Create},
      {"GButtonEx", &GButtonEx::Create},
      {"GComicsWnd", &GComicsWnd::Create},
      {"GComicsItem", &GComicsItem::Create},
      {"GBunchWnd", &GBunchWnd::Create},
      {"GSceneCtrl", &GSceneCtrl::Create},
      {"GGalleryWnd", &GGalleryWnd::Create},
      {"GShopWnd", &GShopWnd::Create},
      {"GShopWndItem", &GShopWndItem::Create},
      {"GVShopPopup", &GVShopPopup::Create},
      {"GStorehousePopupWnd", &GStorehousePopupWnd::Create},
      {"GMapWnd", &GMapWnd::Create},
      {"GMapItem", &GMapItem::Create},
      {"GTrophyRoomWnd", &GTrophyRoomWnd::Create},
      {"GTrophyItem", &GTrophyItem::Create},
  });
}
