// The frame update on a recording draw front (gating, passes, the top-modal-only rule, the
// hover outline), the modal stack and its clocks, window timers on a fake clock, the idle wait.
#include "core/ui/windowmanager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/base/commandline.h"
#include "core/base/debuglog.h"
#include "core/gfx/texture.h"
#include "core/ui/ui_test_fixture.h"
#include "core/ui/windowanim.h"

namespace {

using namespace uitest;

class FrameTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    MakeRoot();
    dialog = new ProbeModal("dialog", &log, TRect(100, 100, 500, 400));
    wm->PushModal(dialog);
    dialog->AddChild(new Probe("inDialog", &log, TRect(10, 10, 50, 50)));
    root->AddChild(new Probe("onScreen", &log, TRect(0, 0, 100, 100)));
    Advance(100);
    Frame();  // the first frame
    front.calls.clear();
  }
  // One idle event.
  void Frame() { wm->HandleEvent(Ev(kEventIdle)); }
  int Frames() const { return front.Count("end"); }

  ProbeModal* dialog = nullptr;
};

TEST_F(FrameTest, FramesRunOnlyWhenInvalidatedAndDueByTheInterval) {
  struct Case {
    bool foreground, hosted;
    const char* commandLine;
    unsigned interval;
  } cases[] = {
      {true, false, "", 12},
      {false, false, "", 200},
      {false, true, "", 12},
      {false, false, "tansybrook -pq=1", 12},
  };
  for (const Case& c : cases) {
    host.foreground = c.foreground;
    host.hosted = c.hosted;
    SetCommandLineText(c.commandLine);
    Advance(1000);
    wm->Invalidate();
    Frame();
    ASSERT_EQ(Frames(), 1);
    // Nothing to draw: no frame, however late.
    Advance(1000);
    Frame();
    EXPECT_EQ(Frames(), 1);
    wm->Invalidate();
    Advance(0);
    wm->HandleEvent(Ev(kEventRepaint));  // the last frame was 1000 ms ago
    EXPECT_EQ(Frames(), 2);
    Advance(c.interval - 1);
    wm->HandleEvent(Ev(kEventRepaint));
    EXPECT_EQ(Frames(), 2) << c.interval;
    Advance(1);
    Frame();
    EXPECT_EQ(Frames(), 3) << c.interval;
    front.calls.clear();
  }
  SetCommandLineText("");
}

TEST_F(FrameTest, InTheBackgroundTwoPaintsFiftyMsApartMakeOneFrame) {
  host.foreground = false;
  Advance(300);
  wm->HandleEvent(Ev(kEventRepaint));
  Advance(50);
  wm->HandleEvent(Ev(kEventRepaint));
  EXPECT_EQ(Frames(), 1);
}

TEST_F(FrameTest, NoFrameTasksRunWithoutARedraw) {
  struct Counter : TTask {
    explicit Counter(int* n) : n_(n) {}
    bool Update() override {
      ++*n_;
      return true;
    }
    bool IsDue(int phase) override { return phase == 1; }
    int* n_;
  };
  int frameRuns = 0, modalRuns = 0;
  host.frameTasks.Add(new Counter(&frameRuns));
  dialog->AddTask(new Counter(&modalRuns));
  Advance(50);
  Frame();
  EXPECT_EQ(frameRuns + modalRuns, 0);
  wm->Invalidate();
  Frame();
  EXPECT_EQ(frameRuns, 1);
  EXPECT_EQ(modalRuns, 1);
  // An inactive display runs no frame at all.
  host.active = false;
  wm->Invalidate();
  Advance(50);
  Frame();
  EXPECT_EQ(frameRuns, 1);
  EXPECT_TRUE(wm->mRedrawNeeded);
}

TEST_F(FrameTest, ARefusedBeginDrawKeepsTheRedrawFlag) {
  front.refuse = true;
  wm->Invalidate();
  Advance(20);
  Frame();
  EXPECT_EQ(Frames(), 0);
  EXPECT_TRUE(wm->mRedrawNeeded);
  front.refuse = false;
  Advance(20);
  Frame();
  EXPECT_EQ(Frames(), 1);
  EXPECT_FALSE(wm->mRedrawNeeded);
}

// A line asked for waits for a frame that is drawn to the end, and is written once.
TEST_F(FrameTest, ALineForTheNextShownFrameWaitsForItAndIsWrittenOnce) {
  const std::string folder = ::testing::TempDir() + "/shownlines";
  LogOpen(folder.c_str());
  auto count = [&](const std::string& text) {
    std::FILE* f = std::fopen((folder + "/logfile.txt").c_str(), "r");  // each line is written at once
    std::string log;
    if (f) {
      char buf[4096];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) log.append(buf, n);
      std::fclose(f);
    }
    int found = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++found;
    return found;
  };
  wm->LogWhenShown("Menu shown");
  EXPECT_EQ(count("Menu shown"), 0);
  front.refuse = true;  // a frame that does not begin shows nothing
  wm->Invalidate();
  Advance(20);
  Frame();
  EXPECT_EQ(count("Menu shown"), 0);
  front.refuse = false;
  Advance(20);
  Frame();
  EXPECT_EQ(count("Menu shown"), 1);
  wm->Invalidate();
  Advance(20);
  Frame();
  EXPECT_EQ(Frames(), 2);
  EXPECT_EQ(count("Menu shown"), 1);
  EXPECT_EQ(count("First frame shown"), 0);  // that was the fixture's first frame
  LogOpen(nullptr);
}

TEST_F(FrameTest, TheStackIsDrawnBottomUpClippedToEachWindow) {
  wm->Invalidate();
  Advance(20);
  Frame();
  EXPECT_EQ(front.Draws(), (std::vector<std::string>{"draw:_screen_", "draw:onScreen", "draw:dialog",
                                                     "draw:inDialog"}));
  // A window outside the clip is not drawn, nor are its children.
  dialog->MoveTo(900, 100);
  front.calls.clear();
  Advance(20);
  Frame();
  EXPECT_EQ(front.Draws(), (std::vector<std::string>{"draw:_screen_", "draw:onScreen"}));
}

TEST_F(FrameTest, TopModalOnlyAndTheOpaqueStartRule) {
  wm->SetTopModalOnly(true);
  wm->Invalidate();
  Advance(20);
  Frame();
  EXPECT_EQ(front.Draws(), (std::vector<std::string>{"draw:dialog", "draw:inDialog"}));
  wm->SetTopModalOnly(false);
  // An opaque full-size dialog hides what lies beneath it.
  dialog->MoveTo(0, 0);
  dialog->SetSize(800, 600);
  TWindow* cover = dialog->Children().front();
  cover->SetWindowFlags(cover->GetFlags() | TWindow::kFlagOpaque);
  cover->SetSize(800, 600);
  ASSERT_TRUE(dialog->GetFlags() & TWindow::kFlagOpaque);
  front.calls.clear();
  Advance(20);
  Frame();
  EXPECT_EQ(front.Draws(), (std::vector<std::string>{"draw:dialog", "draw:inDialog"}));
}

TEST_F(FrameTest, ThreePassesWithABackdrop) {
  // Backdrop pass 1: a window with bit 0x4 whose parent was drawn in it; pass 2 skips it.
  auto* backdropChild = new Probe("backdropChild", &log, TRect(0, 0, 10, 10));
  backdropChild->AddConstructionBits(TWindow::kFlagBackdrop);
  auto* holder = new Probe("holder", &log, TRect(0, 0, 50, 50));
  holder->AddChild(backdropChild);
  dialog->AddChild(holder);
  wm->SetBackdrop(std::make_shared<TTexture>());
  wm->Invalidate();
  Advance(20);
  Frame();
  std::vector<std::string> got;
  for (const std::string& c : front.calls) {
    if (c.rfind("fill", 0) != 0) got.push_back(c);
  }
  // Pass 1 into the backdrop (nothing of this stack qualifies), the root with pass 0 (the
  // screen draws the backdrop), then pass 2 of the top dialog.
  EXPECT_EQ(got, (std::vector<std::string>{"target", "target:end", "begin", "draw:_screen_",
                                           "texture:0,0,0,0", "draw:onScreen", "draw:dialog",
                                           "draw:inDialog", "draw:holder", "draw:backdropChild",
                                           "end"}));
  // Pass 1 rules on their own.
  holder->AddConstructionBits(TWindow::kFlagDrawnInBackdrop);
  front.calls.clear();
  EXPECT_TRUE(backdropChild->DrawTree(1));
  EXPECT_TRUE(backdropChild->GetFlags() & TWindow::kFlagDrawnInBackdrop);
  EXPECT_FALSE(holder->DrawTree(1));  // no bit 0x4
  EXPECT_FALSE(backdropChild->DrawTree(2));
  // A device reset releases the backdrop.
  wm->HandleEvent(Ev(kEventDeviceReset));
  EXPECT_EQ(wm->GetBackdrop(), nullptr);
}

TEST_F(FrameTest, APopDuringAFrameDrawsNoStackThatFrame) {
  struct Popper : TTask {
    bool IsDue(int phase) override { return phase == 1; }
    bool Update() override {
      TWindowManager::GetInstance()->PopModal();
      return false;
    }
  };
  host.frameTasks.Add(new Popper());
  wm->Invalidate();
  Advance(20);
  Frame();
  EXPECT_EQ(Frames(), 1);
  EXPECT_TRUE(front.Draws().empty());
  front.calls.clear();
  Advance(20);
  Frame();  // the invalidation of the pop brings the next frame with the new stack
  EXPECT_EQ(front.Draws(), (std::vector<std::string>{"draw:_screen_", "draw:onScreen"}));
}

TEST_F(FrameTest, TheHoverOutlineIsFourYellowBarsInsideTheHoverWindow) {
  wm->SetHoverOutline(true);
  wm->HandleEvent(Ev(kEventMouseMove, 0, 120, 120));  // inDialog: 110,110 - 150,150
  ASSERT_EQ(wm->GetHoverWindow()->GetName(), str("inDialog"));
  Advance(20);
  Frame();
  std::vector<std::string> fills;
  for (const std::string& c : front.calls) {
    if (c.rfind("fill:", 0) == 0) fills.push_back(c);
  }
  EXPECT_EQ(fills, (std::vector<std::string>{"fill:110,110,150,112:yellow", "fill:148,110,150,150:yellow",
                                             "fill:110,148,150,150:yellow", "fill:110,110,112,150:yellow"}));
  EXPECT_EQ(front.calls.back(), "end");
}

TEST_F(FrameTest, ANullFrontOfTheStackQuitsWithZero) {
  wm->PushModal(nullptr);
  wm->HandleEvent(Ev(kEventIdle));
  EXPECT_EQ(host.quits, (std::vector<int>{0}));
  wm->PopModal();
}

TEST_F(FrameTest, QuitNowMessagesQuitAndReachNoWindow) {
  log.clear();
  wm->PostMessage(new TMessage(kQuitNow, "", dialog));
  wm->ProcessMessages();
  EXPECT_EQ(host.quits, (std::vector<int>{0}));
  EXPECT_TRUE(log.empty());
}

// --- the modal stack ------------------------------------------------------------------------

TEST_F(FrameTest, PopModalsThroughPopsByNameOrIdName) {
  auto* second = new ProbeModal("second", &log, TRect(0, 0, 10, 10));
  wm->PushModal(second);
  auto* third = new ProbeModal("third", &log, TRect(0, 0, 10, 10));
  wm->PushModal(third);
  wm->PopModalsThrough("nobody");
  EXPECT_EQ(wm->GetTopModal(), third);
  posted.clear();
  wm->PopModalsThrough(second->GetIdName());
  EXPECT_EQ(wm->GetTopModal(), dialog);
  // Each popped window posts one kModalClosed with its id name once it is deleted.
  str thirdId = third->GetIdName(), secondId = second->GetIdName();
  Frame();
  EXPECT_EQ(posted, (std::vector<std::string>{"6:" + thirdId.ToStdString(),
                                              "6:" + secondId.ToStdString()}));
  // A close message named with the dialog's name closes it.
  dialog->SetName("closeme");
  posted.clear();
  wm->PostMessage(new TMessage(kCloseWindow, "closeme", dialog));
  Frame();
  EXPECT_EQ(wm->GetTopModal(), root);
}

// A dialog over a dialog: the window that had the focus in the one beneath (a text field set
// as the focus directly) has it again once the upper dialog is gone.
TEST_F(FrameTest, TheFocusInsideADialogComesBackAfterADialogOverIt) {
  TWindow* field = dialog->FindChild("inDialog", -1);
  ASSERT_TRUE(field);
  wm->SetFocusWindow(field);
  auto* question = new ProbeModal("question", &log, TRect(0, 0, 10, 10));
  wm->PushModal(question);
  EXPECT_EQ(wm->GetFocusWindow(), question);
  wm->PopModal();
  EXPECT_EQ(wm->GetFocusWindow(), field);
  Frame();
}

TEST_F(FrameTest, ADialogWithoutSizeTakesTheSizeBeneathIt) {
  auto* unsized = new ProbeModal("unsized", &log);
  wm->PushModal(unsized);
  EXPECT_EQ(unsized->GetWidth(), 400);
  EXPECT_EQ(unsized->GetHeight(), 300);
  EXPECT_EQ(wm->GetFocusWindow(), unsized);
}

// --- window timers on modal clocks ------------------------------------------------------------

class TimerTest : public FrameTest {
 protected:
  Probe* Timed() {
    auto* p = new Probe("timed", &log, TRect(0, 0, 5, 5));
    dialog->AddChild(p);
    return p;
  }
  void Pass() { wm->HandleEvent(Ev(kEventIdle)); }
};

TEST_F(TimerTest, OverdueStallRestartAndCatchUpTables) {
  struct Case {
    const char* what;
    bool restart, catchUp;
    unsigned overdue;
    std::vector<int> firingsPerPass;  // each pass without advancing the clock
  } cases[] = {
      {"350 ms overdue", false, false, 350, {1, 1, 1, 1, 0}},
      {"350 ms overdue, catch up", false, true, 350, {4, 0}},
      {"1500 ms stall", false, false, 1500, {1, 0}},
      {"1500 ms stall, catch up", false, true, 1500, {1, 0}},
      {"restart", true, false, 350, {1, 0}},
  };
  for (const Case& c : cases) {
    Probe* p = Timed();
    p->SetTimer(100, true, c.restart, c.catchUp);
    Advance(100 + c.overdue);  // due at +100
    for (size_t i = 0; i < c.firingsPerPass.size(); ++i) {
      int before = p->timerCalls;
      Pass();
      EXPECT_EQ(p->timerCalls - before, c.firingsPerPass[i]) << c.what << " pass " << i;
    }
    // From then on the timer keeps its period.
    int before = p->timerCalls;
    Advance(100);
    Pass();
    EXPECT_EQ(p->timerCalls - before, 1) << c.what;
    dialog->RemoveChild(p);
    delete p;
  }
}

TEST_F(TimerTest, ADialogTimerWaitsWhileAnotherDialogIsOnTop) {
  Probe* p = Timed();
  p->SetTimer(100, false);
  Advance(60);
  Pass();
  EXPECT_EQ(p->timerCalls, 0);
  auto* upper = new ProbeModal("upper", &log, TRect(0, 0, 10, 10));
  wm->PushModal(upper);
  EXPECT_TRUE(dialog->GetClock()->IsPaused());
  Advance(500);
  Pass();
  dialog->RunTasks(0);  // even when its list runs, the paused clock keeps it from being due
  EXPECT_EQ(p->timerCalls, 0);
  EXPECT_EQ(p->GetAnim()->TimeUntilDue(), TTask::kNever);
  wm->PopModalsThrough("upper");
  EXPECT_FALSE(dialog->GetClock()->IsPaused());
  Advance(39);
  Pass();
  EXPECT_EQ(p->timerCalls, 0);  // 40 ms remained
  Advance(1);
  Pass();
  EXPECT_EQ(p->timerCalls, 1);
}

TEST_F(TimerTest, OnTimerFalseEndsTheTimerAndALaterSetTimerStartsANewOne) {
  Probe* p = Timed();
  p->keepTimer = false;
  p->SetTimer(10, true);
  Advance(10);
  Pass();
  EXPECT_EQ(p->timerCalls, 1);
  Advance(10);
  Pass();
  EXPECT_EQ(p->timerCalls, 1);
  EXPECT_EQ(dialog->GetTaskList()->Count(), 0);
  p->keepTimer = true;
  p->SetTimer(10, true);
  EXPECT_EQ(dialog->GetTaskList()->Count(), 1);
  // A destroyed window's timer calls nothing and ends at its next firing.
  dialog->RemoveChild(p);
  delete p;
  Advance(10);
  Pass();
  EXPECT_EQ(dialog->GetTaskList()->Count(), 0);
}

TEST_F(TimerTest, MovingATimerToAnotherClockKeepsItsRemainingTime) {
  Probe* p = Timed();
  p->SetTimer(100, false);
  Advance(30);
  TClock other;
  other.Resume();
  p->GetAnim()->SetClock(&other);
  EXPECT_EQ(p->GetAnim()->GetLateness(), -70);
  p->GetAnim()->Stop();
  EXPECT_EQ(p->GetAnim()->GetLateness(), -1);
  p->GetAnim()->SetClock(dialog->GetClock());
}

// --- the idle wait -----------------------------------------------------------------------------

TEST_F(TimerTest, TheIdleWaitLastsUntilTheNextTaskOrFrame) {
  EXPECT_EQ(wm->GetIdleWaitMs(250), 250u);  // nothing to do
  Probe* p = Timed();
  Advance(20);
  Frame();  // the new window drawn
  p->SetTimer(30, false);
  EXPECT_EQ(wm->GetIdleWaitMs(250), 30u);
  wm->Invalidate();
  Advance(5);
  EXPECT_EQ(wm->GetIdleWaitMs(250), 7u);  // the next frame in 7 ms, the timer in 25
  Advance(20);
  EXPECT_EQ(wm->GetIdleWaitMs(250), 0u);  // a frame is due
  Frame();
  EXPECT_EQ(wm->GetIdleWaitMs(250), 5u);  // drawn: the timer is next
  wm->PostMessage(new TMessage(kGeneric, "queued"));
  EXPECT_EQ(wm->GetIdleWaitMs(250), 0u);
  wm->ProcessMessages();
  // A plain task is due on every pass.
  struct Always : TTask {
    bool Update() override { return true; }
  };
  host.frameTasks.Add(new Always());
  EXPECT_EQ(wm->GetIdleWaitMs(250), 0u);
}

}  // namespace

namespace {

// A test's least frame interval spaces the frames out; the timers keep their own times.
TEST_F(TimerTest, ATestsLeastFrameIntervalSpacesTheFramesOut) {
  Probe* p = Timed();
  Advance(20);
  Frame();
  TWindowManager::SetLeastFrameIntervalForTests(100);
  p->SetTimer(30, false);
  wm->Invalidate();
  Advance(20);
  EXPECT_EQ(wm->GetIdleWaitMs(250), 10u);  // the timer in 10 ms; the frame not before 80
  Advance(20);
  EXPECT_EQ(wm->GetIdleWaitMs(250), 0u);  // the timer is due
  p->GetAnim()->Stop();
  EXPECT_EQ(wm->GetIdleWaitMs(250), 60u);  // the next frame 100 ms after the last
  TWindowManager::SetLeastFrameIntervalForTests(0);
  EXPECT_EQ(wm->GetIdleWaitMs(250), 0u);
}

}  // namespace
