// The string table the platform object loads at start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/app/test_platform.h"
#include "core/base/settings.h"
#include "core/files/stringtable.h"
#include "core/files/stringtable_test_util.h"
#include "core/files/xml.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"
#include "harness/test_env.h"

namespace {

using tbtest::Row;
using tbtest::Sheet;

// Writes string sheets to disk first, then starts a platform and reads the merged result from its
// string table. The working folder supplies the base table and the user folder supplies additions.
// The files and the game name must be in place before RunInPlatform, because the table is loaded
// during start-up.
TEST(StringTableFileTest, StartupLoadsStringsAndTheUserFolderFiles) {
  std::string wd = tbtest::MakeTempDir("wd");
  // The start-up table comes in the "ZXML" wrapper here.
  std::string sheet = Sheet(Row("windowtitle", "Tansy Brook") + Row("greet", "Hello"));
  std::vector<uint8_t> packed;
  ASSERT_TRUE(ZxmlWrap(sheet.data(), sheet.size(), packed));
  ASSERT_TRUE(tbtest::WriteFile(wd + "/assets/strings.xml", std::string(packed.begin(), packed.end())));
  // XDG_DATA_HOME must be set, as its value goes straight into a std::string. The last folder has
  // to equal the "gamename" setting made below.
  std::string user = std::string(getenv("XDG_DATA_HOME")) + "/Vornic/StringGame";
  ASSERT_TRUE(tbtest::WriteFile(user + "/strings_more.xml", Sheet(Row("greet", "Hi there"))));
  ASSERT_TRUE(tbtest::WriteFile(user + "/other.xml", Sheet(Row("other", "no"))));
  SetSetting("gamename", "StringGame");
  tbtest::RunInPlatform("-wd=" + wd, [&](TPlatform* p) {
    TStringTable* t = p->GetStringTable();
    EXPECT_STREQ(t->GetString("windowtitle").CStr(), "Tansy Brook");
    // "greet" is in both sheets and the user folder's value replaces "Hello", while "windowtitle",
    // absent from strings_more.xml, keeps its base value.
    EXPECT_STREQ(t->GetString("greet").CStr(), "Hi there");
    EXPECT_FALSE(t->Has("other"));
    EXPECT_TRUE(p->GetWindowManager()->GetScript()->mStringTablePresent);
  });
}

}  // namespace
