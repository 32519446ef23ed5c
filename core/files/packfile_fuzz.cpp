// Fuzzes pack mounting and reads of every entry from the mapping.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/files/file.h"
#include "core/files/packfile.h"

namespace {
bool SetUpOnce() {
  char tmpl[] = "/tmp/tb-pack-fuzz-XXXXXX";
  const char* root = ::mkdtemp(tmpl);
  // The pack below is written and mounted by a relative path, so the process first moves into a
  // folder of its own; without one the run stops.
  if (root == nullptr || ::chdir(root) != 0) std::abort();
  ::mkdir("assets", 0755);
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = SetUpOnce();
  (void)ready;
  FILE* f = std::fopen("assets/f.vnp", "wb");
  if (f == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  // Mounting reuses the slot of this path, but index names from the previous input would stay
  // unless cleared.
  ClearAssetIndex();
  MountPackFile(AssetIndex(), "::assets/f.vnp");
  char buf[256];
  for (const auto& entry : AssetIndex()) {
    TFile file;
    if (!file.Open(entry.first, kFileReadText)) continue;
    while (file.Read(buf, sizeof buf) > 0) {
    }
    // An entry shorter than three bytes makes this seek aim before its start.
    file.Seek(-3, kSeekEnd);
    file.GetChar();
  }
  return 0;
}
