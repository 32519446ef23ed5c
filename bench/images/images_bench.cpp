// Decode plus upload of a 1024 x 1024 PNG, JPEG and JPEG-2000 image into a texture (fake
// display device: the upload is the conversion into the surface's memory), and the decoders
// alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/assetmanager.h"
#include "core/device/dxtexturedata.h"
#include "core/image_test_util.h"
#include "core/imagecodec.h"
#include "core/texture.h"
#include "platform/gfx/fake_device.h"

namespace {

class BenchDisplay : public ITextureDisplay {
 public:
  gfx::IDisplayDevice* Device() override { return &device; }
  int DisplayDepth() override { return 32; }
  bool SquareTexturesOnly() override { return false; }
  bool IsReady() override { return true; }
  void OutOfVideoMemory() override {}
  void FlagDxBroken() override {}
  void FlagDxBrokenThrottled() override {}
  gfx::SurfacePtr BackBuffer() override { return back; }
  gfx::FakeDisplayDevice device;
  gfx::SurfacePtr back;
};

struct Setup {
  BenchDisplay display;
  TAssetManager manager;
  bool ok = false;
  Setup() {
    char tmpl[] = "/tmp/tb-images-bench-XXXXXX";
    if (!::mkdtemp(tmpl) || ::chdir(tmpl) != 0) return;
    const int n = 1024;
    std::vector<uint8_t> rgba = imgtest::PatternRgba(n, n, true);
    std::vector<uint8_t> bgra = imgtest::ToBgra(rgba);
    ok = imgtest::WriteRgbaPng("b.png", n, n, rgba) &&
         WriteJpeg("::b.jpg", 0.85f, n, n, n * 4, bgra.data()) &&
         imgtest::WriteJ2kFile("b.jp2", n, n, 4, rgba, false);
    gfx::FakeDisplayDevice& d = display.device;
    d.SetVideoMemory(1u << 30, 1u << 30);
    ok = ok && d.Open(nullptr) == gfx::Result::Ok &&
         d.SetCooperativeLevel(gfx::CooperativeLevel::Normal, false) == gfx::Result::Ok;
    gfx::SurfaceDesc bd;
    bd.width = bd.height = 64;
    bd.caps = gfx::kCapsOffscreenPlain | gfx::kCaps3dDevice;
    ok = ok && d.CreateSurface(bd, &display.back) == gfx::Result::Ok &&
         d.CreateDevice(d.EnumDevices()[0].guid, display.back) == gfx::Result::Ok;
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
    std::shared_ptr<TTexture> t = TTexture::GetWithFlags(file, 0);
    if (!t || !t->GetSurface()) {
      state.SkipWithError("load failed");
      return;
    }
    benchmark::DoNotOptimize(t.get());
  }
  state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}

void DecodeOnly(benchmark::State& state, int kind) {
  if (!Shared().ok) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (auto _ : state) {
    uint8_t* buffer = nullptr;
    int w, h, s;
    bool alpha;
    bool ok = kind == 0   ? ReadPng("::b.png", &buffer, &w, &h, &s, &alpha)
              : kind == 1 ? ReadJpeg("::b.jpg", &buffer, &w, &h, &s)
                          : ReadJpeg2000("::b.jp2", &buffer, &w, &h, &s, &alpha);
    if (!ok) {
      state.SkipWithError("decode failed");
      return;
    }
    FreeImageBuffer(buffer);
  }
  state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}

BENCHMARK_CAPTURE(DecodeAndUpload, png, "::b.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeAndUpload, jpeg, "::b.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeAndUpload, jp2, "::b.jp2")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeOnly, png, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeOnly, jpeg, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeOnly, jp2, 2)->Unit(benchmark::kMillisecond);

}  // namespace
