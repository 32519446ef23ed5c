// Exact layout results on the synthetic box fonts (see text_test_fixture.h). In the test font
// at size 20 a font unit is 4 quarter pixels: letters advance 10 pixels (box 1..9, so a line's
// lead is 0), "i" 4, punctuation 6, digits 8, the space 5; "f" advances 6 but reaches 8; "W"
// (box 0..12) leads by one pixel. The baseline lies 60 quarter pixels below the line top.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/gfx/text_test_fixture.h"
#include "core/gfx/vecfont.h"

namespace {

class TextLayoutTest : public TextFontTest {
 protected:
  // The text of each line: the bytes of its runs (tags lie between runs).
  static std::vector<std::string> LineTexts(const TTextSprite* s) {
    std::vector<std::string> out;
    const std::string text = s->GetText().ToStdString();
    for (const TTextLinePtr& line : s->GetLines()) {
      std::string t;
      for (const TTextRun& run : line->runs)
        if (run.end >= run.start)
          t += text.substr(static_cast<size_t>(run.start), static_cast<size_t>(run.end - run.start + 1));
      out.push_back(t);
    }
    return out;
  }
  static int LineRight(const TTextSprite* s, int line) { return s->GetLine(line).runs.back().right; }
};

using Lines = std::vector<std::string>;

TEST_F(TextLayoutTest, ALineOfOneRun) {
  TTextSprite* s = Make("ab cd", 100);
  ASSERT_EQ(s->GetLineCount(), 1);
  const TTextLine& line = s->GetLine(0);
  ASSERT_EQ(line.runs.size(), 1u);
  const TTextRun& run = line.runs[0];
  EXPECT_EQ(run.font, GetCachedFont(kFont));
  EXPECT_EQ(run.primaryFont, nullptr);
  EXPECT_FLOAT_EQ(run.scale, 4.0f);
  EXPECT_EQ(run.size, 20);
  EXPECT_EQ(run.baseline, 60);
  EXPECT_EQ(run.start, 0);
  EXPECT_EQ(run.end, 4);
  EXPECT_EQ(run.left, 0);
  EXPECT_EQ(run.right, 45);
  EXPECT_EQ(line.height, 20);
  EXPECT_EQ(line.baseline, 60);
  EXPECT_EQ(line.anchor, 0);
  EXPECT_FLOAT_EQ(line.offset, 0.5f);
  EXPECT_EQ(s->GetMinLeft(), 0);
  EXPECT_EQ(s->GetMaxRight(), 180);  // anchor plus the width in quarter pixels
  EXPECT_EQ(s->GetTotalHeight(), 20);
  EXPECT_EQ(s->GetBoxOffsetY(), 0);
  EXPECT_FLOAT_EQ(s->GetAlignOffsetY(), 0.0f);
}

TEST_F(TextLayoutTest, EmptyTextsAndNewlines) {
  TTextSprite* s = Make("", 100);
  EXPECT_EQ(s->GetLineCount(), 0);
  EXPECT_EQ(s->GetTotalHeight(), 0);
  EXPECT_EQ(s->GetMinLeft(), 0);
  EXPECT_EQ(s->GetMaxRight(), 0);
  struct Case {
    const char* text;
    Lines lines;
    std::vector<int> heights;
  } cases[] = {
      {"a\n", {"a"}, {20}},                    // no empty last line
      {"a\n\nb", {"a", "", "b"}, {20, 20, 20}},  // an empty line of the style's height
      {"\n", {""}, {20}},
      {"a<br pad=\"5\">b", {"a", "b"}, {25, 20}},
      {"a</p>b", {"a", "b"}, {20, 20}},
      {"<font size=\"30\">a</font>\nb", {"a", "b"}, {30, 20}},
  };
  for (const Case& c : cases) {
    s->SetText(c.text);
    EXPECT_EQ(LineTexts(s), c.lines) << c.text;
    int total = 0;
    for (size_t i = 0; i < c.heights.size() && i < c.lines.size(); ++i) {
      EXPECT_EQ(s->GetLine(static_cast<int>(i)).height, c.heights[i]) << c.text << " line " << i;
      total += c.heights[i];
    }
    EXPECT_EQ(s->GetTotalHeight(), total) << c.text;
  }
}

TEST_F(TextLayoutTest, HorizontalAndVerticalAlignment) {
  struct Case {
    int flags;
    int anchor;
    float offset;
  } cases[] = {
      {0, 0, 0.5f},
      {TTextSprite::kHAlignCenter, 50, -9.5f},
      {TTextSprite::kHAlignRight, 99, -19.5f},
  };
  for (const Case& c : cases) {
    TTextSprite* s = Make("ab", 100, 100, c.flags);
    ASSERT_EQ(s->GetLineCount(), 1);
    EXPECT_EQ(s->GetLine(0).anchor, c.anchor) << c.flags;
    EXPECT_FLOAT_EQ(s->GetLine(0).offset, c.offset) << c.flags;
    EXPECT_EQ(s->GetMinLeft(), c.anchor) << c.flags;
    EXPECT_EQ(s->GetMaxRight(), c.anchor + 80) << c.flags;
  }
  TTextSprite* s = Make("a\nb", 100, 100, TTextSprite::kVAlignCenter);
  EXPECT_EQ(s->GetBoxOffsetY(), 50);
  EXPECT_FLOAT_EQ(s->GetAlignOffsetY(), -20.0f);
  s->SetFlags(TTextSprite::kVAlignBottom);
  EXPECT_EQ(s->GetBoxOffsetY(), 100);
  EXPECT_FLOAT_EQ(s->GetAlignOffsetY(), -40.0f);
  // The first glyph's left extent gives the line's lead: "W" starts at 0, one pixel in.
  s->SetFlags(0);
  s->SetText("Wa");
  EXPECT_FLOAT_EQ(s->GetLine(0).offset, 1.5f);
  EXPECT_EQ(LineRight(s, 0), 23);  // 4 + 48 + 40 quarter pixels
}

TEST_F(TextLayoutTest, AlignmentTagsApplyFromTheNextLineOn) {
  TTextSprite* s = Make("x<center>ab</center>y", 100);
  EXPECT_EQ(LineTexts(s), (Lines{"x", "ab", "y"}));
  EXPECT_EQ(s->GetLine(0).anchor, 0);
  EXPECT_EQ(s->GetLine(1).anchor, 50);
  EXPECT_FLOAT_EQ(s->GetLine(1).offset, -9.5f);
  EXPECT_EQ(s->GetLine(2).anchor, 0);
  EXPECT_FLOAT_EQ(s->GetLine(2).offset, 0.5f);
  // A tag at the start makes an empty line of no height; the sprite's flags return after the
  // closing tag.
  s = Make("<right>ab</right>cd", 100, 100, TTextSprite::kHAlignCenter);
  EXPECT_EQ(LineTexts(s), (Lines{"", "ab", "cd"}));
  EXPECT_EQ(s->GetLine(0).height, 0);
  EXPECT_EQ(s->GetLine(0).anchor, 50);
  EXPECT_EQ(s->GetLine(1).anchor, 99);
  EXPECT_EQ(s->GetLine(2).anchor, 50);
  EXPECT_EQ(s->GetTotalHeight(), 40);
  EXPECT_EQ(s->GetMinLeft(), 50);
  EXPECT_EQ(s->GetMaxRight(), 99 + 80);
}

TEST_F(TextLayoutTest, WrapsAtTheLastSpaceOrInsideAWord) {
  struct Case {
    const char* text;
    int width;
    bool legacy;
    Lines lines;
  } cases[] = {
      {"ab cd", 46, false, {"ab cd"}},    // 180 + 4 quarter pixels fit in 184
      {"ab cd", 45, false, {"ab", "cd"}},  // the space is dropped
      {"ab cd ef", 60, false, {"ab cd", "ef"}},
      {"abcdef", 21, false, {"ab", "cd", "ef"}},
      {"abcde", 20, false, {"a", "b", "c", "d", "e"}},
      {"abc", 15, false, {"a", "b", "c"}},  // the overflowing character moves on
      {"abc", 15, true, {"ab", "c"}},       // legacy: it stays and the line ends after it
      {"abc", 5, false, {"a", "b", "c"}},   // the first character of a line never moves
      {" abcd", 21, false, {" a", "bc", "d"}},  // a space that begins a line is no break
      {"ab\xc3\xa9 c", 26, false, {"ab", "\xc3\xa9 c"}},  // a whole UTF-8 character moves
  };
  for (const Case& c : cases) {
    ResetLegacyLineWrapForTesting();
    if (c.legacy) SetSetting("legacylinewrap", "0");  // any value latches it on
    TTextSprite* s = Make(c.text, c.width);
    EXPECT_EQ(LineTexts(s), c.lines) << c.text << " in " << c.width;
  }
  // The line keeps the width of a character that moved to the next line.
  TTextSprite* s = Make("abc", 15);
  EXPECT_EQ(LineRight(s, 0), 20);
  // Legacy wrapping stays on once set, whatever the value.
  SetSetting("legacylinewrap", "0");
  SetSetting("legacylinewrap", "");
  EXPECT_TRUE(IsLegacyLineWrap());
}

TEST_F(TextLayoutTest, AWrapBeforeATagRepeatsNoText) {
  TTextSprite* s = Make("ab <b>cdef</b>", 50);
  EXPECT_EQ(LineTexts(s), (Lines{"ab", "cdef"}));
  const TTextLine& first = s->GetLine(0);
  ASSERT_EQ(first.runs.size(), 2u);
  EXPECT_EQ(first.runs[0].end, 1);     // ends before the space
  EXPECT_EQ(first.runs[0].right, 20);  // at the space's x
  EXPECT_EQ(first.runs[1].end, first.runs[1].start - 1);  // the current run stays, empty
  EXPECT_EQ(first.runs[1].size, 20);                        // with its size
  const TTextLine& second = s->GetLine(1);
  bool boldText = false;
  for (const TTextRun& r : second.runs)
    if (r.end >= r.start) boldText = r.bold == 1;
  EXPECT_TRUE(boldText);
  // Fonts opened after the space are not counted twice.
  s = Make("ab <font size=\"20\">cdef</font>gh", 50);
  EXPECT_EQ(LineTexts(s), (Lines{"ab", "cdefg", "h"}));  // "f" carries back 2 pixels
  EXPECT_EQ(s->GetMarkup().fontDepth, 0);
}

TEST_F(TextLayoutTest, AWrapKeepsTheStyleOfTheTextAfterTheSpace) {
  // The tag that closes the bold text lies between the space and the overflow: the wrapped
  // word is still bold.
  TTextSprite* s = Make("<b>ab cd</b>efg", 55);
  EXPECT_EQ(LineTexts(s), (Lines{"ab", "cdefg"}));
  const TTextLine& second = s->GetLine(1);
  ASSERT_GE(second.runs.size(), 2u);
  EXPECT_EQ(second.runs[0].start, 6);
  EXPECT_EQ(second.runs[0].bold, 1);
  EXPECT_EQ(second.runs.back().bold, 0);
  // A link likewise.
  s = Make("<a id=\"go\">ab cd</a>efg", 55);
  ASSERT_EQ(s->GetLineCount(), 2);
  EXPECT_EQ(s->GetLine(1).runs[0].linkId, "go");
  EXPECT_EQ(s->GetLine(1).runs.back().linkId, "");
}

TEST_F(TextLayoutTest, TagsEscapesAndTabs) {
  struct Case {
    const char* text;
    int right;   // of the line's last run, pixels
    int runs;
  } cases[] = {
      {"a<b", 26, 1},          // an unclosed "<" is text
      {"\\<b>a", 32, 1},       // an escaped "<" is text: "<b>a"
      {"\\\\", 6, 1},          // two backslashes lay out one
      {"a\\", 10, 1},          // a backslash at the end escapes nothing
      {"<p>a</zzz>", 10, 2},   // unknown tags are dropped
      {"<b>a</b>", 10, 2},     // no run after a tag that ends the text
      {"a<tab pos=\"30\">b", 40, 2},
      {"a<tab pos=30>b", 20, 2},  // an unquoted value is absent
      {"fa", 17, 1},              // "f" reaches beyond its advance: carried to the next glyph
      {"<i>a", 11, 2},            // an italic run starts a third of the descent further on
      {"<i><cursor>a", 10, 3},    // unless a cursor comes first
      {"a\xe2\x98\x85" "b", 20, 1},  // a character no font has takes no room
  };
  for (const Case& c : cases) {
    TTextSprite* s = Make(c.text, 200);
    ASSERT_EQ(s->GetLineCount(), 1) << c.text;
    EXPECT_EQ(LineRight(s, 0), c.right) << c.text;
    EXPECT_EQ(static_cast<int>(s->GetLine(0).runs.size()), c.runs) << c.text;
  }
  TTextSprite* s = Make("a<tab pos=\"30\">b", 200);
  const TTextLine& line = s->GetLine(0);
  EXPECT_EQ(line.runs[0].tab, 120);
  EXPECT_EQ(line.runs[0].right, 30);
  EXPECT_EQ(line.runs[1].left, 30);
  s = Make("ab<cursor>c", 200);
  EXPECT_EQ(s->GetLine(0).runs[0].cursor, 1);
  EXPECT_EQ(s->GetLine(0).runs[1].cursor, 0);
  // Text escaped for display lays out as its characters.
  s = Make(EscapeMarkup("<b>x\\y").CStr(), 200);
  EXPECT_EQ(LineRight(s, 0), 48);
  EXPECT_EQ(s->GetLine(0).runs[0].bold, 0);
  s = Make(EscapeMarkup("%b>x\\y").CStr(), 200);
  EXPECT_EQ(LineRight(s, 0), 48);
}

TEST_F(TextLayoutTest, RunsTakeTheMarkupState) {
  TTextSprite* s = Make(
      "<font color=\"#00ff0080\" size=\"10\">a</font><u><a id=\"k\" color=\"ff0000\">b</a></u>"
      "<outline color=\"0000ff\">c",
      200);
  ASSERT_EQ(s->GetLineCount(), 1);
  std::vector<TTextRun> runs;
  for (const TTextRun& r : s->GetLine(0).runs)
    if (r.end >= r.start) runs.push_back(r);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].size, 10);
  EXPECT_FLOAT_EQ(runs[0].scale, 2.0f);
  EXPECT_EQ(runs[0].baseline, 30);
  EXPECT_FLOAT_EQ(runs[0].color.g, 1.0f);
  EXPECT_FLOAT_EQ(runs[0].color.a, 128 / 255.0f);
  EXPECT_EQ(runs[0].fontDepth, 1);
  EXPECT_EQ(runs[1].underline, 1);
  EXPECT_EQ(runs[1].linkId, "k");
  EXPECT_FLOAT_EQ(runs[1].linkColor.r, 1.0f);
  EXPECT_FLOAT_EQ(runs[1].color.r, 1.0f);  // the sprite's white
  EXPECT_FLOAT_EQ(runs[2].outlineSize, 2.0f);
  EXPECT_FLOAT_EQ(runs[2].outlineColor.b, 1.0f);
  // Line height and baseline are the largest of the runs'.
  EXPECT_EQ(s->GetLine(0).height, 20);
  EXPECT_EQ(s->GetLine(0).baseline, 60);
  // The outline widens the box test and sets the left anchor.
  s = Make("<outline>ab", 100);
  EXPECT_EQ(s->GetLine(0).anchor, 2);
  s = Make("<outline>ab", 100, 100, TTextSprite::kHAlignRight);
  EXPECT_EQ(s->GetLine(0).anchor, 97);
  s = Make("<outline>abcde", 52);  // 200 + (2 + 1 + 2) x 4 > 208
  EXPECT_EQ(s->GetLineCount(), 2);
}

TEST_F(TextLayoutTest, CharactersMissingFromTheFontComeFromTheFallback) {
  VecFont* font = GetCachedFont(kFont);
  VecFont* fallback = GetCachedFont("fonts/default.mvec");
  ASSERT_NE(font, nullptr);
  ASSERT_NE(fallback, nullptr);
  ASSERT_LT(font->FindGlyph(0xE9), 0);
  TTextSprite* s = Make("a\xc3\xa9", 200);
  ASSERT_EQ(s->GetLine(0).runs.size(), 2u);
  const TTextRun& a = s->GetLine(0).runs[0];
  const TTextRun& e = s->GetLine(0).runs[1];
  EXPECT_EQ(a.font, font);
  EXPECT_EQ(a.end, 0);
  EXPECT_EQ(e.font, fallback);
  EXPECT_EQ(e.primaryFont, font);
  EXPECT_FLOAT_EQ(e.scale, 2.0f);
  EXPECT_EQ(e.baseline, 68);
  EXPECT_EQ(e.start, 1);
  EXPECT_EQ(e.end, 2);
  EXPECT_EQ(e.left, 10);
  EXPECT_EQ(e.right, 20);
  EXPECT_EQ(s->GetLine(0).baseline, 68);
  // Back to the style's font at the first character it has.
  s = Make("\xc3\xa9" "a\xe2\x82\xac", 200);
  std::vector<std::pair<int, int>> spans;
  std::vector<VecFont*> fonts;
  for (const TTextRun& r : s->GetLine(0).runs) {
    spans.push_back({r.start, r.end});
    fonts.push_back(r.font);
  }
  EXPECT_EQ(spans, (std::vector<std::pair<int, int>>{{0, -1}, {0, 1}, {2, 2}, {3, 5}}));
  EXPECT_EQ(fonts, (std::vector<VecFont*>{font, fallback, font, fallback}));
  EXPECT_EQ(LineRight(s, 0), 28);  // 40 + 40 + 32 quarter pixels
  // A sprite in the fallback font itself has nothing to fall back to.
  s = Make("a\xe2\x98\x85", 200, 100, 0, "fonts/default.mvec");
  ASSERT_EQ(s->GetLine(0).runs.size(), 1u);
  EXPECT_EQ(s->GetLine(0).runs[0].font, fallback);
}

TEST_F(TextLayoutTest, TruncatedUtf8IsDropped) {
  // The text's last byte begins a sequence that the text cuts short.
  for (const char* text : {"ab\xc3", "ab\xe2\x82", "ab\xf0\x9f\x8c"}) {
    TTextSprite* s = Make(text, 200);
    ASSERT_EQ(s->GetLineCount(), 1) << text;
    EXPECT_EQ(LineRight(s, 0), 20) << text;
    EXPECT_EQ(s->GetLine(0).runs.back().end, static_cast<int>(std::string(text).size()) - 1);
  }
}

TEST_F(TextLayoutTest, QueriesOnTheLines) {
  TTextSprite* s = Make("a\nb\nc\nd\ne", 100, 50);
  struct Case {
    float scale;
    int spacing;
    int maxFirst;
  } cases[] = {{1, 0, 3}, {0.5f, 0, 0}, {0.5f, 5, 1}, {2, 0, 4}};
  for (const Case& c : cases)
    EXPECT_EQ(s->GetMaxFirstLine(c.scale, c.spacing), c.maxFirst) << c.scale << " " << c.spacing;
  s->SetSize(100, 100);
  EXPECT_EQ(s->GetMaxFirstLine(1, 0), 0);

  s = Make("ab\nabcd", 100);
  TRect r;
  s->GetBounds(r, 1.0f);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 40);
  EXPECT_EQ(r.bottom, 40);
  s->SetFlags(TTextSprite::kHAlignCenter);
  s->GetBounds(r, 1.0f);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.right, 70);
  s->GetBounds(r, 2.0f);
  EXPECT_EQ(r.left, 11);
  EXPECT_EQ(r.right, 91);
  EXPECT_EQ(r.bottom, 80);
  s->SetFirstLine(1);
  s->GetBounds(r, 1.0f);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.right, 70);
  s->SetFirstLine(0);
  s->SetFlags(TTextSprite::kVAlignCenter);
  s->GetBounds(r, 1.0f);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.bottom, 70);
  s->SetText("");
  s->GetBounds(r, 1.0f);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 0);
}

TEST_F(TextLayoutTest, LinksUnderAPoint) {
  TTextSprite* s = Make("ab<a id=\"go\">cd</a>ef\nxy", 100);
  struct Case {
    int x, y, spacing;
    const char* link;
  } cases[] = {
      {25, 5, 0, "go"}, {21, 19, 0, "go"}, {20, 5, 0, ""},  // the link spans 20.5 .. 40.5
      {40, 5, 0, "go"}, {41, 5, 0, ""},    {25, 25, 0, ""},
      {25, -3, 4, "go"}, {25, 21, 4, ""},  {25, -1, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s->GetLinkAt(TTextPoint{c.x, c.y}, c.spacing), c.link)
        << c.x << "," << c.y << " spacing " << c.spacing;
  }
  TTextPoint on{25, 5}, off{5, 5};
  EXPECT_TRUE(s->SetHoverPoint(&on, 0));
  EXPECT_EQ(s->GetHoverLink(), "go");
  EXPECT_FALSE(s->SetHoverPoint(&on, 0));
  EXPECT_TRUE(s->SetHoverPoint(&off, 0));
  EXPECT_EQ(s->GetHoverLink(), "");
  EXPECT_TRUE(s->SetHoverPoint(&on, 0));
  EXPECT_TRUE(s->SetHoverPoint(nullptr, 0));
  EXPECT_FALSE(s->SetHoverPoint(nullptr, 0));
}

TEST_F(TextLayoutTest, SettersLayOutOnlyWhenAnInputChanged) {
  TTextSprite* s = Make("ab", 100);
  const int layouts = s->GetLayoutCount();
  s->SetText("ab");
  s->SetFont(kFont);
  s->SetFontSize(20);
  s->SetFlags(0);
  s->SetSize(100, 100);
  s->SetColor(kWhite);
  EXPECT_EQ(s->GetLayoutCount(), layouts);
  s->SetColor(TColor(1, 1, 1, 0.5f));
  s->SetSize(100, 101);
  s->SetFlags(TTextSprite::kHAlignRight);
  s->SetFontSize(21);
  s->SetText("abc");
  s->SetFont(nullptr);
  EXPECT_EQ(s->GetLayoutCount(), layouts + 6);
  EXPECT_EQ(s->GetFont(), "__DEFAULT");
  s->SetFont("");
  EXPECT_EQ(s->GetLayoutCount(), layouts + 6);
  s->SetRotation(0, 0, 0);  // always lays out
  EXPECT_EQ(s->GetLayoutCount(), layouts + 7);
}

TEST_F(TextLayoutTest, AFontThatDoesNotParseLogsEveryCharacter) {
  TTextSprite* s = Make("abc", 100, 100, 0, "fonts/broken.mvec");
  ASSERT_EQ(s->GetLineCount(), 1);
  EXPECT_EQ(s->GetLine(0).runs[0].font, nullptr);
  EXPECT_EQ(LineRight(s, 0), 0);
  const std::string log = LogText();
  EXPECT_EQ(Count(log, "Font not found: fonts/broken.mvec"), 1);
  EXPECT_EQ(Count(log, "ERROR: FONT missing in text when attempting to render string abc."), 3);
  // A face switched to by markup likewise.
  Make("a<font face=\"fonts/broken.mvec\">bc</font>d", 100);
  EXPECT_EQ(Count(LogText(), "render string a<font"), 2);
  EXPECT_EQ(Count(LogText(), "Font not found: fonts/broken.mvec"), 1);  // cached
}

}  // namespace

namespace {

TEST_F(TextLayoutTest, TheFontCacheFallsBackInOrder) {
  VecFont* fallback = GetCachedFont("fonts/default.mvec");
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->GetGlyphCount(), 6);
  // A file that cannot be opened: "fonts/default.mvec", the one font shared by every such name.
  VecFont* missing = GetCachedFont("fonts/nothere.mvec");
  EXPECT_EQ(missing, fallback);
  EXPECT_EQ(GetCachedFont("fonts/nothere.mvec"), missing);
  const size_t loaded = LoadedFontCountForTesting();
  for (int i = 0; i < 100; ++i) EXPECT_EQ(GetCachedFont(str::Format("fonts/none%d.mvec", i)), fallback);
  EXPECT_EQ(LoadedFontCountForTesting(), loaded);
  VecFont builtin;
  ASSERT_TRUE(builtin.Parse(BuiltinFontData(), BuiltinFontSize()));
  VecFont* def = GetCachedFont("__DEFAULT");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->GetGlyphCount(), builtin.GetGlyphCount());
  EXPECT_EQ(GetCachedFont("__DEFAULT"), def);
  // A file that does not parse stays null.
  EXPECT_EQ(GetCachedFont("fonts/broken.mvec"), nullptr);
  EXPECT_EQ(GetCachedFont("fonts/broken.mvec"), nullptr);
  EXPECT_EQ(Count(LogText(), "Font not found: "), 1);
  // Without "fonts/default.mvec" the built-in font stands in.
  ClearFontCache();
  ClearAssetIndex();
  VecFont* none = GetCachedFont("fonts/nothere.mvec");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->GetGlyphCount(), builtin.GetGlyphCount());
  EXPECT_EQ(GetCachedFont("fonts/elsewhere.mvec"), none);
  EXPECT_EQ(LoadedFontCountForTesting(), 1u);
}

}  // namespace
