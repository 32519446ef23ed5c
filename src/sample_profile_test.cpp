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
}

// Every trophy is reached by what the game records of play (LevelCompleted, which the game
// calls at the end of a won level) and not by less; every trophy of kTrophies has its case.
TEST_F(SampleProfileTest, EveryTrophyIsReachedByPlay) {
  struct Case {
    const char* trophy;
    const char* shortOf;  // play that does not reach it yet
    const char* play;     // the play that reaches it after that
  };
  const Case cases[] = {
      {"first_bloom", "", "LevelCompleted(1, 120, 150, 1, 0, 0)"},
      {"all_levels", "LevelCompleted(1, 120, 150, 1, 0, 0); LevelCompleted(2, 90, 300, 1, 0, 0)",
       "LevelCompleted(3, 200, 500, 1, 1, 0)"},
      {"rich", "LevelCompleted(1, 120, 9999, 1, 0, 0)", "LevelCompleted(2, 10, 1, 0, 0, 0)"},
  };
  std::string names;
  for (const Case& c : cases) names += std::string(c.trophy) + " ";
  Run("gResult = '' for _, t in ipairs(kTrophies) do gResult = gResult .. t.name .. ' ' end");
  EXPECT_EQ(script_.GetGlobalString("gResult").ToStdString(), names) << "a trophy without a case";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trophy);
    const std::string reached = std::string("gGlobalPlayerInfo.trophies.") + c.trophy + " or 0";
    Run("SetDefaultInfo(); SetGlobalVariable(); gReached = {}");
    Run(c.shortOf);
    Run("getReachedTrophies()");
    EXPECT_EQ(Number(reached), 0);
    Run(c.play);
    SaveAndLoad();
    Run("getReachedTrophies()");
    EXPECT_EQ(Number(reached), 1);
    Run(std::string("gResult = 0 for _, n in ipairs(gReached) do if n == '") + c.trophy + "' then gResult = 1 end end");
    EXPECT_EQ(Number("gResult"), 1) << "not handed to the level";
  }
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

}  // namespace
