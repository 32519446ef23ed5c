/*
 * Finds the largest centred rectangle of the picture's shape inside the framebuffer and maps
 * points between window and picture through it. Make computes that rectangle once; the other
 * methods only read the stored sizes, so a changed window needs a new fit. When a size is missing,
 * points pass through unchanged.
 */
#include "platform/gfx/picture_fit.h"

#include <algorithm>
#include <cmath>

namespace gfx {

PictureFit PictureFit::Make(int pw, int ph, int ww, int wh, int dw, int dh) {
  PictureFit f;
  f.pictureWidth = pw;
  f.pictureHeight = ph;
  f.windowWidth = ww;
  f.windowHeight = wh;
  f.drawableWidth = dw;
  f.drawableHeight = dh;
  if (pw <= 0 || ph <= 0 || dw <= 0 || dh <= 0) return f;
  // The smaller ratio wins, so neither side overflows: 800 x 600 in 1280 x 720 gives min(1.6,
  // 1.2), a 960 x 720 picture with a bar of 160 pixels on each side.
  double sc = std::min(double(dw) / pw, double(dh) / ph);
  int w = static_cast<int>(std::lround(pw * sc));
  int h = static_cast<int>(std::lround(ph * sc));
  int x = (dw - w) / 2, y = (dh - h) / 2;
  f.drawn = Rect{x, y, x + w, y + h};
  return f;
}

bool PictureFit::Valid() const {
  return pictureWidth > 0 && pictureHeight > 0 && windowWidth > 0 && windowHeight > 0 &&
         drawableWidth > 0 && drawableHeight > 0 && !drawn.Empty();
}

double PictureFit::Scale() const {
  if (!Valid()) return 1.0;
  return double(drawn.Width()) / pictureWidth * windowWidth / drawableWidth;
}

bool PictureFit::IsIdentity() const {
  return !Valid() || (drawn == Rect{0, 0, pictureWidth, pictureHeight} &&
                      windowWidth == drawableWidth && windowHeight == drawableHeight);
}

bool PictureFit::ToPicture(int wx, int wy, int* px, int* py) const {
  if (!Valid()) {
    *px = wx;
    *py = wy;
    return true;
  }
  // The centre of the window pixel, in framebuffer pixels, then in picture pixels.
  double dx = (wx + 0.5) * drawableWidth / windowWidth;
  double dy = (wy + 0.5) * drawableHeight / windowHeight;
  // With 800 pixels drawn 960 wide from 160 on, dx 159.5 gives about -0.42. The floor below makes
  // it -1, where a plain cast would give 0, a pixel inside the picture.
  double x = (dx - drawn.left) * pictureWidth / drawn.Width();
  double y = (dy - drawn.top) * pictureHeight / drawn.Height();
  *px = static_cast<int>(std::floor(x));
  *py = static_cast<int>(std::floor(y));
  bool inWindow = wx >= 0 && wy >= 0 && wx < windowWidth && wy < windowHeight;
  return inWindow && *px >= 0 && *py >= 0 && *px < pictureWidth && *py < pictureHeight;
}

void PictureFit::ToWindow(int px, int py, int* wx, int* wy) const {
  if (!Valid()) {
    *wx = px;
    *wy = py;
    return;
  }
  double dx = drawn.left + (px + 0.5) * drawn.Width() / pictureWidth;
  double dy = drawn.top + (py + 0.5) * drawn.Height() / pictureHeight;
  *wx = static_cast<int>(std::floor(dx * windowWidth / drawableWidth));
  *wy = static_cast<int>(std::floor(dy * windowHeight / drawableHeight));
}

}  // namespace gfx
