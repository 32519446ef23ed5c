#include "src/hud/tutorialwnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/ui/button.h"
#include "core/ui/image.h"
#include "core/ui/text.h"
#include "src/gv/gvcontrols.h"
#include "src/hud/hud_windows_fixture.h"
#include "src/hud/roundindicator.h"
#include "src/level/tutorial.h"

namespace hudtest {
namespace {

// The playfield's stand-in: it records the mouse events it gets.
class FieldProbe : public TWindow {
 public:
  bool OnMouseDown(TPoint p) override { return Note("down", p); }
  bool OnMouseUp(TPoint p) override { return Note("up", p); }
  bool OnMouseMove(TPoint p) override { return Note("move", p); }
  bool Note(const char* what, TPoint p) {
    events.push_back(std::string(what) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    return true;
  }
  std::vector<std::string> events;
};

struct CountingAction : TButton::Action {
  void Run(TButton*) override { ++runs; }
  int runs = 0;
};

struct CountingListener : TClickListener {
  void OnClick() override { ++clicks; }
  int clicks = 0;
};

class TutorialWindowTest : public HudWindowsFixture {
 protected:
  void SetUp() override {
    HudWindowsFixture::SetUp();
    level = PushScreen("level");
    field = new FieldProbe();
    field->SetName("game_ctrl");
    field->SetRect(TRect(0, 0, 800, 600));
    level->AddChild(field);
    TWindow* panel = Plain(level, "panel", TRect(600, 10, 780, 60));
    pause = new TButton();
    pause->SetName("pause");
    pause->SetRect(TRect(20, 5, 60, 35));
    panel->AddChild(pause);
    pauseAction = new CountingAction();
    pause->SetAction(pauseAction);
    tut = MakeTutorial(level, "tut");
  }
  void TearDown() override {
    GTutorialWindowManager::Instance().Close();
    HudWindowsFixture::TearDown();
  }
  // A tutorial window of 300 x 200 at (100, 100) with a 280 x 180 background, a 40 x 40 arrow
  // and a skip button.
  GTutorialWindow* MakeTutorial(TWindow* parent, const char* name, bool children = true) {
    auto* w = new GTutorialWindow();
    parent->AddChild(w);
    if (children) {
      auto* bg = new TImage();
      bg->SetName("imgBG");
      bg->SetRect(TRect(0, 0, 280, 180));
      w->AddChild(bg);
      auto* arrow = new GRIndicatorLabel();
      arrow->SetName("arwArrow");
      arrow->SetRect(TRect(0, 0, 40, 40));
      w->AddChild(arrow);
      auto* skip = new TButton();
      skip->SetName("btnSkip");
      skip->SetRect(TRect(200, 150, 260, 180));
      w->AddChild(skip);
    }
    host.script.DoLuaString(str::Format("return { name = '%s', x = 100, y = 100, w = 300, h = 200 }", name), -1, 1);
    TLuaTable table(host.script.GetState());
    TWindowStyle style(&table);
    w->Init(style);
    w->PostCreate(style);
    return w;
  }
  GTutorialWindowManager& Manager() { return GTutorialWindowManager::Instance(); }
  std::string Pos(TWindow* w) { return RectText(w->GetRect()); }
  TWindow* Bg() { return tut->FindChild("imgBG"); }

  TModalWindow* level = nullptr;
  FieldProbe* field = nullptr;
  TButton* pause = nullptr;
  CountingAction* pauseAction = nullptr;
  GTutorialWindow* tut = nullptr;
};

TEST_F(TutorialWindowTest, InitRegistersAHiddenWindowAndBindsItsButtonFunctions) {
  EXPECT_EQ(Manager().FindWindow("tut"), tut);
  EXPECT_FALSE(tut->IsVisible());
  EXPECT_EQ(RectText(tut->GetInitialRect()), "100,100,400,300");
  EXPECT_EQ(Lua("type(CPP_OnOkPressed_tut)"), "function");
  EXPECT_EQ(Lua("type(CPP_OnSkipPressed_tut)"), "function");
  // The skip function reaches the listener given with the message.
  CountingListener skip;
  tut->SetupSkipButton(true, str(), &skip, true);
  Lua("CPP_OnSkipPressed_tut(1, 2)");
  EXPECT_EQ(skip.clicks, 1);
  // Without an OK button its function does nothing.
  Lua("CPP_OnOkPressed_tut()");
  // A second window of the same name leaves the first registered; destroying it keeps the first.
  GTutorialWindow* twin = MakeTutorial(level, "tut", false);
  EXPECT_EQ(Manager().FindWindow("tut"), tut);
  delete twin;
  EXPECT_EQ(Manager().FindWindow("tut"), tut);
  EXPECT_EQ(Lua("type(CPP_OnSkipPressed_tut)"), "nil");  // the twin's destructor cleared the name
  delete tut;
  tut = nullptr;
  EXPECT_EQ(Manager().FindWindow("tut"), nullptr);
  EXPECT_FALSE(Manager().Show("tut", false, 0, 0, 0, 0));
}

TEST_F(TutorialWindowTest, AShowAppearsOnceTheModalClockPassedTheDelay) {
  struct Case {
    int delay;
    unsigned hiddenUntil;  // ms after the show at which the window is still hidden
  } cases[] = {{0, 1}, {250, 251}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Manager().Show("tut", false, 0, 0, 0, c.delay));
    EXPECT_EQ(Manager().GetCurrentWindow(), tut);
    // Centred on the 800 x 600 screen.
    EXPECT_EQ(Pos(tut), "250,200,550,400");
    Advance(c.hiddenUntil);
    tut->OnTimer();
    EXPECT_FALSE(tut->IsVisible()) << c.delay;
    Advance(1);
    tut->OnTimer();
    EXPECT_TRUE(tut->IsVisible()) << c.delay;
    EXPECT_EQ(tut->GetAppearTime(), 0);
    Manager().Close();
    EXPECT_FALSE(tut->IsVisible());
    EXPECT_EQ(Manager().GetCurrentWindow(), nullptr);
  }
  // The offset moves the centred window with target flags 0 or 1, not with 2.
  Manager().Show("tut", false, -10, 5, 1, 0);
  EXPECT_EQ(Pos(tut), "240,205,540,405");
  Manager().Close();
  Manager().Show("tut", false, -10, 5, 2, 0);
  EXPECT_EQ(Pos(tut), "250,200,550,400");
}

TEST_F(TutorialWindowTest, LayoutPutsTheArrowCornerOnTheTargetByQuadrant) {
  struct Case {
    TRect target;
    int flags, dx, dy;
    const char *window, *bg, *arrow;
    float angle;
  } cases[] = {
      {TRect(100, 100, 140, 120), 0, 0, 0, "140,120,440,320", "20,20,300,200", "0,0,40,40", -45},
      {TRect(600, 100, 640, 120), 0, 0, 0, "300,120,600,320", "0,20,280,200", "260,0,300,40", -135},
      {TRect(100, 400, 140, 420), 0, 0, 0, "140,200,440,400", "20,0,300,180", "0,160,40,200", 45},
      // The centre (400, 300) is the lower right quadrant.
      {TRect(400, 300, 400, 300), 0, 0, 0, "100,100,400,300", "0,0,280,180", "260,160,300,200", 135},
      {TRect(399, 299, 401, 301), 0, 0, 0, "99,99,399,299", "0,0,280,180", "260,160,300,200", 135},
      // Flags 0: the offset moves the window only.
      {TRect(100, 100, 140, 120), 0, -10, 5, "130,125,430,325", "20,20,300,200", "0,0,40,40", -45},
      // Flags 1: 20 wider, 10 further left, the arrow 10 right, the background 5 lower.
      {TRect(100, 100, 140, 120), 1, -10, 5, "130,120,450,320", "20,25,300,205", "10,0,50,40", -45},
      // Flags 2 with a negative y: taller, and the arrow takes the offset.
      {TRect(100, 100, 140, 120), 2, 4, -6, "140,114,440,326", "20,26,300,206", "4,0,44,40", -45},
  };
  for (const Case& c : cases) {
    tut->SetShowParams(TPoint{c.dx, c.dy}, c.flags);
    tut->Layout(0, c.target);
    EXPECT_EQ(Pos(tut), c.window) << c.window;
    EXPECT_EQ(Pos(Bg()), c.bg) << c.window;
    EXPECT_EQ(Pos(tut->GetFirstArrow()), c.arrow) << c.window;
    EXPECT_FLOAT_EQ(tut->GetFirstArrow()->GetAngle(), c.angle) << c.window;
    tut->SetSize(300, 200);
  }
}

TEST_F(TutorialWindowTest, ArrowsBeyondTheFirstAreClonesInTheParentUntilTheReset) {
  GRIndicatorLabel* first = tut->GetFirstArrow();
  ASSERT_NE(first, nullptr);
  first->SetAngle(30);
  first->SetAnimated(true);
  // Out of range: no arrow, nothing moves.
  for (int index : {4, -2}) {
    EXPECT_EQ(tut->GetArrow(index), nullptr);
    tut->Layout(index, TRect(600, 100, 640, 120));
    EXPECT_EQ(Pos(tut), "100,100,400,300");
  }
  // Before any arrow is used, showing all keeps the first one hidden.
  first->SetWindowFlags(first->GetFlags() | TWindow::kFlagVisible);
  tut->ShowArrow(-1, true);
  EXPECT_FALSE(first->IsVisible());

  tut->Layout(2, TRect(600, 100, 640, 120));
  GRIndicatorLabel* clone = tut->GetArrow(2);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetName(), str("arwArrow_2"));
  EXPECT_EQ(clone->GetParent(), level);
  EXPECT_FALSE(clone->IsVisible());
  EXPECT_TRUE(clone->IsAnimated());
  EXPECT_EQ(Pos(clone), "560,120,600,160");  // only the clone moves, upper right
  EXPECT_FLOAT_EQ(clone->GetAngle(), -135);
  EXPECT_EQ(Pos(tut), "100,100,400,300");
  EXPECT_EQ(tut->GetArrow(2), clone);
  EXPECT_EQ(tut->GetCloneCount(), 1u);
  // Showing all now shows the used slots only (slot 0 was never asked for).
  tut->ShowArrow(-1, true);
  EXPECT_TRUE(clone->IsVisible());
  EXPECT_FALSE(first->IsVisible());
  tut->SetArrowAnimation(-1, false);
  EXPECT_FALSE(clone->IsAnimated());
  EXPECT_TRUE(first->IsAnimated());
  Manager().SetPaused(true);  // no current window: nothing
  EXPECT_FALSE(clone->IsAnimated());

  tut->ResetControls();
  EXPECT_EQ(tut->GetCloneCount(), 0u);
  EXPECT_EQ(level->FindChild("arwArrow_2"), nullptr);
  // A clone destroyed with its parent is not destroyed again at the reset.
  tut->GetArrow(1);
  delete level->FindChild("arwArrow_1");
  EXPECT_EQ(tut->GetCloneCount(), 0u);
  tut->ResetControls();
}

TEST_F(TutorialWindowTest, TheLevelPauseStopsTheArrowsOfTheCurrentWindow) {
  ASSERT_TRUE(Manager().Show("tut", false, 0, 0, 0, 0));
  tut->GetArrow(0);
  tut->GetFirstArrow()->SetAnimated(true);
  // The level screen's pause counter tells the manager.
  MakeScreen(0);
  wnd->SetPaused(1, false);
  EXPECT_FALSE(tut->GetFirstArrow()->IsAnimated());
  wnd->SetPaused(0, false);
  EXPECT_TRUE(tut->GetFirstArrow()->IsAnimated());
  Manager().SetPaused(true);
  EXPECT_FALSE(tut->GetFirstArrow()->IsAnimated());
}

// A text window made from a style, so that it has its text sprite.
TText* MakeText(TScript& script, TWindow* parent, const char* name) {
  auto* text = new TText();
  parent->AddChild(text);
  script.DoLuaString(str::Format("return { name = '%s', w = 60, h = 20 }", name), -1, 1);
  TLuaTable table(script.GetState());
  TWindowStyle style(&table);
  text->Init(style);
  return text;
}

TEST_F(TutorialWindowTest, TheMessageTheOkButtonAndTheSkipLabelComeFromTheStringTable) {
  host.strings["msg_hello"] = "Hello there";
  host.strings["skip_now"] = "Skip it";
  auto* w = new GTutorialWindow();
  level->AddChild(w);
  TText* message = MakeText(host.script, w, "txtMessage");
  auto* ok = new GVButton();
  ok->SetName("ok_btn");
  w->AddChild(ok);
  auto* skip = new TButton();
  skip->SetName("btnSkip");
  w->AddChild(skip);
  TText* label = MakeText(host.script, skip, "label");
  label->SetText("Skip");
  host.script.DoLuaString("return { name = 'full', w = 300, h = 200 }", -1, 1);
  {
    TLuaTable table(host.script.GetState());
    TWindowStyle style(&table);
    w->Init(style);
    w->PostCreate(style);
  }
  ASSERT_TRUE(Manager().Show("full", false, 0, 0, 0, 0));
  w->SetMessage("msg_hello");
  EXPECT_EQ(message->GetText(), str("Hello there"));
  CountingListener okListener, skipListener;
  w->SetOkButton(true, "ok_btn", &okListener);
  w->SetupSkipButton(true, "skip_now", &skipListener, true);
  EXPECT_EQ(label->GetText(), str("Skip it"));
  Lua("CPP_OnOkPressed_full()");
  Lua("CPP_OnSkipPressed_full()");
  EXPECT_EQ(okListener.clicks, 1);
  EXPECT_EQ(skipListener.clicks, 1);
  // The close puts the label back and drops both listeners.
  Manager().Close();
  EXPECT_EQ(label->GetText(), str("Skip"));
  Lua("CPP_OnOkPressed_full()");
  Lua("CPP_OnSkipPressed_full()");
  EXPECT_EQ(okListener.clicks, 1);
  EXPECT_EQ(skipListener.clicks, 1);
  // A message without a label key leaves the label alone.
  Manager().Show("full", false, 0, 0, 0, 0);
  w->SetupSkipButton(true, str(), &skipListener, true);
  EXPECT_EQ(label->GetText(), str("Skip"));
}

TEST_F(TutorialWindowTest, TheSkipButtonStandsOutsideUnlessFixedAndComesBackAtTheClose) {
  TButton* skip = tut->GetSkipInside();
  ASSERT_NE(skip, nullptr);
  CountingListener listener;
  Manager().Show("tut", false, 0, 0, 0, 0);
  tut->SetupSkipButton(true, str(), &listener, false);
  EXPECT_EQ(skip->GetParent(), level);
  EXPECT_EQ(tut->GetSkipOutside(), skip);
  EXPECT_EQ(tut->GetSkipInside(), nullptr);
  EXPECT_EQ(Pos(skip), "200,150,260,180");  // the same numbers, now from the parent
  EXPECT_TRUE(skip->IsVisible());
  // Directly above the tutorial window in the parent's order.
  auto it = std::find(level->Children().begin(), level->Children().end(), static_cast<TWindow*>(tut));
  ASSERT_NE(it, level->Children().begin());
  EXPECT_EQ(*std::prev(it), skip);
  Lua("CPP_OnSkipPressed_tut()");
  EXPECT_EQ(listener.clicks, 1);
  Manager().Close();
  EXPECT_EQ(skip->GetParent(), tut);
  EXPECT_EQ(tut->GetSkipInside(), skip);
  EXPECT_FALSE(skip->IsVisible());
  Lua("CPP_OnSkipPressed_tut()");
  EXPECT_EQ(listener.clicks, 1);  // the close cleared the listener

  Manager().Show("tut", false, 0, 0, 0, 0);
  tut->SetupSkipButton(true, str(), &listener, true);
  EXPECT_EQ(skip->GetParent(), tut);
  EXPECT_EQ(tut->GetSkipOutside(), skip);
  EXPECT_EQ(tut->GetSkipInside(), skip);
  tut->SetupSkipButton(false, str(), nullptr, false);
  EXPECT_FALSE(skip->IsVisible());
  EXPECT_EQ(skip->GetParent(), tut);
  Manager().Close();
  EXPECT_EQ(tut->GetSkipOutside(), nullptr);
}

TEST_F(TutorialWindowTest, ABlockingShowLiftsTheWindowAndThePauseButtonIntoItsOwnModal) {
  ASSERT_TRUE(Manager().Show("tut", true, 0, 0, 0, 0));
  TModalWindow* modal = wm->GetTopModal();
  ASSERT_NE(modal, nullptr);
  EXPECT_EQ(modal->GetName(), str("TutorialModalWindow"));
  EXPECT_EQ(Manager().GetTutorialModal(), modal);
  TTransferWindow* transfer = Manager().GetTransferWindow();
  ASSERT_NE(transfer, nullptr);
  EXPECT_EQ(transfer->GetName(), str("TutorialTransferWindow"));
  EXPECT_EQ(RectText(transfer->GetRect()), "0,0,800,600");
  EXPECT_EQ(tut->GetParent(), transfer);
  EXPECT_EQ(Manager().GetPlayfield(), field);
  EXPECT_EQ(pause->GetParent(), transfer);
  EXPECT_EQ(RectText(pause->GetGlobalRect()), "620,15,660,45");
  EXPECT_EQ(modal->GetFocusWindow(), transfer);

  // The mouse goes through to the playfield, unchanged.
  wm->HandleEvent(uitest::Ev(kEventLButtonDown, 0, 30, 40));
  wm->HandleEvent(uitest::Ev(kEventMouseMove, 0, 31, 41));
  wm->HandleEvent(uitest::Ev(kEventLButtonUp, 0, 31, 41));
  EXPECT_EQ(field->events, (std::vector<std::string>{"down 30,40", "move 31,41", "up 31,41"}));
  // Over the tutorial window too: it passes the mouse up to the transfer window.
  tut->SetShown(true);
  field->events.clear();
  wm->HandleEvent(uitest::Ev(kEventLButtonDown, 0, 260, 210));
  EXPECT_EQ(field->events, (std::vector<std::string>{"down 260,210"}));
  // Transferring 0: nothing reaches the playfield.
  field->events.clear();
  Manager().SetTransferring(0);
  wm->HandleEvent(uitest::Ev(kEventLButtonDown, 0, 30, 40));
  wm->HandleEvent(uitest::Ev(kEventMouseMove, 0, 35, 45));
  EXPECT_TRUE(field->events.empty());
  Manager().SetTransferring(1);

  // Esc clicks the pause button, from the transfer window and the tutorial window alike.
  EXPECT_TRUE(transfer->OnKeyDown(27, 0));
  EXPECT_TRUE(tut->OnKeyDown(27, 0));
  EXPECT_TRUE(transfer->OnKeyDown('a', 0));
  EXPECT_EQ(pauseAction->runs, 2);

  Manager().Close();
  EXPECT_EQ(wm->GetTopModal(), level);
  EXPECT_EQ(tut->GetParent(), level);
  EXPECT_EQ(pause->GetParent(), level->FindChild("panel"));
  EXPECT_EQ(Pos(pause), "20,5,60,35");
  EXPECT_EQ(Manager().GetTutorialModal(), nullptr);
  EXPECT_EQ(Manager().GetPauseButton(), nullptr);
  EXPECT_TRUE(tut->OnKeyDown(27, 0));
  EXPECT_EQ(pauseAction->runs, 2);
  wm->DeletePendingWindows();
  // A window without a parent shows without the modal window.
  level->RemoveChild(tut);
  ASSERT_TRUE(Manager().Show("tut", true, 0, 0, 0, 0));
  EXPECT_EQ(wm->GetTopModal(), level);
  Manager().Close();
  level->AddChild(tut);
}

TEST_F(TutorialWindowTest, DestroyingTheShownWindowClosesItsBlockingShow) {
  ASSERT_TRUE(Manager().Show("tut", true, 0, 0, 0, 0));
  delete tut;
  tut = nullptr;
  EXPECT_EQ(Manager().GetCurrentWindow(), nullptr);
  EXPECT_EQ(wm->GetTopModal(), level);
  EXPECT_EQ(pause->GetParent(), level->FindChild("panel"));
  wm->DeletePendingWindows();
  // A show while another is up closes that one first.
  tut = MakeTutorial(level, "tut");
  GTutorialWindow* other = MakeTutorial(level, "other");
  ASSERT_TRUE(Manager().Show("tut", true, 0, 0, 0, 0));
  ASSERT_TRUE(Manager().Show("other", true, 0, 0, 0, 0));
  EXPECT_EQ(tut->GetParent(), level);
  EXPECT_EQ(other->GetParent(), Manager().GetTransferWindow());
  Manager().Close();
  EXPECT_EQ(wm->GetTopModal(), level);
  EXPECT_EQ(other->GetParent(), level);
}

}  // namespace
}  // namespace hudtest

// --- a tutorial of the processor on a level screen ----------------------------------------

namespace hudtest {
namespace {

// The screen side of the tutorial: the hub's level, with frame and window tasks of its own.
struct TaskScreen : GTutorialScreen {
  bool AddWindowTask(TAnimTask* task) override {
    windowTasks.Add(task);
    return true;
  }
  TTaskList* GetFrameTasks() override { return &frameTasks; }
  TTaskList windowTasks, frameTasks;
};

class LevelTutorialTest : public HudWindowsFixture {
 protected:
  void TearDown() override {
    processor.reset();
    HudWindowsFixture::TearDown();
  }
  TaskScreen screen;
  std::unique_ptr<GTutorialProcessor> processor;
};

TEST_F(LevelTutorialTest, ABlockingTutorialShowsPassesClicksToTheFieldAndClosesBySkip) {
  TModalWindow* modal = PushScreen("level");
  GGameCtrl* ctrl = nullptr;
  MakeScreen(1, [&] {
    ctrl = new GGameCtrl();
    ctrl->SetName("game_ctrl");
    wnd->AddChild(ctrl);
  });
  wnd->SetRect(TRect(0, 0, 800, 600));
  ctrl->SetRect(TRect(0, 0, 800, 600));
  modal->AddChild(wnd);
  auto* pause = new TButton();
  pause->SetName("pause");
  pause->SetRect(TRect(700, 20, 740, 50));
  wnd->AddChild(pause);
  auto* tut = new GTutorialWindow();
  auto* skip = new TButton();
  skip->SetName("btnSkip");
  skip->SetRect(TRect(10, 10, 50, 30));
  tut->AddChild(skip);
  wnd->AddChild(tut);
  host.script.DoLuaString("return { name = 'hint', x = 0, y = 0, w = 200, h = 100 }", -1, 1);
  {
    TLuaTable table(host.script.GetState());
    TWindowStyle style(&table);
    tut->Init(style);
    tut->PostCreate(style);
  }

  GTutorialProcessor::Services services;
  services.windows = &GTutorialWindowManager::Instance();
  services.screen = &screen;
  processor = std::make_unique<GTutorialProcessor>(services);
  Put("assets/scripts/levels/tutorial_hud.lua", R"(tutorials = {
    t = { message = { window = "hint", msg = "m", stop = 1, close = { action = "never" } }, initor = { action = "go" } },
  })");
  BuildAssetIndex("assets", "");
  ASSERT_TRUE(processor->LoadLevelTutorials("scripts/levels/tutorial_hud.lua"));
  processor->OnAction(nullptr, "go");
  ASSERT_TRUE(processor->IsTutorialShown());
  EXPECT_EQ(wm->GetTopModal()->GetName(), str("TutorialModalWindow"));
  EXPECT_EQ(tut->GetParent(), GTutorialWindowManager::Instance().GetTransferWindow());
  EXPECT_EQ(pause->GetParent(), GTutorialWindowManager::Instance().GetTransferWindow());
  // The skip button stands in the transfer window beside the tutorial window.
  EXPECT_EQ(skip->GetParent(), GTutorialWindowManager::Instance().GetTransferWindow());

  // The level clock runs on: the window appears, and the mouse reaches the playfield.
  Advance(50);
  wm->HandleEvent(uitest::Ev(kEventIdle));
  EXPECT_TRUE(tut->IsVisible());
  wm->HandleEvent(uitest::Ev(kEventMouseMove, 0, 321, 234));
  EXPECT_EQ(int(ctrl->GetMouseScreenPosition().x), 321);
  EXPECT_EQ(int(ctrl->GetMouseScreenPosition().y), 234);

  // The skip button's function ends the tutorial a frame later.
  Lua("CPP_OnSkipPressed_hint()");
  screen.frameTasks.Update(1);
  screen.frameTasks.Update(1);
  EXPECT_FALSE(processor->IsTutorialShown());
  EXPECT_EQ(wm->GetTopModal(), modal);
  EXPECT_EQ(tut->GetParent(), wnd);
  EXPECT_EQ(pause->GetParent(), wnd);
  EXPECT_EQ(RectText(pause->GetRect()), "700,20,740,50");
  EXPECT_EQ(skip->GetParent(), tut);
  EXPECT_FALSE(tut->IsVisible());
  wm->DeletePendingWindows();
}

}  // namespace
}  // namespace hudtest
