/*
 * Shows one texture in a window whose size follows from the texture, the scale and the quarter
 * turn. Init reads the style, loads the texture and passes it to SetImage; SetImage and SetRotate
 * both go through Resize, so window and picture stay in step. Draw builds its spec from the same
 * scale, alpha, mirroring and turn.
 */
#include "core/ui/image.h"

#include <cmath>

#include "core/gfx/renderfront.h"
#include "core/gfx/texture.h"
#include "core/ui/drawfront.h"
#include "core/ui/windowhost.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowstyle.h"

namespace {
void Invalidate() {
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
}

// Halves go up for negative values too: 50.5 gives 51 and -0.5 gives 0.
int RoundHalfUp(float v) { return static_cast<int>(std::floor(v + 0.5f)); }
}  // namespace

TImage::TImage(bool backdrop) {
  flags_ |= kFlagOpaque;
  if (backdrop) flags_ |= kFlagBackdrop;
}

TImage::~TImage() { texture_.reset(); }

// Images made by window type go into the backdrop pass, unlike those built with the constructor's
// default.
TWindow* TImage::Create() { return new TImage(true); }
// The address of Create serves as the class id, as no other function shares it.
TClassId TImage::GetClassId() { return reinterpret_cast<TClassId>(&TImage::Create); }
bool TImage::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }

void TImage::Init(TWindowStyle& style) {
  const str image = style.GetString("image", str());
  const str mask = style.GetString("mask", str());
  float scale = static_cast<float>(style.GetNumber("scale", 1));
  // These are the texture's load flags; flags_ with the underscore holds the window's own.
  unsigned flags = 0;
  if (style.GetBool("alpha", false)) {
    flags_ &= ~kFlagOpaque;
    flags |= TTexture::kLoadAlpha;
  }
  const bool mipmap = style.GetBool("mipmap", false);
  if (mipmap) flags |= TTexture::kLoadMipmap;
  if (style.GetBool("hflip", false)) flip_ |= kFlipX;
  if (style.GetBool("vflip", false)) flip_ |= kFlipY;
  rotate_ = style.GetBool("rotate", false);

  std::shared_ptr<TTexture> texture;
  if (!image.IsEmpty() && !mask.IsEmpty()) {
    texture = TTexture::GetMasked(image, mask, mipmap);
  } else if (!image.IsEmpty()) {
    texture = TTexture::GetWithFlags(image, flags);
  }
  // A scale other than 1 in the style switches autoscale off. On an 800 x 600 display a 1600 x
  // 1200 texture gives 0.5 both ways; sy is not above 1, so sx is used.
  if (texture && scale == 1.0f && style.GetBool("autoscale", false)) {
    int w = 0, h = 0;
    bool full = false;
    if (TWindowHost* host = GetWindowHost()) host->GetDisplayMode(&w, &h, &full);
    const int tw = texture->GetWidth(), th = texture->GetHeight();
    const float sx = tw != 0 ? static_cast<float>(w) / static_cast<float>(tw) : 1.0f;
    const float sy = th != 0 ? static_cast<float>(h) / static_cast<float>(th) : 1.0f;
    scale = sy > 1.0f ? sy : sx;
  }
  // Called even without a texture: the scale is stored and the size is left to the style.
  SetImage(texture, scale);
  TWindow::Init(style);
}

void TImage::Resize() {
  if (!texture_) return;
  int w = RoundHalfUp(static_cast<float>(texture_->GetWidth()) * scale_);
  int h = RoundHalfUp(static_cast<float>(texture_->GetHeight()) * scale_);
  // Swapped after rounding: 100 x 50 at scale 1.01 is 101 x 51, and 51 x 101 when turned.
  if (rotate_) std::swap(w, h);
  SetSize(w, h);
}

void TImage::SetImage(const std::shared_ptr<TTexture>& texture, float scale) {
  texture_ = texture;
  scale_ = scale;
  Resize();
  Invalidate();
}

void TImage::SetRotate(bool on) {
  if (on == rotate_) return;
  rotate_ = on;
  Resize();
  Invalidate();
}

void TImage::SetFlip(int bits) {
  flip_ = bits;
  Invalidate();
}

void TImage::SetAlpha(float alpha) {
  alpha_ = alpha;
  // Worked out afresh on each call, so going from 0.5 back to 1 makes the window opaque again.
  const bool opaque = alpha == 1.0f && texture_ && !texture_->HasAlpha();
  unsigned flags = opaque ? (flags_ | kFlagOpaque) : (flags_ & ~kFlagOpaque);
  SetWindowFlags(flags);
  Invalidate();
}

void TImage::SetBitmap(const str& image, float scale) {
  SetImage(TTexture::GetWithFlags(image, 0), scale);
}

void TImage::Draw() {
  if (!texture_) return;
  TWindowManager* wm = TWindowManager::GetInstance();
  // An image can be drawn without a window manager; it then uses the engine's front.
  TWindowDrawFront* front = wm ? wm->GetDrawFront() : DefaultWindowDrawFront();
  TDrawSpec spec(TVec2(0, 0), alpha_, scale_, flip_ | TDrawSpec::kPivot);
  spec.mPivot = TVec2(0, 0);
  if (rotate_) {
    // A quarter turn about the top-left, then back into the window.
    spec.mMatrix.Rotate(1.5707964f);
    // The turn sends (x, y) to (-y, x), which puts the picture left of the window. Its untured
    // height times the scale moves it back: 100 for a 100 x 50 texture at scale 2.
    spec.mMatrix.Translate(static_cast<float>(texture_->GetHeight()) * scale_, 0);
  }
  front->DrawTextureSpec(texture_, spec);
}
