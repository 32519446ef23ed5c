/*
 * Holds a text sprite's settings and draws its laid-out lines. Setters store a value and run the
 * layout again, mostly after checking that it changed, and drawing then works from the resulting
 * lines and runs. The public draw calls choose a rasteriser, an origin and a display scale, and
 * all end in one routine that walks lines, runs and characters. That routine keeps a vertical
 * offset for the lines and a pen in quarter pixels within each line, and it flushes the rasteriser
 * once at the end.
 */
#include "core/gfx/textsprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "core/base/settings.h"
#include "core/gfx/device/displayhost.h"
#include "core/gfx/renderfront.h"
#include "core/gfx/textraster.h"
#include "core/gfx/vecdraw.h"
#include "core/gfx/vecfont.h"

namespace {

int RoundInt(float v) { return static_cast<int>(std::lround(v)); }

// Appends the command byte, then x and y as signed 16-bit values, low byte first. The clamp keeps
// an extreme coordinate from wrapping to the opposite side.
void PutPoint(std::vector<uint8_t>& shape, uint8_t command, int x, int y) {
  shape.push_back(command);
  for (int v : {x, y}) {
    v = std::max(-32768, std::min(32767, v));
    shape.push_back(static_cast<uint8_t>(v & 0xFF));
    shape.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
}

// A closed box path (stored units: 1/128) with left fill 1.
std::vector<uint8_t> BoxShape(int x0, int y0, int x1, int y1) {
  std::vector<uint8_t> s = {vecdraw::kCmdLeftFill, 1};
  PutPoint(s, vecdraw::kCmdMove, x0, y0);
  PutPoint(s, vecdraw::kCmdLine, x1, y0);
  PutPoint(s, vecdraw::kCmdLine, x1, y1);
  PutPoint(s, vecdraw::kCmdLine, x0, y1);
  PutPoint(s, vecdraw::kCmdLine, x0, y0);
  s.push_back(vecdraw::kCmdEnd);
  return s;
}

// The underline: one unit wide, three units thick, from the distance (in pixels, 4 units
// each) below the baseline: 8 to 11 units at the first distance. Shapes stay at their
// addresses for the rasteriser's cache.
const std::vector<uint8_t>& UnderlineShape(int distance) {
  // Map nodes stay in place as others are added, so a shape's bytes keep their address. Entries
  // must not be erased or changed while the rasteriser may have them cached.
  static std::map<int, std::vector<uint8_t>> shapes;
  // At 60 the box runs from 30720 to 31104, still below 32767. A distance of 2 gives 1024 to 1408,
  // which is 8 to 11 units.
  distance = std::max(-60, std::min(60, distance));  // within the path coordinates
  auto it = shapes.find(distance);
  if (it == shapes.end()) {
    const int top = distance * 4 * 128;
    it = shapes.emplace(distance, BoxShape(0, top, 128, top + 3 * 128)).first;
  }
  return it->second;
}

// A font's cursor: three units wide, from its ascent above to its descent below the baseline.
const std::vector<uint8_t>& CursorShape(const VecFont& font) {
  // Keyed by font id, so a font's box is built once from its metrics. The ascent is negated
  // because y grows downwards.
  static std::map<uint32_t, std::vector<uint8_t>> shapes;
  auto it = shapes.find(font.GetId());
  if (it == shapes.end()) {
    it = shapes
             .emplace(font.GetId(), BoxShape(0, RoundInt(-font.GetMetricA() * 128.0f), 3 * 128,
                                             RoundInt(font.GetMetricB() * 128.0f)))
             .first;
  }
  return it->second;
}

}  // namespace

// The fields are filled in before SetText, so that the layout it starts sees the final size,
// colour and box. The caller releases the sprite with Delete.
TTextSprite* TTextSprite::Create(str text, int width, int height, int flags,
                                 const char* fontName, int fontSize, const TColor& color) {
  TTextSprite* sprite = new TTextSprite();
  sprite->textSpriteRender_ = GetSetting(settingnames::kTextSpriteRender).ToInt() > 0;
  sprite->flags_ = flags;
  sprite->SetFont(fontName);
  sprite->fontSize_ = fontSize;
  sprite->color_ = color;
  sprite->width_ = width;
  sprite->height_ = height;
  sprite->SetText(text);
  return sprite;
}

void TTextSprite::Delete(TTextSprite* sprite) { delete sprite; }

void TTextSprite::SetText(str text) {
  if (text.Length() == text_.Length() &&
      std::memcmp(text.CStr(), text_.CStr(), static_cast<size_t>(text.Length())) == 0)
    return;
  text_ = text;
  Layout();
}

void TTextSprite::SetFont(const char* name) {
  // The name is mapped before the comparison, so null and an empty name count as the same font and
  // cause no second layout.
  str n = (name && *name) ? str(name) : str("__DEFAULT");
  if (n == fontName_) return;
  fontName_ = n;
  Layout();
}

void TTextSprite::SetFontSize(int size) {
  if (size == fontSize_) return;
  fontSize_ = size;
  Layout();
}

void TTextSprite::SetFlags(int flags) {
  if (flags == flags_) return;
  flags_ = flags;
  Layout();
}

void TTextSprite::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  Layout();
}

// Drawing takes its colours from the runs, not from this field, so a new colour needs a new
// layout.
void TTextSprite::SetColor(const TColor& color) {
  if (color == color_) return;
  color_ = color;
  Layout();
}

void TTextSprite::SetRotation(float degrees, int originX, int originY) {
  const double radians = static_cast<double>(degrees) * 3.141592653589793 / 180.0;
  rotationCos_ = static_cast<float>(std::cos(radians));
  rotationSin_ = static_cast<float>(std::sin(radians));
  // A full turn leaves a tiny sine from rounding. Snapping it to exactly 0 lets DrawLines skip the
  // rotation of line origins.
  if (std::fabs(rotationCos_ - 1.0f) < 0.0001f && std::fabs(rotationSin_) < 0.0001f) {
    rotationCos_ = 1.0f;
    rotationSin_ = 0.0f;
  }
  rotationOriginX_ = originX;
  rotationOriginY_ = originY;
  Layout();
}

void TTextSprite::Draw(const TVec2& position, unsigned maxHeight, float scale, int spacing,
                       float alpha, const std::shared_ptr<TTexture>& target) {
  if (scale < 0.0f) return;
  TVecDrawTextRasteriser platformRasteriser(TVnMiniVecDraw::Instance());
  // A rasteriser set by a test comes first, so drawing then works without a platform instance.
  TTextRasteriser* r = TextRasteriserForTesting();
  if (!r) {
    if (!TVnMiniVecDraw::Instance()) return;
    r = &platformRasteriser;
  }
  float x0 = position.x, y0 = position.y;
  bool useK = false;
  float k = 1.0f;
  // With a texture as the target, the position is already in the texture's own pixels, so neither
  // viewport nor display scale applies.
  if (!target) {
    // Onto the screen: inside the current viewport, times the display scale.
    if (TRenderFront* front = TRenderFront::Existing()) {
      TRect vp = front->GetViewport();
      x0 += static_cast<float>(vp.left);
      y0 += static_cast<float>(vp.top);
    }
    if (TDisplayHost* host = GetDisplayHost()) useK = host->GetViewportScale(&k);
  }
  DrawLines(*r, x0, y0, maxHeight, scale, spacing, alpha, target, useK, k);
}

void TTextSprite::DrawInRect(const TRect& rect, float scale, int spacing, float alpha,
                             const std::shared_ptr<TTexture>& target) {
  Draw(TVec2(static_cast<float>(rect.left), static_cast<float>(rect.top)),
       static_cast<unsigned>(rect.Height() > 0 ? rect.Height() : 0), scale, spacing, alpha,
       target);
}

void TTextSprite::DrawToPixels(const TVec2& position, float scale, float alpha, uint8_t* pixels,
                               int width, int height, int pitchBytes) {
  TVnMiniVecDraw* vd = TVnMiniVecDraw::Instance();
  if (!vd || scale < 0.0f) return;
  TVecDrawTextRasteriser r(vd);
  r.UsePixels(pixels, width, height, pitchBytes);
  DrawLines(r, position.x, position.y, static_cast<unsigned>(height > 0 ? height : 0), scale, 0,
            alpha, nullptr, false, 1.0f);
}

void TTextSprite::DrawLines(TTextRasteriser& r, float x0, float y0, unsigned maxHeight,
                            float scale, int spacing, float alpha,
                            const std::shared_ptr<TTexture>& target, bool useK, float k) {
  const float effective = useK ? scale * k : scale;
  const float cs = rotationCos_, sn = rotationSin_;
  r.replaceMode = replaceMode_ != 0;
  r.alphaCompose = alphaCompose_ != 0;
  r.cos = cs;
  r.sin = sn;
  const float size = static_cast<float>(fontSize_);
  // With textSpriteRender_ the box offset is divided by the scale because the line position
  // multiplies it back: an offset of 10 at scale 2 is held as 5. Scale 0 drops it to avoid the
  // division.
  float v = textSpriteRender_
                ? (scale != 0.0f ? static_cast<float>(boxOffsetY_) / scale : 0.0f) + alignOffsetY_
                : alignOffsetY_ * scale + static_cast<float>(boxOffsetY_);
  const int f = static_cast<int>(firstLine_);
  const float y = y0 - scale * (firstLine_ - static_cast<float>(f)) * size;
  const char* const t = text_.CStr();
  const int len = text_.Length();
  for (size_t i = static_cast<size_t>(std::max(f, 0)); i < lines_.size(); ++i) {
    const TTextLine& line = *lines_[i];
    const float m = textSpriteRender_ ? (size + v) * scale
                                      : static_cast<float>(line.height) * scale + v;
    // Lines are shown or skipped whole, not clipped. With 16-pixel lines, no offsets or spacing,
    // scale 1 and a limit of 40, m is 16, 32 and 48, so the third is skipped. v advances for
    // skipped lines as well.
    if (m >= 0.0f && m <= static_cast<float>(maxHeight)) {
      float lx = static_cast<float>(line.anchor) + line.offset * scale;
      float ly = (static_cast<float>(line.baseline) / 4.0f + v) * scale;
      if (sn != 0.0f) {
        const float dx = lx - static_cast<float>(rotationOriginX_);
        const float dy = ly - static_cast<float>(rotationOriginY_);
        lx = static_cast<float>(rotationOriginX_) + cs * dx - sn * dy;
        ly = static_cast<float>(rotationOriginY_) + sn * dx + cs * dy;
      }
      if (useK) {
        // Only the origin is rounded to a whole pixel, and the line's own offset keeps its
        // fraction: k 1.5 and x0 11 give 17 plus 1.5 times lx.
        lx = static_cast<float>(static_cast<int>(k * x0 + 0.5f)) + k * lx;
        ly = static_cast<float>(static_cast<int>(k * y + 0.5f)) + k * ly;
      } else {
        lx += x0;
        ly += y;
      }
      float px = 0, py = 0;  // quarter pixels from the line origin
      bool italic = false;
      for (const TTextRun& run : line.runs) {
        VecFont* font = run.font;
        if (!font) {
          // A run without a font draws nothing but may still carry a tab. A tab is measured from
          // the line's start, so it replaces the pen position instead of adding to it.
          if (run.tab) {
            px = cs * static_cast<float>(run.tab);
            py = sn * static_cast<float>(run.tab);
          }
          continue;
        }
        r.italic = run.italic != 0;
        float w[2] = {0, 0};
        const bool hovered = !hoverLink_.IsEmpty() && hoverLink_ == run.linkId;
        const TColor& colour = hovered ? run.linkColor : run.color;
        // Counts the stroke slots in use. An outline takes slot 0 and layer 255, which moves the
        // bold stroke to slot 1 and layer 254; without an outline the bold stroke takes the first
        // pair.
        int pass = 0;
        if (run.outlineSize > 0) {
          w[0] = run.outlineSize;
          r.SetLayerColor(255, run.outlineColor, alpha);
          pass = 1;
        }
        if (run.bold || font->GetStrokeFlag()) {
          w[pass] = static_cast<float>(run.size) * scale * 0.0125f * font->GetStrokeFactor();
          r.SetLayerColor(255 - pass, colour, alpha);
          // An outline of 2 around a bold stroke of 0.25 becomes 2.25, so its visible rim keeps
          // its width.
          if (pass) w[0] += w[1];  // the outline wraps the bold stroke
        }
        if (useK) {
          w[0] *= k;
          w[1] *= k;
        }
        r.strokeWidth[0] = w[0];
        r.strokeWidth[1] = w[1];
        r.Begin(lx, ly, target);
        r.SetLayerColor(1, colour, alpha);
        // italic still holds the previous run's slant here. Going into italics moves the pen on by
        // a third of the descent, coming out by a third of the ascent, which makes room for the
        // slanted edge.
        if ((run.italic != 0) != italic) {
          const float d = run.scale * scale / 3.0f *
                          (italic ? font->GetMetricA() : font->GetMetricB());
          px += cs * d;
          py += sn * d;
          italic = run.italic != 0;
        }
        const float startX = px, startY = py;
        float advanceSum = 0;
        const float glyphScale = effective * run.scale;
        for (int at = run.start; at <= run.end && at < len; ++at) {
          // The backslash is stepped over and the next character drawn as it is. One at the very
          // end of the text has nothing to escape and ends the run.
          if (t[at] == '\\') {
            if (at + 1 >= len) break;
            ++at;
          }
          // The decoder leaves at on the sequence's last byte, so the loop's increment reaches the
          // next character.
          const unsigned code = Utf8DecodeAt(t, len, at);
          if (code == kUtf8Truncated) break;
          const int g = font->FindGlyph(code);
          // A character without a glyph takes no space either, as the pen has not been moved yet.
          if (g < 0) continue;
          r.scaleX = glyphScale;
          r.scaleY = glyphScale * font->GetGlyphScale(g);
          r.RenderCached(font->GetGlyphData(g), font->GetGlyphDataSize(g), font->GetId(),
                         RoundInt(px), static_cast<int>(py));
          const float advance = font->GetAdvance(g);
          px += cs * advance * glyphScale;
          py += sn * advance * glyphScale;
          advanceSum += advance;
        }
        if (run.tab) {
          // Set before the cursor is drawn, so a cursor on a run with a tab stands at the tab
          // position.
          px = cs * static_cast<float>(run.tab);
          py = sn * static_cast<float>(run.tab);
        }
        if (run.cursor) {
          const std::vector<uint8_t>& box = CursorShape(*font);
          // The width is not scaled with the font: the cursor stays three quarter pixels wide,
          // while its height follows the text.
          r.scaleX = 1.0f;
          r.scaleY = glyphScale;
          r.RenderCached(box.data(), box.size(), font->GetId(), RoundInt(px),
                         static_cast<int>(py));
        }
        if (run.underline) {
          // The line is drawn upright and without strokes. These settings may be overwritten
          // because each run with a font sets them again.
          r.italic = false;
          r.strokeWidth[0] = r.strokeWidth[1] = 0;
          const std::vector<uint8_t>& box = UnderlineShape(underlineDistance_);
          // The box is one unit wide, so scaling it by the summed advances stretches it from
          // startX across the run's glyphs.
          r.scaleX = glyphScale * advanceSum;
          r.scaleY = 1.0f;
          r.RenderCached(box.data(), box.size(), 0, RoundInt(startX), static_cast<int>(startY));
        }
      }
    }
    v += static_cast<float>(line.height + spacing);
  }
  r.Finish();
}
