#pragma once
// Text objects: visual objects that show a formatted text instead of texture frames. The text
// is laid out by a text sprite and rendered once into a texture of its own whenever the text
// or its style changes; each frame draws that texture as one quad. They load, save and copy
// like any visual object (the text fields are not loaded, written or copied); the plain kind
// and the kind with a shadow copy of its text are made by the factory's creators "text" and
// "shadowtext".
#include <memory>

#include "core/base/str.h"
#include "core/base/vec.h"
#include "src/gv/gvobject.h"

class TTextSprite;
class TTexture;

// A component of an anchor that stands for half the box.
constexpr float kGVAnchorHalf = 80000.0f;

// The style of a text object.
struct GVTextParams {
  int boxWidth = 0, boxHeight = 0;
  int alignFlags = 0;
  str font = "arial";
  int fontSize = 14;
  TColor color{1, 1, 1, 1};
  TColor outlineColor{1, 1, 1, 1};
  int outlineSize = 0;
  int lineSpacing = 0;
  const TVec2* anchor = nullptr;  // null: (0, 0)
  float rotation = 0;             // radians
};

// The style of a shadow text object (no outline).
struct GVShadowTextParams {
  int boxWidth = 0, boxHeight = 0;
  int alignFlags = 0;
  str font = "arial";
  int fontSize = 14;
  TColor color{1, 1, 1, 1};
  int lineSpacing = 0;
  const TVec2* anchor = nullptr;
  float rotation = 0;
};

class GVTextObject : public GVObject {
 public:
  GVTextObject() = default;
  ~GVTextObject() override;
  GVTextObject(const GVTextObject&) = delete;
  GVTextObject& operator=(const GVTextObject&) = delete;

  // Shows a new text; the same text again does nothing.
  virtual void SetText(const str& newText);
  // Sets box, style, anchor and rotation; a record equal to the stored style (the outline
  // aside) does nothing.
  virtual void SetTextParams(const GVTextParams& p);
  // Renders the text into a fresh texture and rebuilds the draw specification.
  virtual void Render();

  void Draw(const GVRect& view) override;
  void DrawFrame(const TDrawSpec& spec, const GVFrame* frame) override;
  GVRect GetBounds(const GVFrame* frame, bool includeChildren) override;
  void BuildDrawSpec(const GVFrame* frame) override;

  const str& GetText() const { return text; }
  TTextSprite* GetSprite() const { return sprite; }
  const std::shared_ptr<TTexture>& GetRendered() const { return rendered; }
  // How many times the text was rendered into a texture.
  int GetRenderCount() const { return renders; }

 protected:
  // The sprite's text for the current text (the plain kind adds the outline markup).
  virtual str SpriteText() const;
  // Creates the sprite from the text and style.
  void MakeSprite();
  // Replaces the components of the run-time center that the anchor gives as half the box.
  void CenterFromAnchor();
  // Stores the common part of a style record; false when it equals the stored one.
  bool StoreStyle(int w, int h, int flags, const str& f, int size, const TColor& c, int spacing,
                  const TVec2* a, float rot);
  // Makes a blank texture of the box and draws the sprite into it (shadowOffset above 0:
  // first the shadow copy).
  void RenderWithShadow(int shadow);

  TTextSprite* sprite = nullptr;
  std::shared_ptr<TTexture> rendered;
  int boxWidth = 0, boxHeight = 0;
  int alignFlags = 0;
  str font = "arial";
  int fontSize = 14;
  TColor color{1, 1, 1, 1};
  TColor outlineColor{1, 1, 1, 1};
  int outlineSize = 0;
  str text;
  int lineSpacing = 0;
  TVec2 anchor;
  float rotation = 0;
  int renders = 0;
};

class GVShadowTextObject : public GVTextObject {
 public:
  GVShadowTextObject() = default;

  void Render() override;
  virtual void SetShadowTextParams(const GVShadowTextParams& p);
  // Sets the shadow's offset (right and down; 0 or less: none) and renders again.
  virtual void SetShadowOffset(int offset);
  int GetShadowOffset() const { return shadowOffset; }

 protected:
  str SpriteText() const override { return text; }

  int shadowOffset = 0;
};
