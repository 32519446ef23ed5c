// One frame of 2000 (and 500) textured, alpha-blended 16-96 px quads at 800x600 drawn through
// the draw front (one TTexture::Draw per quad), against the same quads drawn by a minimal GL
// loop in this program. Runs inside the engine entry, headless with SDL_VIDEODRIVER=offscreen
// (set here when unset).
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/device/renderer.h"
#include "core/platform.h"
#include "core/platformentry.h"
#include "core/renderfront.h"
#include "core/texture.h"
#include "platform/gfx/gl_device.h"

namespace {

constexpr int kW = 800, kH = 600;

struct QuadSpec {
  float x, y, w, h;
  uint32_t colour;
};

struct Scene {
  std::shared_ptr<TTexture> texture;
  std::vector<QuadSpec> quads;
  std::vector<gfx::LitVertex> vertices;
  std::vector<uint16_t> indices;
  std::vector<uint32_t> pixels;
  GLuint rawTex = 0, rawFbo = 0, rawTarget = 0;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
  gfx::GlDisplayDevice* gl = nullptr;
  bool ok = false;
};

Scene g_scene;

void Setup() {
  Scene& s = g_scene;
  TRenderer* r = GetDisplayRenderer();
  if (!r || !r->IsDisplayUsable()) return;
  s.gl = dynamic_cast<gfx::GlDisplayDevice*>(r->GetDevice());
  if (!s.gl) return;
  s.pixels.resize(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      s.pixels[y * 64 + x] = (uint32_t((x + y) * 2) << 24) | (uint32_t(x * 4) << 16) |
                             (uint32_t(y * 4) << 8) | 0x80;
  s.texture = TTexture::CreateBlank(64, 64, TTexture::kAlpha);
  if (!s.texture) return;
  gfx::LockedRect lr;
  if (gfx::Failed(s.texture->GetSurface()->Lock(nullptr, &lr))) return;
  for (int y = 0; y < 64; ++y) std::memcpy(lr.bits + y * lr.pitch, &s.pixels[y * 64], 64 * 4);
  s.texture->GetSurface()->Unlock();
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> size(16, 96), px(0, kW - 96), py(0, kH - 96);
  std::uniform_int_distribution<uint32_t> col(0, 0xFFFFFF);
  for (int q = 0; q < 2000; ++q) {
    QuadSpec spec{float(px(rng)), float(py(rng)), float(size(rng)), float(size(rng)),
                  0xC0000000u | col(rng)};
    s.quads.push_back(spec);
    uint16_t base = static_cast<uint16_t>(s.vertices.size() & 0xFFFF);
    uint32_t c = spec.colour;
    s.vertices.push_back({spec.x, spec.y, 0.1f, 0.5f, c, 0xFF000000u, 0, 0});
    s.vertices.push_back({spec.x + spec.w, spec.y, 0.1f, 0.5f, c, 0xFF000000u, 1, 0});
    s.vertices.push_back({spec.x + spec.w, spec.y + spec.h, 0.1f, 0.5f, c, 0xFF000000u, 1, 1});
    s.vertices.push_back({spec.x, spec.y + spec.h, 0.1f, 0.5f, c, 0xFF000000u, 0, 1});
    for (int i : {0, 1, 2, 0, 2, 3}) s.indices.push_back(static_cast<uint16_t>(base + i));
  }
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
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, s.pixels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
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
    const QuadSpec& q = s.quads[static_cast<size_t>(i)];
    TDrawSpec spec(TVec2(q.x, q.y), ((q.colour >> 24) & 0xFF) / 255.0f, 1.0f, TDrawSpec::kPivot);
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
    s.gl->InvalidateGlState();
    auto t0 = Clock::now();
    FrontFrame(s, quads, false);
    auto t1 = Clock::now();
    RawFrame(s, quads);
    auto t2 = Clock::now();
    front += std::chrono::duration<double, std::milli>(t1 - t0).count();
    raw += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  s.gl->InvalidateGlState();
  double n = double(state.iterations());
  state.counters["front_ms"] = front / n;
  state.counters["raw_ms"] = raw / n;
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

BENCHMARK(BM_FrontOverRaw)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrontWithPresent)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

int g_argc = 0;
char** g_argv = nullptr;

int BenchMain(TPlatform* platform, const char*) {
  platform->SetDisplay(kW, kH, false);
  Setup();
  benchmark::Initialize(&g_argc, g_argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_scene = Scene();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("GALLIUM_DRIVER", "llvmpipe", 0);
  g_argc = argc;
  g_argv = argv;
  std::string line = "--multiple -wd=/tmp";
  PlatformEntry(nullptr, nullptr, line.c_str(), 1, &BenchMain, true);
  return 0;
}
