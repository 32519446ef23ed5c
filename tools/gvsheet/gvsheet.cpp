// gvsheet: draws a sprite sheet for visual-object descriptions: a grid of cells, each a
// transparent square holding an opaque disc of its own colour with a darker one-pixel frame,
// written as a PNG.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/common/png_file.h"

namespace {

// A distinct colour for each cell index.
void CellColour(int index, uint8_t rgb[3]) {
  static const uint8_t kColours[][3] = {{230, 60, 60},  {60, 170, 70},  {60, 90, 220},  {240, 200, 40},
                                        {200, 80, 200}, {40, 190, 200}, {250, 140, 30}, {120, 120, 120}};
  const uint8_t* c = kColours[index % 8];
  for (int i = 0; i < 3; ++i) rgb[i] = c[i];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::printf(
        "usage: gvsheet <out.png> <columns> <rows> <cell width> <cell height>\n"
        "Draws a sprite sheet: each cell a coloured disc in a one-pixel frame on transparency.\n");
    return 0;
  }
  if (argc != 6) {
    std::fprintf(stderr, "usage: gvsheet <out.png> <columns> <rows> <cell width> <cell height>\n");
    return 2;
  }
  int cols = std::atoi(argv[2]), rows = std::atoi(argv[3]);
  int cw = std::atoi(argv[4]), ch = std::atoi(argv[5]);
  if (cols < 1 || rows < 1 || cw < 4 || ch < 4 || cols * cw > 4096 || rows * ch > 4096) {
    std::fprintf(stderr, "gvsheet: at least one 4 x 4 cell, at most 4096 pixels across and down\n");
    return 2;
  }
  int w = cols * cw, h = rows * ch;
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      uint8_t rgb[3];
      CellColour(r * cols + c, rgb);
      float cx = cw / 2.0f, cy = ch / 2.0f, radius = std::fmin(cw, ch) / 2.0f - 2;
      for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
          uint8_t* p = &rgba[(static_cast<size_t>(r * ch + y) * w + (c * cw + x)) * 4];
          bool edge = x == 0 || y == 0 || x == cw - 1 || y == ch - 1;
          float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
          if (edge) {
            p[0] = static_cast<uint8_t>(rgb[0] / 2);
            p[1] = static_cast<uint8_t>(rgb[1] / 2);
            p[2] = static_cast<uint8_t>(rgb[2] / 2);
            p[3] = 255;
          } else if (dx * dx + dy * dy <= radius * radius) {
            p[0] = rgb[0];
            p[1] = rgb[1];
            p[2] = rgb[2];
            p[3] = 255;
          }
        }
    }
  if (!tools::WritePngRgba(argv[1], w, h, rgba.data())) {
    std::fprintf(stderr, "gvsheet: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
