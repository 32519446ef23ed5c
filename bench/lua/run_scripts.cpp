// Runs the script benchmarks through the runner, checks each output and reports time and memory.
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const char* const kScripts[] = {"closures", "coroutines", "fib", "gameloop", "methods", "strings", "tables", "errors"};
// Mean seconds of the classic interpreter on the reference machine; 0 where there is no figure.
const double kClassic[] = {0.91, 0.67, 0.99, 0.88, 0.89, 1.57, 1.52, 0};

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

Run RunScript(const std::string& script) {
  Run r;
  char tmpl[] = "/tmp/tb_lua_bench_XXXXXX";
  int fd = mkstemp(tmpl);
  if (fd < 0) return r;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, 1);
    execl(TB_LUA_RUNNER, TB_LUA_RUNNER, script.c_str(), (char*)nullptr);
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

}  // namespace

int main() {
  int failures = 0;
  std::printf("%-12s %8s %8s %7s %10s  %s\n", "script", "seconds", "classic", "ratio", "maxrss-kB", "result");
  for (size_t i = 0; i < sizeof(kScripts) / sizeof(kScripts[0]); i++) {
    std::string name = kScripts[i];
    std::string dir = TB_LUA_BENCH_DIR;
    Run r = RunScript(dir + "/" + name + ".lua");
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
  }
  std::fflush(stdout);
  return failures ? EXIT_FAILURE : EXIT_SUCCESS;
}
