#pragma once
// Test fixtures of the navigation grid: ASCII grid maps and object doubles.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "src/level/navgrid.h"

namespace navtest {

// One character per cell cost: '.' 0, '1'..'9' 1..9, 'w' 254, '#' 255. Line i is row
// row0 + i, character j column column0 + j; other cells are left as they are.
inline void LoadMap(GNavCells& cells, const std::vector<std::string>& lines, int column0 = 0, int row0 = 0) {
  for (size_t i = 0; i < lines.size(); ++i) {
    for (size_t j = 0; j < lines[i].size(); ++j) {
      char ch = lines[i][j];
      uint8_t cost = 0;
      if (ch >= '1' && ch <= '9') cost = static_cast<uint8_t>(ch - '0');
      else if (ch == 'w') cost = 254;
      else if (ch == '#') cost = 255;
      cells.SetCost(column0 + static_cast<int>(j), row0 + static_cast<int>(i), cost);
    }
  }
}

// The costs of a rectangle in the same notation ('?' for other costs).
inline std::vector<std::string> DumpMap(const GNavCells& cells, int column0, int row0, int columns, int rows) {
  std::vector<std::string> out;
  for (int r = row0; r < row0 + rows; ++r) {
    std::string line;
    for (int c = column0; c < column0 + columns; ++c) {
      uint8_t cost = cells.GetCost(c, r);
      if (cost == 0) line += '.';
      else if (cost <= 9) line += static_cast<char>('0' + cost);
      else if (cost == 254) line += 'w';
      else if (cost == 255) line += '#';
      else line += '?';
    }
    out.push_back(line);
  }
  return out;
}

// A game object as the grid sees it; its log grid given as rows like the Lua "log_grid".
class FakeObject : public GNavObject {
 public:
  FakeObject() { mask.Build(nullptr, 0, 0); }
  FakeObject(std::initializer_list<std::initializer_list<int>> rows) { SetLogGrid(rows); }

  void SetLogGrid(std::initializer_list<std::initializer_list<int>> rows) {
    height = static_cast<int>(rows.size());
    width = 0;
    for (const auto& r : rows) width = std::max(width, static_cast<int>(r.size()));
    logGrid.assign(static_cast<size_t>(width * height), 0);
    int i = 0;
    for (const auto& r : rows) {
      int j = 0;
      for (int v : r) logGrid[static_cast<size_t>(i * width + j++)] = static_cast<uint8_t>(v & 0xFF);
      ++i;
    }
    mask.Build(logGrid.data(), width, height);
  }
  // Puts the anchor on the centre of a cell.
  FakeObject& At(int column, int row) {
    position = CellToScreen(column, row);
    return *this;
  }

  TVec2 GetPosition() const override { return position; }
  GFootprint GetFootprint() const override {
    GFootprint fp;
    fp.width = width;
    fp.height = height;
    fp.cells = logGrid.empty() ? nullptr : logGrid.data();
    return fp;
  }
  float GetDeltaZ() const override { return deltaZ; }
  int GetDeltaWzX() const override { return deltaWzX; }
  float GetDeltaWzZ() const override { return deltaWzZ; }
  bool HasVisual() const override { return visual; }
  const GObjectMask& GetMask() const override { return mask; }
  bool CanPlace(int column, int row, int& count) override {
    vetoCalls.push_back(GNavCellPos(column, row));
    count = vetoCount;
    return vetoVerdict;
  }
  int GetPlacementState() const override { return placementState; }
  const GRoute* GetRoute() const override { return route.empty() ? nullptr : &route; }
  bool GetContainerRow(const GNavObject*& c, int& row) const override {
    if (!container) return false;
    c = container;
    row = containerRow;
    return true;
  }

  TVec2 position;
  int width = 0, height = 0;
  std::vector<uint8_t> logGrid;
  GObjectMask mask;
  float deltaZ = 0;
  int deltaWzX = 0;
  float deltaWzZ = 0;
  bool visual = true;
  int vetoCount = 0;
  bool vetoVerdict = true;
  std::vector<GNavCellPos> vetoCalls;
  int placementState = 0;
  GRoute route;
  const GNavObject* container = nullptr;
  int containerRow = 0;
};

// The level's registries as lists of doubles.
class FakeLevel : public GNavLevel {
 public:
  void CollectDynamicObjectCells(const str& name, std::vector<GNavCellPos>& out) const override {
    for (size_t i = 0; i < dynamic.size(); ++i)
      if (i >= dynamicNames.size() || dynamicNames[i] != name) out.push_back(ScreenPointToCell(dynamic[i]->GetPosition()));
  }
  void CollectDynamicObjects(std::vector<const GNavObject*>& out) const override {
    out.insert(out.end(), dynamic.begin(), dynamic.end());
  }
  void CollectPlacedObjects(std::vector<const GNavObject*>& out) const override {
    out.insert(out.end(), second.begin(), second.end());
    out.insert(out.end(), first.begin(), first.end());
  }
  std::vector<const GNavObject*> dynamic;
  std::vector<str> dynamicNames;
  std::vector<const GNavObject*> first, second;
};

// The level screen's area test: records the points, answers `outside`.
class FakeHudAreas : public GHudAreas {
 public:
  bool IsOutsideHudAreas(const TVec2 p[4]) const override {
    calls.push_back({p[0], p[1], p[2], p[3]});
    return outside;
  }
  bool outside = true;
  mutable std::vector<std::vector<TVec2>> calls;
};

}  // namespace navtest
