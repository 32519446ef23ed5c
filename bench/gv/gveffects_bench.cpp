// 100 animated objects, each in a state with a scale, an alpha and a delta-move interpolator
// and running its own glow: one frame is 12 ms of application time on the frame task list
// (the effects' timers tick), then the manager rebuilds the dirty objects' data and draws them
// and their glow passes onto the recording front. Textures live on the fake display device.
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
#include "core/gfx/device/dxtexturedata.h"
#include "core/gfx/image_test_util.h"
#include "core/ui/windowhost.h"
#include "platform/gfx/fake_device.h"
#include "bench/gv/gv_bench_env.h"
#include "src/gv/gvdrawfront.h"
#include "src/gv/gveffect.h"
#include "src/gv/gvfactory.h"
#include "src/gv/gvmanager.h"
#include "src/gv/gvobject.h"

namespace {

using gvbench::BenchDisplay;
using gvbench::BenchHost;
using gvbench::g_now;
using gvbench::Now;

struct Scene {
  BenchDisplay display;
  std::unique_ptr<TAssetManager> assets;
  BenchHost host;
  GVManager manager;
  GVRecordingFront front;
  std::vector<std::unique_ptr<GVObject>> objects;
  bool ok = false;
};

const char* kDescription = R"(<d><main id="fx"><images><img name="sheet.png"/></images>
  <framelist><frame w="32" h="32" regx="16" regy="16" centering="left"/></framelist>
  <effects><ObjectHighlightGlow max_alpha="0.7"/></effects>
  <states><state id="normal" defdelay="120">
    <ScaleInterpolator keys="1 1.2 1" time="900"/>
    <AlphaInterpolator keys="1 0.6 1" time="700" quant="24"/>
    <DeltaMoveInterpolator keys="0 0 6 -4 0 0" time="1100"/>
  </state></states></main></d>)";

Scene& Get() {
  static Scene s;
  static bool made = false;
  if (made) return s;
  made = true;
  std::string dir;
  if (!gvbench::EnterBenchFolder("gv_fx_bench", &s.display, &dir)) return s;
  s.assets = std::make_unique<TAssetManager>();
  SetAppTimeSource(&Now);
  SetWindowHost(&s.host);
  if (!imgtest::WriteRgbaPng(std::string(dir) + "/sheet.png", 32, 32, imgtest::PatternRgba(32, 32, true)))
    return s;
  if (!gvbench::WriteBenchFile("fx.xml", kDescription)) return s;
  GVFactory& factory = GVFactory::Instance();
  factory.descriptionPrefix = "::";
  factory.texturePrefix = "::";
  factory.currentManager = &s.manager;
  GVDrawFront::Install(&s.front);
  for (int i = 0; i < 100; ++i) {
    GVObject* o = factory.CreateObject("fx");
    if (!o || !o->effects) return s;
    o->deltaX = static_cast<float>((i * 37) % 760 + 20);
    o->deltaY = static_cast<float>((i * 53) % 560 + 20);
    o->deltaZ = static_cast<float>(i % 7);
    o->dirty = true;
    o->effects->StartEffect(0);
    s.objects.emplace_back(o);
    // Spread the timers over a frame so they do not all fire together.
    g_now += 1;
  }
  s.manager.Update();
  s.ok = true;
  return s;
}

// One frame: 12 ms of ticks, then every object rebuilds its data and draws with its glow.
void BM_AnimatedEffectsFrame(benchmark::State& state) {
  Scene& s = Get();
  if (!s.ok) {
    state.SkipWithError("scene set-up failed");
    return;
  }
  size_t draws = 0;
  for (auto _ : state) {
    for (int ms = 0; ms < 12; ++ms) {
      ++g_now;
      s.host.tasks.Update(0);
    }
    s.front.Clear();
    s.manager.Draw();
    draws = s.front.draws.size();
    benchmark::DoNotOptimize(s.front.draws.data());
  }
  state.counters["objects"] = static_cast<double>(s.objects.size());
  state.counters["timers"] = static_cast<double>(s.host.tasks.Count());
  state.counters["draws"] = static_cast<double>(draws);
}
BENCHMARK(BM_AnimatedEffectsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
