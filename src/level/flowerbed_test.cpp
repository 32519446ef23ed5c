/*
 * Builds flowerbeds from small Lua tables, plays them against a level set up by the shared fixture
 * and checks the results through the bed's public calls. Most cases start the level first, because
 * plants, seed heaps and expanders are registered there and found again through it; the bed then
 * reaches them as children or by id. Plant states drive the goopher home and the line expanders,
 * so those cases end life-cycle states by hand and watch the bed's answer. The last case saves a
 * bed as text and restores its plant from that text.
 */
#include "src/level/flowerbed.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/level/plants_test_fixture.h"

using namespace planttest;

namespace {

// A heap of seeds standing at a flowerbed's seed point.
class TestSeedSac : public GHeapActionObject {
 public:
  // Has the plain function form the object factory stores. SetUp registers it as "TestSeedSac", so
  // a level script can name it in class_name and have the level build heaps of this class.
  static GGameObject* Create() { return new TestSeedSac(); }
  int GetTypeId() const override { return GTypeId::GSeedSac; }
  // The override must claim GSeedSac as well as the base kinds, so that a kind check on the heap
  // agrees with its type id.
  bool IsKindOf(int id) const override {
    return id == GTypeId::GSeedSac || GHeapActionObject::IsKindOf(id);
  }
  // CopyHeap carries over the base class's data, which is enough while this class adds no fields.
  // A field added here would have to be copied as well. The caller owns the result.
  GGameObject* Clone() const override {
    auto* copy = new TestSeedSac();
    copy->CopyHeap(*this);
    return copy;
  }
};

// Sets the globals notice and notice_end to 1 only for the state 'goopher' and to 0 for other
// states. That keeps 'grow' and 'dead' from counting as attacks when a plant passes through them.
constexpr const char* kGoopherScript = R"(
function OnLifeCycleBegin(s) if s.name == 'goopher' then notice = 1 notice_end = 1 else notice = 0 notice_end = 0 end end
)";

class FlowerbedTest : public PlantsTest {
 protected:
  // The base set-up comes first. The goopher script is written before the asset index is built, so
  // that plants can load it by its path under scripts.
  void SetUp() override {
    PlantsTest::SetUp();
    GObjectFactory::Instance().RegisterObjectClass("TestSeedSac", &TestSeedSac::Create);
    Put("assets/scripts/objects/goopher.lua", kGoopherScript);
    BuildAssetIndex("assets", "");
  }
  // A flowerbed of base type "bed" at (560, 280), registered in the level when there is one.
  GFlowerbed* Bed(const std::string& type = "{}", const char* name = "bed_1") {
    // Follows the loading order of a level object: type table first, then base type name, then
    // instance data with no level table and no saved block. The two Lua tables live only until the
    // function returns.
    auto* bed = new GFlowerbed();
    std::unique_ptr<TLuaTable> typeTable = Lua(type);
    EXPECT_TRUE(bed->Load("bed", typeTable.get()));
    bed->SetBaseType("bed");
    std::unique_ptr<TLuaTable> inst = Lua("{ pos_x = 560, pos_y = 280 }");
    EXPECT_TRUE(bed->Init(name, inst.get(), nullptr, nullptr, typeTable.get()));
    if (level) {
      EXPECT_TRUE(level->RegisterObject(bed));
    } else {
      // There is room for one bed only: a second call without a level deletes the first bed. A
      // test that runs without a level must finish with one bed, and with references into it,
      // before making the next.
      owned.reset(bed);
    }
    return bed;
  }
  // A registered heap in the level's pool.
  GHeapActionObject* PooledHeap(const char* name) {
    // The level takes the heap on registration. Tracking it then adds it to the list that
    // GetSeedSacs returns, from which beds draw; registration alone would not show it as a pooled
    // heap.
    auto* heap = new TestSeedSac();
    heap->SetName(name);
    EXPECT_TRUE(level->RegisterObject(heap));
    level->TrackSeedObject(heap, false);
    return heap;
  }
  // The level's type table of the seed heaps.
  std::unique_ptr<TLuaTable> HeapType() {
    // Each step yields a table handle that must be freed, hence the unique_ptr at every level. A
    // missing global or field gives null instead of a crash, so callers get null when the script
    // has no heapseed type.
    std::unique_ptr<TLuaTable> base(level->GetScript().GetGlobalTable("Base_types"));
    std::unique_ptr<TLuaTable> types(base ? base->GetTable("object_types") : nullptr);
    return std::unique_ptr<TLuaTable>(types ? types->GetTable("heapseed") : nullptr);
  }
  std::unique_ptr<GFlowerbed> owned;
};

TEST_F(FlowerbedTest, ClassesAndFactory) {
  struct Case {
    const char* className;
    int id;
    int baseId;
  } cases[] = {{"GFlowerbed", GTypeId::GFlowerbed, GTypeId::GObjectContainer},
               {"GFlowerbedPoint", GTypeId::GFlowerbedPoint, GTypeId::GSimpleObject},
               {"GGoopherHome", GTypeId::GGoopherHome, GTypeId::GSimpleObject},
               {"GObjectContainer", GTypeId::GObjectContainer, GTypeId::GGameObject}};
  for (const Case& c : cases) {
    // A type table with nothing but class_name is enough for the factory to make each class, so
    // the four can share one loop.
    std::unique_ptr<TLuaTable> type = Lua(std::string("{ class_name = '") + c.className + "' }");
    std::unique_ptr<GGameObject> made(
        GObjectFactory::Instance().CreateObject(c.className, type.get(), true));
    ASSERT_NE(made, nullptr) << c.className;
    EXPECT_EQ(made->GetClassName(), str(c.className));
    EXPECT_EQ(made->GetTypeId(), c.id);
    EXPECT_TRUE(made->IsKindOf(c.baseId));
    EXPECT_TRUE(made->IsKindOf(GTypeId::GGameObject));
    // The clone must report the same type id as its source, which would fail if a subclass
    // inherited its parent's Clone.
    std::unique_ptr<GGameObject> copy(made->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTypeId(), c.id);
  }
}

TEST_F(FlowerbedTest, ExpanderPlacesFollowTheLineRows) {
  GFlowerbed* bed =
      Bed("{ is_flowerbed = 1, main_type = 'roses', expanders_line_logy_index = { 1, 4.9 },"
          " expanders_logx = { birdies = { 3, 5, 7 }, ladybird = { 2.5 }, empty = {}, scarecrow = "
          "9 } }");
  EXPECT_TRUE(bed->IsOrdinaryFlowerbed());
  EXPECT_FALSE(bed->IsHothouse());
  str main;
  EXPECT_TRUE(bed->GetMainType(main));
  EXPECT_EQ(main, str("roses"));
  // Rows are cut to whole numbers, not rounded: 4.9 becomes 4.
  EXPECT_EQ(bed->GetLineRows(), std::vector<int>({1, 4}));
  const auto& places = bed->GetExpanderPlaces();
  // Only two of the four types get places: 'empty' lists no column and 'scarecrow' holds a number
  // where a list is expected.
  ASSERT_EQ(places.size(), 2u);
  // Columns pair with lines by position. With rows 1 and 4, the columns 3, 5, 7 give (3, 1) and
  // (5, 4); the 7 has no line and is dropped.
  ASSERT_EQ(places.at("birdies").size(), 2u);
  EXPECT_EQ(places.at("birdies")[0], GNavCellPos(3, 1));
  EXPECT_EQ(places.at("birdies")[1], GNavCellPos(5, 4));
  EXPECT_EQ(places.at("ladybird")[0], GNavCellPos(2, 1));
  struct Case {
    const char* type;
    int line;
    float x, y;
  } cases[] = {{"birdies", 1, 5, 4},
               {"birdies", 2, -1000, -1000},
               {"birdies", -1, -1000, -1000},
               {"crow", 0, -1000, -1000}};
  // A line past the end, a negative line and an unknown type each answer (-1000, -1000), so a
  // caller can ask without checking the range first.
  for (const Case& c : cases) {
    TVec2 cell;
    bed->GetExpanderCell(cell, c.type, c.line);
    EXPECT_EQ(cell.x, c.x) << c.type << c.line;
    EXPECT_EQ(cell.y, c.y) << c.type << c.line;
  }
  EXPECT_EQ(bed->GetLineOfCell(GNavCellPos(0, 4)), 1);
  // Row 2 equals neither line row, yet the answer is 0, the same as for the first line. The result
  // alone therefore does not prove that the cell lies on a line.
  EXPECT_EQ(bed->GetLineOfCell(GNavCellPos(0, 2)), 0);
  EXPECT_EQ(bed->GetLineLogY(1), 4);
  EXPECT_EQ(bed->GetLineLogY(2), 0);
  EXPECT_EQ(bed->GetLineLogY(-1), 0);
  // A bed without places.
  GFlowerbed* bare = Bed("{}", "bed_2");
  TVec2 cell;
  bare->GetExpanderCell(cell, "birdies", 0);
  EXPECT_TRUE(IsNoPoint(cell));
  EXPECT_TRUE(bare->IsHothouse());
  EXPECT_FALSE(bare->GetMainType(main));
}

TEST_F(FlowerbedTest, FreeExpanderCellsLeaveOutTakenPlaces) {
  ASSERT_NE(StartLevel(), nullptr);
  GFlowerbed* bed =
      Bed("{ expanders_line_logy_index = { 1, 4 }, expanders_logx = { birdies = { 3, 5 } } }");
  auto* bird = dynamic_cast<GSimpleObject*>(level->CreateExpander(bed, "birdies", 1));
  ASSERT_NE(bird, nullptr);
  EXPECT_EQ(bird->GetCellIndex(0), 5);
  EXPECT_EQ(bird->GetCellIndex(1), 4);
  EXPECT_EQ(bird->GetLineNumber(), 1);
  std::vector<GNavCellPos> free;
  bed->GetFreeExpanderCells("birdies", free);
  EXPECT_EQ(free, std::vector<GNavCellPos>({GNavCellPos(3, 1)}));
  EXPECT_EQ(bed->CountFreeExpanderCells("birdies"), 1);
  // Emptied so that the (3, 1) found before cannot pass for an answer to "crow", a type without
  // places.
  free.clear();
  bed->GetFreeExpanderCells("crow", free);
  EXPECT_TRUE(free.empty());
  // The script's way to the same.
  bed->GetScript()->DoLuaString("CPP_CreateExpander('birdies', 0)");
  bed->GetFreeExpanderCells("birdies", free);
  EXPECT_TRUE(free.empty());
}

TEST_F(FlowerbedTest, SeedHeapsReuseThePoolBeforeMakingNewOnes) {
  ASSERT_NE(StartLevel(), nullptr);
  level->GetScript().DoLuaString(
      "Base_types.object_types.heapseed = { class_name = 'TestSeedSac' }");
  GFlowerbed* bed = Bed("{ is_flowerbed = 1 }");
  GHeapActionObject* first = PooledHeap("pooled_1");
  GHeapActionObject* second = PooledHeap("pooled_2");
  // The bed has three seed points and the pool two heaps, so one heap must be made. The pool is
  // used from its end: pooled_2 goes to the first point, pooled_1 to the second, and heapseed_1 is
  // new.
  ASSERT_TRUE(level->CreateSeedHeaps(bed));
  std::vector<GSimpleObject*> heaps = bed->GetSeedHeaps();
  ASSERT_EQ(heaps.size(), 3u);
  EXPECT_EQ(heaps[0], second);
  EXPECT_EQ(heaps[1], first);
  EXPECT_EQ(heaps[2]->GetName(), str("heapseed_1"));
  EXPECT_TRUE(level->GetSeedSacs().empty());
  // Column and row offsets of the seed points, counted from the bed's own cell.
  int offsets[3][2] = {{1, 2}, {3, 4}, {5, 6}};
  GNavCellPos cell = ScreenPointToCell(bed->GetPosition());
  // A heap keeps the offset as its cell index, while its screen position comes from the sum. The
  // second heap has index (3, 4) and stands three columns and four rows on from the bed's cell.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(heaps[i]->GetCellIndex(0), offsets[i][0]);
    EXPECT_EQ(heaps[i]->GetCellIndex(1), offsets[i][1]);
    TVec2 at = CellToScreen(cell.column + offsets[i][0], cell.row + offsets[i][1]);
    EXPECT_EQ(heaps[i]->GetPosition().x, at.x);
    EXPECT_EQ(heaps[i]->GetPosition().y, at.y);
  }
  str owner;
  EXPECT_TRUE(level->FindHeapOwner("", &owner));
  EXPECT_EQ(owner, str("bed_1"));
}

TEST_F(FlowerbedTest, AHeapThatIsNoSeedSacFails) {
  ASSERT_NE(StartLevel(), nullptr);
  GFlowerbed* bed = Bed("{ is_flowerbed = 1 }");
  // The heapseed type is not replaced by TestSeedSac here, so creation is refused. The failure
  // must leave nothing behind, neither in the bed's list nor under the new heap's name in the
  // level.
  EXPECT_FALSE(level->CreateSeedHeaps(bed));
  EXPECT_TRUE(bed->GetSeedHeaps().empty());
  GGameObject* found = nullptr;
  EXPECT_FALSE(level->FindObject("heapseed_1", &found));
}

TEST_F(FlowerbedTest, HeapsOfTheWrongKindOrOwnerStayInThePool) {
  ASSERT_NE(StartLevel(), nullptr);
  level->GetScript().DoLuaString(
      "Base_types.object_types.heapseed = { class_name = 'TestSeedSac' }");
  // A hothouse bed takes no heap of an ordinary one.
  GFlowerbed* hot = Bed("{ is_flowerbed = 0 }");
  PooledHeap("pooled_1");
  std::unique_ptr<TLuaTable> heapType = HeapType();
  // Passing false for onlyOwn takes ownership out of the question, so the pooled heap is refused
  // for the kind of bed alone. The bed still fills its three points with new heaps.
  ASSERT_TRUE(hot->CreateSeedHeaps(nullptr, heapType.get(), false));
  EXPECT_EQ(level->GetSeedSacs().size(), 1u);
  EXPECT_EQ(hot->GetSeedHeaps().size(), 3u);
  // A heap owned by another bed is left to it when only own heaps are taken.
  level->SetHeapOwner("", "bed_9");
  GFlowerbed* bed = Bed("{ is_flowerbed = 1 }", "bed_2");
  // This bed is ordinary, so the kind fits and only the owner, bed_9, keeps the heap in the pool.
  ASSERT_TRUE(bed->CreateSeedHeaps(nullptr, heapType.get(), true));
  EXPECT_EQ(level->GetSeedSacs().size(), 1u);
  EXPECT_EQ(bed->GetSeedHeaps().size(), 3u);
}

TEST_F(FlowerbedTest, ReleasedHeapsGoBackToThePool) {
  ASSERT_NE(StartLevel(), nullptr);
  level->GetScript().DoLuaString(
      "Base_types.object_types.heapseed = { class_name = 'TestSeedSac' }");
  GFlowerbed* bed = Bed("{ is_flowerbed = 1 }");
  ASSERT_TRUE(level->CreateSeedHeaps(bed));
  std::vector<GSimpleObject*> heaps = bed->GetSeedHeaps();
  // Being busy is what saves this heap. On removal the idle heaps are deleted and the busy one
  // goes back to the pool, so heaps[0] and heaps[2] must not be used after that call.
  heaps[1]->IncBusy();
  bed->OnRemoveFromLevel();
  EXPECT_EQ(bed->GetSeedHeaps(), std::vector<GSimpleObject*>({heaps[1]}));
  EXPECT_EQ(level->GetSeedSacs(), std::vector<GGameObject*>({heaps[1]}));
  GGameObject* found = nullptr;
  EXPECT_FALSE(level->FindObject("heapseed_1", &found));
  // A new bed takes the pooled heap in place of a fresh one.
  GFlowerbed* next = Bed("{ is_flowerbed = 1 }", "bed_2");
  ASSERT_TRUE(level->CreateSeedHeaps(next));
  std::vector<GSimpleObject*> taken = next->GetSeedHeaps();
  ASSERT_EQ(taken.size(), 3u);
  // The heap is reused although its busy count was never lowered; the other two points get new
  // heaps.
  EXPECT_EQ(taken[0], heaps[1]);
}

TEST_F(FlowerbedTest, GoopherHomeOpensAtTheFirstAndClosesAfterTheLast) {
  ASSERT_NE(StartLevel(), nullptr);
  GFlowerbed* bed = Bed("{ is_flowerbed = 1, log_grid = { {1, 1}, {1, 1} } }");
  std::string cycle =
      "{ life_cycle = { life_cycle_1 = { name = 'grow' }, life_cycle_2 = { name = 'goopher' },"
      " life_cycle_3 = { name = 'dead' } } }";
  std::vector<GLifeCycleObject*> plants;
  for (const char* name : {"pot_1", "pot_2"}) {
    // release() hands the plant over, since the level keeps it once it is registered; the bed only
    // links it as a child.
    GLifeCycleObject* plant =
        Plant(cycle, "nil", "{ script_name = 'scripts/objects/goopher.lua' }", name).release();
    ASSERT_TRUE(level->RegisterObject(plant));
    bed->AddChild(plant);
    plant->Activate();
    plants.push_back(plant);
  }
  EXPECT_EQ(bed->GetGoopherHome(), nullptr);
  // Ending 'grow' starts 'goopher', whose script asks for a notice. The bed counts one attack and
  // makes the home at that moment, which is why it was null before.
  plants[0]->OnEndLifeCycleState("grow", false, false, false);
  auto* home = dynamic_cast<GGoopherHome*>(bed->GetGoopherHome());
  ASSERT_NE(home, nullptr);
  EXPECT_TRUE(home->IsHomeActive());
  EXPECT_FALSE(IsNoPoint(home->GetPosition()));
  plants[1]->OnEndLifeCycleState("grow", false, false, false);
  EXPECT_EQ(bed->GetGoopherHome(), home);
  EXPECT_EQ(bed->GetGoopherCount(), 2);
  // The attack on the first is repelled, the second lost: the home closes after both.
  plants[0]->OnEndLifeCycleState("goopher", false, false, false);
  EXPECT_TRUE(home->IsHomeActive());
  plants[1]->OnEndLifeCycleState("goopher", false, true, false);
  // The count went from 2 to 1 with the home still open, and closes it on reaching 0. Closing only
  // makes the home inactive; the object stays for the next attack.
  EXPECT_FALSE(home->IsHomeActive());
  EXPECT_EQ(bed->GetGoopherCount(), 0);
  // Hidden and shown again.
  bed->SetGoopherHomeHidden(true);
  bed->SetGoopherHomeHidden(false);
  // The next attack opens the same home again.
  bed->AddGoopher();
  EXPECT_EQ(bed->GetGoopherHome(), home);
  EXPECT_TRUE(home->IsHomeActive());
}

TEST_F(FlowerbedTest, GoopherAwayPointIsNeverTheHomeCell) {
  ASSERT_NE(StartLevel(), nullptr);
  GGoopherHome home;
  home.SetPosition(CellToScreen(30, 30));
  // Repeated because the answer can vary between calls. Columns and rows from 28 to 32 are
  // allowed, which leaves 24 cells around the home's own.
  for (int i = 0; i < 60; ++i) {
    TVec2 away;
    home.GetAwayPoint(away, nullptr);
    GNavCellPos cell = ScreenPointToCell(away);
    EXPECT_FALSE(cell == GNavCellPos(30, 30)) << i;
    EXPECT_LE(std::abs(cell.column - 30), 2);
    EXPECT_LE(std::abs(cell.row - 30), 2);
  }
  // Outside the grid: the object's own away points (none: the no-point).
  home.SetPosition(CellToScreen(0, 0));
  bool outside = false;
  // One miss is enough. Around (0, 0), 16 of the 24 neighbouring cells have a negative column or
  // row, while the other 8 are valid answers.
  for (int i = 0; i < 30; ++i) {
    TVec2 away;
    home.GetAwayPoint(away, nullptr);
    if (IsNoPoint(away)) outside = true;
  }
  EXPECT_TRUE(outside);
}

TEST_F(FlowerbedTest, ChildApproachPointsComeFromTheScript) {
  ASSERT_NE(StartLevel(), nullptr);
  GFlowerbed* bed = Bed("{ script_name = 'scripts/objects/bed.lua' }");
  GFlowerbedPoint point;
  point.SetName("point_1");
  bed->AddChild(&point);
  bed->PlaceChild(&point, 1, 1, false);
  TVec2 out;
  // The point passes the question to its container, which asks the bed's script. The answer lies
  // three columns and two rows on from the point's cell.
  point.GetApproachPoint(out, nullptr);
  GNavCellPos cell = ScreenPointToCell(point.GetPosition());
  TVec2 expected = CellToScreen(cell.column + 3, cell.row + 2);
  EXPECT_EQ(out.x, expected.x);
  EXPECT_EQ(out.y, expected.y);
  // Not valid: the no-point.
  point.SetChildPlacement(9, 1, 0);
  point.GetApproachPoint(out, nullptr);
  EXPECT_TRUE(IsNoPoint(out));
  // An invalid place is an ordinary answer from the script and must not be reported as a script
  // error, unlike the missing function below.
  EXPECT_TRUE(fatal.empty());
  // A bed script without the function is fatal.
  GFlowerbed* bare = Bed("{}", "bed_2");
  GFlowerbedPoint other;
  bare->AddChild(&other);
  other.GetApproachPoint(out, nullptr);
  EXPECT_TRUE(IsNoPoint(out));
  EXPECT_EQ(fatal, std::vector<std::string>({"GetApproachPoint"}));
  // A point outside any container.
  bare->Children().RemoveLink(&other.GetContainerLink());
  other.GetApproachPoint(out, nullptr);
  // Without a container the result is (0, 0), not the no-point, so IsNoPoint does not detect this
  // case.
  EXPECT_EQ(out.x, 0);
  EXPECT_EQ(out.y, 0);
}

TEST_F(FlowerbedTest, PointsRefuseClicksWithAPartner) {
  GFlowerbedPoint point;
  std::unique_ptr<TLuaTable> type =
      Lua("{ expected_pot_type = 'pot', receive_scenes = { 'pot' } }");
  ASSERT_TRUE(point.Load("point", type.get()));
  str product;
  EXPECT_TRUE(point.GetMainProduct(product));
  EXPECT_EQ(product, str("pot"));
  EXPECT_TRUE(point.NeedsSupply());
  EXPECT_TRUE(point.IsNotLocked(0));
  GSimpleObject pot;
  point.SetPartner(&pot);
  // A partner and a busy count each lock the place on their own, so the partner is removed before
  // the busy count is tried.
  EXPECT_FALSE(point.IsNotLocked(0));
  point.SetPartner(nullptr);
  point.IncBusy();
  EXPECT_FALSE(point.IsNotLocked(0));
  point.DecBusy();
  // Activation offers the point's receive_scenes as actions of kind 1.
  point.Activate();
  GNameKind first;
  ASSERT_TRUE(point.GetActions().First(first));
  EXPECT_EQ(first.name, str("pot"));
  EXPECT_EQ(first.kind, 1);
}

TEST_F(FlowerbedTest, ExpanderServesItsLine) {
  ASSERT_NE(StartLevel(), nullptr);
  GFlowerbed* bed = Bed("{ is_flowerbed = 1, expanders_line_logy_index = { 0, 2 } }");
  std::string cycle =
      "{ life_cycle = { life_cycle_1 = { name = 'worm' }, life_cycle_2 = { name = 'grow' } } }";
  std::vector<GLifeCycleObject*> plants;
  for (int i = 0; i < 3; ++i) {
    std::string name = "pot_" + std::to_string(i + 1);
    GLifeCycleObject* plant =
        Plant(cycle, "nil", "{ script_name = 'scripts/objects/plant.lua' }", name.c_str())
            .release();
    ASSERT_TRUE(level->RegisterObject(plant));
    bed->AddChild(plant);
    plant->SetChildPlacement(i, i == 2 ? 2 : 0, i == 2 ? 1 : 0);
    plant->Activate();
    plant->IncBusy();
    plants.push_back(plant);
  }
  // Moves pot_2 on to 'grow', so that it shares the line but not the state the expander treats.
  plants[1]->OnEndLifeCycleState("worm", false, false, false);
  TestExpander bird;
  bird.SetName("ladybird_1");
  bird.sourcer = "pot_3";
  scenes->detachResult = 1;
  // Drops the calls logged during set-up, leaving only what the expander causes.
  Calls().clear();
  bed->ApplyExpanderToLine(&bird, "worm", 0);
  EXPECT_EQ(Calls(), std::vector<std::string>({"planner.Cancel pot_1", "planner.Release pot_1",
                                               "scenes.Detach pot_1", "scenes.Detach pot_3"}));
  EXPECT_EQ(plants[0]->GetBusyCount(), 0);
  EXPECT_EQ(plants[1]->GetBusyCount(), 1);
  EXPECT_EQ(plants[2]->GetBusyCount(), 1);
  // Ending a state on a line.
  bed->EndStateOnLine(0, "worm", 1);
  EXPECT_EQ(plants[2]->GetBusyCount(), 0);
}

TEST_F(FlowerbedTest, EmptyPotsAndNotices) {
  ASSERT_NE(StartLevel(), nullptr);
  GFlowerbed* bed = Bed("{ is_flowerbed = 1 }");
  EXPECT_EQ(bed->FindEmptyPot(), nullptr);
  GLifeCycleObject* pot = Plant("{ life_cycle = { life_cycle_1 = { name = 'seed' } } }", "nil",
                                "{ script_name = 'scripts/objects/plant.lua', is_pot = true, "
                                "receive_scenes = { 'seed' } }",
                                "pot_1")
                              .release();
  ASSERT_TRUE(level->RegisterObject(pot));
  bed->AddChild(pot);
  pot->Activate();
  EXPECT_EQ(bed->FindEmptyPot(), pot);
  pot->IncBusy();
  EXPECT_EQ(bed->FindEmptyPot(), nullptr);
  // An outward plant takes clicks only while the field has an empty pot.
  auto plant = Plant("{ life_cycle = { life_cycle_1 = { name = 'outward' } } }");
  plant->Activate();
  // The only pot is busy at this point, so there is nowhere to move the plant.
  EXPECT_FALSE(plant->IsNotLocked(0));
  // A pot in a hothouse bed does not count.
  GFlowerbed* hot = Bed("{ is_flowerbed = 0 }", "bed_2");
  GLifeCycleObject* hotPot = Plant("{ life_cycle = { life_cycle_1 = { name = 'seed' } } }", "nil",
                                   "{ script_name = 'scripts/objects/plant.lua', is_pot = true, "
                                   "receive_scenes = { 'seed' } }",
                                   "pot_2")
                                 .release();
  ASSERT_TRUE(level->RegisterObject(hotPot));
  hot->AddChild(hotPot);
  hotPot->Activate();
  // The hothouse bed does find its own pot, so the plant's refusal on the next line comes from the
  // kind of bed and not from the pot.
  EXPECT_EQ(hot->FindEmptyPot(), hotPot);
  EXPECT_FALSE(plant->IsNotLocked(0));
  pot->DecBusy();
  EXPECT_TRUE(plant->IsNotLocked(0));
}

TEST_F(FlowerbedTest, OutwardIsPassedOverInAnOrdinaryFlowerbed) {
  ASSERT_NE(StartLevel(), nullptr);
  GFlowerbed* bed = Bed("{ is_flowerbed = 1 }");
  GLifeCycleObject* plant = Plant(Cycle({{"outward", 1}, {"grow", 2}})).release();
  ASSERT_TRUE(level->RegisterObject(plant));
  bed->AddChild(plant);
  plant->Activate();
  // The log holds only the start of 'grow': 'outward' is skipped without being begun.
  EXPECT_EQ(Log(plant), "B:grow,5,2;");
  // At the end of the list the last state begins instead.
  GLifeCycleObject* last = Plant(Cycle({{"outward", 1}}), "nil",
                                 "{ script_name = 'scripts/objects/plant.lua' }", "rose_2")
                               .release();
  ASSERT_TRUE(level->RegisterObject(last));
  bed->AddChild(last);
  last->Activate();
  EXPECT_EQ(Log(last), "B:outward,5,1;");
}

TEST_F(FlowerbedTest, SavedPlantsComeBackIntoTheirBed) {
  ASSERT_NE(StartLevel(), nullptr);
  GFlowerbed* bed = Bed("{ is_flowerbed = 1 }");
  auto* point = new GFlowerbedPoint();
  point->SetName("point_1");
  ASSERT_TRUE(level->RegisterObject(point));
  bed->AddChild(point);
  bed->PlaceChild(point, 1, 0, false);
  auto* pot = dynamic_cast<GLifeCycleObject*>(level->CreateObjectOfType("pot", nullptr, str()));
  ASSERT_NE(pot, nullptr);
  bed->AttachChild(pot);
  pot->SetPositionWithDepth(point->GetPosition());
  // Pot and point must name each other as partners. Saving relies on the pair, since the plant is
  // written under the point's name.
  pot->SetPartner(point);
  point->SetPartner(pot);
  pot->Activate();
  // Ends 'grow' so that the pot is saved in its next state, index 1, and not at the default start.
  pot->OnEndLifeCycleState("grow", false, false, false);
  str text;
  ASSERT_TRUE(bed->SaveState(text));
  int x = static_cast<int>(point->GetPosition().x), y = static_cast<int>(point->GetPosition().y);
  // The key is point_1, not the pot's own name, so the text says which place to refill. base_type
  // tells what to make there, and index which state to resume.
  EXPECT_EQ(text,
            str::Format("bed_1={pos_x=560; pos_y=280;childs={point_1={dynamic=1;pos_x=%d; pos_y=%d;"
                        "base_type=\"pot\";index=1;};};};",
                        x, y));
  // The level puts the plant back from the saved fragment.
  levelScript.DoLuaString(("saved_all = {" + std::string(text.CStr()) + "}").c_str());
  std::unique_ptr<TLuaTable> all(levelScript.GetGlobalTable("saved_all"));
  std::unique_ptr<TLuaTable> saved(all->GetTable("bed_1"));
  ASSERT_NE(saved, nullptr);
  // Deletes the pot, after which the point's link to it is cleared, so that the partner found
  // later can only be the restored plant.
  ASSERT_TRUE(level->RemoveAndDeleteObject(pot));
  point->SetPartner(nullptr);
  level->RestoreDynamicChildren(bed, saved.get());
  auto* back = dynamic_cast<GLifeCycleObject*>(point->GetPartner());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetContainer(), bed);
  EXPECT_EQ(back->GetCurrentIndex(), 1);
  // The restored plant goes from activation straight to 'bloom'; no start of 'grow' is logged.
  EXPECT_EQ(back->GetScript()->GetGlobalString("log"), str("L:grow;A;B:bloom,0,0;"));
  str again;
  ASSERT_TRUE(bed->SaveState(again));
  // Saving the restored bed must give the same text, so repeated saving and loading does not
  // drift.
  EXPECT_EQ(again, text);
}

}  // namespace
