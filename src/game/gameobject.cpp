/*
 * Gives the field-object classes their run-time type ids and keeps the table that turns an object
 * id back into a living object. AssignTypeIds has to run before kind tests or TypeIdOfClass mean
 * anything, since the ids start at 0. Construction, plain or by copy, enters the object in the
 * table under a fresh id and destruction takes it out. Code that holds an id therefore gets null
 * from FindById once the object is gone, where a kept pointer would dangle.
 */
#include "src/game/gameobject.h"

#include <unordered_map>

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
  // GGameObject is first in the list below, so a nonzero value means an earlier call has filled
  // the list. If nothing took an id before, GGameObject gets 1 and GRefrigerator, the 29th entry,
  // gets 29.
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

int TypeIdOfClass(const str& className) {
  const struct {
    const char* name;
    const int* id;
  } classes[] = {
      {"GGameObject", &GTypeId::GGameObject},       {"GSimpleObject", &GTypeId::GSimpleObject},
      {"GAcceleratedObject", &GTypeId::GAcceleratedObject}, {"GHeapActionObject", &GTypeId::GHeapActionObject},
      {"GLifeCycleObject", &GTypeId::GLifeCycleObject}, {"GCow", &GTypeId::GCow},
      {"GOrderClient", &GTypeId::GOrderClient},     {"GOrdersPhone", &GTypeId::GOrdersPhone},
      {"GOrdersTable", &GTypeId::GOrdersTable},     {"GFlowerbedPoint", &GTypeId::GFlowerbedPoint},
      {"GGoopherHome", &GTypeId::GGoopherHome},     {"GSeasonObject", &GTypeId::GSeasonObject},
      {"GObjectContainer", &GTypeId::GObjectContainer}, {"GFlowerbed", &GTypeId::GFlowerbed},
      {"GPersonage", &GTypeId::GPersonage},         {"GHeapPot", &GTypeId::GHeapPot},
      {"GChurn", &GTypeId::GChurn},                 {"GPackMachine", &GTypeId::GPackMachine},
      {"GDryer", &GTypeId::GDryer},                 {"GSeedSac", &GTypeId::GSeedSac},
      {"GStoreHouse", &GTypeId::GStoreHouse},       {"GExpanderSource", &GTypeId::GExpanderSource},
      {"GBirdies", &GTypeId::GBirdies},             {"GSourceUnitArray", &GTypeId::GSourceUnitArray},
      {"GHeapGround", &GTypeId::GHeapGround},       {"GCompost", &GTypeId::GCompost},
      {"GWaterPump", &GTypeId::GWaterPump},         {"GPotGroundMachine", &GTypeId::GPotGroundMachine},
      {"GRefrigerator", &GTypeId::GRefrigerator},
  };
  // Before AssignTypeIds has run, a known name gives 0 too, just like an unknown one.
  for (const auto& c : classes) {
    if (className == c.name) return *c.id;
  }
  return 0;
}

namespace {
GObjectId gLastObjectId = 0;
std::unordered_map<GObjectId, GGameObject*>& LiveObjects() {
  // Allocated once and not deleted, so an object destroyed late, during program exit, can still
  // erase its entry.
  static auto* objects = new std::unordered_map<GObjectId, GGameObject*>();
  return *objects;
}
GObjectId Register(GGameObject* object) {
  // After 4294967295 the counter wraps to 0, which means no object, so the loop steps on to 1, and
  // further while an id still belongs to a living object.
  do {
    ++gLastObjectId;
  } while (gLastObjectId == 0 || LiveObjects().count(gLastObjectId));
  LiveObjects()[gLastObjectId] = object;
  return gLastObjectId;
}
}  // namespace

GGameObject::GGameObject() : mObjectId(Register(this)) {}

// A field added to the class must be added to this list, or copies get its default. The container
// pointer is copied as it is; the container itself is not told of the copy.
GGameObject::GGameObject(const GGameObject& o)
    : GBaseTimerObj(o), mName(o.mName), mBaseType(o.mBaseType), mPosition(o.mPosition), mContainer(o.mContainer),
      mCellNumber(o.mCellNumber), mCell{o.mCell[0], o.mCell[1]}, mObjectId(Register(this)) {}

// This runs after the destructors of derived classes, so FindById still finds the object while
// those are running.
GGameObject::~GGameObject() { LiveObjects().erase(mObjectId); }

GGameObject* GGameObject::FindById(GObjectId id) {
  if (id == 0) return nullptr;
  auto it = LiveObjects().find(id);
  return it == LiveObjects().end() ? nullptr : it->second;
}

bool GGameObject::Load(const str& name, TLuaTable*) {
  mName = name;
  return true;
}
