// The sample main script's profile functions (assets/scripts/mainloop.lua) on a script of
// their own, through the save text the game stores them in.
#include <gtest/gtest.h>

#include <string>

#include "core/script/script.h"
#include "harness/test_env.h"
#include "lua/lua.h"
#include "src/game/savetext.h"

namespace {

// The main script's chunk runs (its loop is returned, not started) with the window library's
// few functions it uses stubbed.
class SampleProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Run("ReadFile = function() return true end; Color = function() return {} end;"
        "gReached = {}; CPP_AddTrophy = function(name) table.insert(gReached, name) end");
    std::string chunk = tbtest::ReadFile(std::string(TB_SOURCE_ROOT) + "/assets/scripts/mainloop.lua");
    ASSERT_FALSE(chunk.empty());
    Run(chunk);
    Run("SetDefaultInfo(); SetGlobalVariable()");
  }
  void Run(const std::string& text) { script_.DoLuaString(str(text.c_str())); }
  double Number(const std::string& expression) {
    Run("gResult = " + expression);
    return script_.GetGlobalNumber("gResult");
  }
  // gGlobalPlayerInfo stored and read back as the game does (SetUserVariable, the save text,
  // CheckVersionProfiles, SetGlobalVariable).
  void SaveAndLoad() {
    lua_State* L = script_.GetState();
    Run("SetUserVariable()");
    lua_getglobal(L, "gGlobalPlayerInfo");
    str text = SerializeLuaValue(L, -1);
    lua_pop(L, 1);
    Run("gGlobalPlayerInfo = nil; gMoney = 0; gTotalScore = 0");
    str error;
    ASSERT_TRUE(ReadSaveText(L, text, &error)) << error.CStr() << "\n" << text.CStr();
    lua_setglobal(L, "gGlobalPlayerInfo");
    Run("CheckVersionProfiles(); SetGlobalVariable()");
  }
  TScript script_;
};

TEST_F(SampleProfileTest, ADefaultProfileHasNothingYet) {
  EXPECT_EQ(Number("GetMoney()"), 0);
  EXPECT_EQ(Number("GetTotalScore()"), 0);
  EXPECT_EQ(Number("GetCountLevel(0)"), 0);
  EXPECT_EQ(Number("gGlobalPlayerInfo.version"), 2);
}

TEST_F(SampleProfileTest, CompletedLevelsCountAndSurviveTheSaveText) {
  Run("LevelCompleted(3, 120, 40, 1, 0, 1); LevelCompleted(3, 90, 10, 0, 0, 0); LevelCompleted(7, 5, 0, 1, 1, 1)");
  EXPECT_EQ(Number("GetMoney()"), 50);
  EXPECT_EQ(Number("GetTotalScore()"), 215);
  SaveAndLoad();
  EXPECT_EQ(Number("GetMoney()"), 50);
  EXPECT_EQ(Number("GetTotalScore()"), 215);
  EXPECT_EQ(Number("GetCountLevel(0)"), 2);
  EXPECT_EQ(Number("GetCountLevel(3)"), 1);
  EXPECT_EQ(Number("GetCountLevel(2)"), 0);
  EXPECT_EQ(Number("gGlobalPlayerInfo.levels.l3.score"), 120);  // the best score stays
  EXPECT_EQ(Number("gGlobalPlayerInfo.levels.l7.flags"), 7);
  EXPECT_EQ(Number("IncMoney(-80)"), 0);  // never below nothing
}

TEST_F(SampleProfileTest, CountersAndTrophiesOfTheTracker) {
  EXPECT_EQ(Number("LevelStatistic(2, 1, 1, 3)"), 3);
  EXPECT_EQ(Number("LevelStatistic(2, 1, 1, 3)"), 6);
  EXPECT_EQ(Number("LevelStatistic(2, 4, 0, 1)"), 0);
  SaveAndLoad();
  EXPECT_EQ(Number("LevelStatistic(2, 1, 0, 1)"), 6);
  Run("getReachedTrophies()");
  EXPECT_EQ(Number("table.getn(gReached)"), 0);
  Run("gGlobalPlayerInfo.flower_opened = 1; getReachedTrophies()");
  EXPECT_EQ(Number("table.getn(gReached)"), 1);
  Run("gResult = gReached[1]");
  EXPECT_EQ(script_.GetGlobalString("gResult"), str("first_bloom"));
}

TEST_F(SampleProfileTest, OldAndBrokenProfilesAreBroughtUpToDate) {
  Run("gGlobalPlayerInfo = { version = 1, score = 7, levels = 'lost' }; CheckVersionProfiles(); SetGlobalVariable()");
  EXPECT_EQ(Number("GetTotalScore()"), 7);
  EXPECT_EQ(Number("gGlobalPlayerInfo.version"), 2);
  EXPECT_EQ(Number("GetCountLevel(0)"), 0);
  Run("gGlobalPlayerInfo = 5; CheckVersionProfiles(); SetGlobalVariable()");
  EXPECT_EQ(Number("GetMoney()"), 0);
  EXPECT_EQ(Number("GetCountLevel(0)"), 0);
}

// A stored profile holding text or tables where counts belong: the level's end still counts.
TEST_F(SampleProfileTest, CountsOfOtherTypesReadAsZero) {
  Run("gGlobalPlayerInfo = { version = 'x', score = 3, levels = { l3 = { score = 'high', money = {} } },"
      "  level_stats = { l3 = { k2 = 'many' } } }; CheckVersionProfiles(); SetGlobalVariable()");
  EXPECT_EQ(Number("GetTotalScore()"), 3);
  EXPECT_EQ(Number("LevelBestScore(3)"), 0);
  Run("LevelCompleted(3, 120, 40, 1, 0, 1)");
  EXPECT_EQ(Number("gGlobalPlayerInfo.levels.l3.score"), 120);
  EXPECT_EQ(Number("gGlobalPlayerInfo.levels.l3.money"), 40);
  EXPECT_EQ(Number("LevelBestScore(3)"), 120);
  EXPECT_EQ(Number("LevelStatistic(3, 2, 0, 0)"), 0);
  EXPECT_EQ(Number("LevelStatistic(3, 2, 1, 5)"), 5);
  EXPECT_EQ(Number("GetTotalScore()"), 123);
}

}  // namespace
