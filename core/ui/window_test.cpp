// Event lists replayed through the window manager on code-built trees: the translation into
// the virtual input operations, bubbling, focus, capture, overlays, hover and the
// press-any-key messages; the tree operations and the visitors.
#include "core/ui/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "core/base/debuglog.h"
#include "core/ui/ui_test_fixture.h"
#include "core/ui/windowspider.h"

namespace {

using namespace uitest;

// screen -> dialog (100,100 400x300) -> panel (focusable, 50,50 200x150) -> button (10,10 60x20);
// beside the panel, beneath it: "under" (0,0 300x250) -> "underChild" (40,40 100x100).
class TreeTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    MakeRoot();
    dialog = new ProbeModal("dialog", &log, TRect(100, 100, 500, 400));
    wm->PushModal(dialog);
    under = new Probe("under", &log, TRect(0, 0, 300, 250));
    underChild = new Probe("underChild", &log, TRect(40, 40, 140, 140));
    under->AddChild(underChild);
    // Added before the panel, because AddChild inserts at the front and the later child ends up on
    // top.
    dialog->AddChild(under);
    panel = new Probe("panel", &log, TRect(50, 50, 250, 200));
    dialog->AddChild(panel);
    button = new ProbeButton("button", &log, TRect(10, 10, 70, 30));
    panel->AddChild(button);
    // Drops what the set-up logged, so each test sees the calls it causes itself.
    log.clear();
  }
  // The focusable bit lies in the low byte, which SetWindowFlags leaves as it is, so it has to be
  // set another way.
  void MakePanelFocusable() { panel->AddConstructionBits(TWindow::kFlagFocusable); }
  // Setting the focus logs an OnSetFocus of its own, so the log is cleared afterwards, not before.
  void FocusAndClear(TWindow* w) {
    wm->SetFocusWindow(w);
    log.clear();
  }

  ProbeModal* dialog = nullptr;
  Probe* under = nullptr;
  Probe* underChild = nullptr;
  Probe* panel = nullptr;
  ProbeButton* button = nullptr;
};

// The button's origin on the screen is 100 + 50 + 10 = 160 on both axes, so a press at (165,165)
// arrives as (5,5). Key and character codes are cut to their low byte: 0x141 arrives as 65 and
// 0x161 as 97.
TEST_F(TreeTest, EachEventTypeBecomesOneVirtualOperation) {
  // The button handles everything, so no event bubbles on.
  button->handles = {"OnMouseDown", "OnMouseButton", "OnMouseUp", "OnMouseMove", "OnMouseHover",
                     "OnKeyDown",   "OnKeyUp",       "OnChar",    "OnText"};
  struct Case {
    TEvent event;
    const char* call;
  } cases[] = {
      {Ev(kEventLButtonDown, 0, 165, 165), "button.OnMouseDown((5,5))"},
      {Ev(kEventOtherButton, kButtonRightDown, 166, 167), "button.OnMouseButton((6,7)1)"},
      {Ev(kEventLButtonUp, 0, 179, 169), "button.OnMouseUp((19,9))"},
      {Ev(kEventMouseMove, 0, 160, 160), "button.OnMouseMove((0,0))"},
      {Ev(kEventHover, 0, 161, 162), "button.OnMouseHover((1,2))"},
      {Ev(kEventKeyDown, 0x141, 0, 0, kModShift | kModCtrl), "button.OnKeyDown(65,3)"},
      {Ev(kEventKeyDown, kKeyUp), "button.OnKeyDown(128,0)"},
      {Ev(kEventKeyUp, 0x41), "button.OnKeyUp(65)"},
      {Ev(kEventChar, 0x161), "button.OnChar(97)"},
      {Ev(kEventWideChar, 0xE9), "button.OnText(\xC3\xA9)"},
  };
  for (const Case& c : cases) {
    // The focus is set anew for each case, because the press moves it to the focusable dialog and
    // the key events would then start there.
    FocusAndClear(button);
    wm->HandleEvent(c.event);
    ASSERT_FALSE(log.empty()) << c.call;
    // Just the first entry is compared, since a press also logs the focus change after it.
    EXPECT_EQ(log.front(), c.call) << "event type " << c.event.type;
  }
}

TEST_F(TreeTest, AWideCharacterFallsBackToOnCharOnlyForASingleByte) {
  FocusAndClear(button);
  wm->HandleEvent(Ev(kEventWideChar, 0xE9));
  // 0xE9 takes two bytes in UTF-8, so no window is offered OnChar. The event's point is (0, 0),
  // which is why "under" gets it between the panel and the dialog.
  EXPECT_EQ(log, (Log{"button.OnText(\xC3\xA9)", "panel.OnText(\xC3\xA9)",
                      "under.OnText(\xC3\xA9)", "dialog.OnText(\xC3\xA9)"}));
  log.clear();
  button->handles = {"OnChar"};
  wm->HandleEvent(Ev(kEventWideChar, 0x41));
  // 0x41 is a single byte: OnText declines, OnChar takes it, and nothing bubbles.
  EXPECT_EQ(log, (Log{"button.OnText(A)", "button.OnChar(65)"}));
}

TEST_F(TreeTest, AnUnhandledPressBubblesToTheSiblingBelowThenTheParent) {
  wm->HandleEvent(Ev(kEventLButtonDown, 0, 200, 200));  // dialog (100,100), panel (50,50)
  // (200,200) is (100,100) in the dialog and (50,50) in the panel, below the button, which ends at
  // y 30. The focus moves once the panel has declined. The walk then enters the next window at its
  // deepest child: 100 - 40 = 60 in underChild, then "under", then the dialog.
  EXPECT_EQ(log, (Log{"panel.OnMouseDown((50,50))", "dialog.OnSetFocus(dialog)",
                      "underChild.OnMouseDown((60,60))",
                      "under.OnMouseDown((100,100))", "dialog.OnMouseDown((100,100))"}));
  // Nothing of a press is posted at the boundary.
  EXPECT_TRUE(posted.empty());
}

TEST_F(TreeTest, APressMovesTheFocusOnceToTheNearestFocusableWindow) {
  MakePanelFocusable();
  TWindow* before = wm->GetFocusWindow();
  // The starting point: the pushed dialog holds the focus, so a move to the panel can be seen.
  ASSERT_EQ(before, dialog);
  wm->HandleEvent(Ev(kEventLButtonDown, 0, 165, 165));  // on the button
  EXPECT_EQ(wm->GetFocusWindow(), panel);
  int focusCalls = 0;
  for (const std::string& l : log) focusCalls += l.find("OnSetFocus") != std::string::npos;
  EXPECT_EQ(focusCalls, 1);  // the bubbling to the focusable dialog does not move it again
  EXPECT_NE(std::find(log.begin(), log.end(), "panel.OnSetFocus(dialog)"), log.end());
  // A handled press moves it as well.
  wm->SetFocusWindow(dialog);
  button->handles = {"OnMouseDown"};
  log.clear();
  wm->HandleEvent(Ev(kEventLButtonDown, 0, 165, 165));
  // The handler runs first and the focus moves after it, although the press was handled.
  EXPECT_EQ(log, (Log{"button.OnMouseDown((5,5))", "panel.OnSetFocus(dialog)"}));
}

// 0x42 is 66. Once "under" has declined there is no sibling further back, so the dialog is next.
TEST_F(TreeTest, KeysGoToTheFocusWindowAndBubbleUp) {
  FocusAndClear(button);
  wm->HandleEvent(Ev(kEventKeyUp, 0x42));
  // The point (0, 0) of a key event finds the "under" sibling, which holds the dialog's origin.
  EXPECT_EQ(log, (Log{"button.OnKeyUp(66)", "panel.OnKeyUp(66)", "under.OnKeyUp(66)",
                      "dialog.OnKeyUp(66)"}));
}

TEST_F(TreeTest, UnhandledInputAtTheModalBoundaryPostsPressAnyKey) {
  // (450,350) is (350,250) in the dialog, right of the panel, which ends at 250, and of "under",
  // which ends at 300. The dialog gets the event directly and is itself the boundary.
  wm->HandleEvent(Ev(kEventLButtonUp, 0, 450, 350));
  wm->HandleEvent(Ev(kEventKeyDown, 0x41));
  wm->HandleEvent(Ev(kEventMouseMove, 0, 450, 350));
  // Two messages for three events: the mouse move reaches the boundary too but has no message
  // name.
  EXPECT_EQ(posted, (std::vector<std::string>{"4:mouse:up", "4:raw:A"}));
  // With "overlaymouse" the boundary posts nothing; the manager posts "mouse:up" itself.
  posted.clear();
  SetSetting("overlaymouse", "1");
  wm->HandleEvent(Ev(kEventKeyDown, 0x41));
  EXPECT_TRUE(posted.empty());
  wm->HandleEvent(Ev(kEventLButtonUp, 0, 450, 350));
  EXPECT_EQ(posted, (std::vector<std::string>{"4:mouse:up"}));
}

TEST_F(TreeTest, CapturingWindowsGetTheMouseFirst) {
  underChild->handles = {"OnMouseMove"};  // else the event bubbles from it as usual
  // On the screen underChild reaches from (140,140) to (240,240), so (450,350) lies outside it and
  // (150,150) arrives as (10,10).
  wm->AddCapture(underChild);
  // A press outside the capturing window: it loses the mouse, the window under the point
  // gets nothing.
  wm->HandleEvent(Ev(kEventLButtonDown, 0, 450, 350));
  EXPECT_EQ(log, (Log{"underChild.OnMouseLeave"}));
  // Inside it, the event comes in its own coordinates.
  log.clear();
  wm->HandleEvent(Ev(kEventMouseMove, 0, 150, 150));
  EXPECT_EQ(log, (Log{"underChild.OnMouseMove((10,10))"}));
  // Relative-mouse mode: every capture gets the event, moves keep their deltas.
  log.clear();
  host.relative = true;
  wm->HandleEvent(Ev(kEventMouseMove, 0, 3, -2));
  // The values are movement and not a place, so no window offset is taken off.
  EXPECT_EQ(log, (Log{"underChild.OnMouseMove((3,-2))"}));
  host.relative = false;
  // Without captures a relative move is dropped.
  wm->ReleaseCapture(underChild);
  log.clear();
  host.relative = true;
  wm->HandleEvent(Ev(kEventMouseMove, 0, 3, -2));
  EXPECT_TRUE(log.empty());
}

TEST_F(TreeTest, ACaptureReleasedInOnMouseLeaveLetsTheWalkResume) {
  wm->AddCapture(under);
  wm->AddCapture(underChild);  // front: underChild, then under
  underChild->releaseOnLeave = true;
  under->releaseOnLeave = true;
  // Handling the move keeps it from bubbling, so the log shows the walk over the captures alone.
  underChild->handles = under->handles = {"OnMouseMove"};
  wm->HandleEvent(Ev(kEventMouseMove, 0, 700, 500));  // outside both
  // A window that gives up its capture in OnMouseLeave still gets the move, in its own
  // coordinates: 700 - 140 = 560 and 500 - 140 = 360 for underChild, 600 and 400 for "under",
  // whose origin is (100,100).
  EXPECT_EQ(log, (Log{"underChild.OnMouseLeave", "underChild.OnMouseMove((560,360))",
                      "under.OnMouseLeave", "under.OnMouseMove((600,400))"}));
  EXPECT_TRUE(wm->GetCaptures().empty());
  // A capture lost: each capturing window is told.
  wm->AddCapture(under);
  wm->AddCapture(underChild);
  // Now neither window lets go by itself, so the loss of the mouse has to reach both captures.
  underChild->releaseOnLeave = under->releaseOnLeave = false;
  log.clear();
  wm->HandleEvent(Ev(kEventMouseLeft));
  EXPECT_EQ(log, (Log{"underChild.OnMouseLeave", "under.OnMouseLeave"}));
}

TEST_F(TreeTest, PushingAModalWindowEndsTheCaptures) {
  wm->AddCapture(underChild);
  auto* second = new ProbeModal("second", &log, TRect(0, 0, 100, 100));
  wm->PushModal(second);
  EXPECT_TRUE(wm->GetCaptures().empty());
  // Being the first entry, the leave call is shown to come before anything else the push logs.
  EXPECT_EQ(log.front(), "underChild.OnMouseLeave");
}

TEST_F(TreeTest, OverlaysAreTriedFirstOnlyWithOverlayMouse) {
  auto* overlay = new Probe("overlay", &log, TRect(0, 0, 800, 600));
  overlay->handles = {"OnMouseDown"};
  wm->AddOverlay(overlay);
  wm->HandleEvent(Ev(kEventLButtonDown, 0, 165, 165));
  // The overlay spans the whole point range and would handle the press, yet without the setting
  // the button is first.
  EXPECT_EQ(log.front(), "button.OnMouseDown((5,5))");
  log.clear();
  SetSetting("overlaymouse", "1");
  wm->HandleEvent(Ev(kEventLButtonDown, 0, 165, 165));
  // The whole log is compared here: a press the overlay handles reaches no window beneath it.
  EXPECT_EQ(log, (Log{"overlay.OnMouseDown((165,165))"}));
  EXPECT_EQ(wm->GetHoverWindow(), overlay);
  // An overlay that declines passes the event on to the top modal window.
  overlay->handles.clear();
  log.clear();
  wm->HandleEvent(Ev(kEventMouseMove, 0, 165, 165));
  EXPECT_EQ(log.front(), "overlay.OnMouseMove((165,165))");
  // The second entry shows that the top modal window is searched as usual, down to the button at
  // (5,5).
  EXPECT_EQ(log[1], "button.OnMouseMove((5,5))");
}

// Keeps the window and point of the last hover. Returning true marks the hover as handled, so it
// does not bubble and the log stays at one entry.
class HoverRecorder : public THoverHandler {
 public:
  bool OnHover(TWindow* w, TPoint p) override {
    seen = w->GetName().ToStdString() + PointText(p);
    return true;
  }
  std::string seen;
};

TEST_F(TreeTest, TheWindowUnderTheMouseIsTheHoverWindow) {
  wm->HandleEvent(Ev(kEventMouseMove, 0, 165, 165));
  EXPECT_EQ(wm->GetHoverWindow(), button);
  HoverRecorder recorder;
  wm->SetHoverHandler(&recorder);
  log.clear();
  wm->HandleEvent(Ev(kEventHover, 0, 250, 250));
  // (250,250) is (100,100) in the panel, whose origin is (150,150), and lies outside the button.
  EXPECT_EQ(wm->GetHoverWindow(), panel);
  EXPECT_EQ(recorder.seen, "panel(100,100)");
  EXPECT_EQ(log, (Log{"panel.OnMouseHover((100,100))"}));  // handled by the hover handler
  // Queuing a window for deletion forgets the hover window.
  wm->DestroyWindow(new Probe("loose", &log));
  // The queued window was not the one under the mouse, and the hover window is forgotten all the
  // same.
  EXPECT_EQ(wm->GetHoverWindow(), nullptr);
  // The recorder lives on the stack, so the manager must let go of it before the test returns.
  wm->SetHoverHandler(nullptr);
}

TEST_F(TreeTest, HiddenWindowsAreNotHit) {
  panel->SetWindowFlags(panel->GetFlags() & ~TWindow::kFlagVisible);
  wm->HandleEvent(Ev(kEventLButtonDown, 0, 165, 165));
  // With the panel hidden the point falls through to the window behind it: 165 - 100 - 40 = 25 in
  // underChild.
  EXPECT_EQ(log.front(), "underChild.OnMouseDown((25,25))");
  // The button's own visible bit is still set; its hidden parent is what makes it count as not
  // shown.
  EXPECT_FALSE(button->IsShownInModal());
  EXPECT_TRUE(underChild->IsShownInModal());
  Probe loose("loose", &log);
  EXPECT_FALSE(loose.IsShownInModal());  // no modal boundary above it
}

// --- hot keys and the dialog keys ----------------------------------------------------------

TEST(HotKeyTest, KeyTextsAreNormalised) {
  // The cases fix the normal form: modifiers in lower case in the order shift, ctrl, alt, Control
  // shortened to ctrl, and a letter in upper case. A leading @ is kept, and a lone @ or an empty
  // text comes back unchanged.
  struct Case {
    const char* text;
    const char* normal;
  } cases[] = {
      {"Control-Shift-s", "shift-ctrl-S"}, {"x", "X"},           {"@x", "@X"},
      {"alt-ctrl-f", "ctrl-alt-F"},       {"Ctrl-S", "ctrl-S"},  {"@", "@"},
      {"SHIFT-ALT-1", "shift-alt-1"},      {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(NormalizeHotKey(c.text).CStr(), c.normal) << c.text;
}

TEST_F(TreeTest, HotKeysFireTheirButtonAndSwallowTheNextCharacter) {
  dialog->RegisterHotKey("Ctrl-S", "button");
  wm->SetFocusWindow(dialog);
  struct Case {
    int modifiers;
    bool fires;
  } cases[] = {{kModCtrl, true}, {0, false}, {kModShift | kModCtrl, false}};
  // The modifiers must match exactly: Ctrl fires the button, while no modifier and Shift with Ctrl
  // do not. The swallow flag has to follow the firing.
  for (const Case& c : cases) {
    log.clear();
    wm->HandleEvent(Ev(kEventKeyDown, 'S', 0, 0, c.modifiers));
    bool fired = std::find(log.begin(), log.end(), "button.Fire") != log.end();
    EXPECT_EQ(fired, c.fires) << c.modifiers;
    EXPECT_EQ(TWindow::SwallowNextChar(), c.fires);
    // The flag is shared by all windows, so a left-over true would carry into the next case.
    TWindow::SetSwallowNextChar(false);
  }
  // "@s" matches S with any modifiers, unless a more specific entry exists.
  dialog->RegisterHotKey("@s", "panel");  // not a button: logged, still swallowed
  dialog->RegisterHotKey("Ctrl-S", "button");
  log.clear();
  // Shift with S does not fit the Ctrl-S entry, so the @ entry takes it.
  wm->HandleEvent(Ev(kEventKeyDown, 'S', 0, 0, kModShift));
  EXPECT_TRUE(TWindow::SwallowNextChar());
  wm->HandleEvent(Ev(kEventChar, 'S'));  // swallowed
  wm->HandleEvent(Ev(kEventChar, 'T'));  // delivered
  // 83 is S and 1 the shift modifier. The character S is missing because it was swallowed; T, 84,
  // shows that the flag covers one character.
  EXPECT_EQ(log, (Log{"dialog.OnKeyDown(83,1)", "dialog.OnChar(84)"}));
  // An empty button name removes the entry.
  dialog->RegisterHotKey("s", "");
  dialog->RegisterHotKey("@s", "");
  // Ctrl-S was registered twice and counts once. Removing the plain s, for which there is no
  // entry, changes nothing, and @s is gone, so one entry is left.
  EXPECT_EQ(dialog->HotKeys().size(), 1u);
}

TEST_F(TreeTest, AMissingHotKeyButtonLogsAnErrorAndStillSwallows) {
  std::string folder = ::testing::TempDir() + "/hotkeylog";
  LogOpen(folder.c_str());
  dialog->RegisterHotKey("F", "nosuchbutton");
  // The key starts at the button, is declined on the way up and so still reaches the dialog, which
  // holds the hot key.
  wm->SetFocusWindow(button);
  wm->HandleEvent(Ev(kEventKeyDown, 'F'));
  // The flag swallows a wide character just as it does a plain one; the g after it gets through.
  wm->HandleEvent(Ev(kEventWideChar, 'f'));
  wm->HandleEvent(Ev(kEventWideChar, 'g'));
  LogOpen(nullptr);
  FILE* f = fopen((folder + "/logfile.txt").c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[4096] = {};
  // One byte less than the buffer is read; the text is then built from the count n.
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  EXPECT_NE(std::string(buf, n).find("ERROR: Hot key button not found. Button:'nosuchbutton'"),
            std::string::npos);
  EXPECT_EQ(std::count(log.begin(), log.end(), "button.OnText(f)"), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "button.OnText(g)"), 1);
}

// 13 and 27 are the character codes of Enter and Esc. Both buttons sit in the panel, not directly
// in the dialog, so the search has to go down the tree.
TEST_F(TreeTest, EnterAndEscPressTheDefaultAndCancelButtons) {
  auto* cancel = new ProbeButton("cancel", &log, TRect(100, 10, 160, 30), TButtonLink::kButtonCancel);
  panel->AddChild(cancel);
  auto* def = new ProbeButton("ok", &log, TRect(10, 100, 70, 120), TButtonLink::kButtonDefault);
  panel->AddChild(def);
  auto* script = new RecordingScript();
  wm->AttachScript(script);
  FocusAndClear(dialog);
  // A click that leaves the button in the tree is followed by kDefaultAction.
  wm->HandleEvent(Ev(kEventChar, 13));
  // The character is offered to the focus window first and turned into a click when nothing has
  // handled it.
  EXPECT_EQ(log, (Log{"dialog.OnChar(13)", "ok.Click", "dialog.OnMessage(2)"}));
  EXPECT_EQ(script->received, (std::vector<std::string>{"2:"}));
  // A click that took the button out of the tree ends it.
  log.clear();
  cancel->leavesTree = true;
  wm->HandleEvent(Ev(kEventChar, 27));
  // No OnMessage follows here, unlike after the click on ok, because the cancel button left the
  // tree while it was clicked.
  EXPECT_EQ(log, (Log{"dialog.OnChar(27)", "cancel.Click"}));
  // A hidden default button is not pressed: only the message goes, from the focus window up.
  panel->SetWindowFlags(panel->GetFlags() & ~TWindow::kFlagVisible);
  FocusAndClear(button);
  wm->HandleEvent(Ev(kEventChar, 13));
  // The two routes differ: the character bubbles through "under", which lies at the event's point
  // (0, 0), while the message climbs from parent to parent and skips it.
  EXPECT_EQ(log, (Log{"button.OnChar(13)", "panel.OnChar(13)", "under.OnChar(13)",
                      "dialog.OnChar(13)",
                      "button.OnMessage(2)", "panel.OnMessage(2)", "dialog.OnMessage(2)"}));
  // Other characters are not the dialog's.
  log.clear();
  wm->HandleEvent(Ev(kEventChar, 'x'));
  EXPECT_EQ(log.back(), "dialog.OnChar(120)");
}

TEST_F(TreeTest, FindDefaultStopsOnceBothButtonsAreKnown) {
  auto* hiddenPanel = new Probe("hidden", &log, TRect(0, 0, 10, 10));
  // Clears the visible bit, so the default button inside must not be found.
  hiddenPanel->SetWindowFlags(0);
  hiddenPanel->AddChild(new ProbeButton("hiddenOk", &log, TRect(), TButtonLink::kButtonDefault));
  dialog->AddChild(hiddenPanel);
  FindDefault finder;
  dialog->ForEachChild(&finder, false);
  EXPECT_EQ(finder.mDefault, nullptr);
  panel->AddChild(new ProbeButton("behind", &log, TRect(), TButtonLink::kButtonDefault));
  // AddChild puts it in front of "behind", so the walk meets it first, and it fills both roles at
  // once.
  auto* both = new ProbeButton("both", &log, TRect(),
                               TButtonLink::kButtonDefault | TButtonLink::kButtonCancel);
  panel->AddChild(both);
  FindDefault second;
  dialog->ForEachChild(&second, false);
  EXPECT_EQ(second.mDefault, both);  // "behind" comes later in the walk and is not reached
  EXPECT_EQ(second.mCancel, both);
}

// --- tree operations and visitors ----------------------------------------------------------

TEST_F(TreeTest, FindChildHonoursTheDepth) {
  EXPECT_EQ(dialog->FindChild("dialog", 0), dialog);
  EXPECT_EQ(dialog->FindChild("panel", 0), nullptr);
  EXPECT_EQ(dialog->FindChild("panel", 1), panel);
  // The button is two levels below the dialog, one more than depth 1 reaches.
  EXPECT_EQ(dialog->FindChild("button", 1), nullptr);
  EXPECT_EQ(dialog->FindChild("button", -1), button);
  EXPECT_EQ(dialog->FindChild("missing", -1), nullptr);
}

TEST_F(TreeTest, ChangeZOrderMovesWithinTheParentList) {
  auto* a = new Probe("a", &log);
  auto* b = new Probe("b", &log);
  auto* c = new Probe("c", &log);
  // Lives on the stack and owns the three heap windows, which its destructor deletes.
  Probe parent("p", &log);
  parent.AddChild(a);
  parent.AddChild(b);
  parent.AddChild(c);  // front to back: c b a
  auto order = [&] {
    std::string s;
    for (TWindow* w : parent.Children()) s += w->GetName().ToStdString();
    return s;
  };
  ASSERT_EQ(order(), "cba");
  // The cases build on each other, each starting from the order the one before left. From cba, c
  // goes to the back and returns to the front, a steps forward to give cab, c is at the front
  // already, then steps back to give acb. b is at the back already, goes directly above a to give
  // bac, and returns to the back because the parent is not among its own children.
  struct Case {
    TWindow* window;
    int mode;
    TWindow* sibling;
    const char* after;
  } cases[] = {
      {c, 0, nullptr, "bac"}, {c, 1, nullptr, "cba"}, {a, 2, nullptr, "cab"},
      {c, 2, nullptr, "cab"}, {c, 3, nullptr, "acb"}, {b, 3, nullptr, "acb"},
      {b, 9, a, "bac"},       {b, 9, &parent, "acb"},
  };
  for (const Case& k : cases) {
    k.window->ChangeZOrder(k.mode, k.sibling);
    EXPECT_EQ(order(), k.after) << k.window->GetName().CStr() << " mode " << k.mode;
  }
}

TEST_F(TreeTest, GeometryFlagsAndSizes) {
  // The offsets add up to 100 + 50 + 10 = 160, and the 60 by 20 size is kept.
  EXPECT_EQ(button->GetGlobalRect(), TRect(160, 160, 220, 180));
  EXPECT_EQ(button->GlobalToLocal(TPoint{165, 170}), (TPoint{5, 10}));
  EXPECT_EQ(button->LocalToGlobal(TPoint{5, 10}), (TPoint{165, 170}));
  // FitToChildren never shrinks.
  panel->FitToChildren();
  // The button's right edge is at 70, well inside 200, so the width stays.
  EXPECT_EQ(panel->GetWidth(), 200);
  button->SetSize(300, 20);
  panel->FitToChildren();
  // The button starts at 10 and is now 300 wide, so its right edge at 310 sets the new width.
  EXPECT_EQ(panel->GetWidth(), 310);
  // SetWindowFlags(0) keeps the construction bits.
  dialog->SetWindowFlags(0);
  // The visible bit is gone, while the modal and focusable bits lie in the low byte and stay.
  EXPECT_EQ(dialog->GetFlags(), TWindow::kFlagModal | TWindow::kFlagFocusable);
  TWindow plain;
  EXPECT_EQ(plain.GetIdName().Length(), 8);
  EXPECT_STREQ(plain.GetIdName().CStr(), str::Format("%8x", plain.GetSerialId()).CStr());
  // Class identity.
  EXPECT_TRUE(dialog->IsKindOf(TWindow::GetClassId()));
  EXPECT_TRUE(dialog->IsKindOf(TModalWindow::GetClassId()));
  // A window is accepted for its own class and its bases, but not for a class it does not derive
  // from.
  EXPECT_FALSE(dialog->IsKindOf(TScreen::GetClassId()));
  EXPECT_TRUE(root->IsKindOf(TModalWindow::GetClassId()));
  EXPECT_FALSE(panel->IsKindOf(TModalWindow::GetClassId()));
  EXPECT_EQ(button->GetModalWindow(), dialog);
}

TEST_F(TreeTest, AnOpaqueFullSizeChildCoversItsModalWindow) {
  // SetWindowFlags compares with the modal window's size and SetSize with the root's; at 800 by
  // 600 the dialog matches the root, so both agree.
  dialog->SetSize(800, 600);
  EXPECT_FALSE(dialog->GetFlags() & TWindow::kFlagOpaque);
  panel->SetWindowFlags(panel->GetFlags() | TWindow::kFlagOpaque);
  EXPECT_FALSE(dialog->GetFlags() & TWindow::kFlagOpaque);  // not full size yet
  panel->SetSize(800, 600);
  // The dialog takes on the opaque flag itself while a child covers it, and the checks below show
  // it dropped again.
  EXPECT_TRUE(dialog->GetFlags() & TWindow::kFlagOpaque);
  EXPECT_TRUE(dialog->IsCoveredBy(panel));
  dialog->RemoveChild(panel);
  EXPECT_FALSE(dialog->GetFlags() & TWindow::kFlagOpaque);
  dialog->AddChild(panel);
  // AddChild does not report covering, so the size is set once more, though unchanged, to trigger
  // the report.
  panel->SetSize(800, 600);
  EXPECT_TRUE(dialog->GetFlags() & TWindow::kFlagOpaque);
  // A destroyed covering window leaves the cover set.
  wm->DestroyWindow(panel);
  // The queued window is deleted while the next event is handled, so any event will do here.
  wm->HandleEvent(Ev(kEventMouseMove, 0, 5, 5));
  EXPECT_FALSE(dialog->GetFlags() & TWindow::kFlagOpaque);
}

TEST_F(TreeTest, AddChildWithAFailingAttachIsUndone) {
  struct Refuser : Probe {
    using Probe::Probe;
    bool OnAttach() override { return false; }
  };
  auto* refuser = new Refuser("refuser", &log, TRect(0, 0, 5, 5));
  EXPECT_FALSE(panel->AddChild(refuser, true));
  EXPECT_EQ(refuser->GetParent(), nullptr);
  // The one child left is the button from the set-up.
  EXPECT_EQ(panel->Children().size(), 1u);
  // Without the check OnAttach is not asked, so the same window is accepted now.
  EXPECT_TRUE(panel->AddChild(refuser, false));
  EXPECT_EQ(panel->Children().front(), refuser);
  EXPECT_TRUE(panel->AddChild(refuser, false));  // already there: nothing changes
  EXPECT_EQ(panel->Children().size(), 2u);
}

TEST_F(TreeTest, DeleteChildrenEmptiesAtOnceAndDeletesAtTheNextEvent) {
  struct Counted : Probe {
    Counted(const char* n, Log* l, int* deaths) : Probe(n, l), deaths_(deaths) {}
    // Counting in the destructor tells a window that was deleted from one that was just taken out
    // of the list.
    ~Counted() override { ++*deaths_; }
    int* deaths_;
  };
  int deaths = 0;
  auto* holder = new Probe("holder", &log);
  holder->AddChild(new Counted("one", &log, &deaths));
  holder->AddChild(new Counted("two", &log, &deaths));
  dialog->AddChild(holder);
  // The list is empty at once but both windows are still alive; the event below brings the count
  // from 0 to 2.
  holder->DeleteChildren();
  EXPECT_TRUE(holder->Children().empty());
  EXPECT_EQ(deaths, 0);
  wm->HandleEvent(Ev(kEventMouseMove, 0, 1, 1));
  EXPECT_EQ(deaths, 2);
}

TEST_F(TreeTest, APoppedModalWindowTellsItsDescendantsChildrenFirst) {
  wm->PopModal();
  // The focus goes to the root first. Then each branch is told front to back, with the button
  // before its panel and underChild before "under".
  EXPECT_EQ(log, (Log{"_screen_.OnSetFocus(dialog)", "button.OnModalPopped", "panel.OnModalPopped",
                      "underChild.OnModalPopped", "under.OnModalPopped"}));
  EXPECT_EQ(wm->GetTopModal(), root);
}

TEST_F(TreeTest, MessagesForADeletedWindowGoUntargeted) {
  wm->PostMessage(new TMessage(kButtonPress, "to-button", button));
  wm->PostMessage(new TMessage(kButtonPress, "to-panel", panel));
  dialog->RemoveChild(panel);
  wm->DestroyWindow(panel);
  // The front message was aimed at the button, which goes only as a descendant of the panel. Its
  // target is cleared when the panel is queued, before any deletion.
  EXPECT_EQ(wm->GetMessageQueue().front()->mTarget, nullptr);
  wm->ProcessMessages();
  // Both messages are still delivered and in order; losing the target does not drop them.
  EXPECT_EQ(posted, (std::vector<std::string>{"3:to-button", "3:to-panel"}));
}

}  // namespace

namespace {

// Records the windows it is told about; the first one it hears of removes the other watcher.
struct GoneRecorder : TWindowWatcher {
  // The name can still be read because the call comes from the body of ~TWindow, and members are
  // destroyed after that body ends.
  void OnWindowGone(TWindow* window, int serialId) override {
    gone.push_back(window->GetName().ToStdString() + "#" + std::to_string(serialId));
    if (other) {
      TWindow::RemoveWatcher(other);
      other = nullptr;
    }
  }
  std::vector<std::string> gone;
  TWindowWatcher* other = nullptr;
};

TEST_F(TreeTest, WatchersHearOfEveryDestroyedWindowAfterItsChildren) {
  GoneRecorder first, second;
  first.other = &second;
  TWindow::AddWatcher(&first);
  TWindow::AddWatcher(&first);  // once only
  TWindow::AddWatcher(&second);
  // Read before the delete, since the windows cannot be asked afterwards.
  const int underId = under->GetSerialId(), childId = underChild->GetSerialId();
  // A direct delete, not a queued one: underChild is deleted from within the destructor of "under"
  // and so is reported first.
  delete under;
  EXPECT_EQ(first.gone, (std::vector<std::string>{"underChild#" + std::to_string(childId),
                                                  "under#" + std::to_string(underId)}));
  // Removed by the first while the child went: it heard nothing.
  EXPECT_TRUE(second.gone.empty());
  // The watcher is on the stack and the list outlives the test, so it has to be taken out; the
  // other one was removed during the delete.
  TWindow::RemoveWatcher(&first);
  delete panel;
  // Neither the panel nor its button was reported after the removal, so the count stays at 2.
  EXPECT_EQ(first.gone.size(), 2u);
}

TEST_F(TreeTest, ReleasingTheTimerEndsIt) {
  int ticks = 0;
  struct Ticker : TWindow {
    explicit Ticker(int* n) : count(n) {}
    bool OnTimer() override {
      ++*count;
      // True keeps the repeating timer going, so its end can be credited to ReleaseAnim alone.
      return true;
    }
    int* count;
  };
  auto* w = new Ticker(&ticks);
  // Must come before SetTimer: the timer runs on the modal window's clock and task list, and
  // without one SetTimer returns 0.
  dialog->AddChild(w);
  w->SetTimer(10, true);
  ASSERT_NE(w->GetAnim(), nullptr);
  Advance(10);
  dialog->RunTasks(0);
  EXPECT_EQ(ticks, 1);
  w->ReleaseAnim();
  // The second call finds no task and must do no harm.
  w->ReleaseAnim();
  // Three periods of 10 ms pass, enough for more ticks if the timer were still running.
  Advance(30);
  dialog->RunTasks(0);
  EXPECT_EQ(ticks, 1);
  // A new timer starts afresh.
  w->SetTimer(10, true);
  Advance(10);
  dialog->RunTasks(0);
  // GetAnim made a new task, and one period adds one tick to the earlier count.
  EXPECT_EQ(ticks, 2);
}

}  // namespace
