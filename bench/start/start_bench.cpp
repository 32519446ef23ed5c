// Start-up of the real program, headless: the time from starting the process to its first
// frame, to the loader, to the main menu and, on a first start (a new home folder), to the name
// dialog that stands over the menu; a later start uses the same home folder again. The first
// screen a player can use carries the goal: the name dialog on a first start, the menu on a
// later one. The program writes "First frame shown", "Loader shown", "Main menu shown" and
// "Name dialog shown" to its log once each frame is presented, each with its own seconds since
// the start; the log is watched here, and both figures are printed.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness/test_env.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kMarks[] = {"First frame shown", "Loader shown", "Main menu shown", "Name dialog shown"};
const char* const kMarkNames[] = {"first frame", "loader", "main menu", "name dialog"};
constexpr int kMarkCount = 4;
constexpr int kMenuMark = 2, kNameMark = 3;
constexpr int kRuns = 3;
constexpr double kGiveUpSeconds = 30.0;
// The goals for the first screen a player can use: the name dialog on a first start, the main
// menu on a later start.
constexpr double kFirstScreenGoalFirst = 1.5;
constexpr double kMenuGoalLater = 1.0;

// Seconds from the start to each mark, as seen here and as the program logged it; negative
// for a mark never seen.
struct Run {
  double mark[kMarkCount] = {-1, -1, -1, -1};
  double logged[kMarkCount] = {-1, -1, -1, -1};
};

// The seconds in "<mark>, <seconds> s after the start".
double LoggedSeconds(const std::string& text, size_t at) {
  const size_t comma = text.find(", ", at);
  const size_t end = text.find('\n', at);
  if (comma == std::string::npos || (end != std::string::npos && comma > end)) return -1;
  return std::atof(text.c_str() + comma + 2);
}

// The marks a start waits for: the name dialog only on a first start.
Run StartOnce(const std::string& home, int marks) {
  Run r;
  const std::string program = TB_GAME_PROGRAM;
  const std::string folder = program.substr(0, program.rfind('/'));
  const std::string log = home + "/.local/share/Olma/TansyBrookMeadowEmpress/logfile.txt";
  unlink(log.c_str());
  const Clock::time_point start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    if (chdir(folder.c_str()) != 0) _exit(127);
    execl(program.c_str(), program.c_str(), (char*)nullptr);
    _exit(127);
  }
  if (pid < 0) return r;
  int seen = 0;
  bool exited = false;
  while (seen < marks) {
    const double now = std::chrono::duration<double>(Clock::now() - start).count();
    if (now > kGiveUpSeconds) break;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      break;
    }
    const std::string text = tbtest::ReadFile(log);
    for (int i = 0; i < marks; ++i) {
      const size_t at = text.find(kMarks[i]);
      if (r.mark[i] < 0 && at != std::string::npos && text.find('\n', at) != std::string::npos) {
        r.mark[i] = now;
        r.logged[i] = LoggedSeconds(text, at);
        ++seen;
      }
    }
    usleep(1000);
  }
  if (!exited) {
    kill(pid, SIGINT);  // the program's own orderly quit
    int status = 0;
    for (int i = 0; i < 5000 && waitpid(pid, &status, WNOHANG) != pid; ++i) usleep(1000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// One line a mark; the goal stands on the mark goalMark.
bool Report(const char* kind, const std::vector<Run>& runs, int marks, int goalMark, double goal) {
  bool reached = true;
  for (int i = 0; i < marks; ++i) {
    std::vector<double> times, logged;
    bool all = true;
    for (const Run& r : runs) {
      if (r.mark[i] < 0) all = false;
      times.push_back(r.mark[i]);
      logged.push_back(r.logged[i]);
    }
    const double median = Median(times);
    const double best = *std::min_element(times.begin(), times.end());
    const char* result = !all ? "NOT REACHED" : "";
    char goalText[16] = "-";
    if (i == goalMark) {
      std::snprintf(goalText, sizeof goalText, "%.2f", goal);
      if (all) result = median <= goal ? "ok" : "over the goal";
    }
    std::printf("%-13s %-12s %8.3f %8.3f %9.3f %8s  %s\n", kind, kMarkNames[i], median, best, Median(logged),
                goalText, result);
    if (!all) reached = false;
  }
  return reached;
}

}  // namespace

int main() {
  std::vector<Run> first, later;
  std::vector<std::string> homes;
  for (int i = 0; i < kRuns; ++i) {
    char tmpl[] = "/tmp/tb_start_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return EXIT_FAILURE;
    homes.push_back(tmpl);
    first.push_back(StartOnce(tmpl, kMarkCount));
    later.push_back(StartOnce(tmpl, kMenuMark + 1));
  }
  for (const std::string& home : homes) {
    std::string cmd = "rm -rf '" + home + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", home.c_str());
  }
  // "logged-s": the program's own seconds since its start (after the loading of its libraries).
  std::printf("%-13s %-12s %8s %8s %9s %8s  %s\n", "start", "to", "median-s", "best-s", "logged-s", "goal-s",
              "result");
  bool ok = Report("first start", first, kMarkCount, kNameMark, kFirstScreenGoalFirst);
  ok = Report("later start", later, kMenuMark + 1, kMenuMark, kMenuGoalLater) && ok;
  std::fflush(stdout);
  return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
