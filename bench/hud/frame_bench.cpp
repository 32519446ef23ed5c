// One frame of the level screen as the main loop runs it (an idle event: the window timers and
// tasks of one frame step, then the draw of the whole screen) with 8 order items, 20 product
// items and 5 flying scores under way, on the recording draw front: our own CPU per frame.
#include <benchmark/benchmark.h>

#include <time.h>

#include <map>
#include <string>

#include "src/hud/flyingscore.h"
#include "src/hud/hudbars_test_fixture.h"
#include "harness/test_env.h"

namespace {

constexpr unsigned kFrameMs = 16;
constexpr double kGoalMs = 2.0;
constexpr int kOrders = 8, kProducts = 20, kScores = 5;

// The HUD bars' fixture driven by hand: SetUp, the busy screen, TearDown.
class LevelScreenBench : public hudbars::HudBarsTest {
 public:
  bool Open() {
    tbtest::SetUpHeadlessEnvironment();
    SetUp();
    if (HasFatalFailure()) return false;
    ws->RegisterWindowType("GVFlyingScore", &GVFlyingScore::Create);
    std::string scores;
    for (int n = 0; n < kScores; ++n)
      scores += "GVFlyingScore{ name = 'flying_score_" + std::to_string(n) +
                "', w = 80, h = 20, label = '#0', font = { 'arial', 14 } }, ";
    MakeScreen(scores);
    if (HasFatalFailure()) return false;
    for (int n = 0; n < kOrders; ++n) {
      GOrder& o = MakeOrder(n % 2 ? GOrder::kDriveUp : GOrder::kPhone, GOrder::kAccepted,
                            {{"rose", 2, 1}, {"tulip", 1, 1}});
      ordersBar->AddOrder(o);
    }
    std::map<str, int> needs;
    for (int n = 0; n < kProducts; ++n) needs[str::Format("product_%02d", n)] = n + 1;
    productsBar->SetProducts(needs);
    return ordersBar->Items().size() == kOrders && screen->GetFlyingScores() &&
           screen->GetFlyingScores()->GetCount() == kScores;
  }
  void Close() { TearDown(); }

  // Starts every idle flying score at its own point.
  void LaunchScores() {
    for (int n = 0; screen->GetFlyingScores()->GetFree(); ++n)
      screen->StartFlyingScore("+15", TVec2(100 + 40 * n, 300), 1, 2.0f, 50.0f, 0);
  }
  // One main-loop frame (redraw: as when something on screen changed); true when the screen
  // was drawn.
  bool Frame(bool redraw = false) {
    uitest::g_now += kFrameMs;
    if (redraw) wm->Invalidate();
    uiFront.calls.clear();
    wm->HandleEvent(uitest::Ev(kEventIdle, 0, 0, 0));
    lastCalls = uiFront.calls.size();
    return !uiFront.calls.empty();
  }
  size_t lastCalls = 0;
  // Lets the bars' slides and the first flights settle.
  void Settle(int frames) {
    for (int i = 0; i < frames; ++i) Frame();
  }
  void TestBody() override {}
};

// The thread's CPU time in ms.
double CpuMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The CPU time per frame against the goal, and the share of frames that drew.
void Report(benchmark::State& state, double cpuMs, double drawn) {
  const double perFrame = state.iterations() ? cpuMs / static_cast<double>(state.iterations()) : 0;
  state.counters["frame_ms"] = perFrame;
  state.counters["drawn"] = benchmark::Counter(drawn, benchmark::Counter::kAvgIterations);
  state.SetLabel(perFrame < kGoalMs ? "under the 2 ms goal" : "OVER the 2 ms goal");
}

// Flying scores in flight (restarted as they land), the bars' timers running, a redraw each
// frame.
void BM_LevelScreenFrame(benchmark::State& state) {
  LevelScreenBench bench;
  if (!bench.Open()) {
    state.SkipWithError("the level screen did not open");
    bench.Close();
    return;
  }
  bench.Settle(20);
  double drawn = 0;
  const double start = CpuMs();
  for (auto _ : state) {
    bench.LaunchScores();
    drawn += bench.Frame(true);
  }
  Report(state, CpuMs() - start, drawn);
  state.counters["window_front_calls"] = static_cast<double>(bench.lastCalls);
  bench.Close();
}
BENCHMARK(BM_LevelScreenFrame)->Unit(benchmark::kMicrosecond);

// Nothing changing: no flights, the slides done, nothing asked for a redraw.
void BM_LevelScreenStillFrame(benchmark::State& state) {
  LevelScreenBench bench;
  if (!bench.Open()) {
    state.SkipWithError("the level screen did not open");
    bench.Close();
    return;
  }
  bench.Settle(200);
  double drawn = 0;
  const double start = CpuMs();
  for (auto _ : state) drawn += bench.Frame();
  Report(state, CpuMs() - start, drawn);
  bench.Close();
}
BENCHMARK(BM_LevelScreenStillFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
