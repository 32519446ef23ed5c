#pragma once
// The crash report. A fatal signal (a bad memory access, an arithmetic fault, an illegal
// instruction, an abort) runs a handler on its own stack that writes "crash.mdmp" in the
// per-user folder (the signal, the faulting address and a backtrace, replacing any older
// report) and then lets the signal end the process as it would have. The handler shows
// nothing; the next start tells the player that a report was written.
#include "core/base/str.h"

// The report's file name, and the mark that a report has not been told of yet.
constexpr const char* kCrashReportName = "crash.mdmp";
constexpr const char* kCrashPendingName = "crash.pending";

// Installs the handler for reports in the folder (made when missing). False when the folder
// name is too long or the handler could not be installed.
bool InstallCrashHandler(const str& folder);
// Restores the actions the signals had before.
void RemoveCrashHandler();
// When the last run left a report in the folder, tells the player once (a message box) and
// returns true.
bool ReportPreviousCrash(const str& folder);
