#pragma once
// Opening web addresses in the desktop's browser. Only http:// and https:// addresses are
// opened; the program is started with an argument vector (never through a shell).
#include <string>

namespace platform {

// Result codes in the manner of the Windows shell call: above 32 means started.
constexpr int kOpenUrlStarted = 42;
constexpr int kOpenUrlNotFound = 2;   // the program could not be started
constexpr int kOpenUrlRefused = 5;    // not an http:// or https:// address, or unsafe text

// True for an address this layer agrees to open: "http://" or "https://" (any case)
// followed by at least one character, with no control characters or blanks.
bool IsOpenableUrl(const std::string& url);

// Starts program (default "xdg-open" when empty) with the address as its one argument and
// does not wait for it. The program is looked up on PATH when it holds no '/'.
int OpenUrl(const std::string& url, const std::string& program = std::string());

// Test seam: when set, OpenUrl calls it with (program, url) instead of starting anything and
// returns its result.
using OpenUrlRunner = int (*)(const std::string& program, const std::string& url);
void SetOpenUrlRunnerForTesting(OpenUrlRunner runner);

}  // namespace platform
