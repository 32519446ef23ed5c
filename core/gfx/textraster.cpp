/*
 * Passes the text drawing's settings and shapes on to the vector rasteriser, and holds the pointer
 * through which tests replace it. For a caller's pixel buffer, UsePixels comes before Begin; the
 * first Begin then opens the buffer, later ones only move the pen, and Finish ends the batch.
 */
#include "core/gfx/textraster.h"

#include "core/gfx/vecdraw.h"

namespace {
TTextRasteriser* g_testRasteriser = nullptr;
}  // namespace

// The pointer is kept, not owned: the caller keeps the object alive and sets null before it goes
// away.
void SetTextRasteriserForTesting(TTextRasteriser* rasteriser) { g_testRasteriser = rasteriser; }
TTextRasteriser* TextRasteriserForTesting() { return g_testRasteriser; }

void TVecDrawTextRasteriser::UsePixels(uint8_t* pixels, int width, int height, int pitchBytes) {
  pixels_ = pixels;
  width_ = width;
  height_ = height;
  pitch_ = pitchBytes;
  pixelsBegun_ = false;
}

void TVecDrawTextRasteriser::SetLayerColor(int layer, const TColor& colour, float alpha) {
  draw_->SetColor(layer, colour, alpha);
}

void TVecDrawTextRasteriser::Begin(float x, float y, const std::shared_ptr<TTexture>& target) {
  if (!pixels_) {
    draw_->Begin(x, y, target);
  } else if (!pixelsBegun_) {
    draw_->BeginPixels(x, y, pixels_, width_, height_, pitch_);
    pixelsBegun_ = true;
  } else {
    draw_->MovePen(x, y);
  }
}

void TVecDrawTextRasteriser::RenderCached(const uint8_t* shape, size_t size, uint32_t owner,
                                          int dx, int dy) {
  // The settings are copied for every shape, so a caller may change them between two shapes of one
  // batch.
  draw_->mScaleX = scaleX;
  draw_->mScaleY = scaleY;
  draw_->mCos = cos;
  draw_->mSin = sin;
  draw_->mStrokeWidth[0] = strokeWidth[0];
  draw_->mStrokeWidth[1] = strokeWidth[1];
  draw_->mSlant = italic ? 1 : 0;
  draw_->mSurfaceOpaque = replaceMode ? 1 : 0;
  draw_->mSurfaceComposite = alphaCompose ? 1 : 0;
  draw_->RenderCached(shape, dx, dy, owner, size);
}

void TVecDrawTextRasteriser::Finish() {
  draw_->End();
  pixelsBegun_ = false;
}
