#pragma once
// A surface whose pixels live in memory in its declared format: the common core of the GL
// surfaces (which mirror it on the GPU) and of the fake device's surfaces.
#include <vector>

#include "platform/gfx/device.h"

namespace gfx {

class MemorySurface : public IDeviceSurface {
 public:
  explicit MemorySurface(const SurfaceDesc& desc);

  const SurfaceDesc& Desc() const override { return desc_; }
  Result Lock(const Rect* rect, LockedRect* out) override;
  Result Unlock() override;
  Result ColorFill(const Rect* rect, uint32_t value) override;
  Result Blt(const Rect* dstRect, IDeviceSurface* src, const Rect* srcRect,
             BltFilter filter) override;
  Result BltFast(int x, int y, IDeviceSurface* src, const Rect* srcRect) override;
  Result CopyConverted(const Rect& dstRect, IDeviceSurface* src, const Rect& srcRect) override;
  Result Flip() override { return Result::NotImplemented; }
  Result GetFlipStatus() override { return lost_ ? Result::SurfaceLost : Result::Ok; }
  Result GetBltStatus() override { return lost_ ? Result::SurfaceLost : Result::Ok; }
  Result IsLost() override { return lost_ ? Result::SurfaceLost : Result::Ok; }
  Result Restore() override;
  SurfacePtr GetAttachedBackBuffer() override { return backBuffer_; }
  Result AttachZBuffer(SurfacePtr zbuffer) override;
  Result DetachZBuffer() override;
  SurfacePtr AttachedZBuffer() const override { return zbuffer_; }

  // The pixel copy (current after SyncToMemory()).
  uint8_t* Pixels() { return pixels_.data(); }
  const uint8_t* Pixels() const { return pixels_.data(); }
  int Pitch() const { return desc_.pitch; }
  bool IsLocked() const { return locked_; }
  void SetLost(bool lost) { lost_ = lost; }
  bool LostFlag() const { return lost_; }
  void SetBackBuffer(SurfacePtr back) { backBuffer_ = std::move(back); }
  // One ARGB pixel (for tests and software paths).
  uint32_t ArgbAt(int x, int y);

  // Makes the memory copy current (implementations whose device copy may be newer).
  virtual void SyncToMemory() {}
  // Makes rect of the memory copy current for reading (the rest may stay stale).
  virtual void SyncRectForReading(const Rect& rect) { (void)rect; SyncToMemory(); }
  // The memory copy changed inside rect (whole surface when null).
  virtual void MemoryChanged(const Rect* rect) { (void)rect; }
  // Restore hook for implementations (device side re-created).
  virtual Result RestoreDevice() { return Result::Ok; }

 protected:
  bool ValidRect(const Rect& r) const;
  Rect WholeRect() const { return Rect{0, 0, desc_.width, desc_.height}; }
  // The checks of a Blt from src: neither surface lost or locked, both rectangles (null = the
  // whole surface) inside their surfaces. Ok with d and s set.
  Result CheckBlt(const Rect* dstRect, const MemorySurface& src, const Rect* srcRect, Rect& d,
                  Rect& s) const;
  // Memory copy from src (any MemorySurface) with conversion and point stretching.
  Result SoftwareCopy(const Rect& dst, MemorySurface* src, const Rect& srcRect);

  SurfaceDesc desc_;
  std::vector<uint8_t> pixels_;
  bool lost_ = false;
  bool locked_ = false;
  Rect lockRect_;
  SurfacePtr backBuffer_;
  SurfacePtr zbuffer_;
};

// Bytes per row of a surface: width × bytes per pixel rounded up to 4.
int PitchFor(int width, const PixelFormat& f);

}  // namespace gfx
