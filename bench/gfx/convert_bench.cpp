// Pixel copies between memory surfaces: format conversion at the same width, stretched
// conversion, and colour fills, on surfaces of the display's size.
#include <benchmark/benchmark.h>

#include "platform/gfx/memory_surface.h"

namespace {

using namespace gfx;

MemorySurface Make(int w, int h, const PixelFormat& f) {
  SurfaceDesc d;
  d.width = w;
  d.height = h;
  d.format = f;
  // The surface is filled before it is handed out, so a copy reads set pixels from its source;
  // PackArgb first turns the one ARGB colour into the surface's own format.
  MemorySurface s(d);
  s.ColorFill(nullptr, PackArgb(f, 0x80336699));
  return s;
}

// With srcWidth 800 the source and destination line up pixel for pixel; with 400 the point filter
// has to use each source column for two destination columns. Both surfaces are made before the
// loop, so their allocation and first fill are not timed.
void Copy(benchmark::State& state, const PixelFormat& from, const PixelFormat& to, int srcWidth) {
  MemorySurface src = Make(srcWidth, 512, from);
  MemorySurface dst = Make(800, 512, to);
  for (auto _ : state) {
    Result r = dst.Blt(nullptr, &src, nullptr, BltFilter::Point);
    benchmark::DoNotOptimize(r);
  }
  // Items are destination pixels, 800 * 512 = 409600 a pass, so the stretched copy's rate compares
  // directly with the others.
  state.SetItemsProcessed(state.iterations() * 800 * 512);
}

void BM_CopyX8R8G8B8ToA8R8G8B8(benchmark::State& state) { Copy(state, formats::kX8R8G8B8, formats::kA8R8G8B8, 800); }
void BM_CopyA8R8G8B8ToR5G6B5(benchmark::State& state) { Copy(state, formats::kA8R8G8B8, formats::kR5G6B5, 800); }
void BM_StretchA8R8G8B8ToA4R4G4B4(benchmark::State& state) { Copy(state, formats::kA8R8G8B8, formats::kA4R4G4B4, 400); }
void BM_CopySameFormat(benchmark::State& state) { Copy(state, formats::kA8R8G8B8, formats::kA8R8G8B8, 800); }

void BM_ColorFill(benchmark::State& state) {
  MemorySurface s = Make(800, 600, formats::kA8R8G8B8);
  uint32_t v = 0;
  for (auto _ : state) {
    // The counter goes in as a raw pixel value, giving each pass a different colour from the one
    // before.
    Result r = s.ColorFill(nullptr, v++);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * 800 * 600);
}

BENCHMARK(BM_CopyX8R8G8B8ToA8R8G8B8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyA8R8G8B8ToR5G6B5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchA8R8G8B8ToA4R4G4B4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopySameFormat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorFill)->Unit(benchmark::kMillisecond);

}  // namespace
