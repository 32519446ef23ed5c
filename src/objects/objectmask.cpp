/*
 * Turns a footprint grid into a mask two cells wider and higher, so mask cell (x, y) lies over
 * grid cell (x - 1, y - 1). Build sizes and clears the cells, scans inwards from all four sides to
 * lay the outline, then fills between outline runs. The fill must come last, because it tells
 * inside from outside by the outline cells it meets in a row.
 */
#include "src/objects/objectmask.h"

#include <cstddef>

namespace {

struct Offset {
  int dx, dy;
};

// Tried in order; the first non-zero log-grid value wins.
const Offset kNeighbours[4][6] = {
    {{0, 0}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}},      // row scan from the left
    {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}},      // column scan from the top
    {{0, 0}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}},   // row scan from the right
    {{0, 0}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}},   // column scan from the bottom
};

}  // namespace

// Bytes stay at their linear index, so after a change of width old values belong to other cells.
void GObjectMask::Resize(int w, int h) {
  width = w;
  height = h;
  size_t n = (w > 0 && h > 0) ? static_cast<size_t>(w) * static_cast<size_t>(h) : 0;
  cells.resize(n, 0);
}

void GObjectMask::ClearCells() { cells.assign(cells.size(), 0); }

// Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity.
void GObjectMask::FreeCells() { std::vector<uint8_t>().swap(cells); }

void GObjectMask::SetCell(int x, int y, uint8_t value) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  size_t i = static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(width);
  // The size alone is not enough: after FreeCells the width and height still admit cells that have
  // no storage.
  if (i < cells.size()) cells[i] = value;
}

uint8_t GObjectMask::GetCellAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  size_t i = static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(width);
  return i < cells.size() ? cells[i] : 0;
}

void GObjectMask::Assign(const GObjectMask& other) {
  width = other.width;
  height = other.height;
  for (int i = 0; i < 4; ++i) corners[i] = other.corners[i];
  cells = other.cells;
}

// A step along w moves (-28, 14) and a step along h moves (28, 14), both starting from (0, -14).
// For w = 2, h = 3 the last corner is (84 - 56, 28 + 42 - 14) = (28, 56).
void GObjectMask::ComputeIsoCorners(int w, int h) {
  corners[0] = {0, -14};
  corners[1] = {-28 * w, 14 * w - 14};
  corners[2] = {28 * h, 14 * h - 14};
  corners[3] = {28 * h - 28 * w, 14 * w + 14 * h - 14};
}

uint8_t GObjectMask::EdgeTest(int kind, int x, int y, const uint8_t* grid, int gw, int gh) {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  uint8_t result = 0;
  for (const Offset& o : kNeighbours[kind]) {
    int gx = x - 1 + o.dx;
    int gy = y - 1 + o.dy;
    if (gx < 0 || gy < 0 || gx >= gw || gy >= gh) continue;
    uint8_t v = grid[static_cast<size_t>(gy) * static_cast<size_t>(gw) + static_cast<size_t>(gx)];
    if (v != 0) {
      result = v;
      break;
    }
  }
  // Zero is written too, so a later scan can replace what an earlier one left in this cell.
  SetCell(x, y, result);
  return result;
}

void GObjectMask::TraceRowEdges(const uint8_t* grid, int gw, int gh) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      if (EdgeTest(0, x, y, grid, gw, gh) != 0) break;
    for (int x = width - 1; x >= 0; --x)
      if (EdgeTest(2, x, y, grid, gw, gh) != 0) break;
  }
}

void GObjectMask::TraceColumnEdges(const uint8_t* grid, int gw, int gh) {
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y)
      if (EdgeTest(1, x, y, grid, gw, gh) != 0) break;
    for (int y = height - 1; y >= 0; --y)
      if (EdgeTest(3, x, y, grid, gw, gh) != 0) break;
  }
}

// Each new run of non-zero cells flips the inside state. In "2..2" the first 2 switches it on,
// both zeros become 255, and the last 2 switches it off.
void GObjectMask::FillRowInteriors() {
  for (int y = 0; y < height; ++y) {
    bool inside = false;
    bool inRun = false;  // the previous cell, as the row was before filling, was non-zero
    for (int x = 0; x < width; ++x) {
      if (GetCellAt(x, y) != 0) {
        if (!inRun) inside = !inside;
        inRun = true;
      } else {
        inRun = false;
        if (inside) SetCell(x, y, 255);
      }
    }
  }
}

void GObjectMask::Build(const uint8_t* grid, int gw, int gh) {
  if (!grid || gw <= 0 || gh <= 0) gw = gh = 0;
  bool hadCells = !cells.empty();
  Resize(gw + 2, gh + 2);
  // Cells that grew from an empty vector are already zero; only a reused mask needs clearing.
  if (hadCells) ClearCells();
  if (gw > 0) {
    TraceRowEdges(grid, gw, gh);
    TraceColumnEdges(grid, gw, gh);
    FillRowInteriors();
  }
  ComputeIsoCorners(gw, gh);
}
