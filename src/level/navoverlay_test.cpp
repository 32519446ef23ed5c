/*
 * Checks the vertex lists that the grid builds for its overlays against a fake level with fake
 * objects. The tests set costs, objects and flags, build into one shared overlay and then compare
 * layer order, vertex positions and colours. Diamond layers are mostly checked by turning their
 * vertices back into cells, so the expectations can be written in columns and rows. Mask data has
 * to be captured with SetMaskMapDebug after the level's objects are set and before the overlay is
 * built.
 */
#include <gtest/gtest.h>

#include <vector>

#include "src/level/navgrid.h"
#include "src/level/navtest_fixture.h"

namespace {

using navtest::FakeLevel;
using navtest::FakeObject;

struct OverlayFixture : ::testing::Test {
  OverlayFixture() {
    grid.Init();
    grid.SetLevel(&level);
  }
  // The cells of a triangle list of diamonds, by their centres.
  std::vector<GNavCellPos> DiamondCells(const GOverlayLayer& layer, float zoom = 1) const {
    std::vector<GNavCellPos> out;
    // Six vertices make one diamond. Writing the bound as i + 5 keeps an empty list from wrapping
    // the unsigned size.
    for (size_t i = 0; i + 5 < layer.vertices.size(); i += 6) {
      const GOverlayVertex& left = layer.vertices[i];
      const GOverlayVertex& right = layer.vertices[i + 2];
      // The left and right corners are at indices 0 and 2 and share the centre's y. Dividing by
      // zoom undoes the scaling, but a view offset is not undone, so this suits layers built
      // without a view rectangle.
      out.push_back(ScreenPointToCell(TVec2((left.x + right.x) / 2 / zoom, left.y / zoom)));
    }
    return out;
  }
  GNavigationGrid grid;
  FakeLevel level;
  GNavOverlay overlay;
};

TEST_F(OverlayFixture, DiamondsAreTwoTrianglesScaledAndMovedByTheView) {
  GWorldRect view;
  view.left = 100;
  view.top = 50;
  grid.SetViewRect(&view);
  grid.GetCells().SetCost(10, 10, 5);
  grid.showWalkability = true;
  grid.BuildOverlay(2.0f, overlay);
  const GOverlayLayer* layer = overlay.Find(GOverlayLayer::kWalkability);
  ASSERT_NE(layer, nullptr);
  EXPECT_FALSE(layer->lines);
  ASSERT_EQ(layer->vertices.size(), 6u);
  // The offset is subtracted unscaled. At zoom 2 the half sizes are 28 * 2 = 56 and 56 / 2 = 28.
  const TVec2 c = CellToScreen(10, 10) * 2.0f - TVec2(100, 50);
  const float expected[6][2] = {{c.x - 56, c.y}, {c.x, c.y - 28}, {c.x + 56, c.y},
                                {c.x - 56, c.y}, {c.x + 56, c.y}, {c.x, c.y + 28}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(layer->vertices[static_cast<size_t>(i)].x, expected[i][0]) << i;
    EXPECT_EQ(layer->vertices[static_cast<size_t>(i)].y, expected[i][1]) << i;
    EXPECT_EQ(layer->vertices[static_cast<size_t>(i)].colour, TColor32::FromRGBA(255, 0, 0, 5));
  }
  // Half sizes in whole pixels: 28 x 0.55 -> 15, half of it 7.
  grid.SetViewRect(nullptr);
  grid.BuildOverlay(0.55f, overlay);
  layer = overlay.Find(GOverlayLayer::kWalkability);
  ASSERT_NE(layer, nullptr);
  const TVec2 d = CellToScreen(10, 10) * 0.55f;
  // Vertex 0 is the left corner and vertex 1 the top one.
  EXPECT_EQ(layer->vertices[0].x, d.x - 15);
  EXPECT_EQ(layer->vertices[1].y, d.y - 7);
}

TEST_F(OverlayFixture, LayersComeInDrawingOrder) {
  FakeObject walker;
  walker.At(5, 5);
  // Two route points give two segments, from the walker to the first point and on to the second,
  // hence four vertices below.
  walker.route = {CellToScreen(6, 6), CellToScreen(8, 6)};
  FakeObject standing;
  standing.At(7, 7);
  level.dynamic = {&walker, &standing};
  FakeObject bed({{1}});
  bed.At(10, 10);
  level.first = {&bed};
  grid.GetCells().SetCost(30, 30, 255);
  grid.AddHighlightCell(GNavCellPos(3, 4));
  grid.showPathPoints = grid.showWalkability = grid.showGrid = true;
  // This reads the placed objects right away, so it has to follow the assignment of level.first.
  grid.SetMaskMapDebug(true);
  grid.BuildOverlay(1.0f, overlay);

  ASSERT_EQ(overlay.count, 5);
  const GOverlayLayer::Kind order[] = {GOverlayLayer::kPathPoints, GOverlayLayer::kMaskMap,
                                       GOverlayLayer::kWalkability, GOverlayLayer::kGridLines,
                                       GOverlayLayer::kHighlight};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(overlay.layers[static_cast<size_t>(i)].kind, order[i]);

  // Path points: the line from the walker through its route; the one without a route draws nothing.
  const GOverlayLayer& path = overlay.layers[0];
  EXPECT_TRUE(path.lines);
  ASSERT_EQ(path.vertices.size(), 4u);
  EXPECT_EQ(path.vertices[0].x, CellToScreen(5, 5).x);
  EXPECT_EQ(path.vertices[3].x, CellToScreen(8, 6).x);
  EXPECT_EQ(path.vertices[0].colour, TColor32::FromRGBA(0, 255, 255, 170));

  // Grid lines: 72 column lines and 73 row lines through the cell corners.
  const GOverlayLayer& lines = overlay.layers[3];
  EXPECT_TRUE(lines.lines);
  ASSERT_EQ(lines.vertices.size(), 2u * (72 + 73));
  EXPECT_EQ(lines.vertices[0].x, -1204.0f);  // left corner of cell (0, 0)
  EXPECT_EQ(lines.vertices[0].y, 588.0f);
  EXPECT_EQ(lines.vertices[0].colour, TColor32::FromRGBA(0, 255, 0, 128));

  EXPECT_EQ(DiamondCells(overlay.layers[4]), (std::vector<GNavCellPos>{GNavCellPos(3, 4)}));
  EXPECT_EQ(overlay.layers[4].vertices[0].colour, TColor32::FromRGBA(0, 255, 0, 128));

  // Everything off: only the highlighted cells remain; cleared, nothing.
  grid.showPathPoints = grid.showWalkability = grid.showGrid = false;
  grid.SetMaskMapDebug(false);
  // The same overlay is reused on purpose: its count falls from 5 to 1, and slot 0, which held
  // path points, has to come back as the highlight layer.
  grid.BuildOverlay(1.0f, overlay);
  ASSERT_EQ(overlay.count, 1);
  EXPECT_EQ(overlay.layers[0].kind, GOverlayLayer::kHighlight);
  grid.ClearHighlightCells();
  grid.BuildOverlay(1.0f, overlay);
  EXPECT_EQ(overlay.count, 0);
}

TEST_F(OverlayFixture, MaskMapHoldsTheShiftedMasks) {
  FakeObject bed({{1}});
  bed.At(10, 10);
  FakeObject bare;  // no footprint: left out
  bare.At(40, 40);
  level.first = {&bed, &bare};
  grid.SetMaskMapDebug(true);
  const std::vector<uint8_t>& map = grid.GetMaskMap();
  // 71 columns times 72 rows.
  ASSERT_EQ(map.size(), 5112u);
  EXPECT_EQ(map[10 + 71 * 10], 255);
  // The one-cell footprint has a 3 x 3 mask: 255 in the middle and 1 at the two corners checked
  // here. Column 9, row 9 is index 9 + 639 = 648.
  EXPECT_EQ(map[9 + 71 * 9], 1);
  EXPECT_EQ(map[11 + 71 * 11], 1);
  int nonZero = 0;
  for (uint8_t v : map) nonZero += v != 0;
  // Nine cells from the bed; the object without a footprint at (40, 40) adds none.
  EXPECT_EQ(nonZero, 9);
  grid.BuildOverlay(1.0f, overlay);
  const GOverlayLayer* layer = overlay.Find(GOverlayLayer::kMaskMap);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->vertices.size(), 9u * 6);
  EXPECT_EQ(layer->vertices[0].colour.GetBlue(), 255);
  grid.SetMaskMapDebug(false);
  EXPECT_TRUE(grid.GetMaskMap().empty());
  EXPECT_FALSE(grid.showMaskMap);
}

TEST_F(OverlayFixture, MovedObjectShowsItsMaskInThePlacementColour) {
  FakeObject bed({{1}});
  bed.At(10, 10);
  grid.BuildMovedObjectCells(&bed, 1.0f, overlay);
  ASSERT_EQ(overlay.count, 1);
  std::vector<GNavCellPos> cells = DiamondCells(overlay.layers[0]);
  ASSERT_EQ(cells.size(), 9u);
  // Cells are emitted row by row, so the first is the lowest column and row and the ninth the
  // highest of both.
  EXPECT_EQ(cells[0], GNavCellPos(9, 9));
  EXPECT_EQ(cells[8], GNavCellPos(11, 11));
  // The placement state has not been set to 2 yet.
  EXPECT_EQ(overlay.layers[0].vertices[0].colour, grid.blockedColour);
  bed.placementState = 2;
  grid.BuildMovedObjectCells(&bed, 1.0f, overlay);
  EXPECT_EQ(overlay.layers[0].vertices[0].colour, grid.placeableColour);
}

TEST_F(OverlayFixture, ExpanderOnAContainerShowsTheContainerRow) {
  // Row 1 has a single non-zero cell, at j = 1. With the anchor at (20, 20) and width 3 it lies in
  // column 20 - 3 + 1 + 1 = 19, row 20 + 1 = 21.
  FakeObject container({{1, 1, 1}, {0, 5, 0}});
  container.At(20, 20);
  FakeObject expander({{1}});
  // Far from the container, so a cell near (5, 5) would show that the expander's own position was
  // used.
  expander.At(5, 5);
  expander.container = &container;
  expander.containerRow = 1;
  expander.placementState = 2;
  grid.BuildMovedObjectCells(&expander, 1.0f, overlay);
  ASSERT_EQ(overlay.count, 1);
  EXPECT_EQ(DiamondCells(overlay.layers[0]), (std::vector<GNavCellPos>{GNavCellPos(19, 21)}));
  EXPECT_EQ(overlay.layers[0].vertices[0].colour, grid.placeableColour);
  // Not in placement state 2: its own mask, in the blocked colour.
  expander.placementState = 1;
  grid.BuildMovedObjectCells(&expander, 1.0f, overlay);
  // The container is still set, but its row is looked up in placement state 2 alone, so the
  // expander's nine mask cells appear.
  EXPECT_EQ(DiamondCells(overlay.layers[0]).size(), 9u);
  EXPECT_EQ(overlay.layers[0].vertices[0].colour, grid.blockedColour);
}

}  // namespace
