#pragma once
// Writes RGBA pictures as PNG files for the content tools (libpng). The file is written as
// "<path>.tmp" and renamed over path; on failure it is removed and the old file stays.
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tools {

// rgba: h rows of w pixels, 4 bytes each (3 without alpha). compressionLevel: zlib's 0..9, -1 for libpng's
// default.
inline bool WritePngPixels(const std::string& path, int w, int h, const uint8_t* rgba,
                           int compressionLevel, bool alpha) {
  std::string temp = path + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    std::remove(temp.c_str());
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (compressionLevel >= 0) png_set_compression_level(png, compressionLevel);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y)
    png_write_row(png, const_cast<png_bytep>(rgba + static_cast<size_t>(y) * w * (alpha ? 4 : 3)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  bool ok = std::fclose(f) == 0;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

inline bool WritePngRgba(const std::string& path, int w, int h, const uint8_t* rgba,
                         int compressionLevel = -1) {
  return WritePngPixels(path, w, h, rgba, compressionLevel, true);
}

// rgb: h rows of w pixels, 3 bytes each (no alpha channel).
inline bool WritePngRgb(const std::string& path, int w, int h, const uint8_t* rgb) {
  return WritePngPixels(path, w, h, rgb, -1, false);
}

}  // namespace tools
