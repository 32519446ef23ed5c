// Debug log: the cost of one line, in the fresh part of the file and in the wrapping ring.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "core/base/debuglog.h"

namespace {

std::string TempFolder() {
  char pattern[] = "/tmp/tb_log_bench_XXXXXX";
  const char* dir = mkdtemp(pattern);
  return dir ? dir : "/tmp";
}

void BM_LogLine(benchmark::State& state) {
  std::string dir = TempFolder();
  LogOpen(dir.c_str());
  std::string filler(static_cast<size_t>(state.range(0)), 'y');
  for (auto _ : state) LogPrintf("line %s", filler.c_str());
  state.SetItemsProcessed(state.iterations());
  LogOpen(nullptr);
  unlink((dir + "/logfile.txt").c_str());
  rmdir(dir.c_str());
}
BENCHMARK(BM_LogLine)->Arg(40)->Arg(400);

}  // namespace
