// Close requests in the real program with synthetic input, each with a dialog open: the
// desktop's close (the window event the window manager's close button sends) or a termination
// request (SIGTERM, which reaches the game as the same close request). Each asks once; "No"
// leaves the dialog on top and it still answers its buttons; "Yes" ends the program in order,
// with no Lua error in the log and the player's file as a normal quit leaves it. Esc pauses a
// level while a tutorial step shows.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/app/test_platform.h"
#include "core/files/prefs.h"
#include "core/ui/modalwindow.h"
#include "core/ui/text.h"
#include "core/ui/windowmanager.h"
#include "src/game/corehost.h"
#include "src/game/level.h"
#include "src/game/profile.h"
#include "src/gamerun_driver_test_util.h"
#include "src/gamerun_test_util.h"
#include "src/hud/tutorialwnd.h"

namespace {

using namespace gamerun;

const RunSetup kRun{"flow", "", 90, 15000, nullptr};

// Screen positions of the game's layouts (assets/scripts/*.lua).
constexpr Point kYes{305, 361}, kNo{495, 361};  // a 240 high yes/no panel; also pause's buttons
constexpr Point kPlay{400, 260}, kOptions{400, 324}, kOptionsOk{400, 404};
constexpr Point kGoalStart{400, 364}, kShopBtn{618, 564}, kShopDone{400, 501}, kMenuBtn{72, 564};
constexpr Point kTryAgain{270, 483};

enum class Close { kWindow, kSigterm };

int QuitDialogsOpen() {
  TWindowManager* wm = TWindowManager::GetInstance();
  int n = 0;
  if (wm) {
    for (TModalWindow* m : wm->mModalStack) n += m && m->GetName() == "quit_dialog" ? 1 : 0;
  }
  return n;
}

// The text of the tutorial step shown in the level screen ("" when none).
std::string TutorialText() {
  GTutorialWindow* w = GTutorialWindowManager::Instance().GetCurrentWindow();
  if (!w || !(w->GetFlags() & TWindow::kFlagVisible)) return std::string();
  TText* text = dynamic_cast<TText*>(w->FindChild("txtMessage", -1));
  return text ? text->GetText().ToStdString() : std::string();
}

class Driver : public gamerun::Driver {
 public:
  Driver() : gamerun::Driver(kRun) {}

  // A close request through the platform's event pump, as the desktop sends it.
  void Request(Close how) {
    Add([how](TEvent*) {
      if (how == Close::kSigterm) {
        kill(getpid(), SIGTERM);
      } else {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&e);
      }
      return false;
    }, 100);
  }
  // The question comes once, also for a second request; "No" leaves the dialog on top.
  void CloseAndStay(Close how, const std::string& dialog) {
    Request(how);
    WaitFor("quit_dialog");
    Request(how);
    Settle(300);
    Check([] { EXPECT_EQ(QuitDialogsOpen(), 1) << "a second request asked again"; });
    Click(kNo.x, kNo.y);
    WaitFor(dialog);
    Check([] { EXPECT_EQ(QuitDialogsOpen(), 0); });
  }
  // "Yes" must end the program by itself: the run fails when it goes on.
  void CloseAndQuit(Close how) {
    Request(how);
    WaitFor("quit_dialog");
    End();
    Click(kYes.x, kYes.y);
    Settle(30000);
  }
};

// What the player's file holds once the program has ended.
struct Saved {
  int users;
  std::string current;  // the current player's name
};

std::function<void()> ExpectSaved(Saved want) {
  return [want] {
    TPrefs prefs(false);
    EXPECT_EQ(prefs.GetUserCount(), want.users);
    if (want.users == 0) return;
    int user = prefs.GetInt("curuser", -1, -1);
    ASSERT_GE(user, 0);
    EXPECT_EQ(prefs.GetString("name", "", user).ToStdString(), want.current);
    EXPECT_NE(prefs.GetString(GPlayerProfile::kProfileKey, "", user).ToStdString(), "")
        << "the player's profile is not saved";
  };
}

// The run ended in order: no Lua error, no error line, the audio library and the outside module
// shut down.
void ExpectOrderlyEnd() {
  const std::string log = tbtest::ReadFile(UserFolder() + "/logfile.txt");
  EXPECT_EQ(log.find("Lua error"), std::string::npos) << log;
  EXPECT_EQ(log.find("Lua Error"), std::string::npos) << log;
  for (const std::string& line : ErrorLines()) ADD_FAILURE() << "log: " << line;
  const std::string gameLog = tbtest::ReadFile(UserFolder() + "/debug_log.csv");
  for (const char* line : {"VeskShutdown ok.", "KOB shutdown ok."}) {
    EXPECT_NE(gameLog.find(line), std::string::npos) << line << " is not in the log:\n" << gameLog;
  }
}

// The first start's name dialog: asked, "No" keeps the dialog (typing still reaches it), and
// "Yes" quits before any player is made.
TEST(QuitTest, TheNameDialogOfTheFirstStart) {
  for (Close how : {Close::kWindow, Close::kSigterm}) {
    SCOPED_TRACE(how == Close::kWindow ? "the window's close" : "SIGTERM");
    StartFresh();
    RunGame<Driver>(
        ProgramFolder(),
        [how](Driver* d) {
          // SDL turns SIGTERM into the desktop's quit request only with its signal handlers.
          if (how == Close::kSigterm) unsetenv("SDL_NO_SIGNAL_HANDLERS");
          d->WaitFor("mainmenu_dialog", "LoadingProgressing");
          d->WaitFor("newuser");
          d->CloseAndStay(how, "newuser");
          d->Type("Ro");
          d->Settle(300);
          d->Check([] {
            TWindowManager* wm = TWindowManager::GetInstance();
            TWindow* field = wm->GetTopModal()->FindChild("playername", -1);
            auto* text = dynamic_cast<TText*>(field);
            ASSERT_TRUE(text);
            EXPECT_EQ(text->GetText().ToStdString(), "Ro");
          });
          d->CloseAndQuit(how);
        },
        ExpectSaved({0, ""}));
    ExpectOrderlyEnd();
  }
}

// After "No" over the name dialog the player is made and the menu answers; the options dialog
// asks the same way, and "Yes" over it quits with the player kept.
TEST(QuitTest, TheMenuAndTheOptionsDialog) {
  StartFresh();
  RunGame<Driver>(
      ProgramFolder(),
      [](Driver* d) {
        d->WaitFor("mainmenu_dialog", "LoadingProgressing");
        d->WaitFor("newuser");
        d->CloseAndStay(Close::kWindow, "newuser");
        d->Type("Rosa");
        d->Key(13);
        d->WaitFor("mainmenu_dialog", "play");
        // The quit question of the menu's own Quit button: a close request asks no second time.
        d->Click(400, 388);
        d->WaitFor("quit_dialog");
        d->Request(Close::kWindow);
        d->Settle(300);
        d->Check([] { EXPECT_EQ(QuitDialogsOpen(), 1); });
        d->Click(kNo.x, kNo.y);
        d->WaitFor("mainmenu_dialog", "play");
        d->Click(kOptions.x, kOptions.y);
        d->WaitFor("scripts/options.lua");
        d->CloseAndStay(Close::kWindow, "scripts/options.lua");
        d->Click(kOptionsOk.x, kOptionsOk.y);
        d->WaitFor("mainmenu_dialog", "play");
        d->Click(kOptions.x, kOptions.y);
        d->WaitFor("scripts/options.lua");
        d->CloseAndQuit(Close::kWindow);
      },
      ExpectSaved({1, "Rosa"}));
  ExpectOrderlyEnd();
}

// The result of a level (a test copy of level 1 that ends at once without its goal): asked over
// it, "No" keeps it and its "Try again" still answers; over the second result "Yes" quits.
TEST(QuitTest, TheResultOfALevel) {
  StartFresh();
  const std::string folder = MakeProgramFolder("quit");
  RunGame<Driver>(
      folder,
      [](Driver* d) {
        NewPlayerToLevelOnesGoal(d);
        d->Click(kGoalStart.x, kGoalStart.y);
        d->WaitFor("level_try_again");
        d->CloseAndStay(Close::kWindow, "level_try_again");
        d->Click(kTryAgain.x, kTryAgain.y);
        d->WaitFor("leveltarget");
        d->Click(kGoalStart.x, kGoalStart.y);
        d->WaitFor("level_try_again");
        d->CloseAndQuit(Close::kWindow);
      },
      ExpectSaved({1, "Rosa"}));
  ExpectOrderlyEnd();
  const std::string log = tbtest::ReadFile(UserFolder() + "/logfile.txt");
  EXPECT_NE(log.find("level 1: left with retry"), std::string::npos) << log;
}

// The level's dialogs, in the order a run meets them; the run quits over the one named and
// answers "No" over those before it, each of which then still answers its button (the last
// run quits from the main menu, reached through the pause dialog's "Main menu").
struct LevelCase {
  const char* quitOver;
};

class QuitInLevelTest : public ::testing::TestWithParam<LevelCase> {};

constexpr const char* kSellQuestion =
    "gUpgradeType='upgr_flowerbed'; gPrice=40; gAdditionalMoney=5; DoModal('scripts/sell_info.lua');";

TEST_P(QuitInLevelTest, ACloseRequestOverTheDialog) {
  const std::string quitOver = GetParam().quitOver;
  StartFresh();
  RunGame<Driver>(
      ProgramFolder(),
      [quitOver](Driver* d) {
        NewPlayerToLevelOnesGoal(d);
        d->Click(kGoalStart.x, kGoalStart.y);
        d->WaitFor("game");
        // Esc pauses the level while a tutorial step shows.
        d->Until("a tutorial step", [] { return !TutorialText().empty(); }, 10000);
        d->Key(27);
        d->WaitFor("pause");
        d->Check([] {
          ASSERT_TRUE(Level());
          EXPECT_FALSE(TutorialText().empty()) << "no tutorial step under the pause";
        });
        if (quitOver == "pause") return d->CloseAndQuit(Close::kWindow);
        d->CloseAndStay(Close::kWindow, "pause");
        d->Click(kYes.x, kYes.y);  // "Continue"
        d->WaitFor("game");
        d->Click(kShopBtn.x, kShopBtn.y);
        d->WaitFor("shop");
        if (quitOver == "shop") return d->CloseAndQuit(Close::kWindow);
        d->CloseAndStay(Close::kWindow, "shop");
        d->Click(kShopDone.x, kShopDone.y);
        d->WaitFor("game");
        // A yes/no question of the level (what the sale of a bed asks).
        d->Check([] { GetCoreHost()->GetMainScript()->DoLuaString(kSellQuestion); });
        d->WaitFor("sell_info");
        if (quitOver == "sell_info") return d->CloseAndQuit(Close::kWindow);
        d->CloseAndStay(Close::kWindow, "sell_info");
        d->Click(kNo.x, kNo.y);
        d->WaitFor("game");
        // The level screen's Menu button opens the pause too; its "Main menu" leaves the level.
        d->Click(kMenuBtn.x, kMenuBtn.y);
        d->WaitFor("pause");
        d->Click(kNo.x, kNo.y);  // "Main menu"
        d->WaitFor("mainmenu_dialog", "play");
        d->CloseAndQuit(Close::kWindow);
      },
      ExpectSaved({1, "Rosa"}));
  ExpectOrderlyEnd();
  const std::string log = tbtest::ReadFile(UserFolder() + "/logfile.txt");
  if (quitOver == std::string("mainmenu")) {
    EXPECT_NE(log.find("sell: answer 0"), std::string::npos) << log;
    EXPECT_NE(log.find("level 1: left with menu"), std::string::npos) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, QuitInLevelTest,
                         ::testing::Values(LevelCase{"pause"}, LevelCase{"shop"}, LevelCase{"sell_info"},
                                           LevelCase{"mainmenu"}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                           std::string name = info.param.quitOver;
                           name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
                           return name;
                         });

}  // namespace
