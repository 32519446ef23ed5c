// The draw front against SDL2's own renderer (its OpenGL back end) drawing the same frame:
// a background fill and 500 or 2000 textured, alpha-blended, tinted quads at 800x600, then a
// present. Both run on the software renderer in this process, headless (SDL offscreen), a
// block of frames each in turn, every frame ended by glFinish; the counters give both frame
// times (medians of the block means), the ratio front / SDL of those and the median of the
// ratios of the two blocks of each round (pair_ratio), and that median for the processor time
// of the whole process (cpu_ratio, every rasterizer thread counted). The engine's own cursor is
// hidden (SDL draws none). Both swap with interval 0, upload their texture once before timing
// and end each frame with their present and glFinish; into_window tells whether the front
// drew its frames straight into the window (as SDL does). The program runs itself twice, with
// LP_NUM_THREADS=1 and 4, unless LP_NUM_THREADS is already set.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/raw_gl_quads.h"
#include "core/gfx/device/renderer.h"
#include "core/app/platform.h"
#include "core/app/platformentry.h"
#include "core/gfx/renderfront.h"
#include "core/gfx/texture.h"
#include "platform/gfx/gl_device.h"

extern char** environ;

namespace {

using benchgl::kH;
using benchgl::kW;

const float kBackground[4] = {0.125f, 0.19f, 0.25f, 1};

struct Scene {
  std::shared_ptr<TTexture> texture;
  std::vector<benchgl::QuadSpec> quads;
  SDL_Window* ourWindow = nullptr;
  SDL_GLContext ourContext = nullptr;
  SDL_Window* sdlWindow = nullptr;
  SDL_Renderer* sdl = nullptr;
  SDL_Texture* sdlTexture = nullptr;
  bool ok = false;
};

Scene g_scene;

// The processor time of all threads of the process so far.
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

uint8_t Byte(float v) { return static_cast<uint8_t>(static_cast<int>(v * 255.0f) & 0xFF); }

void MakeOursCurrent(Scene& s) { SDL_GL_MakeCurrent(s.ourWindow, s.ourContext); }

// The front's frame: the fill, one texture draw per quad, the present.
void FrontFrame(Scene& s, int quads) {
  MakeOursCurrent(s);
  TRenderFront* f = TRenderFront::Instance();
  if (!f->BeginDraw(false)) return;
  f->Begin2d();
  f->FillRect(TRect(0, 0, kW, kH), kBackground);
  for (int i = 0; i < quads; ++i) {
    const benchgl::QuadSpec& q = s.quads[static_cast<size_t>(i)];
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
  f->EndDraw(true);
  glFinish();
}

// SDL's frame: the same fill, colours and quads through the usual sprite calls.
void SdlDraw(Scene& s, int quads) {
  SDL_SetRenderDrawColor(s.sdl, Byte(kBackground[0]), Byte(kBackground[1]), Byte(kBackground[2]),
                         255);
  SDL_RenderClear(s.sdl);
  for (int i = 0; i < quads; ++i) {
    const benchgl::QuadSpec& q = s.quads[static_cast<size_t>(i)];
    SDL_SetTextureColorMod(s.sdlTexture, (q.colour >> 16) & 0xFF, (q.colour >> 8) & 0xFF,
                           q.colour & 0xFF);
    SDL_SetTextureAlphaMod(s.sdlTexture, (q.colour >> 24) & 0xFF);
    SDL_FRect dst{q.x, q.y, q.w, q.h};
    SDL_RenderCopyF(s.sdl, s.sdlTexture, nullptr, &dst);
  }
}

void SdlFrame(Scene& s, int quads) {
  SdlDraw(s, quads);
  SDL_RenderPresent(s.sdl);
  glFinish();  // SDL's context is current after its present
}

// The largest channel difference between the two frames (a check that they match).
int FrameDifference(Scene& s, int quads) {
  std::vector<uint32_t> ours(kW * kH), theirs(kW * kH);
  {
    MakeOursCurrent(s);
    if (!TRenderFront::Instance()->BeginDraw(false)) return -1;
    TRenderFront::Instance()->Begin2d();
    TRenderFront::Instance()->FillRect(TRect(0, 0, kW, kH), kBackground);
    for (int i = 0; i < quads; ++i) {
      const benchgl::QuadSpec& q = s.quads[static_cast<size_t>(i)];
      TDrawSpec spec(TVec2(q.x, q.y), ((q.colour >> 24) & 0xFF) / 255.0f, 1.0f,
                     TDrawSpec::kPivot);
      spec.mMatrix.Scale(q.w / 64.0f, q.h / 64.0f);
      spec.mMatrix.m[2][0] = q.x;
      spec.mMatrix.m[2][1] = q.y;
      spec.mTint[0] = ((q.colour >> 16) & 0xFF) / 255.0f;
      spec.mTint[1] = ((q.colour >> 8) & 0xFF) / 255.0f;
      spec.mTint[2] = (q.colour & 0xFF) / 255.0f;
      s.texture->Draw(spec);
    }
    TRenderFront::Instance()->End2d();
    TRenderFront::Instance()->EndDraw(false);
    gfx::IDeviceSurface* back = GetDisplayRenderer()->GetContext()->GetBackBuffer().get();
    gfx::LockedRect lr;
    if (gfx::Failed(back->Lock(nullptr, &lr))) return -1;
    int bpp = back->Format().BytesPerPixel();
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        ours[static_cast<size_t>(y) * kW + x] =
            gfx::UnpackArgb(back->Format(), gfx::ReadPixel(lr.bits + y * lr.pitch + x * bpp, bpp));
    back->Unlock();
  }
  SdlDraw(s, quads);
  SDL_RenderReadPixels(s.sdl, nullptr, SDL_PIXELFORMAT_ARGB8888, theirs.data(), kW * 4);
  SDL_RenderPresent(s.sdl);
  int worst = 0;
  for (size_t i = 0; i < ours.size(); ++i)
    for (int sh : {0, 8, 16})
      worst = std::max(worst, std::abs(int((ours[i] >> sh) & 0xFF) - int((theirs[i] >> sh) & 0xFF)));
  return worst;
}

bool Setup() {
  Scene& s = g_scene;
  TRenderer* r = GetDisplayRenderer();
  if (!r || !r->IsDisplayUsable()) return false;
  auto* gl = dynamic_cast<gfx::GlDisplayDevice*>(r->GetDevice());
  if (!gl) return false;
  // SDL's frame has no cursor of its own drawing: ours is left out too.
  r->GetContext()->ShowCursor(false);
  s.ourWindow = SDL_GL_GetCurrentWindow();
  s.ourContext = SDL_GL_GetCurrentContext();
  std::vector<uint32_t> pixels = benchgl::RampPixels();
  s.texture = TTexture::CreateBlank(64, 64, TTexture::kAlpha);
  if (!s.texture) return false;
  gfx::LockedRect lr;
  if (gfx::Failed(s.texture->GetSurface()->Lock(nullptr, &lr))) return false;
  for (int y = 0; y < 64; ++y) std::memcpy(lr.bits + y * lr.pitch, &pixels[y * 64], 64 * 4);
  s.texture->GetSurface()->Unlock();
  std::vector<gfx::LitVertex> vertices;
  std::vector<uint16_t> indices;
  benchgl::MakeQuads(s.quads, vertices, indices);

  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
  s.sdlWindow = SDL_CreateWindow("peer", 0, 0, kW, kH, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!s.sdlWindow) return false;
  s.sdl = SDL_CreateRenderer(s.sdlWindow, -1, SDL_RENDERER_ACCELERATED);
  if (!s.sdl) return false;
  SDL_RendererInfo info;
  SDL_GetRendererInfo(s.sdl, &info);
  std::printf("SDL renderer: %s, front: %s\n", info.name, gl->RendererName().c_str());
  s.sdlTexture = SDL_CreateTexture(s.sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 64, 64);
  if (!s.sdlTexture) return false;
  SDL_UpdateTexture(s.sdlTexture, nullptr, pixels.data(), 64 * 4);
  SDL_SetTextureBlendMode(s.sdlTexture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(s.sdlTexture, SDL_ScaleModeLinear);
  std::printf("largest channel difference of the two frames (2000 quads): %d\n",
              FrameDifference(s, benchgl::kQuadCount));
  SdlFrame(s, 1);  // SDL's context current
  int sdlInterval = SDL_GL_GetSwapInterval();
  FrontFrame(s, 1);
  std::printf("swap intervals: front %d, SDL %d\n", SDL_GL_GetSwapInterval(), sdlInterval);
  s.ok = true;
  return true;
}

void BM_FrontAgainstSdl(benchmark::State& state) {
  Scene& s = g_scene;
  if (!s.ok) {
    state.SkipWithError("no display");
    return;
  }
  int quads = static_cast<int>(state.range(0));
  using Clock = std::chrono::steady_clock;
  // Blocks of frames of one side in turn (switching GL contexts between single frames
  // would time the switch more than the frames); each block gives its mean frame time.
  constexpr int kBlock = 4;
  std::vector<double> front, sdl, pairs, cpuPairs;
  double cpu[2] = {};
  bool frontFirst = true;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      bool ours = frontFirst == (k == 0);
      double c0 = ProcessCpuMs();
      auto t0 = Clock::now();
      for (int i = 0; i < kBlock; ++i) {
        if (ours) FrontFrame(s, quads); else SdlFrame(s, quads);
      }
      double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / kBlock;
      (ours ? front : sdl).push_back(ms);
      cpu[ours ? 0 : 1] = (ProcessCpuMs() - c0) / kBlock;
    }
    if (sdl.back() > 0) pairs.push_back(front.back() / sdl.back());
    if (cpu[1] > 0) cpuPairs.push_back(cpu[0] / cpu[1]);
    frontFirst = !frontFirst;
  }
  MakeOursCurrent(s);
  auto* gl = dynamic_cast<gfx::GlDisplayDevice*>(GetDisplayRenderer()->GetDevice());
  state.counters["into_window"] = gl && gl->DrawsIntoWindow() ? 1 : 0;
  // Medians: the machine may be shared, and a median shrugs off the frames others slowed.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  double f = median(front), q = median(sdl);
  state.counters["front_ms"] = f;
  state.counters["sdl_ms"] = q;
  state.counters["ratio"] = q > 0 ? f / q : 0;
  // The median of the ratios of the two blocks of each round: the blocks of one round ran
  // under much the same load, so this shrugs off load that comes and goes between rounds.
  state.counters["pair_ratio"] = median(pairs);
  // The same for the processor time of every thread of the process (the rasterizer's too):
  // the work each frame takes, whatever share of the processors others leave.
  state.counters["cpu_ratio"] = median(cpuPairs);
  const char* threads = getenv("LP_NUM_THREADS");
  state.SetLabel(std::string("LP_NUM_THREADS=") + (threads ? threads : "?"));
}

// Enough blocks for the medians to mean something on a shared machine.
BENCHMARK(BM_FrontAgainstSdl)
    ->Arg(500)
    ->Arg(2000)
    ->MinTime(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int g_argc = 0;
char** g_argv = nullptr;

int BenchMain(TPlatform* platform, const char*) {
  platform->SetDisplay(kW, kH, false);
  Setup();
  benchmark::Initialize(&g_argc, g_argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_scene.sdlTexture) SDL_DestroyTexture(g_scene.sdlTexture);
  if (g_scene.sdl) SDL_DestroyRenderer(g_scene.sdl);
  if (g_scene.sdlWindow) SDL_DestroyWindow(g_scene.sdlWindow);
  MakeOursCurrent(g_scene);
  g_scene = Scene();
  return 0;
}

// Runs this program again with LP_NUM_THREADS set to each count in turn.
int RunPerThreadCount(char** argv) {
  int worst = 0;
  for (const char* n : {"1", "4"}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(std::string("LP_NUM_THREADS=") + n);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) return 1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) worst = 1;
  }
  return worst;
}

}  // namespace

int main(int argc, char** argv) {
  if (!getenv("LP_NUM_THREADS")) return RunPerThreadCount(argv);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("GALLIUM_DRIVER", "llvmpipe", 0);
  g_argc = argc;
  g_argv = argv;
  std::string line = "--multiple -wd=/tmp";
  PlatformEntry(nullptr, nullptr, line.c_str(), 1, &BenchMain, true);
  return 0;
}
