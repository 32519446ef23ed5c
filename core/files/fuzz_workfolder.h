#pragma once
// For fuzz targets: a fresh working folder like the game's (user, common and desktop folders,
// the log), made the current folder, with the file layer pointed at it, and removed at exit.
// Once per process.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/base/debuglog.h"
#include "core/files/file.h"
#include "core/files/packfile.h"

inline std::string SetUpFuzzWorkFolder(const char* name) {
  std::string tmpl = std::string("/tmp/") + name + "-XXXXXX";
  const char* made = mkdtemp(&tmpl[0]);
  if (!made) __builtin_trap();
  static std::string root;
  root = made;
  std::atexit([] {
    if (chdir("/") == 0 && std::system(("rm -rf '" + root + "'").c_str()) != 0) LogPrintf("cannot remove %s", root.c_str());
  });
  std::string cmd = "mkdir -p " + root + "/user " + root + "/common " + root + "/desktop";
  if (std::system(cmd.c_str()) != 0 || chdir(root.c_str()) != 0) __builtin_trap();
  LogOpen((root + "/log").c_str());
  ClearAssetIndex();
  ResetPackTableForTesting();
  SetFileFolders(str((root + "/user").c_str()), str((root + "/common").c_str()),
                 str((root + "/desktop").c_str()));
  SetFirstPeek(false);
  return root;
}
