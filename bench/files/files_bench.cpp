// The file layer at start-up scale: indexing 5000 loose files, mounting a pack of 5000 entries,
// and opening and reading files through the index; a save of the preference file, which reads
// the file again and merges before it writes.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/files/file.h"
#include "core/base/settings.h"
#include "core/files/packfile.h"
#include "core/files/prefs.h"

namespace {

constexpr int kFiles = 5000;

// A scratch working folder holding assets/ with 5000 files in 50 folders, and packs/big.vnp.
class Scratch {
 public:
  Scratch() {
    char tmpl[] = "/tmp/tb-files-bench-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    if (::chdir(root_.c_str()) != 0) std::perror("chdir");
    ::mkdir("assets", 0755);
    for (int d = 0; d < 50; ++d) {
      std::string folder = "assets/Folder" + std::to_string(d);
      ::mkdir(folder.c_str(), 0755);
      for (int f = 0; f < kFiles / 50; ++f) {
        std::string path = folder + "/File_" + std::to_string(f) + ".PNG";
        FILE* out = std::fopen(path.c_str(), "wb");
        std::fputs("x", out);
        std::fclose(out);
      }
    }
    std::vector<TPackEntry> entries;
    for (int i = 0; i < kFiles; ++i) {
      entries.push_back({"images/packed/tile_" + std::to_string(i) + ".png", std::string(64, 'p')});
    }
    std::string image;
    BuildPackImage(entries, image);
    ::mkdir("packs", 0755);
    FILE* out = std::fopen("packs/big.vnp", "wb");
    std::fwrite(image.data(), 1, image.size(), out);
    std::fclose(out);
  }
  ~Scratch() {
    std::string cmd = "rm -rf '" + root_ + "'";
    if (std::system(cmd.c_str()) != 0) {
    }
  }

 private:
  std::string root_;
};

Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

void BM_BuildAssetIndex5000Files(benchmark::State& state) {
  TheScratch();
  for (auto _ : state) {
    ClearAssetIndex();
    BuildAssetIndex("assets", "");
    benchmark::DoNotOptimize(AssetIndex().size());
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_BuildAssetIndex5000Files)->Unit(benchmark::kMillisecond);

void BM_MountPack5000Entries(benchmark::State& state) {
  TheScratch();
  for (auto _ : state) {
    ClearAssetIndex();
    MountPackFile(AssetIndex(), "::packs/big.vnp");  // the same path reuses its slot
    benchmark::DoNotOptimize(AssetIndex().size());
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_MountPack5000Entries)->Unit(benchmark::kMillisecond);

void BM_OpenAndReadPackedFile(benchmark::State& state) {
  TheScratch();
  ClearAssetIndex();
  MountPackFile(AssetIndex(), "::packs/big.vnp");
  char buf[64];
  int i = 0;
  for (auto _ : state) {
    TFile f;
    f.Open(str::Format("Images/Packed/Tile_%d.png", i++ % kFiles), kFileReadBinary);
    benchmark::DoNotOptimize(f.Read(buf, sizeof buf));
  }
}
BENCHMARK(BM_OpenAndReadPackedFile);

void BM_OpenAndReadLooseFile(benchmark::State& state) {
  TheScratch();
  ClearAssetIndex();
  BuildAssetIndex("assets", "");
  char buf[64];
  int i = 0;
  for (auto _ : state) {
    TFile f;
    f.Open(str::Format("folder%d/file_%d.png", i % 50, i % (kFiles / 50)), kFileReadBinary);
    ++i;
    benchmark::DoNotOptimize(f.Read(buf, sizeof buf));
  }
}
BENCHMARK(BM_OpenAndReadLooseFile);

// One changed pair saved at once in a store of 20 players, each with a 20 KB profile and a
// 4 KB gallery (about 0.5 MB of records).
void BM_SavePrefsOf20Players(benchmark::State& state) {
  TheScratch();
  ::mkdir("user", 0755);
  SetFileFolders("user", "user", "user");
  SetSetting(settingnames::kEncryptionKey, "bench-key");
  TPrefs prefs(true);
  for (int u = 0; u < 20; ++u) {
    prefs.SetString("name", str::Format("player%d", u), u);
    prefs.SetString("profile", str(std::string(20000, static_cast<char>('a' + u)).c_str()), u);
    std::vector<uint8_t> gallery(4096, static_cast<uint8_t>(u));
    prefs.SetBinary("gallery", gallery.data(), static_cast<int>(gallery.size()), u);
  }
  prefs.Save();
  int i = 0;
  for (auto _ : state) prefs.SetInt("level", i++, 3, true);
}
BENCHMARK(BM_SavePrefsOf20Players)->Unit(benchmark::kMillisecond);

}  // namespace
