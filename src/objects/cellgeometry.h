#pragma once
// The isometric field's cells: diamonds of 56 x 28 pixels, addressed by column and row, and
// the conversions between screen points and cells that the grid and the field objects share.
#include "core/base/vec.h"

struct GNavCellPos {
  int column = 0, row = 0;
  GNavCellPos() = default;
  GNavCellPos(int c, int r) : column(c), row(r) {}
  bool operator==(const GNavCellPos& o) const { return column == o.column && row == o.row; }
  bool operator!=(const GNavCellPos& o) const { return !(*this == o); }
};

// Truncation toward zero; values an int cannot hold (and NaN) land far outside the grid.
inline int TruncTowardZero(float v) {
  if (!(v > -1.0e8f)) return -100000000;
  if (v > 1.0e8f) return 100000000;
  return static_cast<int>(v);
}

// Ceiling of a / b for b > 0: the truncated quotient, plus 1 when the remainder is positive.
inline int CeilDivTruncated(int a, int b) {
  int q = a / b;
  return a % b > 0 ? q + 1 : q;
}

// Screen point -> cell (integer arithmetic; the result may lie outside the grid).
inline GNavCellPos ScreenToCell(int x, int y) {
  return GNavCellPos(CeilDivTruncated(x - 2 * y - 28, 56) + 42, CeilDivTruncated(x / 2 + y - 14, 28));
}
// Both coordinates truncated toward zero, then ScreenToCell.
GNavCellPos ScreenPointToCell(const TVec2& p);
// The cell's centre: ((column + row - 42) * 28, (row - column + 42) * 14).
TVec2 CellToScreen(int column, int row);
inline TVec2 CellToScreenPoint(const GNavCellPos& c) { return CellToScreen(c.column, c.row); }
TVec2 SnapToCellCenter(const TVec2& p);
