/*
 * Exercises the navigation grid: converting between screen points and cells, stamping and removing
 * object footprints, the drawing depth that results, and the move-mode drop test. Fake objects
 * carry a small table of costs and sit on an anchor cell; the grid stamps them and the tests read
 * costs and depth data back, often as a text map with '.' for free, a digit for a cost and '#' for
 * 255. Init must run before stamping can change a cell. The grid remembers stamped objects by
 * address, so a fake must keep its address while stamped. The drop tests share a fixture with an
 * initialised grid.
 */
#include "src/level/navgrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "src/level/navtest_fixture.h"

namespace {

using navtest::DumpMap;
using navtest::FakeHudAreas;
using navtest::FakeObject;
using Map = std::vector<std::string>;

// Compares floats exactly on purpose: a rolled-back or restamped cell must hold the very same
// values, not close ones. A field added to GNavCell has to be added here too, or the restore tests
// will overlook it.
bool SameCell(const GNavCell& a, const GNavCell& b) {
  return a.cost == b.cost && a.depth == b.depth && a.depthLift == b.depthLift &&
         a.footprintColumn == b.footprintColumn && a.footprintRow == b.footprintRow &&
         a.footprintWidth == b.footprintWidth;
}

// --- Conversions -----------------------------------------------------------------------------

TEST(NavConversions, EveryCellRoundTrips) {
  for (int c = 0; c < GNavigationGrid::kColumns; ++c)
    for (int r = 0; r < GNavigationGrid::kRows; ++r) {
      TVec2 p = CellToScreen(c, r);
      // Cell centres are whole multiples of 28 and 14, so the casts to int lose nothing. ASSERT
      // stops at the first bad cell instead of reporting up to 5112 of them.
      ASSERT_EQ(ScreenToCell(static_cast<int>(p.x), static_cast<int>(p.y)), GNavCellPos(c, r)) << c << "," << r;
      ASSERT_EQ(ScreenPointToCell(p), GNavCellPos(c, r));
    }
}

TEST(NavConversions, KnownPoints) {
  struct Case {
    int x, y, column, row;
  };
  // The last four points are the centres of the grid's corner cells. (100, 50) is off centre: cell
  // (42, 4) has its centre at (112, 56), and 12/28 + 6/14 is about 0.86, below 1, so the point is
  // still inside that diamond.
  const Case cases[] = {
      {0, 0, 42, 0},     {100, 50, 42, 4}, {-1, -1, 42, 0},  {112, 56, 42, 4},
      {-1176, 588, 0, 0}, {784, -392, 70, 0}, {812, 1582, 0, 71}, {2772, 602, 70, 71},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScreenToCell(c.x, c.y), GNavCellPos(c.column, c.row)) << c.x << "," << c.y;
  EXPECT_EQ(CellToScreen(42, 4), TVec2(112, 56));
  EXPECT_EQ(CellToScreen(0, 0), TVec2(-1176, 588));
  EXPECT_EQ(CellToScreen(70, 71), TVec2(2772, 602));
  // Truncation toward zero before the ceiling rule.
  EXPECT_EQ(ScreenPointToCell(TVec2(-1.9f, -1.9f)), GNavCellPos(42, 0));
  // The point is first cut to (100, 50), which lies in cell (42, 4), and the result is that cell's
  // centre.
  EXPECT_EQ(SnapToCellCenter(TVec2(100.5f, 50.5f)), TVec2(112, 56));
  // Values far out of range land outside the grid instead of overflowing.
  GNavCellPos far = ScreenPointToCell(TVec2(1e30f, NAN));
  // Only "outside the grid" is required, not a particular cell. Converting such a float or NaN
  // straight to int is undefined in C++, so the conversion has to deal with the range before it
  // casts.
  EXPECT_FALSE(far.column >= 0 && far.column < 71 && far.row >= 0 && far.row < 72);
}

TEST(NavConversions, ViewRectCenterHalvesInIntegers) {
  GWorldRect r;
  r.left = 10.5f;
  r.top = 20;
  r.right = 811.9f;  // width 801.4 -> 801 / 2 = 400
  r.bottom = 621;    // height 601 -> 300
  // The left edge keeps its fraction while the half width is a whole number: 10.5 + 400 = 410.5
  // and 20 + 300 = 320. Halving in floats would give 411.2 and 320.5.
  EXPECT_EQ(ViewRectCenter(r), TVec2(410.5f, 320));
}

// --- Store -----------------------------------------------------------------------------------

TEST(NavGrid, BeforeInitEveryCellIsBlocked) {
  GNavigationGrid grid;
  EXPECT_EQ(grid.GetCost(0, 0), 255);
  EXPECT_EQ(grid.GetCost(35, 36), 255);
  // Starts with a cell in it so that the check below shows a failed search empties the caller's
  // path.
  GCellPath path{GNavCellPos(1, 1)};
  EXPECT_FALSE(grid.GetCells().FindPath(0, 0, 5, 5, path));
  EXPECT_TRUE(path.empty());
  FakeObject o({{1}});
  o.At(10, 10);
  // Cells read 255 before Init, so a trial meets a blocked cell and fails. With keepWhenBlocked
  // the call succeeds although its writes are skipped, and the removal that follows must cope with
  // having no cells.
  EXPECT_FALSE(grid.AddObject(&o, false));
  EXPECT_TRUE(grid.AddObject(&o, true));
  grid.RemoveObject(&o);
  EXPECT_EQ(grid.GetCost(10, 10), 255);
  GRoute route;
  grid.BuildRoute(TVec2(0, 0), TVec2(300, 100), route);
  // Even without a cell path the route still holds its exact end points.
  EXPECT_EQ(route, (GRoute{TVec2(0, 0), TVec2(300, 100)}));
  TVec2 out;
  EXPECT_FALSE(grid.FindFreePoint("", TVec2(0, 0), out));
}

TEST(NavGrid, InitAllocatesFreeCellsAndColours) {
  GNavigationGrid grid;
  EXPECT_TRUE(grid.Init());
  EXPECT_EQ(grid.GetCells().GetColumns(), 71);
  EXPECT_EQ(grid.GetCells().GetRows(), 72);
  EXPECT_EQ(grid.GetCost(0, 0), 0);
  EXPECT_EQ(grid.GetCost(70, 71), 0);
  EXPECT_EQ(grid.GetCost(71, 0), 255);
  EXPECT_EQ(grid.GetCost(0, -1), 255);
  EXPECT_EQ(grid.placeableColour, TColor32::FromRGBA(0, 128, 0, 127));
  EXPECT_EQ(grid.blockedColour, TColor32::FromRGBA(255, 0, 0, 127));
  EXPECT_EQ(grid.GetWorldWidth(), 1600);
  EXPECT_EQ(grid.GetWorldHeight(), 1200);
  GNavCell outside = grid.GetCells().GetCell(-1, 3);
  EXPECT_EQ(outside.cost, 255);
  EXPECT_EQ(outside.depth, 0);
}

// --- Stamping --------------------------------------------------------------------------------

TEST(NavStamp, FootprintLandsLeftOfTheAnchorAndTheLargerCostWins) {
  GNavigationGrid grid;
  grid.Init();
  FakeObject a({{1, 2}, {3, 4}});
  a.At(10, 10);  // covers columns 9..10, rows 10..11
  EXPECT_TRUE(grid.AddObject(&a, true));
  // The map starts at column 8, row 9 and shows a free border around the 2 x 2 footprint, so a
  // stamp shifted by one cell would be noticed. The anchor is the footprint's top right cell.
  EXPECT_EQ(DumpMap(grid.GetCells(), 8, 9, 4, 4), (Map{"....", ".12.", ".34.", "...."}));

  FakeObject b({{255, 0}, {0, 1}});
  b.At(10, 10);
  EXPECT_TRUE(grid.AddObject(&b, true));
  // Cell by cell the larger cost stays: max(1, 255) is '#', max(2, 0) is 2, max(3, 0) is 3 and
  // max(4, 1) is 4. A zero in a later footprint never frees a cell.
  EXPECT_EQ(DumpMap(grid.GetCells(), 8, 9, 4, 4), (Map{"....", ".#2.", ".34.", "...."}));
}

// Cost and depth data are decided separately, so one cell can hold the cost of one object and the
// depth of another. The names high and low refer to the costs 5 and 1; their depths are the other
// way round.
TEST(NavStamp, DepthDataFollowsTheGreaterStampDepth) {
  GNavigationGrid grid;
  grid.Init();
  FakeObject high({{5, 5, 5}});
  high.At(30, 30);
  high.deltaZ = 1;
  FakeObject low({{1, 1, 1}});
  low.At(30, 30);
  low.deltaZ = 3;
  low.deltaWzX = 1;
  low.deltaWzZ = 0.25f;
  grid.AddObject(&high, true);
  grid.AddObject(&low, true);
  // The lower cost stays, the greater depth takes the depth data over.
  GNavCell right = grid.GetCells().GetCell(30, 30);
  EXPECT_EQ(right.cost, 5);
  EXPECT_FLOAT_EQ(right.depth, 3.001f);
  EXPECT_EQ(right.footprintColumn, 0);
  EXPECT_EQ(right.footprintWidth, 3);
  EXPECT_EQ(right.depthLift, 0);  // deltaWZ_X 1 > 0 columns from the right
  GNavCell left = grid.GetCells().GetCell(28, 30);
  EXPECT_EQ(left.footprintColumn, 2);
  // This cell is 2 columns from the right, which deltaWZ_X 1 does not exceed, so it gets the lift
  // that the right-hand cell was refused.
  EXPECT_EQ(left.depthLift, 0.25f);

  // An object without a visual stamps no depth.
  GNavigationGrid plain;
  plain.Init();
  high.visual = false;
  plain.AddObject(&high, true);
  EXPECT_EQ(plain.GetCells().GetCell(30, 30).cost, 5);
  EXPECT_EQ(plain.GetCells().GetCell(30, 30).depth, 0);
}

TEST(NavStamp, FailedTrialLeavesEveryCellAsItWas) {
  GNavigationGrid grid;
  grid.Init();
  FakeObject first({{0, 7}});
  first.At(21, 20);  // cost 7 at (21, 20), depth data on (20, 20) and (21, 20)
  first.deltaZ = 2;
  grid.AddObject(&first, true);
  std::vector<GNavCell> before;
  // Takes 5 x 4 cells, one more than the trial covers on nearly each side, so a stray write next
  // to the rectangle shows up as well. The second loop must visit them in the same order, because
  // k only counts along.
  for (int c = 18; c <= 22; ++c)
    for (int r = 19; r <= 22; ++r) before.push_back(grid.GetCells().GetCell(c, r));

  FakeObject trial({{255, 255, 255}, {255, 255, 255}});
  trial.At(22, 20);  // columns 20..22, rows 20..21: meets the cost 7
  trial.deltaZ = 9;
  // The trial covers the free-cost cell (20, 20) as well as the cost 7 at (21, 20). Its depth of 9
  // would win over the 2 stamped there, so a partial stamp would be visible in the depth data even
  // where the cost is 0.
  EXPECT_FALSE(grid.AddObject(&trial, false));
  size_t k = 0;
  for (int c = 18; c <= 22; ++c)
    for (int r = 19; r <= 22; ++r) EXPECT_TRUE(SameCell(grid.GetCells().GetCell(c, r), before[k++])) << c << "," << r;

  // Off the edge: the cells outside read blocked, so the trial fails; kept, the inside is stamped.
  FakeObject edge({{3, 3}});
  // The anchor is the right-hand cell, so a footprint two cells wide covers columns -1 and 0 here.
  edge.At(0, 40);
  EXPECT_FALSE(grid.AddObject(&edge, false));
  EXPECT_EQ(grid.GetCost(0, 40), 0);
  EXPECT_TRUE(grid.AddObject(&edge, true));
  EXPECT_EQ(grid.GetCost(0, 40), 3);

  // A trial on free cells stamps.
  trial.At(40, 40);
  EXPECT_TRUE(grid.AddObject(&trial, false));
  EXPECT_EQ(DumpMap(grid.GetCells(), 38, 40, 3, 2), (Map{"###", "###"}));
}

TEST(NavStamp, EmptyFootprintStampsNothing) {
  GNavigationGrid grid;
  grid.Init();
  FakeObject none;
  none.At(10, 10);
  // With no covered cell there is nothing to be blocked, so even a trial succeeds. A null object
  // is accepted in the same way.
  EXPECT_TRUE(grid.AddObject(&none, false));
  EXPECT_TRUE(grid.AddObject(nullptr, false));
  EXPECT_EQ(grid.GetCost(10, 10), 0);
}

// --- Unstamping ------------------------------------------------------------------------------

TEST(NavUnstamp, OverlappedCellsKeepTheOtherObject) {
  GNavigationGrid grid;
  grid.Init();
  FakeObject wall({{255, 255, 255}});
  wall.At(12, 10);  // (10..12, 10)
  wall.deltaZ = 4;
  FakeObject post({{5}, {5}});
  post.At(11, 9);  // (11, 9..10)
  post.deltaZ = 1;
  grid.AddObject(&wall, true);
  grid.AddObject(&post, true);
  EXPECT_EQ(DumpMap(grid.GetCells(), 10, 9, 3, 2), (Map{".5.", "###"}));

  grid.RemoveObject(&wall);
  // Clearing the wall's rectangle also wipes the post's lower cell (11, 10), which must be stamped
  // again with cost 5. The cell (11, 9) lies outside that rectangle and is left alone.
  EXPECT_EQ(DumpMap(grid.GetCells(), 10, 9, 3, 2), (Map{".5.", ".5."}));
  GNavCell shared = grid.GetCells().GetCell(11, 10);
  // While both stood here the wall's depth of 4.001 had won, so the post's own depth data has to
  // come from its kept stamp and not from the cell.
  EXPECT_FLOAT_EQ(shared.depth, 1.001f);
  EXPECT_EQ(shared.footprintRow, 1);
  EXPECT_EQ(shared.footprintWidth, 1);

  grid.RemoveObject(&post);
  EXPECT_EQ(DumpMap(grid.GetCells(), 10, 9, 3, 2), (Map{"...", "..."}));
  EXPECT_EQ(grid.GetCells().GetCell(11, 10).depth, 0);
}

TEST(NavUnstamp, ClearForgetsTheStampedObjects) {
  GNavigationGrid grid;
  grid.Init();
  FakeObject a({{9, 9}});
  a.At(11, 10);
  FakeObject b({{2}});
  b.At(10, 10);
  grid.AddObject(&a, true);
  grid.AddObject(&b, true);
  grid.Clear();
  EXPECT_EQ(grid.GetCost(10, 10), 0);
  grid.AddObject(&b, true);
  // a is not stamped any more: removing it clears its rectangle, b comes back.
  grid.RemoveObject(&a);
  // Before Clear the shared cell held 9, the larger of 9 and 2. Reading 2 now shows that nothing
  // of a's cost was kept.
  EXPECT_EQ(DumpMap(grid.GetCells(), 10, 10, 2, 1), (Map{"2."}));
}

TEST(NavUnstamp, RestampedOrMovedObjectLeavesNothingBehind) {
  GNavigationGrid grid;
  grid.Init();
  FakeObject o({{4, 4}});
  o.At(11, 10);
  grid.AddObject(&o, true);
  // Needs keepWhenBlocked: as a trial this would fail on the object's own cost 4.
  grid.AddObject(&o, true);
  // Moved without being unstamped first: both places are its stamps.
  o.At(21, 20);
  grid.AddObject(&o, true);
  // One removal has to drop each stamp of this object, including those at the earlier position. A
  // stamp left in the list could be put back when a neighbour is removed later.
  grid.RemoveObject(&o);
  EXPECT_EQ(DumpMap(grid.GetCells(), 10, 10, 2, 1), (Map{".."}));
  EXPECT_EQ(DumpMap(grid.GetCells(), 20, 20, 2, 1), (Map{".."}));
}

TEST(NavUnstamp, RemovalMatchesARebuildWithoutTheObject) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(42);
  for (int round = 0; round < 40; ++round) {
    // Sized once and not grown afterwards, because the grid keeps the addresses of these elements.
    std::vector<FakeObject> objects(12);
    for (FakeObject& o : objects) {
      int w = 1 + static_cast<int>(rng() % 4), h = 1 + static_cast<int>(rng() % 4);
      o.width = w;
      o.height = h;
      o.logGrid.resize(static_cast<size_t>(w * h));
      for (uint8_t& v : o.logGrid) v = static_cast<uint8_t>(rng() % 3 == 0 ? 0 : rng() % 256);
      o.mask.Build(o.logGrid.data(), w, h);
      // Anchors in 10..17 with sizes up to 4 cover columns 7..17 and rows 10..20, so footprints
      // overlap heavily and stay within the window of 5..24 compared below.
      o.At(static_cast<int>(rng() % 8) + 10, static_cast<int>(rng() % 8) + 10);
      // Only four depths for twelve objects, so equal depths are certain. On a tie the stamping
      // order decides whose depth data stays, so removal must restamp the neighbours in their
      // original order to match the rebuild.
      o.deltaZ = static_cast<float>(rng() % 4);
      o.deltaWzX = static_cast<int>(rng() % 3);
      o.deltaWzZ = 0.5f;
    }
    GNavigationGrid grid;
    grid.Init();
    for (const FakeObject& o : objects) grid.AddObject(&o, true);
    size_t gone = rng() % objects.size();
    grid.RemoveObject(&objects[gone]);

    GNavigationGrid rebuilt;
    rebuilt.Init();
    for (size_t i = 0; i < objects.size(); ++i)
      if (i != gone) rebuilt.AddObject(&objects[i], true);
    for (int c = 5; c < 25; ++c)
      for (int r = 5; r < 25; ++r)
        ASSERT_TRUE(SameCell(grid.GetCells().GetCell(c, r), rebuilt.GetCells().GetCell(c, r)))
            << "round " << round << " cell " << c << "," << r;
  }
}

// --- Depth -----------------------------------------------------------------------------------

TEST(NavDepth, FreeCellsDrawFurtherDownInFront) {
  GNavigationGrid grid;
  grid.Init();
  // A free cell's depth is row - column + 71, less 0.0001 per column: 20 - 10 + 71 = 81, less
  // 0.001.
  EXPECT_NEAR(grid.GetCellDepth(10, 20), 81.0f - 0.001f, 1e-4f);
  // One step of (row - column) adds 1; a column further right takes 0.0001.
  EXPECT_NEAR(grid.GetCellDepth(10, 21) - grid.GetCellDepth(10, 20), 1.0f, 1e-4f);
  // Both cells have row - column = 11, so only the column term differs. Floats near 82 are about
  // 0.000008 apart, which is why the tolerance is not tighter.
  EXPECT_NEAR(grid.GetCellDepth(11, 22) - grid.GetCellDepth(10, 21), -0.0001f, 2e-5f);
  // Outside the grid: no depth data.
  EXPECT_NEAR(grid.GetCellDepth(-1, 5), 77.0001f, 1e-4f);
}

TEST(NavDepth, FootprintCellsDrawAtTheAnchorPlusAShare) {
  GNavigationGrid grid;
  grid.Init();
  FakeObject o({{1, 1, 1}, {1, 1, 1}});
  o.At(40, 30);  // columns 38..40, rows 30..31
  o.deltaZ = 5;
  o.deltaWzX = 2;
  o.deltaWzZ = 0.5f;
  grid.AddObject(&o, true);
  float anchor = grid.GetCellDepth(40, 30);
  // The anchor cell adds its stamped depth of 5.001 to the free-cell value 30 - 40 + 71 = 61, less
  // 0.004.
  EXPECT_NEAR(anchor, 5.001f + 61.0f - 0.004f, 1e-4f);
  // share is what a cell adds to the anchor's depth. With b columns from the right and c rows down
  // it is (b + c - 0.0001 * b) / 2 for this width of 3, plus deltaWZ_Z once b reaches deltaWZ_X.
  // For (38, 31) that is 2.9998 / 2 + 0.5 = 1.9999.
  struct Case {
    int column, row;
    float share;
  };
  const Case cases[] = {
      {39, 30, (1 - 0.0001f) / 2},           // b 1, c 0
      {38, 30, (2 - 0.0002f) / 2 + 0.5f},    // b 2, lifted
      {40, 31, 1.0f / 2},                    // b 0, c 1
      {38, 31, (3 - 0.0002f) / 2 + 0.5f},    // b 2, c 1, lifted
  };
  for (const Case& c : cases)
    EXPECT_NEAR(grid.GetCellDepth(c.column, c.row), anchor + c.share, 2e-4f) << c.column << "," << c.row;
}

TEST(NavDepth, OneCellWideFootprintHasNoShare) {
  GNavigationGrid grid;
  grid.Init();
  FakeObject o({{1}, {1}, {1}});
  o.At(20, 10);
  o.deltaZ = 2;
  grid.AddObject(&o, true);
  float anchor = grid.GetCellDepth(20, 10);
  for (int row = 11; row <= 12; ++row) {
    float d = grid.GetCellDepth(20, row);
    // Lower rows of a one-cell-wide footprint draw at exactly the anchor's depth, where free cells
    // would gain 1 per row. The finite check comes first so that a division by zero is reported as
    // such.
    EXPECT_TRUE(std::isfinite(d));
    EXPECT_FLOAT_EQ(d, anchor);
  }
}

// --- Drop test -------------------------------------------------------------------------------

struct DropFixture : ::testing::Test {
  // GoogleTest builds a new fixture for each test, so costs, recorded calls and veto settings do
  // not carry over.
  DropFixture() : object({{1}}) {
    grid.Init();
    grid.SetHudAreas(&hud);
  }
  GNavigationGrid grid;
  FakeHudAreas hud;
  FakeObject object;
};

TEST_F(DropFixture, MaskMustFallOnFreeCells) {
  // The 3 x 3 mask of a one-cell footprint, anchored at (column + 1, row - 1), covers the
  // cells around the pointer cell.
  EXPECT_TRUE(grid.CanPlaceObject(30, 30, TVec2(0, 0), &object));
  struct Case {
    int column, row;
    uint8_t cost;
    bool placeable;
  };
  // For pointer cell (30, 30) the mask covers columns 29..31 and rows 29..31. A cost of 1 refuses
  // the drop just as 255 does, while blocked cells one step further out do not matter.
  const Case cases[] = {
      {31, 31, 255, false}, {29, 29, 1, false}, {30, 30, 9, false},
      {32, 30, 255, true},  {30, 28, 255, true},
  };
  for (const Case& c : cases) {
    grid.Clear();
    grid.GetCells().SetCost(c.column, c.row, c.cost);
    EXPECT_EQ(grid.CanPlaceObject(30, 30, TVec2(0, 0), &object), c.placeable) << c.column << "," << c.row;
  }
  grid.Clear();
  EXPECT_FALSE(grid.CanPlaceObject(0, 30, TVec2(0, 0), &object));   // leaves the grid on the left
  EXPECT_FALSE(grid.CanPlaceObject(30, 71, TVec2(0, 0), &object));  // and at the bottom
  // The mask covers columns and rows 0..2 here, the closest it can come to that corner.
  EXPECT_TRUE(grid.CanPlaceObject(1, 1, TVec2(0, 0), &object));
}

TEST_F(DropFixture, CornersGoToTheAreaTestInItsOrder) {
  EXPECT_TRUE(grid.CanPlaceObject(30, 30, TVec2(100.7f, 50.2f), &object));
  ASSERT_EQ(hud.calls.size(), 1u);
  // The drop point is cut to (100, 50), then the corners of one diamond follow as left, top, right
  // and bottom: 28 pixels to either side and 14 up and down.
  EXPECT_EQ(hud.calls[0], (std::vector<TVec2>{TVec2(72, 50), TVec2(100, 36), TVec2(128, 50), TVec2(100, 64)}));
  hud.outside = false;
  EXPECT_FALSE(grid.CanPlaceObject(30, 30, TVec2(100, 50), &object));
  grid.SetHudAreas(nullptr);
  hud.outside = true;
  // Without an area test the drop is refused, not allowed.
  EXPECT_FALSE(grid.CanPlaceObject(30, 30, TVec2(100, 50), &object));
}

TEST_F(DropFixture, VetoDecidesAloneOrAfterTheTest) {
  EXPECT_FALSE(grid.CanPlaceObject(30, 30, TVec2(0, 0), nullptr));

  object.vetoVerdict = false;
  EXPECT_FALSE(grid.CanPlaceObject(30, 30, TVec2(0, 0), &object));  // the test passes, the verdict stands
  // Two drops but one recorded call: the null object was refused before the areas were asked.
  EXPECT_EQ(hud.calls.size(), 1u);
  ASSERT_EQ(object.vetoCalls.size(), 1u);
  EXPECT_EQ(object.vetoCalls[0], GNavCellPos(30, 30));

  // With a count the verdict is the answer; neither the areas nor the cells are looked at.
  object.vetoCount = 1;
  object.vetoVerdict = true;
  grid.GetCells().SetCost(30, 30, 255);
  hud.outside = false;
  EXPECT_TRUE(grid.CanPlaceObject(30, 30, TVec2(0, 0), &object));
  object.vetoVerdict = false;
  EXPECT_FALSE(grid.CanPlaceObject(30, 30, TVec2(0, 0), &object));
  // Still the one call from before, so neither drop with a count reached the area test.
  EXPECT_EQ(hud.calls.size(), 1u);
}

}  // namespace
