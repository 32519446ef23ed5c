/*
 * Tests the advert panel with real XML files in a temporary folder and a host that records
 * addresses instead of opening them. MakePanel writes the file, builds the panel with its children
 * as a script would and passes the style through Lua to Init; the test then calls SetupXSell and
 * looks at texts, visibility, positions and opened links. The fixture keeps the host, the last
 * style table and the former working folder, which TearDown puts back.
 */
#include "core/ui/xsellwindow.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/script/luadata.h"
#include "core/script/luawrap.h"
#include "core/ui/textholder.h"
#include "core/ui/ui_test_fixture.h"
#include "core/ui/windowstyle.h"
#include "harness/test_env.h"

namespace {

// Stands in for a text child. Deriving from both bases lets the panel find it as a window and then
// reach SetText by dynamic_cast. The text starts as "unset", so a slot that was never written
// differs from one that was given an empty text.
class TextProbe : public TWindow, public TTextHolder {
 public:
  explicit TextProbe(const char* name) { SetName(name); }
  void SetText(const str& t) override { text = t.ToStdString(); }
  str GetText() const override { return text; }
  std::string text = "unset";
};

class UrlHost : public uitest::FakeHost {
 public:
  int OpenUrl(const str& url) override {
    // Recording the calls in order lets a test check both which links were opened and that refused
    // ones never got here.
    opened.push_back(url.ToStdString());
    return 42;
  }
  std::vector<std::string> opened;
};

class XSellTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The files lie below a fresh working folder ("::" names are relative to it).
    char buf[4096];
    oldCwd_ = getcwd(buf, sizeof buf) ? buf : "/";
    // The config names are relative, so the folder has to change before a panel reads its file.
    ASSERT_EQ(chdir(tbtest::MakeTempDir("xsell").c_str()), 0);
    urls.manager = wm;
    SetWindowHost(&urls);
    // The script must be attached before the first panel is built, because the constructor binds
    // its globals only when it finds one.
    wm->AttachScript(new uitest::RecordingScript());
    MakeRoot();
  }
  void TearDown() override {
    // The table came from the script's state, so it is released before the base class takes the
    // fixture down.
    delete style_;
    if (chdir(oldCwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << oldCwd_;
    UiTest::TearDown();
  }
  // The panel as its script builds it, inside a frame at (50, 50).
  TXSellWindow* MakePanel(const std::string& xml, bool autoExpand = false) {
    // The test name and a running number keep the files of two panels in one test apart.
    std::string file = std::string("xsell_test/") +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                       std::to_string(files_++) + ".xml";
    // With empty xml no file is written afterwards, so this is what makes sure that the file is
    // missing.
    std::remove(file.c_str());
    if (!xml.empty()) tbtest::WriteFile(file, xml);
    auto* panel = new TXSellWindow();
    panel->SetRect(TRect(50, 50, 450, 450));
    root->AddChild(panel, true);
    TScript* s = wm->GetScript();
    // The style goes through a real Lua table. The name in it is there to show that Init leaves it
    // alone; the first test expects the panel's name to stay empty.
    s->DoLuaString(str(("__style = {config = " + std::string(LuaQuote(str(("::" + file).c_str())).CStr()) +
                        ", autoexpand = " + (autoExpand ? "true" : "false") + ", name = 'ignored'}")
                           .c_str()));
    // A second panel in the same test replaces the table of the first, which Init has finished
    // with.
    delete style_;
    style_ = s->GetGlobalTable("__style");
    TWindowStyle style(style_);
    panel->Init(style);
    for (int i = 1; i <= 8; ++i) {
      auto* text = new TextProbe(("descrip" + std::to_string(i)).c_str());
      panel->AddChild(text);
      auto* button = new TWindow();
      button->SetName(str::Format("xsellbutton%d", i));
      // Button i starts at y = 40 * i and measures 20 by 10, so centring moves it by 10 and 5.
      button->SetRect(TRect(100, 40 * i, 120, 40 * i + 10));
      panel->AddChild(button);
    }
    for (const char* name : {"centertext1", "centertext2"}) panel->AddChild(new TextProbe(name));
    // No "vorniclogo" is built, so each SetupXSell here also passes through the case of a missing
    // child.
    for (const char* name : {"gamesite", "sitelogo"}) {
      auto* w = new TWindow();
      w->SetName(name);
      // The odd size, 31 by 21, shows how the halves round: 15 and 10.
      w->SetRect(TRect(10, 10, 41, 31));
      panel->AddChild(w);
    }
    return panel;
  }
  static std::string Text(TWindow* panel, const char* name) {
    // The cast is unchecked, so the name must be one that MakePanel gave to a TextProbe.
    return static_cast<TextProbe*>(panel->FindChild(name))->text;
  }
  static bool Shown(TWindow* panel, const std::string& name) {
    return panel->FindChild(str(name.c_str()))->IsVisible();
  }

  UrlHost urls;
  TLuaTable* style_ = nullptr;
  int files_ = 0;
  std::string oldCwd_;
};

// The unknown element and the centre text stand between games to show that they take no slot. The
// second game has no link text, so its description must stay without an anchor.
const char kThreeGames[] =
    "<xsell>"
    "<gameinfo description=\"First game\" linktext=\"Play it\" link=\"http://one.example/\"/>"
    "<other/>"
    "<gameinfo description=\"Second game\" link=\"https://two.example/page?a=1\"/>"
    "<centertext text1=\"More games\" text2=\"from us\"/>"
    "<gameinfo description=\"Third\" linktext=\"Get\" link=\"http://three.example/\"/>"
    "<sitelink link=\"https://site.example/\"/>"
    "</xsell>";

TEST_F(XSellTest, TheFileFillsTheFirstSlotsAndHidesTheRest) {
  TXSellWindow* panel = MakePanel(kThreeGames);
  EXPECT_TRUE(panel->GetName().IsEmpty());
  panel->SetupXSell();
  EXPECT_EQ(Text(panel, "descrip1"),
            "First game <u><font color=\"003cff\"><a id='xsellbutton1'>Play it</a></font></u>");
  EXPECT_EQ(Text(panel, "descrip2"), "Second game");
  EXPECT_EQ(Text(panel, "descrip3"),
            "Third <u><font color=\"003cff\"><a id='xsellbutton3'>Get</a></font></u>");
  // Slot 4 is hidden but its text is not touched.
  EXPECT_EQ(Text(panel, "descrip4"), "unset");
  EXPECT_EQ(Text(panel, "centertext1"), "More games");
  EXPECT_EQ(Text(panel, "centertext2"), "from us");
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(Shown(panel, "descrip" + std::to_string(i)), i <= 3) << i;
    EXPECT_EQ(Shown(panel, "xsellbutton" + std::to_string(i)), i <= 3) << i;
  }
  EXPECT_TRUE(Shown(panel, "gamesite"));
  // The fraction is dropped, so this opens the second game.
  panel->LaunchGameLink(2.9);
  panel->LaunchGameLink(0);
  EXPECT_EQ(urls.opened, (std::vector<std::string>{"https://two.example/page?a=1", "https://site.example/"}));
}

TEST_F(XSellTest, WithoutASiteLinkTheSiteIsHiddenAndNothingOpens) {
  TXSellWindow* panel = MakePanel("<xsell><gameinfo description=\"Only\" link=\"http://one.example/\"/></xsell>");
  panel->SetupXSell();
  EXPECT_FALSE(Shown(panel, "gamesite"));
  EXPECT_TRUE(Shown(panel, "descrip1"));
  panel->LaunchGameLink(0);
  // Only one game was listed, so the second link is empty and is dropped before it reaches the
  // host.
  panel->LaunchGameLink(2);  // an empty slot
  EXPECT_TRUE(urls.opened.empty());
}

TEST_F(XSellTest, AMissingFileHidesEverySlot) {
  TXSellWindow* panel = MakePanel("");
  panel->SetupXSell();
  for (int i = 1; i <= 8; ++i) {
    EXPECT_FALSE(Shown(panel, "descrip" + std::to_string(i))) << i;
    EXPECT_FALSE(Shown(panel, "xsellbutton" + std::to_string(i))) << i;
  }
  // GetLink counts from 0, while LaunchGameLink counts games from 1.
  for (int i = 0; i < TXSellWindow::kLinks; ++i) EXPECT_TRUE(panel->GetLink(i).IsEmpty());
  for (int i = 0; i <= 7; ++i) panel->LaunchGameLink(i);
  EXPECT_TRUE(urls.opened.empty());
}

TEST_F(XSellTest, EntriesPastSevenAndIndicesOutOfRangeAreIgnored) {
  std::string xml = "<xsell>";
  // Nine entries are two more than there are links; the eighth and ninth must leave no trace in
  // slot 8.
  for (int i = 1; i <= 9; ++i)
    xml += "<gameinfo description=\"g" + std::to_string(i) + "\" link=\"http://g" + std::to_string(i) + ".example/\"/>";
  xml += "</xsell>";
  TXSellWindow* panel = MakePanel(xml);
  panel->SetupXSell();
  EXPECT_EQ(Text(panel, "descrip7"), "g7");
  EXPECT_EQ(Text(panel, "descrip8"), "unset");
  EXPECT_FALSE(Shown(panel, "descrip8"));
  EXPECT_EQ(panel->GetLink(6), str("http://g7.example/"));
  // 8 lies just past the last game, and the values of 1e300 would not fit an int, so they must be
  // refused before the conversion.
  for (double index : {8.0, -1.0, 100.0, 1e300, -1e300}) panel->LaunchGameLink(index);
  EXPECT_TRUE(urls.opened.empty());
  panel->LaunchGameLink(7);
  EXPECT_EQ(urls.opened, std::vector<std::string>{"http://g7.example/"});
}

// Only the fourth game passes: the scheme may be in capitals, but a space in the address, another
// scheme, a bare path or a command line is refused.
TEST_F(XSellTest, OnlyWebAddressesAreOpened) {
  TXSellWindow* panel = MakePanel(
      "<xsell>"
      "<gameinfo description=\"a\" link=\"file:///etc/passwd\"/>"
      "<gameinfo description=\"b\" link=\"/usr/bin/xterm\"/>"
      "<gameinfo description=\"c\" link=\"javascript:alert(1)\"/>"
      "<gameinfo description=\"d\" link=\"HTTPS://ok.example/\"/>"
      "<gameinfo description=\"e\" link=\"http://bad example/\"/>"
      "<sitelink link=\"xterm -e sh\"/>"
      "</xsell>");
  panel->SetupXSell();
  for (int i = 0; i <= 5; ++i) panel->LaunchGameLink(i);
  EXPECT_EQ(urls.opened, std::vector<std::string>{"HTTPS://ok.example/"});
}

// Checks the centring with and without autoexpand. Button 1 lies at (100, 40) in a panel at (50,
// 50), so its global corner is (150, 90).
TEST_F(XSellTest, ChildrenAreCentredOnTheirCorner) {
  TXSellWindow* plain = MakePanel(kThreeGames);
  plain->SetupXSell();
  // Global (150, 90), taken as it stands.
  EXPECT_EQ(uitest::RectText(plain->FindChild("xsellbutton1")->GetRect()), "140,85,160,95");
  // The hidden slots move too; a missing child is skipped.
  EXPECT_EQ(uitest::RectText(plain->FindChild("xsellbutton5")->GetRect()), "140,245,160,255");
  // The logo's global corner is (60, 60); minus 15 and 10 that gives (45, 50), and its size stays
  // 31 by 21.
  EXPECT_EQ(uitest::RectText(plain->FindChild("sitelogo")->GetRect()), "45,50,76,71");
  // The last slot is not re-centred.
  EXPECT_EQ(uitest::RectText(plain->FindChild("xsellbutton8")->GetRect()), "100,320,120,330");

  // With autoexpand the corner is turned back into the parent's coordinates, so (100, 40) becomes
  // (90, 35).
  TXSellWindow* expanded = MakePanel(kThreeGames, true);
  expanded->SetupXSell();
  EXPECT_EQ(uitest::RectText(expanded->FindChild("xsellbutton1")->GetRect()), "90,35,110,45");
}

TEST_F(XSellTest, TheScriptGlobalsLeadToTheNewestLiveWindow) {
  EXPECT_EQ(wm->GetScript()->FindWindowType("XSellWindow"), &TXSellWindow::Create);
  TXSellWindow* first = MakePanel(kThreeGames);
  // Building the second panel takes the globals over from the first, which is still alive.
  TXSellWindow* second = MakePanel("<xsell><gameinfo description=\"x\" link=\"http://x.example/\"/></xsell>");
  EXPECT_EQ(TXSellWindow::BoundWindow(), second);
  TScript* s = wm->GetScript();
  s->DoLuaString("SetupXSell() LaunchGameLink(1)");
  EXPECT_EQ(urls.opened, std::vector<std::string>{"http://x.example/"});
  delete first;  // not the bound one: the globals stay
  s->DoLuaString("LaunchGameLink(1)");
  EXPECT_EQ(urls.opened.size(), 2u);
  // Deleting the bound window clears both globals and does not hand them to another window.
  delete second;
  EXPECT_EQ(TXSellWindow::BoundWindow(), nullptr);
  // The comparison is turned into a number because the test reads it back with GetGlobalNumber.
  s->DoLuaString("__gone = (SetupXSell == nil and LaunchGameLink == nil) and 1 or 0");
  EXPECT_EQ(s->GetGlobalNumber("__gone"), 1);
}

}  // namespace
