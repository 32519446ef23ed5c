#include "src/gameclasses.h"

#include "src/game/gameobject.h"

void RegisterGameClasses() {
  AssignTypeIds();
  // Each object, scene, command and task class joins here once it is built, for example
  // GObjectFactory::Instance().RegisterObjectClass("GCow", &GCow::Create).
}
