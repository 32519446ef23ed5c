// gvsheet: draws a sprite sheet for visual-object descriptions: a grid of cells, each a
// transparent square holding an opaque disc of its own colour with a darker one-pixel frame,
// written as a PNG. Other styles draw the shapes the hit tests probe: a bare disc, a ring, or
// one pixel at the cell's centre with an alpha of its own.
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
  // The modulus in the next statement must match the number of rows here: cell 8 gets the colour
  // of cell 0 again.
  static const uint8_t kColours[][3] = {{230, 60, 60},  {60, 170, 70},  {60, 90, 220},  {240, 200, 40},
                                        {200, 80, 200}, {40, 190, 200}, {250, 140, 30}, {120, 120, 120}};
  const uint8_t* c = kColours[index % 8];
  for (int i = 0; i < 3; ++i) rgb[i] = c[i];
}

// Usage text.
const char* kUsage =
    "usage: gvsheet <out.png> <columns> <rows> <cell width> <cell height> [style [alphas]]\n";

// Only kFramed draws the cell's edge; the other styles leave each pixel outside their shape
// transparent.
enum class Style { kFramed, kDisc, kRing, kDot };

// An unknown name leaves *style as it was and returns false, which main turns into the usage text
// and exit code 2.
bool ParseStyle(const std::string& name, Style* style) {
  if (name == "framed") *style = Style::kFramed;
  else if (name == "disc") *style = Style::kDisc;
  else if (name == "ring") *style = Style::kRing;
  else if (name == "dot") *style = Style::kDot;
  else return false;
  return true;
}

// "255,80,81": the alpha of each cell's dot in turn (the last repeats); 255 when empty.
std::vector<int> ParseAlphas(const char* text) {
  std::vector<int> out;
  // A null or empty text skips the loop, so the fallback of 255 applies.
  for (const char* p = text; p && *p;) {
    char* end = nullptr;
    long v = std::strtol(p, &end, 10);
    // strtol leaves end at p when it finds no number; without this break the loop would never
    // advance.
    if (end == p) break;
    // Out-of-range values are clamped to a byte: 300 becomes 255 and -5 becomes 0.
    out.push_back(static_cast<int>(v < 0 ? 0 : v > 255 ? 255 : v));
    // One comma is skipped per number, so "255,,80" stops at the second comma and yields just 255.
    p = *end == ',' ? end + 1 : end;
  }
  if (out.empty()) out.push_back(255);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::printf(
        "%s"
        "Draws a sprite sheet on transparency, each cell in the style:\n"
        "  framed  a coloured disc in a one-pixel frame (the default)\n"
        "  disc    an opaque disc of radius min(width, height) / 2 - 1\n"
        "  ring    that disc less the disc of half its radius\n"
        "  dot     one pixel at (width / 2, height / 2); alphas (\"255,80,81\") gives each\n"
        "          cell's alpha in turn, the last repeating\n",
        kUsage);
    return 0;
  }
  Style style = Style::kFramed;
  // The count is tested first, so argv[6] is parsed only when it exists.
  if (argc < 6 || argc > 8 || (argc >= 7 && !ParseStyle(argv[6], &style))) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  std::vector<int> alphas = ParseAlphas(argc == 8 ? argv[7] : nullptr);
  int cols = std::atoi(argv[2]), rows = std::atoi(argv[3]);
  int cw = std::atoi(argv[4]), ch = std::atoi(argv[5]);
  // The minimum of 4 keeps the framed radius from going negative: 4 / 2 - 2 = 0.
  if (cols < 1 || rows < 1 || cw < 4 || ch < 4 || cols * cw > 4096 || rows * ch > 4096) {
    std::fprintf(stderr, "gvsheet: at least one 4 x 4 cell, at most 4096 pixels across and down\n");
    return 2;
  }
  int w = cols * cw, h = rows * ch;
  // Starts as transparent black; the loops write only the pixels that belong to a shape or frame.
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      int cell = r * cols + c;
      uint8_t rgb[3];
      CellColour(cell, rgb);
      // For a 32 x 32 cell the framed radius is 16 - 2 = 14, which leaves a gap between disc and
      // frame; the other styles have no frame and get 15.
      float cx = cw / 2.0f, cy = ch / 2.0f, radius = std::fmin(cw, ch) / 2.0f - 2;
      if (style != Style::kFramed) radius += 1;
      // Cells past the end of the list reuse its last entry: with "255,80,81", cell 5 takes
      // alphas[2], which is 81.
      int dotAlpha = alphas[static_cast<size_t>(cell) < alphas.size() ? cell : alphas.size() - 1];
      for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
          // Sheet row times sheet width plus sheet column, times 4 bytes. With cells 32 wide in 2
          // columns, cell 1 starts at pixel 32, byte 128.
          uint8_t* p = &rgba[(static_cast<size_t>(r * ch + y) * w + (c * cw + x)) * 4];
          bool edge = x == 0 || y == 0 || x == cw - 1 || y == ch - 1;
          // Distances run from pixel centres, which keeps the shape symmetric: in a 32-wide cell,
          // x = 0 and x = 31 give -15.5 and 15.5.
          float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
          float d2 = dx * dx + dy * dy;
          if (style != Style::kFramed) {
            // Squared distances avoid a root: d2 > radius * radius / 4 means farther than half the
            // radius, so a radius of 15 keeps distances above 7.5 up to 15.
            bool on = style == Style::kDot ? x == cw / 2 && y == ch / 2
                                           : d2 <= radius * radius &&
                                                 (style == Style::kDisc || d2 > radius * radius / 4);
            if (on) {
              p[0] = rgb[0];
              p[1] = rgb[1];
              p[2] = rgb[2];
              p[3] = static_cast<uint8_t>(style == Style::kDot ? dotAlpha : 255);
            }
          } else if (edge) {
            // Half the cell's colour gives the darker frame; the edge is tested before the disc,
            // so it wins where both would apply.
            p[0] = static_cast<uint8_t>(rgb[0] / 2);
            p[1] = static_cast<uint8_t>(rgb[1] / 2);
            p[2] = static_cast<uint8_t>(rgb[2] / 2);
            p[3] = 255;
          } else if (d2 <= radius * radius) {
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
