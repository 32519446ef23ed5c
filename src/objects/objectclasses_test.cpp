/*
 * Checks that type ids are distinct, that kinds follow the class chain, and that the factory makes
 * objects only from tables naming a registered class. The first two tests build objects directly
 * and need no more than AssignTypeIds. The other two run on the fixture, which also registers the
 * classes and supplies the type tables from its level script.
 */
#include "src/objects/objectclasses.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "src/objects/objects_test_fixture.h"
#include "src/objects/simpleobject.h"

using namespace objtest;

namespace {

// Zero is refused as an id, and the set drops duplicates, so two classes sharing an id would leave
// fewer than 29 entries.
TEST(TypeIdTest, EveryClassHasItsOwnId) {
  AssignTypeIds();
  const int ids[] = {
      GTypeId::GGameObject,      GTypeId::GSimpleObject,    GTypeId::GAcceleratedObject, GTypeId::GHeapActionObject,
      GTypeId::GLifeCycleObject, GTypeId::GCow,             GTypeId::GOrderClient,       GTypeId::GOrdersPhone,
      GTypeId::GOrdersTable,     GTypeId::GFlowerbedPoint,  GTypeId::GGoopherHome,       GTypeId::GSeasonObject,
      GTypeId::GObjectContainer, GTypeId::GFlowerbed,       GTypeId::GPersonage,         GTypeId::GHeapPot,
      GTypeId::GChurn,           GTypeId::GPackMachine,     GTypeId::GDryer,             GTypeId::GSeedSac,
      GTypeId::GStoreHouse,      GTypeId::GExpanderSource,  GTypeId::GBirdies,           GTypeId::GSourceUnitArray,
      GTypeId::GHeapGround,      GTypeId::GCompost,         GTypeId::GWaterPump,         GTypeId::GPotGroundMachine,
      GTypeId::GRefrigerator,
  };
  std::set<int> distinct;
  for (int id : ids) {
    EXPECT_NE(id, 0);
    distinct.insert(id);
  }
  // The number must match the list above: a class added there needs this count raised with it.
  EXPECT_EQ(distinct.size(), 29u);
}

// GetTypeId has to give the exact class while IsKindOf also accepts the bases. The heap object
// answers to four ids, its own and three bases, but not to those of classes outside its chain.
TEST(TypeIdTest, KindsFollowTheChainOfBases) {
  AssignTypeIds();
  GSimpleObject simple;
  GAcceleratedObject accelerated;
  GHeapActionObject heap;
  // The cases point at the three local objects, which therefore have to be declared first and live
  // through the loop.
  struct Case {
    GGameObject* object;
    const char* name;
    int own;
    std::vector<int> kinds;
    std::vector<int> notKinds;
  } cases[] = {
      {&simple, "GSimpleObject", GTypeId::GSimpleObject, {GTypeId::GSimpleObject, GTypeId::GGameObject},
       {GTypeId::GAcceleratedObject, GTypeId::GObjectContainer, GTypeId::GPersonage}},
      {&accelerated, "GAcceleratedObject", GTypeId::GAcceleratedObject,
       {GTypeId::GAcceleratedObject, GTypeId::GSimpleObject, GTypeId::GGameObject},
       {GTypeId::GHeapActionObject, GTypeId::GLifeCycleObject}},
      {&heap, "GHeapActionObject", GTypeId::GHeapActionObject,
       {GTypeId::GHeapActionObject, GTypeId::GAcceleratedObject, GTypeId::GSimpleObject, GTypeId::GGameObject},
       {GTypeId::GHeapPot, GTypeId::GLifeCycleObject, GTypeId::GCow, GTypeId::GPersonage}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.object->GetClassName(), c.name);
    EXPECT_EQ(c.object->GetTypeId(), c.own) << c.name;
    for (int id : c.kinds) EXPECT_TRUE(c.object->IsKindOf(id)) << c.name << " " << id;
    for (int id : c.notKinds) EXPECT_FALSE(c.object->IsKindOf(id)) << c.name << " " << id;
  }
}

// "accelerated" names a real class that is not registered, "abstract" names the common base, and
// "unknown" names no class at all; the factory returns null for the three alike.
TEST_F(ObjectsTest, TypeTablesMakeObjectsOfRegisteredClassesOnly) {
  struct Case {
    const char* type;
    const char* className;  // null: no object
  } cases[] = {
      {"heap", "GHeapActionObject"}, {"plain", "GSimpleObject"}, {"accelerated", nullptr},
      {"abstract", nullptr},         {"unknown", nullptr},
  };
  for (const Case& c : cases) {
    auto table = Type(c.type);
    // Checked separately so that a null object below can only come from the factory, not from a
    // mistyped table name.
    ASSERT_TRUE(table) << c.type;
    std::unique_ptr<GGameObject> o(GObjectFactory::Instance().CreateObject(c.type, table.get(), true));
    if (!c.className) {
      EXPECT_FALSE(o) << c.type;
      continue;
    }
    ASSERT_TRUE(o) << c.type;
    EXPECT_EQ(o->GetClassName(), c.className);
  }
  // No type table: the load fails.
  GSimpleObject simple;
  EXPECT_FALSE(simple.Load("plain", nullptr));
  GHeapActionObject heap;
  EXPECT_FALSE(heap.Load("heap", nullptr));
  EXPECT_EQ(GObjectFactory::Instance().CreateObject("plain", nullptr, true), nullptr);
}

TEST_F(ObjectsTest, PrototypesGiveClonesOfTheirClass) {
  auto table = Type("heap");
  // With false the call leaves a prototype behind and returns a separate object, which is why the
  // next call can do without a table.
  std::unique_ptr<GGameObject> a(GObjectFactory::Instance().CreateObject("heap", table.get(), false));
  std::unique_ptr<GGameObject> b(GObjectFactory::Instance().CreateObject("heap", nullptr, false));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(b->GetTypeId(), GTypeId::GHeapActionObject);
  // "milk" is the table's main_expected; the second object got no table, so the value reached it
  // through the prototype.
  EXPECT_EQ(static_cast<GHeapActionObject*>(b.get())->GetMainExpected(), "milk");
  EXPECT_EQ(GObjectFactory::Instance().PrototypeCount(), 1u);
}

}  // namespace
