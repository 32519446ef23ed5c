// One frame of textured, alpha-blended 16-96 px quads at 800x600: through the display device
// layer's indexed draw, and through a minimal raw GL loop with the same states, in one program.
// Run headless with SDL_VIDEODRIVER=offscreen (set here when unset).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "bench/raw_gl_quads.h"
#include "platform/gfx/d3dx.h"
#include "platform/gfx/gl_device.h"

namespace {

using namespace gfx;

using benchgl::kH;
using benchgl::kW;

// One window, one device and one set of quads serve every benchmark here, so the device layer and
// the raw loop draw the same vertices and indices. The window is a plain pointer that main()
// destroys by hand after the surfaces and the device.
struct Scene {
  SDL_Window* window = nullptr;
  std::unique_ptr<GlDisplayDevice> dev;
  SurfacePtr primary, back, texture;
  std::vector<benchgl::QuadSpec> quads;
  std::vector<LitVertex> vertices;
  std::vector<uint16_t> indices;
  benchgl::RawGlQuads raw;
  // Set as the last step of the set-up; while it is false, parts of the scene may be null and the
  // benchmarks must skip.
  bool ok = false;
};

// Kept outside Get() so that main() can ask whether a scene was ever made without making one, for
// instance when no benchmark was selected.
bool g_made = false;

// Builds the scene on the first call and returns the same one afterwards. The flag goes up before
// the work starts, so a failed set-up is not tried again: later calls get the partly filled scene
// with ok still false.
Scene& Get() {
  static Scene s;
  bool& made = g_made;
  if (made) return s;
  made = true;
  // The last argument 0 keeps a value already present in the environment. Both variables must be
  // in place before SDL and the GL driver start, since they choose their back ends then.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("GALLIUM_DRIVER", "llvmpipe", 0);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return s;
  // SDL applies GL attributes when it creates a window, so this has to come before
  // SDL_CreateWindow.
  SetGlWindowAttributes();
  s.window = SDL_CreateWindow("bench", 0, 0, kW, kH, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!s.window) return s;
  s.dev = CreateGlDisplayDevice(s.window);
  if (!s.dev) return s;
  s.dev->Open(nullptr);
  s.dev->SetCooperativeLevel(CooperativeLevel::Normal, false);
  SurfaceDesc pd;
  pd.caps = kCapsPrimary;
  s.dev->CreateSurface(pd, &s.primary);
  SurfaceDesc bd;
  bd.width = kW;
  bd.height = kH;
  bd.caps = kCapsOffscreenPlain | kCaps3dDevice;
  s.dev->CreateSurface(bd, &s.back);
  if (!s.back || Failed(s.dev->CreateDevice(s.dev->EnumDevices()[0].guid, s.back))) return s;
  std::vector<uint32_t> px = benchgl::RampPixels();
  int tw = 64, th = 64, levels = 1;
  PixelFormat f = formats::kA8R8G8B8;
  d3dx::CreateTexture(*s.dev, &tw, &th, &levels, &f, &s.texture);
  d3dx::LoadTextureFromMemory(s.texture.get(), px.data(), formats::kA8R8G8B8, 0, nullptr,
                              d3dx::Filter::Point);
  benchgl::MakeQuads(s.quads, s.vertices, s.indices);
  s.raw.Init(px.data());
  // The raw set-up issued GL calls the device layer did not see, so the layer must drop what it
  // believes about the current GL state. The same call is needed wherever control passes from the
  // raw loop to the device.
  s.dev->InvalidateGlState();
  s.ok = true;
  return s;
}

// Maps pixel coordinates to clip space with y growing downwards. The half-pixel shift puts
// whole-number coordinates on pixel centres: for a width of 800, x = 0 becomes 2 * 0.5 / 800 - 1 =
// -0.99875, the middle of the first column.
Matrix Projection2d() {
  Matrix m = d3dx::MatrixOrthoOffCenterLH(-0.5f, kW - 0.5f, kH - 0.5f, -0.5f, 0.1f, 1000.0f);
  // These four entries make z and w pass through unchanged, so the near and far planes given above
  // have no effect on the result.
  m.at(2, 2) = 1;
  m.at(2, 3) = 0;
  m.at(3, 2) = 0;
  m.at(3, 3) = 1;
  return m;
}

// The states the renderer's 2-D mode and blend mode 0 set, then one indexed draw.
void DeviceFrame(Scene& s, int quads, bool present) {
  IDisplayDevice& d = *s.dev;
  d.BeginScene();
  d.Clear(nullptr, kClearTarget, 0xFF203040, 1.0f);
  d.SetRenderState(RenderState::Lighting, 0);
  d.SetRenderState(RenderState::ZEnable, 0);
  d.SetRenderState(RenderState::ZWriteEnable, 0);
  d.SetRenderState(RenderState::CullMode, kCullNone);
  d.SetRenderState(RenderState::AlphaBlendEnable, 1);
  d.SetRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
  d.SetRenderState(RenderState::DestBlend, kBlendInvSrcAlpha);
  d.SetTextureStageState(StageState::ColorOp, kOpModulate);
  d.SetTextureStageState(StageState::ColorArg1, kArgTexture);
  d.SetTextureStageState(StageState::ColorArg2, kArgDiffuse);
  d.SetTextureStageState(StageState::AlphaOp, kOpModulate);
  d.SetTextureStageState(StageState::MagFilter, kFilterLinear);
  d.SetTextureStageState(StageState::MinFilter, kFilterLinear);
  d.SetTextureStageState(StageState::AddressU, kAddressClamp);
  d.SetTextureStageState(StageState::AddressV, kAddressClamp);
  d.SetTransform(TransformType::Projection, Projection2d());
  d.SetTexture(s.texture.get());
  // Each quad takes four vertices and six indices, two triangles: 500 quads pass 2000 vertices and
  // 3000 indices. The largest run, 2000 quads, has 8000 vertices, well within 16-bit indices.
  d.DrawIndexedPrimitive(Primitive::TriangleList, VertexFormat::Lit, s.vertices.data(),
                         static_cast<uint32_t>(quads * 4), s.indices.data(),
                         static_cast<uint32_t>(quads * 6));
  d.EndScene();
  if (present) s.primary->Blt(nullptr, s.back.get(), nullptr);
  // GL may only queue the work; waiting here puts the rendering itself inside the measured time.
  glFinish();
}

void DeviceLayerLoop(benchmark::State& state, bool present) {
  Scene& s = Get();
  if (!s.ok) {
    state.SkipWithError("no GL context");
    return;
  }
  // A raw benchmark or the scene's set-up may have used the context last, so the first frame must
  // not rely on remembered state.
  s.dev->InvalidateGlState();
  int quads = static_cast<int>(state.range(0));
  for (auto _ : state) DeviceFrame(s, quads, present);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

void BM_DeviceLayer(benchmark::State& state) { DeviceLayerLoop(state, false); }
void BM_DeviceLayerWithPresent(benchmark::State& state) { DeviceLayerLoop(state, true); }

void BM_RawGl(benchmark::State& state) {
  Scene& s = Get();
  if (!s.ok) {
    state.SkipWithError("no GL context");
    return;
  }
  int quads = static_cast<int>(state.range(0));
  for (auto _ : state) s.raw.Frame(s.vertices.data(), s.indices.data(), quads);
  // Leaves the device layer ready for whichever benchmark comes next.
  s.dev->InvalidateGlState();
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

// Both loops alternately in one run, so that machine load hits them alike: the ratio of the
// device layer's time to the raw loop's.
void BM_DeviceOverRaw(benchmark::State& state) {
  Scene& s = Get();
  if (!s.ok) {
    state.SkipWithError("no GL context");
    return;
  }
  int quads = static_cast<int>(state.range(0));
  using Clock = std::chrono::steady_clock;
  double device = 0, raw = 0;
  for (auto _ : state) {
    // Done before the first clock reading, so the call itself is left out of the device's time,
    // while setting the states again after it is included.
    s.dev->InvalidateGlState();
    auto t0 = Clock::now();
    DeviceFrame(s, quads, false);
    auto t1 = Clock::now();
    s.raw.Frame(s.vertices.data(), s.indices.data(), quads);
    auto t2 = Clock::now();
    device += std::chrono::duration<double, std::milli>(t1 - t0).count();
    raw += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  s.dev->InvalidateGlState();
  double n = double(state.iterations());
  // The library's own time for this benchmark covers both frames together; these averages separate
  // them. With 3 ms for the device and 2 ms for the raw loop, the ratio is 1.5.
  state.counters["device_ms"] = device / n;
  state.counters["raw_ms"] = raw / n;
  state.counters["ratio"] = raw > 0 ? device / raw : 0;
}

// Wall-clock time is used because a software GL driver can draw on worker threads, whose work the
// main thread's CPU time would miss.
BENCHMARK(BM_DeviceOverRaw)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeviceLayer)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawGl)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeviceLayerWithPresent)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

// The device is let go before exit: at exit the GL driver's code generator is already gone.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_made) {
    Scene& s = Get();
    // Surfaces go first, then the device, then the window that its GL context was made for. After
    // a set-up that stopped early, some of these are already null and the resets do nothing.
    s.texture.reset();
    s.back.reset();
    s.primary.reset();
    s.dev.reset();
    if (s.window) SDL_DestroyWindow(s.window);
    s.window = nullptr;
  }
  return 0;
}
