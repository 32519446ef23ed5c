/*
 * Exercises the game's start-up, main loop and shutdown without the real application around them.
 * The window types and script functions run against real TWindowScript and window manager objects.
 * The main loop talks to a fake host that answers from plain fields and records each call as a
 * string, so a test sets the fields, feeds events and compares the recorded order. The start-up
 * and shutdown tests compare the rows written to the CSV log, starting at a marker row. Many of
 * the objects touched are process-wide (the mediator, the process launcher, the audio sink, the
 * creator table, the working folder), so a test that changes one has to put it back before it
 * ends.
 */
#include "src/game/gamemain.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/base/settings.h"
#include "core/files/file.h"
#include "core/script/luabind.h"
#include "core/ui/image.h"
#include "core/ui/text.h"
#include "core/ui/ui_script_fixture.h"
#include "core/ui/ui_test_fixture.h"
#include "harness/test_env.h"
#include "platform/platform.h"
#include "src/game/audioevents.h"
#include "src/game/devtools.h"
#include "src/game/gamelog.h"
#include "src/game/kob.h"
#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/game/particlewnd.h"
#include "src/gv/gvcontrols.h"
#include "src/gv/gvlayer.h"

namespace {

// --- the window types ------------------------------------------------------------------------

TEST(GameWindowTypesTest, TheTableKeepsTheRegistrationOrderAndRegistersOnlyBuiltClasses) {
  // The size, the two ends and entry 22 are fixed by hand, while the list of registered names
  // further down is worked out from the creators. Adding or moving a type therefore means changing
  // the numbers here, but giving an existing type its creator does not.
  const std::vector<GWindowTypeEntry>& types = GameWindowTypes();
  ASSERT_EQ(types.size(), 66u);
  EXPECT_STREQ(types.front().name, "MainMenu");
  EXPECT_STREQ(types[22].name, "Label");
  EXPECT_STREQ(types.back().name, "GOrdersBarPacifier");
  EXPECT_STREQ(TextEditWindowType().name, "TextEdit");

  TWindowScript script;
  RegisterGameWindowTypes(&script);
  RegisterTextEditWindowType(&script);
  // The expected names are the table's entries with a non-null creator, in table order. TextEdit
  // comes last because its own registration call is made second.
  std::vector<str> expected;
  for (const GWindowTypeEntry& entry : types) {
    if (entry.creator) expected.push_back(entry.name);
  }
  if (TextEditWindowType().creator) expected.push_back(TextEditWindowType().name);
  EXPECT_EQ(RegisteredGameWindowTypes(), expected);
  // The particle windows are built.
  std::vector<str> particles{"particle_layer", "GFlyEmitter", "TPSimple", "TPRoaming", "TPTiedToField", "TPVOContoured"};
  // std::search looks for one unbroken run, so the six particle types must all have creators and
  // also stand next to each other in exactly this order.
  EXPECT_TRUE(std::search(expected.begin(), expected.end(), particles.begin(), particles.end()) != expected.end());
  for (const str& name : RegisteredGameWindowTypes()) EXPECT_NE(script.FindWindowType(name), nullptr) << name.CStr();
}

// The visual-object controls reach the level hub through the hooks the registration installs.
class ReinitCounter : public GVButton {
 public:
  // Counts the event and still hands it to the base class, so the button goes on reacting as an
  // ordinary GVButton.
  int OnControlEvent(int event) override {
    if (event == kGVEventReinit) ++reinits;
    return GVButton::OnControlEvent(event);
  }
  int reinits = 0;
};

TEST(GameControlHooksTest, ControlsAskTheLevelHubAndAChangedBlockListReinitialisesThem) {
  TWindowScript script;
  RegisterGameWindowTypes(&script);
  ASSERT_NE(GetGVControlHost(), nullptr);
  GVInterfaceLayer layer;
  auto* button = new ReinitCounter();
  button->SetName("map");
  layer.AddChild(button);
  // The re-initialisation reaches the button through this dispatcher, so the layer has to be
  // registered before the first block list is set.
  GVChildDispatcher::Instance().Register(&layer);
  lua_State* L = script.GetState();
  script.DoLuaString("return { 'map' }", -1, 1);
  // The table is built from the same Lua state right after the chunk that returns it, so no other
  // script call may come between the two. The test owns both tables and deletes them at the end.
  auto* list = new TLuaTable(L);
  GLogicalMediator::Instance().SetTutorialBlockControlList(list);
  EXPECT_TRUE(GVIsControlBlocked("map"));
  EXPECT_FALSE(GVIsControlBlocked("shop"));
  // One list change gives one re-initialisation. Setting the empty list below counts as a change
  // too, which unblocks "map" and brings the counter to 2.
  EXPECT_EQ(button->reinits, 1);
  script.DoLuaString("return {}", -1, 1);
  auto* empty = new TLuaTable(L);
  GLogicalMediator::Instance().SetTutorialBlockControlList(empty);
  EXPECT_FALSE(GVIsControlBlocked("map"));
  EXPECT_EQ(button->reinits, 2);
  delete list;
  delete empty;
  // Registering the types set this hook and the control host for the whole process. Both are
  // cleared here so that they do not outlive the script and the layer, which are locals of this
  // test.
  GLogicalMediator::Instance().SetControlsChangedHook(nullptr);
  SetGVControlHost(nullptr);
}

// Scripts make the particle windows by their type names once the game registered them.
class ParticleTypesTest : public uitest::ScriptUiTest {};

TEST_F(ParticleTypesTest, ScriptsMakeParticleWindowsByName) {
  MakeRoot();
  auto* dialog = new uitest::ProbeModal("dlg", &log, TRect(0, 0, 400, 300));
  wm->PushModal(dialog);
  // The same call is made before and after the registration, so the registration alone accounts
  // for the layer that appears the second time.
  Run("particle_layer{ name = 'sparks' }()");
  EXPECT_EQ(particle_layer::FindParticleLayer("sparks"), nullptr);  // not a type yet
  RegisterGameWindowTypes(ws);
  Run("particle_layer{ name = 'sparks' }() TPRoaming{ w = 200, h = 100 }()");
  particle_layer* layer = particle_layer::FindParticleLayer("sparks");
  ASSERT_NE(layer, nullptr);
  // The new windows become children of the top modal window, not of the root.
  EXPECT_EQ(layer->GetParent(), dialog);
  // The effect windows take no name from their style.
  int roaming = 0;
  for (TWindow* child : dialog->Children()) roaming += child->IsKindOf(TPRoaming::GetClassId()) ? 1 : 0;
  EXPECT_EQ(roaming, 1);
}

// --- the script functions --------------------------------------------------------------------

class GameScriptTest : public uitest::UiTest {
 protected:
  // The script is attached to the window manager before the functions are bound to it. The
  // functions under test look windows up by name, so they need the window manager that the base
  // SetUp provides.
  void SetUp() override {
    UiTest::SetUp();
    script = new TWindowScript();
    wm->AttachScript(script);
    BindGameScriptFunctions(script);
  }
  // Goes through tostring and a global, so any single Lua expression can be compared as text:
  // false comes back as "false" and an undefined value as "nil".
  std::string Eval(const std::string& expression) {
    script->DoLuaString(str(("gResult = tostring(" + expression + ")").c_str()));
    return script->GetGlobalString("gResult").ToStdString();
  }
  TModalWindow* PushNamed(const char* name) {
    auto* modal = new TModalWindow();
    modal->SetName(name);
    wm->PushModal(modal);
    return modal;
  }
  // An empty string means there is no modal window at all.
  std::string TopName() {
    TModalWindow* top = wm->GetTopModal();
    return top ? top->GetName().ToStdString() : std::string();
  }
  TWindowScript* script = nullptr;
};

TEST_F(GameScriptTest, TheGlobalsExist) {
  // type() of an undefined global gives "nil" rather than an error, so a function that was not
  // bound fails only its own line, with its name in the message.
  for (const char* name : {"ScriptDump", "SetImageAlpha", "RunScript", "SetUnderlineDistance", "ToInt", "SetPos",
                           "PlayMusic", "CPP_Printf", "CPP_NumberSeparator3Comma", "CPP_NumberSeparator", "CPP_ShowPauseMenuInGame", "FileExists", "PopWndInPauseMenuWnd"}) {
    EXPECT_EQ(Eval(std::string("type(") + name + ")"), "function") << name;
  }
  EXPECT_EQ(Eval("type(math.floor)"), "function");
}

TEST_F(GameScriptTest, NumbersAndTexts) {
  // ToInt cuts towards zero: -2.7 gives -2, where rounding down would give -3. The separator
  // counts its groups from the right and keeps the sign outside them, so 123456 in groups of 2
  // becomes 12,34,56, and a group size of 0 inserts nothing. In the last CPP_Printf case only %d
  // has an argument to print: %n and the %s without a value add no text, and the result is just
  // "5".
  struct Case {
    const char* expression;
    const char* result;
  } cases[] = {
      {"ToInt(-2.7)", "-2"},
      {"ToInt(3.9)", "3"},
      {"CPP_NumberSeparator(0, ',', 3)", "0"},
      {"CPP_NumberSeparator(1000, ',', 3)", "1,000"},
      {"CPP_NumberSeparator(1234567, '.', 3)", "1.234.567"},
      {"CPP_NumberSeparator(-1234567, ' ', 3)", "-1 234 567"},
      {"CPP_NumberSeparator(123456, ',', 2)", "12,34,56"},
      {"CPP_NumberSeparator(99, ',', 0)", "99"},
      {"FileExists('no/such/file.lua')", "false"},
      {"CPP_Printf('%s-%g', 'a', 2.5)", "a-2.5"},
      {"CPP_Printf('%d%n%s', 5)", "5"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
  // The text runs in the same Lua state, which is why its global can be read back from the script
  // afterwards.
  script->DoLuaString("RunScript('gRan = 7')");
  EXPECT_EQ(script->GetGlobalNumber("gRan"), 7);
}

TEST_F(GameScriptTest, ImageAlphaAndUnderlineDistanceReachOnlyTheirWindowClasses) {
  MakeRoot();
  // Neither name exists yet, and both calls must simply do nothing.
  script->DoLuaString("SetImageAlpha('picture', 0.5); SetUnderlineDistance('caption', 4)");  // nothing there
  auto* panel = new TWindow();
  root->AddChild(panel);
  auto* picture = new TImage();
  picture->SetName("picture");
  panel->AddChild(picture);
  auto* caption = new TText();
  caption->SetName("caption");
  panel->AddChild(caption);
  auto* plain = new TWindow();
  plain->SetName("plain");
  panel->AddChild(plain);
  // The first two calls match the class of their window. The other three name a window of the
  // wrong class and must leave it alone, so the caption keeps its alpha of 1 although 0.1 was
  // asked for.
  script->DoLuaString(
      "SetImageAlpha('picture', 0.25); SetUnderlineDistance('caption', 5);"
      "SetImageAlpha('caption', 0.1); SetUnderlineDistance('picture', 9); SetImageAlpha('plain', 0.2)");
  EXPECT_FLOAT_EQ(picture->GetAlpha(), 0.25f);
  EXPECT_EQ(caption->GetUnderlineDistance(), 5);
  EXPECT_FLOAT_EQ(caption->GetAlpha(), 1.0f);
}

TEST_F(GameScriptTest, SetPosMovesTheNamedWindowAtAnyDepthKeepingItsSize) {
  MakeRoot();
  auto* panel = new TWindow();
  panel->SetName("panel");
  root->AddChild(panel);
  auto* inner = new TWindow();
  inner->SetName("inner");
  panel->AddChild(inner);
  inner->SetSize(30, 20);
  // An unknown name is ignored. The known one is two levels below the root, so a search of the
  // root's direct children would not find it.
  script->DoLuaString("SetPos('inner', 40, 50); SetPos('nobody', 1, 1)");
  EXPECT_EQ(inner->GetRect().left, 40);
  EXPECT_EQ(inner->GetRect().top, 50);
  EXPECT_EQ(inner->GetWidth(), 30);
  EXPECT_EQ(inner->GetHeight(), 20);
}

// The script's PopModal: pops the top window when the name is the top's (a window that will
// not go is named "stuck").
int gPopCalls = 0;
// Counts each call, including those that pop nothing. The count therefore shows how often the
// script function tried before it gave up, which the remaining stack alone cannot tell.
void TestPopModal(str name) {
  ++gPopCalls;
  TWindowManager* wm = TWindowManager::GetInstance();
  TModalWindow* top = wm->GetTopModal();
  if (top && top->GetName() == name && name != "stuck") wm->PopModal();
}

TEST_F(GameScriptTest, PopWndInPauseMenuWndStopsAtTheLevelScreenOrWhenNothingChanges) {
  // PopWndInPauseMenuWnd pops through the script global of this name, so the counting function has
  // to be bound before the first case runs.
  LuaBindFunction(script->GetState(), "PopModal", &TestPopModal);
  struct Case {
    std::vector<const char*> stack;  // bottom first, above the root screen
    std::string top;                 // afterwards
    int pops;
  } cases[] = {
      {{"game", "pause", "options"}, "game", 2},
      {{"TutorialModalWindow", "pause"}, "TutorialModalWindow", 1},
      {{"game"}, "game", 0},
      // Neither on the stack: down to the root screen, which does not go.
      {{"mainmenu_dialog", "options"}, "_screen_", 3},
      {{"game", "stuck", "pause"}, "stuck", 2},
  };
  // With game, pause, options the two upper windows go and "game" ends the run after 2 pops. With
  // mainmenu_dialog, options both go, and a third call is made for the root, which stays; an
  // unchanged top window ends the run, hence 3. With game, stuck, pause the second call changes
  // nothing, so it stops at "stuck" after 2 and does not reach "game".
  for (const Case& c : cases) {
    MakeRoot();
    for (const char* name : c.stack) PushNamed(name);
    gPopCalls = 0;
    script->DoLuaString("PopWndInPauseMenuWnd()");
    EXPECT_EQ(TopName(), c.top) << c.stack.back();
    EXPECT_EQ(gPopCalls, c.pops) << c.stack.back();
    while (wm->GetTopModal() && wm->GetTopModal() != root) wm->PopModal();
    wm->DeletePendingWindows();
  }
}

// --- the main loop ---------------------------------------------------------------------------

class FakeLoopHost : public GMainLoopHost {
 public:
  bool IsEditorRunning() override { return editor; }
  void UpdateMusic() override { calls.push_back("music"); }
  bool IsForeground() override { return foreground; }
  void Quit(int code) override { calls.push_back("quit " + std::to_string(code)); }
  // An empty name stands for having no modal window: the result is false and the caller's string
  // stays untouched.
  bool GetTopModalName(str* name) override {
    if (top.empty()) return false;
    *name = top.c_str();
    return true;
  }
  bool CanAsk() override { return dialogs; }
  void RunLua(const str& text) override { calls.push_back("lua " + text.ToStdString()); }
  // The level member always exists, so a test can prepare it in any case; the loop gets to see it
  // only when hasLevel is set.
  GLevel* GetLevel() override { return hasLevel ? &level : nullptr; }
  bool HasGameWnd() override { return gameWnd; }
  void StoreFullScreen(bool full) override { calls.push_back(std::string("fullscreen ") + (full ? "1" : "0")); }
  void SendAudioEvent(const str& name) override { calls.push_back("audio " + name.ToStdString()); }
  // Records the number of the event type, so in the expected lists "wm 3" is the close request,
  // "wm 11" a key-down and "wm 18" an activation change.
  void PassToWindowManager(const TEvent& event) override { calls.push_back("wm " + std::to_string(event.type)); }
  bool IsTrackerLevelRunning() override { return trackerLevel; }
  void OnTrackerPause() override { calls.push_back("tracker pause"); }
  // Only switching the swallow on is recorded. A call that lets the next character through leaves
  // no trace in the list.
  void SwallowNextChar(bool on) override {
    if (on) calls.push_back("swallow char");
  }

  // The calls other than the music and the window manager.
  std::vector<std::string> Actions() const {
    std::vector<std::string> out;
    for (const std::string& c : calls) {
      // rfind with position 0 can match only at the very start, so this tests for the prefix "wm "
      // without searching the whole string.
      if (c != "music" && c.rfind("wm ", 0) != 0) out.push_back(c);
    }
    return out;
  }

  // By default the game is in the foreground over the main menu, the script can ask questions and
  // there is no level. Each test changes only the fields its case is about.
  bool editor = false, foreground = true, dialogs = true, hasLevel = false, gameWnd = false;
  bool trackerLevel = false;
  std::string top = "mainmenu_dialog";
  GLevel level;
  std::vector<std::string> calls;
};

// The first argument carries the key code for a key-down, and 1 or 0 for gaining or losing the
// foreground and for full screen on or off.
TEvent Event(int type, int a = 0) {
  TEvent e;
  e.type = type;
  e.a = a;
  return e;
}

// These carry the "lua " prefix that FakeLoopHost::RunLua puts in front, and take the text from
// the loop's own constants, so rewording a dialog call does not break the expectations.
const std::string kPause = std::string("lua ") + GMainLoop::kPauseDialogText;
const std::string kStop = std::string("lua ") + GMainLoop::kStopDialogText;
const std::string kQuitDialog = std::string("lua ") + GMainLoop::kQuitDialogText;

TEST(MainLoopTest, QuitLeavesTheLoopWithoutReachingTheWindowManager) {
  FakeLoopHost host;
  GMainLoop loop(&host);
  EXPECT_TRUE(loop.HandleEvent(Event(kEventIdle)));
  EXPECT_FALSE(loop.HandleEvent(Event(kEventQuit)));
  // The music is updated before the event is looked at, so even the quit event leaves a "music"
  // entry, but no window manager call follows it.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"music", "wm 1", "music"}));
}

TEST(MainLoopTest, CloseRequest) {
  // The background is decided first: there the game quits even with the quit dialog already open.
  // In the foreground an open quit dialog keeps a second one from opening, and a script that
  // cannot ask leads straight to Quit(0).
  struct Case {
    const char* what;
    bool foreground;
    std::string top;
    bool dialogs;
    std::vector<std::string> actions;
  } cases[] = {
      {"asks in the foreground", true, "mainmenu_dialog", true, {kQuitDialog}},
      {"asks once", true, "quit_dialog", true, {}},
      {"quits at once in the background", false, "quit_dialog", true, {"quit 0"}},
      {"quits when the script cannot ask", true, "mainmenu_dialog", false, {"quit 0"}},
  };
  for (const Case& c : cases) {
    FakeLoopHost host;
    host.foreground = c.foreground;
    host.top = c.top;
    host.dialogs = c.dialogs;
    GMainLoop loop(&host);
    // A close request keeps the loop running even when Quit was called. Only the quit event itself
    // makes HandleEvent return false, and the close request still reaches the window manager last.
    EXPECT_TRUE(loop.HandleEvent(Event(kEventClose)));
    EXPECT_EQ(host.Actions(), c.actions) << c.what;
    EXPECT_EQ(host.calls.back(), "wm 3") << c.what;
  }
}

// A level in the mode with the flags given: play started (StartLevel) and move mode on.
void PrepareLevel(GLevel* level, int mode, bool started, bool moving) {
  // The wanted mode is set last because turning on move mode goes through kRunning first. In
  // another order a case for mode 9 would end up testing kRunning instead.
  if (started) level->StartLevel();
  if (moving) {
    level->SetGameMode(GGameMode::kRunning);
    level->SetMoveMode(true, true);
  }
  level->SetGameMode(static_cast<GGameMode>(mode));
}

// Esc and the scripts count a level whose play has started; losing the foreground does not.
TEST(MainLoopTest, ThePauseConditionOfTheLevelsModesAndFlags) {
  struct Case {
    int mode;
    bool started, moving;
    bool pause, focusPause;
  } cases[] = {
      {0, false, false, false, false}, {1, false, false, false, false}, {2, false, false, false, false},
      {3, false, false, true, true},   {4, false, false, true, true},   {5, false, false, true, true},
      {6, false, false, true, true},   {7, false, false, false, false}, {8, false, false, false, false},
      {9, false, false, false, false}, {10, false, false, false, false}, {11, false, false, true, true},
      {12, false, false, false, false},
      // Started: every later mode counts for Esc, none more for the foreground.
      {7, true, false, true, false},   {9, true, false, true, false},   {10, true, false, true, false},
      {12, true, false, true, false},  {3, true, false, true, true},
      // Move mode counts for both, whatever the mode.
      {9, false, true, true, true},    {10, false, true, true, true},   {12, false, true, true, true},
      {9, true, true, true, true},
  };
  EXPECT_FALSE(LevelPauseCondition(nullptr));
  EXPECT_FALSE(LevelFocusPauseCondition(nullptr));
  for (const Case& c : cases) {
    GLevel level;
    PrepareLevel(&level, c.mode, c.started, c.moving);
    // PrepareLevel works through the level's own methods, which may affect each other. These
    // checks stop the test when the level is not in the state the case describes, before a pause
    // condition could be blamed for it.
    ASSERT_EQ(static_cast<int>(level.GetGameMode()), c.mode);
    ASSERT_EQ(level.IsPlayStarted(), c.started);
    ASSERT_EQ(level.IsMoveModeOn(), c.moving);
    const std::string what = "mode " + std::to_string(c.mode) + (c.started ? ", started" : "") +
                             (c.moving ? ", moving" : "");
    // Mode 12 shows the difference: it is neither 3 to 6 nor 11, so when the level is started the
    // Esc condition holds through that flag alone and the focus condition does not. With move mode
    // on, both hold.
    EXPECT_EQ(LevelPauseCondition(&level), c.pause) << what;
    EXPECT_EQ(LevelFocusPauseCondition(&level), c.focusPause) << what;
  }
}

TEST(MainLoopTest, EscapeOpensThePauseDialogUnderThePolicyAndTheLevelCondition) {
  // Three things must come together: the key is 27, the top window's name is in the policy and the
  // level condition holds. Being in the policy is enough here whatever the value, so
  // shop_wnd_modal with value 0 allows the pause. The tracker is told in each pausing case
  // although trackerLevel stays false, unlike on losing the foreground.
  struct Case {
    const char* what;
    bool hasLevel;
    int mode;
    bool started, moving;
    std::string top;
    int key;
    bool pauses;
  } cases[] = {
      {"in play over the level screen", true, 3, true, false, "game", 27, true},
      {"over a tutorial step", true, 3, true, false, "TutorialModalWindow", 27, true},
      {"mode 6 over popup help", true, 6, false, false, "popuphelp", 27, true},
      {"mode 11 over a value-0 window", true, 11, false, false, "shop_wnd_modal", 27, true},
      {"moving objects", true, 9, true, true, "game", 27, true},
      {"selling objects", true, 12, true, false, "game", 27, true},
      {"after the level ended", true, 7, true, false, "game", 27, true},
      {"no level", false, 3, false, false, "game", 27, false},
      {"not started", true, 2, false, false, "game", 27, false},
      {"mode 7 never started", true, 7, false, false, "game", 27, false},
      {"a window outside the table", true, 3, true, false, "options", 27, false},
      {"no modal window", true, 3, true, false, "", 27, false},
      {"another key", true, 3, true, false, "game", 13, false},
  };
  for (const Case& c : cases) {
    // The loop swallows the next character only when the top modal window is a different one after
    // the key-down. The fake therefore has to change its top name, as a dialog that really opened
    // would.
    struct PausingHost : FakeLoopHost {
      // The pause dialog becomes the top modal window.
      void RunLua(const str& text) override {
        FakeLoopHost::RunLua(text);
        if (text == GMainLoop::kPauseDialogText) top = "pause";
      }
    } host;
    host.hasLevel = c.hasLevel;
    PrepareLevel(&host.level, c.mode, c.started, c.moving);
    host.top = c.top;
    GMainLoop loop(&host);
    loop.HandleEvent(Event(kEventKeyDown, c.key));
    std::vector<std::string> expected;
    // The Esc character that follows must not answer the new dialog.
    if (c.pauses) expected = {"tracker pause", kPause, "swallow char"};
    EXPECT_EQ(host.Actions(), expected) << c.what;
    // A pausing Esc is not used up and still goes to the window manager. The whole list is
    // searched because the swallow may be recorded after it.
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "wm 11"), host.calls.end()) << c.what;
  }
  // A window that opens a dialog on a key-down keeps the key's character from it too; a key
  // that changes nothing lets its character through.
  for (bool opens : {true, false}) {
    struct OpeningHost : FakeLoopHost {
      bool opens = false;
      void PassToWindowManager(const TEvent& event) override {
        FakeLoopHost::PassToWindowManager(event);
        if (opens) top = "options";
      }
    } host;
    host.opens = opens;
    GMainLoop loop(&host);
    loop.HandleEvent(Event(kEventKeyDown, 'o'));
    EXPECT_EQ(host.Actions(), opens ? std::vector<std::string>{"swallow char"} : std::vector<std::string>{}) << opens;
  }
  // A pause dialog that did not open leaves the next character alone.
  FakeLoopHost host;
  host.hasLevel = true;
  PrepareLevel(&host.level, 3, true, false);
  host.top = "game";
  GMainLoop loop(&host);
  // The level and the policy allow the pause and the script call is made, but this host keeps
  // "game" on top. With no change of window there is no "swallow char".
  loop.HandleEvent(Event(kEventKeyDown, 27));
  EXPECT_EQ(host.Actions(), (std::vector<std::string>{"tracker pause", kPause}));
}

TEST(MainLoopTest, LosingAndRegainingTheForeground) {
  // Being in the policy is enough for the stop dialog and the audio pause. The pause dialog also
  // needs value 1, a level window and the focus condition. The tracker pause needs value 1, a
  // level window and a running tracker level, but not the focus condition: mode 12 with play
  // started reports to the tracker and opens no pause dialog.
  struct Case {
    const char* what;
    std::string top;
    bool gameWnd;
    bool hasLevel;
    int mode;
    bool trackerLevel;
    std::vector<std::string> lost;
    // These two stand last with defaults, so a case that needs neither flag can leave them out.
    bool started = false, moving = false;
  } cases[] = {
      {"over the level screen in play", "game", true, true, 4, true, {"tracker pause", kPause, kStop, "audio Pause"}},
      {"over the level screen, tracker idle", "game", true, true, 4, false, {kPause, kStop, "audio Pause"}},
      {"over the level screen not in play", "game", true, true, 1, false, {kStop, "audio Pause"}},
      {"in move mode", "game", true, true, 9, true, {"tracker pause", kPause, kStop, "audio Pause"}, true, true},
      {"selling, play started", "game", true, true, 12, true, {"tracker pause", kStop, "audio Pause"}, true},
      {"after the level ended", "game", true, true, 7, false, {kStop, "audio Pause"}, true},
      {"over a value-0 window", "shop_wnd_modal", true, true, 4, true, {kStop, "audio Pause"}},
      {"without a level window", "game", false, true, 4, true, {kStop, "audio Pause"}},
      {"over a window outside the table", "options", true, true, 4, true, {}},
      {"without a modal window", "", true, true, 4, true, {}},
  };
  for (const Case& c : cases) {
    FakeLoopHost host;
    host.top = c.top;
    host.gameWnd = c.gameWnd;
    host.hasLevel = c.hasLevel;
    PrepareLevel(&host.level, c.mode, c.started, c.moving);
    host.trackerLevel = c.trackerLevel;
    GMainLoop loop(&host);
    loop.HandleEvent(Event(kEventActivation, 0));
    EXPECT_EQ(host.Actions(), c.lost) << c.what;
    // The loop counts as stopped exactly when the loss had some effect. Over a window outside the
    // policy it stays unstopped, and the return below must then do nothing.
    EXPECT_EQ(loop.IsStopped(), !c.lost.empty()) << c.what;
    // A second loss while stopped opens nothing more.
    host.calls.clear();
    loop.HandleEvent(Event(kEventActivation, 0));
    if (loop.IsStopped()) {
      EXPECT_TRUE(host.Actions().empty()) << c.what;
    }
    host.calls.clear();
    loop.HandleEvent(Event(kEventActivation, 1));
    std::vector<std::string> back;
    // Coming back undoes only the stop: its dialog goes and the audio resumes. The pause dialog is
    // not closed, so the player returns to a paused level.
    if (!c.lost.empty()) back = {std::string("lua ") + GMainLoop::kStopDialogPopText, "audio Unpause"};
    EXPECT_EQ(host.Actions(), back) << c.what;
    EXPECT_FALSE(loop.IsStopped()) << c.what;
    EXPECT_EQ(host.calls.back(), "wm 18") << c.what;
  }
}

TEST(MainLoopTest, FullScreenChangesAreStored) {
  FakeLoopHost host;
  GMainLoop loop(&host);
  loop.HandleEvent(Event(kEventFullScreen, 1));
  loop.HandleEvent(Event(kEventFullScreen, 0));
  EXPECT_EQ(host.Actions(), (std::vector<std::string>{"fullscreen 1", "fullscreen 0"}));
}

TEST(MainLoopTest, WhileTheEditorRunsOnlyTheWindowManagerGetsEvents) {
  FakeLoopHost host;
  host.editor = true;
  // The level is in play under "game", so without the editor the Esc and the activation loss below
  // would both open dialogs. Even the music update is left out while the editor runs.
  host.hasLevel = true;
  host.level.SetGameMode(GGameMode::kRunning);
  host.top = "game";
  GMainLoop loop(&host);
  for (TEvent e : {Event(kEventClose), Event(kEventKeyDown, 27), Event(kEventActivation, 0)}) {
    EXPECT_TRUE(loop.HandleEvent(e));
  }
  EXPECT_EQ(host.calls, (std::vector<std::string>{"wm 3", "wm 11", "wm 18"}));
  EXPECT_FALSE(loop.IsStopped());
}

// The loop polls the level editor's launcher itself: while the editor runs only the window
// manager gets events; when it ends the handler runs and the loop handles events again.
TEST(MainLoopTest, TheLoopPollsTheLevelEditor) {
  SetSetting("devtools", "1");
  std::string folder = tbtest::MakeTempDir("loopeditor");
  GProcessLauncher::SetProgramFolderForTesting(folder);
  // The fake editor is a shell script that waits until a file with its own name plus ".go"
  // appears. The test thereby decides when the editor ends.
  ASSERT_TRUE(tbtest::WriteFile(folder + "/plotwright",
                                "#!/bin/sh\nwhile [ ! -e \"$0.go\" ]; do sleep 0.01; done\n"));
  ::chmod((folder + "/plotwright").c_str(), 0755);
  struct PollingHost : FakeLoopHost {
    // FakeLoopHost answers from a field; this goes back to the base class, whose answer comes from
    // polling the launcher.
    bool IsEditorRunning() override { return GMainLoopHost::IsEditorRunning(); }
  } host;
  host.foreground = false;  // a close request then quits at once
  GMainLoop loop(&host);
  GProcessLauncher& launcher = GProcessLauncher::Instance();
  int closed = 0;
  launcher.SetEditorClosedHandler([&] { ++closed; });
  ASSERT_TRUE(launcher.StartLevelEditor(2));
  loop.HandleEvent(Event(kEventClose));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"wm 3"}));
  tbtest::WriteFile(folder + "/plotwright.go", "");
  // The handler runs only from a poll, and a poll happens only when the loop handles an event, so
  // idle events are fed until it has run. The limit of 1000 passes with 10 ms sleeps gives the
  // script about ten seconds before the check below fails.
  for (int i = 0; i < 1000 && closed == 0; ++i) {
    loop.HandleEvent(Event(kEventIdle));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(closed, 1);
  host.calls.clear();
  loop.HandleEvent(Event(kEventClose));
  // The same close request that reached only the window manager before now updates the music and
  // quits as well.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"music", "quit 0", "wm 3"}));
  // The handler holds a reference to the local counter and the launcher outlives this test, so it
  // must be taken out before the counter goes.
  launcher.SetEditorClosedHandler(nullptr);
  GProcessLauncher::SetProgramFolderForTesting("");
  SetSetting("devtools", "0");
}

// Key-downs on the level screen go to the cheats first; one that ran a cheat goes no further.
TEST(MainLoopTest, CheatKeysOnTheLevelScreen) {
  struct CheatHost : FakeLoopHost {
    bool OfferCheatKey(int key) override {
      calls.push_back("cheat " + std::to_string(key));
      return key == 'W';
    }
  } host;
  GMainLoop loop(&host);
  host.top = "game";
  loop.HandleEvent(Event(kEventKeyDown, 'W'));
  loop.HandleEvent(Event(kEventKeyDown, 'B'));
  host.top = "options";
  loop.HandleEvent(Event(kEventKeyDown, 'W'));
  host.top = "";
  loop.HandleEvent(Event(kEventKeyDown, 'W'));
  // 87 is 'W' and 66 is 'B'. The first 'W' ran a cheat, so no "wm 11" follows it; 'B' was offered,
  // refused and passed on. Over "options" and without a modal window nothing is offered, and the
  // same 'W' goes straight to the window manager.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"music", "cheat 87", "music", "cheat 66", "wm 11", "music",
                                                  "wm 11", "music", "wm 11"}));
}

// The platform's host sends "Pause" and "Unpause" to the audio library with the value 0.
TEST(MainLoopTest, PauseAndUnpauseReachTheAudioLibrary) {
  std::vector<std::string> events;
  SetAudioEventSink([&](const str& name, bool hasValue, float value) {
    events.push_back(name.ToStdString() + (hasValue ? " " + std::to_string(static_cast<int>(value)) : ""));
  });
  struct SoundHost : FakeLoopHost {
    void SendAudioEvent(const str& name) override { GLogicalMediator::Instance().PlaySoundEvent(name, 0); }
  } host;
  // The name must be one the pause policy holds, or the loop would not stop and neither audio
  // event would be sent. With no level and no level window, only the stop itself happens.
  host.top = "comics";
  GMainLoop loop(&host);
  loop.HandleEvent(Event(kEventActivation, 0));
  loop.HandleEvent(Event(kEventActivation, 1));
  // The sink writes into a local vector by reference, so it is removed before the test returns.
  SetAudioEventSink(nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"Pause 0", "Unpause 0"}));
}

// --- start-up and shutdown -------------------------------------------------------------------

std::string CsvLog() {
  // When the user path resolves to nothing, the log is looked for in the working folder.
  str resolved = ResolvePath("user:debug_log.csv", false);
  return tbtest::ReadFile(resolved.Length() > 0 ? resolved.ToStdString() : std::string("debug_log.csv"));
}

// "<level> <message>" of the log's rows from the last one whose message is first.
std::vector<std::string> MessagesFrom(const std::string& first) {
  // Each row with the marker message empties the list, so what remains starts at its last
  // occurrence and rows of earlier tests drop out. If the marker never came, the list begins with
  // some unrelated row, and the check at the end empties it.
  std::vector<std::string> out;
  std::string log = CsvLog();
  size_t pos = 0;
  while (pos < log.size()) {
    size_t end = log.find('\n', pos);
    if (end == std::string::npos) end = log.size();
    std::string row = log.substr(pos, end - pos);
    pos = end + 1;
    std::vector<std::string> fields;  // id;time;level;module;message;file;line;
    size_t f = 0;
    // A field counts only once its closing semicolon is found. A row such as
    // "7;10:00;Info;test;main scripts;a.cpp;5;" gives seven fields, and fields 2 and 4 make "Info
    // main scripts". A row cut off before its fifth semicolon is skipped below.
    for (size_t semi; (semi = row.find(';', f)) != std::string::npos; f = semi + 1) {
      fields.push_back(row.substr(f, semi - f));
    }
    // The music scheduler ("VESK") may log between the rows under test.
    if (fields.size() < 5 || fields[3] == "VESK") continue;
    if (fields[4] == first) out.clear();
    out.push_back(fields[2] + " " + fields[4]);
  }
  // Nothing when the first row never came.
  if (!out.empty() && out.front().find(first) == std::string::npos) out.clear();
  return out;
}

// Without a per-user folder the log lands in the working folder: give each case its own.
class GameShutdownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mPrevious = GetCurrentDir().ToStdString();
    ASSERT_EQ(chdir(tbtest::MakeTempDir("shutdownlog").c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(mPrevious.c_str()), 0); }
  std::string mPrevious;
};

// ShutdownAudioAndKob takes a plain function pointer, which cannot carry captured state, so the
// count has to be a global and is reset before use.
int gShutdowns = 0;
void CountingShutdown() { ++gShutdowns; }
void ThrowingShutdown() { throw std::runtime_error("audio"); }

TEST_F(GameShutdownTest, TheAudioLibraryThenTheOutsideModuleWithTheirLogLines) {
  std::string calls = tbtest::MakeTempDir("kobshutdown") + "/calls.txt";
  // The stub library writes its calls to the file named here, so the variable and the library
  // folder must both be set before LoadKob.
  setenv("KOB_STUB_LOG", calls.c_str(), 1);
  platform::SetLibraryFolderForTesting(TB_KOB_STUB_DIR);
  GKobModule kob;
  kob.LoadKob();
  ASSERT_TRUE(kob.HasApi());
  gShutdowns = 0;
  ShutdownAudioAndKob(&CountingShutdown, kob);
  EXPECT_EQ(gShutdowns, 1);
  EXPECT_FALSE(kob.IsLoaded());
  EXPECT_FALSE(kob.HasApi());
  // The only line comes from loading the module; releasing it adds no further call to the stub's
  // log.
  EXPECT_EQ(tbtest::ReadFile(calls), "GetKobGameAPI 2000\n");
  EXPECT_EQ(MessagesFrom("Prepare for VeskShutdown()"),
            (std::vector<std::string>{"Info Prepare for VeskShutdown()", "Info VeskShutdown ok.",
                                      "Info Prepare for KOB shutdown", "Info KOB shutdown ok."}));
  platform::SetLibraryFolderForTesting("");
}

TEST_F(GameShutdownTest, AFailingAudioShutdownIsLoggedAndShutdownGoesOn) {
  platform::SetLibraryFolderForTesting(tbtest::MakeTempDir("nokob"));
  GKobModule kob;
  kob.LoadKob();
  // The marker is written after LoadKob, so anything that loading from an empty folder logs comes
  // before it and is not compared.
  GLOG(kLogInfo, "test", "failing shutdown");
  // The exception must not leave this call. It becomes the "VeskShutdown error!" row, and the
  // module's part still runs and reports ok although no library was there to load.
  ShutdownAudioAndKob(&ThrowingShutdown, kob);
  EXPECT_EQ(MessagesFrom("failing shutdown"),
            (std::vector<std::string>{"Info failing shutdown", "Info Prepare for VeskShutdown()",
                                      "Info VeskShutdown error!", "Info Prepare for KOB shutdown",
                                      "Info KOB shutdown ok."}));
  platform::SetLibraryFolderForTesting("");
}

TEST(GameStartTest, AMissingOrFailingMainScriptIsAnErrorAndTheGameGoesOn) {
  std::string folder = tbtest::MakeTempDir("mainscript");
  ASSERT_TRUE(tbtest::WriteFile(folder + "/assets/scripts/broken.lua", "this is not lua ("));
  ASSERT_TRUE(tbtest::WriteFile(folder + "/assets/scripts/good.lua", "gStarted = 1\nreturn function() coroutine.yield() end\n"));
  std::string previous = GetCurrentDir().ToStdString();
  ASSERT_EQ(chdir(folder.c_str()), 0);
  // The index is built from the current folder, so it has to come after both the script files and
  // the change of folder. The scripts are then found by names without "assets/".
  BuildAssetIndex("assets", "");
  TWindowScript script;
  GLOG(kLogInfo, "test", "main scripts");
  EXPECT_FALSE(StartMainScript(&script, "scripts/missing.lua"));
  EXPECT_FALSE(StartMainScript(&script, "scripts/broken.lua"));
  EXPECT_FALSE(StartMainScript(nullptr, "scripts/mainloop.lua"));
  // Running the file sets gStarted and returns a function. That function becomes the coroutine and
  // runs to its first yield, which is why the script then counts as yielded. A successful start
  // logs no row.
  EXPECT_TRUE(StartMainScript(&script, "scripts/good.lua"));
  EXPECT_EQ(script.GetGlobalNumber("gStarted"), 1);
  EXPECT_TRUE(script.IsYielded());
  EXPECT_EQ(MessagesFrom("main scripts"),
            (std::vector<std::string>{"Info main scripts", "Error The main script scripts/missing.lua is missing",
                                      "Error The main script scripts/broken.lua did not start",
                                      "Error No main window script for scripts/mainloop.lua"}));
  ASSERT_EQ(chdir(previous.c_str()), 0);
}

// Here its address is only compared with the installed creator; it is not called to make a window.
TWindow* NoWindow() { return nullptr; }

TWindowCreator CreatorOf(const char* name) {
  for (const GWindowTypeEntry& entry : GameWindowTypes()) {
    // Both sides are wrapped in str so that the characters are compared, not the two pointers. The
    // final null means an unknown name, but a known type without a creator gives null as well.
    if (str(entry.name) == str(name)) return entry.creator;
  }
  return nullptr;
}

// Each creator is tried; a name the table lacks is an error naming it and makes the whole
// installation false, the others are installed all the same.
using GameWindowCreatorLogTest = GameShutdownTest;
TEST_F(GameWindowCreatorLogTest, ARefusedTypeIsAnErrorNamingItAndTheOthersAreInstalled) {
  // The creator table is shared by the whole process, so the real creator is kept and installed
  // again by the second call below.
  TWindowCreator layer = CreatorOf("GSeparateLayer");
  ASSERT_NE(layer, nullptr);
  GLOG(kLogInfo, "test", "window creators");
  // TextEdit is accepted too, although it is not among GameWindowTypes(). It gets back the creator
  // it already has, so nothing changes for it.
  EXPECT_TRUE(SetGameWindowCreators({{"GSeparateLayer", &NoWindow}, {"TextEdit", TextEditWindowType().creator}}));
  EXPECT_EQ(CreatorOf("GSeparateLayer"), &NoWindow);
  // The refused first entry does not stop the second from being installed. The third differs from
  // a known name only in case and is refused, so names must match exactly and the restored creator
  // stays in place.
  EXPECT_FALSE(SetGameWindowCreators({{"NoSuchScreen", &NoWindow}, {"GSeparateLayer", layer}, {"gseparatelayer", &NoWindow}}));
  EXPECT_EQ(CreatorOf("GSeparateLayer"), layer);
  EXPECT_FALSE(SetGameWindowCreator("", &NoWindow));
  EXPECT_EQ(MessagesFrom("window creators"),
            (std::vector<std::string>{"Info window creators",
                                      "Error No window type \"NoSuchScreen\" in the game's table, its creator is not installed",
                                      "Error No window type \"gseparatelayer\" in the game's table, its creator is not installed",
                                      "Error No window type \"\" in the game's table, its creator is not installed"}));
  // Refused names are not added to the table as new entries.
  EXPECT_EQ(GameWindowTypes().size(), 66u);
}

}  // namespace
