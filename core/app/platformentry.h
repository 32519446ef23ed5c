#pragma once
// The engine entry: the one function through which the game hands control to the engine.
#include <string>

#include "core/base/str.h"

class TPlatform;

// The game's main callback: runs the whole game and returns when it ends.
using PlatformMainCallback = int (*)(TPlatform* platform, const char* commandLine);

// Reads the command line, builds the platform record and the platform object, opens the game
// window, runs the callback on this thread and tears everything down when it returns.
// instance and previousInstance are unused on Linux (kept for the callers' shape). Returns
// the exit code the quit request carried (0 normally).
int PlatformEntry(void* instance, void* previousInstance, const char* commandLine,
                  int showCommand, PlatformMainCallback mainCallback, bool allowMultiple);

// The command-line text built from argv[1..]: arguments joined by blanks; an argument holding
// a blank is put in double quotes (for "-wd=" only its value is).
std::string BuildCommandLine(int argc, const char* const* argv);

// While it lives the current folder is the program's own folder, or the "-wd=" folder (relative
// to the program's folder), as it is once the engine runs: what the game reads before the
// engine starts comes from there, never from the folder the program was started in. The
// destructor returns to the folder that was current before.
class TProgramFolderScope {
 public:
  explicit TProgramFolderScope(const char* commandLine);
  ~TProgramFolderScope();
  TProgramFolderScope(const TProgramFolderScope&) = delete;
  TProgramFolderScope& operator=(const TProgramFolderScope&) = delete;
  // False when neither folder could be entered (the current folder is then unchanged).
  bool Entered() const { return entered_; }

 private:
  int previous_ = -1;
  bool entered_ = false;
};

// --- Switch readers (each reads the given command line) ---------------------------------
// "--cheat": from 8 characters after the switch up to the first blank; empty when the line
// ends there.
str CommandLineCheatCode(const char* commandLine);
// "-url=": the text after it up to the first blank (or the end).
str CommandLineUrl(const char* commandLine);
// "-wd=": up to the closing double quote when the value starts with one, else the first blank.
str CommandLineWorkingDir(const char* commandLine);
// "-wnd=": the hexadecimal number after it (0 when none).
unsigned long long CommandLineHostWindow(const char* commandLine);
// "options=": name=value pairs joined by "&" (or separated by blanks), each stored as a
// setting in order.
void ApplyCommandLineOptions(const char* commandLine);
