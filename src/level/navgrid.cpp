#include "src/level/navgrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Ceiling of a / b for b > 0: the truncated quotient, plus 1 when the remainder is positive.
int CeilDiv(int a, int b) {
  int q = a / b;
  return a % b > 0 ? q + 1 : q;
}

}  // namespace

GNavCellPos ScreenToCell(int x, int y) {
  return GNavCellPos(CeilDiv(x - 2 * y - 28, 56) + 42, CeilDiv(x / 2 + y - 14, 28));
}

GNavCellPos ScreenPointToCell(const TVec2& p) { return ScreenToCell(TruncTowardZero(p.x), TruncTowardZero(p.y)); }

TVec2 CellToScreen(int column, int row) {
  return TVec2(static_cast<float>((column + row - 42) * 28), static_cast<float>((row - column + 42) * 14));
}

TVec2 SnapToCellCenter(const TVec2& p) { return CellToScreenPoint(ScreenPointToCell(p)); }

TVec2 ViewRectCenter(const GWorldRect& r) {
  return TVec2(r.left + static_cast<float>(TruncTowardZero(r.right - r.left) / 2),
               r.top + static_cast<float>(TruncTowardZero(r.bottom - r.top) / 2));
}

// --- Cell store ------------------------------------------------------------------------------

bool GNavCells::Allocate(int columns, int rows) {
  Release();
  if (columns <= 0 || rows <= 0) return false;
  columns_ = columns;
  rows_ = rows;
  stride_ = rows + 2;
  size_t n = static_cast<size_t>(columns + 2) * static_cast<size_t>(stride_);
  cost_.assign(n, 255);
  depth_.assign(n, Depth{0, 0, 0, 0, 0});
  work_.assign(n, Work{UINT32_MAX, 0, -1, 0, 0});
  heap_.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows) + 1, HeapEntry{0, 0});
  Fill(0);
  ResetMarks();
  return true;
}

void GNavCells::Release() {
  columns_ = rows_ = stride_ = 0;
  std::vector<uint8_t>().swap(cost_);
  std::vector<Depth>().swap(depth_);
  std::vector<Work>().swap(work_);
  std::vector<HeapEntry>().swap(heap_);
  heapSize_ = 0;
  base_ = 0;
}

void GNavCells::Fill(uint8_t cost) {
  for (int c = 0; c < columns_; ++c) {
    int i = Index(c, 0);
    std::memset(&cost_[static_cast<size_t>(i)], cost, static_cast<size_t>(rows_));
    std::fill(depth_.begin() + i, depth_.begin() + i + rows_, Depth{0, 0, 0, 0, 0});
  }
}

void GNavCells::ResetMarks() {
  for (int c = 0; c < columns_; ++c)
    for (int r = 0; r < rows_; ++r) work_[static_cast<size_t>(Index(c, r))].mark = 0;
  base_ = 2;
}

GNavCell GNavCells::GetCell(int column, int row) const {
  GNavCell cell;
  if (!IsInside(column, row)) {
    cell.cost = 255;
    return cell;
  }
  size_t i = static_cast<size_t>(Index(column, row));
  const Depth& d = depth_[i];
  cell.cost = cost_[i];
  cell.depth = d.depth;
  cell.depthLift = d.depthLift;
  cell.footprintColumn = d.column;
  cell.footprintRow = d.row;
  cell.footprintWidth = d.width;
  return cell;
}

void GNavCells::SetCost(int column, int row, uint8_t cost) {
  if (IsInside(column, row)) cost_[static_cast<size_t>(Index(column, row))] = cost;
}

void GNavCells::SetCell(int column, int row, const GNavCell& cell) {
  if (!IsInside(column, row)) return;
  size_t i = static_cast<size_t>(Index(column, row));
  cost_[i] = cell.cost;
  depth_[i] = Depth{cell.depth, cell.depthLift, cell.footprintColumn, cell.footprintRow, cell.footprintWidth};
}

// --- Grid ------------------------------------------------------------------------------------

GNavigationGrid::GNavigationGrid() = default;

bool GNavigationGrid::Init() {
  cells_.Allocate(kColumns, kRows);
  stamps_.clear();
  occupiedMark_.assign(kCellCount, 0);
  occupiedGen_ = 0;
  placeableColour = TColor32::FromRGBA(0, 128, 0, 127);
  blockedColour = TColor32::FromRGBA(255, 0, 0, 127);
  return true;
}

void GNavigationGrid::Clear() {
  cells_.Fill(0);
  stamps_.clear();
}

void GNavigationGrid::MakeStamp(const GNavObject* object, const GFootprint& fp, Stamp& s) const {
  GNavCellPos anchor = ScreenPointToCell(object->GetPosition());
  s.object = object;
  s.column = anchor.column - fp.width + 1;
  s.row = anchor.row;
  s.width = fp.width;
  s.height = fp.height;
  s.bytes.assign(fp.cells, fp.cells + static_cast<size_t>(fp.width) * static_cast<size_t>(fp.height));
  s.depth = object->HasVisual() ? object->GetDeltaZ() + 0.001f : 0.0f;
  s.deltaWzX = object->GetDeltaWzX();
  s.deltaWzZ = object->GetDeltaWzZ();
}

// Stamps the cells of s that lie in clip: the larger cost wins, a greater depth takes the
// cell's depth data over.
void GNavigationGrid::ApplyStamp(const Stamp& s, const Rect& clip) {
  const uint8_t* byte = s.bytes.data();
  for (int i = 0; i < s.height; ++i) {
    int row = s.row + i;
    for (int j = 0; j < s.width; ++j, ++byte) {
      int column = s.column + j;
      if (column < clip.left || column >= clip.right || row < clip.top || row >= clip.bottom) continue;
      if (!cells_.IsInside(column, row)) continue;
      GNavCell cell = cells_.GetCell(column, row);
      bool changed = false;
      if (*byte > cell.cost) {
        cell.cost = *byte;
        changed = true;
      }
      if (s.depth > cell.depth) {
        int fromRight = s.width - 1 - j;
        cell.depth = s.depth;
        cell.footprintRow = static_cast<uint8_t>(i);
        cell.footprintWidth = static_cast<uint8_t>(s.width);
        cell.footprintColumn = static_cast<uint8_t>(fromRight);
        cell.depthLift = (s.deltaWzX >= 1 && s.deltaWzX <= fromRight) ? s.deltaWzZ : 0.0f;
        changed = true;
      }
      if (changed) cells_.SetCell(column, row, cell);
    }
  }
}

bool GNavigationGrid::AddObject(const GNavObject* object, bool keepWhenBlocked) {
  if (!object) return true;
  GFootprint fp = object->GetFootprint();
  if (fp.IsEmpty()) return true;
  Stamp s;
  MakeStamp(object, fp, s);
  const Rect all{s.column, s.row, s.column + s.width, s.row + s.height};

  if (!keepWhenBlocked) {
    // A trial: any covered cell that is not free (cells outside the grid read 255) refuses it.
    for (int i = 0; i < s.height; ++i)
      for (int j = 0; j < s.width; ++j)
        if (cells_.GetCost(s.column + j, s.row + i) != 0) return false;
  }
  ApplyStamp(s, all);

  for (Stamp& old : stamps_) {
    if (old.object == object && old.column == s.column && old.row == s.row) {
      old = std::move(s);
      return true;
    }
  }
  stamps_.push_back(std::move(s));
  return true;
}

void GNavigationGrid::RemoveObject(const GNavObject* object) {
  if (!object || !cells_.HasCells()) return;
  std::vector<Rect> cleared;
  GFootprint fp = object->GetFootprint();
  if (!fp.IsEmpty()) {
    GNavCellPos anchor = ScreenPointToCell(object->GetPosition());
    int left = anchor.column - fp.width + 1;
    cleared.push_back(Rect{left, anchor.row, left + fp.width, anchor.row + fp.height});
  }
  // Its recorded stamps (normally the same rectangle) go as well.
  for (size_t k = 0; k < stamps_.size();) {
    const Stamp& s = stamps_[k];
    if (s.object != object) {
      ++k;
      continue;
    }
    Rect r{s.column, s.row, s.column + s.width, s.row + s.height};
    bool known = false;
    for (const Rect& c : cleared)
      known = known || (c.left == r.left && c.top == r.top && c.right == r.right && c.bottom == r.bottom);
    if (!known) cleared.push_back(r);
    stamps_.erase(stamps_.begin() + static_cast<std::ptrdiff_t>(k));
  }
  const GNavCell empty;
  for (const Rect& c : cleared)
    for (int row = c.top; row < c.bottom; ++row)
      for (int column = c.left; column < c.right; ++column) cells_.SetCell(column, row, empty);

  // The objects that also covered the cleared cells are stamped there again, in their order.
  for (const Rect& c : cleared) {
    for (const Stamp& s : stamps_) {
      if (s.column >= c.right || s.column + s.width <= c.left || s.row >= c.bottom ||
          s.row + s.height <= c.top)
        continue;
      ApplyStamp(s, c);
    }
  }
}

bool GNavigationGrid::CanPlaceObject(int column, int row, const TVec2& point, GNavObject* object) const {
  if (!object) return false;
  int count = 0;
  bool verdict = object->CanPlace(column, row, count);
  if (count > 0) return verdict;

  const GObjectMask& mask = object->GetMask();
  int px = TruncTowardZero(point.x);
  int py = TruncTowardZero(point.y);
  auto corner = [&](int k) {
    return TVec2(static_cast<float>(px + mask.corners[k].x), static_cast<float>(py + mask.corners[k].y));
  };
  const TVec2 points[4] = {corner(1), corner(0), corner(2), corner(3)};
  if (!hudAreas_ || !hudAreas_->IsOutsideHudAreas(points)) return false;

  int anchorColumn = column + 1;
  int anchorRow = row - 1;
  for (int i = 0; i < mask.height; ++i) {
    for (int j = 0; j < mask.width; ++j) {
      if (mask.GetCellAt(j, i) == 0) continue;
      if (cells_.GetCost(anchorColumn - mask.width + 1 + j, anchorRow + i) != 0) return false;
    }
  }
  return verdict;
}

float GNavigationGrid::GetCellDepth(int column, int row) const {
  GNavCell cell;
  if (cells_.IsInside(column, row)) cell = cells_.GetCell(column, row);
  const float kColumnStep = 0.0001f;
  float d = cell.depth;
  if (d > 0.01f && (cell.footprintColumn > 0 || cell.footprintRow > 0)) {
    int b = cell.footprintColumn;
    int c = cell.footprintRow;
    int w = cell.footprintWidth;
    float e = d + static_cast<float>(row - column - b - c + 71) - static_cast<float>(column + b) * kColumnStep;
    // A footprint one cell wide has no back columns to share the depth out over.
    float f = 0.0f;
    if (w > 1) f = (static_cast<float>(c + b) - static_cast<float>(b) * kColumnStep) / static_cast<float>(w - 1);
    if (cell.depthLift > 0.01f) f += cell.depthLift;
    return e + f;
  }
  return d + static_cast<float>(row - column + 71) - static_cast<float>(column) * kColumnStep;
}
