// Fuzzes the JPEG-2000 reader (OpenJPEG through the engine's stream functions): bytes from a memory
// file, a bound of 512 pixels a side.
#include <cstddef>
#include <cstdint>

#include "core/files/file.h"
#include "core/gfx/imagecodec.h"

static volatile uint8_t g_sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AddMemoryFile("fuzz.jp2", data, uint32_t(size));
  uint8_t* buffer = nullptr;
  int w = 0, h = 0, s = 0;
  bool alpha = false;
  (void)alpha;
  if (ReadJpeg2000("fuzz.jp2", &buffer, &w, &h, &s, &alpha, 512)) {
    // Touch the whole buffer: it must be S x S pixels.
    uint8_t sum = 0;
    for (size_t i = 0; i < static_cast<size_t>(s) * s * 4; i += 61) sum += buffer[i];
    g_sink = sum;
    FreeImageBuffer(buffer);
  }
  AddMemoryFile("fuzz.jp2", nullptr, 0);
  return 0;
}
