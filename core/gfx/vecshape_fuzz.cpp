// Fuzzes the shape-command reader and the scan conversion: the first bytes choose the scale,
// strokes, slant, rotation, sub-pixel offset and target mode, the rest is the shape.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/gfx/vecdraw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6 || size > 4096) return 0;
  TVnMiniVecDraw vd;
  vd.mScaleX = 0.05f + data[0] / 16.0f;
  vd.mScaleY = 0.05f + data[1] / 16.0f;
  vd.mStrokeWidth[0] = (data[2] & 15) / 4.0f;
  vd.mStrokeWidth[1] = (data[2] >> 4) / 4.0f;
  vd.mSlant = data[3] & 1;
  float angle = data[3] / 40.0f;
  vd.mCos = std::cos(angle);
  vd.mSin = (data[3] & 2) ? std::sin(angle) : 0.0f;
  vd.mSurfaceOpaque = data[4] & 1;
  vd.mSurfaceComposite = (data[4] >> 1) & 1;
  std::vector<uint8_t> pixels(96 * 64 * 4, 0x80);
  vd.BeginPixels(48.25f, 32.5f, pixels.data(), 96, 64, 96 * 4);
  vd.SetColor(1, TColor(1, 0.5f, 0.25f, (data[5] & 3) / 3.0f), 1.0f);
  vd.SetColor(255, TColor(0, 0, 1, 1), 1.0f);
  vd.RenderCached(data + 6, data[5] >> 2, 0, 0, size - 6);
  vd.RenderCached(data + 6, data[5] >> 2, 0, 0, size - 6);  // replayed
  vd.End();
  return 0;
}
