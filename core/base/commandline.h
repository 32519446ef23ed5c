#pragma once
// The process command line and the process exit.

// The command line given to PlatformEntry (after the test hook may have replaced it).
const char* GetCommandLineText();
void SetCommandLineText(const char* commandLine);
// True when the text occurs anywhere in the command line (case-sensitive).
bool CommandLineHas(const char* sw);

// Ends the process with the exit code (the Windows ExitProcess of the start-up rules).
[[noreturn]] void EndProcess(int exitCode);
