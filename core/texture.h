#pragma once
// Textures: an image on the display device. This is the part the display code needs (a
// device surface, loader flags, blank and render-target textures, drawing with a TDrawSpec);
// loading from image files builds on it.
#include <memory>

#include "core/asset.h"
#include "core/str.h"
#include "platform/gfx/device.h"

struct TDrawSpec;

class TTexture : public TAsset {
  TB_ASSET_CLASS(TTexture, TAsset)
 public:
  // Loader flags ("?alpha", "?mipmap", "?simple", "?slow").
  enum Flags { kAlpha = 1, kMipmap = 2, kSimple = 4, kSlow = 8, kRenderTarget = 16 };

  TTexture() = default;
  ~TTexture() override;

  // A blank texture of the size on the display device: 32 bits, with alpha when kAlpha is
  // given, usable as a render target with kRenderTarget. Registered in the asset manager as
  // "%x:tex:r". Empty when there is no display device.
  static std::shared_ptr<TTexture> CreateBlank(int width, int height, int flags);

  gfx::IDeviceSurface* GetSurface() const { return surface_.get(); }
  const gfx::SurfacePtr& GetSurfacePtr() const { return surface_; }
  void SetSurface(gfx::SurfacePtr surface) { surface_ = std::move(surface); }
  int GetFlags() const { return flags_; }
  void SetFlags(int flags) { flags_ = flags; }
  bool IsSimple() const { return (flags_ & kSimple) != 0; }
  bool HasAlphaFlag() const { return (flags_ & kAlpha) != 0; }
  // The surface's size (0 without a surface).
  int GetWidth() const { return surface_ ? surface_->Width() : 0; }
  int GetHeight() const { return surface_ ? surface_->Height() : 0; }

  // Draws the texture through the draw front (inside 2-D mode) as the spec says.
  void Draw(const TDrawSpec& spec);

  void ReleaseVideoMemory() override;
  void Restore() override;

 private:
  gfx::SurfacePtr surface_;
  int flags_ = 0;
  str cacheName_;
  int blankWidth_ = 0, blankHeight_ = 0;
};
