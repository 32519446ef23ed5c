#include "core/gfx/textsprite.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "core/base/debuglog.h"
#include "core/files/file.h"
#include "core/gfx/renderfront.h"
#include "core/gfx/vecdraw.h"
#include "core/gfx/vecfont.h"

namespace {

std::map<str, std::unique_ptr<VecFont>>& FontCache() {
  static std::map<str, std::unique_ptr<VecFont>> cache;
  return cache;
}

std::unique_ptr<VecFont> BuiltinFont() {
  auto font = std::make_unique<VecFont>();
  font->Parse(BuiltinFontData(), BuiltinFontSize());
  return font;
}

bool ReadWhole(const str& name, std::vector<uint8_t>* out) {
  TFile file;
  if (!file.Open(name, kFileReadBinary)) return false;
  int length = file.Length();
  out->assign(static_cast<size_t>(length > 0 ? length : 0), 0);
  file.Seek(0, kSeekStart);
  int n = length > 0 ? file.Read(out->data(), length) : 0;
  file.Close();
  out->resize(static_cast<size_t>(n > 0 ? n : 0));
  return true;
}

// One code point from UTF-8 at text[*at] (a stray byte stands for itself).
unsigned NextCodePoint(const char* text, int length, int* at) {
  unsigned char c = static_cast<unsigned char>(text[*at]);
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  if (extra == 0 || *at + extra >= length + 0 || c >= 0xF8) {
    ++*at;
    return c;
  }
  unsigned cp = c & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    unsigned char d = static_cast<unsigned char>(text[*at + i]);
    if ((d & 0xC0) != 0x80) {
      ++*at;
      return c;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  *at += extra + 1;
  return cp;
}

}  // namespace

VecFont* GetCachedFont(const str& name) {
  auto& cache = FontCache();
  auto it = cache.find(name);
  if (it != cache.end()) return it->second.get();
  std::unique_ptr<VecFont> font;
  std::vector<uint8_t> bytes;
  if (name == "__DEFAULT") {
    font = BuiltinFont();
  } else if (ReadWhole(name, &bytes) || ReadWhole("fonts/default.mvec", &bytes)) {
    font = std::make_unique<VecFont>();
    if (!font->Parse(std::move(bytes))) font.reset();
  } else {
    font = BuiltinFont();
  }
  if (!font) LogPrintf("Font not found: %s", name.CStr());
  VecFont* result = font.get();
  cache[name] = std::move(font);
  return result;
}

void ClearFontCache() { FontCache().clear(); }

TTextSprite* TTextSprite::Create(str text, int width, int height, int flags,
                                 const char* fontName, int fontSize, const TColor& color) {
  TTextSprite* sprite = new TTextSprite();
  sprite->flags_ = flags;
  sprite->SetFont(fontName);
  sprite->fontSize_ = fontSize;
  sprite->color_ = color;
  sprite->width_ = width;
  sprite->height_ = height;
  sprite->Layout();
  sprite->SetText(text);
  return sprite;
}

void TTextSprite::Delete(TTextSprite* sprite) { delete sprite; }

void TTextSprite::SetText(str text) {
  if (text == text_) return;
  text_ = text;
  Layout();
}

void TTextSprite::SetFont(const char* name) {
  str n = (name && *name) ? str(name) : str("__DEFAULT");
  if (n == fontName_ && font_) return;
  fontName_ = n;
  font_ = GetCachedFont(n);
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

void TTextSprite::SetColor(const TColor& color) {
  if (color == color_) return;
  color_ = color;
  Layout();
}

float TTextSprite::UnitScale() const {
  if (!font_) return 0.0f;
  float body = font_->GetMetricA() + font_->GetMetricB();
  if (!(body > 0.0f)) return 0.0f;
  return VecFont::GetBodyFraction() * static_cast<float>(fontSize_) * 4.0f / body;
}

float TTextSprite::GetLineWidth(int line) const {
  return line < 0 || line >= GetLineCount() ? 0.0f : lines_[static_cast<size_t>(line)].width;
}

void TTextSprite::Layout() {
  ++layouts_;
  lines_.clear();
  const char* t = text_.CStr();
  const int length = text_.Length();
  if (length == 0) return;
  const float px = UnitScale() / 4.0f;  // pixels per font unit
  lines_.emplace_back();
  float x = 0;
  int lastSpace = -1;  // item index of the last space on the line
  auto advance = [&](unsigned code) {
    int g = font_ ? font_->FindGlyph(code) : -1;
    return g >= 0 ? font_->GetAdvance(g) * px : 0.0f;
  };
  auto newLine = [&]() {
    lines_.back().width = x;
    lines_.emplace_back();
    x = 0;
    lastSpace = -1;
  };
  for (int at = 0; at < length;) {
    char c = t[at];
    if (c == '<') {
      const char* close = std::strchr(t + at, '>');
      if (!close) break;
      std::string tag(t + at + 1, close);
      at = static_cast<int>(close - t) + 1;
      if (tag == "br" || tag == "br/") {
        newLine();
      } else if (tag.compare(0, 4, "tab ") == 0) {
        size_t pos = tag.find("pos=");
        if (pos != std::string::npos) {
          size_t digits = tag.find_first_of("0123456789", pos);
          float tx = digits == std::string::npos ? 0.0f : std::strtof(tag.c_str() + digits, nullptr);
          lines_.back().items.push_back({0, tx});
          x = tx;
        }
      }
      continue;
    }
    if (c == '\n') {
      newLine();
      ++at;
      continue;
    }
    unsigned code;
    if (c == '&' && std::strncmp(t + at, "&lt;", 4) == 0) {
      code = '<';
      at += 4;
    } else if (c == '&' && std::strncmp(t + at, "&gt;", 4) == 0) {
      code = '>';
      at += 4;
    } else if (c == '&' && std::strncmp(t + at, "&amp;", 5) == 0) {
      code = '&';
      at += 5;
    } else {
      code = NextCodePoint(t, length, &at);
    }
    Line& line = lines_.back();
    if (code == ' ') lastSpace = static_cast<int>(line.items.size());
    line.items.push_back({code, 0});
    x += advance(code);
    // Wrap at the last space when the line no longer fits the box.
    if (width_ > 0 && x > static_cast<float>(width_) && lastSpace > 0 && code != ' ') {
      std::vector<Item> rest(line.items.begin() + lastSpace + 1, line.items.end());
      line.items.resize(static_cast<size_t>(lastSpace));
      float w = 0;
      for (const Item& it : line.items) w = it.code ? w + advance(it.code) : it.tabX;
      x = w;
      newLine();
      lines_.back().items = rest;
      for (const Item& it : rest) x = it.code ? x + advance(it.code) : it.tabX;
    }
  }
  lines_.back().width = x;
}

void TTextSprite::DrawLines(float x0, float y0, unsigned maxHeight, float scale, int spacing,
                            float alpha) {
  TVnMiniVecDraw* vd = TVnMiniVecDraw::Instance();
  const float q = UnitScale() * scale;  // quarter pixels per font unit
  if (!vd || !(q > 0.0f)) return;
  vd->mSurfaceOpaque = replaceMode_;
  vd->mSurfaceComposite = alphaCompose_;
  vd->mCos = 1.0f;
  vd->mSin = 0.0f;
  vd->mSlant = 0;
  vd->mStrokeWidth[0] = vd->mStrokeWidth[1] = 0.0f;
  const float lineHeight = static_cast<float>(fontSize_) * scale;
  const float baseline = (font_->GetPadding(true) + font_->GetMetricA()) * q / 4.0f;
  float total = static_cast<float>(lines_.size()) * lineHeight +
                static_cast<float>(lines_.size() > 0 ? lines_.size() - 1 : 0) * spacing;
  float top = y0;
  if (flags_ & kVAlignCenter) top += (static_cast<float>(height_) * scale - total) / 2.0f;
  if (flags_ & kVAlignBottom) top += static_cast<float>(height_) * scale - total;
  for (size_t i = 0; i < lines_.size(); ++i) {
    float lineTop = static_cast<float>(i) * (lineHeight + static_cast<float>(spacing));
    if (lineTop + lineHeight > static_cast<float>(maxHeight) + 0.5f) break;
    const Line& line = lines_[i];
    float lx = x0;
    float free = static_cast<float>(width_) - line.width;
    if (flags_ & kHAlignCenter) lx += free * scale / 2.0f;
    if (flags_ & kHAlignRight) lx += free * scale;
    vd->MovePen(lx, top + lineTop + baseline);
    vd->SetColor(1, color_, alpha);
    float pen = 0;  // quarter pixels
    for (const Item& it : line.items) {
      if (it.code == 0) {
        pen = it.tabX * scale * 4.0f;
        continue;
      }
      int g = font_->FindGlyph(it.code);
      if (g < 0) continue;
      vd->mScaleX = q;
      vd->mScaleY = q * font_->GetGlyphScale(g);
      vd->RenderCached(font_->GetGlyphData(g), static_cast<int>(std::lround(pen)), 0,
                       font_->GetId(), font_->GetGlyphDataSize(g));
      pen += font_->GetAdvance(g) * q;
    }
  }
}

void TTextSprite::Draw(const TVec2& position, unsigned maxHeight, float scale, int spacing,
                       float alpha, const std::shared_ptr<TTexture>& target) {
  if (scale < 0.0f) return;
  TVnMiniVecDraw* vd = TVnMiniVecDraw::Instance();
  if (!vd) return;
  float x0 = position.x, y0 = position.y;
  if (!target) {
    if (TRenderFront* front = TRenderFront::Existing()) {
      TRect vp = front->GetViewport();
      x0 += static_cast<float>(vp.left);
      y0 += static_cast<float>(vp.top);
    }
  }
  vd->Begin(x0, y0, target);
  DrawLines(x0, y0, maxHeight, scale, spacing, alpha);
  vd->End();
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
  vd->BeginPixels(position.x, position.y, pixels, width, height, pitchBytes);
  DrawLines(position.x, position.y, static_cast<unsigned>(height), scale, 0, alpha);
  vd->End();
}
