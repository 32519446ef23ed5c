// The window library as the main window script runs it: its constants and helpers, the style
// commands, message waits with the wait-state rule, pauses, modal dialogs from script files
// (with the stand-in widgets) and splash screens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files/file.h"
#include "core/ui/luamessage.h"
#include "core/ui/ui_widget_fixture.h"
#include "harness/test_env.h"
#include "lua/lauxlib.h"

namespace uitest {
namespace {

// Reads a script from the source tree's test data, so the result does not depend on the directory
// the tests are started in.
std::string Fixture(const char* name) {
  return tbtest::ReadFile(std::string(TB_SOURCE_ROOT) + "/core/ui/testdata/scripts/" + name);
}

// Tests start from the root screen alone, with three dialog scripts among the assets. Start runs a
// text as the script's coroutine, which then moves on through Tick, Post, Click or DeliverMessage.
// While it is suspended, globals have to be read with the helpers below and not with Run.
class LibraryTest : public WidgetUiTest {
 protected:
  void SetUp() override {
    WidgetUiTest::SetUp();
    // The scripts must be written before the index is built, since the index is made from what is
    // in the folder at that moment.
    for (const char* name : {"yesno.lua", "closer.lua", "broken.lua"}) {
      Put(std::string("assets/scripts/") + name, Fixture(name));
    }
    BuildAssetIndex("assets", "");
  }
  // The global as text through tostring, read without running anything (a text run while the
  // coroutine waits would go into the coroutine).
  std::string Text(const char* name) {
    // The function is pushed before its argument, as lua_call expects, and tostring also gives a
    // text for nil and booleans. The result is copied into the std::string before the guard goes
    // out of scope.
    TLuaStackGuard guard(L);
    lua_getglobal(L, "tostring");
    lua_getglobal(L, name);
    lua_call(L, 1, 1);
    return lua_tostring(L, -1);
  }
  // The names of the messages in gMessageQueue, oldest first.
  std::string Queue() {
    TLuaStackGuard guard(L);
    lua_getglobal(L, "gMessageQueue");
    std::string out;
    // The loop ends at the first index that holds no message, which is the one after the last
    // entry; an empty queue gives "". The message can still be read after the pop because the
    // queue table goes on referring to it.
    for (int i = 1;; ++i) {
      lua_rawgeti(L, -1, i);
      TMessage* m = ToMessage(L, -1);
      lua_pop(L, 1);
      if (!m) break;
      out += m->mName.ToStdString() + ";";
    }
    return out;
  }
  // A command made directly in the state.
  TLuaFunction* Command(const char* source) {
    // The source is a function expression, and "return " turns it into a chunk that gives back
    // that function without running it. The new object is meant to be handed to DeliverMessage;
    // the tests do not delete it themselves.
    const std::string chunk = std::string("return ") + source;
    EXPECT_EQ(luaL_loadbuffer(L, chunk.data(), chunk.size(), "command"), 0);
    EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0);
    return new TLuaFunction(L);
  }
  // Counts from the top modal window down through the parents. The root has no parent and ends the
  // walk, so the root alone gives 1.
  int Depth() {
    int depth = 0;
    for (TWindow* w = wm->GetTopModal(); w; w = w->GetParent()) ++depth;
    return depth;
  }
  // t[key] of a global table, through tostring, read without running anything.
  std::string Field(const char* table, const char* key) {
    TLuaStackGuard guard(L);
    lua_getglobal(L, "tostring");
    lua_getglobal(L, table);
    // lua_gettable replaces the key with the value. The table beneath it is then removed, so that
    // the value lies directly above tostring and becomes its argument.
    lua_pushstring(L, key);
    lua_gettable(L, -2);
    lua_remove(L, -2);
    lua_call(L, 1, 1);
    return lua_tostring(L, -1);
  }
  // Runs the next event, which deletes the popped windows (their kModalClosed follows).
  void Idle() { wm->HandleEvent(Ev(kEventIdle)); }
};

TEST_F(LibraryTest, ConstantsAndStateAsTheLibraryDefinesThem) {
  struct Case {
    const char* name;
    const char* value;
  };
  // These values are a contract with the scripts that use the names. Some of them fit together: 5
  // for push and toggle buttons is kHAlignCenter (1) plus kVAlignCenter (4), the 4 for radio
  // buttons is kHAlignLeft (0) plus kVAlignCenter, and kMax is twice kCenter.
  const std::vector<Case> cases = {
      {"LUA_PATH", "?;../?;../../?"}, {"kHAlignLeft", "0"}, {"kHAlignCenter", "1"},
      {"kHAlignRight", "2"}, {"kVAlignTop", "0"}, {"kVAlignCenter", "4"},
      {"kVAlignBottom", "8"}, {"kPush", "0"}, {"kToggle", "1"}, {"kRadio", "2"},
      {"kAllLayers", "-1"}, {"kCenter", "80000"}, {"kMax", "160000"}, {"kDefault", "128"},
      {"kPushButtonAlignment", "5"}, {"kRadioButtonAlignment", "4"},
      {"kToggleButtonAlignment", "5"}, {"kGeneric", "0"}, {"kCloseWindow", "1"},
      {"kDefaultAction", "2"}, {"kButtonPress", "3"}, {"kPressAnyKey", "4"}, {"kQuitNow", "5"},
      {"kModalClosed", "6"}, {"kTextEditChanged", "7"}, {"kCommandOnly", "8"},
      {"kSliderValChanged", "9"}, {"kSliderMouseUp", "10"}, {"kSliderPageUp", "11"},
      {"kSliderPageDown", "12"}, {"kUserMessageBase", "1000"}, {"kCmdLine", "cmdline"},
      {"kLevel", "level"}, {"kSubLevel", "sublevel"}, {"kPause", "pause"}, {"kMute", "mute"},
      {"kBreakNow", "breaknow"}, {"kScore", "score"}, {"kGameMode", "gamemode"},
      {"kGameOver", "gameover"}, {"kRestartButton", "restartbutton"},
      {"kSystemMode", "systemmode"}, {"kMaxLevel", "maxlevel"}, {"kCheatMode", "cheatmode"},
      {"kComputerId", "computerid"}, {"kGameName", "gamename"}, {"kGameVersion", "version"},
      {"kEncryptionKey", "encryptionkey"}, {"kHiscoreLocalOnly", "hiscorelocal"},
      {"kHiscoreAnonymous", "hiscoreanon"}, {"gReturnValue", "nil"}, {"gCurID", "100"},
      {"gBeginGroup", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Text(c.name), c.value);
  }
  // Each table adds its type and its length to the text, so "table0;" seven times means that all
  // seven exist and start empty.
  Run("r = '' for _, n in ipairs({'idtable', 'gParent', 'gCurrentDefaultStyle', "
      "'gClosedWindows', 'gCommandQueue', 'gMessageQueue', 'gDialogTable'}) do "
      "  local t = _G[n] r = r .. type(t) .. table.getn(t) .. ';' end");
  EXPECT_EQ(Global("r"), "table0;table0;table0;table0;table0;table0;table0;");
}

TEST_F(LibraryTest, ColoursDistributionAndSmallHelpers) {
  struct Case {
    const char* code;
    const char* expected;
  };
  // Color divides by 255, so 51 becomes 0.2, while FColor takes fractions as they are; a missing
  // or false alpha counts as 1. DistributeX splits the width into one part more than the count:
  // 400 / (3 + 1) gives steps of 100. Push puts the newest entry at index 1. The last case depends
  // on the one before it, which pushes "a" and "b" but pops just "b".
  const std::vector<Case> cases = {
      {"c = Color(255, 0, 0)", "1,0,0,1"},
      {"c = Color(0, 51, 255, false)", "0,0.2,1,1"},
      {"c = Color(0, 51, 255, 51)", "0,0.2,1,0.2"},
      {"c = FColor(0.5, 0.25, 1)", "0.5,0.25,1,1"},
      {"c = FColor(0, 0, 0, 0)", "0,0,0,0"},
      {"gDialogWidth = 400 c = DistributeX(3)", "100,200,300"},
      {"gDialogHeight = 50 c = DistributeY(1)", "25"},
      {"c = DistributeX(0)", ""},
      {"Push('a') Push('b') c = { gParent[1], gParent[2] } Pop()", "b,a"},
      {"c = { gParent[1], tostring((CustomCreator({}))) }", "a,nil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Run(std::string(c.code) + " r = table.concat(c, ',')");
    EXPECT_EQ(Global("r"), c.expected);
  }
}

TEST_F(LibraryTest, GetTagFollowsTheDefaultStyleChainButNotTheTablesOwnParent) {
  struct Case {
    const char* code;
    const char* expected;
  };
  // A value of false in the table counts as not set, so the search goes on to the default style
  // and then to that style's parent. The table's own parent is used only when the third argument
  // is true: without it, size 9 is not found.
  const std::vector<Case> cases = {
      {"r = GetTag({ font = 'own' }, 'font')", "own"},
      {"r = GetTag({ font = false }, 'font')", "default"},
      {"r = GetTag({}, 'font')", "default"},
      {"r = GetTag({}, 'colour')", "grand"},
      {"r = GetTag({ parent = { size = 9 } }, 'size')", "nil"},
      {"r = GetTag({}, 'missing')", "nil"},
      {"r = GetTag({ parent = { size = 9 } }, 'size', true)", "9"},
  };
  // The default style has a parent of its own, so "font" is found in the first step and "colour"
  // in the second.
  Run("gCurrentDefaultStyle = { font = 'default', parent = { colour = 'grand' } }");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Run(std::string(c.code) + " r = tostring(r)");
    EXPECT_EQ(Global("r"), c.expected);
  }
  // A chain that loops back ends as not found.
  Run("local a = {} local b = { parent = a } a.parent = b gCurrentDefaultStyle = a "
      "r = tostring(GetTag({}, 'missing'))");
  // The two styles name each other as parent. The search has to notice this and give nil;
  // following the chain blindly would never end.
  EXPECT_EQ(Global("r"), "nil");
}

TEST_F(LibraryTest, StyleGroupAndLayerCommandsInsideTheNestedTables) {
  // "extra" is appended twice on purpose: the second time it is already the current style and must
  // keep "base" as its parent instead of becoming its own, which would close a loop. The style set
  // inside the Group ends with the group, so the function after it sees "extra" again. When
  // MakeDialog returns, "base" is current once more.
  Run("base = { font = 'base' } gCurrentDefaultStyle = base "
      "extra = { size = 12 } "
      "seen = {} "
      "MakeDialog{ "
      "  AppendStyle(extra), AppendStyle(extra), "
      "  function() seen.parent = tostring(extra.parent == base) "
      "             seen.style = tostring(gCurrentDefaultStyle == extra) end, "
      "  BeginGroup(), Window{ name = 'first', w = 1, h = 1 }, Window{ name = 'second', w = 1, h = 1 }, "
      "  Group{ Window{ name = 'grouped', w = 1, h = 1 }, SetStyle({ font = 'inner' }) }, "
      "  function() seen.after = tostring(gCurrentDefaultStyle == extra) end, "
      "  SetDefault('ignored'), "
      "  Layered{ name = 'layers', w = 5, h = 5, SelectLayer(kAllLayers), "
      "    Window{ name = 'big', x = 0, y = 0, w = 20, h = 30 }, FitToChildren() }, "
      "} "
      "seen.restored = tostring(gCurrentDefaultStyle == base)");
  Run("r = seen.parent .. seen.style .. '/' .. seen.after .. '/' .. seen.restored");
  EXPECT_EQ(Global("r"), "truetrue/true/true");
  // BeginGroup marks only the next window's table.
  TModalWindow* top = wm->GetTopModal();
  // The pointer is checked before its neighbours are used, to show that the windows of the nested
  // tables were really made.
  ASSERT_NE(top->FindChild("first", -1), nullptr);
  EXPECT_EQ(top->FindChild("grouped", -1)->GetParent(), top);  // a group has no window
  // kAllLayers reaches the window as -1.
  EXPECT_EQ(Find<TestLayered>("layers")->layers, std::vector<int>{-1});
  // "layers" starts as 5 x 5 and grows to 20 x 30, the size of its child, through the
  // FitToChildren entry that follows that child.
  EXPECT_EQ(RectText(top->FindChild("layers", -1)->GetRect()), "0,0,20,30");
  EXPECT_EQ(Text("gBeginGroup"), "0");
}

TEST_F(LibraryTest, BeginGroupIsStoredInTheNextWindowsTable) {
  // Window writes the mark into the table it is given: 1 for "a", which follows BeginGroup, and 0
  // for "b". Joined, the two numbers read "10".
  Run("a = { name = 'a', w = 1, h = 1 } b = { name = 'b', w = 1, h = 1 } "
      "MakeDialog{ BeginGroup(), Window(a), Window(b) } r = a.beginGroup .. b.beginGroup");
  EXPECT_EQ(Global("r"), "10");
}

TEST_F(LibraryTest, WaitForMessageTakesTheNewestQueuedMessageFirst) {
  ws->DeliverMessage(new TMessage(kGeneric, "older"), nullptr);
  ws->DeliverMessage(new TMessage(kGeneric, "newer"), nullptr);
  EXPECT_EQ(Queue(), "older;newer;");
  // Messages delivered while no script is suspended go into the queue. Both waits find one there
  // and return at once, which is why this works outside a coroutine.
  Run("r = WaitForMessage().name .. ',' .. WaitForMessage().name");
  EXPECT_EQ(Global("r"), "newer,older");
  EXPECT_EQ(Queue(), "");
}

TEST_F(LibraryTest, WaitForMessageRunsTheDeliveredCommandElseTheNewestQueuedOne) {
  // Queued while the script runs: two commands, no messages.
  ws->DeliverMessage(nullptr, Command("function() return 'first' end"));
  // Two commands are now queued, and "second" is the newer one.
  ws->DeliverMessage(nullptr, Command("function() return 'second' end"));
  Start("log = '' "
        "while true do local m = WaitForMessage(nil, true) "
        "  log = log .. (m and m.name or '-') .. '=' .. tostring(gYieldResult) .. ';' end");
  // Queued commands alone do not end the wait; it takes a message to get the loop going.
  EXPECT_EQ(Text("log"), "");
  // A message without command: the newest queued command runs.
  ws->DeliverMessage(new TMessage(kGeneric, "m1"), nullptr);
  EXPECT_EQ(Text("log"), "m1=second;");
  // A delivered command runs in place of the queued one.
  ws->DeliverMessage(new TMessage(kGeneric, "m2"), Command("function() return 'own' end"));
  // The message brought its own command, so "first" stays in the queue and is run by the next
  // message that comes without one.
  EXPECT_EQ(Text("log"), "m1=second;m2=own;");
  ws->DeliverMessage(new TMessage(kGeneric, "m3"), nullptr);
  EXPECT_EQ(Text("log"), "m1=second;m2=own;m3=first;");
}

TEST_F(LibraryTest, AfterTheFirstWaitAPlainYieldIsResumedWithTheNextMessage) {
  // The script is suspended in three ways, one after the other: by a library wait, by a bare
  // coroutine.yield and by the library's Yield.
  Start("local m = WaitForMessage() first = m.name "
        "m = coroutine.yield() second = m.name "
        "Yield() third = 'resumed'");
  EXPECT_EQ(ws->GetWaitState(), TWindowScript::kWaitingForMessage);
  Post(kGeneric, "waited");
  EXPECT_EQ(Text("first"), "waited");
  // Suspended by coroutine.yield, not by a wait: the wait state still says waiting.
  EXPECT_EQ(ws->GetWaitState(), TWindowScript::kWaitingForMessage);
  // The message becomes the result of coroutine.yield, just as it would be the result of a wait.
  Post(kGeneric, "yielded");
  EXPECT_EQ(Text("second"), "yielded");
  // Yield would also end with the next tick, but a message that arrives earlier resumes it too.
  Post(kGeneric, "again");
  EXPECT_EQ(Text("third"), "resumed");
}

TEST_F(LibraryTest, BeforeAnyWaitAYieldedScriptDropsMessagesAndRunsCommandsAtOnce) {
  // The script suspends itself without having waited before, so the wait state still says that
  // nobody wants a message.
  Start("coroutine.yield() done = 1");
  ASSERT_EQ(ws->GetWaitState(), TWindowScript::kNotWaiting);
  ws->DeliverMessage(new TMessage(kGeneric, "lost"), Command("function() ran = 1 end"));
  // The command runs on its own, without resuming the coroutine: "ran" is set and "done" is not.
  // The message is not queued for later either, as the empty queue shows.
  EXPECT_EQ(Text("ran"), "1");
  EXPECT_EQ(Text("done"), "nil");
  EXPECT_EQ(Queue(), "");
}

TEST_F(LibraryTest, PauseUntilAKeyKeepsTheOtherMessages) {
  // With true as the second argument a kPressAnyKey message ends the pause before its 500 ms are
  // over.
  Start("Pause(500, true) paused = GetTimer()");
  Tick(100);
  Post(kGeneric, "first");
  Post(kButtonPress, "second");
  EXPECT_EQ(Text("paused"), "nil");
  Post(kPressAnyKey, "raw:A");
  // The clock starts at 1000 and one tick of 100 has passed, so the pause ended at 1100 instead of
  // 1500.
  EXPECT_EQ(Text("paused"), "1100");  // ended early by the key
  // Messages that arrived during the pause are back in the queue in their order of arrival, ready
  // for a later wait.
  EXPECT_EQ(Queue(), "first;second;");  // the key itself is not kept
}

TEST_F(LibraryTest, PauseEndsWhenItsTimeHasPassed) {
  Start("Pause(500) paused = GetTimer()");
  Post(kPressAnyKey, "raw:A");  // without untilKey a key is kept like any message
  Tick(250);
  EXPECT_EQ(Text("paused"), "nil");
  // 250 + 249 = 499, one millisecond short of the 500; the next tick ends the pause at 1000 + 500
  // = 1500.
  Tick(249);
  EXPECT_EQ(Text("paused"), "nil");
  Tick(1);
  EXPECT_EQ(Text("paused"), "1500");
  EXPECT_EQ(Queue(), "raw:A;");
}

TEST_F(LibraryTest, FlushMessagesDropsWhatArrivesAndEmptiesTheQueues) {
  // Both queues have one entry before the script starts, so the zeros below show that the flush
  // emptied them.
  ws->DeliverMessage(new TMessage(kGeneric, "queued"), Command("function() end"));
  Start("FlushMessages() flushed = table.getn(gMessageQueue) .. table.getn(gCommandQueue) "
        "  WaitForMessage() after = 1");
  EXPECT_EQ(Text("flushed"), "nil");
  Post(kGeneric, "during");  // taken by the flush
  EXPECT_EQ(Text("flushed"), "nil");
  // The flush goes on waiting as long as messages arrive and is done when a wait ends without one.
  // It therefore needs this tick before it can return.
  Tick(1);  // the flush's wait ends without a message
  EXPECT_EQ(Text("flushed"), "00");
  // The wait after the flush finds nothing left over, neither "queued" nor "during", and suspends
  // the script.
  EXPECT_EQ(Text("after"), "nil");
}

TEST_F(LibraryTest, ErrorsInsideACommandPropagateToTheCaller) {
  Start("WaitForMessage() after = 1");
  // The command runs inside the waiting coroutine, so its error ends the whole script: "after" is
  // not set and the coroutine is no longer suspended.
  ws->DeliverMessage(new TMessage(kGeneric, "m"), Command("function() error('boom in command') end"));
  EXPECT_EQ(Text("after"), "nil");
  EXPECT_FALSE(ws->IsYielded());
  EXPECT_NE(LogText().find("lua_resume ERROR: "), std::string::npos);
  EXPECT_NE(LogText().find("boom in command"), std::string::npos);

  // The same for a queued command run after the wait.
  ws->DeliverMessage(nullptr, Command("function() error('boom queued') end"));
  // The first script has ended with its error, so the command was queued. This new one runs it
  // after its wait and fails in the same way.
  Start("WaitForMessage(nil, true) after = 2");
  Post(kGeneric, "m");
  EXPECT_EQ(Text("after"), "nil");
  EXPECT_NE(LogText().find("boom queued"), std::string::npos);
}

TEST_F(LibraryTest, DoModalOfTheYesNoDialogReturnsTheClickedButtonsName) {
  // The second assignment reads gReturnValue right after DoModal, to show that the answer does not
  // stay behind for the next dialog.
  Start("answer = DoModal('scripts/yesno.lua') left = tostring(gReturnValue)");
  ASSERT_EQ(Depth(), 2);
  TModalWindow* dialog = wm->GetTopModal();
  EXPECT_EQ(dialog->GetName().ToStdString(), "scripts/yesno.lua");
  auto* question = Find<TestText>("question");
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->GetText().ToStdString(), "Are you sure?");
  // Fitted to the centred question window.
  EXPECT_EQ(RectText(dialog->FindChild("yesno", -1)->GetRect()), "240,220,560,380");
  Click(300, 340);  // the "yes" button, a close button
  EXPECT_EQ(wm->GetTopModal(), root);
  EXPECT_EQ(Text("answer"), "nil");  // waiting for the dialog to be gone
  // The click has popped the dialog, but DoModal waits for kModalClosed, which follows when the
  // next event deletes the window. Without this event the script would stay suspended.
  Idle();
  EXPECT_EQ(Text("answer"), "yes");
  EXPECT_EQ(Text("left"), "nil");  // reset for the next dialog
  EXPECT_FALSE(ws->IsYielded());
}

TEST_F(LibraryTest, TheYesNoDialogAnswersFromItsHotKeys) {
  Start("answer = DoModal('scripts/yesno.lua')");
  // The key-down event triggers the hot key and closes the dialog. The character event of the same
  // key press comes after it and must not do anything more.
  wm->HandleEvent(Ev(kEventKeyDown, 'N'));
  wm->HandleEvent(Ev(kEventChar, 'n'));  // swallowed after the hot key
  Idle();
  EXPECT_EQ(Text("answer"), "no");
}

TEST_F(LibraryTest, ADialogClosedByItsCommandReturnsTheCommandsValue) {
  Start("answer = DoModal('scripts/closer.lua')");
  Click(10, 10);
  Idle();
  // The command's value may be a number: it is compared as text here because Text passes it
  // through tostring.
  EXPECT_EQ(Text("answer"), "42");
}

TEST_F(LibraryTest, AClosingRecordedByAnInnerWaitEndsTheOuterWait) {
  // The outer dialog waits; an inner wait running in a command records its closing.
  Start("outer = PushModal('outer') WaitForCloseMessage(outer) ended = 1");
  const std::string outerId = wm->GetTopModal()->GetIdName().ToStdString();
  ws->DeliverMessage(new TMessage(kGeneric, "m"),
                     Command("function() gClosedWindows[outer] = true end"));
  // The dialog itself was never closed: the wait looks into gClosedWindows after the message and
  // ends because the id is marked there.
  EXPECT_EQ(Text("ended"), "1");
  EXPECT_EQ(Text("outer"), outerId);
  // The mark has to be removed when it is used, or it would stay in the table after the wait it
  // was meant for. The coroutine has finished, so Run can be used again.
  Run("r = tostring(gClosedWindows[outer])");
  EXPECT_EQ(Global("r"), "nil");  // cleared
}

TEST_F(LibraryTest, OtherModalClosingsAreRecordedWhileWaiting) {
  Start("id = PushModal('mine') WaitForCloseMessage(id) ended = 1");
  // The closing belongs to another window, so this wait goes on. It is recorded under that
  // window's name, where a wait for that window can find it.
  Post(kModalClosed, "someone else");
  EXPECT_EQ(Text("ended"), "nil");
  EXPECT_EQ(Field("gClosedWindows", "someone else"), "true");
  EXPECT_NE(Text("gLastMessage"), "nil");
}

TEST_F(LibraryTest, ADialogScriptThatDoesNotRunIsReportedAndClosedAgain) {
  struct Case {
    const char* file;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"scripts/nothere.lua", "Lua error: ReadFile scripts/nothere.lua: "},
      {"scripts/broken.lua", "broken on purpose"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Run works outside the coroutine here because DoModal gives up before it would wait: the file
    // is missing or raises an error. The dialog pushed for it is popped again and the answer is
    // nil.
    Run(std::string("answer = DoModal('") + c.file + "') r = tostring(answer)");
    EXPECT_EQ(Global("r"), "nil");
    EXPECT_EQ(wm->GetTopModal(), root);
    EXPECT_NE(LogText().find(c.logged), std::string::npos);
    // Deletes the popped dialog before the next case pushes its own.
    Idle();
  }
  // DoMainWindow must return as well; otherwise the script would wait for the closing of a window
  // that never got its contents.
  Start("DoMainWindow('scripts/nothere.lua') main = 'returned'");
  EXPECT_EQ(Text("main"), "returned");
  EXPECT_EQ(wm->GetTopModal(), root);
}

TEST_F(LibraryTest, DisplayDialogWithAnEmptyNameLogsAndReturnsNil) {
  // Three ways of giving no file name: an empty one, a table without one, and no table at all.
  // None of them may push a window, so the depth stays at 1.
  for (const char* arg : {"{''}", "{}", "nil"}) {
    SCOPED_TRACE(arg);
    Run(std::string("r = tostring(DisplayDialog(") + arg + "))");
    EXPECT_EQ(Global("r"), "nil");
    EXPECT_EQ(Depth(), 1);
  }
  EXPECT_NE(LogText().find("DisplayDialog called with empty script; aborting"), std::string::npos);
}

TEST_F(LibraryTest, DisplayDialogHandsItsTableToTheDialog) {
  Start("answer = DisplayDialog{ 'scripts/yesno.lua', text = 'Quit?' }");
  // The dialog script takes its question from the table it was given instead of showing its
  // default "Are you sure?".
  EXPECT_EQ(Find<TestText>("question")->GetText().ToStdString(), "Quit?");
  Click(460, 340);  // "no"
  Idle();
  EXPECT_EQ(Text("answer"), "no");
  // The table stays in gDialogTable after the dialog has closed.
  Run("r = gDialogTable.text");
  EXPECT_EQ(Global("r"), "Quit?");
}

TEST_F(LibraryTest, DoMainWindowReturnsOnceItsWindowIsPopped) {
  Start("DoMainWindow('scripts/closer.lua') main = 'returned'");
  EXPECT_EQ(Depth(), 2);
  // A message that closes nothing is recorded in gLastMessage and the loop goes on, because the
  // window is still there.
  Post(kGeneric, "ignored");
  EXPECT_EQ(Text("main"), "nil");
  EXPECT_NE(Text("gLastMessage"), "nil");
  // The button's command closes the window; the depth is checked after the next message (the
  // button's kButtonPress).
  Click(10, 10);
  // No idle event is needed here: unlike DoModal, this loop goes by the depth of the window stack
  // and does not wait for the window to be deleted.
  EXPECT_EQ(Text("main"), "returned");
}

TEST_F(LibraryTest, SwapToModalReplacesTheDialogsWindows) {
  Start("DoModal('scripts/closer.lua')");
  TModalWindow* dialog = wm->GetTopModal();
  ASSERT_NE(Find<TestButton>("go"), nullptr);
  // A command runs inside the waiting coroutine.
  ws->DeliverMessage(new TMessage(kGeneric, "swap"),
                     Command("function() SwapToModal('scripts/yesno.lua') end"));
  // The modal window is the same object as before; its contents are what changed. The old button
  // can no longer be found but still waits for its deletion, as the last check shows.
  EXPECT_EQ(wm->GetTopModal(), dialog);
  EXPECT_EQ(Find<TestButton>("go"), nullptr);
  ASSERT_NE(Find<TestButton>("yes"), nullptr);
  EXPECT_TRUE(wm->HasPendingWindows());
}

TEST_F(LibraryTest, CloseWindowClosesTheCurrentWindowAndSetsTheReturnValue) {
  // Without an argument gReturnValue stays nil; with one it takes that value. Both calls only post
  // a message, so the window is still on top afterwards.
  Run("id = PushModal('d') CloseWindow() first = tostring(gReturnValue) CloseWindow('v')");
  EXPECT_EQ(Global("first"), "nil");
  EXPECT_EQ(Text("gReturnValue"), "v");
  ASSERT_EQ(wm->GetMessageQueue().size(), 2u);
  EXPECT_EQ(wm->GetMessageQueue().front()->mType, kCloseWindow);
  EXPECT_EQ(wm->GetMessageQueue().front()->mName.ToStdString(), Text("id"));
  // The first message closes "d". The second names the same window, which is gone by then, and
  // must not take the root with it.
  wm->ProcessMessages();
  EXPECT_EQ(wm->GetTopModal(), root);
}

TEST_F(LibraryTest, SplashWithoutMovieOrImageClosesAgain) {
  Start("DisplaySplash(nil, nil, 1000) splash = tostring(inMovie)");
  // With neither a movie nor an image there is nothing to show, so the script runs to its end
  // without a single tick.
  EXPECT_EQ(Text("splash"), "false");
  EXPECT_EQ(wm->GetTopModal(), root);
  EXPECT_EQ(wm->GetMessageQueue().size(), 0u);
  Idle();
}

TEST_F(LibraryTest, SplashShowsItsImageForItsTime) {
  Start("DisplaySplash('movies/intro.swf', 'images/splash.png', 1000) splash = GetTimer()");
  TModalWindow* top = wm->GetTopModal();
  EXPECT_EQ(top->GetName().ToStdString(), "DisplaySplash");
  // The movie does not start, so the splash falls back to its image, which is found by its fixed
  // name.
  auto* image = Find<TestImage>("splashimage");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->image, "images/splash.png");
  EXPECT_TRUE(image->autoscale);
  // 99 ticks of 10 ms make 990, not yet the 1000 asked for. One more brings the clock from 1000 to
  // 2000, so the short pauses at the beginning count as part of the time.
  for (int i = 0; i < 99; ++i) Tick(10);
  EXPECT_EQ(Text("splash"), "nil");
  Tick(10);
  EXPECT_EQ(Text("splash"), "2000");
  EXPECT_EQ(wm->GetTopModal(), root);
}

TEST_F(LibraryTest, SplashEndsEarlyOnAKeyUnlessAbortIsDisabled) {
  struct Case {
    const char* style;
    bool ends;
  };
  for (const Case& c : {Case{"{}", true}, Case{"{ disableAbort = true }", false}}) {
    SCOPED_TRACE(c.style);
    // Clearing "splash" keeps the "done" of the first case from being taken for the result of the
    // second.
    Run(std::string("gCurrentDefaultStyle = ") + c.style + " splash = nil");
    Start("DisplaySplash(nil, 'images/splash.png', 1000) splash = 'done'");
    Tick(50);
    Tick(50);  // past the two short pauses that show the image
    // A mouse release arrives as kPressAnyKey too and counts as a key. With disableAbort set it
    // must be ignored.
    Post(kPressAnyKey, "mouse:up");
    Tick(1);
    EXPECT_EQ(Text("splash"), c.ends ? "done" : "nil");
    // Lets the second case run out its time. The limit of 100 ticks keeps the test from hanging if
    // the splash never ends.
    for (int i = 0; i < 100 && Text("splash") == "nil"; ++i) Tick(10);
    EXPECT_EQ(Text("splash"), "done");
    EXPECT_EQ(wm->GetTopModal(), root);
    Idle();
  }
}

TEST_F(LibraryTest, SplashWhoseImageDoesNotLoadEndsAtOnce) {
  Start("DisplaySplash(nil, 'missing.png', 5000) splash = GetTimer()");
  Tick(50);
  Tick(50);
  // The image is checked after the two short pauses, at 1000 + 50 + 50 = 1100, and the remaining
  // time up to 6000 is skipped.
  EXPECT_EQ(Text("splash"), "1100");
  EXPECT_EQ(wm->GetTopModal(), root);
}

TEST_F(LibraryTest, SplashUsesTheDefaultStylesOverlay) {
  Run("gCurrentDefaultStyle = { splashoverlay = function() "
      "  MakeDialog{ Window{ name = 'overlay', w = 5, h = 5 } } end }");
  Start("DisplaySplash(nil, 'images/splash.png', 100)");
  // The splash is still showing, so its windows can be looked at. The overlay function ran while
  // the image was the current window, which made its window a child of the image.
  TWindow* overlay = wm->GetTopModal()->FindChild("overlay", -1);
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->GetParent()->GetName().ToStdString(), "splashimage");
}

TEST_F(LibraryTest, SetStateHandsTextsToTheGameState) {
  // A recorder takes the place of the native function. It shows that true and false arrive as 1
  // and 0, and that numbers and texts arrive unchanged in their written form.
  Run("calls = '' function _SetState(k, v) calls = calls .. k .. '=' .. v .. ';' end "
      "SetState(kPause, true) SetState(kMute, false) SetState(kLevel, 7) SetState(kScore, 'x')");
  EXPECT_EQ(Global("calls"), "pause=1;mute=0;level=7;score=x;");
}

TEST_F(LibraryTest, RegisterHotkeyNeedsBothTexts) {
  Run("PushModal('d') RegisterHotkey('ctrl-s', 'save') RegisterHotkey('ctrl-x') "
      "RegisterHotkey(nil, 'x')");
  // Of the three calls one has both a key and a button; the other two lack one of them and leave
  // no entry.
  EXPECT_EQ(wm->GetTopModal()->HotKeys().size(), 1u);
  EXPECT_EQ(wm->GetTopModal()->HotKeys().at("ctrl-S").ToStdString(), "save");
}

TEST_F(LibraryTest, YieldWaitsForTheNextTick) {
  // Yield gives up control for one step: the rest of the script does not run within Start but with
  // the following tick, even if just 1 ms has passed.
  Start("Yield() stepped = 1");
  EXPECT_EQ(Text("stepped"), "nil");
  Tick(1);
  EXPECT_EQ(Text("stepped"), "1");
}

}  // namespace
}  // namespace uitest
