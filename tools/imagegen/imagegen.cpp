// imagegen: draws the project's sample picture (a flower on a card) and writes it as a PNG.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/common/png_file.h"

namespace {

// Colour parts are not multiplied by alpha; components run from 0 to 1.
struct Rgba {
  float r, g, b, a;
};

// Blends top over under by alpha and divides the weighted colour by the resulting alpha. A top
// alpha of 0.5 over an opaque colour gives a = 1 and an even mix.
Rgba Over(const Rgba& top, const Rgba& under) {
  float a = top.a + under.a * (1 - top.a);
  // Nothing visible in either layer: returning here avoids dividing by zero.
  if (a <= 0) return {0, 0, 0, 0};
  return {(top.r * top.a + under.r * under.a * (1 - top.a)) / a,
          (top.g * top.a + under.g * under.a * (1 - top.a)) / a,
          (top.b * top.a + under.b * under.a * (1 - top.a)) / a, a};
}

// The picture at (x, y) in a w x h card.
Rgba Sample(float x, float y, int w, int h) {
  const float pi = 3.14159265f;
  float r = 12.0f;  // rounded corners
  // Clamps the point to the rectangle 12 pixels inside the card, so only corner points lie farther
  // than r from it. (0, 0) clamps to (12, 12), a squared distance of 288 against 144, and is
  // transparent.
  float cx = std::fmin(std::fmax(x, r), w - r), cy = std::fmin(std::fmax(y, r), h - r);
  if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) return {0, 0, 0, 0};
  float t = y / h;
  // The layers are painted back to front, each assignment to c covering the one before.
  Rgba c{0.55f + 0.3f * t, 0.78f + 0.1f * t, 0.95f - 0.2f * t, 1};  // sky
  if (y > h * 0.78f) c = {0.35f, 0.62f, 0.25f, 1};                  // grass
  float fx = w * 0.5f, fy = h * 0.42f, size = h * 0.22f;
  // Stem and a leaf.
  if (std::fabs(x - fx) < 2.5f && y > fy && y < h * 0.9f) c = {0.2f, 0.5f, 0.15f, 1};
  // An ellipse with half-axes of 14 and 5 pixels; these stay fixed while the flower scales with h.
  float lx = (x - (fx + 12)) / 14.0f, ly = (y - h * 0.68f) / 5.0f;
  if (lx * lx + ly * ly < 1) c = {0.25f, 0.58f, 0.2f, 1};
  // Six petals and the centre.
  float dx = x - fx, dy = y - fy;
  float dist = std::sqrt(dx * dx + dy * dy), ang = std::atan2(dy, dx);
  // The absolute cosine of three times the angle peaks six times per turn, which makes the petals.
  // At h = 150, size is 33 and the outline runs from 18.15 to 33.
  float petal = size * (0.55f + 0.45f * std::fabs(std::cos(3 * ang)));
  if (dist < petal) {
    // Full brightness at the middle, falling to 0.8 at the petal's outline.
    float shade = 0.8f + 0.2f * (1 - dist / petal);
    c = Over({0.95f * shade, 0.45f * shade, 0.6f * shade, 1}, c);
  }
  if (dist < size * 0.3f) c = {0.98f, 0.8f, 0.2f, 1};
  (void)pi;
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::printf(
        "usage: imagegen <out.png> [width height]\n"
        "Draws the sample picture (a flower on a rounded card, 200 x 150 by default).\n");
    return 0;
  }
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: imagegen <out.png> [width height]\n");
    return 2;
  }
  int w = argc == 4 ? std::atoi(argv[2]) : 200, h = argc == 4 ? std::atoi(argv[3]) : 150;
  // Text that is no number becomes 0 through atoi and is refused here too.
  if (w < 32 || h < 32 || w > 4096 || h > 4096) {
    std::fprintf(stderr, "imagegen: sizes from 32 to 4096\n");
    return 2;
  }
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgba sum{0, 0, 0, 0};
      for (int s = 0; s < 4; ++s) {  // 2 x 2 supersampling
        // The low bit of s picks the column and the high bit the row, giving offsets of 0.25 and
        // 0.75 within the pixel.
        Rgba c = Sample(x + 0.25f + 0.5f * (s & 1), y + 0.25f + 0.5f * (s >> 1), w, h);
        // Colours are weighted by alpha so that transparent samples, which are black, do not
        // darken the rounded corners.
        sum.r += c.r * c.a;
        sum.g += c.g * c.a;
        sum.b += c.b * c.a;
        sum.a += c.a;
      }
      uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      float a = sum.a / 4;
      // Dividing by the alpha sum undoes the weighting. With two of four samples opaque, the
      // colour is the mean of those two and the alpha is 128.
      p[0] = static_cast<uint8_t>(a > 0 ? std::lround(255 * sum.r / sum.a) : 0);
      p[1] = static_cast<uint8_t>(a > 0 ? std::lround(255 * sum.g / sum.a) : 0);
      p[2] = static_cast<uint8_t>(a > 0 ? std::lround(255 * sum.b / sum.a) : 0);
      p[3] = static_cast<uint8_t>(std::lround(255 * a));
    }
  if (!tools::WritePngRgba(argv[1], w, h, rgba.data(), 9)) {
    std::fprintf(stderr, "imagegen: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
