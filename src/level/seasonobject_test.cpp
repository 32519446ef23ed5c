/*
 * Checks the season object against a navigation grid double that logs its calls and can be told to
 * refuse a stamp. The tests build objects through the machine fixture, drive them through load,
 * save, pause and resume, and compare the state, the visibility and the call log. The last test
 * covers factory registration and cloning for a whole group of classes.
 */
#include "src/level/seasonobject.h"

#include <gtest/gtest.h>

#include "src/level/machines.h"
#include "src/level/machines_test_fixture.h"

using namespace machtest;

namespace {

class RefusingGrid : public objtest::DepthGrid {
 public:
  // Logs the call before answering, so a refused stamp shows up in the log too. The answer depends
  // only on the taken flag, not on the object's cells.
  bool StampObject(GGameObject* o, bool keep) override {
    Call("grid.Stamp " + o->GetName().ToStdString() + (keep ? " keep" : ""));
    return !taken;
  }
  void RemoveObject(GGameObject* o) override { Call("grid.Remove " + o->GetName().ToStdString()); }
  bool taken = false;
};

class SeasonTest : public MachinesTest {
 protected:
  void SetUp() override {
    MachinesTest::SetUp();
    grid = new RefusingGrid();
    // The hub takes ownership of the grid; the raw pointer is kept only so that tests can flip
    // taken while the hub holds it.
    hub.SetNavigationGrid(std::unique_ptr<GNavigationGridBase>(grid));
    visuals.makeVisuals = true;
  }
  RefusingGrid* grid = nullptr;
};

TEST_F(SeasonTest, LaterTablesOverrideTheState) {
  struct Case {
    const char* type;
    const char* levelTable;
    const char* instance;
    const char* saved;
    const char* state;
  } cases[] = {
      {"{}", "nil", "nil", "nil", "normal"},
      {"{ season_object = 'autumn' }", "nil", "nil", "nil", "autumn"},
      {"{}", "{ season_object = 'winter' }", "nil", "nil", "winter"},
      {"{}", "{ season_object = 'winter' }", "{ season_object = 'spring' }", "nil", "spring"},
      {"{}", "{ season_object = 'winter' }", "{ season_object = 'spring' }", "{ obj = 'summer' }", "summer"},
      {"{}", "{ season_object = '' }", "{ season_object = '' }", "nil", "normal"},
      {"{}", "{ season_object = 'winter' }", "nil", "{}", "winter"},  // no "obj": kept
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "tree_" + std::to_string(++n);
    // Adding 1 to c.type skips its opening brace, so the row's fields are spliced in behind
    // xml_anim: "{ season_object = 'autumn' }" becomes "{ xml_anim = 'tree@obj',  season_object =
    // 'autumn' }". For "{}" this leaves a trailing comma, which Lua accepts.
    auto* o = Make<GSeasonObject>(name.c_str(), std::string("{ xml_anim = 'tree@obj', ") + (c.type + 1), c.levelTable,
                                  c.saved, c.instance);
    EXPECT_EQ(o->GetSeasonState(), c.state) << name;
  }
  auto* shown = new Rec<GSeasonObject>();
  shown->Load("t", Lua("{ xml_anim = 'tree@obj' }").get());
  // With every table null, the state from Load stands and is the one applied to the visual.
  EXPECT_TRUE(shown->Init("tree", nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(shown->States(), "normal");
  EXPECT_EQ(Calls().back(), "grid.Stamp tree");
  grid->taken = true;
  auto* blocked = new GSeasonObject();
  blocked->Load("t", Lua("{}").get());
  // Init passes the grid's refusal on as its own result.
  EXPECT_FALSE(blocked->Init("bush", nullptr, nullptr, nullptr, nullptr));
  delete blocked;
  delete shown;
}

TEST_F(SeasonTest, SaveFragmentQuotesTheState) {
  auto* o = Make<GSeasonObject>("tree_1", "{}");
  str text;
  EXPECT_TRUE(o->SaveState(text));
  EXPECT_EQ(text, "tree_1={pos_x=-1000; pos_y=-1000;buying=1; obj=\"normal\";};");
  EXPECT_TRUE(o->IsBuying());
  // The Lua expression joins it's" and ]], giving a state with both kinds of quote and a closing
  // long bracket. In the saved text only the double quote needs a backslash.
  auto* odd = Make<GSeasonObject>("tree_2", "{}", "nil", "{ obj = [[it's\"]] .. ']]' }");
  text = str();
  odd->SaveState(text);
  EXPECT_EQ(text, "tree_2={pos_x=-1000; pos_y=-1000;buying=1; obj=\"it's\\\"]]\";};");
  std::unique_ptr<GSeasonObject> copy(static_cast<GSeasonObject*>(odd->Clone()));
  EXPECT_EQ(copy->GetSeasonState(), "it's\"]]");
}

TEST_F(SeasonTest, PauseLiftsItAndTakenCellsRemoveItForGood) {
  auto* o = Make<GSeasonObject>("tree_1", "{ xml_anim = 'tree@obj', log_grid = { {1} } }");
  // Drops the calls logged while the object was being made, so that the comparisons below see only
  // those from pausing and resuming.
  Calls().clear();
  o->OnActivityPaused();
  EXPECT_TRUE(o->IsPaused());
  EXPECT_FALSE(o->GetVisual()->visible);
  EXPECT_EQ(Calls(), std::vector<std::string>{"grid.Remove tree_1"});
  Calls().clear();
  o->OnActivityResumed();
  EXPECT_TRUE(o->GetVisual()->visible);
  EXPECT_FALSE(o->IsPaused());
  EXPECT_EQ(Calls(), std::vector<std::string>{"grid.Stamp tree_1"});
  o->OnActivityResumed();  // not paused: nothing
  EXPECT_EQ(Calls().size(), 1u);

  o->OnActivityPaused();
  grid->taken = true;
  o->OnActivityResumed();
  EXPECT_TRUE(o->IsRemoved());
  EXPECT_FALSE(o->GetVisual()->visible);  // not shown again once removed
  EXPECT_FALSE(o->HasLogGrid());
  EXPECT_EQ(o->GetLogGridWidth(), 0);
  GGameObject* found = nullptr;
  EXPECT_TRUE(level->FindObject("tree_1", &found));  // deleted when the level gets to it
  // This pass over the objects lets the level carry out the deferred deletion, so o must not be
  // used after it.
  level->ForEachObject(&GGameObject::Deactivate);
  EXPECT_FALSE(level->FindObject("tree_1", &found));
}

TEST_F(SeasonTest, FactoryMakesEveryClassOfTheseParts) {
  RegisterMachineClasses();
  for (const char* name : {"GHeapPot", "GChurn", "GPackMachine", "GDryer", "GStoreHouse", "GSourceUnitArray",
                           "GHeapGround", "GRefrigerator", "GCompost", "GWaterPump", "GPotGroundMachine",
                           "GSeasonObject"}) {
    std::unique_ptr<GGameObject> o(
        GObjectFactory::Instance().CreateObject(name, Lua(std::string("{ class_name = '") + name + "' }").get(), true));
    ASSERT_TRUE(o) << name;
    EXPECT_EQ(o->GetClassName(), name);
    // Class name, type id and factory name have to agree for each class. The copy is checked as
    // well, because a class that inherited Clone would produce an object of its base class.
    EXPECT_EQ(o->GetTypeId(), TypeIdOfClass(name));
    EXPECT_TRUE(o->IsKindOf(GTypeId::GSimpleObject)) << name;
    std::unique_ptr<GGameObject> copy(o->Clone());
    EXPECT_EQ(copy->GetClassName(), name);
  }
}

}  // namespace
