#pragma once
// Fixture images for the image tests and benchmarks, written with the libraries directly (so
// they do not depend on the code under test).
#include <openjpeg.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace imgtest {

// A deterministic colour pattern, R G B A per pixel.
inline std::vector<uint8_t> PatternRgba(int w, int h, bool alpha) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = &p[(static_cast<size_t>(y) * w + x) * 4];
      q[0] = static_cast<uint8_t>(x * 255 / (w > 1 ? w - 1 : 1));
      q[1] = static_cast<uint8_t>(y * 255 / (h > 1 ? h - 1 : 1));
      q[2] = static_cast<uint8_t>((x * 7 + y * 13) & 0xff);
      q[3] = alpha ? static_cast<uint8_t>((x + y) * 16 & 0xff) : 255;
    }
  return p;
}

// Writes a PNG of any colour type from packed rows (channels per the colour type, 8 bits
// unless bitDepth says otherwise). palette / trns: for palette images.
inline bool WritePngFile(const std::string& path, int w, int h, int colourType, int bitDepth,
                         const std::vector<uint8_t>& rows,
                         const std::vector<png_color>& palette = {},
                         const std::vector<uint8_t>& trns = {}, double gamma = 0) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, bitDepth, colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!trns.empty()) png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
  if (gamma > 0) png_set_gAMA(png, info, gamma);
  png_write_info(png, info);
  size_t rowBytes = rows.size() / h;
  for (int y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(rows.data() + rowBytes * y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

inline bool WriteRgbaPng(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba) {
  return WritePngFile(path, w, h, PNG_COLOR_TYPE_RGB_ALPHA, 8, rgba);
}

// Writes a lossless JPEG-2000 file ("jp2" box file, or a bare code stream) with the given
// components (1 grey, 3 RGB, 4 RGBA) from R G B A pixels.
inline bool WriteJ2kFile(const std::string& path, int w, int h, int components,
                         const std::vector<uint8_t>& rgba, bool codestream) {
  opj_image_cmptparm_t parms[4] = {};
  for (int c = 0; c < components; ++c) {
    parms[c].dx = parms[c].dy = 1;
    parms[c].w = w;
    parms[c].h = h;
    parms[c].prec = 8;
    parms[c].sgnd = 0;
  }
  opj_image_t* image =
      opj_image_create(components, parms, components >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
  if (!image) return false;
  image->x0 = image->y0 = 0;
  image->x1 = w;
  image->y1 = h;
  for (int c = 0; c < components; ++c) {
    if (c == 3) image->comps[c].alpha = 1;
    for (int i = 0; i < w * h; ++i) image->comps[c].data[i] = rgba[static_cast<size_t>(i) * 4 + c];
  }
  opj_cparameters_t params;
  opj_set_default_encoder_parameters(&params);
  params.tcp_numlayers = 1;
  params.tcp_rates[0] = 0;
  params.cp_disto_alloc = 1;
  params.tcp_mct = components >= 3 ? 1 : 0;
  // Fewer resolution levels for small images.
  int levels = 1;
  while (levels < 6 && ((w < h ? w : h) >> levels) >= 1) ++levels;
  params.numresolution = levels;
  opj_codec_t* codec = opj_create_compress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
  bool ok = codec && opj_setup_encoder(codec, &params, image);
  opj_stream_t* stream =
      ok ? opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE) : nullptr;
  ok = ok && stream && opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
       opj_end_compress(codec, stream);
  if (stream) opj_stream_destroy(stream);
  if (codec) opj_destroy_codec(codec);
  opj_image_destroy(image);
  return ok;
}

// B G R A pixels at (x, y) of a decoded square buffer of side s.
inline uint32_t PixelAt(const uint8_t* buffer, int s, int x, int y) {
  const uint8_t* p = buffer + (static_cast<size_t>(y) * s + x) * 4;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Converts R G B A to B G R A (the engine's order).
inline std::vector<uint8_t> ToBgra(const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> out(rgba);
  for (size_t i = 0; i + 3 < out.size(); i += 4) std::swap(out[i], out[i + 2]);
  return out;
}

}  // namespace imgtest
