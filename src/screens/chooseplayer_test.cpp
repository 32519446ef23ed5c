#include "src/screens/chooseplayer.h"

#include <string>
#include <vector>

#include "core/ui/button.h"
#include "src/screens/screens_test_fixture.h"

namespace {

using screentest::ScreenTest;

class ChoosePlayerTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The layout's function records what it was given.
    Run("gChoices = {} function UpdatePlayerChoices(cur, n, names) "
        "  local t = { tostring(cur), tostring(n) } "
        "  for _, v in ipairs(names) do table.insert(t, v) end "
        "  table.insert(gChoices, table.concat(t, '|')) end");
  }
  void Open(int buttons = 10) {
    std::string layout = "ChoosePlayerWindow{ name = 'chooser', ";
    for (int i = 0; i < buttons; ++i) layout += "Button{ name = 'button" + std::to_string(i) + "', type = 2 }, ";
    Build(layout + "}");
  }
  std::string Choices() { return Eval("table.concat(gChoices, ' / ')"); }
};

TEST_F(ChoosePlayerTest, OpeningHandsTheScriptTheNamesInProfileOrderAndTheCurrentPlayer) {
  StartApp({"Ann", "Bob"}, 1);
  Open();
  ASSERT_NE(Find<TChoosePlayer>("chooser"), nullptr);
  // The line reads as current player 1, two profiles, then the names in order.
  EXPECT_EQ(Choices(), "1|2|Ann|Bob");
}

TEST_F(ChoosePlayerTest, TwelveProfilesGiveTenNamesWithTheFullCount) {
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) names.push_back("P" + std::to_string(i));
  StartApp(names, 0);
  Open();
  EXPECT_EQ(Choices(), "0|12|P0|P1|P2|P3|P4|P5|P6|P7|P8|P9");
}

TEST_F(ChoosePlayerTest, NamesReachTheScriptExactlyAsStored) {
  // The first name holds both kinds of quote, a backslash and a closing long bracket; the second
  // would end a single-quoted string and add a call of its own.
  StartApp({"O'Neil \"Jr\" \\ ]] end", "x'); os.exit(1) --"}, 0);
  Open();
  // The recorder is replaced after opening, so each name can be compared alone and not as part of
  // a joined line.
  Run("gFirst = nil function UpdatePlayerChoices(c, n, names) gFirst = names[1] gSecond = names[2] end");
  Run("SetPlayerChoices()");
  EXPECT_EQ(Global("gFirst"), "O'Neil \"Jr\" \\ ]] end");
  EXPECT_EQ(Global("gSecond"), "x'); os.exit(1) --");
}

TEST_F(ChoosePlayerTest, NoProfilesGiveAnEmptyTableAndNoCurrentPlayer) {
  StartApp();
  Open();
  EXPECT_EQ(Choices(), "-1|0");
  EXPECT_EQ(Eval("GetCurrentSelectedUser()"), "0");
  EXPECT_EQ(Eval("GetSelectedPlayerName()"), "");
}

TEST_F(ChoosePlayerTest, TheSelectionIsTheFirstToggledButton) {
  StartApp({"Ann", "Bob", "Cy"}, 0);
  Open(3);
  // Nothing is toggled yet, so this 0 is the fallback and not a found button.
  EXPECT_EQ(Eval("GetCurrentSelectedUser()"), "0");
  EXPECT_EQ(Eval("GetSelectedPlayerName()"), "Ann");
  Find<TButton>("button2")->SetToggleState(true);
  EXPECT_EQ(Eval("GetCurrentSelectedUser()"), "2");
  EXPECT_EQ(Eval("GetSelectedPlayerName()"), "Cy");
}

TEST_F(ChoosePlayerTest, OnlyButtonsCount) {
  StartApp({"Ann", "Bob", "Cy", "Dee"}, 0);
  // The text named button1 is found by name but is no button, and the missing numbers are passed
  // over, so the search goes on to button3.
  Build("ChoosePlayerWindow{ name = 'chooser', Text{ name = 'button1' }, Button{ name = 'button3', type = 1, on = true } }");
  EXPECT_EQ(Eval("GetCurrentSelectedUser()"), "3");
  EXPECT_EQ(Eval("GetSelectedPlayerName()"), "Dee");
}

TEST_F(ChoosePlayerTest, ThePlayersCreatedChosenAndDeletedShowOnTheNextCall) {
  GApplication* app = StartApp({"Ann"}, 0);
  Open();
  app->CreateNewUser("Bob");
  app->SetCurrentUser(1);
  Run("SetPlayerChoices()");
  app->DeleteUser(0);
  Run("SetPlayerChoices()");
  // One line each for opening, for Bob made current and for Ann deleted, which moves Bob from
  // index 1 to 0. The changes alone add no line; the window sends the list only when asked.
  EXPECT_EQ(Choices(), "0|1|Ann / 1|2|Ann|Bob / 0|1|Bob");
}

TEST_F(ChoosePlayerTest, TheGlobalsGoWithTheWindow) {
  StartApp({"Ann"}, 0);
  Open();
  delete Find<TChoosePlayer>("chooser");
  EXPECT_EQ(Eval("SetPlayerChoices"), "nil");
  EXPECT_EQ(Eval("GetCurrentSelectedUser"), "nil");
  EXPECT_EQ(Eval("GetSelectedPlayerName"), "nil");
}

}  // namespace
