// Runs the script benchmarks through the runner, checks each output and reports time and memory;
// errors.lua also runs on a classic interpreter, case by case.
#include <sys/resource.h>
#include <sys/time.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kScripts[] = {"closures", "coroutines", "fib", "gameloop", "methods", "strings", "tables", "errors"};
// Mean seconds of the classic interpreter on the reference machine; 0 where there is no figure.
const double kClassic[] = {0.91, 0.67, 0.99, 0.88, 0.89, 1.57, 1.52, 0};
// A classic interpreter whose errors are recovered the same way, for errors.lua side by side.
const char* const kPeer = "lua5.1";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Run {
  bool ok = false;
  std::string out;
  double seconds = 0;
  long maxrss_kb = 0;
};

// Runs script through runner (a path, or a name looked up in PATH).
Run RunScript(const char* runner, const std::string& script) {
  Run r;
  char tmpl[] = "/tmp/tb_lua_bench_XXXXXX";
  int fd = mkstemp(tmpl);
  if (fd < 0) return r;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, 1);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    execlp(runner, runner, script.c_str(), (char*)nullptr);
    _exit(127);
  }
  int status = 0;
  struct rusage ru {};
  wait4(pid, &status, 0, &ru);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.maxrss_kb = ru.ru_maxrss;
  close(fd);
  r.out = ReadAll(tmpl);
  unlink(tmpl);
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

// The script's own figures: "# <case name> <seconds> s <microseconds> us each", in order.
struct Figure {
  std::string name;
  double us = 0;
};

std::vector<Figure> ParseFigures(const std::string& out) {
  std::vector<Figure> figures;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("# ", 0) != 0) continue;
    std::vector<std::string> words;
    std::istringstream in(line.substr(2));
    for (std::string w; in >> w;) words.push_back(w);
    if (words.size() < 6 || words.back() != "each") continue;
    Figure f;
    f.us = std::atof(words[words.size() - 3].c_str());
    for (size_t i = 0; i + 5 < words.size(); i++) f.name += (i ? " " : "") + words[i];
    figures.push_back(f);
  }
  return figures;
}

// Keeps the smaller time of each case.
void KeepBest(std::vector<Figure>& best, const std::vector<Figure>& run) {
  for (const Figure& f : run) {
    auto it = std::find_if(best.begin(), best.end(), [&](const Figure& b) { return b.name == f.name; });
    if (it == best.end()) best.push_back(f);
    else if (f.us < it->us) it->us = f.us;
  }
}

// errors.lua case by case against a classic interpreter of the same error mechanism, run in
// turns with ours so that both see the same load on the machine.
void CompareWithPeer(const std::string& script) {
  const int kRounds = 3;
  const double kGoal = 1.5;
  std::vector<Figure> ours, peer;
  for (int i = 0; i < kRounds; i++) {
    Run a = RunScript(TB_LUA_RUNNER, script);
    Run b = RunScript(kPeer, script);
    if (!b.ok) {
      std::printf("errors side by side: %s did not run (scripts/install-deps installs it)\n", kPeer);
      return;
    }
    if (a.ok) KeepBest(ours, ParseFigures(a.out));
    KeepBest(peer, ParseFigures(b.out));
  }
  std::printf("errors side by side with %s, best of %d, microseconds each (goal: ratio <= %.1f)\n", kPeer, kRounds,
              kGoal);
  std::printf("  %-32s %8s %8s %7s\n", "case", "ours", kPeer, "ratio");
  int met = 0, compared = 0;
  double worst = 0;
  for (const Figure& o : ours) {
    auto it = std::find_if(peer.begin(), peer.end(), [&](const Figure& p) { return p.name == o.name; });
    if (it == peer.end() || it->us <= 0) {
      std::printf("  %-32s %8.2f %8s %7s\n", o.name.c_str(), o.us, "-", "-");
      continue;
    }
    double ratio = o.us / it->us;
    compared++;
    if (ratio <= kGoal) met++;
    if (ratio > worst) worst = ratio;
    std::printf("  %-32s %8.2f %8.2f %7.2f%s\n", o.name.c_str(), o.us, it->us, ratio, ratio <= kGoal ? "" : "  over");
  }
  std::printf("errors: %d of %d cases within %.1fx of %s, worst %.2fx\n", met, compared, kGoal, kPeer, worst);
}

}  // namespace

int main() {
  int failures = 0;
  std::printf("%-12s %8s %8s %7s %10s  %s\n", "script", "seconds", "classic", "ratio", "maxrss-kB", "result");
  for (size_t i = 0; i < sizeof(kScripts) / sizeof(kScripts[0]); i++) {
    std::string name = kScripts[i];
    std::string dir = TB_LUA_BENCH_DIR;
    Run r = RunScript(TB_LUA_RUNNER, dir + "/" + name + ".lua");
    std::string expected = ReadAll(dir + "/expected/" + name + ".out");
    // Lines starting with "#" are the script's own figures: shown, not compared.
    std::string checked, figures;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) (line.rfind("#", 0) == 0 ? figures : checked) += line + "\n";
    bool match = r.ok && checked == expected;
    if (!match) failures++;
    const char* result = match ? "ok" : (r.ok ? "WRONG OUTPUT" : "FAILED");
    if (kClassic[i] > 0) {
      std::printf("%-12s %8.3f %8.2f %7.2f %10ld  %s\n", name.c_str(), r.seconds, kClassic[i], r.seconds / kClassic[i],
                  r.maxrss_kb, result);
    } else {
      std::printf("%-12s %8.3f %8s %7s %10ld  %s\n", name.c_str(), r.seconds, "-", "-", r.maxrss_kb, result);
    }
    std::fputs(figures.c_str(), stdout);
    if (name == "errors") CompareWithPeer(dir + "/" + name + ".lua");
  }
  std::fflush(stdout);
  return failures ? EXIT_FAILURE : EXIT_SUCCESS;
}
