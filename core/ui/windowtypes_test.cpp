// The window-type registry and the creation of windows from nested style tables.
#include <gtest/gtest.h>

#include <string>

#include "core/ui/ui_script_fixture.h"
#include "core/ui/windowstyle.h"

namespace uitest {
namespace {

// The log of the running test. Creators take no arguments and a destructor cannot be given any, so
// the windows reach the log through this pointer; it must be set while a Made or Refuser can still
// write to it.
Log* g_created = nullptr;

std::string NameOf(TWindow* w) { return w ? w->GetName().ToStdString() : "null"; }

// Logs its initialisation, with its parent, and its PostCreate, with its child count.
class Made : public TWindow {
 public:
  static TWindow* Create() { return new Made(); }
  void Init(TWindowStyle& style) override {
    // The base class goes first because it reads the name from the style, and the log line below
    // uses it.
    TWindow::Init(style);
    g_created->push_back(NameOf(this) + ".Init(in " + NameOf(GetParent()) + ")");
  }
  void PostCreate(TWindowStyle& style) override {
    TWindow::PostCreate(style);
    g_created->push_back(NameOf(this) + ".PostCreate(" + std::to_string(Children().size()) + ")");
  }
};

// Refuses to be attached.
class Refuser : public Made {
 public:
  // Inherits the logging Init, so a missing "Init" line in the log proves that a refused window
  // was never initialised.
  static TWindow* Create() { return new Refuser(); }
  ~Refuser() override { g_created->push_back("Refuser.deleted"); }
  bool OnAttach() override {
    g_created->push_back("Refuser.OnAttach");
    return false;
  }
};

// A creator that answers with its own address: no window.
TWindow* SelfCreate() { return reinterpret_cast<TWindow*>(&SelfCreate); }

TWindow* OtherCreate() { return new TWindow(); }

class CreationTest : public ScriptUiTest {
 protected:
  void SetUp() override {
    ScriptUiTest::SetUp();
    g_created = &created;
    ws->RegisterWindowType("Made", &Made::Create);
    ws->RegisterWindowType("Refuser", &Refuser::Create);
    MakeRoot();
    dialog = new ProbeModal("dlg", &log, TRect(0, 0, 400, 300));
    // Makes the dialog the current window and the only entry of the stack, so top-level windows of
    // the scripts below become its children.
    wm->PushModal(dialog);
  }
  void TearDown() override {
    // The base teardown comes before the pointer is cleared, since a Refuser deleted during it
    // still logs through g_created.
    ScriptUiTest::TearDown();
    g_created = nullptr;
  }
  // Child names, bottom (first created) to top.
  static std::string ChildNames(TWindow* w) {
    std::string out;
    // The list holds the newest child first, so it is walked backwards to give the order of
    // creation.
    for (auto it = w->Children().rbegin(); it != w->Children().rend(); ++it) {
      out += NameOf(*it) + ";";
    }
    return out;
  }

  Log created;
  ProbeModal* dialog = nullptr;
};

TEST_F(CreationTest, RegisteringATypeTwiceKeepsTheLastCreatorAndDefinesItsFunctionAgain) {
  EXPECT_EQ(ws->FindWindowType("Window"), &TWindow::Create);
  ws->RegisterWindowType("Thing", &Made::Create);
  Run("first = Thing");
  ws->RegisterWindowType("Thing", &OtherCreate);
  EXPECT_EQ(ws->FindWindowType("Thing"), &OtherCreate);
  // The old function was kept in "first", so rawequal shows that registering again defined a new
  // one. Creating is replaced by a stub that records the name it is called with; the command that
  // Thing returns is only checked for its type and not run.
  Run("again = tostring(rawequal(first, Thing)) "
      "function Creating(name, t) creating = name end "
      "local t = {} local command = Thing(t) kind = type(command) tn = t.typename");
  EXPECT_EQ(Global("again"), "false");
  EXPECT_EQ(Global("creating"), "Thing");
  EXPECT_EQ(Global("kind"), "function");
  EXPECT_EQ(Global("tn"), "Thing");
  ws->RegisterWindowType("Thing", nullptr);
  EXPECT_EQ(ws->FindWindowType("Thing"), nullptr);
}

TEST_F(CreationTest, ATypeNameIsNeverRunAsCode) {
  // The names hold quotes, a backslash, a newline, closing brackets and a keyword, each of which
  // would break or change Lua source text if the name were pasted into it unquoted.
  const char* names[] = {"Odd', t); injected = 1; --", "q\"uote\\back\nline]]", "end"};
  Run("injected = 0 function Creating(name, t) creating = name end");
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ws->RegisterWindowType(name, &Made::Create);
    // Such a name cannot be written as an identifier, so the function is fetched by string key and
    // stored under a plain name, which also takes it off the stack.
    lua_pushstring(L, name);
    lua_gettable(L, LUA_GLOBALSINDEX);
    ASSERT_TRUE(lua_isfunction(L, -1));
    lua_setglobal(L, "oddType");
    Run("local t = {} oddType(t) tn = t.typename");
    EXPECT_EQ(Global("tn"), name);
    EXPECT_EQ(Global("creating"), name);
  }
  EXPECT_EQ(ws->GetGlobalNumber("injected"), 0);
}

TEST_F(CreationTest, NestedTablesCreateChildrenInOrderAndSetTheDialogSize) {
  // The final () runs the command that the outer Made returned. Entries run in table order, so the
  // function sees the size of a, 300x200, before b is created. Each window gets its PostCreate
  // after its children, and going back to the parent does not restore the size globals, which keep
  // the 5 and 6 of d.
  Run("Made{ name = 'a', w = 300, h = 200, "
      "  function() seenInA = gDialogWidth .. 'x' .. gDialogHeight end, "
      "  Made{ name = 'b', w = 50, h = 40 }, "
      "  Made{ name = 'c', w = 60, h = 30, Made{ name = 'd', w = 5, h = 6 } }, "
      "}()");
  EXPECT_EQ(created, (Log{"a.Init(in dlg)", "b.Init(in a)", "b.PostCreate(0)", "c.Init(in a)",
                          "d.Init(in c)", "d.PostCreate(0)", "c.PostCreate(1)",
                          "a.PostCreate(2)"}));
  EXPECT_EQ(ChildNames(dialog), "a;");
  TWindow* a = dialog->FindChild("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ChildNames(a), "b;c;");
  EXPECT_EQ(NameOf(dialog->FindChild("d")->GetParent()), "c");
  EXPECT_EQ(Global("seenInA"), "300x200");
  EXPECT_EQ(ws->GetGlobalNumber("gDialogWidth"), 5);  // the last window created
  EXPECT_EQ(ws->GetGlobalNumber("gDialogHeight"), 6);
  EXPECT_EQ(ws->CurrentWindow(), dialog);
  EXPECT_EQ(ws->WindowStackSize(), 1u);
}

TEST_F(CreationTest, ATypeGivenOnlyByTheDefaultStyleIsCreated) {
  // GenericCreate leaves the new window current, so the script pops it itself.
  Run("gCurrentDefaultStyle = { typename = 'Made' } GenericCreate({ name = 'e' }) PopWindow()");
  EXPECT_EQ(ChildNames(dialog), "e;");
}

TEST_F(CreationTest, AnUnregisteredTypeCreatesNothingAndItsChildrenGoToTheCurrentWindow) {
  Run("Made{ name = 'a', w = 100, h = 100, "
      "  function() DoWindow{ typename = 'Nope', name = 'u', x = 33, Made{ name = 'k' } } end, "
      "  Made{ name = 'after' }, "
      "}()");
  EXPECT_EQ(ChildNames(dialog), "a;");
  TWindow* a = dialog->FindChild("a");
  ASSERT_NE(a, nullptr);
  // The entry pushed for the missing window still refers to a, so k is created in a. Popping
  // removes that entry alone, and "after" lands in a as well.
  EXPECT_EQ(ChildNames(a), "k;after;");
  // The missing window's name and PostCreate touch nobody else.
  EXPECT_EQ(a->GetRect().left, 0);
  EXPECT_EQ(dialog->FindChild("u"), nullptr);
  EXPECT_EQ(ws->CurrentWindow(), dialog);
}

TEST_F(CreationTest, ARefusedWindowIsNotInitialisedAndItsChildrenGoToTheCurrentWindow) {
  Run("Made{ name = 'a', w = 100, h = 100, Refuser{ name = 'r', Made{ name = 'k' } }, "
      "Made{ name = 'after' } }()");
  // No deletion is logged yet: the refused window is only queued, and goes when
  // DeletePendingWindows runs below.
  EXPECT_EQ(created, (Log{"a.Init(in dlg)", "Refuser.OnAttach", "k.Init(in a)", "k.PostCreate(0)",
                          "after.Init(in a)", "after.PostCreate(0)", "a.PostCreate(2)"}));
  EXPECT_EQ(ChildNames(dialog->FindChild("a")), "k;after;");
  wm->DeletePendingWindows();
  EXPECT_EQ(created.back(), "Refuser.deleted");
}

TEST_F(CreationTest, ACreatorAnsweringWithItsOwnAddressMakesNoWindow) {
  ws->RegisterWindowType("Self", &SelfCreate);
  Run("Self{ name = 's', Made{ name = 'k' } }()");
  EXPECT_EQ(ChildNames(dialog), "k;");
  // The name 's' was meant for a window that does not exist and must not be given to the dialog,
  // which is current at that point.
  EXPECT_EQ(dialog->GetName().ToStdString(), "dlg");
}

TEST_F(CreationTest, PopWindowNeverEmptiesTheStack) {
  Run("PopWindow() PopWindow()");
  EXPECT_EQ(ws->CurrentWindow(), dialog);
  EXPECT_EQ(ws->WindowStackSize(), 1u);
  // Resetting to null leaves the stack empty, unlike popping, which stops at the last entry. The
  // creation functions must then do nothing.
  ws->ResetWindowStack(nullptr);
  Run("PopWindow() SetWindowName('x') GenericCreate({ typename = 'Made' }) PostCreate({})");
  EXPECT_EQ(ws->WindowStackSize(), 0u);
  EXPECT_TRUE(created.empty());
  EXPECT_NE(LogText().find("GenericCreate: no current window"), std::string::npos);
}

TEST_F(CreationTest, TheListenerIsToldAboutEveryCreatedWindowWithItsStyle) {
  struct Listener : public TWindowCreationListener {
    void OnWindowCreated(TWindow* w, TWindowStyle& style) override {
      seen += NameOf(w) + "/" + style.GetString("extra").ToStdString() + ";";
    }
    std::string seen;
  } listener;
  ws->SetCreationListener(&listener);
  Run("Made{ name = 'a', extra = 'one', Made{ name = 'b', extra = 'two' } }()");
  // The listener is a local of this test while the script lives on until TearDown, so it has to be
  // unregistered first.
  ws->SetCreationListener(nullptr);
  EXPECT_EQ(listener.seen, "a/one;b/two;");
}

TEST_F(CreationTest, AWindowScriptRunsWithItsWindowCurrentAndPopsItAgain) {
  auto* panel = new Probe("panel", &log, TRect(0, 0, 100, 100));
  dialog->AddChild(panel);
  Put("assets/scripts/make.lua", "Made{ name = 'inpanel' }()");
  BuildAssetIndex("assets", "");
  EXPECT_TRUE(wm->RunWindowScript(panel, "scripts/make.lua"));
  EXPECT_EQ(ChildNames(panel), "inpanel;");
  EXPECT_EQ(ws->CurrentWindow(), dialog);
  // A script that cannot be found gives false, and the panel must not stay behind as the current
  // window.
  EXPECT_FALSE(wm->RunWindowScript(panel, "scripts/missing.lua"));
  EXPECT_EQ(ws->CurrentWindow(), dialog);
}

}  // namespace
}  // namespace uitest
