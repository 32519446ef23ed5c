/*
 * Implements the larger operations of the value types: rectangle intersection, conversion between
 * float and packed colours, and the matrix products and builders. Results are built in a local and
 * then assigned where an operand may be the object itself. Colours go from floats through
 * ChannelValue to ints, and FromRGBA packs the low byte of each. Rotate and Scale build a matrix
 * and apply it through MultiplyAffine, which leaves the translation alone.
 */
#include "core/base/vec.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Rectangles that do not meet give an inverted result: (0,0,10,10) with (20,30,40,50) becomes
// (20,30,10,10), which IsEmpty reports as empty.
void TRect::Intersect(const TRect& a, const TRect& b) {
  TRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom));
  *this = r;
}

void SetColorFromBytes(TColor& out, int r, int g, int b, int a) {
  out.r = static_cast<float>(r) / 255.0f;
  out.g = static_cast<float>(g) / 255.0f;
  out.b = static_cast<float>(b) / 255.0f;
  out.a = static_cast<float>(a) / 255.0f;
}

TColor ColorFromBytes(int r, int g, int b, int a) {
  TColor c;
  SetColorFromBytes(c, r, g, b, a);
  return c;
}

TColor32 TColor32::FromRGBA(int r, int g, int b, int a) {
  // Masking wraps each channel modulo 256 instead of clamping it: 257 becomes 1 and -1 becomes
  // 0xFF.
  unsigned int w = (static_cast<unsigned>(a) & 0xFFu) << 24 | (static_cast<unsigned>(r) & 0xFFu) << 16 |
                   (static_cast<unsigned>(g) & 0xFFu) << 8 | (static_cast<unsigned>(b) & 0xFFu);
  return TColor32(w);
}

namespace {

// A channel of 0..1 as an int, as the cast gives it where that is defined: NaN gives 0 and a
// value past int's range that end of it.
int ChannelValue(float v) {
  // Casting NaN or a float outside int's range is undefined, so those cases are answered before
  // the cast. Ordinary values truncate: 0.5 gives 127.5 and then 127.
  const float scaled = v * 255.0f;
  if (std::isnan(scaled)) return 0;
  if (scaled >= 2147483520.0f) return std::numeric_limits<int>::max();
  if (scaled <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(scaled);
}

}  // namespace

TColor32 TColor32::FromColor(float r, float g, float b, float a) {
  return FromRGBA(ChannelValue(r), ChannelValue(g), ChannelValue(b), ChannelValue(a));
}

void TColor32::SetAlpha(int a) { argb = (argb & 0x00FFFFFFu) | (static_cast<unsigned>(a) & 0xFFu) << 24; }
void TColor32::SetRed(int r) { argb = (argb & 0xFF00FFFFu) | (static_cast<unsigned>(r) & 0xFFu) << 16; }
void TColor32::SetGreen(int g) { argb = (argb & 0xFFFF00FFu) | (static_cast<unsigned>(g) & 0xFFu) << 8; }
void TColor32::SetBlue(int b) { argb = (argb & 0xFFFFFF00u) | (static_cast<unsigned>(b) & 0xFFu); }

TColor TColor32::ToColor() const { return ColorFromBytes(GetRed(), GetGreen(), GetBlue(), GetAlpha()); }

void TMat3::Set(float m00, float m01, float m02, float m10, float m11, float m12, float m20,
                float m21, float m22) {
  m[0][0] = m00; m[0][1] = m01; m[0][2] = m02;
  m[1][0] = m10; m[1][1] = m11; m[1][2] = m12;
  m[2][0] = m20; m[2][1] = m21; m[2][2] = m22;
}

void TMat3::SetIdentity() { Set(1, 0, 0, 0, 1, 0, 0, 0, 1); }

TVec2 TMat3::TransformPoint(const TVec2& p) const {
  return TVec2(p.x * m[0][0] + p.y * m[1][0] + m[2][0], p.x * m[0][1] + p.y * m[1][1] + m[2][1]);
}

void TMat3::Multiply(const TMat3& a, const TMat3& b) {
  TMat3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
  *this = r;
}

TMat3& TMat3::operator*=(const TMat3& b) {
  TMat3 a(*this);
  Multiply(a, b);
  return *this;
}

void TMat3::MultiplyAffine(const TMat3& a, const TMat3& b) {
  TMat3 r;
  // The translation row of b is ignored and a's is kept, so Rotate and Scale change the axes
  // without moving the origin.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j];
  r.m[0][2] = 0;
  r.m[1][2] = 0;
  r.m[2][0] = a.m[2][0];
  r.m[2][1] = a.m[2][1];
  r.m[2][2] = a.m[2][2];
  *this = r;
}

void TMat3::MakeRotation(float radians) {
  float c = std::cos(radians), s = std::sin(radians);
  // For row vectors this takes (1, 0) to (c, s), so a quarter turn gives (0, 1).
  Set(c, s, 0, -s, c, 0, 0, 0, 1);
}

void TMat3::Rotate(float radians) {
  TMat3 rot;
  rot.MakeRotation(radians);
  TMat3 a(*this);
  MultiplyAffine(a, rot);
}

void TMat3::Scale(float sx, float sy) {
  TMat3 d;
  d.Set(sx, 0, 0, 0, sy, 0, 0, 0, 1);
  TMat3 a(*this);
  MultiplyAffine(a, d);
}

void TMat4::SetIdentity() {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
}

void TMat4::SetPerspective(float n, float f, float v, float k, float cx, float cy) {
  for (auto& row : m)
    for (float& e : row) e = 0;
  float c = std::cos(v / 2) / std::sin(v / 2);
  m[0][0] = c * k;
  m[1][1] = c;
  // An offset of 0.5 gives -0.5 / 0.5 = -1. The fixed value stands in at an offset of exactly 1 or
  // -1, where the divisor would be zero.
  m[2][0] = std::fabs(cx) == 1.0f ? -10000.0f : -cx / (1 - std::fabs(cx));
  m[2][1] = std::fabs(cy) == 1.0f ? -10000.0f : cy / (1 - std::fabs(cy));
  // With m[2][3] = 1 the result's w is z, so after the division z = n maps to 0 and z = f to 1. n
  // and f must differ.
  m[2][2] = f / (f - n);
  m[2][3] = 1;
  m[3][2] = -n * f / (f - n);
}

void TMat4::Multiply(const TMat4& a, const TMat4& b) {
  TMat4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  *this = r;
}
