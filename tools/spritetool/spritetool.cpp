// spritetool: makes the sample game's button state sets and sprite sheets from pictures
// rasterised from the SVG sources (see assets-src/art/CMakeLists.txt).
//   spritetool states IN.png OUT_PREFIX          -> OUT_PREFIX_up.png, _down.png, _over.png
//   spritetool sheet OUT.png COLUMNS IN.png...   -> the frames in a grid, left to right
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/common/png_file.h"
#include "tools/spritetool/sprite_ops.h"

namespace {

// Reads in libpng's two steps: the first gets the size, then the format set between them makes the
// second convert to RGBA whatever the file holds. *out changes only on success, and errors are
// printed here, so callers just return.
bool ReadPng(const std::string& path, sprite::Picture* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    std::fprintf(stderr, "spritetool: cannot read %s: %s\n", path.c_str(), image.message);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  sprite::Picture pic(static_cast<int>(image.width), static_cast<int>(image.height));
  // Row stride 0 means tightly packed rows, which matches Picture's layout of w * 4 bytes a row.
  if (!png_image_finish_read(&image, nullptr, pic.rgba.data(), 0, nullptr)) {
    std::fprintf(stderr, "spritetool: cannot decode %s: %s\n", path.c_str(), image.message);
    png_image_free(&image);
    return false;
  }
  *out = std::move(pic);
  return true;
}

bool WritePng(const std::string& path, const sprite::Picture& pic) {
  if (tools::WritePngRgba(path, pic.w, pic.h, pic.rgba.data(), 9)) return true;
  std::fprintf(stderr, "spritetool: cannot write %s\n", path.c_str());
  return false;
}

// Returns the exit code for bad arguments so that callers can return it directly; --help ignores
// it and exits with 0.
int Usage() {
  std::fprintf(stderr,
               "usage: spritetool states IN.png OUT_PREFIX\n"
               "       spritetool sheet OUT.png COLUMNS IN.png...\n"
               "states writes OUT_PREFIX_up.png, OUT_PREFIX_down.png and OUT_PREFIX_over.png\n"
               "(a push button's looks); sheet lays equal-sized frames out in a grid.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  if (command == "--help") {
    Usage();
    return 0;
  }
  // A known command with the wrong number of arguments matches neither branch and ends at the
  // usage text.
  if (command == "states" && argc == 4) {
    sprite::Picture up;
    if (!ReadPng(argv[2], &up)) return 1;
    std::vector<sprite::Picture> states = sprite::ButtonStates(up);
    std::string prefix = argv[3];
    // In the order ButtonStates returns its pictures; a change there needs the same change here.
    const char* names[] = {"_up.png", "_down.png", "_over.png"};
    for (size_t i = 0; i < states.size(); ++i) {
      // Stops at the first failure, and files already written stay.
      if (!WritePng(prefix + names[i], states[i])) return 1;
    }
    return 0;
  }
  if (command == "sheet" && argc >= 5) {
    char* end = nullptr;
    long columns = std::strtol(argv[3], &end, 10);
    // The whole argument must be a number: "4x" stops at the x and is refused, and an empty one
    // gives 0. The upper limit also keeps the cast to int in range.
    if (!end || *end || columns <= 0 || columns > 1000) return Usage();
    std::vector<sprite::Picture> frames;
    // All frames are read before the sheet is built, so an unreadable or wrongly sized one leaves
    // the output file untouched.
    for (int i = 4; i < argc; ++i) {
      sprite::Picture frame;
      if (!ReadPng(argv[i], &frame)) return 1;
      frames.push_back(std::move(frame));
    }
    sprite::Picture sheet;
    std::string error;
    if (!sprite::Sheet(frames, static_cast<int>(columns), &sheet, &error)) {
      std::fprintf(stderr, "spritetool: %s\n", error.c_str());
      return 1;
    }
    return WritePng(argv[2], sheet) ? 0 : 1;
  }
  return Usage();
}
