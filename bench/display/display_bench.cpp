// One frame of 2000 (and 500) textured, alpha-blended 16-96 px quads at 800x600 drawn through
// the draw front (one TTexture::Draw per quad), against the same quads drawn by a minimal GL
// loop in this program. Runs inside the engine entry, headless with SDL_VIDEODRIVER=offscreen
// (set here when unset).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/raw_gl_quads.h"
#include "core/gfx/device/renderer.h"
#include "core/app/platform.h"
#include "core/app/platformentry.h"
#include "core/gfx/renderfront.h"
#include "core/gfx/texture.h"
#include "platform/gfx/gl_device.h"

namespace {

using benchgl::kH;
using benchgl::kW;

// Holds the same quads in two forms: specs for the draw front, vertices and indices for the raw GL
// loop. Both sides must draw equal work for their ratio to mean anything.
struct Scene {
  std::shared_ptr<TTexture> texture;
  std::vector<benchgl::QuadSpec> quads;
  std::vector<gfx::LitVertex> vertices;
  std::vector<uint16_t> indices;
  std::vector<uint32_t> pixels;
  benchgl::RawGlQuads raw;
  gfx::GlDisplayDevice* gl = nullptr;
  // Set only as the last step of Setup; the benchmarks skip themselves while it is false.
  bool ok = false;
};

Scene g_scene;

// Needs the display to be set already. Any early return leaves ok false, also when the device is
// not the GL one and the cast gives null.
void Setup() {
  Scene& s = g_scene;
  TRenderer* r = GetDisplayRenderer();
  if (!r || !r->IsDisplayUsable()) return;
  s.gl = dynamic_cast<gfx::GlDisplayDevice*>(r->GetDevice());
  if (!s.gl) return;
  s.pixels = benchgl::RampPixels();
  s.texture = TTexture::CreateBlank(64, 64, TTexture::kAlpha);
  if (!s.texture) return;
  gfx::LockedRect lr;
  if (gfx::Failed(s.texture->GetSurface()->Lock(nullptr, &lr))) return;
  // Copied row by row, because the surface's pitch may be larger than the 256 bytes of a row of
  // pixels.
  for (int y = 0; y < 64; ++y) std::memcpy(lr.bits + y * lr.pitch, &s.pixels[y * 64], 64 * 4);
  s.texture->GetSurface()->Unlock();
  benchgl::MakeQuads(s.quads, s.vertices, s.indices);
  s.raw.Init(s.pixels.data());
  // The raw loop makes its own GL calls, so whatever state the device remembers may no longer
  // hold.
  s.gl->InvalidateGlState();
  s.ok = true;
}

// A frame through the draw front: clear, 2-D mode, one texture draw per quad.
void FrontFrame(Scene& s, int quads, bool present) {
  TRenderFront* f = TRenderFront::Instance();
  if (!f->BeginDraw(false)) return;
  f->Begin2d();
  const float bg[4] = {0.125f, 0.19f, 0.25f, 1};
  f->FillRect(TRect(0, 0, kW, kH), bg);
  for (int i = 0; i < quads; ++i) {
    const benchgl::QuadSpec& q = s.quads[static_cast<size_t>(i)];
    // The top byte of the colour is alpha: 0x80 becomes 128 / 255, about 0.5.
    TDrawSpec spec(TVec2(q.x, q.y), ((q.colour >> 24) & 0xFF) / 255.0f, 1.0f, TDrawSpec::kPivot);
    // The texture is 64 pixels wide and high, so a 96 pixel quad gets scale 1.5 and a 16 pixel one
    // 0.25. The position is written after scaling, so the scale cannot change it.
    spec.mMatrix.Scale(q.w / 64.0f, q.h / 64.0f);
    spec.mMatrix.m[2][0] = q.x;
    spec.mMatrix.m[2][1] = q.y;
    spec.mTint[0] = ((q.colour >> 16) & 0xFF) / 255.0f;
    spec.mTint[1] = ((q.colour >> 8) & 0xFF) / 255.0f;
    spec.mTint[2] = (q.colour & 0xFF) / 255.0f;
    s.texture->Draw(spec);
  }
  f->End2d();
  f->EndDraw(present);
  // Waits until GL has finished drawing; otherwise the clock would mostly measure the queuing of
  // commands.
  glFinish();
}

void BM_FrontOverRaw(benchmark::State& state) {
  Scene& s = g_scene;
  if (!s.ok) {
    state.SkipWithError("no display");
    return;
  }
  int quads = static_cast<int>(state.range(0));
  using Clock = std::chrono::steady_clock;
  double front = 0, raw = 0;
  for (auto _ : state) {
    // The raw frame of the previous pass changed GL state. This stands before t0, so the call
    // itself is not charged to the front.
    s.gl->InvalidateGlState();
    auto t0 = Clock::now();
    FrontFrame(s, quads, false);
    auto t1 = Clock::now();
    s.raw.Frame(s.vertices.data(), s.indices.data(), quads);
    auto t2 = Clock::now();
    front += std::chrono::duration<double, std::milli>(t1 - t0).count();
    raw += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  // The last frame was a raw one, and the next benchmark draws through the front again.
  s.gl->InvalidateGlState();
  double n = double(state.iterations());
  state.counters["front_ms"] = front / n;
  state.counters["raw_ms"] = raw / n;
  // Above 1 means the front is slower: 6 ms against 4 ms gives 1.5.
  state.counters["ratio"] = raw > 0 ? front / raw : 0;
}

void BM_FrontWithPresent(benchmark::State& state) {
  Scene& s = g_scene;
  if (!s.ok) {
    state.SkipWithError("no display");
    return;
  }
  s.gl->InvalidateGlState();
  int quads = static_cast<int>(state.range(0));
  for (auto _ : state) FrontFrame(s, quads, true);
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Wall time is used because the calling thread's processor time would miss drawing done on other
// threads.
BENCHMARK(BM_FrontOverRaw)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrontWithPresent)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Kept here by main, since the engine's callback does not receive them.
int g_argc = 0;
char** g_argv = nullptr;

int BenchMain(TPlatform* platform, const char*) {
  platform->SetDisplay(kW, kH, false);
  Setup();
  benchmark::Initialize(&g_argc, g_argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Lets the texture go while the platform is still running, not at static destruction after main.
  g_scene = Scene();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The final 0 keeps a value already set in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("GALLIUM_DRIVER", "llvmpipe", 0);
  g_argc = argc;
  g_argv = argv;
  std::string line = "--multiple -wd=/tmp";
  PlatformEntry(nullptr, nullptr, line.c_str(), 1, &BenchMain, true);
  return 0;
}
