// Loading and unloading the shared library gives back every C++ allocation it made: this
// program counts the live allocations of operator new (its own replacement, which the library
// uses too) around load and unload cycles. Its own program, so that nothing else holds the
// library loaded and no other test pays for the counting.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include "audio/api/vesk_exports.h"

namespace {
std::atomic<long> gLive{0};

void* Allocate(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  gLive.fetch_add(1, std::memory_order_relaxed);
  return p;
}
void* AllocateAligned(std::size_t n, std::align_val_t align) {
  std::size_t a = static_cast<std::size_t>(align);
  void* p = std::aligned_alloc(a, (n + a - 1) / a * a);
  if (!p) throw std::bad_alloc();
  gLive.fetch_add(1, std::memory_order_relaxed);
  return p;
}
void Release(void* p) {
  if (!p) return;
  gLive.fetch_sub(1, std::memory_order_relaxed);
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }

namespace {

// One life of the library: load, start on the sample archives, a few events, shut down,
// unload. False when it could not be loaded or stayed loaded.
bool LoadStartStopUnload(bool shutDown) {
  void* lib = dlopen(VESK_API_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  auto init = reinterpret_cast<decltype(&VeskInit)>(dlsym(lib, "VeskInit"));
  auto event = reinterpret_cast<decltype(&VeskEvent)>(dlsym(lib, "VeskEvent"));
  auto shutdown = reinterpret_cast<decltype(&VeskShutdown)>(dlsym(lib, "VeskShutdown"));
  init(VESK_SAMPLE_AUDIO_DIR, nullptr);
  event("click");
  event("level_complete");
  event("Sfx Volume", 0.5);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  if (shutDown) shutdown();
  dlclose(lib);
  void* still = dlopen(VESK_API_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  if (still) dlclose(still);
  return still == nullptr;
}

TEST(VeskUnload, EveryLoadAndUnloadGivesBackWhatItTook) {
  setenv("VESK_AUDIO_OUTPUT", "null", 1);
  ASSERT_TRUE(LoadStartStopUnload(true));  // one-time costs of the process land here
  const long before = gLive.load();
  ASSERT_TRUE(LoadStartStopUnload(true));
  const long once = gLive.load();
  ASSERT_TRUE(LoadStartStopUnload(true));
  EXPECT_EQ(once - before, 0) << "allocations left by one load and unload";
  EXPECT_EQ(gLive.load() - once, 0) << "allocations left by another";
}

TEST(VeskUnload, UnloadingWithoutShutdownStopsTheLibraryFirst) {
  setenv("VESK_AUDIO_OUTPUT", "null", 1);
  ASSERT_TRUE(LoadStartStopUnload(true));
  const long before = gLive.load();
  // The render thread is running when the library goes.
  ASSERT_TRUE(LoadStartStopUnload(false));
  EXPECT_EQ(gLive.load() - before, 0);
}

}  // namespace
