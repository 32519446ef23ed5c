// Tansy Brook: the game program's entry. Stores the game's identity settings and hands
// control to the engine entry with the game's main callback.
#include <string>

#include "core/app/platformentry.h"
#include "core/files/file.h"
#include "src/game/crashreport.h"
#include "src/game/gameentry.h"
#include "src/game/gamelog.h"
#include "src/game/gamemain.h"
#include "src/gameclasses.h"

namespace {

int g_exitCode = 0;

// Called once by the engine entry on the main thread; the engine shuts down after it returns.
// The classes are registered here, where the log writes into the user folder.
int GameMainCallback(TPlatform* platform, const char* /*commandLine*/) {
  InstallCrashHandler(UserFolder());
  ReportPreviousCrash(UserFolder());
  LogRefusedPublisher();
  if (!RegisterGameClasses()) {
    GLOG(kLogCritical, "main", "A game window type was refused, the game does not start");
    g_exitCode = 1;
    return g_exitCode;
  }
  GameMain(platform);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string commandLine = BuildCommandLine(argc, argv);
  SetGameIdentitySettings(commandLine.c_str());
  PlatformEntry(nullptr, nullptr, commandLine.c_str(), 1, &GameMainCallback, false);
  return g_exitCode;
}
