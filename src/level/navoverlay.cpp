// The grid's developer overlays, the highlighted cells and the move-mode highlight, built as
// vertex lists in screen pixels of the playfield.
#include "src/level/navgrid.h"

// The search ends at count rather than at layers.size(), because slots past count can still hold
// vertices of an earlier, larger build. Null means that the last build opened no layer of this
// kind.
const GOverlayLayer* GNavOverlay::Find(GOverlayLayer::Kind kind) const {
  for (int i = 0; i < count; ++i)
    if (layers[static_cast<size_t>(i)].kind == kind) return &layers[static_cast<size_t>(i)];
  return nullptr;
}

// Takes the next slot and counts it at once, so a layer exists even if no vertex follows. Slots
// are reused from build to build, and layers grows when count has reached its size. Growing may
// move the slots, so a caller finishes one layer before it asks for the next.
GOverlayLayer& GNavigationGrid::NextLayer(GNavOverlay& out, GOverlayLayer::Kind kind, bool lines) const {
  if (out.count == static_cast<int>(out.layers.size())) out.layers.emplace_back();
  GOverlayLayer& layer = out.layers[static_cast<size_t>(out.count++)];
  layer.kind = kind;
  layer.lines = lines;
  layer.vertices.clear();
  return layer;
}

// The offset is in zoomed pixels: callers scale by zoom first and subtract this afterwards.
TVec2 GNavigationGrid::ViewOffset() const {
  return viewRect_ ? TVec2(viewRect_->left, viewRect_->top) : TVec2(0, 0);
}

// Two triangles: left, top, right and left, right, bottom.
void GNavigationGrid::AddDiamond(GOverlayLayer& layer, int column, int row, float zoom, TColor32 colour) const {
  TVec2 c = CellToScreen(column, row) * zoom - ViewOffset();
  // The half height is derived from the truncated half width by integer division: at zoom 0.9,
  // 25.2 becomes 25 and the half height 12.
  int halfWidth = TruncTowardZero(28.0f * zoom);
  float hw = static_cast<float>(halfWidth);
  float hh = static_cast<float>(halfWidth / 2);
  const GOverlayVertex left{c.x - hw, c.y, colour}, top{c.x, c.y - hh, colour};
  const GOverlayVertex right{c.x + hw, c.y, colour}, bottom{c.x, c.y + hh, colour};
  layer.vertices.insert(layer.vertices.end(), {left, top, right, left, right, bottom});
}

void GNavigationGrid::BuildOverlay(float zoom, GNavOverlay& out) {
  out.count = 0;
  const TVec2 offset = ViewOffset();

  if (showPathPoints && level_) {
    GOverlayLayer& layer = NextLayer(out, GOverlayLayer::kPathPoints, true);
    const TColor32 colour = TColor32::FromRGBA(0, 255, 255, 170);
    // The scratch list is shared with SetMaskMapDebug and may still hold its objects.
    objectScratch_.clear();
    level_->CollectDynamicObjects(objectScratch_);
    for (const GNavObject* object : objectScratch_) {
      const GRoute* route = object ? object->GetRoute() : nullptr;
      if (!route || route->empty()) continue;
      // The first segment starts at the object itself, so a route of n points gives n segments and
      // 2n vertices.
      TVec2 from = object->GetPosition() * zoom - offset;
      for (const TVec2& p : *route) {
        TVec2 to = p * zoom - offset;
        layer.vertices.push_back({from.x, from.y, colour});
        layer.vertices.push_back({to.x, to.y, colour});
        from = to;
      }
    }
  }

  // The flag alone draws nothing: SetMaskMapDebug has to fill the map first.
  if (showMaskMap && !maskMap_.empty()) {
    GOverlayLayer& layer = NextLayer(out, GOverlayLayer::kMaskMap, false);
    for (size_t i = 0; i < maskMap_.size(); ++i) {
      if (maskMap_[i] == 0) continue;
      int index = static_cast<int>(i);
      // The map is stored row by row, so index 720 with 71 columns is column 10, row 10. The mask
      // value serves as alpha.
      AddDiamond(layer, index % kColumns, index / kColumns, zoom, TColor32::FromRGBA(0, 0, 255, maskMap_[i]));
    }
  }

  if (showWalkability && cells_.HasCells()) {
    GOverlayLayer& layer = NextLayer(out, GOverlayLayer::kWalkability, false);
    for (int column = 0; column < cells_.GetColumns(); ++column) {
      for (int row = 0; row < cells_.GetRows(); ++row) {
        uint8_t cost = cells_.GetCost(column, row);
        // The cost is the alpha: a cell of cost 5 is barely tinted, one of 255 is opaque.
        if (cost != 0) AddDiamond(layer, column, row, zoom, TColor32::FromRGBA(255, 0, 0, cost));
      }
    }
  }

  if (showGrid && cells_.HasCells()) {
    GOverlayLayer& layer = NextLayer(out, GOverlayLayer::kGridLines, true);
    const TColor32 colour = TColor32::FromRGBA(0, 255, 0, 128);
    // Cell corners lie half a cell off the centres: lines of constant column - 0.5 and row - 0.5.
    auto corner = [&](float column, float row) {
      // Fractional cells are allowed here: (-0.5, -0.5) gives x = (-1 - 42) * 28 = -1204 and y =
      // 42 * 14 = 588 before zoom and offset.
      TVec2 p((column + row - 42.0f) * 28.0f, (row - column + 42.0f) * 14.0f);
      p = p * zoom - offset;
      return GOverlayVertex{p.x, p.y, colour};
    };
    const float lastColumn = static_cast<float>(cells_.GetColumns()) - 0.5f;
    const float lastRow = static_cast<float>(cells_.GetRows()) - 0.5f;
    // The bound is inclusive because n columns have n + 1 borders.
    for (int k = 0; k <= cells_.GetColumns(); ++k) {
      float column = static_cast<float>(k) - 0.5f;
      layer.vertices.push_back(corner(column, -0.5f));
      layer.vertices.push_back(corner(column, lastRow));
    }
    for (int k = 0; k <= cells_.GetRows(); ++k) {
      float row = static_cast<float>(k) - 0.5f;
      layer.vertices.push_back(corner(-0.5f, row));
      layer.vertices.push_back(corner(lastColumn, row));
    }
  }

  if (!highlighted_.empty()) {
    GOverlayLayer& layer = NextLayer(out, GOverlayLayer::kHighlight, false);
    const TColor32 colour = TColor32::FromRGBA(0, 255, 0, 128);
    for (const GNavCellPos& c : highlighted_) AddDiamond(layer, c.column, c.row, zoom, colour);
  }
}

void GNavigationGrid::BuildMovedObjectCells(const GNavObject* object, float zoom, GNavOverlay& out) const {
  out.count = 0;
  if (!object) return;
  // Opened before the container checks, so their early return leaves one empty layer, not zero
  // layers.
  GOverlayLayer& layer = NextLayer(out, GOverlayLayer::kMovedCells, false);
  const bool placeable = object->GetPlacementState() == 2;

  const GNavObject* container = nullptr;
  int line = 0;
  if (placeable && object->GetContainerRow(container, line) && container) {
    // An expander on a container: the cells of the container's footprint row for its slot.
    GFootprint fp = container->GetFootprint();
    if (fp.IsEmpty() || line < 0 || line >= fp.height) return;
    GNavCellPos anchor = ScreenPointToCell(container->GetPosition());
    for (int j = 0; j < fp.width; ++j) {
      if (fp.cells[static_cast<size_t>(line) * static_cast<size_t>(fp.width) + static_cast<size_t>(j)] == 0)
        continue;
      // The anchor is the rightmost column of the footprint: with the anchor at column 20, width 3
      // and j = 1 the cell is in column 19.
      AddDiamond(layer, anchor.column - fp.width + 1 + j, anchor.row + line, zoom, placeableColour);
    }
    return;
  }

  const GObjectMask& mask = object->GetMask();
  GNavCellPos cell = ScreenPointToCell(object->GetPosition());
  // The mask is shifted one column right and one row up from the object's cell. A 3 x 3 mask at
  // (10, 10) thus covers columns 9 to 11 and rows 9 to 11.
  const int anchorColumn = cell.column + 1;
  const int anchorRow = cell.row - 1;
  const TColor32 colour = placeable ? placeableColour : blockedColour;
  for (int i = 0; i < mask.height; ++i)
    for (int j = 0; j < mask.width; ++j)
      if (mask.GetCellAt(j, i) != 0) AddDiamond(layer, anchorColumn - mask.width + 1 + j, anchorRow + i, zoom, colour);
}

// Takes a snapshot of the placed objects. Later moves do not show until this is called again.
void GNavigationGrid::SetMaskMapDebug(bool on) {
  showMaskMap = on;
  maskMap_.clear();
  if (!on) return;
  maskMap_.assign(kCellCount, 0);
  if (!level_) return;
  objectScratch_.clear();
  level_->CollectPlacedObjects(objectScratch_);
  for (const GNavObject* object : objectScratch_) {
    if (!object || object->GetFootprint().IsEmpty()) continue;
    const GObjectMask& mask = object->GetMask();
    GNavCellPos anchor = ScreenPointToCell(object->GetPosition());
    for (int i = 0; i < mask.height; ++i) {
      for (int j = 0; j < mask.width; ++j) {
        int index = (anchor.column + 1 - mask.width + 1 + j) + kColumns * (anchor.row - 1 + i);
        // Values are assigned, not merged, so where masks overlap the object collected last
        // decides the cell.
        if (index >= 0 && index < kCellCount) maskMap_[static_cast<size_t>(index)] = mask.GetCellAt(j, i);
      }
    }
  }
}
