#pragma once
// The device side of texture data: a surface of the display device used as a texture, made
// through the texture helper (d3dx) or directly (simple textures), filled from 32-bit buffers
// with conversion to the surface's format, locked through a shadow copy when the surface is
// not 32-bit ARGB, and rebuilt after a lost device.
#include <cstdint>
#include <vector>

#include "core/gfx/texturedata.h"
#include "platform/gfx/device.h"

// What texture data needs of the display. The default answers from the display handler
// (GetDisplayRenderer); tests install their own.
class ITextureDisplay {
 public:
  virtual ~ITextureDisplay() = default;
  // The device while a display mode is set (with a 3-D device), else null.
  virtual gfx::IDisplayDevice* Device() = 0;
  virtual int DisplayDepth() = 0;  // 16 or 32
  virtual bool SquareTexturesOnly() = 0;
  virtual bool IsReady() = 0;
  virtual void OutOfVideoMemory() = 0;
  virtual void FlagDxBroken() = 0;
  virtual void FlagDxBrokenThrottled() = 0;
  virtual gfx::SurfacePtr BackBuffer() = 0;
  // True when the screen is drawn scaled (embedded in a host page), with the factor.
  virtual bool ViewportScale(float* scale) {
    *scale = 1.0f;
    return false;
  }
};
// Null restores the default.
void SetTextureDisplayForTesting(ITextureDisplay* display);
ITextureDisplay& TextureDisplay();
// Forgets the remembered alpha texture format (called when a display mode is set up).
void ForgetAlphaTextureFormat();

class TDxTextureData : public TTextureData {
 public:
  TDxTextureData() = default;
  ~TDxTextureData() override;

  void Release() override;
  bool Restore() override;
  bool LoadFromMemory(int rowLength, int height, const uint32_t* pixels) override;
  bool CreateSurface(int width, int height, bool clear) override;
  void Blit(int x, int y, const TRect* src, TTexture* target) override;
  void Clear() override;
  bool Lock(uint32_t** pixels, int* pitch) override;
  void Unlock() override;
  gfx::IDeviceSurface* GetSurface() const override { return surface_.get(); }
  gfx::SurfacePtr GetSurfacePtr() const override { return surface_; }
  bool DeviceNeedsSquareTextures() const override;

  bool MadeByD3dx() const { return madeByD3dx_; }
  bool HasShadowCopy() const { return !shadow_.empty(); }
  int MipLevel() const { return mipLevel_; }

 private:
  gfx::Result CreateSimple(gfx::IDisplayDevice& device, int w, int h);
  bool ConvertIn(int rowLength, const uint32_t* pixels);
  bool ReadBack(uint32_t* out);

  gfx::SurfacePtr surface_;
  int mipLevel_ = 0;
  bool madeByD3dx_ = false;
  bool locked_ = false;
  std::vector<uint32_t> shadow_;
};
