#pragma once
// The engine's small value types: float vectors, the integer rectangle (right and bottom
// exclusive), the packed ARGB colour, a float colour, and 3x3 / 4x4 row-major matrices for
// row vectors (translation in the last row).

struct TVec3;

struct TVec2 {
  float x = 0, y = 0;
  TVec2() = default;
  TVec2(float x_, float y_) : x(x_), y(y_) {}
  TVec2(const TVec2&) = default;
  explicit TVec2(const TVec3& v);
  TVec2& operator=(const TVec2&) = default;
  TVec2& operator+=(const TVec2& o) { x += o.x; y += o.y; return *this; }
  TVec2& operator-=(const TVec2& o) { x -= o.x; y -= o.y; return *this; }
  TVec2& operator*=(float s) { x *= s; y *= s; return *this; }
  TVec2 operator-() const { return TVec2(-x, -y); }
  TVec2 operator+(const TVec2& o) const { return TVec2(x + o.x, y + o.y); }
  TVec2 operator-(const TVec2& o) const { return TVec2(x - o.x, y - o.y); }
  TVec2 operator*(float s) const { return TVec2(x * s, y * s); }
  bool operator==(const TVec2& o) const { return x == o.x && y == o.y; }
  bool operator!=(const TVec2& o) const { return !(*this == o); }
};

struct TVec3 {
  float x = 0, y = 0, z = 0;
  TVec3() = default;
  TVec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  TVec3(const TVec3&) = default;
  TVec3(const TVec2& v, float z_) : x(v.x), y(v.y), z(z_) {}
  TVec3& operator=(const TVec3&) = default;
  TVec3& operator+=(const TVec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
  bool operator==(const TVec3& o) const { return x == o.x && y == o.y && z == o.z; }
};

inline TVec2::TVec2(const TVec3& v) : x(v.x), y(v.y) {}

struct TVec4 {
  float x = 0, y = 0, z = 0, w = 0;
  TVec4() = default;
  TVec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  TVec4(const TVec4&) = default;
  TVec4& operator=(const TVec4&) = default;
  bool operator==(const TVec4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

// A point of integer pixel coordinates.
struct TPoint {
  int x = 0, y = 0;
  bool operator==(const TPoint& o) const { return x == o.x && y == o.y; }
  bool operator!=(const TPoint& o) const { return !(*this == o); }
};

struct TRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  TRect() = default;
  TRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
  TRect(const TRect&) = default;
  TRect& operator=(const TRect&) = default;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  // left <= x < right and top <= y < bottom.
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  // max of the lefts/tops, min of the rights/bottoms (may be empty or inverted).
  void Intersect(const TRect& a, const TRect& b);
  bool operator==(const TRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const TRect& o) const { return !(*this == o); }
};

// A colour of four floats r, g, b, a (0 to 1).
struct TColor {
  float r = 0, g = 0, b = 0, a = 0;
  TColor() = default;
  TColor(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
  bool operator==(const TColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// Fills a float colour with r/255, g/255, b/255, a/255.
void SetColorFromBytes(TColor& out, int r, int g, int b, int a);
TColor ColorFromBytes(int r, int g, int b, int a);

// One 32-bit ARGB word: alpha bits 24-31, red 16-23, green 8-15, blue 0-7.
struct TColor32 {
  unsigned int argb = 0;
  TColor32() = default;
  explicit TColor32(unsigned int word) : argb(word) {}
  static TColor32 FromRGBA(int r, int g, int b, int a);
  // Each component * 255, truncated toward zero (components in 0..1, not clamped).
  static TColor32 FromColor(float r, float g, float b, float a);
  static TColor32 FromColor(const TColor& c) { return FromColor(c.r, c.g, c.b, c.a); }
  void Set(unsigned int word) { argb = word; }
  unsigned int Get() const { return argb; }
  int GetAlpha() const { return (argb >> 24) & 0xFF; }
  int GetRed() const { return (argb >> 16) & 0xFF; }
  int GetGreen() const { return (argb >> 8) & 0xFF; }
  int GetBlue() const { return argb & 0xFF; }
  void SetAlpha(int a);
  void SetRed(int r);
  void SetGreen(int g);
  void SetBlue(int b);
  TColor ToColor() const;
  bool operator==(const TColor32& o) const { return argb == o.argb; }
  bool operator!=(const TColor32& o) const { return argb != o.argb; }
};

// 3x3 row-major; a 2-D affine transform for row vectors: (x, y) ->
// (x*m00 + y*m10 + m20, x*m01 + y*m11 + m21).
struct TMat3 {
  float m[3][3];
  TMat3() { SetIdentity(); }
  TMat3(const TMat3&) = default;
  TMat3& operator=(const TMat3&) = default;
  void Set(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
           float m22);
  void SetIdentity();
  TVec2 TransformPoint(const TVec2& p) const;
  // this = a x b (full product).
  void Multiply(const TMat3& a, const TMat3& b);
  TMat3& operator*=(const TMat3& b);
  // Upper-left 2x2 = a's 2x2 x b's 2x2; m02 = m12 = 0; row 2 = a's row 2.
  void MultiplyAffine(const TMat3& a, const TMat3& b);
  void MakeRotation(float radians);
  void Rotate(float radians);
  void Scale(float sx, float sy);
  void ScaleUniform(float s) { Scale(s, s); }
  void Translate(float tx, float ty) { m[2][0] += tx; m[2][1] += ty; }
};

// 4x4 row-major (row vectors, translation in row 3).
struct TMat4 {
  float m[4][4];
  TMat4() { SetIdentity(); }
  TMat4(const TMat4&) = default;
  TMat4& operator=(const TMat4&) = default;
  void SetIdentity();
  // Perspective projection: c = cot(v/2); m00 = c*k, m11 = c, m20 = -cx/(1-|cx|),
  // m21 = cy/(1-|cy|) (each -10000 when |offset| == 1), m22 = f/(f-n), m23 = 1,
  // m32 = -n*f/(f-n), every other element 0.
  void SetPerspective(float nearZ, float farZ, float fovY, float xFactor, float cx, float cy);
  void Multiply(const TMat4& a, const TMat4& b);
};
