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

void RegisterScreenWindowTypes() {
  SetGameWindowCreator("Loader", &TLoaderWindow::Create);
  SetGameWindowCreator("MainMenu", &TMainMenu::Create);
  SetGameWindowCreator("OptionsWindow", &TOptions::Create);
  SetGameWindowCreator("SoundSlider", &TMouseEventSlider::Create);
  SetGameWindowCreator("ChoosePlayerWindow", &TChoosePlayer::Create);
  SetGameWindowCreator("HiscoreWindow", &THiscore::Create);
  SetGameWindowCreator("GFlyText", &GFlyText::Create);
  SetGameWindowCreator("InterfaceEditor", &GControlEditor::Create);
  SetGameWindowCreator("CreditsWindow", &TCredits::Create);
  SetGameWindowCreator("TextEdit", &TCustomTextEdit::Create);
  SetGameWindowCreator("GButtonEx", &GButtonEx::Create);
  SetGameWindowCreator("GComicsWnd", &GComicsWnd::Create);
  SetGameWindowCreator("GComicsItem", &GComicsItem::Create);
  SetGameWindowCreator("GBunchWnd", &GBunchWnd::Create);
  SetGameWindowCreator("GSceneCtrl", &GSceneCtrl::Create);
  SetGameWindowCreator("GGalleryWnd", &GGalleryWnd::Create);
  SetGameWindowCreator("GShopWnd", &GShopWnd::Create);
  SetGameWindowCreator("GShopWndItem", &GShopWndItem::Create);
  SetGameWindowCreator("GVShopPopup", &GVShopPopup::Create);
  SetGameWindowCreator("GStorehousePopupWnd", &GStorehousePopupWnd::Create);
  SetGameWindowCreator("GMapWnd", &GMapWnd::Create);
  SetGameWindowCreator("GMapItem", &GMapItem::Create);
  SetGameWindowCreator("GTrophyRoomWnd", &GTrophyRoomWnd::Create);
  SetGameWindowCreator("GTrophyItem", &GTrophyItem::Create);
}
