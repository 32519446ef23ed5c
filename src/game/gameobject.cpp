#include "src/game/gameobject.h"

namespace GTypeId {
int GGameObject = 0;
int GSimpleObject = 0;
int GAcceleratedObject = 0;
int GHeapActionObject = 0;
int GLifeCycleObject = 0;
int GCow = 0;
int GOrderClient = 0;
int GOrdersPhone = 0;
int GOrdersTable = 0;
int GFlowerbedPoint = 0;
int GGoopherHome = 0;
int GSeasonObject = 0;
int GObjectContainer = 0;
int GFlowerbed = 0;
int GPersonage = 0;
int GHeapPot = 0;
int GChurn = 0;
int GPackMachine = 0;
int GDryer = 0;
int GSeedSac = 0;
int GStoreHouse = 0;
int GExpanderSource = 0;
int GBirdies = 0;
int GSourceUnitArray = 0;
int GHeapGround = 0;
int GCompost = 0;
int GWaterPump = 0;
int GPotGroundMachine = 0;
int GRefrigerator = 0;
}  // namespace GTypeId

namespace {
int gTypeIdCounter = 0;
}

int NextTypeId() { return ++gTypeIdCounter; }

void AssignTypeIds() {
  if (GTypeId::GGameObject != 0) return;
  int* ids[] = {
      &GTypeId::GGameObject,      &GTypeId::GSimpleObject,    &GTypeId::GAcceleratedObject,
      &GTypeId::GHeapActionObject, &GTypeId::GLifeCycleObject, &GTypeId::GCow,
      &GTypeId::GOrderClient,     &GTypeId::GOrdersPhone,     &GTypeId::GOrdersTable,
      &GTypeId::GFlowerbedPoint,  &GTypeId::GGoopherHome,     &GTypeId::GSeasonObject,
      &GTypeId::GObjectContainer, &GTypeId::GFlowerbed,       &GTypeId::GPersonage,
      &GTypeId::GHeapPot,         &GTypeId::GChurn,           &GTypeId::GPackMachine,
      &GTypeId::GDryer,           &GTypeId::GSeedSac,         &GTypeId::GStoreHouse,
      &GTypeId::GExpanderSource,  &GTypeId::GBirdies,         &GTypeId::GSourceUnitArray,
      &GTypeId::GHeapGround,      &GTypeId::GCompost,         &GTypeId::GWaterPump,
      &GTypeId::GPotGroundMachine, &GTypeId::GRefrigerator,
  };
  for (int* id : ids) *id = NextTypeId();
}

bool GGameObject::Load(const str& name, TLuaTable*) {
  mName = name;
  return true;
}
