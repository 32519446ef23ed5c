#include "core/app/platformentry.h"

#include "core/gfx/renderfront.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/debuglog.h"
#include "core/app/gamestate.h"
#include "core/app/hostlink.h"
#include "core/app/platform.h"
#include "core/app/platformdata.h"
#include "core/base/settings.h"
#include "platform/events.h"
#include "platform/platform.h"

namespace {

// The value after a switch up to the first blank (or the end).
str WordAfter(const char* commandLine, const char* sw) {
  const char* p = std::strstr(commandLine, sw);
  if (!p) return str();
  p += std::strlen(sw);
  const char* end = std::strchr(p, ' ');
  return end ? str(p, static_cast<unsigned>(end - p)) : str(p);
}

}  // namespace

TProgramFolderScope::TProgramFolderScope(const char* commandLine) {
  std::string exeFolder = platform::ExecutableFolder();
  previous_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (previous_ < 0 || exeFolder.empty() || ::chdir(exeFolder.c_str()) != 0) return;
  entered_ = true;
  // As in the engine: a "-wd=" folder that cannot be entered leaves the program's folder.
  if (commandLine && std::strstr(commandLine, "-wd=")) {
    str wd = CommandLineWorkingDir(commandLine);
    if (!wd.IsEmpty() && ::chdir(wd.CStr()) != 0) {
      LogPrintf("Cannot switch current directory to: %s", wd.CStr());
    }
  }
}

TProgramFolderScope::~TProgramFolderScope() {
  if (previous_ < 0) return;
  if (entered_ && ::fchdir(previous_) != 0) LogPrintf("Cannot return to the start-up folder");
  ::close(previous_);
}

std::string BuildCommandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i] ? argv[i] : "";
    if (!line.empty()) line += ' ';
    bool blank = arg.find(' ') != std::string::npos || arg.find('\t') != std::string::npos;
    if (!blank) {
      line += arg;
    } else if (arg.compare(0, 4, "-wd=") == 0) {
      line += "-wd=\"" + arg.substr(4) + "\"";
    } else {
      line += "\"" + arg + "\"";
    }
  }
  return line;
}

str CommandLineCheatCode(const char* commandLine) {
  const char* p = std::strstr(commandLine, "--cheat");
  if (!p) return str();
  // The switch and one separator character.
  if (std::strlen(p) < 8) return str();
  p += 8;
  const char* end = std::strchr(p, ' ');
  return end ? str(p, static_cast<unsigned>(end - p)) : str(p);
}

str CommandLineUrl(const char* commandLine) { return WordAfter(commandLine, "-url="); }

str CommandLineWorkingDir(const char* commandLine) {
  const char* p = std::strstr(commandLine, "-wd=");
  if (!p) return str();
  p += 4;
  if (*p == '"') {
    ++p;
    const char* end = std::strchr(p, '"');
    return end ? str(p, static_cast<unsigned>(end - p)) : str(p);
  }
  const char* end = std::strchr(p, ' ');
  return end ? str(p, static_cast<unsigned>(end - p)) : str(p);
}

unsigned long long CommandLineHostWindow(const char* commandLine) {
  const char* p = std::strstr(commandLine, "-wnd=");
  if (!p) return 0;
  unsigned int value = 0;
  if (std::sscanf(p + 5, "%x", &value) != 1) return 0;
  return value;
}

void ApplyCommandLineOptions(const char* commandLine) {
  const char* p = std::strstr(commandLine, "options=");
  if (!p) return;
  const char* rest = p + 8;
  while (*rest != '\0' && *rest != ' ') {
    const char* eq = std::strchr(rest, '=');
    if (!eq) return;
    str name(rest, static_cast<unsigned>(eq - rest));
    const char* value = eq + 1;
    const char* amp = std::strchr(value, '&');
    const char* end;
    const char* next;
    if (amp) {
      end = amp;
      next = amp + 1;
    } else {
      const char* blank = std::strchr(value, ' ');
      end = blank ? blank : value + std::strlen(value);
      next = blank ? blank + 1 : end;
    }
    SetSetting(name, str(value, static_cast<unsigned>(end - value)));
    rest = next;
  }
}

int PlatformEntry(void* /*instance*/, void* /*previousInstance*/, const char* commandLine,
                  int showCommand, PlatformMainCallback mainCallback, bool allowMultiple) {
  if (!commandLine) commandLine = "";
  // 1. The optional test harness, from the program's own folder only.
  void* hookWindow = nullptr;
  char* hookLine = const_cast<char*>(commandLine);
  if (platform::LibraryHandle harness = platform::LoadOptionalLibrary("vnHarness.dll")) {
    using TestHookFn = void* (*)(char**);
    if (auto hook = reinterpret_cast<TestHookFn>(platform::LibrarySymbol(harness, "TestHook"))) {
      hookWindow = hook(&hookLine);
      if (hookLine) commandLine = hookLine;
    }
  }
  // 2. Switches that decide the instance rule.
  bool hostWindow = std::strstr(commandLine, "-wnd=") != nullptr;
  if (hostWindow || std::strstr(commandLine, "--multiple")) allowMultiple = true;

  // 3. The platform record.
  std::srand((platform::TimeGetTime() * 8627u) % 104729u);
  TPlatformData* data = new TPlatformData(commandLine, showCommand, allowMultiple);

  // 4. Embedded in a host window: the host channel must name a live host.
  if (hostWindow) {
    data->mExternalWindowParent = CommandLineHostWindow(commandLine);
    data->embedded = true;
    SetSetting(settingnames::kActiveX, "1");
    // --- host link: the host channel named by "-wnd=" stands for the host window ---
    if (data->mExternalWindowParent == 0) data->mExternalWindowParent = 1;
    if (!AttachHostWindow(commandLine)) {
      delete data;
      EndProcess(-1);
    }
  }
  // 5. Portal modes (their host-link handlers attach here).
  if (CommandLineHas("-qel")) data->portalModeA = true;
  if (CommandLineHas("-orvex")) data->portalModeB = true;
  ApplyPortalSwitches(commandLine);  // host link
  // 6. Test-harness mode.
  if (CommandLineHas("--axtest")) {
    data->testHarnessMode = true;
    data->embedded = true;
  }
  // 7. Folders; 8. the debug log.
  data->SetupFolders(data->gameName);
  if (!data->embedded || CommandLineHas("-pq=")) LogOpen(data->userFolder.c_str());

  // 9. The platform object; 10. the game window.
  TPlatform* platformObject = new TPlatform(data);
  data->CreateMainWindow();
  // 11. In test-harness mode the game window stands for the host.
  if (data->testHarnessMode) {
    data->mExternalWindowParent = data->window.Id();
    SetSetting(settingnames::kActiveX, "1");
    AttachTestHarnessHost();  // host link
  }
  // 12. The sound manager (the draw front attaches here).
  platformObject->InitSound();
  TRenderFront::Instance();  // the draw front and the display handler
  // 13. Folders as settings.
  SetSetting(settingnames::kInstallKey, str(data->exeFolder));
  SetSetting(settingnames::kStartupDir, str(data->startupFolder));
  // 14. Cheat code; 15. options (after "settings.xml", so they replace its values).
  if (CommandLineHas("--cheat")) SetSetting(settingnames::kCheatCode, CommandLineCheatCode(commandLine));
  ApplyCommandLineOptions(commandLine);
  // 16. Host-window mode.
  if (CommandLineHas("-pq=")) data->portalModeA = true;
  ApplyHostWindowMode(commandLine);  // host link
  // 17. Plug-in game-state handlers; 18. the start-up values of the game state.
  LoadPluginHandlers();
  StoreStartupGameState(commandLine, str(data->commonFolder), str(data->userFolder));

  // 19. The game.
  if (mainCallback) mainCallback(platformObject, commandLine);

  // 20. The final quit message goes to the harness window, or to this thread's queue.
  (void)hookWindow;
  platform::PostQuitMessage(0);
  // 21. Tear-down.
  TRenderFront::Destroy();
  delete platformObject;
  DetachHostWindow();  // host link
  return 0;
}
