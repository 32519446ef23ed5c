// particleimg: draws the sample particle images (a soft glow, a spark and a four-frame petal
// sheet with its frame description) into a folder.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/png_file.h"

namespace {

// A canvas of packed RGBA rows that starts all zero, so pixels never passed to Set stay fully
// transparent.
struct Image {
  int w, h;
  std::vector<uint8_t> rgba;
  Image(int w_, int h_) : w(w_), h(h_), rgba(static_cast<size_t>(w_ * h_ * 4), 0) {}
  void Set(int x, int y, float r, float g, float b, float a) {
    uint8_t* p = &rgba[static_cast<size_t>((y * w + x) * 4)];
    // Clamps before scaling, since a value outside 0..1 would not fit the byte; 0.5 becomes 127.5
    // and rounds to 128.
    auto c = [](float v) { return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(v, 0.f), 1.f) * 255)); };
    p[0] = c(r);
    p[1] = c(g);
    p[2] = c(b);
    p[3] = c(a);
  }
};

bool WritePng(const std::string& path, const Image& img) {
  return tools::WritePngRgba(path, img.w, img.h, img.rgba.data());
}

// White, fading out from the centre.
Image Glow() {
  Image img(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // Distances are taken from pixel centres (the 0.5), which keeps the glow symmetric about
      // 16,16. At d = 0.5 alpha is 0.25, and from d = 1 on it is 0, so the corners stay clear.
      float d = std::hypot(x + 0.5f - 16, y + 0.5f - 16) / 16;
      float a = d >= 1 ? 0 : (1 - d) * (1 - d);
      img.Set(x, y, 1, 1, 1, a);
    }
  return img;
}

// A four-pointed star.
Image Spark() {
  Image img(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      float dx = std::fabs(x + 0.5f - 8) / 8, dy = std::fabs(y + 0.5f - 8) / 8;
      // The product term is small near the axes and large on the diagonals, which pulls the shape
      // in to four points: dx 0.3125 with dy 0.0625 leaves alpha about 0.45, while 0.3125 in both
      // gives 0.
      float a = std::fmax(0.f, 1 - (dx * dy * 12 + std::hypot(dx, dy)));
      img.Set(x, y, 1, 0.95f, 0.7f, a);
    }
  return img;
}

// Four 16 x 16 frames of a petal turning: an ellipse narrowing and widening again.
Image PetalSheet() {
  Image img(64, 16);
  const float widths[4] = {1.0f, 0.6f, 0.25f, 0.6f};
  for (int f = 0; f < 4; ++f)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        // The radius of 7 leaves a clear pixel at the frame's edges. The third frame is 1.75
        // pixels to each side, so 4 pixels at its widest.
        float dx = (x + 0.5f - 8) / (7 * widths[f]), dy = (y + 0.5f - 8) / 7;
        float d = dx * dx + dy * dy;
        if (d < 1) img.Set(f * 16 + x, y, 1, 0.55f + 0.3f * dy, 0.75f, 1);
      }
  return img;
}

// Must agree with PetalSheet: frame f starts at x = 16 * f in a 64 x 16 sheet.
const char kPetalXml[] =
    "<sequence name=\"petal\">\n"
    "  <img name=\"petal.png\" w=\"64\" h=\"16\"/>\n"
    "  <framelist>\n"
    "    <frame x=\"0\" y=\"0\" w=\"16\" h=\"16\"/>\n"
    "    <frame x=\"16\" y=\"0\" w=\"16\" h=\"16\"/>\n"
    "    <frame x=\"32\" y=\"0\" w=\"16\" h=\"16\"/>\n"
    "    <frame x=\"48\" y=\"0\" w=\"16\" h=\"16\"/>\n"
    "  </framelist>\n"
    "</sequence>\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
    std::printf(
        "usage: particleimg FOLDER\n"
        "Writes the sample particle images glow.png, spark.png, petal.png and the petal\n"
        "sheet's frame description petal.xml into FOLDER.\n");
    return argc == 2 ? 0 : 2;
  }
  std::string dir = argv[1];
  // Stops at the first failure, so the frame description is written only once all three images
  // are.
  bool ok = WritePng(dir + "/glow.png", Glow()) && WritePng(dir + "/spark.png", Spark()) &&
            WritePng(dir + "/petal.png", PetalSheet());
  if (ok) {
    FILE* f = std::fopen((dir + "/petal.xml").c_str(), "wb");
    // The - 1 leaves the string's closing zero byte out of the file.
    ok = f && std::fwrite(kPetalXml, 1, sizeof kPetalXml - 1, f) == sizeof kPetalXml - 1;
    // fclose comes before "&& ok" so the file is closed even after a short write; its own result
    // counts because buffered data may fail only then.
    if (f) ok = std::fclose(f) == 0 && ok;
  }
  if (!ok) {
    std::fprintf(stderr, "particleimg: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
