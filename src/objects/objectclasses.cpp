#include "src/objects/objectclasses.h"

#include "src/game/objectfactory.h"
#include "src/objects/simpleobject.h"

void RegisterObjectClasses() {
  GObjectFactory& factory = GObjectFactory::Instance();
  // GGameObject and GAcceleratedObject are bases only: no type table makes one.
  factory.RegisterObjectClass("GSimpleObject", &GSimpleObject::Create);
  factory.RegisterObjectClass("GHeapActionObject", &GHeapActionObject::Create);
}
