/*
 * Decodes PNG, JPEG and JPEG-2000 files into square B G R A buffers whose side is a power of two,
 * and encodes B G R A pixels to PNG and JPEG. The public functions open a TFile and pass it to a
 * worker in the anonymous namespace, which feeds the library through callbacks on that file.
 * libpng and libjpeg report errors by longjmp back into the worker, which frees what it holds and
 * returns false; OpenJPEG reports them by return value. Sizes and pixels are handed out only on
 * success, and the caller then owns the buffer until FreeImageBuffer. The JPEG warning count is
 * the only mutable state kept between calls.
 */
#include "core/gfx/imagecodec.h"

#include <jerror.h>
#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files/file.h"

// Functions below that call setjmp keep only trivially destructible locals alive across it.

int ImageSide(int v) {
  // Doubles from 1 until v is covered: 300 gives 512, 256 stays 256, and zero or a negative v
  // gives 1. The bound at 1 << 30 stops the shift before it overflows int.
  int s = 1;
  while (s < v && s < (1 << 30)) s <<= 1;
  return s;
}

// Must stay std::free, because the decoders allocate their pixels with std::malloc or std::calloc.
void FreeImageBuffer(uint8_t* buffer) {
  std::free(buffer);
}

namespace {

// Checks both sides and returns the buffer size in bytes, or 0 when the image is refused.
uint64_t BufferBytes(uint32_t width, uint32_t height, int maxSide, int* side) {
  if (width == 0 || height == 0) return 0;
  // Compared as unsigned before the cast to int below, so a huge size from a file header cannot
  // turn negative.
  if (width > static_cast<uint32_t>(maxSide) || height > static_cast<uint32_t>(maxSide)) return 0;
  int s = ImageSide(static_cast<int>(width > height ? width : height));
  // The rounded side has to fit too. With maxSide 400 a 300 x 200 image passes the test above but
  // rounds to 512 and is refused; with maxSide 1024 it gives 512 * 512 * 4 = 1048576 bytes.
  if (s > maxSide) return 0;
  *side = s;
  // Widened before multiplying: the largest side, 1 << 30, gives 2^62 bytes, which fits in 64 bits
  // but not in 32.
  return static_cast<uint64_t>(s) * static_cast<uint64_t>(s) * 4u;
}

// Removes a file a writer left behind (disk files only; packs and memory blocks are read-only).
void RemovePartial(const str& file) {
  str path = ResolvePath(file, false);
  if (path.IsEmpty() || path.At(0) == '@' || path.At(0) == '&') return;
  std::remove(path.CStr());
}

// ---------------------------------------------------------------------------------------------
// PNG

struct PngIo {
  TFile* file;
  bool failed;
};

// libpng requires that an error handler does not return. This one jumps to the setjmp in
// ReadPngFrom or WritePngTo, which does the cleanup.
void PngError(png_structp png, png_const_charp message) {
  (void)message;
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// libpng expects exactly the requested bytes, so a short read at the end of a truncated file
// counts as an error. The length is checked first because TFile takes an int.
void PngRead(png_structp png, png_bytep data, png_size_t length) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  if (length > 0x7fffffff ||
      io->file->Read(data, static_cast<int>(length)) != static_cast<int>(length)) {
    png_error(png, "Read Error");
  }
}

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  if (length > 0x7fffffff ||
      io->file->Write(data, static_cast<int>(length)) != static_cast<int>(length)) {
    io->failed = true;
    png_error(png, "Write Error");
  }
}

// A failed Sync is handled like a failed write, since data the file layer could not flush is lost
// as well.
void PngFlush(png_structp png) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  if (!io->file->Sync()) {
    io->failed = true;
    png_error(png, "Write Error");
  }
}

// Expects the file at its start. It checks the signature, sets the transforms that turn the file's
// format into 8-bit B G R A, then lets libpng write straight into the square buffer through row
// pointers.
bool ReadPngFrom(TFile* file, uint8_t** buffer, int* width, int* height, int* side, bool* hasAlpha,
                 int maxSide) {
  png_byte sig[8];
  if (file->Read(sig, 8) != 8 || png_sig_cmp(sig, 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  PngIo io{file, false};
  // The pointers themselves are volatile because they change after setjmp; without that their
  // values would be indeterminate when the error branch frees them. Both start as null, so an
  // early error frees nothing.
  uint8_t* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    std::free(rows);
    std::free(pixels);
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &io, PngRead);
  // The signature was already consumed above, so libpng must be told not to look for it again.
  png_set_sig_bytes(png, 8);
  // Makes libpng itself reject larger headers during png_read_info, before BufferBytes applies the
  // stricter check on the rounded side.
  png_set_user_limits(png, static_cast<png_uint_32>(maxSide), static_cast<png_uint_32>(maxSide));
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  int s = 0;
  uint64_t bytes = BufferBytes(w, h, maxSide, &s);
  if (bytes == 0) png_error(png, "Image too large");
  // Taken before the transforms are applied, because afterwards the colour type describes the
  // output and no longer the file.
  int fileColour = png_get_color_type(png, info);

  // Together these bring the supported formats to four bytes per pixel: 16-bit samples are cut to
  // 8, palettes and low-bit grey are expanded, grey becomes RGB, a missing alpha is filled with
  // 0xff, and red and blue are swapped.
  png_set_strip_16(png);
  png_set_expand(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  png_set_bgr(png);
  double fileGamma = 0;
  // Only files that carry a gamma value are corrected, for a display gamma of 2.2.
  if (png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, 2.2, fileGamma);
  // Has to come before png_read_update_info, so that png_read_image runs all passes of an
  // interlaced file over the same rows.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  int colour = png_get_color_type(png, info);
  // A palette has no alpha bit of its own, so for palette files the colour type after expansion
  // decides: it gains the bit when the file has a transparency table. The filler byte does not set
  // it, so an opaque palette stays opaque.
  bool alpha = (fileColour & PNG_COLOR_MASK_ALPHA) != 0 ||
               (fileColour == PNG_COLOR_TYPE_PALETTE && (colour & PNG_COLOR_MASK_ALPHA) != 0);
  // Guards the buffer: w is at most s, so rows of exactly w * 4 bytes fit in the s * 4 bytes each
  // row pointer leaves.
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(w) * 4) png_error(png, "Bad rows");

  // Zeroed because libpng fills only the image area; the columns and rows beyond it stay
  // transparent black.
  pixels = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(bytes)));
  if (!pixels) png_error(png, "Visual PNG: out of memory");
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
  if (!rows) png_error(png, "Visual PNG: out of memory");
  // Rows are spaced by the square's side, not the image width. For a 5-pixel-wide image with s =
  // 8, row 2 starts at byte 64, and 20 of its 32 bytes are written.
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels + static_cast<size_t>(y) * s * 4;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  std::free(rows);
  png_destroy_read_struct(&png, &info, nullptr);
  *buffer = pixels;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  *side = s;
  *hasAlpha = alpha;
  return true;
}

// Writes the top-left width x height area of a B G R A buffer as 8-bit RGBA. The stride is in
// bytes and may exceed width * 4, so a padded square buffer can be passed directly.
bool WritePngTo(TFile* file, const uint8_t* pixels, int width, int height, int stride) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  PngIo io{file, false};
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    std::free(rows);
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &io, PngWrite, PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The file stores R G B A, so libpng swaps red and blue as it writes; the caller's pixels are
  // not changed.
  png_set_bgr(png);
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * static_cast<size_t>(height)));
  if (!rows) png_error(png, "Visualpng: Out of memory");
  for (int y = 0; y < height; ++y)
    rows[y] = const_cast<png_bytep>(pixels) + static_cast<size_t>(y) * stride;
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  std::free(rows);
  png_destroy_write_struct(&png, &info);
  return !io.failed;
}

// ---------------------------------------------------------------------------------------------
// JPEG

constexpr size_t kJpegBufferSize = 4096;
// Holds the count from the latest JPEG read that got past opening its file. Writing a JPEG leaves
// it alone, and the next read overwrites it.
int g_jpegWarnings = 0;

// mgr must stay the first member: libjpeg keeps only a pointer to it, and JpegErrorExit casts that
// pointer back to reach the jump buffer.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

// Replaces libjpeg's default handler, which would end the process.
void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  longjmp(err->jump, 1);
}

void JpegOutputMessage(j_common_ptr) {}

// pub must stay first, since the callbacks cast cinfo->src back to this type. The struct and its
// buffer live in libjpeg's permanent pool, so destroying the decompressor frees them; the file is
// only borrowed.
struct JpegSource {
  jpeg_source_mgr pub;
  TFile* file;
  JOCTET* buffer;
  bool startOfFile;
};

void SourceInit(j_decompress_ptr cinfo) {
  reinterpret_cast<JpegSource*>(cinfo->src)->startOfFile = true;
}

// An empty file is an error, but a file that ends early is not: a made-up end-of-image marker is
// supplied and a warning counted, so the decoder finishes with what it has. That warning is then
// visible through LastJpegWarningCount.
boolean SourceFill(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
  int n = src->file->Read(src->buffer, static_cast<int>(kJpegBufferSize));
  if (n <= 0) {
    if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = static_cast<size_t>(n);
  src->startOfFile = false;
  return TRUE;
}

void SourceSkip(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
  if (count <= 0) return;
  // Refills until the target lies inside the buffer. Skipping 5000 with 1000 bytes left uses those
  // up, reads 4096 more, then moves on 4000 and leaves 96. Past the end of the file each refill
  // still yields two bytes, so the loop ends.
  while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
    count -= static_cast<long>(src->pub.bytes_in_buffer);
    SourceFill(cinfo);
  }
  src->pub.next_input_byte += count;
  src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void SourceTerm(j_decompress_ptr) {}

void AttachSource(j_decompress_ptr cinfo, TFile* file) {
  if (!cinfo->src) {
    cinfo->src = static_cast<jpeg_source_mgr*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegSource)));
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    src->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kJpegBufferSize));
  }
  auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
  src->pub.init_source = SourceInit;
  src->pub.fill_input_buffer = SourceFill;
  src->pub.skip_input_data = SourceSkip;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = SourceTerm;
  // An empty buffer makes libjpeg call SourceFill for its first byte.
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
  src->file = file;
}

struct JpegDest {
  jpeg_destination_mgr pub;
  TFile* file;
  JOCTET* buffer;
  bool failed;
};

void DestInit(j_compress_ptr cinfo) {
  auto* dst = reinterpret_cast<JpegDest*>(cinfo->dest);
  dst->pub.next_output_byte = dst->buffer;
  dst->pub.free_in_buffer = kJpegBufferSize;
}

// Writes the whole buffer and ignores free_in_buffer, as libjpeg requires: when it calls this, the
// counters need not show the buffer as full.
boolean DestEmpty(j_compress_ptr cinfo) {
  auto* dst = reinterpret_cast<JpegDest*>(cinfo->dest);
  if (dst->file->Write(dst->buffer, static_cast<int>(kJpegBufferSize)) !=
      static_cast<int>(kJpegBufferSize)) {
    dst->failed = true;
    ERREXIT(cinfo, JERR_FILE_WRITE);
  }
  dst->pub.next_output_byte = dst->buffer;
  dst->pub.free_in_buffer = kJpegBufferSize;
  return TRUE;
}

// Writes the remainder that never filled a buffer. A failure here is only recorded, and
// WriteJpegTo reads the flag after jpeg_finish_compress.
void DestTerm(j_compress_ptr cinfo) {
  auto* dst = reinterpret_cast<JpegDest*>(cinfo->dest);
  int used = static_cast<int>(kJpegBufferSize - dst->pub.free_in_buffer);
  if (used > 0 && dst->file->Write(dst->buffer, used) != used) dst->failed = true;
}

// Decodes row by row into the square buffer, with libjpeg converting to B G R A on the way. The
// warning count is stored on both the success and the error path.
bool ReadJpegFrom(TFile* file, uint8_t** buffer, int* width, int* height, int* side, int maxSide) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  uint8_t* volatile pixels = nullptr;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.output_message = JpegOutputMessage;
  g_jpegWarnings = 0;
  // Set before jpeg_create_decompress, so that an error during creation also lands here.
  if (setjmp(err.jump)) {
    g_jpegWarnings = static_cast<int>(err.mgr.num_warnings);
    std::free(pixels);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = 0x1000000;
  AttachSource(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  int s = 0;
  uint64_t bytes = BufferBytes(cinfo.image_width, cinfo.image_height, maxSide, &s);
  if (bytes == 0) ERREXIT(&cinfo, JERR_IMAGE_TOO_BIG);
  cinfo.out_color_space = JCS_EXT_BGRA;
  cinfo.scale_num = cinfo.scale_denom = 1;
  pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
  if (!pixels) ERREXIT(&cinfo, JERR_OUT_OF_MEMORY);
  jpeg_start_decompress(&cinfo);
  // The buffer was sized from the header, so anything but an unscaled image with four bytes per
  // pixel would not match its rows.
  if (cinfo.output_width != cinfo.image_width || cinfo.output_height != cinfo.image_height ||
      cinfo.output_components != 4)
    ERREXIT(&cinfo, JERR_BAD_DCTSIZE);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels + static_cast<size_t>(cinfo.output_scanline) * s * 4;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  *width = static_cast<int>(cinfo.image_width);
  *height = static_cast<int>(cinfo.image_height);
  g_jpegWarnings = static_cast<int>(err.mgr.num_warnings);
  jpeg_destroy_decompress(&cinfo);
  *buffer = pixels;
  *side = s;
  return true;
}

// Compresses the top-left width x height area. The fourth byte of each pixel is ignored, as JPEG
// has no alpha.
bool WriteJpegTo(TFile* file, float quality, int width, int height, int stride,
                 const uint8_t* pixels) {
  jpeg_compress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.output_message = JpegOutputMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&cinfo);
  // Quality is a fraction: 0.75 becomes 75. libjpeg limits the result to 1 to 100.
  int q = static_cast<int>(quality * 100.0f);
  jpeg_set_quality(&cinfo, q, TRUE);
  cinfo.dest = static_cast<jpeg_destination_mgr*>((*cinfo.mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, sizeof(JpegDest)));
  auto* dst = reinterpret_cast<JpegDest*>(cinfo.dest);
  dst->buffer = static_cast<JOCTET*>((*cinfo.mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, kJpegBufferSize));
  dst->file = file;
  dst->failed = false;
  dst->pub.init_destination = DestInit;
  dst->pub.empty_output_buffer = DestEmpty;
  dst->pub.term_destination = DestTerm;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels) + static_cast<size_t>(cinfo.next_scanline) * stride;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // Must be read before the destroy call, because dst lives in the pool that call frees.
  bool ok = !dst->failed;
  jpeg_destroy_compress(&cinfo);
  return ok;
}

// ---------------------------------------------------------------------------------------------
// JPEG-2000

OPJ_SIZE_T StreamRead(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* file = static_cast<TFile*>(user);
  if (n > 0x7fffffff) n = 0x7fffffff;
  int got = file->Read(buffer, static_cast<int>(n));
  return got > 0 ? static_cast<OPJ_SIZE_T>(got) : static_cast<OPJ_SIZE_T>(-1);
}

// Moves relative to the current position, clamped to the file, and returns the distance really
// moved: at 90 of 100 bytes, a skip of 30 returns 10.
OPJ_OFF_T StreamSkip(OPJ_OFF_T n, void* user) {
  auto* file = static_cast<TFile*>(user);
  int pos = file->Tell();
  int len = file->Length();
  OPJ_OFF_T target = static_cast<OPJ_OFF_T>(pos) + n;
  if (target < 0) target = 0;
  if (target > len) target = len;
  file->Seek(static_cast<int>(target), kSeekStart);
  return target - pos;
}

OPJ_BOOL StreamSeek(OPJ_OFF_T n, void* user) {
  auto* file = static_cast<TFile*>(user);
  if (n < 0 || n > file->Length()) return OPJ_FALSE;
  file->Seek(static_cast<int>(n), kSeekStart);
  return OPJ_TRUE;
}

// Installed for all three message levels so that the library's messages are dropped; failures
// still show in its return values.
void OpjQuiet(const char*, void*) {}

// The codec by the file's first bytes: a "jp2" box file or a bare code stream.
bool DetectJ2k(TFile* file, OPJ_CODEC_FORMAT* format) {
  static const uint8_t kJp2Sig[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  static const uint8_t kJ2kSig[4] = {0xFF, 0x4F, 0xFF, 0x51};
  uint8_t head[12] = {};
  int n = file->Read(head, 12);
  // Rewinds because the decoder must see the signature bytes again.
  file->Seek(0, kSeekStart);
  if (n >= 12 && std::memcmp(head, kJp2Sig, 12) == 0) {
    *format = OPJ_CODEC_JP2;
    return true;
  }
  if (n >= 4 && std::memcmp(head, kJ2kSig, 4) == 0) {
    *format = OPJ_CODEC_J2K;
    return true;
  }
  return false;
}

// One sample of a component at image pixel (x, y), widened or narrowed to 8 bits.
inline uint8_t Sample(const opj_image_comp_t& c, uint32_t x, uint32_t y) {
  // Subsampled components have fewer samples than the image has pixels, so with dx = 2 pixels 6
  // and 7 both use sample 3. The clamps cover components that end short of the image.
  uint32_t cx = c.dx ? x / c.dx : x, cy = c.dy ? y / c.dy : y;
  if (cx >= c.w) cx = c.w - 1;
  if (cy >= c.h) cy = c.h - 1;
  int v = c.data[static_cast<size_t>(cy) * c.w + cx];
  // Shifts signed samples into the unsigned range: at 8 bits, -128 becomes 0 and 127 becomes 255.
  if (c.sgnd) v += 1 << (c.prec - 1);
  // Scaling is by shift only: a 12-bit 4095 becomes 255, while a 4-bit 15 becomes 240.
  if (c.prec < 8)
    v <<= 8 - c.prec;
  else if (c.prec > 8)
    v >>= c.prec - 8;
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Gate for Sample: it needs data, and sizes of at least 1 so that the clamps give a valid index.
// The precision range keeps its shifts within a 32-bit int. An index past the last component
// simply means that channel is absent.
bool UsableComponent(const opj_image_t* image, int index) {
  if (index < 0 || static_cast<uint32_t>(index) >= image->numcomps) return false;
  const opj_image_comp_t& c = image->comps[index];
  return c.data && c.w > 0 && c.h > 0 && c.prec >= 1 && c.prec <= 31;
}

// Decodes the whole image into OpenJPEG's own component planes, then interleaves them into B G R
// A. No setjmp is needed here: each failure breaks out of the do block to the shared cleanup below
// it.
bool ReadJpeg2000From(TFile* file, uint8_t** buffer, int* width, int* height, int* side,
                      bool* hasAlpha, int maxSide) {
  OPJ_CODEC_FORMAT format;
  if (!DetectJ2k(file, &format)) return false;
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  if (!stream) return false;
  // The null free function leaves the TFile with the caller when the stream is destroyed.
  opj_stream_set_user_data(stream, file, nullptr);
  opj_stream_set_user_data_length(stream, static_cast<OPJ_UINT64>(file->Length()));
  opj_stream_set_read_function(stream, StreamRead);
  opj_stream_set_skip_function(stream, StreamSkip);
  opj_stream_set_seek_function(stream, StreamSeek);
  opj_codec_t* codec = opj_create_decompress(format);
  opj_image_t* image = nullptr;
  bool ok = false;
  uint8_t* pixels = nullptr;
  do {
    if (!codec) break;
    opj_set_info_handler(codec, OpjQuiet, nullptr);
    opj_set_warning_handler(codec, OpjQuiet, nullptr);
    opj_set_error_handler(codec, OpjQuiet, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(codec, &params)) break;
    if (!opj_read_header(stream, codec, &image) || !image) break;
    if (image->x1 <= image->x0 || image->y1 <= image->y0) break;
    uint32_t w = image->x1 - image->x0, h = image->y1 - image->y0;
    int s = 0;
    uint64_t bytes = BufferBytes(w, h, maxSide, &s);
    // Checked on the header alone, so an oversized image is refused before the costly decode.
    if (bytes == 0 || image->numcomps == 0 || image->numcomps > 16) break;
    if (!opj_decode(codec, stream, image) || !opj_end_decompress(codec, stream)) break;
    pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
    if (!pixels) break;

    // Without a declared colour space the component count decides: one or two means grey, three or
    // more means colour.
    bool grey = image->color_space == OPJ_CLRSPC_GRAY ||
                (image->color_space != OPJ_CLRSPC_SRGB && image->numcomps < 3);
    // By position, alpha follows the colour channels, but a component flagged as alpha in the file
    // takes precedence.
    int alphaIndex = grey ? 1 : 3;
    for (uint32_t i = 0; i < image->numcomps; ++i)
      if (image->comps[i].alpha) alphaIndex = static_cast<int>(i);
    bool alpha = UsableComponent(image, alphaIndex);
    const size_t stride = static_cast<size_t>(s) * 4;
    if (grey) {
      bool have = UsableComponent(image, 0);
      for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = pixels + y * stride;
        for (uint32_t x = 0; x < w; ++x) {
          uint8_t v = have ? Sample(image->comps[0], x, y) : 0;
          row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = v;
          row[x * 4 + 3] = have ? (alpha ? Sample(image->comps[alphaIndex], x, y) : 255) : 0;
        }
      }
      alpha = alpha && have;
    } else {
      // Indexed by output byte, so blue comes from component 2 and red from component 0. A missing
      // colour channel becomes 0 and a missing alpha 255.
      const int source[4] = {2, 1, 0, alphaIndex};  // blue, green, red, alpha
      for (int b = 0; b < 4; ++b) {
        bool have = (b == 3) ? alpha : UsableComponent(image, source[b]);
        for (uint32_t y = 0; y < h; ++y) {
          uint8_t* row = pixels + y * stride;
          for (uint32_t x = 0; x < w; ++x)
            row[x * 4 + b] = have ? Sample(image->comps[source[b]], x, y) : (b == 3 ? 255 : 0);
        }
      }
    }
    // Edge pixels repeated into the rest of the square.
    for (uint32_t y = 0; y < h; ++y) {
      // For a 5 x 3 image with s = 8, columns 5 to 7 repeat column 4, then rows 3 to 7 copy row 2.
      // Columns go first, so the copied rows are already complete.
      uint32_t* row = reinterpret_cast<uint32_t*>(pixels + y * stride);
      for (int x = static_cast<int>(w); x < s; ++x) row[x] = row[w - 1];
    }
    for (int y = static_cast<int>(h); y < s; ++y)
      std::memcpy(pixels + y * stride, pixels + (h - 1) * stride, stride);
    *buffer = pixels;
    // Ownership has passed to the caller, so the free after the block must find null.
    pixels = nullptr;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    *side = s;
    *hasAlpha = alpha;
    ok = true;
  } while (false);
  std::free(pixels);
  if (image) opj_image_destroy(image);
  if (codec) opj_destroy_codec(codec);
  opj_stream_destroy(stream);
  return ok;
}

}  // namespace

int LastJpegWarningCount() {
  return g_jpegWarnings;
}

bool ReadPng(const str& file, uint8_t** buffer, int* width, int* height, int* side, bool* hasAlpha,
             int maxSide) {
  *buffer = nullptr;
  // Lives here and not in the worker, so that a longjmp inside the worker does not skip its
  // destructor.
  TFile f;
  if (!f.Open(file, kFileReadBinary)) return false;
  bool ok = ReadPngFrom(&f, buffer, width, height, side, hasAlpha, maxSide);
  f.Close();
  return ok;
}

bool ReadJpeg(const str& file, uint8_t** buffer, int* width, int* height, int* side, int maxSide) {
  *buffer = nullptr;
  TFile f;
  if (!f.Open(file, kFileReadBinary)) return false;
  bool ok = ReadJpegFrom(&f, buffer, width, height, side, maxSide);
  f.Close();
  return ok;
}

bool ReadJpeg2000(const str& file, uint8_t** buffer, int* width, int* height, int* side,
                  bool* hasAlpha, int maxSide) {
  *buffer = nullptr;
  TFile f;
  if (!f.Open(file, kFileReadBinary)) return false;
  bool ok = ReadJpeg2000From(&f, buffer, width, height, side, hasAlpha, maxSide);
  f.Close();
  return ok;
}

bool WritePng(const str& file, const uint8_t* pixels, int width, int height, int stride) {
  if (!pixels || width <= 0 || height <= 0 || stride < width * 4) return false;
  TFile f;
  if (!f.Open(file, kFileWriteBinary)) return false;
  // Sync runs before success is decided, so data that fails to reach the file at the end also
  // counts as a failure.
  bool ok = WritePngTo(&f, pixels, width, height, stride) && f.Sync();
  f.Close();
  // Done after Close, and only once the file was opened for writing, so a failed open removes
  // nothing.
  if (!ok) RemovePartial(file);
  return ok;
}

bool WriteJpeg(const str& file, float quality, int width, int height, int stride,
               const uint8_t* pixels) {
  // The stride is in bytes and must cover a full row of four-byte pixels, even though the JPEG
  // drops the fourth byte.
  if (!pixels || width <= 0 || height <= 0 || stride < width * 4) return false;
  TFile f;
  if (!f.Open(file, kFileWriteBinary)) return false;
  bool ok = WriteJpegTo(&f, quality, width, height, stride, pixels) && f.Sync();
  f.Close();
  if (!ok) RemovePartial(file);
  return ok;
}
