// Fuzzes the Ogg decoder chain: decoder open, block reads, restarts, length
// measuring, and looping and loaded sound buffers over it.
#include <cstdint>
#include <vector>

#include "audio/graph/fuzz_util.h"
#include "audio/data/sound_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vesktest::SilenceMessages();
  if (size > (1u << 20)) return 0;
  // The first byte picks the variant and is also decoded as part of the stream; empty input gives
  // variant 0.
  uint8_t mode = size ? data[0] : 0;
  Torv::cMemoryReader bytes(data, uint32_t(size), false);
  Torv::cOggReader ogg(&bytes, (mode & 1) != 0);
  std::vector<uint8_t> buf(4096);
  uint32_t n = 0;
  ogg.Read(buf.data(), 1000, &n);
  ogg.Seek(0, nullptr);
  int32_t len = 0;
  if (mode & 2) ogg.GetLength(&len);
  Torv::cSoundReaderBuffer sound(&ogg, &ogg);
  sound.mbLooping = (mode & 4) != 0;
  sound.miLoopStart = (mode >> 4) & 3;
  sound.miLoopEnd = (mode & 8) ? 300 : -1;
  // The loaded path needs a measured length, which stays 0 unless bit 1 of the mode is set. The
  // upper limit keeps the size passed to SetSize below 4194304.
  if ((mode & 2) && len > 0 && len < (1 << 22)) {
    sound.Open();
    sound.SetSize(uint32_t(len));
    Torv::cBufferLock lock(&sound);
    for (int i = 0; i < 8; ++i) sound.Read(buf.data(), uint32_t(buf.size()), &n);
  } else {
    for (int i = 0; i < 8; ++i) sound.Read(buf.data(), uint32_t(buf.size()), &n);
    // Rewinds and reads once more, to cover a restart after the eight reads.
    sound.SetPosition(0);
    sound.Read(buf.data(), uint32_t(buf.size()), &n);
  }
  return 0;
}
