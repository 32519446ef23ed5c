#pragma once
#include <string>

namespace tbtest {

// Sets the headless environment every test runs in: offscreen video, dummy audio,
// Mesa's software renderer, no DISPLAY, and a private HOME / XDG folders.
// Called by the shared test main before any test runs; idempotent.
void SetUpHeadlessEnvironment();

// Removes the private home folder and everything under it (once the tests have passed: a
// failed run keeps it for its screenshots and logs).
void RemoveTestHome();

// The private home folder made for this test process.
const std::string& TestHome();

// A fresh empty folder under the test home.
std::string MakeTempDir(const std::string& prefix = "tmp");

// Writes a file (creating parent folders); returns false on failure.
bool WriteFile(const std::string& path, const std::string& bytes);

// Reads a whole file; empty when missing.
std::string ReadFile(const std::string& path);

// Sets an environment variable for one scope and puts the old value (or its absence) back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// A fresh home for one scope: HOME and the XDG data, config and cache folders point into a
// new empty folder, so a program run there starts as on a new account.
class ScopedUserHome {
 public:
  ScopedUserHome();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  ScopedEnv home_, data_, config_, cache_;
};

}  // namespace tbtest
