#include "core/base/commandline.h"

#include <cstdlib>
#include <cstring>

namespace {
const char* g_commandLine = "";
}  // namespace

const char* GetCommandLineText() { return g_commandLine; }

void SetCommandLineText(const char* commandLine) { g_commandLine = commandLine ? commandLine : ""; }

bool CommandLineHas(const char* sw) { return std::strstr(g_commandLine, sw) != nullptr; }

void EndProcess(int exitCode) { std::exit(exitCode); }
