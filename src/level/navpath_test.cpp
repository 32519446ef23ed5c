#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "src/level/navgrid.h"
#include "src/level/navtest_fixture.h"

namespace {

using navtest::FakeLevel;
using navtest::FakeObject;
using navtest::LoadMap;
using Map = std::vector<std::string>;

// The search as first written: every cell reset per search, an improved open cell found by a
// scan of the heap. The optimised search must give the same paths, ties included.
bool ReferencePath(const GNavCells& cells, int sc, int sr, int gc, int gr, GCellPath& path) {
  path.clear();
  const int columns = cells.GetColumns(), rows = cells.GetRows();
  if (!cells.HasCells() || !cells.IsInside(sc, sr) || !cells.IsInside(gc, gr) || (sc == gc && sr == gr))
    return false;
  enum { kUnvisited, kOpen, kClosed };
  std::vector<int> state(static_cast<size_t>(columns * rows), kUnvisited);
  std::vector<float> g(state.size(), 0);
  std::vector<int> parent(state.size(), -1);
  struct Entry {
    int cell;
    float h, f;
  };
  std::vector<Entry> heap(1);  // 1-based
  auto idx = [&](int c, int r) { return c * rows + r; };
  auto up = [&](size_t i, bool ties) {
    while (i > 1 && (ties ? heap[i / 2].f >= heap[i].f : heap[i / 2].f > heap[i].f)) {
      std::swap(heap[i / 2], heap[i]);
      i /= 2;
    }
  };
  state[static_cast<size_t>(idx(sc, sr))] = kOpen;
  heap.push_back({idx(sc, sr), 0, 0});
  while (heap.size() > 1) {
    Entry top = heap[1];
    state[static_cast<size_t>(top.cell)] = kClosed;
    heap[1] = heap.back();
    heap.pop_back();
    size_t i = 1, n = heap.size() - 1;
    for (;;) {
      size_t l = 2 * i, r = l + 1, chosen = i;
      if (r <= n) {
        if (heap[l].f <= heap[i].f) chosen = l;
        if (heap[r].f <= heap[chosen].f) chosen = r;
      } else if (l <= n && heap[l].f <= heap[i].f) {
        chosen = l;
      }
      if (chosen == i) break;
      std::swap(heap[i], heap[chosen]);
      i = chosen;
    }
    const int c = top.cell / rows, r = top.cell % rows;
    for (int nr = r - 1; nr <= r + 1; ++nr) {
      for (int nc = c - 1; nc <= c + 1; ++nc) {
        if (!cells.IsInside(nc, nr)) continue;
        const size_t ni = static_cast<size_t>(idx(nc, nr));
        if (state[ni] == kClosed) continue;
        const bool diagonal = nc != c && nr != r;
        if (diagonal && (cells.GetCost(nc, r) == 255 || cells.GetCost(c, nr) == 255)) continue;
        float step = static_cast<float>(cells.GetCost(nc, nr) + 1);
        if (diagonal) step *= 1.4f;
        const float cand = g[static_cast<size_t>(top.cell)] + step;
        if (state[ni] == kOpen) {
          if (g[ni] > cand) {
            parent[ni] = top.cell;
            g[ni] = cand;
            size_t k = 1;
            while (heap[k].cell != static_cast<int>(ni)) ++k;
            heap[k].f = cand + heap[k].h;
            up(k, false);
          }
          continue;
        }
        Entry e{static_cast<int>(ni), static_cast<float>(std::abs(nc - gc) + std::abs(nr - gr)), 0};
        g[ni] = cand;
        e.f = cand + e.h;
        parent[ni] = top.cell;
        state[ni] = kOpen;
        heap.push_back(e);
        up(heap.size() - 1, true);
      }
    }
    if (state[static_cast<size_t>(idx(gc, gr))] == kOpen) {
      for (int cell = idx(gc, gr); cell >= 0; cell = parent[static_cast<size_t>(cell)])
        path.insert(path.begin(), GNavCellPos(cell / rows, cell % rows));
      return true;
    }
  }
  return false;
}

// The straight-walk test and the smoothing pass as first written, on a linked list.
bool ReferenceWalk(const GNavCells& cells, const TVec2& a, const TVec2& c) {
  TVec2 d = c - a;
  float len = std::sqrt(d.x * d.x + d.y * d.y);
  float angle = d.x != 0 ? std::atan(d.y / d.x) : (d.y > 0 ? 1.5707964f : -1.5707964f);
  angle += 1.5707964f;
  int px = static_cast<int>(10.0f * std::cos(angle)), py = static_cast<int>(10.0f * std::sin(angle));
  TVec2 step = d * (5.0f / len);
  TVec2 p = a;
  for (float t = 0; t <= len; t += 5.0f) {
    int qx = static_cast<int>(p.x), qy = static_cast<int>(p.y);
    GNavCellPos q = ScreenToCell(qx, qy);
    if (cells.GetCost(q.column, q.row) != 0) return false;
    for (int side = -1; side <= 1; side += 2) {
      GNavCellPos s = ScreenToCell(qx + side * px, qy + side * py);
      if (s.column > 0 && s.row > 0 && cells.GetCost(s.column, s.row) != 0) return false;
    }
    p += step;
  }
  return true;
}

GRoute ReferenceSmooth(const GNavCells& cells, const GRoute& in) {
  std::list<TVec2> route(in.begin(), in.end());
  for (auto anchor = route.begin(); std::distance(anchor, route.end()) > 2; ++anchor) {
    for (;;) {
      auto next = std::next(anchor);
      auto candidate = std::next(next);
      if (candidate == route.end() || !ReferenceWalk(cells, *anchor, *candidate)) break;
      route.erase(next);
    }
  }
  return GRoute(route.begin(), route.end());
}

float PathCost(const GNavCells& cells, const GCellPath& path) {
  float total = 0;
  for (size_t i = 1; i < path.size(); ++i) {
    float step = static_cast<float>(cells.GetCost(path[i].column, path[i].row) + 1);
    if (path[i].column != path[i - 1].column && path[i].row != path[i - 1].row) step *= 1.4f;
    total += step;
  }
  return total;
}

struct PathFixture : ::testing::Test {
  PathFixture() { grid.Init(); }
  GNavCells& cells() { return grid.GetCells(); }
  GNavigationGrid grid;
  GCellPath path;
};

// --- FindPath --------------------------------------------------------------------------------

TEST_F(PathFixture, NoSearchForTheSameCellOrOutside) {
  struct Case {
    int sc, sr, gc, gr;
  };
  const Case cases[] = {{5, 5, 5, 5}, {-1, 0, 5, 5}, {0, 0, 71, 5}, {0, 72, 1, 1}, {3, 3, 3, -1}};
  for (const Case& c : cases) {
    path.assign(3, GNavCellPos(9, 9));
    EXPECT_FALSE(cells().FindPath(c.sc, c.sr, c.gc, c.gr, path)) << c.sc << "," << c.sr;
    EXPECT_TRUE(path.empty());
  }
}

TEST_F(PathFixture, PathRunsFromStartToGoalInSteps) {
  ASSERT_TRUE(cells().FindPath(0, 0, 70, 71, path));
  EXPECT_EQ(path.front(), GNavCellPos(0, 0));
  EXPECT_EQ(path.back(), GNavCellPos(70, 71));
  for (size_t i = 1; i < path.size(); ++i) {
    EXPECT_LE(std::abs(path[i].column - path[i - 1].column), 1);
    EXPECT_LE(std::abs(path[i].row - path[i - 1].row), 1);
    EXPECT_NE(path[i], path[i - 1]);
  }
  ASSERT_TRUE(cells().FindPath(4, 4, 5, 5, path));
  EXPECT_EQ(path, (GCellPath{GNavCellPos(4, 4), GNavCellPos(5, 5)}));
}

TEST_F(PathFixture, NeverCutsACornerBetweenBlockedCells) {
  // Columns run right, rows down. The two walls touch at a corner on the diagonal between
  // (3, 3) and (4, 4); a step through it would squeeze between (4, 3) and (3, 4).
  LoadMap(cells(), {
                       "........",
                       "........",
                       "........",
                       "....####",
                       "####....",
                       "........",
                   });
  ASSERT_TRUE(cells().FindPath(3, 3, 4, 4, path));
  for (size_t i = 1; i < path.size(); ++i) {
    const GNavCellPos& a = path[i - 1];
    const GNavCellPos& b = path[i];
    if (a.column != b.column && a.row != b.row) {
      EXPECT_NE(cells().GetCost(b.column, a.row), 255) << "cut at " << a.column << "," << a.row;
      EXPECT_NE(cells().GetCost(a.column, b.row), 255) << "cut at " << a.column << "," << a.row;
    }
  }
  // The way round the ends of the walls is cheaper than a wall cell.
  for (const GNavCellPos& c : path) EXPECT_NE(cells().GetCost(c.column, c.row), 255);
}

TEST_F(PathFixture, ClosedWallIsCrossedAtCost256PerCell) {
  // A closed ring of blocked cells round the goal.
  LoadMap(cells(),
          {
              "#####",
              "#...#",
              "#...#",
              "#...#",
              "#####",
          },
          30, 30);
  ASSERT_TRUE(cells().FindPath(10, 10, 32, 32, path));
  EXPECT_EQ(path.back(), GNavCellPos(32, 32));
  int blocked = 0;
  for (const GNavCellPos& c : path) blocked += cells().GetCost(c.column, c.row) == 255;
  EXPECT_EQ(blocked, 1);
  // Once through the ring at 256 (a straight step: diagonals through a corner are refused).
  float cost = PathCost(cells(), path);
  EXPECT_GE(cost, 256.0f);
  EXPECT_LT(cost, 256.0f + 40.0f);

  // A cheaper way round is taken over the wall.
  LoadMap(cells(), {"#####", "#...#", "#....", "#...#", "#####"}, 30, 30);
  ASSERT_TRUE(cells().FindPath(10, 10, 32, 32, path));
  for (const GNavCellPos& c : path) EXPECT_NE(cells().GetCost(c.column, c.row), 255);
}

TEST_F(PathFixture, SamePathsAsTheReferenceSearch) {
  std::mt19937 rng(7);
  GCellPath expected;
  for (int round = 0; round < 60; ++round) {
    grid.Clear();
    // Walls, weighted cells and open ground in varying mixes.
    int density = static_cast<int>(rng() % 40);
    for (int c = 0; c < 71; ++c)
      for (int r = 0; r < 72; ++r) {
        int roll = static_cast<int>(rng() % 100);
        uint8_t cost = roll < density ? 255 : roll < density + 10 ? static_cast<uint8_t>(1 + rng() % 20) : 0;
        cells().SetCost(c, r, cost);
      }
    for (int q = 0; q < 5; ++q) {
      int sc = static_cast<int>(rng() % 71), sr = static_cast<int>(rng() % 72);
      int gc = static_cast<int>(rng() % 71), gr = static_cast<int>(rng() % 72);
      bool ref = ReferencePath(cells(), sc, sr, gc, gr, expected);
      ASSERT_EQ(cells().FindPath(sc, sr, gc, gr, path), ref);
      ASSERT_EQ(path, expected) << "round " << round << " from " << sc << "," << sr << " to " << gc << "," << gr;
    }
  }
  // Open ground, where every step ties.
  grid.Clear();
  ASSERT_TRUE(ReferencePath(cells(), 0, 0, 70, 71, expected));
  ASSERT_TRUE(cells().FindPath(0, 0, 70, 71, path));
  EXPECT_EQ(path, expected);
}

TEST_F(PathFixture, ManySearchesReuseTheWorkData) {
  // The marks of one search must not leak into the next.
  LoadMap(cells(), {"..#..", "..#..", "..#..", "....."}, 10, 10);
  GCellPath first, expected;
  ASSERT_TRUE(cells().FindPath(10, 10, 14, 10, first));
  for (int i = 0; i < 2000; ++i) cells().FindPath(i % 71, (i * 7) % 72, 35, 36, path);
  ASSERT_TRUE(cells().FindPath(10, 10, 14, 10, path));
  EXPECT_EQ(path, first);
  ASSERT_TRUE(ReferencePath(cells(), 10, 10, 14, 10, expected));
  EXPECT_EQ(path, expected);
}

// --- Routes ----------------------------------------------------------------------------------

TEST_F(PathFixture, ShortRoutesAreTheEndPoints) {
  struct Case {
    TVec2 from, to;
  };
  const Case cases[] = {
      {TVec2(100, 50), TVec2(110, 60)},                    // the same cell
      {CellToScreen(20, 20), CellToScreen(21, 20)},       // neighbouring cells
      {CellToScreen(20, 20) + TVec2(3, 1), CellToScreen(21, 21)},
      {TVec2(-5000, 0), CellToScreen(20, 20)},            // outside the grid
  };
  GRoute route;
  for (const Case& c : cases) {
    grid.BuildRoute(c.from, c.to, route);
    EXPECT_EQ(route, (GRoute{c.from, c.to}));
  }
}

TEST_F(PathFixture, OpenGroundSmoothsToAStraightWalk) {
  GRoute route;
  grid.BuildRoute(CellToScreen(10, 10), CellToScreen(30, 12), route);
  EXPECT_EQ(route, (GRoute{CellToScreen(10, 10), CellToScreen(30, 12)}));
}

TEST_F(PathFixture, SmoothingKeepsThePointsOfThePlainPass) {
  std::mt19937 rng(11);
  GRoute route, corners;
  for (int round = 0; round < 40; ++round) {
    grid.Clear();
    // Blocks of walls and weighted cells.
    for (int k = 0; k < 25; ++k) {
      int c0 = static_cast<int>(rng() % 71), r0 = static_cast<int>(rng() % 72);
      int w = 1 + static_cast<int>(rng() % 6), h = 1 + static_cast<int>(rng() % 6);
      uint8_t cost = rng() % 3 == 0 ? static_cast<uint8_t>(1 + rng() % 9) : 255;
      for (int c = c0; c < c0 + w; ++c)
        for (int r = r0; r < r0 + h; ++r) cells().SetCost(c, r, cost);
    }
    for (int q = 0; q < 4; ++q) {
      TVec2 from(static_cast<float>(rng() % 2600) - 1150.0f, static_cast<float>(rng() % 1900) - 380.0f);
      TVec2 to(static_cast<float>(rng() % 2600) - 1150.0f, static_cast<float>(rng() % 1900) - 380.0f);
      GNavCellPos a = ScreenPointToCell(from), b = ScreenPointToCell(to);
      GCellPath cellPath;
      cells().FindPath(a.column, a.row, b.column, b.row, cellPath);
      GRoute raw{from};
      for (size_t i = 1; i + 1 < cellPath.size(); ++i) raw.push_back(CellToScreenPoint(cellPath[i]));
      raw.push_back(to);
      corners = ReferenceSmooth(cells(), raw);
      grid.RoundCorners(corners);
      grid.BuildRoute(from, to, route);
      ASSERT_EQ(route, corners) << "round " << round << " query " << q;
    }
  }
}

TEST_F(PathFixture, StartOnAWeightedCellKeepsTheNextPoint) {
  // No straight walk is clear from a start whose cell costs something, so the first path
  // point stays; from there the walk to the end is clear.
  cells().SetCost(10, 10, 3);
  GRoute route;
  const TVec2 from = CellToScreen(10, 10), to = CellToScreen(16, 10);
  grid.BuildRoute(from, to, route);
  ASSERT_EQ(route.size(), 8u);  // from, six corner points, to
  EXPECT_EQ(route.front(), from);
  EXPECT_EQ(route.back(), to);
}

TEST_F(PathFixture, CornersBecomeSixSplinePoints) {
  // An L of three points: the corner at (100, 0).
  GRoute route{TVec2(0, 0), TVec2(100, 0), TVec2(100, 100)};
  grid.RoundCorners(route);
  ASSERT_EQ(route.size(), 8u);
  EXPECT_EQ(route[0], TVec2(0, 0));
  EXPECT_EQ(route[7], TVec2(100, 100));
  // From 15 px before the corner to 15 px after it, shifted by half a pixel.
  EXPECT_NEAR(route[1].x, 85.5f, 1e-4f);
  EXPECT_NEAR(route[1].y, 0.5f, 1e-4f);
  EXPECT_NEAR(route[6].x, 100.5f, 1e-4f);
  EXPECT_NEAR(route[6].y, 15.5f, 1e-4f);
  for (int i = 2; i <= 5; ++i) {
    EXPECT_GT(route[i].x, route[i - 1].x - 1e-4f);
    EXPECT_GT(route[i].y, route[i - 1].y - 1e-4f);
  }
  // Two points stay as they are.
  GRoute two{TVec2(1, 2), TVec2(3, 4)};
  grid.RoundCorners(two);
  EXPECT_EQ(two, (GRoute{TVec2(1, 2), TVec2(3, 4)}));
  grid.SmoothRoute(two);
  EXPECT_EQ(two, (GRoute{TVec2(1, 2), TVec2(3, 4)}));
}

TEST_F(PathFixture, CornerWithAZeroLengthLegIsNotRounded) {
  GRoute route{TVec2(0, 0), TVec2(0, 0), TVec2(50, 0), TVec2(50, 50)};
  grid.RoundCorners(route);
  // The first corner stays a plain point; the second is rounded from it.
  ASSERT_EQ(route.size(), 1u + 1u + 6u + 1u);
  EXPECT_EQ(route[1], TVec2(0, 0));
  for (const TVec2& p : route) {
    EXPECT_TRUE(std::isfinite(p.x));
    EXPECT_TRUE(std::isfinite(p.y));
  }
  EXPECT_NEAR(route[2].x, 35.5f, 1e-4f);
  EXPECT_NEAR(route[7].y, 15.5f, 1e-4f);
}

TEST_F(PathFixture, RouteAroundAWallKeepsItsCorners) {
  // A wall between start and goal: the route bends round an end of it, and each corner kept
  // by the smoothing became six points.
  LoadMap(cells(), {"#", "#", "#", "#", "#", "#", "#"}, 20, 17);
  const TVec2 from = CellToScreen(16, 20), to = CellToScreen(24, 20);
  GRoute route;
  grid.BuildRoute(from, to, route);
  EXPECT_EQ(route.front(), from);
  EXPECT_EQ(route.back(), to);
  ASSERT_GT(route.size(), 2u);
  EXPECT_EQ((route.size() - 2) % 6, 0u);
}

// --- Free points -----------------------------------------------------------------------------

struct FreePointFixture : PathFixture {
  FreePointFixture() { grid.SetLevel(&level); }
  void AddWalker(int column, int row, const char* name) {
    walkers.emplace_back();
    walkers.back().At(column, row);
    names.push_back(name);
  }
  void Publish() {
    level.dynamic.clear();
    for (const FakeObject& w : walkers) level.dynamic.push_back(&w);
    level.dynamicNames = names;
  }
  FakeLevel level;
  std::vector<FakeObject> walkers;
  std::vector<str> names;
};

TEST_F(FreePointFixture, FreePointComesBackUnchanged) {
  walkers.reserve(4);
  AddWalker(12, 12, "girl");
  Publish();
  TVec2 out;
  const TVec2 p = CellToScreen(10, 10) + TVec2(3.5f, -2.25f);
  ASSERT_TRUE(grid.FindFreePoint("girl", p, out));
  EXPECT_EQ(out, p);
  // Its own cell does not count as occupied.
  ASSERT_TRUE(grid.FindFreePoint("girl", CellToScreen(12, 12), out));
  EXPECT_EQ(out, CellToScreen(12, 12));
}

TEST_F(FreePointFixture, OccupiedOrBlockedCellGivesACellCentre) {
  walkers.reserve(4);
  AddWalker(10, 10, "boy");
  Publish();
  TVec2 out;
  const TVec2 p = CellToScreen(10, 10) + TVec2(2, 1);
  ASSERT_TRUE(grid.FindFreePoint("girl", p, out));
  EXPECT_NE(out, p);
  EXPECT_EQ(out, SnapToCellCenter(out));
  GNavCellPos c = ScreenPointToCell(out);
  EXPECT_EQ(cells().GetCost(c.column, c.row), 0);
  EXPECT_NE(c, GNavCellPos(10, 10));
  // On the way from (10, 10) to the centre: the first free cell is a neighbour.
  EXPECT_LE(std::abs(c.column - 10), 1);
  EXPECT_LE(std::abs(c.row - 10), 1);

  // A blocked cell inside a blocked area: the first free cell on the way out.
  LoadMap(cells(), {"###", "###", "###"}, 19, 19);
  ASSERT_TRUE(grid.FindFreePoint("", CellToScreen(20, 20), out));
  c = ScreenPointToCell(out);
  EXPECT_EQ(cells().GetCost(c.column, c.row), 0);
  EXPECT_LE(std::abs(c.column - 20), 2);
  EXPECT_LE(std::abs(c.row - 20), 2);
}

TEST_F(FreePointFixture, BlockedCentreSearchesRingsAroundIt) {
  // Centre (35, 36) blocked with its first ring; the target is on ring 2, the path leads
  // there from outside the grid's middle.
  LoadMap(cells(), {"###", "###", "###"}, 34, 35);
  walkers.reserve(60);
  AddWalker(5, 5, "a");
  Publish();
  TVec2 out;
  ASSERT_TRUE(grid.FindFreePoint("", CellToScreen(5, 5), out));
  GNavCellPos c = ScreenPointToCell(out);
  EXPECT_EQ(cells().GetCost(c.column, c.row), 0);
  EXPECT_NE(c, GNavCellPos(5, 5));

  // No free cell anywhere: false.
  for (int col = 0; col < 71; ++col)
    for (int row = 0; row < 72; ++row) cells().SetCost(col, row, 255);
  EXPECT_FALSE(grid.FindFreePoint("", CellToScreen(5, 5), out));
  // Outside the grid with a free centre: no path, false.
  grid.Clear();
  EXPECT_FALSE(grid.FindFreePoint("", TVec2(-5000, -5000), out));
}

}  // namespace
