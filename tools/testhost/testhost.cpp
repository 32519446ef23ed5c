// testhost: starts a game embedded in a stand-in host. It listens on a local socket, runs the
// program with "-wnd=<socket>" added to its arguments, prints every command the game sends,
// and sends host requests: those given with --send once the game connects, those of --reply
// whenever a command with the given beginning arrives, and numbers typed on standard input.
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/hostchannel.h"

namespace {

// Parses its options up to "--", opens the listening socket, then forks: the child executes the
// game and the parent plays the host. After the game connects, the parent loops, reading commands
// first and turning to standard input and the child's state when no command is waiting. The
// requests to the game go out through the one HostEndpoint, from the command line, the reply table
// or typed lines. The game's exit status becomes the tool's own, with 1 standing for death by a
// signal.
void Usage(FILE* out) {
  std::fprintf(out,
               "usage: testhost [--socket PATH] [--send N]... [--reply PREFIX=N]... "
               "[--timeout MS] -- PROGRAM [ARGS...]\n"
               "  --socket PATH      socket to listen on (default: a new one under /tmp)\n"
               "  --send N           host request sent as soon as the game connects\n"
               "  --reply PREFIX=N   request N sent after each command beginning with PREFIX\n"
               "  --timeout MS       give up when the game does not connect in time "
               "(default 10000)\n"
               "Commands are printed one a line as \"command: TEXT\"; numbers read from standard\n"
               "input are sent as requests. Ends when the game ends; exits with its status.\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string socketPath;
  std::vector<unsigned> sends;
  std::vector<std::pair<std::string, unsigned>> replies;
  int timeoutMs = 10000;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--socket" && i + 1 < argc) {
      socketPath = argv[++i];
    } else if (a == "--send" && i + 1 < argc) {
      sends.push_back(static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10)));
    } else if (a == "--reply" && i + 1 < argc) {
      std::string r = argv[++i];
      // The last '=' splits, so the prefix may itself contain one: "vol=3=7" answers commands
      // beginning with "vol=3" with request 7.
      size_t eq = r.rfind('=');
      if (eq == std::string::npos) {
        Usage(stderr);
        return 2;
      }
      replies.emplace_back(r.substr(0, eq),
                           static_cast<unsigned>(std::strtoul(r.c_str() + eq + 1, nullptr, 10)));
    } else if (a == "--timeout" && i + 1 < argc) {
      timeoutMs = std::atoi(argv[++i]);
    } else if (a == "--") {
      ++i;
      break;
    } else {
      Usage(stderr);
      return 2;
    }
  }
  // Catches both a missing "--" and a "--" with no program after it, since i reaches argc either
  // way.
  if (i >= argc) {
    Usage(stderr);
    return 2;
  }
  if (socketPath.empty()) socketPath = "/tmp/testhost-" + std::to_string(getpid()) + ".sock";

  platform::HostEndpoint host;
  // Listening before the fork means the socket already exists when the game tries to connect.
  if (!host.Listen(socketPath)) {
    std::fprintf(stderr, "testhost: cannot listen on %s\n", socketPath.c_str());
    return 1;
  }
  std::vector<std::string> args(argv + i, argv + argc);
  args.push_back("-wnd=" + socketPath);
  pid_t child = fork();
  if (child < 0) {
    std::perror("testhost: fork");
    return 1;
  }
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // the game does not outlive its host
    // execv needs a null-terminated array of mutable pointers; these point into args, which stays
    // alive until the program is replaced.
    std::vector<char*> cargs;
    for (std::string& s : args) cargs.push_back(&s[0]);
    cargs.push_back(nullptr);
    execv(cargs[0], cargs.data());
    std::perror("testhost: exec");
    // _exit skips the exit handlers and stdio buffers copied from the parent by fork.
    _exit(127);
  }
  // Set after the fork because an ignored signal stays ignored across exec, and the game should
  // start with the default. Here it turns a write to a closed socket into an error instead of
  // ending the host.
  signal(SIGPIPE, SIG_IGN);
  if (!host.Accept(timeoutMs)) {
    std::fprintf(stderr, "testhost: the game did not connect\n");
    kill(child, SIGTERM);
  } else {
    for (unsigned n : sends) host.SendRequest(n);
    std::string line;
    for (;;) {
      std::string text;
      if (host.ReadCommand(&text, 50)) {
        std::printf("command: %s\n", text.c_str());
        std::fflush(stdout);
        for (const auto& r : replies) {
          // An empty prefix matches every command, and several matching replies are sent in
          // command-line order.
          if (text.compare(0, r.first.size(), r.first) == 0) host.SendRequest(r.second);
        }
        // Waiting commands are drained before the child's exit is checked, so the game's last ones
        // are still printed.
        continue;
      }
      pollfd p{0, POLLIN, 0};
      if (poll(&p, 1, 0) > 0) {
        char buffer[64];
        ssize_t n = read(0, buffer, sizeof(buffer));
        for (ssize_t k = 0; k < n; ++k) {
          // line outlives a single read, so "12" followed by "3\n" sends 123.
          if (buffer[k] == '\n') {
            if (!line.empty()) {
              host.SendRequest(static_cast<unsigned>(std::strtoul(line.c_str(), nullptr, 10)));
            }
            line.clear();
          } else {
            line += buffer[k];
          }
        }
      }
      int status = 0;
      usleep(1000);  // a host whose game hung up would otherwise spin
      if (waitpid(child, &status, WNOHANG) == child) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
      }
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
