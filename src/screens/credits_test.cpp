/*
 * Checks the credits window and the menus' text field through script layouts, apart from the line
 * splitter, which is called directly. The credits tests write a file, open the window on it and
 * compare blocks, heights and pass lengths while moving the clock by hand. The text field tests
 * send characters, keys and clicks, then look at the text, the linked window and a count of typing
 * sounds. That count comes from a hook which is set before each of these tests and removed after
 * it.
 */
#include "src/screens/credits.h"

#include <string>
#include <vector>

#include "core/ui/message.h"
#include "src/screens/screens_test_fixture.h"

namespace {

using screentest::ScreenTest;

std::vector<std::string> Texts(const std::vector<str>& cells) {
  std::vector<std::string> out;
  for (const str& c : cells) out.push_back(c.ToStdString());
  return out;
}

TEST(CreditsLineTest, CellsAreTrimmedEmptyOnesDroppedAndHeadersColoured) {
  const TVec4 red(1, 0, 0, 1);
  struct Case {
    const char* line;
    std::vector<std::string> cells;
  } cases[] = {
      {"Design | Code\n", {"Design", "Code"}},
      {"  \t\n", {}},
      {" | |Ann\r\n", {"Ann"}},
      {"[Producers]\n", {"<font color='ff0000ff'>Producers</font>"}},
      {"Ann [lead] | Bob", {"Ann <font color='ff0000ff'>lead</font>", "Bob"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Texts(TCredits::SplitLine(c.line, red)), c.cells) << c.line;
  // The channels are cut, not rounded: 0.25 * 255 = 63.75 gives 63, or 3f, and 0.1 * 255 = 25.5
  // gives 25, or 19.
  EXPECT_EQ(TCredits::SplitLine("[x]", TVec4(0.5f, 0.25f, 1, 0.1f))[0], "<font color='7f3fff19'>x</font>");
}

class CreditsTest : public ScreenTest {
 protected:
  TCredits* Open(const std::string& keys) {
    Build("CreditsWindow{ name = 'credits', w = 400, h = 600, " + keys + " }");
    return Find<TCredits>("credits");
  }
};

TEST_F(CreditsTest, LinesOfTheSameWidthFormOneBlock) {
  Put("credits.txt", "Design|Code\nAnn | Bob\n\nSolo\n[Thanks]\n");
  TCredits* credits = Open("file = '::credits.txt', headercolor = { 1, 0, 0, 1 }");
  ASSERT_NE(credits, nullptr);
  ASSERT_EQ(credits->GetBlocks().size(), 2u);
  const TCredits::Block& pair = *credits->GetBlocks()[0];
  ASSERT_EQ(pair.cells.size(), 2u);
  // The blank line adds a line break to both cells and leaves the block open; it is "Solo", with
  // one cell instead of two, that closes it.
  EXPECT_EQ(pair.cells[0].text, "Design\nAnn\n\n");
  EXPECT_EQ(pair.cells[1].text, "Code\nBob\n\n");
  const TCredits::Block& single = *credits->GetBlocks()[1];
  ASSERT_EQ(single.cells.size(), 1u);
  EXPECT_EQ(single.cells[0].text, "Solo\n<font color='ff0000ff'>Thanks</font>\n");
  // The width kept is that of the whole window; Draw derives the columns' left edges from it.
  EXPECT_EQ(pair.width, 400);
  EXPECT_GT(pair.height, 0);
  EXPECT_EQ(credits->GetTotal(), pair.height + single.height);
  // Without an animation the credits' clock would stand at 0 and nothing would scroll.
  ASSERT_NE(credits->GetAnim(), nullptr);
}

TEST_F(CreditsTest, TheFirstPassStartsAtTheTopAndLaterOnesFromBelow) {
  Put("credits.txt", "A\nB\nC\n");
  TCredits* credits = Open("file = '::credits.txt', speed = 10, intropause = 2000");
  const int total = credits->GetTotal();
  ASSERT_GT(total, 0);
  // At 10 pixels a second each pixel takes 100 ms, and the first pass is as long as the text is
  // high.
  EXPECT_EQ(credits->PeriodMs(), total * 100);
  credits->Draw();
  EXPECT_EQ(credits->GetLooped(), 0);
  // The pass ends when the time is strictly greater than its period, hence the one extra
  // millisecond after the pause and the full pass.
  uitest::g_now += 2000 + static_cast<unsigned>(total) * 100 + 1;
  credits->Draw();
  EXPECT_EQ(credits->GetLooped(), 1);
  // From now on the text enters from below, so the window's height of 600 joins the distance.
  EXPECT_EQ(credits->PeriodMs(), (600 + total) * 100);
  EXPECT_TRUE(credits->OnTimer());
}

TEST_F(CreditsTest, AFileThatCannotBeOpenedScrollsNothing) {
  TCredits* credits = Open("file = '::missing.txt'");
  ASSERT_NE(credits, nullptr);
  EXPECT_TRUE(credits->GetBlocks().empty());
  EXPECT_EQ(credits->GetTotal(), 0);
  // With no text the period is 0, and Draw must get by without dividing by it, both at once and
  // after a long wait.
  credits->Draw();
  uitest::g_now += 100000;
  credits->Draw();
}

// --- the custom text edit ------------------------------------------------------------------------

int g_typed = 0;
// The hook is a plain function pointer and cannot carry a test object, so the count lives in a
// global that SetUp resets.
void CountTyping() { ++g_typed; }

class CustomTextEditTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    g_typed = 0;
    TCustomTextEdit::SetTypingSoundHookForTesting(&CountTyping);
  }
  void TearDown() override {
    // The hook is shared by all fields in the process and would otherwise stay active for later
    // tests.
    TCustomTextEdit::SetTypingSoundHookForTesting(nullptr);
    ScreenTest::TearDown();
  }
  TCustomTextEdit* Open(const std::string& keys) {
    Build("Window{ name = 'ok', w = 10, h = 10 }, TextEdit{ name = 'edit', w = 200, h = 24, " + keys +
          " }");
    return Find<TCustomTextEdit>("edit");
  }
  bool OkShown() { return dialog->FindChild("ok", -1)->IsVisible(); }
};

TEST_F(CustomTextEditTest, TheGameTextEditReplacesTheEngineOne) {
  TCustomTextEdit* edit = Open("label = 'Ann'");
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->IsKindOf(TTextEdit::GetClassId()));
  EXPECT_EQ(edit->GetClassName(), "TCustomTextEdit");
  // Without "clearinitial" the field starts as cleared, which is why 'Ann' survives the first key
  // below.
  EXPECT_TRUE(edit->IsCleared());
  edit->OnChar('x');
  EXPECT_EQ(edit->GetText(), "Annx");
  EXPECT_EQ(g_typed, 1);
}

TEST_F(CustomTextEditTest, TheInitialTextGoesOnTheFirstKeyOrClick) {
  TCustomTextEdit* edit = Open("label = 'Your name', clearinitial = true");
  EXPECT_FALSE(edit->IsCleared());
  // The first key clears the label and is then inserted itself, so "B" remains, not an empty
  // field.
  edit->OnChar('B');
  EXPECT_EQ(edit->GetText(), "B");
  edit->OnChar('o');
  EXPECT_EQ(edit->GetText(), "Bo");

  Build("TextEdit{ name = 'second', w = 100, h = 24, label = 'Type here', clearinitial = true }");
  TCustomTextEdit* second = Find<TCustomTextEdit>("second");
  EXPECT_TRUE(second->OnMouseUp(TPoint{1, 1}));
  EXPECT_EQ(second->GetText(), "");
  EXPECT_TRUE(second->IsCleared());
}

TEST_F(CustomTextEditTest, TheEnableWindowShowsOnlyWhileTheFieldIsNotEmpty) {
  TCustomTextEdit* edit = Open("enablewindow = 'ok'");
  EXPECT_EQ(edit->GetEnableWindow(), "ok");
  edit->OnChar('A');
  EXPECT_TRUE(OkShown());
  // 8 is backspace. The window is updated before the character goes, from the expected length 1 -
  // 1 = 0.
  edit->OnChar(8);
  EXPECT_FALSE(OkShown());
  edit->OnChar('A');
  edit->OnChar('B');
  edit->OnChar(8);
  EXPECT_TRUE(OkShown());
  // The three typed letters count; the two backspaces make no sound.
  EXPECT_EQ(g_typed, 3);
  // Delete at the end removes nothing: the window stays as the text says.
  edit->OnKeyDown(TTextEdit::kKeyDelete, 0);
  EXPECT_TRUE(OkShown());
  edit->SetText(str());
  // Delete looks at the length as it stands, with a change of 0, so an empty field hides the
  // window.
  edit->OnKeyDown(TTextEdit::kKeyDelete, 0);
  EXPECT_FALSE(OkShown());
}

TEST_F(CustomTextEditTest, ARefusedCharacterPlaysNoSound) {
  // A length of 3 leaves room for two characters here. The linked window does not exist, which
  // must not disturb typing.
  TCustomTextEdit* edit = Open("length = 3, enablewindow = 'missing'");
  edit->OnChar('a');
  edit->OnChar('b');
  edit->OnChar('c');
  EXPECT_EQ(edit->GetText(), "ab");
  // The sound comes after the base class has accepted the character, so the refused 'c' is not
  // counted.
  EXPECT_EQ(g_typed, 2);
}

}  // namespace
