/*
 * Drives the one shared factory with small test classes that record how they were loaded, copied
 * or destroyed. SetUp fills the registries and defines the script tables; a test then asks the
 * factory for something by name and looks at the result, the stored counts and the records. The
 * factory is a singleton that outlives a single test, and its Clear does not reset the serial
 * numbers, so the order of requests matters to the tests that check them.
 */
#include "src/game/objectfactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/script/luawrap.h"
#include "src/game/gamecore_test_util.h"
#include "src/game/mediator.h"

using namespace gametest;

namespace {

GGameObject* NewSimple() { return new TestObject({GTypeId::GSimpleObject}, "GSimpleObject"); }

class TestScene : public GLogicalSceneBase {
 public:
  explicit TestScene(int serial = 0) : serial(serial) {}
  bool Load(const str& n, TScript* script, TLuaTable* table, int i) override {
    name = n.ToStdString();
    index = i;
    hadScript = script != nullptr;
    // A table with fail set makes the load fail, for the path where the factory must store
    // nothing.
    return !table->GetBool("fail");
  }
  GLogicalSceneBase* Clone(int s) const override {
    // Only the serial and the name go into the copy; index and hadScript keep their defaults, so
    // they tell something on the stored scene alone.
    auto* copy = new TestScene(s);
    copy->name = name;
    return copy;
  }
  int serial;
  int index = 0;
  bool hadScript = false;
  std::string name;
};
GLogicalSceneBase* NewScene() { return new TestScene(); }

// Two empty types, so that a dynamic_cast can tell which creator was used.
class TestCommand : public GPersonageCommandBase {};
class OnlyPersonageCommand : public GPersonageCommandBase {};
GPersonageCommandBase* NewCommand() { return new TestCommand(); }
GPersonageCommandBase* NewOnlyPersonageCommand() { return new OnlyPersonageCommand(); }

class TestTask : public GObjectTaskBase {
 public:
  bool Tick() override { return true; }
  // An empty name makes the setup fail.
  bool Setup(GTaskData* data, GTaskListener*) override { return !data->name.IsEmpty(); }
  void Destroy(bool cancel) override {
    // Logged before the delete, so a test can still see the flag once the task is gone.
    Call(std::string("task.Destroy ") + (cancel ? "cancel" : "keep"));
    delete this;
  }
};
GObjectTaskBase* NewTask() { return new TestTask(); }

class FactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AssignTypeIds();
    Calls().clear();
    lua_State* L = host.script.GetState();
    host.script.DoLuaString(
        "bed = {class_name='GSimpleObject', tag='first'} other = {class_name='GSimpleObject', tag='second'}"
        " broken = {class_name='GSimpleObject', fail=true} unknown = {class_name='GNoSuchClass'}"
        " abstract = {class_name='GGameObject'}"
        " walk = {class_name='GLogicalScene'} bad_scene = {class_name='GLogicalScene', fail=true}");
    (void)L;
    // When an earlier test has already registered these names, the first registration stays; the
    // creators are the same functions, so the result does not change.
    factory.RegisterObjectClass("GSimpleObject", &NewSimple);
    factory.RegisterSceneClass("GLogicalScene", &NewScene);
    factory.RegisterCommandClass("GLogicalScene", &NewCommand);
    factory.RegisterCommandClass("GPersonageLogicalScene", &NewOnlyPersonageCommand);
    for (int type : {0, 1, 2}) factory.RegisterTaskClass(type, &NewTask);
  }
  std::unique_ptr<TLuaTable> Table(const char* name) { return std::unique_ptr<TLuaTable>(host.script.GetGlobalTable(name)); }

  TestHost host;
  GObjectFactory& factory = GObjectFactory::Instance();
};

TEST_F(FactoryTest, OnePrototypeTwoCopies) {
  int live = TestObject::Live();
  auto bed = Table("bed");
  auto other = Table("other");
  std::unique_ptr<GGameObject> a(factory.CreateObject("bed_1", bed.get(), false));
  std::unique_ptr<GGameObject> b(factory.CreateObject("bed_1", other.get(), false));
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(factory.PrototypeCount(), 1u);
  EXPECT_EQ(static_cast<TestObject*>(b.get())->loadedFrom, "first");
  // The prototype and the two copies make three: even the first request returns a copy.
  EXPECT_EQ(TestObject::Live(), live + 3);
  // Without a table a stored prototype still serves.
  std::unique_ptr<GGameObject> c(factory.CreateObject("bed_1", nullptr, false));
  EXPECT_TRUE(c);
  // A fresh object is loaded from its own table and not stored.
  std::unique_ptr<GGameObject> fresh(factory.CreateObject("bed_1", other.get(), true));
  EXPECT_EQ(static_cast<TestObject*>(fresh.get())->loadedFrom, "second");
  EXPECT_EQ(factory.PrototypeCount(), 1u);
  factory.Clear(false, false);
  EXPECT_EQ(factory.PrototypeCount(), 0u);
}

TEST_F(FactoryTest, UnregisteredClassesAndFailedLoadsGiveNothing) {
  int live = TestObject::Live();
  struct Case {
    const char* table;
    bool fresh;
  } cases[] = {{"unknown", true}, {"unknown", false}, {"abstract", false}, {"broken", true}, {"broken", false}};
  // Both ways are tried: a fresh build hands back the null directly, while a prototype build must
  // also store nothing. The live count at the end shows that an object whose load failed was
  // deleted.
  for (const Case& c : cases) {
    auto table = Table(c.table);
    EXPECT_EQ(factory.CreateObject(c.table, table.get(), c.fresh), nullptr) << c.table;
  }
  EXPECT_EQ(factory.CreateObject("none", nullptr, true), nullptr);
  EXPECT_EQ(factory.CreateObject("none", nullptr, false), nullptr);
  EXPECT_EQ(factory.PrototypeCount(), 0u);
  EXPECT_EQ(TestObject::Live(), live);
}

TEST_F(FactoryTest, ScenesAreStoredOnceThenCopiedWithSerials) {
  GLogicalMediator::Instance().SetSceneManager(std::make_unique<TestSceneManager>());
  auto walk = Table("walk");
  // This call needs the table and the scenes script; the copies below get by with a null table
  // because the stored scene is found first.
  GLogicalSceneBase* stored = factory.CreateScene("walk", walk.get());
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(static_cast<TestScene*>(stored)->index, 1);
  EXPECT_TRUE(static_cast<TestScene*>(stored)->hadScript);
  EXPECT_EQ(factory.FindScene("walk"), stored);
  // The serials start at 1 only if no scene was copied earlier in the same process.
  for (int serial = 1; serial <= 3; ++serial) {
    std::unique_ptr<GLogicalSceneBase> copy(factory.CreateScene("walk", nullptr));
    ASSERT_NE(copy.get(), stored);
    EXPECT_EQ(static_cast<TestScene*>(copy.get())->serial, serial);
  }
  auto bad = Table("bad_scene");
  EXPECT_EQ(factory.CreateScene("bad", bad.get()), nullptr);
  EXPECT_EQ(factory.FindScene("bad"), nullptr);
  factory.Clear(false, false);
  EXPECT_EQ(factory.FindScene("walk"), stored);
  factory.Clear(false, true);
  // The scene behind stored is deleted by now, so only the lookup by name is checked.
  EXPECT_EQ(factory.FindScene("walk"), nullptr);
}

TEST_F(FactoryTest, ScenesWaitForTheScenesScript) {
  auto manager = std::make_unique<TestSceneManager>();
  manager->loaded = false;
  GLogicalMediator::Instance().SetSceneManager(std::move(manager));
  auto walk = Table("walk");
  // The scene manager exists but its script is not loaded, so the factory gives up before it
  // creates a scene.
  EXPECT_EQ(factory.CreateScene("walk", walk.get()), nullptr);
  EXPECT_EQ(factory.SceneCount(), 0u);
}

TEST_F(FactoryTest, CommandsByTheSceneClass) {
  std::unique_ptr<GPersonageCommandBase> plain(factory.CreateCommand("GLogicalScene"));
  std::unique_ptr<GPersonageCommandBase> only(factory.CreateCommand("GPersonageLogicalScene"));
  EXPECT_TRUE(dynamic_cast<TestCommand*>(plain.get()));
  EXPECT_TRUE(dynamic_cast<OnlyPersonageCommand*>(only.get()));
  EXPECT_EQ(factory.CreateCommand("GCarryExpander"), nullptr);
}

TEST_F(FactoryTest, TasksTakeTheNextSerialAndAnUnknownTypeUsesNone) {
  GTaskData data;
  data.name = "grow";
  data.subType = 3;
  // Type 3 has no creator, so the call returns before a serial is counted and the description
  // keeps 0.
  EXPECT_EQ(factory.CreateTask(&data, nullptr), nullptr);
  EXPECT_EQ(factory.GetTaskSerial(), 0);
  EXPECT_EQ(data.serialId, 0);
  data.subType = 1;
  std::unique_ptr<GObjectTaskBase> task(factory.CreateTask(&data, nullptr));
  EXPECT_TRUE(task);
  EXPECT_EQ(data.serialId, 1);
  // A task whose setup fails is destroyed; the game data is idle without a holder.
  GTaskData unnamed;
  EXPECT_EQ(factory.CreateTask(&unnamed, nullptr), nullptr);
  // The setup failed after the serial was given, so number 2 is used up.
  EXPECT_EQ(unnamed.serialId, 2);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"task.Destroy keep"}));
}

TEST_F(FactoryTest, TheKindTestFollowsTheClassChainByName) {
  gametest::TestObject heap({GTypeId::GHeapActionObject, GTypeId::GAcceleratedObject, GTypeId::GSimpleObject});
  GObjectFactory& factory = GObjectFactory::Instance();
  // GGameObject matches too, though it is not in the list given to heap.
  for (const char* kind : {"GHeapActionObject", "GAcceleratedObject", "GSimpleObject", "GGameObject"}) {
    EXPECT_TRUE(factory.MatchesObjectKind(&heap, kind)) << kind;
  }
  for (const char* kind : {"GCow", "GPersonage", "anything", ""}) EXPECT_FALSE(factory.MatchesObjectKind(&heap, kind)) << kind;
  EXPECT_FALSE(factory.MatchesObjectKind(nullptr, "GGameObject"));
}

}  // namespace
