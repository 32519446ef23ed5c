#pragma once
// Textures: a picture on the display device, loaded from a PNG, JPEG or JPEG-2000 file (with
// an optional mask supplying its alpha) or made blank by code (off-screen pictures, render
// targets). Textures are cached by name in the asset manager and shared.
//
// Image names may carry options after their last "?": "slow" (sides above 1024; also simple),
// "simple" (copied with Blit, never drawn as a quad), "alpha", "mipmap". A name without
// extension tries ".png", ".jpg", ".jp2" in that order. Main thread only.
#include <cstdint>
#include <memory>

#include "core/assets/asset.h"
#include "core/base/str.h"
#include "core/gfx/texturedata.h"
#include "core/base/vec.h"
#include "platform/gfx/device.h"

struct TDrawSpec;

class TTexture : public TAsset {
  TB_ASSET_CLASS(TTexture, TAsset)
 public:
  // Flags of CreateBlank.
  enum Flags { kAlpha = 1, kMipmap = 2, kSimple = 4, kSlow = 8, kRenderTarget = 16 };
  // Flags of GetWithFlags: with neither alpha flag the image decides.
  enum LoadFlags : unsigned { kLoadMipmap = 1, kLoadAlpha = 2, kLoadNoAlpha = 4 };

  TTexture();
  ~TTexture() override;

  // Cache name file + (":a" with kLoadAlpha) + (":m" with kLoadMipmap) + ":tex".
  static std::shared_ptr<TTexture> GetWithFlags(str file, unsigned flags);
  // A simple texture (cursor images): cache name file + ":s:tex".
  static std::shared_ptr<TTexture> Get(str file);
  // An image with a separate mask for its alpha: file + ":" + mask + (":m") + ":tex".
  static std::shared_ptr<TTexture> GetMasked(str file, str mask, bool mipmaps);
  // A blank (cleared) texture of the size under "%x:tex:r"; empty when no surface was made.
  // flags: kAlpha, kSimple (the others are accepted for the display code's use).
  static std::shared_ptr<TTexture> CreateBlank(int width, int height, int flags);
  // A new empty texture entered under the name (an empty name: "%x:tex:r").
  static std::shared_ptr<TTexture> Create(str name);

  // Writes the image as ".jpg" (quality 0 to 1) or ".png".
  bool Save(str file, float quality);
  bool Lock(uint32_t** pixels, int* pitch);
  void Unlock();

  virtual void Draw(const TDrawSpec& spec);
  // Draws at (x, y) with alpha, a uniform scale, a rotation (radians) and draw flags.
  virtual void DrawAt(float x, float y, float alpha = 1.0f, float scale = 1.0f, float angle = 0.0f,
                      int flags = 0);
  // Copies src of the image (whole when null) to (x, y) of target, or to the screen. Between
  // frames only.
  virtual void Blit(int x, int y, const TRect* src = nullptr, TTexture* target = nullptr);
  // The image size in pixels (not the surface's).
  virtual int GetWidth() const;
  virtual int GetHeight() const;
  // Image size plus twice the margin, each rounded up to even.
  void GetSurfaceSize(int* width, int* height) const;

  bool IsSimple() const { return data_ && (data_->flags & TTextureData::kSimple); }
  bool HasAlpha() const { return data_ && (data_->flags & TTextureData::kAlpha); }
  bool HasAlphaFlag() const { return HasAlpha(); }
  TTextureData* GetData() const { return data_.get(); }
  gfx::IDeviceSurface* GetSurface() const { return data_ ? data_->GetSurface() : nullptr; }
  gfx::SurfacePtr GetSurfacePtr() const { return data_ ? data_->GetSurfacePtr() : nullptr; }

  void ReleaseVideoMemory() override;
  void Restore() override;

 protected:
  // Draws the source rectangle src (image pixels) of the sheet with spec's transform.
  void DrawQuad(const TDrawSpec& spec);

 private:
  static std::shared_ptr<TTexture> Lookup(const str& cacheName);

  std::unique_ptr<TTextureData> data_;
  str cacheName_;
};

// The cache-name form of a file name ("\\" becomes "/").
str TextureFileKey(const str& file);
