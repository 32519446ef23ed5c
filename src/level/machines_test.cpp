/*
 * Checks how the churn, dryer, pack machine, pot heap and storehouse react to stock, plans,
 * finished scenes and clicks. A typical test builds an object from Lua tables with Make, changes a
 * stock, calls one hook and compares the recorded states, calls and counts. Two stocks take part:
 * churn and dryer look for input in the level statistics, while the pack machine's ground, the
 * offered "product" and the storehouse's "room" are read from the planner's stock. The recorders
 * accumulate, so tests clear them just before the step they judge.
 */
#include "src/level/machines.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "src/level/machines_test_fixture.h"
#include "src/level/storehouse.h"

using namespace machtest;

namespace {

// The fraction in time_work shows that the value is cut to 3000. The task has its own tick_count
// and delay to show that the work time replaces them: its duration reads 3000 too.
const char* const kChurnType =
    "{ main_expected = 'milk', receive_scenes = { 'milk' }, take_scenes = { 'product' }, time_work = 3000.7,"
    "  tasks = { make_butter = { sub_type = 0, tick_count = 3, delay = 100 } } }";
// The dryer takes whichever plant it finds in stock, "rose" in these tests, so its table names no
// main product.
const char* const kDryerType = "{ receive_scenes = { 'fresh_plant' }, take_scenes = { 'product' } }";
const char* const kPackType = "{ main_expected = 'ground', receive_scenes = { 'ground' }, take_scenes = { 'product' } }";
// source_count is the capacity. With 8 units and sixteen pots, a unit shows two pots at skill 0.
const char* const kStoreType = "{ main_expected = 'room', source_count = 8, xml_anim = 'store@obj' }";

// Visuals with the storehouse's sixteen pot children.
class PotVisuals : public objtest::RecordingVisuals {
 public:
  GVObject* CreateVisual(const str& id) override {
    GVObject* visual = objtest::NewVisual(id.CStr());
    for (int i = 1; i <= pots; ++i) {
      auto* pot = new GVObject();
      pot->id = str::Format("pot_%d", i);
      pot->parent = visual;
      visual->children->Add(pot);
    }
    return visual;
  }
  int pots = GStoreHouse::kPotVisuals;
};

class MachineTest : public MachinesTest {
 protected:
  // The base SetUp has already loaded the level; objects the tests build from here on get their
  // visuals from pots.
  void SetUp() override {
    MachinesTest::SetUp();
    SetObjectVisuals(&pots);
  }
  // The units come in through the saved table and the skill through the level type table, so the
  // storehouse starts filled without any AddProducts call.
  Rec<GStoreHouse>* Store(int units, int skill = 0, const char* type = kStoreType) {
    std::string saved = "{ source = " + std::to_string(units) + " }";
    return Make<GStoreHouse>("storehouse_1", type, "{ skill = " + std::to_string(skill) + " }", saved);
  }
  // One digit per pot, in the order of GetPotVisuals: "1100..." means that only the first two of
  // these are visible.
  static std::string Shown(GStoreHouse* s) {
    std::string out;
    for (GVObject* pot : s->GetPotVisuals()) out += pot->visible ? '1' : '0';
    return out;
  }
  PotVisuals pots;
};

TEST_F(MachineTest, ChurnWaitsForMilkThenOffersItsProduct) {
  auto* churn = Make<GChurn>("churn_1", kChurnType);
  EXPECT_EQ(churn->GetMainActionKind(), kActionReceive);
  EXPECT_EQ(churn->GetWorkTime(), 3000);
  EXPECT_EQ(churn->GetTaskDuration("make_butter"), 3000);
  EXPECT_EQ(level->GetSpecialObject(GLevel::kSlotChurn), churn);

  churn->Activate();
  GNameKind first;
  ASSERT_TRUE(churn->GetActions().First(first));
  EXPECT_EQ(first.name, "milk");
  EXPECT_EQ(first.kind, kActionReceive);
  // No milk is in stock yet, so only the creation is reported and no hint that the churn can
  // receive.
  EXPECT_EQ(Calls(), std::vector<std::string>{"tutorial.Action churn_1 created_base_type"});
  EXPECT_TRUE(churn->NeedsSupply());
  EXPECT_FALSE(churn->IsNotLocked(0));  // no milk in the storehouse
  stats->AddMirrorStock("milk", 1);
  EXPECT_TRUE(churn->IsNotLocked(0));
  // Milk is in stock now, so being busy is the only thing that locks the churn. DecBusy restores
  // the count for the steps below.
  churn->IncBusy();
  EXPECT_FALSE(churn->IsNotLocked(0));
  churn->DecBusy();

  // The script reports two pats of butter during the work scene.
  churn->GetScript()->DoLuaString("CPP_Butter(2.9)");
  // 2.9 is cut to 2. The script function only sets the count; the take action appears when
  // OnSceneEnd runs.
  EXPECT_EQ(churn->GetReadyCount(), 2);
  Calls().clear();
  churn->states.clear();
  churn->OnSceneEnd("make_butter");
  // The take action is added behind the milk action, hence the look at the back of the list.
  EXPECT_TRUE(churn->GetActions().Items().back() == (GNameKind{"product", kActionTake}));
  EXPECT_EQ(Calls(), std::vector<std::string>{"tutorial.Action - churn_ready"});
  // The view is gray although the mirror stock holds one milk: nothing in this test has called
  // SetMilkAvailable.
  EXPECT_EQ(churn->States(), "gray");
  EXPECT_FALSE(churn->NeedsSupply());
  // It holds the two to be taken (a take action needs something held), and no more after
  // another scene.
  EXPECT_EQ(churn->GetHeldCount("product"), 2);
  // The ready count is still 2, so the holding is brought up to it and not increased by it: 2, not
  // 4.
  churn->OnSceneEnd("make_butter");
  EXPECT_EQ(churn->GetHeldCount("product"), 2);

  // Each planned take lowers the stock's "product"; a cancelled plan gives it back.
  planner->stock.SetProductCount("product", 2, true);
  EXPECT_TRUE(churn->IsNotLocked(0));
  Calls().clear();
  // With products ready the plan is a take, which lowers the planner's "product" from 2 to 1.
  // CancelPlan has to undo that same side, 1 back to 2.
  EXPECT_TRUE(churn->OnActionPlanned());
  EXPECT_EQ(Stock("product"), 1);
  EXPECT_EQ(Calls(), std::vector<std::string>{"sound click_ok"});
  churn->CancelPlan();
  EXPECT_EQ(Stock("product"), 2);
  // A script argument that is not a number reads as 0.
  churn->GetScript()->DoLuaString("CPP_Butter('lots')");
  EXPECT_EQ(churn->GetReadyCount(), 0);
}

TEST_F(MachineTest, ChurnReceivePlanTakesMilkFromTheLevelAndCancelReturnsIt) {
  auto* churn = Make<GChurn>("churn_1", kChurnType);
  // Nothing is ready, so the plan below is a receive. The portion defaults to 1, which brings the
  // level's milk from 2 to 1.
  stats->AddProduct("milk", 2, false);
  churn->OnActionPlanned();
  int stock = 0;
  ASSERT_TRUE(stats->GetProductStats("milk", &stock, nullptr, nullptr));
  EXPECT_EQ(stock, 1);
  EXPECT_EQ(churn->States(), "wait");
  churn->CancelPlan();
  ASSERT_TRUE(stats->GetProductStats("milk", &stock, nullptr, nullptr));
  EXPECT_EQ(stock, 2);
  EXPECT_TRUE(churn->IsNotLocked(0));
  ASSERT_TRUE(stats->GetMirrorProductStats("milk", &stock, nullptr, nullptr));
  EXPECT_EQ(stock, 2);  // the cancelled plan's milk is back in the storehouse
}

TEST_F(MachineTest, ChurnPortionSetsTheAmountAndTheGlow) {
  struct Case {
    const char* portion;  // the type table's entry
    int milk;
    const char* view;
  } cases[] = {
      {"", 1, "glow"}, {"", 0, "gray"}, {"milk_portion = 3,", 2, "gray"}, {"milk_portion = 3,", 3, "glow"},
      {"milk_portion = 3,", 5, "glow"},
  };
  for (const Case& c : cases) {
    std::string type = std::string("{ ") + c.portion + " receive_scenes = { 'milk' } }";
    // The name joins the milk count and the portion text so that no two cases share one.
    // "churn_3milk_portion = 3," also differs from the plain "churn_3" built after the loop.
    auto* churn = Make<GChurn>(("churn_" + std::to_string(c.milk) + c.portion).c_str(), type);
    // The view compares the count with the portion: 2 milk against a portion of 3 stays gray, 3 or
    // 5 glow.
    churn->SetMilkAvailable(c.milk);
    EXPECT_EQ(churn->States(), c.view) << c.portion << c.milk;
  }
  auto* churn = Make<GChurn>("churn_3", "{ milk_portion = 3 }");
  EXPECT_EQ(churn->GetActionAmount("milk", kActionReceive), 3);
  // Only receiving milk is measured in portions; taking it, or receiving another product, counts
  // 1.
  EXPECT_EQ(churn->GetActionAmount("milk", kActionTake), 1);
  EXPECT_EQ(churn->GetActionAmount("rose", kActionReceive), 1);
  // A busy churn keeps its view.
  churn->IncBusy();
  churn->states.clear();
  churn->SetMilkAvailable(3);
  EXPECT_EQ(churn->States(), "");
  // The flag is updated even while the view is left alone, so news of the milk is not lost during
  // work.
  EXPECT_TRUE(churn->HasMilkFlag());
}

TEST_F(MachineTest, ClonedChurnKeepsWorkTimeAndPortionOnly) {
  auto* churn = Make<GChurn>("churn_1", "{ milk_portion = 3, time_work = 500 }");
  churn->SetReadyCount(4);
  churn->SetMilkAvailable(3);
  // The clone is not registered with the level, so the test owns it and frees it.
  std::unique_ptr<GChurn> copy(static_cast<GChurn*>(churn->Clone()));
  EXPECT_EQ(copy->GetWorkTime(), 500);
  EXPECT_EQ(copy->GetMilkPortion(), 3);
  // The four ready products and the lit flag belong to the prototype's current work, so the copy
  // starts empty and unlit.
  EXPECT_EQ(copy->GetReadyCount(), 0);
  EXPECT_FALSE(copy->HasMilkFlag());
  EXPECT_EQ(copy->GetMainActionKind(), kActionReceive);
  EXPECT_TRUE(copy->IsKindOf(GTypeId::GHeapActionObject));
  EXPECT_FALSE(copy->IsKindOf(GTypeId::GDryer));
}

TEST_F(MachineTest, SuppliersNamedForReceiveRequestsOnly) {
  auto* churn = Make<GChurn>("churn_1", kChurnType);
  auto* dryer = Make<GDryer>("dryer_1", kDryerType);
  auto* pack = Make<GPackMachine>("pack_1", kPackType);
  // "cream" is not what the churn uses. It is there so that the rewriting of the request to "milk"
  // can be seen below.
  GPlanItem request{churn->GetObjectId(), kActionReceive, "cream", false};
  GPlanItem out;
  // Neither a storehouse nor a pot-ground machine in the level.
  EXPECT_FALSE(churn->FillProductItem(request, out));
  EXPECT_FALSE(dryer->FillProductItem(request, out));
  EXPECT_FALSE(pack->FillProductItem(request, out));

  auto* store = Store(0);
  // With a storehouse in the level the churn can name its supplier: out becomes a take of milk
  // from the storehouse, and the request itself changes from "cream" to "milk", so both halves
  // name the same product.
  EXPECT_TRUE(churn->FillProductItem(request, out));
  EXPECT_EQ(out.object, store->GetObjectId());
  EXPECT_EQ(out.kind, kActionTake);
  EXPECT_EQ(out.product, "milk");
  EXPECT_FALSE(out.joinable);
  EXPECT_EQ(request.product, "milk");

  // Unlike the churn, the dryer keeps the plant that the request names: "rose" goes in and "rose"
  // comes out.
  GPlanItem plant{dryer->GetObjectId(), kActionReceive, "rose", true};
  EXPECT_TRUE(dryer->FillProductItem(plant, out));
  EXPECT_EQ(out.object, store->GetObjectId());
  EXPECT_EQ(out.product, "rose");
  // A take request gets no supplier, even though the storehouse is present by now.
  GPlanItem take{churn->GetObjectId(), kActionTake, "product", false};
  EXPECT_FALSE(churn->FillProductItem(take, out));
  EXPECT_FALSE(dryer->FillProductItem(take, out));

  auto* ground = Make<GHeapActionObject>("potground_1", "{}");
  // The pack machine finds its supplier through this level slot, so a plain GHeapActionObject
  // placed there is enough.
  level->SetSpecialObject(GLevel::kSlotGroundPot, ground);
  GPlanItem soil{pack->GetObjectId(), kActionReceive, "ground", false};
  EXPECT_TRUE(pack->FillProductItem(soil, out));
  EXPECT_EQ(out.object, ground->GetObjectId());
  EXPECT_EQ(out.product, "ground");
}

TEST_F(MachineTest, DryerNeedsAFreshPlantInTheStorehouse) {
  auto* dryer = Make<GDryer>("dryer_1", "{ receive_scenes = { 'fresh_plant' }, time_work = 200,"
                                        "  tasks = { make_dry_plant = { tick_count = 2, delay = 1 } } }");
  // As with the churn, time_work wins: 200, whatever the task's tick_count of 2 and delay of 1
  // say.
  EXPECT_EQ(dryer->GetTaskDuration("make_dry_plant"), 200);
  dryer->Activate();
  EXPECT_EQ(Calls(), std::vector<std::string>{"tutorial.Action dryer_1 created_base_type"});
  EXPECT_FALSE(dryer->IsNotLocked(0));

  stats->AddProduct("rose", 1, false);
  // A successful check also leaves the plant it found in GetInputProduct. The plan then takes that
  // plant and the cancel returns it: rose goes 1, 0, 1.
  EXPECT_TRUE(dryer->IsNotLocked(0));
  EXPECT_EQ(dryer->GetInputProduct(), "rose");
  Calls().clear();
  dryer->OnActionPlanned();
  int stock = 0;
  ASSERT_TRUE(stats->GetProductStats("rose", &stock, nullptr, nullptr));
  EXPECT_EQ(stock, 0);
  dryer->CancelPlan();
  ASSERT_TRUE(stats->GetProductStats("rose", &stock, nullptr, nullptr));
  EXPECT_EQ(stock, 1);

  auto* second = Make<GDryer>("dryer_2", kDryerType);
  Calls().clear();
  // The rose given back by the cancel above is what this dryer finds, so the receive hint comes,
  // and it comes before the creation report.
  second->Activate();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"tutorial.Action dryer_2 dryer_can_receive",
                                               "tutorial.Action dryer_2 created_base_type"}));
  second->GetScript()->DoLuaString("CPP_DryPlant(1)");
  Calls().clear();
  // kDryerType has no task called "dry"; the count set by CPP_DryPlant is enough for the offer.
  second->OnSceneEnd("dry");
  EXPECT_EQ(Calls(), std::vector<std::string>{"tutorial.Action - dryer_ready"});
}

TEST_F(MachineTest, PackMachineAsksTheStockForItsInput) {
  auto* pack = Make<GPackMachine>("pack_1", kPackType);
  EXPECT_EQ(pack->GetMainActionKind(), kActionReceive);
  pack->Activate();
  EXPECT_EQ(Calls(), std::vector<std::string>{"tutorial.Action pack_1 created_base_type"});
  // The last argument lets the stock create "ground" if it has no entry yet. A count of 0 keeps
  // the machine locked, 2 opens it.
  planner->stock.SetProductCount("ground", 0, true);
  EXPECT_FALSE(pack->IsNotLocked(0));
  planner->stock.SetProductCount("ground", 2, true);
  EXPECT_TRUE(pack->IsNotLocked(0));
  Calls().clear();
  pack->Activate();
  // Only the first call is compared: the hint has to come before whatever else Activate reports.
  EXPECT_EQ(Calls().front(), "tutorial.Action pack_1 packmachine_can_receive");
  pack->GetScript()->DoLuaString("CPP_PackedGround(1)");
  Calls().clear();
  pack->OnSceneEnd("pack");
  EXPECT_EQ(Calls(), std::vector<std::string>{"tutorial.Action - packmachine_ready"});
  GNameKind first;
  pack->GetActions().First(first);
  // The offered product goes behind the input action, so "ground" is still first after the scene.
  EXPECT_EQ(first.name, "ground");
}

TEST_F(MachineTest, HeapOfPotsShowsItsHelpAndIsNeverPlaced) {
  auto* heap = Make<GHeapPot>("heappot_1", "{ main_expected = 'pot', take_scenes = { 'pot' } }");
  EXPECT_EQ(level->GetSpecialObject(GLevel::kSlotHeapPot), heap);
  EXPECT_FALSE(heap->IsPlaceable());
  heap->OnClick();
  EXPECT_EQ(Popups(), "11");
  EXPECT_EQ(Calls(), std::vector<std::string>{});  // the planner is not asked
  // A heap whose main product is in none of its scene sets offers nothing.
  auto* idle = Make<GHeapPot>("heappot_2", "{ main_expected = 'pot' }");
  idle->Activate();
  EXPECT_TRUE(idle->GetActions().Empty());
}

// --- The storehouse

TEST_F(MachineTest, StorehousePotsFollowTheUnits) {
  struct Case {
    int units;
    int skill;
    const char* shown;
    const char* states;
  } cases[] = {
      {3, 0, "1111110000000000", "hide_drapery pots_0"},
      {3, 1, "1111000000000000", "hide_drapery pots_1"},
      {0, 0, "0000000000000000", "hide_drapery"},
      {8, 0, "1111111111111111", "pots_0 drapery_0"},
      {12, 0, "1111111111111111", "pots_0 drapery_0"},  // clamped to the capacity
  };
  for (const Case& c : cases) {
    // Built by hand because Make clears the recorded states, and this test needs those shown
    // during Init. The level is not given the object either, so the test deletes it.
    auto* o = new Rec<GStoreHouse>();
    o->Load("store", Lua(kStoreType).get());
    o->Init("storehouse_1", nullptr, Lua("{ skill = " + std::to_string(c.skill) + " }").get(),
            Lua("{ source = " + std::to_string(c.units) + " }").get(), nullptr);
    // Three units show six pots at skill 0 but four at skill 1.
    EXPECT_EQ(Shown(o), c.shown) << c.units << " " << c.skill;
    EXPECT_EQ(o->States(), std::string("skill_") + std::to_string(c.skill) + " " + c.states);
    // The skill does not change the room: 3 units leave 5 in both cases. 12 saved units are cut to
    // 8 and leave 0.
    EXPECT_EQ(Stock("room"), 8 - std::min(c.units, 8));  // the stock counts the free room
    delete o;
    // Emptied so that the level keeps no pointer to the storehouse just deleted.
    level->SetSpecialObject(GLevel::kSlotStoreHouse, nullptr);
  }
}

TEST_F(MachineTest, StorehouseFullPopupOncePerFilling) {
  auto* store = Store(0, 0, "{ main_expected = 'room', source_count = 2 }");
  EXPECT_EQ(level->GetStoreHouse(), store);
  EXPECT_TRUE(store->IsEnabled());
  store->AddProducts("rose", 1);
  EXPECT_EQ(Popups(), "");
  EXPECT_EQ(Stock("room"), 1);
  store->AddProducts("rose", 1);
  EXPECT_EQ(Popups(), "7");
  EXPECT_TRUE(store->IsFullShown());
  EXPECT_FALSE(store->IsEnabled());
  // The delivery still counts as a unit although the capacity of 2 is reached: 1 + 1 + 1 - 2 + 1
  // gives the 2 units checked at the end.
  store->OnProductReceived(nullptr, "rose");  // full already: no second popup
  EXPECT_EQ(Popups(), "7");
  // Falling below the capacity clears the full mark, which lets the popup come again at the next
  // filling.
  store->AddProducts("rose", -2);
  EXPECT_FALSE(store->IsFullShown());
  store->AddProducts("tulip", 1);
  EXPECT_EQ(Popups(), "7 7");
  EXPECT_EQ(store->GetUnits(), 2);
}

TEST_F(MachineTest, StorehouseRemovalsStopAtZero) {
  auto* store = Store(1);
  EXPECT_EQ(store->AddProducts("rose", 2), 2);
  // The return value is the change asked for, not the one applied: only 3 units were there, yet -5
  // comes back.
  EXPECT_EQ(store->AddProducts("rose", -5), -5);
  EXPECT_EQ(store->GetUnits(), 0);
  // The entry stays in the map with a count of 0; at() would throw if it had been erased.
  EXPECT_EQ(store->GetProducts().at("rose"), 0);
  EXPECT_EQ(Stock("room"), 8);
  str text;
  store->SaveState(text);
  EXPECT_EQ(text, "storehouse_1={pos_x=-1000; pos_y=-1000; source=0;};");
  auto lines = store->DebugDump();
  // An ASSERT, because the checks below index up to lines[4].
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "source = 0\n");
  EXPECT_EQ(lines[2], "Storehouse products:\nrose = 0\n");
  // 21 and 28 are the lengths of the two headings, so the product lists that follow them are not
  // compared.
  EXPECT_EQ(lines[3].ToStdString().substr(0, 21), "LevelStats products:\n");
  EXPECT_EQ(lines[4].ToStdString().substr(0, 28), "LevelStats mirror products:\n");
}

TEST_F(MachineTest, StorehouseMilkCansNotifyTheChurns) {
  auto* store = Store(0);
  // The portion of 3 tells a count from a flag: 3 lights this churn, a bare 1 would leave it gray.
  auto* churn = Make<GChurn>("churn_1", "{ milk_portion = 3 }");
  store->states.clear();
  // This one call to the statistics reaches the storehouse's units and cans and, through it, the
  // churn.
  stats->AddProduct("milk", 3, false);
  EXPECT_EQ(store->GetMilkCans(), 3);
  EXPECT_NE(store->States().find("show_can_3"), std::string::npos);
  EXPECT_EQ(churn->States(), "glow");  // the count reaches the churns, not just a flag
  EXPECT_NE(std::find(Calls().begin(), Calls().end(), "tutorial.Action churn_1 churn_can_receive"), Calls().end());
  EXPECT_EQ(store->GetUnits(), 3);

  // The other products report to the dryer, whatever they are.
  Make<GDryer>("dryer_1", kDryerType);
  Calls().clear();
  stats->AddMirrorStock("rose", 2);
  store->OnStockChanged("rose");
  EXPECT_EQ(Calls(), std::vector<std::string>{"tutorial.Action dryer_1 dryer_can_receive"});

  // The recorders are cleared after this removal, so the states checked next come from
  // RefreshMilkCans alone.
  stats->TakeMirrorProduct("milk", 3);
  churn->states.clear();
  store->states.clear();
  store->RefreshMilkCans();
  EXPECT_EQ(store->States(), "hide_all_can");
  EXPECT_EQ(churn->States(), "gray");
  store->states.clear();
  store->RefreshMilkCans();  // unchanged: nothing shown
  EXPECT_EQ(store->States(), "");
}

TEST_F(MachineTest, StorehouseClickOpensItsDialogWhilePlaying) {
  auto* store = Store(3);
  store->OnClick();
  EXPECT_EQ(host.script.GetGlobalString("modal"), "scripts/storehouse_info.lua;");
  // The capacity of 8 less the 3 saved units.
  EXPECT_EQ(host.script.GetGlobalNumber("gStorehouseAvail"), 5);

  level->SetGameMode(GGameMode::kNeverEntered);  // not playing: only the tutorial hears it
  host.script.DoLuaString("modal = ''");
  store->OnClick();
  EXPECT_EQ(host.script.GetGlobalString("modal"), "");

  // The dialog is still tried when the time is up: with DoModal removed, the attempt shows as a
  // fatal error naming the function.
  level->SetGameMode(GGameMode::kTimeUp);
  host.script.DoLuaString("DoModal = nil");
  store->OnClick();
  EXPECT_EQ(fatal, std::vector<std::string>{"DoModal"});

  // The block comes from the instance table. DoModal is still nil here, so an empty fatal list
  // proves that the click stopped before calling it.
  auto* blocked = Make<GStoreHouse>("storehouse_2", kStoreType, "nil", "nil", "{ block_popup = true }");
  fatal.clear();
  blocked->OnClick();
  EXPECT_TRUE(fatal.empty());
  // Reported as locked although only 3 of its 8 units are filled.
  EXPECT_FALSE(store->IsNotLocked(0));
}

}  // namespace
