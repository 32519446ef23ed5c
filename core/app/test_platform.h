#pragma once
// Test helper: runs a test body inside the engine entry's main callback, so that the body
// sees a platform built the way the program builds it.
#include <functional>
#include <string>

#include "core/app/platform.h"
#include "core/app/platformentry.h"
#include "harness/test_env.h"

namespace tbtest {

inline std::function<void(TPlatform*)>& PlatformBody() {
  static std::function<void(TPlatform*)> body;
  return body;
}

// Runs body(platform) between the platform's start-up and tear-down. The command line always
// allows several instances (tests run side by side), and works in a fresh empty folder unless
// it names one with "-wd=" (so that no asset folder beside the test program is seen).
inline void RunInPlatform(const std::string& commandLine, std::function<void(TPlatform*)> body) {
  PlatformBody() = std::move(body);
  std::string line = "--multiple " + commandLine;
  if (commandLine.find("-wd=") == std::string::npos) line += " -wd=" + MakeTempDir("wd");
  PlatformEntry(nullptr, nullptr, line.c_str(), 1,
                [](TPlatform* p, const char*) {
                  PlatformBody()(p);
                  return 0;
                },
                true);
  PlatformBody() = nullptr;
}

}  // namespace tbtest
