// Fuzzes reading the preference file (records and the older XML form).
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/files/file.h"
#include "core/files/prefs.h"
#include "core/base/settings.h"

namespace {
// Runs once per process, before the first store is built: the store reads the key at construction.
// The working directory moves to a new one, where each input's "prefs.dat" is written.
bool SetUpOnce() {
  char tmpl[] = "/tmp/tb-prefs-fuzz-XXXXXX";
  const char* root = ::mkdtemp(tmpl);
  if (root == nullptr || ::chdir(root) != 0) std::abort();
  SetFileFolders(str(root), str(), str());
  SetSetting(settingnames::kEncryptionKey, "fuzzkey12345");
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = SetUpOnce();
  (void)ready;
  FILE* f = std::fopen("prefs.dat", "wb");
  if (f == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  // Not persistent, so the destructor's save writes nothing; only reading, lookups and building
  // the image are exercised.
  TPrefs prefs(false);
  prefs.GetString("name", "", 0);
  prefs.GetUserCount();
  prefs.BuildImage();
  return 0;
}
