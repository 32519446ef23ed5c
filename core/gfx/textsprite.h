#pragma once
// Text sprites: a text with markup (core/gfx/textmarkup.h) in a vector font, laid out into
// lines of runs inside a box and drawn through the platform's vector rasteriser onto the screen
// or into a texture. Fonts come from the font cache (core/gfx/fontcache.h); a character that
// the style's font lacks is taken from "fonts/default.mvec". Main thread only.
#include <memory>
#include <vector>

#include "core/base/str.h"
#include "core/base/vec.h"
#include "core/gfx/fontcache.h"
#include "core/gfx/textmarkup.h"

class TTexture;
class TTextRasteriser;

// A point in box coordinates (pixels).
struct TTextPoint {
  int x = 0, y = 0;
};

class TTextSprite {
 public:
  enum Flags { kHAlignCenter = 1, kHAlignRight = 2, kVAlignCenter = 4, kVAlignBottom = 8 };

  static TTextSprite* Create(str text, int width, int height, int flags, const char* fontName,
                             int fontSize, const TColor& color);
  static void Delete(TTextSprite* sprite);

  // Each setter lays the text out again only when the value changed.
  void SetText(str text);
  void SetFont(const char* name);  // null or "": "__DEFAULT"
  void SetFontSize(int size);
  void SetFlags(int flags);
  void SetSize(int width, int height);
  void SetColor(const TColor& color);
  // Turns the text by degrees about the point (box coordinates); always lays out again.
  void SetRotation(float degrees, int originX, int originY);
  // Writes into a transparent texture, blending its alpha.
  void SetAlphaCompose() {
    alphaCompose_ = 1;
    replaceMode_ = 0;
  }
  void SetReplaceMode(bool on) { replaceMode_ = on ? 1 : 0; }
  // Where underlines begin below the baseline, in pixels at scale 1 (2 at first); they are
  // three quarter pixels thick.
  void SetUnderlineDistance(int pixels) { underlineDistance_ = pixels; }
  int GetUnderlineDistance() const { return underlineDistance_; }
  // The first shown line; its fraction scrolls smoothly.
  void SetFirstLine(float line) { firstLine_ = line; }
  float GetFirstLine() const { return firstLine_; }

  // Lays the text out into lines (every changing setter does).
  void Layout();

  // Draws with the box's top-left at position; only lines whose bottom lies within maxHeight
  // pixels are drawn. A negative scale draws nothing.
  void Draw(const TVec2& position, unsigned maxHeight, float scale, int spacing, float alpha,
            const std::shared_ptr<TTexture>& target);
  void DrawInRect(const TRect& rect, float scale, int spacing, float alpha,
                  const std::shared_ptr<TTexture>& target);
  // The same into a caller's b, g, r, a pixel buffer (tests, tools).
  void DrawToPixels(const TVec2& position, float scale, float alpha, uint8_t* pixels, int width,
                    int height, int pitchBytes);

  // Layout results.
  int GetLineCount() const { return static_cast<int>(lines_.size()); }
  const TTextLine& GetLine(int index) const { return *lines_[static_cast<size_t>(index)]; }
  const std::vector<TTextLinePtr>& GetLines() const { return lines_; }
  int GetMinLeft() const { return minLeft_; }
  int GetMaxRight() const { return maxRight_; }
  int GetTotalHeight() const { return totalHeight_; }
  int GetBoxOffsetY() const { return boxOffsetY_; }
  float GetAlignOffsetY() const { return alignOffsetY_; }
  // The largest first line that still shows the last line.
  int GetMaxFirstLine(float scale, int spacing) const;
  // The bounding rectangle of the lines from the first shown line on.
  void GetBounds(TRect& rect, float scale) const;
  // The link id of the run under the point ("" for none); scale and rotation not applied.
  str GetLinkAt(const TTextPoint& point, int spacing) const;
  // The hovered link becomes the one at the point ("" without a point); true when it changed.
  bool SetHoverPoint(const TTextPoint* point, int spacing);
  const str& GetHoverLink() const { return hoverLink_; }

  const str& GetText() const { return text_; }
  str GetFont() const { return fontName_; }
  int GetFontSize() const { return fontSize_; }
  const TColor& GetColor() const { return color_; }
  int GetFlags() const { return flags_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  float GetRotationCos() const { return rotationCos_; }
  float GetRotationSin() const { return rotationSin_; }
  const TTextMarkupState& GetMarkup() const { return markup_; }
  int GetLayoutCount() const { return layouts_; }

 private:
  TTextSprite() = default;
  void DrawLines(TTextRasteriser& r, float x0, float y0, unsigned maxHeight, float scale,
                 int spacing, float alpha, const std::shared_ptr<TTexture>& target, bool useK,
                 float k);

  str text_;
  TTextMarkupState markup_;
  int minLeft_ = 0, boxOffsetY_ = 0, maxRight_ = 0, totalHeight_ = 0;
  int width_ = 0, height_ = 0;
  float rotationCos_ = 1.0f, rotationSin_ = 0.0f;
  int rotationOriginX_ = 0, rotationOriginY_ = 0;
  uint8_t replaceMode_ = 0, alphaCompose_ = 0;
  std::vector<TTextLinePtr> lines_;
  str fontName_;
  int fontSize_ = 0;
  TColor color_;
  float firstLine_ = 0;
  float alignOffsetY_ = 0;
  str hoverLink_;
  int flags_ = 0;
  bool textSpriteRender_ = false;
  int underlineDistance_ = 2;
  int layouts_ = 0;
};
