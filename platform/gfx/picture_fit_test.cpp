// Where the 800 x 600 picture lies in windows and screens of every shape, and how window points
// go back to picture pixels through it.
#include "platform/gfx/picture_fit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using gfx::PictureFit;
using gfx::Rect;

struct Probe {
  int wx, wy;     // window point
  bool inside;    // on the picture (not on a bar, not outside the window)
  int px, py;     // the picture pixel (beyond the edges for points off the picture)
};

struct FitCase {
  std::string name;
  int windowW, windowH, drawableW, drawableH;
  Rect drawn;
  double scale;
  std::vector<Probe> probes;
};

TEST(PictureFitTest, ScreensOfEveryShape) {
  const std::vector<FitCase> cases = {
      {"a window of the game's size", 800, 600, 800, 600, {0, 0, 800, 600}, 1.0,
       {{0, 0, true, 0, 0}, {799, 599, true, 799, 599}, {400, 300, true, 400, 300},
        {800, 300, false, 800, 300}, {-1, 10, false, -1, 10}}},
      {"4:3 screen, 1024 x 768", 1024, 768, 1024, 768, {0, 0, 1024, 768}, 1.28,
       // The point the Play button is drawn at on screen is the button's own point.
       {{512, 384, true, 400, 300}, {0, 0, true, 0, 0}, {1023, 767, true, 799, 599},
        {512, 213, true, 400, 166}, {640, 480, true, 500, 375}}},
      {"16:9 screen, 1280 x 720: bars left and right", 1280, 720, 1280, 720, {160, 0, 1120, 720}, 1.2,
       {{159, 360, false, -1, 300}, {160, 360, true, 0, 300}, {640, 360, true, 400, 300},
        {1119, 719, true, 799, 599}, {1120, 0, false, 800, 0}, {0, 0, false, -133, 0},
        {1279, 719, false, 932, 599}}},
      {"16:10 screen, 1280 x 800", 1280, 800, 1280, 800, {106, 0, 1173, 800}, 1067.0 / 800,
       {{105, 400, false, -1, 300}, {106, 400, true, 0, 300}, {640, 400, true, 400, 300},
        {1172, 799, true, 799, 599}, {1173, 400, false, 800, 300}}},
      {"portrait screen, 768 x 1024: bars above and below", 768, 1024, 768, 1024,
       {0, 224, 768, 800}, 0.96,
       {{384, 223, false, 400, -1}, {384, 224, true, 400, 0}, {384, 512, true, 400, 300},
        {767, 799, true, 799, 599}, {384, 800, false, 400, 600}, {0, 0, false, 0, -233}}},
      {"high-density screen: the framebuffer twice the window", 640, 360, 1280, 720,
       {160, 0, 1120, 720}, 0.6,
       {{79, 180, false, -1, 300}, {80, 180, true, 0, 300}, {320, 180, true, 400, 300},
        {559, 359, true, 799, 599}}},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    PictureFit fit = PictureFit::Make(800, 600, c.windowW, c.windowH, c.drawableW, c.drawableH);
    ASSERT_TRUE(fit.Valid());
    EXPECT_EQ(fit.drawn, c.drawn) << fit.drawn.left << "," << fit.drawn.top << " "
                                  << fit.drawn.right << "," << fit.drawn.bottom;
    EXPECT_NEAR(fit.Scale(), c.scale, 1e-9);
    for (const Probe& p : c.probes) {
      int x = -999, y = -999;
      EXPECT_EQ(fit.ToPicture(p.wx, p.wy, &x, &y), p.inside) << p.wx << "," << p.wy;
      EXPECT_EQ(x, p.px) << p.wx << "," << p.wy;
      EXPECT_EQ(y, p.py) << p.wx << "," << p.wy;
    }
  }
}

// Every picture pixel's window point leads back to that pixel where the picture is not made
// smaller, and to a neighbour at most where it is.
TEST(PictureFitTest, WindowPointsOfPixelsLeadBack) {
  const int sizes[][4] = {{800, 600, 800, 600},   {1024, 768, 1024, 768}, {1280, 720, 1280, 720},
                          {1920, 1080, 1920, 1080}, {1280, 800, 1280, 800}, {768, 1024, 768, 1024},
                          {640, 360, 1280, 720}};
  for (const auto& s : sizes) {
    PictureFit fit = PictureFit::Make(800, 600, s[0], s[1], s[2], s[3]);
    const bool exact = fit.Scale() >= 1.0;
    for (int py = 0; py < 600; py += 7) {
      for (int px = 0; px < 800; px += 7) {
        int wx = 0, wy = 0, bx = 0, by = 0;
        fit.ToWindow(px, py, &wx, &wy);
        ASSERT_TRUE(fit.ToPicture(wx, wy, &bx, &by)) << s[0] << "x" << s[1] << " " << px << "," << py;
        if (exact) {
          ASSERT_EQ(bx, px) << s[0] << "x" << s[1];
          ASSERT_EQ(by, py) << s[0] << "x" << s[1];
        } else {
          ASSERT_LE(std::abs(bx - px), 1) << s[0] << "x" << s[1];
          ASSERT_LE(std::abs(by - py), 1) << s[0] << "x" << s[1];
        }
      }
    }
  }
}

// Alt+Enter changes the window the picture is shown in, and a desktop mode change the size of
// the full-screen window: each fit is made from the sizes of the moment, and going back gives
// the first mapping again.
TEST(PictureFitTest, TogglesAndModeChangesGiveTheFitOfTheirWindow) {
  struct Step {
    const char* name;
    int w, h;
    int wx, wy;   // where the picture's point (400, 300) is in that window
  };
  const Step steps[] = {
      {"window", 800, 600, 400, 300},
      {"full screen 1024 x 768", 1024, 768, 512, 384},
      {"back in the window", 800, 600, 400, 300},
      {"full screen again", 1024, 768, 512, 384},
      {"the desktop set to 1280 x 720", 1280, 720, 640, 360},
      {"the desktop set to 1600 x 1200", 1600, 1200, 801, 601},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    PictureFit fit = PictureFit::Make(800, 600, s.w, s.h);
    int wx = 0, wy = 0, px = 0, py = 0;
    fit.ToWindow(400, 300, &wx, &wy);
    EXPECT_EQ(wx, s.wx);
    EXPECT_EQ(wy, s.wy);
    EXPECT_TRUE(fit.ToPicture(s.wx, s.wy, &px, &py));
    EXPECT_EQ(px, 400);
    EXPECT_EQ(py, 300);
  }
  EXPECT_TRUE(PictureFit::Make(800, 600, 800, 600).IsIdentity());
  EXPECT_FALSE(PictureFit::Make(800, 600, 1024, 768).IsIdentity());
}

TEST(PictureFitTest, TheEmptyFitPassesPointsThrough) {
  const PictureFit fits[] = {PictureFit(), PictureFit::Make(800, 600, 0, 0),
                             PictureFit::Make(0, 0, 1024, 768)};
  for (const PictureFit& fit : fits) {
    EXPECT_FALSE(fit.Valid());
    int x = 0, y = 0;
    EXPECT_TRUE(fit.ToPicture(1234, -5, &x, &y));
    EXPECT_EQ(x, 1234);
    EXPECT_EQ(y, -5);
    fit.ToWindow(7, 9, &x, &y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 9);
    EXPECT_EQ(fit.Scale(), 1.0);
  }
}

}  // namespace
