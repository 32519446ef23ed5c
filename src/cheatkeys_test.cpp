// The developer cheats in the real program: with the main script's gCheatMode set to 1, the win
// cheat's key on the level screen ends level 1 at once and the result screen shows the gold
// medal. The program folder is the build's, with a copy of the main script that turns the cheat
// mode on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/ui/modalwindow.h"
#include "core/ui/text.h"
#include "core/ui/windowmanager.h"
#include "src/game/corehost.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/gamerun_driver_test_util.h"
#include "src/gamerun_test_util.h"

namespace {

using namespace gamerun;

constexpr Point kGoalStart{400, 364};

// The program folder with the main script's cheat mode on.
std::string CheatModeFolder() {
  const std::string folder = MakeProgramFolder();
  const std::string main = folder + "/assets/scripts/mainloop.lua";
  std::ifstream in(ProgramFolder() + "/assets/scripts/mainloop.lua");
  std::stringstream text;
  text << in.rdbuf();
  std::string script = text.str();
  const std::string off = "\ngCheatMode = 0\n";
  size_t at = script.find(off);
  if (at == std::string::npos) {
    ADD_FAILURE() << "the main script sets no gCheatMode";
    return folder;
  }
  script.replace(at, off.size(), "\ngCheatMode = 1\n");
  unlink(main.c_str());
  std::ofstream(main) << script;
  return folder;
}

// The text of a caption of the top modal window.
std::string CaptionText(const char* name) {
  TWindowManager* wm = TWindowManager::GetInstance();
  TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
  TText* text = top ? dynamic_cast<TText*>(top->FindChild(name, -1)) : nullptr;
  return text ? text->GetText().ToStdString() : std::string();
}

TEST(CheatKeysTest, TheWinCheatsKeyEndsTheLevelWithTheGoldMedalOnScreen) {
  const std::string folder = CheatModeFolder();
  if (::testing::Test::HasFailure()) return;
  RunGame<Driver>(folder, [](Driver* d) {
    NewPlayerToLevelOnesGoal(d);
    d->Click(kGoalStart.x, kGoalStart.y);
    d->WaitFor("game");
    d->Settle(500);
    d->Check([] {
      GLevel* level = Level();
      ASSERT_TRUE(level);
      EXPECT_TRUE(level->IsInPlay()) << LevelState();
      EXPECT_LT(level->GetLevelStats()->GetMoney(), level->GetGoalTarget()) << "the goal is reached already";
    });
    d->Key('A');
    d->WaitFor("level_stats", "medal_img");
    d->Settle(3000);
    d->Check([] {
      EXPECT_EQ(CaptionText("medal_name"), GetCoreHost()->GetString("result_medal_gold").ToStdString())
          << "the result screen is in " << KeepScreen("cheat_win");
      GLevel* level = Level();
      ASSERT_TRUE(level);
      EXPECT_EQ(level->GetLevelStats()->GetResult(), 3);
    });
    d->Quit();
  });
  for (const std::string& line : ErrorLines()) ADD_FAILURE() << "log: " << line;
}

}  // namespace
