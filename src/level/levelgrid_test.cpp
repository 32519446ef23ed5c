#include "src/level/levelgrid.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "src/level/cheathost.h"
#include "src/objects/cellgeometry.h"
#include "src/objects/objects_test_fixture.h"
#include "src/objects/simpleobject.h"

namespace {

using objtest::ObjectsTest;

class LevelGridTest : public ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    level = LoadLevel(1);
    // Installed after the game data exist: sized at once.
    hub.SetNavigationGrid(std::make_unique<GLevelNavigationGrid>());
    grid = static_cast<GLevelNavigationGrid*>(hub.GetNavigationGrid());
    heapType = Prototype("heap");
    heap = AsFieldObject(heapType->Clone());
    auto placed = Placed(1);
    heap->Init("", placed.get(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(level->RegisterObject(heap));
  }
  // The cost under the heap's anchor cell (its footprint's right-hand column).
  int AnchorCost() {
    GNavCellPos anchor = ScreenPointToCell(heap->GetPosition());
    return grid->GetCost(anchor.column, anchor.row);
  }

  GLevel* level = nullptr;
  GLevelNavigationGrid* grid = nullptr;
  std::unique_ptr<GFieldObject> heapType;
  GFieldObject* heap = nullptr;
};

TEST_F(LevelGridTest, TheHubsGridIsTheLevelsNavigationGrid) {
  ASSERT_NE(level, nullptr);
  EXPECT_TRUE(grid->GetCells().HasCells());
  // Walking characters and scenes reach the grid's routes through this cast.
  EXPECT_EQ(dynamic_cast<GNavigationGrid*>(hub.GetNavigationGrid()), static_cast<GNavigationGrid*>(grid));
  // So do the cheats.
  std::unique_ptr<GCheatHost> cheats = MakeLevelCheatHost();
  EXPECT_EQ(static_cast<GLevelCheatHost*>(cheats.get())->GetGrid(), static_cast<GNavigationGrid*>(grid));
}

TEST_F(LevelGridTest, ObjectsAreStampedWithTheLevelAndUnstampedWhenTheyGo) {
  level->RebuildNavigationGrid();
  EXPECT_NE(AnchorCost(), 0);
  EXPECT_NE(grid->StampedNavObject(heap), nullptr);
  hub.GetNavigationGrid()->RemoveObject(heap);
  EXPECT_EQ(AnchorCost(), 0);
  EXPECT_EQ(grid->StampedNavObject(heap), nullptr);
  // A rebuild stamps it again; clearing forgets every stamp.
  level->RebuildNavigationGrid();
  EXPECT_NE(AnchorCost(), 0);
  grid->Clear();
  EXPECT_EQ(AnchorCost(), 0);
  EXPECT_EQ(grid->StampedNavObject(heap), nullptr);
}

TEST_F(LevelGridTest, AStampTellsWhetherTheCellsWereFree) {
  EXPECT_TRUE(grid->StampObject(heap, false));
  auto other = std::unique_ptr<GFieldObject>(AsFieldObject(heapType->Clone()));
  auto placed = Placed(1);
  other->Init("other", placed.get(), nullptr, nullptr, nullptr);
  EXPECT_FALSE(grid->StampObject(other.get(), false));  // on the heap's cells
  EXPECT_EQ(grid->StampedNavObject(other.get()), nullptr);
  EXPECT_TRUE(grid->StampObject(other.get(), true));  // kept when blocked
  grid->RemoveObject(other.get());
  // Objects without a footprint always fit.
  gametest::TestObject plain({GTypeId::GSimpleObject});
  EXPECT_TRUE(grid->StampObject(&plain, false));
}

TEST_F(LevelGridTest, ADropIsRefusedOnAnotherObjectAndAllowedOnFreeCells) {
  level->RebuildNavigationGrid();
  auto other = std::unique_ptr<GFieldObject>(AsFieldObject(heapType->Clone()));
  other->BuildMask();
  EXPECT_FALSE(grid->CanPlaceObject(other.get(), heap->GetPosition()));
  EXPECT_TRUE(grid->CanPlaceObject(other.get(), TVec2(800, 600)));
  // Without a level screen the world's edges still hold.
  hub.SetGameWnd(nullptr);
  EXPECT_TRUE(grid->CanPlaceObject(other.get(), TVec2(800, 600)));
  EXPECT_FALSE(grid->CanPlaceObject(other.get(), TVec2(2, 600)));
  // A game object without a field part cannot be dropped.
  gametest::TestObject plain({GTypeId::GSimpleObject});
  EXPECT_FALSE(grid->CanPlaceObject(&plain, TVec2(800, 600)));
}

// An object whose own drop test stands alone (as expander sources do).
class OwnDropTest : public GSimpleObject {
 public:
  bool CanPlace(const TVec2& point, int& count) override {
    count = 1;
    asked = ScreenPointToCell(point);
    return verdict;
  }
  bool verdict = true;
  GNavCellPos asked;
};

TEST_F(LevelGridTest, AnObjectsOwnDropTestStandsAlone) {
  level->RebuildNavigationGrid();
  OwnDropTest own;
  // Allowed on the heap's cells, refused on free ones: the grid does not test.
  EXPECT_TRUE(grid->CanPlaceObject(&own, heap->GetPosition()));
  EXPECT_EQ(own.asked, ScreenPointToCell(heap->GetPosition()));
  own.verdict = false;
  EXPECT_FALSE(grid->CanPlaceObject(&own, TVec2(800, 600)));
  EXPECT_EQ(own.asked, ScreenPointToCell(TVec2(800, 600)));
}

TEST_F(LevelGridTest, TheMaskMapReadsThePlacedObjects) {
  grid->SetMaskMapDebug(true);
  const std::vector<uint8_t>& map = grid->GetMaskMap();
  ASSERT_EQ(map.size(), static_cast<size_t>(GNavigationGrid::kCellCount));
  EXPECT_TRUE(std::any_of(map.begin(), map.end(), [](uint8_t b) { return b != 0; }));
}

TEST_F(LevelGridTest, TheOverlaysAreBuiltWithoutADrawFront) {
  grid->showGrid = true;
  grid->DrawDebugLayers(100, 50, 900, 650);
  EXPECT_NE(grid->GetLastOverlay().Find(GOverlayLayer::kGridLines), nullptr);
}

}  // namespace
