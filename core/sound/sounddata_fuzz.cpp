// Fuzzes the Ogg sound source: opening bytes as a sound (decoding from the file and from a
// memory copy) and reading its PCM, sequentially and after a return to the start.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/files/file.h"
#include "core/sound/sounddata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AddMemoryFile("fuzz.ogg", data, uint32_t(size));
  static std::vector<uint8_t> pcm(1 << 20);
  for (bool fromFile : {true, false}) {
    TOggDataSource source;
    if (!source.Open("fuzz.ogg", fromFile)) continue;
    uint32_t position = 0;
    for (int i = 0; i < 8; ++i) {
      uint32_t got = source.Read(pcm.data(), position, 65536);
      if (got == 0) break;
      position += got;
    }
    source.Read(pcm.data(), 0, 4096);
  }
  AddMemoryFile("fuzz.ogg", nullptr, 0);
  return 0;
}
