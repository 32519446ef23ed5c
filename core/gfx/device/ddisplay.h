#pragma once
// The display's surfaces: the device object, the primary (front) surface and the back
// buffer; presents by flipping (full screen) or by a copy into the window (windowed).
// Full-screen creation retries on the other adapters and lowers the depth on cards with
// little free video memory.
#include <memory>

#include "platform/gfx/device.h"

// A surface and its description.
struct CSurface {
  gfx::SurfacePtr surface;
  gfx::SurfaceDesc desc;
  gfx::Result Create(gfx::IDisplayDevice* device, const gfx::SurfaceDesc& description);
  void Destroy() { surface.reset(); }
};

class CDisplay {
 public:
  CDisplay() = default;
  virtual ~CDisplay();
  CDisplay(const CDisplay&) = delete;
  CDisplay& operator=(const CDisplay&) = delete;

  void SetDevice(gfx::IDisplayDevice* device) { device_ = device; }
  gfx::IDisplayDevice* GetDevice() const { return device_; }

  // flags 4: anti-aliasing hint on the primary; the upper 16 bits count adapter attempts.
  gfx::Result CreateFullScreenDisplay(int width, int height, int bitsPerPixel, int flags);
  // flags 2: the window's size is left alone; 4: anti-aliasing hint on the back buffer.
  gfx::Result CreateWindowedDisplay(int width, int height, bool backBufferInVideoMemory,
                                    int flags);
  gfx::Result CreateSurface(CSurface** out, int width, int height,
                            const gfx::PixelFormat* format, const uint32_t* caps);
  gfx::Result Present();
  void UpdateBounds();
  // The window rectangle's left and top (bounds updated first).
  void GetWindowOrigin(int* x, int* y);
  gfx::Result RestoreDisplayMode();
  virtual void DestroyObjects();

  gfx::SurfacePtr GetFrontBuffer() const { return primary_; }
  gfx::SurfacePtr GetBackBuffer() const { return back_; }
  const gfx::Rect& GetWindowRect() const { return windowRect_; }
  bool IsWindowed() const { return windowed_; }
  bool CreatedOnce() const { return createdOnce_; }
  // The bits per pixel of the last full-screen mode set.
  int ModeBits() const { return modeBits_; }
  // The game window's client size (the windowed primary's size); tests may set it.
  static void SetClientSizeSource(void (*source)(int* w, int* h));

 private:
  gfx::IDisplayDevice* device_ = nullptr;
  gfx::SurfacePtr primary_, back_;
  gfx::Rect windowRect_;
  bool windowed_ = false;
  bool createdOnce_ = false;
  bool open_ = false;
  int modeBits_ = 0;
  int width_ = 0, height_ = 0;
};

// "DX Error: %s (0x%x), File %s, Line %d"; out of video memory runs the renderer's step first.
void LogDxError(gfx::Result r, const char* file, int line);
#define TB_DX_ERROR(r, file) LogDxError((r), (file), __LINE__)
