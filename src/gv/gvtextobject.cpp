// Text objects: layout through a text sprite, rendering into an own texture, drawing as one quad.
#include "src/gv/gvtextobject.h"

#include <cstdio>

#include "core/gfx/renderfront.h"
#include "core/gfx/textsprite.h"
#include "core/gfx/texture.h"
#include "src/gv/gveffect.h"

namespace {

const TColor kShadowColor(0.1f, 0.25f, 0.0f, 1.0f);

bool SameColor(const TColor& a, const TColor& b) { return a == b; }

}  // namespace

GVTextObject::~GVTextObject() {
  rendered.reset();
  TTextSprite::Delete(sprite);
  sprite = nullptr;
}

// The markup depends on the current outline fields, so the string is built anew on each call. Pure
// red with size 2 gives color="ff0000" size="2", as 1.0 x 255 is ff.
str GVTextObject::SpriteText() const {
  if (outlineSize <= 0) return text;
  // Two hex digits per component: "ff0000" is red (unpadded digits read back wrongly).
  char head[96];
  std::snprintf(head, sizeof head, "<outline color=\"%02x%02x%02x\" size=\"%d\">",
                static_cast<int>(outlineColor.r * 255) & 0xff,
                static_cast<int>(outlineColor.g * 255) & 0xff,
                static_cast<int>(outlineColor.b * 255) & 0xff, outlineSize);
  return str(head) + text + "</outline>";
}

void GVTextObject::MakeSprite() {
  // An existing sprite is kept as it is, so later style changes have to go through its setters, as
  // StoreStyle does.
  if (sprite) return;
  sprite = TTextSprite::Create(text, boxWidth, boxHeight, alignFlags, font.CStr(), fontSize, color);
}

void GVTextObject::CenterFromAnchor() {
  // Integer division, so a box 101 wide gets its center at 50. A component with any other value is
  // left alone.
  if (anchor.x == kGVAnchorHalf) centerX = static_cast<float>(boxWidth / 2);
  if (anchor.y == kGVAnchorHalf) centerY = static_cast<float>(boxHeight / 2);
  dirty = true;
}

void GVTextObject::SetText(const str& newText) {
  if (newText == text) return;
  text = newText;
  if (sprite)
    sprite->SetText(SpriteText());
  else
    MakeSprite();
  if (anchor.x == kGVAnchorHalf || anchor.y == kGVAnchorHalf) {
    // Goes back to the stored anchor first, so a component that is not half the box returns to its
    // anchor value as well.
    centerX = anchor.x;
    centerY = anchor.y;
    CenterFromAnchor();
  }
  Render();
}

bool GVTextObject::StoreStyle(int w, int h, int flags, const str& f, int size, const TColor& c,
                              int spacing, const TVec2* a, float rot) {
  TVec2 na = a ? *a : TVec2(0, 0);
  // The first call compares with the member defaults, so a record equal to those also returns
  // false and makes no sprite.
  if (w == boxWidth && h == boxHeight && flags == alignFlags && f == font && size == fontSize &&
      SameColor(c, color) && spacing == lineSpacing && !(na != anchor) && rot == rotation)
    return false;
  boxWidth = w;
  boxHeight = h;
  alignFlags = flags;
  font = f;
  fontSize = size;
  color = c;
  lineSpacing = spacing;
  anchor = na;
  rotation = rot;
  centerX = anchor.x;
  centerY = anchor.y;
  dirty = true;
  MakeSprite();
  // MakeSprite leaves an existing sprite untouched, so the new style is handed over here; for a
  // sprite just created this only repeats the values.
  sprite->SetSize(boxWidth, boxHeight);
  sprite->SetFlags(alignFlags);
  sprite->SetFont(font.CStr());
  sprite->SetFontSize(fontSize);
  sprite->SetColor(color);
  // Without this step the marker value 80000 would itself be used as the center.
  if (anchor.x == kGVAnchorHalf || anchor.y == kGVAnchorHalf) CenterFromAnchor();
  rotate = rotation;
  dirty = true;
  return true;
}

void GVTextObject::SetTextParams(const GVTextParams& p) {
  // The outline is stored only along with a change of the rest of the style.
  if (!StoreStyle(p.boxWidth, p.boxHeight, p.alignFlags, p.font, p.fontSize, p.color,
                  p.lineSpacing, p.anchor, p.rotation))
    return;
  outlineColor = p.outlineColor;
  outlineSize = p.outlineSize;
  Render();
}

// Makes a new texture on each call and draws in a fixed order, shadow first and text over it.
// Empty text drops the texture, so DrawFrame then has nothing to show.
void GVTextObject::RenderWithShadow(int shadow) {
  if (text.IsEmpty()) {
    rendered.reset();
    return;
  }
  if (!sprite) return;
  rendered.reset();
  rendered = TTexture::CreateBlank(boxWidth + 1, boxHeight, TTexture::kAlpha);
  ++renders;
  if (!rendered) return;
  TRenderFront* front = TRenderFront::Instance();
  // Zero alpha makes the background transparent, while the text's own color keeps blended glyph
  // edges from taking on a foreign tint.
  const float clear[4] = {color.r, color.g, color.b, 0.0f};
  front->FillRect(TRect(0, 0, boxWidth, boxHeight - 1), clear, rendered);
  if (!GVDrawFront::Current()->CanRenderToTexture()) return;
  sprite->SetAlphaCompose();
  unsigned maxHeight = boxHeight > 0 ? static_cast<unsigned>(boxHeight) : 0u;
  if (shadow > 0) {
    // Both passes use the same sprite, so its color has to be put back or the text itself would
    // come out in the shadow color.
    TColor remembered = sprite->GetColor();
    sprite->SetColor(kShadowColor);
    sprite->Draw(TVec2(static_cast<float>(shadow), static_cast<float>(shadow)), maxHeight, 1.0f,
                 lineSpacing, 0.5f, rendered);
    sprite->SetColor(remembered);
  }
  sprite->Draw(TVec2(0, 0), maxHeight, 1.0f, lineSpacing, 1.0f, rendered);
  BuildDrawSpec(nullptr);
}

void GVTextObject::Render() { RenderWithShadow(0); }

// The specification is created once, with its matrix, and refreshed on later calls. Without a
// sprite or texture nothing is built, and callers must expect drawSpec to be null still.
void GVTextObject::BuildDrawSpec(const GVFrame*) {
  if (!sprite || !rendered) return;
  if (!drawSpec) {
    drawSpec = new TDrawSpec();
    UpdateMatrix();
  }
  drawSpec->mAlpha = effective.alpha;
  drawSpec->mBlendMode = effective.blend;
  drawSpec->mSourceRect = TRect(0, 0, rendered->GetWidth(), rendered->GetHeight());
  drawSpec->mPivot = TVec2(centerX, centerY);
  // Assigned, not added to, so mirror flags from an earlier build disappear when the flip is
  // switched off.
  drawSpec->mFlags = TDrawSpec::kSourceRect | TDrawSpec::kPivot;
  if (effective.flip & kFlipV) drawSpec->mFlags |= TDrawSpec::kMirrorY;
  if (effective.flip & kFlipH) drawSpec->mFlags |= TDrawSpec::kMirrorX;
}

void GVTextObject::Draw(const GVRect& view) {
  if (!effective.visible) return;
  if (!drawSpec) BuildDrawSpec(nullptr);
  if (!drawSpec) return;
  // Works on a copy, because the view offset and the changes made by effects would otherwise pile
  // up in the stored specification from frame to frame.
  TDrawSpec local = *drawSpec;
  local.mMatrix.m[2][0] -= view.left;
  local.mMatrix.m[2][1] -= view.top;
  // Effects may alter the copy before it is drawn; a false result skips the drawing of this object
  // for the frame.
  if (effects && !effects->RunUpdate(local)) return;
  DrawFrame(local, nullptr);
  if (effects) effects->RunDraw(local);
}

void GVTextObject::DrawFrame(const TDrawSpec& spec, const GVFrame*) {
  if (rendered) GVDrawFront::Current()->DrawTexture(rendered.get(), spec);
}

GVRect GVTextObject::GetBounds(const GVFrame*, bool) {
  GVRect rect;
  if (!drawSpec) BuildDrawSpec(nullptr);
  if (!drawSpec) return rect;
  float s = effective.scaling;
  // The matrix places the pivot, so the corner lies a scaled pivot away: position 100, scale 2,
  // pivot 50 and box width 100 give left 0 and right 200. Rotation does not enter into it.
  rect.left = drawSpec->mMatrix.m[2][0] - s * drawSpec->mPivot.x;
  rect.top = drawSpec->mMatrix.m[2][1] - s * drawSpec->mPivot.y;
  rect.right = rect.left + s * static_cast<float>(boxWidth);
  rect.bottom = rect.top + s * static_cast<float>(boxHeight);
  return rect;
}

// SetText in the base class reaches this through the virtual call, so a changed text gets its
// shadow too.
void GVShadowTextObject::Render() { RenderWithShadow(shadowOffset); }

void GVShadowTextObject::SetShadowTextParams(const GVShadowTextParams& p) {
  if (StoreStyle(p.boxWidth, p.boxHeight, p.alignFlags, p.font, p.fontSize, p.color,
                 p.lineSpacing, p.anchor, p.rotation))
    Render();
}

void GVShadowTextObject::SetShadowOffset(int offset) {
  shadowOffset = offset;
  Render();
}
