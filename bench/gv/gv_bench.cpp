// Visual objects on the fake display device and the recording front:
// - 500 objects (100 parents with four children each, from one description), a tenth of them
//   moved every frame: the manager's update and the build of the draw list;
// - 200 objects playing six-frame states on their timers: one 16 ms frame of timer ticks,
//   updates and draws;
// - making an object of five from its cached prototype, and from its description (direct).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/assets/assetmanager.h"
#include "core/base/clock.h"
#include "core/base/debuglog.h"
#include "core/base/task.h"
#include "core/files/file.h"
#include "core/gfx/device/dxtexturedata.h"
#include "core/gfx/image_test_util.h"
#include "core/ui/windowhost.h"
#include "platform/gfx/fake_device.h"
#include "bench/gv/gv_bench_env.h"
#include "src/gv/gvdrawfront.h"
#include "src/gv/gvfactory.h"
#include "src/gv/gvmanager.h"
#include "src/gv/gvobject.h"
#include "src/gv/statenames.h"

namespace {

using gvbench::BenchDisplay;
using gvbench::BenchHost;
using gvbench::g_now;
using gvbench::Now;

struct Scene {
  BenchDisplay display;
  std::unique_ptr<TAssetManager> assets;
  GVManager manager;
  GVRecordingFront front;
  std::vector<std::unique_ptr<GVObject>> objects;
  bool ok = false;
};

const char* kDescription = R"(<d><main id="bench"><images><img name="sheet.png"/></images>
  <framelist><frame w="32" h="32" regx="16" regy="16" centering="left"/>
             <frame x="32" w="32" h="32" regx="16" regy="16" centering="left"/></framelist>
  <states><state id="open" alpha="0.8"/></states>
  <objects>
    <obj id="a" link="1" deltaX="8"><framelist><frame y="32" w="16" h="16" centering="left"/></framelist></obj>
    <obj id="b" link="3" deltaY="8"><framelist><frame x="16" y="32" w="16" h="16" centering="left"/></framelist></obj>
    <obj id="c" deltaY="-8"><framelist><frame x="32" y="32" w="16" h="16" centering="left"/></framelist></obj>
    <obj id="d" link="0"><framelist><frame x="48" y="32" w="16" h="16" centering="left"/></framelist></obj>
  </objects></main></d>)";

// Six frames; "normal" plays them all at 100 ms, "walk" four at 50 ms, then "normal" again.
const char* kAnimated = R"(<d><main id="anim"><images><img name="sheet.png"/></images>
  <framelist><frame w="16" h="16"/><frame x="16" w="16" h="16"/><frame x="32" w="16" h="16"/>
    <frame x="48" w="16" h="16"/><frame y="16" w="16" h="16"/><frame x="16" y="16" w="16" h="16"/></framelist>
  <states><state id="walk" framelist="2..5" defdelay="50" nextstate="normal"/></states></main></d>)";

Scene& Get() {
  static Scene s;
  static bool made = false;
  if (made) return s;
  made = true;
  std::string dir;
  if (!gvbench::EnterBenchFolder("gv_bench", &s.display, &dir)) return s;
  s.assets = std::make_unique<TAssetManager>();
  if (!imgtest::WriteRgbaPng(std::string(dir) + "/sheet.png", 64, 64, imgtest::PatternRgba(64, 64, true)))
    return s;
  if (!gvbench::WriteBenchFile("bench.xml", kDescription)) return s;
  if (!gvbench::WriteBenchFile("anim.xml", kAnimated)) return s;
  GVFactory& factory = GVFactory::Instance();
  factory.descriptionPrefix = "::";
  factory.texturePrefix = "::";
  factory.currentManager = &s.manager;
  GVDrawFront::Install(&s.front);
  for (int i = 0; i < 100; ++i) {
    GVObject* o = factory.CreateObject("bench");
    if (!o) return s;
    o->deltaX = static_cast<float>((i * 37) % 800);
    o->deltaY = static_cast<float>((i * 53) % 600);
    o->deltaZ = static_cast<float>(i % 7);
    o->dirty = true;
    s.objects.emplace_back(o);
  }
  s.manager.Update();
  s.ok = true;
  return s;
}

// One frame: a tenth of the objects (parents and children alike) change, then the manager
// updates and draws onto the recording front.
void BM_UpdateAndDrawList(benchmark::State& state) {
  Scene& s = Get();
  if (!s.ok) {
    state.SkipWithError("scene set-up failed");
    return;
  }
  std::vector<GVObject*> all;
  std::vector<float> baseX;
  for (auto& entry : s.manager.DrawList()) {
    all.push_back(entry.second);
    baseX.push_back(entry.second->deltaX);
  }
  size_t next = 0, changed = all.size() / 10;
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    for (size_t k = 0; k < changed; ++k) {
      GVObject* o = all[next];
      o->deltaX = baseX[next] + static_cast<float>(frame % 3);
      next = (next + 7) % all.size();
      o->alpha = (frame & 2) ? 0.9f : 1.0f;
      if (k % 10 == 0) o->deltaZ = static_cast<float>(frame % 5);  // some change depth
      o->dirty = true;
    }
    s.front.Clear();
    s.manager.Draw();
    benchmark::DoNotOptimize(s.front.draws.data());
  }
  state.counters["objects"] = static_cast<double>(all.size());
  state.counters["draws"] = static_cast<double>(s.front.draws.size());
}
BENCHMARK(BM_UpdateAndDrawList)->Unit(benchmark::kMicrosecond);

// One 16 ms frame of 200 animated objects: their timers tick (a frame change rebuilds the
// draw specification), a fifth of them start walking each second, then update and draw.
void BM_AnimatedFrame(benchmark::State& state) {
  Scene& s = Get();
  if (!s.ok) {
    state.SkipWithError("scene set-up failed");
    return;
  }
  static BenchHost host;
  SetWindowHost(&host);
  SetAppTimeSource(Now);
  GVFactory& factory = GVFactory::Instance();
  GVManager manager;
  factory.currentManager = &manager;
  std::vector<std::unique_ptr<GVObject>> objects;
  for (int i = 0; i < 200; ++i) {
    objects.emplace_back(factory.CreateObject("anim"));
    if (!objects.back()) {
      state.SkipWithError("no animated object");
      return;
    }
    objects.back()->deltaX = static_cast<float>((i * 37) % 780);
    objects.back()->deltaY = static_cast<float>((i * 53) % 580);
    objects.back()->dirty = true;
  }
  factory.currentManager = &s.manager;
  const uint64_t walk = GVStateKey(str("walk")).Get();
  size_t next = 0;
  int frame = 0;
  for (auto _ : state) {
    g_now += 16;
    if (++frame % 62 == 0)
      for (int k = 0; k < 40; ++k, next = (next + 1) % objects.size())
        objects[next]->SetOwnState(walk, true, 0, false);
    host.tasks.Update(0);
    s.front.Clear();
    manager.Draw();
    benchmark::DoNotOptimize(s.front.draws.data());
  }
  state.counters["objects"] = static_cast<double>(objects.size());
  state.counters["timers"] = static_cast<double>(host.tasks.Count());
  objects.clear();
  host.tasks.Clear();
  SetAppTimeSource(nullptr);
  SetWindowHost(nullptr);
}
BENCHMARK(BM_AnimatedFrame)->Unit(benchmark::kMicrosecond);

// Making (and deleting) one object of five: a copy of the cached prototype, or a direct read
// of its description.
void BM_CreateObject(benchmark::State& state) {
  Scene& s = Get();
  if (!s.ok) {
    state.SkipWithError("scene set-up failed");
    return;
  }
  const bool prototypes = state.range(0) != 0;
  GVFactory& factory = GVFactory::Instance();
  GVManager manager;
  factory.currentManager = &manager;
  for (auto _ : state) {
    std::unique_ptr<GVObject> o(factory.CreateObject("bench", prototypes));
    benchmark::DoNotOptimize(o.get());
  }
  factory.currentManager = &s.manager;
  state.SetLabel(prototypes ? "prototype" : "direct");
}
BENCHMARK(BM_CreateObject)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
