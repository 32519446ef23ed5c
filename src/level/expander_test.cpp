/*
 * Checks expander sources and birds by playing whole scenes on a small level: beds and plants are
 * built from Lua tables, an expander is put on a bed line, and the effects are read back from the
 * plants, the product stock and the recorded calls. The base fixture sets up the level, expander
 * types, beds and plants, and two derived fixtures add a pair of beds, one for dragging and one
 * for carries with a real planner. A plant counts as served to the end when its own script log
 * shows the end of "worm" and its busy count is back at 0. Expected figures follow from the type
 * tables, so a change to a delay, work time or tank volume there changes the numbers in the tests.
 */
#include "src/level/expander.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/gv/gvobject.h"
#include "src/gv/statenames.h"
#include "src/level/actionplanner.h"
#include "src/level/plants_test_fixture.h"
#include "src/level/scenefunctions.h"
#include "src/level/sourceunits.h"

using namespace planttest;

namespace {

// Defines just an empty load hook. The tests need the script object itself, since they call
// CPP_StartExpander through it as a real script would.
constexpr const char* kExpanderScript = R"(
function OnObjectLoad() end
)";

// Expander types: a ladybird source (tank 0: the default 10), birds and a sourced one.
constexpr const char* kExpanderTypes = R"(
local t = Base_types.object_types
t.ladybird = { class_name = 'GExpanderSource', main_expected = 'worm', make_scenes = { 'worm' },
  time_work = 3000, script_name = 'scripts/objects/exp.lua', tasks = { work = { tick_count = 1, delay = 0 } } }
t.sourced = { class_name = 'GExpanderSource', main_expected = 'worm', make_scenes = { 'worm' },
  tank_volume = 4, sourcer = 'well_1' }
t.birdies = { class_name = 'GBirdies', main_expected = 'worm', make_scenes = { 'worm' }, time_work = 2000,
  xml_anim2 = 'birds@obj', triggers = { delay = 500 }, tasks = { work = { tick_count = 4, delay = 0 } },
  script_name = 'scripts/objects/exp.lua' }
t.bare_birds = { class_name = 'GBirdies', main_expected = 'worm', time_work = 1000, triggers = { delay = 1000 } }
)";

// A bed's lines: rows 0 and 2; places for both expander kinds.
constexpr const char* kBedType =
    "{ is_flowerbed = 1, log_grid = { {1, 1, 1}, {1, 1, 1} }, expanders_line_logy_index = { 0, 2 },"
    " expanders_logx = { ladybird = { 0, 1 }, birdies = { 0, 1 }, bare_birds = { 0, 1 } } }";

// Holds what the tests share: expander types in the running level, and helpers that create beds,
// plants and expanders. Beds and plants are registered with the level, so tests remove them
// through the level and never with delete.
class ExpanderTest : public PlantsTest {
 protected:
  // The order matters: the classes must be known before an expander is created by type name, the
  // script file must exist before the asset index is built, and the type tables are added through
  // the level's script, which is there only once the level has started.
  void SetUp() override {
    PlantsTest::SetUp();
    RegisterExpanderClasses();
    Put("assets/scripts/objects/exp.lua", kExpanderScript);
    BuildAssetIndex("assets", "");
    visuals.makeVisuals = true;
    ASSERT_NE(StartLevel(), nullptr);
    level->GetScript().DoLuaString(kExpanderTypes);
  }
  // Builds a bed by hand, Load before Init, from the same type table. The table lives in this
  // function alone, while the bed goes on living in the level under the given name, which carries
  // and reservations later use to find it.
  GFlowerbed* Bed(const char* name, float x, float y) {
    auto* bed = new GFlowerbed();
    std::unique_ptr<TLuaTable> typeTable = Lua(kBedType);
    EXPECT_TRUE(bed->Load("bed", typeTable.get()));
    bed->SetBaseType("bed");
    std::unique_ptr<TLuaTable> inst = Lua("{ pos_x = " + std::to_string(x) + ", pos_y = " + std::to_string(y) + " }");
    EXPECT_TRUE(bed->Init(name, inst.get(), nullptr, nullptr, typeTable.get()));
    EXPECT_TRUE(level->RegisterObject(bed));
    return bed;
  }
  // A plant on the bed's line, in the first of the states.
  GLifeCycleObject* PlantOn(GFlowerbed* bed, const char* name, int line, const std::vector<std::string>& states) {
    // Writes the states as numbered Lua entries. For {"worm", "grow"} the text holds life_cycle_1
    // = { name = 'worm' } and life_cycle_2 = { name = 'grow' }, so the order of the vector is the
    // order of the cycle.
    std::string cycle = "{ life_cycle = {";
    for (size_t i = 0; i < states.size(); ++i)
      cycle += " life_cycle_" + std::to_string(i + 1) + " = { name = '" + states[i] + "' },";
    cycle += " } }";
    GLifeCycleObject* plant = Plant(cycle, "nil", "{ script_name = 'scripts/objects/plant.lua' }", name).release();
    EXPECT_TRUE(level->RegisterObject(plant));
    bed->AddChild(plant);
    // The number of plants made so far serves as the column, so no two plants of a test share one,
    // even on different beds. The rows 0 and 2 match expanders_line_logy_index of the bed type;
    // any line other than 0 gets row 2.
    plant->SetChildPlacement(static_cast<int>(plants.size()), line == 0 ? 0 : 2, line);
    plant->Activate();
    plants.push_back(plant);
    return plant;
  }
  // Creates the expander through the level, as the game does, and casts it to the wanted class. A
  // wrong type gives null and a failed expectation, but the test runs on, so the caller still
  // receives the null.
  template <class T = GExpanderSource>
  T* Expander(GFlowerbed* bed, const char* type, int line) {
    auto* e = dynamic_cast<T*>(level->CreateExpander(bed, type, line));
    EXPECT_NE(e, nullptr) << type;
    return e;
  }
  static std::string State(GLifeCycleObject* o) { return o->GetLifeStateName().ToStdString(); }
  // The main state was ended on the object (its script heard the end, the busy count went).
  static bool Ended(GLifeCycleObject* o) {
    // Both halves are needed: a plant that was never served also has busy count 0, and a plant may
    // have logged the end of its state while something still holds it busy.
    return Log(o).find("E:worm;") != std::string::npos && o->GetBusyCount() == 0;
  }
  // Plants made by this test, read only for their number. Entries are not removed when the level
  // deletes a plant, so a pointer in here may be stale and must not be followed.
  std::vector<GLifeCycleObject*> plants;
};

TEST_F(ExpanderTest, ClassesLoadAndClone) {
  struct Case {
    const char* className;
    int id;
  } cases[] = {{"GExpanderSource", GTypeId::GExpanderSource}, {"GBirdies", GTypeId::GBirdies}};
  for (const Case& c : cases) {
    // The work time has a fraction on purpose: it is kept as an int, so 1500.7 must come out as
    // 1500.
    std::unique_ptr<TLuaTable> type = Lua(std::string("{ class_name = '") + c.className +
                                          "', time_work = 1500.7, tank_volume = 3, sourcer = 'src', xml_anim2 = 'b@x' }");
    std::unique_ptr<GGameObject> made(GObjectFactory::Instance().CreateObject(c.className, type.get(), true));
    ASSERT_NE(made, nullptr) << c.className;
    EXPECT_EQ(made->GetClassName(), str(c.className));
    EXPECT_EQ(made->GetTypeId(), c.id);
    for (int base : {GTypeId::GExpanderSource, GTypeId::GHeapActionObject, GTypeId::GAcceleratedObject,
                     GTypeId::GSimpleObject, GTypeId::GGameObject})
      EXPECT_TRUE(made->IsKindOf(base)) << c.className << " " << base;
    EXPECT_EQ(made->IsKindOf(GTypeId::GBirdies), c.id == GTypeId::GBirdies);
    // The values are read from the clone, not from the loaded object, so one check covers both
    // reading the table and copying the prototype. A field forgotten in the copy would show up
    // here as its default.
    std::unique_ptr<GGameObject> copy(made->Clone());
    auto* e = AsExpanderSource(copy.get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetTypeId(), c.id);
    EXPECT_EQ(e->GetWorkTime(), 1500);
    EXPECT_EQ(e->GetTankVolume(), 3);
    EXPECT_EQ(e->GetSourcerName(), str("src"));
    EXPECT_TRUE(e->HasLogGrid());
    if (auto* birds = dynamic_cast<GBirdies*>(e)) {
      EXPECT_EQ(birds->GetBirdsPrototype(), str("b@x"));
    }
  }
}

TEST_F(ExpanderTest, StartServesTheMainStateAndEndsIt) {
  GFlowerbed* bed = Bed("bed_1", 560, 280);
  GLifeCycleObject* worm = PlantOn(bed, "pot_1", 0, {"worm", "grow"});
  GLifeCycleObject* busy = PlantOn(bed, "pot_2", 0, {"worm", "grow"});
  GLifeCycleObject* ground = PlantOn(bed, "pot_3", 0, {"ground", "worm"});
  GLifeCycleObject* growing = PlantOn(bed, "pot_4", 0, {"grow", "worm", "bloom"});
  GLifeCycleObject* other = PlantOn(bed, "pot_5", 1, {"worm", "grow"});
  // Busy before the work starts. Its count is still 1 afterwards, so serving does not stack a
  // second hold on an object that is already busy, and ending the work brings it to 0 like the
  // others.
  busy->IncBusy();
  GExpanderSource* e = Expander(bed, "ladybird", 0);
  EXPECT_EQ(e->GetHolder(), bed);
  EXPECT_EQ(e->GetTaskDuration("work"), 3000);
  e->GetScript()->DoLuaString("CPP_StartExpander(1)");
  EXPECT_TRUE(e->IsWorking());
  EXPECT_FALSE(e->IsExpanderFree());
  EXPECT_EQ(e->GetServed(), std::vector<GObjectId>({worm->GetObjectId(), busy->GetObjectId()}));
  EXPECT_EQ(worm->GetBusyCount(), 1);
  EXPECT_EQ(busy->GetBusyCount(), 1);
  EXPECT_EQ(other->GetBusyCount(), 0);
  // "ground" is left alone; a third state skips the main state once.
  growing->OnEndLifeCycleState("grow", false, false, false);
  EXPECT_EQ(State(growing), "bloom");
  ground->OnEndLifeCycleState("ground", false, false, false);
  EXPECT_EQ(State(ground), "worm");
  // Any mode but 1 ends the work: the served list is emptied and each object on it has its "worm"
  // state ended and its hold dropped. The plant on the other line logs no end, which is what makes
  // the last check false.
  e->GetScript()->DoLuaString("CPP_StartExpander(0)");
  EXPECT_FALSE(e->IsWorking());
  EXPECT_TRUE(e->GetServed().empty());
  EXPECT_TRUE(Ended(worm));
  EXPECT_TRUE(Ended(busy));
  EXPECT_FALSE(Ended(other));
}

TEST_F(ExpanderTest, ALineWithoutTheStateLeavesTheExpanderIdle) {
  GFlowerbed* bed = Bed("bed_1", 560, 280);
  PlantOn(bed, "pot_1", 0, {"grow", "worm"});
  GExpanderSource* e = Expander(bed, "ladybird", 1);
  e->StartExpander(1);
  EXPECT_FALSE(e->IsWorking());
  EXPECT_TRUE(e->IsExpanderFree());
}

TEST_F(ExpanderTest, NoticesCountOnlyWhileWorkingAndOnlyLifeCycleObjects) {
  GFlowerbed* bed = Bed("bed_1", 560, 280);
  GLifeCycleObject* early = PlantOn(bed, "pot_1", 0, {"worm"});
  GExpanderSource* e = Expander(bed, "ladybird", 0);
  // The plant is in the right state, but the expander is not working yet, so the notice is refused
  // and nothing is listed.
  EXPECT_FALSE(e->Notice(early));
  e->StartExpander(1);
  ASSERT_TRUE(e->IsWorking());
  // The plant tells its bed when a state begins; the bed finds the expander of the line.
  GLifeCycleObject* late = PlantOn(bed, "pot_2", 0, {"grow", "worm"});
  // Replaces the plant's begin hook with one that sets the global notice. Ending "grow" then
  // begins "worm", and the plant must reach the served list by way of its bed; the test itself
  // does not call Notice for it.
  late->GetScript()->DoLuaString("function OnLifeCycleBegin(s) notice = 1 end");
  late->OnEndLifeCycleState("grow", false, false, false);
  EXPECT_EQ(e->GetServed(), std::vector<GObjectId>({early->GetObjectId(), late->GetObjectId()}));
  EXPECT_EQ(late->GetBusyCount(), 1);
  // An object without a life cycle, and null, must be turned down with false even while the
  // expander is working.
  GSimpleObject plain;
  EXPECT_FALSE(e->Notice(&plain));
  EXPECT_FALSE(e->Tend(&plain));
  EXPECT_FALSE(e->Release(&plain));
  EXPECT_FALSE(e->Notice(nullptr));
}

TEST_F(ExpanderTest, ServedObjectsDeletedByTheLevelAreSkipped) {
  GFlowerbed* bed = Bed("bed_1", 560, 280);
  GLifeCycleObject* gone = PlantOn(bed, "pot_1", 0, {"worm", "grow"});
  GLifeCycleObject* kept = PlantOn(bed, "pot_2", 0, {"worm", "grow"});
  GExpanderSource* e = Expander(bed, "ladybird", 0);
  e->StartExpander(1);
  ASSERT_EQ(e->GetServed().size(), 2u);
  // The served list still holds the id of the deleted plant. Ending the work has to look each id
  // up, find nothing for this one and still reach the plant after it.
  level->DeleteObject(gone);
  e->StartExpander(0);
  EXPECT_TRUE(Ended(kept));
}

TEST_F(ExpanderTest, PlanningTakesTheWorkAmountFromTheStockOrTheSourcer) {
  GFlowerbed* bed = Bed("bed_1", 560, 280);
  GExpanderSource* e = Expander(bed, "ladybird", 0);
  // The type has no tank volume, so the work amount is the default 10. A stock of 9 is one short;
  // 12 is enough and leaves 12 - 10 = 2 after planning.
  planner->stock.SetProductCount("worm", 9, true);
  EXPECT_EQ(e->GetWorkAmount(), 10);
  EXPECT_FALSE(e->HasStockForWork());
  planner->stock.SetProductCount("worm", 12, true);
  EXPECT_TRUE(e->HasStockForWork());
  Calls().clear();
  EXPECT_TRUE(e->OnActionPlanned());
  EXPECT_TRUE(e->IsWorking());
  // The work used the amount it demanded.
  EXPECT_EQ(planner->stock.GetProductCount("worm"), 2);
  EXPECT_EQ(Calls(), std::vector<std::string>({"sound click_ok"}));
  str action = "make_worm";
  e->GetCommandSuffix(action);
  EXPECT_EQ(action, str("make_worm_exp"));

  // A sourcer that is no source unit array: the stock path.
  PlantOn(bed, "well_1", 1, {"grow"});
  // The name "well_1" finds a plant here, which cannot give units, so the product stock is used
  // instead. It holds 2 while the tank asks for 4, and the count stops at 0 rather than going
  // negative.
  GExpanderSource* sourced = Expander(bed, "sourced", 1);
  EXPECT_EQ(sourced->GetWorkAmount(), 4);
  sourced->OnActionPlanned();
  EXPECT_EQ(planner->stock.GetProductCount("worm"), 0);
}

TEST_F(ExpanderTest, ASourcerGivesTheTankVolume) {
  GFlowerbed* bed = Bed("bed_1", 560, 280);
  // The array is registered under the name that the "sourced" type gives as its sourcer, which is
  // how the expander finds it. The tank volume 4 is drawn from its 20 units, leaving 16, while the
  // worm stock keeps its 7 and no click sound is played.
  auto* well = new GSourceUnitArray();
  std::unique_ptr<TLuaTable> type = Lua("{ main_expected = 'water', source_count = 20 }");
  ASSERT_TRUE(well->Load("well", type.get()));
  well->Init("well_1", nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(level->RegisterObject(well));
  ASSERT_EQ(well->GetUnitAmount(), 20);
  planner->stock.SetProductCount("worm", 7, true);
  GExpanderSource* sourced = Expander(bed, "sourced", 0);
  Calls().clear();
  EXPECT_TRUE(sourced->OnActionPlanned());
  EXPECT_TRUE(sourced->IsWorking());
  EXPECT_EQ(well->GetUnitAmount(), 16);
  EXPECT_EQ(planner->stock.GetProductCount("worm"), 7);
  for (const std::string& call : Calls()) EXPECT_NE(call, "sound click_ok");
}

TEST_F(ExpanderTest, AnUpgradedExpanderPlacedReleasesItsLine) {
  GFlowerbed* bed = Bed("bed_1", 560, 280);
  GLifeCycleObject* held = PlantOn(bed, "pot_1", 0, {"worm", "grow"});
  GLifeCycleObject* free = PlantOn(bed, "pot_2", 0, {"grow", "worm"});
  // One plant in "worm" is busy and disabled, and one in "grow" is busy. Placing the expander on
  // their line must undo both marks on the first and leave the second alone.
  held->IncBusy();
  held->SetDisabled(true, str());
  free->IncBusy();
  GExpanderSource* e = Expander(bed, "ladybird", 1);
  e->BeginMovingState(e->GetPosition());
  int count = 0;
  const GNavCellPos at = ScreenPointToCell(bed->GetPosition());
  ASSERT_TRUE(e->CanPlace(CellToScreen(at.column, at.row), count));
  // The mode is set after the place was found and before the drop, since it is the drop that acts
  // on it. The true passed to UpdateMovingState marks the move as allowed; without it the drop
  // would be refused.
  level->SetGameMode(GGameMode::kPlacingUpgrade);
  e->UpdateMovingState(e->GetPosition(), true);
  e->EndMovingState(false);
  EXPECT_EQ(e->GetHolder(), bed);
  EXPECT_EQ(e->GetLineNumber(), 0);
  EXPECT_EQ(held->GetBusyCount(), 0);
  EXPECT_TRUE(held->IsEnabled());
  // Only objects in the main state are let go.
  EXPECT_EQ(free->GetBusyCount(), 1);
}

TEST_F(ExpanderTest, BirdsServeThreeVictimsFourTicksEach) {
  GFlowerbed* bed = Bed("bed_1", 560, 280);
  std::vector<GLifeCycleObject*> victims = {PlantOn(bed, "pot_1", 0, {"worm", "grow"}),
                                             PlantOn(bed, "pot_2", 0, {"worm", "grow"}),
                                             PlantOn(bed, "pot_3", 0, {"worm", "grow"})};
  auto* birds = Expander<GBirdies>(bed, "birdies", 0);
  ASSERT_NE(birds->GetBirdsVisual(), nullptr);
  // The tick period comes from the trigger delay. With a work time of 2000 per victim and 500 per
  // tick, each victim takes four ticks of countdown.
  EXPECT_EQ(birds->GetTimerPeriod(), 500);
  Calls().clear();
  birds->GetScript()->DoLuaString("CPP_StartExpander(1)");
  EXPECT_TRUE(birds->IsFlying());
  EXPECT_TRUE(birds->IsWorking());
  EXPECT_FALSE(birds->IsEnabled());
  // The work task is stretched to cover the whole flight: 3 victims of 2000 each make 6000.
  EXPECT_EQ(birds->GetTaskDuration("work"), 6000);
  EXPECT_TRUE(birds->GetBirdsVisual()->visible);
  for (GLifeCycleObject* v : victims) {
    EXPECT_FALSE(v->IsEnabled());
    EXPECT_EQ(v->GetBusyCount(), 1);
  }
  int ticks = 0;
  // The first tick only picks a victim and sets the countdown to 2000; the next three bring it to
  // 1500, 1000 and 500. The tick that reaches 0 ends the victim's state and picks the next one at
  // once, so the first tick of each later round does both. That gives 3 x 4 + 1 = 13 ticks in all.
  for (size_t i = 0; i < victims.size(); ++i) {
    birds->Tick();
    ++ticks;
    EXPECT_EQ(birds->GetCurrentVictim(), victims[i]->GetObjectId()) << i;
    EXPECT_EQ(birds->GetCountdown(), 2000);
    GVObject* b = birds->GetBirdsVisual();
    EXPECT_EQ(b->deltaX, victims[i]->GetPosition().x);
    // The birds are drawn at the victim's place with a slightly larger depth than the victim, so
    // they follow it from plant to plant.
    EXPECT_FLOAT_EQ(b->deltaZ, victims[i]->GetVisualDepth() + 0.01f);
    for (int countdown : {1500, 1000, 500}) {
      birds->Tick();
      ++ticks;
      EXPECT_EQ(birds->GetCountdown(), countdown);
      EXPECT_FALSE(Ended(victims[i]));
    }
  }
  // The tick that finishes the third victim stops the birds.
  birds->Tick();
  ++ticks;
  EXPECT_EQ(ticks, 13);
  for (GLifeCycleObject* v : victims) {
    EXPECT_TRUE(Ended(v));
    EXPECT_TRUE(v->IsEnabled());
  }
  EXPECT_FALSE(birds->IsFlying());
  EXPECT_FALSE(birds->IsWorking());
  EXPECT_TRUE(birds->IsEnabled());
  EXPECT_FALSE(birds->GetBirdsVisual()->visible);
}

TEST_F(ExpanderTest, BirdsDropVictimsThatLeftTheStateOrTheLevel) {
  GFlowerbed* bed = Bed("bed_1", 560, 280);
  GLifeCycleObject* first = PlantOn(bed, "pot_1", 0, {"worm", "grow"});
  GLifeCycleObject* moved = PlantOn(bed, "pot_2", 0, {"worm", "grow"});
  GLifeCycleObject* deleted = PlantOn(bed, "pot_3", 0, {"worm", "grow"});
  GLifeCycleObject* last = PlantOn(bed, "pot_4", 0, {"worm", "grow"});
  auto* birds = Expander<GBirdies>(bed, "bare_birds", 0);
  // This type names no animation, so there is no visual. The whole flight below must work with
  // that pointer null.
  EXPECT_EQ(birds->GetBirdsVisual(), nullptr);
  birds->StartExpander(1);
  ASSERT_EQ(birds->GetVictims().size(), 4u);
  // Already listed, and disabled objects, are not added again.
  birds->AddVictim(first);
  EXPECT_EQ(birds->GetVictims().size(), 4u);
  birds->Tick();
  EXPECT_EQ(birds->GetCurrentVictim(), first->GetObjectId());
  // Being listed had disabled the plant. It is enabled again and taken out of "worm", so it is
  // still in the victim list but no longer in the state the birds serve.
  moved->SetDisabled(false, str());
  moved->OnEndLifeCycleState("worm", false, false, false);
  level->DeleteObject(deleted);
  // 1000 ms at a 1000 ms period: one tick finishes the victim and moves on.
  birds->Tick();
  EXPECT_TRUE(Ended(first));
  EXPECT_FALSE(Ended(moved));
  // One tick ends the first victim, drops the one now in "grow" and the deleted one, and settles
  // on the fourth. The current victim stays in the list until it is finished, so the list holds
  // exactly that one id.
  EXPECT_EQ(birds->GetCurrentVictim(), last->GetObjectId());
  EXPECT_EQ(birds->GetVictims(), std::vector<GObjectId>({last->GetObjectId()}));
  birds->Tick();
  EXPECT_FALSE(birds->IsFlying());
  EXPECT_TRUE(Ended(last));
}

TEST_F(ExpanderTest, BirdsOnAnEmptyLineStopAtTheNextTick) {
  GFlowerbed* bed = Bed("bed_1", 560, 280);
  auto* birds = Expander<GBirdies>(bed, "birdies", 1);
  // Unlike a plain expander source, birds take off even when the line has nothing for them. They
  // find that out at the next tick, which stops the flight and hides them.
  birds->StartExpander(1);
  EXPECT_TRUE(birds->IsFlying());
  EXPECT_TRUE(birds->GetBirdsVisual()->visible);
  birds->Tick();
  EXPECT_FALSE(birds->IsFlying());
  EXPECT_FALSE(birds->GetBirdsVisual()->visible);
}

TEST_F(ExpanderTest, ReservedBirdsAnswerMovedHome) {
  GFlowerbed* bed = Bed("bed_1", 560, 280);
  auto* birds = Expander<GBirdies>(bed, "birdies", 0);
  // A kind without popup help.
  birds->SetBaseType("crow");
  EXPECT_TRUE(birds->HasStockForWork());
  str action = "make_worm";
  birds->GetCommandSuffix(action);
  EXPECT_EQ(action, str("make_worm_exp"));
  // With a reservation the planned action still answers true, but no work starts and no click
  // sound is played, because the birds are waiting to be carried. The action name is then replaced
  // as a whole by "moved_home" instead of getting a suffix.
  birds->Reserve("bed_2", 1);
  EXPECT_FALSE(birds->IsExpanderFree());
  Calls().clear();
  EXPECT_TRUE(birds->OnActionPlanned());
  EXPECT_FALSE(birds->IsWorking());
  EXPECT_TRUE(Calls().empty());
  birds->GetCommandSuffix(action);
  EXPECT_EQ(action, str("moved_home"));
  birds->ClearReservation();
  EXPECT_TRUE(birds->OnActionPlanned());
  EXPECT_TRUE(birds->IsWorking());
  EXPECT_EQ(Calls(), std::vector<std::string>({"sound click_ok"}));
}

TEST_F(ExpanderTest, APlannedClickOnBirdsShowsThePopupHelpOfItsKind) {
  gametest::TestNonModal nonModal;
  // The hub is given the address of a local object, so the pointer has to be taken back at the end
  // of the test before that object goes out of scope.
  hub.SetNonModalWindowManager(&nonModal);
  GFlowerbed* bed = Bed("bed_1", 560, 280);
  struct Case {
    const char* baseType;
    const char* popup;
  } cases[] = {{"ladybird", "gPopupEventType=4;"},
               {"birdies", "gPopupEventType=9;"},
               {"scarycrow", "gPopupEventType=8;"},
               {"crow", nullptr}};
  for (const Case& c : cases) {
    auto* birds = Expander<GBirdies>(bed, "birdies", 0);
    birds->SetBaseType(c.baseType);
    // Reserved or not, the help is shown.
    birds->Reserve("bed_1", 1);
    nonModal.pushed.clear();
    birds->OnActionPlanned();
    if (c.popup) {
      ASSERT_EQ(nonModal.pushed.size(), 1u) << c.baseType;
      // A result of 0 means the pushed text begins with the expected event type, so whatever
      // follows it is left open.
      EXPECT_EQ(nonModal.pushed[0].find(c.popup), 0u) << nonModal.pushed[0];
    } else {
      EXPECT_TRUE(nonModal.pushed.empty()) << c.baseType;
    }
    EXPECT_FALSE(hub.IsPopupGateOpen());
    level->DeleteObject(birds);
  }
  hub.SetNonModalWindowManager(nullptr);
}

// Two beds side by side; cells of the first: (a, b) its position's cell, 3 x 2 footprint.
class ExpanderMoveTest : public ExpanderTest {
 protected:
  // The beds stand far enough apart for a drop point to belong to one of them only. The cell of
  // the first bed's position is kept, and the drop points on that bed are written as offsets from
  // it.
  void SetUp() override {
    ExpanderTest::SetUp();
    first = Bed("bed_1", 560, 280);
    second = Bed("bed_2", 1120, 560);
    at = ScreenPointToCell(first->GetPosition());
  }
  static TVec2 Cell(int column, int row) { return CellToScreen(column, row); }
  GFlowerbed* first = nullptr;
  GFlowerbed* second = nullptr;
  GNavCellPos at;
};

TEST_F(ExpanderMoveTest, CanPlaceCountsTheRowBelowTheFootprint) {
  GExpanderSource* e = Expander(first, "ladybird", 0);
  // Picking the expander up takes it off its bed at once, so it has no holder during the move; the
  // origin container and line are what a cancelled or refused drop goes back to.
  e->BeginMovingState(e->GetPosition());
  EXPECT_EQ(e->GetHolder(), nullptr);
  EXPECT_EQ(e->GetOriginContainer(), first);
  struct Case {
    int column, row;
    bool placed;
    int line;
  } cases[] = {
      {at.column, at.row, true, 0},          // line 0 (row offset 0)
      {at.column - 2, at.row + 2, true, 1},  // row b + h: line 1 (row offset 2)
      {at.column, at.row + 1, false, 0},     // no place on that row
      {at.column - 3, at.row, false, 0},     // left of the footprint
      {at.column + 1, at.row, false, 0},     // right of it
      {at.column, at.row + 3, false, 0},     // below b + h
  };
  for (const Case& c : cases) {
    int count = 0;
    EXPECT_EQ(e->CanPlace(Cell(c.column, c.row), count), c.placed) << c.column << "," << c.row;
    EXPECT_EQ(count, 1);
    // A failed test leaves no target behind.
    EXPECT_EQ(e->GetTargetContainer(), c.placed ? first : nullptr);
    int row = -1;
    EXPECT_EQ(e->GetPlacementContainer(row), c.placed ? first : nullptr);
    if (c.placed) {
      EXPECT_EQ(e->GetTargetLine(), c.line);
      // The grid highlights the footprint row of the line.
      EXPECT_EQ(row, c.line == 0 ? 0 : 2);
    }
  }
  e->EndMovingState(true);
  EXPECT_EQ(e->GetHolder(), first);
}

TEST_F(ExpanderMoveTest, ARefusedDropAfterAFreePlaceKeepsTheOriginLineWorking) {
  GLifeCycleObject* worm = PlantOn(first, "pot_1", 0, {"worm", "grow"});
  GExpanderSource* e = Expander(first, "ladybird", 0);
  e->StartExpander(1);
  ASSERT_TRUE(e->IsWorking());
  e->BeginMovingState(e->GetPosition());
  int count = 0;
  ASSERT_TRUE(e->CanPlace(Cell(at.column - 2, at.row + 2), count));
  Calls().clear();
  // The move state is not "allowed": the drop is refused.
  e->UpdateMovingState(e->GetPosition(), false);
  e->EndMovingState(false);
  EXPECT_EQ(e->GetHolder(), first);
  EXPECT_EQ(e->GetLineNumber(), 0);
  EXPECT_FALSE(Ended(worm));
  EXPECT_TRUE(e->IsWorking());
  for (const std::string& call : Calls()) EXPECT_EQ(call.find("scenes.Abort"), std::string::npos) << call;
}

TEST_F(ExpanderMoveTest, AWorkingExpanderDroppedOnAnotherBedLeavesItsLine) {
  GLifeCycleObject* worm = PlantOn(first, "pot_1", 0, {"worm", "grow"});
  GLifeCycleObject* there = PlantOn(second, "pot_2", 1, {"worm", "grow"});
  GExpanderSource* e = Expander(first, "ladybird", 0);
  e->StartExpander(1);
  e->BeginMovingState(e->GetPosition());
  GNavCellPos to = ScreenPointToCell(second->GetPosition());
  int count = 0;
  ASSERT_TRUE(e->CanPlace(Cell(to.column, to.row + 2), count));
  Calls().clear();
  e->UpdateMovingState(e->GetPosition(), true);
  e->EndMovingState(false);
  EXPECT_EQ(e->GetHolder(), second);
  EXPECT_EQ(e->GetLineNumber(), 1);
  // The new line's object is served off at once; the old line's state ends.
  EXPECT_EQ(there->GetBusyCount(), 0);
  EXPECT_EQ(worm->GetBusyCount(), 0);
  const std::vector<std::string>& calls = Calls();
  const std::string name = e->GetName().ToStdString();
  // Leaving the line must also withdraw what was planned for this expander: the planner's actions
  // and the running scenes are both cancelled under its name.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "planner.Cancel " + name), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "scenes.Abort " + name), calls.end());
}

TEST_F(ExpanderMoveTest, ATargetBedDeletedDuringTheMoveIsNotUsed) {
  GExpanderSource* e = Expander(first, "ladybird", 0);
  e->BeginMovingState(e->GetPosition());
  GNavCellPos to = ScreenPointToCell(second->GetPosition());
  int count = 0;
  ASSERT_TRUE(e->CanPlace(Cell(to.column, to.row), count));
  // The target is remembered by id, so after the deletion it resolves to null. The drop is
  // allowed, but with no target left it has to end on the origin line. The fixture's own pointer
  // is cleared as well, since it would be stale.
  level->DeleteContainer(second);
  second = nullptr;
  EXPECT_EQ(e->GetTargetContainer(), nullptr);
  e->UpdateMovingState(e->GetPosition(), true);
  e->EndMovingState(false);
  EXPECT_EQ(e->GetHolder(), first);
  EXPECT_EQ(e->GetLineNumber(), 0);
}

TEST_F(ExpanderMoveTest, FlyingBirdsMovedToAnotherLineGoOnThere) {
  GLifeCycleObject* worm = PlantOn(first, "pot_1", 0, {"worm", "grow"});
  GLifeCycleObject* there = PlantOn(first, "pot_2", 1, {"worm", "grow"});
  auto* birds = Expander<GBirdies>(first, "birdies", 0);
  birds->StartExpander(1);
  birds->BeginMovingState(birds->GetPosition());
  int count = 0;
  ASSERT_TRUE(birds->CanPlace(Cell(at.column, at.row + 2), count));
  birds->UpdateMovingState(birds->GetPosition(), true);
  birds->EndMovingState(false);
  EXPECT_TRUE(birds->IsFlying());
  EXPECT_TRUE(birds->IsWorking());
  // The victim of the old line keeps its place at the front and the plant in "worm" on the new
  // line is appended, so one flight goes on over both lines.
  EXPECT_EQ(birds->GetVictims(), std::vector<GObjectId>({worm->GetObjectId(), there->GetObjectId()}));
  // Dropped back on its own place: the working flag is cleared all the same.
  birds->BeginMovingState(birds->GetPosition());
  birds->EndMovingState(true);
  EXPECT_FALSE(birds->IsWorking());
  EXPECT_EQ(birds->GetLineNumber(), 1);
}

// The planner's carries with a real planner.
class ExpanderCarryTest : public ExpanderTest {
 protected:
  void SetUp() override {
    ExpanderTest::SetUp();
    // The raw pointer is taken before the planner is moved into the hub, since the unique_ptr is
    // empty afterwards. The inherited planner pointer is cleared because the hub no longer uses
    // the stand-alone planner it referred to.
    auto real = std::make_unique<GActionPlanner>();
    carrier = real.get();
    hub.SetActionPlanner(std::move(real));
    planner = nullptr;
    first = Bed("bed_1", 560, 280);
    second = Bed("bed_2", 1120, 560);
  }
  GActionPlanner* carrier = nullptr;
  GFlowerbed* first = nullptr;
  GFlowerbed* second = nullptr;
};

TEST_F(ExpanderCarryTest, RequestReservesAFreeSourceOnce) {
  GExpanderSource* e = Expander(first, "ladybird", 1);
  e->Activate();
  // Three requests that must fail and reserve nothing: no product, no destination, and a product
  // that no expander here makes.
  EXPECT_FALSE(carrier->RequestExpanderCarry("", second, 0));
  EXPECT_FALSE(carrier->RequestExpanderCarry("worm", nullptr, 0));
  EXPECT_FALSE(carrier->RequestExpanderCarry("crow", second, 0));
  EXPECT_TRUE(carrier->RequestExpanderCarry("worm", second, 0));
  EXPECT_TRUE(e->IsReserved());
  EXPECT_EQ(e->GetDestinationName(), str("bed_2"));
  EXPECT_EQ(e->GetDestinationLine(), 0);
  ASSERT_EQ(carrier->GetPendingCarries().size(), 1u);
  const PendingCarry& c = carrier->GetPendingCarries()[0];
  EXPECT_EQ(c.sourceName, e->GetName());
  EXPECT_EQ(c.holderName, str("bed_1"));
  EXPECT_EQ(c.sourceType, str("ladybird"));
  EXPECT_EQ(c.sourceLine, 1);
  EXPECT_EQ(c.targetLine, 0);
  // The same request again: already pending; the source is no longer free for another.
  EXPECT_TRUE(carrier->RequestExpanderCarry("worm", second, 0));
  // Asking for the other line is a new request, and the single source of the level is already
  // reserved, so it fails. The repeated request above it succeeds without adding a second entry.
  EXPECT_FALSE(carrier->RequestExpanderCarry("worm", second, 1));
  EXPECT_EQ(carrier->GetPendingCarries().size(), 1u);
  // Nothing changed: the carry stays.
  carrier->ResetExpanderCarries();
  EXPECT_EQ(carrier->GetPendingCarries().size(), 1u);
  EXPECT_TRUE(e->IsReserved());
  // The carried source arrives (the scenes' function completes it through the same call).
  ASSERT_EQ(GSceneFunctions::ExpanderCarryCompleter(), &CompleteExpanderCarry);
  // A bed is no expander source, so the call answers false and leaves the pending carry as it was.
  EXPECT_FALSE(CompleteExpanderCarry(first));
  EXPECT_TRUE(GSceneFunctions::ExpanderCarryCompleter()(e));
  EXPECT_EQ(e->GetHolder(), second);
  EXPECT_EQ(e->GetLineNumber(), 0);
  EXPECT_FALSE(e->IsReserved());
  EXPECT_TRUE(carrier->GetPendingCarries().empty());
}

TEST_F(ExpanderCarryTest, ResetDropsCarriesWhoseSourceMovedOrWhoseLineIsServed) {
  GExpanderSource* moved = Expander(first, "ladybird", 0);
  GExpanderSource* waiting = Expander(first, "ladybird", 1);
  PendingCarry a{"ladybird", "worm", moved->GetName(), "bed_1", "bed_2", 0, 1, 0};
  PendingCarry b{"ladybird", "worm", waiting->GetName(), "bed_1", "bed_2", 1, 0, 0};
  carrier->AddPendingCarry(a);
  carrier->AddPendingCarry(b);
  moved->Reserve("bed_2", 1);
  // Raised twice so that the check can tell clearing from counting down: dropping the carry must
  // bring the count from 2 to 0.
  moved->IncBusy();
  moved->IncBusy();
  waiting->Reserve("bed_2", 0);
  // The first source was dragged to the other line of its bed.
  first->RemoveExpander(moved);
  first->AddExpander(moved, 1);
  carrier->ResetExpanderCarries();
  ASSERT_EQ(carrier->GetPendingCarries().size(), 1u);
  EXPECT_EQ(carrier->GetPendingCarries()[0].sourceName, waiting->GetName());
  EXPECT_FALSE(moved->IsReserved());
  EXPECT_EQ(moved->GetBusyCount(), 0);
  EXPECT_TRUE(waiting->IsReserved());
  // An expander arrives on the destination line of the second: that carry goes too.
  Expander(second, "ladybird", 0);
  carrier->ResetExpanderCarries();
  EXPECT_TRUE(carrier->GetPendingCarries().empty());
  EXPECT_FALSE(waiting->IsReserved());
  // A source the level deleted is kept by name only, without harm.
  carrier->AddPendingCarry(a);
  level->DeleteObject(moved);
  carrier->ResetExpanderCarries();
  EXPECT_EQ(carrier->GetPendingCarries().size(), 1u);
}

// A pest on a line without an expander: a free one of the level is asked to be carried there.
TEST_F(ExpanderCarryTest, APestClickWithoutAnExpanderOnItsLineAsksForACarry) {
  // Both rounds run in the same level, the one without an expander first. The plants of the first
  // round stay, which is why the second round uses other names.
  for (bool stocked : {false, true}) {
    SCOPED_TRACE(stocked ? "an expander elsewhere" : "none in the level");
    GExpanderSource* e = stocked ? Expander(first, "ladybird", 1) : nullptr;
    GLifeCycleObject* attacked = PlantOn(second, stocked ? "rose_a" : "rose_b", 0, {"worm"});
    GLifeCycleObject* otherLine = PlantOn(second, stocked ? "rose_c" : "rose_d", 2, {"worm"});
    // Gives each plant a "worm" action to receive, so that the click has something to plan.
    for (GLifeCycleObject* p : {attacked, otherLine}) p->GetActions().AddUnique("worm", kActionReceive);
    ASSERT_EQ(attacked->GetBusyCount(), 0);
    carrier->Click(attacked, true);
    if (stocked) {
      ASSERT_EQ(carrier->GetPendingCarries().size(), 1u);
      EXPECT_EQ(carrier->GetPendingCarries()[0].containerName, str("bed_2"));
      EXPECT_EQ(carrier->GetPendingCarries()[0].targetLine, 0);
      EXPECT_TRUE(e->IsReserved());
      EXPECT_EQ(attacked->GetBusyCount(), 1);
      // The click holds the plant that was clicked, and the plant on the other line must not be
      // held along with it.
      EXPECT_EQ(otherLine->GetBusyCount(), 0);
      // A deleted expander no longer counts as the level's stock.
      EXPECT_TRUE(level->HasExpanderStock("worm"));
      level->DeleteObject(e);
      EXPECT_FALSE(level->HasExpanderStock("worm"));
    } else {
      EXPECT_TRUE(carrier->GetPendingCarries().empty());
      EXPECT_EQ(otherLine->GetBusyCount(), 0);
    }
  }
}

}  // namespace
