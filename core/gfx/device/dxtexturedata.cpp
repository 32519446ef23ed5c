/*
 * Gives a texture its surface on the display device and moves pixels between 32-bit ARGB buffers
 * and the surface's own format. CreateSurface comes first: simple textures try CreateSimple, and
 * the texture helper serves the rest as well as simple ones that failed. LoadFromMemory then fills
 * the surface, Lock and Unlock open it for editing, and Blit copies it to another texture or the
 * back buffer. Device access and trouble reports go through TextureDisplay(), which answers from
 * the renderer unless a test display is installed. The image size outlives the surface, so Restore
 * can build a new one after a lost device.
 */
#include "core/gfx/device/dxtexturedata.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/debuglog.h"
#include "core/gfx/device/ddisplay.h"
#include "core/gfx/device/dxcontext.h"
#include "core/gfx/device/renderer.h"
#include "core/files/file.h"
#include "core/gfx/device/displayhost.h"
#include "core/gfx/texture.h"
#include "platform/gfx/d3dx.h"

using gfx::Result;

namespace {

const char* const kFile = ".\\dxtexturedata";

// The renderer is looked up on each call rather than kept, so texture data can be used before a
// renderer exists and after it is gone. Without one the answers are no device, depth 32, not
// square and not ready.
class RendererTextureDisplay : public ITextureDisplay {
 public:
  gfx::IDisplayDevice* Device() override {
    TRenderer* r = GetDisplayRenderer();
    gfx::IDisplayDevice* d = r ? r->GetDevice() : nullptr;
    // A device object that has no 3-D device counts as none, which sends CreateSurface down its
    // path without a device.
    return d && d->HasDevice() ? d : nullptr;
  }
  int DisplayDepth() override {
    TRenderer* r = GetDisplayRenderer();
    return r && r->DisplayDepth() == 16 ? 16 : 32;
  }
  bool SquareTexturesOnly() override {
    TRenderer* r = GetDisplayRenderer();
    return r && r->RequiresSquareTextures();
  }
  bool IsReady() override {
    TRenderer* r = GetDisplayRenderer();
    return r && r->IsReady();
  }
  void OutOfVideoMemory() override {
    if (TRenderer* r = GetDisplayRenderer()) r->OutOfVideoMemory();
  }
  void FlagDxBroken() override {
    if (TRenderer* r = GetDisplayRenderer()) r->FlagDxBroken();
  }
  void FlagDxBrokenThrottled() override {
    if (TRenderer* r = GetDisplayRenderer()) r->FlagDxBrokenThrottled();
  }
  gfx::SurfacePtr BackBuffer() override {
    TRenderer* r = GetDisplayRenderer();
    return r && r->GetContext() ? r->GetContext()->GetBackBuffer() : nullptr;
  }
  bool ViewportScale(float* scale) override {
    *scale = 1.0f;
    TDisplayHost* d = GetDisplayHost();
    return d && d->GetViewportScale(scale);
  }
};

RendererTextureDisplay g_rendererDisplay;
// Not owned: an installed display must stay alive until another one, or null, is set.
ITextureDisplay* g_display = nullptr;

// The remembered alpha texture format and the depth it was chosen for.
struct AlphaChoice {
  bool valid = false;
  int depth = 0;
  gfx::PixelFormat format;
};
// Shared by all textures. CreateSimple chooses again when the depth differs, and
// ForgetAlphaTextureFormat empties it.
AlphaChoice g_alphaChoice;
// Set by the first refused copy in Blit and not cleared afterwards, so later refusals go to the
// manual conversion without a log line.
bool g_loggedBlitError = false;

// More than logging: an out-of-memory result is first passed to the display, where the renderer
// may switch to its low memory mode. The line is a fixed number given by the caller that tells the
// places apart in the log.
void DxError(Result r, int line) {
  if (r == Result::OutOfVideoMemory) TextureDisplay().OutOfVideoMemory();
  LogPrintf("DX Error: %s (0x%x), File %s, Line %d", "", gfx::Code(r), kFile, line);
}

// Takes the format of exactly this depth with the most alpha bits, the first one listed winning a
// tie. Formats with fewer than 3 blue bits are passed over: at depth 16 an A8R3G3B2 has 8 alpha
// bits but only 2 blue, so A4R4G4B4 with 4 alpha bits is taken, and it also beats A1R5G5B5.
void ChooseAlphaFormat(gfx::IDisplayDevice& device, int depth) {
  AlphaChoice choice;
  choice.depth = depth;
  int bestAlpha = -1;
  for (const gfx::PixelFormat& f : device.EnumTextureFormats()) {
    if (!f.HasAlpha() || static_cast<int>(f.bits) != depth) continue;
    int a = CountBits(f.alpha);
    if (a > bestAlpha && CountBits(f.blue) >= 3) {
      bestAlpha = a;
      choice.format = f;
      choice.valid = true;
    }
  }
  g_alphaChoice = choice;
  g_alphaChoice.valid = true;  // remembered even when nothing fit (format bits 0)
}

gfx::PixelFormat DisplayFormat(gfx::IDisplayDevice& device, int depth) {
  gfx::DisplayMode mode;
  // A mode that reports 0 bits is treated like a failed query, and the format then follows from
  // the depth alone.
  if (gfx::Succeeded(device.GetDisplayMode(&mode)) && mode.format.bits != 0) return mode.format;
  return depth == 16 ? gfx::formats::kR5G6B5 : gfx::formats::kX8R8G8B8;
}

// One channel of an 8-bit value into a mask, and back.
inline uint32_t ToMask(uint32_t v8, uint32_t mask) {
  // Keeps the top bits of the value and shifts them to the mask's place. For 0xFF and mask 0xF800
  // there are 5 bits: 0xFF >> 3 is 31, and 31 << 11 is 0xF800. An empty mask gives 0, so a missing
  // channel adds nothing to the pixel.
  int bits = CountBits(mask);
  if (bits == 0) return 0;
  uint32_t v = bits >= 8 ? v8 << (bits - 8) : v8 >> (8 - bits);
  return (v << CountTrailingZeros(mask)) & mask;
}
inline uint32_t FromMask(uint32_t pixel, uint32_t mask) {
  int bits = CountBits(mask);
  if (bits == 0) return 0;
  uint32_t v = (pixel & mask) >> CountTrailingZeros(mask);
  // The low bits are filled with zeros, not with a copy of the high ones, so a full 5-bit channel
  // of 31 comes back as 248, not 255.
  return bits >= 8 ? v >> (bits - 8) : v << (8 - bits);
}

}  // namespace

void SetTextureDisplayForTesting(ITextureDisplay* display) {
  g_display = display;
}
ITextureDisplay& TextureDisplay() {
  return g_display ? *g_display : g_rendererDisplay;
}
void ForgetAlphaTextureFormat() {
  g_alphaChoice = AlphaChoice();
}

std::unique_ptr<TTextureData> NewTextureData() {
  return std::unique_ptr<TTextureData>(new TDxTextureData());
}

TDxTextureData::~TDxTextureData() {
  // The z-buffer is detached while the surface is still held, since the pointer is gone after the
  // reset.
  if (surface_ && surface_->AttachedZBuffer()) surface_->DetachZBuffer();
  surface_.reset();
}

bool TDxTextureData::DeviceNeedsSquareTextures() const {
  return TextureDisplay().SquareTexturesOnly();
}

// The image and surface sizes are left as they are, because Restore creates the new surface from
// the image size.
void TDxTextureData::Release() {
  surface_.reset();
  shadow_.clear();
  locked_ = false;
}

// Makes a plain surface without the helper, trying formats and memory kinds in turn. On failure
// surface_ is null, which is how CreateSurface knows that the helper still has to be tried.
Result TDxTextureData::CreateSimple(gfx::IDisplayDevice& device, int w, int h) {
  ITextureDisplay& display = TextureDisplay();
  int depth = display.DisplayDepth();
  gfx::PixelFormat displayFormat = DisplayFormat(device, depth);
  // Oversize textures go to system memory even where the device can keep textures in video memory.
  bool systemMemory = !device.GetCaps().texturesInVideoMemory || (flags & kOversize);
  gfx::SurfaceDesc d;
  d.width = w;
  d.height = h;
  d.caps =
      gfx::kCapsOffscreenPlain | (systemMemory ? gfx::kCapsSystemMemory : gfx::kCapsVideoMemory);
  Result r;
  if (flags & kAlpha) {
    if (!g_alphaChoice.valid || g_alphaChoice.depth != depth) ChooseAlphaFormat(device, depth);
    std::vector<gfx::PixelFormat> tries;
    // Format bits of 0 mean that the search found nothing, so only the format derived below is
    // tried.
    if (g_alphaChoice.format.bits) tries.push_back(g_alphaChoice.format);
    gfx::PixelFormat withAlpha = displayFormat;
    if (depth == 16) {
      withAlpha = gfx::formats::kA4R4G4B4;
    } else {
      // The display's colour masks are kept and the top byte becomes alpha, which turns X8R8G8B8
      // into A8R8G8B8.
      withAlpha.bits = 32;
      withAlpha.alpha = 0xFF000000u;
    }
    tries.push_back(withAlpha);
    // Starting from a failure lets the loop run its first round; it stops at the first format the
    // device accepts.
    r = Result::Fail;
    for (size_t i = 0; i < tries.size() && gfx::Failed(r); ++i) {
      d.format = tries[i];
      r = device.CreateSurface(d, &surface_);
      if (gfx::Failed(r) && i == 0 && g_alphaChoice.format.bits) DxError(r, 355);
    }
    if (gfx::Failed(r)) {
      // The second pass insists on video memory, for devices that refused these formats in system
      // memory.
      d.caps |= gfx::kCapsVideoMemory;
      d.caps &= ~gfx::kCapsSystemMemory;
      for (size_t i = 0; i < tries.size() && gfx::Failed(r); ++i) {
        d.format = tries[i];
        r = device.CreateSurface(d, &surface_);
      }
    }
    if (gfx::Failed(r)) {
      // The last resort gives up alpha: a texture surface in the display's own format. It counts
      // as success, and the log line below tells that alpha is missing.
      d.caps = gfx::kCapsTexture;
      d.format = displayFormat;
      r = device.CreateSurface(d, &surface_);
    }
    if (gfx::Succeeded(r) && surface_ && !surface_->Format().HasAlpha())
      LogPrintf("SURFACE request FAILED to get DDPF_ALPHAPIXELS.");
  } else {
    d.format = displayFormat;
    r = device.CreateSurface(d, &surface_);
    // An unsupported mode is not tried again in other memory, as CreateSurface deals with that
    // result itself.
    if (gfx::Failed(r) && r != Result::UnsupportedMode) {
      DxError(r, 456);
      // Exactly one of the two memory bits is set here, so flipping both swaps system memory for
      // video memory or the reverse.
      d.caps ^= gfx::kCapsSystemMemory | gfx::kCapsVideoMemory;
      r = device.CreateSurface(d, &surface_);
      if (gfx::Failed(r)) DxError(r, 459);
    }
  }
  if (gfx::Failed(r)) surface_.reset();
  return r;
}

// True does not promise a surface. It is also returned for blank textures while there is no
// device, and when the display is not ready or lost the surface, so callers must check
// GetSurface().
bool TDxTextureData::CreateSurface(int width, int height, bool clear) {
  ITextureDisplay& display = TextureDisplay();
  // The old surface goes before the size is checked, so a call with a zero or negative size still
  // leaves the texture empty.
  Release();
  if (width <= 0 || height <= 0) return false;
  marginX = marginY = 0;
  int w = width, h = height;
  // Simple textures keep their shape even on devices that want squares. For the others the larger
  // of the two rounded sides is used both ways.
  if (!(flags & kSimple) && display.SquareTexturesOnly() && w != h) {
    int side = static_cast<int>(std::max(PowerOfTwoFrom2(w), PowerOfTwoFrom2(h)));
    w = h = side;
  }
  gfx::IDisplayDevice* device = display.Device();
  if (!device) {
    imageWidth = PowerOfTwoFrom2(width);
    imageHeight = PowerOfTwoFrom2(height);
    return (flags & kBlank) != 0;
  }
  int depth = display.DisplayDepth();
  Result r = Result::Ok;
  if (flags & kSimple) {
    r = CreateSimple(*device, w, h);
    // An opaque simple texture in an unsupported mode is treated as if there were no device, and
    // the helper is not tried.
    if (r == Result::UnsupportedMode && !(flags & kAlpha)) {
      imageWidth = PowerOfTwoFrom2(width);
      imageHeight = PowerOfTwoFrom2(height);
      return (flags & kBlank) != 0;
    }
    if (gfx::Failed(r)) DxError(r, 535);
    madeByD3dx_ = false;
    mipLevel_ = 0;
  }
  // Reached with no surface both by ordinary textures and by simple ones whose direct creation
  // failed.
  if (!surface_) {
    gfx::PixelFormat want;
    if (depth == 16)
      want = (flags & kAlpha) ? gfx::formats::kA4R4G4B4 : gfx::formats::kR5G6B5;
    else
      want = (flags & kAlpha) ? gfx::formats::kA8R8G8B8 : gfx::formats::kX8R8G8B8;
    // The helper gets copies it may change; the size that counts is read back from the finished
    // surface below.
    int sw = w, sh = h;
    // By the D3DX convention, 0 levels asks for the full mipmap chain.
    int levels = (flags & kMipmap) ? 0 : 1;
    gfx::PixelFormat got = want;
    r = gfx::d3dx::CreateTexture(*device, &sw, &sh, &levels, &got, &surface_);
    if (gfx::Failed(r)) {
      DxError(r, 642);
      surface_.reset();
    } else {
      mipLevel_ = (flags & kMipmap) ? -1 : 0;
      madeByD3dx_ = true;
      // Getting 16 bits after asking for 32 is taken as a sign that video memory is short. The
      // surface is kept for now, and the display is told so it can change its mode.
      if (depth == 32 && got.bits != 32) {
        LogPrintf(
            "D3DXCreateTexture::CreateSurface: Created a 16 bit texture when requesting 32 "
            "bits. Switching to 16 bit mode");
        display.OutOfVideoMemory();
      }
    }
  }
  if (surface_) {
    surfaceWidth = static_cast<unsigned>(surface_->Width());
    surfaceHeight = static_cast<unsigned>(surface_->Height());
    // Half of the spare room, which centres the image: a 100 wide image on a 128 wide surface gets
    // a margin of 14. The comparison comes first because the unsigned subtraction would wrap for a
    // surface smaller than the image.
    marginX = surfaceWidth > static_cast<unsigned>(width) ? (surfaceWidth - width) / 2 : 0;
    marginY = surfaceHeight > static_cast<unsigned>(height) ? (surfaceHeight - height) / 2 : 0;
    if (clear) Clear();
  }
  imageWidth = static_cast<unsigned>(width);
  imageHeight = static_cast<unsigned>(height);
  if (!surface_) {
    DxError(r, 704);
    // These failures belong to the display rather than the texture, so the texture stays valid
    // without a surface until a later Restore.
    if (!display.IsReady() || r == Result::UnsupportedMode || r == Result::SurfaceLost) return true;
    Release();
    return false;
  }
  return true;
}

// Writes ARGB pixels to the surface one by one in its own format. The area is the image size
// clipped to the surface, starting at the top left corner.
bool TDxTextureData::ConvertIn(int rowLength, const uint32_t* pixels) {
  gfx::LockedRect lr;
  Result r = surface_->Lock(nullptr, &lr);
  if (gfx::Failed(r)) {
    DxError(r, 870);
    return false;
  }
  const gfx::PixelFormat& f = surface_->Format();
  bool alpha = (flags & kAlpha) != 0;
  int bytes = f.BytesPerPixel();
  unsigned w = std::min(imageWidth, static_cast<unsigned>(surface_->Width()));
  unsigned h = std::min(imageHeight, static_cast<unsigned>(surface_->Height()));
  if (f.bits == 15 || f.bits == 16 || f.bits == 24 || f.bits == 32) {
    for (unsigned y = 0; y < h; ++y) {
      const uint32_t* src = pixels + static_cast<size_t>(y) * rowLength;
      // Rows are stepped by the lock's pitch in bytes, which may be more than the width times the
      // pixel size.
      uint8_t* dst = lr.bits + static_cast<size_t>(y) * lr.pitch;
      for (unsigned x = 0; x < w; ++x) {
        uint32_t p = src[x];
        uint32_t v = ToMask(p & 0xFF, f.blue) | ToMask(p >> 8 & 0xFF, f.green) |
                     ToMask(p >> 16 & 0xFF, f.red);
        // Without the alpha flag all alpha bits are set, so the pixel is opaque; a format with no
        // alpha has mask 0 and is unaffected. With the flag, 0x80FF0000 in A4R4G4B4 becomes
        // 0x8F00.
        v |= alpha ? ToMask(p >> 24, f.alpha) : f.alpha;
        gfx::WritePixel(dst + x * bytes, bytes, v);
      }
    }
  }
  r = surface_->Unlock();
  if (gfx::Failed(r)) {
    DxError(r, 972);
    return false;
  }
  return true;
}

// Helper-made surfaces are copied directly where the layout allows, otherwise through the helper;
// other surfaces go through ConvertIn. On the helper path a failure is logged and true is still
// returned.
bool TDxTextureData::LoadFromMemory(int rowLength, int height, const uint32_t* pixels) {
  if (!surface_ || !pixels || rowLength <= 0 || height <= 0) return false;
  if (madeByD3dx_) {
    // Clipped to both the buffer and the surface, so the copy stays inside each of them.
    gfx::Rect rect{0, 0, std::min(rowLength, surface_->Width()),
                   std::min(height, surface_->Height())};
    // 32-bit surfaces take the rows as they are (the helper's conversion is per pixel).
    const gfx::PixelFormat& f = surface_->Format();
    // An ARGB surface without the alpha flag is not copied raw. It goes to the helper with the
    // source declared as X8R8G8B8, so the source's top byte is not taken for alpha.
    bool argb = f == gfx::formats::kA8R8G8B8 && (flags & kAlpha);
    if (argb || f == gfx::formats::kX8R8G8B8) {
      gfx::LockedRect lr;
      Result r = surface_->Lock(&rect, &lr);
      if (gfx::Failed(r)) {
        DxError(r, 839);
        return true;
      }
      for (int y = 0; y < rect.Height(); ++y) {
        const uint32_t* src = pixels + static_cast<size_t>(y) * rowLength;
        uint8_t* dst = lr.bits + static_cast<size_t>(y) * lr.pitch;
        if (argb) {
          std::memcpy(dst, src, static_cast<size_t>(rect.Width()) * 4);
        } else {
          uint32_t* d = reinterpret_cast<uint32_t*>(dst);
          // The top byte has no meaning in this format, so the source's alpha is dropped and zero
          // is stored.
          for (int x = 0; x < rect.Width(); ++x) d[x] = src[x] & 0x00FFFFFFu;
        }
      }
      r = surface_->Unlock();
      if (gfx::Failed(r)) DxError(r, 839);
      return true;
    }
    Result r = gfx::d3dx::LoadTextureFromMemory(
        surface_.get(), pixels,
        (flags & kAlpha) ? gfx::formats::kA8R8G8B8 : gfx::formats::kX8R8G8B8, rowLength * 4, &rect,
        (flags & kMipmap) ? gfx::d3dx::Filter::Linear : gfx::d3dx::Filter::Point);
    if (gfx::Failed(r)) DxError(r, 839);
    return true;
  }
  return ConvertIn(rowLength, pixels);
}

// The reverse of ConvertIn. The buffer must have surfaceWidth pixels per row; only the image area
// is written, and the rest keeps what the caller put there.
bool TDxTextureData::ReadBack(uint32_t* out) {
  gfx::LockedRect lr;
  Result r = surface_->Lock(nullptr, &lr);
  if (gfx::Failed(r)) {
    DxError(r, 990);
    return false;
  }
  const gfx::PixelFormat& f = surface_->Format();
  int bytes = f.BytesPerPixel();
  // An unsupported depth skips the loop instead of returning, so the surface is still unlocked
  // before false is returned.
  bool ok = f.bits == 15 || f.bits == 16 || f.bits == 24 || f.bits == 32;
  bool opaque = !(flags & kAlpha) || f.bits == 24;
  unsigned w = std::min(imageWidth, static_cast<unsigned>(surface_->Width()));
  unsigned h = std::min(imageHeight, static_cast<unsigned>(surface_->Height()));
  for (unsigned y = 0; ok && y < h; ++y) {
    const uint8_t* src = lr.bits + static_cast<size_t>(y) * lr.pitch;
    uint32_t* dst = out + static_cast<size_t>(y) * surfaceWidth;
    for (unsigned x = 0; x < w; ++x) {
      uint32_t p = gfx::ReadPixel(src + x * bytes, bytes);
      uint32_t a = opaque ? 255u : FromMask(p, f.alpha);
      dst[x] = FromMask(p, f.blue) | FromMask(p, f.green) << 8 | FromMask(p, f.red) << 16 | a << 24;
    }
  }
  r = surface_->Unlock();
  if (gfx::Failed(r)) {
    DxError(r, 1084);
    return false;
  }
  return ok;
}

// Gives ARGB pixels with the pitch in pixels, not bytes. An ARGB surface is opened directly;
// others are read into a shadow copy that Unlock writes back. Locks do not nest: a second call
// fails until Unlock.
bool TDxTextureData::Lock(uint32_t** pixels, int* pitch) {
  if (!surface_ || locked_) return false;
  const gfx::PixelFormat& f = surface_->Format();
  if (f == gfx::formats::kA8R8G8B8) {
    gfx::LockedRect lr;
    Result r = surface_->Lock(nullptr, &lr);
    if (gfx::Failed(r)) {
      DxError(r, 1202);
      return false;
    }
    *pixels = reinterpret_cast<uint32_t*>(lr.bits);
    *pitch = lr.pitch / 4;
    locked_ = true;
    return true;
  }
  shadow_.assign(static_cast<size_t>(surfaceWidth) * surfaceHeight, 0u);
  // An empty shadow has to fail here, because Unlock takes an empty shadow to mean that the
  // surface itself was locked.
  if (shadow_.empty() || !ReadBack(shadow_.data())) {
    shadow_.clear();
    return false;
  }
  *pixels = shadow_.data();
  *pitch = static_cast<int>(surfaceWidth);
  locked_ = true;
  return true;
}

void TDxTextureData::Unlock() {
  if (!locked_) return;
  locked_ = false;
  if (shadow_.empty()) {
    if (surface_) {
      Result r = surface_->Unlock();
      if (gfx::Failed(r)) DxError(r, 1244);
    }
    return;
  }
  std::vector<uint32_t> shadow;
  // The copy is moved out of the member first, so it is freed on return even when the surface has
  // gone in the meantime.
  shadow.swap(shadow_);
  if (!surface_) return;
  bool d3dx = madeByD3dx_;
  // Switched off for one call so that LoadFromMemory goes through ConvertIn, the exact counterpart
  // of the ReadBack that filled the shadow. The flag and the image size are put back afterwards.
  madeByD3dx_ = false;
  unsigned w = imageWidth, h = imageHeight;
  imageWidth = std::min(surfaceWidth, w);
  imageHeight = std::min(surfaceHeight, h);
  LoadFromMemory(static_cast<int>(surfaceWidth), static_cast<int>(surfaceHeight), shadow.data());
  imageWidth = w;
  imageHeight = h;
  madeByD3dx_ = d3dx;
}

void TDxTextureData::Clear() {
  if (!surface_) return;
  // Zero is black, and fully transparent in formats with alpha. A lost surface is restored and
  // filled once more.
  Result r = surface_->ColorFill(nullptr, 0);
  if (r == Result::SurfaceLost) {
    Result rr = surface_->Restore();
    if (gfx::Failed(rr)) DxError(rr, 796);
    r = surface_->ColorFill(nullptr, 0);
    if (gfx::Failed(r)) DxError(r, 797);
  } else if (gfx::Failed(r)) {
    DxError(r, 800);
  }
}

// Copies part of the image to the target texture, or to the back buffer when the target is null.
// With no destination, or a lost surface, the copy is dropped and the display is flagged for a
// restore.
void TDxTextureData::Blit(int x, int y, const TRect* src, TTexture* target) {
  if (!surface_) return;
  ITextureDisplay& display = TextureDisplay();
  gfx::Rect rect =
      src ? gfx::Rect{src->left, src->top, src->right, src->bottom}
          : gfx::Rect{0, 0, static_cast<int>(imageWidth), static_cast<int>(imageHeight)};
  gfx::SurfacePtr dst;
  if (target) {
    if (TTextureData* data = target->GetData()) dst = data->GetSurfacePtr();
  } else {
    dst = display.BackBuffer();
  }
  if (!dst) {
    display.FlagDxBroken();
    return;
  }
  float scale = 1.0f;
  // Only copies to the screen are scaled; those into a texture stay at their own size.
  bool scaled = !target && display.ViewportScale(&scale) && scale != 1.0f;
  gfx::Rect to{x, y, x + rect.Width(), y + rect.Height()};
  Result r;
  if (scaled) {
    // The screen drawn scaled: the copy is stretched by the factor, at the scaled point.
    auto at = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
    // The edges are scaled rather than the width, so neighbouring pieces still meet. At 1.5,
    // pixels 1 to 2 land on 2 to 3 and pixels 2 to 3 on 3 to 5.
    to = gfx::Rect{at(to.left), at(to.top), at(to.right), at(to.bottom)};
    r = dst->Blt(&to, surface_.get(), &rect);
  } else {
    r = dst->BltFast(x, y, surface_.get(), &rect);
  }
  if (r == Result::SurfaceLost) {
    display.FlagDxBroken();
    return;
  }
  if (gfx::Failed(r)) {
    // The device refused the copy: converted by hand (the first refusal is logged).
    if (!g_loggedBlitError) {
      g_loggedBlitError = true;
      DxError(r, scaled ? 1134 : 1172);
    }
    r = dst->CopyConverted(to, surface_.get(), rect);
    if (gfx::Failed(r)) DxError(r, scaled ? 1148 : 1183);
  }
}

// Reloads a texture that came from a file. One without a file gets a cleared surface of the old
// size, so its owner has to draw the content again.
bool TDxTextureData::Restore() {
  ITextureDisplay& display = TextureDisplay();
  if (!fileName.IsEmpty()) {
    // Local copies keep the character pointers valid even if Load changes the members.
    str file = fileName, mask = maskName;
    if (Load(file.CStr(), mask.IsEmpty() ? nullptr : mask.CStr())) return true;
    if (mask.IsEmpty())
      LogPrintf("TDxTextureData::Restore: Failed to restore from file %s.", file.CStr());
    else
      LogPrintf("TDxTextureData::Restore: Failed to restore from file %s and %s.", file.CStr(),
                mask.CStr());
    auto found = [](const str& name) {
      str base = name;
      // Anything from a question mark on is cut off before looking for the file, and the name is
      // then tried as it is and with each image extension.
      int q = base.FindChar('?');
      if (q >= 0) base = base.Substr(0, q);
      if (FileExists(base)) return true;
      for (const char* ext : {".jp2", ".png", ".jpg"})
        if (FileExists(base + ext)) return true;
      return false;
    };
    // With a file missing, restoring the display cannot help, so it is not flagged. With the files
    // present the failure is blamed on the display, throttled because many textures may fail in a
    // row.
    if (!found(file) || (!mask.IsEmpty() && !found(mask))) return false;
    display.FlagDxBrokenThrottled();
    return false;
  }
  if (CreateSurface(static_cast<int>(imageWidth), static_cast<int>(imageHeight), true)) return true;
  LogPrintf("TDxTextureData::Restore: Failed to restore %dx%d texture (%d,%d)", imageWidth,
            imageHeight, surfaceWidth, surfaceHeight);
  display.FlagDxBroken();
  return false;
}
