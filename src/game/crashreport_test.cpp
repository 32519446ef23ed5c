/*
 * Crashes child processes on purpose and checks what they leave behind. CrashChild forks, installs
 * the handler in the child and returns the wait status, while the parent lives on and reads the
 * report file from the temporary folder. Line and CountLines then pick the report apart.
 */
#include "src/game/crashreport.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "harness/test_env.h"
#include "platform/platform.h"

namespace {

// A write to address 16 faults, and the report must show that address as 0x0000000000000010.
// volatile keeps the compiler from working out the fault in advance.
volatile uintptr_t g_badAddress = 16;
volatile int g_zero = 0;
volatile int g_sink = 0;

// Each level adds a frame to the backtrace, so depth sets the report's length.
__attribute__((noinline)) int Recurse(int depth) {
  if (depth <= 0) {
    *reinterpret_cast<volatile int*>(g_badAddress) = 1;
    return 0;
  }
  int r = Recurse(depth - 1);
  g_sink = g_sink + r;  // not a tail call
  return r + 1;
}

// A real division fault (the undefined-behaviour checker would report and go on).
__attribute__((noinline, no_sanitize("undefined"))) int Divide(int a, int b) { return a / b; }

enum class Crash { kSegv, kFpe, kAbort };

// Runs the crash in a child process with the handler installed; returns its wait status.
int CrashChild(const std::string& folder, Crash crash, int depth = 0) {
  pid_t pid = ::fork();
  if (pid == 0) {
    // Exit code 3 marks a failed install and 4 a crash that did not happen. Both are normal exits,
    // so the WIFSIGNALED checks tell them from a real crash.
    if (!InstallCrashHandler(folder.c_str())) _exit(3);
    switch (crash) {
      case Crash::kSegv: Recurse(depth); break;
      case Crash::kFpe: g_sink = Divide(7, g_zero); break;
      case Crash::kAbort: std::abort();
    }
    _exit(4);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

std::string Line(const std::string& text, const std::string& key) {
  // The line break before the key pins the match to a line start, so the first line of the report
  // cannot be found this way.
  size_t at = text.find("\n" + key);
  if (at == std::string::npos) return "";
  size_t end = text.find('\n', at + 1);
  return text.substr(at + 1, end - at - 1);
}

int CountLines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST(CrashReportTest, AFatalSignalLeavesACompleteReport) {
  struct Case {
    Crash crash;
    int sig;
    const char* line;
  } cases[] = {{Crash::kSegv, SIGSEGV, "signal: 11 (SIGSEGV)"},
               {Crash::kFpe, SIGFPE, "signal: 8 (SIGFPE)"},
               {Crash::kAbort, SIGABRT, "signal: 6 (SIGABRT)"}};
  for (const Case& c : cases) {
    std::string folder = tbtest::MakeTempDir("crash");
    int status = CrashChild(folder, c.crash);
    // The signal still ends the process.
    ASSERT_TRUE(WIFSIGNALED(status)) << c.line;
    EXPECT_EQ(WTERMSIG(status), c.sig) << c.line;
    std::string report = tbtest::ReadFile(folder + "/crash.mdmp");
    EXPECT_EQ(report.rfind("Tansy Brook crash report\n", 0), 0u) << c.line;
    EXPECT_EQ(Line(report, "signal:"), c.line);
    EXPECT_NE(Line(report, "process:"), "");
    EXPECT_NE(report.find("\nbacktrace:\n"), std::string::npos);
    // The closing line has 14 characters with its line break and is written last, so finding it at
    // the end shows the report is complete.
    ASSERT_GE(report.size(), 14u);
    EXPECT_EQ(report.substr(report.size() - 14), "end of report\n") << c.line;
    if (c.crash == Crash::kSegv) {
      EXPECT_EQ(Line(report, "address:"), "address: 0x0000000000000010");
    }
  }
}

TEST(CrashReportTest, ASecondShorterReportLeavesNoTailOfTheFirst) {
  std::string folder = tbtest::MakeTempDir("crash");
  // This crash lies 40 calls deeper than the next, but the handler keeps at most 64 frames, so the
  // check below asks only for more than 30 extra lines.
  CrashChild(folder, Crash::kSegv, 40);
  std::string first = tbtest::ReadFile(folder + "/crash.mdmp");
  CrashChild(folder, Crash::kSegv, 0);
  std::string second = tbtest::ReadFile(folder + "/crash.mdmp");
  EXPECT_LT(second.size(), first.size());
  EXPECT_GT(CountLines(first), CountLines(second) + 30);
  EXPECT_EQ(second.find("end of report\n"), second.size() - 14);
  EXPECT_EQ(second.find("Tansy Brook crash report", 1), std::string::npos);
}

TEST(CrashReportTest, TheNextStartTellsThePlayerOnce) {
  std::string folder = tbtest::MakeTempDir("crash");
  std::string shown;
  platform::SetMessageBoxHandler([&](const std::string& text, const std::string&, unsigned) {
    shown += text;
    return platform::kIdOk;
  });
  EXPECT_FALSE(ReportPreviousCrash(folder.c_str()));
  CrashChild(folder, Crash::kAbort);
  EXPECT_TRUE(ReportPreviousCrash(folder.c_str()));
  EXPECT_NE(shown.find(folder + "/crash.mdmp"), std::string::npos);
  shown.clear();
  EXPECT_FALSE(ReportPreviousCrash(folder.c_str()));
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(tbtest::ReadFile(folder + "/crash.mdmp").empty());  // the report stays
  // The handler refers to the local text shown, so it has to go before the test ends.
  platform::SetMessageBoxHandler(nullptr);
}

TEST(CrashReportTest, AMissingFolderIsMadeAndATooLongOneRefused) {
  std::string folder = tbtest::MakeTempDir("crash") + "/user/data";
  int status = CrashChild(folder, Crash::kAbort);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(tbtest::ReadFile(folder + "/crash.mdmp").empty());
  // 2000 characters exceed the 1024-byte path buffers, so the install stops before it touches any
  // signal action of the test process.
  EXPECT_FALSE(InstallCrashHandler(str(std::string(2000, 'a').c_str())));
}

}  // namespace
