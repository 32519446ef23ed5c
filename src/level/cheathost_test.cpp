#include "src/level/cheathost.h"

#include <gtest/gtest.h>

#include "src/game/levelparts.h"
#include "src/game/mediator.h"
#include "src/level/navgrid.h"

namespace {

class RectsCtrl : public GGameCtrlBase {
 public:
  TVec2 GetFieldOffset() override { return TVec2(0, 0); }
  void SetDrawObjectRects(bool on) override { rects = on ? 1 : 0; }
  int rects = -1;
};

class LevelCheatHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grid.Init();
    manager.AddAllCheats();
  }
  void TearDown() override { GLogicalMediator::Instance().ClearWindows(); }
  GNavigationGrid grid;
  GLevelCheatHost host{&grid};
  GCheatManager manager{&host};
};

TEST_F(LevelCheatHostTest, TheDrawingCheatsSwitchTheGridsDebugDrawing) {
  EXPECT_TRUE(manager.OnKey('W'));  // starts on: the first press switches it off
  EXPECT_FALSE(grid.showWalkability);
  manager.OnKey('W');
  EXPECT_TRUE(grid.showWalkability);
  manager.OnKey('G');
  EXPECT_TRUE(grid.showGrid);
  manager.OnKey('P');
  EXPECT_TRUE(grid.showPathPoints);
  manager.OnKey('E');
  EXPECT_TRUE(grid.showMaskMap);
  EXPECT_EQ(grid.GetMaskMap().size(), static_cast<size_t>(GNavigationGrid::kCellCount));
  manager.OnKey('E');
  EXPECT_FALSE(grid.showMaskMap);
  EXPECT_TRUE(grid.GetMaskMap().empty());

  // Without a grid only the cheats' states change.
  host.SetGrid(nullptr);
  manager.OnKey('G');
  EXPECT_FALSE(manager.FindCheat('G')->IsOn());
  EXPECT_TRUE(grid.showGrid);
}

TEST_F(LevelCheatHostTest, TheObjectRectanglesAreThePlayfieldControls) {
  EXPECT_FALSE(host.HasLevelScreen());
  manager.OnKey('K');  // no control: nothing to switch
  RectsCtrl control;
  GLogicalMediator::Instance().SetGameCtrl(&control);
  manager.OnKey('K');
  EXPECT_EQ(control.rects, 0);
  manager.OnKey('K');
  EXPECT_EQ(control.rects, 1);
}

// Without a level the level's cheats find nothing and change nothing.
TEST_F(LevelCheatHostTest, WithoutALevelTheLevelsCheatsDoNothing) {
  EXPECT_FALSE(host.HasStatsAndStoreHouse());
  EXPECT_EQ(host.GetActiveSeed("seed"), str());
  EXPECT_TRUE(host.IsSceneManagerIdle());
  for (int key : {'S', 'M', 'C', 'X', 'U', 'A', 'Z', 'O', 'I'}) EXPECT_TRUE(manager.OnKey(key)) << key;
  EXPECT_EQ(GLogicalMediator::Instance().GetLevel(), nullptr);
}

}  // namespace
