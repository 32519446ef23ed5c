#include "src/gameclasses.h"

#include "src/hud/hudindicators.h"
#include "src/hud/hudtypes.h"
#include "src/hud/levelvisuals.h"
#include "src/level/levelclasses.h"
#include "src/screens/screens.h"

bool RegisterGameClasses() {
  RegisterLevelClasses();
  bool windows = InstallHudIndicatorCreators();
  windows = RegisterScreenWindowTypes() && windows;
  windows = InstallHudWindowTypes() && windows;
  InstallLevelVisualMakers();
  // Each object, scene, command and task class joins here once it is built, for example
  // GObjectFactory::Instance().RegisterObjectClass("GCow", &GCow::Create).
  return windows;
}
