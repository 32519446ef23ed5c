#include "src/objects/cellgeometry.h"

GNavCellPos ScreenPointToCell(const TVec2& p) { return ScreenToCell(TruncTowardZero(p.x), TruncTowardZero(p.y)); }

TVec2 CellToScreen(int column, int row) {
  // Wide: any cell, however far outside the grid, has its point.
  long long c = column, r = row;
  return TVec2(static_cast<float>((c + r - 42) * 28), static_cast<float>((r - c + 42) * 14));
}

TVec2 SnapToCellCenter(const TVec2& p) { return CellToScreenPoint(ScreenPointToCell(p)); }
