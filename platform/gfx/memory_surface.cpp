/*
 * Pixels sit in one byte vector, rows from top to bottom, each desc_.pitch bytes long. Fills and
 * copies bring the memory copy up to date with SyncToMemory, write, and then report the changed
 * area through MemoryChanged, so a subclass with a device copy can keep both in step. Lock and
 * Unlock split the same sequence around the caller's own writing. BltFast goes through Blt, and
 * Blt and CopyConverted meet in SoftwareCopy, which converts and stretches.
 */
#include "platform/gfx/memory_surface.h"

#include <cstring>

namespace gfx {

int PitchFor(int width, const PixelFormat& f) {
  int bpp = f.BytesPerPixel();
  if (bpp <= 0) bpp = 4;
  // Three pixels of 3 bytes take 9 bytes and give a pitch of 12.
  return (width * bpp + 3) & ~3;
}

MemorySurface::MemorySurface(const SurfaceDesc& desc) : desc_(desc) {
  if (desc_.width < 0) desc_.width = 0;
  if (desc_.height < 0) desc_.height = 0;
  // A depth surface gets a format without channel masks, 16 bits deep unless zBits says otherwise.
  // This has to come before the pitch, which is computed from the format.
  if (desc_.caps & kCapsZBuffer) {
    int zb = desc_.zBits > 0 ? desc_.zBits : 16;
    desc_.format = PixelFormat{static_cast<uint32_t>(zb), 0, 0, 0, 0};
  }
  desc_.pitch = PitchFor(desc_.width, desc_.format);
  pixels_.assign(static_cast<size_t>(desc_.pitch) * desc_.height, 0);
}

// Right and bottom are exclusive, so a right edge equal to the width is still inside; an empty
// rectangle passes too.
bool MemorySurface::ValidRect(const Rect& r) const {
  return r.left >= 0 && r.top >= 0 && r.right <= desc_.width && r.bottom <= desc_.height &&
         r.left <= r.right && r.top <= r.bottom;
}

uint32_t MemorySurface::ArgbAt(int x, int y) {
  if (x < 0 || y < 0 || x >= desc_.width || y >= desc_.height) return 0;
  SyncToMemory();
  int bpp = desc_.format.BytesPerPixel();
  const uint8_t* p = pixels_.data() + static_cast<size_t>(y) * desc_.pitch + x * bpp;
  return UnpackArgb(desc_.format, ReadPixel(p, bpp));
}

Result MemorySurface::Lock(const Rect* rect, LockedRect* out) {
  if (!out) return Result::InvalidArg;
  if (lost_) return Result::SurfaceLost;
  if (locked_) return Result::SurfaceBusy;
  Rect r = rect ? *rect : WholeRect();
  if (!ValidRect(r)) return Result::InvalidArg;
  SyncToMemory();
  locked_ = true;
  lockRect_ = r;
  out->pitch = desc_.pitch;
  // The pointer starts at the rectangle's top left pixel, but the pitch stays that of the whole
  // surface: with pitch 16 and 2-byte pixels, left 2 and top 3 give offset 3 * 16 + 2 * 2 = 52.
  out->bits = pixels_.data() + static_cast<size_t>(r.top) * desc_.pitch +
              r.left * desc_.format.BytesPerPixel();
  return Result::Ok;
}

Result MemorySurface::Unlock() {
  if (!locked_) return Result::NotLocked;
  // The lock ends even on a lost surface, or later calls would keep answering SurfaceBusy after a
  // Restore.
  locked_ = false;
  if (lost_) return Result::SurfaceLost;
  MemoryChanged(&lockRect_);
  return Result::Ok;
}

// The value is a raw pixel in the surface's own format, not ARGB.
Result MemorySurface::ColorFill(const Rect* rect, uint32_t value) {
  if (lost_) return Result::SurfaceLost;
  if (locked_) return Result::SurfaceBusy;
  Rect r = rect ? *rect : WholeRect();
  if (!ValidRect(r)) return Result::InvalidArg;
  if (r.Empty()) return Result::Ok;
  SyncToMemory();
  int bpp = desc_.format.BytesPerPixel();
  // The first row pixel by pixel, every other row copied from it.
  const size_t rowBytes = static_cast<size_t>(r.Width()) * bpp;
  uint8_t* first = pixels_.data() + static_cast<size_t>(r.top) * desc_.pitch + r.left * bpp;
  if (bpp == 4) {
    for (int x = 0; x < r.Width(); ++x) WritePixel(first + 4 * x, 4, value);
  } else if (bpp == 2) {
    for (int x = 0; x < r.Width(); ++x) WritePixel(first + 2 * x, 2, value);
  } else {
    for (int x = 0; x < r.Width(); ++x) WritePixel(first + x * bpp, bpp, value);
  }
  for (int y = r.top + 1; y < r.bottom; ++y) {
    std::memcpy(pixels_.data() + static_cast<size_t>(y) * desc_.pitch + r.left * bpp, first, rowBytes);
  }
  MemoryChanged(&r);
  return Result::Ok;
}

// Expects rectangles already checked against their surfaces, since nothing here clips.
Result MemorySurface::SoftwareCopy(const Rect& dst, MemorySurface* src, const Rect& s) {
  if (dst.Empty() || s.Empty()) return Result::Ok;
  if (src != this) src->SyncRectForReading(s);
  SyncToMemory();
  const PixelFormat& sf = src->desc_.format;
  const PixelFormat& df = desc_.format;
  int sb = sf.BytesPerPixel(), db = df.BytesPerPixel();
  bool same = sf == df;
  const PixelConverter convert(sf, df);
  int dw = dst.Width(), dh = dst.Height(), sw = s.Width(), sh = s.Height();
  // A copy within one surface reads from a copy of the old pixels.
  std::vector<uint8_t> srcCopy;
  const uint8_t* sbase = src->pixels_.data();
  if (src == this) {
    srcCopy = pixels_;
    sbase = srcCopy.data();
  }
  for (int y = 0; y < dh; ++y) {
    // The 64-bit product keeps large heights from overflowing. Stretching 2 rows to 4 reads rows
    // 0, 0, 1, 1.
    int sy = s.top + static_cast<int>(static_cast<int64_t>(y) * sh / dh);
    const uint8_t* srow = sbase + static_cast<size_t>(sy) * src->desc_.pitch;
    uint8_t* drow = pixels_.data() + static_cast<size_t>(dst.top + y) * desc_.pitch;
    // Whole rows can be copied even when the height is stretched, as sy has already picked the
    // source row.
    if (same && sw == dw) {
      std::memcpy(drow + dst.left * db, srow + s.left * sb, static_cast<size_t>(dw) * db);
      continue;
    }
    uint8_t* out = drow + dst.left * db;
    if (same) {
      for (int x = 0; x < dw; ++x) {
        int sx = s.left + static_cast<int>(static_cast<int64_t>(x) * sw / dw);
        std::memcpy(out + x * db, srow + sx * sb, static_cast<size_t>(db));
      }
    } else if (sw == dw) {
      convert.ConvertRow(srow + s.left * sb, out, dw);
    } else {
      for (int x = 0; x < dw; ++x) {
        int sx = s.left + static_cast<int>(static_cast<int64_t>(x) * sw / dw);
        WritePixel(out + x * db, db, convert.Convert(ReadPixel(srow + sx * sb, sb)));
      }
    }
  }
  MemoryChanged(&dst);
  return Result::Ok;
}

Result MemorySurface::CheckBlt(const Rect* dstRect, const MemorySurface& src, const Rect* srcRect,
                               Rect& d, Rect& s) const {
  if (lost_ || src.lost_) return Result::SurfaceLost;
  if (locked_ || src.locked_) return Result::SurfaceBusy;
  d = dstRect ? *dstRect : WholeRect();
  s = srcRect ? *srcRect : src.WholeRect();
  if (!ValidRect(d) || !src.ValidRect(s)) return Result::InvalidArg;
  return Result::Ok;
}

// The filter is ignored: stretching takes point samples whatever is asked for. A null source, or
// one that is not a MemorySurface, fails the cast and gives InvalidArg.
Result MemorySurface::Blt(const Rect* dstRect, IDeviceSurface* srcIf, const Rect* srcRect,
                          BltFilter) {
  auto* src = dynamic_cast<MemorySurface*>(srcIf);
  if (!src) return Result::InvalidArg;
  Rect d, s;
  Result r = CheckBlt(dstRect, *src, srcRect, d, s);
  if (r != Result::Ok) return r;
  return SoftwareCopy(d, src, s);
}

Result MemorySurface::BltFast(int x, int y, IDeviceSurface* srcIf, const Rect* srcRect) {
  auto* src = dynamic_cast<MemorySurface*>(srcIf);
  if (!src) return Result::InvalidArg;
  Rect s = srcRect ? *srcRect : src->WholeRect();
  // Sized from the source, so nothing is stretched. A target that crosses the surface's edge is
  // refused by Blt, not clipped.
  Rect d{x, y, x + s.Width(), y + s.Height()};
  return Blt(&d, src, &s, BltFilter::Point);
}

Result MemorySurface::CopyConverted(const Rect& dstRect, IDeviceSurface* srcIf,
                                    const Rect& srcRect) {
  auto* src = dynamic_cast<MemorySurface*>(srcIf);
  if (!src) return Result::InvalidArg;
  // Unlike CheckBlt this does not test for locks, so the copy also runs while either surface is
  // locked.
  if (lost_ || src->lost_) return Result::SurfaceLost;
  if (!ValidRect(dstRect) || !src->ValidRect(srcRect)) return Result::InvalidArg;
  return SoftwareCopy(dstRect, src, srcRect);
}

Result MemorySurface::Restore() {
  if (!lost_) return Result::Ok;
  Result r = RestoreDevice();
  // A failed RestoreDevice leaves the surface lost, so Restore can be tried again.
  if (Succeeded(r)) lost_ = false;
  return r;
}

Result MemorySurface::AttachZBuffer(SurfacePtr zbuffer) {
  // A refused surface leaves an earlier attachment in place.
  if (!zbuffer || !(zbuffer->Desc().caps & kCapsZBuffer)) return Result::InvalidArg;
  zbuffer_ = std::move(zbuffer);
  return Result::Ok;
}

Result MemorySurface::DetachZBuffer() {
  if (!zbuffer_) return Result::NotFound;
  zbuffer_.reset();
  return Result::Ok;
}

}  // namespace gfx
