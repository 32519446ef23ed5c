/*
 * Supplies the node classes with random numbers, a millisecond clock and loop wrapping. The random
 * functions draw from one shared state through Rand15, so a fixed seed repeats a run only if the
 * order of calls is the same.
 */
#include "audio/graph/node_functions.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace Torv {

namespace {

// A linear congruential generator giving 15 bits per number. The graph runs
// under the global lock; the atomics only keep stray callers well defined.
std::atomic<uint32_t> gState{1};
std::atomic<bool> gSeeded{false};
std::atomic<uint32_t (*)()> gClock{nullptr};

uint32_t SteadyMilliseconds() {
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

void RandomSeed() { RandomSeed(uint32_t(std::time(nullptr))); }

void RandomSeed(uint32_t seed) {
  gState.store(seed);
  gSeeded.store(true);
}

int32_t Rand15() {
  if (!gSeeded.load(std::memory_order_relaxed)) RandomSeed();
  uint32_t state = gState.load(std::memory_order_relaxed);
  // From seed 1 the state becomes 214013 + 2531011 = 2745024, and bits 16 to 30 of it give 41.
  state = state * 214013u + 2531011u;
  gState.store(state, std::memory_order_relaxed);
  return int32_t((state >> 16) & 0x7FFF);
}

double RandomValue(double a, double b) { return a + double(Rand15()) / kRandMax * (b - a); }

uint32_t Random32() {
  uint32_t r1 = uint32_t(Rand15());
  uint32_t r2 = uint32_t(Rand15());
  uint32_t r3 = uint32_t(Rand15());
  return (r1 << 30) | (r2 << 15) | r3;
}

uint32_t GetMilliseconds() {
  uint32_t (*clock)() = gClock.load();
  return clock ? clock() : SteadyMilliseconds();
}

void SetMillisecondClock(uint32_t (*clock)()) { gClock.store(clock); }

uint32_t WrapLoopPosition(uint32_t p, uint32_t s, uint32_t ls, uint32_t le, bool wrap) {
  uint32_t at = s + p;
  if (!wrap || at < le) return at;
  // Keeps the modulo below from a zero or wrapped-around divisor. With s 100, p 900 and a loop
  // from 200 to 500, at is 1000 and wraps to 200 + 500 % 300 = 400.
  if (le <= ls) return ls;
  return ls + (at - le) % (le - ls);
}

}  // namespace Torv
