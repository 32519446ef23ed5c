// The credits file as the credits window reads it: lines of cells ("|"), header marks ("[",
// "]"), blocks of the same width laid out in text sprites of the built-in font. The first byte
// picks the window's size and the header colour; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/files/fuzz_workfolder.h"
#include "src/screens/credits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = SetUpFuzzWorkFolder("credits-fuzz");
  if (size == 0 || size > 32768) return 0;
  std::FILE* out = std::fopen((root + "/credits.txt").c_str(), "wb");
  if (!out) __builtin_trap();
  std::fwrite(data + 1, 1, size - 1, out);
  std::fclose(out);
  TCredits credits;
  credits.SetSize(40 + (data[0] & 0x0F) * 40, 100 + (data[0] >> 4) * 30);
  credits.LoadFile("::credits.txt", TVec4((data[0] & 1) ? 1.0f : 0.2f, 0.5f, 0.25f, 1.0f));
  int total = 0;
  for (const auto& block : credits.GetBlocks()) {
    if (block->height < 0) __builtin_trap();
    total += block->height;
  }
  if (total != credits.GetTotal()) __builtin_trap();
  return 0;
}
