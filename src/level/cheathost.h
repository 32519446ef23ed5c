#pragma once
// The level screen's cheats acting on what the level has: the level hub and its managers, the
// current level with its statistics and objects, the position writer, the main script and a
// navigation grid, through the same operations play uses.
#include <memory>

#include "src/game/cheats.h"

class GNavigationGrid;

class GLevelCheatHost : public GCheatHost {
 public:
  explicit GLevelCheatHost(GNavigationGrid* grid = nullptr) : mGrid(grid) {}
  // The grid whose debug drawing the cheats switch (the playfield control's); none: the
  // switches only change the cheats' states.
  void SetGrid(GNavigationGrid* grid) { mGrid = grid; }
  GNavigationGrid* GetGrid() const { return mGrid; }

  bool HasLevelScreen() override;
  void OpenLevelInEditor() override;
  void SetDrawWalkability(bool on) override;
  void SetDrawGrid(bool on) override;
  void SetDrawPathPoints(bool on) override;
  void SetWalkabilityDebug(bool on) override;
  void RestartLevel() override;
  void ForceExpertWin() override;
  void ForceLoss() override;
  bool IsPositionEditOpen() override;
  bool IsSceneManagerIdle() override;
  void BeginPositionEditing() override;
  void EndPositionEditing(bool save) override;
  void RunInMainScript(const str& text) override;
  void AddMoney(int amount) override;
  void SetDrawObjectRects(bool on) override;
  void SetObjectDebugInfo(bool on) override;
  bool HasStatsAndStoreHouse() override;
  bool HasProduct(const str& name, int count) override;
  void AddProduct(const str& name, int delta, bool onlyExisting) override;
  void SetProductCount(const str& name, int value, bool create) override;
  void CountProduct(const str& name) override;
  void StoreHouseAddOne(const str& name) override;
  str GetActiveSeed(const str& kind) override;
  void SetSeedType(const str& name, int index) override;
  void TakeUnits(const str& objectName, SourceClass sourceClass, int count) override;

 private:
  GNavigationGrid* mGrid;
};

// The maker installed at start-up (CheatHostMaker).
std::unique_ptr<GCheatHost> MakeLevelCheatHost();
