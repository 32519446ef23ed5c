/*
 * Tests the rechargeable sources and the machines built on them by comparing recorded effects.
 * Make builds an object from Lua table text for its type, its level type and its saved state; a
 * test then calls it directly or through its script's CPP_ functions. What comes out is read from
 * the recorded animation states, the product stock, the popups and the list of calls to the queue,
 * planner and control. These records grow as a test runs, so many steps clear them first to see
 * only their own effect.
 */
#include "src/level/sourceunits.h"

#include <gtest/gtest.h>

#include "src/level/machines.h"
#include "src/level/machines_test_fixture.h"
#include "src/level/personage.h"
#include "src/level/sourcemachines.h"

using namespace machtest;

namespace {

// Each slot report is logged as index, portion flag and free flag: "011 " means slot 0 with a
// portion set and free.
const char* const kSourceScript =
    "slots = '' function SetChildState(i, p, f) slots = slots .. i .. p .. f .. ' ' end\n";

// A source of "ground" holding capacity units (the type's own held product names the stock).
std::string SourceType(int capacity, const std::string& more = "") {
  // The text in more is pasted in as further fields. When it is empty a comma stays before the
  // closing brace, which Lua accepts in a table.
  return "{ main_expected = 'ground', take_scenes = { 'ground' }, make_scenes = { 'ground' },"
         "  script_name = 'scripts/objects/source.lua', actions = { ground = 1 }, source_count = " +
         std::to_string(capacity) + ", " + more + " }";
}

// A holder that can carry the source's items.
class Holder : public GSimpleObject {
 public:
  // Accepting everything lets a test hand the holder an item, which AttachHolder then counts
  // before it frees a slot.
  bool CanReceiveProduct(const str&, int) override { return true; }
};

class SourceTest : public MachinesTest {
 protected:
  void SetUp() override {
    MachinesTest::SetUp();
    Put("assets/scripts/objects/source.lua", kSourceScript);
    // Follows the writing of the script, so that the index can take it in.
    BuildAssetIndex("assets", "");
  }
  std::string Slots(GFieldObject* o) { return Global(o, "slots"); }
  RecordingQueue queue;
};

TEST_F(SourceTest, FullSourceShowsItsUnitsAndWarnsBelowTheLevel) {
  // The warning level comes from the level type here, since the type itself has no warning_count.
  auto* s = Make<GSourceUnitArray>("heap_1", SourceType(5), "{ warning_count = 4 }");
  EXPECT_EQ(s->GetUnitAmount(), 5);
  EXPECT_EQ(s->GetChargeState(), GSourceUnitArray::kWorking);
  EXPECT_EQ(Stock("ground"), 5);
  // Built by hand to keep the states recorded during Init. All tables are null, so it starts full
  // with skill 0.
  auto* fresh = new Rec<GSourceUnitArray>();
  fresh->Load("t", Lua(SourceType(5)).get());
  fresh->Init("heap_2", nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(fresh->States(), "full_0 counter1_5 hide_counter2 hide_counter3");
  delete fresh;

  EXPECT_EQ(s->TakeUnits(2), 2);
  EXPECT_EQ(s->GetUnitAmount(), 3);
  // Three units are below the warning level of 4, so view 1 sets the counter first and the warning
  // picture after it.
  EXPECT_EQ(s->States(), "counter1_3 hide_counter2 hide_counter3 need_charge_0");
  // Deleting the second source did not withdraw its 5 units: the destructor only leaves the queue,
  // and OnSell is what clears the stock.
  EXPECT_EQ(Stock("ground"), 5 + 5 - 2);  // both sources stocked, 2 taken
  EXPECT_EQ(s->TakeUnits(0), 0);
  EXPECT_EQ(s->TakeUnits(-3), 0);
}

TEST_F(SourceTest, EmptiedSourceNeedsAChargeFromTheNextSceneEnd) {
  // Three saved units of five, so the request for 7 below can be met only in part.
  auto* s = Make<GSourceUnitArray>("heap_1", SourceType(5), "{ skill = 2 }", "{ source = 3 }");
  s->SetAcceleratorQueue(&queue);
  EXPECT_EQ(s->TakeUnits(7), 3);
  EXPECT_EQ(s->GetUnitAmount(), 0);
  // View 2 comes first, then view 1 brings the counter to 0. The warning level is 0, so view 1
  // adds no second picture.
  EXPECT_EQ(s->States(), "need_charge_2 counter1_0 hide_counter2 hide_counter3");
  // Running empty alone changes neither the state nor the queue; both wait for the scene's end.
  EXPECT_EQ(s->GetChargeState(), GSourceUnitArray::kWorking);
  EXPECT_FALSE(s->IsNotLocked(0));
  EXPECT_EQ(Calls(), std::vector<std::string>{});

  s->OnSceneEnd("take_ground");
  EXPECT_EQ(Calls(), std::vector<std::string>{"queue.Add ground"});
  EXPECT_EQ(s->GetChargeState(), GSourceUnitArray::kNeedsCharge);
  EXPECT_EQ(s->GetMainActionKind(), kActionMake);
  EXPECT_TRUE(s->IsNotLocked(0));
  // The action is added after the state change, so the newest entry is already the make action.
  EXPECT_TRUE(s->GetActions().Items().back() == (GNameKind{"ground", kActionMake}));

  // The charge scene shows "charging", then the script's 1 refills it.
  Calls().clear();
  s->states.clear();
  s->GetScript()->DoLuaString("CPP_Charge(2)");
  EXPECT_EQ(s->States(), "counter1_0 hide_counter2 hide_counter3 charging_2");
  // Goes through SetChargeState to AddUnits(5), which restores the take action and leaves the
  // queue.
  s->GetScript()->DoLuaString("CPP_Charge(1)");
  EXPECT_EQ(s->GetUnitAmount(), 5);
  EXPECT_EQ(s->GetChargeState(), GSourceUnitArray::kWorking);
  EXPECT_EQ(s->GetMainActionKind(), kActionTake);
  EXPECT_EQ(Calls(), std::vector<std::string>{"queue.Remove ground"});
  // Three units were stocked by Init, three taken and five charged.
  EXPECT_EQ(Stock("ground"), 5);
}

TEST_F(SourceTest, ChargeStatesAndCapacityZero) {
  auto* empty = Make<GSourceUnitArray>("heap_1", SourceType(4), "nil", "{ source = 0 }");
  EXPECT_EQ(empty->GetChargeState(), GSourceUnitArray::kNeedsCharge);
  // Leaving kNeedsCharge refills the whole capacity.
  empty->SetChargeState(GSourceUnitArray::kWorking);
  EXPECT_EQ(empty->GetUnitAmount(), 4);

  empty->SetAcceleratorQueue(&queue);
  // The saved 3 is cut down to the capacity of 0, and the state becomes kNoCapacity.
  auto* none = Make<GSourceUnitArray>("heap_2", SourceType(0), "nil", "{ source = 3 }");
  none->SetAcceleratorQueue(&queue);
  EXPECT_EQ(none->GetChargeState(), GSourceUnitArray::kNoCapacity);
  EXPECT_EQ(none->GetUnitAmount(), 0);
  none->SetChargeState(GSourceUnitArray::kWorking);  // from state 0 it only changes the state
  EXPECT_EQ(none->GetUnitAmount(), 0);
  EXPECT_EQ(none->GetChargeState(), GSourceUnitArray::kWorking);
  Calls().clear();
  // The state was forced to kWorking with no units, which is the condition OnSceneEnd queues on.
  none->OnSceneEnd("x");
  EXPECT_EQ(Calls(), std::vector<std::string>{"queue.Add ground"});
  // Returns at once without a capacity, so the count cannot drop below 0.
  none->OnProductStored("ground");
  EXPECT_EQ(none->GetUnitAmount(), 0);
}

TEST_F(SourceTest, HolderSlotsMoveTheApproachPoint) {
  auto* s = Make<GSourceUnitArray>(
      "heap_1", SourceType(5, "approach_point = { {x = 1, y = 1}, {x = 2, y = 2}, {x = 3, y = 3} }"),
      "{ max_counter = 3, portion = 2 }");
  // Init reports all three slots as free, with the portion flag set because the portion is 2.
  EXPECT_EQ(Slots(s), "011 111 211 ");
  EXPECT_EQ(level->GetProductPortion("ground"), 2);
  s->SetPosition(TVec2(100, 50));
  auto* a = Make<Holder>("a", "{}");
  auto* b = Make<Holder>("b", "{}");
  auto* c = Make<Holder>("c", "{}");
  s->AttachHolder(a, true);
  s->AttachHolder(b, true);
  s->AttachHolder(c, true);
  EXPECT_FALSE(s->IsEnabled());  // every slot taken
  auto* d = Make<Holder>("d", "{}");
  s->AttachHolder(d, true);  // no free slot: nothing changes
  // This holder carries nothing, so its slot is given up.
  s->AttachHolder(b, false);
  EXPECT_TRUE(s->IsEnabled());
  // After Init's three reports come the three attachments (free flag 0) and the release of slot 1.
  // The fourth holder left no entry.
  EXPECT_EQ(Slots(s), "011 111 211 010 110 210 111 ");
  TVec2 out;
  s->GetApproachPoint(out, nullptr);
  // Slot 0 is taken and slot 1 free, so the second point (2, 2) is added to the position (100,
  // 50).
  EXPECT_EQ(out.x, 102);  // one occupied slot before the first free one
  EXPECT_EQ(out.y, 52);

  // A holder still carrying the product keeps its slot.
  GActionParams item;
  a->PutProduct("ground", item, nullptr);
  s->AttachHolder(a, false);
  EXPECT_TRUE(s->GetSlots()[0].occupied);
  // Unlike AttachHolder with false, this frees the slot although the product is still carried.
  s->DetachHolder(a);
  EXPECT_FALSE(s->GetSlots()[0].occupied);
  s->GetApproachPoint(out, nullptr);
  // With slot 0 free again the first point counts: 100 + 1.
  EXPECT_EQ(out.x, 101);
}

TEST_F(SourceTest, SaveFragmentAndMissingSlotFunction) {
  auto* s = Make<GSourceUnitArray>("heap_1", SourceType(5), "nil", "{ source = 2 }");
  str text;
  s->SaveState(text);
  // The object's own fields come first and the unit count last, all inside the entry named after
  // the object.
  EXPECT_EQ(text, "heap_1={pos_x=-1000; pos_y=-1000; source=2;};");
  s->OnSell();
  // Selling withdraws the 2 units that were left.
  EXPECT_EQ(Stock("ground"), 0);

  // This type names no script, so the report of its single slot finds no SetChildState. Init still
  // goes on and keeps the slot.
  auto* broken = Make<GSourceUnitArray>("heap_2", "{ source_count = 1 }", "{ max_counter = 1 }");
  EXPECT_EQ(fatal, std::vector<std::string>{"SetChildState"});
  EXPECT_EQ(broken->GetSlots().size(), 1u);
}

TEST_F(SourceTest, GroundHeapKeepsASavedOverfill) {
  auto* heap = Make<GHeapGround>("heapground_1", SourceType(5, "warning_count = 2"), "nil", "{ source = 8 }");
  EXPECT_EQ(heap->GetUnitAmount(), 8);
  EXPECT_EQ(Stock("ground"), 8);  // the base stocked 5, the overfill 3 more
  // The capacity of 5 does not limit this: 8 and 4 make 12, in the count and in the stock.
  heap->AddUnits(4);
  EXPECT_EQ(heap->GetUnitAmount(), 12);
  EXPECT_EQ(Stock("ground"), 12);
  // Overfill sources always report themselves as locked, whatever their charge state.
  EXPECT_FALSE(heap->IsNotLocked(0));
  std::string group;
  str g;
  heap->GetGroup(g);
  EXPECT_EQ(g, "ground");

  auto* six = Make<GHeapGround>("heap_6", SourceType(6, "warning_count = 6"), "nil", "{ source = 5 }");
  six->states.clear();
  six->ShowChargeView(1);
  // 10 / 6 * 5 is 8.33, cut to picture 8. Five units are below the warning level of 6, so the
  // warning picture follows the normal one.
  EXPECT_EQ(six->States(), "full_8 counter1_5 hide_counter2 hide_counter3 charge_warning_8");
  six->TakeUnits(5);
  six->states.clear();
  six->ShowChargeView(1);
  EXPECT_EQ(six->States(), "full_0 counter1_0 hide_counter2 hide_counter3 charge_warning_0");
  auto* zero = Make<GHeapGround>("heap_0", SourceType(0));
  zero->states.clear();
  zero->ShowChargeView(1);
  // View 1 stops before dividing by a capacity of 0 and shows nothing, not even the counter.
  EXPECT_EQ(zero->States(), "");

  // The refill of the level and the upgrades.
  EXPECT_EQ(six->ChargeUnits(0), 1);
  EXPECT_EQ(six->GetUnitAmount(), 0);
  // Nine units go into a source for six, and the state is back to kWorking without a further full
  // charge on top.
  EXPECT_EQ(six->ChargeUnits(9), 1);
  EXPECT_EQ(six->GetUnitAmount(), 9);
  EXPECT_EQ(six->GetChargeState(), GSourceUnitArray::kWorking);
}

TEST_F(SourceTest, GroundHeapClicks) {
  auto* heap = Make<GHeapGround>("heapground_1", SourceType(5, "warning_count = 3"));
  heap->OnClick();
  // Five units reach the warning level of 3, which is the case for the help popup.
  EXPECT_EQ(Popups(), "12");
  heap->TakeUnits(3);
  heap->OnClick();
  // Two units are neither none nor at the warning level, so the second click adds no popup.
  EXPECT_EQ(Popups(), "12");
}

TEST_F(SourceTest, GroundHeapLendsItsWheelbarrow) {
  // Two slots, so that both walkers can be attached at the same time below.
  auto* heap = Make<GHeapGround>("heapground_1", SourceType(5), "{ max_counter = 2 }");
  auto* walker = Make<GPersonage>("walker_1", "{ barrow_worker = true }");
  auto* other = Make<GPersonage>("walker_2", "{}");
  heap->AttachHolder(walker, true);
  EXPECT_FALSE(walker->IsBarrowInUse());  // no wheelbarrow yet
  heap->AttachHolder(walker, false);
  // Any number above zero gives the heap its wheelbarrow; the 2 itself is passed on to the level.
  heap->GetScript()->DoLuaString("CPP_SetWheelBarrow(2)");
  EXPECT_TRUE(heap->HasWheelBarrow());
  heap->states.clear();
  heap->AttachHolder(walker, true);
  heap->AttachHolder(other, true);  // cannot use one
  EXPECT_TRUE(walker->IsBarrowInUse());
  EXPECT_FALSE(other->IsBarrowInUse());
  heap->AttachHolder(walker, false);
  EXPECT_FALSE(walker->IsBarrowInUse());
  EXPECT_NE(heap->States().find("inactive_2"), std::string::npos);
  // "inactive_2" contains "active_2", so a text search would match either way; the last state is
  // compared whole instead.
  EXPECT_EQ(heap->states.back(), "active_2");
  heap->GetScript()->DoLuaString("CPP_SetWheelBarrow(0)");
  EXPECT_FALSE(heap->HasWheelBarrow());
}

// --- Compost, water pump, pot-ground machine

TEST_F(SourceTest, WaterPumpTimerAndScrollOnce) {
  auto* pump = Make<GWaterPump>("pump_1", SourceType(4, "warning_count = 1"), "{ skill = 1 }", "{ source = 3 }");
  EXPECT_EQ(pump->GetScript()->GetGlobalNumber("skill"), 1);
  pump->states.clear();
  pump->ShowChargeView(1);
  // Three of four units show timer 6, while the full pump below shows 8.
  EXPECT_EQ(pump->States(), "counter1_3 hide_counter2 hide_counter3 timer_1_6");
  auto* full = new Rec<GWaterPump>();
  full->Load("t", Lua(SourceType(4)).get());
  full->Init("pump_2", nullptr, Lua("{ skill = 1 }").get(), nullptr, nullptr);
  EXPECT_EQ(full->states.back(), "timer_1_8");
  EXPECT_NE(full->States().find("full_1"), std::string::npos);
  delete full;

  Calls().clear();
  pump->ShowChargeView(2);  // not active yet: no scroll
  pump->ShowChargeView(1);
  pump->Activate();
  // Cleared after Activate, so that only the two view changes that follow are counted.
  Calls().clear();
  pump->ShowChargeView(2);
  pump->ShowChargeView(2);
  // Two changes to view 2 in a row lead to one scroll.
  EXPECT_EQ(Calls(), std::vector<std::string>{"ctrl.Scroll pump_1 5 -1 3 remember"});

  auto* none = Make<GWaterPump>("pump_0", SourceType(0));
  none->states.clear();
  none->ShowChargeView(1);
  // Unlike the ground heap, a pump without capacity still shows its counter, and its timer stays
  // at 0.
  EXPECT_EQ(none->States(), "counter1_0 hide_counter2 hide_counter3 timer_0_0");
}

TEST_F(SourceTest, WaterPumpEarlyChargeAndChargeScene) {
  auto* pump = Make<GWaterPump>("pump_1", SourceType(4));
  pump->Activate();
  // The first action is read below, which needs a list that is not empty.
  ASSERT_FALSE(pump->GetActions().Empty());
  Calls().clear();
  EXPECT_TRUE(pump->OnDirectClick());
  EXPECT_EQ(Calls(), std::vector<std::string>{"ctrl.Restore"});
  // A direct click on a pump that still holds water replaces the take action with an early charge;
  // planning the action puts the take action back.
  EXPECT_EQ(pump->GetActions().Items().front().kind, kActionMake);
  EXPECT_TRUE(pump->IsEarlyCharge());
  Calls().clear();
  EXPECT_TRUE(pump->OnActionPlanned());
  EXPECT_EQ(pump->GetActions().Items().front().kind, kActionTake);
  EXPECT_EQ(Calls(), std::vector<std::string>{"sound click_ok"});

  pump->GetScript()->DoLuaString("CPP_BeginChargeScene()");
  EXPECT_TRUE(pump->IsChargeSceneRunning());
  // While the charge scene runs the pump is locked and refuses the direct click.
  EXPECT_FALSE(pump->IsNotLocked(0));
  EXPECT_FALSE(pump->OnDirectClick());
  // The script's report ends the running scene, which unlocks the pump.
  pump->GetScript()->DoLuaString("CPP_Charge(2)");
  EXPECT_FALSE(pump->IsChargeSceneRunning());
  EXPECT_TRUE(pump->IsNotLocked(0));
  pump->GetScript()->DoLuaString("CPP_Charge(0)");  // forces the need of a charge
  EXPECT_EQ(pump->GetChargeState(), GSourceUnitArray::kNeedsCharge);
  EXPECT_EQ(pump->GetLastView(), 3);
}

// A charge scene that ends without its "CPP_Charge" (broken off) hands the pump back unlocked.
TEST_F(SourceTest, WaterPumpChargeSceneEndedEarlyLeavesThePumpFree) {
  auto* pump = Make<GWaterPump>("pump_1", SourceType(4));
  pump->Activate();
  pump->GetScript()->DoLuaString("CPP_BeginChargeScene()");
  ASSERT_FALSE(pump->IsNotLocked(0));
  pump->OnSceneEnd("make_water");
  EXPECT_FALSE(pump->IsChargeSceneRunning());
  EXPECT_TRUE(pump->IsNotLocked(0));
  EXPECT_TRUE(pump->OnDirectClick());
}

TEST_F(SourceTest, WaterPumpQueueAndClickHelp) {
  auto* pump = Make<GWaterPump>("pump_1", SourceType(2, "warning_count = 1"));
  pump->SetAcceleratorQueue(&queue);
  pump->TakeUnits(2);
  // The pump joins the queue as soon as it is emptied, without waiting for OnSceneEnd as the base
  // source does.
  EXPECT_EQ(Calls(), std::vector<std::string>{"queue.Add ground"});
  Calls().clear();
  pump->OnActionPlanned();
  EXPECT_FALSE(pump->IsStayingOffQueue());  // it was queued
  pump->OnActionPlanned();
  EXPECT_TRUE(pump->IsStayingOffQueue());  // nothing queued any more
  Calls().clear();
  // Nothing is left to take, and the pump that stays off the queue does not enter it again.
  pump->TakeUnits(1);
  EXPECT_EQ(Calls(), std::vector<std::string>{});
  // New units lift the ban, so the next time it runs empty it can be queued again.
  pump->AddUnits(2);
  EXPECT_FALSE(pump->IsStayingOffQueue());

  Calls().clear();
  pump->OnClick();
  EXPECT_EQ(Calls(), std::vector<std::string>{"planner.Click pump_1 direct"});
  EXPECT_EQ(Popups(), "10");
}

TEST_F(SourceTest, CompostWasteStatesAndOneBooster) {
  level->SetGameMode(GGameMode::kLoaded);  // loading
  auto* compost = Make<GCompost>("compost_1", SourceType(10, "booster_koef = 1.5, ground_count = 4"), "nil",
                                 "{ source = 7 }");
  // Both values are read while the level is loading, when the booster has not been used yet.
  EXPECT_EQ(compost->GetGroundCount(), 4);
  EXPECT_EQ(compost->GetBoosterFactor(), 1.5f);
  level->SetGameMode(GGameMode::kRunning);
  compost->states.clear();
  compost->ShowChargeView(1);
  EXPECT_EQ(compost->States(), "waste_7_0 counter1_7 hide_counter2 hide_counter3");
  compost->AddUnits(1);
  // The first units added while the level runs apply the booster; the factor then turns to -1,
  // which marks it as spent.
  EXPECT_EQ(level->GetGrowBooster("grow"), 1.5f);
  EXPECT_EQ(compost->GetBoosterFactor(), -1.0f);
  // Reset to 0 so that a second use would show; the next AddUnits leaves it at 0.
  level->ApplyGrowBooster("grow", 0);
  compost->AddUnits(1);
  EXPECT_EQ(level->GetGrowBooster("grow"), 0.0f);

  // Not while the level is not played.
  level->SetGameMode(GGameMode::kNotLoaded);
  auto* paused = Make<GCompost>("compost_2", SourceType(10, "booster_koef = 2"), "nil", "{ source = 1 }");
  paused->AddUnits(1);
  // The factor is still 2, so the booster was kept and not spent.
  EXPECT_EQ(paused->GetBoosterFactor(), 2.0f);

  auto* none = Make<GCompost>("compost_0", SourceType(0));
  none->states.clear();
  none->ShowChargeView(1);
  EXPECT_EQ(none->States(), "waste_0_0 counter1_0 hide_counter2 hide_counter3");
}

TEST_F(SourceTest, CompostClickChargesOnlyWhenEmpty) {
  auto* compost = Make<GCompost>("compost_1", SourceType(3), "nil", "{ source = 0 }");
  compost->Activate();
  // The help popup comes from activating a compost that is empty.
  EXPECT_EQ(Popups(), "5");
  Calls().clear();
  compost->OnClick();
  EXPECT_EQ(Calls(), std::vector<std::string>{"planner.Click compost_1 direct"});
  compost->AddUnits(1);
  Calls().clear();
  compost->OnClick();
  // One unit is enough to stop a click from planning a charge.
  EXPECT_EQ(Calls(), std::vector<std::string>{});
  EXPECT_FALSE(compost->IsNotLocked(0));  // the stock holds some
}

TEST_F(SourceTest, PotGroundMachineStocksItsOwnProduct) {
  auto* machine = Make<GPotGroundMachine>("potground_1", SourceType(4, "main_source = 'packed'"));
  EXPECT_EQ(level->GetGroundPotObject(), machine);
  // The stock goes under main_source instead of the expected product, which stays at 0.
  EXPECT_EQ(Stock("packed"), 4);
  EXPECT_EQ(Stock("ground"), 0);
  EXPECT_EQ(machine->GetSlots().size(), 1u);
  EXPECT_EQ(Slots(machine), "");  // its slots show nothing
  machine->TakeUnits(1);
  EXPECT_EQ(Stock("packed"), 3);
  machine->AddUnits(5);
  EXPECT_EQ(machine->GetUnitAmount(), 8);  // above the capacity
  // Three left after the taking plus five added; count and stock agree above the capacity of 4.
  EXPECT_EQ(Stock("packed"), 8);
  machine->OnSell();
  EXPECT_EQ(Stock("packed"), 0);

  auto* plain = Make<GPotGroundMachine>("potground_2", SourceType(4));
  // Without main_source nothing is stocked, not even under an empty name.
  EXPECT_TRUE(planner->stock.Counts().count("") == 0);
  plain->TakeUnits(2);
  EXPECT_EQ(plain->GetUnitAmount(), 2);

  // Only the exact command "take_pot" gets the suffix; a longer one that starts the same way stays
  // as it is.
  for (const char* command : {"take_pot", "take_ground", "take_pot_x"}) {
    str text = command;
    machine->GetCommandSuffix(text);
    EXPECT_EQ(text, std::string(command) == "take_pot" ? "take_pot_ground" : command);
  }
  // The script deletes the level's heap of pots.
  Make<GHeapPot>("heappot_1", "{}");
  machine->GetScript()->DoLuaString("CPP_DeleteEmptyPot()");
  EXPECT_EQ(level->GetSpecialObject(GLevel::kSlotHeapPot), nullptr);
  GGameObject* found = nullptr;
  EXPECT_FALSE(level->FindObject("heappot_1", &found));
}

TEST_F(SourceTest, PotGroundMachineMaskFreesTheLastCellsOfItsFirstRow) {
  // Wide, narrow and no footprint (a 2 x 2 mask, narrower than the three cells).
  for (const char* grid : {"{ {1, 1, 1, 1}, {1, 1, 1, 1} }", "{ {1}, {1} }", "nil"}) {
    std::string type = std::string("{ log_grid = ") + grid + " }";
    // A plain object loaded from the same grid supplies the mask before any cells are freed.
    GSimpleObject plain;
    plain.Load("t", Lua(type).get());
    GPotGroundMachine machine;
    machine.Load("t", Lua(type).get());
    const GObjectMask& base = plain.GetMask();
    const GObjectMask& mask = machine.GetMask();
    // The loops below read both masks with one set of bounds, so a difference in size has to stop
    // the test here.
    ASSERT_EQ(mask.width, base.width) << grid;
    // The wide footprint's outline reaches the cells that are freed.
    if (base.width == 6) {
      // Shows that one of the freed cells was in use before, so the comparison below cannot pass
      // on cells that were empty anyway.
      EXPECT_NE(base.GetCellAt(base.width - 2, 0), 0);
    }
    ASSERT_EQ(mask.height, base.height) << grid;
    for (int y = 0; y < mask.height; ++y) {
      for (int x = 0; x < mask.width; ++x) {
        // With width 6 the cells 3 to 5 of row 0 must be free. With width 2 the limit is -1, so
        // the whole first row is; the other rows match the plain mask.
        uint8_t expected = y == 0 && x >= mask.width - 3 ? 0 : base.GetCellAt(x, y);
        EXPECT_EQ(mask.GetCellAt(x, y), expected) << grid << " " << x << "," << y;
      }
    }
  }
}

}  // namespace
