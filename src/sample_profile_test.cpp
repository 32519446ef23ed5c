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
        "gReached = {}; CPP_AddTrophy = function(name) table.insert(gReached, name) end;"
        "gLogged = ''; DebugOut = function(line) gLogged = gLogged .. line .. '\\n' end");
    // The level list the chunk reads (ReadFile is stubbed).
    std::string levels = tbtest::ReadFile(std::string(TB_SOURCE_ROOT) + "/assets/scripts/levels/level_list.lua");
    ASSERT_FALSE(levels.empty());
    Run(levels);
    chunk_ = tbtest::ReadFile(std::string(TB_SOURCE_ROOT) + "/assets/scripts/mainloop.lua");
    ASSERT_FALSE(chunk_.empty());
    Run(chunk_);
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
  std::string chunk_;
};

// The last level is the level list's last entry (the shipped list and longer ones); a list that
// is none leaves one level and says so.
TEST_F(SampleProfileTest, TheLastLevelIsTheLevelListsLast) {
  EXPECT_EQ(Number("kLevelCount"), 4) << "the shipped list";
  struct Case {
    const char* list;
    int last;
    bool logged;
  } cases[] = {{"LevelList = { {}, {}, {}, {}, {} }", 5, false},
               {"LevelList = { { map = { x = 1, y = 2 } } }", 1, false},
               {"LevelList = 'three'", 1, true},
               {"LevelList = {}", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    Run(std::string("gLogged = ''; ") + c.list);
    Run(chunk_);
    Run("SetDefaultInfo(); SetGlobalVariable()");
    EXPECT_EQ(Number("kLevelCount"), c.last);
    EXPECT_EQ(Number("IsLastLevel(" + std::to_string(c.last) + ") and 1 or 0"), 1);
    EXPECT_EQ(Number("IsLastLevel(" + std::to_string(c.last - 1) + ") and 1 or 0"), 0);
    for (int level = 1; level <= c.last; ++level) Run("LevelCompleted(" + std::to_string(level) + ", 1, 1, 0, 0, 0)");
    EXPECT_EQ(Number("NextOpenLevel()"), c.last) << "no level past the last one opens";
    Run("gResult = gLogged");
    EXPECT_EQ(script_.GetGlobalString("gResult").ToStdString().find("ERROR: scripts/levels/level_list.lua") !=
                  std::string::npos,
              c.logged);
  }
}

TEST_F(SampleProfileTest, ADefaultProfileHasNothingYet) {
  EXPECT_EQ(Number("GetMoney()"), 0);
  EXPECT_EQ(Number("GetTotalScore()"), 0);
  EXPECT_EQ(Number("GetCountLevel(0)"), 0);
  EXPECT_EQ(Number("gGlobalPlayerInfo.version"), 2);
}

TEST_F(SampleProfileTest, CompletedLevelsCountAndSurviveTheSaveText) {
  // A win's money in hand joins the savings; the earnings before losses are a statistic.
  Run("LevelCompleted(3, 120, 40, 1, 0, 1); LevelCompleted(3, 90, 10, 0, 0, 0); LevelCompleted(7, 5, 0, 1, 1, 1)");
  EXPECT_EQ(Number("GetMoney()"), 215);
  EXPECT_EQ(Number("GetTotalScore()"), 215);
  // The shop after a win spends from the savings.
  EXPECT_EQ(Number("IncMoney(-15)"), 200);
  SaveAndLoad();
  EXPECT_EQ(Number("GetMoney()"), 200);
  EXPECT_EQ(Number("gGlobalPlayerInfo.levels.l3.money"), 90);  // the last win's money
  EXPECT_EQ(Number("gGlobalPlayerInfo.levels.l3.earned"), 10);
  EXPECT_EQ(Number("GetTotalScore()"), 215);
  EXPECT_EQ(Number("GetCountLevel(0)"), 2);
  EXPECT_EQ(Number("GetCountLevel(3)"), 1);
  EXPECT_EQ(Number("GetCountLevel(2)"), 0);
  EXPECT_EQ(Number("gGlobalPlayerInfo.levels.l3.score"), 120);  // the best score stays
  EXPECT_EQ(Number("gGlobalPlayerInfo.levels.l7.flags"), 7);
  EXPECT_EQ(Number("IncMoney(-280)"), 0);  // never below nothing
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
      {"all_levels",
       "LevelCompleted(1, 120, 150, 1, 0, 0); LevelCompleted(2, 90, 300, 1, 0, 0); "
       "LevelCompleted(3, 200, 500, 1, 1, 0)",
       "LevelCompleted(4, 300, 600, 1, 1, 0)"},
      {"rich", "LevelCompleted(1, 1490, 1800, 1, 0, 0)", "LevelCompleted(2, 10, 1, 0, 0, 0)"},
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

// Stored profiles with fields of the wrong type (as a hand-edited or damaged save gives them):
// each is repaired with a log line, and everything the game does with a profile works after.
TEST_F(SampleProfileTest, FieldsOfTheWrongTypeAreRepaired) {
  struct Case {
    const char* profile;
    const char* logged;
    double money, score;
  };
  const Case cases[] = {
      {"{version='2'}", nullptr, 0, 0},
      {"{version='x', money='12', total_score=true}", "profile: version is a string, not a number; 1 is used", 12, 0},
      {"{version=1, score='30'}", nullptr, 0, 30},
      {"{money='nan', total_score=1/0}", "profile: money is a string, not a number; 0 is used", 0, 0},
      {"{levels={l1='won', l2={score='9', flags={}}}}", "profile: levels.l1 is a string, not a table; it is dropped", 0, 0},
      {"{level_stats={l1={k1='x'}, l2=3}, trophies=7}", "profile: trophies is a number, not a table; it starts empty", 0, 0},
      {"{serialization={level_2='block'}, new_objects_in_game='x'}",
       "profile: serialization.level_2 is a string, not a table; it is dropped", 0, 0},
      {"{flower_opened={}, gTotalScore='a', galleryBonus={}}", "profile: flower_opened is a table, not a number; 0 is used", 0, 0},
  };
  for (const Case& c : cases) {
    Run(std::string("gLogged = ''; gGlobalPlayerInfo = ") + c.profile +
        "; gRepaired = pcall(CheckVersionProfiles); SetGlobalVariable()");
    EXPECT_EQ(Number("gRepaired and 1 or 0"), 1) << c.profile;
    EXPECT_EQ(Number("gGlobalPlayerInfo.version"), 2) << c.profile;
    EXPECT_EQ(Number("GetMoney()"), c.money) << c.profile;
    EXPECT_EQ(Number("GetTotalScore()"), c.score) << c.profile;
    if (c.logged) {
      Run("gResult = gLogged");
      EXPECT_NE(script_.GetGlobalString("gResult").ToStdString().find(c.logged), std::string::npos)
          << c.profile << "\n" << script_.GetGlobalString("gResult").CStr();
    }
    // What the map, a level's end, the tracker and the trophy room read.
    Run("gPlayed = pcall(function()"
        "  GetCountLevel(0); LevelBestScore(2); IsLevelCompleted(1); LevelCompleted(2, 10, 5, 1, 0, 0);"
        "  LevelStatistic(1, 1, 1, 2); getReachedTrophies(); SetUserVariable()"
        "  local b = gGlobalPlayerInfo.serialization.level_2; if b ~= nil then b.purchased_upgrades = {} end;"
        "  if gGlobalPlayerInfo.galleryBonus then gGlobalPlayerInfo.galleryBonus = gGlobalPlayerInfo.galleryBonus + 1 end;"
        "  string.format('%d', gGlobalPlayerInfo.money) end)");
    EXPECT_EQ(Number("gPlayed and 1 or 0"), 1) << c.profile;
    EXPECT_EQ(Number("GetCountLevel(0)"), 1) << c.profile;
    SaveAndLoad();
    EXPECT_EQ(Number("LevelBestScore(2)"), 10) << c.profile;
  }
}

// A stored profile holding text or tables where counts belong: the level's end still counts.
TEST_F(SampleProfileTest, CountsOfOtherTypesReadAsZero) {
  Run("gGlobalPlayerInfo = { version = 'x', score = 3, levels = { l3 = { score = 'high', money = {} } },"
      "  level_stats = { l3 = { k2 = 'many' } } }; CheckVersionProfiles(); SetGlobalVariable()");
  EXPECT_EQ(Number("GetTotalScore()"), 3);
  EXPECT_EQ(Number("LevelBestScore(3)"), 0);
  Run("LevelCompleted(3, 120, 40, 1, 0, 1)");
  EXPECT_EQ(Number("gGlobalPlayerInfo.levels.l3.score"), 120);
  EXPECT_EQ(Number("gGlobalPlayerInfo.levels.l3.money"), 120);
  EXPECT_EQ(Number("gGlobalPlayerInfo.levels.l3.earned"), 40);
  EXPECT_EQ(Number("LevelBestScore(3)"), 120);
  EXPECT_EQ(Number("LevelStatistic(3, 2, 0, 0)"), 0);
  EXPECT_EQ(Number("LevelStatistic(3, 2, 1, 5)"), 5);
  EXPECT_EQ(Number("GetTotalScore()"), 123);
}

}  // namespace
