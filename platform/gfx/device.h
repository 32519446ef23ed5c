#pragma once
// The display device layer: the small subset of the DirectDraw 7 / Direct3D 7 programming model
// that the renderer drives, as our own C++ interface. Two implementations exist: OpenGL 2.1
// fixed function in an SDL2 window (platform/gfx/gl_device.h) and a recording fake with fault
// injection (platform/gfx/fake_device.h).
//
// Conventions kept from the model the renderer was written against:
// - Results are the numeric DirectX codes (Result), so log lines print the familiar values.
// - Screen coordinates grow right and down; pixel (i, j) has its centre at (i, j).
// - Matrices are row-major with row vectors (v' = v * M), 16 floats.
// - Surfaces are described by channel masks; 32-bit colours are ARGB (B, G, R, A in memory).
// - Surfaces and the device are used from one thread at a time. The GL device works only on
//   the thread that made it: from other threads surface and drawing calls answer
//   WasStillDrawing and change nothing (status queries such as IsLost answer normally).
//
// Typical use (windowed; full screen differs as noted):
//   dev.Open(nullptr);                                   // or an adapter from EnumerateAdapters
//   dev.SetCooperativeLevel(CooperativeLevel::Normal, fpu);        // ExclusiveFullScreen, then
//                                                                  // SetDisplayMode(w, h, bpp)
//   primary: CreateSurface({caps = kCapsPrimary})        // | kCapsFlip | kCapsComplex |
//                                                        // kCaps3dDevice, backBufferCount 1;
//                                                        // back = GetAttachedBackBuffer()
//   back:    CreateSurface({w, h, caps = kCapsOffscreenPlain | kCaps3dDevice})
//   z:       CreateSurface({w, h, caps = kCapsZBuffer, zBits}); back->AttachZBuffer(z)
//   dev.CreateDevice(EnumDevices()[i].guid, back)
//   frame:   BeginScene, Clear, Set*State, SetTexture, Draw*Primitive, EndScene
//   present: primary->Blt(&windowRect, back, nullptr)   // full screen: primary->Flip()
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gfx {

// ---------------------------------------------------------------------------------------------
// Result codes (the DirectX values the renderer branches on).
enum class Result : uint32_t {
  Ok = 0x00000000,
  False = 0x00000001,
  NotImplemented = 0x80004001,
  Pointer = 0x80004003,
  Fail = 0x80004005,
  OutOfMemory = 0x8007000E,
  InvalidArg = 0x80070057,              // DDERR_INVALIDPARAMS
  CurrentlyNotAvail = 0x88760028,       // DDERR_CURRENTLYNOTAVAIL
  InvalidMode = 0x88760078,             // DDERR_INVALIDMODE
  InvalidPixelFormat = 0x88760091,      // DDERR_INVALIDPIXELFORMAT
  NoExclusiveMode = 0x887600E1,         // DDERR_NOEXCLUSIVEMODE
  NotFound = 0x887600FF,                // DDERR_NOTFOUND
  OutOfVideoMemory = 0x8876017C,        // DDERR_OUTOFVIDEOMEMORY
  SurfaceBusy = 0x887601AE,             // DDERR_SURFACEBUSY
  SurfaceLost = 0x887601C2,             // DDERR_SURFACELOST
  UnsupportedFormat = 0x887601FE,       // DDERR_UNSUPPORTEDFORMAT
  WasStillDrawing = 0x8876021C,         // DDERR_WASSTILLDRAWING
  NoPaletteAttached = 0x8876023C,       // DDERR_NOPALETTEATTACHED
  ExclusiveModeAlreadySet = 0x88760245, // DDERR_EXCLUSIVEMODEALREADYSET
  NotLocked = 0x88760248,               // DDERR_NOTLOCKED
  WrongMode = 0x8876024B,               // DDERR_WRONGMODE
  UnsupportedMode = 0x8876024E,         // DDERR_UNSUPPORTEDMODE
  SurfaceNotInVidMem = 0x887602EB,      // D3DERR_SURFACENOTINVIDMEM
  SceneInScene = 0x887602F8,            // D3DERR_SCENE_IN_SCENE
  SceneNotInScene = 0x887602F9,         // D3DERR_SCENE_NOT_IN_SCENE
  SceneBeginFailed = 0x887602FA,        // D3DERR_SCENE_BEGIN_FAILED
  SceneEndFailed = 0x887602FB,          // D3DERR_SCENE_END_FAILED
};
inline bool Failed(Result r) { return (static_cast<uint32_t>(r) & 0x80000000u) != 0; }
inline bool Succeeded(Result r) { return !Failed(r); }
inline uint32_t Code(Result r) { return static_cast<uint32_t>(r); }
// The DirectX name of a code ("DDERR_SURFACELOST"); "UNKNOWN" for others.
const char* ResultName(Result r);

// ---------------------------------------------------------------------------------------------
// Small value types.
struct Rect {  // left, top, right (exclusive), bottom (exclusive)
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
  bool operator==(const Rect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const Rect& o) const { return !(*this == o); }
};

struct Guid {
  uint32_t words[4] = {0, 0, 0, 0};
  bool operator==(const Guid& o) const {
    return words[0] == o.words[0] && words[1] == o.words[1] && words[2] == o.words[2] &&
           words[3] == o.words[3];
  }
};

// A pixel format by its channel masks. bits = 0 means "the display's format" in requests.
struct PixelFormat {
  uint32_t bits = 0;
  uint32_t red = 0, green = 0, blue = 0, alpha = 0;
  bool HasAlpha() const { return alpha != 0; }
  int BytesPerPixel() const { return static_cast<int>((bits + 7) / 8); }
  bool operator==(const PixelFormat& o) const {
    return bits == o.bits && red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
  }
  bool operator!=(const PixelFormat& o) const { return !(*this == o); }
};
namespace formats {
constexpr PixelFormat kR5G6B5{16, 0xF800, 0x07E0, 0x001F, 0};
constexpr PixelFormat kX1R5G5B5{16, 0x7C00, 0x03E0, 0x001F, 0};
constexpr PixelFormat kA1R5G5B5{16, 0x7C00, 0x03E0, 0x001F, 0x8000};
constexpr PixelFormat kA4R4G4B4{16, 0x0F00, 0x00F0, 0x000F, 0xF000};
constexpr PixelFormat kR8G8B8{24, 0xFF0000, 0x00FF00, 0x0000FF, 0};
constexpr PixelFormat kX8R8G8B8{32, 0xFF0000, 0x00FF00, 0x0000FF, 0};
constexpr PixelFormat kA8R8G8B8{32, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000};
}  // namespace formats

// Number of set bits of a mask, and its lowest set bit's position (0 for 0).
int MaskBits(uint32_t mask);
int MaskShift(uint32_t mask);
// A format's channels as shifts and widths, worked out once: loops over many pixels make one
// and pack or unpack with it.
class PixelCodec {
 public:
  explicit PixelCodec(const PixelFormat& f);
  // A 32-bit ARGB colour in the format: each channel keeps its top bits; without an alpha mask
  // the alpha is dropped.
  uint32_t Pack(uint32_t argb) const {
    return PackChannel(alpha_, argb >> 24) | PackChannel(red_, argb >> 16) |
           PackChannel(green_, argb >> 8) | PackChannel(blue_, argb);
  }
  // Back to ARGB: channels widened by bit replication; without an alpha mask the alpha is 255,
  // a missing colour channel 0.
  uint32_t Unpack(uint32_t pixel) const {
    uint32_t a = alpha_.mask ? UnpackChannel(alpha_, pixel) : 255u;
    return (a << 24) | (UnpackChannel(red_, pixel) << 16) | (UnpackChannel(green_, pixel) << 8) |
           UnpackChannel(blue_, pixel);
  }

 private:
  struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
  };
  static Channel Make(uint32_t mask);
  static uint32_t PackChannel(const Channel& c, uint32_t argbShifted) {
    uint32_t v8 = argbShifted & 0xFFu;
    uint32_t v = c.bits >= 8 ? (v8 << (c.bits - 8)) : (v8 >> (8 - c.bits));
    return (v << c.shift) & c.mask;
  }
  static uint32_t UnpackChannel(const Channel& c, uint32_t pixel) {
    if (!c.mask) return 0;
    uint32_t v = (pixel & c.mask) >> c.shift;
    if (c.bits >= 8) return v >> (c.bits - 8);
    uint32_t out = 0;
    int have = 0;
    while (have < 8) {
      out = (out << c.bits) | v;
      have += c.bits;
    }
    return out >> (have - 8);
  }

  Channel alpha_, red_, green_, blue_;
};

// Pixels of one format in another, worked out once per format pair: the bits as they are when
// the formats agree; a mask and a fixed alpha when two 32-bit formats share 8-bit colour
// channels (an alpha of 8 bits in the same place, or none on either side); else through ARGB
// with the two codecs. Each way gives what the codecs give.
class PixelConverter {
 public:
  PixelConverter(const PixelFormat& from, const PixelFormat& to);
  uint32_t Convert(uint32_t pixel) const {
    switch (kind_) {
      case Kind::Same: return pixel;
      case Kind::Masked: return (pixel & keep_) | set_;
      default: return to_.Pack(from_.Unpack(pixel));
    }
  }
  // count pixels one after another, from in to out.
  void ConvertRow(const uint8_t* in, uint8_t* out, int count) const;

 private:
  enum class Kind { Same, Masked, Codecs };
  Kind kind_ = Kind::Codecs;
  int fromBytes_ = 0, toBytes_ = 0;
  uint32_t keep_ = 0, set_ = 0;
  PixelCodec from_, to_;
};

// The same for one colour (each call works the format out again).
uint32_t PackArgb(const PixelFormat& f, uint32_t argb);
uint32_t UnpackArgb(const PixelFormat& f, uint32_t pixel);
// Reads / writes one pixel of f.BytesPerPixel() bytes (little-endian).
inline uint32_t ReadPixel(const uint8_t* p, int bytesPerPixel) {
  switch (bytesPerPixel) {
    case 1: return p[0];
    case 2: return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
    case 3: return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    case 4:
      return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    default: return 0;
  }
}
inline void WritePixel(uint8_t* p, int bytesPerPixel, uint32_t value) {
  for (int i = 0; i < bytesPerPixel && i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// ---------------------------------------------------------------------------------------------
// Desktop and adapters.
struct DesktopInfo {
  int colours = -1;        // number of colours; -1 = more than 256 (NUMCOLORS)
  int width = 1024;        // HORZRES
  int height = 768;        // VERTRES
  int bitsPerPixel = 32;
  int refreshRate = 60;
  Rect workArea{0, 0, 1024, 768};
  // Window frame metrics for the "does a window of this client size fit" test
  // (SM_CXEDGE, SM_CYEDGE, SM_CXFRAME, SM_CYFRAME, SM_CYCAPTION).
  int edgeWidth = 2, edgeHeight = 2;
  int frameWidth = 4, frameHeight = 4;
  int captionHeight = 19;
};

struct AdapterInfo {
  bool hasGuid = false;  // the primary display driver has none
  Guid guid;
  std::string description;
  std::string driverName;
};

struct DisplayMode {
  int width = 0, height = 0;
  int bitsPerPixel = 0;
  int refreshRate = 0;
  PixelFormat format;  // filled by GetDisplayMode
};

struct DeviceIdentifier {
  std::string driver;
  std::string description;
  uint32_t driverVersionHigh = 0, driverVersionLow = 0;
  uint32_t vendorId = 0, deviceId = 0, subSysId = 0, revision = 0;
  Guid guid;
};

// One Direct3D device type as enumerated, and the capabilities the renderer reads.
struct DeviceDesc {
  std::string name;
  Guid guid;
  bool hardware = true;                // rasterises in hardware
  bool transformAndLight = true;       // hardware transform and lighting
  uint32_t renderDepths = 0x0F00;      // DDBD bits: 0x0800 8, 0x0400 16, 0x0200 24, 0x0100 32
  bool rgbGouraud = true;              // triangles shade in RGB Gouraud
  bool specularGouraud = true;         // triangles do specular Gouraud in RGB
  int maxTextureWidth = 4096, maxTextureHeight = 4096;
  int maxTextureAspectRatio = 0;       // 0 = no limit
  bool squareTexturesOnly = false;
  bool separateTextureMemories = false;
  bool texturesInVideoMemory = true;   // textures may live in video memory
};
struct ZBufferFormat {
  int depthBits = 16;
  int stencilBits = 0;  // a plain z-buffer format (DDPF_ZBUFFER only) has none
};

// DDBD bits of a bit depth (8, 16, 24, anything else = 32).
uint32_t DepthBit(int bitsPerPixel);

// ---------------------------------------------------------------------------------------------
// Surfaces.
enum SurfaceCaps : uint32_t {  // DDSCAPS values
  kCapsBackBuffer = 0x00000004,
  kCapsComplex = 0x00000008,
  kCapsFlip = 0x00000010,
  kCapsOffscreenPlain = 0x00000040,
  kCapsPrimary = 0x00000200,
  kCapsSystemMemory = 0x00000800,
  kCapsTexture = 0x00001000,
  kCaps3dDevice = 0x00002000,
  kCapsVideoMemory = 0x00004000,
  kCapsZBuffer = 0x00020000,
  kCapsMipmap = 0x00400000,
};

struct SurfaceDesc {
  int width = 0, height = 0;   // ignored for the primary (the display's size)
  PixelFormat format;          // bits 0: the display's format
  uint32_t caps = 0;           // SurfaceCaps bits
  int zBits = 0;               // z-buffers: depth bits
  int mipLevels = 1;           // textures: 1, or 0 = a full chain
  int backBufferCount = 0;     // primary with kCapsFlip | kCapsComplex: 1
  bool hintAntialias = false;  // DDSCAPS2_HINTANTIALIASING
  bool textureStage = false;   // DDSD_TEXTURESTAGE
  int pitch = 0;               // filled on creation (bytes per row of the pixel copy)
};

struct LockedRect {
  uint8_t* bits = nullptr;  // first pixel of the locked rectangle
  int pitch = 0;            // bytes per row
};

enum class BltFilter { Point, Linear };

class IDeviceSurface {
 public:
  virtual ~IDeviceSurface() = default;
  virtual const SurfaceDesc& Desc() const = 0;
  virtual int Width() const { return Desc().width; }
  virtual int Height() const { return Desc().height; }
  virtual const PixelFormat& Format() const { return Desc().format; }

  // Whole surface when rect is null. SurfaceLost while lost, SurfaceBusy when already locked.
  virtual Result Lock(const Rect* rect, LockedRect* out) = 0;
  // Unlocking writes the pixels back to the device. NotLocked when not locked.
  virtual Result Unlock() = 0;
  // Colour fill (value in this surface's format) of rect, or of the whole surface.
  virtual Result ColorFill(const Rect* rect, uint32_t value) = 0;
  // Stretching copy of src's srcRect (whole when null) onto dstRect (whole when null).
  virtual Result Blt(const Rect* dstRect, IDeviceSurface* src, const Rect* srcRect,
                     BltFilter filter = BltFilter::Point) = 0;
  // Copy of src's srcRect (whole when null) to (x, y), same size; InvalidArg when it does not fit.
  virtual Result BltFast(int x, int y, IDeviceSurface* src, const Rect* srcRect) = 0;
  // The software copy a device-context copy would make (GDI stand-in): converts formats and
  // stretches srcRect onto dstRect.
  virtual Result CopyConverted(const Rect& dstRect, IDeviceSurface* src, const Rect& srcRect) = 0;

  // Primary surface: present the back buffer (full screen). WasStillDrawing while busy.
  // The frame is copied: the back buffer keeps its contents. A Blt onto the primary presents
  // as well (windowed).
  virtual Result Flip() = 0;
  // Ok when the last flip (blit) is done, WasStillDrawing while it runs.
  virtual Result GetFlipStatus() = 0;
  virtual Result GetBltStatus() = 0;
  // Ok, or SurfaceLost.
  virtual Result IsLost() = 0;
  virtual Result Restore() = 0;
  // The flip chain's back buffer of a primary created with a back buffer; null otherwise.
  virtual std::shared_ptr<IDeviceSurface> GetAttachedBackBuffer() = 0;
  // Attaching a z-buffer gives this surface depth when it is a render target.
  virtual Result AttachZBuffer(std::shared_ptr<IDeviceSurface> zbuffer) = 0;
  virtual Result DetachZBuffer() = 0;
  virtual std::shared_ptr<IDeviceSurface> AttachedZBuffer() const = 0;
};
using SurfacePtr = std::shared_ptr<IDeviceSurface>;

// ---------------------------------------------------------------------------------------------
// Render and texture-stage states (Direct3D 7 numbering of values).
enum class RenderState {
  ZEnable, ZWriteEnable, AlphaBlendEnable, SrcBlend, DestBlend, AlphaTestEnable, AlphaRef,
  AlphaFunc, CullMode, ShadeMode, Lighting, Ambient, SpecularEnable, Clipping, ColorVertex,
  NormalizeNormals, DiffuseMaterialSource, AmbientMaterialSource, SpecularMaterialSource,
  EmissiveMaterialSource, TextureFactor, Wrap0, Antialias,
  Count_
};
enum Blend : uint32_t {
  kBlendZero = 1, kBlendOne = 2, kBlendSrcColor = 3, kBlendInvSrcColor = 4, kBlendSrcAlpha = 5,
  kBlendInvSrcAlpha = 6, kBlendDestAlpha = 7, kBlendInvDestAlpha = 8, kBlendDestColor = 9,
  kBlendInvDestColor = 10,
};
enum Cmp : uint32_t {
  kCmpNever = 1, kCmpLess = 2, kCmpEqual = 3, kCmpLessEqual = 4, kCmpGreater = 5,
  kCmpNotEqual = 6, kCmpGreaterEqual = 7, kCmpAlways = 8,
};
enum Cull : uint32_t { kCullNone = 1, kCullCw = 2, kCullCcw = 3 };
enum Shade : uint32_t { kShadeFlat = 1, kShadeGouraud = 2 };
enum MaterialSource : uint32_t { kSourceMaterial = 0, kSourceColor1 = 1, kSourceColor2 = 2 };
enum Antialias : uint32_t { kAntialiasNone = 0, kAntialiasSortDependent = 1,
                            kAntialiasSortIndependent = 2 };

const char* RenderStateName(RenderState s);

enum class StageState {
  ColorOp, ColorArg1, ColorArg2, AlphaOp, AlphaArg1, AlphaArg2, MagFilter, MinFilter, MipFilter,
  AddressU, AddressV,
  Count_
};
const char* StageStateName(StageState s);

enum TextureOp : uint32_t {
  kOpDisable = 1, kOpSelectArg1 = 2, kOpSelectArg2 = 3, kOpModulate = 4, kOpModulate2x = 5,
  kOpModulate4x = 6, kOpAdd = 7, kOpAddSigned = 8, kOpSubtract = 10,
};
enum TextureArg : uint32_t {
  kArgDiffuse = 0, kArgCurrent = 1, kArgTexture = 2, kArgTFactor = 3, kArgSpecular = 4,
  kArgComplement = 0x10, kArgAlphaReplicate = 0x20,  // modifiers, or-ed onto an argument
};
// Filters: magnification / minification 1 point, 2 linear; mip 1 none, 2 point, 3 linear.
enum TextureFilter : uint32_t {
  kFilterPoint = 1, kFilterLinear = 2,
  kMipNone = 1, kMipPoint = 2, kMipLinear = 3,
};
enum TextureAddress : uint32_t { kAddressWrap = 1, kAddressMirror = 2, kAddressClamp = 3 };

// The device's values before any Set call.
uint32_t DefaultRenderState(RenderState s);
uint32_t DefaultStageState(StageState s);

enum class TransformType { World, View, Projection };

struct Matrix {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // row-major
  static Matrix Identity() { return Matrix(); }
  float& at(int row, int col) { return m[row * 4 + col]; }
  float at(int row, int col) const { return m[row * 4 + col]; }
};
Matrix Multiply(const Matrix& a, const Matrix& b);  // a then b (row vectors)

struct Viewport {
  int x = 0, y = 0, width = 0, height = 0;
  float minZ = 0.0f, maxZ = 1.0f;
};

struct ColorValue { float r = 0, g = 0, b = 0, a = 0; };
struct Material {
  ColorValue diffuse, ambient, specular, emissive;
  float power = 0;
};

// ---------------------------------------------------------------------------------------------
// Vertices: every layout is 32 bytes (the kinds of the renderer's vertex sets).
enum class VertexFormat {
  Unlit,        // x, y, z, nx, ny, nz, tu, tv; lit by the device
  Lit,          // x, y, z, reserved, diffuse, specular, tu, tv
  Transformed,  // sx, sy, sz, rhw, diffuse, specular, tu, tv (screen coordinates)
};
struct UnlitVertex { float x, y, z, nx, ny, nz, tu, tv; };
struct LitVertex { float x, y, z, reserved; uint32_t diffuse, specular; float tu, tv; };
struct TransformedVertex { float sx, sy, sz, rhw; uint32_t diffuse, specular; float tu, tv; };
static_assert(sizeof(UnlitVertex) == 32 && sizeof(LitVertex) == 32 &&
                  sizeof(TransformedVertex) == 32,
              "vertex layouts are 32 bytes");
constexpr int kVertexSize = 32;
// Vertex-set kinds: 1 and 2 lit, 3 transformed, every other value unlit.
VertexFormat VertexFormatForKind(int kind);

enum class Primitive : uint32_t {
  PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5,
  TriangleFan = 6,
};

enum ClearFlags : uint32_t { kClearTarget = 1, kClearZBuffer = 2 };

enum class CooperativeLevel { Normal, ExclusiveFullScreen };

// ---------------------------------------------------------------------------------------------
// The display device: DirectDraw object, Direct3D object and 3-D device in one.
struct PictureFit;  // platform/gfx/picture_fit.h

class IDisplayDevice {
 public:
  virtual ~IDisplayDevice() = default;

  // --- Desktop facts (valid without Open) ---
  virtual DesktopInfo GetDesktop() = 0;
  // The display adapters; position 0 is the primary display driver (no GUID).
  virtual std::vector<AdapterInfo> EnumerateAdapters() = 0;

  // --- DirectDraw ---
  // Opens the DirectDraw object on an adapter (null: the primary display driver).
  virtual Result Open(const AdapterInfo* adapter) = 0;
  // Releases the device, every surface's device side and the DirectDraw object; restores the
  // display mode. Surfaces still held by callers become lost.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual Result SetCooperativeLevel(CooperativeLevel level, bool fpuPreserve) = 0;
  // Ok while the device can be used; WrongMode after a mode change by someone else,
  // NoExclusiveMode / ExclusiveModeAlreadySet while another program holds the display.
  virtual Result TestCooperativeLevel() = 0;
  virtual Result GetAvailableVideoMemory(uint32_t* total, uint32_t* free) = 0;
  virtual std::vector<DisplayMode> EnumDisplayModes() = 0;
  virtual Result SetDisplayMode(int width, int height, int bitsPerPixel) = 0;
  virtual Result RestoreDisplayMode() = 0;
  virtual Result GetDisplayMode(DisplayMode* out) = 0;
  virtual Result CreateSurface(const SurfaceDesc& desc, SurfacePtr* out) = 0;
  virtual Result RestoreAllSurfaces() = 0;
  virtual Result FlipToGdiSurface() = 0;
  // Waits for the vertical blank (GL: the next present swaps in step with it).
  virtual Result WaitForVerticalBlank() = 0;
  virtual Result EvictManagedTextures() = 0;
  virtual Result GetDeviceIdentifier(DeviceIdentifier* out) = 0;

  // --- Direct3D ---
  virtual std::vector<DeviceDesc> EnumDevices() = 0;
  virtual std::vector<ZBufferFormat> EnumZBufferFormats() = 0;
  // RGB texture formats (bump-map and luminance formats are never offered).
  virtual std::vector<PixelFormat> EnumTextureFormats() = 0;
  // Creates the 3-D device of the given type on a render-target surface (the back buffer).
  virtual Result CreateDevice(const Guid& deviceType, SurfacePtr renderTarget) = 0;
  virtual void ReleaseDevice() = 0;
  virtual bool HasDevice() const = 0;
  virtual DeviceDesc GetCaps() = 0;  // of the created device

  // --- 3-D device ---
  virtual Result BeginScene() = 0;
  virtual Result EndScene() = 0;
  // Clears within the viewport (and the rects, when given).
  virtual Result Clear(const std::vector<Rect>* rects, uint32_t flags, uint32_t argb, float z) = 0;
  virtual Result SetRenderState(RenderState state, uint32_t value) = 0;
  virtual uint32_t GetRenderState(RenderState state) = 0;
  // Texture stage 0 only.
  virtual Result SetTextureStageState(StageState state, uint32_t value) = 0;
  virtual uint32_t GetTextureStageState(StageState state) = 0;
  virtual Result SetTexture(IDeviceSurface* texture) = 0;  // null: none
  virtual Result SetTransform(TransformType type, const Matrix& m) = 0;
  virtual Matrix GetTransform(TransformType type) = 0;
  // InvalidArg when the viewport does not lie inside the render target.
  virtual Result SetViewport(const Viewport& vp) = 0;
  virtual Viewport GetViewport() = 0;
  virtual Result SetMaterial(const Material& m) = 0;
  virtual Result SetRenderTarget(SurfacePtr target) = 0;
  virtual SurfacePtr GetRenderTarget() = 0;
  virtual Result DrawPrimitive(Primitive type, VertexFormat format, const void* vertices,
                               uint32_t vertexCount) = 0;
  virtual Result DrawIndexedPrimitive(Primitive type, VertexFormat format, const void* vertices,
                                      uint32_t vertexCount, const uint16_t* indices,
                                      uint32_t indexCount) = 0;

  // --- The window ---
  // How the primary surface's picture lies in the game window now: the one fit that presents
  // draw with and that mouse positions go back through. The empty fit (the default, and
  // while no primary exists) passes points through unchanged.
  virtual PictureFit GetPictureFit();
};

}  // namespace gfx
