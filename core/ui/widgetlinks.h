#pragma once
// What the script window functions need of the widgets beside the button (buttonlink.h): a
// text window's text, an image window's picture and a layered window's shown layer. Widget
// classes implement these beside TWindow; the functions find them by dynamic_cast.
#include "core/base/str.h"

class TTextLink {
 public:
  virtual ~TTextLink() = default;
  virtual str GetText() const = 0;
  virtual void SetText(const str& text) = 0;
};

class TImageLink {
 public:
  virtual ~TImageLink() = default;
  // Shows the texture named image (loaded without flags) at the scale.
  virtual void SetBitmap(const str& image, float scale) = 0;
  virtual bool HasTexture() const = 0;
};

class TLayerLink {
 public:
  virtual ~TLayerLink() = default;
  // Shows the layer (-1: all layers).
  virtual void SelectLayer(int layer) = 0;
};
