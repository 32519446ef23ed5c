#include "src/gameclasses.h"

#include "src/game/cheats.h"
#include "src/game/gameobject.h"
#include "src/game/levelparts.h"
#include "src/hud/hudindicators.h"
#include "src/hud/hudtypes.h"
#include "src/hud/levelvisuals.h"
#include "src/level/actionplanner.h"
#include "src/level/cheathost.h"
#include "src/level/expander.h"
#include "src/level/flowerbed.h"
#include "src/level/levelgrid.h"
#include "src/level/lifecycleobject.h"
#include "src/level/objectcontainer.h"
#include "src/level/machines.h"
#include "src/level/objecttask.h"
#include "src/level/ordersmanager.h"
#include "src/level/orderviews.h"
#include "src/level/personage.h"
#include "src/level/scenemanager.h"
#include "src/level/seedsac.h"
#include "src/level/tutorial.h"
#include "src/level/upgradesmanager.h"
#include "src/objects/objectclasses.h"
#include "src/screens/screens.h"

bool RegisterGameClasses() {
  AssignTypeIds();
  TutorialProcessorMaker() = &MakeTutorialProcessor;
  CheatHostMaker() = &MakeLevelCheatHost;
  OrdersManagerMaker() = &MakeLevelOrdersManager;
  InstallLevelNavigationGrid();
  InstallUpgradesManager();
  RegisterObjectClasses();
  RegisterTaskClasses();
  RegisterSceneClasses();
  bool windows = InstallHudIndicatorCreators();
  RegisterPersonageClasses();
  RegisterOrderClasses();
  InstallPlannerMakers();
  RegisterSeedSacClasses();
  RegisterLifeCycleClasses();
  RegisterContainerClasses();
  RegisterFlowerbedClasses();
  RegisterMachineClasses();
  RegisterExpanderClasses();
  windows = RegisterScreenWindowTypes() && windows;
  windows = InstallHudWindowTypes() && windows;
  InstallLevelVisualMakers();
  // Each object, scene, command and task class joins here once it is built, for example
  // GObjectFactory::Instance().RegisterObjectClass("GCow", &GCow::Create).
  return windows;
}
