/*
 * Connects the level screen's windows to the game through a batch of creators in the window-type
 * table and two maker hooks, one for the non-modal window manager and one for the tutorial
 * processor. The hooks are plain assignments that replace what was set before.
 */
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
// Wraps the constructor, whose address cannot be taken, in a function that the hook can point to.
GNonModalWindowManagerBase* MakeNonModalWindowManager() { return new GNonModalWindowManager(); }
}  // namespace

bool InstallHudWindowTypes() {
  NonModalWindowManagerMaker() = &MakeNonModalWindowManager;
  bool installed = SetGameWindowCreators({
      {"GLevelLoaderWnd", &GLevelLoaderWnd::Create},
      {"GGameWnd", &GGameWnd::Create},
      {"GGameCtrl", &GGameCtrl::Create},
      {"GOrderQueuedAccelerator", &GOrderQueuedAccelerator::Create},
      {"GResourceQueuedAccelerator", &GResourceQueuedAccelerator::Create},
      {"GSmartAccelerator", &GSmartAccelerator::Create},
      {"GOrdersBar", &GOrdersBar::Create},
      {"GOrdersBarItem", &GOrdersBarItem::Create},
      {"GOrdersBarPacifier", &GOrdersBarPacifier::Create},
      {"GVOrderInfoImage", &GVOrderInfoImage::Create},
      {"GProductsBar", &GProductsBar::Create},
      {"GProductsBarItem", &GProductsBarItem::Create},
      {"GVProductIconPopup", &GVProductIconPopup::Create},
      {"GVProductInfoPopup", &GVProductInfoPopup::Create},
      {"TutorialWindow", &GTutorialWindow::Create},
      {"GVPortScroller", &GVPortScroller::Create},
      {"GMouseEventListener", &GMouseEventListener::Create},
  });
  // The tutorial processor shows its messages in the level screen's tutorial windows.
  TutorialProcessorMaker() = &MakeHudTutorialProcessor;
  // Returned only now so that the tutorial maker is set even when the table refuses a type; the
  // flag reports on the table alone.
  return installed;
}
