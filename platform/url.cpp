/*
 * Opens web addresses by starting a separate program. An address is checked first, and only an
 * accepted one reaches the test runner, if set, or a new process. That process gets the address as
 * a single argument, and a detached thread collects its exit status.
 */
#include "platform/url.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <thread>
#include <cstring>
#include <vector>

extern char** environ;

namespace platform {
namespace {

OpenUrlRunner g_runner = nullptr;

// prefix must be lower case, since only the characters of s are folded.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}

// Starts the program and reaps it on a small thread, so that no zombie is left behind and
// this process never waits for the browser.
int Spawn(const std::string& program, const std::string& url) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  // The casts only satisfy the argv type; both strings outlive the spawn call.
  argv.push_back(const_cast<char*>(url.c_str()));
  argv.push_back(nullptr);
  bool usePath = program.find('/') == std::string::npos;
  pid_t child = 0;
  int rc = usePath ? posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ)
                   : posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ);
  // Covers any spawn error, not just a missing program. A failure after the start is not reported.
  if (rc != 0) return kOpenUrlNotFound;
  std::thread([child] {
    int status = 0;
    // A signal can interrupt the wait, which must then be repeated or the child would stay a
    // zombie.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return kOpenUrlStarted;
}

}  // namespace

bool IsOpenableUrl(const std::string& url) {
  size_t prefix = 0;
  if (StartsWithNoCase(url, "https://")) {
    prefix = 8;
  } else if (StartsWithNoCase(url, "http://")) {
    prefix = 7;
  } else {
    return false;
  }
  if (url.size() <= prefix) return false;
  // Read as unsigned, bytes from 0x80 up pass instead of looking negative and so below 0x20.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

int OpenUrl(const std::string& url, const std::string& program) {
  if (!IsOpenableUrl(url)) return kOpenUrlRefused;
  std::string prog = program.empty() ? std::string("xdg-open") : program;
  if (g_runner) return g_runner(prog, url);
  return Spawn(prog, url);
}

void SetOpenUrlRunnerForTesting(OpenUrlRunner runner) { g_runner = runner; }

}  // namespace platform
