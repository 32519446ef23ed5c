#pragma once
// The placement mask of a game object: its "log_grid" footprint with a one-cell border,
// holding the outline values of the footprint and 255 inside, and the pixel offsets of the
// footprint's four iso corners from the object's anchor. The move-mode drop test, the mask-map
// overlay and the move highlight read it; the grid stamps the log grid itself.
#include <cstdint>
#include <vector>

struct GMaskCorner {
  int x = 0, y = 0;
  bool operator==(const GMaskCorner& o) const { return x == o.x && y == o.y; }
};

class GObjectMask {
 public:
  GObjectMask() = default;

  // Sets the size; the cell vector gets w x h bytes (new bytes 0, existing bytes kept in
  // linear order).
  void Resize(int w, int h);
  void ClearCells();
  // Releases the cell storage; width and height are kept.
  void FreeCells();
  // Nothing outside the mask.
  void SetCell(int x, int y, uint8_t value);
  // 0 outside the mask or without cells.
  uint8_t GetCellAt(int x, int y) const;
  void Assign(const GObjectMask& other);
  // Corners of a footprint of w x h log-grid cells.
  void ComputeIsoCorners(int w, int h);

  // Mask cell (x, y) against log-grid cell (x - 1 + dx, y - 1 + dy) for the six offsets of the
  // kind's neighbour table (0 row scan from the left, 1 column scan from the top, 2 row scan
  // from the right, 3 column scan from the bottom): the first non-zero value, 0 when none or
  // outside the mask. The result is written into the cell.
  uint8_t EdgeTest(int kind, int x, int y, const uint8_t* grid, int gw, int gh);
  void TraceRowEdges(const uint8_t* grid, int gw, int gh);
  void TraceColumnEdges(const uint8_t* grid, int gw, int gh);
  // Zero cells between the outline runs of each row become 255.
  void FillRowInteriors();

  // The base mask of a game object with a gw x gh log grid (row-major): border, outline,
  // interior and corners. Without a log grid: 2 x 2 zeros and corners (0, -14).
  void Build(const uint8_t* grid, int gw, int gh);

  int width = 0;
  int height = 0;
  GMaskCorner corners[4];
  std::vector<uint8_t> cells;  // row-major, (x, y) at x + y * width
};
