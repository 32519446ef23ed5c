// What the start reads besides the assets: "settings.xml" (first byte 's'), "hiscore.xml"
// ('h') and the command line (anything else), taken as the engine does. The settings file's
// values become settings, which the score service, the cheat mode, the line wrap and the
// encryption key read; the score service reads its configuration file; the command line's
// switch readers and its "options=" pairs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/app/platform.h"
#include "core/app/platformentry.h"
#include "core/base/commandline.h"
#include "core/base/settings.h"
#include "core/files/fuzz_workfolder.h"
#include "core/net/hiscores.h"

namespace {

const std::string& Root() {
  static const std::string root = [] {
    std::string r = SetUpFuzzWorkFolder("startconfig-fuzz");
    std::string cmd = "mkdir -p " + r + "/assets";
    if (std::system(cmd.c_str()) != 0) __builtin_trap();
    return r;
  }();
  return root;
}

void Put(const std::string& relative, const uint8_t* data, size_t size) {
  std::FILE* out = std::fopen((Root() + "/" + relative).c_str(), "wb");
  if (!out) __builtin_trap();
  std::fwrite(data, 1, size, out);
  std::fclose(out);
}

// What reads the settings once they are in.
void ReadSettings() {
  UpdateCheatMode();
  IsLegacyLineWrap();
  ApplyDefaultEncryptionKey();
  TVnHiscores scores(false);
  scores.LoadConfig();
  scores.SetUserInfo(TVnHiscores::kListName, "m");
  scores.SubmitScore(10, true, "");
  int rank = 0;
  scores.GetPlayerEntry(1, nullptr, &rank, nullptr, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Root();
  if (size == 0 || size > 16384) return 0;
  ClearSettings();
  ResetLegacyLineWrapForTesting();
  if (data[0] == 's') {
    Put("assets/settings.xml", data + 1, size - 1);
    LoadSettingsFile();
    ReadSettings();
  } else if (data[0] == 'h') {
    Put("hiscore.xml", data + 1, size - 1);
    ReadSettings();
  } else {
    std::string line(reinterpret_cast<const char*>(data), size);
    line = line.c_str();  // a command line ends at its first zero
    CommandLineCheatCode(line.c_str());
    CommandLineUrl(line.c_str());
    CommandLineWorkingDir(line.c_str());
    CommandLineHostWindow(line.c_str());
    ApplyCommandLineOptions(line.c_str());
    SetCommandLineText(line.c_str());
    CommandLineHas("--multiple");
    ReadSettings();
    SetCommandLineText("");
  }
  ClearSettings();
  return 0;
}
