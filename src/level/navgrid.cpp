/*
 * Keeps a grid of cell costs and depths into which objects press their footprints, and answers
 * placement and depth questions from it. An object's position becomes an anchor cell, MakeStamp
 * makes a record of its footprint, and ApplyStamp merges the record into the cells. Merging keeps
 * the larger value, so it cannot be undone in place: RemoveObject clears rectangles and stamps the
 * remaining records again in their order. Each cost change raises costVersion_, which tells
 * AreaFree to rebuild its table of counts.
 */
#include "src/level/navgrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TVec2 ViewRectCenter(const GWorldRect& r) {
  return TVec2(r.left + static_cast<float>(TruncTowardZero(r.right - r.left) / 2),
               r.top + static_cast<float>(TruncTowardZero(r.bottom - r.top) / 2));
}

// --- Cell store ------------------------------------------------------------------------------

bool GNavCells::Allocate(int columns, int rows) {
  // Old arrays go first, so a refused size leaves an empty grid and not the previous one.
  Release();
  if (columns <= 0 || rows <= 0) return false;
  columns_ = columns;
  rows_ = rows;
  // Cells lie column by column with a border of one cell on every side. A grid of 3 columns and 4
  // rows has a stride of 6 and 5 * 6 = 30 entries.
  stride_ = rows + 2;
  size_t n = static_cast<size_t>(columns + 2) * static_cast<size_t>(stride_);
  // The border has to stay at 255: Fill(0) below frees only the real cells, so a step over the
  // edge meets a blocked cell.
  cost_.assign(n, 255);
  depth_.assign(n, Depth{0, 0, 0, 0, 0});
  work_.assign(n, Work{UINT32_MAX, -1, 0, 0});
  heapPos_.assign(n, 0);
  place_.assign(n, 0);
  // Packs the column into the upper 16 bits and the row into the lower: (3, 5) becomes 3 * 65536 +
  // 5 = 196613. Both must stay below 65536.
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r < rows; ++r)
      place_[static_cast<size_t>(Index(c, r))] = static_cast<uint32_t>(c) << 16 | static_cast<uint32_t>(r);
  heap_.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows) + 1, HeapEntry{0, 0});
  Fill(0);
  ResetMarks();
  return true;
}

void GNavCells::Release() {
  columns_ = rows_ = stride_ = 0;
  ++costVersion_;
  // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
  std::vector<int32_t>().swap(sat_);
  std::vector<uint8_t>().swap(cost_);
  std::vector<Depth>().swap(depth_);
  std::vector<Work>().swap(work_);
  std::vector<int32_t>().swap(heapPos_);
  std::vector<uint32_t>().swap(place_);
  std::vector<HeapEntry>().swap(heap_);
  base_ = 0;
}

void GNavCells::Fill(uint8_t cost) {
  for (int c = 0; c < columns_; ++c) {
    int i = Index(c, 0);
    // The rows of a column are adjacent in memory, so one memset covers them without touching the
    // border.
    std::memset(&cost_[static_cast<size_t>(i)], cost, static_cast<size_t>(rows_));
    std::fill(depth_.begin() + i, depth_.begin() + i + rows_, Depth{0, 0, 0, 0, 0});
  }
  ++costVersion_;
}

// Both corners are inclusive. A rectangle that is reversed or leaves the grid counts as not free.
bool GNavCells::AreaFree(int column0, int row0, int column1, int row1) const {
  if (column0 < 0 || row0 < 0 || column1 >= columns_ || row1 >= rows_ || column0 > column1 || row0 > row1)
    return false;
  // One more than the rows, because the table has a leading row and column of zeros that spare the
  // edge cases below.
  const int stride = rows_ + 1;
  // Rebuilt only after a cost has changed, so a series of questions on an unchanged grid costs
  // four reads each.
  if (satVersion_ != costVersion_ || sat_.empty()) {
    // Counts of non-free cells over the rectangles from (0, 0).
    sat_.assign(static_cast<size_t>((columns_ + 1) * stride), 0);
    for (int c = 0; c < columns_; ++c) {
      // run counts the blocked cells of this column down to r; adding the entry of the previous
      // column gives the whole rectangle.
      int32_t run = 0;
      for (int r = 0; r < rows_; ++r) {
        run += cost_[static_cast<size_t>(Index(c, r))] != 0;
        sat_[static_cast<size_t>((c + 1) * stride + r + 1)] = sat_[static_cast<size_t>(c * stride + r + 1)] + run;
      }
    }
    satVersion_ = costVersion_;
  }
  auto at = [&](int c, int r) { return sat_[static_cast<size_t>(c * stride + r)]; };
  // The strips left of and above the area are subtracted, and their shared corner, subtracted
  // twice, is added back. With only (2, 3) blocked, the area (1, 1) to (2, 3) gives 1 - 0 - 0 + 0
  // = 1, so it is not free.
  return at(column1 + 1, row1 + 1) - at(column0, row1 + 1) - at(column1 + 1, row0) + at(column0, row0) == 0;
}

void GNavCells::ResetMarks() {
  for (int c = 0; c < columns_; ++c)
    for (int r = 0; r < rows_; ++r) work_[static_cast<size_t>(Index(c, r))].mark = 0;
  // Starts above the 0 that the real cells' marks were just given.
  base_ = 2;
}

GNavCell GNavCells::GetCell(int column, int row) const {
  GNavCell cell;
  if (!IsInside(column, row)) {
    // Outside cells read as blocked, with the other fields at their defaults.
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
  if (!IsInside(column, row)) return;
  cost_[static_cast<size_t>(Index(column, row))] = cost;
  ++costVersion_;
}

// Replaces the cell outright, where StampCell can only raise it. That is what lets RemoveObject
// lower a cell again.
void GNavCells::SetCell(int column, int row, const GNavCell& cell) {
  if (!IsInside(column, row)) return;
  size_t i = static_cast<size_t>(Index(column, row));
  cost_[i] = cell.cost;
  ++costVersion_;
  depth_[i] = Depth{cell.depth, cell.depthLift, cell.footprintColumn, cell.footprintRow, cell.footprintWidth};
}

// --- Grid ------------------------------------------------------------------------------------

GNavigationGrid::GNavigationGrid() = default;

bool GNavigationGrid::Init() {
  cells_.Allocate(kColumns, kRows);
  stampCount_ = 0;
  stampObjects_.clear();
  occupiedMark_.assign(kCellCount, 0);
  occupiedGen_ = 0;
  placeableColour = TColor32::FromRGBA(0, 128, 0, 127);
  blockedColour = TColor32::FromRGBA(255, 0, 0, 127);
  return true;
}

void GNavigationGrid::Clear() {
  cells_.Fill(0);
  // The records stay allocated for the restamping that follows.
  stampCount_ = 0;
  stampObjects_.clear();
}

void GNavigationGrid::MakeStamp(const GNavObject* object, const GFootprint& fp, const GNavCellPos& anchor,
                                Stamp& s) const {
  s.object = object;
  // The anchor is the top right cell of the footprint: width 3 at column 10 covers columns 8 to
  // 10.
  s.column = anchor.column - fp.width + 1;
  s.row = anchor.row;
  s.width = fp.width;
  s.height = fp.height;
  // A copy, so that later restamping does not depend on the object's footprint memory.
  s.bytes.assign(fp.cells, fp.cells + static_cast<size_t>(fp.width) * static_cast<size_t>(fp.height));
  // The small addition lets an object with a visual and a delta of 0 win over an untouched cell,
  // whose depth is 0; StampCell asks for strictly greater.
  s.depth = object->HasVisual() ? object->GetDeltaZ() + 0.001f : 0.0f;
  s.deltaWzX = object->GetDeltaWzX();
  s.deltaWzZ = object->GetDeltaWzZ();
}

void GNavCells::StampCell(int column, int row, uint8_t cost, float depth, int footprintRow, int footprintWidth,
                          int fromRight, float lift) {
  if (!IsInside(column, row)) return;
  size_t i = static_cast<size_t>(Index(column, row));
  if (cost > cost_[i]) {
    cost_[i] = cost;
    ++costVersion_;
  }
  Depth& d = depth_[i];
  // On equal depth the earlier stamp keeps the cell, so the order of the records matters. Row,
  // width and column are stored as bytes and must fit in 255.
  if (depth > d.depth) {
    d.depth = depth;
    d.row = static_cast<uint8_t>(footprintRow);
    d.width = static_cast<uint8_t>(footprintWidth);
    d.column = static_cast<uint8_t>(fromRight);
    d.depthLift = lift;
  }
}

// Stamps the cells of s that lie in clip: the larger cost wins, a greater depth takes the
// cell's depth data over.
void GNavigationGrid::ApplyStamp(const Stamp& s, const Rect& clip) {
  // Turns the clip into the stamp's own columns and rows, ends exclusive. A stamp at column 8, 3
  // wide, clipped to 9..20 gives j from 1 to 2; without overlap the loops do not run.
  const int j0 = std::max(0, clip.left - s.column), j1 = std::min(s.width, clip.right - s.column);
  const int i0 = std::max(0, clip.top - s.row), i1 = std::min(s.height, clip.bottom - s.row);
  for (int i = i0; i < i1; ++i) {
    const uint8_t* bytes = s.bytes.data() + static_cast<size_t>(i) * static_cast<size_t>(s.width);
    for (int j = j0; j < j1; ++j) {
      const int fromRight = s.width - 1 - j;
      // Cells at least deltaWzX columns from the right edge are lifted. Width 3 and deltaWzX 1
      // lift the two left cells; a deltaWzX of 0 or less lifts none.
      const float lift = (s.deltaWzX >= 1 && s.deltaWzX <= fromRight) ? s.deltaWzZ : 0.0f;
      cells_.StampCell(s.column + j, s.row + i, bytes[j], s.depth, i, s.width, fromRight, lift);
    }
  }
}

// False comes only from a failed trial, before anything is recorded. A missing object or an empty
// footprint counts as success and stamps nothing.
bool GNavigationGrid::AddObject(const GNavObject* object, bool keepWhenBlocked) {
  if (!object) return true;
  GFootprint fp = object->GetFootprint();
  if (fp.IsEmpty()) return true;
  GNavCellPos anchor = ScreenPointToCell(object->GetPosition());
  const int left = anchor.column - fp.width + 1;
  if (!keepWhenBlocked) {
    // A trial: any covered cell that is not free (cells outside the grid read 255) refuses it.
    for (int i = 0; i < fp.height; ++i)
      for (int j = 0; j < fp.width; ++j)
        if (cells_.GetCost(left + j, anchor.row + i) != 0) return false;
  }

  // The record of the object at this place is renewed, or a new one follows the others.
  size_t k = 0;
  // A record is known by object and place together, so an object added again elsewhere gets a
  // second record.
  for (; k < stampCount_; ++k)
    if (stampObjects_[k] == object && stamps_[k].column == left && stamps_[k].row == anchor.row) break;
  if (k == stampCount_) {
    // stamps_ may be longer than stampCount_: records beyond it are spare and reused with their
    // byte buffers. stampObjects_ has exactly stampCount_ entries, in the same order.
    if (stampCount_ == stamps_.size()) stamps_.emplace_back();
    stampObjects_.push_back(object);
    ++stampCount_;
  }
  Stamp& s = stamps_[k];
  MakeStamp(object, fp, anchor, s);
  ApplyStamp(s, Rect{s.column, s.row, s.column + s.width, s.row + s.height});
  return true;
}

void GNavigationGrid::RemoveObject(const GNavObject* object) {
  if (!object || !cells_.HasCells()) return;
  std::vector<Rect>& cleared = clearedScratch_;
  cleared.clear();
  // The rectangle at the current position is cleared even if no record matches it.
  GFootprint fp = object->GetFootprint();
  if (!fp.IsEmpty()) {
    GNavCellPos anchor = ScreenPointToCell(object->GetPosition());
    int left = anchor.column - fp.width + 1;
    cleared.push_back(Rect{left, anchor.row, left + fp.width, anchor.row + fp.height});
  }
  // Its recorded stamps (normally the same rectangle) go as well; the others keep their order.
  for (size_t k = 0; k < stampCount_;) {
    if (stampObjects_[k] != object) {
      ++k;
      continue;
    }
    // The rectangle is copied out before the rotation below, which puts another record in this
    // place. k then stays put, because the next record has moved into it.
    const Stamp& s = stamps_[k];
    Rect r{s.column, s.row, s.column + s.width, s.row + s.height};
    bool known = false;
    for (const Rect& c : cleared)
      known = known || (c.left == r.left && c.top == r.top && c.right == r.right && c.bottom == r.bottom);
    if (!known) cleared.push_back(r);
    // Moves the record to the end of the live ones, where it becomes a spare, and keeps the order
    // of the rest.
    std::rotate(stamps_.begin() + static_cast<std::ptrdiff_t>(k), stamps_.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                stamps_.begin() + static_cast<std::ptrdiff_t>(stampCount_));
    stampObjects_.erase(stampObjects_.begin() + static_cast<std::ptrdiff_t>(k));
    --stampCount_;
  }
  const GNavCell empty;
  // All rectangles are cleared before any restamping; otherwise clearing a later one could wipe
  // cells just restored in an overlap.
  for (const Rect& c : cleared)
    for (int row = c.top; row < c.bottom; ++row)
      for (int column = c.left; column < c.right; ++column) cells_.SetCell(column, row, empty);

  // The objects that also covered the cleared cells are stamped there again, in their order.
  for (const Rect& c : cleared) {
    for (size_t k = 0; k < stampCount_; ++k) {
      const Stamp& s = stamps_[k];
      if (s.column >= c.right || s.column + s.width <= c.left || s.row >= c.bottom ||
          s.row + s.height <= c.top)
        continue;
      // Clipped to the cleared rectangle, so cells outside it are left as they are.
      ApplyStamp(s, c);
    }
  }
}

bool GNavigationGrid::CanPlaceObject(int column, int row, const TVec2& point, GNavObject* object) const {
  if (!object) return false;
  int count = 0;
  bool verdict = object->CanPlace(column, row, count);
  // A count above zero makes the object's own answer final; the HUD and cell tests are skipped.
  if (count > 0) return verdict;

  const GObjectMask& mask = object->GetMask();
  int px = TruncTowardZero(point.x);
  int py = TruncTowardZero(point.y);
  auto corner = [&](int k) {
    return TVec2(static_cast<float>(px + mask.corners[k].x), static_cast<float>(py + mask.corners[k].y));
  };
  const TVec2 points[4] = {corner(1), corner(0), corner(2), corner(3)};
  // Without HUD areas to ask, placement is refused.
  if (!hudAreas_ || !hudAreas_->IsOutsideHudAreas(points)) return false;

  // The mask hangs from a cell one column right and one row up. For (10, 10) and a mask 2 wide,
  // the columns are 10 and 11 and the rows start at 9.
  int anchorColumn = column + 1;
  int anchorRow = row - 1;
  for (int i = 0; i < mask.height; ++i) {
    for (int j = 0; j < mask.width; ++j) {
      // Empty mask cells may lie over blocked ground or outside the grid, unlike in AddObject's
      // trial, which tests the whole rectangle.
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
  // Applies to covered cells other than the anchor, which already gets the right value from the
  // plain formula at the end.
  if (d > 0.01f && (cell.footprintColumn > 0 || cell.footprintRow > 0)) {
    int b = cell.footprintColumn;
    int c = cell.footprintRow;
    int w = cell.footprintWidth;
    // column + b and row - c are the anchor's column and row, so e is the same for the whole
    // footprint: the anchor's own depth.
    float e = d + static_cast<float>(row - column - b - c + 71) - static_cast<float>(column + b) * kColumnStep;
    // A footprint one cell wide has no back columns to share the depth out over.
    float f = 0.0f;
    // Spreads the cells behind the anchor's depth by their distance from it. With w = 3, b = 2 and
    // c = 0 this adds (2 - 0.0002) / 2 = 0.9999.
    if (w > 1) f = (static_cast<float>(c + b) - static_cast<float>(b) * kColumnStep) / static_cast<float>(w - 1);
    if (cell.depthLift > 0.01f) f += cell.depthLift;
    return e + f;
  }
  return d + static_cast<float>(row - column + 71) - static_cast<float>(column) * kColumnStep;
}
