/*
 * Tests the string table from the tag scan to the expanded text, along with the log lines that
 * failures leave. The fixture tests share one table built in memory, while the file tests write
 * their own files to a temporary directory and load them by "::" paths after changing into it.
 * Settings, the log and the working directory are shared by the whole process, so the tests that
 * change them put them back at their end.
 */
#include "core/files/stringtable.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/settings.h"
#include "core/files/stringtable_test_util.h"
#include "core/files/xml.h"
#include "core/base/debuglog.h"
#include "harness/test_env.h"

namespace {

using tbtest::Row;
using tbtest::Sheet;

// Holds a table with one row for each rule of the scan and the expansion, loaded afresh for every
// test.
class StringTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A "stringtest" setting left on would turn the expected texts into rows of "x".
    ClearSettings();
    // The odd rows probe the scan: "onlylabel" has a single cell, the row after it has no "<Data"
    // at all, and the text of "cut" holds a nested tag, at whose "<" the value ends. FLASH_b is
    // put before FLASH_a so that the order of the collected labels can be tested.
    std::string xml = Sheet(Row("level", "Level %1% of %2%") + Row("sixth", "x%6%y") +
                            Row("pct", "100%%") + Row("title", "Tansy %1%") +
                            Row("ref", "Play %title%!") + Row("play", "Play now") +
                            Row("fish", "Fish &amp; Chips &#65;&lt;&gt;&quot;&apos;&foo;") +
                            Row("bytes", "caf&#195;&#169; &#321;") +
                            Row("open", "50% off") + Row("tail", "ends with %") +
                            Row("missingref", "see %nothere%") + Row("arg", "[%1%]") +
                            Row("zero", "%0%") + "<Row><Cell><Data>onlylabel</Data></Cell></Row>" +
                            "<Row><Cell>no data here</Cell></Row>" +
                            Row("cut", "before<b>bold</b>") + Row("FLASH_b", "x") +
                            Row("FLASH_a", "y") + Row("flash01_02", "z"));
    table_.LoadFromBuffer(xml.data(), xml.size());
  }
  void TearDown() override { ClearSettings(); }
  TStringTable table_;
};

// Runs each kind of escape through GetString, where all five arguments count as given, and then
// through Lookup with an explicit count.
TEST_F(StringTableTest, Lookups) {
  struct Case {
    const char* label;
    const char* a1;
    const char* expected;
  };
  const Case cases[] = {
      {"level", "3", "Level 3 of "},   // %2% not given: empty
      {"sixth", "", "#####"},          // only five arguments
      {"pct", "", "100%"},
      {"ref", "", "Play Tansy %1%!"},  // the named label is not expanded further
      {"arg", "%title%", "[Tansy %1%]"},
      {"arg", "%%", "[%]"},
      {"arg", "%bad", "#####"},
      {"arg", "%nothere%", "#####"},
      {"arg", "plain", "[plain]"},
      {"fish", "", "Fish & Chips A<>\"'&foo;"},
      {"bytes", "", "caf\xc3\xa9 A"},  // one byte per reference (321 & 0xFF = 'A')
      {"tail", "", "ends with %"},
      {"missingref", "", "#####"},
      {"zero", "", "#####"},
      {"unknown", "", "#####"},
      {"onlylabel", "", ""},
      {"cut", "", "before"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(table_.GetString(c.label, c.a1).CStr(), c.expected) << c.label << " " << c.a1;
  }
  const str args[2] = {"3", "10"};
  EXPECT_STREQ(table_.Lookup("level", 2, args).CStr(), "Level 3 of 10");
  // With a count of 1, "%2%" is out of range and fails the whole text, though the array holds a
  // second element; the count decides, not the array.
  EXPECT_STREQ(table_.Lookup("level", 1, args).CStr(), "#####");
  EXPECT_FALSE(table_.Has("no data here"));
}

TEST_F(StringTableTest, UnclosedPercentTakesTheRestAsOneName) {
  // "50% off" has no closing "%": the rest is one escape name, which is missing.
  EXPECT_STREQ(table_.GetString("open").CStr(), "#####");
}

// The messages of the log lines one lookup writes (the time prefix taken off).
std::vector<std::string> LoggedBy(const std::function<void()>& lookup) {
  std::string dir = tbtest::MakeTempDir("stringlog");
  // The log is opened just around the lookup, so the file holds the lines of this call and not
  // those of the fixture's setup.
  LogOpen(dir.c_str());
  lookup();
  LogOpen(nullptr);
  std::string text = tbtest::ReadFile(dir + "/logfile.txt");
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(pos, nl - pos);
    // The time prefix is 26 characters long. A line too short to hold more than that is returned
    // with a mark, so the comparison fails and shows it.
    lines.push_back(line.size() > 26 ? line.substr(26) : "<short line: " + line + ">");
    pos = nl + 1;
  }
  return lines;
}

TEST_F(StringTableTest, FailedLookupsAndUnclosedPercentsAreLogged) {
  struct Case {
    const char* label;
    std::vector<std::string> lines;
  };
  // "open" logs twice, since its unclosed "%" makes " off" a label that is then missing. "tail"
  // logs once, as a "%" in last place is reported but kept and the lookup succeeds.
  const Case cases[] = {
      {"unknown", {" ##### : Missing string for label 'unknown'"}},
      {"sixth", {" ##### : Missing string for label 'sixth'"}},
      {"missingref", {" ##### : Missing string for label 'missingref'"}},
      {"open",
       {"Non-matched percent (%) escape found in string open, '50% off'",
        " ##### : Missing string for label 'open'"}},
      {"tail", {"Non-matched percent (%) escape found in string tail, 'ends with %'"}},
      {"pct", {}},
      {"level", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoggedBy([&] { table_.GetString(c.label, "1"); }), c.lines) << c.label;
  }
  // An argument naming a missing label fails the lookup of the label asked for.
  EXPECT_EQ(LoggedBy([&] { table_.GetString("arg", "%nothere%"); }),
            (std::vector<std::string>{" ##### : Missing string for label 'arg'"}));
}

TEST_F(StringTableTest, StringTestMasksEveryCharacterButBlanks) {
  // The mask is applied at lookup time, so setting it after the table was loaded still takes
  // effect.
  SetSetting("stringtest", "1");
  EXPECT_STREQ(table_.GetString("play").CStr(), "xxxx xxx");
}

TEST_F(StringTableTest, FlashLabels) {
  std::vector<str> labels;
  table_.CollectFlashLabels(labels);
  // "flash01_02" is in the table too but is left out, because the second form counts only when no
  // label begins with "FLASH_".
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_STREQ(labels[0].CStr(), "FLASH_a");
  EXPECT_STREQ(labels[1].CStr(), "FLASH_b");
  TStringTable other;
  std::string xml = Sheet(Row("flash01_02", "z") + Row("flashy", "q"));
  other.LoadFromBuffer(xml.data(), xml.size());
  // CollectFlashLabels appends, so the two labels of the first table have to go before the next
  // count.
  labels.clear();
  other.CollectFlashLabels(labels);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_STREQ(labels[0].CStr(), "flash01_02");
}

TEST(StringTableFileTest, PlainAndZxmlFilesAndReload) {
  std::string dir = tbtest::MakeTempDir("strings");
  std::string plain = Sheet(Row("a", "one") + Row("b", "two"));
  std::vector<uint8_t> packed;
  std::string zplain = Sheet(Row("a", "uno") + Row("c", "tres"));
  ASSERT_TRUE(ZxmlWrap(zplain.data(), zplain.size(), packed));
  ASSERT_TRUE(tbtest::WriteFile(dir + "/plain.xml", plain));
  ASSERT_TRUE(tbtest::WriteFile(dir + "/packed.xml", std::string(packed.begin(), packed.end())));
  ASSERT_TRUE(tbtest::WriteFile(dir + "/broken.xml", "ZXML\x10\x00\x00\x00garbage"));
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
  // The "::" paths below are found from the working directory, hence the change into the directory
  // that holds the files.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  TStringTable t;
  // Both files go into one table: "a" is in both and ends as "uno" from the second, "b" stays from
  // the first and "c" is added.
  EXPECT_TRUE(t.Load("::plain.xml"));
  EXPECT_TRUE(t.Load("::packed.xml"));  // later rows replace earlier ones
  EXPECT_STREQ(t.GetString("a").CStr(), "uno");
  EXPECT_STREQ(t.GetString("b").CStr(), "two");
  EXPECT_STREQ(t.GetString("c").CStr(), "tres");
  EXPECT_TRUE(t.Reload("::plain.xml"));
  EXPECT_FALSE(t.Has("c"));
  EXPECT_TRUE(t.Load("::broken.xml"));  // read, but nothing in it
  // The two rows are "a" and "b" from the Reload; a wrapper that cannot be unpacked leaves the
  // table as it was.
  EXPECT_EQ(t.Count(), 2);
  EXPECT_FALSE(t.Reload("::missing.xml"));
  EXPECT_EQ(t.Count(), 0);
  EXPECT_STREQ(t.GetString("a").CStr(), "#####");
  ASSERT_EQ(chdir(old), 0);
}

TEST(StringTableFileTest, AFileThatDoesNotParseIsLoggedWithItsLine) {
  std::string dir = tbtest::MakeTempDir("strings");
  LogOpen(dir.c_str());
  std::string text = Sheet(Row("a", "one") + Row("b", "two"));
  // The added "<Row>" is never closed, so "</Table>" meets the wrong open element. It holds no
  // cells, so the scan gets no string from it.
  text.insert(text.find("</Table>"), "<Row>\n");
  ASSERT_TRUE(tbtest::WriteFile(dir + "/strings.xml", text));
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  TStringTable t;
  EXPECT_TRUE(t.Load("::strings.xml"));
  EXPECT_STREQ(t.GetString("a").CStr(), "one");  // what was read stays
  ASSERT_EQ(chdir(old), 0);
  std::string log = tbtest::ReadFile(dir + "/logfile.txt");
  // The text looked for stops before the line number, which depends on how Sheet lays out its
  // lines.
  EXPECT_NE(log.find("String table ::strings.xml does not parse (line "), std::string::npos) << log;
  EXPECT_NE(log.find("end tag </Table> does not match <Row>"), std::string::npos) << log;
  LogOpen(nullptr);
}

// Files that hold no strings at all say why, not only through the missing labels after them.
TEST(StringTableFileTest, EmptyBinaryAndWrappedFilesThatHoldNoStringsAreLogged) {
  std::string dir = tbtest::MakeTempDir("strings");
  LogOpen(dir.c_str());
  const std::pair<std::string, const char*> cases[] = {
      {"", "String table ::strings.xml does not parse (the file is empty)"},
      {std::string("\x89PNG\r\n\x1a\n\0\0", 10), "String table ::strings.xml does not parse (line 2: control byte 0x1a"},
      {"ZXML\x10\0\0\0\x20\0\0\0garbage", "String table ::strings.xml does not parse (not a valid ZXML file)"},
      {"a list of words", "String table ::strings.xml does not parse (no element: not an XML document)"},
  };
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  // The log stays open over all cases and gathers their lines. Each expected message differs from
  // the others, so an earlier case cannot satisfy a later one.
  for (const auto& c : cases) {
    ASSERT_TRUE(tbtest::WriteFile(dir + "/strings.xml", c.first));
    TStringTable t;
    EXPECT_TRUE(t.Load("::strings.xml"));
    std::string log = tbtest::ReadFile(dir + "/logfile.txt");
    EXPECT_NE(log.find(c.second), std::string::npos) << log;
  }
  ASSERT_EQ(chdir(old), 0);
  LogOpen(nullptr);
}

TEST(StrIsSingleByteTest, LeadBytesAndNul) {
  // 0xBF is the highest byte that passes; 0xC3 in the next text is a lead byte and does not.
  EXPECT_TRUE(StrIsSingleByte("plain text \x7f\xbf"));
  EXPECT_FALSE(StrIsSingleByte("caf\xc3\xa9"));
  EXPECT_TRUE(StrIsSingleByte(""));
}

}  // namespace
