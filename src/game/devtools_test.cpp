#include "src/game/devtools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/base/settings.h"
#include "harness/test_env.h"
#include "platform/platform.h"

namespace {

// A stand-in editor: writes its arguments beside itself and runs until a "go" file appears.
const char kEditorScript[] =
    "#!/bin/sh\n"
    "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$0.args.part\"\n"
    "mv \"$0.args.part\" \"$0.args\"\n"  // the test reads it whole or not at all
    "while [ ! -e \"$0.go\" ]; do sleep 0.01; done\n";

class DevToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSetting("devtools", "1");
    folder = tbtest::MakeTempDir("devtools");
    GProcessLauncher::SetProgramFolderForTesting(folder);
  }
  // The setting and both folders belong to the process and outlive the fixture, so they are put
  // back for the tests that follow.
  void TearDown() override {
    GProcessLauncher::SetProgramFolderForTesting("");
    platform::SetLibraryFolderForTesting("");
    SetSetting("devtools", "0");
  }
  void MakeEditor() {
    ASSERT_TRUE(tbtest::WriteFile(folder + "/plotwright", kEditorScript));
    ::chmod((folder + "/plotwright").c_str(), 0755);
  }
  // Polls until the child ended (at most ten seconds).
  int PollUntilEnded(GProcessLauncher& launcher) {
    for (int i = 0; i < 1000; ++i) {
      int r = launcher.Poll();
      if (r != 1) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Still running after the last try: the caller's comparison with 0 then fails, where a loop
    // without a limit would hang the run.
    return 1;
  }
  std::string folder;
};

TEST_F(DevToolsTest, TheEditorRunsWithItsArgumentsUntilItEnds) {
  MakeEditor();
  GProcessLauncher launcher;
  int closed = 0;
  launcher.SetEditorClosedHandler([&] { ++closed; });
  EXPECT_EQ(launcher.Poll(), -1);
  ASSERT_TRUE(launcher.StartLevelEditor(7));
  EXPECT_TRUE(launcher.HasChild());
  EXPECT_FALSE(launcher.Start("plotwright.exe", {"again"}));  // one child at a time
  EXPECT_EQ(launcher.Poll(), 1);
  // Start does not wait for the script, so its file may not exist yet. The script renames the
  // finished file into place, so the first non-empty read is complete.
  for (int i = 0; i < 1000 && tbtest::ReadFile(folder + "/plotwright.args").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(tbtest::ReadFile(folder + "/plotwright.args"), "[assets/scripts/levels/stages.lua][7]");
  EXPECT_EQ(closed, 0);
  // The script tests only that this file exists, so empty content is enough to end it.
  tbtest::WriteFile(folder + "/plotwright.go", "");
  EXPECT_EQ(PollUntilEnded(launcher), 0);
  EXPECT_EQ(closed, 1);
  // The end is reported once: the child was forgotten with the 0, so a further poll gives -1 and
  // does not run the handler again.
  EXPECT_EQ(launcher.Poll(), -1);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(launcher.HasChild());
}

TEST_F(DevToolsTest, ArgumentsReachTheProgramUnchanged) {
  MakeEditor();
  // Made before the start, so the script ends by itself after writing its arguments, and they can
  // be read without a wait once the poll gives 0.
  tbtest::WriteFile(folder + "/plotwright.go", "");
  GProcessLauncher launcher;
  launcher.SetEditorClosedHandler([] {});
  // The folder part and the upper-case extension are dropped to find "plotwright". The arguments
  // hold a space, shell characters and an empty string, and each must arrive as one argument.
  ASSERT_TRUE(launcher.Start("C:\\games\\plotwright.EXE", {"a b; touch pwned", "$(id)", ""}));
  EXPECT_EQ(PollUntilEnded(launcher), 0);
  EXPECT_EQ(tbtest::ReadFile(folder + "/plotwright.args"), "[a b; touch pwned][$(id)][]");
  // A shell between launcher and program would have taken the ";" as the end of a command and run
  // the touch.
  EXPECT_NE(::access("pwned", F_OK), 0);
}

TEST_F(DevToolsTest, NothingStartsWhenOffOrMissing) {
  MakeEditor();
  GProcessLauncher launcher;
  // The editor is in place here, so only the setting can make the start fail; below, the setting
  // is on and only the program is absent.
  SetSetting("devtools", "0");
  EXPECT_FALSE(launcher.StartLevelEditor(1));
  SetSetting("devtools", "1");
  EXPECT_FALSE(launcher.Start("no_such_editor.exe", {}));
  EXPECT_FALSE(launcher.HasChild());
  EXPECT_EQ(launcher.Poll(), -1);
  EXPECT_EQ(GProcessLauncher::ProgramPath("plotwright.exe"), folder + "/plotwright");
}

TEST_F(DevToolsTest, ThePluginDrivesOneEditAtATime) {
  std::string log = folder + "/calls.txt";
  setenv("RAVLET_STUB_LOG", log.c_str(), 1);
  // Must be set before the wrapper is constructed, because the constructor already looks for the
  // library.
  platform::SetLibraryFolderForTesting(TB_RAVLET_STUB_DIR);
  GRavletPlugin plugin;
  ASSERT_TRUE(plugin.HasPlugin());
  EXPECT_EQ(plugin.GetState(), GRavletPlugin::kReady);
  EXPECT_EQ(plugin.WriteObject("pot_1", 1, 2), 0);  // no edit open
  // A failing open leaves the state as it was.
  EXPECT_EQ(plugin.Open("/x/level_fail.lua", "LevelData", "LevelData.objects_data"), 0);
  EXPECT_FALSE(plugin.IsOpen());
  EXPECT_EQ(plugin.Open("/x/level_3.lua", "LevelData", "LevelData.objects_data"), 1);
  EXPECT_TRUE(plugin.IsOpen());
  // The 5 here and the 7 below are the stub's own results, handed through unchanged; 0 is the
  // wrapper's answer without an edit.
  EXPECT_EQ(plugin.WriteObject("pot_1", 120, -4), 5);
  EXPECT_EQ(plugin.Finish("/x/level_3.lua"), 7);
  EXPECT_EQ(plugin.GetState(), GRavletPlugin::kReady);
  EXPECT_EQ(plugin.Finish("/x/level_3.lua"), 0);
  EXPECT_EQ(plugin.Open("/x/level_4.lua", "LevelData", "k"), 1);
  EXPECT_EQ(plugin.Cancel(), 1);
  EXPECT_FALSE(plugin.IsOpen());
  EXPECT_EQ(plugin.WriteObject("pot_1", 1, 2), 0);
  // Each Open creates its own plug-in object, and a failed Open releases it at once. Calls without
  // an edit leave no line, and the cancelled edit has a release but no finish.
  EXPECT_EQ(tbtest::ReadFile(log),
            "create\nopen /x/level_fail.lua LevelData LevelData.objects_data\nrelease\n"
            "create\nopen /x/level_3.lua LevelData LevelData.objects_data\nwrite pot_1 120 -4\n"
            "finish /x/level_3.lua\nrelease\ncreate\nopen /x/level_4.lua LevelData k\nrelease\n");
  unsetenv("RAVLET_STUB_LOG");
}

TEST_F(DevToolsTest, WithoutThePluginAnEditCannotOpen) {
  // Two separate reasons for having no plug-in: tools on with a folder that lacks it, then tools
  // off with a folder that has it. Either way the state is ready, so HasPlugin, not the state,
  // tells whether it was loaded.
  for (bool enabled : {true, false}) {
    SetSetting("devtools", enabled ? "1" : "0");
    platform::SetLibraryFolderForTesting(enabled ? folder : std::string(TB_RAVLET_STUB_DIR));
    GRavletPlugin plugin;
    EXPECT_FALSE(plugin.HasPlugin()) << enabled;
    EXPECT_EQ(plugin.GetState(), GRavletPlugin::kReady);
    EXPECT_EQ(plugin.Open("/x/level_1.lua", "LevelData", "LevelData.objects_data"), 0);
    EXPECT_FALSE(plugin.IsOpen());
    EXPECT_EQ(plugin.WriteObject("a", 1, 1), 0);
    EXPECT_EQ(plugin.Finish("/x/level_1.lua"), 0);
    EXPECT_EQ(plugin.GetState(), GRavletPlugin::kReady);
  }
}

TEST_F(DevToolsTest, TheCurrentDirectoryIsTheProcesses) {
  char buf[4096];
  ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
  EXPECT_EQ(CurrentDirectory().ToStdString(), std::string(buf));
}

}  // namespace
