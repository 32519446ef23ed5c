// Drives the game through its screens with synthetic input, in its own program folder (the
// build's bin/ with the game's assets): the loader, the new-player edit of the first start,
// the main menu, the options dialog (a slider dragged, the player's name typed), the level
// map, the credits, the hiscores, the trophy room, the gallery, the player chooser and the quit
// question from the Quit button and from a close request. Screens are compared with our
// reference pictures (src/testdata/flow; TB_UPDATE_FLOW_REFERENCES=1 writes them anew), the
// log must hold no ERROR line, and a second run starts with the player, volumes and name saved.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/app/test_platform.h"
#include "core/base/settings.h"
#include "core/files/prefs.h"
#include "core/gfx/device/renderer.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowmanager.h"
#include "platform/gfx/gl_device.h"
#include "platform/platform.h"
#include "src/game/corehost.h"
#include "src/game/gameentry.h"
#include "src/game/gamemain.h"
#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/gameclasses.h"
#include "src/gamerun_driver_test_util.h"
#include "src/gamerun_test_util.h"

// The file layer's folders (core/files/file.h, whose UserFolder the tests' own would meet).
void SetFileFolders(const str& userFolder, const str& commonFolder, const str& desktopFolder);

namespace {

using namespace gamerun;

const RunSetup kRun{"flow", "TB_UPDATE_FLOW_REFERENCES", 90, 10000, nullptr};

// The shared driver with this run's references and limits, and events at fixed points.
class Driver : public gamerun::Driver {
 public:
  Driver() : gamerun::Driver(kRun) {}

  using gamerun::Driver::Event;
  // An event handed to the game in place of an idle event.
  void Event(int type, int a, int x, int y) {
    Event(type, a, [=] { return Point{x, y}; });
  }
  void Move(int x, int y) { Event(kEventMouseMove, 0, x, y); }
  void Click(int x, int y) {
    Move(x, y);
    Event(kEventLButtonDown, 0, x, y);
    Event(kEventLButtonUp, 0, x, y);
    Settle(300);
  }
  // The thumb pressed at (x0, y), moved in steps to x1 and released there.
  void Drag(int x0, int x1, int y) {
    Move(x0, y);
    Event(kEventLButtonDown, 0, x0, y);
    for (int i = 1; i <= 5; ++i) Move(x0 + (x1 - x0) * i / 5, y);
    Event(kEventLButtonUp, 0, x1, y);
    Settle(300);
  }
};

// Screen positions of the game's layouts (assets/scripts/*.lua).
constexpr Point kPlay{400, 260}, kOptions{400, 324}, kQuit{400, 388};
constexpr Point kChangePlayer{115, 461}, kHiscores{305, 461}, kTrophies{495, 461}, kGallery{685, 461},
    kCredits{685, 551};
constexpr Point kDialogLeft{305, 361}, kDialogRight{495, 361};  // yes / no
constexpr Point kDialogOk{400, 361};  // a one-button notice
// The name dialog stands below the menu's title: Cancel of its panel at y 206.
constexpr Point kNameCancel{495, 387};
// The player chooser (640 x 480 centred): its first player's button, New, Delete and Close.
constexpr Point kChooserFirst{290, 191}, kChooserNew{400, 411}, kChooserDelete{595, 411}, kChooserClose{400, 481};
constexpr Point kOptionsOk{400, 404}, kNameField{470, 342};
constexpr Point kMapLevel1{162, 462}, kMapMenu{670, 554};
constexpr Point kGoalStart{400, 364}, kShopBtn{618, 564}, kShopDone{400, 501}, kShopGarden{515, 133};
constexpr Point kPopupBox{254, 340}, kPopupOk{400, 377};
// The still parts of the screens: the dialogs' panels, the map without the hovered button,
// the credits' board without the rolling text.
const std::vector<Rect> kDialogPanel = {{196, 196, 604, 404}};
const std::vector<Rect> kNameDialogPanel = {{196, 222, 604, 430}};
const std::vector<Rect> kBoard = {{80, 60, 720, 540}};
// The shop's board without its offers' slots, which pulse while their offers are new.
const std::vector<Rect> kShopBoard = {{80, 60, 720, 148}, {80, 420, 720, 540}};
const std::vector<Rect> kPanel240 = {{180, 180, 620, 420}};
const std::vector<Rect> kBoardHeading = {{80, 60, 720, 130}, {80, 450, 720, 540}};
// The music slider's thumb at the default volume 0.5 (rail 200 wide at x 380 of the screen).
constexpr int kMusicSliderY = 150 + 66 + 12;
constexpr int kMusicThumbX = 380 + 88 + 12;

// Runs the body in a child process; its failures fail the test.
void InChildProcess(const std::function<void()>& body) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    body();
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's checks failed";
}

// Runs the body in a child process with the player folder's prefs file open at the game's own
// install entry (the one with players).
void InTheGamesInstall(const std::function<void()>& body) {
  InChildProcess([&] {
    SetGameIdentitySettings("");
    SetFileFolders(str(gamerun::UserFolder().c_str()), str(), str());
    str game;
    {
      TPrefs reader(false);
      for (const auto& entry : reader.Installs()) {
        if (entry.second.blocks.size() > 1) game = entry.first;
      }
    }
    ASSERT_FALSE(game.IsEmpty());
    SetSetting(settingnames::kInstallKey, game);
    body();
  });
}

// From the main menu: a close request, answered "Yes" by Enter; the run ends.
void QuitFromTheMenu(Driver* d, int settleMs) {
  d->WaitFor("mainmenu_dialog", "play");
  d->Event(kEventClose);
  d->WaitFor("quit_dialog");
  d->End();
  d->Key(13);
  d->Settle(settleMs);
}

// Each case starts as on a new account; its own starts share the user folder.
class GameFlowTest : public ::testing::Test {
 protected:
  tbtest::ScopedUserHome home;
};

TEST_F(GameFlowTest, ANewPlayerVisitsTheScreensAndIsKept) {
  RunGame<Driver>(ProgramFolder(), [](Driver* d) {
    // The first start: the loader, then the main menu asks for the new player's name.
    d->WaitFor("mainmenu_dialog", "LoadingProgressing");
    d->WaitFor("newuser");
    d->Shot("newuser", kNameDialogPanel);
    d->Type("Rosa");
    d->Key(13);
    d->WaitFor("mainmenu_dialog", "play");
    d->Shot("menu");
    d->Move(kPlay.x, kPlay.y);
    d->Settle(400);
    d->Shot("menu_hover");
    // Options: a quieter music volume and a new name, kept by OK (here Esc, the cancel key).
    d->Click(kOptions.x, kOptions.y);
    d->WaitFor("scripts/options.lua");
    d->Shot("options");
    d->Drag(kMusicThumbX, kMusicThumbX - 60, kMusicSliderY);
    d->Click(kNameField.x, kNameField.y);
    for (int i = 0; i < 8; ++i) d->Key(8);
    d->Type("Rosalind");
    d->Settle(300);
    d->Shot("options_changed");
    d->Key(27);
    d->WaitFor("mainmenu_dialog", "play");
    // The level map: level 1 open, the others locked; "Main menu" goes back.
    d->Click(kPlay.x, kPlay.y);
    d->WaitFor("levelmap", "map_level_button1");
    d->Shot("map");
    d->Move(kMapLevel1.x, kMapLevel1.y);
    d->Settle(400);
    d->Click(kMapMenu.x, kMapMenu.y);
    d->WaitFor("mainmenu_dialog", "play");
    // The side screens, each closed by Esc.
    d->Click(kCredits.x, kCredits.y);
    d->WaitFor("credits");
    d->Shot("credits", kBoardHeading);
    d->Key(27);
    d->WaitFor("mainmenu_dialog", "play");
    d->Click(kHiscores.x, kHiscores.y);
    d->WaitFor("hiscores");
    d->Shot("hiscores");
    d->Key(27);
    d->WaitFor("mainmenu_dialog", "play");
    d->Click(kTrophies.x, kTrophies.y);
    d->WaitFor("trophyroom");
    d->Shot("trophies");
    d->Key(27);
    d->WaitFor("mainmenu_dialog", "play");
    d->Click(kGallery.x, kGallery.y);
    d->WaitFor("gallery");
    d->Shot("gallery");
    d->Key(27);
    d->WaitFor("mainmenu_dialog", "play");
    d->Click(kChangePlayer.x, kChangePlayer.y);
    d->WaitFor("chooseplayer");
    d->Shot("chooseplayer");
    d->Key(27);
    d->WaitFor("mainmenu_dialog", "play");
    // Quit asks first: "No" stays.
    d->Click(kQuit.x, kQuit.y);
    d->WaitFor("quit_dialog");
    d->Shot("quit");
    d->Click(kDialogRight.x, kDialogRight.y);
    d->WaitFor("mainmenu_dialog", "play");
    // A close request asks too; "Yes" ends the run.
    d->Event(kEventClose);
    d->WaitFor("quit_dialog");
    d->Move(kDialogLeft.x, kDialogLeft.y);
    d->Event(kEventLButtonDown, 0, kDialogLeft.x, kDialogLeft.y);
    d->End();
    d->Event(kEventLButtonUp, 0, kDialogLeft.x, kDialogLeft.y);
    d->Settle(5000);
  });
  std::vector<std::string> errors = ErrorLines();
  EXPECT_TRUE(errors.empty()) << errors.front();
  // The desktop folder is only read: the start made none.
  EXPECT_NE(::access((home.Path() + "/Desktop").c_str(), F_OK), 0) << "the start made ~/Desktop";
  std::string log = tbtest::ReadFile(UserFolder() + "/logfile.txt");
  for (const char* line : {"players: new player 'Rosa'", "options: player name 'Rosalind'", "level map: menu"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << " is not in the log:\n" << log;
  }
  // The first run's log stays beside the second's.
  rename((UserFolder() + "/logfile.txt").c_str(), (UserFolder() + "/logfile-run1.txt").c_str());
  rename((UserFolder() + "/debug_log.csv").c_str(), (UserFolder() + "/debug_log-run1.csv").c_str());

  // The second run greets the saved player and shows the options as they were left.
  RunGame<Driver>(ProgramFolder(), [](Driver* d) {
    d->WaitFor("mainmenu_dialog", "play");
    d->Shot("menu_restarted");
    d->Click(kOptions.x, kOptions.y);
    d->WaitFor("scripts/options.lua");
    d->Shot("options_restarted");
    d->Click(kOptionsOk.x, kOptionsOk.y);
    QuitFromTheMenu(d, 5000);
  });
  errors = ErrorLines();
  EXPECT_TRUE(errors.empty()) << errors.front();
  log = tbtest::ReadFile(UserFolder() + "/logfile.txt");
  EXPECT_NE(log.find("profile: player 'Rosalind'"), std::string::npos) << log;
  EXPECT_EQ(log.find("players: new player"), std::string::npos) << log;
}


// Two instances at once on one account ("--multiple"), each making its own new player after
// both have read the preferences: a third start finds both players.
TEST_F(GameFlowTest, TwoInstancesAtOnceKeepBothNewPlayers) {
  const std::string meet = home.Path() + "/ready-";
  auto instance = [meet](const std::string& name, const std::string& other) {
    return [=](Driver* d) {
      d->WaitFor("mainmenu_dialog", "LoadingProgressing");
      d->WaitFor("newuser");
      d->Check([=] { tbtest::WriteFile(meet + name, ""); });
      d->Until("the other instance's new-player edit", [=] { return ::access((meet + other).c_str(), F_OK) == 0; },
               60000);
      d->Type(name);
      d->Key(13);
      d->WaitFor("mainmenu_dialog", "play");
      d->Settle(1000);
      QuitFromTheMenu(d, 3000);
    };
  };
  std::vector<pid_t> runs;
  for (const auto& names : {std::make_pair("Rosa", "Ivy"), std::make_pair("Ivy", "Rosa")}) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RunGame<Driver>(ProgramFolder(), instance(names.first, names.second));
      _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    runs.push_back(pid);
  }
  for (pid_t pid : runs) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an instance's run failed";
  }
  RunGame<Driver>(ProgramFolder(), [](Driver* d) { QuitFromTheMenu(d, 3000); }, [] {
    TPrefs prefs(false);
    std::vector<std::string> names;
    for (int i = 0; i < prefs.GetUserCount(); ++i) names.push_back(prefs.GetString("name", "", i).ToStdString());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Ivy", "Rosa"}));
  });
}

// The menu checked after a name dialog: a player, greeted, with "Change player" shown.
void ExpectAMenuWithAPlayer(Driver* d, const char* name) {
  d->WaitFor("mainmenu_dialog", "play");
  d->Settle(500);
  d->Check([name] {
    EXPECT_EQ(MainNumber("GetNumUsers()"), 1);
    EXPECT_EQ(MainText("GetCurrentUserName()"), name);
    EXPECT_TRUE(TopModalShows("welcome")) << "no welcome line";
    EXPECT_TRUE(TopModalShows("changeplayer")) << "no \"Change player\"";
  });
}

// Cancel on the first start's name dialog still leaves a player (the default name) and a menu
// that greets it and offers "Change player"; Play then opens the map.
TEST_F(GameFlowTest, CancelOnTheFirstNameDialogLeavesAUsableMenu) {
  RunGame<Driver>(ProgramFolder(), [](Driver* d) {
    d->WaitFor("mainmenu_dialog", "LoadingProgressing");
    d->WaitFor("newuser");
    d->Settle(300);
    d->Click(kNameCancel.x, kNameCancel.y);
    ExpectAMenuWithAPlayer(d, "Player");
    d->Click(kPlay.x, kPlay.y);
    d->WaitFor("levelmap", "map_level_button1");
    d->Click(kMapMenu.x, kMapMenu.y);
    QuitFromTheMenu(d, 3000);
  });
  std::vector<std::string> errors = ErrorLines();
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// "Delete" in the chooser: the marked player and its block (name, settings, saved progress) go
// and the other stays current; deleting the last one brings the name dialog of a first start.
TEST_F(GameFlowTest, DeleteInTheChooserRemovesAPlayerAndItsSaveBlock) {
  RunGame<Driver>(ProgramFolder(), [](Driver* d) {
    d->WaitFor("mainmenu_dialog", "LoadingProgressing");
    d->WaitFor("newuser");
    d->Type("Ann");
    d->Key(13);
    d->WaitFor("mainmenu_dialog", "play");
    d->Click(kChangePlayer.x, kChangePlayer.y);
    d->WaitFor("chooseplayer");
    d->Click(kChooserNew.x, kChooserNew.y);
    d->WaitFor("newuser");
    d->Type("Bob");
    d->Key(13);
    d->WaitFor("chooseplayer");
    d->Check([] {
      EXPECT_EQ(MainNumber("GetNumUsers()"), 2);
      EXPECT_EQ(MainText("GetCurrentUserName()"), "Bob");
    });
    // Ann (not the current player) marked and deleted: Bob stays the player.
    d->Click(kChooserFirst.x, kChooserFirst.y);
    d->Click(kChooserDelete.x, kChooserDelete.y);
    d->WaitFor("delete_dialog");
    d->Key(13);
    d->WaitFor("chooseplayer");
    d->Check([] {
      EXPECT_EQ(MainNumber("GetNumUsers()"), 1);
      EXPECT_EQ(MainText("GetCurrentUserName()"), "Bob");
    });
    d->Click(kChooserClose.x, kChooserClose.y);
    d->WaitFor("mainmenu_dialog", "play");
    QuitFromTheMenu(d, 3000);
  });
  std::vector<std::string> errors = ErrorLines();
  EXPECT_TRUE(errors.empty()) << errors.front();
  // The file holds Bob alone: Ann's name and profile are gone with her block.
  InTheGamesInstall([] {
    TPrefs prefs(false);
    ASSERT_EQ(prefs.GetUserCount(), 1);
    EXPECT_EQ(prefs.GetString("name", "", 0).ToStdString(), "Bob");
    EXPECT_NE(prefs.GetString("gGlobalPlayerInfo", "", 0).ToStdString(), "");
    EXPECT_EQ(prefs.GetString("name", "<none>", 1).ToStdString(), "<none>");
    EXPECT_EQ(prefs.GetString("gGlobalPlayerInfo", "<none>", 1).ToStdString(), "<none>");
    SetFileFolders(str(), str(), str());
  });

  // The next start has Bob; deleting him leaves no player: the name dialog comes as on a first
  // start, and its Cancel gives the default player.
  RunGame<Driver>(ProgramFolder(), [](Driver* d) {
    d->WaitFor("mainmenu_dialog", "play");
    d->Click(kChangePlayer.x, kChangePlayer.y);
    d->WaitFor("chooseplayer");
    d->Click(kChooserDelete.x, kChooserDelete.y);
    d->WaitFor("delete_dialog");
    d->Key(13);
    d->WaitFor("newuser");
    d->Check([] { EXPECT_EQ(MainNumber("GetNumUsers()"), 0); });
    d->Settle(300);
    d->Click(kNameCancel.x, kNameCancel.y);
    ExpectAMenuWithAPlayer(d, "Player");
    QuitFromTheMenu(d, 3000);
  });
  errors = ErrorLines();
  EXPECT_TRUE(errors.empty()) << errors.front();
  const std::string log = tbtest::ReadFile(UserFolder() + "/logfile.txt");
  EXPECT_NE(log.find("players: deleted player 'Bob'"), std::string::npos) << log;
}

// In level 1: "Shop" opens the shop over the running level, whose clock stands still under it,
// and "Done" goes back to play; a help popup turned off by its box. Each screen on the way
// plays its music (the scheduler sends a track two seconds after the stop before it).
TEST_F(GameFlowTest, TheShopAndThePopupsOpenOverARunningLevel) {
  RunGame<Driver>(ProgramFolder(), [](Driver* d) {
    d->WaitFor("mainmenu_dialog", "LoadingProgressing");
    d->WaitFor("newuser");
    d->Type("Rosa");
    d->Key(13);
    d->WaitFor("mainmenu_dialog", "play");
    d->Settle(2500);
    d->Click(kPlay.x, kPlay.y);
    d->WaitFor("levelmap", "map_level_button1");
    d->Settle(2500);
    d->Click(kMapLevel1.x, kMapLevel1.y);
    d->WaitFor("leveltarget");
    d->Click(kGoalStart.x, kGoalStart.y);
    d->WaitFor("game");
    d->Check([] {
      ASSERT_TRUE(Level());
      EXPECT_TRUE(Level()->IsInPlay());
    });
    d->Click(kShopBtn.x, kShopBtn.y);
    d->WaitFor("shop");
    // The offers grow in; a slow build or a busy machine needs longer to finish.
    d->Settle(3000);
    d->Shot("level_shop", kShopBoard);
    static int ticks = 0;
    d->Check([] { ticks = Level() ? Level()->GetTickCount() : -1; });
    d->Settle(1500);
    d->Check([] {
      ASSERT_TRUE(Level());
      EXPECT_EQ(Level()->GetTickCount(), ticks) << "the level ran on behind the shop";
    });
    // The garden's offers: seeds and decorations.
    d->Click(kShopGarden.x, kShopGarden.y);
    d->Settle(3000);
    d->Shot("level_shop_garden", kShopBoard);
    d->Click(kShopDone.x, kShopDone.y);
    d->WaitFor("game");
    d->Settle(1500);
    d->Check([] {
      ASSERT_TRUE(Level());
      EXPECT_TRUE(Level()->IsInPlay());
      EXPECT_GT(Level()->GetTickCount(), ticks) << "the level did not go on after the shop";
    });
    // The compost heap's help (shown on every click until turned off).
    d->Check([] {
      GLogicalMediator& hub = GLogicalMediator::Instance();
      hub.SetClickPopupHelp();
      hub.ShowPopupHelp(5);
    });
    d->WaitFor("popup_help");
    d->Shot("popup_help", kPanel240);
    d->Click(kPopupBox.x, kPopupBox.y);
    d->Click(kPopupOk.x, kPopupOk.y);
    d->WaitFor("game");
    d->Check([] { EXPECT_FALSE(GLogicalMediator::Instance().IsPopupHelpEnabled(5)); });
    d->End();
    d->Event(kEventQuit);
    d->Settle(3000);
  });
  std::vector<std::string> errors = ErrorLines();
  EXPECT_TRUE(errors.empty()) << errors.front();
  std::string log = tbtest::ReadFile(UserFolder() + "/logfile.txt");
  for (const char* line : {"popup help: event 5"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << " is not in the log:\n" << log;
  }
  EXPECT_EQ(log.find("Lua error"), std::string::npos) << log;
  const std::string music = log + tbtest::ReadFile(UserFolder() + "/debug_log.csv");
  size_t at = 0;
  for (const char* track : {"music_menu", "music_map", "music_level", "music_shop", "music_level"}) {
    at = music.find(std::string("VESK music: ") + track, at);
    ASSERT_NE(at, std::string::npos) << track << " was not played in its turn:\n" << music;
    ++at;
  }
}

// In level 1: the small dialogs the level opens, each run with the text the game runs (its
// globals set), answered with its button; the order notice closes by itself and play goes on.
TEST_F(GameFlowTest, TheLevelsSmallDialogsOpenAndAnswer) {
  struct DialogCase {
    const char* text;
    const char* window;
    Point button;
    const char* logLine;
  };
  static const DialogCase kCases[] = {
      {"DoModal('scripts/sell_denied.lua');", "sell_denied", kDialogOk, "sell: denied"},
      {"gUpgradeType='upgr_flowerbed'; gPrice=40; gAdditionalMoney=5; DoModal('scripts/sell_info.lua');", "sell_info",
       kDialogLeft, "sell: answer 1, result 0"},
      {"gUpgradeType='upgr_flowerbed'; gPrice=40; DoModal('scripts/sell_info.lua');", "sell_info", kDialogRight,
       "sell: answer 0, result 0"},
      {"DoModal('scripts/unsuccess_move.lua');", "unsuccess_move", kDialogOk, "move: refused"},
      {"gNewObjBaseType='pot'; gNewFirstShow=true; DoModal('scripts/newobj_info.lua');", "newobj_info_wnd", kDialogOk,
       "new object: pot shown, next 0"},
      {"gUpgradeType='seeds'; gCanBuy=1; gPrice=20; gUpgradeName='rose_seeds'; DoModal('scripts/quick_buy.lua');",
       "quick_buy_wnd_modal", kDialogRight, "quick buy: declined rose_seeds"},
      {"gUpgradeType='seeds'; gCanBuy=0; gPrice=20; gUpgradeName='tulip_seeds'; DoModal('scripts/quick_buy.lua');",
       "quick_buy_wnd_modal", kDialogOk, "quick buy: declined tulip_seeds"},
  };
  RunGame<Driver>(ProgramFolder(), [](Driver* d) {
    NewPlayerToLevelOnesGoal(d);
    d->Click(kGoalStart.x, kGoalStart.y);
    d->WaitFor("game");
    for (const DialogCase& c : kCases) {
      d->Check([&c] { GetCoreHost()->GetMainScript()->DoLuaString(c.text); });
      d->WaitFor(c.window);
      if (&c == &kCases[1]) d->Shot("sell_info", kPanel240);
      d->Click(c.button.x, c.button.y);
      d->WaitFor("game");
    }
    static int ticks = 0;
    d->Check([] {
      ticks = Level() ? Level()->GetTickCount() : -1;
      GetCoreHost()->GetMainScript()->DoLuaString("orderItemParamsData = {}; DoModal('scripts/order_info.lua');");
    });
    d->Settle(1500);
    d->Check([] {
      EXPECT_EQ(TopModalName(), "game");
      ASSERT_TRUE(Level());
      EXPECT_TRUE(Level()->IsInPlay());
      EXPECT_GT(Level()->GetTickCount(), ticks) << "the level stood still after the order notice";
    });
    d->End();
    d->Event(kEventQuit);
    d->Settle(3000);
  });
  std::vector<std::string> errors = ErrorLines();
  EXPECT_TRUE(errors.empty()) << errors.front();
  std::string log = tbtest::ReadFile(UserFolder() + "/logfile.txt");
  for (const DialogCase& c : kCases) {
    EXPECT_NE(log.find(c.logLine), std::string::npos) << c.logLine << " is not in the log:\n" << log;
  }
  EXPECT_EQ(log.find("Lua error"), std::string::npos) << log;
}

// A stored profile whose fields have the wrong types (a damaged or hand-edited save) is
// repaired when it loads: "Play" still opens the level map.
TEST_F(GameFlowTest, AProfileWithFieldsOfTheWrongTypeStillPlays) {
  unlink((gamerun::UserFolder() + "/prefs.dat").c_str());
  RunGame<Driver>(ProgramFolder(), [](Driver* d) {
    d->WaitFor("mainmenu_dialog", "LoadingProgressing");
    d->WaitFor("newuser");
    d->Type("Rosa");
    d->Key(13);
    QuitFromTheMenu(d, 3000);
  });
  // The profile is edited in a child process, so that this one keeps no settings or folders of it.
  InTheGamesInstall([] {
    TPrefs prefs(true);
    ASSERT_EQ(prefs.GetUserCount(), 1);
    prefs.SetString("gGlobalPlayerInfo",
                    "{version='2'; money='12'; total_score={}; levels={l1='won'; }; serialization=3; } ", 0, true);
    SetFileFolders(str(), str(), str());
  });
  RunGame<Driver>(ProgramFolder(), [](Driver* d) {
    d->WaitFor("mainmenu_dialog", "play");
    d->Click(kPlay.x, kPlay.y);
    d->WaitFor("levelmap", "map_level_button1");
    d->Click(kMapMenu.x, kMapMenu.y);
    QuitFromTheMenu(d, 3000);
  });
  std::string log = tbtest::ReadFile(gamerun::UserFolder() + "/logfile.txt");
  EXPECT_NE(log.find("profile: version is a string, not a number; 2 is used"), std::string::npos) << log;
  EXPECT_NE(log.find("profile: levels.l1 is a string, not a table; it is dropped"), std::string::npos) << log;
  EXPECT_NE(log.find("profile: player 'Rosa', money 12, score 0"), std::string::npos) << log;
}

}  // namespace
