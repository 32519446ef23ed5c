// 20 text objects (scores, labels) on the fake display device: a frame hands each its text
// again and draws it onto the recording front. Unchanged texts render nothing; for contrast,
// a frame in which every text changes renders each one into a fresh texture.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/assets/assetmanager.h"
#include "core/base/clock.h"
#include "core/base/debuglog.h"
#include "core/base/task.h"
#include "core/base/str.h"
#include "core/gfx/device/dxtexturedata.h"
#include "core/ui/windowhost.h"
#include "platform/gfx/fake_device.h"
#include "bench/gv/gv_bench_env.h"
#include "src/gv/gvdrawfront.h"
#include "src/gv/gvtextobject.h"

namespace {

using gvbench::BenchDisplay;
using gvbench::BenchHost;
using gvbench::g_now;
using gvbench::Now;

// Measures a frame that sets and draws a fixed set of text objects, with repeated strings or with
// new ones. Get builds one static scene on first use and hands the same scene to both benchmarks.
// They run through Frame, which sets each text, draws it and then derives its counters from the
// objects and the recording front. Render counts carry over from run to run, so Frame works with
// differences. If set-up fails, ok stays false and the run is skipped.
struct Scene {
  BenchDisplay display;
  std::unique_ptr<TAssetManager> assets;
  BenchHost host;
  GVRecordingFront front;
  // Declared after the display, assets, host and front, so the texts are destroyed before them.
  std::vector<std::unique_ptr<GVTextObject>> objects;
  bool ok = false;
};

Scene& Get() {
  static Scene s;
  static bool made = false;
  if (made) return s;
  // Set before the work starts, so a failed set-up is not tried again: later calls get the scene
  // with ok still false.
  made = true;
  std::string dir;
  if (!gvbench::EnterBenchFolder("gv_text_bench", &s.display, &dir)) return s;
  s.assets = std::make_unique<TAssetManager>();
  SetAppTimeSource(&Now);
  SetWindowHost(&s.host);
  GVDrawFront::Install(&s.front);
  TVec2 anchor(80000, 80000);
  for (int i = 0; i < 20; ++i) {
    auto t = std::make_unique<GVTextObject>();
    GVTextParams p;
    p.boxWidth = 120;
    p.boxHeight = 24;
    p.anchor = &anchor;
    t->SetTextParams(p);
    t->SetText(str("Score ") + str(std::to_string(i * 1000).c_str()));
    // Five columns 150 apart and four rows 100 apart; text 7 gets deltaX 340 and deltaY 140.
    t->deltaX = static_cast<float>(40 + (i % 5) * 150);
    t->deltaY = static_cast<float>(40 + (i / 5) * 100);
    t->dirty = true;
    t->UpdateVisual();
    t->UpdateMatrix();
    s.objects.push_back(std::move(t));
  }
  s.ok = true;
  return s;
}

int Renders(const Scene& s) {
  int n = 0;
  for (const auto& t : s.objects) n += t->GetRenderCount();
  return n;
}

void Frame(benchmark::State& state, bool change) {
  Scene& s = Get();
  if (!s.ok) {
    state.SkipWithError("scene set-up failed");
    return;
  }
  // Leaves out the renders made by set-up and by earlier runs on the shared scene.
  int before = Renders(s);
  long frames = 0;
  const GVRect view(0, 0, 800, 600);
  for (auto _ : state) {
    // Emptied each pass, so the draws counter at the end holds the last frame alone.
    s.front.Clear();
    for (size_t i = 0; i < s.objects.size(); ++i) {
      GVTextObject& t = *s.objects[i];
      // Unchanged, text 3 stays at 3000, as Get set it. Changing, it runs from 3001 to 4000 and
      // wraps to 3001, so two frames in a row never share a string.
      int value = static_cast<int>(i) * 1000 + (change ? static_cast<int>(frames % 1000) + 1 : 0);
      t.SetText(str("Score ") + str(std::to_string(value).c_str()));
      t.Draw(view);
    }
    ++frames;
    benchmark::DoNotOptimize(s.front.draws.data());
  }
  state.counters["texts"] = static_cast<double>(s.objects.size());
  state.counters["renders_per_frame"] =
      frames ? static_cast<double>(Renders(s) - before) / static_cast<double>(frames) : 0;
  state.counters["draws"] = static_cast<double>(s.front.draws.size());
}

void BM_UnchangedTextsFrame(benchmark::State& state) { Frame(state, false); }
BENCHMARK(BM_UnchangedTextsFrame)->Unit(benchmark::kMicrosecond);

void BM_ChangingTextsFrame(benchmark::State& state) { Frame(state, true); }
BENCHMARK(BM_ChangingTextsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
