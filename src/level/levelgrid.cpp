/*
 * Lets the base navigation grid work on game objects by wrapping each field object in an adapter
 * that forwards the grid's questions to it. A stamped object's adapter stays in mAdapters, keyed
 * by the object, until RemoveObject or Clear; adapters made for a single query live in mCollected
 * or mProbe and are replaced by the next one. Level and HUD state is fetched through the mediator
 * at each call, so the grid also answers when neither exists.
 */
#include "src/level/levelgrid.h"

#include <memory>
#include <vector>

#include "core/gfx/renderfront.h"
#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/objects/cellgeometry.h"
#include "src/objects/fieldobject.h"

// Holds a bare pointer and caches no answers, so the object must outlive its adapter and changes
// to it show at once.
class GLevelNavigationGrid::FieldNav : public GNavObject {
 public:
  explicit FieldNav(GFieldObject* object) : mObject(object) {}
  TVec2 GetPosition() const override { return mObject->GetPosition(); }
  GFootprint GetFootprint() const override {
    const std::vector<uint8_t>& cells = mObject->GetLogGrid();
    GFootprint fp;
    fp.width = mObject->GetLogGridWidth();
    fp.height = mObject->GetLogGridHeight();
    // A grid shorter than its stated size is no footprint.
    if (!cells.empty() && static_cast<size_t>(fp.width) * static_cast<size_t>(fp.height) <= cells.size()) {
      // Borrowed, not copied: the footprint is usable only while the object's cell vector stays
      // unchanged. A 3 by 4 grid needs at least 12 cells to get here.
      fp.cells = cells.data();
    }
    return fp;
  }
  float GetDeltaZ() const override { return mObject->GetDeltaZ(); }
  int GetDeltaWzX() const override { return mObject->GetDeltaWzX(); }
  float GetDeltaWzZ() const override { return mObject->GetDeltaWzZ(); }
  bool HasVisual() const override { return mObject->GetVisual() != nullptr; }
  const GObjectMask& GetMask() const override { return mObject->GetMask(); }
  int GetPlacementState() const override { return mObject->GetMoveState(); }
  // The object's own drop test at the cell's centre (count > 0: its verdict stands alone).
  bool CanPlace(int column, int row, int& count) override {
    return mObject->CanPlace(CellToScreen(column, row), count);
  }
  const GRoute* GetRoute() const override { return mObject->GetRoute(); }
  bool GetContainerRow(const GNavObject*& container, int& row) const override {
    GFieldObject* holder = AsFieldObject(mObject->GetPlacementContainer(row));
    if (!holder) return false;
    // Each adapter owns the one for its container, so a walk up nested containers keeps the whole
    // chain alive. Asking the same adapter again destroys the one it returned before.
    mContainer = std::make_unique<FieldNav>(holder);
    container = mContainer.get();
    return true;
  }

 private:
  GFieldObject* mObject;
  // The container's adapter, valid until the next question.
  mutable std::unique_ptr<FieldNav> mContainer;
};

// The level's registries as the grid reads them.
class GLevelNavigationGrid::LevelView : public GNavLevel {
 public:
  explicit LevelView(GLevelNavigationGrid* grid) : mGrid(grid) {}
  void CollectDynamicObjectCells(const str& name, std::vector<GNavCellPos>& out) const override {
    GLevel* level = GLogicalMediator::Instance().GetLevel();
    if (!level) return;
    for (GGameObject* o : level->Personages().Entries()) {
      // The match is by name, so every entry sharing it is left out, not just one object. The
      // leading :: is needed because the grid's own three-argument ScreenPointToCell hides the
      // free function here.
      if (o && o->GetName() != name) out.push_back(::ScreenPointToCell(o->GetPosition()));
    }
  }
  void CollectDynamicObjects(std::vector<const GNavObject*>& out) const override {
    // Both collectors share mCollected, so calling either one invalidates the temporary adapters
    // returned by the last call.
    mGrid->mCollected.clear();
    if (GLevel* level = GLogicalMediator::Instance().GetLevel()) Collect(level->Personages(), out);
  }
  void CollectPlacedObjects(std::vector<const GNavObject*>& out) const override {
    mGrid->mCollected.clear();
    GLevel* level = GLogicalMediator::Instance().GetLevel();
    if (!level) return;
    // The clearing is done once above, not in Collect, or the second call would destroy the
    // container adapters already in out.
    Collect(level->Containers(), out);
    Collect(level->SimpleObjects(), out);
  }

 private:
  void Collect(const GLevelObjectRegistry& registry, std::vector<const GNavObject*>& out) const {
    for (GGameObject* o : registry.Entries()) {
      // A stamped object is reported by the same adapter address the grid was given in
      // StampObject; only the others get a temporary one.
      if (const GNavObject* nav = mGrid->StampedNavObject(o)) {
        out.push_back(nav);
      } else if (GFieldObject* field = AsFieldObject(o)) {
        mGrid->mCollected.push_back(std::make_unique<FieldNav>(field));
        out.push_back(mGrid->mCollected.back().get());
      }
    }
  }
  GLevelNavigationGrid* mGrid;
};

// The level screen's HUD areas; without a level screen every drop inside the world is free.
class GLevelNavigationGrid::HudView : public GHudAreas {
 public:
  bool IsOutsideHudAreas(const TVec2 points[4]) const override {
    auto at = [&](int k) { return TPoint{static_cast<int>(points[k].x), static_cast<int>(points[k].y)}; };
    if (GGameWndBase* wnd = GLogicalMediator::Instance().GetGameWnd()) {
      return wnd->IsOutsideHudAreas(at(0), at(1), at(2), at(3));
    }
    // Points 0 and 2 are tested as the left and right extremes, 1 and 3 as top and bottom. The
    // edges are excluded: a right point at x 1599.5 passes, one at 1600 fails.
    return points[0].x > 0 && points[2].x < 1600 && points[1].y > 0 && points[3].y < 1200;
  }
};

GLevelNavigationGrid::GLevelNavigationGrid()
    : mLevelView(new LevelView(this)), mHudView(new HudView()) {
  SetLevel(mLevelView.get());
  SetHudAreas(mHudView.get());
  // Passed by address; DrawDebugLayers fills mView before it builds the overlay.
  SetViewRect(&mView);
}

// Defined here because destroying the owned adapters and views needs their complete types, which
// exist only in this source file.
GLevelNavigationGrid::~GLevelNavigationGrid() = default;

void GLevelNavigationGrid::Init() { GNavigationGrid::Init(); }

void GLevelNavigationGrid::Clear() {
  // The base grid is cleared first, while the adapters it was given still exist.
  GNavigationGrid::Clear();
  mAdapters.clear();
  mCollected.clear();
}

const GNavObject* GLevelNavigationGrid::StampedNavObject(const GGameObject* object) const {
  auto it = mAdapters.find(object);
  return it == mAdapters.end() ? nullptr : it->second.get();
}

void GLevelNavigationGrid::AddObject(GGameObject* object, bool keep) { StampObject(object, keep); }

// Returns true also when there is nothing to stamp, that is for a non-field object or an empty
// footprint. An object already known is stamped again through its existing adapter.
bool GLevelNavigationGrid::StampObject(GGameObject* object, bool keep) {
  auto it = mAdapters.find(object);
  if (it != mAdapters.end()) return GNavigationGrid::AddObject(it->second.get(), keep);
  GFieldObject* field = AsFieldObject(object);
  if (!field) return true;
  auto nav = std::make_unique<FieldNav>(field);
  if (nav->GetFootprint().IsEmpty()) return true;
  bool stamped = GNavigationGrid::AddObject(nav.get(), keep);
  // Kept only on success; a refused adapter dies on return. Moving the owner leaves the adapter's
  // address as the grid received it.
  if (stamped) mAdapters.emplace(object, std::move(nav));
  return stamped;
}

void GLevelNavigationGrid::RemoveObject(GGameObject* object) {
  auto it = mAdapters.find(object);
  if (it == mAdapters.end()) return;
  // Must come before the erase, which destroys the adapter being passed.
  GNavigationGrid::RemoveObject(it->second.get());
  mAdapters.erase(it);
}

bool GLevelNavigationGrid::CanPlaceObject(GGameObject* object, const TVec2& point) {
  GFieldObject* field = AsFieldObject(object);
  if (!field) return false;
  mProbe = std::make_unique<FieldNav>(field);
  GNavCellPos cell = ::ScreenPointToCell(point);
  // The base test gets both the cell and the exact point, so the position within the cell is not
  // lost.
  return GNavigationGrid::CanPlaceObject(cell.column, cell.row, point, mProbe.get());
}

bool GLevelNavigationGrid::FindFreePoint(const str& name, const TVec2& point, TVec2* out) {
  // The result is written through a reference, so out must not be null.
  return GNavigationGrid::FindFreePoint(name, point, *out);
}

void GLevelNavigationGrid::ScreenPointToCell(const TVec2& point, int* column, int* row) {
  GNavCellPos cell = ::ScreenPointToCell(point);
  *column = cell.column;
  *row = cell.row;
}

TVec2 GLevelNavigationGrid::CellToScreenPoint(int column, int row) { return CellToScreen(column, row); }

void GLevelNavigationGrid::DrawDebugLayers(float left, float top, float right, float bottom) {
  mView.left = left;
  mView.top = top;
  mView.right = right;
  mView.bottom = bottom;
  float zoom = GLogicalMediator::Instance().GetScaleInfo();
  // Written as a negation so that NaN is replaced by 1 along with zero and negative scales.
  if (!(zoom > 0)) zoom = 1;
  BuildOverlay(zoom, mOverlay);
  TRenderFront* front = TRenderFront::Existing();
  if (!front) return;
  // Begins a 2D pass only if none is running, and opened records that, so a pass begun by the
  // caller is not ended here.
  bool opened = !front->IsIn2d() && front->Begin2d();
  front->SetTexture(nullptr);
  std::vector<TLitVertex> vertices;
  for (int i = 0; i < mOverlay.count; ++i) {
    const GOverlayLayer& layer = mOverlay.layers[static_cast<size_t>(i)];
    if (layer.vertices.empty()) continue;
    // One buffer serves all layers; resizing it to the exact count keeps a longer earlier layer's
    // vertices out of this draw.
    vertices.resize(layer.vertices.size());
    for (size_t k = 0; k < layer.vertices.size(); ++k) {
      TLitVertex v{};
      v.x = layer.vertices[k].x;
      v.y = layer.vertices[k].y;
      v.z = 0.1f;
      v.reserved = 0.5f;
      v.diffuse = layer.vertices[k].colour.Get();
      v.specular = 0xFF000000u;
      vertices[k] = v;
    }
    // Line lists are primitive 2, triangle lists 4.
    front->DrawVertices(layer.lines ? 2 : 4, TVertexSet(vertices.data(), static_cast<unsigned>(vertices.size())));
  }
  if (opened) front->End2d();
}

void InstallLevelNavigationGrid() {
  // Ownership passes to the mediator, the same one the grid's views query for the level and its
  // window.
  GLogicalMediator::Instance().SetNavigationGrid(std::make_unique<GLevelNavigationGrid>());
}
