/*
 * Builds small masks and compares them as text pictures, together with corner offsets worked out
 * by hand. Further tests cover reuse of a mask, a missing grid, and cell access with and without
 * storage.
 */
#include "src/objects/objectmask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The mask as text rows: '.' 0, '#' 255, digits for outline values.
std::vector<std::string> Rows(const GObjectMask& m) {
  std::vector<std::string> out;
  for (int y = 0; y < m.height; ++y) {
    std::string line;
    for (int x = 0; x < m.width; ++x) {
      uint8_t v = m.GetCellAt(x, y);
      // Only the last digit is shown, so 12 would look like 2; the tests keep to single-digit
      // values.
      line += v == 0 ? '.' : v == 255 ? '#' : static_cast<char>('0' + v % 10);
    }
    out.push_back(line);
  }
  return out;
}

// The grid must hold w * h values in row order. The mask copies what it needs, so a temporary
// vector will do.
GObjectMask Build(const std::vector<uint8_t>& grid, int w, int h) {
  GObjectMask m;
  m.Build(grid.data(), w, h);
  return m;
}

TEST(ObjectMask, OneCellFootprint) {
  GObjectMask m = Build({1}, 1, 1);
  EXPECT_EQ(Rows(m), (std::vector<std::string>{"111", "1#1", "111"}));
  EXPECT_EQ(m.corners[0], (GMaskCorner{0, -14}));
  EXPECT_EQ(m.corners[1], (GMaskCorner{-28, 0}));
  EXPECT_EQ(m.corners[2], (GMaskCorner{28, 0}));
  EXPECT_EQ(m.corners[3], (GMaskCorner{0, 14}));
}

TEST(ObjectMask, OutlineKeepsValuesInteriorIs255) {
  // Two by three cells give a mask of 4 x 5. Corner 1 is (-28 * 2, 14 * 2 - 14) = (-56, 14).
  GObjectMask m = Build({2, 2, 2, 2, 2, 2}, 2, 3);
  EXPECT_EQ(Rows(m), (std::vector<std::string>{"2222", "2##2", "2##2", "2##2", "2222"}));
  EXPECT_EQ(m.corners[1], (GMaskCorner{-56, 14}));
  EXPECT_EQ(m.corners[2], (GMaskCorner{84, 28}));
  EXPECT_EQ(m.corners[3], (GMaskCorner{28, 56}));
}

// The column scans stop at mask rows 0 and 6, where they already find a value, so they leave the
// middle row alone as well.
TEST(ObjectMask, RowThatSeesNothingStaysEmpty) {
  // Mask row 3 looks at log rows 1..3, all zero.
  GObjectMask m = Build({1, 0, 0, 0, 1}, 1, 5);
  std::vector<std::string> rows = Rows(m);
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[3], "...");
  EXPECT_EQ(rows[0], "111");
  EXPECT_EQ(rows[6], "111");
}

// Index 4 held a 7 in the top row of the 5-wide mask and is the centre of the 3-wide one. The
// scans stop at the border, so without clearing the centre would stay 7 instead of becoming 255.
TEST(ObjectMask, RebuildSmallerClearsTheOldOutline) {
  GObjectMask m = Build(std::vector<uint8_t>(9, 7), 3, 3);
  ASSERT_EQ(m.width, 5);
  std::vector<uint8_t> one{1};
  m.Build(one.data(), 1, 1);
  EXPECT_EQ(Rows(m), (std::vector<std::string>{"111", "1#1", "111"}));
  EXPECT_EQ(m.cells.size(), 9u);
}

TEST(ObjectMask, NoLogGrid) {
  GObjectMask m;
  m.Build(nullptr, 0, 0);
  EXPECT_EQ(Rows(m), (std::vector<std::string>{"..", ".."}));
  for (const GMaskCorner& c : m.corners) EXPECT_EQ(c, (GMaskCorner{0, -14}));
}

TEST(ObjectMask, CellAccessAndStorage) {
  GObjectMask m;
  m.Resize(3, 2);
  m.SetCell(2, 1, 9);
  m.SetCell(3, 0, 5);   // outside: ignored
  m.SetCell(-1, 0, 5);  // outside: ignored
  EXPECT_EQ(m.GetCellAt(2, 1), 9);
  EXPECT_EQ(m.GetCellAt(3, 0), 0);
  // Cell (2, 1) lands at 2 + 1 * 3 = 5, the last byte.
  EXPECT_EQ(m.cells, (std::vector<uint8_t>{0, 0, 0, 0, 0, 9}));

  GObjectMask copy;
  copy.Assign(m);
  EXPECT_EQ(copy.GetCellAt(2, 1), 9);
  EXPECT_EQ(copy.width, 3);

  m.FreeCells();
  EXPECT_EQ(m.width, 3);
  EXPECT_EQ(m.height, 2);
  EXPECT_TRUE(m.cells.empty());
  EXPECT_EQ(m.GetCellAt(2, 1), 0);
  m.SetCell(2, 1, 4);  // no storage: nothing
  EXPECT_EQ(m.GetCellAt(2, 1), 0);
}

}  // namespace
