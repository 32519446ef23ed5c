#include "core/base/commandline.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// A copy: the caller's text may go before the last look-up.
std::string& CommandLine() {
  static std::string text;
  return text;
}
}  // namespace

const char* GetCommandLineText() { return CommandLine().c_str(); }

void SetCommandLineText(const char* commandLine) { CommandLine() = commandLine ? commandLine : ""; }

bool CommandLineHas(const char* sw) { return std::strstr(CommandLine().c_str(), sw) != nullptr; }

void EndProcess(int exitCode) { std::exit(exitCode); }
