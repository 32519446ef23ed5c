// Native stack bounds of the running thread.
#include "lua/lcstack.h"

#include <pthread.h>

#include <cstddef>

__thread LuaCStack luai_cstack __attribute__((tls_model("initial-exec")));

// The reserve kept for raising and handling an error: a quarter of the stack, at most 256 KiB.
void luaI_cstackinit() {
  LuaCStack& s = luai_cstack;
  s.looked_up = 1;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* addr = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr != nullptr && size > 0) {
    const size_t kMaxReserve = 256 * 1024;
    size_t reserve = size / 4 < kMaxReserve ? size / 4 : kMaxReserve;
    s.lo = static_cast<const char*>(addr);
    s.hi = s.lo + size;
    s.refuse = s.lo + 2 * reserve;
    s.error = s.lo + reserve;
    s.fatal = s.lo + reserve / 2;
  }
  pthread_attr_destroy(&attr);
}
