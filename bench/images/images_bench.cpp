// Decode plus upload of a 1024 x 1024 PNG, JPEG and JPEG-2000 image into a texture, on the
// fake display device (the upload is the copy into the surface's memory) and on the GL device
// (software renderer; the texture is drawn once so that it reaches GL), and the decoders alone.
// Runs headless with SDL_VIDEODRIVER=offscreen (set here when unset).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/assets/assetmanager.h"
#include "core/gfx/device/dxtexturedata.h"
#include "core/gfx/image_test_util.h"
#include "core/gfx/imagecodec.h"
#include "core/gfx/texture.h"
#include "platform/gfx/fake_device.h"
#include "platform/gfx/gl_device.h"

namespace {

// Times image loading through the texture class and through the bare decoders. Shared creates the
// image files and the fake device once and registers a display that the texture code draws its
// device from. That display hands out the fake device unless its gl pointer is set, which
// DecodeAndUploadGl does for the length of its loop. Gl builds the hidden-window device on first
// use. Both set-ups report through an ok flag, and a benchmark that finds it false skips instead
// of timing.
class BenchDisplay : public ITextureDisplay {
 public:
  // Read anew on each call, so setting or clearing gl switches devices without registering another
  // display.
  gfx::IDisplayDevice* Device() override { return gl ? gl : &device; }
  int DisplayDepth() override { return 32; }
  bool SquareTexturesOnly() override { return false; }
  bool IsReady() override { return true; }
  void OutOfVideoMemory() override {}
  void FlagDxBroken() override {}
  void FlagDxBrokenThrottled() override {}
  gfx::SurfacePtr BackBuffer() override { return back; }
  gfx::FakeDisplayDevice device;
  // Borrowed: GlSetup owns the device through its unique_ptr.
  gfx::IDisplayDevice* gl = nullptr;  // while a GL benchmark runs
  gfx::SurfacePtr back;
};

// A GL device on a hidden window, with a back buffer and a 3-D device.
struct GlSetup {
  SDL_Window* window = nullptr;
  std::unique_ptr<gfx::GlDisplayDevice> dev;
  gfx::SurfacePtr primary, back;
  bool ok = false;
  GlSetup() {
    // The final 0 keeps a value already in the environment, so a caller can pick another driver.
    // Both must be set before SDL starts its video subsystem and the context is made.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    // SDL applies GL attributes when a window is created, so this has to come before
    // SDL_CreateWindow.
    gfx::SetGlWindowAttributes();
    window = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return;
    gfx::GlDeviceOptions opt;
    opt.swapOnPresent = false;
    dev = gfx::CreateGlDisplayDevice(window, opt);
    if (!dev || gfx::Failed(dev->Open(nullptr)) ||
        gfx::Failed(dev->SetCooperativeLevel(gfx::CooperativeLevel::Normal, false)))
      return;
    gfx::SurfaceDesc pd;
    pd.caps = gfx::kCapsPrimary;
    gfx::SurfaceDesc bd;
    bd.width = bd.height = 64;
    bd.caps = gfx::kCapsOffscreenPlain | gfx::kCaps3dDevice;
    // The chain stops at the first failure. The order matters, as CreateDevice takes the back
    // surface made just before it.
    ok = gfx::Succeeded(dev->CreateSurface(pd, &primary)) &&
         gfx::Succeeded(dev->CreateSurface(bd, &back)) &&
         gfx::Succeeded(dev->CreateDevice(dev->EnumDevices()[0].guid, back));
  }
};

// Built on the first call, so a run filtered to the other benchmarks opens no window.
GlSetup& Gl() {
  static GlSetup setup;
  return setup;
}

struct Setup {
  BenchDisplay display;
  TAssetManager manager;
  bool ok = false;
  Setup() {
    char tmpl[] = "/tmp/tb-images-bench-XXXXXX";
    // An early return leaves ok false and no display registered. The folder change comes before
    // the writes because the image files have relative names.
    if (!::mkdtemp(tmpl) || ::chdir(tmpl) != 0) return;
    const int n = 1024;
    std::vector<uint8_t> rgba = imgtest::PatternRgba(n, n, true);
    std::vector<uint8_t> bgra = imgtest::ToBgra(rgba);
    // One pattern feeds all three files, so the formats are compared on the same picture. JPEG
    // takes the BGRA copy, with a stride of 1024 * 4 = 4096 bytes; the other two take RGBA.
    ok = imgtest::WriteRgbaPng("b.png", n, n, rgba) &&
         WriteJpeg("::b.jpg", 0.85f, n, n, n * 4, bgra.data()) &&
         imgtest::WriteJ2kFile("b.jp2", n, n, 4, rgba, false);
    gfx::FakeDisplayDevice& d = display.device;
    d.SetVideoMemory(1u << 30, 1u << 30);
    // Starting from ok keeps an earlier failure: if a file could not be written, the device calls
    // are skipped and ok stays false.
    ok = ok && d.Open(nullptr) == gfx::Result::Ok &&
         d.SetCooperativeLevel(gfx::CooperativeLevel::Normal, false) == gfx::Result::Ok;
    gfx::SurfaceDesc bd;
    bd.width = bd.height = 64;
    bd.caps = gfx::kCapsOffscreenPlain | gfx::kCaps3dDevice;
    ok = ok && d.CreateSurface(bd, &display.back) == gfx::Result::Ok &&
         d.CreateDevice(d.EnumDevices()[0].guid, display.back) == gfx::Result::Ok;
    // The pointer stays valid through the benchmarks because Shared keeps this object in a static.
    SetTextureDisplayForTesting(&display);
  }
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

void DecodeAndUpload(benchmark::State& state, const char* file) {
  if (!Shared().ok) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (auto _ : state) {
    // The reference is dropped at the end of each pass, so the loop itself does not keep the
    // texture alive into the next one.
    std::shared_ptr<TTexture> t = TTexture::GetWithFlags(file, 0);
    if (!t || !t->GetSurface()) {
      state.SkipWithError("load failed");
      return;
    }
    benchmark::DoNotOptimize(t.get());
  }
  // Items are pixels: 1,048,576 per pass, so ten passes count 10,485,760.
  state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}

// Calls the decoder directly, with no texture or device involved. The kind is 0 for PNG, 1 for
// JPEG and 2 for JPEG-2000, matching the captures at the end.
void DecodeOnly(benchmark::State& state, int kind) {
  if (!Shared().ok) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (auto _ : state) {
    uint8_t* buffer = nullptr;
    int w, h, s;
    bool alpha;
    // The JPEG reader has no alpha output, so alpha stays unset for kind 1 and must not be read
    // after the call.
    bool ok = kind == 0   ? ReadPng("::b.png", &buffer, &w, &h, &s, &alpha)
              : kind == 1 ? ReadJpeg("::b.jpg", &buffer, &w, &h, &s)
                          : ReadJpeg2000("::b.jp2", &buffer, &w, &h, &s, &alpha);
    if (!ok) {
      state.SkipWithError("decode failed");
      return;
    }
    // Each successful decode hands back a buffer that the caller frees; the time for this is part
    // of the measurement.
    FreeImageBuffer(buffer);
  }
  state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}

BENCHMARK_CAPTURE(DecodeAndUpload, png, "::b.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeAndUpload, jpeg, "::b.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeAndUpload, jp2, "::b.jp2")->Unit(benchmark::kMillisecond);
void DecodeAndUploadGl(benchmark::State& state, const char* file) {
  GlSetup& gl = Gl();
  if (!Shared().ok || !gl.ok) {
    state.SkipWithError("set-up failed");
    return;
  }
  // From here the texture code gets the GL device. A failed load breaks out of the loop instead of
  // returning, so the reset below it still runs.
  Shared().display.gl = gl.dev.get();
  gfx::LitVertex v[4] = {};
  for (auto _ : state) {
    std::shared_ptr<TTexture> t = TTexture::GetWithFlags(file, 0);
    if (!t || !t->GetSurface()) {
      state.SkipWithError("load failed");
      break;
    }
    // One small draw with the texture makes the device take its pixels.
    gl.dev->BeginScene();
    gl.dev->SetTexture(t->GetSurface());
    gl.dev->DrawPrimitive(gfx::Primitive::TriangleFan, gfx::VertexFormat::Lit, v, 4);
    // Unbinds the surface before the texture reference goes out of scope at the end of the pass.
    gl.dev->SetTexture(nullptr);
    gl.dev->EndScene();
  }
  // Back to the fake device, which DecodeAndUpload relies on when it runs later in the same
  // process.
  Shared().display.gl = nullptr;
  state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}

BENCHMARK_CAPTURE(DecodeAndUploadGl, png, "::b.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeAndUploadGl, jpeg, "::b.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeAndUploadGl, jp2, "::b.jp2")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeOnly, png, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeOnly, jpeg, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeOnly, jp2, 2)->Unit(benchmark::kMillisecond);

}  // namespace
