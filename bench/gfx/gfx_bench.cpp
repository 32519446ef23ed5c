// One frame of textured, alpha-blended 16-96 px quads at 800x600: through the display device
// layer's indexed draw, and through a minimal raw GL loop with the same states, in one program.
// Run headless with SDL_VIDEODRIVER=offscreen (set here when unset).
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <random>

#include "platform/gfx/d3dx.h"
#include "platform/gfx/gl_device.h"

namespace {

using namespace gfx;

constexpr int kW = 800, kH = 600;

struct Scene {
  SDL_Window* window = nullptr;
  std::unique_ptr<GlDisplayDevice> dev;
  SurfacePtr primary, back, texture;
  std::vector<LitVertex> vertices;
  std::vector<uint16_t> indices;
  // Raw GL objects.
  GLuint rawTex = 0, rawFbo = 0, rawTarget = 0;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
  bool ok = false;
};

Scene& Get() {
  static Scene s;
  static bool made = false;
  if (made) return s;
  made = true;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("GALLIUM_DRIVER", "llvmpipe", 0);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return s;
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
  // A 64x64 texture with a soft alpha ramp.
  std::vector<uint32_t> px(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      px[y * 64 + x] = (uint32_t((x + y) * 2) << 24) | (uint32_t(x * 4) << 16) |
                       (uint32_t(y * 4) << 8) | 0x80;
  int tw = 64, th = 64, levels = 1;
  PixelFormat f = formats::kA8R8G8B8;
  d3dx::CreateTexture(*s.dev, &tw, &th, &levels, &f, &s.texture);
  d3dx::LoadTextureFromMemory(s.texture.get(), px.data(), formats::kA8R8G8B8, 0, nullptr,
                              d3dx::Filter::Point);
  // 2000 quads of 16..96 px, fixed seed.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> size(16, 96), px_(0, kW - 96), py(0, kH - 96);
  std::uniform_int_distribution<uint32_t> col(0, 0xFFFFFF);
  for (int q = 0; q < 2000; ++q) {
    float x = float(px_(rng)), y = float(py(rng)), w = float(size(rng)), h = float(size(rng));
    uint32_t c = 0xC0000000u | col(rng);
    uint16_t base = static_cast<uint16_t>(s.vertices.size() & 0xFFFF);
    s.vertices.push_back({x, y, 0.1f, 0.5f, c, 0xFF000000u, 0, 0});
    s.vertices.push_back({x + w, y, 0.1f, 0.5f, c, 0xFF000000u, 1, 0});
    s.vertices.push_back({x + w, y + h, 0.1f, 0.5f, c, 0xFF000000u, 1, 1});
    s.vertices.push_back({x, y + h, 0.1f, 0.5f, c, 0xFF000000u, 0, 1});
    for (int i : {0, 1, 2, 0, 2, 3}) s.indices.push_back(static_cast<uint16_t>(base + i));
  }
  // Raw GL: its own framebuffer and texture.
  s.BindFramebuffer =
      reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBindFramebuffer"));
  auto GenFramebuffers =
      reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glGenFramebuffers"));
  auto FramebufferTexture2D = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(
      SDL_GL_GetProcAddress("glFramebufferTexture2D"));
  glGenTextures(1, &s.rawTarget);
  glBindTexture(GL_TEXTURE_2D, s.rawTarget);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kW, kH, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  GenFramebuffers(1, &s.rawFbo);
  s.BindFramebuffer(GL_FRAMEBUFFER, s.rawFbo);
  FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.rawTarget, 0);
  glGenTextures(1, &s.rawTex);
  glBindTexture(GL_TEXTURE_2D, s.rawTex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  s.dev->InvalidateGlState();
  s.ok = true;
  return s;
}

Matrix Projection2d() {
  Matrix m = d3dx::MatrixOrthoOffCenterLH(-0.5f, kW - 0.5f, kH - 0.5f, -0.5f, 0.1f, 1000.0f);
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
  d.DrawIndexedPrimitive(Primitive::TriangleList, VertexFormat::Lit, s.vertices.data(),
                         static_cast<uint32_t>(quads * 4), s.indices.data(),
                         static_cast<uint32_t>(quads * 6));
  d.EndScene();
  if (present) s.primary->Blt(nullptr, s.back.get(), nullptr);
  glFinish();
}

void RawFrame(Scene& s, int quads) {
  s.BindFramebuffer(GL_FRAMEBUFFER, s.rawFbo);
  glViewport(0, 0, kW, kH);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.125f, 0.19f, 0.25f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, s.rawTex);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kW, 0, kH, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.vertices.data());
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 32, p);
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, 32, p + 16);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, 32, p + 24);
  glDrawElements(GL_TRIANGLES, quads * 6, GL_UNSIGNED_SHORT, s.indices.data());
  glFinish();
}

void BM_DeviceLayer(benchmark::State& state) {
  Scene& s = Get();
  if (!s.ok) {
    state.SkipWithError("no GL context");
    return;
  }
  s.dev->InvalidateGlState();
  int quads = static_cast<int>(state.range(0));
  for (auto _ : state) DeviceFrame(s, quads, false);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

void BM_DeviceLayerWithPresent(benchmark::State& state) {
  Scene& s = Get();
  if (!s.ok) {
    state.SkipWithError("no GL context");
    return;
  }
  s.dev->InvalidateGlState();
  int quads = static_cast<int>(state.range(0));
  for (auto _ : state) DeviceFrame(s, quads, true);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

void BM_RawGl(benchmark::State& state) {
  Scene& s = Get();
  if (!s.ok) {
    state.SkipWithError("no GL context");
    return;
  }
  int quads = static_cast<int>(state.range(0));
  for (auto _ : state) RawFrame(s, quads);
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
    s.dev->InvalidateGlState();
    auto t0 = Clock::now();
    DeviceFrame(s, quads, false);
    auto t1 = Clock::now();
    RawFrame(s, quads);
    auto t2 = Clock::now();
    device += std::chrono::duration<double, std::milli>(t1 - t0).count();
    raw += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  s.dev->InvalidateGlState();
  double n = double(state.iterations());
  state.counters["device_ms"] = device / n;
  state.counters["raw_ms"] = raw / n;
  state.counters["ratio"] = raw > 0 ? device / raw : 0;
}

BENCHMARK(BM_DeviceOverRaw)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeviceLayer)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawGl)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeviceLayerWithPresent)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
