#pragma once
// Texture data: what a texture keeps to build (and rebuild) its device surface, and the image
// loader. The device side is TDxTextureData (core/gfx/device/dxtexturedata.h).
//
// Pixel buffers are 4 bytes per pixel, blue, green, red, alpha (ARGB values in little-endian
// memory), rows of the given length one after another.
#include <cstdint>
#include <memory>

#include "core/base/str.h"
#include "core/base/vec.h"
#include "platform/gfx/device.h"

class TTexture;

class TTextureData {
 public:
  // Flag bits.
  enum : uint8_t {
    kAlpha = 0x02,       // the surface has an alpha channel
    kImageAlpha = 0x04,  // the image decides kAlpha while loading
    kMipmap = 0x08,
    kSimple = 0x10,    // system-memory surface, copied with Blit, never drawn as a texture
    kOversize = 0x20,  // sides above 1024 allowed ("slow")
    kBlank = 0x80,     // made by code, not from a file
  };

  TTextureData() = default;
  virtual ~TTextureData() = default;
  TTextureData(const TTextureData&) = delete;
  TTextureData& operator=(const TTextureData&) = delete;

  // Drops the surface (names, sizes and flags stay).
  virtual void Release() = 0;
  // Builds the surface again from the file, or blank.
  virtual bool Restore() = 0;
  // Fills the surface from rowLength-pixel rows (the image part; surface format conversion).
  virtual bool LoadFromMemory(int rowLength, int height, const uint32_t* pixels) = 0;
  virtual bool CreateSurface(int width, int height, bool clear) = 0;
  // Copies src (the whole image when null) to (x, y) of target's surface, or to the screen.
  virtual void Blit(int x, int y, const TRect* src, TTexture* target) = 0;
  virtual void Clear() = 0;
  // Pixels of the surface as B, G, R, A and the pitch in pixels; Unlock writes changes back.
  virtual bool Lock(uint32_t** pixels, int* pitch) = 0;
  virtual void Unlock() = 0;
  // The device surface, or null.
  virtual gfx::IDeviceSurface* GetSurface() const = 0;
  virtual gfx::SurfacePtr GetSurfacePtr() const = 0;
  // Whether the device wants square textures.
  virtual bool DeviceNeedsSquareTextures() const = 0;

  // The image loader: file with options after its last "?", mask or null/empty. True when the
  // texture has its size and names (even when the surface could not be made yet).
  bool Load(const char* file, const char* mask);

  str fileName;
  str maskName;
  unsigned imageWidth = 0, imageHeight = 0;
  unsigned surfaceWidth = 0, surfaceHeight = 0;
  unsigned marginX = 0, marginY = 0;
  uint8_t flags = 0;
};

// The platform's texture data (a new TDxTextureData).
std::unique_ptr<TTextureData> NewTextureData();

// Small helpers: set bits, trailing zero bits (0 for 0), the power of two not below v from 2.
int CountBits(uint32_t v);
int CountTrailingZeros(uint32_t v);
unsigned PowerOfTwoFrom2(unsigned v);
