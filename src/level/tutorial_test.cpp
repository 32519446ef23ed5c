/*
 * Drives the tutorial processor through its public calls and compares what it did with text logs
 * kept by fakes of the window manager, the clock and the screen. A typical test writes a small Lua
 * file into the test assets, loads it, reports actions, clicks or object creations, and reads the
 * name of the current entry. With these fakes time stands still until a test changes the clock,
 * and timers and button clicks take effect when the test updates the matching task list. The
 * fixture owns the fakes, the level, the script host and the processor, and the processor has to
 * go first because it works on the others through raw pointers.
 */
#include "src/level/tutorial.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/assets/assetmanager.h"
#include "core/files/file.h"
#include "core/files/file_test_fixture.h"
#include "core/script/luawrap.h"
#include "platform/platform.h"
#include "src/game/gamecore_test_util.h"
#include "src/game/gamelog.h"
#include "src/game/level.h"
#include "src/level/navgrid.h"

using namespace gametest;

namespace {

// Puts "|" after each element, the last included, so {"a", "b"} gives "a|b|" and an empty log
// gives "". One string comparison thus checks content, order and number of calls together.
std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += s + "|";
  return out;
}

// Writes each call as one line into log, in the order the calls come, so expected strings fix the
// order of presentation as well as its values. Flags print as 1 or 0.
struct FakeWindow : GTutorialWindowBase {
  void SetMessage(const str& t) override { log.push_back("msg " + t.ToStdString()); }
  void SetImage(const str& t) override { log.push_back("image " + t.ToStdString()); }
  void SetBackground(const str& t) override { log.push_back("bg " + t.ToStdString()); }
  void SetOkButton(bool visible, const str& name, TClickListener* l) override {
    log.push_back("ok " + std::to_string(visible) + " " + name.ToStdString());
    // Keeps the listener so that a test can press the button by calling OnClick on it. The pointer
    // is borrowed: the fake does not delete it, and it must not be used after the processor is
    // gone.
    ok = l;
  }
  void SetupSkipButton(bool skippable, const str& name, TClickListener* l, bool fixed) override {
    log.push_back("skip " + std::to_string(skippable) + " " + name.ToStdString() + " " + std::to_string(fixed));
    skip = l;
  }
  void ShowArrow(int i, bool show) override { log.push_back("arrow " + std::to_string(i) + " " + std::to_string(show)); }
  // Logs the edges as left, top, right, bottom, not as position and size. An entry "layout 2
  // 7,9,17,19" is therefore a box ten units wide and ten high.
  void Layout(int i, const TRect& r) override {
    log.push_back("layout " + std::to_string(i) + " " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                  std::to_string(r.right) + "," + std::to_string(r.bottom));
  }
  std::vector<std::string> log;
  TClickListener* ok = nullptr;
  TClickListener* skip = nullptr;
};

// Reuses one window for all names. Window calls go to calls and what is put into the window goes
// to window.log, so a test can check the two separately.
struct FakeWindows : GTutorialWindowManagerBase {
  bool Show(const str& name, bool stop, int x, int y, int bits, int delay) override {
    // An unlisted name fails before anything is recorded or changed, so a refused show leaves no
    // trace in calls. Tests use the name "absent" for this case.
    if (!known.count(name.ToStdString())) return false;
    calls.push_back("show " + name.ToStdString() + " " + std::to_string(stop) + " " + std::to_string(x) + " " +
                    std::to_string(y) + " " + std::to_string(bits) + " " + std::to_string(delay));
    shown = true;
    // Leaves in the log just what belongs to the latest show. The ok and skip listeners are not
    // cleared here, so after a second show they may still be those of the first.
    window.log.clear();
    return true;
  }
  void SetTransferring(int v) override { calls.push_back("transferring " + std::to_string(v)); }
  // Gives null before the first show and after a close, so code under test has to cope with there
  // being no window.
  GTutorialWindowBase* GetCurrentWindow() override { return shown ? &window : nullptr; }
  void Close() override {
    calls.push_back("close");
    shown = false;
  }
  std::set<std::string> known{"wnd"};
  std::vector<std::string> calls;
  bool shown = false;
  FakeWindow window;
};

// Returns the same time until a test adds to now. A timer of 500 started at 5000 can so be checked
// exactly at 5499 and at 5500.
struct FakeClock : GTutorialClock {
  uint32_t GetTime() override { return now; }
  uint32_t now = 5000;
};

// Answers lookups from maps that a test fills before it reports the starting action, and records
// arrow calls as text. A name that is not in a map makes the lookup fail, which is how tests model
// missing controls and places.
struct FakeScreen : GTutorialScreen {
  GLevel* GetLevel() override { return level; }
  float GetZoom() override { return zoom; }
  GNavigationGrid* GetGrid() override { return &grid; }
  bool FindControlRect(const str& n, TRect* r) override { return Find(controls, n, r); }
  bool FindNamedRect(const str& n, TRect* r) override { return Find(named, n, r); }
  bool GetObjectRect(GGameObject* o, TRect* r) override { return Find(objectRects, o->GetName(), r); }
  void HideLevelArrows() override { arrows.push_back("hide all"); }
  // The "move" prefix tells a following arrow apart from a placed one, whose line starts with the
  // index and ends in "show" or "hide". A test can so prove that an arrow was moved without being
  // shown again.
  void MoveLevelArrow(int i, const TRect& r) override {
    arrows.push_back("move " + std::to_string(i) + " " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                     std::to_string(r.right) + "," + std::to_string(r.bottom));
  }
  void PlaceLevelArrow(int i, const TRect& r, bool show) override {
    arrows.push_back(std::to_string(i) + " " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                     std::to_string(r.right) + "," + std::to_string(r.bottom) + (show ? " show" : " hide"));
  }
  // A value that was not stored gives the caller's default and is not added to ints. A test that
  // reads with ints[...] does add the key, with the value 0.
  int GetUserInt(const str& n, int def) override {
    auto it = ints.find(n.ToStdString());
    return it == ints.end() ? def : it->second;
  }
  void SetUserInt(const str& n, int v) override { ints[n.ToStdString()] = v; }
  bool AddWindowTask(TAnimTask* task) override {
    // Holds the tutorial timer, while the delayed work of the buttons goes to frameTasks. Keeping
    // the lists apart lets a test advance one without running the other. Returning true reports
    // the task as taken.
    windowTasks.Add(task);
    return true;
  }
  TTaskList* GetFrameTasks() override { return &frameTasks; }

  // Leaves *r as it was when the name is missing, so the result must be checked before the
  // rectangle is used.
  static bool Find(const std::map<std::string, TRect>& m, const str& n, TRect* r) {
    auto it = m.find(n.ToStdString());
    if (it == m.end()) return false;
    *r = it->second;
    return true;
  }
  GLevel* level = nullptr;
  float zoom = 1;
  GNavigationGrid grid;
  std::map<std::string, TRect> controls, named, objectRects;
  std::map<std::string, int> ints;
  std::vector<std::string> arrows;
  TTaskList windowTasks, frameTasks;
};

// Path as the loader gets it. Writing to the test tree needs "assets/" in front, which Load adds.
const char kLevelFile[] = "scripts/levels/tutorial_01.lua";

// Sets up a level numbered 3, a script host and the fakes for each test. The processor is not
// built here: Load makes it on first use, so a test can fill the level and the fakes beforehand.
class TutorialTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    // The log manager is one shared instance, so it is reset here to keep an earlier test's state
    // out of the log that some tests read back.
    GLogManager::Instance().Reset();
    AssignTypeIds();
    // The tests write no level data; the hook answers true for each load and has to be in place
    // before level.Load below. The number 3 passed there is the one the test of global tutorials
    // expects to find stored.
    GLevel::SetLoadHook([](GLevel&, const str&, int, bool) { return true; });
    level.Load("level", 3, false);
    screen.level = &level;
    // Collects each box as "caption: text" and answers OK at once, so an error box cannot hold up
    // the run. The lambda captures the fixture, so TearDown has to remove it before the fixture is
    // destroyed.
    platform::SetMessageBoxHandler([this](const std::string& text, const std::string& caption, unsigned) {
      boxes.push_back(caption + ": " + text);
      return platform::kIdOk;
    });
    // The test of the Lua Random function repeats the draws with a second generator seeded with 7,
    // so the two seeds have to stay equal and nothing else may draw from this one first.
    random.Seed(7);
  }
  void TearDown() override {
    // Destroy the processor while the windows, the clock, the screen, the random generator and the
    // script still exist, since it holds raw pointers to them and removes its globals from the
    // main script as it goes.
    processor.reset();
    platform::SetMessageBoxHandler(nullptr);
    GLevel::SetLoadHook(nullptr);
    FileLayerTest::TearDown();
  }
  GTutorialProcessor& Make() {
    GTutorialProcessor::Services s;
    s.windows = &windows;
    s.clock = &clock;
    s.screen = &screen;
    s.random = &random;
    // The assignment builds the new processor before it destroys an old one, so two would exist
    // for a moment and both would deal with the main script's globals. The callers here have none
    // at this point; a test that wants a fresh one resets processor first.
    processor = std::make_unique<GTutorialProcessor>(s);
    return *processor;
  }
  // Writes the level file (a "tutorials" table around the text) and loads it.
  bool Load(const std::string& tutorials, const char* file = kLevelFile) {
    // Callers pass just the entries of the table. Lua allows a comma after the last one, so the
    // texts may end in "," or not.
    Put(std::string("assets/") + file, "tutorials = {\n" + tutorials + "\n}\n");
    // The index is built after the write and before the load, so that it lists the new file. Tests
    // that write a file on their own have to do the same.
    BuildAssetIndex("assets", "");
    // An existing processor is kept, so a second Load works on the same entries and state. Tests
    // that need a clean start call processor.reset() before it.
    if (!processor) Make();
    return processor->LoadLevelTutorials(file);
  }
  // Registers the object with the level, which is what lets Obj find it by name and lets a
  // tutorial block it. The position matters to tests of an initor's pos and of arrows built from
  // an object's position.
  TestObject* Add(const char* name, float x = 100, float y = 100) {
    TestObject* o = Simple(name);
    o->SetPosition(TVec2(x, y));
    level.RegisterObject(o);
    return o;
  }
  // Returns null when the level has no such object, since the result of the search is not checked.
  // A misspelt name in a test is then reported as a null object instead of failing here.
  GGameObject* Obj(const char* name) {
    GGameObject* o = nullptr;
    level.FindAnyObject(name, &o);
    return o;
  }
  // Gives "-" when no tutorial is shown, so tests can compare both cases as plain strings without
  // touching a null entry.
  std::string Shown() { return processor->GetCurrent() ? processor->GetCurrent()->name.ToStdString() : "-"; }
  // Reads from the main script, where the onopen and onclose texts run. Tests let these texts
  // raise counters and read them here to see how often each ran.
  double Global(const char* name) { return host.script.GetGlobalNumber(name); }

  TAssetManager manager;
  TestHost host;
  GLevel level;
  FakeWindows windows;
  FakeClock clock;
  FakeScreen screen;
  TRandom random;
  std::vector<std::string> boxes;
  std::unique_ptr<GTutorialProcessor> processor;
};

// --- Definitions ------------------------------------------------------------------------------

TEST_F(TutorialTest, PointsAndPairsReadFromASubTableOrTheTableItself) {
  host.script.DoLuaString("t1 = { pos = { x = 3.9, y = -2.5 } } t2 = { x = 7 } t3 = { cell = { 4, 5.5 } } t4 = { 8 }");
  std::unique_ptr<TLuaTable> t1(host.script.GetGlobalTable("t1")), t2(host.script.GetGlobalTable("t2")),
      t3(host.script.GetGlobalTable("t3")), t4(host.script.GetGlobalTable("t4"));
  // Fractions are cut towards zero, not rounded down: 3.9 gives 3 and -2.5 gives -2, where
  // rounding down would give -3.
  EXPECT_EQ(ReadLuaPoint(t1.get(), "pos", GTutorialPoint(0, 0)), GTutorialPoint(3, -2));
  // Without a "pos" sub-table the table itself is read, and each coordinate falls back on its own:
  // x = 7 comes from the table and y = 9 from the default. The pair read from t4 works the same
  // way, 8 from the table and 6 from the default.
  EXPECT_EQ(ReadLuaPoint(t2.get(), "pos", GTutorialPoint(1, 9)), GTutorialPoint(7, 9));
  EXPECT_EQ(ReadIntPair(t3.get(), "cell", GTutorialPoint(0, 0)), GTutorialPoint(4, 5));
  EXPECT_EQ(ReadIntPair(t4.get(), "cell", GTutorialPoint(0, 6)), GTutorialPoint(8, 6));
  EXPECT_FALSE(GTutorialPoint().IsSet());
  TRandom r;
  r.Seed(1);
  for (int i = 0; i < 100; ++i) {
    float f = RandomUnitFloat(r);
    // The upper bound is inclusive on purpose of the arithmetic: a draw close to 2^32 does not fit
    // a float's 24 significant bits and can round up to exactly 1. Callers must not rely on a
    // result below 1.
    EXPECT_TRUE(f >= 0 && f <= 1);
  }
}

TEST_F(TutorialTest, EntriesAndTheirComponentsAreRead) {
  ASSERT_TRUE(Load(R"(
    t = {
      message = {
        OrderBlock = 2, msg = "hello", HideArrows = 1, bg = "bg.png", image = "pic.png", skipeable = 0,
        FixedSkipButton = true, SkipButtonId = "btn", window = "wnd", transferring = 0, delay = 250.7, stop = 1,
        position = { x = 10.8, y = -4, target = { 1, 2 } },
        not_block = { { id = "a" }, -1, { interface = true }, { x = 5, y = 6 }, "junk" },
        target = { -1, { id = "N", highlight_cell = { 1, -2 } }, "junk", { pos = { x = 1, y = 2 } } },
        close = { timer = 300, action = { "a", "", "b" }, click = { "A", { "B", "C" }, 7 }, button = "ok_btn" },
      },
      initor = { id = "obj", action = "act", wish = "w", not_disabled = 1, pos = { x = 2, y = 3 }, counter = 4,
                 wait_creating = 1, dependence = "missing", wait_tutorial = "alsomissing" },
      onopen = 'o()', onclose = 'c()', post_block = 1, next_tutorial = "n",
      allowed_points = { { 3, 4 }, { 5.9 } }, is_global = true,
    },
    not_a_table = 5,
    [7] = { message = {} },
  )"));
  // Links to the unknown names "missing" and "alsomissing" raise no error box, because this initor
  // is valid; they just leave the pointers null.
  EXPECT_TRUE(boxes.empty());
  GTutorialEntry* e = processor->FindEntry("t");
  ASSERT_TRUE(e);
  // A numeric key becomes the name, here "7". The plain number under not_a_table is passed over
  // without failing the rest of the file.
  EXPECT_TRUE(processor->FindEntry("7"));
  EXPECT_FALSE(processor->FindEntry("not_a_table"));
  GTutorialAction* a = e->action;
  EXPECT_EQ(a->orderBlock, 2);
  EXPECT_EQ(a->msg, "hello");
  EXPECT_TRUE(a->hideArrows);
  EXPECT_EQ(a->bg, "bg.png");
  EXPECT_EQ(a->image, "pic.png");
  EXPECT_FALSE(a->skipeable);
  EXPECT_TRUE(a->fixedSkipButton);
  EXPECT_EQ(a->skipButtonId, "btn");
  EXPECT_EQ(a->transferring, 0);
  EXPECT_EQ(a->delay, 250);
  EXPECT_TRUE(a->stop);
  EXPECT_EQ(a->x, 10);
  EXPECT_EQ(a->y, -4);
  // The listed targets 1 and 2 combine into the single value 3. A list holding 2 alone gives 2, as
  // the presentation test shows.
  EXPECT_EQ(a->targetBits, 3);
  // not_block: "a", block-all, position (5, 6); the interface filter without id or pos and the
  // string are dropped.
  ASSERT_EQ(a->notBlockLoaded.size(), 3u);
  EXPECT_EQ(a->notBlockLoaded[0]->id, "a");
  EXPECT_TRUE(a->notBlockLoaded[1]->blockAll);
  EXPECT_EQ(a->notBlockLoaded[2]->pos, GTutorialPoint(5, 6));
  EXPECT_TRUE(a->hasNotBlock);
  // target keeps an empty place for the string.
  ASSERT_EQ(a->targets.size(), 4u);
  EXPECT_TRUE(a->targets[0]->blockAll);
  EXPECT_EQ(a->targets[1]->id, "N");
  EXPECT_EQ(a->targets[1]->cellX, 1);
  EXPECT_EQ(a->targets[1]->cellY, -2);
  EXPECT_FALSE(a->targets[1]->pos.IsSet());
  // The null place keeps later targets at their index in the table. That index is also the arrow
  // number, so dropping the place would shift the arrows after it. Code that walks targets has to
  // skip null.
  EXPECT_EQ(a->targets[2], nullptr);
  EXPECT_EQ(a->targets[3]->pos, GTutorialPoint(1, 2));
  ASSERT_TRUE(a->close);
  EXPECT_EQ(a->close->timer, 300);
  // The list { "a", "", "b" } loses its empty string and is stored from last to first, so "b" has
  // to be reported before "a".
  EXPECT_EQ(a->close->actions, (std::vector<str>{"b", "a"}));
  // A plain string is a step with one name and a nested table is a step that any of its names
  // completes. The number 7 is neither, so two steps remain.
  ASSERT_EQ(a->close->clickSteps.size(), 2u);
  EXPECT_EQ(a->close->clickSteps[1], (std::set<str>{"B", "C"}));
  EXPECT_EQ(a->close->button, "ok_btn");
  GTutorialInitor* i = e->initor;
  ASSERT_TRUE(i);
  EXPECT_EQ(i->id, "obj");
  EXPECT_EQ(i->action, "act");
  EXPECT_EQ(i->wish, "w");
  EXPECT_TRUE(i->notDisabled);
  EXPECT_EQ(i->pos, GTutorialPoint(2, 3));
  EXPECT_EQ(i->counter, 4);
  EXPECT_TRUE(i->creationWait);
  EXPECT_EQ(i->dependence, nullptr);  // unknown names set no condition
  EXPECT_EQ(i->waitTutorial, nullptr);
  EXPECT_EQ(e->onOpen, "o()");
  EXPECT_EQ(e->onClose, "c()");
  EXPECT_TRUE(e->postBlock);
  EXPECT_EQ(e->nextTutorial, "n");
  // The incomplete point { 5.9 } is kept: its column is cut to 5 and the missing row becomes 0.
  EXPECT_EQ(e->allowedPoints, (std::vector<std::pair<int, int>>{{3, 4}, {5, 0}}));
  EXPECT_TRUE(e->isGlobal);

  GTutorialEntry* d = processor->FindEntry("7");
  EXPECT_FALSE(d->initor);
  EXPECT_TRUE(d->action->skipeable);
  EXPECT_EQ(d->action->transferring, 1);
  EXPECT_FALSE(d->action->hasNotBlock);
  EXPECT_FALSE(d->action->close);
}

TEST_F(TutorialTest, TargetMinusOneAloneAndSingleFilterTables) {
  ASSERT_TRUE(Load(R"(
    a = { message = { target = -1, not_block = -1 } },
    b = { message = { target = { id = "N" }, close = { click = "A" } } },
    c = { message = { close = { nothing = 1 } } },
  )"));
  GTutorialAction* a = processor->FindEntry("a")->action;
  ASSERT_EQ(a->targets.size(), 1u);
  EXPECT_TRUE(a->targets[0]->blockAll);
  ASSERT_EQ(a->notBlockLoaded.size(), 1u);
  EXPECT_TRUE(a->hasNotBlock);
  GTutorialAction* b = processor->FindEntry("b")->action;
  ASSERT_EQ(b->targets.size(), 1u);
  EXPECT_EQ(b->targets[0]->id, "N");
  ASSERT_TRUE(b->close);
  EXPECT_EQ(b->close->clickSteps, (std::vector<std::set<str>>{{"A"}}));
  // A close table without a known way of closing makes no close object at all, so users of
  // action->close must expect null even when the Lua text has the table.
  EXPECT_FALSE(processor->FindEntry("c")->action->close);
}

TEST_F(TutorialTest, AnEntryWithoutMessageRunsItsTextOnceAndIsNotMade) {
  host.script.DoLuaString("runs = 0");
  ASSERT_TRUE(Load(R"( r = { run = "runs = runs + 1", initor = { action = "x" } }, s = { message = 3 } )"));
  // The text runs while the file is loaded. Since no entry is made, its initor is not registered
  // either, and the later report of "x" leaves the count at 1.
  EXPECT_EQ(Global("runs"), 1);
  EXPECT_FALSE(processor->FindEntry("r"));
  EXPECT_FALSE(processor->FindEntry("s"));
  processor->OnAction(nullptr, "x");
  EXPECT_EQ(Global("runs"), 1);
}

TEST_F(TutorialTest, FileGlobalsOfTheTutorialState) {
  ASSERT_TRUE(Load(R"(
    g = { message = { msg = tostring(gMacBuild) .. "/" .. GetCurrentLevel() .. "/" .. GetParamI("x") ..
                      "/" .. tostring(SetParamI("x", 3) == nil) .. "/" .. tostring(ScriptDump("text") == nil) } },
    r = { message = { msg = Random(3, 5) .. "," .. Random(3, 5) .. "," .. Random(-2, -2) .. "," .. Random(1.9, 1.2) } },
  )"));
  // Fixes what the tutorial files see: gMacBuild is false, GetCurrentLevel() gives 0 although the
  // fixture loaded level 3, GetParamI("x") gives 1, and SetParamI and ScriptDump return nil.
  EXPECT_EQ(processor->FindEntry("g")->action->msg, "false/0/1/true/true");
  // The injected generator decides the draws.
  TRandom copy;
  copy.Seed(7);
  // Scales the 32-bit draw to a fraction below 1, spreads it over hi - lo + 1 values and cuts it
  // to an integer. For 3 to 5 a draw in the middle of the range gives 0.5 * 3 + 3 = 4.5, so 4.
  auto draw = [&](int lo, int hi) { return static_cast<int>(copy.NextUInt32() * 2.3283063671497593e-10 * (hi - lo + 1) + lo); };
  // The draws sit in separate variables to fix their order, since the order in which function
  // arguments are evaluated is not specified in C++. It has to match the Lua text from left to
  // right. The last pair is (1, 1) because 1.9 and 1.2 are cut first.
  int a = draw(3, 5), b = draw(3, 5), c = draw(-2, -2), d = draw(1, 1);
  EXPECT_EQ(processor->FindEntry("r")->action->msg, str::Format("%d,%d,%d,%d", a, b, c, d));
}

TEST_F(TutorialTest, BrokenFilesLoadNothing) {
  Make();
  EXPECT_FALSE(processor->LoadTutorialFile("scripts/levels/tutorial_09.lua"));
  struct {
    const char* text;
  } cases[] = {{"tutorials = { a = { message = {} } "}, {"x = 1"}, {"tutorials = 5"},
               {"tutorials = { a = { message = {} } } error('late')"}};
  for (auto& c : cases) {
    Put(std::string("assets/") + kLevelFile, c.text);
    BuildAssetIndex("assets", "");
    // The cases are a syntax error, no tutorials table, a value that is not a table, and an error
    // raised after the table was filled. Even the last one must leave no entry, so a script has to
    // run to its end before its table counts.
    EXPECT_FALSE(processor->LoadTutorialFile(kLevelFile)) << c.text;
    EXPECT_FALSE(processor->FindEntry("a")) << c.text;
  }
}

TEST_F(TutorialTest, AnInvalidInitorWithALinkShowsTheErrorBoxInUtf8) {
  ASSERT_TRUE(Load(R"(
    one = { message = {}, initor = { id = "x", dependence = "two" } },
    two = { message = {}, initor = { wait_tutorial = "one" } },
    three = { message = {}, initor = { id = "only" } },
  )"));
  // The order in which Lua walks a table is not specified, so the boxes are sorted before the
  // comparison.
  std::sort(boxes.begin(), boxes.end());
  EXPECT_EQ(boxes, (std::vector<std::string>{
                       "Error: Initor для туториала 'one' не создан(не указаны необходимые параметры)",
                       "Error: Initor для туториала 'two' не создан(не указаны необходимые параметры)"}));
  EXPECT_FALSE(processor->FindEntry("one")->initor);
  // "three" loses its initor as well, but without a box: an id alone is not enough to start a
  // tutorial, and the message appears just for initors that name a link.
  EXPECT_FALSE(processor->FindEntry("three")->initor);
}

TEST_F(TutorialTest, ANameLoadedAgainReplacesTheOldTutorial) {
  ASSERT_TRUE(Load(R"( a = { message = { window = "wnd", msg = "old", close = { action = "z" } }, initor = { action = "go" } } )"));
  processor->OnAction(nullptr, "go");
  EXPECT_EQ(Shown(), "a");
  Put("assets/scripts/levels/tutorials.lua",
      "tutorials = { a = { message = { msg = 'new' }, initor = { action = 'go' } } }");
  BuildAssetIndex("assets", "");
  ASSERT_TRUE(processor->LoadTutorialFile("scripts/levels/tutorials.lua"));
  // The replaced entry was on screen, so loading the new one also has to clear the current
  // tutorial; otherwise it would point to a deleted entry.
  EXPECT_EQ(Shown(), "-");
  EXPECT_EQ(processor->FindEntry("a")->action->msg, "new");
  // The entry belongs to the file that defined it last, so unloading that path removes it, and
  // with it the start on "go".
  processor->UnloadTutorials("scripts/levels/tutorials.lua");
  EXPECT_FALSE(processor->FindEntry("a"));
  processor->OnAction(nullptr, "go");
  EXPECT_EQ(Shown(), "-");
}

// --- Starting ---------------------------------------------------------------------------------

const char kCounted[] = R"(
  t = { message = { window = "wnd", close = { action = "done" } }, initor = { action = "tick", counter = 3 } },
)";

TEST_F(TutorialTest, ACounterOfThreeStartsOnTheThirdReport) {
  ASSERT_TRUE(Load(kCounted));
  processor->OnAction(nullptr, "tick");
  processor->OnAction(nullptr, "tick");
  EXPECT_EQ(Shown(), "-");
  processor->OnAction(nullptr, "tick");
  EXPECT_EQ(Shown(), "t");
  processor->OnAction(nullptr, "done");
  EXPECT_EQ(Shown(), "-");
  // Done: no further start until a reset, which also restores the counter.
  processor->OnAction(nullptr, "tick");
  EXPECT_EQ(Shown(), "-");
  processor->ResetState();
  processor->OnAction(nullptr, "tick");
  processor->OnAction(nullptr, "tick");
  EXPECT_EQ(Shown(), "-");
  processor->OnAction(nullptr, "tick");
  EXPECT_EQ(Shown(), "t");
}

TEST_F(TutorialTest, InitorTestsIdPositionAndIsWork) {
  // The objects differ in y alone, 20 against 21, so the position test below passes just when both
  // coordinates are compared.
  Add("A", 10, 20);
  Add("B", 10, 21);
  ASSERT_TRUE(Load(R"(
    byid = { message = { window = "wnd", close = { action = "x" } }, initor = { action = "go", id = "A" } },
    bypos = { message = { window = "wnd", close = { action = "x" } }, initor = { action = "here", x = 10, y = 21 } },
    work = { message = { window = "wnd", close = { action = "x" } }, initor = { action = "w", isWork = function() return allowed end } },
  )"));
  processor->OnAction(Obj("B"), "go");
  processor->OnAction(nullptr, "go");
  EXPECT_EQ(Shown(), "-");
  processor->OnAction(Obj("A"), "go");
  EXPECT_EQ(Shown(), "byid");
  EXPECT_EQ(processor->GetCurrent()->argument, Obj("A"));
  processor->OnAction(nullptr, "x");
  processor->OnAction(Obj("A"), "here");
  EXPECT_EQ(Shown(), "-");
  processor->OnAction(Obj("B"), "here");
  EXPECT_EQ(Shown(), "bypos");
  processor->OnAction(nullptr, "x");
  // No script sets the global "allowed", so the function returns nil, which counts as a refusal.
  processor->OnAction(nullptr, "w");
  EXPECT_EQ(Shown(), "-");
  // The entry "work" still holds a Lua function in its initor, so this also covers deleting an
  // entry that refers into a script.
  processor->DeleteAll();
  EXPECT_FALSE(processor->FindEntry("work"));
}

TEST_F(TutorialTest, CreationOfANamedObjectStartsATutorial) {
  ASSERT_TRUE(Load(R"(
    c = { message = { window = "wnd", close = { action = "x" } }, initor = { id = "cow_1", wait_creating = 1 } },
  )"));
  TestObject* other = Add("cow_2");
  processor->OnObjectCreated(other);
  processor->OnObjectCreated(nullptr);
  EXPECT_EQ(Shown(), "-");
  TestObject* cow = Add("cow_1");
  processor->OnObjectCreated(cow);
  EXPECT_EQ(Shown(), "c");
  EXPECT_EQ(processor->GetCurrent()->argument, cow);
}

// --- Closing ----------------------------------------------------------------------------------

TEST_F(TutorialTest, CloseActionsAreMatchedFromTheLastToTheFirst) {
  // The awaited order is "b", "a". In the first run "a" comes too early and is ignored, "b" is
  // accepted, and the tutorial goes on waiting for "a". The reset then has to drop this progress,
  // or the second run would start halfway.
  ASSERT_TRUE(Load(R"( t = { message = { window = "wnd", close = { action = { "a", "b" } } }, initor = { action = "go" } } )"));
  processor->OnAction(nullptr, "go");
  processor->OnAction(nullptr, "a");
  processor->OnAction(nullptr, "b");
  EXPECT_EQ(Shown(), "t");  // a then b leaves it open
  processor->ResetState();
  processor->OnAction(nullptr, "go");
  processor->OnAction(nullptr, "b");
  EXPECT_EQ(Shown(), "t");
  processor->OnAction(nullptr, "a");
  EXPECT_EQ(Shown(), "-");
}

TEST_F(TutorialTest, ClickStepsCloseAfterEachSetInTurn) {
  Add("A");
  Add("B");
  Add("C");
  ASSERT_TRUE(Load(R"( t = { message = { window = "wnd", close = { click = { "A", { "B", "C" } } } }, initor = { action = "go" } } )"));
  struct {
    std::vector<const char*> clicks;
    bool open;
  } cases[] = {{{"B", "A"}, true}, {{"A"}, true}, {{"A", "A"}, true}, {{"A", "C"}, false}, {{"B", "A", "B"}, false}};
  // Step one accepts "A" and step two "B" or "C". In { "B", "A" } the first click does not count
  // and the second only reaches step two, so it stays open; { "B", "A", "B" } goes on to close it.
  // Clicks that do not count are still allowed, since the entry has no not_block.
  for (auto& c : cases) {
    processor->ResetState();
    processor->OnAction(nullptr, "go");
    ASSERT_EQ(Shown(), "t");
    for (const char* name : c.clicks) EXPECT_TRUE(processor->OnClick(Obj(name)));
    EXPECT_EQ(Shown() == "t", c.open) << c.clicks.size();
  }
}

TEST_F(TutorialTest, TheTimerClosesTheTutorialOnThePlatformTime) {
  ASSERT_TRUE(Load(R"( t = { message = { window = "wnd", close = { timer = 500 } }, initor = { action = "go" } } )"));
  processor->OnAction(nullptr, "go");
  ASSERT_EQ(Shown(), "t");
  EXPECT_EQ(screen.windowTasks.Count(), 1);
  // The limit is inclusive: after 499 the tutorial is open, and at exactly 500 the next update
  // closes it. Advancing the clock alone does nothing.
  clock.now += 499;
  screen.windowTasks.Update(0);
  EXPECT_EQ(Shown(), "t");
  clock.now += 1;
  screen.windowTasks.Update(0);
  EXPECT_EQ(Shown(), "-");
  // The count is read after one more update, which gives the list the chance to drop the timer
  // once its tutorial has closed.
  screen.windowTasks.Update(0);
  EXPECT_EQ(screen.windowTasks.Count(), 0);
}

TEST_F(TutorialTest, AnEmptyMessageShowsAWindowWithoutTextArrowsOrButtonsAndTheTimerStillCloses) {
  ASSERT_TRUE(Load(R"( t = { message = { window = "wnd", image = "p", target = { id = "A" }, close = { timer = 10, button = "b" } },
                          initor = { action = "go" } } )"));
  processor->OnAction(nullptr, "go");
  // With no msg the presentation ends after image and background: neither button is set up and no
  // arrow is touched, not even to hide it. Such a tutorial cannot be closed by its button, so the
  // timer matters.
  EXPECT_EQ(Join(windows.window.log), "image p|bg |");
  EXPECT_TRUE(screen.arrows.empty());
  clock.now += 10;
  screen.windowTasks.Update(0);
  EXPECT_EQ(Shown(), "-");
}

TEST_F(TutorialTest, TheCloseButtonHidesTheTutorialOneFrameLater) {
  ASSERT_TRUE(Load(R"( t = { message = { window = "wnd", msg = "m", close = { button = "ok_btn" } }, initor = { action = "go" },
                          onclose = "closed = 1" } )"));
  processor->OnAction(nullptr, "go");
  ASSERT_TRUE(windows.window.ok);
  // The click only queues the closing. The first frame update leaves the tutorial open and the
  // second one closes it, so the listener is not deleted or changed from within its own call.
  windows.window.ok->OnClick();
  EXPECT_EQ(Shown(), "t");
  EXPECT_EQ(screen.frameTasks.Count(), 1);
  screen.frameTasks.Update(1);
  EXPECT_EQ(Shown(), "t");
  screen.frameTasks.Update(1);
  EXPECT_EQ(Shown(), "-");
  EXPECT_EQ(Global("closed"), 1);
  EXPECT_EQ(screen.frameTasks.Count(), 0);
}

TEST_F(TutorialTest, AWindowThatCannotBeShownClosesTheTutorial) {
  ASSERT_TRUE(Load(R"(
    t = { message = { window = "absent", close = { action = "x" } }, initor = { action = "go" }, next_tutorial = "n" },
    n = { message = { window = "wnd", close = { action = "x" } } },
  )"));
  processor->OnAction(nullptr, "go");
  // A failed show counts as a full close: the entry is done and its next tutorial follows. The
  // single timer task below belongs to "n", so the failed entry leaves none behind.
  EXPECT_TRUE(processor->FindEntry("t")->done);
  EXPECT_EQ(Shown(), "n");
  EXPECT_EQ(screen.windowTasks.Count(), 1);
}

// --- Queue, links and modes --------------------------------------------------------------------

TEST_F(TutorialTest, OneActionStartsTheFirstPassingTutorialAndQueuesTheOtherWhileShown) {
  ASSERT_TRUE(Load(R"(
    a = { message = { window = "wnd", close = { action = "x" } }, initor = { action = "go" } },
    b = { message = { window = "wnd", close = { action = "x" } }, initor = { action = "go" } },
  )"));
  processor->OnAction(nullptr, "go");
  EXPECT_EQ(Shown(), "a");
  // Both entries wait for "go", but the search ends once one has been started, so "b" is not
  // queued by this report. It joins the queue with the next one, while "a" is on screen.
  EXPECT_EQ(processor->GetQueueSize(), 0u);
  processor->OnAction(nullptr, "go");
  processor->OnAction(nullptr, "go");  // queued once
  EXPECT_EQ(processor->GetQueueSize(), 1u);
  // One report closes one tutorial. "b" takes the place of "a" during this call and needs an "x"
  // of its own.
  processor->OnAction(nullptr, "x");
  EXPECT_EQ(Shown(), "b");
  processor->OnAction(nullptr, "x");
  EXPECT_EQ(Shown(), "-");
}

TEST_F(TutorialTest, NextTutorialGoesAheadOfTheQueueAndWaitersStay) {
  ASSERT_TRUE(Load(R"(
    first = { message = { window = "wnd", close = { action = "x" } }, initor = { action = "go" }, next_tutorial = "next" },
    waiter = { message = { window = "wnd", close = { action = "x" } }, initor = { action = "w", wait_tutorial = "never" } },
    older = { message = { window = "wnd", close = { action = "x" } }, initor = { action = "o" } },
    next = { message = { window = "wnd", close = { action = "x" } }, next_tutorial = "unknown" },
    never = { message = { window = "wnd", close = { action = "x" } } },
  )"));
  EXPECT_EQ(processor->FindEntry("waiter")->initor->waitTutorial, processor->FindEntry("never"));
  processor->OnAction(nullptr, "go");
  processor->OnAction(nullptr, "w");
  processor->OnAction(nullptr, "o");
  // The queue now holds "waiter" and "older". Closing "first" shows "next" ahead of both. Closing
  // "next" names an unknown tutorial, which is ignored, and the queue then passes over "waiter",
  // whose awaited tutorial is not done, and shows "older".
  EXPECT_EQ(processor->GetQueueSize(), 2u);
  processor->OnAction(nullptr, "x");
  EXPECT_EQ(Shown(), "next");
  processor->OnAction(nullptr, "x");
  EXPECT_EQ(Shown(), "older");  // the waiter stays queued
  processor->OnAction(nullptr, "x");
  EXPECT_EQ(Shown(), "-");
  EXPECT_EQ(processor->GetQueueSize(), 1u);
  processor->ShowTutorialByName("never", nullptr, false);
  processor->ShowTutorialByName("nobody", nullptr, false);
  EXPECT_EQ(Shown(), "never");
  processor->OnAction(nullptr, "x");
  EXPECT_EQ(Shown(), "waiter");
}

TEST_F(TutorialTest, DependenceKeepsATutorialFromStarting) {
  ASSERT_TRUE(Load(R"(
    base = { message = { window = "wnd", close = { action = "x" } }, initor = { action = "b" } },
    dep = { message = { window = "wnd", close = { action = "x" } }, initor = { action = "d", dependence = "base" } },
  )"));
  // The refused report is dropped, not queued, so "d" has to be reported again after "base" is
  // done.
  processor->OnAction(nullptr, "d");
  EXPECT_EQ(Shown(), "-");
  processor->OnAction(nullptr, "b");
  processor->OnAction(nullptr, "x");
  processor->OnAction(nullptr, "d");
  EXPECT_EQ(Shown(), "dep");
  // Deleting the linked tutorial clears the slot.
  processor->OnAction(nullptr, "x");
  Put("assets/scripts/levels/other.lua", "tutorials = { base = { message = {} } }");
  BuildAssetIndex("assets", "");
  ASSERT_TRUE(processor->LoadTutorialFile("scripts/levels/other.lua"));
  // The new "base" has the same name, but the link stays null, so "dep" no longer depends on it.
  // Without clearing the slot it would point to the deleted entry.
  EXPECT_EQ(processor->FindEntry("dep")->initor->dependence, nullptr);
}

const char kSkip[] = R"(
  s = { message = { window = "wnd", msg = "m", close = { action = "x" } }, initor = { action = "go" },
        onopen = "opens = opens + 1", onclose = "closes = closes + 1", next_tutorial = "follow" },
  follow = { message = { window = "wnd", close = { action = "x" } }, onopen = "follows = follows + 1",
             next_tutorial = "last" },
  last = { message = { window = "wnd", skipeable = 0, close = { action = "x" } }, onopen = "lasts = 1" },
)";

TEST_F(TutorialTest, SkipModeClosesSilentlyButNextTutorialsStillFollow) {
  // OnTutorialSkipped is looked up in the main script and called once for the skip, however many
  // tutorials the skip then closes.
  host.script.DoLuaString("opens = 0 closes = 0 follows = 0 skipped = 0 function OnTutorialSkipped() skipped = skipped + 1 end");
  ASSERT_TRUE(Load(kSkip));
  processor->OnAction(nullptr, "go");
  ASSERT_EQ(Shown(), "s");
  EXPECT_EQ(Global("opens"), 1);
  ASSERT_TRUE(windows.window.skip);
  windows.window.skip->OnClick();
  screen.frameTasks.Update(1);
  EXPECT_EQ(Shown(), "s");
  screen.frameTasks.Update(1);
  EXPECT_TRUE(processor->IsSkipMode());
  EXPECT_EQ(Global("skipped"), 1);
  EXPECT_EQ(Global("closes"), 0);
  // "follow" opened and closed silently; "last" is not skippable and is shown.
  EXPECT_TRUE(processor->FindEntry("follow")->done);
  EXPECT_EQ(Global("follows"), 0);
  EXPECT_EQ(Shown(), "last");
  EXPECT_EQ(Global("lasts"), 1);
}

// A step the player did ahead of the tutorial passes unseen, whichever way the chain reaches it;
// a step without "pass_if_done", or one done only in part, is shown; a reset forgets the actions.
TEST_F(TutorialTest, AStepWhoseActionsCameBeforeItPassesOnUnseen) {
  host.script.DoLuaString("opens = ''");
  const char* text = R"(
    serve = { message = { window = "wnd", msg = "m", close = { action = "accept" } }, initor = { action = "go" },
              onopen = "opens = opens .. 'serve,'", next_tutorial = "plant", pass_if_done = true },
    plant = { message = { window = "wnd", msg = "m", close = { action = { "dig", "seed" } } },
              onopen = "opens = opens .. 'plant,'", next_tutorial = "sell", pass_if_done = true },
    sell = { message = { window = "wnd", msg = "m", close = { action = "sold" } },
             onopen = "opens = opens .. 'sell,'", next_tutorial = "plain", pass_if_done = true },
    plain = { message = { window = "wnd", msg = "m", close = { action = "accept" } },
              onopen = "opens = opens .. 'plain,'" },
  )";
  ASSERT_TRUE(Load(text));
  processor->OnAction(nullptr, "accept");
  processor->OnAction(nullptr, "seed");
  processor->OnAction(nullptr, "sold");
  processor->OnAction(nullptr, "go");
  // "serve" passed; "plant" waits for "dig" too; then "sell" passes and "plain" is shown.
  EXPECT_EQ(Shown(), "plant");
  EXPECT_TRUE(processor->FindEntry("serve")->done);
  // Both actions are reported while "plant" is open, "seed" first because the list is matched from
  // its end. The earlier "sold" then lets "sell" pass, while "plain" lacks the flag and is shown
  // although "accept" was reported.
  processor->OnAction(nullptr, "seed");
  processor->OnAction(nullptr, "dig");
  EXPECT_EQ(Shown(), "plain");
  EXPECT_TRUE(processor->FindEntry("sell")->done);
  EXPECT_EQ(host.script.GetGlobalString("opens").ToStdString(), "plant,plain,");

  processor->ResetState();
  host.script.DoLuaString("opens = ''");
  processor->OnAction(nullptr, "go");
  EXPECT_EQ(Shown(), "serve");
  EXPECT_EQ(host.script.GetGlobalString("opens").ToStdString(), "serve,");
}

// A step's "back" action undoes what led to it: the step closes and the earlier step is shown
// again (not passed as done), and the chain goes on from there as before.
TEST_F(TutorialTest, AnActionThatUndoesTheStepBeforeLeadsBackToIt) {
  host.script.DoLuaString("opens = ''");
  const char* text = R"(
    seed = { message = { window = "wnd", msg = "m", close = { action = "take" } }, initor = { action = "go" },
             onopen = "opens = opens .. 'seed,'", next_tutorial = "plant", pass_if_done = true },
    plant = { message = { window = "wnd", msg = "m", close = { action = "planted", back = { put_back = "seed" } } },
              onopen = "opens = opens .. 'plant,'", next_tutorial = "water", pass_if_done = true },
    water = { message = { window = "wnd", msg = "m", close = { action = "watered" } },
              onopen = "opens = opens .. 'water,'" },
  )";
  ASSERT_TRUE(Load(text));
  processor->OnAction(nullptr, "go");
  processor->OnAction(nullptr, "take");
  EXPECT_EQ(Shown(), "plant");
  // A back action of another step, or before its step, changes nothing.
  processor->OnAction(nullptr, "watered_back");
  EXPECT_EQ(Shown(), "plant");
  processor->OnAction(nullptr, "put_back");
  // "seed" has pass_if_done and "take" was reported before, so it would pass unseen at once if
  // going back did not also forget that report.
  EXPECT_EQ(Shown(), "seed");
  EXPECT_FALSE(processor->FindEntry("plant")->open);
  processor->OnAction(nullptr, "take");
  EXPECT_EQ(Shown(), "plant");
  processor->OnAction(nullptr, "planted");
  EXPECT_EQ(Shown(), "water");
  // Once the step has closed, its back action leads nowhere.
  processor->OnAction(nullptr, "put_back");
  EXPECT_EQ(Shown(), "water");
  EXPECT_EQ(host.script.GetGlobalString("opens").ToStdString(), "seed,plant,seed,plant,water,");
}

TEST_F(TutorialTest, AGlobalTutorialSeenOnLevelThreeIsSilentElsewhere) {
  host.script.DoLuaString("opens = 0");
  const char* text = R"( g = { message = { window = "wnd", close = { action = "x" } }, initor = { action = "go" },
                              is_global = true, onopen = "opens = opens + 1" } )";
  ASSERT_TRUE(Load(text));
  processor->OnAction(nullptr, "go");
  EXPECT_EQ(Shown(), "g");
  EXPECT_EQ(screen.ints["tutorial_g"], 3);
  processor->OnAction(nullptr, "x");
  struct {
    int level;
    bool shown;
  } cases[] = {{4, false}, {3, true}, {1, false}};
  for (auto& c : cases) {
    // Lives for one pass of the loop, so screen.level has to point back to the fixture's level
    // before the pass ends.
    GLevel other;
    other.Load("level", c.level, false);
    screen.level = &other;
    processor->ResetState();
    double before = Global("opens");
    processor->OnAction(nullptr, "go");
    // The stored number is the level where the tutorial was first shown, 3. On that level it
    // appears again after a reset; on 4 and 1 it passes without a window and without its onopen
    // text.
    EXPECT_EQ(Shown() == "g", c.shown) << c.level;
    EXPECT_EQ(Global("opens") - before, c.shown ? 1 : 0) << c.level;
    EXPECT_EQ(screen.ints["tutorial_g"], 3);
    processor->CloseTutorial(true);
    screen.level = &level;
  }
}

TEST_F(TutorialTest, PostBlockRefusesClicksUntilTheNextTutorialOpens) {
  TestObject* a = Add("A");
  ASSERT_TRUE(Load(R"(
    p = { message = { window = "wnd", close = { action = "x" } }, initor = { action = "go" }, post_block = 1 },
    q = { message = { window = "wnd", close = { action = "x" } }, initor = { action = "next" } },
  )"));
  EXPECT_TRUE(processor->OnClick(a));
  processor->OnAction(nullptr, "go");
  processor->OnAction(nullptr, "x");
  // The refusal outlasts the tutorial itself: nothing is shown, yet objects are blocked and even a
  // click on nothing is refused. It ends when "q" opens, and "q" has no post_block, so closing it
  // frees the level.
  EXPECT_TRUE(processor->AreClicksRefused());
  EXPECT_TRUE(level.IsTutorialBlocked());
  EXPECT_TRUE(a->blocked);
  EXPECT_FALSE(processor->OnClick(a));
  EXPECT_FALSE(processor->OnClick(nullptr));
  processor->OnAction(nullptr, "next");
  EXPECT_FALSE(processor->AreClicksRefused());
  EXPECT_TRUE(processor->OnClick(a));
  processor->OnAction(nullptr, "x");
  EXPECT_FALSE(level.IsTutorialBlocked());
  EXPECT_TRUE(processor->OnClick(a));
}

TEST_F(TutorialTest, NotBlockFiltersByOrderBlock) {
  Add("a");
  Add("b");
  Add("c");
  // With 0 the listed objects may be clicked in any order and again. With 1 they must come in list
  // order, once each, so "b" is refused until "a" was clicked. With 2 each counts once; the row
  // clicks them in list order, so it does not show whether order matters there.
  struct {
    int orderBlock;
    std::vector<const char*> clicks;
    std::vector<bool> allowed;
  } cases[] = {
      {0, {"a", "a", "b", "c"}, {true, true, true, false}},
      {1, {"b", "a", "a", "b", "b"}, {false, true, false, true, false}},
      {2, {"a", "a", "b", "b", "c"}, {true, false, true, false, false}},
  };
  for (auto& c : cases) {
    // Load keeps an existing processor, so each row drops it to start without the previous row's
    // open tutorial and filter progress. The three objects stay in the level.
    processor.reset();
    ASSERT_TRUE(Load(str::Format(R"( t = { message = { window = "wnd", OrderBlock = %d, not_block = { { id = "a" }, { id = "b" } },
                                              close = { action = "x" } }, initor = { action = "go" } } )",
                                 c.orderBlock)
                         .ToStdString()));
    processor->OnAction(nullptr, "go");
    ASSERT_EQ(Shown(), "t");
    EXPECT_FALSE(static_cast<TestObject*>(Obj("a"))->blocked);
    EXPECT_TRUE(static_cast<TestObject*>(Obj("c"))->blocked);
    for (size_t i = 0; i < c.clicks.size(); ++i) {
      EXPECT_EQ(processor->OnClick(Obj(c.clicks[i])), c.allowed[i]) << c.orderBlock << " click " << i;
    }
  }
  // Without not_block every click report is allowed though every object is blocked.
  processor.reset();
  ASSERT_TRUE(Load(R"( t = { message = { window = "wnd", close = { action = "x" } }, initor = { action = "go" } } )"));
  processor->OnAction(nullptr, "go");
  EXPECT_TRUE(static_cast<TestObject*>(Obj("a"))->blocked);
  EXPECT_TRUE(processor->OnClick(Obj("c")));
}

TEST_F(TutorialTest, ABlockAllFilterKeepsOnlyTheTriggeringObject) {
  TestObject* a = Add("a");
  TestObject* b = Add("b");
  ASSERT_TRUE(Load(R"( t = { message = { window = "wnd", not_block = -1, close = { action = "x" } }, initor = { action = "go" } } )"));
  // The object passed here becomes the tutorial's argument and is the one exception to the
  // block-all filter. Had null been passed, there would be no such exception.
  processor->OnAction(b, "go");
  EXPECT_TRUE(a->blocked);
  EXPECT_FALSE(b->blocked);
  EXPECT_FALSE(processor->OnClick(a));
  EXPECT_TRUE(processor->OnClick(b));
}

TEST_F(TutorialTest, ArrowsPointAtControlsPlacesObjectsAndCells) {
  Add("box", 300, 200);
  Add("nopic", 40, 60);
  Add("cellobj", 560, 280);
  screen.zoom = 2;
  screen.controls["shop_btn"] = TRect(10, 20, 30, 40);
  screen.named["orders"] = TRect(100, 100, 121, 140);
  screen.objectRects["box"] = TRect(200, 100, 260, 180);
  screen.objectRects["nopic"] = TRect(0, 50, 20, 70);
  ASSERT_TRUE(Load(R"( t = { message = { window = "wnd", msg = "look", HideArrows = 1, target = {
      { id = "shop_btn", interface = true }, { id = "orders", other = true }, { id = "spot", other = true },
      { id = "box" }, { id = "nopic" }, { id = "cellobj", highlight_cell = { 1, 2 } }, { id = "nowhere", other = true },
      { id = "absent" } }, close = { action = "x" } }, initor = { action = "go" } } )"));
  // Named points are looked up when the tutorial opens, so this has to come before the report. The
  // point becomes a box of ten by ten after cutting: 7.5, 9 gives 7,9,17,19.
  processor->SetNamedPoint("spot", TVec2(7.5f, 9));
  processor->OnAction(nullptr, "go");
  // Controls and places are laid out in the window, objects in the level. The rectangle of
  // "orders" shrinks to its middle: (100 + 121) / 2 = 110 and (100 + 140) / 2 = 120. "nowhere" is
  // not found and gets no line.
  EXPECT_EQ(Join(windows.window.log),
            "image |bg |msg look|ok 0 |skip 1  0|arrow -1 0|layout 0 10,20,30,40|layout 1 110,120,110,120|layout 2 7,9,17,19|");
  // The expected box starts at the highlighted cell, which is the object's own cell moved by the
  // highlight offset, and not at the object.
  GNavCellPos cell = ScreenPointToCell(TVec2(560, 280));
  cell.column += 1;
  cell.row += 2;
  TVec2 p = CellToScreen(cell.column, cell.row);
  std::string cellBox = std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)) + "," +
                        std::to_string(static_cast<int>((p.x * 2 + 10) / 2)) + "," +
                        std::to_string(static_cast<int>((p.y * 2 + 10) / 2));
  // Object rectangles are divided by the zoom of 2, so 200,100,260,180 becomes 100,50,130,90. The
  // rectangle of "nopic" is turned down, and its box is built from the position: the left edge is
  // 40 and the right one (40 * 2 + 10) / 2 = 45.
  EXPECT_EQ(Join(screen.arrows), "hide all|3 100,50,130,90 show|4 40,60,45,65 show|5 " + cellBox + " show|");
  ASSERT_EQ(screen.grid.GetHighlightCells().size(), 1u);
  EXPECT_EQ(screen.grid.GetHighlightCells()[0], cell);
  std::string csv = Get("user/debug_log.csv");
  EXPECT_NE(csv.find(";Info;GTutorialAction;Not valid object rect! Trying to create more valid...;"), std::string::npos);
  EXPECT_NE(csv.find(";Debug;Tutorial;Show tutorial: look;"), std::string::npos);
  // HideArrows: a click on a target object hides its arrow.
  screen.arrows.clear();
  EXPECT_TRUE(processor->OnClick(Obj("box")));
  EXPECT_EQ(Join(screen.arrows), "3 100,50,130,90 hide|");
  processor->OnAction(nullptr, "x");
  EXPECT_TRUE(screen.grid.GetHighlightCells().empty());
}

// While shown, an arrow on an object follows the object (a pot that becomes a rose, a walker
// on its way) on the tutorial's timer, without being shown again; a hidden one stays hidden.
TEST_F(TutorialTest, ArrowsOnObjectsFollowTheirObjects) {
  Add("pot", 300, 200);
  Add("walker", 100, 100);
  screen.objectRects["pot"] = TRect(280, 140, 320, 200);
  screen.objectRects["walker"] = TRect(80, 40, 120, 100);
  ASSERT_TRUE(Load(R"( t = { message = { window = "wnd", msg = "look", HideArrows = 1,
      target = { { id = "pot" }, { id = "walker" } }, close = { action = "x" } }, initor = { action = "go" } } )"));
  processor->OnAction(nullptr, "go");
  screen.arrows.clear();
  // The arrows are followed on the tutorial's timer task, which runs although this entry has no
  // timer of its own. An unchanged rectangle causes no call.
  screen.windowTasks.Update(0);
  EXPECT_EQ(Join(screen.arrows), "");  // nothing moved
  screen.objectRects["pot"] = TRect(280, 110, 320, 200);
  screen.objectRects["walker"] = TRect(180, 40, 220, 100);
  screen.windowTasks.Update(0);
  EXPECT_EQ(Join(screen.arrows), "move 0 280,110,320,200|move 1 180,40,220,100|");
  screen.arrows.clear();
  EXPECT_TRUE(processor->OnClick(Obj("walker")));
  screen.objectRects["walker"] = TRect(10, 40, 50, 100);
  screen.windowTasks.Update(0);
  // The click hides the arrow at its last place, and the later change of the walker's rectangle
  // must add no "move" line.
  EXPECT_EQ(Join(screen.arrows), "1 180,40,220,100 hide|");
}

TEST_F(TutorialTest, PresentationHandsTheWindowManagerItsValues) {
  ASSERT_TRUE(Load(R"( t = { message = { window = "wnd", msg = "m", stop = 1, delay = 30, transferring = 0, skipeable = 0,
                          SkipButtonId = "sk", FixedSkipButton = true, position = { x = 4, y = 5, target = { 2 } },
                          bg = "b", image = "i", close = { action = "x", button = "ok" } }, initor = { action = "go" } } )"));
  processor->OnAction(nullptr, "go");
  // The values after the name are stop, x, y, target bits and delay. The transferring value is set
  // after the window was shown, not before.
  EXPECT_EQ(Join(windows.calls), "show wnd 1 4 5 2 30|transferring 0|");
  EXPECT_EQ(Join(windows.window.log), "image i|bg b|msg m|ok 1 ok|skip 0 sk 1|arrow -1 0|");
  processor->OnAction(nullptr, "x");
  EXPECT_EQ(Join(windows.calls), "show wnd 1 4 5 2 30|transferring 0|close|");
}

TEST_F(TutorialTest, AllowedPointsLimitTheDropWhileShown) {
  ASSERT_TRUE(Load(R"( t = { message = { window = "wnd", close = { action = "x" } }, initor = { action = "go" },
                          allowed_points = { { 3, 4 } } } )"));
  // With nothing shown there is no limit. While the tutorial is open, a point has to match column
  // and row in that order, so (4, 3) is refused.
  EXPECT_TRUE(processor->IsPointAllowed(9, 9));
  processor->OnAction(nullptr, "go");
  EXPECT_TRUE(processor->IsPointAllowed(3, 4));
  EXPECT_FALSE(processor->IsPointAllowed(4, 3));
}

TEST_F(TutorialTest, ReportsAreLoggedWithTheirObjects) {
  TestObject* a = Add("A");
  // No tutorial is loaded here: reports are logged before and apart from starting anything, and a
  // null object is written as "null".
  Make();
  processor->OnClick(a);
  processor->OnClick(nullptr);
  processor->OnAction(a, "act");
  processor->OnAction(nullptr, "act2");
  processor->OnObjectCreated(a);
  std::string csv = Get("user/debug_log.csv");
  for (const char* line : {";Debug;Tutorial;click: A;", ";Debug;Tutorial;click: null;", ";Debug;Tutorial;action: A -> act;",
                           ";Debug;Tutorial;action: null -> act2;", ";Debug;Tutorial;created: A;"}) {
    EXPECT_NE(csv.find(line), std::string::npos) << line;
  }
}

TEST_F(TutorialTest, TheMainScriptGlobalsSkipAndHide) {
  ASSERT_TRUE(Load(R"( t = { message = { window = "wnd", close = { action = "x" } }, initor = { action = "go" } } )"));
  processor->OnAction(nullptr, "go");
  // Called from a script, both functions act within the call, without the frame of delay that the
  // buttons have.
  host.script.DoLuaString("HideTutorial(false)");
  EXPECT_EQ(Shown(), "-");
  processor->ResetState();
  processor->OnAction(nullptr, "go");
  host.script.DoLuaString("SkipTutorial()");
  EXPECT_EQ(Shown(), "-");
  EXPECT_TRUE(processor->IsSkipMode());
  // The script outlives the processor, so its functions have to be taken out again; a later call
  // would otherwise reach a destroyed object.
  processor.reset();
  host.script.DoLuaString("gone = (SkipTutorial == nil and HideTutorial == nil) and 1 or 0");
  EXPECT_EQ(Global("gone"), 1);
}

TEST_F(TutorialTest, TheDefaultProcessorHasNoWindowsSoItsTutorialsCloseAtOnce) {
  std::unique_ptr<GTutorialProcessorBase> made = MakeTutorialProcessor();
  Put("assets/scripts/levels/tutorials.lua",
      "tutorials = { t = { message = { window = 'wnd', close = { action = 'x' } }, initor = { action = 'go' }, "
      "onclose = 'closed = 1' } }");
  BuildAssetIndex("assets", "");
  ASSERT_TRUE(made->LoadLevelTutorials("scripts/levels/tutorials.lua"));
  made->OnAction(nullptr, "go");
  // Without a window manager the show fails, so the tutorial closes within the same report and its
  // onclose text still runs.
  EXPECT_FALSE(made->IsTutorialShown());
  EXPECT_EQ(Global("closed"), 1);
}

}  // namespace
