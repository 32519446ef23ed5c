/*
 * Checks the image readers and writers by making small files in the fixture's folder, reading them
 * through the file layer and comparing pixels with values worked out in the test. Test images come
 * from the imgtest helpers, which write by real path, or from the writers under test, which take
 * file-layer names; both kinds of name must lead to the same file. Each decoded result lands in a
 * struct that frees its buffer when it goes out of scope. The last tests run the libraries'
 * command-line decoders on the same file and expect identical colours, and are skipped where the
 * tool is absent.
 */
#include "core/gfx/imagecodec.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/file_test_fixture.h"
#include "core/gfx/image_test_util.h"

namespace {

using imgtest::PixelAt;

// Owns the buffer of one read, so an ASSERT that leaves the test early still frees it. Use a new
// one for each read and do not copy it: a second read would overwrite the pointer, and a copy
// would free the same buffer twice.
struct Decoded {
  uint8_t* buffer = nullptr;
  int width = 0, height = 0, side = 0;
  bool alpha = false;
  ~Decoded() { FreeImageBuffer(buffer); }
  // Rows are side pixels long, not width, so side must be passed on. The result reads as
  // 0xAARRGGBB, with blue in the low byte.
  uint32_t At(int x, int y) const { return PixelAt(buffer, side, x, y); }
};

class ImageCodecTest : public FileLayerTest {
 protected:
  // Path gives the real path for helpers and shell commands, Engine the file-layer name of the
  // same file.
  std::string Path(const std::string& name) { return root_ + "/" + name; }
  static str Engine(const std::string& name) { return str(("::" + name).c_str()); }

  bool Png(const std::string& name, Decoded* d, int maxSide = kImageSideLimit) {
    return ReadPng(Engine(name), &d->buffer, &d->width, &d->height, &d->side, &d->alpha, maxSide);
  }
  bool Jpeg(const std::string& name, Decoded* d) {
    return ReadJpeg(Engine(name), &d->buffer, &d->width, &d->height, &d->side);
  }
  bool J2k(const std::string& name, Decoded* d) {
    return ReadJpeg2000(Engine(name), &d->buffer, &d->width, &d->height, &d->side, &d->alpha);
  }

  // A B G R A pattern of w x h written as a JPEG by the writer under test.
  void PutJpeg(const std::string& name, int w, int h, float quality = 0.9f) {
    // The ASSERT below leaves just this helper when it fails; the calling test carries on.
    std::vector<uint8_t> bgra = imgtest::ToBgra(imgtest::PatternRgba(w, h, false));
    ASSERT_TRUE(WriteJpeg(Engine(name), quality, w, h, w * 4, bgra.data()));
  }
};

TEST_F(ImageCodecTest, SmallPngSitsInTopLeftOfZeroedSquare) {
  // The larger side is 5, so the buffer side is 8. The 45 bytes run from 10 to 54, all different
  // and none zero, so a swapped channel or shifted pixel cannot pass unnoticed.
  std::vector<uint8_t> rgb(3 * 5 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(10 + i);
  ASSERT_TRUE(imgtest::WritePngFile(Path("a.png"), 3, 5, PNG_COLOR_TYPE_RGB, 8, rgb));
  Decoded d;
  ASSERT_TRUE(Png("a.png", &d));
  EXPECT_EQ(d.width, 3);
  EXPECT_EQ(d.height, 5);
  EXPECT_EQ(d.side, 8);
  EXPECT_FALSE(d.alpha);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      if (x < 3 && y < 5) {
        const uint8_t* p = &rgb[(y * 3 + x) * 3];
        // The first pixel is 10, 11, 12 in R, G, B and must come out as 0xFF0A0B0C.
        uint32_t want = p[2] | (p[1] << 8) | (p[0] << 16) | 0xFF000000u;
        EXPECT_EQ(d.At(x, y), want) << x << "," << y;
      } else {
        // Zero includes the alpha byte, so the padding is fully transparent even though the image
        // itself is opaque.
        EXPECT_EQ(d.At(x, y), 0u) << x << "," << y;
      }
    }
}

TEST_F(ImageCodecTest, PngColourTypesBecomeBgra) {
  struct Case {
    const char* name;
    int colourType, bitDepth;
    // Packed as in the file: at 4 bits, 0xF0 holds both pixels, 15 and 0, which widen to 255 and
    // 0. At 16 bits each sample is two bytes, high byte first, so 0x12 0x00 becomes 0x12.
    std::vector<uint8_t> row;  // one row of two pixels
    std::vector<png_color> palette;
    std::vector<uint8_t> trns;
    bool alpha;
    uint32_t first, second;
  };
  // In the first case index 0 is red with tRNS value 128, giving 0x80FF0000. Index 1 has no tRNS
  // entry and so stays opaque, giving 0xFF0000FF.
  const Case cases[] = {
      {"palette with tRNS",
       PNG_COLOR_TYPE_PALETTE,
       8,
       {0, 1},
       {{255, 0, 0}, {0, 0, 255}},
       {128},
       true,
       0x80FF0000u,
       0xFF0000FFu},
      {"palette",
       PNG_COLOR_TYPE_PALETTE,
       8,
       {1, 0},
       {{1, 2, 3}, {4, 5, 6}},
       {},
       false,
       0xFF040506u,
       0xFF010203u},
      {"grey 4-bit", PNG_COLOR_TYPE_GRAY, 4, {0xF0}, {}, {}, false, 0xFFFFFFFFu, 0xFF000000u},
      {"grey with alpha",
       PNG_COLOR_TYPE_GRAY_ALPHA,
       8,
       {7, 9, 200, 0},
       {},
       {},
       true,
       0x09070707u,
       0x00C8C8C8u},
      {"16-bit RGBA",
       PNG_COLOR_TYPE_RGB_ALPHA,
       16,
       {0x12, 0x00, 0x34, 0x00, 0x56, 0x00, 0x78, 0x00, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF},
       {},
       {},
       true,
       0x78123456u,
       0xFF000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(imgtest::WritePngFile(Path("c.png"), 2, 1, c.colourType, c.bitDepth, c.row,
                                      c.palette, c.trns));
    Decoded d;
    ASSERT_TRUE(Png("c.png", &d));
    // Two is already a power of two, so the side is not rounded up further.
    EXPECT_EQ(d.side, 2);
    EXPECT_EQ(d.alpha, c.alpha);
    EXPECT_EQ(d.At(0, 0), c.first);
    EXPECT_EQ(d.At(1, 0), c.second);
  }
}

TEST_F(ImageCodecTest, PngGammaChunkIsApplied) {
  std::vector<uint8_t> rgb = {128, 128, 128};
  // The last argument is the gamma stored in the file. 255 * (128 / 255)^(1 / 2.2) is about 186,
  // well above the 168 asked for below; without the correction the value would stay 128.
  ASSERT_TRUE(imgtest::WritePngFile(Path("g.png"), 1, 1, PNG_COLOR_TYPE_RGB, 8, rgb, {}, {}, 1.0));
  Decoded d;
  ASSERT_TRUE(Png("g.png", &d));
  EXPECT_EQ(d.side, 1);
  // File gamma 1.0 on a 2.2 screen brightens mid grey.
  EXPECT_GT(d.At(0, 0) & 0xFF, 128u + 40u);
}

TEST_F(ImageCodecTest, ImagesAboveTheBoundAreRefusedBeforeDecoding) {
  // One pixel over 1024 makes the side 2048, so the default bound is exceeded by the width alone.
  std::vector<uint8_t> rgba = imgtest::PatternRgba(1025, 10, true);
  ASSERT_TRUE(imgtest::WriteRgbaPng(Path("wide.png"), 1025, 10, rgba));
  Decoded a;
  EXPECT_FALSE(Png("wide.png", &a));
  EXPECT_EQ(a.buffer, nullptr);
  Decoded b;
  // The same file passes with the larger bound, which shows that the refusal above came from the
  // size and not from the file.
  ASSERT_TRUE(Png("wide.png", &b, kImageSideLimitSlow));
  EXPECT_EQ(b.side, 2048);
  EXPECT_EQ(b.width, 1025);
}

TEST_F(ImageCodecTest, BrokenFilesFailWithoutBuffer) {
  std::vector<uint8_t> rgba = imgtest::PatternRgba(40, 30, true);
  ASSERT_TRUE(imgtest::WriteRgbaPng(Path("ok.png"), 40, 30, rgba));
  std::string png = Get("ok.png");
  // Half the file still starts with a valid signature, so the reader has to fail further in,
  // unlike with the plain text file.
  Put("cut.png", png.substr(0, png.size() / 2));
  Put("text.png", "not an image at all");
  Put("empty.jpg", "");
  Put("text.jpg", "\xFF\xD8\xFF\xE0 garbage garbage");
  Put("text.jp2", "\x00\x00\x00\x0CjP  \r\n\x87\n garbage");
  struct Case {
    const char* file;
    int kind;  // 0 png, 1 jpeg, 2 jp2
  };
  // ok.png also goes to the JPEG and JPEG-2000 readers: a valid image of the wrong format must
  // fail like a damaged one. The missing files are never created.
  const Case cases[] = {{"cut.png", 0},  {"text.png", 0},   {"missing.png", 0}, {"empty.jpg", 1},
                        {"text.jpg", 1}, {"ok.png", 1},     {"missing.jpg", 1}, {"text.jp2", 2},
                        {"ok.png", 2},   {"missing.jp2", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Decoded d;
    bool ok = c.kind == 0 ? Png(c.file, &d) : c.kind == 1 ? Jpeg(c.file, &d) : J2k(c.file, &d);
    EXPECT_FALSE(ok);
    EXPECT_EQ(d.buffer, nullptr);
  }
}

TEST_F(ImageCodecTest, PngWriteReadsBack) {
  std::vector<uint8_t> bgra = imgtest::ToBgra(imgtest::PatternRgba(33, 17, true));
  // Rows with a wider stride than the image.
  std::vector<uint8_t> strided(static_cast<size_t>(40) * 4 * 17, 0xEE);
  // Each row gets 33 pixels of image and keeps 7 of 0xEE filler. A writer that ignored the stride
  // would take filler for the start of the second row.
  for (int y = 0; y < 17; ++y)
    std::copy(bgra.begin() + y * 33 * 4, bgra.begin() + (y + 1) * 33 * 4,
              strided.begin() + y * 40 * 4);
  ASSERT_TRUE(WritePng(Engine("w.png"), strided.data(), 33, 17, 40 * 4));
  Decoded d;
  ASSERT_TRUE(Png("w.png", &d));
  EXPECT_TRUE(d.alpha);
  EXPECT_EQ(d.side, 64);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 33; ++x) {
      uint32_t want;
      // Copies B, G, R, A as they lie in memory; on a little-endian machine that gives the same
      // 0xAARRGGBB form as At.
      std::memcpy(&want, &bgra[(y * 33 + x) * 4], 4);
      ASSERT_EQ(d.At(x, y), want) << x << "," << y;
    }
}

TEST_F(ImageCodecTest, FailedWritesReturnFalseAndLeaveNoFile) {
  std::vector<uint8_t> bgra = imgtest::ToBgra(imgtest::PatternRgba(64, 64, false));
  // The extension in the name picks the writer. The "user:" prefix leads to the user folder under
  // the fixture's root, where the checks below look.
  auto write = [&](const char* name) {
    str file = str("user:") + name;
    return std::string(name).find(".png") != std::string::npos
               ? WritePng(file, bgra.data(), 64, 64, 64 * 4)
               : WriteJpeg(file, 0.8f, 64, 64, 64 * 4, bgra.data());
  };
  for (const char* name : {"full.png", "full.jpg"}) {
    SCOPED_TRACE(name);
    {
      // The disk fills up after the first bytes.
      FileSizeLimit full(100);
      // The limit object is destroyed at the closing brace, so the check for a leftover file runs
      // after it is gone.
      EXPECT_FALSE(write(name));
    }
    EXPECT_FALSE(Exists(std::string("user/") + name));
  }
  // A name that leads to a device is not written to.
  if (::access("/dev/full", W_OK) == 0) {
    // On Linux /dev/full accepts an open but fails writes as if the disk were full. The link gives
    // it an ordinary name in the user folder.
    ASSERT_EQ(::symlink("/dev/full", Path("user/device.png").c_str()), 0);
    EXPECT_FALSE(write("device.png"));
  }
  // A folder that cannot be written to.
  EXPECT_FALSE(WritePng(Engine("nofolder/x/y.png"), bgra.data(), 64, 64, 64 * 4) &&
               !Exists("nofolder/x/y.png"));
}

TEST_F(ImageCodecTest, JpegRoundTripAndSizes) {
  PutJpeg("p.jpg", 300, 200);
  Decoded d;
  ASSERT_TRUE(Jpeg("p.jpg", &d));
  EXPECT_EQ(d.width, 300);
  EXPECT_EQ(d.height, 200);
  EXPECT_EQ(d.side, 512);
  // A complete file gives no warnings, which makes the count in the truncated test meaningful.
  EXPECT_EQ(LastJpegWarningCount(), 0);
  std::vector<uint8_t> rgba = imgtest::PatternRgba(300, 200, false);
  // JPEG is lossy, so the test keeps the largest difference over a grid of samples and bounds that
  // instead of asking for equality.
  int worst = 0;
  for (int y = 0; y < 200; y += 7)
    for (int x = 0; x < 300; x += 5) {
      uint32_t px = d.At(x, y);
      // JPEG carries no alpha, so the reader has to fill in 255 itself.
      EXPECT_EQ(px >> 24, 0xFFu);
      const uint8_t* want = &rgba[(y * 300 + x) * 4];
      worst = std::max(worst, std::abs(static_cast<int>(px >> 16 & 0xFF) - want[0]));
      worst = std::max(worst, std::abs(static_cast<int>(px >> 8 & 0xFF) - want[1]));
    }
  EXPECT_LT(worst, 48);
}

TEST_F(ImageCodecTest, TruncatedJpegDecodesWhatItHas) {
  PutJpeg("full.jpg", 64, 64);
  std::string bytes = Get("full.jpg");
  // The cut has to fall in the scan data, after the headers. The decoder treats missing scan data
  // as a warning and still delivers an image of full size, while missing headers would be an
  // error.
  Put("cut.jpg", bytes.substr(0, bytes.size() * 2 / 3));
  Decoded d;
  ASSERT_TRUE(Jpeg("cut.jpg", &d));
  EXPECT_EQ(d.width, 64);
  // The count belongs to the latest ReadJpeg, so read it before decoding anything else.
  EXPECT_GE(LastJpegWarningCount(), 1);
}

TEST_F(ImageCodecTest, JpegFailingAfterTheHeaderReturnsFalse) {
  // The scan names Huffman tables that were never defined: the decoder stops when it starts,
  // after the buffer was allocated.
  PutJpeg("ok.jpg", 32, 32);
  std::string bytes = Get("ok.jpg");
  // FF DA starts the scan header. After the marker come two length bytes, the component count at
  // offset 4, then two bytes per component: its id and its table selector. The selectors are thus
  // at offsets 6, 8 and 10 for three components.
  size_t sos = bytes.find("\xFF\xDA");
  ASSERT_NE(sos, std::string::npos);
  int components = static_cast<uint8_t>(bytes[sos + 4]);
  // The high half of a selector names the DC table and the low half the AC table, so 0x33 asks for
  // table 3 in both.
  for (int c = 0; c < components; ++c) bytes[sos + 6 + 2 * c] = '\x33';
  Put("bad.jpg", bytes);
  Decoded d;
  EXPECT_FALSE(Jpeg("bad.jpg", &d));
  EXPECT_EQ(d.buffer, nullptr);
}

TEST_F(ImageCodecTest, JpegQualityIsScaledToHundred) {
  // Reading the header is enough to load the quantization tables. Table 0 is copied out before the
  // destroy call, which frees the memory it lives in.
  auto tableOf = [](const std::string& bytes) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    std::vector<int> q(cinfo.quant_tbl_ptrs[0]->quantval, cinfo.quant_tbl_ptrs[0]->quantval + 64);
    jpeg_destroy_decompress(&cinfo);
    return q;
  };
  // Builds the table libjpeg itself makes for a quality, without compressing anything. The order
  // matters: jpeg_set_defaults needs the colour space and sets a quality of its own, so
  // jpeg_set_quality must follow it.
  auto expected = [](int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    cinfo.in_color_space = JCS_RGB;
    cinfo.input_components = 3;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    std::vector<int> q(cinfo.quant_tbl_ptrs[0]->quantval, cinfo.quant_tbl_ptrs[0]->quantval + 64);
    jpeg_destroy_compress(&cinfo);
    return q;
  };
  PutJpeg("q75.jpg", 16, 16, 0.75f);
  EXPECT_EQ(tableOf(Get("q75.jpg")), expected(75));
  // Shows that neighbouring qualities give different tables; otherwise the check above could pass
  // with a quality that is off by one.
  EXPECT_NE(expected(75), expected(76));
  // 0.305 times 100 is 30.5, which must be cut to 30 and not rounded up to 31.
  PutJpeg("q30.jpg", 16, 16, 0.305f);
  EXPECT_EQ(tableOf(Get("q30.jpg")), expected(30));
}

TEST_F(ImageCodecTest, Jpeg2000FourComponentsGiveAlphaAndPaddedEdges) {
  std::vector<uint8_t> rgba = imgtest::PatternRgba(300, 200, true);
  // Runs once with the jp2 container and once with the bare code stream, which must decode alike.
  for (bool codestream : {false, true}) {
    SCOPED_TRACE(codestream ? "j2k" : "jp2");
    const char* name = codestream ? "a.j2k" : "a.jp2";
    ASSERT_TRUE(imgtest::WriteJ2kFile(Path(name), 300, 200, 4, rgba, codestream));
    Decoded d;
    ASSERT_TRUE(J2k(name, &d));
    EXPECT_EQ(d.width, 300);
    EXPECT_EQ(d.height, 200);
    EXPECT_EQ(d.side, 512);
    EXPECT_TRUE(d.alpha);
    for (int y = 0; y < 200; y += 3)
      for (int x = 0; x < 300; x += 3) {
        const uint8_t* p = &rgba[(y * 300 + x) * 4];
        // Alpha is cast before the shift because a value of 128 or more moved up 24 bits does not
        // fit a signed int.
        uint32_t want = p[2] | (p[1] << 8) | (p[0] << 16) | (static_cast<uint32_t>(p[3]) << 24);
        ASSERT_EQ(d.At(x, y), want) << x << "," << y;
      }
    // The last image column is 299 and the last row 199. Right of the image a pixel repeats column
    // 299 of its row, below it row 199 of its column, and the far corner repeats pixel (299, 199).
    EXPECT_EQ(d.At(400, 10), d.At(299, 10));
    EXPECT_EQ(d.At(511, 100), d.At(299, 100));
    EXPECT_EQ(d.At(20, 300), d.At(20, 199));
    EXPECT_EQ(d.At(511, 511), d.At(299, 199));
  }
}

TEST_F(ImageCodecTest, Jpeg2000GreyAndRgbAreOpaque) {
  std::vector<uint8_t> rgba = imgtest::PatternRgba(5, 3, false);
  ASSERT_TRUE(imgtest::WriteJ2kFile(Path("rgb.jp2"), 5, 3, 3, rgba, false));
  ASSERT_TRUE(imgtest::WriteJ2kFile(Path("grey.jp2"), 5, 3, 1, rgba, false));
  Decoded rgb, grey;
  ASSERT_TRUE(J2k("rgb.jp2", &rgb));
  ASSERT_TRUE(J2k("grey.jp2", &grey));
  EXPECT_FALSE(rgb.alpha);
  EXPECT_FALSE(grey.alpha);
  EXPECT_EQ(rgb.side, 8);
  // Pixel (4, 2) is the last of the 5 x 3 image, number 14 counted from zero.
  const uint8_t* p = &rgba[(2 * 5 + 4) * 4];
  EXPECT_EQ(rgb.At(4, 2), p[2] | (p[1] << 8) | (p[0] << 16) | 0xFF000000u);
  // The expected grey is the red byte of the pattern, repeated in all three colours.
  uint32_t g = p[0];
  EXPECT_EQ(grey.At(4, 2), g | (g << 8) | (g << 16) | 0xFF000000u);
}

// --- Same pixels as the libraries' own command-line decoders ----------------------------------

// Reads a binary PPM (P6) or PGM (P5) as R G B per pixel.
bool ReadPnm(const std::string& path, int* w, int* h, std::vector<uint8_t>* rgb) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char magic[3] = {};
  int maxval = 0;
  bool ok = std::fscanf(f, "%2s", magic) == 1;
  // Skip comment lines between the fields.
  auto field = [&](int* out) {
    int c;
    // Skips white space and comments, then puts back the first character of the number so that
    // fscanf sees it whole. At the end of the file fscanf fails and the field is refused.
    while ((c = std::fgetc(f)) != EOF) {
      if (c == '#') {
        while ((c = std::fgetc(f)) != EOF && c != '\n') {
        }
      } else if (!std::isspace(c)) {
        std::ungetc(c, f);
        break;
      }
    }
    return std::fscanf(f, "%d", out) == 1;
  };
  // The fields must be read in this order. A maximum of 255 means one byte per sample, which the
  // size computed below relies on.
  ok = ok && field(w) && field(h) && field(&maxval) && maxval == 255;
  // Exactly one white-space byte separates the header from the pixels. Skipping more could swallow
  // pixels whose value happens to be that of a space or newline.
  std::fgetc(f);
  bool grey = std::string(magic) == "P5";
  ok = ok && (grey || std::string(magic) == "P6");
  if (ok) {
    size_t n = static_cast<size_t>(*w) * *h * (grey ? 1 : 3);
    std::vector<uint8_t> raw(n);
    ok = std::fread(raw.data(), 1, n, f) == n;
    rgb->clear();
    // Grey samples are written three times, so callers compare both formats in the same way. After
    // a short read nothing is added and rgb stays empty.
    for (size_t i = 0; ok && i < static_cast<size_t>(*w) * *h; ++i)
      for (int c = 0; c < 3; ++c) rgb->push_back(grey ? raw[i] : raw[i * 3 + c]);
  }
  std::fclose(f);
  return ok;
}

bool HaveTool(const char* tool) {
  // The shell returns 0 when it finds the tool; its output is discarded.
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

void ExpectSamePixels(const Decoded& d, int w, int h, const std::vector<uint8_t>& rgb) {
  // Sizes are compared first because the loop indexes rgb by w and h and the buffer by the decoded
  // side.
  ASSERT_EQ(d.width, w);
  ASSERT_EQ(d.height, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      // Alpha is masked off since PNM files have none.
      ASSERT_EQ(d.At(x, y) & 0xFFFFFFu, p[2] | (p[1] << 8) | (p[0] << 16)) << x << "," << y;
    }
}

TEST_F(ImageCodecTest, JpegPixelsEqualDjpeg) {
  if (!HaveTool("djpeg")) GTEST_SKIP() << "djpeg not installed";
  for (float q : {0.5f, 0.95f}) {
    PutJpeg("t.jpg", 123, 77, q);
    // Djpeg runs with its default settings, so equality holds just as long as ReadJpeg uses the
    // same inverse DCT and chroma upsampling. The paths are in single quotes and must not contain
    // one.
    ASSERT_EQ(std::system(
                  ("djpeg -pnm -outfile '" + Path("t.ppm") + "' '" + Path("t.jpg") + "'").c_str()),
              0);
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(ReadPnm(Path("t.ppm"), &w, &h, &rgb));
    Decoded d;
    ASSERT_TRUE(Jpeg("t.jpg", &d));
    ExpectSamePixels(d, w, h, rgb);
  }
}

TEST_F(ImageCodecTest, Jpeg2000PixelsEqualOpjDecompress) {
  if (!HaveTool("opj_decompress")) GTEST_SKIP() << "opj_decompress not installed";
  std::vector<uint8_t> rgba = imgtest::PatternRgba(61, 45, false);
  struct Case {
    const char* in;
    const char* out;
    int components;
    bool codestream;
  };
  // The output extension selects the format the tool writes: PPM for three components, PGM for
  // one.
  for (const Case& c : {Case{"t.jp2", "t.ppm", 3, false}, Case{"t.j2k", "t2.ppm", 3, true},
                        Case{"g.jp2", "g.pgm", 1, false}}) {
    SCOPED_TRACE(c.in);
    ASSERT_TRUE(imgtest::WriteJ2kFile(Path(c.in), 61, 45, c.components, rgba, c.codestream));
    ASSERT_EQ(std::system(("opj_decompress -quiet -i '" + Path(c.in) + "' -o '" + Path(c.out) +
                           "' >/dev/null 2>&1")
                              .c_str()),
              0);
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(ReadPnm(Path(c.out), &w, &h, &rgb));
    Decoded d;
    ASSERT_TRUE(J2k(c.in, &d));
    ExpectSamePixels(d, w, h, rgb);
  }
}

}  // namespace
