// Filled shapes: the vertices, primitives and packed colour each operation hands the front.
#include "src/gv/gvfill.h"

#include <gtest/gtest.h>

#include "src/gv/gvdrawfront.h"

namespace {

// Installs a front that records shapes instead of drawing them, so a test can read back what was
// submitted.
class GVFillTest : public ::testing::Test {
 protected:
  void SetUp() override { GVDrawFront::Install(&front); }
  // The front is a member of the fixture, so the global pointer has to be cleared before it is
  // destroyed.
  void TearDown() override { GVDrawFront::Install(nullptr); }
  static std::vector<std::pair<float, float>> Points(const GVRecordingFront::Shape& s) {
    std::vector<std::pair<float, float>> p;
    for (const TTransformedVertex& v : s.vertices) p.push_back({v.sx, v.sy});
    return p;
  }
  GVRecordingFront front;
};

using P = std::vector<std::pair<float, float>>;

TEST_F(GVFillTest, ADiamondIsAStripOfFivePointsInThePackedColour) {
  FillDiamond(TVec2(10, 20), 5, TColor(1, 0, 0, 0.5f));
  ASSERT_EQ(front.shapes.size(), 1u);
  EXPECT_EQ(front.shapes[0].primitive, 5);
  EXPECT_EQ(Points(front.shapes[0]), (P{{5, 20}, {10, 15}, {15, 20}, {10, 25}, {5, 20}}));
  for (const TTransformedVertex& v : front.shapes[0].vertices) {
    EXPECT_EQ(v.diffuse, TColor32::FromColor(TColor(1, 0, 0, 0.5f)).argb);
    EXPECT_EQ(v.rhw, 1.0f);
  }
  // The second shape must again have five vertices; a list that was not emptied would hand over
  // ten.
  FillDiamond(TVec2(0, 0), 1, TColor(1, 1, 1, 1));  // the list starts empty each call
  EXPECT_EQ(front.shapes[1].vertices.size(), 5u);
}

TEST_F(GVFillTest, ARectangleIsTwoTrianglesAndAFrameFourRectanglesInside) {
  const float r[4] = {10, 20, 50, 40};
  FillRect(r, TColor(0, 1, 0, 1));
  ASSERT_EQ(front.shapes.size(), 1u);
  EXPECT_EQ(front.shapes[0].primitive, 4);
  EXPECT_EQ(Points(front.shapes[0]), (P{{10, 20}, {10, 40}, {50, 40}, {10, 20}, {50, 20}, {50, 40}}));
  // Drops the rectangle so that the frame's four sides are shapes 0 to 3.
  front.shapes.clear();
  FillFrame(r, TColor(0, 1, 0, 1), 2);
  ASSERT_EQ(front.shapes.size(), 4u);
  const float expect[4][4] = {{10, 20, 12, 40}, {10, 20, 50, 22}, {48, 20, 50, 40}, {10, 38, 50, 40}};
  for (int i = 0; i < 4; ++i) {
    P p = Points(front.shapes[static_cast<size_t>(i)]);
    // Vertices 0 and 2 of a filled rectangle are its left top and right bottom corners, which
    // together fix the whole side.
    EXPECT_EQ(p[0], std::make_pair(expect[i][0], expect[i][1])) << i;
    EXPECT_EQ(p[2], std::make_pair(expect[i][2], expect[i][3])) << i;
  }
}

}  // namespace
