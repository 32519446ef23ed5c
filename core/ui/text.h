#pragma once
// TText: the window that shows one formatted text in its rectangle (labels, captions,
// paragraphs, scrolling texts). Window type "Text". Its label is looked up in the string table,
// it scrolls by a fraction, highlights the link under the mouse and turns a click on a link
// into a click of the button the link names.
#include "core/base/vec.h"
#include "core/ui/textholder.h"
#include "core/ui/widgetlinks.h"
#include "core/ui/window.h"

class TTextSprite;

class TText : public TWindow, public TTextLink, public TTextHolder {
 public:
  explicit TText(bool backdrop = false);
  ~TText() override;

  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "TText"; }
  bool IsKindOf(TClassId id) const override;
  // "font" {name, size, colour}, "label", "defflags", "flags", "padding", "rotation",
  // "rotationOriginX", "rotationOriginY", "rotationAlign", then the name and placement.
  void Init(TWindowStyle& style) override;
  void Draw() override;
  // The first shown line moves to (bias + the largest first line) x fraction.
  void SetScrollPosition(float fraction, float unused = 0) override;
  bool OnMouseDown(TPoint point) override;
  bool OnMouseUp(TPoint point) override;
  bool OnMouseMove(TPoint point) override;
  bool OnMouseLeave() override;
  // Nothing without a sprite.
  void SetText(const str& text) override;
  str GetText() const override;

  void SetRotation(float degrees, int originX, int originY);
  void SetAlpha(float alpha) { alpha_ = alpha; }
  float GetAlpha() const { return alpha_; }
  void SetScale(float scale) { scale_ = scale; }
  void SetUnderlineDistance(int pixels);
  int GetUnderlineDistance() const { return underlineDistance_; }
  // The sprite's bounds at scale 1.
  void GetTextBounds(TRect& rect) const;
  // False for a zero width or height; else the sprite, the window's size and the text.
  bool CreateSprite(const str& text, int width, int height, int flags, const str& fontName,
                    int fontSize, const TColor& color);
  TTextSprite* GetSprite() const { return sprite_; }
  int GetLineSpacing() const { return lineSpacing_; }

  // The label as shown: "#word" -> "word", digits and points unchanged, anything else the
  // string table's text while the main script's label lookup is on.
  static str TranslateLabel(const str& label);

 protected:
  TTextSprite* sprite_ = nullptr;
  float scale_ = 1.0f;
  float alpha_ = 1.0f;
  int lineSpacing_ = 0;
  float scrollBias_ = 0.5f;
  int underlineDistance_ = 2;
  str pressedLink_;
};

// The text of the descendant named "label" when it is a TText ("" otherwise), and its
// replacement.
str GetChildLabel(TWindow* window);
void SetChildLabel(TWindow* window, const str& text);
