#pragma once
// What text drawing asks of the vector rasteriser: its settings, paint-layer colours, an origin
// on a target, glyph shapes at quarter-pixel pen offsets and the final flush. The platform's
// rasteriser stands behind it; tests put a recording one in its place.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/base/vec.h"

class TTexture;
class TVnMiniVecDraw;

class TTextRasteriser {
 public:
  virtual ~TTextRasteriser() = default;

  // Settings read by the next RenderCached.
  float scaleX = 1.0f, scaleY = 1.0f;  // quarter pixels per shape unit
  float cos = 1.0f, sin = 0.0f;
  float strokeWidth[2] = {0, 0};       // pixels
  bool italic = false;
  bool replaceMode = false, alphaCompose = false;

  // Paint layers: 255 and 254 the strokes, 1 the fill.
  virtual void SetLayerColor(int layer, const TColor& colour, float alpha) = 0;
  // The origin (pixels, quarter fractions kept) on the target (empty: the screen).
  virtual void Begin(float x, float y, const std::shared_ptr<TTexture>& target) = 0;
  // A shape (size bytes, kept at its address while the rasteriser lives; owner tells shapes of
  // different fonts apart) at dx, dy quarter pixels from the origin.
  virtual void RenderCached(const uint8_t* shape, size_t size, uint32_t owner, int dx,
                            int dy) = 0;
  virtual void Finish() = 0;
};

// The platform's rasteriser behind the interface: onto the screen or a texture, or (with
// pixels) into a caller's b, g, r, a buffer.
class TVecDrawTextRasteriser : public TTextRasteriser {
 public:
  explicit TVecDrawTextRasteriser(TVnMiniVecDraw* draw) : draw_(draw) {}
  void UsePixels(uint8_t* pixels, int width, int height, int pitchBytes);

  void SetLayerColor(int layer, const TColor& colour, float alpha) override;
  void Begin(float x, float y, const std::shared_ptr<TTexture>& target) override;
  void RenderCached(const uint8_t* shape, size_t size, uint32_t owner, int dx, int dy) override;
  void Finish() override;

 private:
  TVnMiniVecDraw* draw_;
  uint8_t* pixels_ = nullptr;
  int width_ = 0, height_ = 0, pitch_ = 0;
  bool pixelsBegun_ = false;
};

// Test seam: text sprites draw through this rasteriser while it is set (null: the platform's).
void SetTextRasteriserForTesting(TTextRasteriser* rasteriser);
TTextRasteriser* TextRasteriserForTesting();
