#pragma once
// The level hub's navigation grid: the one grid of the run, reached by the game core through
// its interface, with the level's field objects stamped through small adapters. It also
// answers the grid's questions about the level (its registries) and the level screen (the
// HUD areas of a drop), and draws the developer overlays for the playfield.
#include <map>
#include <memory>
#include <vector>

#include "src/game/levelparts.h"
#include "src/level/navgrid.h"

class GFieldObject;

class GLevelNavigationGrid : public GNavigationGridBase, public GNavigationGrid {
 public:
  GLevelNavigationGrid();
  ~GLevelNavigationGrid() override;

  void Init() override;
  void Clear() override;
  // Objects without a field part (or without a footprint) stamp nothing.
  void AddObject(GGameObject* object, bool keep) override;
  bool StampObject(GGameObject* object, bool keep) override;
  void RemoveObject(GGameObject* object) override;
  float GetCellDepth(int column, int row) const override { return GNavigationGrid::GetCellDepth(column, row); }
  bool CanPlaceObject(GGameObject* object, const TVec2& point) override;
  bool FindFreePoint(const str& name, const TVec2& point, TVec2* out) override;
  void ScreenPointToCell(const TVec2& point, int* column, int* row) override;
  TVec2 CellToScreenPoint(int column, int row) override;
  void DrawDebugLayers(float left, float top, float right, float bottom) override;
  // The world the grid covers, from its origin.
  bool GetArea(TVec2* origin, TVec2* size) override {
    *origin = TVec2(0, 0);
    *size = TVec2(GetWorldWidth(), GetWorldHeight());
    return true;
  }

  // The adapter a stamped object is read through, null when it is not stamped.
  const GNavObject* StampedNavObject(const GGameObject* object) const;
  const GNavOverlay& GetLastOverlay() const { return mOverlay; }

  using GNavigationGrid::AddObject;
  using GNavigationGrid::RemoveObject;
  using GNavigationGrid::CanPlaceObject;
  using GNavigationGrid::FindFreePoint;

 private:
  class FieldNav;
  class LevelView;
  class HudView;
  // Stamped objects keep their adapter until they are removed or the grid is cleared; other
  // lookups use short-lived ones, valid until the next lookup of their kind.
  std::map<const GGameObject*, std::unique_ptr<FieldNav>> mAdapters;
  std::vector<std::unique_ptr<FieldNav>> mCollected;
  std::unique_ptr<FieldNav> mProbe;
  std::unique_ptr<LevelView> mLevelView;
  std::unique_ptr<HudView> mHudView;
  GWorldRect mView;
  GNavOverlay mOverlay;
};

// Installs a grid of this kind in the level hub.
void InstallLevelNavigationGrid();
