/*
 * Checks the hiscore window with a score client owned by the fixture. Add submits scores, Open
 * builds a layout with ten full rows, and the tests look at what is visible through Shown and
 * ShownRows or call the script functions. The client and UpdateButtons have to be in place before
 * Open, since PostCreate reads the one and calls the other.
 */
#include "src/screens/hiscore.h"

#include <string>
#include <vector>

#include "core/base/settings.h"
#include "core/gfx/textsprite.h"
#include "core/net/hiscores.h"
#include "core/ui/message.h"
#include "core/ui/text.h"
#include "src/screens/screens_test_fixture.h"

namespace {

using screentest::ScreenTest;

class HiscoreTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The amounts expected below are made from these two, such as $5,000 for 5000.
    core.strings["currency_string"] = "$%s";
    core.strings["decimal_separator"] = ",";
    scores.SetUserInfo(TVnHiscores::kListName, "normal");
    THiscore::SetClientForTesting(&scores);
    // Counts the calls, so a test can tell when the window had the script update its buttons.
    Run("gButtonUpdates = 0 function UpdateButtons() gButtonUpdates = gButtonUpdates + 1 end");
  }
  void TearDown() override {
    // The static pointer refers to a member of this fixture, so it is reset before that member
    // goes. The setting would also carry over into the next test.
    THiscore::SetClientForTesting(nullptr);
    SetSetting("hiscorelocal", "0");
    ScreenTest::TearDown();
  }
  void Add(const char* name, int score, const char* gameData = "") {
    // SubmitScore takes no name, so the player's name is set before each score.
    scores.SetUserInfo(TVnHiscores::kPlayerName, name);
    scores.SubmitScore(score, false, gameData);
  }
  // nameKeys goes into each name text, which lets a test narrow the column or choose its font.
  THiscore* Open(const std::string& nameKeys = "w = 300, h = 40") {
    std::string layout = "HiscoreWindow{ name = 'hiscores', ";
    for (int r = 1; r <= 10; ++r) {
      const std::string n = std::to_string(r);
      layout += "Text{ name = 'name" + n + "', " + nameKeys + " }, Text{ name = 'score" + n +
                "', w = 100, h = 20 }, Text{ name = '" + n + "', w = 40, h = 20 }, ";
      for (int g = 1; g <= 3; ++g) layout += "Text{ name = 'guru" + std::to_string(g) + "_" + n + "', w = 60, h = 20 }, ";
    }
    for (const char* note : {"eligible", "eligibleasterisk", "info", "local", "topplayers", "scrollup", "scrolldown"}) {
      layout += std::string("Window{ name = '") + note + "' }, ";
    }
    Build(layout + "Window{ name = 'leftpanel', x = 20, y = 30 } }");
    return Find<THiscore>("hiscores");
  }
  TText* TextOf(const std::string& name) { return Find<TText>(name.c_str()); }
  bool Shown(const std::string& name) {
    TWindow* w = dialog->FindChild(name.c_str(), -1);
    // A window missing from the layout counts as not shown.
    return w && w->IsVisible();
  }
  std::vector<std::string> ShownRows() {
    std::vector<std::string> out;
    for (int r = 1; r <= 10; ++r) {
      const std::string n = std::to_string(r);
      // A row counts as shown when its name is visible; its text joins rank, name and score.
      if (Shown("name" + n)) {
        out.push_back(TextOf(n)->GetText().ToStdString() + TextOf("name" + n)->GetText().ToStdString() + " " +
                      TextOf("score" + n)->GetText().ToStdString());
      }
    }
    return out;
  }

  TVnHiscores scores{false};
};

TEST_F(HiscoreTest, TheLocalTableShowsTheFirstTenEntries) {
  // The scores run from 5000 down to 3900. The tenth is 5000 - 900 = 4100, and the last two get no
  // row.
  for (int i = 0; i < 12; ++i) Add(("P" + std::to_string(i)).c_str(), 5000 - i * 100);
  THiscore* window = Open();
  ASSERT_NE(window, nullptr);
  std::vector<std::string> rows = ShownRows();
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows.front(), "1.<b>P0</b> $5,000");
  EXPECT_EQ(rows.back(), "10.<b>P9</b> $4,100");
  EXPECT_TRUE(Shown("local"));
  EXPECT_FALSE(Shown("topplayers"));
  EXPECT_FALSE(Shown("scrolldown"));
  EXPECT_TRUE(Shown("info"));
  EXPECT_EQ(Eval("gButtonUpdates"), "1");
  // The count covers the whole list, not the ten rows on show.
  EXPECT_EQ(Eval("CPP_GetScoreCount()"), "12");
  // Scrolling redraws the same ten rows from the top.
  TMessage down(kButtonPress, "scrolldown");
  EXPECT_FALSE(window->OnMessage(&down));
  EXPECT_EQ(ShownRows(), rows);
  EXPECT_EQ(window->GetScrollOffset(), 0);
  TMessage view(kButtonPress, "viewlocal");
  window->OnMessage(&view);
  // One call came from PostCreate and one from viewlocal; scrolldown makes none.
  EXPECT_EQ(Eval("gButtonUpdates"), "2");
  EXPECT_EQ(Eval("GetState()"), "0");
}

TEST_F(HiscoreTest, GuruPiecesEndInASemicolon) {
  // The keys may come in any order, but g2 has no closing semicolon and so is left out.
  Add("Ann", 10, "g1=3;g3=1;g2=7");
  Open();
  EXPECT_TRUE(Shown("guru1_1"));
  EXPECT_EQ(TextOf("guru1_1")->GetText(), "      x3");
  EXPECT_TRUE(Shown("guru3_1"));
  EXPECT_EQ(TextOf("guru3_1")->GetText(), "      x1");
  EXPECT_FALSE(Shown("guru2_1"));
  EXPECT_FALSE(Shown("guru1_2"));
}

TEST_F(HiscoreTest, NamesAreShownAsTextNotAsMarkup) {
  // The doubled backslash in the source is a single one in the name. Escaping puts a backslash
  // before the opening bracket and before that backslash, and leaves the closing bracket alone.
  Add("<font color='ff0000ff'>Eve\\", 10);
  Open();
  EXPECT_EQ(TextOf("name1")->GetText(), "<b>\\<font color='ff0000ff'>Eve\\\\</b>");
  EXPECT_EQ(THiscore::NameText("Bob"), "<b>Bob</b>");
}

TEST_F(HiscoreTest, ALongNameShrinksOneSizeAtATimeUntilItFits) {
  Add("Bartholomew Fitzgerald-Montgomery", 10);
  Add("Al", 5);
  // The layout's size 30 lies above 19, so a shrunken name is easily told from one left as it was.
  Open("w = 120, h = 40, font = { 'arial', 30 }");
  TTextSprite* longName = TextOf("name1")->GetSprite();
  ASSERT_NE(longName, nullptr);
  EXPECT_LT(longName->GetFontSize(), 19);
  TRect bounds;
  longName->GetBounds(bounds, 1.0f);
  // Shrinking stops at 1 even if the text is still too wide, hence the first alternative.
  EXPECT_TRUE(longName->GetFontSize() == 1 || bounds.right < 120) << longName->GetFontSize();
  // One size bigger would not have fitted.
  longName->SetFontSize(longName->GetFontSize() + 1);
  longName->GetBounds(bounds, 1.0f);
  EXPECT_FALSE(bounds.right < 120 && bounds.top >= 0 && bounds.bottom <= 40);
  // A short name keeps its size.
  EXPECT_EQ(TextOf("name2")->GetSprite()->GetFontSize(), 30);
}

TEST_F(HiscoreTest, AWaitingScoreShowsTheEligibleNotes) {
  Open();
  EXPECT_EQ(Eval("ScoreAvailable()"), "false");
  EXPECT_FALSE(Shown("eligible"));
  EXPECT_TRUE(Shown("local"));  // also for an empty list
  Add("Ann", 10);
  // The score came after the window was drawn, so it takes a redraw to bring up the notes.
  Run("UpdateText()");
  EXPECT_EQ(Eval("ScoreAvailable()"), "true");
  EXPECT_TRUE(Shown("eligible"));
  EXPECT_TRUE(Shown("eligibleasterisk"));
}

TEST_F(HiscoreTest, TheLocalSettingHidesTheNotesAndMovesThePanel) {
  // Set before Open, because the panel is moved just once, in PostCreate.
  SetSetting("hiscorelocal", "1");
  Add("Ann", 10);
  Open();
  EXPECT_FALSE(Shown("info"));
  // A score is waiting here as well, so the notes were switched on and then hidden again by the
  // setting.
  EXPECT_FALSE(Shown("eligible"));
  EXPECT_FALSE(Shown("eligibleasterisk"));
  EXPECT_TRUE(Shown("topplayers"));
  EXPECT_FALSE(Shown("local"));
  // The layout's 20 plus the shift of 130.
  EXPECT_EQ(dialog->FindChild("leftpanel", -1)->GetRect().left, 150);
}

TEST_F(HiscoreTest, ClearingEmptiesThePlayersListAndTheTable) {
  Add("Ann", 10);
  Add("Bob", 20);
  Open();
  EXPECT_EQ(ShownRows().size(), 2u);
  EXPECT_EQ(Eval("CPP_Clear()"), "1");
  EXPECT_EQ(scores.GetScoreCount(true), 0);
  EXPECT_TRUE(ShownRows().empty());
  EXPECT_FALSE(Shown("score1"));
  // The destructor has to take back both the names bound in the constructor and those bound in
  // PostCreate.
  delete Find<THiscore>("hiscores");
  for (const char* name : {"GetState", "ScoreAvailable", "UpdateText", "CPP_Clear", "CPP_GetScoreCount"}) {
    EXPECT_EQ(Eval(name), "nil") << name;
  }
}

}  // namespace
