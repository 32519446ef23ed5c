// Fuzzes path resolution: no name from data may resolve outside its folder.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/files/file.h"

namespace {
const char* const kUser = "/tmp/tb-path-fuzz/user";

bool SetUpOnce() {
  SetFileFolders(kUser, "/tmp/tb-path-fuzz/common", "/tmp/tb-path-fuzz/desktop");
  return true;
}

// Compares whole segments between slashes, so a..b passes while a/.. is caught at its last
// segment.
bool HasDotDot(const std::string& s) {
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find('/', start);
    if (end == std::string::npos) end = s.size();
    if (end - start == 2 && s.compare(start, 2, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = SetUpOnce();
  (void)ready;
  std::string path(reinterpret_cast<const char*>(data), size);
  if (path.find('\0') != std::string::npos) return 0;
  for (bool check : {false, true}) {
    std::string r = ResolvePath(str(path), check).ToStdString();
    // An empty result means the name was refused.
    if (r.empty()) continue;
    if (HasDotDot(r)) std::abort();
    // 17 is the length of the folder prefix. Relative results are judged by the segment check
    // alone.
    bool inFolder = r.compare(0, 17, "/tmp/tb-path-fuzz") == 0;
    if (r[0] == '/' && !inFolder) std::abort();
  }
  // Index entries left by one input must not change how the next one resolves.
  ClearAssetIndex();
  return 0;
}
