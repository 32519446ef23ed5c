#pragma once
// Text sprites: a text with simple markup ("<br>" and "\n" break lines, "<tab pos='N'>" puts
// the pen N pixels from the left, other tags are skipped, "&lt;" "&gt;" "&amp;" are
// characters) in a vector font, laid out in a box (wrapped at spaces) and drawn through the
// platform's vector rasteriser onto the screen or into a texture. Main thread only.
//
// Fonts come from a cache by name: "__DEFAULT" (also "" or null) is the built-in font; any
// other name is read through the file layer, falling back to "fonts/default.mvec" and then
// to the built-in font.
#include <memory>
#include <vector>

#include "core/base/str.h"
#include "core/base/vec.h"

class TTexture;
class VecFont;

// The cached font for a name (loaded on first use); null when it failed to parse.
VecFont* GetCachedFont(const str& name);
// Destroys every cached font (platform teardown).
void ClearFontCache();

class TTextSprite {
 public:
  enum Flags { kHAlignCenter = 1, kHAlignRight = 2, kVAlignCenter = 4, kVAlignBottom = 8 };

  static TTextSprite* Create(str text, int width, int height, int flags, const char* fontName,
                             int fontSize, const TColor& color);
  static void Delete(TTextSprite* sprite);

  // Each setter lays the text out again only when the value changed.
  void SetText(str text);
  void SetFont(const char* name);
  void SetFontSize(int size);
  void SetFlags(int flags);
  void SetSize(int width, int height);
  void SetColor(const TColor& color);
  // Writes into a transparent texture, blending its alpha.
  void SetAlphaCompose() {
    alphaCompose_ = 1;
    replaceMode_ = 0;
  }
  void SetReplaceMode(bool on) { replaceMode_ = on ? 1 : 0; }

  // Draws with the box's top-left at position; lines below maxHeight pixels are left out.
  void Draw(const TVec2& position, unsigned maxHeight, float scale, int spacing, float alpha,
            const std::shared_ptr<TTexture>& target);
  void DrawInRect(const TRect& rect, float scale, int spacing, float alpha,
                  const std::shared_ptr<TTexture>& target);
  // The same into a caller's b, g, r, a pixel buffer (tests, tools).
  void DrawToPixels(const TVec2& position, float scale, float alpha, uint8_t* pixels, int width,
                    int height, int pitchBytes);

  const str& GetText() const { return text_; }
  str GetFont() const { return fontName_; }
  int GetLineCount() const { return static_cast<int>(lines_.size()); }
  // A laid-out line's width in pixels at scale 1.
  float GetLineWidth(int line) const;
  int GetLayoutCount() const { return layouts_; }

 private:
  struct Item {
    unsigned code;  // 0: a tab to tabX
    float tabX;
  };
  struct Line {
    std::vector<Item> items;
    float width = 0;
  };
  TTextSprite() = default;
  void Layout();
  // Quarter pixels per font unit at scale 1 (0 without a usable font).
  float UnitScale() const;
  void DrawLines(float x0, float y0, unsigned maxHeight, float scale, int spacing, float alpha);

  str text_;
  str fontName_;
  VecFont* font_ = nullptr;
  int fontSize_ = 16;
  TColor color_;
  int width_ = 0, height_ = 0;
  int flags_ = 0;
  uint8_t replaceMode_ = 0, alphaCompose_ = 0;
  std::vector<Line> lines_;
  int layouts_ = 0;
};
