/*
 * Opens a display device in full-screen or windowed mode, keeps its front and back surfaces and
 * shows the back buffer. A device must be set first; both creation calls then drop what existed,
 * open the device, set the cooperative level and make the surfaces. Present and the window bounds
 * depend on the mode and size that creation stores at its end. A failed full-screen step restarts
 * the whole sequence on the next adapter, while windowed creation returns its first error.
 */
#include "core/gfx/device/ddisplay.h"

#include "core/base/debuglog.h"
#include "core/gfx/device/renderer.h"
#include "platform/platform.h"
#include "core/gfx/device/displayhost.h"
#include "core/base/settings.h"

using gfx::Result;

namespace {
void (*g_clientSizeSource)(int*, int*) = nullptr;

// Writes nothing when there is neither a source nor a created window, so callers must preset both
// values.
void ClientSize(int* w, int* h) {
  if (g_clientSizeSource) {
    g_clientSizeSource(w, h);
    return;
  }
  TDisplayHost* h0 = GetDisplayHost();
  if (h0 && h0->window.IsCreated()) h0->window.GetClientSize(w, h);
}
}  // namespace

const char* const kDdUtilFile = ".\\ddutil.cpp";

void LogDxError(Result r, const char* file, int line) {
  // The renderer's step runs before the line is logged, and only if a renderer exists.
  if (r == Result::OutOfVideoMemory) {
    if (TRenderer* renderer = GetDisplayRenderer()) renderer->OutOfVideoMemory();
  }
  LogPrintf("DX Error: %s (0x%x), File %s, Line %d", "", gfx::Code(r), file, line);
}

Result CSurface::Create(gfx::IDisplayDevice* device, const gfx::SurfaceDesc& description) {
  if (!device) return Result::Pointer;
  // The old surface is released before the new one is requested. After a failure the description
  // still holds its earlier value.
  surface.reset();
  Result r = device->CreateSurface(description, &surface);
  if (gfx::Succeeded(r) && surface) desc = surface->Desc();
  return r;
}

void CDisplay::SetClientSizeSource(void (*source)(int*, int*)) { g_clientSizeSource = source; }

// A virtual call in a destructor reaches only this class's version, so a derived class must
// release its own objects in its own destructor.
CDisplay::~CDisplay() { CDisplay::DestroyObjects(); }

Result CDisplay::CreateFullScreenDisplay(int width, int height, int bpp, int flags) {
  // Also cleans up after a failed attempt, since every retry enters here: surfaces are dropped and
  // an opened device is closed.
  DestroyObjects();
  if (!device_) return Result::Pointer;
  int attempt = flags >> 16;
  int low = flags & 0xFFFF;
  // Packs the next attempt into the upper 16 bits: flags 4 become 0x10004, read back as attempt 1
  // with low flags 4. It captures the attempt by reference, so it sees the change made in the
  // adapter loop.
  auto next = [&]() { return CreateFullScreenDisplay(width, height, bpp, low | ((attempt + 1) << 16)); };
  if (attempt == 0) {
    Result r = device_->Open(nullptr);
    if (gfx::Failed(r)) {
      TB_DX_ERROR(r, kDdUtilFile);
      return next();
    }
  } else {
    std::vector<gfx::AdapterInfo> adapters = device_->EnumerateAdapters();
    const gfx::AdapterInfo* chosen = nullptr;
    // Starts at the attempt number, so adapter 0 is not looked at; attempt 0 already used the
    // default device.
    for (size_t i = static_cast<size_t>(attempt); i < adapters.size(); ++i) {
      if (adapters[i].hasGuid) {
        chosen = &adapters[i];
        // Records the adapter really used. If attempt 1 skips to adapter 2, the next retry starts
        // at 3 and does not repeat 2.
        attempt = static_cast<int>(i);
        break;
      }
    }
    if (!chosen) {
      LogPrintf("Failed to create a DirectDraw device after trying all GUIDs");
      // The message box appears only if no display was ever created; later failures are only
      // logged.
      if (!createdOnce_) {
        platform::MessageBox(
            "Sorry, but this product isn't compatible with your display. Try using a different "
            "display (for instance, the main display in your laptop), if you have the option.",
            "Error", platform::kMbIconError);
      }
      return Result::Fail;
    }
    Result r = device_->Open(chosen);
    if (gfx::Failed(r)) {
      TB_DX_ERROR(r, kDdUtilFile);
      return next();
    }
  }
  // Set as soon as the device is open, so that DestroyObjects closes it if a later step fails.
  open_ = true;
  Result r = device_->SetCooperativeLevel(gfx::CooperativeLevel::ExclusiveFullScreen,
                                          GetSettingBool("fpuprecision"));
  if (gfx::Failed(r)) {
    TB_DX_ERROR(r, kDdUtilFile);
    return next();
  }
  uint32_t total = 0, freeMem = 0;
  // If the memory query fails, the requested depth is kept.
  if (gfx::Succeeded(device_->GetAvailableVideoMemory(&total, &freeMem)) &&
      freeMem < 0x1000000u && bpp > 16) {
    bpp = 16;
  }
  // Picks among the modes of the exact size with more than 14 bits: the requested depth, else 16,
  // else the first listed. Asking for 32 with 24 and 16 listed gives 16; with only 24 listed it
  // gives 24. With no match at all the requested depth is tried anyway.
  int chosenDepth = 0;
  bool has16 = false, hasBpp = false;
  for (const gfx::DisplayMode& m : device_->EnumDisplayModes()) {
    if (m.width != width || m.height != height || m.bitsPerPixel <= 14) continue;
    if (!chosenDepth) chosenDepth = m.bitsPerPixel;
    if (m.bitsPerPixel == bpp) hasBpp = true;
    if (m.bitsPerPixel == 16) has16 = true;
  }
  if (hasBpp || !chosenDepth) {
    chosenDepth = bpp;
  } else if (has16) {
    chosenDepth = 16;
  }
  bpp = chosenDepth;
  r = device_->SetDisplayMode(width, height, bpp);
  if (gfx::Failed(r)) {
    LogPrintf("Failed to create screen at %d bpp.", bpp);
    TB_DX_ERROR(r, kDdUtilFile);
    return next();
  }
  LogPrintf("Created screen at %d bpp.", bpp);
  modeBits_ = bpp;
  gfx::SurfaceDesc pd;
  pd.caps = gfx::kCapsPrimary | gfx::kCapsFlip | gfx::kCapsComplex | gfx::kCaps3dDevice;
  pd.backBufferCount = 1;
  pd.hintAntialias = (low & 4) != 0;
  r = device_->CreateSurface(pd, &primary_);
  if (gfx::Failed(r)) {
    LogPrintf("FAILED to create front buffer with DDSCAPS2_ENABLEALPHACHANNEL");
    pd.hintAntialias = false;
    // The second try drops the anti-aliasing hint; only when this fails too does the next adapter
    // get its turn.
    r = device_->CreateSurface(pd, &primary_);
    if (gfx::Failed(r)) {
      TB_DX_ERROR(r, kDdUtilFile);
      return next();
    }
  }
  // The back buffer belongs to the primary's flip chain, so it is fetched from there and not
  // created separately.
  back_ = primary_ ? primary_->GetAttachedBackBuffer() : nullptr;
  if (!back_) {
    TB_DX_ERROR(Result::NotFound, kDdUtilFile);
    return next();
  }
  // Mode and size must be stored before UpdateBounds, which reads them.
  windowed_ = false;
  width_ = width;
  height_ = height;
  UpdateBounds();
  back_->ColorFill(nullptr, 0);
  primary_->ColorFill(nullptr, 0);
  createdOnce_ = true;
  return Result::Ok;
}

Result CDisplay::CreateWindowedDisplay(int width, int height, bool backBufferInVideoMemory,
                                       int flags) {
  DestroyObjects();
  if (!device_) return Result::Pointer;
  Result r = device_->Open(nullptr);
  if (gfx::Failed(r)) {
    TB_DX_ERROR(r, kDdUtilFile);
    return r;
  }
  open_ = true;
  r = device_->SetCooperativeLevel(gfx::CooperativeLevel::Normal, GetSettingBool("fpuprecision"));
  if (gfx::Failed(r)) {
    TB_DX_ERROR(r, kDdUtilFile);
    return Result::Fail;
  }
  // The window is resized before the surfaces are made, and UpdateBounds later reads the client
  // size that results.
  if (!(flags & 2)) {
    TDisplayHost* host = GetDisplayHost();
    if (host && host->window.IsCreated()) host->window.SetClientSize(width, height);
  }
  gfx::SurfaceDesc pd;
  pd.caps = gfx::kCapsPrimary;
  r = device_->CreateSurface(pd, &primary_);
  if (gfx::Failed(r)) {
    TB_DX_ERROR(r, kDdUtilFile);
    return r;
  }
  // A windowed primary has no flip chain here, so the back buffer is a separate offscreen surface
  // that Present copies from.
  gfx::SurfaceDesc bd;
  bd.width = width;
  bd.height = height;
  bd.caps = gfx::kCapsOffscreenPlain | gfx::kCaps3dDevice;
  if (backBufferInVideoMemory) bd.caps |= gfx::kCapsVideoMemory;
  bd.hintAntialias = (flags & 4) != 0;
  r = device_->CreateSurface(bd, &back_);
  if (gfx::Failed(r)) {
    TB_DX_ERROR(r, kDdUtilFile);
    // Without a back buffer the primary is of no use; both pointers are then empty and Present
    // returns an error.
    primary_.reset();
    return r;
  }
  windowed_ = true;
  width_ = width;
  height_ = height;
  UpdateBounds();
  back_->ColorFill(nullptr, 0);
  createdOnce_ = true;
  return Result::Ok;
}

// On success the caller owns the new object and must delete it. If creation fails the output is
// set to null, but it is left untouched when no device is open.
Result CDisplay::CreateSurface(CSurface** out, int width, int height,
                               const gfx::PixelFormat* format, const uint32_t* caps) {
  if (!device_ || !open_) return Result::Pointer;
  if (!out) return Result::InvalidArg;
  gfx::SurfaceDesc d;
  d.width = width;
  d.height = height;
  if (format) d.format = *format;
  d.caps = caps ? *caps : gfx::kCapsOffscreenPlain;
  CSurface* s = new CSurface();
  Result r = s->Create(device_, d);
  if (gfx::Failed(r)) {
    delete s;
    *out = nullptr;
    return r;
  }
  *out = s;
  return Result::Ok;
}

Result CDisplay::Present() {
  if (!primary_ || !back_) return Result::Pointer;
  for (;;) {
    Result r = windowed_ ? primary_->Blt(&windowRect_, back_.get(), nullptr) : primary_->Flip();
    // Repeats the call until the device has finished its earlier drawing, so this can block.
    if (r == Result::WasStillDrawing) continue;
    if (r == Result::SurfaceLost) {
      // Restoring brings back the surfaces' memory but not their picture, so the loss is still
      // returned and the caller can redraw.
      primary_->Restore();
      back_->Restore();
    }
    return r;
  }
}

void CDisplay::UpdateBounds() {
  if (windowed_) {
    // The client area; the window's origin is the surface's origin.
    int w = width_, h = height_;
    ClientSize(&w, &h);
    // A minimised window can report an empty client area; the size given at creation then stands
    // in.
    if (w <= 0 || h <= 0) {
      w = width_;
      h = height_;
    }
    windowRect_ = gfx::Rect{0, 0, w, h};
  } else {
    windowRect_ = gfx::Rect{0, 0, width_, height_};
  }
}

void CDisplay::GetWindowOrigin(int* x, int* y) {
  UpdateBounds();
  if (x) *x = windowRect_.left;
  if (y) *y = windowRect_.top;
}

Result CDisplay::RestoreDisplayMode() {
  return device_ ? device_->RestoreDisplayMode() : Result::Pointer;
}

void CDisplay::DestroyObjects() {
  // Surfaces go before the device that made them is closed. The open flag makes repeated calls
  // harmless, and the device object itself is not deleted.
  back_.reset();
  primary_.reset();
  if (device_ && open_) {
    device_->SetCooperativeLevel(gfx::CooperativeLevel::Normal, false);
    device_->Close();
  }
  open_ = false;
}
