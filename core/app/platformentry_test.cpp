/*
 * Checks how the command line becomes settings and folders. The switch readers, the argument
 * quoting and the folder scope are called directly, while the start-up tests go through the whole
 * engine entry. Those tests write a settings file into a temporary folder, name that folder with
 * "-wd=" and look at settings, folders and log inside the callback, because the platform object is
 * gone once RunInPlatform returns. Settings are shared by the whole process, so what one test
 * stores must be cleared before the next one reads.
 */
#include "core/app/platformentry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/app/platformdata.h"
#include "core/base/settings.h"
#include "core/app/test_platform.h"
#include "core/gfx/device/renderer.h"
#include "harness/test_env.h"
#include "platform/platform.h"

namespace {

// Emptied before, so that HasSetting sees only what the test stored, and after, so that a
// publisher set here does not move the user folder in the entry tests below.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearSettings(); }
  void TearDown() override { ClearSettings(); }
};

// A word without an equals sign is dropped, while "x=" stores an empty value that HasSetting still
// reports. The first pair must follow "options=" directly: in "-x options= a=1" the blank ends the
// list before it starts.
TEST_F(CommandLineTest, OptionsArePairsJoinedByAmpersand) {
  struct Case {
    const char* line;
    std::vector<std::pair<const char*, const char*>> present;
    std::vector<const char*> absent;
  };
  const Case cases[] = {
      {"options=a=1&b=2", {{"a", "1"}, {"b", "2"}}, {}},
      {"options=a=1&b", {{"a", "1"}}, {"b"}},
      {"options=x=", {{"x", ""}}, {}},
      {"options=a=1 c=3", {{"a", "1"}, {"c", "3"}}, {}},
      {"options=a=1 word", {{"a", "1"}}, {"word"}},
      {"-x options= a=1", {}, {"a"}},
      {"--multiple options=k=v&m=", {{"k", "v"}, {"m", ""}}, {}},
  };
  for (const Case& c : cases) {
    // The rows reuse names. Without this, the "a" stored by the first rows would still be there
    // when a later row expects it to be absent.
    ClearSettings();
    ApplyCommandLineOptions(c.line);
    for (const auto& kv : c.present) {
      EXPECT_TRUE(HasSetting(kv.first)) << c.line << " " << kv.first;
      EXPECT_STREQ(GetSetting(kv.first).CStr(), kv.second) << c.line << " " << kv.first;
    }
    for (const char* name : c.absent) EXPECT_FALSE(HasSetting(name)) << c.line << " " << name;
  }
}

// "--cheat" is 7 characters long and the code starts at the eighth, so the one after the switch is
// skipped whatever it is: "=" and a blank both work. When the line ends at the switch, that start
// lies past the end and the result must be empty.
TEST_F(CommandLineTest, SwitchValues) {
  EXPECT_STREQ(CommandLineCheatCode("--cheat=ABC DEF").CStr(), "ABC");
  EXPECT_STREQ(CommandLineCheatCode("-x --cheat").CStr(), "");
  EXPECT_STREQ(CommandLineCheatCode("--cheat=").CStr(), "");
  EXPECT_STREQ(CommandLineCheatCode("--cheat XYZ").CStr(), "XYZ");
  // Only a blank ends the address, so a "?" or "=" inside it is kept.
  EXPECT_STREQ(CommandLineUrl("-url=http://a.example/b?c=1 -x").CStr(), "http://a.example/b?c=1");
  EXPECT_STREQ(CommandLineUrl("-url=").CStr(), "");
  // Unquoted, the folder is cut at its first blank; the quoted form below keeps the blank and
  // loses the quotes.
  EXPECT_STREQ(CommandLineWorkingDir("-wd=/tmp/a b").CStr(), "/tmp/a");
  EXPECT_STREQ(CommandLineWorkingDir("-wd=\"/tmp/a b\" -x").CStr(), "/tmp/a b");
  // Hexadecimal digits count in either case; a value that starts with no such digit reads as 0.
  EXPECT_EQ(CommandLineHostWindow("-wnd=1fA0 -x"), 0x1fa0u);
  EXPECT_EQ(CommandLineHostWindow("-wnd=zz"), 0u);
}

// The count of 5 includes the program name, which is left out of the result. For "-wd=" the quote
// has to come after the equals sign, because the reader looks for it as the first character of the
// value; quoted as a whole, the folder would be cut to "/tmp/my".
TEST_F(CommandLineTest, BuildCommandLineQuotesBlanks) {
  const char* argv[] = {"prog", "--cheat=ABC", "-wd=/tmp/my folder", "two words", "options=a=1"};
  EXPECT_EQ(BuildCommandLine(5, argv),
            "--cheat=ABC -wd=\"/tmp/my folder\" \"two words\" options=a=1");
  EXPECT_STREQ(CommandLineWorkingDir(BuildCommandLine(5, argv).c_str()).CStr(), "/tmp/my folder");
}

// Unset and empty differ here: an unset publisher gives the built-in name, an empty one drops that
// folder level. A slash at the end of the base folder is not doubled.
TEST_F(CommandLineTest, PublisherPartOfTheDataFolder) {
  EXPECT_STREQ(TPlatformData::DataFolderUnder("/d", "Game").CStr(), "/d/Vornic/Game");
  SetSetting("publisher", "");
  EXPECT_STREQ(TPlatformData::DataFolderUnder("/d/", "Game").CStr(), "/d/Game");
  SetSetting("publisher", "Olma");
  EXPECT_STREQ(TPlatformData::DataFolderUnder("/d", "Game").CStr(), "/d/Olma/Game");
}

TEST_F(CommandLineTest, WhatIsReadBeforeTheEngineStartsComesFromTheProgramFolder) {
  std::string start = tbtest::MakeTempDir("start");
  std::string program = tbtest::MakeTempDir("program");
  ASSERT_TRUE(tbtest::WriteFile(start + "/assets/publisher.txt", "FromTheStartFolder"));
  ASSERT_TRUE(tbtest::WriteFile(program + "/assets/publisher.txt", "FromTheProgramFolder"));
  // The current folder belongs to the process, so it is kept here and entered again at the end for
  // the tests that follow.
  char original[4096];
  ASSERT_NE(getcwd(original, sizeof(original)), nullptr);
  char before[4096];
  ASSERT_EQ(chdir(start.c_str()), 0);
  // Read back rather than taken from start, so that the last comparison is between two paths that
  // getcwd wrote.
  ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
  {
    // The joined text dies at the end of this statement. That is allowed because the scope keeps
    // only a descriptor and a flag, not the pointer it was given.
    TProgramFolderScope scope(("-x -wd=" + program + " -y").c_str());
    EXPECT_TRUE(scope.Entered());
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_EQ(std::string(cwd), program);
  }
  {
    // Without "-wd=" the program's own folder.
    TProgramFolderScope scope("");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_EQ(std::string(cwd), platform::ExecutableFolder());
  }
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof(after)), nullptr);
  EXPECT_STREQ(after, before);
  ASSERT_EQ(chdir(original), 0);
}

// "vsync" of the settings file (read before the display handler exists) and of the command
// line's options switches the wait for the vertical blank, and so does setting it later.
TEST(PlatformEntryTest, VsyncSettingSwitchesTheDisplaysWaitForTheVerticalBlank) {
  struct Case {
    const char* file;     // the settings file's "vsync" element, or none
    const char* options;  // the command line's options, or none
    bool expected;
  };
  // The fourth row fixes the order: the file says 1, the options say 0, and the options win
  // because they are applied later. With neither source the wait is off.
  const Case cases[] = {
      {"<vsync>1</vsync>", "", true},
      {"<vsync>0</vsync>", "", false},
      {"", "", false},
      {"<vsync>1</vsync>", " options=vsync=0", false},
      {"", " options=vsync=1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + c.options);
    // Starts from no stored "vsync", so the row with neither source really tests the default.
    ClearSettings();
    std::string wd = tbtest::MakeTempDir("wd");
    ASSERT_TRUE(tbtest::WriteFile(wd + "/assets/settings.xml", std::string("<settings>") + c.file + "</settings>"));
    bool ran = false;
    tbtest::RunInPlatform("-wd=" + wd + c.options, [&](TPlatform*) {
      TRenderer* renderer = GetDisplayRenderer();
      ASSERT_NE(renderer, nullptr);
      // A failed ASSERT leaves only the callback, not the test. The flag, checked after the run,
      // shows that the body got past the renderer check.
      ran = true;
      EXPECT_EQ(renderer->GetContext()->waitForVBlank, c.expected);
      // Stores the opposite value, so the next check fails unless the context follows the setting
      // at once, without a new mode set.
      SetSetting("vsync", c.expected ? "0" : "1");
      EXPECT_EQ(renderer->GetContext()->waitForVBlank, !c.expected);
    });
    EXPECT_TRUE(ran);
  }
  ClearSettings();
}

// The whole start-up through the engine entry, with a settings file in a "-wd=" folder.
TEST(PlatformEntryTest, StartupSettingsFoldersAndOptions) {
  std::string wd = tbtest::MakeTempDir("wd");
  ASSERT_TRUE(tbtest::WriteFile(wd + "/assets/settings.xml",
                                "<settings><alpha>fromfile</alpha><beta>kept</beta>"
                                "<utf8mode>0</utf8mode></settings>"));
  // Stored before the entry runs, since the user folder is built from both names during start-up.
  SetSetting("gamename", "EntryGame");
  SetSetting("publisher", "Pub");
  bool ran = false;
  tbtest::RunInPlatform(
      "-wd=" + wd + " --cheat=ABC DEF -url=http://x.example/a b --stringtest options=alpha=opt&x=",
      [&](TPlatform* p) {
        ran = true;
        EXPECT_EQ(TPlatform::GetInstance(), p);
        EXPECT_STREQ(GetSetting("alpha").CStr(), "opt");  // options replace settings.xml
        EXPECT_STREQ(GetSetting("beta").CStr(), "kept");
        EXPECT_TRUE(HasSetting("x"));
        // The fallback "unset" must not come back: "x=" was stored, and a stored empty value
        // counts as set.
        EXPECT_STREQ(GetSetting("x", "unset").CStr(), "");
        EXPECT_STREQ(GetSetting("cheatcode").CStr(), "ABC");
        EXPECT_STREQ(GetSetting("downloadurl").CStr(), "http://x.example/a");
        EXPECT_STREQ(GetSetting("stringtest").CStr(), "1");
        EXPECT_STREQ(GetSetting("memorymax").CStr(), "100000000");
        EXPECT_STREQ(GetSetting("texturememorymax").CStr(), "100000000");
        EXPECT_STREQ(GetSetting("gamename").CStr(), "EntryGame");
        EXPECT_STREQ(GetSetting("version").CStr(), "1.0.0.0");
        EXPECT_STREQ(GetSetting("buildtag").CStr(), "TansyBrook");
        EXPECT_FALSE(GetSetting("computerid").IsEmpty());
        EXPECT_FALSE(GetSetting("hwnd").IsEmpty());
        TPlatformData* impl = p->Impl();
        // The variable must be set in the test environment, as a std::string cannot be built from
        // a null pointer.
        std::string dataHome = getenv("XDG_DATA_HOME");
        EXPECT_EQ(impl->userFolder, dataHome + "/Pub/EntryGame");
        EXPECT_EQ(GetSetting("startupdir").ToStdString(), impl->startupFolder);
        EXPECT_EQ(GetSetting("installkey").ToStdString(), impl->exeFolder);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        EXPECT_EQ(std::string(cwd), wd);
        // The version line is in the log of the user folder.
        std::string log = tbtest::ReadFile(impl->userFolder + "/logfile.txt");
        EXPECT_NE(log.find("EntryGame, version 1.0.0.0."), std::string::npos) << log;
      });
  EXPECT_TRUE(ran);
  EXPECT_EQ(TPlatform::GetInstance(), nullptr);
  EXPECT_FALSE(HasSetting("alpha"));  // the settings are cleared with the platform
}

// The error is on the third line of the file, after alpha has been read. What was read before it
// stays in force, and the log names the line and both tags.
TEST(PlatformEntryTest, ASettingsFileThatDoesNotParseIsLoggedAndStartUpGoesOn) {
  std::string wd = tbtest::MakeTempDir("wd");
  ASSERT_TRUE(tbtest::WriteFile(wd + "/assets/settings.xml",
                                "<settings>\n<alpha>fromfile</alpha>\n<beta>kept</gamma>\n"));
  SetSetting("gamename", "BrokenSettingsGame");
  bool ran = false;
  tbtest::RunInPlatform("-wd=" + wd, [&](TPlatform* p) {
    ran = true;
    EXPECT_STREQ(GetSetting("alpha").CStr(), "fromfile");
    std::string log = tbtest::ReadFile(p->Impl()->userFolder + "/logfile.txt");
    EXPECT_NE(log.find("Settings file assets/settings.xml does not parse (line 3: end tag </gamma> "
                       "does not match <beta>)"),
              std::string::npos)
        << log;
  });
  EXPECT_TRUE(ran);
}

// Relies on no publisher being left over; the earlier runs drop theirs with the platform.
TEST(PlatformEntryTest, WithoutPublisherTheFolderIsVornic) {
  SetSetting("gamename", "NoPubGame");
  tbtest::RunInPlatform("", [&](TPlatform* p) {
    std::string dataHome = getenv("XDG_DATA_HOME");
    EXPECT_EQ(p->Impl()->userFolder, dataHome + "/Vornic/NoPubGame");
  });
}

}  // namespace
