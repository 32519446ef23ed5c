// Messages: the dispatch order through quit, target, handlers, focus or top modal window and
// the script; the three ways into the script; script messages and their wrappers.
#include "core/ui/message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ui/luamessage.h"
#include "lua/lauxlib.h"
#include "core/ui/ui_script_fixture.h"

namespace uitest {
namespace {

// A global, because the counted messages are gone by the time a test looks. The fixtures reset it
// in SetUp.
int g_deleted = 0;

// Counts its deletions.
class CountedMessage : public TMessage {
 public:
  CountedMessage(int type, const char* name, TWindow* target = nullptr)
      : TMessage(type, name, target) {}
  ~CountedMessage() override { ++g_deleted; }
};

// Logs every message it is asked about; takes them while accept is set.
class SwitchHandler : public TMessageHandler {
 public:
  // accept points to a variable of the fixture, so a test can change the answer after the handler
  // has been registered.
  SwitchHandler(const char* name, Log* log, bool* accept) : name_(name), log_(log), accept_(accept) {}
  bool Accept(TMessage* m) override {
    // Logged before answering, so a refusal leaves a trace too.
    log_->push_back(name_ + ".Accept(" + std::to_string(m->mType) + ")");
    return *accept_;
  }

 private:
  std::string name_;
  Log* log_;
  bool* accept_;
};

// The dialog holds the panel and the edit, and the panel holds the button. With the edit off the
// button's way up, the log tells a climb from the target apart from a visit to the focus window.
class DispatchTest : public ScriptUiTest {
 protected:
  void SetUp() override {
    ScriptUiTest::SetUp();
    // Delivery fills the two queues while no coroutine is suspended; kept is where the dispatch
    // cases put their old queues.
    Run("gMessageQueue = {} gCommandQueue = {} kept = {}");
    MakeRoot();
    dialog = new ProbeModal("dlg", &log, TRect(0, 0, 400, 300));
    wm->PushModal(dialog);
    panel = new Probe("panel", &log, TRect(0, 0, 200, 200));
    button = new Probe("button", &log, TRect(0, 0, 50, 20));
    edit = new Probe("edit", &log, TRect(0, 100, 50, 120));
    dialog->AddChild(panel);
    panel->AddChild(button);
    dialog->AddChild(edit);
    // The order of these two calls is the order the log must show: h1 is asked before h2.
    wm->AddMessageHandler(new SwitchHandler("h1", &log, &accept1));
    wm->AddMessageHandler(new SwitchHandler("h2", &log, &accept2));
    g_deleted = 0;
  }
  // The names of the queued script messages, oldest first.
  std::string ScriptQueue() {
    // Each name ends in a semicolon, so an empty queue reads as an empty string and one message
    // named m as "m;".
    Run("q = '' for i = 1, table.getn(gMessageQueue) do q = q .. gMessageQueue[i].name .. ';' end");
    return Global("q");
  }

  ProbeModal* dialog = nullptr;
  Probe* panel = nullptr;
  Probe* button = nullptr;
  Probe* edit = nullptr;
  bool accept1 = false, accept2 = false;
};

// Each case posts one message and compares the whole log, so a call too many fails as surely as a
// missing one. A targeted message skips the handlers and climbs from the button; an untargeted one
// asks the handlers first. What no one takes ends in the script's queue.
TEST_F(DispatchTest, QuitTargetHandlersFocusOrTopModalThenTheScript) {
  struct Case {
    const char* what;
    int type;
    bool targeted;      // at the button
    bool focusEdit;     // the dialog remembers the edit as its focus window
    bool managerFocus;  // the manager's focus window stays set (else cleared)
    // The log name of the window call that takes the message; empty when the windows all refuse.
    const char* handledBy;
    bool accept2;
    Log expected;
    const char* queued;
    int quits;
  };
  // In the case that starts at the manager's focus window the edit is asked twice: first as the
  // start of the climb, then as the focus window the dialog remembers.
  const std::vector<Case> cases = {
      {"quit reaches nobody", kQuitNow, true, true, true, "", false, {}, "", 1},
      {"targeted: up to the boundary, the dialog's focus window, the script", 1000, true, true,
       true, "", false,
       {"button.OnMessage(1000)", "panel.OnMessage(1000)", "dlg.OnMessage(1000)",
        "edit.OnMessage(1000)"},
       "m;", 0},
      {"targeted and taken on the way up", 1000, true, true, true, "panel.OnMessage", false,
       {"button.OnMessage(1000)", "panel.OnMessage(1000)"}, "", 0},
      {"targeted and taken by the dialog's focus window", 1000, true, true, true,
       "edit.OnMessage", false,
       {"button.OnMessage(1000)", "panel.OnMessage(1000)", "dlg.OnMessage(1000)",
        "edit.OnMessage(1000)"},
       "", 0},
      {"targeted without a remembered focus window", 1000, true, false, true, "", false,
       {"button.OnMessage(1000)", "panel.OnMessage(1000)", "dlg.OnMessage(1000)"}, "m;", 0},
      {"untargeted: handlers in order, the first that accepts ends it", 1000, false, true, true,
       "", true, {"h1.Accept(1000)", "h2.Accept(1000)"}, "", 0},
      {"untargeted: the manager's focus window, then up", 1000, false, true, true, "", false,
       {"h1.Accept(1000)", "h2.Accept(1000)", "edit.OnMessage(1000)", "dlg.OnMessage(1000)",
        "edit.OnMessage(1000)"},
       "m;", 0},
      {"untargeted without a focus window: the top modal window", 1000, false, false, false, "",
       false, {"h1.Accept(1000)", "h2.Accept(1000)", "dlg.OnMessage(1000)"}, "m;", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // If an old queue were collected during a later case, its messages would be deleted then and
    // spoil that case's count.
    Run("table.insert(kept, gMessageQueue) gMessageQueue = {}");  // nothing is collected
    log.clear();
    host.quits.clear();
    // The dialog needs no reset, since no case makes it take a message.
    for (Probe* p : {static_cast<Probe*>(panel), button, edit}) p->handles.clear();
    if (std::string(c.handledBy) == "panel.OnMessage") panel->handles.insert("OnMessage");
    if (std::string(c.handledBy) == "edit.OnMessage") edit->handles.insert("OnMessage");
    dialog->SetFocusWindow(c.focusEdit ? edit : nullptr);
    wm->SetFocusWindow(c.managerFocus ? static_cast<TWindow*>(edit) : nullptr);
    // Emptied a second time because moving the focus can log calls that are not part of the
    // dispatch.
    log.clear();
    accept2 = c.accept2;
    g_deleted = 0;
    wm->PostMessage(new CountedMessage(c.type, "m", c.targeted ? button : nullptr));
    wm->ProcessMessages();
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(ScriptQueue(), c.queued);
    EXPECT_EQ(static_cast<int>(host.quits.size()), c.quits);
    // Taken or quit: deleted at once; in the script the script value owns it.
    EXPECT_EQ(g_deleted, std::string(c.queued).empty() ? 1 : 0);
  }
}

TEST_F(DispatchTest, WithNeitherFocusNorModalWindowAMessageIsDeleted) {
  // Two pops, one for the dialog and one for the root window below it.
  wm->PopModal();
  wm->PopModal();
  wm->DeletePendingWindows();
  ASSERT_EQ(wm->GetTopModal(), nullptr);
  wm->PostMessage(new CountedMessage(1000, "m"));
  wm->ProcessMessages();
  // With no window to go through, the message does not fall through to the script either: it is
  // deleted once and the queue stays empty.
  EXPECT_EQ(g_deleted, 1);
  EXPECT_EQ(ScriptQueue(), "");
}

TEST_F(DispatchTest, MessagesPostedWhileDispatchingAreDispatchedInTheSameRun) {
  struct Reposter : public TMessageHandler {
    explicit Reposter(TWindowManager* wm) : wm(wm) {}
    bool Accept(TMessage* m) override {
      // Only 1001 posts a follow-up. Answering 1002 in the same way would keep the queue from ever
      // running empty.
      if (m->mType == 1001) wm->PostMessage(new TMessage(1002, "second"));
      // Refusing both lets them travel on to the script, where their order can be read.
      return false;
    }
    TWindowManager* wm;
  };
  wm->AddMessageHandler(new Reposter(wm));
  wm->SetFocusWindow(nullptr);
  wm->PostMessage(new TMessage(1001, "first"));
  wm->ProcessMessages();
  EXPECT_TRUE(wm->GetMessageQueue().empty());
  // A single ProcessMessages call has delivered both, in the order they were posted.
  EXPECT_EQ(ScriptQueue(), "first;second;");
}

TEST_F(DispatchTest, AClosingDialogAnswersWithOneModalClosedOfItsIdName) {
  // Copied now, because the dialog is gone by the time the name is compared.
  const std::string id = dialog->GetIdName().ToStdString();
  wm->SetFocusWindow(nullptr);
  // The message names the dialog by its id name and carries no target.
  wm->PostMessage(new TMessage(kCloseWindow, dialog->GetIdName()));
  wm->ProcessMessages();
  // At this point the dialog has only left the modal stack; the object itself lives until the idle
  // event.
  EXPECT_NE(wm->GetTopModal(), dialog);
  wm->HandleEvent(Ev(kEventIdle));  // deletes the dialog, which posts kModalClosed
  Run("q = '' for i = 1, table.getn(gMessageQueue) do local m = gMessageQueue[i] "
      "q = q .. m.type .. ':' .. m.name .. ';' end");
  // 6 is kModalClosed. Being the only entry, it also shows that the close message was not passed
  // on to the script.
  EXPECT_EQ(Global("q"), "6:" + id + ";");
}

// --- the script side -------------------------------------------------------------------

class ScriptSideTest : public ScriptUiTest {
 protected:
  void SetUp() override {
    ScriptUiTest::SetUp();
    g_deleted = 0;
  }
  // A new command: a Lua function made from the source (compiled and run directly, as
  // DoLuaString would hand it to a suspended coroutine).
  TLuaFunction* Command(const char* source) {
    // With "return " in front, a function expression becomes a chunk whose single result is that
    // function. The call leaves it on the stack for TLuaFunction.
    const std::string chunk = std::string("return ") + source;
    EXPECT_EQ(luaL_loadbuffer(L, chunk.data(), chunk.size(), "command"), 0);
    EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0);
    return new TLuaFunction(L);
  }
};

TEST_F(ScriptSideTest, NotSuspendedTheMessageAndTheCommandAreQueued) {
  Run("gMessageQueue = {} gCommandQueue = {}");
  ws->DeliverMessage(new CountedMessage(kButtonPress, "ok"), Command("function() ran = 'yes' end"));
  // A null command adds nothing to the command queue, hence two messages but one command in the
  // count below.
  ws->DeliverMessage(new CountedMessage(kGeneric, "two"), nullptr);
  Run("local m = gMessageQueue[1] first = m.type .. ':' .. m.name "
      "n = table.getn(gMessageQueue) .. '/' .. table.getn(gCommandQueue) "
      "gCommandQueue[1]() left = tostring(gMessageToQueue) .. tostring(gMessageCommand)");
  EXPECT_EQ(Global("first"), "3:ok");
  EXPECT_EQ(Global("n"), "2/1");
  EXPECT_EQ(Global("ran"), "yes");
  // Both globals read nil, so delivery leaves neither of them set behind it.
  EXPECT_EQ(Global("left"), "nilnil");
  EXPECT_EQ(g_deleted, 0);  // the script values own them
}

TEST_F(ScriptSideTest, WithoutAQueueTheFailureIsLoggedAndDeliveryGoesOn) {
  // With no table to insert into, the delivery's Lua code fails.
  Run("gMessageQueue = nil");
  ws->DeliverMessage(new TMessage(1000, "lost"), nullptr);
  EXPECT_NE(LogText().find("Lua error: "), std::string::npos);
  // A second delivery after the failure shows that the state is still usable and that the lost
  // message does not turn up late.
  Run("gMessageQueue = {}");
  ws->DeliverMessage(new TMessage(1000, "kept"), nullptr);
  Run("n = table.getn(gMessageQueue) name = gMessageQueue[1].name");
  EXPECT_EQ(ws->GetGlobalNumber("n"), 1);
  EXPECT_EQ(Global("name"), "kept");
}

TEST_F(ScriptSideTest, AWaitingCoroutineIsResumedWithTheMessageAndTheCommand) {
  // The returned function runs as a coroutine and stops in TestWait. It notes each message's type
  // and name, and after a plus sign the result of the command if one came along.
  Run("got = '' return function() while true do "
      "  local m, c = TestWait() "
      "  got = got .. m.type .. ':' .. m.name .. (c and ('+' .. c()) or '') .. ';' "
      "end end");
  ASSERT_TRUE(ws->IsYielded());
  EXPECT_EQ(ws->GetWaitState(), TWindowScript::kWaitingForMessage);
  ws->DeliverMessage(new CountedMessage(1000, "x"), nullptr);
  // A command without a message still gives the script one to look at: type 8, kCommandOnly, with
  // an empty name. That is the "8:+cmd" in the result.
  ws->DeliverMessage(nullptr, Command("function() return 'cmd' end"));
  ws->DeliverMessage(new CountedMessage(kButtonPress, "ok"), Command("function() return 'c2' end"));
  EXPECT_EQ(Global("got"), "1000:x;8:+cmd;3:ok+c2;");
  // The loop has gone back to waiting after the third delivery.
  EXPECT_TRUE(ws->IsYielded());
}

TEST_F(ScriptSideTest, AfterTheFirstWaitEveryLaterSuspensionCountsAsWaiting) {
  // The second stop is a bare yield, not TestWait, yet it must receive the next message as its
  // result. The last yield keeps the coroutine from ending during that delivery.
  Run("got = '' return function() "
      "  local m = TestWait() got = got .. m.name .. ';' "
      "  m = coroutine.yield() got = got .. m.name .. ';' "
      "  coroutine.yield() end");
  ws->DeliverMessage(new TMessage(1000, "waited"), nullptr);
  ws->DeliverMessage(new TMessage(1000, "yielded"), nullptr);
  EXPECT_EQ(Global("got"), "waited;yielded;");
}

TEST_F(ScriptSideTest, SuspendedWithoutWaitingTheCommandRunsAtOnceAndTheMessageIsDropped) {
  // This coroutine never calls TestWait, so it is suspended while its wait state remains
  // kNotWaiting.
  Run("gMessageQueue = {} return function() while true do coroutine.yield() end end");
  ASSERT_TRUE(ws->IsYielded());
  ASSERT_EQ(ws->GetWaitState(), TWindowScript::kNotWaiting);
  ws->DeliverMessage(new CountedMessage(1000, "lost"), Command("function() ran = 'now' end"));
  EXPECT_EQ(Global("ran"), "now");
  // The message is deleted, and the count below shows that it was not queued for later.
  EXPECT_EQ(g_deleted, 1);
  Run("n = table.getn(gMessageQueue)");
  EXPECT_EQ(ws->GetGlobalNumber("n"), 0);
  EXPECT_TRUE(ws->IsYielded());
}

TEST_F(ScriptSideTest, AFailedResumeClearsTheWaitState) {
  // The error comes after the wait, so it is the delivery's resume that fails and not the first
  // run.
  Run("return function() TestWait() error('broken on purpose') end");
  ASSERT_EQ(ws->GetWaitState(), TWindowScript::kWaitingForMessage);
  ws->DeliverMessage(new TMessage(1000, "m"), nullptr);
  // If the state stayed at waiting, later messages would be sent to a coroutine that has ended.
  EXPECT_EQ(ws->GetWaitState(), TWindowScript::kNotWaiting);
  EXPECT_FALSE(ws->IsYielded());
  EXPECT_NE(LogText().find("lua_resume ERROR"), std::string::npos);
}

TEST_F(ScriptSideTest, AnAwkwardNameArrivesUnchangedBothWays) {
  // Quotes, long brackets, backslashes, line ends and control characters would all change if the
  // name were pasted into Lua source, so it has to travel as a value.
  static const char kName[] = "say \"hi\" 'x' [[a]] ]=] \\n\\ \\\\ end\nline2\r\ttab\x01\x7f]]";
  const std::string name(kName);
  const str text(kName);
  // Queued while the script does not run.
  Run("gMessageQueue = {} injected = 'no'");
  // The two routes are tested one after the other, since a queued message and one handed to a
  // coroutine reach the script in different ways.
  ws->DeliverMessage(new TMessage(1000, text), nullptr);
  Run("queued = gMessageQueue[1].name");
  EXPECT_EQ(Global("queued"), name);
  // Handed to the waiting coroutine.
  Run("return function() while true do local m = TestWait() waited = m.name end end");
  ws->DeliverMessage(new TMessage(1000, text), nullptr);
  EXPECT_EQ(Global("waited"), name);
  // Neither delivery may run anything that touches this global, so it keeps its first value.
  EXPECT_EQ(Global("injected"), "no");
}

// --- script messages -------------------------------------------------------------------

TEST_F(ScriptSideTest, ScriptMessagesShowTypeAndNameAndFreeTheirMessage) {
  PushMessage(L, new CountedMessage(kSliderPageUp, "slider"));
  // This global is the script's only reference to the box, which matters for the collection at the
  // end.
  lua_setglobal(L, "m");
  // The target is not offered to scripts, and a number is not a valid key, so both read as nil
  // like the unknown name.
  Run("t = m.type n = m.name tg = tostring(m.target) other = tostring(m.whatever) "
      "num = tostring(m[1])");
  EXPECT_EQ(ws->GetGlobalNumber("t"), kSliderPageUp);
  EXPECT_EQ(Global("n"), "slider");
  EXPECT_EQ(Global("tg"), "nil");
  EXPECT_EQ(Global("other"), "nil");
  EXPECT_EQ(Global("num"), "nil");
  {
    // The guard drops what the block pushes. A copy of m left on the stack would keep the box
    // alive past the collection below.
    TLuaStackGuard guard(L);
    lua_getglobal(L, "m");
    ASSERT_NE(ToMessage(L, -1), nullptr);
    EXPECT_EQ(ToMessage(L, -1)->mName.ToStdString(), "slider");
    // It lacks the message metatable, so ToMessage must refuse it without reading its contents.
    lua_newuserdata(L, sizeof(void*));  // a userdata of another kind
    EXPECT_EQ(ToMessage(L, -1), nullptr);
  }
  EXPECT_EQ(g_deleted, 0);
  Run("m = nil");
  // A threshold of 0 makes Lua collect at once, so the deletion can be checked on the next line.
  lua_setgcthreshold(L, 0);
  EXPECT_EQ(g_deleted, 1);
}

TEST_F(ScriptSideTest, AWrapperShowsHandlersTheBoxedMessageAndGivesTheScriptItsOwnValue) {
  MakeRoot();
  struct Seen : public TMessageHandler {
    bool Accept(TMessage* m) override {
      seen.push_back(m);
      // Refusing lets the message go on to the script, which the last check needs.
      return false;
    }
    std::vector<TMessage*> seen;
  };
  auto* handler = new Seen();
  wm->AddMessageHandler(handler);
  wm->SetFocusWindow(nullptr);
  Run("gMessageQueue = {}");
  PushMessage(L, new TMessage(kButtonPress, "fromscript"));
  // lua_setglobal pops what it stores, so a copy is made; the value below it is left for the
  // wrapper to take.
  lua_pushvalue(L, -1);
  lua_setglobal(L, "original");
  // Read now, while the value is still on the stack; the wrapper pops it.
  TMessage* boxed = ToMessage(L, -1);
  auto* wrapper = new TLuaMessageWrapper(L);
  EXPECT_EQ(wrapper->mType, kButtonPress);
  EXPECT_EQ(wrapper->mName.ToStdString(), "fromscript");
  EXPECT_EQ(wrapper->GetBoxedMessage(), boxed);
  EXPECT_EQ(wrapper->GetClassName().ToStdString(), "TLuaMessageWrapper");
  EXPECT_TRUE(wrapper->IsKindOf(TMessage::GetClassId()));
  EXPECT_EQ(AsLuaMessageWrapper(wrapper), wrapper);
  // The boxed message is a plain TMessage, so the cast is refused.
  EXPECT_EQ(AsLuaMessageWrapper(boxed), nullptr);
  wm->PostMessage(wrapper);
  wm->ProcessMessages();
  ASSERT_EQ(handler->seen.size(), 1u);
  // The handler was given the message inside, not the wrapper that was posted.
  EXPECT_EQ(handler->seen[0], boxed);
  // rawequal demands the very same userdata. A second box around the same message would pass a
  // check by name but delete the message twice.
  Run("same = tostring(rawequal(gMessageQueue[1], original))");
  EXPECT_EQ(Global("same"), "true");
}

}  // namespace
}  // namespace uitest
