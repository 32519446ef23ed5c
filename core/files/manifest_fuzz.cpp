// Fuzzes the asset manifests ("final.txt", "firstpeek.txt"): read from the working folder at
// start-up, then the asset index built around the names they exclude.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/files/file.h"
#include "core/files/packfile.h"

namespace {

void Write(const std::string& path, const std::string& bytes) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

// A small asset folder in a fresh working folder.
bool SetUpOnce() {
  char tmpl[] = "/tmp/tb-manifest-fuzz-XXXXXX";
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) std::abort();
  for (const char* dir : {"assets", "assets/images", "assets/images/big", "assets/scripts"}) {
    mkdir(dir, 0755);
  }
  for (const char* file : {"assets/readme.txt", "assets/images/logo.png", "assets/images/big/sky.png",
                           "assets/scripts/main.lua"}) {
    Write(file, "x");
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = SetUpOnce();
  (void)ready;
  if (size == 0) return 0;
  bool firstPeek = (data[0] & 1) != 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  ClearAssetIndex();
  ResetPackTableForTesting();
  unlink("final.txt");
  unlink("firstpeek.txt");
  Write(firstPeek ? "firstpeek.txt" : "final.txt", text);
  SetFirstPeek(firstPeek);
  IndexAssetFolders();
  // Excluded names never stay in the index.
  for (const auto& entry : AssetIndex()) {
    if (!IsAssetAllowed(entry.first)) std::abort();
  }
  // The same text parsed again, removing what it added.
  ParseAssetManifest(str(text.c_str()), false);
  return 0;
}
