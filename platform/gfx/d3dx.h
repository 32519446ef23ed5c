#pragma once
// The three texture and matrix helpers the renderer takes from the DirectX 7 utility library,
// over our device interface.
#include "platform/gfx/device.h"

namespace gfx {
namespace d3dx {

// Around the renderer's life; nothing to set up, kept for symmetry. Always Ok.
Result Initialize();
Result Uninitialize();

// Left-handed off-centre orthographic projection (row vectors): x in [l, r] -> [-1, 1],
// y in [b, t] -> [-1, 1], z in [zn, zf] -> [0, 1].
Matrix MatrixOrthoOffCenterLH(float l, float r, float b, float t, float zn, float zf);

// Creates a texture surface. width and height are raised to powers of two and cut to the
// device's limits (square when the device wants square textures); mipLevels 0 asks for a full
// chain and returns the count made. format: wanted in, made out; when the device offers no
// texture format of the wanted depth another is chosen (with alpha when alpha was asked).
Result CreateTexture(IDisplayDevice& device, int* width, int* height, int* mipLevels,
                     PixelFormat* format, SurfacePtr* out);

enum class Filter { Point, Linear };

// Fills dstRect (whole texture when null) of level 0 from pixels in srcFormat; srcPitch 0
// means rows of dstRect's width. Lower mip levels are made by the device from level 0.
Result LoadTextureFromMemory(IDeviceSurface* texture, const void* src, const PixelFormat& srcFormat,
                             int srcPitch, const Rect* dstRect, Filter filter);

}  // namespace d3dx
}  // namespace gfx
