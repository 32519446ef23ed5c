// Fuzzes the reading of "user-dirs.dirs": any text gives an absolute folder or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/files/memfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string folder = DesktopFromUserDirs(text, "/home/fuzz");
  if (!folder.empty() && folder[0] != '/') std::abort();
  return 0;
}
