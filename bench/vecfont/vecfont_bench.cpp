// Vector text: rasterising glyphs of the built-in font at 16, 32 and 64 pixels (cache misses),
// replaying a cached page of 2000 characters into a texture-sized pixel buffer, laying out a
// 1 KB marked-up paragraph, and drawing 2,000 glyphs plain, bold, outlined and both, first
// drawn (rasterised) and redrawn (replayed).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/gfx/textsprite.h"
#include "core/gfx/vecdraw.h"
#include "core/gfx/vecfont.h"

namespace {

const char kSample[] = "The quick brown fox jumps over the lazy dog. 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ";

void BM_RasteriseGlyphs(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  VecFont font;
  font.Parse(BuiltinFontData(), BuiltinFontSize());
  std::vector<int> glyphs;
  for (const char* c = kSample; *c; ++c) glyphs.push_back(font.FindGlyph(static_cast<unsigned char>(*c)));
  const float q = VecFont::GetBodyFraction() * size * 4.0f / (font.GetMetricA() + font.GetMetricB());
  std::vector<uint8_t> pixels(512 * 128 * 4);
  int64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto vd = std::make_unique<TVnMiniVecDraw>();  // an empty cache: every glyph rasterised
    vd->mScaleX = vd->mScaleY = q;
    vd->mSurfaceOpaque = 1;
    vd->SetColor(1, TColor(1, 1, 1, 1), 1.0f);
    vd->BeginPixels(4, static_cast<float>(size), pixels.data(), 512, 128, 512 * 4);
    state.ResumeTiming();
    for (int g : glyphs) {
      vd->RenderCached(font.GetGlyphData(g), 0, 0, font.GetId(), font.GetGlyphDataSize(g));
      ++n;
    }
    vd->End();
    state.PauseTiming();
    vd.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_RasteriseGlyphs)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_ReplayCachedPage(benchmark::State& state) {
  TVnMiniVecDraw::CreateInstance();
  std::string text;
  while (text.size() < 2000) text += kSample;
  text.resize(2000);
  // 25 lines of 80 characters.
  std::string page;
  for (size_t i = 0; i < text.size(); i += 80) page += text.substr(i, 80) + "<br>";
  TTextSprite* sprite = TTextSprite::Create(page.c_str(), 1024, 512, 0, "", 16, TColor(1, 1, 1, 1));
  sprite->SetReplaceMode(true);
  std::vector<uint8_t> pixels(1024 * 512 * 4);
  sprite->DrawToPixels(TVec2(0, 0), 1.0f, 1.0f, pixels.data(), 1024, 512, 1024 * 4);  // fills the cache
  for (auto _ : state) {
    sprite->DrawToPixels(TVec2(0, 0), 1.0f, 1.0f, pixels.data(), 1024, 512, 1024 * 4);
  }
  state.SetItemsProcessed(state.iterations() * 2000);
  TTextSprite::Delete(sprite);
  TVnMiniVecDraw::DestroyInstance();
  ClearFontCache();
}
BENCHMARK(BM_ReplayCachedPage)->Unit(benchmark::kMicrosecond);

// About 1 KB of a paragraph with markup in every sentence.
std::string MarkedUpParagraph() {
  const std::string sentence =
      "Our <b>roses</b> are <font color=\"#ff4040\">red</font>, the <i>violets</i> "
      "<u>blue</u>; <a id=\"shop\" color=\"#ffff00\">visit the shop</a> today. ";
  std::string text;
  while (text.size() < 1024) text += sentence;
  return text;
}

void BM_LayoutMarkedUpParagraph(benchmark::State& state) {
  const std::string text = MarkedUpParagraph();
  TTextSprite* sprite = TTextSprite::Create(text.c_str(), 400, 600, 0, "", 16, TColor(1, 1, 1, 1));
  for (auto _ : state) {
    sprite->Layout();
    benchmark::DoNotOptimize(sprite->GetLineCount());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.counters["lines"] = sprite->GetLineCount();
  state.counters["bytes"] = static_cast<double>(text.size());
  TTextSprite::Delete(sprite);
  ClearFontCache();
}
BENCHMARK(BM_LayoutMarkedUpParagraph)->Unit(benchmark::kMicrosecond);

// 2,000 glyphs: 25 lines of 80 characters (spaces included) in the style of the argument:
// 0 plain, 1 bold, 2 outlined, 3 outlined and bold. Second argument: 1 = every draw rasterises
// (a fresh rasteriser), 0 = redraws replay the cache.
void BM_DrawGlyphs(benchmark::State& state) {
  static const char* const kOpen[] = {"", "<b>", "<outline color=\"#203080\">",
                                      "<outline color=\"#203080\"><b>"};
  const int style = static_cast<int>(state.range(0));
  const bool cold = state.range(1) != 0;
  std::string sample;
  while (sample.size() < 2000) sample += kSample;
  sample.resize(2000);
  std::string page = kOpen[style];
  for (size_t i = 0; i < sample.size(); i += 80) page += sample.substr(i, 80) + "<br>";
  TVnMiniVecDraw::CreateInstance();
  TTextSprite* sprite = TTextSprite::Create(page.c_str(), 1024, 512, 0, "", 16, TColor(1, 1, 1, 1));
  sprite->SetReplaceMode(true);
  std::vector<uint8_t> pixels(1024 * 512 * 4);
  if (!cold) sprite->DrawToPixels(TVec2(0, 0), 1.0f, 1.0f, pixels.data(), 1024, 512, 1024 * 4);
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      TVnMiniVecDraw::DestroyInstance();
      TVnMiniVecDraw::CreateInstance();
      state.ResumeTiming();
    }
    sprite->DrawToPixels(TVec2(0, 0), 1.0f, 1.0f, pixels.data(), 1024, 512, 1024 * 4);
  }
  state.SetItemsProcessed(state.iterations() * 2000);
  TTextSprite::Delete(sprite);
  TVnMiniVecDraw::DestroyInstance();
  ClearFontCache();
}
BENCHMARK(BM_DrawGlyphs)
    ->ArgNames({"style", "cold"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
