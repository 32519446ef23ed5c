#include "src/hud/hudtypes.h"

#include "src/game/gamemain.h"
#include "src/hud/gamectrl.h"
#include "src/hud/gamewnd.h"
#include "src/hud/nonmodal.h"

namespace {
GNonModalWindowManagerBase* MakeNonModalWindowManager() { return new GNonModalWindowManager(); }
}  // namespace

void InstallHudWindowTypes() {
  NonModalWindowManagerMaker() = &MakeNonModalWindowManager;
  SetGameWindowCreator("GLevelLoaderWnd", &GLevelLoaderWnd::Create);
  SetGameWindowCreator("GGameWnd", &GGameWnd::Create);
  SetGameWindowCreator("GGameCtrl", &GGameCtrl::Create);
}
