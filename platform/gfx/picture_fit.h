#pragma once
// Where the game's picture lies in its window: scaled with its aspect kept, centred, black
// bars around (left and right on a wide window, above and below on a tall one). One fit serves
// both ways: the display draws the picture into `drawn`, and mouse positions, which the window
// system gives in window coordinates, go back through its inverse to picture pixels.
//
// Window coordinates and framebuffer pixels differ on high-density screens (the drawable is
// larger than the window); the fit keeps both sizes.
#include "platform/gfx/device.h"

namespace gfx {

struct PictureFit {
  int pictureWidth = 0, pictureHeight = 0;    // the picture, in its own pixels
  int windowWidth = 0, windowHeight = 0;      // the window, in window coordinates
  int drawableWidth = 0, drawableHeight = 0;  // the window's framebuffer, in pixels
  Rect drawn;  // where the picture is drawn, in framebuffer pixels

  // The fit of a picture into a window with that framebuffer.
  static PictureFit Make(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight,
                         int drawableWidth, int drawableHeight);
  // The fit of a picture into a window whose framebuffer has the window's size.
  static PictureFit Make(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight) {
    return Make(pictureWidth, pictureHeight, windowWidth, windowHeight, windowWidth, windowHeight);
  }

  // False for the empty fit (no picture shown, or a window without size).
  bool Valid() const;
  // Window coordinates per picture pixel (horizontally; the vertical scale is the same but
  // for rounding).
  double Scale() const;
  // Whether the picture is shown pixel for pixel at the window's origin.
  bool IsIdentity() const;

  // The picture pixel under a window point (in window coordinates, as mouse events give them).
  // False when the point lies on a bar or outside the window; the pixel is still given, beyond
  // the picture's edges, for a drag that holds the mouse. The empty fit passes points through.
  bool ToPicture(int windowX, int windowY, int* pictureX, int* pictureY) const;
  // The window point at the centre of a picture pixel (the inverse of ToPicture inside the
  // picture). The empty fit passes points through.
  void ToWindow(int pictureX, int pictureY, int* windowX, int* windowY) const;
};

}  // namespace gfx
