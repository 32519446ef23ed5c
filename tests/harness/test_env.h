#pragma once
#include <string>

namespace tbtest {

// Sets the headless environment every test runs in: offscreen video, dummy audio,
// Mesa's software renderer, no DISPLAY, and a private HOME / XDG folders.
// Called by the shared test main before any test runs; idempotent.
void SetUpHeadlessEnvironment();

// The private home folder made for this test process.
const std::string& TestHome();

// A fresh empty folder under the test home.
std::string MakeTempDir(const std::string& prefix = "tmp");

// Writes a file (creating parent folders); returns false on failure.
bool WriteFile(const std::string& path, const std::string& bytes);

// Reads a whole file; empty when missing.
std::string ReadFile(const std::string& path);

}  // namespace tbtest
