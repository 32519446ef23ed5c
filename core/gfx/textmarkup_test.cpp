/*
 * Checks the markup parser, the UTF-8 decoder and the escaping of typed text. The parser tests
 * start from a state with a known base style, feed it one tag per call and compare both the call's
 * outputs and the fields it changed. Tables cover single tags on a fresh state each, while the
 * tests of nesting and closing carry one state through a sequence, so the order of their calls
 * matters. Limits are probed on both sides: stack depth, tag length, font size and truncated
 * sequences.
 */
#include "core/gfx/textmarkup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// The defaults are what a rejected tag must leave behind. pad has to start at 0 because ParseTag
// writes it only for a br tag with that attribute.
struct Parsed {
  bool found = false;
  int consumed = 0, pad = 0, tab = 0;
  bool lineBreak = false, cursor = false, alignChanged = false;
};

Parsed Parse(TTextMarkupState& m, const std::string& text) {
  Parsed p;
  p.found = m.ParseTag(text.c_str(), static_cast<int>(text.size()), p.consumed, p.lineBreak,
                       p.pad, p.cursor, p.alignChanged, p.tab);
  return p;
}

// Reset does not touch the bottom font entry, so it is filled here. Grey 0.5 and size 20 differ
// from the values the tags set, which makes an inherited value easy to tell from a parsed one.
TTextMarkupState Fresh() {
  TTextMarkupState m;
  m.Reset();
  m.fontStack[0].face = "base";
  m.fontStack[0].size = 20;
  m.fontStack[0].color = TColor(0.5f, 0.5f, 0.5f, 1);
  return m;
}

void ExpectColor(const TColor& got, float r, float g, float b, float a, const std::string& what) {
  EXPECT_FLOAT_EQ(got.r, r) << what;
  EXPECT_FLOAT_EQ(got.g, g) << what;
  EXPECT_FLOAT_EQ(got.b, b) << what;
  EXPECT_FLOAT_EQ(got.a, a) << what;
}

// Each row lists the outputs expected from one tag; a null state function means that no field is
// checked. "<BR PAD=\"6\">x" takes 12 bytes, leaving the "x", and shows that names are matched
// without regard to case.
TEST(TextMarkupTest, TagsAreReadByPrefixAndApplied) {
  struct Case {
    const char* text;
    bool found;
    int consumed;
    bool lineBreak, cursor, alignChanged;
    int pad, tab;
    std::function<bool(const TTextMarkupState&)> state;
  } cases[] = {
      {"<br>", true, 4, true, false, false, 0, 0, nullptr},
      {"<BR PAD=\"6\">x", true, 12, true, false, false, 6, 0, nullptr},
      {"</p>", true, 4, true, false, false, 0, 0, nullptr},
      {"<b>", true, 3, false, false, false, 0, 0, [](auto& m) { return m.bold == 1; }},
      {"<bold>", true, 6, false, false, false, 0, 0, [](auto& m) { return m.bold == 1; }},
      {"<i>", true, 3, false, false, false, 0, 0, [](auto& m) { return m.italic == 1; }},
      {"<u>", true, 3, false, false, false, 0, 0, [](auto& m) { return m.underline == 1; }},
      {"<anchor id='k'>", true, 15, false, false, false, 0, 0,
       [](auto& m) { return m.linkId == "k"; }},
      {"<cursor>", true, 8, false, true, false, 0, 0, nullptr},
      {"<center>", true, 8, false, false, true, 0, 0,
       [](auto& m) { return m.alignTop == 1 && m.Alignment() == 1; }},
      {"<right>", true, 7, false, false, true, 0, 0, [](auto& m) { return m.Alignment() == 2; }},
      {"</center>", true, 9, false, false, true, 0, 0, [](auto& m) { return m.alignTop == 0; }},
      {"<tab pos=\"12\">", true, 14, false, false, false, 0, 48, nullptr},
      {"<tab pos=12>", true, 12, false, false, false, 0, 0, nullptr},  // unquoted: absent
      {"<p>", true, 3, false, false, false, 0, 0,
       [](auto& m) { return m.bold == 0 && m.fontDepth == 0 && m.alignTop == 0; }},
      {"<b", false, 0, false, false, false, 0, 0, nullptr},  // not closed
      {"x<b>", false, 0, false, false, false, 0, 0, nullptr},
      {"", false, 0, false, false, false, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    // A new state for each row keeps one tag's effect, such as bold, from satisfying the check of
    // another.
    TTextMarkupState m = Fresh();
    Parsed p = Parse(m, c.text);
    EXPECT_EQ(p.found, c.found) << c.text;
    EXPECT_EQ(p.consumed, c.consumed) << c.text;
    EXPECT_EQ(p.lineBreak, c.lineBreak) << c.text;
    EXPECT_EQ(p.cursor, c.cursor) << c.text;
    EXPECT_EQ(p.alignChanged, c.alignChanged) << c.text;
    EXPECT_EQ(p.pad, c.pad) << c.text;
    EXPECT_EQ(p.tab, c.tab) << c.text;
    if (c.state) {
      EXPECT_TRUE(c.state(m)) << c.text;
    }
  }
}

// All five effects are switched on together before any is closed, so a closing tag that cleared
// only its own field is told apart from one that was not applied.
TEST(TextMarkupTest, ClosingTagsUndoTheirOpeningTags) {
  TTextMarkupState m = Fresh();
  for (const char* t : {"<b>", "<i>", "<u>", "<a id=\"x\" color=\"ff0000\">", "<outline>"})
    ASSERT_TRUE(Parse(m, t).found) << t;
  // Each flag is 0 or 1, so a sum of 3 proves that all three are set.
  EXPECT_EQ(m.bold + m.italic + m.underline, 3);
  EXPECT_EQ(m.linkId, "x");
  ExpectColor(m.linkColor, 1, 0, 0, 1, "link colour");
  EXPECT_FLOAT_EQ(m.outlineSize, 2.0f);
  for (const char* t : {"</b>", "</i>", "</u>", "</a>", "</outline>"})
    ASSERT_TRUE(Parse(m, t).found) << t;
  EXPECT_EQ(m.bold + m.italic + m.underline, 0);
  EXPECT_EQ(m.linkId, "");
  // After "</a>" the link colour is the current style's, here the base grey because no font tag is
  // open.
  ExpectColor(m.linkColor, 0.5f, 0.5f, 0.5f, 1, "link colour after </a>");
  EXPECT_FLOAT_EQ(m.outlineSize, 0.0f);
  ExpectColor(m.outlineColor, 0, 0, 0, 0, "outline colour after </outline>");
  // A link without a colour takes the style's.
  Parse(m, "<a id=\"y\">");
  ExpectColor(m.linkColor, 0.5f, 0.5f, 0.5f, 1, "link without colour");
}

TEST(TextMarkupTest, FontAndOutlineAttributes) {
  struct Case {
    const char* tag;
    float r, g, b, a;
  } colours[] = {
      {"<font color=\"#FF0000\">", 1, 0, 0, 1},
      {"<font color=\"00ff00\">", 0, 1, 0, 1},
      {"<font color='0000ff80'>", 0, 0, 1, 128 / 255.0f},  // eight digits: with alpha
      {"<font color=\"#0000ff80\">", 0, 0, 1, 128 / 255.0f},
      {"<font color=\"zz\">", 0, 0, 0, 1},                   // does not parse: 0
      {"<font color=ff0000>", 0.5f, 0.5f, 0.5f, 1},          // unquoted: unchanged
  };
  // Size and face are checked along with the colour because a font tag that names only a colour
  // must inherit both from the entry below.
  for (const Case& c : colours) {
    TTextMarkupState m = Fresh();
    ASSERT_TRUE(Parse(m, c.tag).found);
    EXPECT_EQ(m.fontDepth, 1) << c.tag;
    ExpectColor(m.Style().color, c.r, c.g, c.b, c.a, c.tag);
    EXPECT_EQ(m.Style().size, 20) << c.tag;
    EXPECT_EQ(m.Style().face, "base") << c.tag;
  }
  TTextMarkupState m = Fresh();
  Parse(m, "<font size=\"32\" face=\"Fonts/Big Font.mvec\">");
  EXPECT_EQ(m.Style().size, 32);
  // Case is kept in a value from its "=" to the next space.
  EXPECT_EQ(m.Style().face, "Fonts/Big font.mvec");
  Parse(m, "</font>");
  EXPECT_EQ(m.Style().size, 20);
  // The first closing tag already emptied the stack; this extra one must not take the depth below
  // the base style.
  Parse(m, "</font>");
  EXPECT_EQ(m.fontDepth, 0);  // not below 0
  // Sizes that would only overflow the layout's positions are held at 4096.
  Parse(m, "<font size=\"200666666\">");
  EXPECT_EQ(m.Style().size, 4096);
  // The number is held at -1000000 when it is read and then at -4096 as a font size. The entry
  // sits above the 4096 one, which stays open.
  Parse(m, "<font size=\"-99999999999999\">");
  EXPECT_EQ(m.Style().size, -4096);

  Parse(m, "<outline color=\"#00ff0080\" size=\"3.5\">");
  EXPECT_FLOAT_EQ(m.outlineSize, 3.5f);
  EXPECT_FLOAT_EQ(m.outlineColor.a, 1.0f);  // outlines are opaque
}

// Entry 0 is the base, so 31 of the 40 nested tags are stored and the other nine are only counted.
// Odd tags centre and even ones align right, which is why entry 31 reads 1.
TEST(TextMarkupTest, StacksCountBeyondTheirThirtyTwoEntries) {
  TTextMarkupState m = Fresh();
  for (int i = 1; i <= 40; ++i) {
    std::string tag = "<font size=\"" + std::to_string(i) + "\">";
    Parse(m, tag);
    Parse(m, i % 2 ? "<center>" : "<right>");
  }
  EXPECT_EQ(m.fontDepth, 40);
  EXPECT_EQ(m.Style().size, 31);  // the top stored entry
  EXPECT_EQ(m.alignTop, 40);
  EXPECT_EQ(m.Alignment(), 1);    // entry 31 (pushed by the 31st tag)
  // Nine closings bring both depths from 40 to 31, the last stored entry, so the style does not
  // change until the tenth.
  for (int i = 0; i < 9; ++i) {
    Parse(m, "</font>");
    Parse(m, "</center>");
  }
  EXPECT_EQ(m.Style().size, 31);  // depth 31: the same entry
  Parse(m, "</font>");
  EXPECT_EQ(m.Style().size, 30);
  // More closings than openings remain, so both depths must stop at 0 and show the base style and
  // the sprite's own alignment again.
  for (int i = 0; i < 40; ++i) {
    Parse(m, "</font>");
    Parse(m, "</right>");
  }
  EXPECT_EQ(m.fontDepth, 0);
  EXPECT_EQ(m.Style().size, 20);
  EXPECT_EQ(m.alignTop, 0);
  EXPECT_EQ(m.Alignment(), -1);
}

// The limit applies to stored characters. Of the 203 bytes in the long tag 128 are taken, and the
// other 75 are left for the caller as text.
TEST(TextMarkupTest, ATagEndsAfterOneHundredTwentyEightCharacters) {
  TTextMarkupState m = Fresh();
  std::string longTag = "<b" + std::string(200, 'x') + ">";
  Parsed p = Parse(m, longTag);
  EXPECT_TRUE(p.found);
  EXPECT_EQ(p.consumed, 128);
  EXPECT_EQ(m.bold, 1);
  // Dropped spaces are consumed but not counted.
  m = Fresh();
  p = Parse(m, "<u" + std::string(10, ' ') + std::string(200, 'x') + ">");
  // The 128 stored characters plus the 10 dropped spaces.
  EXPECT_EQ(p.consumed, 138);
  EXPECT_EQ(m.underline, 1);
  // A tag of exactly 128 characters is read whole.
  m = Fresh();
  p = Parse(m, "<i" + std::string(125, 'x') + ">tail");
  EXPECT_EQ(p.consumed, 128);
  EXPECT_EQ(m.italic, 1);
}

// Covers sequences of one to four bytes, then each multi-byte length cut short by one byte. index
// must end on the last byte used, since callers step on from there.
TEST(TextMarkupTest, Utf8DecodesWithoutReadingPastTheEnd) {
  // The literal "\xC3" "A" is split because a hex escape would otherwise take the A as a digit. It
  // decodes to 0xC1: 3 shifted by six bits, plus the low six bits of 0x41.
  struct Case {
    const char* text;
    int length;
    unsigned code;
    int last;
  } cases[] = {
      {"A", 1, 0x41, 0},
      {"\xC3\xA9", 2, 0xE9, 1},
      {"\xE2\x82\xAC", 3, 0x20AC, 2},
      {"\xF0\x9F\x8C\xB7", 4, 0x1F337, 3},
      {"\xC3" "A", 2, 0xC1, 1},  // continuation bytes are not checked
      {"\x80", 1, 0x80, 0},      // a stray continuation byte stands for itself
      {"\xC3", 1, kUtf8Truncated, 0},
      {"\xE2\x82", 2, kUtf8Truncated, 1},
      {"\xF0\x9F\x8C", 3, kUtf8Truncated, 2},
  };
  for (const Case& c : cases) {
    // The text is copied to a buffer of exactly its length (the sanitizer sees over-reads).
    std::unique_ptr<char[]> buf(new char[static_cast<size_t>(c.length)]);
    // Only the counted bytes are copied, without a terminator, so a read beyond length leaves the
    // allocation.
    std::memcpy(buf.get(), c.text, static_cast<size_t>(c.length));
    int index = 0;
    EXPECT_EQ(Utf8DecodeAt(buf.get(), c.length, index), c.code) << c.text;
    EXPECT_EQ(index, c.last) << c.text;
  }
}

// A ">" stays bare, as it means nothing without an opening "<". The percent signs are escaped one
// by one, whether or not they form a pair.
TEST(TextMarkupTest, EscapingForDisplayKeepsTypedTextLiteral) {
  EXPECT_EQ(EscapeMarkup("plain text"), "plain text");
  EXPECT_EQ(EscapeMarkup("a<b>\\c"), "a\\<b>\\\\c");
  EXPECT_EQ(EscapeMarkup("%title% 5%"), "\\%title\\% 5\\%");
  EXPECT_EQ(EscapeMarkup(""), "");
  str typed = "<br>";
  str shown = EscapeMarkup(typed);
  EXPECT_EQ(typed, "<br>");  // the stored text is unchanged
  EXPECT_EQ(shown, "\\<br>");
}

}  // namespace
