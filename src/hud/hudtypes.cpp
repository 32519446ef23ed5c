#include "src/hud/hudtypes.h"

#include "src/game/gamemain.h"
#include "src/game/levelparts.h"
#include "src/hud/gamectrl.h"
#include "src/hud/gamewnd.h"
#include "src/hud/mouselistener.h"
#include "src/hud/nonmodal.h"
#include "src/hud/accelerators.h"
#include "src/hud/ordersbar.h"
#include "src/hud/productpopups.h"
#include "src/hud/productsbar.h"
#include "src/hud/tutorialwnd.h"
#include "src/hud/viewscroller.h"

namespace {
GNonModalWindowManagerBase* MakeNonModalWindowManager() { return new GNonModalWindowManager(); }
}  // namespace

void InstallHudWindowTypes() {
  NonModalWindowManagerMaker() = &MakeNonModalWindowManager;
  SetGameWindowCreator("GLevelLoaderWnd", &GLevelLoaderWnd::Create);
  SetGameWindowCreator("GGameWnd", &GGameWnd::Create);
  SetGameWindowCreator("GGameCtrl", &GGameCtrl::Create);
  SetGameWindowCreator("GOrderQueuedAccelerator", &GOrderQueuedAccelerator::Create);
  SetGameWindowCreator("GResourceQueuedAccelerator", &GResourceQueuedAccelerator::Create);
  SetGameWindowCreator("GSmartAccelerator", &GSmartAccelerator::Create);
  SetGameWindowCreator("GOrdersBar", &GOrdersBar::Create);
  SetGameWindowCreator("GOrdersBarItem", &GOrdersBarItem::Create);
  SetGameWindowCreator("GOrdersBarPacifier", &GOrdersBarPacifier::Create);
  SetGameWindowCreator("GVOrderInfoImage", &GVOrderInfoImage::Create);
  SetGameWindowCreator("GProductsBar", &GProductsBar::Create);
  SetGameWindowCreator("GProductsBarItem", &GProductsBarItem::Create);
  SetGameWindowCreator("GVProductIconPopup", &GVProductIconPopup::Create);
  SetGameWindowCreator("GVProductInfoPopup", &GVProductInfoPopup::Create);
  SetGameWindowCreator("TutorialWindow", &GTutorialWindow::Create);
  SetGameWindowCreator("GVPortScroller", &GVPortScroller::Create);
  SetGameWindowCreator("GMouseEventListener", &GMouseEventListener::Create);
  // The tutorial processor shows its messages in the level screen's tutorial windows.
  TutorialProcessorMaker() = &MakeHudTutorialProcessor;
}
