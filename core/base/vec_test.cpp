/*
 * Pins the arithmetic of the vectors, rectangle, colours and matrices with small hand-checked
 * numbers. The matrix cases fix the row-vector convention and the order of the factors, which a
 * transposed or swapped product would break. Exact comparison is used where the floats are exact,
 * and a tolerance where sine and cosine take part.
 */
#include "core/base/vec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Vec, DefaultsAndOperators) {
  TVec2 a;
  EXPECT_EQ(a, TVec2(0, 0));
  TVec2 b(1, 2);
  b += TVec2(3, 4);
  b *= 2;
  EXPECT_EQ(b, TVec2(8, 12));
  EXPECT_EQ(-b, TVec2(-8, -12));
  EXPECT_EQ(b + TVec2(1, 1), TVec2(9, 13));
  EXPECT_EQ(b * 0.5f, TVec2(4, 6));
  TVec3 c(TVec2(1, 2), 3);
  c += TVec3(1, 1, 1);
  EXPECT_EQ(c, TVec3(2, 3, 4));
  EXPECT_EQ(TVec2(c), TVec2(2, 3));
  TVec2& ref = b;
  b = ref;
  EXPECT_EQ(b, TVec2(8, 12));
  EXPECT_EQ(TVec4(), TVec4(0, 0, 0, 0));
}

TEST(Rect, ContainsAndIntersect) {
  TRect r(10, 20, 30, 40);
  struct Case {
    int x, y;
    bool in;
  };
  // The left and top edges belong to the rectangle, the right and bottom ones do not: (10, 20) is
  // in and (30, 40) is out.
  const Case cases[] = {{10, 20, true}, {29, 39, true}, {30, 40, false},
                        {30, 20, false}, {10, 40, false}, {9, 25, false}};
  for (const auto& c : cases) EXPECT_EQ(r.Contains(c.x, c.y), c.in) << c.x << "," << c.y;

  TRect i;
  i.Intersect(TRect(0, 0, 10, 10), TRect(5, 5, 20, 20));
  EXPECT_EQ(i, TRect(5, 5, 10, 10));
  i.Intersect(TRect(0, 0, 10, 10), TRect(20, 30, 40, 50));
  EXPECT_TRUE(i.right < i.left || i.bottom < i.top);
  EXPECT_TRUE(i.IsEmpty());
}

TEST(Color32, PackingTable) {
  // Half of 255 is 127.5, which truncates to 0x7F rather than rounding to 0x80.
  EXPECT_EQ(TColor32::FromColor(1, 0.5f, 0, 1).Get(), 0xFFFF7F00u);
  EXPECT_EQ(TColor32::FromRGBA(0x12, 0x34, 0x56, 0x78).Get(), 0x78123456u);
  EXPECT_EQ(TColor32::FromRGBA(256 + 1, -1, 0, 0).Get(), 0x0001FF00u);  // modulo 256
  // Channels no int holds: NaN as 0, the rest as the end of int's range (0xFF, or 0).
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(TColor32::FromColor(nan, inf, -inf, 1e30f).Get(), 0xFF00FF00u);
  TColor32 c(0x11223344u);
  EXPECT_EQ(c.GetAlpha(), 0x11);
  EXPECT_EQ(c.GetRed(), 0x22);
  EXPECT_EQ(c.GetGreen(), 0x33);
  EXPECT_EQ(c.GetBlue(), 0x44);
  // Just the low byte 0xAA may reach the word; the extra bit must not spill over.
  c.SetAlpha(0x1AA);
  c.SetRed(0xBB);
  c.SetGreen(0xCC);
  c.SetBlue(0xDD);
  EXPECT_EQ(c.Get(), 0xAABBCCDDu);
  EXPECT_EQ(TColor32().Get(), 0u);
  TColor f;
  SetColorFromBytes(f, 255, 0, 51, 255);
  EXPECT_FLOAT_EQ(f.r, 1.0f);
  EXPECT_FLOAT_EQ(f.g, 0.0f);
  EXPECT_FLOAT_EQ(f.b, 0.2f);
  EXPECT_FLOAT_EQ(f.a, 1.0f);
}

TEST(Mat3, TransformsAndProducts) {
  TMat3 m;
  m.Translate(5, 7);
  m.Rotate(static_cast<float>(M_PI / 2));
  // The rotation takes (1, 0) to (0, 1) and the kept translation (5, 7) is added after it, giving
  // (5, 8).
  TVec2 p = m.TransformPoint(TVec2(1, 0));
  EXPECT_NEAR(p.x, 5, 1e-5);
  EXPECT_NEAR(p.y, 8, 1e-5);

  TMat3 s;
  s.Translate(1, 2);
  s.Scale(2, 3);
  // Scaling after the translation leaves the offset unscaled: (1*2 + 1, 1*3 + 2) = (3, 5).
  TVec2 q = s.TransformPoint(TVec2(1, 1));
  EXPECT_FLOAT_EQ(q.x, 3);
  EXPECT_FLOAT_EQ(q.y, 5);

  TMat3 a, b, r;
  a.Set(1, 2, 3, 4, 5, 6, 7, 8, 9);
  b.Set(9, 8, 7, 6, 5, 4, 3, 2, 1);
  r.Multiply(a, b);
  // The first element is 1*9 + 2*6 + 3*3 = 30.
  const float expected[9] = {30, 24, 18, 84, 69, 54, 138, 114, 90};
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(r.m[i / 3][i % 3], expected[i]);
  a *= b;
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(a.m[i / 3][i % 3], expected[i]);

  TMat3 x, y, z;
  x.Set(1, 2, 3, 4, 5, 6, 7, 8, 9);
  y.Set(2, 0, 5, 0, 3, 5, 5, 5, 5);
  z.MultiplyAffine(x, y);
  // The 5s in y must leave no trace: its last row and column are ignored, and the bottom row is
  // x's 7, 8, 9.
  const float affine[9] = {2, 6, 0, 8, 15, 0, 7, 8, 9};
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(z.m[i / 3][i % 3], affine[i]);
}

TEST(Mat4, Perspective) {
  TMat4 m;
  // cot(pi/4) is 1, so m00 is the factor 0.75 alone. The offsets give -0.5/0.5 = -1 in both
  // places, as the y term has the opposite sign in its formula.
  m.SetPerspective(1, 101, static_cast<float>(M_PI / 2), 0.75f, 0.5f, -0.5f);
  EXPECT_NEAR(m.m[0][0], 0.75f, 1e-6);
  EXPECT_NEAR(m.m[1][1], 1.0f, 1e-6);
  EXPECT_FLOAT_EQ(m.m[2][0], -1.0f);
  EXPECT_FLOAT_EQ(m.m[2][1], -1.0f);
  EXPECT_FLOAT_EQ(m.m[2][2], 101.0f / 100.0f);
  EXPECT_FLOAT_EQ(m.m[2][3], 1.0f);
  EXPECT_FLOAT_EQ(m.m[3][2], -101.0f / 100.0f);
  EXPECT_FLOAT_EQ(m.m[3][3], 0.0f);
  m.SetPerspective(1, 2, 1, 1, 1, -1);
  EXPECT_FLOAT_EQ(m.m[2][0], -10000.0f);
  EXPECT_FLOAT_EQ(m.m[2][1], -10000.0f);
}

}  // namespace
