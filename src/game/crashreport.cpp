/*
 * Writes a short text report when a fatal signal hits and tells the player about it on the next
 * start. InstallCrashHandler prepares what the handler should not do itself: the two paths in
 * fixed buffers, a separate stack and a first backtrace. OnFatalSignal then writes the report,
 * after it the pending mark, and lets the signal end the process. ReportPreviousCrash looks for
 * the mark in a later run, so it needs the same folder as the install call.
 */
#include "src/game/crashreport.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/base/debuglog.h"
#include "platform/platform.h"

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
constexpr size_t kPathMax = 1024;
constexpr int kMaxFrames = 64;

char g_reportPath[kPathMax];
char g_pendingPath[kPathMax];
// A stack overflow leaves no room for the handler on the normal stack, so it runs on these 64 KiB.
alignas(16) char g_altStack[1 << 16];
struct sigaction g_previous[kSignalCount];
bool g_installed = false;
volatile sig_atomic_t g_inHandler = 0;

// Signal-safe output: plain write calls, numbers formatted by hand.
void Put(int fd, const char* text) {
  size_t n = std::strlen(text);
  while (n > 0) {
    // write may take only part of the text, so the loop goes on from where it stopped.
    ssize_t w = ::write(fd, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<size_t>(w);
  }
}

void PutDecimal(int fd, long value) {
  char buf[24];
  int i = sizeof buf - 1;
  buf[i] = '\0';
  bool negative = value < 0;
  // Subtracting from 0 as unsigned gives the right size even for the smallest long, whose negation
  // would overflow.
  unsigned long v = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    buf[--i] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && i > 1);
  if (negative) buf[--i] = '-';
  Put(fd, buf + i);
}

void PutHex(int fd, uintptr_t value) {
  char buf[2 + 2 * sizeof(uintptr_t) + 1];
  buf[0] = '0';
  buf[1] = 'x';
  for (size_t k = 0; k < 2 * sizeof(uintptr_t); ++k) {
    // Takes the digits from the top down at a fixed width: with 8-byte pointers, 16 gives
    // 0x0000000000000010.
    unsigned d = (value >> (4 * (2 * sizeof(uintptr_t) - 1 - k))) & 15u;
    buf[2 + k] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
  }
  buf[sizeof buf - 1] = '\0';
  Put(fd, buf);
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

void WriteReport(int sig, const siginfo_t* info) {
  int fd = ::open(g_reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  Put(fd, "Tansy Brook crash report\nsignal: ");
  PutDecimal(fd, sig);
  Put(fd, " (");
  Put(fd, SignalName(sig));
  Put(fd, ")\ncode: ");
  PutDecimal(fd, info ? info->si_code : 0);
  Put(fd, "\naddress: ");
  PutHex(fd, info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0);
  Put(fd, "\nprocess: ");
  PutDecimal(fd, static_cast<long>(::getpid()));
  Put(fd, "\nbacktrace:\n");
  void* frames[kMaxFrames];
  int n = ::backtrace(frames, kMaxFrames);
  ::backtrace_symbols_fd(frames, n, fd);
  Put(fd, "end of report\n");
  ::close(fd);
  // The mark comes after the report is closed, so a report cut short leaves no new mark.
  int mark = ::open(g_pendingPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (mark >= 0) ::close(mark);
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
  // A different signal raised while the report is written goes straight to the default action
  // instead of writing again.
  if (!g_inHandler) {
    g_inHandler = 1;
    WriteReport(sig, info);
  }
  // The signal ends the process as it would have without the handler.
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  // The signal is blocked while its handler runs, so the raise below takes effect, with the
  // default action, when the handler returns.
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

bool CopyPath(char* out, const std::string& path) {
  // The 1 is for the closing zero: 1023 characters still fit, 1024 do not.
  if (path.size() + 1 > kPathMax) return false;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

bool InstallCrashHandler(const str& folder) {
  std::string base = folder.ToStdString();
  if (base.empty()) base = ".";
  std::error_code ec;
  std::filesystem::create_directories(base, ec);
  if (!CopyPath(g_reportPath, base + "/" + kCrashReportName) ||
      !CopyPath(g_pendingPath, base + "/" + kCrashPendingName)) {
    LogPrintf("The crash report folder name is too long: %s", base.c_str());
    return false;
  }
  // The first backtrace loads what it needs; the handler must not.
  void* warm[2];
  ::backtrace(warm, 2);
  stack_t ss;
  std::memset(&ss, 0, sizeof ss);
  ss.ss_sp = g_altStack;
  ss.ss_size = sizeof g_altStack;
  if (::sigaltstack(&ss, nullptr) != 0) return false;
  // Only the first install saves the former actions. A repeated one would otherwise store this
  // handler as the former action, and RemoveCrashHandler could not bring back the real ones.
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = &OnFatalSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    ::sigaction(kSignals[i], &sa, g_installed ? nullptr : &g_previous[i]);
  }
  g_installed = true;
  return true;
}

void RemoveCrashHandler() {
  if (!g_installed) return;
  for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  g_installed = false;
}

bool ReportPreviousCrash(const str& folder) {
  std::string base = folder.IsEmpty() ? std::string(".") : folder.ToStdString();
  std::string pending = base + "/" + kCrashPendingName;
  std::string report = base + "/" + kCrashReportName;
  struct stat st;
  // The mark is removed before the box is shown, so the player is told once even if this run ends
  // while the box is open.
  if (::stat(pending.c_str(), &st) != 0) return false;
  ::unlink(pending.c_str());
  if (::stat(report.c_str(), &st) != 0) return false;
  LogPrintf("The last run ended with a crash; its report is %s", report.c_str());
  platform::MessageBox(
      "The game ended unexpectedly the last time it ran. A crash report was written to\n" + report +
          "\nPlease send it to the developers. Thank you.",
      "Tansy Brook", platform::kMbIconInformation);
  return true;
}
