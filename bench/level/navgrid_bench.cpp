// Navigation grid: FindPath against a plain textbook A* on the same grids (binary heap with
// stale entries skipped and its storage kept between searches, the same Manhattan heuristic, 1.4 diagonal cost, no corner cutting
// between blocked cells), BuildRoute, FindFreePoint and a full rebuild of the grid.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <algorithm>
#include <random>
#include <vector>

#include "src/level/navgrid.h"
#include "src/level/navtest_fixture.h"

namespace {

constexpr int kColumns = GNavigationGrid::kColumns;
constexpr int kRows = GNavigationGrid::kRows;

// The textbook search on a plain cost array (column-major).
class TextbookAStar {
 public:
  explicit TextbookAStar(const GNavCells& cells) : cost_(static_cast<size_t>(kColumns * kRows)) {
    for (int c = 0; c < kColumns; ++c)
      for (int r = 0; r < kRows; ++r) cost_[static_cast<size_t>(c * kRows + r)] = cells.GetCost(c, r);
    g_.resize(cost_.size());
    parent_.resize(cost_.size());
    closed_.resize(cost_.size());
  }

  bool FindPath(int sc, int sr, int gc, int gr, std::vector<int>& path) {
    path.clear();
    std::fill(g_.begin(), g_.end(), std::numeric_limits<float>::infinity());
    std::fill(parent_.begin(), parent_.end(), -1);
    std::fill(closed_.begin(), closed_.end(), 0);
    // A binary heap on a vector kept between searches (no allocation once grown).
    std::vector<Entry>& open = open_;
    open.clear();
    const auto push = [&](float f, int cell) {
      open.push_back({f, cell});
      std::push_heap(open.begin(), open.end(), std::greater<Entry>());
    };
    const int start = sc * kRows + sr, goal = gc * kRows + gr;
    g_[static_cast<size_t>(start)] = 0;
    push(static_cast<float>(std::abs(sc - gc) + std::abs(sr - gr)), start);
    while (!open.empty()) {
      std::pop_heap(open.begin(), open.end(), std::greater<Entry>());
      const int cell = open.back().second;
      open.pop_back();
      if (closed_[static_cast<size_t>(cell)]) continue;
      closed_[static_cast<size_t>(cell)] = 1;
      if (cell == goal) {
        for (int k = goal; k >= 0; k = parent_[static_cast<size_t>(k)]) path.push_back(k);
        return true;
      }
      const int c = cell / kRows, r = cell % kRows;
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
          if (dc == 0 && dr == 0) continue;
          const int nc = c + dc, nr = r + dr;
          if (nc < 0 || nr < 0 || nc >= kColumns || nr >= kRows) continue;
          const int n = nc * kRows + nr;
          if (closed_[static_cast<size_t>(n)]) continue;
          float step = static_cast<float>(cost_[static_cast<size_t>(n)] + 1);
          if (dc != 0 && dr != 0) {
            if (cost_[static_cast<size_t>(nc * kRows + r)] == 255 || cost_[static_cast<size_t>(c * kRows + nr)] == 255)
              continue;
            step *= 1.4f;
          }
          const float g = g_[static_cast<size_t>(cell)] + step;
          if (g < g_[static_cast<size_t>(n)]) {
            g_[static_cast<size_t>(n)] = g;
            parent_[static_cast<size_t>(n)] = cell;
            push(g + static_cast<float>(std::abs(nc - gc) + std::abs(nr - gr)), n);
          }
        }
      }
    }
    return false;
  }

 private:
  using Entry = std::pair<float, int>;
  std::vector<Entry> open_;
  std::vector<uint8_t> cost_;
  std::vector<float> g_;
  std::vector<int> parent_;
  std::vector<uint8_t> closed_;
};

struct Scenario {
  int sc, sr, gc, gr;
};

// 0: empty; 1: a serpentine of walls across the grid, gaps at alternate ends; 2: the goal
// inside a closed ring of blocked cells.
Scenario MakeGrid(int kind, GNavigationGrid& grid) {
  grid.Init();
  GNavCells& cells = grid.GetCells();
  switch (kind) {
    case 1:
      for (int r = 3, k = 0; r < kRows - 1; r += 4, ++k)
        for (int c = 0; c < kColumns; ++c)
          if (k % 2 == 0 ? c < kColumns - 2 : c > 1) cells.SetCost(c, r, 255);
      return {0, 0, 70, 71};
    case 2:
      for (int c = 50; c <= 66; ++c)
        for (int r = 50; r <= 66; ++r)
          if (c == 50 || c == 66 || r == 50 || r == 66) cells.SetCost(c, r, 255);
      return {0, 0, 58, 58};
    default:
      return {0, 0, 70, 71};
  }
}

const char* kNames[] = {"empty", "serpentine", "closed_wall"};

void BM_FindPath(benchmark::State& state) {
  GNavigationGrid grid;
  Scenario s = MakeGrid(static_cast<int>(state.range(0)), grid);
  GCellPath path;
  for (auto _ : state) {
    grid.GetCells().FindPath(s.sc, s.sr, s.gc, s.gr, path);
    benchmark::DoNotOptimize(path.data());
  }
  state.SetLabel(kNames[state.range(0)]);
  state.counters["cells"] = static_cast<double>(path.size());
}

void BM_TextbookAStar(benchmark::State& state) {
  GNavigationGrid grid;
  Scenario s = MakeGrid(static_cast<int>(state.range(0)), grid);
  TextbookAStar search(grid.GetCells());
  std::vector<int> path;
  for (auto _ : state) {
    search.FindPath(s.sc, s.sr, s.gc, s.gr, path);
    benchmark::DoNotOptimize(path.data());
  }
  state.SetLabel(kNames[state.range(0)]);
  state.counters["cells"] = static_cast<double>(path.size());
}
// Each grid's pair runs back to back, so that both see the same machine load.
BENCHMARK(BM_FindPath)->Arg(0);
BENCHMARK(BM_TextbookAStar)->Arg(0);
BENCHMARK(BM_FindPath)->Arg(1);
BENCHMARK(BM_TextbookAStar)->Arg(1);
BENCHMARK(BM_FindPath)->Arg(2);
BENCHMARK(BM_TextbookAStar)->Arg(2);

// A wall down the middle with a gap at the top: the path goes round it (about 100 cells).
void BM_BuildRoute(benchmark::State& state) {
  GNavigationGrid grid;
  grid.Init();
  for (int r = 1; r < kRows; ++r) grid.GetCells().SetCost(35, r, 255);
  const TVec2 from = CellToScreen(4, 50), to = CellToScreen(66, 50);
  GCellPath cells;
  grid.GetCells().FindPath(4, 50, 66, 50, cells);
  GRoute route;
  for (auto _ : state) {
    grid.BuildRoute(from, to, route);
    benchmark::DoNotOptimize(route.data());
  }
  state.counters["path_cells"] = static_cast<double>(cells.size());
  state.counters["route_points"] = static_cast<double>(route.size());
}
BENCHMARK(BM_BuildRoute);

// The requested point stands on another walker; the centre of the grid is blocked.
void BM_FindFreePoint(benchmark::State& state) {
  GNavigationGrid grid;
  grid.Init();
  for (int c = 33; c <= 37; ++c)
    for (int r = 34; r <= 38; ++r) grid.GetCells().SetCost(c, r, 255);
  std::mt19937 rng(5);
  std::vector<navtest::FakeObject> walkers(50);
  navtest::FakeLevel level;
  for (size_t i = 0; i < walkers.size(); ++i) {
    walkers[i].At(static_cast<int>(rng() % kColumns), static_cast<int>(rng() % kRows));
    level.dynamic.push_back(&walkers[i]);
    level.dynamicNames.push_back(str::Format("walker%zu", i));
  }
  grid.SetLevel(&level);
  const TVec2 point = walkers[0].position;
  TVec2 out;
  for (auto _ : state) benchmark::DoNotOptimize(grid.FindFreePoint("girl", point, out));
}
BENCHMARK(BM_FindFreePoint);

// What the level's rebuild does: clear, then stamp every object.
void BM_RebuildNavigationGrid(benchmark::State& state) {
  GNavigationGrid grid;
  grid.Init();
  std::mt19937 rng(9);
  std::vector<navtest::FakeObject> objects(200);
  for (navtest::FakeObject& o : objects) {
    int w = 2 + static_cast<int>(rng() % 3), h = 2 + static_cast<int>(rng() % 3);
    o.width = w;
    o.height = h;
    o.logGrid.assign(static_cast<size_t>(w * h), 255);
    o.mask.Build(o.logGrid.data(), w, h);
    o.At(static_cast<int>(rng() % kColumns), static_cast<int>(rng() % kRows));
    o.deltaZ = static_cast<float>(rng() % 5);
  }
  for (auto _ : state) {
    grid.Clear();
    for (const navtest::FakeObject& o : objects) grid.AddObject(&o, true);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RebuildNavigationGrid);

}  // namespace
