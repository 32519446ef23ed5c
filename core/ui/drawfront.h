#pragma once
// What the window system draws through: frames and render targets, the clip rectangle, the
// viewport whose top-left is the drawing origin, filled rectangles and stretched textures. The
// default forwards to the engine's draw front; tests install a recording one.
#include <memory>

#include "core/base/vec.h"
#include "core/gfx/renderfront.h"

class TTexture;
class TTextSprite;

class TWindowDrawFront {
 public:
  virtual ~TWindowDrawFront() = default;
  // false: nothing may be drawn this frame.
  virtual bool BeginDraw() = 0;
  // Ends the frame and presents it.
  virtual void EndDraw() = 0;
  virtual bool BeginRenderTarget(const std::shared_ptr<TTexture>& texture) = 0;
  virtual void EndRenderTarget() = 0;
  // The current clip rectangle (screen coordinates).
  virtual TRect GetClip() = 0;
  virtual void PushClip(const TRect& rect) = 0;
  virtual void PopClip() = 0;
  // Drawing coordinates start at the rectangle's top-left until the matching pop.
  virtual void PushViewport(const TRect& rect) = 0;
  virtual void PopViewport() = 0;
  // The whole screen (the viewport outside window drawing).
  virtual TRect GetScreenRect() = 0;
  // Rectangles in drawing coordinates. FillRect without a texture fills with the colour.
  virtual void FillRect(const TRect& rect, const float colour[4]) = 0;
  virtual void DrawTexture(const std::shared_ptr<TTexture>& texture, const TRect& rect) = 0;
  // The widgets' drawing, each inside its own 2-D block, in drawing coordinates; the defaults
  // draw through the engine's draw front. A texture transformed by the spec:
  virtual void DrawTextureSpec(const std::shared_ptr<TTexture>& texture, const TDrawSpec& spec);
  // A text sprite in the rectangle:
  virtual void DrawTextSprite(TTextSprite* sprite, const TRect& rect, float scale, int spacing,
                              float alpha);
  // A triangle list of count vertices with the texture:
  virtual void DrawTriangles(const std::shared_ptr<TTexture>& texture, TLitVertex* vertices,
                             unsigned count);
};

// The engine's draw front, made on first use.
TWindowDrawFront* DefaultWindowDrawFront();
