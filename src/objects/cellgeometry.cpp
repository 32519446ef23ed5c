#include "src/objects/cellgeometry.h"

GNavCellPos ScreenPointToCell(const TVec2& p) { return ScreenToCell(TruncTowardZero(p.x), TruncTowardZero(p.y)); }

TVec2 CellToScreen(int column, int row) {
  return TVec2(static_cast<float>((column + row - 42) * 28), static_cast<float>((row - column + 42) * 14));
}

TVec2 SnapToCellCenter(const TVec2& p) { return CellToScreenPoint(ScreenPointToCell(p)); }
