// Frame sequences, state changes, follow-up and queued states, durations, speed, saved
// states and the animation timers of visual objects.
#include "src/gv/gvstates.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "core/base/task.h"
#include "core/files/xml.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowhost.h"
#include "src/gv/gv_test_fixture.h"
#include "src/gv/gvchilds.h"
#include "src/gv/statenames.h"

namespace {

// The one clock of these tests, read both by the application time source and by the host. It moves
// only when a test adds to it, so firings do not depend on real time.
unsigned g_now = 5000;
unsigned Now() { return g_now; }

// The platform side the timers need: the frame task list and the time.
class TimerHost : public TWindowHost {
 public:
  TWindowManager* GetWindowManager() const override { return nullptr; }
  void GetDisplayMode(int* w, int* h, bool* full) const override {
    if (w) *w = 800;
    if (h) *h = 600;
    if (full) *full = false;
  }
  TTaskList* GetFrameTaskList() const override { return &frameTasks; }
  unsigned GetTime() const override { return g_now; }
  // Mutable because the const getter above has to hand out a list that timers can be added to.
  mutable TTaskList frameTasks;
};

uint64_t Key(const char* name) { return GVStateKey(str(name)).Get(); }

TEST(FrameListTest, ReadsNumbersRangesAndSeparators) {
  struct Case {
    const char* text;
    std::vector<int> frames;
  } cases[] = {
      {"3..", {3, 4, 5}},
      {"..2", {0, 1, 2}},
      {"0,2,4", {0, 2, 4}},
      {"5..2", {5}},
      {"", {0, 1, 2, 3, 4, 5}},
      {"1..3,5", {1, 2, 3, 5}},
      {"2 4;1", {2, 4, 1}},       // any other character separates
      {"x3", {0, 3}},             // the first item is read at the start
      {"1.2", {1, 2}},            // a lone "." is ignored
      {"2..9", {2, 3, 4, 5}},     // range ends past the last frame are cut
      {"..", {0, 1, 2, 3, 4, 5}},
      {"2,9,3", {2}},             // a frame past the last ends the reading
      {"7", {}},                  // ... with no default: nothing to show
      {"-1", {}},
      {"99999999999999", {}},
  };
  for (const Case& c : cases) {
    // A fresh state for each case, so a sequence left by the previous text cannot hide a failure.
    GVState s;
    s.SetFrameList(c.text, 6);
    EXPECT_EQ(s.frames, c.frames) << '"' << c.text << '"';
  }
  GVState none;
  none.SetFrameList("", 0);
  EXPECT_TRUE(none.frames.empty());
}

TEST(FrameListTest, WritesRunsOfThreeAsRanges) {
  struct Case {
    std::vector<int> frames;
    const char* text;
  } cases[] = {
      {{0, 1, 2, 3, 4, 5}, "0..5"}, {{0, 1, 2, 4, 5}, "0..2,4,5"}, {{5}, "5"},
      {{1, 2}, "1,2"},              {{3, 2, 1}, "3,2,1"},          {{}, ""},
      {{0, 1, 2, 0, 1, 2}, "0..2,0..2"},
  };
  for (const Case& c : cases) {
    GVState s;
    s.frames = c.frames;
    EXPECT_EQ(s.FrameListText(), str(c.text));
    GVState back;
    // Reads the written text back with the same 6 frames. The empty sequence is left out of the
    // comparison because its text "" reads back as every frame.
    back.SetFrameList(s.FrameListText(), 6);
    if (!c.frames.empty()) {
      EXPECT_EQ(back.frames, c.frames) << c.text;
    }
  }
}

TEST(FrameListTest, SaveWritesTheStateAndLeavesTheFullRangeEmpty) {
  // The 6 here is what SaveItem compares with: only 0 to 5 in order counts as the full range, so
  // the first sequence, 0,1,2,4, keeps its text.
  GVStates states(6, nullptr);
  GVState s;
  s.key = Key("walk_left");
  s.nextState = Key("normal");
  s.defDelay = 80;
  s.frames = {0, 1, 2, 4};
  TXmlNode e("state");
  ASSERT_TRUE(states.SaveItem(&e, &s));
  EXPECT_EQ(e.GetAttribute("id"), str("walk_left"));
  EXPECT_EQ(e.GetAttribute("nextstate"), str("normal"));
  EXPECT_EQ(e.GetAttribute("defdelay"), str("80"));
  EXPECT_EQ(e.GetAttribute("framelist"), str("0..2,4"));
  s.frames = {0, 1, 2, 3, 4, 5};
  s.defDelay = 100;
  s.nextState = 0;
  TXmlNode full("state");
  ASSERT_TRUE(states.SaveItem(&full, &s));
  EXPECT_EQ(full.GetAttribute("framelist"), str(""));
  EXPECT_EQ(full.GetAttribute("defdelay"), str(""));
  EXPECT_TRUE(full.HasAttribute("nextstate"));  // always set
  // With one frame the sequence is written as "0", not "0..0", so this covers the separate
  // single-frame condition in SaveItem.
  GVStates single(1, nullptr);
  s.frames = {0};
  TXmlNode one("state");
  ASSERT_TRUE(single.SaveItem(&one, &s));
  EXPECT_EQ(one.GetAttribute("framelist"), str(""));
  EXPECT_FALSE(states.Save(&e));  // the container writes nothing itself
}

// Fixture with two prototypes: "anim" has six frames, a child with two frames and no "any" state,
// and states that loop, follow on, fall back or come out empty; "still" has a default state of one
// frame. Objects are made through Make and time is moved through Run or Play.
class GVStateTest : public GVTest {
 protected:
  void SetUp() override {
    GVTest::SetUp();
    g_now = 5000;
    SetAppTimeSource(Now);
    // Installed before any object is made, since an object created without a host gets no timer.
    SetWindowHost(&host);
    // Six frames; states of every kind.
    PutXml("anim", R"(<d><main id="anim"><images><img name="tiles.png"/></images>
        <framelist><frame w="20" h="20"/><frame x="20" w="20" h="20"/><frame x="40" w="20" h="20"/>
          <frame w="10" h="10"/><frame x="10" w="10" h="10"/><frame x="20" w="10" h="10"/></framelist>
        <states>
          <state id="open" framelist="3.." defdelay="50" nextstate="closed"/>
          <state id="closed" framelist="5"/>
          <state id="back" framelist="5..2"/>
          <state id="odd" framelist="0,2,4" defdelay="30"/>
          <state id="gone" framelist="9"/>
          <state id="gone_next" framelist="9" nextstate="open"/>
          <state id="any" framelist="1" alpha="0.5"/>
        </states>
        <objects><obj id="kid"><framelist><frame w="4" h="4"/><frame x="4" w="4" h="4"/></framelist>
          <states><state id="open" defdelay="400"/></states></obj></objects>
        </main></d>)");
    PutXml("still", R"(<d><main id="still"><images><img name="tiles.png"/></images>
        <framelist><frame w="20" h="20"/><frame x="20" w="20" h="20"/></framelist>
        <states><state id="normal" framelist="1"/><state id="blink" framelist="0,1" defdelay="10"/></states>
        </main></d>)");
  }
  void TearDown() override {
    // The timers of these objects sit in the host's list, so the objects go first, then the tasks
    // left over, and only then is the host taken away.
    objects.clear();
    host.frameTasks.Clear();
    SetWindowHost(nullptr);
    SetAppTimeSource(nullptr);
    GVTest::TearDown();
  }
  GVObject* Make(const char* reference) {
    // The fixture keeps ownership, so the returned pointer stays valid until TearDown unless a
    // test clears the list. A failed creation is stored as null and returned as such.
    objects.emplace_back(GVFactory::Instance().CreateObject(reference));
    return objects.back().get();
  }
  // Advances the time in steps of ms, running the frame tasks after each.
  void Run(int ms, int step = 10) {
    // Time moves in whole steps, so Run(95) would advance 100 ms. Small steps also show that
    // nothing fires early; Run(ms, ms) makes a single step.
    for (int t = 0; t < ms; t += step) {
      g_now += static_cast<unsigned>(step);
      host.frameTasks.Update(0);
    }
  }
  // The frame numbers shown over n firings of a timer of period ms.
  std::vector<int> Play(GVObject* o, int n, int ms) {
    std::vector<int> shown;
    for (int i = 0; i < n; ++i) {
      // One step of a full period gives one firing, so ms must equal the state's delay times the
      // speed. The frame is read after the firing, which leaves the starting frame out of the
      // result.
      Run(ms, ms);
      shown.push_back(o->GetCurrentState()->GetFrameAt(o->frameIndex));
    }
    return shown;
  }
  static int FrameNumber(GVObject* o) {
    GVState* s = o->GetCurrentState();
    // -2 marks an object without a current state, apart from the -1 that GetFrameAt gives for a
    // position outside the sequence.
    return s ? s->GetFrameAt(o->frameIndex) : -2;
  }

  TimerHost host;
  std::vector<std::unique_ptr<GVObject>> objects;
};

// Checks the prototype itself, so no timer or manager plays a part. The sequences follow from six
// frames: "5..2" leaves only 5, and "9" lies past the last frame and leaves nothing.
TEST_F(GVStateTest, StatesLoadWithTheirSequencesAndTheDefault) {
  GVObject* p = GVFactory::Instance().GetPrototype("anim");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->states, nullptr);
  struct Expect {
    const char* id;
    std::vector<int> frames;
    int delay;
    const char* next;
  } expect[] = {
      {"open", {3, 4, 5}, 50, "closed"}, {"closed", {5}, 100, ""}, {"back", {5}, 100, ""},
      {"odd", {0, 2, 4}, 30, ""},        {"gone", {}, 100, ""},     {"any", {1}, 100, ""},
      {"normal", {0, 1, 2, 3, 4, 5}, 100, ""},  // added: every frame at 100 ms
  };
  for (const Expect& e : expect) {
    int at = p->states->Find(Key(e.id));
    ASSERT_GE(at, 0) << e.id;
    GVState* s = p->states->GetItem(at);
    EXPECT_EQ(s->frames, e.frames) << e.id;
    EXPECT_EQ(s->defDelay, e.delay) << e.id;
    EXPECT_EQ(s->nextState, e.next[0] ? Key(e.next) : 0u) << e.id;
  }
}

TEST_F(GVStateTest, FramesAdvanceOnTheTimerAndLoop) {
  GVObject* o = Make("anim");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetCurrentStateKey(), DefaultStateKey());
  ASSERT_NE(o->GetTimer(), nullptr);
  EXPECT_TRUE(host.frameTasks.Contains(o->GetTimer()));  // no modal window: the frame tasks
  EXPECT_EQ(FrameNumber(o), 0);
  Run(90);
  EXPECT_EQ(FrameNumber(o), 0);
  Run(10);
  EXPECT_EQ(FrameNumber(o), 1);
  // Starts from frame 1, so six firings show 2 to 5 and then wrap round to 0 and 1.
  EXPECT_EQ(Play(o, 6, 100), (std::vector<int>{2, 3, 4, 5, 0, 1}));
  // The sequences of the worked examples.
  o->SetOwnState(Key("odd"), true, 0, false);
  EXPECT_EQ(FrameNumber(o), 0);
  // The sequence has three positions and starts on frame 0: the firings show 2 and 4, wrap to 0,
  // then show 2 again.
  EXPECT_EQ(Play(o, 4, 30), (std::vector<int>{2, 4, 0, 2}));
  o->SetOwnState(Key("back"), true, 0, false);
  EXPECT_EQ(Play(o, 2, 100), (std::vector<int>{5, 5}));
}

TEST_F(GVStateTest, FollowUpAndQueuedStates) {
  GVObject* o = Make("anim");
  ASSERT_NE(o, nullptr);
  // "open" plays 3, 4, 5 at 50 ms, then "closed" follows.
  EXPECT_EQ(o->SetOwnState(Key("open"), true, 0, false), 150);
  // The two 5s come from different states: the second firing shows the last frame of "open", the
  // third ends its sequence and enters "closed", whose only frame is 5.
  EXPECT_EQ(Play(o, 3, 50), (std::vector<int>{4, 5, 5}));
  EXPECT_EQ(o->GetCurrentStateKey(), Key("closed"));
  // A queued state waits for the end of the looping one.
  o->SetOwnState(DefaultStateKey(), true, 0, false);
  Run(200);
  EXPECT_EQ(FrameNumber(o), 2);
  // With false as second argument the state is queued instead of entered. The result is already
  // the duration of the queued state, 3 x 30 ms, while the current one plays on.
  EXPECT_EQ(o->SetOwnState(Key("odd"), false, 0, false), 90);
  EXPECT_EQ(o->GetCurrentStateKey(), DefaultStateKey());
  // Takes frame 2 to frame 5, the last one. That frame still gets its full 100 ms, so the change
  // comes only with the next Run.
  Run(300);
  EXPECT_EQ(o->GetCurrentStateKey(), DefaultStateKey());
  EXPECT_EQ(FrameNumber(o), 5);
  Run(100);
  EXPECT_EQ(o->GetCurrentStateKey(), Key("odd"));
  EXPECT_EQ(FrameNumber(o), 0);
}

TEST_F(GVStateTest, AQueuedStateAfterAStillOneIsEntered) {
  GVObject* o = Make("still");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetTimer(), nullptr);  // one frame, nothing queued: no timer
  o->SetOwnState(Key("blink"), false, 0, false);
  ASSERT_NE(o->GetTimer(), nullptr);
  // The still state has one frame at the default 100 ms, so a single period is enough to reach its
  // end and enter the queued state.
  Run(100);
  EXPECT_EQ(o->GetCurrentStateKey(), Key("blink"));
}

TEST_F(GVStateTest, AMissingStateFallsBackToAny) {
  GVObject* o = Make("anim");
  // A result of 0 does not mean that nothing happened: the object has entered "any" here, whereas
  // "still" further down returns 0 and keeps its state.
  EXPECT_EQ(o->SetOwnState(Key("no_such"), true, 0, false), 0);
  EXPECT_EQ(o->GetCurrentStateKey(), Key("any"));
  GVObject* s = Make("still");  // has no "any": nothing changes
  s->SetOwnState(Key("blink"), true, 0, false);
  EXPECT_EQ(s->SetOwnState(Key("no_such"), true, 0, false), 0);
  EXPECT_EQ(s->GetCurrentStateKey(), Key("blink"));
}

TEST_F(GVStateTest, AnEmptySequenceShowsNothingAndStopsTheTimer) {
  GVObject* o = Make("anim");
  ASSERT_NE(o->GetTimer(), nullptr);
  // The duration is the delay times the number of frames, so 100 x 0 gives 0 although the state is
  // entered.
  EXPECT_EQ(o->SetOwnState(Key("gone"), true, 0, false), 0);
  EXPECT_EQ(o->GetCurrentStateKey(), Key("gone"));
  EXPECT_EQ(o->GetCurrentFrame(), nullptr);
  EXPECT_FALSE(o->GetTimer()->IsScheduled());
  o->SetOwnState(Key("gone_next"), true, 0, false);  // a follow-up changes nothing
  // With no frames the timer is not scheduled, so no firing ever reaches the end of the sequence
  // and "open" is not entered.
  Run(500);
  EXPECT_EQ(o->GetCurrentStateKey(), Key("gone_next"));
  // A change of speed must not start the timer again while there is nothing to play.
  o->SetSpeed(2, false);
  EXPECT_FALSE(o->GetTimer()->IsScheduled());
  manager.Draw();
  ASSERT_EQ(front.draws.size(), 1u);  // the child only
  // The child's frames are 4 wide and the parent's at least 10, so the width tells whose frame was
  // drawn.
  EXPECT_EQ(front.draws[0].spec.mSourceRect.Width(), 4);
}

// The result is the maximum over the tree, not a sum: 800 and 150 give 800, not 950.
TEST_F(GVStateTest, SetStateReturnsTheLongestDurationOverTheChildren) {
  GVObject* o = Make("anim");
  GVObject* kid = o->FindChild("kid");
  ASSERT_NE(kid, nullptr);
  // The kid's "open" lasts 2 x 400 ms; the parent's 3 x 50.
  EXPECT_EQ(o->SetState(Key("open"), true, 0, false), 800);
  EXPECT_EQ(kid->GetCurrentStateKey(), Key("open"));
  // The kid lacks "odd" and has no "any": it contributes 0 and keeps its state.
  EXPECT_EQ(o->SetState(Key("odd"), true, 0, false), 90);
  EXPECT_EQ(kid->GetCurrentStateKey(), Key("open"));
}

TEST_F(GVStateTest, SpeedMultipliesTheDelayAndPauseKeepsTheFrame) {
  GVObject* o = Make("anim");
  // A factor above 1 slows the object down, 100 ms x 2 being 200 ms. The second argument, true,
  // passes the speed on to the children, as the check on the kid shows.
  o->SetSpeed(2, true);
  EXPECT_EQ(o->GetTimer()->mPeriod, 200);
  EXPECT_EQ(o->FindChild("kid")->speed, 2.0f);
  Run(100);
  EXPECT_EQ(FrameNumber(o), 0);
  Run(100);
  EXPECT_EQ(FrameNumber(o), 1);
  o->SetOwnState(Key("odd"), true, 0, false);
  EXPECT_EQ(o->GetTimer()->mPeriod, 60);  // states entered later keep the factor
  o->paused = true;
  // Five periods of 60 ms pass. The timer stays scheduled while paused, and the firings leave the
  // frame alone.
  Run(300);
  EXPECT_EQ(FrameNumber(o), 0);
  EXPECT_TRUE(o->GetTimer()->IsScheduled());
  o->paused = false;
  // One period after the pause gives the next frame of "odd", 2; the time spent paused is not
  // caught up.
  Run(60);
  EXPECT_EQ(FrameNumber(o), 2);
}

TEST_F(GVStateTest, SaveAndRestoreStateThroughTheTree) {
  GVObject* o = Make("anim");
  GVObject* kid = o->FindChild("kid");
  o->SetOwnState(Key("odd"), true, 0, false);
  // SetOwnState changes one object only, so parent and kid hold different states when SaveState
  // runs, and each must get its own back.
  kid->SetOwnState(Key("open"), true, 0, false);
  o->SaveState();
  o->SetState(Key("closed"), true, 0, false);
  // The kid has neither "closed" nor "any" and stayed in "open" above; without this line its
  // restore would prove nothing.
  kid->SetOwnState(DefaultStateKey(), true, 0, false);
  o->RestoreState();
  EXPECT_EQ(o->GetCurrentStateKey(), Key("odd"));
  EXPECT_EQ(kid->GetCurrentStateKey(), Key("open"));
}

TEST_F(GVStateTest, TimersRunOnTheModalWindowAndEndWithTheirObject) {
  auto* modal = new TModalWindow();
  auto* inner = new TWindow();
  modal->AddChild(inner);
  GVManager windowed;
  windowed.SetOwnerWindow(inner);
  EXPECT_EQ(windowed.GetModal(), modal);
  EXPECT_EQ(windowed.GetOwnerWindow(), inner);
  // A new object joins the factory's current manager. The fixture's manager is put back right
  // after, so that later objects do not land in this one.
  GVFactory::Instance().currentManager = &windowed;
  std::unique_ptr<GVObject> o(GVFactory::Instance().CreateObject("anim"));
  GVFactory::Instance().currentManager = &manager;
  ASSERT_NE(o, nullptr);
  ASSERT_NE(o->GetTimer(), nullptr);
  EXPECT_TRUE(modal->GetTaskList()->Contains(o->GetTimer()));
  EXPECT_FALSE(host.frameTasks.Contains(o->GetTimer()));
  // Run drives only the host's list, so here the clock is moved by hand and the modal window runs
  // its own tasks.
  g_now += 100;
  modal->RunTasks(0);
  EXPECT_EQ(FrameNumber(o.get()), 1);
  // The object goes first: its timer ends at its next firing.
  GVObjectTimer* timer = o->GetTimer();
  EXPECT_EQ(timer->GetTarget(), o.get());
  int before = modal->GetTaskList()->Count();
  o.reset();
  // The timers outlive the object until they next fire, so a full period has to pass before the
  // count drops.
  g_now += 100;
  modal->RunTasks(0);
  EXPECT_EQ(modal->GetTaskList()->Count(), before - 2);  // the object's and its kid's
  // The window goes first: the object forgets its timer and makes a new one when needed.
  GVFactory::Instance().currentManager = &windowed;
  std::unique_ptr<GVObject> again(GVFactory::Instance().CreateObject("anim"));
  GVFactory::Instance().currentManager = &manager;
  ASSERT_NE(again->GetTimer(), nullptr);
  delete modal;
  EXPECT_EQ(again->GetTimer(), nullptr);
  // The object leaves the manager whose window is gone and joins the fixture's; entering a state
  // then makes a new timer, this time on the host's list.
  again->RemoveFromManager(&windowed, true);
  again->AddToManager(&manager, false);
  again->SetOwnState(Key("odd"), true, 0, false);
  ASSERT_NE(again->GetTimer(), nullptr);
  EXPECT_TRUE(host.frameTasks.Contains(again->GetTimer()));
}

TEST_F(GVStateTest, WithoutAManagerOrAPlatformThereIsNoTimer) {
  GVFactory& f = GVFactory::Instance();
  // A copied prototype belongs to no manager yet, so entering a state gives it no timer.
  std::unique_ptr<GVObject> loose(f.CopyPrototype(f.GetPrototype("anim")));
  loose->SetOwnState(DefaultStateKey(), true, 0, false);
  EXPECT_EQ(loose->GetTimer(), nullptr);
  // A copy attached in its state (without entering "normal") gets a running timer.
  ASSERT_TRUE(loose->Attach(&manager, nullptr, false));
  ASSERT_NE(loose->GetTimer(), nullptr);
  EXPECT_TRUE(loose->GetTimer()->IsScheduled());
  loose.reset();
  SetWindowHost(nullptr);
  GVObject* o = Make("anim");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetTimer(), nullptr);
  // Without a host the state is still entered and its first frame shown; it just does not advance.
  EXPECT_EQ(FrameNumber(o), 0);
  SetWindowHost(&host);
}

}  // namespace
