// The native window functions, called from Lua: each one's main path and what it does with a
// name it cannot find, a window of the wrong kind or a bad argument.
#include "core/ui/windowfunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/settings.h"
#include "core/files/stringtable.h"
#include "core/ui/luamessage.h"
#include "core/ui/ui_widget_fixture.h"
#include "core/ui/windowanim.h"
#include "lua/lauxlib.h"

namespace uitest {
namespace {

// A dialog over the root screen, made by a script: a caption, a button with a label, a button
// without one, a plain window, two images and a layered window. The screen beneath holds a
// button of its own named "shared", as does the dialog.
const char kDialog[] =
    "rootButton = 0 "
    "MakeDialog{ Button{ name = 'shared', x = 700, y = 0, w = 20, h = 20 } } "
    "dlg = PushModal('scripts/dlg.lua') "
    "MakeDialog{ Window{ name = 'panel', x = 0, y = 0, w = 400, h = 300, "
    "  Text{ name = 'caption', x = 0, y = 0, w = 200, h = 20, label = 'Hello' }, "
    "  Button{ name = 'ok', x = 10, y = 40, w = 50, h = 20, "
    "    Text{ name = 'label', w = 50, h = 20, label = 'OK' } }, "
    "  Button{ name = 'bare', x = 70, y = 40, w = 50, h = 20 }, "
    "  Button{ name = 'shared', x = 130, y = 40, w = 50, h = 20 }, "
    "  Window{ name = 'plain', x = 5, y = 100, w = 40, h = 30 }, "
    "  Bitmap{ name = 'pic', x = 0, y = 150, w = 10, h = 10, image = 'a.png' }, "
    "  Bitmap{ name = 'nopic', x = 20, y = 150, w = 10, h = 10, image = 'missing.png' }, "
    "  Layered{ name = 'layers', x = 40, y = 150, w = 10, h = 10, SelectLayer(2) }, "
    "} }";

// Each test starts with two modal windows: the root screen and, on top of it, the dialog that the
// kDialog text pushes and fills. Tests call the native functions by running Lua text through Run
// or Eval and then check the C++ windows, the window manager or the log. Windows changed by one
// call stay changed for the next call in the same test.
class FunctionsTest : public WidgetUiTest {
 protected:
  // The root screen's own button named "shared".
  TestButton* ScreenButton() {
    // Only the root's direct children are compared. The dialog's own "shared" button sits deeper,
    // inside the panel, so it cannot be returned by mistake.
    for (TWindow* w : root->Children()) {
      if (w->GetName() == str("shared")) return dynamic_cast<TestButton*>(w);
    }
    return nullptr;
  }
  // The base set-up has to come first, because it provides the script and the root screen that
  // kDialog works on. The last check stops the test if no dialog was pushed; otherwise later name
  // searches would run against the root screen.
  void SetUp() override {
    WidgetUiTest::SetUp();
    Run(kDialog);
    dialog = wm->GetTopModal();
    ASSERT_NE(dialog, root);
  }
  // Runs the Lua text and gives the global r as text ("<nil>" and the like for non-strings,
  // numbers and booleans through tostring).
  std::string Eval(const std::string& code) {
    // Clearing r first keeps a value from an earlier call from passing as the result when the
    // snippet sets nothing or raises an error. The closing tostring turns booleans, numbers and
    // nil into text, so false is compared as "false" and an unset r as "nil".
    Run("r = nil " + code + " r = tostring(r)");
    return Global("r");
  }

  TModalWindow* dialog = nullptr;
};

TEST_F(FunctionsTest, ThePushedDialogHoldsTheScriptedWindows) {
  EXPECT_EQ(dialog->GetName().ToStdString(), "scripts/dlg.lua");
  // PushModal gives the script the window's id name, not the name it was called with; the line
  // above shows that the two are kept apart.
  EXPECT_EQ(Global("dlg"), dialog->GetIdName().ToStdString());
  ASSERT_NE(Find<TestButton>("ok"), nullptr);
  EXPECT_EQ(Find<TestButton>("ok")->GetParent()->GetName().ToStdString(), "panel");
  EXPECT_EQ(Find<TestLayered>("layers")->layers, std::vector<int>{2});  // DoSelectLayer
  EXPECT_NE(root->FindChild("shared", -1), nullptr);
}

TEST_F(FunctionsTest, LabelsOfTextsAndButtonsAndTheErrorTexts) {
  struct Case {
    const char* code;
    const char* expected;
  };
  // The cases run in order on one dialog and their changes last: "caption" must be read as "Hello"
  // before a later case sets it to "Bye". The two error texts tell a window of the wrong kind from
  // a missing one, while a button without a "label" text gives "". Setting a label on such a
  // button creates nothing, so it still reads "" afterwards. PlainText puts a backslash before "<"
  // and "%" and leaves ">" as it is.
  const std::vector<Case> cases = {
      {"r = GetLabel('caption')", "Hello"},
      {"r = GetLabel('ok')", "OK"},
      {"r = GetLabel('bare')", ""},
      {"r = GetLabel('plain')", "plain_is_not_a_TText_window_or_TButton"},
      {"r = GetLabel('nope')", "nope_is_not_found"},
      {"SetLabel('caption', 'Bye') r = GetLabel('caption')", "Bye"},
      // A player's name for a label: shown as typed.
      {"SetLabel('caption', PlainText('<font size=\"9\">Eve</font> 5%')) r = GetLabel('caption')",
       "\\<font size=\"9\">Eve\\</font> 5\\%"},
      {"SetLabel('ok', 'Go') r = GetLabel('ok') .. '/' .. GetLabel('label')", "Go/Go"},
      {"SetLabel('plain', 'x') SetLabel('nope', 'x') SetLabel('bare', 'x') r = GetLabel('bare')",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Eval(c.code), c.expected);
  }
  // Only the top modal window is searched.
  EXPECT_EQ(Eval("r = GetLabel('shared')"), "");
  // The first pop removes the dialog and the second the root screen. With no modal window left,
  // GetLabel gives "" instead of the "_is_not_found" text.
  wm->PopModal();
  wm->PopModal();
  EXPECT_EQ(Eval("r = GetLabel('caption')"), "");
}

TEST_F(FunctionsTest, HotKeyTextsAndRegistration) {
  struct Case {
    const char* code;
    const char* expected;
  };
  // TagHotKey uses the last character of the key text and ignores case: "ctrl-s" gives "s", which
  // matches the "S" of "Save", and in "less is more" the first match is the third letter.
  // StripKeyFromLabel removes one "&" only, so "Fish && Chips" keeps the second one, which is also
  // the character after the first and makes the key "@&". In "end&" nothing follows, so the key is
  // empty.
  const std::vector<Case> cases = {
      {"r = TagHotKey('ctrl-s', 'Save', 'ignored')", "<u>S</u>ave"},
      {"r = TagHotKey('S', 'less is more')", "le<u>s</u>s is more"},
      {"r = TagHotKey('x', 'Save')", "Save"},
      {"r = TagHotKey('', 'Save')", "Save"},
      {"local l, k = StripKeyFromLabel('&Save') r = l .. '|' .. k", "Save|@S"},
      {"local l, k = StripKeyFromLabel('Save') r = l .. '|' .. k", "Save|"},
      {"local l, k = StripKeyFromLabel('Fish && Chips') r = l .. '|' .. k", "Fish & Chips|@&"},
      {"local l, k = StripKeyFromLabel('end&') r = l .. '|' .. k", "end|"},
      // Decimal escapes in Lua: 200 is 0xC8 (no key), 191 is 0xBF (the last key byte).
      {"local l, k = StripKeyFromLabel('&\\200x') r = l .. '|' .. k", "\xC8" "x|"},
      {"local l, k = StripKeyFromLabel('&\\191x') r = l .. '|' .. k", "\xBF" "x|@\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Eval(c.code), c.expected);
  }
  // An empty key registers nothing, so two calls leave one entry. The stored form has the modifier
  // in lower case and the letter in upper case: "Ctrl-S" is kept as "ctrl-S".
  Run("_RegisterHotkey('Ctrl-S', 'ok') _RegisterHotkey('', 'bare')");
  EXPECT_EQ(dialog->HotKeys().size(), 1u);
  EXPECT_EQ(dialog->HotKeys().at("ctrl-S").ToStdString(), "ok");
  // "ctrl-s" is brought to the same stored form as "Ctrl-S", and an empty button name removes the
  // entry instead of storing an empty one.
  Run("_RegisterHotkey('ctrl-s', '')");
  EXPECT_TRUE(dialog->HotKeys().empty());
}

TEST_F(FunctionsTest, EnablingLooksInTheTopModalWindowThenBeneathIt) {
  TestButton* ok = Find<TestButton>("ok");
  // The flag is cleared so that finding it set below proves that EnableWindow asked for the
  // redraw.
  wm->mRedrawNeeded = false;
  EXPECT_EQ(Eval("r = EnableWindow('ok', false)"), "true");
  EXPECT_FALSE(ok->IsVisible());
  EXPECT_EQ(ok->leaves, 1);  // a disabled button leaves the mouse
  EXPECT_TRUE(wm->mRedrawNeeded);
  EXPECT_EQ(Eval("r = EnableWindow('ok', true)"), "true");
  EXPECT_TRUE(ok->IsVisible());
  // The count stays at 1: enabling a button does not make it leave the mouse a second time.
  EXPECT_EQ(ok->leaves, 1);
  EXPECT_EQ(Eval("r = EnableWindow('plain', false)"), "true");
  EXPECT_EQ(Eval("r = EnableWindow('nope', false)"), "false");
  // A name only the screen beneath has.
  ScreenButton()->SetName("screenonly");
  // The dialog is searched first and has no such name, so the search goes on to the screen beneath
  // and still reports true.
  EXPECT_EQ(Eval("r = EnableWindow('screenonly', false)"), "true");
  // ScreenButton looks for the name "shared" and would give null after the renaming, so the button
  // is found by its new name here. The dialog's "shared" button has to stay visible.
  EXPECT_FALSE(root->FindChild("screenonly", -1)->IsVisible());
  EXPECT_TRUE(Find<TestButton>("shared")->IsVisible());
}

TEST_F(FunctionsTest, ToggleStatesOfButtonsInTheDialogAndBeneath) {
  auto* mine = Find<TestButton>("shared");
  TestButton* beneath = ScreenButton();
  // Both buttons must exist and differ, or the checks below would compare one button with itself.
  ASSERT_NE(beneath, nullptr);
  ASSERT_NE(beneath, mine);
  EXPECT_EQ(Eval("r = GetButtonToggleState('shared')"), "false");
  Run("SetButtonToggleState('shared', true)");
  EXPECT_TRUE(mine->toggled);
  EXPECT_TRUE(beneath->toggled);  // every button of the name
  // Now the two buttons disagree: the dialog's is off and the one beneath is still on. Reading
  // gives false, so the dialog's button is the one that answers.
  mine->toggled = false;
  EXPECT_EQ(Eval("r = GetButtonToggleState('shared')"), "false");  // the first found
  EXPECT_EQ(Eval("r = GetButtonToggleState('caption')"), "false");
  EXPECT_EQ(Eval("r = GetButtonToggleState('nope')"), "false");
  // Neither name leads to a button: "caption" is a text and "nope" does not exist. The calls have
  // nothing to change and just have to run through.
  Run("SetButtonToggleState('caption', true) SetButtonToggleState('nope', true)");
}

TEST_F(FunctionsTest, FocusOnANamedWindowOrOnNone) {
  TWindow* plain = dialog->FindChild("plain", -1);
  Run("RealSetFocus('plain')");
  EXPECT_EQ(wm->GetFocusWindow(), plain);
  // An unknown name does not leave the focus on "plain"; it takes the focus away altogether.
  Run("SetFocus('nope')");
  EXPECT_EQ(wm->GetFocusWindow(), nullptr);
}

TEST_F(FunctionsTest, ImagesPositionsAndLayers) {
  // False covers three different cases: an image window whose picture did not load, a window that
  // is no image, and a name that is not found.
  EXPECT_EQ(Eval("r = ImageLoaded('pic')"), "true");
  EXPECT_EQ(Eval("r = ImageLoaded('nopic')"), "false");
  EXPECT_EQ(Eval("r = ImageLoaded('caption')"), "false");
  EXPECT_EQ(Eval("r = ImageLoaded('nope')"), "false");
  // _SetBitmap takes the scale from the caller, here 2, while SetBitmap called without one results
  // in a scale of 1. "nopic" starts with a picture that does not load, so its later ImageLoaded
  // result shows that the new picture replaced it.
  Run("_SetBitmap('nopic', 'b.png', 2) SetBitmap('pic', 'c.png')");
  EXPECT_EQ(Find<TestImage>("nopic")->image, "b.png");
  EXPECT_EQ(Find<TestImage>("nopic")->scale, 2.0f);
  EXPECT_EQ(Find<TestImage>("pic")->image, "c.png");
  EXPECT_EQ(Find<TestImage>("pic")->scale, 1.0f);
  EXPECT_EQ(Eval("r = ImageLoaded('nopic')"), "true");
  Run("_SetBitmap('caption', 'x.png', 1) _SetBitmap('nope', 'x.png', 1)");

  // Coded coordinates against the parent (the 400 x 300 panel), without alignment.
  TWindow* plain = dialog->FindChild("plain", -1);
  // "plain" is 40 x 30 in a panel of 400 x 300. kCenter centres it: (400 - 40) / 2 = 180. kMax -
  // 10 puts the top edge at 300 - 10 = 290 without taking off the window's height, so the
  // rectangle ends at 320, below the panel.
  Run("SetPosition('plain', kCenter, kMax - 10)");
  EXPECT_EQ(RectText(plain->GetRect()), "180,290,220,320");
  // A negative coordinate counts back from the far edge of the parent: 400 - 50 = 350. The plain
  // value 7 is used as it is.
  Run("SetPosition('plain', -50, 7)");
  EXPECT_EQ(RectText(plain->GetRect()), "350,7,390,37");
  Run("SetPosition('nope', 1, 1)");

  // Only the current window's layers are selected.
  Run("DoSelectLayer(1)");
  // Outside the nested tables the current window is the dialog, not "layers", so the list still
  // holds just the 2 selected while the window was being made.
  EXPECT_EQ(Find<TestLayered>("layers")->layers, std::vector<int>{2});
}

TEST_F(FunctionsTest, ACommandSetOnAButtonRunsWhenItIsPressed) {
  // One command can be stored and two cannot: "plain" is not a button, and the value given for
  // "bare" is not a function. HasCommand shows this for the buttons, and the unset global "wrong"
  // shows it for "plain".
  Run("SetCommand('ok', function() pressed = (pressed or 0) + 1 end) "
      "SetCommand('plain', function() wrong = 1 end) SetCommand('bare', 'not a function')");
  EXPECT_TRUE(Find<TestButton>("ok")->HasCommand());
  EXPECT_FALSE(Find<TestButton>("bare")->HasCommand());
  // The press hands the command to the script, which runs it while it waits.
  Start("while true do WaitForMessage() end");
  // The point lies inside "ok", which covers 10 to 60 across and 40 to 60 down. One click has to
  // run the command exactly once, because each run adds 1 to "pressed".
  Click(15, 45);
  EXPECT_EQ(ws->GetGlobalNumber("pressed"), 1);
  EXPECT_EQ(Global("wrong"), "<nil>");
}

TEST_F(FunctionsTest, FillRectIsClippedToTheRootWindow) {
  // Calls recorded during the set-up are dropped, so the list below can be compared as a whole.
  front.calls.clear();
  // The first rectangle is cut to the 800 x 600 root: -10 becomes 0 and 700 becomes 600, while
  // 20.7 loses its fraction and becomes 20. The second starts at 900, right of the root, and the
  // third is not a table, so neither draws anything.
  Run("FillRect({-10, 590, 20.7, 700}, {1, 1, 0, 1}) FillRect({900, 0, 950, 10}, {1, 1, 1, 1}) "
      "FillRect('x', {1, 1, 1, 1})");
  EXPECT_EQ(front.calls, std::vector<std::string>{"fill:0,590,20,600:yellow"});
}

TEST_F(FunctionsTest, SettingsStringsTimeAndTheClipboard) {
  SetSetting("functionstest", "1");
  EXPECT_EQ(Eval("r = IsEnabled('functionstest')"), "true");
  EXPECT_EQ(Eval("r = IsEnabled('functionstest_unset')"), "false");
  EXPECT_EQ(Eval("r = GetConfig('functionstest', 'd')"), "1");
  g_now = 123456;
  EXPECT_EQ(Eval("r = GetTimer()"), "123456");

  // A leading "#" means the rest is the text itself: it needs no string table, and its "%1%" is
  // left alone although an argument is given.
  EXPECT_EQ(Eval("r = _GetString('#Literal %1%', 'a', '', '', '', '')"), "Literal %1%");
  EXPECT_EQ(Eval("r = _GetString('greeting', 'Ann', '', '', '', '')"), "");  // no table
  TStringTable strings;
  const char kRows[] =
      "<Row><Cell><Data>greeting</Data></Cell><Cell><Data>Hi %1%!</Data></Cell></Row>";
  // The size leaves out the terminating zero of the array, which is not part of the table's text.
  strings.LoadFromBuffer(kRows, sizeof(kRows) - 1);
  host.strings = &strings;
  EXPECT_EQ(Eval("r = _GetString('greeting', 'Ann', '', '', '', '')"), "Hi Ann!");
  // Called with the id alone, GetString fills the missing argument with an empty text, so "Hi
  // %1%!" becomes "Hi !".
  EXPECT_EQ(Eval("r = GetString('greeting')"), "Hi !");
  EXPECT_EQ(Eval("r = GetString('#x')"), "x");
  // The table is a local of this test. The host has to forget it here, because the fixture and its
  // host outlive the test body and would keep a pointer to a destroyed object.
  host.strings = nullptr;

  EXPECT_EQ(Eval("r = StringToClipboard('Fish & Chips')"), "true");
  EXPECT_EQ(host.clipboard, std::vector<std::string>{"Fish & Chips"});
  host.refuseClipboard = true;
  EXPECT_EQ(Eval("r = StringToClipboard('x')"), "false");
}

TEST_F(FunctionsTest, ModalWindowsFromScripts) {
  // The depth counts the root screen as well: the root and the dialog make 2.
  EXPECT_EQ(Eval("r = GetWindowDepth()"), "2");
  const std::string id = Eval("r = PushModal('second')");
  TModalWindow* second = wm->GetTopModal();
  EXPECT_EQ(second->GetIdName().ToStdString(), id);
  // A pushed modal window gets the previous top as its parent, and this chain leads from the top
  // down to the root.
  EXPECT_EQ(second->GetParent(), dialog);
  EXPECT_EQ(Eval("r = GetWindowDepth()"), "3");
  Run("DoPopModal('nope')");
  EXPECT_EQ(wm->GetTopModal(), second);
  // The named window is not the top one: "second" lies above it. Popping the dialog takes "second"
  // along, so the depth falls from 3 to 1.
  Run("DoPopModal('scripts/dlg.lua')");  // by name, through the dialog
  EXPECT_EQ(wm->GetTopModal(), root);
  EXPECT_EQ(Eval("r = GetWindowDepth()"), "1");
  Run("id = PushModal('third') PopModal(id)");  // by id name
  EXPECT_EQ(wm->GetTopModal(), root);
  // This pops the root itself. The push that follows shows that a modal window can also be made on
  // an empty stack, where there is no parent to give it.
  wm->PopModal();
  EXPECT_EQ(Eval("r = GetWindowDepth()"), "0");
  const std::string after = Eval("r = PushModal('after')");
  ASSERT_NE(wm->GetTopModal(), nullptr);
  EXPECT_EQ(after, wm->GetTopModal()->GetIdName().ToStdString());
}

TEST_F(FunctionsTest, ClearingTheModalWindowEmptiesItForTheNextScript) {
  TWindow* panel = dialog->FindChild("panel", -1);
  // The timer puts one task into the dialog's task list. It has to disappear together with the
  // panel, or the list would keep a task for a window that has been removed.
  panel->SetTimer(100, true);
  ASSERT_EQ(dialog->GetTaskList()->Count(), 1);
  Run("ClearModalChildren()");
  EXPECT_TRUE(dialog->Children().empty());
  EXPECT_EQ(dialog->GetTaskList()->Count(), 0);
  EXPECT_EQ(RectText(dialog->GetRect()), "0,0,0,0");
  // The removed windows are taken out of the dialog at once but are still waiting to be deleted.
  EXPECT_TRUE(wm->HasPendingWindows());
  // The fitted size reaches from the dialog's origin to the far edges of the new window: 10 + 30 =
  // 40 across and 10 + 40 = 50 down.
  Run("MakeDialog{ Window{ name = 'fresh', x = 10, y = 10, w = 30, h = 40 } } DoFitToChildren()");
  EXPECT_EQ(RectText(dialog->GetRect()), "0,0,40,50");
}

TEST_F(FunctionsTest, DestroyingANamedWindowUnderTheCurrentWindow) {
  TWindow* plain = dialog->FindChild("plain", -1);
  TWindow* panel = plain->GetParent();
  Run("DestroyWindow('plain') DestroyWindow('nope')");
  EXPECT_EQ(dialog->FindChild("plain", -1), nullptr);
  // The pointer is compared by value and not followed. The window has left its parent's list by
  // now, and its deletion is left to the DeletePendingWindows call at the end.
  EXPECT_EQ(std::count(panel->Children().begin(), panel->Children().end(), plain), 0);
  EXPECT_TRUE(wm->HasPendingWindows());
  wm->DeletePendingWindows();
}

TEST_F(FunctionsTest, UpdateWindowAndFitting) {
  wm->mRedrawNeeded = false;
  Run("UpdateWindow()");
  EXPECT_TRUE(wm->mRedrawNeeded);
  // The dialog is first made too small, so that fitting has to restore the 400 x 300 of the panel.
  dialog->SetSize(10, 10);
  Run("DoFitToChildren()");
  EXPECT_EQ(RectText(dialog->GetRect()), "0,0,400,300");
}

TEST_F(FunctionsTest, MoviesNeverStart) {
  EXPECT_EQ(Eval("r = StartMovie('movies/intro.swf', true, false)"), "false");
  // StopMovie has to cope with there being no movie to stop.
  EXPECT_EQ(Eval("StopMovie() r = IsMoviePlaying()"), "false");
}

TEST_F(FunctionsTest, ScriptMessagesArePostedAsWrappersOfTheScriptValue) {
  // The type is 1000 + 2, the first user value being kUserMessageBase = 1000, so the text reads
  // "1002:hello".
  Run("m = CreateNamedMessage(kUserMessageBase + 2, 'hello') r = m.type .. ':' .. m.name");
  EXPECT_EQ(Global("r"), "1002:hello");
  Run("PostMessage(m)");
  // The size is checked with an assertion because calling back() on an empty queue is undefined.
  ASSERT_EQ(wm->GetMessageQueue().size(), 1u);
  TLuaMessageWrapper* posted = AsLuaMessageWrapper(wm->GetMessageQueue().back());
  ASSERT_NE(posted, nullptr);
  EXPECT_EQ(posted->mType, 1002);
  EXPECT_EQ(posted->mTarget, nullptr);
  // This message carries its target with it, while the one posted by PostMessage above has none.
  Run("PostMessageToParent(CreateNamedMessage(kGeneric, 'up'))");
  ASSERT_EQ(wm->GetMessageQueue().size(), 2u);
  EXPECT_EQ(wm->GetMessageQueue().back()->mTarget, root);  // the window beneath the dialog
  EXPECT_EQ(wm->GetMessageQueue().back()->mName.ToStdString(), "up");

  // Not a message: a log line, nothing posted.
  Run("PostMessage('hello') PostMessageToParent({})");
  EXPECT_EQ(wm->GetMessageQueue().size(), 2u);
  EXPECT_NE(LogText().find("PostMessage: the argument is not a message (string)"), std::string::npos);
  EXPECT_NE(LogText().find("PostMessageToParent: the argument is not a message (table)"),
            std::string::npos);

  // A close message names the current window.
  Run("c = CreateCloseMessage() r = c.type .. ':' .. c.name");
  EXPECT_EQ(Global("r"), "1:" + dialog->GetIdName().ToStdString());
  // The function entry runs while the table of "inner" is being worked through, so the current
  // window is "inner" and the message carries its id name instead of the dialog's.
  Run("MakeDialog{ Window{ name = 'inner', x = 1, y = 1, w = 2, h = 2, "
      "  function() c = CreateCloseMessage() end } } r = c.name");
  EXPECT_EQ(Global("r"), dialog->FindChild("inner", -1)->GetIdName().ToStdString());
}

TEST_F(FunctionsTest, WaitingForAMessageWithAndWithoutATimeOut) {
  // Outside the coroutine there is nothing to wait in.
  Run("HandleGetMessage(10)");
  EXPECT_NE(LogText().find("HandleGetMessage: no coroutine to wait in"), std::string::npos);
  EXPECT_EQ(ws->GetWaitState(), TWindowScript::kNotWaiting);
  EXPECT_FALSE(ws->IsScheduled());

  // The loop writes one entry per return from the wait: the message's name, or "timer" when there
  // is no message, then "+" and the command's result if a command came along. After two entries it
  // switches from waits of 100 ms to waits without a limit.
  Start("got = '' local timed = true "
        "while true do local m, c "
        "  if timed then m, c = HandleGetMessage(100) else m, c = HandleGetMessage() end "
        "  got = got .. (m and m.name or 'timer') .. (c and ('+' .. c()) or '') .. ';' "
        "  if got == 'timer;timer;' then timed = false end "
        "end");
  EXPECT_EQ(ws->GetWaitState(), TWindowScript::kWaitingForMessage);
  EXPECT_TRUE(ws->IsScheduled());
  // One millisecond short of the limit nothing happens; the next tick completes the 100.
  Tick(99);
  EXPECT_EQ(Global("got"), "");
  Tick(1);
  EXPECT_EQ(Global("got"), "timer;");
  Tick(100);
  EXPECT_EQ(Global("got"), "timer;timer;");
  // Without a time-out only a message resumes it.
  EXPECT_FALSE(ws->IsScheduled());
  Tick(1000);
  EXPECT_EQ(Global("got"), "timer;timer;");
  ws->DeliverMessage(new TMessage(kGeneric, "m"), nullptr);
  EXPECT_EQ(Global("got"), "timer;timer;m;");
  // (A text run now would go into the coroutine: the command is made directly.)
  const char kCommand[] = "return function() return 'c' end";
  // Running the chunk leaves the function it returns on the stack, and the TLuaFunction is made
  // from that value.
  ASSERT_EQ(luaL_loadbuffer(L, kCommand, sizeof(kCommand) - 1, "command"), 0);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  ws->DeliverMessage(nullptr, new TLuaFunction(L));
  // A command can end the wait without a message. The message is then nil, so the entry starts
  // with "timer" as it does for a time-out, and only the "+c" tells the two apart.
  EXPECT_EQ(Global("got"), "timer;timer;m;+c;");
}

TEST_F(FunctionsTest, AValueHandedInWhileWaitingComesBackWithTheNextYield) {
  // The coroutine runs a closure it is resumed with and yields its result, which is the
  // result of the native call.
  Start("while true do local m, c = HandleGetMessage() if c then gYieldResult = c() end end");
  {
    TLuaStackGuard guard(L);
    luaL_loadbuffer(L, "return 6 * 7", 12, "call");
    // The waiting coroutine is resumed with the loaded chunk, stores its result in gYieldResult
    // and goes back to waiting. The result of 6 * 7 then lies on top of the caller's stack, and
    // the coroutine is still suspended for the next message.
    ASSERT_EQ(ws->RunFunction(0, 1), 0);
    EXPECT_EQ(lua_tonumber(L, -1), 42);
  }
  EXPECT_TRUE(ws->IsYielded());
}

TEST_F(FunctionsTest, TheTopModalOnlyFlagIsSetFromScripts) {
  Run("SetTopModalOnly(true)");
  // Earlier draw calls are dropped, so the list describes just the frame drawn below. In that
  // frame the screen beneath the dialog must not appear.
  front.calls.clear();
  g_now += 100;
  wm->Invalidate();
  wm->UpdateAndDraw();
  std::vector<std::string> draws = front.Draws();
  EXPECT_TRUE(std::find(draws.begin(), draws.end(), "draw:_screen_") == draws.end());
}

}  // namespace
}  // namespace uitest
