// Engine string: comparison (as every str-keyed map uses it), copies and formatting.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "core/base/str.h"

namespace {

std::vector<str> MakeKeys(int n) {
  std::vector<str> keys;
  keys.reserve(static_cast<size_t>(n));
  // 7919 is prime and divides neither 100 nor 10000, so the numbers are all different but out of
  // order: for n = 100 they run 0, 19, 38, 57. The largest product, 9999 * 7919, still fits an
  // int.
  for (int i = 0; i < n; ++i) keys.push_back(str::Format("scripts/levels/level_%04d.lua", i * 7919 % n));
  return keys;
}

// The strings are built separately and differ only in their last character, so the comparison has
// to get past the whole prefix.
void BM_CompareEqualPrefix(benchmark::State& state) {
  str a(std::string(static_cast<size_t>(state.range(0)), 'x') + "a");
  str b(std::string(static_cast<size_t>(state.range(0)), 'x') + "b");
  for (auto _ : state) benchmark::DoNotOptimize(a.Compare(b));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CompareEqualPrefix)->Arg(8)->Arg(64)->Arg(1024);

// Here b is copied from a, in contrast to the separately built strings above.
void BM_CompareShared(benchmark::State& state) {
  str a("a shared representation");
  str b(a);
  for (auto _ : state) benchmark::DoNotOptimize(a.Compare(b));
}
BENCHMARK(BM_CompareShared);

void BM_MapLookup(benchmark::State& state) {
  std::vector<str> keys = MakeKeys(static_cast<int>(state.range(0)));
  std::map<str, int> m;
  for (size_t i = 0; i < keys.size(); ++i) m[keys[i]] = static_cast<int>(i);
  size_t i = 0;
  // Walks the keys in their scattered order and wraps at the end, so every lookup is a hit and
  // neighbouring lookups land in different parts of the map.
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.find(keys[i]));
    i = (i + 1) % keys.size();
  }
}
BENCHMARK(BM_MapLookup)->Arg(100)->Arg(10000);

// Each pass also pays for destroying the copy.
void BM_Copy(benchmark::State& state) {
  str a("some/asset/name.png");
  for (auto _ : state) {
    str b(a);
    benchmark::DoNotOptimize(b.Rep());
  }
}
BENCHMARK(BM_Copy);

void BM_FormatShort(benchmark::State& state) {
  for (auto _ : state) {
    str s = str::Format("%s(%d): %s", "core/file.cpp", 123, "could not open");
    benchmark::DoNotOptimize(s.Rep());
  }
}
BENCHMARK(BM_FormatShort);

void BM_FormatLong(benchmark::State& state) {
  // Gives a result of 6002 characters, against 34 in BM_FormatShort.
  std::string big(6000, 'q');
  for (auto _ : state) {
    str s = str::Format("<%s>", big.c_str());
    benchmark::DoNotOptimize(s.Rep());
  }
}
BENCHMARK(BM_FormatLong);

void BM_AppendChars(benchmark::State& state) {
  for (auto _ : state) {
    // Starts empty on each pass, so the cost of growing from nothing is included.
    str s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>('a' + i % 26);
    benchmark::DoNotOptimize(s.Rep());
  }
}
BENCHMARK(BM_AppendChars);

void BM_WriteSteady(benchmark::State& state) {
  const char chunk[32] = "0123456789abcdef0123456789abcde";
  for (auto _ : state) {
    str s;
    int pos = 0;
    // The returned position is where the next write starts, so the chunks follow one another. The
    // 31 leaves out the chunk's terminating zero.
    for (int i = 0; i < 256; ++i) pos = s.Write(pos, chunk, 31, true);
    benchmark::DoNotOptimize(s.Rep());
  }
}
BENCHMARK(BM_WriteSteady);

}  // namespace
