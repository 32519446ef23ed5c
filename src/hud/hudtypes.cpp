#include "src/hud/hudtypes.h"

#include "src/game/gamemain.h"
#include "src/hud/gamectrl.h"
#include "src/hud/gamewnd.h"
#include "src/hud/nonmodal.h"

void InstallHudWindowTypes() {
  SetGameWindowCreator("GLevelLoaderWnd", &GLevelLoaderWnd::Create);
  SetGameWindowCreator("GGameWnd", &GGameWnd::Create);
  SetGameWindowCreator("GGameCtrl", &GGameCtrl::Create);
}
