// Start-up of the real program, headless: the time from starting the process to its first
// frame, to the loader and to the main menu, on a first start (a new home folder) and on a
// later start (the same home folder again). The program writes "First frame shown", "Loader
// shown" and "Main menu shown" to its log once each frame is presented; the log is watched here.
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

const char* const kMarks[] = {"First frame shown", "Loader shown", "Main menu shown"};
const char* const kMarkNames[] = {"first frame", "loader", "main menu"};
constexpr int kMarkCount = 3;
constexpr int kRuns = 3;
constexpr double kGiveUpSeconds = 30.0;
// The main menu's goals: a first start and a later start.
constexpr double kMenuGoalFirst = 1.5;
constexpr double kMenuGoalLater = 1.0;

// Seconds from the start to each mark; negative for a mark never seen.
struct Run {
  double mark[kMarkCount] = {-1, -1, -1};
};

Run StartOnce(const std::string& home) {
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
  while (seen < kMarkCount) {
    const double now = std::chrono::duration<double>(Clock::now() - start).count();
    if (now > kGiveUpSeconds) break;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      break;
    }
    const std::string text = tbtest::ReadFile(log);
    for (int i = 0; i < kMarkCount; ++i) {
      if (r.mark[i] < 0 && text.find(kMarks[i]) != std::string::npos) {
        r.mark[i] = now;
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

bool Report(const char* kind, const std::vector<Run>& runs, double menuGoal) {
  bool reached = true;
  for (int i = 0; i < kMarkCount; ++i) {
    std::vector<double> times;
    bool all = true;
    for (const Run& r : runs) {
      if (r.mark[i] < 0) all = false;
      times.push_back(r.mark[i]);
    }
    const double median = Median(times);
    const double best = *std::min_element(times.begin(), times.end());
    if (i == kMarkCount - 1) {
      std::printf("%-13s %-12s %8.3f %8.3f %8.2f  %s\n", kind, kMarkNames[i], median, best, menuGoal,
                  !all ? "NOT REACHED" : (median <= menuGoal ? "ok" : "over the goal"));
    } else {
      std::printf("%-13s %-12s %8.3f %8.3f %8s  %s\n", kind, kMarkNames[i], median, best, "-",
                  all ? "" : "NOT REACHED");
    }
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
    first.push_back(StartOnce(tmpl));
    later.push_back(StartOnce(tmpl));
  }
  for (const std::string& home : homes) {
    std::string cmd = "rm -rf '" + home + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", home.c_str());
  }
  std::printf("%-13s %-12s %8s %8s %8s  %s\n", "start", "to", "median-s", "best-s", "goal-s", "result");
  bool ok = Report("first start", first, kMenuGoalFirst);
  ok = Report("later start", later, kMenuGoalLater) && ok;
  std::fflush(stdout);
  return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
