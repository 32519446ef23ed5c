// The walking character puts pots on flowerbed points, plants seeds and takes flowers out of
// their places, in a level with real flowerbeds and life-cycle objects.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "src/level/personage.h"
#include "src/level/plants_test_fixture.h"

using namespace planttest;

namespace {

// Counts the refresh requests that reach the planner, so a test can tell by the counter whether a
// placing or taking step asked for the seed sacs to be refreshed.
class SacPlanner : public StockPlanner {
 public:
  void RefreshSeedSacs() override { ++refreshes; }
  int refreshes = 0;
};

class PersonagePlaceTest : public PlantsTest {
 protected:
  // The hub owns the planner through the unique_ptr, while sacs and planner stay plain pointers to
  // that same object for the tests to look into. The planner is installed before the level starts,
  // and the walker joins the level after its Load and Init. A pot count of 4 leaves more room than
  // the default of 2.
  void SetUp() override {
    PlantsTest::SetUp();
    sacs = new SacPlanner();
    planner = sacs;
    hub.SetActionPlanner(std::unique_ptr<GActionPlannerBase>(sacs));
    ASSERT_NE(StartLevel(), nullptr);
    auto* p = new GPersonage();
    std::unique_ptr<TLuaTable> type = Lua("{}");
    ASSERT_TRUE(p->Load("walker", type.get()));
    std::unique_ptr<TLuaTable> inst = Lua("{ pot_count = 4 }");
    ASSERT_TRUE(p->Init("walker_1", inst.get(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(level->RegisterObject(p));
    walker = p;
  }
  // A hothouse bed (outward wishes stay in its cycles) of base type "bed" with the main
  // type given (empty: none) and two points.
  GFlowerbed* Bed(const char* mainType) {
    auto* bed = new GFlowerbed();
    // The type name is pasted between quotes, so an empty argument still gives valid Lua, with
    // main_type as an empty string.
    std::unique_ptr<TLuaTable> typeTable = Lua(std::string("{ is_flowerbed = 0, main_type = '") + mainType + "' }");
    EXPECT_TRUE(bed->Load("bed", typeTable.get()));
    bed->SetBaseType("bed");
    std::unique_ptr<TLuaTable> inst = Lua("{ pos_x = 560, pos_y = 280 }");
    EXPECT_TRUE(bed->Init("bed_1", inst.get(), nullptr, nullptr, typeTable.get()));
    EXPECT_TRUE(level->RegisterObject(bed));
    for (int i = 1; i <= 2; ++i) {
      auto* point = new GFlowerbedPoint();
      point->SetName(str::Format("point_%d", i));
      EXPECT_TRUE(level->RegisterObject(point));
      bed->AddChild(point);
      bed->PlaceChild(point, i, 0, false);
      point->SetChildPlacement(i, 0, i);
    }
    return bed;
  }
  // Gives null both when no object has the name and when the object found is not a flowerbed
  // point, since the cast of either yields null.
  GFlowerbedPoint* Point(int i) {
    GGameObject* o = nullptr;
    level->FindObject(str::Format("point_%d", i), &o);
    return dynamic_cast<GFlowerbedPoint*>(o);
  }
  // A registered plant of the given states standing on a point.
  GLifeCycleObject* PlantOn(GFlowerbed* bed, GFlowerbedPoint* point, const char* name,
                            const std::vector<std::pair<std::string, int>>& states) {
    GLifeCycleObject* plant = Plant(Cycle(states), "nil",
                                    "{ script_name = 'scripts/objects/plant.lua', take_scenes = { 'bloom' },"
                                    " receive_scenes = { 'grow', 'seed', 'outward' } }",
                                    name)
                                  .release();
    EXPECT_TRUE(level->RegisterObject(plant));
    bed->AttachChild(plant);
    plant->SetPositionWithDepth(point->GetPosition());
    // The partner link is set on both sides, because the tests follow it from the plant and from
    // the point. The plant then copies the point's cell and line, and is activated last, when
    // container, partner and placement are already in place.
    plant->SetPartner(point);
    point->SetPartner(plant);
    plant->SetChildPlacement(point->GetCellIndex(0), point->GetCellIndex(1), point->GetLineNumber());
    plant->Activate();
    return plant;
  }
  void GroundPot() {
    auto* machine = new GSimpleObject();
    machine->SetName("pot_ground_1");
    ASSERT_TRUE(level->RegisterObject(machine));
    level->SetSpecialObject(GLevel::kSlotGroundPot, machine);
  }
  static GActionParams Item(const char* source) {
    GActionParams item;
    item.source = source;
    item.value = 2;
    return item;
  }

  SacPlanner* sacs = nullptr;
  GPersonage* walker = nullptr;
};

// The pot is held first, so the call has a product to give away: a return of 1 goes together with
// a held count falling from 1 to 0. Partner, container, child list and line number are checked
// separately, as each is a link of its own that later moves rely on.
TEST_F(PersonagePlaceTest, PutObjectOnPointPlacesAPotAndGivesTheProductAway) {
  GFlowerbed* bed = Bed("");
  GFlowerbedPoint* point = Point(2);
  ASSERT_TRUE(walker->PutProduct("pot", Item("pot"), static_cast<GLogicalScene*>(nullptr)));
  EXPECT_EQ(walker->PutObjectOnPoint(point, "pot", "pot", nullptr), 1);
  auto* pot = dynamic_cast<GLifeCycleObject*>(point->GetPartner());
  ASSERT_NE(pot, nullptr);
  EXPECT_EQ(pot->GetPartner(), point);
  EXPECT_EQ(pot->GetContainer(), bed);
  EXPECT_TRUE(bed->Children().Contains(pot));
  EXPECT_EQ(pot->GetLineNumber(), 2);
  EXPECT_EQ(pot->GetPosition().x, point->GetPosition().x);
  ASSERT_NE(pot->GetCurrentState(), nullptr);
  EXPECT_EQ(pot->GetCurrentState()->name, str("grow"));  // activated
  EXPECT_EQ(walker->GetHeldCount("pot"), 0);
  // Without a ground-pot machine the pot fills its own ground.
  EXPECT_EQ(pot->GetSkipOnce().count("ground"), 0u);
  EXPECT_EQ(sacs->refreshes, 0);
}

// An empty product means nothing has to be in hand for the placing to succeed. The machine makes
// two differences to the test above: "ground" is in the pot's skip-once set, and one refresh of
// the sacs is requested instead of none.
TEST_F(PersonagePlaceTest, WithAGroundPotMachineThePotHasItsGround) {
  GroundPot();
  Bed("");
  EXPECT_EQ(walker->PutObjectOnPoint(Point(1), "pot", str(), nullptr), 1);
  auto* pot = dynamic_cast<GLifeCycleObject*>(Point(1)->GetPartner());
  ASSERT_NE(pot, nullptr);
  EXPECT_EQ(pot->GetSkipOnce().count("ground"), 1u);
  EXPECT_EQ(sacs->refreshes, 1);
}

TEST_F(PersonagePlaceTest, PutObjectOnPointRefusesAnUnknownTypeOrAPointOffAContainer) {
  Bed("");
  EXPECT_EQ(walker->PutObjectOnPoint(Point(1), "no_such_type", str(), nullptr), 0);
  EXPECT_EQ(Point(1)->GetPartner(), nullptr);
  // This object is neither registered nor put into a container, so there is no bed that could take
  // the new pot.
  GSimpleObject loose;
  loose.SetName("loose");
  const size_t objects = level->SimpleObjects().Entries().size();
  EXPECT_EQ(walker->PutObjectOnPoint(&loose, "pot", str(), nullptr), 0);
  // The object made for nothing is gone again.
  EXPECT_EQ(level->SimpleObjects().Entries().size(), objects);
}

// Planting needs a kind reserved for this walker and then an active seed. The third argument of
// SetActiveSeed, "pot", is the type the new flower has at the end.
TEST_F(PersonagePlaceTest, SeedFlowerPlantsTheActiveSeedAndKeepsTheSpotsSkips) {
  GFlowerbed* bed = Bed("");
  GFlowerbedPoint* point = Point(1);
  GLifeCycleObject* spot = PlantOn(bed, point, "pot_1", {{"seed", 5}});
  // Marks the old pot so that the last check can see the skip carried over to the flower that
  // replaces it.
  spot->RemoveFromCycle("worm", true);
  ASSERT_TRUE(sacs->seeds.Reserve("seed", walker));
  sacs->seeds.SetActiveSeed("seed", true, "pot");
  EXPECT_EQ(walker->SeedFlower(spot, "seed", 1), 1);
  auto* flower = dynamic_cast<GLifeCycleObject*>(point->GetPartner());
  ASSERT_NE(flower, nullptr);
  EXPECT_NE(flower, spot);
  EXPECT_EQ(flower->GetBaseType(), str("pot"));
  EXPECT_EQ(flower->GetPartner(), point);
  EXPECT_EQ(spot->GetPartner(), nullptr);
  EXPECT_EQ(flower->GetContainer(), bed);
  EXPECT_EQ(flower->GetLineNumber(), 1);
  EXPECT_EQ(flower->GetSkipOnce().count("worm"), 1u);
}

// Follows one flower through the whole move: the wish names a pot, the flower goes into the hands,
// its old place is refilled, and the flower lands on the pot's place. Mode 2 returns 0 even though
// the flower was taken, so the result must not be read as a failure.
TEST_F(PersonagePlaceTest, TakingAFlowerOutRefillsItsPlaceAndNamesItsNewPot) {
  GFlowerbed* bed = Bed("pot");
  GLifeCycleObject* empty = PlantOn(bed, Point(2), "pot_1", {{"seed", 5}});
  GLifeCycleObject* flower = PlantOn(bed, Point(1), "rose_1", {{"outward", 5}});
  // The outward wish picks the empty pot.
  ASSERT_TRUE(flower->OnActionPlanned());
  ASSERT_EQ(flower->GetOutwardTarget(), str("pot_1"));
  // The setup may have asked for refreshes of its own, so only the difference after this point is
  // compared.
  const int before = sacs->refreshes;
  EXPECT_EQ(walker->TakeFlower(flower, "outward", nullptr, 2), 0);
  const std::vector<GActionParams>* items = walker->GetProductItems("outward");
  ASSERT_TRUE(items && items->size() == 1u);
  // In this mode the item carries the flower's own name as source and the target pot's name in
  // text2. PlaceHeldOutward needs both names to find the two objects again.
  EXPECT_EQ(items->front().source, str("rose_1"));
  EXPECT_EQ(items->front().text2, str("pot_1"));
  EXPECT_EQ(items->front().value, 1);
  EXPECT_FALSE(bed->Children().Contains(flower));
  EXPECT_TRUE(flower->IsBlocked());
  EXPECT_EQ(flower->GetPartner(), nullptr);
  // The emptied place got a new pot of the bed's main type, which has its ground.
  auto* refill = dynamic_cast<GLifeCycleObject*>(Point(1)->GetPartner());
  ASSERT_NE(refill, nullptr);
  EXPECT_EQ(refill->GetBaseType(), str("pot"));
  // No ground-pot machine is set here, yet the refill skips its ground, unlike a pot placed by
  // PutObjectOnPoint without the machine.
  EXPECT_EQ(refill->GetSkipOnce().count("ground"), 1u);
  EXPECT_EQ(sacs->refreshes - before, 1);

  // Delivered: the flower goes onto the empty pot's place and keeps the pot.
  EXPECT_EQ(walker->PlaceHeldOutward("outward"), Point(2));
  EXPECT_EQ(Point(2)->GetPartner(), flower);
  EXPECT_EQ(flower->GetPartner(), Point(2));
  EXPECT_EQ(empty->GetPartner(), nullptr);
  // The replaced pot is out of the bed and can no longer be found by name in the level, but it
  // lives on as the flower's attached object.
  EXPECT_EQ(flower->GetAttachedObject(), empty);
  EXPECT_TRUE(bed->Children().Contains(flower));
  EXPECT_FALSE(bed->Children().Contains(empty));
  EXPECT_EQ(flower->GetLineNumber(), 2);
  GGameObject* found = nullptr;
  EXPECT_FALSE(level->FindObject("pot_1", &found));
  // When the delivery could not start, the next try finds the flower on its new place.
  EXPECT_EQ(walker->PlaceHeldOutward("outward"), Point(2));
  // The level no longer knows pot_1, so the repeated call cannot look the pot up and move it
  // again. It has to answer with the flower's present place and leave the attached pot alone.
  EXPECT_EQ(flower->GetAttachedObject(), empty);
}

// An empty main type gives nothing to refill with, so no refresh is requested either; the flower
// is still taken into the hands.
TEST_F(PersonagePlaceTest, ABedWithoutMainTypeLeavesThePlaceEmpty) {
  GFlowerbed* bed = Bed("");
  GLifeCycleObject* flower = PlantOn(bed, Point(1), "rose_1", {{"outward", 5}});
  const int before = sacs->refreshes;
  EXPECT_EQ(walker->TakeFlower(flower, "outward", nullptr, 2), 0);
  EXPECT_EQ(Point(1)->GetPartner(), nullptr);
  EXPECT_EQ(sacs->refreshes, before);
  EXPECT_EQ(walker->GetHeldCount("outward"), 1);
}

TEST_F(PersonagePlaceTest, PlaceHeldOutwardChangesNothingWithoutTheWholeMove) {
  GFlowerbed* bed = Bed("");
  EXPECT_EQ(walker->PlaceHeldOutward("outward"), nullptr);  // nothing held
  GLifeCycleObject* flower = PlantOn(bed, Point(1), "rose_1", {{"outward", 5}});
  GLifeCycleObject* pot = PlantOn(bed, Point(2), "pot_1", {{"seed", 5}});
  // In each row one part of the move is unusable: a pot name that is not in the level, a flower
  // name that is not, or the flower named as its own target.
  const struct {
    const char* name;
    const char* flower;
    const char* pot;
  } cases[] = {{"unknown pot", "rose_1", "pot_9"}, {"unknown flower", "rose_9", "pot_1"},
               {"pot is the flower", "rose_1", "rose_1"}};
  for (const auto& c : cases) {
    // Drops the item of the previous row so that one item is held per round. In the first round
    // nothing is held and the result is ignored.
    walker->ConsumeProduct("outward");
    GActionParams item;
    item.source = c.flower;
    item.text2 = c.pot;
    item.value = 1;
    ASSERT_TRUE(walker->PutProduct("outward", item, static_cast<GLogicalScene*>(nullptr)));
    EXPECT_EQ(walker->PlaceHeldOutward("outward"), nullptr) << c.name;
    EXPECT_EQ(Point(2)->GetPartner(), pot) << c.name;
    EXPECT_EQ(flower->GetAttachedObject(), nullptr) << c.name;
  }
  // A pot without a place.
  walker->ConsumeProduct("outward");
  // The link is cut on both sides, leaving a pot that is in the level but stands nowhere.
  Point(2)->SetPartner(nullptr);
  pot->SetPartner(nullptr);
  GActionParams item;
  item.source = "rose_1";
  item.text2 = "pot_1";
  ASSERT_TRUE(walker->PutProduct("outward", item, static_cast<GLogicalScene*>(nullptr)));
  EXPECT_EQ(walker->PlaceHeldOutward("outward"), nullptr);
  // The refusal must come before the pot is taken out of the level, otherwise a failed move would
  // lose it.
  GGameObject* found = nullptr;
  EXPECT_TRUE(level->FindObject("pot_1", &found));
}

}  // namespace
