// Window styles: the default-style chain and the typed lookups, and placement from coded
// coordinates and alignment bits.
#include "core/ui/windowstyle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/ui/ui_script_fixture.h"

namespace uitest {
namespace {

class StyleTest : public ScriptUiTest {
 protected:
  void SetUp() override {
    ScriptUiTest::SetUp();
    // The alignment values occupy separate bits for the two axes, so a style can add one of each:
    // kHAlignRight + kVAlignBottom is 2 + 8 = 10.
    Run("kCenter = 80000 kMax = 160000 kHAlignLeft = 0 kHAlignCenter = 1 kHAlignRight = 2 "
        "kVAlignTop = 0 kVAlignCenter = 4 kVAlignBottom = 8");
  }
  void TearDown() override {
    owned_.clear();  // before the state closes
    ScriptUiTest::TearDown();
  }
  // The global table of that name (deleted with the test).
  TLuaTable* Table(const char* name) {
    // The style built on this wrapper does not own it, so owned_ keeps it alive until TearDown. A
    // missing global is recorded as a failure, but the null is still returned.
    TLuaTable* t = ws->GetGlobalTable(name);
    EXPECT_NE(t, nullptr) << name;
    owned_.emplace_back(t);
    return t;
  }
  std::vector<std::unique_ptr<TLuaTable>> owned_;
};

TEST_F(StyleTest, KeysFallBackToTheDefaultStyleAndItsParentsNeverTheStylesOwnParent) {
  // The key "size" occurs in three places, 12 in the style, 16 in the default style and 99 in its
  // parent, so the result tells which level answered. The key "deep" sits two parents below the
  // default style, and "onlyInOwnParent" only where the search must not look.
  Run("gCurrentDefaultStyle = { font = 'default', size = 16, "
      "  parent = { colour = {1, 0.5, 0, 1}, size = 99, parent = { deep = 'deepest' } } } "
      "style = { name = 'own', size = 12, parent = { onlyInOwnParent = 'wrong' } }");
  TWindowStyle style(Table("style"));
  const int top = lua_gettop(L);
  EXPECT_EQ(style.GetString("name").ToStdString(), "own");
  EXPECT_EQ(style.GetInt("size"), 12);
  EXPECT_EQ(style.GetString("font").ToStdString(), "default");
  EXPECT_EQ(style.GetString("deep").ToStdString(), "deepest");
  EXPECT_EQ(style.GetString("onlyInOwnParent", "not found").ToStdString(), "not found");
  EXPECT_EQ(style.GetString("nowhere", "dflt").ToStdString(), "dflt");
  TVec4 c = style.GetColor("colour", TVec4(9, 9, 9, 9));
  EXPECT_EQ(c.x, 1);
  EXPECT_EQ(c.y, 0.5f);
  EXPECT_EQ(c.w, 1);
  EXPECT_EQ(style.GetColor("nocolour", TVec4(9, 8, 7, 6)).y, 8);
  EXPECT_TRUE(style.Has("deep"));
  EXPECT_FALSE(style.Has("onlyInOwnParent"));
  // Hits and misses at different depths of the chain must both leave the stack as they found it.
  EXPECT_EQ(lua_gettop(L), top);

  // The chain starts at whatever the default style is now.
  Run("gCurrentDefaultStyle = { size = 1 }");
  // The style keeps no link to the old default table. The lookup reads gCurrentDefaultStyle
  // afresh, so "font" is gone as soon as the global is replaced, and with nil there the chain ends
  // before its first step.
  EXPECT_EQ(style.GetString("font", "gone").ToStdString(), "gone");
  Run("gCurrentDefaultStyle = nil");
  EXPECT_EQ(style.GetString("font", "none").ToStdString(), "none");
}

TEST_F(StyleTest, WithoutATableTheGlobalsStandInForIt) {
  Run("typename = 'Window' gCurrentDefaultStyle = { font = 'default' }");
  // With no table the lookup state comes from the window manager's script, so this needs the
  // manager the fixture sets up. "typename" is found as a global, "font" in the default style, and
  // "missing" in neither, which gives 7.
  TWindowStyle style;
  EXPECT_EQ(style.GetString("typename").ToStdString(), "Window");
  EXPECT_EQ(style.GetString("font").ToStdString(), "default");
  EXPECT_EQ(style.GetInt("missing", 7), 7);
}

TEST_F(StyleTest, ADefaultStyleThatIsItsOwnParentEndsTheSearch) {
  // The table is its own parent, so the lookup of "b" sees the same table again on each round
  // until the depth limit ends it and 5 is returned. "a" is found in the first round.
  Run("gCurrentDefaultStyle = { a = 1 } gCurrentDefaultStyle.parent = gCurrentDefaultStyle "
      "style = {}");
  TWindowStyle style(Table("style"));
  EXPECT_EQ(style.GetInt("a"), 1);
  EXPECT_EQ(style.GetInt("b", 5), 5);
}

TEST_F(StyleTest, TypedReads) {
  // The values are picked for their conversions: the string '12.5' reads as 12.5, while 'abc'
  // gives 0 and not the default 3, because the key exists. -2.7 is truncated towards zero to -2,
  // and 1e12, too large for 32 bits, comes out as INT32_MIN.
  Run("style = { n = '12.5', bad = 'abc', neg = -2.7, huge = 1e12, t = { 1 }, "
      "f = function() return 1 end, yes = true, no = false, one = 1, zero = 0, "
      "word = 'yes', tab = {} }");
  TWindowStyle style(Table("style"));
  EXPECT_EQ(style.GetNumber("n"), 12.5);
  EXPECT_EQ(style.GetNumber("bad", 3), 0);
  EXPECT_EQ(style.GetInt("neg"), -2);
  EXPECT_EQ(style.GetInt("huge"), INT32_MIN);
  EXPECT_EQ(style.GetString("neg").ToStdString(), "-2.7");
  EXPECT_EQ(style.GetString("t", "x").ToStdString(), "");

  // The getter returns a new wrapper that belongs to the caller, hence the unique_ptr. The calls
  // expected to return null create nothing that would have to be deleted.
  std::unique_ptr<TLuaTable> t(style.GetTable("t"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetNumberAt(1), 1);
  EXPECT_EQ(style.GetTable("f"), nullptr);
  EXPECT_EQ(style.GetTable("missing"), nullptr);
  std::unique_ptr<TLuaFunction> f(style.GetFunction("f"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(style.GetFunction("t"), nullptr);

  struct BoolCase {
    const char* key;
    bool def;
    bool expected;
    const char* log;
  };
  // In each row whose key exists, the default is the opposite of the expected result, so falling
  // back to it by mistake would show. Only "missing" may return its default; "word" and "tab" give
  // false although the default is true, and log a line.
  const BoolCase cases[] = {
      {"yes", false, true, nullptr},  {"no", true, false, nullptr},
      {"one", false, true, nullptr},  {"zero", true, false, nullptr},
      {"missing", true, true, nullptr},
      {"word", true, false, "PopBool used on lua string yes"},
      {"tab", true, false, "isn't a number, a boolean, or nil. (type: 5)"},
  };
  for (const BoolCase& c : cases) {
    // Taken anew for each key, because the boolean conversion pops the value itself and the height
    // must still come out the same.
    const int top = lua_gettop(L);
    EXPECT_EQ(style.GetBool(c.key, c.def), c.expected) << c.key;
    EXPECT_EQ(lua_gettop(L), top) << c.key;
    if (c.log) {
      EXPECT_NE(LogText().find(c.log), std::string::npos) << c.key;
    }
  }
}

// --- placement -------------------------------------------------------------------------

struct PlaceCase {
  const char* what;
  const char* style;   // Lua table constructor
  TRect start;         // the window's rectangle before placement
  int parentW, parentH;  // -1: no parent
  TRect expected;
};

TEST_F(StyleTest, PlacementFromCodedCoordinatesAndAlignment) {
  const TRect none;
  // With a parent of 800 by 600, kCenter means half the parent minus half the size, each half
  // truncated: a width of 201 gives 400 - 100 = 300. An offset is added, so kCenter + 20 with
  // width 200 gives 320. Codes from 106667 up count back from the far edge: kMax - 10 gives 790,
  // and right alignment with width 50 moves the left edge to 740. A size of kMax reaches to the
  // far edge, so x = 20 leaves a width of 780.
  const PlaceCase cases[] = {
      {"pixels from the near edges", "{x = 10, y = 20, w = 100, h = 50}", none, 800, 600,
       TRect(10, 20, 110, 70)},
      {"kCenter centres", "{x = kCenter, y = kCenter, w = 200, h = 100}", none, 800, 600,
       TRect(300, 250, 500, 350)},
      {"odd sizes: halves truncated", "{x = kCenter, y = kCenter, w = 201, h = 101}", none, 800,
       600, TRect(300, 250, 501, 351)},
      {"offsets from the centre", "{x = kCenter + 20, y = kCenter - 50, w = 200, h = 100}", none,
       800, 600, TRect(320, 200, 520, 300)},
      {"the centred range ends at 106666", "{x = 106666, y = 40001, w = 10, h = 10}", none,
       800, 600, TRect(27061, -39704, 27071, -39694)},
      {"kMax - k: k before the far edge", "{x = kMax - 10, y = kMax - 20, w = 50, h = 20}", none,
       800, 600, TRect(790, 580, 840, 600)},
      {"the far range starts at 106667", "{x = 106667, w = 10, h = 10}", none, 800, 600,
       TRect(-52533, 0, -52523, 10)},
      {"kMax - k right-aligned puts the right edge there",
       "{x = kMax - 10, y = kMax, w = 50, h = 20, align = kHAlignRight + kVAlignBottom}", none,
       800, 600, TRect(740, 580, 790, 600)},
      {"negative without align: from the far edge", "{x = -10, y = -30, w = 50, h = 20}", none,
       800, 600, TRect(790, 570, 840, 590)},
      {"negative with align stays negative", "{x = -10, y = -30, w = 50, h = 20, align = 0}",
       none, 800, 600, TRect(-10, -30, 40, -10)},
      {"relative size with a near position", "{x = 20, y = 5, w = kMax, h = kMax - 10}", none,
       800, 600, TRect(20, 5, 800, 590)},
      {"negative size: the position is the far edge", "{x = kMax, y = 100, w = -50, h = -30}",
       none, 800, 600, TRect(750, 70, 800, 100)},
      {"centre bits at near positions", "{x = 400, y = 300, w = 100, h = 100, align = 1 + 4}",
       none, 800, 600, TRect(350, 250, 450, 350)},
      {"bottom and right bits at near positions",
       "{x = 800, y = 600, w = 100, h = 50, align = kHAlignRight + kVAlignBottom}", none, 800,
       600, TRect(700, 550, 800, 600)},
      {"alignment is ignored for centred codes", "{x = kCenter, w = 200, h = 10, align = 1}",
       none, 800, 600, TRect(300, 0, 500, 10)},
      {"left and top alignment change nothing", "{x = 30, y = 40, w = 10, h = 10, align = 0}",
       none, 800, 600, TRect(30, 40, 40, 50)},
      {"centred with a relative size", "{x = kCenter, y = kCenter + 10, w = kMax, h = kMax}",
       none, 800, 600, TRect(0, 20, 800, 600)},
      {"centred before the middle with a relative size", "{x = kCenter - 10, w = kMax, h = 10}",
       none, 800, 600, TRect(0, 0, 780, 10)},
      {"far-edge code with a relative size", "{x = kMax - 790, w = kMax, h = 10}", none, 800, 600,
       TRect(20, 0, 800, 10)},
      {"a negative relative size at a near position counts as relative",
       "{x = 20, w = -kMax, h = 10}", none, 800, 600, TRect(20, 0, 800, 10)},
      {"parent width 0: a coded x stops placement", "{x = kCenter, y = 10, w = 10, h = 10}",
       TRect(1, 2, 3, 4), 0, 600, TRect(1, 2, 3, 4)},
      {"parent height 0: a coded h stops placement", "{x = 10, y = 10, w = 10, h = kMax}", none,
       800, 0, none},
      {"parent size 0 with plain pixels still places", "{x = 10, y = 10, w = 10, h = 10}", none,
       0, 0, TRect(10, 10, 20, 20)},
      {"a coded x with width 0 stops placement", "{x = kCenter, y = 10}", none, 800, 600, none},
      {"a coded y with height 0 stops placement", "{x = 10, y = kMax, w = 10}", none, 800, 600,
       none},
      {"no w and h: the current size is kept", "{x = kCenter, y = 5}", TRect(0, 0, 100, 40), 800,
       600, TRect(350, 5, 450, 45)},
      {"set extents are kept whatever the style says", "{x = 50, y = 7, w = 300, h = 10}",
       TRect(5, 0, 105, 40), 800, 600, TRect(5, 7, 105, 47)},
      {"without a parent only the alignment applies",
       "{x = 100, y = kMax, w = 50, h = 10, align = kHAlignRight}", none, -1, -1,
       TRect(50, 160000, 100, 160010)},
      {"huge codes stay finite", "{x = 1e12, w = 10, h = 10}", none, 800, 600,
       TRect(-536870912, 0, -536870902, 10)},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    Run(std::string("style = ") + c.style);
    TWindowStyle style(Table("style"));
    TWindow parent;
    // The parent needs its size before the placement, as the coded values are worked out from it.
    // The -1 that stands for no parent is raised to 0 to give a valid rectangle.
    parent.SetRect(TRect(0, 0, std::max(c.parentW, 0), std::max(c.parentH, 0)));
    auto* w = new TWindow();
    w->SetRect(c.start);
    // Must come before PlaceFromStyle, which takes the parent's size from the window's parent.
    // Only a window that was never added is deleted by hand below.
    if (c.parentW >= 0) parent.AddChild(w);
    w->PlaceFromStyle(style);
    EXPECT_EQ(RectText(w->GetRect()), RectText(c.expected));
    if (c.parentW < 0) delete w;
  }
}

TEST_F(StyleTest, InitNamesAndPlacesAndPostCreatePlacesAgainAfterFitting) {
  // The style gives no size. Init therefore cannot place the window, since a centred x needs a
  // width, and leaves it at 0,0,0,0 although the name is already set.
  Run("style = { name = 'box', x = kCenter, y = kMax, align = kVAlignBottom, fit = true }");
  TWindowStyle style(Table("style"));
  TWindow parent;
  parent.SetRect(TRect(0, 0, 800, 600));
  auto* w = new TWindow();
  parent.AddChild(w);
  w->Init(style);
  EXPECT_EQ(w->GetName().ToStdString(), "box");
  EXPECT_EQ(RectText(w->GetRect()), "0,0,0,0");  // centred with no size yet: not placed
  auto* child = new TWindow();
  child->SetRect(TRect(0, 0, 200, 100));
  w->AddChild(child);
  // Fitting takes the size of the child, 200 by 100, and the second placement then has what it
  // needs: left is 400 - 100 = 300, and bottom alignment at kMax puts the lower edge at 600 and
  // the top at 500.
  w->PostCreate(style);
  EXPECT_EQ(RectText(w->GetRect()), "300,500,500,600");
}

}  // namespace
}  // namespace uitest
