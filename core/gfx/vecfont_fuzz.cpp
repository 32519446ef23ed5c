// Fuzzes the ".mvec" reader, then draws every glyph of a font it accepted.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/gfx/vecdraw.h"
#include "core/gfx/vecfont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VecFont font;
  if (!font.Parse(data, size)) return 0;
  TVnMiniVecDraw vd;
  vd.mScaleX = vd.mScaleY = 0.6f;
  // Four bytes for each pixel of a 64 by 32 target, matching the row stride passed to BeginPixels.
  std::vector<uint8_t> pixels(64 * 32 * 4);
  vd.BeginPixels(8, 24, pixels.data(), 64, 32, 64 * 4);
  vd.SetColor(1, TColor(1, 1, 1, 1), 1.0f);
  // A file can hold up to 65535 glyphs; the cap of 64 bounds the time spent on one input.
  for (int i = 0; i < font.GetGlyphCount() && i < 64; ++i) {
    (void)font.GetAdvance(i);
    (void)font.GetGlyphScale(i);
    vd.RenderCached(font.GetGlyphData(i), 0, 0, font.GetId(), font.GetGlyphDataSize(i));
  }
  vd.End();
  (void)font.FindGlyph(0x57);
  return 0;
}
