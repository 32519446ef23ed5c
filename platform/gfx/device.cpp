/*
 * Holds the parts of the device layer that work without an open device: names for log lines, state
 * defaults, mask arithmetic, pixel conversion and small matrix and vertex helpers. Channel masks
 * become shifts and widths through MaskShift and MaskBits, PixelCodec keeps those per format, and
 * PixelConverter joins two codecs and replaces them with a copy or a mask where the formats allow
 * it. The free functions depend on their arguments alone and can be called in any order.
 */
#include "platform/gfx/device.h"

#include <cstring>

#include "platform/gfx/picture_fit.h"

namespace gfx {

// Defined here because the header only forward-declares PictureFit, and returning one by value
// needs the full type.
PictureFit IDisplayDevice::GetPictureFit() { return PictureFit(); }

// The switch has no default label, so compilers that check enum switches can report a code without
// a name. Values outside the enum reach the final return.
const char* ResultName(Result r) {
  switch (r) {
    case Result::Ok: return "DD_OK";
    case Result::False: return "S_FALSE";
    case Result::NotImplemented: return "E_NOTIMPL";
    case Result::Pointer: return "E_POINTER";
    case Result::Fail: return "E_FAIL";
    case Result::OutOfMemory: return "E_OUTOFMEMORY";
    case Result::InvalidArg: return "DDERR_INVALIDPARAMS";
    case Result::CurrentlyNotAvail: return "DDERR_CURRENTLYNOTAVAIL";
    case Result::InvalidMode: return "DDERR_INVALIDMODE";
    case Result::InvalidPixelFormat: return "DDERR_INVALIDPIXELFORMAT";
    case Result::NoExclusiveMode: return "DDERR_NOEXCLUSIVEMODE";
    case Result::NotFound: return "DDERR_NOTFOUND";
    case Result::OutOfVideoMemory: return "DDERR_OUTOFVIDEOMEMORY";
    case Result::SurfaceBusy: return "DDERR_SURFACEBUSY";
    case Result::SurfaceLost: return "DDERR_SURFACELOST";
    case Result::UnsupportedFormat: return "DDERR_UNSUPPORTEDFORMAT";
    case Result::WasStillDrawing: return "DDERR_WASSTILLDRAWING";
    case Result::NoPaletteAttached: return "DDERR_NOPALETTEATTACHED";
    case Result::ExclusiveModeAlreadySet: return "DDERR_EXCLUSIVEMODEALREADYSET";
    case Result::NotLocked: return "DDERR_NOTLOCKED";
    case Result::WrongMode: return "DDERR_WRONGMODE";
    case Result::UnsupportedMode: return "DDERR_UNSUPPORTEDMODE";
    case Result::SurfaceNotInVidMem: return "D3DERR_SURFACENOTINVIDMEM";
    case Result::SceneInScene: return "D3DERR_SCENE_IN_SCENE";
    case Result::SceneNotInScene: return "D3DERR_SCENE_NOT_IN_SCENE";
    case Result::SceneBeginFailed: return "D3DERR_SCENE_BEGIN_FAILED";
    case Result::SceneEndFailed: return "D3DERR_SCENE_END_FAILED";
  }
  return "UNKNOWN";
}

const char* RenderStateName(RenderState s) {
  // Indexed by the enum's value, so the order must match RenderState. The assertion below checks
  // only the count: two swapped names would still compile.
  static const char* const kNames[] = {
      "ZEnable", "ZWriteEnable", "AlphaBlendEnable", "SrcBlend", "DestBlend", "AlphaTestEnable",
      "AlphaRef", "AlphaFunc", "CullMode", "ShadeMode", "Lighting", "Ambient", "SpecularEnable",
      "Clipping", "ColorVertex", "NormalizeNormals", "DiffuseMaterialSource",
      "AmbientMaterialSource", "SpecularMaterialSource", "EmissiveMaterialSource",
      "TextureFactor", "Wrap0", "Antialias"};
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<size_t>(RenderState::Count_),
                "one name per render state");
  int i = static_cast<int>(s);
  // Count_ itself and values cast from outside the range give "?" instead of reading past the
  // table.
  return i >= 0 && i < static_cast<int>(RenderState::Count_) ? kNames[i] : "?";
}

const char* StageStateName(StageState s) {
  // Same rule as the render-state table: the order follows StageState, and only the length is
  // checked.
  static const char* const kNames[] = {"ColorOp",   "ColorArg1", "ColorArg2", "AlphaOp",
                                       "AlphaArg1", "AlphaArg2", "MagFilter", "MinFilter",
                                       "MipFilter", "AddressU",  "AddressV"};
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<size_t>(StageState::Count_),
                "one name per stage state");
  int i = static_cast<int>(s);
  return i >= 0 && i < static_cast<int>(StageState::Count_) ? kNames[i] : "?";
}

// One and zero as blend factors make the source replace the target, so turning AlphaBlendEnable on
// by itself changes no colours. States not listed start at 0, which for the ambient and emissive
// sources is kSourceMaterial.
uint32_t DefaultRenderState(RenderState s) {
  switch (s) {
    case RenderState::ZEnable: return 1;
    case RenderState::ZWriteEnable: return 1;
    case RenderState::SrcBlend: return kBlendOne;
    case RenderState::DestBlend: return kBlendZero;
    case RenderState::AlphaFunc: return kCmpAlways;
    case RenderState::CullMode: return kCullCcw;
    case RenderState::ShadeMode: return kShadeGouraud;
    case RenderState::Lighting: return 1;
    case RenderState::Clipping: return 1;
    case RenderState::ColorVertex: return 1;
    case RenderState::DiffuseMaterialSource: return kSourceColor1;
    case RenderState::SpecularMaterialSource: return kSourceColor2;
    case RenderState::TextureFactor: return 0xFFFFFFFFu;
    default: return 0;
  }
}

// Colour starts as texture times current, while alpha comes from the texture alone, so vertex
// alpha has no effect until AlphaOp is changed.
uint32_t DefaultStageState(StageState s) {
  switch (s) {
    case StageState::ColorOp: return kOpModulate;
    case StageState::ColorArg1: return kArgTexture;
    case StageState::ColorArg2: return kArgCurrent;
    case StageState::AlphaOp: return kOpSelectArg1;
    case StageState::AlphaArg1: return kArgTexture;
    case StageState::AlphaArg2: return kArgCurrent;
    case StageState::MagFilter: return kFilterPoint;
    case StageState::MinFilter: return kFilterPoint;
    case StageState::MipFilter: return kMipNone;
    case StageState::AddressU: return kAddressWrap;
    case StageState::AddressV: return kAddressWrap;
    default: return 0;
  }
}

int MaskBits(uint32_t mask) {
  int n = 0;
  // Each round clears the lowest set bit, so 0x07E0 takes six rounds and gives 6.
  for (; mask; mask &= mask - 1) ++n;
  return n;
}

int MaskShift(uint32_t mask) {
  // Zero has to leave early: the loop below ends only on finding a set bit.
  if (!mask) return 0;
  int s = 0;
  while (!(mask & 1u)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// Shift and width describe a channel fully only when its mask is one unbroken run of bits; 0x07E0
// gives shift 5 and width 6.
PixelCodec::Channel PixelCodec::Make(uint32_t mask) {
  Channel c;
  c.mask = mask;
  c.shift = MaskShift(mask);
  c.bits = MaskBits(mask);
  return c;
}

PixelCodec::PixelCodec(const PixelFormat& f)
    : alpha_(Make(f.alpha)), red_(Make(f.red)), green_(Make(f.green)), blue_(Make(f.blue)) {}

PixelConverter::PixelConverter(const PixelFormat& from, const PixelFormat& to)
    : fromBytes_(from.BytesPerPixel()), toBytes_(to.BytesPerPixel()), from_(from), to_(to) {
  const uint32_t rgb = to.red | to.green | to.blue;
  const bool sameColours = from.red == to.red && from.green == to.green && from.blue == to.blue;
  // Three 8-bit channels with 24 distinct bits between them do not overlap, so one mask can keep
  // them all.
  const bool bytes = MaskBits(to.red) == 8 && MaskBits(to.green) == 8 && MaskBits(to.blue) == 8 &&
                     MaskBits(rgb) == 24;
  const bool alphaApart = MaskBits(to.alpha) == 8 && (to.alpha & rgb) == 0;
  if (from == to) {
    // Equal formats are copied raw, so bits outside the channel masks pass through as well.
    kind_ = Kind::Same;
  } else if (from.bits == 32 && to.bits == 32 && sameColours && bytes && (from.alpha & rgb) == 0) {
    if (!to.alpha) {
      kind_ = Kind::Masked;  // the alpha is dropped
      keep_ = rgb;
    } else if (!from.alpha && alphaApart) {
      kind_ = Kind::Masked;  // no alpha reads as opaque
      keep_ = rgb;
      // For kX8R8G8B8 to kA8R8G8B8, 0x00123456 becomes 0xFF123456, the opaque alpha that Unpack
      // would supply.
      set_ = to.alpha;
    } else if (from.alpha == to.alpha && alphaApart) {
      kind_ = Kind::Masked;  // the same channels; other bits go
      keep_ = rgb | to.alpha;
    }
  }
}

// The caller provides room for count pixels in both formats. The buffers must not overlap, as
// equal formats go through memcpy.
void PixelConverter::ConvertRow(const uint8_t* in, uint8_t* out, int count) const {
  // A negative count would otherwise turn into a huge size_t in the copy.
  if (count <= 0) return;
  if (kind_ == Kind::Same) {
    std::memcpy(out, in, static_cast<size_t>(count) * toBytes_);
  } else if (kind_ == Kind::Masked) {
    for (int x = 0; x < count; ++x) WritePixel(out + 4 * x, 4, (ReadPixel(in + 4 * x, 4) & keep_) | set_);
  } else {
    // Input and output advance by their own pixel sizes. From kR5G6B5 to kA8R8G8B8, 0xF800 is read
    // from two bytes, its red 31 widens to 255, and 0xFFFF0000 is written to four.
    for (int x = 0; x < count; ++x)
      WritePixel(out + x * toBytes_, toBytes_, Convert(ReadPixel(in + x * fromBytes_, fromBytes_)));
  }
}

uint32_t PackArgb(const PixelFormat& f, uint32_t argb) { return PixelCodec(f).Pack(argb); }

uint32_t UnpackArgb(const PixelFormat& f, uint32_t pixel) { return PixelCodec(f).Unpack(pixel); }

// The bits run against the depth, so a deeper format has a smaller value. They match
// DeviceDesc::renderDepths, where 0x0F00 holds all four.
uint32_t DepthBit(int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 8: return 0x0800;
    case 16: return 0x0400;
    case 24: return 0x0200;
    default: return 0x0100;
  }
}

// The order of the arguments matters: v * Multiply(a, b) equals (v * a) * b. The sums go into a
// separate matrix, so the result may be assigned back to a or b.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.at(i, k) * b.at(k, j);
      r.at(i, j) = s;
    }
  return r;
}

// All layouts have the same size, so a wrong kind cannot be noticed by length: a lit vertex's
// diffuse at byte 16 would be read as ny.
VertexFormat VertexFormatForKind(int kind) {
  if (kind == 1 || kind == 2) return VertexFormat::Lit;
  if (kind == 3) return VertexFormat::Transformed;
  return VertexFormat::Unlit;
}

}  // namespace gfx
