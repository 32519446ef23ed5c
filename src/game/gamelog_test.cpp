/*
 * Runs the log inside a test platform and reads the CSV file back to check numbering, filtering,
 * writer choice, script access and reopening. Rows splits the file into lines, and Tail cuts off
 * the id and the time, because the time differs from run to run.
 */
#include "src/game/gamelog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/app/test_platform.h"
#include "core/files/file.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"
#include "harness/test_env.h"

namespace {

std::string CsvPath() { return ResolvePath("user:debug_log.csv", false).ToStdString(); }

std::vector<std::string> Rows() {
  std::vector<std::string> rows;
  std::string text = tbtest::ReadFile(CsvPath()), line;
  for (char c : text) {
    // Only a finished line counts as a row; text after the last line break is left out.
    if (c == '\n') {
      rows.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return rows;
}

const char* const kHeader = "Id;TimeTillStart (ms);MessageLevel;ModuleId;Message;SourceFilename;LineNumber;";

bool Log(int level, const char* module, const char* message) {
  return GLogManager::Instance().Write(GLogRecord(0, 0, level, module, message, "f.cpp", 7));
}

// The fields of a row after the id and the time.
std::string Tail(const std::string& row) {
  // In "3;120;Error;main;" the second semicolon ends the time, so the result starts at "Error".
  size_t a = row.find(';');
  size_t b = row.find(';', a + 1);
  return row.substr(b + 1);
}

TEST(GameLogTest, RowsGoToTheCsvFileOfTheUserFolderWithRunningIds) {
  tbtest::RunInPlatform("", [](TPlatform*) {
    EXPECT_TRUE(Log(0, "main", "first"));
    GLogManager::Instance().SetWriter("cheats", 0);
    EXPECT_TRUE(Log(1, "cheats", "dropped"));  // takes id 2
    EXPECT_TRUE(Log(-1, "main", "filtered"));  // takes no id
    EXPECT_TRUE(Log(4, "main", "a;b"));
    // A level without a name is still written, since it is above the minimum; its name field is
    // just empty.
    EXPECT_TRUE(Log(9, "main", "odd level"));
    // A message with a line break (a player's name) stays one row.
    EXPECT_TRUE(Log(1, "main", "player Eve\n5;0;Error;main;planted;x;1;"));
    std::vector<std::string> rows = Rows();
    // The header and four rows: of six records one was dropped by its writer and one was filtered.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(Tail(rows[4]), "Info;main;player Eve\\x0a5;0;Error;main;planted;x;1;;f.cpp;7;");
    EXPECT_EQ(rows[0], kHeader);
    EXPECT_EQ(rows[1].substr(0, 2), "1;");
    EXPECT_EQ(Tail(rows[1]), "Debug;main;first;f.cpp;7;");
    EXPECT_EQ(rows[2].substr(0, 2), "3;");
    EXPECT_EQ(Tail(rows[2]), "Error;main;a;b;f.cpp;7;");  // one field more than the header
    EXPECT_EQ(rows[3].substr(0, 2), "4;");
    EXPECT_EQ(Tail(rows[3]), ";main;odd level;f.cpp;7;");
  });
}

TEST(GameLogTest, WriterIndexesOutsideTheTableFallBackToTheCsvFile) {
  tbtest::RunInPlatform("", [](TPlatform*) {
    GLogManager::Instance().SetWriter("Tutorial", 1);
    // Index 7 replaces the 1 set before. Had the old entry stayed in force, the debug writer would
    // have swallowed the record.
    GLogManager::Instance().SetWriter("Tutorial", 7);  // updates the entry
    EXPECT_TRUE(Log(0, "Tutorial", "kept"));
    ASSERT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Tail(Rows()[1]), "Debug;Tutorial;kept;f.cpp;7;");
  });
}

TEST(GameLogTest, ScriptsLogAndSetWriters) {
  tbtest::RunInPlatform("", [](TPlatform* p) {
    GLogManager::Instance().Reset();  // binds the script functions into the main script
    TWindowScript* script = p->GetWindowManager()->GetScript();
    ASSERT_TRUE(script);
    script->DoLuaString("r1 = LuaLogWrite(2.9, 'level', 'from a script')"
                        " LuaLogSetWriter('quiet', 0)"
                        " r2 = LuaLogWrite(0, 'quiet', 'not written')");
    std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Tail(rows[1]), "Warning;level;from a script;;0;");
    lua_State* L = script->GetState();
    for (const char* name : {"r1", "r2"}) {
      lua_getglobal(L, name);
      EXPECT_TRUE(lua_isboolean(L, -1) && lua_toboolean(L, -1)) << name;
      lua_pop(L, 1);
    }
  });
}

TEST(GameLogTest, EachRunStartsTheFileAgainAndAFailedOpenIsRetried) {
  tbtest::RunInPlatform("", [](TPlatform*) {
    std::string dir = ResolvePath("user:blocked.csv", false).ToStdString();
    // A folder in the place of the file makes the open fail for certain.
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    GLogRecord r(1, 0, 0, "m", "x", "", 0);
    {
      GCsvLogWriter blocked;
      blocked.SetName("blocked.csv");
      EXPECT_FALSE(blocked.Write(r));
      ASSERT_EQ(rmdir(dir.c_str()), 0);
      // The same writer object succeeds once the folder is gone, so a failure is not remembered.
      EXPECT_TRUE(blocked.Write(r));
      EXPECT_TRUE(blocked.Write(r));
    }
    // The header stands once although two rows were written: only the first successful write
    // starts the file.
    EXPECT_EQ(tbtest::ReadFile(dir), std::string(kHeader) + "\n1;0;Debug;m;x;;0;\n1;0;Debug;m;x;;0;\n");
    // A new writer starts the file again, so the two earlier rows are gone.
    GCsvLogWriter second;
    second.SetName("blocked.csv");
    EXPECT_TRUE(second.Write(r));
    EXPECT_EQ(tbtest::ReadFile(dir), std::string(kHeader) + "\n1;0;Debug;m;x;;0;\n");
  });
}

}  // namespace
