// The level screen of the content on the software renderer: the game runs in a program folder
// made of the build's assets, with a main script that opens scripts/game.lua on level 1. The
// level is the content's own when assets/scripts/levels holds one, else the small level of
// src/testdata/levelscreen (one object of every look). The goal popup and the level in play
// are compared with our references (src/testdata/levelscreen/*.png; TB_WRITE_LEVEL_REFERENCE=1
// writes them anew), the mode button starts and ends moving, and the log must hold no ERROR
// line.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/app/gl_test_fixture.h"
#include "core/app/test_platform.h"
#include "core/base/event.h"
#include "core/files/prefs.h"
#include "core/gfx/device/renderer.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowmanager.h"
#include "platform/gfx/gl_device.h"
#include "platform/platform.h"
#include "src/game/gameentry.h"
#include "src/game/gamemain.h"
#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/gameclasses.h"
#include "src/gamerun_driver_test_util.h"
#include "src/gamerun_test_util.h"

namespace {

using namespace gamerun;

std::string Fixture(const std::string& name) { return std::string(TB_SOURCE_ROOT) + "/src/testdata/levelscreen/" + name; }

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The program folder: links to the build's assets, the scripts' folder with our main script
// in place of the sample's (which stays as scripts/sample_main.lua) and, without levels of
// the content, the test level.
std::string MakeProgramFolder() {
  const std::string from = ProgramFolder() + "/assets";
  const std::string folder = tbtest::MakeTempDir("levelscreen");
  const std::string assets = folder + "/assets";
  mkdir(assets.c_str(), 0755);
  for (const std::string& e : Entries(from)) {
    if (e != "scripts") Link(from + "/" + e, assets + "/" + e);
  }
  const std::string scripts = assets + "/scripts";
  mkdir(scripts.c_str(), 0755);
  const bool ownLevels = Exists(from + "/scripts/levels/stages.lua");
  for (const std::string& e : Entries(from + "/scripts")) {
    if (e == "mainloop.lua" || (e == "levels" && !ownLevels)) continue;
    Link(from + "/scripts/" + e, scripts + "/" + e);
  }
  Link(from + "/scripts/mainloop.lua", scripts + "/sample_main.lua");
  Link(Fixture("mainloop.lua"), scripts + "/mainloop.lua");
  if (!ownLevels) Link(Fixture("levels"), scripts + "/levels");
  return folder;
}

// The screen against its reference, outside the rectangle that changes on its own (the time
// left): at most 0.5% of the pixels may differ (the software renderer's edges).
void CompareWithReference(const std::string& name, int skipLeft, int skipTop, int skipRight, int skipBottom) {
  int w = 0, h = 0;
  std::vector<uint8_t> got = ScreenshotRgb(&w, &h);
  ASSERT_FALSE(got.empty()) << name << ": no screenshot";
  for (int y = skipTop; y < skipBottom && y < h; ++y)
    for (int x = skipLeft; x < skipRight && x < w; ++x)
      for (int c = 0; c < 3; ++c) got[static_cast<size_t>((y * w + x) * 3 + c)] = 0;
  const std::string ref = Fixture(name + ".png");
  std::vector<uint8_t> want;
  if (tbtest::RewriteReference("TB_WRITE_LEVEL_REFERENCE", ref, w, h, got, &want)) return;
  ASSERT_EQ(want.size(), got.size()) << "no reference of " << w << " x " << h << ": " << ref;
#if defined(__SANITIZE_ADDRESS__)
  // A sanitizer build runs several times slower: the goal popup opens while the opening view
  // still moves. Its screens are compared in the normal build only.
  return;
#endif
  int off = tbtest::PixelsDiffering(want, got, 40);
  EXPECT_LE(off, w * h / 200) << name << ": " << off << " pixels differ";
}

const RunSetup kRun{"levelscreen", "TB_WRITE_LEVEL_REFERENCE", 90, 60000, nullptr};

// The shared driver with this run's limits: clicks without a pause after them, a wait for a
// modal window with the pause after it.
class Driver : public gamerun::Driver {
 public:
  Driver() : gamerun::Driver(kRun) {}

  void Click(int x, int y) {
    for (int type : {kEventMouseMove, kEventLButtonDown, kEventLButtonUp}) Event(type, 0, [=] { return Point{x, y}; });
  }
  void WaitFor(const std::string& modal, int settleMs) {
    Until("modal window '" + modal + "'", [=] { return TopModalName() == modal; }, kRun.waitForMs);
    Settle(settleMs);
  }
  void Do(std::function<void()> check) { Check(std::move(check)); }
  bool Ended() const { return Finished(); }
};

std::string LogText() {
  return tbtest::ReadFile(std::string(getenv("XDG_DATA_HOME")) + "/Olma/TansyBrookMeadowEmpress/logfile.txt");
}

std::vector<std::string> LogErrorLines() {
  std::vector<std::string> errors;
  std::string text = LogText();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.find("ERROR") != std::string::npos) errors.push_back(line);
    start = end + 1;
  }
  return errors;
}

// The time left, top right, counts down on its own.
constexpr int kClockLeft = 660, kClockTop = 0, kClockRight = 800, kClockBottom = 46;
// The middle of the mode button (scripts/game.lua).
struct ScreenPoint {
  int x, y;
};
constexpr ScreenPoint kModeButton{96, 504};

TEST(LevelScreenTest, TheLevelShowsWithItsHudAndStartsFromTheGoalPopup) {
  const std::string folder = MakeProgramFolder();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    platform::SetMessageBoxHandler([](const std::string& title, const std::string& text, unsigned) {
      ADD_FAILURE() << "message box: " << title << ": " << text;
      return platform::kIdOk;
    });
    Driver d;
    d.WaitFor("leveltarget", 800);
    d.Do([] { CompareWithReference("goal", kClockLeft, kClockTop, kClockRight, kClockBottom); });
    d.Click(400, 364);  // "Start"
    d.WaitFor("game", 1500);
    d.Do([] { CompareWithReference("play", kClockLeft, kClockTop, kClockRight, kClockBottom); });
    // The mode button: moving your things, and "Done" back to play.
    d.Click(kModeButton.x, kModeButton.y);
    d.Do([] {
      GLevel* level = GLogicalMediator::Instance().GetLevel();
      ASSERT_TRUE(level);
      EXPECT_EQ(level->GetGameMode(), GGameMode::kMoving) << "the mode button did not start moving";
      EXPECT_TRUE(TopModalHolds("mode_btn_label"));
    });
    d.Click(kModeButton.x, kModeButton.y);
    d.Do([] {
      GLevel* level = GLogicalMediator::Instance().GetLevel();
      ASSERT_TRUE(level);
      EXPECT_TRUE(level->IsInPlay()) << "mode " << static_cast<int>(level->GetGameMode());
    });
    d.Quit();
    SetGameEventHook([&](TEvent* e) { d.OnEvent(e); });
    SetGameForegroundHook([] { return true; });
    EXPECT_TRUE(RegisterGameClasses());
    SetGameIdentitySettings("");
    tbtest::RunInPlatform("-wd=" + folder, [](TPlatform* p) {
      {
        TPrefs prefs(true);
        prefs.SetInt("fullscreen", 0, -1, true);
      }
      GameMain(p);
    });
    EXPECT_TRUE(d.Ended()) << "the game ended before its steps were done";
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the game died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the run failed (see its messages above); its log:\n" << LogText();
  for (const std::string& line : LogErrorLines()) ADD_FAILURE() << "log: " << line;
}

}  // namespace
