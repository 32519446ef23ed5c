#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/files/file.h"
#include "core/net/hiscores.h"
#include "core/app/hostlink.h"
#include "core/base/settings.h"

namespace {

// A full list of 500 entries, then one more submission in the middle (what the end of a game
// costs, without the file).
void BM_SubmitIntoAFullList(benchmark::State& state) {
  SetSetting("encryptionkey", "BenchKey1234");
  TVnHiscores h(false);
  h.SetUserInfo(TVnHiscores::kListName, "m");
  for (int i = 0; i < kHiscoreListMax; ++i) {
    h.SetUserInfo(TVnHiscores::kPlayerName, str::Format("p%d", i));
    h.SubmitScore(100000 - i * 10, true, "level=3");
  }
  h.SetUserInfo(TVnHiscores::kPlayerName, "new");
  int score = 50000;
  for (auto _ : state) {
    h.SubmitScore(score++, true, "level=3");
  }
}
BENCHMARK(BM_SubmitIntoAFullList);

// Building, enciphering and writing the whole file of a 500-entry list.
void BM_SaveAFullList(benchmark::State& state) {
  char dir[] = "/tmp/tbbenchXXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  SetFileFolders(dir, dir, "");
  SetSetting("encryptionkey", "BenchKey1234");
  TVnHiscores h(true);
  h.SetUserInfo(TVnHiscores::kListName, "m");
  for (int i = 0; i < kHiscoreListMax; ++i) {
    h.SetUserInfo(TVnHiscores::kPlayerName, str::Format("p%d", i));
    h.SubmitScore(100000 - i * 10, false, "level=3");
  }
  for (auto _ : state) h.SaveScores();
  std::string file = std::string(dir) + "/hiscore.dat";
  std::remove(file.c_str());
  rmdir(dir);
}
BENCHMARK(BM_SaveAFullList)->Unit(benchmark::kMillisecond);

void BM_Checksum64K(benchmark::State& state) {
  std::vector<uint8_t> data(65536);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131);
  for (auto _ : state) {
    benchmark::DoNotOptimize(TVnHiscores::Checksum(data.data(), static_cast<int>(data.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 65536);
}
BENCHMARK(BM_Checksum64K);

// Cutting a command into chunks with no host attached.
void BM_PostHostText(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        PostHostText("ScoreSubmit(\"<game><score>123456</score><time>321</time></game>\")"));
  }
}
BENCHMARK(BM_PostHostText);

}  // namespace
