// Text sprite layout: the text's markup and characters into lines of runs, and the queries
// on the laid-out lines.
#include <algorithm>
#include <climits>
#include <cmath>

#include "core/base/debuglog.h"
#include "core/base/settings.h"
#include "core/gfx/fontcache.h"
#include "core/gfx/textsprite.h"
#include "core/gfx/vecfont.h"

namespace {

// Splits the sprite's marked-up text into lines of runs, each run holding one font, one style and
// one byte range, and answers scroll, bounds and link queries from the result. Layout rebuilds
// lines_ and the totals from nothing: the outer loop makes a line, the middle loop a run, and the
// inner loop reads one tag or character at a time. markup_ carries the style from run to run, and
// a wrap at a space rewinds both it and the read position. While a line is built x counts quarter
// pixels, but run edges are stored in whole pixels. The queries read what the last Layout left.
constexpr const char* kFallbackFont = "fonts/default.mvec";

int RoundInt(float v) { return static_cast<int>(std::lround(v)); }
// Quarter pixels to whole pixels: rounded half away from zero, then divided with truncation.
int ToPixels(float quarters) { return RoundInt(quarters) / 4; }

// The markup a wrap returns to: the state at the last space of the line.
struct SpaceMark {
  int fontDepth = 0;
  uint8_t bold = 0, italic = 0, underline = 0;
  str linkId;
  TColor linkColor;
  float outlineSize = 0;
  TColor outlineColor;

  void Save(const TTextMarkupState& m) {
    fontDepth = m.fontDepth;
    bold = m.bold;
    italic = m.italic;
    underline = m.underline;
    linkId = m.linkId;
    linkColor = m.linkColor;
    outlineSize = m.outlineSize;
    outlineColor = m.outlineColor;
  }
  void Restore(TTextMarkupState& m) const {
    // Dropping back to the saved depth forgets fonts opened after the space, so reading their tags
    // again does not nest them twice.
    m.fontDepth = fontDepth;
    m.bold = bold;
    m.italic = italic;
    m.underline = underline;
    m.linkId = linkId;
    m.linkColor = linkColor;
    m.outlineSize = outlineSize;
    m.outlineColor = outlineColor;
  }
};

}  // namespace

void TTextSprite::Layout() {
  ++layouts_;
  minLeft_ = boxOffsetY_ = maxRight_ = totalHeight_ = 0;
  alignOffsetY_ = 0;
  lines_.clear();
  markup_.Reset();
  markup_.fontStack[0].face = fontName_;
  markup_.fontStack[0].size = fontSize_;
  markup_.fontStack[0].color = color_;
  // Starts high so that std::min can take the first line's anchor; a text without lines gets 0
  // again at the end.
  minLeft_ = INT_MAX;
  VecFont* const fallback = GetCachedFont(kFallbackFont);
  bool fallbackMode = false;
  // -1 means that no alignment tag is in force and flags_ decides.
  int alignNow = -1;
  const char* const t = text_.CStr();
  const int len = text_.Length();
  const bool legacyWrap = IsLegacyLineWrap();
  // The font of the last face looked up (runs mostly share one).
  str lastFace;
  VecFont* lastFont = nullptr;
  // Needed because lastFace starts as a default string, which alone could not tell "nothing looked
  // up yet" from a match.
  bool looked = false;
  auto fontOf = [&](const str& face) {
    if (!looked || face.Rep() != lastFace.Rep()) {
      lastFace = face;
      lastFont = GetCachedFont(face);
      looked = true;
    }
    return lastFont;
  };

  int pos = 0;
  while (pos < len) {
    TTextLinePtr line = std::make_shared<TTextLine>();
    float x = 0, carry = 0, lead = 0;
    bool firstGlyph = true, italicState = false, alignChanged = false, lineEnded = false;
    float lastSpaceX = 0;
    int lastSpaceIndex = pos, resumeAfterSpace = pos;
    SpaceMark atSpace;
    int pad = 0, charsInLine = 0;
    float firstOutline = 0, currentOutline = 0;
    while (!lineEnded && pos < len) {
      // A run begins with the current style.
      const TTextStyle& style = markup_.Style();
      VecFont* primary = fontOf(style.face);
      TTextRun run;
      run.font = fallbackMode ? fallback : primary;
      run.primaryFont = fallbackMode ? primary : nullptr;
      run.size = style.size;
      float ascent = 0, descent = 0;
      if (run.font) {
        ascent = run.font->GetMetricA();
        descent = run.font->GetMetricB();
        const float body = ascent + descent;
        if (body > 0) {
          // The factor 4 makes this quarter pixels per font unit. In the test font size 20 gives
          // scale 4 and baseline 60, and size 10 gives 2 and 30. A font without a body height
          // keeps the run's default scale.
          run.scale = 4.0f * VecFont::GetBodyFraction() * static_cast<float>(style.size) / body;
          run.baseline = static_cast<int>((ascent + 0.1875f * body) * run.scale);
        }
      }
      run.color = style.color;
      run.bold = markup_.bold;
      run.italic = markup_.italic;
      run.underline = markup_.underline;
      run.linkId = markup_.linkId;
      run.linkColor = markup_.linkColor;
      run.outlineSize = markup_.outlineSize;
      run.outlineColor = markup_.outlineColor;
      run.start = pos;
      run.fontDepth = markup_.fontDepth;
      // Taken before the italic shift, so the shift lies inside this run.
      run.left = ToPixels(x);
      float italicShift = 0;
      // Each line starts upright, so a line that opens in italics is shifted too. Entering italics
      // moves x by a third of the descent, leaving them by a third of the ascent.
      if ((run.italic != 0) != italicState) {
        italicShift = run.scale / 3.0f * (italicState ? ascent : descent);
        x += italicShift;
        italicState = run.italic != 0;
      }
      bool content = false;
      for (;;) {
        if (pos >= len) {
          run.end = len - 1;
          break;
        }
        int consumed = 0, tab = 0;
        bool lineBreak = false, cursor = false, alignTag = false;
        if (t[pos] == '<' &&
            markup_.ParseTag(t + pos, len - pos, consumed, lineBreak, pad, cursor, alignTag, tab)) {
          // run.end is inclusive, so a tag at the very start of a run leaves end = start - 1,
          // which marks an empty run.
          run.end = pos - 1;
          if (cursor || lineBreak) content = true;
          if (cursor) {
            run.cursor = 1;
            // A cursor ahead of any text takes the shift back. italicState stays set, so the
            // following run adds none either.
            if (pos == run.start) x -= italicShift;
          }
          pos += consumed;
          if (lineBreak || alignTag) lineEnded = true;
          if (alignTag) alignChanged = true;
          if (tab != 0) {
            // The tab is an absolute position that replaces x, so it can also move x to the left.
            // A pos of 30 arrives here as 120 quarter pixels.
            x = static_cast<float>(tab);
            run.tab = tab;
          }
          break;
        }
        // One character, with the backslash escape.
        const int charStart = pos;
        // charStart stays on the backslash while at steps over it, so a character handed to the
        // next run or line is read again together with its escape.
        int at = pos;
        if (t[at] == '\\') {
          if (at + 1 >= len) {  // nothing left to escape
            pos = len;
            continue;
          }
          ++at;
        }
        const unsigned code = Utf8DecodeAt(t, len, at);
        pos = at + 1;
        content = true;
        if (code == kUtf8Truncated) continue;
        if (code == '\n') {
          run.end = charStart - 1;
          lineEnded = true;
          break;
        }
        int glyph = -1;
        if (!run.font) {
          LogPrintf("ERROR: FONT missing in text when attempting to render string %s.", t);
        } else {
          // The two font switches cannot alternate on one character: this one needs the glyph in
          // the style's font, the one below needs it to be absent there. Both rewind to charStart
          // before the character is counted or measured.
          if (fallbackMode && primary && primary->FindGlyph(code) >= 0) {
            run.end = charStart - 1;  // back to the style's font from this character on
            pos = charStart;
            fallbackMode = false;
            break;
          }
          glyph = run.font->FindGlyph(code);
          if (glyph < 0 && !fallbackMode && fallback && fallback->FindGlyph(code) >= 0) {
            run.end = charStart - 1;  // the fallback font from this character on
            pos = charStart;
            fallbackMode = true;
            break;
          }
        }
        // Counted over the whole line, not per run. An overflowing first character must stay, or a
        // box narrower than one letter would never get past it.
        const bool firstChar = charsInLine++ == 0;
        // Every space overwrites the mark, so a wrap goes back to the latest one. x is noted
        // before the space's own advance, which leaves the dropped space out of the line's width.
        if (code == ' ') {
          lastSpaceX = x;
          lastSpaceIndex = charStart;
          resumeAfterSpace = pos;
          atSpace.Save(markup_);
        }
        if (glyph >= 0) {
          x += carry;
          const float advance = run.font->GetAdvance(glyph);
          const float extent = run.font->GetXMax(glyph);
          // A glyph that reaches past its advance counts in full while it is last, and the next
          // glyph takes the excess back. With an advance of 24 and a reach of 32 quarter pixels, x
          // grows by 32 and carry becomes -8.
          if (advance < extent) {
            x += extent * run.scale;
            carry = (advance - extent) * run.scale;
          } else {
            x += advance * run.scale;
            carry = 0;
          }
          if (firstGlyph) {
            // Puts the left edge of the line's first glyph one pixel in: a left extent of 1 unit
            // at scale 4 gives a lead of 0, an extent of 0 gives 4.
            lead = 4.0f - run.font->GetXMin(glyph) * run.scale;
            x += lead;
            firstOutline = run.outlineSize;
            firstGlyph = false;
          }
          currentOutline = run.outlineSize;
        }
        // Both outlines and one spare pixel must fit as well. Five 10-pixel letters without
        // outline need 200 + 4 quarter pixels, so a box of 51 holds them and one of 50 does not.
        if (RoundInt(x + (firstOutline + 1.0f + currentOutline) * 4.0f) <= width_ * 4) continue;
        // The line overflows the box.
        lineEnded = true;
        if (lastSpaceX != 0) {
          // Back to the last space (not one that begins the line), which is dropped.
          x = lastSpaceX;
          if (lastSpaceIndex >= run.start) {
            run.end = lastSpaceIndex - 1;
          } else {
            while (!line->runs.empty() && line->runs.back().start > lastSpaceIndex)
              line->runs.pop_back();
            // The dropped runs may have been the tallest, so both maxima are taken again from the
            // runs that remain.
            line->height = line->baseline = 0;
            for (TTextRun& r : line->runs) {
              line->height = std::max(line->height, r.size);
              line->baseline = std::max(line->baseline, r.baseline);
            }
            if (!line->runs.empty()) {
              TTextRun& holder = line->runs.back();
              // The last run left is the one holding the space. For "ab <b>cdef</b>" in 50 pixels
              // it ends at byte 1 with right edge 20, and reading resumes at byte 3, on the tag.
              holder.end = lastSpaceIndex - 1;
              holder.right = ToPixels(lastSpaceX);
            }
            run.end = run.start - 1;  // stays empty, keeping its size
          }
          // The markup returns to its state at the space; the tags after it are read again.
          atSpace.Restore(markup_);
          pos = resumeAfterSpace;
        } else if (!firstChar && !legacyWrap) {
          run.end = charStart - 1;  // the character starts the next line
          pos = charStart;
        } else {
          run.end = pos - 1;  // the character stays; the line ends after it
        }
        break;
      }
      run.right = ToPixels(x);
      // A run with neither text, cursor nor line break must not raise the line, so an alignment
      // tag at the start yields a line of height 0.
      if (!content) {
        run.size = 0;
        run.baseline = 0;
      }
      line->height = std::max(line->height, run.size);
      line->baseline = std::max(line->baseline, run.baseline);
      line->runs.push_back(std::move(run));
    }
    // Finishing the line.
    line->height += pad;
    const int w = RoundInt(x) / 4;
    const int align = alignNow != -1 ? alignNow : flags_;
    if (align & kHAlignCenter) {
      // The anchor is a fixed place in the box and the offset is the part GetBounds multiplies by
      // the scale. A 20-pixel line centred in 100 gets anchor 50 and offset -10, before the lead
      // and half pixel are added.
      line->anchor = width_ / 2;
      line->offset = -static_cast<float>(w) / 2.0f;
    } else if (align & kHAlignRight) {
      line->anchor = width_ - RoundInt(currentOutline) - 1;
      line->offset = -static_cast<float>(w);
    } else {
      line->anchor = RoundInt(firstOutline);
      line->offset = 0;
    }
    line->offset += lead / 4.0f + 0.5f;
    // Set after the line has been placed, so the tag that ended this line takes effect on the
    // next.
    if (alignChanged) alignNow = markup_.Alignment();
    minLeft_ = std::min(minLeft_, line->anchor);
    long long right = static_cast<long long>(line->anchor) + RoundInt(x);
    if (right > maxRight_) maxRight_ = static_cast<int>(std::min<long long>(right, INT_MAX));
    totalHeight_ += line->height;
    lines_.push_back(std::move(line));
  }
  // Split like the horizontal anchor and offset: two 20-pixel lines centred in a height of 100
  // give 50 and -20.
  if (flags_ & kVAlignCenter) {
    boxOffsetY_ = height_ / 2;
    alignOffsetY_ = -static_cast<float>(totalHeight_) / 2.0f;
  } else if (flags_ & kVAlignBottom) {
    boxOffsetY_ = height_;
    alignOffsetY_ = -static_cast<float>(totalHeight_);
  }
  if (minLeft_ == INT_MAX) minLeft_ = 0;
}

// Adds heights from the last line upwards until the box overflows, and returns the line after the
// one that did not fit. Five 20-pixel lines in a height of 50 reach 60 at index 2, so the result
// is 3; 0 means that all lines fit.
int TTextSprite::GetMaxFirstLine(float scale, int spacing) const {
  float sum = 0;
  for (int i = GetLineCount() - 1; i >= 0; --i) {
    sum += scale * static_cast<float>(spacing + lines_[static_cast<size_t>(i)]->height);
    if (sum > static_cast<float>(height_)) return i + 1;
  }
  return 0;
}

// Run edges and offsets are scaled, anchors are not. A centred 40-pixel line with anchor 50 and
// offset -19.5 spans 11 to 91 at scale 2. Without any runs, left and right are both 0.
void TTextSprite::GetBounds(TRect& rect, float scale) const {
  rect.top = boxOffsetY_ + static_cast<int>(alignOffsetY_ * scale);
  rect.bottom = static_cast<int>(static_cast<float>(totalHeight_) * scale +
                                 static_cast<float>(rect.top));
  int left = INT_MAX, right = 0;
  bool counted = false;
  for (size_t i = static_cast<size_t>(std::max(0, static_cast<int>(firstLine_)));
       i < lines_.size(); ++i) {
    const TTextLine& line = *lines_[i];
    if (line.runs.empty()) continue;
    const float anchor = static_cast<float>(line.anchor), offset = line.offset * scale;
    const TTextRun& first = line.runs.front();
    if (static_cast<float>(first.left) + anchor + offset < static_cast<float>(left)) {
      left = static_cast<int>(static_cast<float>(first.left) * scale + anchor + offset);
      counted = true;
    }
    right = std::max(right, static_cast<int>(static_cast<float>(line.runs.back().right) * scale +
                                             anchor + offset));
  }
  rect.left = counted ? left : 0;
  rect.right = right;
}

// Works at scale 1, with firstLine_ at the top of the text block. The spacing above a line belongs
// to that line: with 20-pixel lines and spacing 4, the second covers y from 20 up to but not
// including 44. A run without a link and a miss both give an empty string.
str TTextSprite::GetLinkAt(const TTextPoint& point, int spacing) const {
  float y = static_cast<float>(boxOffsetY_) + alignOffsetY_;
  const float px = static_cast<float>(point.x), py = static_cast<float>(point.y);
  for (size_t i = static_cast<size_t>(std::max(0, static_cast<int>(firstLine_)));
       i < lines_.size(); ++i) {
    const TTextLine& line = *lines_[i];
    if (y - static_cast<float>(spacing) <= py && py < y + static_cast<float>(line.height)) {
      for (const TTextRun& run : line.runs) {
        const float a = static_cast<float>(line.anchor) + line.offset;
        if (a + static_cast<float>(run.left) <= px && px < a + static_cast<float>(run.right))
          return run.linkId;
      }
    }
    y += static_cast<float>(spacing + line.height);
  }
  return str();
}

// A null point clears the hovered link. The result is true only when the link changed, so moving
// within one link reports nothing.
bool TTextSprite::SetHoverPoint(const TTextPoint* point, int spacing) {
  str link = point ? GetLinkAt(*point, spacing) : str();
  if (link == hoverLink_) return false;
  hoverLink_ = link;
  return true;
}
