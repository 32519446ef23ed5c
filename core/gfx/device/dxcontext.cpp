/*
 * Builds the game's display (buffers, Z buffer and 3D device) and shows the mouse cursor over it.
 * Create releases the old display, makes the device on first use and builds the new one; Present
 * then shows each frame. The cursor is either handed to the window as a colour cursor or drawn
 * here by saving the pixels under it, blending the image over a copy and putting the saved pixels
 * back later. Both cursor paths start in SetMouseImage, and the mouse mutex guards the drawing
 * state they share.
 */
#include "core/gfx/device/dxcontext.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/debuglog.h"
#include "core/gfx/device/renderer.h"
#include "core/base/guid.h"
#include "core/base/commandline.h"
#include "core/gfx/device/displayhost.h"
#include "core/base/settings.h"
#include "core/gfx/texture.h"
#include "platform/gfx/gl_device.h"
#include "platform/platform.h"

using gfx::Result;

const char* const kDirectXFile = ".\\directx.cpp";

namespace {

// While this is empty, Device() falls back to DefaultDevice. A factory set after the first
// Device() call has no effect, because the device is made once.
DisplayDeviceFactory g_factory;
MousePositionSource g_mouseSource;

TDisplayHost* PlatformImpl() { return GetDisplayHost(); }

bool Embedded() {
  TDisplayHost* d = PlatformImpl();
  return d && d->embedded;
}

// The GL device on the game window, made at the first mode set. The window was made hidden at
// a stand-in size: before the GL context exists it is made anew in the mode's size and kind, so
// that it opens at its final size and mode with or without a window manager. Headless, the GL
// surface keeps the size the window was made with, so there it is always made at the game's
// size (the headless display has no full screen).
std::unique_ptr<gfx::IDisplayDevice> DefaultDevice(int width, int height, bool fullScreen) {
  TDisplayHost* d = PlatformImpl();
  if (!d || !d->window.Handle()) return nullptr;
  int w = 0, h = 0;
  d->window.GetClientSize(&w, &h);
  bool keepsSize = d->window.SurfaceKeepsCreationSize();
  bool remade = false, tried = false;
  if (width > 0 && height > 0 && !d->window.IsShown() && !d->embedded) {
    tried = true;
    // A surface that keeps its creation size is never asked for full screen, only for the mode's
    // width and height.
    remade = d->window.RecreateForMode(width, height, fullScreen && !keepsSize);
  } else if (width > 0 && height > 0 && keepsSize && (w != width || h != height)) {
    tried = true;
    remade = d->window.Recreate(width, height);
  }
  if (remade) {
    // The window made anew can have another id, so the stored setting is brought up to date.
    SetSetting(settingnames::kHwnd, str::Format("%d", static_cast<int>(d->window.Id())));
  } else if (tried) {
    LogPrintf("Cannot make the window again at %dx%d: %s", width, height,
              d->window.Error().c_str());
  }
  std::string error;
  std::unique_ptr<gfx::GlDisplayDevice> dev = gfx::CreateGlDisplayDevice(d->window.Handle(), {}, &error);
  if (!dev) LogPrintf("Cannot make the display device: %s", error.c_str());
  return dev;
}

// Where the mouse is in the game window, in window coordinates.
bool DefaultMouse(int* x, int* y) {
  TDisplayHost* d = PlatformImpl();
  if (!d || !d->window.Handle()) return false;
  // Over the window SDL keeps the position of its latest mouse event (its global position may
  // be a cached one on X11).
  if (SDL_GetMouseFocus() == d->window.Handle()) {
    SDL_GetMouseState(x, y);
    return true;
  }
  // Outside the window the desktop position is used, less the window's origin: a mouse at 500 with
  // the window at 300 gives 200. The result can be negative or beyond the window's size.
  int gx = 0, gy = 0, wx = 0, wy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  SDL_GetWindowPosition(d->window.Handle(), &wx, &wy);
  *x = gx - wx;
  *y = gy - wy;
  return true;
}

uint32_t Now() { return platform::TimeGetTime(); }

void Redraw() {
  if (TDisplayHost* d = PlatformImpl()) {
    d->Invalidate();
  }
}

// A fresh GUID goes into each name, so two contexts do not end up sharing one named mutex.
std::string MutexName() {
  TGuid g;
  NewGuid(&g);
  uint32_t w[4];
  static_assert(sizeof(g) >= sizeof(w), "a GUID holds four words");
  std::memcpy(w, &g, sizeof(w));
  return str::Format("TDXContextMouseMutex:%x:%x:%x:%x", w[0], w[1], w[2], w[3]).ToStdString();
}

// Rectangles that do not meet give a right edge left of the left edge (0..10 and 20..30 give
// 20..10), so callers test Empty() before using the result.
gfx::Rect Intersect(const gfx::Rect& a, const gfx::Rect& b) {
  return gfx::Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                   std::min(a.bottom, b.bottom)};
}

// Scoped hold of the mouse mutex.
class Hold {
 public:
  // Holds nest: Create keeps one while Release takes another on the same thread, so the mutex must
  // let its owner lock it again.
  explicit Hold(TNamedMutex& m) : m_(m) { m_.Lock(); }
  ~Hold() { m_.Unlock(); }

 private:
  TNamedMutex& m_;
};

}  // namespace

void SetDisplayDeviceFactory(DisplayDeviceFactory factory) { g_factory = std::move(factory); }
void SetMousePositionSource(MousePositionSource source) { g_mouseSource = std::move(source); }

// The caption adds to the height only. An exact fit passes: a width of 800 with edge and frame
// widths of 4 each needs a desktop at least 808 wide.
bool DesktopTooSmallFor(const gfx::DesktopInfo& d, int width, int height) {
  return d.width < width + d.edgeWidth + d.frameWidth ||
         d.height < height + d.edgeHeight + d.frameHeight + d.captionHeight;
}

// --- Cursor runs ----------------------------------------------------------------------------

std::vector<TCursorRun> BuildCursorRuns(const uint32_t* argb, int width, int height,
                                        int pitchPixels, const gfx::PixelFormat& display) {
  // Each run is an unbroken stretch of visible pixels in one row. In a row of six whose pixels 0
  // and 3 are transparent, the runs start at x 1 and x 4 with two entries each.
  std::vector<TCursorRun> runs;
  int bytes = display.BytesPerPixel();
  const uint32_t masks[3] = {display.red, display.green, display.blue};
  for (int y = 0; y < height; ++y) {
    TCursorRun* run = nullptr;
    for (int x = 0; x < width; ++x) {
      uint32_t p = argb[static_cast<size_t>(y) * static_cast<size_t>(pitchPixels) + x];
      uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      const uint32_t alpha = p >> 24;
      // Near-magenta is the colour key: red and blue from 248 up, green exactly 0. The margin
      // admits a full 5-bit channel that was widened by shifting alone (31 << 3 = 248).
      bool key = r > 247 && g == 0 && b > 247;
      if (key || alpha == 0) {
        run = nullptr;
        continue;
      }
      if (!run) {
        // The pointer is taken again after each push_back, which may move the vector's storage;
        // the entries added below do not move the run itself.
        runs.push_back(TCursorRun{static_cast<uint16_t>(x), static_cast<uint16_t>(y), {}});
        run = &runs.back();
      }
      // Colours are multiplied by alpha once here, so blending needs only the display pixel's
      // multiplication. The largest product, 255 * 255 = 65025, still fits the 16-bit entry.
      uint32_t c[3] = {r * alpha, g * alpha, b * alpha};
      if (bytes == 2) {
        for (int i = 0; i < 3; ++i) {
          // Brings the 16-bit product down to the channel's width and moves it into place. Red 255
          // at alpha 128 is 32640; for a 5-bit mask the shift is 11, which gives 15, half of 31.
          int shift = 16 - gfx::MaskBits(masks[i]);
          c[i] = ((c[i] >> shift) << gfx::MaskShift(masks[i])) & masks[i];
        }
      }
      run->entries.push_back(TCursorRunEntry{static_cast<uint16_t>(c[0]), static_cast<uint16_t>(c[1]),
                                             static_cast<uint16_t>(c[2]),
                                             static_cast<uint8_t>(255 - alpha)});
    }
  }
  return runs;
}

// The format must be the one the runs were built for, since 16-bit entries are already packed into
// their masks. ConvertImage and CreateCursorSurfaces both take it from mode_.format.
void BlendCursorRuns(const std::vector<TCursorRun>& runs, uint8_t* bits, int pitch,
                     const gfx::PixelFormat& format, int width, int height) {
  int bytes = format.BytesPerPixel();
  if (bytes != 2 && bytes != 3 && bytes != 4) return;
  const uint32_t masks[3] = {format.red, format.green, format.blue};
  for (const TCursorRun& run : runs) {
    if (run.y >= height) continue;
    uint8_t* row = bits + static_cast<size_t>(run.y) * static_cast<size_t>(pitch);
    for (size_t i = 0; i < run.entries.size(); ++i) {
      int x = run.x + static_cast<int>(i);
      // x only grows within a run, so the rest of the run is outside too.
      if (x >= width) break;
      const TCursorRunEntry& e = run.entries[i];
      uint8_t* p = row + static_cast<size_t>(x) * static_cast<size_t>(bytes);
      if (bytes == 2) {
        uint32_t pixel = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
        const uint32_t pre[3] = {e.r, e.g, e.b};
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
          // The channel is scaled in place, without shifting it down, and the mask then drops the
          // fraction bits that spill below it.
          out |= ((((pixel & masks[c]) * e.inverseAlpha) >> 8) + pre[c]) & masks[c];
        }
        p[0] = static_cast<uint8_t>(out);
        p[1] = static_cast<uint8_t>(out >> 8);
      } else {
        // Bytes in the order blue, green, red; a 32-bit pixel's fourth byte stays.
        const uint32_t pre[3] = {e.b, e.g, e.r};
        for (int c = 0; c < 3; ++c) {
          // The sum cannot pass 255 * 255, because alpha and its inverse add up to 255. A cursor
          // value of 200 at alpha 128 over 100 gives (100 * 127 + 200 * 128) >> 8 = 149.
          uint32_t v = ((static_cast<uint32_t>(p[c]) * e.inverseAlpha + pre[c]) & 0xFFFF) >> 8;
          p[c] = static_cast<uint8_t>(v);
        }
      }
    }
  }
}

std::vector<uint32_t> ScaleCursorImage(const std::vector<uint32_t>& argb, int w, int h,
                                       double scale, int* sw, int* sh) {
  // A source shorter than w * h would be read past its end; the caller gets an empty image and
  // zero sizes instead.
  if (w <= 0 || h <= 0 || argb.size() < static_cast<size_t>(w) * static_cast<size_t>(h)) {
    *sw = *sh = 0;
    return {};
  }
  // Written as a negation so that a NaN scale also becomes 1.
  if (!(scale > 0.0)) scale = 1.0;
  int W = std::max(1, static_cast<int>(std::lround(w * scale)));
  int H = std::max(1, static_cast<int>(std::lround(h * scale)));
  *sw = W;
  *sh = H;
  // Copies just w * h pixels, as the source may hold more than that.
  if (W == w && H == h) return std::vector<uint32_t>(argb.begin(), argb.begin() + size_t(w) * h);
  std::vector<uint32_t> out(static_cast<size_t>(W) * static_cast<size_t>(H));
  // Source pixels per output pixel. Width 32 at scale 1.5 gives 48 columns of 2/3 pixel each, so
  // output column 1 covers 0.667 to 1.333 and takes equal parts of source columns 0 and 1.
  const double fx = double(w) / W, fy = double(h) / H;
  for (int Y = 0; Y < H; ++Y) {
    const double y0 = Y * fy, y1 = (Y + 1) * fy;
    for (int X = 0; X < W; ++X) {
      const double x0 = X * fx, x1 = (X + 1) * fx;
      // Area-weighted, colours weighted by alpha so that transparent pixels add no colour.
      double a = 0, r = 0, g = 0, b = 0, area = 0;
      // The test against h keeps a rounded-up y1 from reaching past the last row; the column loop
      // does the same with w.
      for (int y = static_cast<int>(y0); y < h && y < y1; ++y) {
        const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
        for (int x = static_cast<int>(x0); x < w && x < x1; ++x) {
          const double wgt = wy * (std::min<double>(x + 1, x1) - std::max<double>(x, x0));
          if (wgt <= 0) continue;
          const uint32_t p = argb[static_cast<size_t>(y) * w + x];
          const double pa = (p >> 24) * wgt;
          a += pa;
          r += ((p >> 16) & 0xFF) * pa;
          g += ((p >> 8) & 0xFF) * pa;
          b += (p & 0xFF) * pa;
          area += wgt;
        }
      }
      uint32_t pixel = 0;
      if (a > 0 && area > 0) {
        auto c = [](double v) { return static_cast<uint32_t>(std::min(255.0, std::max(0.0, v + 0.5))); };
        // Alpha is averaged over the area, colour over the summed alpha. Half opaque red and half
        // transparent gives alpha 128 with red still 255, so edges do not darken.
        pixel = (c(a / area) << 24) | (c(r / a) << 16) | (c(g / a) << 8) | c(b / a);
      }
      out[static_cast<size_t>(Y) * W + X] = pixel;
    }
  }
  return out;
}

// --- MouseTextureListener -------------------------------------------------------------------

MouseTextureListener::~MouseTextureListener() {
  // The context may already point elsewhere, so only a pointer to this listener is cleared. Once
  // it is null, the next SetMouseImage can add a new listener.
  if (context_ && context_->listener_ == this) context_->listener_ = nullptr;
}

bool MouseTextureListener::Update() {
  if (context_) context_->RestoreMouseImage();
  return false;  // once
}

// --- TDXContext -----------------------------------------------------------------------------

TDXContext::TDXContext() : mouseMutex_(MutexName()) { ReadDesktopMode(); }

TDXContext::~TDXContext() {
  // The listener is detached before anything else goes, so that it cannot call back into a dying
  // context. It is deleted here only if the task list still holds it, and is taken off the list
  // first.
  if (listener_) {
    listener_->Detach();
    TDisplayHost* host = GetDisplayHost();
    TTaskList* tasks = host ? host->GetTaskList() : nullptr;
    if (tasks && tasks->Contains(listener_)) {
      tasks->Remove(listener_);
      delete listener_;
    }
    listener_ = nullptr;
  }
  Release();
  image_.reset();
  // The display lets go of its device pointer before the device itself is destroyed.
  display_.SetDevice(nullptr);
  device_.reset();
}

gfx::IDisplayDevice* TDXContext::Device() {
  if (!deviceMade_) {
    // Set before the attempt, so a failed creation is not tried again and later calls return null.
    deviceMade_ = true;
    device_ = g_factory ? g_factory() : DefaultDevice(firstWidth_, firstHeight_, firstFullScreen_);
    display_.SetDevice(device_.get());
  }
  return device_.get();
}

gfx::DesktopInfo TDXContext::GetDesktop() {
  // Asking Device() here would make the window and device before Create has recorded the first
  // mode's size.
  if (!deviceMade_ && !g_factory) return gfx::ReadDesktop();
  gfx::IDisplayDevice* dev = Device();
  return dev ? dev->GetDesktop() : gfx::DesktopInfo();
}

void TDXContext::SetDesktopMode(int colours, int width, int height) {
  desktopColours = colours;
  desktopWidth = width;
  desktopHeight = height;
}

void TDXContext::ReadDesktopMode() {
  // With no device, factory or host there is nothing to ask, and the desktop members keep their
  // values.
  if (!deviceMade_ && !g_factory && !PlatformImpl()) return;
  if (!deviceMade_ && !g_factory) {
    // The GL device waits for the first mode set (the window gets its size first).
    gfx::DesktopInfo d = gfx::ReadDesktop();
    SetDesktopMode(d.colours, d.width, d.height);
    return;
  }
  gfx::IDisplayDevice* dev = Device();
  if (!dev) return;
  gfx::DesktopInfo d = dev->GetDesktop();
  SetDesktopMode(d.colours, d.width, d.height);
}

// Drops everything that depends on the display but keeps the cursor image. The cursor surfaces and
// Z buffer go before the device is released, and surfacesNeeded_ makes Present build the cursor
// surfaces again.
void TDXContext::Release() {
  Hold hold(mouseMutex_);
  DestroyCursorSurfaces();
  if (image_) surfacesNeeded_ = true;
  drawn_ = false;
  zbuffer_.Destroy();
  if (device_) device_->ReleaseDevice();
  display_.DestroyObjects();
  Redraw();
  positionKnown_ = false;
}

// The old display is gone even when this returns false. Some failures also leave a member changed
// that steers the next call: lowVideoMemory, for instance, makes later windowed attempts fail at
// once unless an embedding host clears it.
bool TDXContext::Create(bool fullScreen, int width, int height, int bpp, int flags) {
  TDisplayHost* pd = PlatformImpl();
  bool embedded = Embedded();
  bool host = pd && pd->embedded && !pd->testHarnessMode;
  if (host) {
    lowVideoMemory = false;
    fullScreen = false;
  }
  Hold hold(mouseMutex_);
  Release();
  // DefaultDevice reads these when Device() runs below, so they must be stored first; once the
  // device exists they no longer matter.
  if (!deviceMade_) {
    firstWidth_ = width;
    firstHeight_ = height;
    firstFullScreen_ = fullScreen;
  }
  gfx::IDisplayDevice* dev = Device();
  if (!dev) return false;
  gfx::DesktopInfo desk = dev->GetDesktop();
  SetDesktopMode(desk.colours, desk.width, desk.height);
  if (!embedded && !fullScreen && DesktopTooSmallFor(desk, width, height)) return false;
  // With 16 colours or fewer every mode is refused; with 17 to 256 only full screen goes on. A
  // count of zero passes this test.
  if (desktopColours > 0 && desktopColours <= 256) {
    if (desktopColours <= 16) {
      tooFewColours = true;
      return false;
    }
    if (!fullScreen) return false;
  }
  if (lowVideoMemory && !fullScreen) return false;

  int w = width, h = height;
  Result r;
  if (!fullScreen) {
    if (embedded && pd) {
      // Adding 0.5 rounds to the nearest pixel: 333 at scale 1.5 is 499.5 and becomes 500. The Z
      // buffer below uses the same scaled size.
      w = static_cast<int>(static_cast<float>(width) * pd->viewportScaleX + 0.5f);
      h = static_cast<int>(static_cast<float>(height) * pd->viewportScaleY + 0.5f);
    }
    r = display_.CreateWindowedDisplay(w, h, backBufferInVideoMemory, flags);
    if (r == Result::OutOfVideoMemory) {
      lowVideoMemory = true;
      if (TRenderer* renderer = GetDisplayRenderer()) renderer->OutOfVideoMemory();
    }
  } else {
    r = display_.CreateFullScreenDisplay(width, height, bpp, flags);
  }
  if (gfx::Failed(r)) {
    LogDxError(r, kDirectXFile, __LINE__);
    return false;
  }

  // Read back after the display is made, since the device search and the cursor surfaces must
  // match the actual mode and not the requested bpp.
  dev->GetDisplayMode(&mode_);
  int depth = mode_.bitsPerPixel;
  bool found = false, foundHardware = false;
  // A later match replaces an earlier one, and the first hardware device with transform and light
  // ends the search. Software devices count only when embedded.
  for (const gfx::DeviceDesc& d : dev->EnumDevices()) {
    if (!(d.hardware || embedded)) continue;
    if (!(d.renderDepths & gfx::DepthBit(depth)) || !d.rgbGouraud) continue;
    deviceDesc_ = d;
    found = true;
    if (d.hardware) foundHardware = true;
    if (d.hardware && d.transformAndLight) break;
  }
  if (!foundHardware && !embedded) {
    LogPrintf("TDXContext::Create failed! Could not find a hardware renderer.");
    return false;
  }
  if (!found) return false;
  hardwareDevice = deviceDesc_.hardware;

  const gfx::ZBufferFormat* zf = nullptr;
  // zf points into this vector, so it has to outlive the loop.
  std::vector<gfx::ZBufferFormat> zformats = dev->EnumZBufferFormats();
  for (const gfx::ZBufferFormat& f : zformats) {
    // Takes the first format without stencil bits and with at least 16 depth bits, not the deepest
    // one.
    if (f.stencilBits == 0 && f.depthBits >= 16) {
      zf = &f;
      break;
    }
  }
  if (!zf) {
    LogDxError(Result::NotFound, kDirectXFile, __LINE__);
    return false;
  }
  gfx::SurfaceDesc zd;
  zd.width = w;
  zd.height = h;
  zd.caps = gfx::kCapsZBuffer | (hardwareDevice ? gfx::kCapsVideoMemory : gfx::kCapsSystemMemory);
  zd.zBits = zf->depthBits;
  r = zbuffer_.Create(dev, zd);
  if (gfx::Failed(r)) {
    if (!fullScreen && r == Result::OutOfVideoMemory) {
      lowVideoMemory = true;
      if (TRenderer* renderer = GetDisplayRenderer()) renderer->OutOfVideoMemory();
    }
    LogDxError(r, kDirectXFile, __LINE__);
    return false;
  }
  gfx::SurfacePtr back = display_.GetBackBuffer();
  // The Z buffer is attached before CreateDevice, which is given this back buffer.
  r = back->AttachZBuffer(zbuffer_.surface);
  if (gfx::Failed(r)) {
    LogDxError(r, kDirectXFile, __LINE__);
    return false;
  }
  r = dev->CreateDevice(deviceDesc_.guid, back);
  if (gfx::Failed(r)) {
    // These two results are not logged; they change a member instead. The next windowed Create
    // passes backBufferInVideoMemory on to the display.
    if (r == Result::SurfaceNotInVidMem) {
      backBufferInVideoMemory = true;
    } else if (r == Result::NoPaletteAttached) {
      desktopColours = 32;
    } else {
      LogDxError(r, kDirectXFile, __LINE__);
    }
    return false;
  }
  ResetCursor();
  gfx::DeviceDesc caps = dev->GetCaps();
  // The device has to exist before its limits can be read, so a failure here must take the
  // finished display down again.
  if (caps.maxTextureWidth < 1024 || caps.maxTextureHeight < 1024) {
    LogPrintf("TDXContext::Create - context does not support 1024x1024 textures! Failing!");
    Release();
    return false;
  }
  gfx::DeviceIdentifier id;
  dev->GetDeviceIdentifier(&id);
  LogPrintf(
      "Device identifier:  \n  Driver: '%s'\n  Description: '%s'\n  Version: %x:%x\n  Vendor ID: "
      "%x (%d)\n  Device ID: %x (%d)\n  SubSys:  : %x (%d)\n  Revision:  %x (%d)\n  GUID:      "
      "%x:%x:%x:%x\n",
      id.driver.c_str(), id.description.c_str(), id.driverVersionHigh, id.driverVersionLow,
      id.vendorId, id.vendorId, id.deviceId, id.deviceId, id.subSysId, id.subSysId, id.revision,
      id.revision, id.guid.words[0], id.guid.words[1], id.guid.words[2], id.guid.words[3]);
  const std::string& desc = id.description;
  TRenderer* renderer = GetDisplayRenderer();
  if (desc.find("Intel") != std::string::npos) {
    // The leading space keeps " 915" from matching inside a longer number such as 82915, and " 965
    // " needs a space on both sides.
    for (const char* chip : {"82810E", "82945", "82845", " 915", " 965 "}) {
      if (desc.find(chip) != std::string::npos) {
        SetSetting("brokenindexedverts", "1");
        break;
      }
    }
  }
  if (desc == "SiS Mirage 3 Graphics" && renderer) renderer->emulateIndexedVertices = true;
  // Builds the display a second time at 16 bits. The inner call gets bpp 16, which fails the bpp >
  // 16 test, so this goes only one level deep.
  if (GetSettingBool("largevramusage") && renderer && renderer->emulateIndexedVertices &&
      !CommandLineHas("-pq=") && !embedded && bpp > 16) {
    renderer->SetLowMemoryVideo(true);
    return Create(fullScreen, width, height, 16, flags);
  }
  return true;
}

void TDXContext::ClearZ() {
  if (HasDevice()) device_->Clear(nullptr, gfx::kClearZBuffer, 0, 1.0f);
}

bool TDXContext::CopyFrontToBack() {
  Hold hold(mouseMutex_);
  // Windowed, nothing is copied and the call still counts as a success.
  if (display_.IsWindowed()) return true;
  gfx::SurfacePtr front = display_.GetFrontBuffer(), back = display_.GetBackBuffer();
  if (!front || !back) return false;
  Result r = back->Blt(nullptr, front.get(), nullptr);
  if (gfx::Failed(r)) {
    LogDxError(r, kDirectXFile, __LINE__);
    return false;
  }
  // The copy took the drawn cursor along with the scene. The saved pixels remove it from the back
  // buffer only; the front one keeps its cursor and its record.
  if (drawn_ && drawnTarget_ == front.get()) {
    back->BltFast(drawnDst_.left, drawnDst_.top, save_[saveIndex_].get(), &drawnSrc_);
  }
  return true;
}

Result TDXContext::Present() {
  Hold hold(mouseMutex_);
  display_.UpdateBounds();
  // The desktop's cursor follows the picture's scale (full screen toggled, desktop resized).
  if (colorCursor_ && GetPictureFit().Scale() != colorCursorScale_ && !MakeColorCursor()) {
    surfacesNeeded_ = true;
  }
  if (imageLost_) RestoreMouseImage();
  if (surfacesNeeded_ && image_) {
    if (CreateCursorSurfaces()) surfacesNeeded_ = false;
  }
  // A cursor that cannot be rebuilt is left out of the frame; the frame is still shown.
  bool cursorUsable = !imageLost_ && !surfacesNeeded_;
  // The back buffer holds a new scene without a cursor, so the old record must not be used to
  // erase anything in it.
  drawn_ = false;
  if (cursorUsable) UpdateCursor(-1, -1, true);
  bool drawnOnBack = drawn_ && drawnTarget_ == display_.GetBackBuffer().get();
  if (display_.IsWindowed() && waitForVBlank && device_) device_->WaitForVerticalBlank();
  Result r = display_.Present();
  if (drawnOnBack) {
    // The back buffer keeps only the scene for the next frame.
    gfx::SurfacePtr back = display_.GetBackBuffer();
    if (back) back->BltFast(drawnDst_.left, drawnDst_.top, save_[saveIndex_].get(), &drawnSrc_);
    // The frame just shown carries the cursor, so the record now names the front buffer. The next
    // cursor move can then erase it there with the same saved pixels.
    drawnTarget_ = display_.GetFrontBuffer().get();
  }
  return r;
}

// --- Cursor ---------------------------------------------------------------------------------

void TDXContext::DestroyCursorSurfaces() {
  save_[0].reset();
  save_[1].reset();
  composite_.reset();
}

// Makes two save surfaces and one for blending, or none at all. Two saves are needed because the
// pixels under the old cursor must survive while those under the new one are being saved.
bool TDXContext::CreateCursorSurfaces() {
  DestroyCursorSurfaces();
  if (!device_ || imageW_ <= 0 || imageH_ <= 0) return false;
  gfx::SurfacePtr* targets[3] = {&save_[0], &save_[1], &composite_};
  for (gfx::SurfacePtr* t : targets) {
    gfx::SurfaceDesc d;
    d.width = imageW_;
    d.height = imageH_;
    d.format = mode_.format;
    d.caps = gfx::kCapsOffscreenPlain | gfx::kCapsSystemMemory;
    Result r = device_->CreateSurface(d, t);
    if (r == Result::OutOfVideoMemory) {
      // One retry follows the eviction. If that fails too, surfacesFailed_ makes ShouldDraw ask
      // for a full redraw instead of drawing the cursor directly.
      device_->EvictManagedTextures();
      r = device_->CreateSurface(d, t);
      if (gfx::Failed(r)) {
        surfacesFailed_ = true;
        DestroyCursorSurfaces();
        return false;
      }
    }
    if (gfx::Failed(r)) {
      // Any other failure is left for a later Present, which tries again while this flag is set.
      surfacesNeeded_ = true;
      DestroyCursorSurfaces();
      return false;
    }
  }
  surfacesFailed_ = false;
  return true;
}

bool TDXContext::ConvertImage() {
  runs_.clear();
  // No image counts as success, with no runs left; an image without a surface is a failure.
  if (!image_ || !image_->GetSurface()) return image_ == nullptr;
  gfx::IDeviceSurface* s = image_->GetSurface();
  gfx::LockedRect lr;
  if (gfx::Failed(s->Lock(nullptr, &lr))) return false;
  int w = s->Width(), h = s->Height();
  std::vector<uint32_t> argb(static_cast<size_t>(w) * static_cast<size_t>(h));
  int bytes = s->Format().BytesPerPixel();
  const gfx::PixelCodec codec(s->Format());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = lr.bits + static_cast<size_t>(y) * lr.pitch + static_cast<size_t>(x) * bytes;
      argb[static_cast<size_t>(y) * w + x] = codec.Unpack(gfx::ReadPixel(p, bytes));
    }
  }
  s->Unlock();
  runs_ = BuildCursorRuns(argb.data(), w, h, w, mode_.format);
  // The image's own pixels for the desktop's cursor, the colour key made transparent.
  pixelsW_ = std::min(w, image_->GetWidth());
  pixelsH_ = std::min(h, image_->GetHeight());
  // The surface may be larger than the image, so pixels_ is cut to the smaller size and has its
  // own row length, pixelsW_.
  pixels_.assign(static_cast<size_t>(std::max(0, pixelsW_)) * std::max(0, pixelsH_), 0);
  for (int y = 0; y < pixelsH_; ++y) {
    for (int x = 0; x < pixelsW_; ++x) {
      uint32_t p = argb[static_cast<size_t>(y) * w + x];
      uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      // The same key test as in BuildCursorRuns, so both kinds of cursor leave out the same
      // pixels.
      pixels_[static_cast<size_t>(y) * pixelsW_ + x] = (r > 247 && g == 0 && b > 247) ? 0 : p;
    }
  }
  return true;
}

// When it cannot make the cursor it also drops an earlier one, so a false result leaves the
// display to draw the image.
bool TDXContext::MakeColorCursor() {
  TDisplayHost* pd = PlatformImpl();
  if (!pd || !pd->window.HasColorCursor() || GetSettingBool(settingnames::kDrawnCursor) ||
      pixels_.empty()) {
    DropColorCursor();
    return false;
  }
  // The desktop's cursor is in screen pixels: it is scaled as the picture is.
  double scale = GetPictureFit().Scale();
  int w = 0, h = 0;
  std::vector<uint32_t> scaled = ScaleCursorImage(pixels_, pixelsW_, pixelsH_, scale, &w, &h);
  // hotX_ and hotY_ are stored negated, hence the minus signs. A hot spot of 5 at scale 1.5 gives
  // 7.5, which becomes 7.
  int hx = static_cast<int>(std::floor(-hotX_ * scale)), hy = static_cast<int>(std::floor(-hotY_ * scale));
  if (scaled.empty() || !pd->window.SetColorCursor(scaled.data(), w, h, hx, hy)) {
    LogPrintf("Cannot make the desktop's cursor from the cursor image: %s; the display draws it",
              pd->window.Error().c_str());
    DropColorCursor();
    return false;
  }
  colorCursor_ = true;
  // Present compares this with the current scale to decide when the cursor must be made again.
  colorCursorScale_ = scale;
  pd->window.SetSystemCursorVisible(shown_);
  return true;
}

void TDXContext::DropColorCursor() {
  if (!colorCursor_) return;
  colorCursor_ = false;
  colorCursorScale_ = 0.0;
  if (TDisplayHost* pd = PlatformImpl()) pd->window.ClearColorCursor();
}

bool TDXContext::SetMouseImage(const std::shared_ptr<TTexture>& image, int hotX, int hotY,
                               bool /*systemImage*/) {
  if (!HasDevice()) return false;
  Hold hold(mouseMutex_);
  // The old cursor must be erased before the image and its save surfaces are replaced.
  HideCursor();
  // True when any image was set before, even the same one.
  bool changed = image_ != nullptr;
  image_ = image;
  if (!ConvertImage()) {
    imageLost_ = true;
    surfacesNeeded_ = true;
  }
  imageW_ = imageH_ = 0;
  if (!image) {
    DropColorCursor();
    return true;
  }
  // One listener at a time. Without a task list none is made, and restoring is left to Present.
  if (!listener_) {
    TDisplayHost* host = GetDisplayHost();
    if (TTaskList* tasks = host ? host->GetTaskList() : nullptr) {
      listener_ = new MouseTextureListener(this);
      tasks->Add(listener_);
    }
  }
  // Stored negated so that adding it to the mouse position gives the image's top left corner: hot
  // spot 3 with the mouse at 100 puts the left edge at 97.
  hotX_ = -hotX;
  hotY_ = -hotY;
  imageW_ = image->GetWidth();
  imageH_ = image->GetHeight();
  if (!imageLost_ && MakeColorCursor()) {
    // The desktop shows it: no surfaces to draw it with.
    DestroyCursorSurfaces();
    surfacesNeeded_ = false;
    return true;
  }
  if (!CreateCursorSurfaces()) {
    imageLost_ = true;
    surfacesNeeded_ = true;
    return false;
  }
  surfacesNeeded_ = false;
  display_.UpdateBounds();
  // A replaced image is drawn at once; a first image waits for a later draw.
  if (changed) {
    ResetCursor();
    ReadMouse();
    UpdateCursor(mousePos_.x, mousePos_.y, false);
  }
  return true;
}

void TDXContext::RestoreMouseImage() {
  // The flag turns away a call that arrives while SetMouseImage below is still running.
  if (inRestoreImage_) {
    LogPrintf("Second concurrent call to RestoreMouseImage");
    return;
  }
  inRestoreImage_ = true;
  if (image_) {
    // A copy of its own keeps the texture alive while SetMouseImage assigns image_.
    std::shared_ptr<TTexture> image = image_;
    if (SetMouseImage(image, -hotX_, -hotY_, false)) imageLost_ = false;
    if (GetGameImage()) HideWindowsCursor();
  }
  inRestoreImage_ = false;
}

std::shared_ptr<TTexture> TDXContext::GetGameImage() const {
  return (image_ && imageW_ > 0 && imageH_ > 0) ? image_ : nullptr;
}

bool TDXContext::ReadMouse() {
  int x = 0, y = 0;
  if (g_mouseSource) {
    // A position from the source is taken as game coordinates; the default one is in window
    // coordinates and goes through WindowToGame. On failure the last position stays.
    if (!g_mouseSource(&x, &y)) return false;
    mousePos_ = TPoint{x, y};
    return true;
  }
  if (!DefaultMouse(&x, &y)) return false;
  TPoint p;
  WindowToGame(x, y, &p);
  mousePos_ = p;
  return true;
}

gfx::PictureFit TDXContext::GetPictureFit() {
  Hold hold(mouseMutex_);
  // Without a device or front buffer the caller gets a default PictureFit.
  if (!device_ || !display_.GetFrontBuffer()) return gfx::PictureFit();
  return device_->GetPictureFit();
}

bool TDXContext::WindowToGame(int wx, int wy, TPoint* game) {
  int x = 0, y = 0;
  // game is filled in even when the point lies outside the picture; only the return value tells
  // the difference.
  bool inside = GetPictureFit().ToPicture(wx, wy, &x, &y);
  *game = TPoint{x, y};
  return inside;
}

TPoint TDXContext::GameToWindow(TPoint game) {
  int x = 0, y = 0;
  GetPictureFit().ToWindow(game.x, game.y, &x, &y);
  return TPoint{x, y};
}

TPoint TDXContext::GetMousePosition() {
  ReadMouse();
  return mousePos_;
}

bool TDXContext::CursorRecentlyDrawn() const { return drawn_ && Now() - lastDrawTime_ < 250; }

bool TDXContext::ShouldDraw(bool periodic) {
  // The first periodic call with no known position only reads the mouse, so drawing starts with a
  // later call.
  if (!positionKnown_ && periodic) {
    positionKnown_ = ReadMouse();
    return false;
  }
  if (ReadMouse()) positionKnown_ = true;
  if (periodic && Now() - lastDrawTime_ < 16) return false;
  if (!surfacesFailed_) return true;
  // Without surfaces the cursor cannot be drawn by itself, so a whole redraw is requested.
  Redraw();
  return false;
}

gfx::SurfacePtr TDXContext::CursorTarget(bool onBack) const {
  return onBack ? display_.GetBackBuffer() : display_.GetFrontBuffer();
}

void TDXContext::EraseCursor(gfx::IDeviceSurface* target) {
  // Saved pixels fit only the surface they came from, so another target is left alone. drawn_ is
  // not changed here; callers update it.
  if (!drawn_ || !target || drawnTarget_ != target || !save_[saveIndex_]) return;
  target->BltFast(drawnDst_.left, drawnDst_.top, save_[saveIndex_].get(), &drawnSrc_);
}

// Draws at mousePos_; x and y only choose the kind of call and may be returned. An x of -1 has the
// mouse read, and without onBack it marks a periodic update, which may be skipped.
TPoint TDXContext::UpdateCursor(int x, int y, bool onBack) {
  TDisplayHost* pd = PlatformImpl();
  if (colorCursor_) return TPoint{x, y};  // the desktop shows it
  if (imageLost_ || (pd && pd->minimised)) return mousePos_;
  if (!shown_) return mousePos_;
  bool periodic = x == -1 && !onBack;
  if (!onBack && !ShouldDraw(periodic)) return mousePos_;
  if (!GetGameImage()) return TPoint{x, y};
  if (onBack || x != -1) {
    mouseMutex_.Lock();
  } else if (!mouseMutex_.TryLockFor(5)) {
    return mousePos_;
  }
  // Releases the mutex on each of the returns below.
  struct Unlock {
    TNamedMutex& m;
    ~Unlock() { m.Unlock(); }
  } unlock{mouseMutex_};

  if (x == -1) ReadMouse();
  gfx::SurfacePtr target = CursorTarget(onBack);
  if (!target || !composite_ || !save_[0] || !save_[1]) return mousePos_;
  if (onBack) drawn_ = false;
  if (periodic && drawn_ && drawnPos_.x == mousePos_.x && drawnPos_.y == mousePos_.y) {
    return mousePos_;
  }
  gfx::Rect bounds{0, 0, target->Width(), target->Height()};
  int px = mousePos_.x + hotX_, py = mousePos_.y + hotY_;
  gfx::Rect full{px, py, px + imageW_, py + imageH_};
  gfx::Rect dst = Intersect(full, bounds);
  if (dst.Empty()) {
    // The cursor is wholly off the target, so the old one is erased. HideCursor may reset
    // mousePos_ to -1, hence the second read before returning.
    HideCursor();
    ReadMouse();
    return mousePos_;
  }
  // The visible part in image coordinates. A 32-wide image at px -3 has dst 0 to 29 and src 3 to
  // 32.
  gfx::Rect src{dst.left - px, dst.top - py, dst.right - px, dst.bottom - py};
  bool previous = drawn_ && drawnTarget_ == target.get();
  // While the old cursor is on this target its save is still needed to erase it, so the new pixels
  // go to the other surface.
  int freeIndex = previous ? 1 - saveIndex_ : saveIndex_;
  gfx::IDeviceSurface* freeSave = save_[freeIndex].get();
  Result r = freeSave->BltFast(src.left, src.top, target.get(), &dst);
  if (r == Result::SurfaceLost) {
    imageLost_ = true;
    return mousePos_;
  }
  if (gfx::Failed(r)) return mousePos_;
  if (previous) {
    // Where the two places overlap, the copy just saved contains the old cursor, so the old save
    // supplies the clean pixels. Moving unclipped from 100 to 110 copies from column 10 of the old
    // save to column 0 of the new.
    gfx::Rect o = Intersect(dst, drawnDst_);
    if (!o.Empty()) {
      gfx::Rect from{o.left - drawnDst_.left + drawnSrc_.left, o.top - drawnDst_.top + drawnSrc_.top,
                     0, 0};
      from.right = from.left + o.Width();
      from.bottom = from.top + o.Height();
      freeSave->BltFast(o.left - dst.left + src.left, o.top - dst.top + src.top,
                        save_[saveIndex_].get(), &from);
    }
  }
  // Blending happens off the target, which receives finished pixels in one copy. If the lock
  // fails, composite_ holds just the background and no cursor appears.
  composite_->BltFast(0, 0, freeSave, nullptr);
  gfx::LockedRect lr;
  if (gfx::Succeeded(composite_->Lock(nullptr, &lr))) {
    BlendCursorRuns(runs_, lr.bits, lr.pitch, composite_->Format(), imageW_, imageH_);
    composite_->Unlock();
  }
  // Erasing comes before drawing; the other way round it would wipe out the new cursor where they
  // overlap.
  if (previous) EraseCursor(target.get());
  target->BltFast(dst.left, dst.top, composite_.get(), &src);
  drawnPos_ = mousePos_;
  drawnDst_ = dst;
  drawnSrc_ = src;
  drawnTarget_ = target.get();
  saveIndex_ = freeIndex;
  drawn_ = true;
  lastDrawTime_ = Now();
  return mousePos_;
}

void TDXContext::HideCursor() {
  Hold hold(mouseMutex_);
  // Erases from the front buffer only; a record for any other surface is just dropped.
  if (drawn_) EraseCursor(display_.GetFrontBuffer().get());
  drawn_ = false;
  if (positionKnown_) {
    ResetCursor();
    Redraw();
  }
}

void TDXContext::ShowCursor(bool show) {
  if (shown_ != show && colorCursor_) {
    shown_ = show;
    HideWindowsCursor();
    return;
  }
  HideWindowsCursor();
  if (shown_ == show) return;
  // Set before UpdateCursor, which returns early while shown_ is false.
  shown_ = show;
  if (show) {
    UpdateCursor(-1, -1, true);
  } else {
    HideCursor();
  }
}

void TDXContext::HideWindowsCursor() {
  TDisplayHost* pd = PlatformImpl();
  // Without a game image the system cursor is left as it is.
  if (!pd || !pd->window.IsCreated() || !GetGameImage()) return;
  // The desktop's cursor is the game's own when it is a colour cursor.
  pd->window.SetSystemCursorVisible(colorCursor_ && shown_);
}

void TDXContext::OnWindowMoved() {
  gfx::Rect before = display_.GetWindowRect();
  display_.UpdateBounds();
  if (before != display_.GetWindowRect()) {
    // The recorded cursor place belongs to the old window position, so it is forgotten rather than
    // erased.
    drawn_ = false;
    ReadMouse();
  }
}

// Forgets the drawn cursor without erasing it, so a caller that wants it gone must erase first, as
// HideCursor does. The -1 positions mean unknown until the next ReadMouse.
void TDXContext::ResetCursor() {
  mousePos_ = TPoint{-1, -1};
  drawnPos_ = TPoint{-1, -1};
  positionKnown_ = false;
  drawn_ = false;
  saveIndex_ = 0;
  display_.UpdateBounds();
}
