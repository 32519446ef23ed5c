#pragma once
// The level's isometric navigation grid: 71 columns by 72 rows of diamond cells (56 x 28
// pixels). It converts between screen points and cells, holds the walking cost and drawing
// depth that object footprints stamp into it, answers the move-mode drop test, finds A* paths,
// smooth routes and free standing points, and builds its developer overlays as plain vertex
// lists for the playfield to draw.
#include <cstdint>
#include <vector>

#include "core/base/str.h"
#include "core/base/vec.h"
#include "src/objects/cellgeometry.h"
#include "src/objects/objectmask.h"

using GCellPath = std::vector<GNavCellPos>;
// Screen points from the exact start to the exact destination.
using GRoute = std::vector<TVec2>;

// The playfield's visible-world rectangle.
struct GWorldRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};
// (left + (int)(right - left) / 2, top + (int)(bottom - top) / 2), halved in integers.
TVec2 ViewRectCenter(const GWorldRect& r);

// A footprint: width x height walking-cost bytes, row-major, 0 outside the shape.
struct GFootprint {
  int width = 0, height = 0;
  const uint8_t* cells = nullptr;
  bool IsEmpty() const { return width <= 0 || height <= 0 || !cells; }
};

// What the grid reads of a game object.
class GNavObject {
 public:
  virtual ~GNavObject() = default;
  // Screen point of the object's anchor.
  virtual TVec2 GetPosition() const = 0;
  // The "log_grid" footprint.
  virtual GFootprint GetFootprint() const = 0;
  virtual float GetDeltaZ() const = 0;    // "deltaZ"
  virtual int GetDeltaWzX() const = 0;    // "deltaWZ_X", truncated
  virtual float GetDeltaWzZ() const = 0;  // "deltaWZ_Z"
  virtual bool HasVisual() const = 0;
  virtual const GObjectMask& GetMask() const = 0;
  // The placement veto for a cell: the verdict; with count > 0 it stands alone.
  virtual bool CanPlace(int column, int row, int& count) {
    (void)column;
    (void)row;
    count = 0;
    return true;
  }
  virtual int GetPlacementState() const { return 0; }
  // The current route of a walking object, none otherwise.
  virtual const GRoute* GetRoute() const { return nullptr; }
  // An expander source attached to a container: the container and the footprint row of the
  // container that its slot names.
  virtual bool GetContainerRow(const GNavObject*& container, int& row) const {
    (void)container;
    (void)row;
    return false;
  }
};

// What the grid asks of the level.
class GNavLevel {
 public:
  virtual ~GNavLevel() = default;
  // The cell (ScreenPointToCell of the position) of every dynamic object whose name differs
  // from the given one, appended to out.
  virtual void CollectDynamicObjectCells(const str& name, std::vector<GNavCellPos>& out) const = 0;
  // The dynamic-object registry in order, appended to out.
  virtual void CollectDynamicObjects(std::vector<const GNavObject*>& out) const = 0;
  // The second (placed objects) registry, then the first, appended to out.
  virtual void CollectPlacedObjects(std::vector<const GNavObject*>& out) const = 0;
};

// The level screen's area test for a drop.
class GHudAreas {
 public:
  virtual ~GHudAreas() = default;
  // False when a point lies in a blocked screen area or outside the 1600 x 1200 world.
  virtual bool IsOutsideHudAreas(const TVec2 points[4]) const = 0;
};

// One cell's data: the walking cost (0 free, 1..254 weighted, 255 blocked by a footprint) and
// the depth data of the footprint that stamped it.
struct GNavCell {
  uint8_t cost = 0;
  float depth = 0;
  float depthLift = 0;
  uint8_t footprintColumn = 0;  // counted from the footprint's right-hand column
  uint8_t footprintRow = 0;
  uint8_t footprintWidth = 0;
};

// The cell store and the path search. Without cells every cell reads blocked.
class GNavCells {
 public:
  GNavCells() = default;
  GNavCells(const GNavCells&) = delete;
  GNavCells& operator=(const GNavCells&) = delete;

  // All cells free with no depth data; releases what was there first.
  bool Allocate(int columns, int rows);
  void Release();
  // Every cell gets this cost and no depth data.
  void Fill(uint8_t cost);

  bool HasCells() const { return columns_ > 0; }
  int GetColumns() const { return columns_; }
  int GetRows() const { return rows_; }
  bool IsInside(int column, int row) const {
    return column >= 0 && row >= 0 && column < columns_ && row < rows_;
  }
  // 255 outside the grid or without cells.
  uint8_t GetCost(int column, int row) const {
    return IsInside(column, row) ? cost_[Index(column, row)] : 255;
  }
  // Outside the grid: cost 255 and no depth data.
  GNavCell GetCell(int column, int row) const;
  // Writes outside the grid are skipped.
  void SetCost(int column, int row, uint8_t cost);
  void SetCell(int column, int row, const GNavCell& cell);
  // One footprint cell: the larger cost wins; a greater depth takes the depth data over.
  void StampCell(int column, int row, uint8_t cost, float depth, int footprintRow, int footprintWidth,
                 int fromRight, float lift);

  // Every cell of the rectangle (corners included) lies inside the grid and is free.
  bool AreaFree(int column0, int row0, int column1, int row1) const;

  // A* from start to goal; the path runs from the start cell to the goal cell, both included.
  // False (empty path) without cells, for a cell outside the grid, or when both are the same
  // cell; otherwise a path always exists (blocked cells are only expensive).
  bool FindPath(int startColumn, int startRow, int goalColumn, int goalRow, GCellPath& path);

 private:
  struct Depth {
    float depth, depthLift;
    uint8_t column, row, width;
  };
  // Per padded cell: `mark` below the search's base is unvisited, equal open, above closed
  // (the border is always above).
  struct Work {
    uint32_t mark;
    int32_t parent;
    float g, h;
  };
  struct HeapEntry {
    float f;
    int32_t cell;
  };

  // Padded index: one border cell around the grid.
  int Index(int column, int row) const { return (column + 1) * stride_ + row + 1; }
  void ResetMarks();
  struct Search;
  friend struct Search;

  int columns_ = 0, rows_ = 0, stride_ = 0;
  std::vector<uint8_t> cost_;  // padded, border 255
  std::vector<Depth> depth_;   // padded
  std::vector<Work> work_;     // padded
  std::vector<int32_t> heapPos_;  // padded: where an open cell sits in the heap
  std::vector<uint32_t> place_;  // padded: column << 16 | row
  std::vector<HeapEntry> heap_;
  uint32_t costVersion_ = 0;
  // Summed counts of non-free cells, rebuilt when a cost changed since.
  mutable std::vector<int32_t> sat_;
  mutable uint32_t satVersion_ = 0;
  uint32_t base_ = 0;
};

// A vertex of an overlay: a screen point and its colour.
struct GOverlayVertex {
  float x, y;
  TColor32 colour;
};

// One layer of an overlay, drawn in its own 2-D block (opened unless one is open).
struct GOverlayLayer {
  enum Kind { kPathPoints, kMaskMap, kWalkability, kGridLines, kHighlight, kMovedCells };
  Kind kind;
  bool lines;  // a line list (vertex pairs); otherwise a triangle list
  std::vector<GOverlayVertex> vertices;
};

// The layers in drawing order. Kept by the caller between frames so that its storage is reused.
struct GNavOverlay {
  std::vector<GOverlayLayer> layers;
  int count = 0;  // layers in use
  const GOverlayLayer* Find(GOverlayLayer::Kind kind) const;
};

class GNavigationGrid {
 public:
  static constexpr int kColumns = 71;
  static constexpr int kRows = 72;
  static constexpr int kCellCount = kColumns * kRows;

  GNavigationGrid();
  GNavigationGrid(const GNavigationGrid&) = delete;
  GNavigationGrid& operator=(const GNavigationGrid&) = delete;

  // 71 x 72 free cells, no depth data, no stamped objects.
  bool Init();
  // Every cell free with no depth data; forgets the stamped objects.
  void Clear();
  GNavCells& GetCells() { return cells_; }
  const GNavCells& GetCells() const { return cells_; }
  uint8_t GetCost(int column, int row) const { return cells_.GetCost(column, row); }

  // Stamps the object's footprint. With keepWhenBlocked false it is a trial: when a covered
  // cell was not free the grid is left as it was and the result is false.
  bool AddObject(const GNavObject* object, bool keepWhenBlocked);
  // Clears the object's footprint rectangle, then stamps the other objects that cover the
  // cleared cells again.
  void RemoveObject(const GNavObject* object);
  // The move-mode drop test for the cell under the pointer and the drop point.
  bool CanPlaceObject(int column, int row, const TVec2& point, GNavObject* object) const;
  // Drawing depth of something standing on the cell.
  float GetCellDepth(int column, int row) const;

  void AddHighlightCell(const GNavCellPos& cell) { highlighted_.push_back(cell); }
  void ClearHighlightCells() { highlighted_.clear(); }
  const std::vector<GNavCellPos>& GetHighlightCells() const { return highlighted_; }

  // Routes: the path of cells between the two points, smoothed and rounded; at least
  // [from, to].
  void BuildRoute(const TVec2& from, const TVec2& to, GRoute& route);
  // Removes the points that a clear straight walk can skip, then rounds the corners.
  void SmoothRoute(GRoute& route);
  // Each inner point becomes six spline points from 15 px before it to 15 px after it.
  void RoundCorners(GRoute& route);
  // The point itself when its cell is free and not occupied by another dynamic object;
  // otherwise the centre of the first usable cell on the way to the grid's centre.
  bool FindFreePoint(const str& name, const TVec2& point, TVec2& out);

  // The developer overlays and the highlighted cells, for a playfield zoom factor.
  void BuildOverlay(float zoom, GNavOverlay& out);
  // The move-mode highlight of the object being dragged.
  void BuildMovedObjectCells(const GNavObject* object, float zoom, GNavOverlay& out) const;
  // Switches the mask-map overlay; switched on, the map is built from the level's objects.
  void SetMaskMapDebug(bool on);
  const std::vector<uint8_t>& GetMaskMap() const { return maskMap_; }

  bool showGrid = false;
  bool showWalkability = false;
  bool showPathPoints = false;
  bool showMaskMap = false;
  TColor32 placeableColour;
  TColor32 blockedColour;

  // Set by the playfield control; only the overlays read it.
  void SetViewRect(const GWorldRect* rect) { viewRect_ = rect; }
  void SetLevel(const GNavLevel* level) { level_ = level; }
  void SetHudAreas(const GHudAreas* areas) { hudAreas_ = areas; }
  float GetWorldWidth() const { return worldWidth_; }
  float GetWorldHeight() const { return worldHeight_; }

 private:
  // What an object stamped, kept to stamp it again when a neighbour is removed.
  struct Stamp {
    const GNavObject* object;
    int column, row;  // top-left covered cell
    int width, height;
    std::vector<uint8_t> bytes;
    float depth;
    int deltaWzX;
    float deltaWzZ;
  };
  struct Rect {
    int left, top, right, bottom;  // cells, right and bottom exclusive
  };
  void MakeStamp(const GNavObject* object, const GFootprint& fp, const GNavCellPos& anchor, Stamp& s) const;
  void ApplyStamp(const Stamp& s, const Rect& clip);
  GOverlayLayer& NextLayer(GNavOverlay& out, GOverlayLayer::Kind kind, bool lines) const;
  void AddDiamond(GOverlayLayer& layer, int column, int row, float zoom, TColor32 colour) const;
  TVec2 ViewOffset() const;

  GNavCells cells_;
  float worldWidth_ = 1600, worldHeight_ = 1200;
  const GWorldRect* viewRect_ = nullptr;
  const GNavLevel* level_ = nullptr;
  const GHudAreas* hudAreas_ = nullptr;
  std::vector<Stamp> stamps_;  // the first stampCount_ are in use, in stamping order
  size_t stampCount_ = 0;
  std::vector<const GNavObject*> stampObjects_;  // their objects, for quick lookups
  std::vector<Rect> clearedScratch_;
  GRoute smoothScratch_;
  GCellPath pathScratch_;
  std::vector<GNavCellPos> highlighted_;
  std::vector<uint8_t> maskMap_;
  std::vector<GNavCellPos> occupiedScratch_;
  std::vector<uint32_t> occupiedMark_;
  uint32_t occupiedGen_ = 0;
  mutable std::vector<const GNavObject*> objectScratch_;
};

// The uniform Catmull-Rom point between p1 (t = 0) and p2 (t = 1), shifted by half a pixel.
TVec2 CatmullRomPoint(const TVec2& p0, const TVec2& p1, const TVec2& p2, const TVec2& p3, float t);
