// The game program on a real X desktop, played as a new player would: a first start in full
// screen on desktops of other shapes than the game's, with and without a window manager, and
// in a window after Alt+Enter. Everything is clicked where the screen shows it: the game's
// 800 x 600 layout through the same fit the program draws its picture with.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "src/xdesktop_test_util.h"

namespace {

using xdesktop::Desktop;
using xdesktop::DesktopOptions;
using xdesktop::GameProgram;
using xdesktop::Point;

// Points of the game's layout (scripts/newuser.lua, mainmenu.lua, levelmap.lua): the centres
// of the new-player dialog's OK button (a 440 x 240 panel centred across the screen at y 206,
// below the title, its button at 40, 160, 170 x 42), of the main menu's Play button (290, 236,
// 220 x 48) and of the map's first level button (130, 430, 64 x 64).
constexpr Point kNewPlayerOk{305, 387};
constexpr Point kMenuPlay{400, 260};
constexpr Point kMapLevel1{162, 462};
// Points of those buttons beside their (white) labels, where the button's green shows.
constexpr Point kNewPlayerOkGreen{235, 398};
constexpr Point kMenuPlayGreen{305, 275};
constexpr Point kMenuOptionsGreen{305, 339};  // the same point of Options (290, 300)
// The goal popup's Start (scripts/leveltarget.lua), a two-button dialog's left (yes) and right
// (no) buttons on a 440 x 240 panel centred on the screen, and a point of that panel's margin.
constexpr Point kGoalStart{400, 364}, kGoalStartGreen{358, 375};
constexpr Point kDialogYes{305, 361}, kDialogNo{495, 361};
constexpr Point kDialogMargin{200, 300};

bool Greenish(uint32_t rgb) {
  int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return rgb != 0xFFFFFFFFu && g > r + 30 && g > b + 30;
}

bool Cream(uint32_t rgb) {
  int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return rgb != 0xFFFFFFFFu && r > 220 && g > 210 && b > 170 && r >= b;
}

// Waits until the button is drawn: green at the layout point (the game's buttons are green),
// on a dialog panel (cream) at the other point when one is given.
void WaitForButton(const GameProgram& game, Point logical, const char* what,
                   Point panel = Point{-1, -1}) {
  ASSERT_TRUE(xdesktop::WaitUntil(
      [&] {
        return Greenish(game.ColourAt(logical)) && (panel.x < 0 || Cream(game.ColourAt(panel)));
      },
      20000, 200))
      << what << " is not drawn at " << logical.x << "," << logical.y << "\n" << game.Log();
}

// The new-player dialog: its OK button on its panel (its left margin beside the name field).
void WaitForNewPlayer(const GameProgram& game, const char* what) {
  WaitForButton(game, kNewPlayerOkGreen, what, Point{200, 300});
}

// The screen as its reference picture shows it (the text box's blinking caret and the like
// aside).
void ExpectAsItsReference(const Desktop& desktop, const std::string& name) {
  const long off = desktop.DifferingPixels(name);
  ASSERT_GE(off, 0) << "no reference src/testdata/desktop/" << name
                    << ".png (TB_UPDATE_DESKTOP_REFERENCES=1 writes it)";
  EXPECT_LE(off, static_cast<long>(desktop.Width()) * desktop.Height() / 200) << name << ": " << off
                                                                               << " pixels differ";
}

void ExpectFullScreen(const Desktop& desktop, const GameProgram& game) {
  Desktop::WindowBox w = game.Window();
  ASSERT_TRUE(w.found);
  EXPECT_EQ(w.x, 0);
  EXPECT_EQ(w.y, 0);
  EXPECT_EQ(w.width, desktop.Width());
  EXPECT_EQ(w.height, desktop.Height());
}

// A first start: the new player's name typed and OK clicked, Play on the main menu, the first
// level on the map; the level screen opens.
void PlayToTheFirstLevel(const Desktop& desktop, const GameProgram& game, const std::string& shot) {
  ASSERT_NO_FATAL_FAILURE(WaitForNewPlayer(game, "the new-player dialog's OK"));
  ASSERT_NO_FATAL_FAILURE(ExpectAsItsReference(desktop, shot + "-newplayer"));
  ASSERT_TRUE(desktop.Type("Ann"));
  ASSERT_TRUE(game.ClickLogical(kNewPlayerOk));
  ASSERT_TRUE(game.WaitForLog("players: new player 'Ann'")) << game.Log();
  ASSERT_NO_FATAL_FAILURE(WaitForButton(game, kMenuPlayGreen, "the main menu's Play"));
  // Pointing at Play lights Play up, not the Options button below it.
  ASSERT_TRUE(game.MoveToLogical(kMenuPlay));
  xdesktop::SleepMs(400);
  std::vector<uint8_t> rgb = desktop.ScreenRgb(shot + "-menu");
  ASSERT_FALSE(rgb.empty());
  auto green = [&](Point logical) {
    Point p = game.ScreenPoint(logical);
    return int(rgb[(static_cast<size_t>(p.y) * desktop.Width() + p.x) * 3 + 1]);
  };
  EXPECT_GT(green(kMenuPlayGreen), green(kMenuOptionsGreen) + 10) << "Play is not lit up";
  ASSERT_TRUE(game.ClickLogical(kMenuPlay));
  ASSERT_TRUE(game.WaitForLog("main menu: play")) << game.Log();
  // The map's level buttons are drawn over the meadow: wait for the map's music.
  ASSERT_TRUE(game.WaitForLog("VESK music: music_map")) << game.GameLog();
  xdesktop::SleepMs(1000);
  ASSERT_NO_FATAL_FAILURE(ExpectAsItsReference(desktop, shot + "-map"));
  ASSERT_TRUE(game.ClickLogical(kMapLevel1));
  ASSERT_TRUE(game.WaitForLog("level map: play 1")) << game.Log();
  ASSERT_TRUE(game.WaitForLog("VESK music: music_level")) << game.GameLog();
  xdesktop::SleepMs(1000);
  desktop.Screenshot(shot + "-level");
}

struct ScreenCase {
  int width, height;
  double scale;  // of the 800 x 600 picture on that screen
};

class FullScreenTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(FullScreenTest, AFirstStartPlaysToTheFirstLevel) {
  const ScreenCase& c = GetParam();
  Desktop desktop;
  ASSERT_TRUE(desktop.Start(DesktopOptions{c.width, c.height, true}))
      << "no X desktop (Xvfb, openbox): " << tbtest::ReadFile(desktop.Folder() + "/xvfb.log");
  GameProgram game(desktop);
  ASSERT_TRUE(game.Start()) << game.Output() << game.Log();
  ASSERT_NO_FATAL_FAILURE(ExpectFullScreen(desktop, game));
  const std::string shot = std::to_string(c.width) + "x" + std::to_string(c.height);
  ASSERT_NO_FATAL_FAILURE(PlayToTheFirstLevel(desktop, game, shot));
  // The desktop shows the game's cursor picture, scaled as the picture is, transparent around
  // its shape, where the mouse is.
  Desktop::Cursor cursor;
  ASSERT_TRUE(desktop.ReadCursor(&cursor));
  const int size = static_cast<int>(std::lround(32 * c.scale));
  EXPECT_EQ(cursor.width, size);
  EXPECT_EQ(cursor.height, size);
  ASSERT_EQ(cursor.argb.size(), static_cast<size_t>(size) * size);
  EXPECT_EQ(cursor.argb.back() >> 24, 0u) << "the corner is transparent";
  int opaque = 0;
  for (uint32_t p : cursor.argb) opaque += (p >> 24) == 0xFF;
  EXPECT_GT(opaque, size * size / 10);
  Point at = game.ScreenPoint(kMapLevel1);
  EXPECT_EQ(cursor.x, at.x);
  EXPECT_EQ(cursor.y, at.y);
  EXPECT_TRUE(game.Running());
}

INSTANTIATE_TEST_SUITE_P(Screens, FullScreenTest,
                         ::testing::Values(ScreenCase{1024, 768, 1.28}, ScreenCase{1280, 720, 1.2}),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

// Without a window manager nobody sizes the window: the program makes it over the whole
// screen itself, on the first start and after Alt+Enter back from a window.
TEST(DesktopTest, WithoutAWindowManagerFullScreenFillsTheScreen) {
  Desktop desktop;
  ASSERT_TRUE(desktop.Start(DesktopOptions{1024, 768, false}))
      << "no X desktop (Xvfb): " << tbtest::ReadFile(desktop.Folder() + "/xvfb.log");
  GameProgram game(desktop);
  ASSERT_TRUE(game.Start()) << game.Output() << game.Log();
  ASSERT_NO_FATAL_FAILURE(ExpectFullScreen(desktop, game));
  ASSERT_NO_FATAL_FAILURE(WaitForNewPlayer(game, "the new-player dialog's OK"));
  // No part of the screen stays black: the picture is not a 480 x 360 corner of it.
  auto blackBeyondTheCorner = [&](const std::string& name) {
    std::vector<uint8_t> rgb = desktop.ScreenRgb(name);
    int black = 0, pixels = 0;
    for (int y = 0; y < desktop.Height(); ++y) {
      for (int x = 0; x < desktop.Width(); ++x) {
        if (x < 480 && y < 360) continue;
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * desktop.Width() + x) * 3];
        ++pixels;
        black += p[0] < 8 && p[1] < 8 && p[2] < 8;
      }
    }
    return rgb.empty() ? 1.0 : double(black) / pixels;
  };
  EXPECT_LT(blackBeyondTheCorner("nowm-fullscreen"), 0.01);
  // Alt+Enter: a window of the game's size, centred; again: the whole screen.
  ASSERT_TRUE(desktop.Key("alt+Return"));
  ASSERT_TRUE(xdesktop::WaitUntil([&] { return game.Window().width == 800; }, 10000));
  Desktop::WindowBox w = game.Window();
  EXPECT_EQ(w.height, 600);
  EXPECT_EQ(w.x, (1024 - 800) / 2);
  EXPECT_EQ(w.y, (768 - 600) / 2);
  ASSERT_NO_FATAL_FAILURE(WaitForNewPlayer(game, "OK in the window"));
  desktop.Screenshot("nowm-window");
  ASSERT_TRUE(desktop.Key("alt+Return"));
  ASSERT_TRUE(xdesktop::WaitUntil([&] { return game.Window().width == 1024; }, 10000));
  ASSERT_NO_FATAL_FAILURE(ExpectFullScreen(desktop, game));
  ASSERT_NO_FATAL_FAILURE(WaitForNewPlayer(game, "OK in full screen again"));
  EXPECT_LT(blackBeyondTheCorner("nowm-fullscreen-again"), 0.01);
  // And the clicks land there too.
  ASSERT_TRUE(desktop.Type("Bo"));
  ASSERT_TRUE(game.ClickLogical(kNewPlayerOk));
  EXPECT_TRUE(game.WaitForLog("players: new player 'Bo'")) << game.Log();
}

// Alt+Enter to a window and back: the clicks land where the buttons are drawn in either.
TEST(DesktopTest, ClicksLandBeforeAndAfterAltEnter) {
  Desktop desktop;
  ASSERT_TRUE(desktop.Start(DesktopOptions{1024, 768, true}))
      << "no X desktop (Xvfb, openbox): " << tbtest::ReadFile(desktop.Folder() + "/xvfb.log");
  GameProgram game(desktop);
  ASSERT_TRUE(game.Start()) << game.Output() << game.Log();
  ASSERT_NO_FATAL_FAILURE(WaitForNewPlayer(game, "the new-player dialog's OK"));
  ASSERT_TRUE(desktop.Key("alt+Return"));
  ASSERT_TRUE(xdesktop::WaitUntil([&] { return game.Window().width == 800; }, 10000));
  EXPECT_EQ(game.Window().height, 600);
  ASSERT_NO_FATAL_FAILURE(WaitForNewPlayer(game, "OK in the window"));
  desktop.Screenshot("window-newplayer");
  // In the window the picture is shown pixel for pixel: the desktop's cursor has its own size.
  Desktop::Cursor cursor;
  ASSERT_TRUE(game.MoveToLogical(kNewPlayerOk));
  xdesktop::SleepMs(300);
  ASSERT_TRUE(desktop.ReadCursor(&cursor));
  EXPECT_EQ(cursor.width, 32);
  ASSERT_TRUE(desktop.Type("Cy"));
  ASSERT_TRUE(game.ClickLogical(kNewPlayerOk));
  ASSERT_TRUE(game.WaitForLog("players: new player 'Cy'")) << game.Log();
  ASSERT_NO_FATAL_FAILURE(WaitForButton(game, kMenuPlayGreen, "the main menu's Play in the window"));
  ASSERT_TRUE(desktop.Key("alt+Return"));
  ASSERT_TRUE(xdesktop::WaitUntil([&] { return game.Window().width == 1024; }, 10000));
  ASSERT_NO_FATAL_FAILURE(ExpectFullScreen(desktop, game));
  ASSERT_NO_FATAL_FAILURE(WaitForButton(game, kMenuPlayGreen, "the main menu's Play in full screen"));
  desktop.Screenshot("fullscreen-menu");
  ASSERT_TRUE(game.ClickLogical(kMenuPlay));
  EXPECT_TRUE(game.WaitForLog("main menu: play")) << game.Log();
}

// Where the desktop's cursor is not used ("drawncursor"), the display draws the picture itself,
// with its alpha, and it follows the mouse at once on a still screen.
TEST(DesktopTest, TheDrawnCursorFollowsTheMouseOnAStillScreen) {
  Desktop desktop;
  ASSERT_TRUE(desktop.Start(DesktopOptions{1024, 768, true}))
      << "no X desktop (Xvfb, openbox): " << tbtest::ReadFile(desktop.Folder() + "/xvfb.log");
  GameProgram game(desktop);
  ASSERT_TRUE(game.Start({"options=drawncursor=1"})) << game.Output() << game.Log();
  ASSERT_NO_FATAL_FAILURE(WaitForNewPlayer(game, "the new-player dialog's OK"));
  ASSERT_TRUE(desktop.Type("Di"));
  ASSERT_TRUE(game.ClickLogical(kNewPlayerOk));
  ASSERT_TRUE(game.WaitForLog("players: new player 'Di'")) << game.Log();
  ASSERT_NO_FATAL_FAILURE(WaitForButton(game, kMenuPlayGreen, "the main menu's Play"));
  // The desktop shows no cursor of its own over the game.
  Desktop::Cursor cursor;
  ASSERT_TRUE(desktop.ReadCursor(&cursor));
  EXPECT_LE(cursor.width, 1);
  // Two places in the sky of the still menu: the cursor's outline darkens the one the mouse is
  // at, and only that one.
  const Point a = game.ScreenPoint(Point{120, 60}), b = game.ScreenPoint(Point{640, 120});
  auto darkNear = [&](const std::vector<uint8_t>& rgb, Point p) {
    int dark = 0;
    for (int y = p.y; y < p.y + 30; ++y)
      for (int x = p.x; x < p.x + 30; ++x) {
        const uint8_t* q = &rgb[(static_cast<size_t>(y) * desktop.Width() + x) * 3];
        dark += q[0] < 100 && q[1] < 100 && q[2] < 100;
      }
    return dark;
  };
  for (const Point& at : {a, b, a}) {
    ASSERT_TRUE(desktop.MoveTo(at));
    xdesktop::SleepMs(500);
    std::vector<uint8_t> rgb = desktop.ScreenRgb("drawn-cursor");
    ASSERT_FALSE(rgb.empty());
    const Point other = at.x == a.x ? b : a;
    const int dark = darkNear(rgb, at);
    EXPECT_GT(dark, 20) << "no cursor where the mouse is, at " << at.x << "," << at.y;
    EXPECT_LT(dark, 300) << "the cursor's transparent parts are drawn, at " << at.x << "," << at.y;
    EXPECT_EQ(darkNear(rgb, other), 0) << "a cursor left behind at " << other.x << "," << other.y;
  }
}

// In a level, Esc pauses it (the first tutorial step showing); a close request over the pause
// asks once, No leaves the pause as it was, and Yes ends the program with exit status 0 and
// no script error in its log.
TEST(DesktopTest, EscPausesTheLevelAndAWindowCloseQuitsFromThePause) {
  Desktop desktop;
  ASSERT_TRUE(desktop.Start(DesktopOptions{1024, 768, true}))
      << "no X desktop (Xvfb, openbox): " << tbtest::ReadFile(desktop.Folder() + "/xvfb.log");
  GameProgram game(desktop);
  ASSERT_TRUE(game.Start()) << game.Output() << game.Log();
  ASSERT_NO_FATAL_FAILURE(PlayToTheFirstLevel(desktop, game, "1024x768"));
  // The goal popup's Start (scripts/leveltarget.lua), then the field in play: no panel at the
  // dialogs' left margin.
  ASSERT_NO_FATAL_FAILURE(WaitForButton(game, kGoalStartGreen, "the goal popup's Start"));
  ASSERT_TRUE(game.ClickLogical(kGoalStart));
  ASSERT_TRUE(xdesktop::WaitUntil([&] { return !Cream(game.ColourAt(kDialogMargin)); }, 10000));
  xdesktop::SleepMs(1500);
  ASSERT_TRUE(desktop.Key("Escape"));
  ASSERT_TRUE(xdesktop::WaitUntil([&] { return Cream(game.ColourAt(kDialogMargin)); }, 10000))
      << "Esc opened no pause dialog";
  desktop.Screenshot("pause-paused");
  // The window manager's close (alt+F4): the quit question over the pause.
  ASSERT_TRUE(desktop.Key("alt+F4"));
  xdesktop::SleepMs(1500);
  desktop.Screenshot("pause-quit-question");
  ASSERT_TRUE(game.Running());
  ASSERT_TRUE(game.ClickLogical(kDialogNo));
  xdesktop::SleepMs(1000);
  ASSERT_TRUE(game.Running());
  EXPECT_TRUE(Cream(game.ColourAt(kDialogMargin))) << "No closed the pause too";
  ASSERT_TRUE(desktop.Key("alt+F4"));
  xdesktop::SleepMs(1500);
  ASSERT_TRUE(game.ClickLogical(kDialogYes));
  ASSERT_TRUE(xdesktop::WaitUntil([&] { return !game.Running(); }, 15000)) << "Yes did not quit";
  EXPECT_EQ(game.ExitStatus(), 0);
  EXPECT_EQ(game.Log().find("Lua error"), std::string::npos) << game.Log();
}

}  // namespace
