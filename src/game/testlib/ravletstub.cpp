// A stand-in position-writer plug-in for the tests: every call is appended to the file named
// by RAVLET_STUB_LOG; Open fails for files whose name holds "fail".
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/game/ravlet.h"

namespace {

void Log(const char* format, const char* a, long b = 0, long c = 0) {
  const char* path = std::getenv("RAVLET_STUB_LOG");
  if (!path) return;
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, format, a, b, c);
    std::fclose(f);
  }
}

class Edit final : public GRavletObject {
 public:
  void Release() override {
    Log("release%s\n", "");
    delete this;
  }
  int32_t WriteObject(const char* name, int32_t x, int32_t y) override {
    Log("write %s %ld %ld\n", name, x, y);
    return 5;
  }
  int32_t Open(const char* file, const char* table, const char* keyPath) override {
    Log("open %s", file);
    Log(" %s", table);
    Log(" %s\n", keyPath);
    return std::strstr(file, "fail") ? 0 : 1;
  }
  int32_t Finish(const char* file) override {
    Log("finish %s\n", file);
    return 7;
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) GRavletObject* CreateRavlet() {
  Log("create%s\n", "");
  return new Edit();
}
