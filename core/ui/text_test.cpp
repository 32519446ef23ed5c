// The static text window: label lookup, the default font, the zero-size error, link clicks,
// hovering, scrolling and drawing.
#include "core/ui/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files/stringtable.h"
#include "core/gfx/textsprite.h"
#include "core/ui/button.h"
#include "core/ui/widget_test_fixture.h"

namespace {

using uitest::WidgetTest;

// Helpers for driving links with mouse events: LinkPoint asks the sprite with the window's own
// line spacing, as the mouse methods do, and PressRelease converts its points to global
// coordinates first. A missing link fails the test and gives the point (-1, -1).
class TextTest : public WidgetTest {
 protected:
  // A point inside the link, searched on a 2-pixel grid.
  static TPoint LinkPoint(TText* t, const char* id) {
    for (int y = 0; y < t->GetHeight(); y += 2)
      for (int x = 0; x < t->GetWidth(); x += 2)
        if (t->GetSprite()->GetLinkAt(TTextPoint{x, y}, t->GetLineSpacing()) == id) return TPoint{x, y};
    ADD_FAILURE() << "no link " << id;
    return TPoint{-1, -1};
  }
  // Presses at a and releases at b (points in the text window).
  void PressRelease(TText* t, TPoint a, TPoint b) {
    TPoint ga = t->LocalToGlobal(a), gb = t->LocalToGlobal(b);
    Mouse(kEventLButtonDown, ga.x, ga.y);
    Mouse(kEventLButtonUp, gb.x, gb.y);
  }
};

// Covers the branches of TranslateLabel: the "#" is stripped and the table consulted just while
// the flag is on, and numbers stay as written.
TEST_F(TextTest, LabelsAreLookedUpOnlyWithTheStringTable) {
  TStringTable strings;
  const char kRows[] = "<Row><Cell><Data>greeting</Data></Cell><Cell><Data>Hello</Data></Cell></Row>";
  // The size less one leaves out the terminating zero of the array.
  strings.LoadFromBuffer(kRows, sizeof(kRows) - 1);
  struct Case {
    bool table;
    const char* label;
    const char* shown;
  } cases[] = {
      {true, "#greeting", "greeting"}, {true, "12.50", "12.50"}, {true, "greeting", "Hello"},
      {false, "greeting", "greeting"}, {false, "#greeting", "#greeting"},
  };
  for (const Case& c : cases) {
    ws->mStringTablePresent = c.table;
    host.strings = c.table ? &strings : nullptr;
    TText* t = Make<TText>(std::string("{w = 100, h = 20, label = '") + c.label + "'}");
    EXPECT_EQ(t->GetText(), c.shown) << c.label << " " << c.table;
  }
  // The host outlives the local table, so its pointer is cleared before the table goes out of
  // scope.
  host.strings = nullptr;
}

TEST_F(TextTest, TheFontDefaultsToTheBuiltInGreenAtSixteen) {
  TText* plain = Make<TText>("{w = 100, h = 20, label = 'x'}");
  ASSERT_NE(plain->GetSprite(), nullptr);
  EXPECT_EQ(plain->GetSprite()->GetFont(), "__DEFAULT");
  EXPECT_EQ(plain->GetSprite()->GetFontSize(), 16);
  EXPECT_EQ(plain->GetSprite()->GetColor(), TColor(0, 1, 0, 1));
  // A size of 0 is replaced by 12, not by the default 16 that applies when the entry is missing.
  TText* styled = Make<TText>("{w = 100, h = 20, font = {'fonts/other.mvec', 0, {1, 0, 0, 0.5}}, flags = 1}");
  EXPECT_EQ(styled->GetSprite()->GetFont(), "fonts/other.mvec");
  EXPECT_EQ(styled->GetSprite()->GetFontSize(), 12);
  EXPECT_EQ(styled->GetSprite()->GetColor(), TColor(1, 0, 0, 0.5f));
  EXPECT_EQ(styled->GetSprite()->GetFlags(), 1);
  // The nil name keeps the default, 22.7 is cut to 22, and "defflags" applies because "flags" is
  // absent.
  TText* sized = Make<TText>("{w = 100, h = 20, font = {nil, 22.7}, defflags = 2}");
  EXPECT_EQ(sized->GetSprite()->GetFont(), "__DEFAULT");
  EXPECT_EQ(sized->GetSprite()->GetFontSize(), 22);
  EXPECT_EQ(sized->GetSprite()->GetFlags(), 2);
}

// One zero side is enough. The logged size(0,0) is fixed wording, so it appears although the
// height here is 20.
TEST_F(TextTest, AZeroSizedTextLogsAndStaysEmpty) {
  TText* t = Make<TText>("{name = 'caption', w = 0, h = 20, label = 'Hi'}");
  EXPECT_EQ(t->GetSprite(), nullptr);
  t->SetText("later");
  EXPECT_EQ(t->GetText(), "");
  t->Draw();
  EXPECT_EQ(front.Count("text:0,0,0,20:1.000000:0:1.000000"), 0);
  EXPECT_NE(LogText().find("ERROR: Attempting to create text window of size(0,0): named 'caption', label 'Hi'"),
            std::string::npos);
}

TEST_F(TextTest, ALinkClicksTheButtonItNames) {
  // The links have three kinds of target: a real button, a plain window that isn't a button, and
  // "nosuch", which no window made here is named.
  TButton* ok = Make<TButton>("{name = 'ok', x = 300, y = 250, w = 40, h = 20}");
  Post(ok);
  Make<TWindow>("{name = 'plain'}");
  TText* t = Make<TText>(
      "{x = 10, y = 10, w = 300, h = 100, label = \"<a id='ok'>Okay</a> <a id='nosuch'>Gone</a> "
      "<a id='plain'>Plain</a>\"}");
  const TPoint okAt = LinkPoint(t, "ok"), goneAt = LinkPoint(t, "nosuch"), plainAt = LinkPoint(t, "plain");
  PressRelease(t, okAt, okAt);
  // Comparing the whole vector also proves that one press and release gives a single message.
  EXPECT_EQ(ws->received, std::vector<std::string>{"3:ok"});
  // Released on another link or outside any: nothing.
  ws->received.clear();
  PressRelease(t, okAt, goneAt);
  // The last pixel of the 300 by 100 window lies off the links, so the release finds an empty link
  // that differs from "ok".
  PressRelease(t, okAt, TPoint{299, 99});
  EXPECT_TRUE(ws->received.empty());
  PressRelease(t, goneAt, goneAt);
  PressRelease(t, plainAt, plainAt);
  EXPECT_TRUE(ws->received.empty());
  const std::string log = LogText();
  EXPECT_NE(log.find("ERROR: Command window nosuch not found"), std::string::npos);
  EXPECT_NE(log.find("ERROR: Command window plain not a derived class of TButton"), std::string::npos);
}

TEST_F(TextTest, HoveringALinkCapturesUntilTheMouseLeaves) {
  TText* t = Make<TText>("{x = 10, y = 10, w = 300, h = 100, label = \"text <a id='ok'>Okay</a>\"}");
  const TPoint at = t->LocalToGlobal(LinkPoint(t, "ok"));
  // Building the window may have set the flag, so it is reset to let the hover itself prove the
  // redraw.
  wm->mRedrawNeeded = false;
  Mouse(kEventMouseMove, at.x, at.y);
  EXPECT_EQ(t->GetSprite()->GetHoverLink(), "ok");
  EXPECT_TRUE(wm->mRedrawNeeded);
  ASSERT_EQ(wm->GetCaptures().size(), 1u);
  // Outside the 300 by 100 window placed at (10, 10), so the move leaves it and drops the
  // highlight and the capture together.
  Mouse(kEventMouseMove, 450, 380);
  EXPECT_EQ(t->GetSprite()->GetHoverLink(), "");
  EXPECT_TRUE(wm->GetCaptures().empty());
}

TEST_F(TextTest, ScrollingRunsFromTheFirstLineToHalfALinePastTheLast) {
  std::string lines;
  for (int i = 0; i < 12; ++i) lines += "line " + std::to_string(i) + "<br>";
  TText* t = Make<TText>("{w = 200, h = 60, padding = 2, label = '" + lines + "'}");
  // The scale and spacing must match the window's own, 1 and the padding of 2, or the expected
  // line could differ.
  const int maxFirst = t->GetSprite()->GetMaxFirstLine(1.0f, 2);
  ASSERT_GT(maxFirst, 0);
  t->SetScrollPosition(0);
  EXPECT_FLOAT_EQ(t->GetSprite()->GetFirstLine(), 0.0f);
  t->SetScrollPosition(1);
  EXPECT_FLOAT_EQ(t->GetSprite()->GetFirstLine(), maxFirst + 0.5f);
  t->SetScrollPosition(0.5f);
  EXPECT_FLOAT_EQ(t->GetSprite()->GetFirstLine(), (maxFirst + 0.5f) / 2);
}

TEST_F(TextTest, DrawsItsSpriteInItsRectangleAndTakesNewTexts) {
  TText* t = Make<TText>("{w = 120, h = 30, padding = 3, label = ''}");
  t->SetAlpha(0.5f);
  wm->mRedrawNeeded = false;
  t->SetText("now");  // the first text of an empty label redraws too
  EXPECT_TRUE(wm->mRedrawNeeded);
  EXPECT_EQ(t->GetText(), "now");
  t->Draw();
  // The recorded call holds the rectangle, the scale, the line spacing from the padding and the
  // alpha, in that order.
  EXPECT_EQ(front.Count("text:0,0,120,30:1.000000:3:0.500000"), 1);
  t->SetUnderlineDistance(5);
  EXPECT_EQ(t->GetSprite()->GetUnderlineDistance(), 5);
  EXPECT_EQ(ws->FindWindowType("Text"), &TText::Create);
}

}  // namespace
