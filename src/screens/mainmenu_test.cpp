/*
 * Builds a small menu from Lua text and checks its children after opening, after script calls and
 * after timer ticks. SetUp supplies the string table and Lua functions the menu relies on; each
 * test starts an application with chosen players before Open, because the menu reads them while it
 * is created. Time moves only through Tick.
 */
#include "src/screens/mainmenu.h"

#include <string>

#include "core/files/file.h"
#include "core/files/stringtable.h"
#include "core/files/stringtable_test_util.h"
#include "core/ui/text.h"
#include "src/screens/screens_test_fixture.h"

namespace {

using screentest::ScreenTest;

class MainMenuTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    std::string xml = tbtest::Sheet(tbtest::Row("welcome", "Welcome, %1%!"));
    strings.LoadFromBuffer(xml.data(), xml.size());
    host.strings = &strings;
    // This NewUser only counts its calls and adds no player, so a repeated timer would show up as
    // a count above 1.
    Run("gNewUsers = 0 function NewUser() gNewUsers = gNewUsers + 1 end "
        "MainMenuButtonFontOutlineColor = 'ff000000' MainMenuButtonFontOutlineSize = 2 "
        "function OutlineVNTextSimple(t, c, s) return '<outline ' .. c .. ' ' .. s .. '>' .. t end");
  }
  void TearDown() override {
    // The host points at this fixture's own table, so the pointer is cleared before the base
    // teardown.
    host.strings = nullptr;
    ScreenTest::TearDown();
  }
  TMainMenu* Open() {
    Build("MainMenu{ name = 'menu', Text{ name = 'welcome', w = 300, h = 30 }, Window{ name = 'changeplayer' }, "
          "Window{ name = 'moregames' } }");
    return Find<TMainMenu>("menu");
  }
  bool Shown(const char* name) { return dialog->FindChild(name, -1)->IsVisible(); }
  void Tick(unsigned ms) {
    // Steps of 10 ms let the tasks run in between: Tick(30) makes three updates.
    for (unsigned t = 0; t < ms; t += 10) {
      uitest::g_now += 10;
      dialog->GetTaskList()->Update(0);
    }
  }

  TStringTable strings;
};

TEST_F(MainMenuTest, TheWelcomeTextNamesTheCurrentPlayerInTheOutline) {
  StartApp({"Ann", "Bob"}, 1);
  TMainMenu* menu = Open();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetOutlineColor(), "ff000000");
  EXPECT_EQ(menu->GetOutlineSize(), 2);
  EXPECT_EQ(Find<TText>("welcome")->GetText(), "<outline ff000000 2>Welcome, Bob!");
  EXPECT_TRUE(Shown("changeplayer"));
  GetApplication()->SetCurrentUser(0);
  // Changing the current user does not touch the text by itself; the bound function rebuilds it.
  Run("SetWelcomeName()");
  EXPECT_EQ(Find<TText>("welcome")->GetText(), "<outline ff000000 2>Welcome, Ann!");
  Tick(100);
  EXPECT_EQ(Eval("gNewUsers"), "0");
}

// A name is shown as typed: its tags and percent signs are text, not markup or string escapes.
TEST_F(MainMenuTest, TheWelcomeShowsANameWithTagsAndPercentsAsTyped) {
  StartApp({"<font size=\"40\">Eve</font> %welcome% 5%"}, 0);
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(Find<TText>("welcome")->GetText(),
            "<outline ff000000 2>Welcome, \\<font size=\"40\">Eve\\</font> \\%welcome\\% 5\\%!");
}

TEST_F(MainMenuTest, WithoutAPlayerItHidesTheWelcomeAndAsksForOneOnce) {
  StartApp();
  Open();
  EXPECT_FALSE(Shown("welcome"));
  EXPECT_FALSE(Shown("changeplayer"));
  EXPECT_EQ(Eval("gNewUsers"), "0");
  Tick(30);
  EXPECT_EQ(Eval("gNewUsers"), "1");
  Tick(300);
  EXPECT_EQ(Eval("gNewUsers"), "1");
}

TEST_F(MainMenuTest, MoreGamesShowsOnlyWithTheCrossPromotionDescription) {
  StartApp({"Ann"}, 0);
  Open();
  EXPECT_FALSE(Shown("moregames"));
  // The file is looked for only while a menu is created, so the old menu goes and a new one is
  // opened after the file exists.
  delete Find<TMainMenu>("menu");
  EXPECT_EQ(Eval("SetWelcomeName"), "nil");
  Put("assets/xsell/xsell.xml", "<xsell/>");
  BuildAssetIndex("assets", "");  // plain names resolve through the asset index
  Open();
  EXPECT_TRUE(Shown("moregames"));
}

TEST_F(MainMenuTest, AnOutlineFunctionWithoutAStringLeavesTheWelcomeEmpty) {
  // A nil result fails the string test in OutlineText, which then returns an empty text.
  Run("function OutlineVNTextSimple() return nil end");
  StartApp({"Ann"}, 0);
  Open();
  EXPECT_EQ(Find<TText>("welcome")->GetText(), "");
}

}  // namespace
