// uiimg: draws the widget test pictures into a folder: button faces for each state (framed
// plates of distinct colours), a hit mask (black left half, white right half), the three
// slider rail pieces, the slider thumb and its hovered look, a 100 x 50 card without alpha and
// a translucent one.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/png_file.h"

namespace {

struct Rgb {
  uint8_t r, g, b;
};

// A plate of the colour with a darker one-pixel frame; alpha 255 (or a for every pixel).
std::vector<uint8_t> Plate(int w, int h, Rgb c, int channels, uint8_t a = 255) {
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(w) * h * channels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool frame = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      out.push_back(frame ? c.r / 2 : c.r);
      out.push_back(frame ? c.g / 2 : c.g);
      out.push_back(frame ? c.b / 2 : c.b);
      if (channels == 4) out.push_back(a);
    }
  return out;
}

bool Put(const std::string& dir, const char* name, int w, int h, const std::vector<uint8_t>& px,
         bool alpha) {
  const std::string path = dir + "/" + name;
  const bool ok = alpha ? tools::WritePngRgba(path, w, h, px.data()) : tools::WritePngRgb(path, w, h, px.data());
  if (!ok) std::fprintf(stderr, "uiimg: cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    std::printf("usage: uiimg <folder>\nWrites the widget test pictures into the folder.\n");
    return argc == 2 ? 0 : 2;
  }
  const std::string dir = argv[1];
  bool ok = true;
  // Button faces, 40 x 20: up, down, over, on, on-over.
  ok = ok && Put(dir, "button_up.png", 40, 20, Plate(40, 20, {120, 120, 200}, 3), false);
  ok = ok && Put(dir, "button_down.png", 40, 20, Plate(40, 20, {40, 40, 140}, 3), false);
  ok = ok && Put(dir, "button_over.png", 40, 20, Plate(40, 20, {170, 170, 250}, 3), false);
  ok = ok && Put(dir, "button_on.png", 40, 20, Plate(40, 20, {60, 200, 60}, 3), false);
  ok = ok && Put(dir, "button_onover.png", 40, 20, Plate(40, 20, {150, 250, 150}, 3), false);
  // The mask, 20 x 10: black (RGB below 20) on the left half, white on the right.
  {
    std::vector<uint8_t> m;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x)
        for (int k = 0; k < 3; ++k) m.push_back(x < 10 ? (k == 0 ? 19 : 0) : 255);
    ok = ok && Put(dir, "mask.png", 20, 10, m, false);
  }
  // The slider: caps 10 x 6, middle 10 x 4, thumb 12 x 12 and its hovered look.
  ok = ok && Put(dir, "rail_top.png", 10, 6, Plate(10, 6, {200, 120, 40}, 3), false);
  ok = ok && Put(dir, "rail_mid.png", 10, 4, Plate(10, 4, {230, 200, 90}, 3), false);
  ok = ok && Put(dir, "rail_bot.png", 10, 6, Plate(10, 6, {200, 120, 40}, 3), false);
  ok = ok && Put(dir, "thumb.png", 12, 12, Plate(12, 12, {220, 60, 60}, 3), false);
  ok = ok && Put(dir, "thumb_over.png", 12, 12, Plate(12, 12, {250, 140, 140}, 3), false);
  // Cards, 100 x 50: opaque without alpha, and half transparent.
  ok = ok && Put(dir, "card.png", 100, 50, Plate(100, 50, {90, 160, 210}, 3), false);
  ok = ok && Put(dir, "card_alpha.png", 100, 50, Plate(100, 50, {210, 160, 90}, 4, 128), true);
  return ok ? 0 : 1;
}
