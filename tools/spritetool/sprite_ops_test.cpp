/*
 * Checks the picture operations on small single-colour pictures, so that one pixel tells which
 * source or frame a place came from. Button states and shading are compared with their input. The
 * sheet tests cover both the layout and the refusals.
 */
#include "tools/spritetool/sprite_ops.h"

#include <gtest/gtest.h>

namespace {

sprite::Picture Filled(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  sprite::Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = p.At(x, y);
      px[0] = r, px[1] = g, px[2] = b, px[3] = a;
    }
  return p;
}

TEST(SpriteOps, ButtonStatesAreUpDownOverWithAlphaKept) {
  sprite::Picture up = Filled(4, 4, 100, 100, 100, 200);
  std::vector<sprite::Picture> s = sprite::ButtonStates(up);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].rgba, up.rgba);
  // Down: darker and pressed two rows down; the top rows come in empty.
  EXPECT_EQ(s[1].At(0, 0)[3], 0);
  // Row 3 shows row 1 of the source after the shift, so it is darkened but keeps its alpha.
  EXPECT_LT(s[1].At(0, 3)[0], 100);
  EXPECT_EQ(s[1].At(0, 3)[3], 200);
  // Over: lighter, same shape.
  EXPECT_GT(s[2].At(1, 1)[0], 100);
  EXPECT_EQ(s[2].At(1, 1)[3], 200);
}

TEST(SpriteOps, ShadeStaysInRange) {
  sprite::Picture p = Filled(1, 1, 255, 0, 128, 255);
  EXPECT_EQ(sprite::Shade(p, 1.0f).At(0, 0)[1], 255);
  EXPECT_EQ(sprite::Shade(p, -1.0f).At(0, 0)[0], 0);
  // Amount 0 must give back the exact bytes, through the division by 255 and the rounding.
  EXPECT_EQ(sprite::Shade(p, 0.0f).rgba, p.rgba);
}

TEST(SpriteOps, SheetLaysFramesInRows) {
  std::vector<sprite::Picture> frames = {Filled(2, 3, 1, 0, 0, 255), Filled(2, 3, 2, 0, 0, 255),
                                         Filled(2, 3, 3, 0, 0, 255)};
  sprite::Picture sheet;
  std::string error;
  ASSERT_TRUE(sprite::Sheet(frames, 2, &sheet, &error)) << error;
  EXPECT_EQ(sheet.w, 4);
  EXPECT_EQ(sheet.h, 6);
  EXPECT_EQ(sheet.At(0, 0)[0], 1);
  // Frames are 2 x 3, so x 3 lies in the second column, and y 4 below in the second row.
  EXPECT_EQ(sheet.At(3, 2)[0], 2);
  EXPECT_EQ(sheet.At(1, 4)[0], 3);
  EXPECT_EQ(sheet.At(3, 4)[3], 0);  // the empty cell
}

TEST(SpriteOps, SheetRefusesMixedSizesAndNoFrames) {
  sprite::Picture sheet;
  std::string error;
  EXPECT_FALSE(sprite::Sheet({}, 2, &sheet, &error));
  EXPECT_FALSE(sprite::Sheet({Filled(2, 2, 0, 0, 0, 0), Filled(3, 2, 0, 0, 0, 0)}, 2, &sheet, &error));
  // The message counts frames from 1, so the second picture is "frame 2".
  EXPECT_NE(error.find("frame 2"), std::string::npos) << error;
}

}  // namespace
