// Functions the node classes share: the library's own random numbers, the
// millisecond clock of the control rate and the position wrap of a resource
// loop.
#pragma once

#include <cstdint>

namespace Torv {

// The largest number Rand15 gives.
constexpr int32_t kRandMax = 32767;

// Seeds the generator with the low 32 bits of the calendar time.
void RandomSeed();
// Seeds it with a given value (tests).
void RandomSeed(uint32_t seed);
// A number from 0 to 32767 from the library's own generator (the process's
// rand is never used, its range differs). Seeds from the calendar time on
// first use unless seeded before.
int32_t Rand15();
// a + r / 32767 * (b - a) for a Rand15 number r: both ends can occur.
double RandomValue(double a, double b);
// Three Rand15 numbers as (r1 << 30) | (r2 << 15) | r3.
uint32_t Random32();

// Wall-clock milliseconds for the control-rate nodes (wraps at 32 bits).
uint32_t GetMilliseconds();
// Replaces the clock (tests); null goes back to the steady clock.
void SetMillisecondClock(uint32_t (*clock)());

// Position p relative to the resource start s, wrapped into the loop from ls
// up to but excluding le once s + p reaches le (with the wrap switch). A loop
// of no length gives its start.
uint32_t WrapLoopPosition(uint32_t p, uint32_t s, uint32_t ls, uint32_t le, bool wrap);

}  // namespace Torv
