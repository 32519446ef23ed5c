/*
 * Builds the projection matrix, fits texture requests to the device and fills textures with
 * converted pixels. CreateTexture settles size, level count and format from the device's caps and
 * format list, then writes the settled values back. A caller has to lay out its pixels by the
 * returned size before LoadTextureFromMemory copies them in under a lock.
 */
#include "platform/gfx/d3dx.h"

#include <algorithm>

namespace gfx {
namespace d3dx {

Result Initialize() { return Result::Ok; }
Result Uninitialize() { return Result::Ok; }

// Row 3 carries the translation because vectors are rows. With l = 0 and r = 640, x = 640 gives
// 640 * 2/640 - 1 = 1. The two bounds of an axis must differ, since their difference is a divisor.
Matrix MatrixOrthoOffCenterLH(float l, float r, float b, float t, float zn, float zf) {
  Matrix m;
  m.at(0, 0) = 2.0f / (r - l);
  m.at(1, 1) = 2.0f / (t - b);
  m.at(2, 2) = 1.0f / (zf - zn);
  m.at(3, 0) = (l + r) / (l - r);
  m.at(3, 1) = (t + b) / (b - t);
  m.at(3, 2) = zn / (zn - zf);
  m.at(3, 3) = 1.0f;
  return m;
}

namespace {

// Gives 1 for 0, 256 for 256 and 512 for 257; the cap at 1 << 30 keeps the shift from overflowing.
int PowerOfTwoAtLeast(int v) {
  int p = 1;
  while (p < v && p < (1 << 30)) p <<= 1;
  return p;
}

bool Offered(const std::vector<PixelFormat>& list, const PixelFormat& f) {
  return std::find(list.begin(), list.end(), f) != list.end();
}

// When kA1R5G5B5 is wanted and only kA8R8G8B8 and kA4R4G4B4 are offered, the depth pass picks
// kA4R4G4B4, although kA8R8G8B8 comes first in the list.
PixelFormat ChooseFormat(const std::vector<PixelFormat>& offered, const PixelFormat& want) {
  if (Offered(offered, want)) return want;
  static const std::vector<PixelFormat> withAlpha = {formats::kA8R8G8B8, formats::kA4R4G4B4,
                                                     formats::kA1R5G5B5};
  static const std::vector<PixelFormat> opaque = {formats::kX8R8G8B8, formats::kR5G6B5,
                                                  formats::kX1R5G5B5, formats::kR8G8B8};
  const std::vector<PixelFormat>& order = want.HasAlpha() ? withAlpha : opaque;
  // The same depth first, then any depth.
  for (const PixelFormat& f : order)
    if (f.bits == want.bits && Offered(offered, f)) return f;
  for (const PixelFormat& f : order)
    if (Offered(offered, f)) return f;
  for (const PixelFormat& f : offered)
    if (f.HasAlpha() == want.HasAlpha()) return f;
  return offered.empty() ? want : offered.front();
}

}  // namespace

Result CreateTexture(IDisplayDevice& device, int* width, int* height, int* mipLevels,
                     PixelFormat* format, SurfacePtr* out) {
  if (!width || !height || !format || !out) return Result::InvalidArg;
  if (!device.HasDevice()) return Result::Fail;
  DeviceDesc caps = device.GetCaps();
  int w = PowerOfTwoAtLeast(std::max(1, *width));
  int h = PowerOfTwoAtLeast(std::max(1, *height));
  if (caps.maxTextureWidth > 0) w = std::min(w, caps.maxTextureWidth);
  if (caps.maxTextureHeight > 0) h = std::min(h, caps.maxTextureHeight);
  if (caps.squareTexturesOnly) w = h = std::max(w, h);
  int maxLevels = 1;
  // The longer side sets the chain: 256 by 64 gives nine levels, 256 down to 1.
  for (int s = std::max(w, h); s > 1; s >>= 1) ++maxLevels;
  int levels = mipLevels ? *mipLevels : 1;
  if (levels <= 0 || levels > maxLevels) levels = maxLevels;

  PixelFormat f = ChooseFormat(device.EnumTextureFormats(), *format);
  SurfaceDesc d;
  d.width = w;
  d.height = h;
  d.format = f;
  d.caps = kCapsTexture | (levels > 1 ? kCapsMipmap : 0u);
  d.mipLevels = levels;
  SurfacePtr s;
  Result r = device.CreateSurface(d, &s);
  // Outputs are written only after success, so a failure leaves the caller's request intact.
  if (Failed(r)) return r;
  *width = w;
  *height = h;
  if (mipLevels) *mipLevels = levels;
  *format = f;
  *out = std::move(s);
  return Result::Ok;
}

Result LoadTextureFromMemory(IDeviceSurface* texture, const void* src, const PixelFormat& sf,
                             int srcPitch, const Rect* dstRect, Filter) {
  if (!texture || !src) return Result::InvalidArg;
  Rect d = dstRect ? *dstRect : Rect{0, 0, texture->Width(), texture->Height()};
  if (d.left < 0 || d.top < 0 || d.right > texture->Width() || d.bottom > texture->Height() ||
      d.Empty())
    return Result::InvalidArg;
  int sb = sf.BytesPerPixel();
  if (sb < 1 || sb > 4) return Result::InvalidArg;
  if (srcPitch <= 0) srcPitch = d.Width() * sb;
  LockedRect lr;
  Result r = texture->Lock(&d, &lr);
  if (Failed(r)) return r;
  const PixelFormat& df = texture->Format();
  const auto* base = static_cast<const uint8_t*>(src);
  const PixelConverter convert(sf, df);
  // Both pointers start at the rectangle's first pixel, so d.left and d.top are not added here.
  for (int y = 0; y < d.Height(); ++y)
    convert.ConvertRow(base + static_cast<size_t>(y) * srcPitch, lr.bits + static_cast<size_t>(y) * lr.pitch, d.Width());
  // Unlocking writes the pixels to the device, so its failure is the caller's failure too.
  return texture->Unlock();
}

}  // namespace d3dx
}  // namespace gfx
