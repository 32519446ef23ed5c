#pragma once
// Text markup: the HTML-like tags of formatted text, the markup state they change, and the
// laid-out form of a text (lines of uniformly styled runs).
//
// Tags (names tested by prefix, in this order; attribute values only in quotes):
//   <br pad="N"> </p>   end the line (br: the line grows by N pixels)
//   <a id="X" color="RRGGBB"> </a>   a link
//   <b> </b> <i> </i> <u> </u>   bold, italic, underline
//   <cursor>   a text cursor after the text before it
//   <center> <left> <right> and their closing tags   alignment from the next line on
//   <font size="N" color="RRGGBB[AA]" face="F"> </font>   a style pushed on the font stack
//   <outline color="RRGGBB" size="N"> </outline>   an outline (2 pixels without a size)
//   <tab pos="N">   the pen to N pixels from the line's start
// A tag not closed by ">" is text; unknown tags are dropped. A backslash takes the next
// character literally ("\<" is a "<", "\\" a backslash).
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/str.h"
#include "core/base/vec.h"
#include "core/gfx/vecfont.h"

// One entry of the font stack: a font cache name, the line-box height in pixels, a colour.
using TTextStyle = TFontStyle;

class TTextMarkupState {
 public:
  static constexpr int kStackSize = 32;
  static constexpr int kTagLimit = 128;

  void Reset();
  // Reads a tag at the start of text (length bytes): false when there is none; else applies it
  // and gives the bytes it took. tab is 0 unless the tag was a tab (quarter pixels).
  bool ParseTag(const char* text, int length, int& consumed, bool& lineBreak, int& pad,
                bool& cursor, bool& alignChanged, int& tab);
  // The current style (the top entry of the stored part of the stack).
  const TTextStyle& Style() const { return fontStack[fontDepth < kStackSize ? fontDepth : kStackSize - 1]; }
  // The top alignment entry (-1: the sprite's own flags).
  int Alignment() const { return alignStack[alignTop < kStackSize ? alignTop : kStackSize - 1]; }

  TTextStyle fontStack[kStackSize];
  int fontDepth = 0;
  uint8_t bold = 0, italic = 0, underline = 0;
  int alignStack[kStackSize] = {-1};
  int alignTop = 0;
  str linkId;
  TColor linkColor;
  float outlineSize = 0;
  TColor outlineColor;
};

struct TTextRun {
  VecFont* font = nullptr;         // drawn with (the fallback font in fallback mode)
  float scale = 0;                 // quarter pixels per font unit
  int size = 0;                    // pixels; 0 without content
  int baseline = 0;                // quarter pixels below the line top; 0 without content
  VecFont* primaryFont = nullptr;  // the style's own font in fallback mode
  TColor color;
  uint8_t bold = 0, italic = 0, underline = 0, cursor = 0;
  int start = 0, end = -1;         // byte indices of the first and last byte (end < start: empty)
  int left = 0, right = 0;         // pixels from the line's start
  str linkId;
  TColor linkColor;
  float outlineSize = 0;
  TColor outlineColor;
  int tab = 0;                     // quarter pixels; non-zero moves the pen after the run
  int fontDepth = 0;
};

struct TTextLine {
  int height = 0;    // pixels
  int baseline = 0;  // quarter pixels
  int anchor = 0;    // pixels in the box
  float offset = 0;  // pixels from the anchor (before the drawing scale)
  std::vector<TTextRun> runs;
};
using TTextLinePtr = std::shared_ptr<TTextLine>;

// Decodes the UTF-8 sequence at text[index] (a lead byte below 0xC0 stands for itself;
// continuation bytes are not checked) and leaves index on its last byte. A sequence cut short
// by the end (length) is not read past the end: index goes to the last byte and the result
// is kUtf8Truncated.
constexpr unsigned kUtf8Truncated = 0xFFFFFFFFu;
unsigned Utf8DecodeAt(const char* text, int length, int& index);

// Text for display only: "<", "\" and "%" become "\<", "\\" and "\%", so that typed text is
// shown as it is and never read as markup, nor as a string-table escape when it is passed as
// an argument of a looked-up text. The stored text stays unchanged.
str EscapeMarkup(const str& text);
