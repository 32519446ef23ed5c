// Path search on the cell store, routes and free points.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "src/level/navgrid.h"

// --- A* --------------------------------------------------------------------------------------

struct GNavCells::Search {
  Work* work;
  int32_t* heapPos;
  HeapEntry* heap;
  const uint8_t* cost;
  const uint32_t* place;
  int size = 0;
  int stride;
  uint32_t open;
  int goalColumn, goalRow;

  void Place(int pos, const HeapEntry& e) {
    heap[pos] = e;
    heapPos[e.cell] = pos;
  }

  // A new entry rises past parents whose F is not smaller, an improved one only past
  // parents whose F is greater.
  template <bool kOnTies>
  void SiftUp(int pos) {
    const HeapEntry e = heap[pos];
    while (pos > 0) {
      const int parent = (pos - 1) >> 1;
      const HeapEntry p = heap[parent];
      if (kOnTies ? !(p.f >= e.f) : !(p.f > e.f)) break;
      Place(pos, p);
      pos = parent;
    }
    Place(pos, e);
  }

  void Push(int32_t cell, float f) {
    heap[size] = HeapEntry{f, cell};
    SiftUp<true>(size++);
  }

  // The last entry refills the root and sinks: it swaps with a child whose F is not greater
  // than its own, the right child when its F is not greater than the left's.
  int32_t PopRoot() {
    const int32_t root = heap[0].cell;
    const int n = --size;
    if (n == 0) return root;
    const HeapEntry e = heap[n];
    heap[n].f = std::numeric_limits<float>::infinity();  // the freed slot: no right child
    int pos = 0;
    for (int left = 1; left < n; left = 2 * pos + 1) {
      const int child = heap[left + 1].f <= heap[left].f ? left + 1 : left;
      if (!(heap[child].f <= e.f)) break;
      Place(pos, heap[child]);
      pos = child;
    }
    Place(pos, e);
    return root;
  }

  template <int kDc, int kDr>
  void Visit(int cell, int c, int r, float g) {
    const int n = cell + kDc * stride + kDr;
    Work& nw = work[n];
    if (nw.mark > open) return;  // closed, or the border outside the grid
    float step = static_cast<float>(cost[n] + 1);
    if (kDc != 0 && kDr != 0) {
      // No step squeezes past the corner of a blocked cell.
      if (cost[cell + kDc * stride] == 255 || cost[cell + kDr] == 255) return;
      step = step * 1.4f;
    }
    const float candidate = g + step;
    if (nw.mark == open) {
      if (nw.g > candidate) {
        nw.parent = cell;
        nw.g = candidate;
        const int pos = heapPos[n];
        heap[pos].f = candidate + nw.h;
        SiftUp<false>(pos);
      }
      return;
    }
    nw.mark = open;
    nw.g = candidate;
    nw.h = static_cast<float>(std::abs(c + kDc - goalColumn) + std::abs(r + kDr - goalRow));
    nw.parent = cell;
    Push(n, candidate + nw.h);
  }
};

// The open list is a binary min-heap on F in which every cell knows its position, so that an
// improved open cell needs no scan; the marks of one search are told apart from those of
// earlier searches by a base that moves on by two per search, so nothing is reset.
bool GNavCells::FindPath(int startColumn, int startRow, int goalColumn, int goalRow, GCellPath& path) {
  path.clear();
  if (!HasCells() || !IsInside(startColumn, startRow) || !IsInside(goalColumn, goalRow)) return false;
  if (startColumn == goalColumn && startRow == goalRow) return false;

  if (base_ >= UINT32_MAX - 4) ResetMarks();
  base_ += 2;
  Search s;
  s.work = work_.data();
  s.heapPos = heapPos_.data();
  s.heap = heap_.data();
  s.cost = cost_.data();
  s.place = place_.data();
  s.stride = stride_;
  s.open = base_;
  s.goalColumn = goalColumn;
  s.goalRow = goalRow;
  const uint32_t closed = base_ + 1;
  Work* work = s.work;

  const int start = Index(startColumn, startRow);
  const int goal = Index(goalColumn, goalRow);
  work[start].mark = s.open;
  work[start].g = 0;
  work[start].h = static_cast<float>(std::abs(startColumn - goalColumn) + std::abs(startRow - goalRow));
  work[start].parent = -1;
  s.Push(start, work[start].h);

  bool found = false;
  while (s.size > 0) {
    const int cell = s.PopRoot();
    work[cell].mark = closed;
    const int c = static_cast<int>(s.place[cell] >> 16);
    const int r = static_cast<int>(s.place[cell] & 0xFFFF);
    const float g = work[cell].g;
    // Rows r - 1, r, r + 1 outer, columns c - 1, c, c + 1 inner.
    s.Visit<-1, -1>(cell, c, r, g);
    s.Visit<0, -1>(cell, c, r, g);
    s.Visit<1, -1>(cell, c, r, g);
    s.Visit<-1, 0>(cell, c, r, g);
    s.Visit<1, 0>(cell, c, r, g);
    s.Visit<-1, 1>(cell, c, r, g);
    s.Visit<0, 1>(cell, c, r, g);
    s.Visit<1, 1>(cell, c, r, g);
    if (work[goal].mark == s.open) {
      found = true;
      break;
    }
  }
  if (!found) return false;

  for (int cell = goal; cell >= 0; cell = work[cell].parent)
    path.push_back(GNavCellPos(static_cast<int>(s.place[cell] >> 16), static_cast<int>(s.place[cell] & 0xFFFF)));
  for (size_t i = 0, j = path.size() - 1; i < j; ++i, --j) std::swap(path[i], path[j]);
  return true;
}

// --- Routes ----------------------------------------------------------------------------------

void GNavigationGrid::BuildRoute(const TVec2& from, const TVec2& to, GRoute& route) {
  route.clear();
  GNavCellPos a = ScreenPointToCell(from);
  GNavCellPos b = ScreenPointToCell(to);
  cells_.FindPath(a.column, a.row, b.column, b.row, pathScratch_);
  route.reserve(pathScratch_.size() + 2);
  route.push_back(from);
  // The end cells give way to the exact end points.
  for (size_t i = 1; i + 1 < pathScratch_.size(); ++i) route.push_back(CellToScreenPoint(pathScratch_[i]));
  route.push_back(to);
  SmoothRoute(route);
}

namespace {

// A probe of the straight-walk test: the cell of the point must be inside and free.
bool ProbeFree(const GNavCells& cells, int x, int y) {
  GNavCellPos c = ScreenToCell(x, y);
  return cells.GetCost(c.column, c.row) == 0;
}

// Side probes whose column or row is 0 or less are not tested.
bool SideProbeFree(const GNavCells& cells, int x, int y) {
  GNavCellPos c = ScreenToCell(x, y);
  if (c.column <= 0 || c.row <= 0) return true;
  return cells.GetCost(c.column, c.row) == 0;
}

// The cells that screen points within the box may fall in: the column grows with x and falls
// with y, the row grows with both.
bool BoxFree(const GNavCells& cells, int x0, int y0, int x1, int y1) {
  GNavCellPos a = ScreenToCell(x0, y1), b = ScreenToCell(x1, y0);
  GNavCellPos top = ScreenToCell(x0, y0), bottom = ScreenToCell(x1, y1);
  return cells.AreaFree(a.column, top.row, b.column, bottom.row);
}

// Walks from a to c in 5-pixel steps, testing the cell under the walk and the cells 10 pixels
// to either side of it. The steps go in runs; a run whose surroundings are all free is clear
// without testing its points one by one.
bool StraightWalkClear(const GNavCells& cells, const TVec2& a, const TVec2& c) {
  TVec2 d = c - a;
  float len = std::sqrt(d.x * d.x + d.y * d.y);
  int px = 0, py = 0;
  TVec2 step(0, 0);
  if (len > 0) {
    float angle = d.x != 0 ? std::atan(d.y / d.x) : (d.y > 0 ? 1.5707964f : -1.5707964f);
    angle += 1.5707964f;
    px = static_cast<int>(10.0f * std::cos(angle));
    py = static_cast<int>(10.0f * std::sin(angle));
    step = d * (5.0f / len);
  }
  const int kRun = 8;
  // Side probes and truncation stay within this many pixels of the points.
  const int margin = std::abs(px) + std::abs(py) + 2;
  int qx[kRun], qy[kRun];
  TVec2 p = a;
  float t = 0;
  while (t <= len) {
    int n = 0;
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (; n < kRun && t <= len; ++n) {
      qx[n] = TruncTowardZero(p.x);
      qy[n] = TruncTowardZero(p.y);
      x0 = std::min(x0, qx[n]);
      x1 = std::max(x1, qx[n]);
      y0 = std::min(y0, qy[n]);
      y1 = std::max(y1, qy[n]);
      t += 5.0f;
      p += step;
    }
    if (BoxFree(cells, x0 - margin, y0 - margin, x1 + margin, y1 + margin)) continue;
    for (int k = 0; k < n; ++k) {
      if (!ProbeFree(cells, qx[k], qy[k])) return false;
      if (!SideProbeFree(cells, qx[k] + px, qy[k] + py) || !SideProbeFree(cells, qx[k] - px, qy[k] - py))
        return false;
    }
  }
  return true;
}

}  // namespace

void GNavigationGrid::SmoothRoute(GRoute& route) {
  smoothScratch_.clear();
  const size_t n = route.size();
  if (n >= 3) {
    // The anchor is the last point kept; the point after it goes while the walk from the
    // anchor to the point after that is clear.
    smoothScratch_.push_back(route[0]);
    TVec2 anchor = route[0];
    size_t next = 1;
    while (next + 1 < n) {
      if (!StraightWalkClear(cells_, anchor, route[next + 1])) {
        smoothScratch_.push_back(route[next]);
        anchor = route[next];
      }
      ++next;
    }
    for (; next < n; ++next) smoothScratch_.push_back(route[next]);
    route.swap(smoothScratch_);
  }
  RoundCorners(route);
}

TVec2 CatmullRomPoint(const TVec2& p0, const TVec2& p1, const TVec2& p2, const TVec2& p3, float t) {
  float t2 = t * t;
  float t3 = t2 * t;
  auto axis = [&](float a0, float a1, float a2, float a3) {
    return 0.5f * (2 * a1 + (a2 - a0) * t + (2 * a0 - 5 * a1 + 4 * a2 - a3) * t2 +
                   (3 * a1 - a0 - 3 * a2 + a3) * t3) +
           0.5f;
  };
  return TVec2(axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y));
}

void GNavigationGrid::RoundCorners(GRoute& route) {
  const size_t n = route.size();
  if (n < 3) return;
  smoothScratch_.clear();
  smoothScratch_.reserve(n * 6);
  smoothScratch_.push_back(route[0]);
  static const float kT[6] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
  for (size_t i = 1; i + 1 < n; ++i) {
    const TVec2 p = smoothScratch_.back();
    const TVec2 r = route[i];
    const TVec2 u = r - p;
    const TVec2 w = route[i + 1] - r;
    float d1 = std::sqrt(u.x * u.x + u.y * u.y);
    float d2 = std::sqrt(w.x * w.x + w.y * w.y);
    if (d1 == 0 || d2 == 0) {
      // A leg of no length has no direction to round along.
      smoothScratch_.push_back(r);
      continue;
    }
    TVec2 p0 = r - u * (50 / d1);
    TVec2 p1 = r - u * (15 / d1);
    TVec2 p2 = r + w * (15 / d2);
    TVec2 p3 = r + w * (50 / d2);
    for (float t : kT) smoothScratch_.push_back(CatmullRomPoint(p0, p1, p2, p3, t));
  }
  smoothScratch_.push_back(route[n - 1]);
  route.swap(smoothScratch_);
}

// --- Free points -----------------------------------------------------------------------------

bool GNavigationGrid::FindFreePoint(const str& name, const TVec2& point, TVec2& out) {
  if (!cells_.HasCells()) return false;
  if (++occupiedGen_ == 0) {
    occupiedMark_.assign(occupiedMark_.size(), 0);
    occupiedGen_ = 1;
  }
  const uint32_t gen = occupiedGen_;
  occupiedScratch_.clear();
  if (level_) level_->CollectDynamicObjectCells(name, occupiedScratch_);
  for (const GNavCellPos& c : occupiedScratch_)
    if (cells_.IsInside(c.column, c.row)) occupiedMark_[static_cast<size_t>(c.column + kColumns * c.row)] = gen;
  auto usable = [&](int column, int row) {
    return cells_.GetCost(column, row) == 0 && occupiedMark_[static_cast<size_t>(column + kColumns * row)] != gen;
  };

  GNavCellPos start = ScreenPointToCell(point);
  if (cells_.IsInside(start.column, start.row) && usable(start.column, start.row)) {
    out = point;
    return true;
  }

  const int cc = kColumns / 2;
  const int cr = kRows / 2;
  GNavCellPos target(cc, cr);
  bool found = cells_.GetCost(cc, cr) == 0;
  const int reach = (kColumns > kRows ? kColumns : kRows) / 2 - 1;
  for (int r = 1; !found && r <= reach; ++r) {
    for (int a = 1; !found && a >= -1; --a) {
      for (int b = -1; !found && b <= 1; ++b) {
        int column = cc + a * r;
        int row = cr + b * r;
        if (cells_.IsInside(column, row) && usable(column, row)) {
          target = GNavCellPos(column, row);
          found = true;
        }
      }
    }
  }
  if (!found) return false;
  if (!cells_.FindPath(start.column, start.row, target.column, target.row, pathScratch_)) return false;

  const GNavCellPos* lastFree = nullptr;
  for (const GNavCellPos& c : pathScratch_) {
    if (cells_.GetCost(c.column, c.row) != 0) continue;
    if (usable(c.column, c.row)) {
      out = CellToScreenPoint(c);
      return true;
    }
    lastFree = &c;
  }
  if (lastFree && lastFree->column != 0 && lastFree->row != 0) {
    out = CellToScreenPoint(*lastFree);
    return true;
  }
  return false;
}
