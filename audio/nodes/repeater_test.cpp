/*
 * Runs the repeater against a clock that the tests move by hand. Make loads a project with one
 * repeater and its child, and Run steps the time, calls the sound system's update and returns the
 * times at which the child was started. The expected lists are therefore exact, without any real
 * waiting. The clock goes on from one Run to the next, so a test can call Run several times to
 * look at the state in between.
 */
#include "audio/nodes/repeater.h"

#include <gtest/gtest.h>

#include "audio/mix/global_lock.h"
#include "audio/graph/node_functions.h"
#include "audio/graph/patch_test_util.h"

namespace Torv {
namespace {

using vesktest::Def;
using vesktest::Text;
using vesktest::FindProbe;
using vesktest::Log;

uint32_t gNow = 0;
uint32_t TestClock() { return gNow; }

class cBusyProbe : public vesktest::cProbeSound {
 public:
  // Lets a test hold the child in the playing state for as long as it needs.
  bool IsPlaying() override { return mbBusy; }
  bool mbBusy = false;
};

class RepeaterTest : public vesktest::cGraphTest {
 protected:
  void SetUp() override {
    cGraphTest::SetUp();
    RegisterPatchType("BusyProbe", &CreatePatchOf<cBusyProbe>);
    gNow = 5000;
    // From here on, time passes only when gNow is changed.
    SetMillisecondClock(&TestClock);
    RandomSeed(7);
  }
  void TearDown() override {
    SetMillisecondClock(nullptr);
    cGraphTest::TearDown();
  }
  cRepeater* Make(const std::string& body, const std::string& child = "Probe") {
    std::string xml = Def("Rep", "Repeater", Text("Enabled", "true") + Text("ChildName", "Leaf") + body) +
                      Def("Leaf", child);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which this function cannot
    // do.
    EXPECT_EQ(vesktest::LoadXml("Test.xml", vesktest::Project("Test", xml)), kOk);
    cSound* sound = nullptr;
    cTorvSoundSystem::Get()->FindOrCreateSound(NameId("Rep"), &sound);
    return dynamic_cast<cRepeater*>(sound);
  }
  // Runs the control pass every `step` ms until `until`; the times of the
  // child's plays, relative to the start.
  std::vector<uint32_t> Run(uint32_t until, uint32_t step = 10) {
    std::vector<uint32_t> plays;
    const uint32_t start = gNow;
    for (uint32_t t = 0; t <= until; t += step) {
      gNow = start + t;
      // Emptied before each pass, so a play found afterwards was made by this very update and
      // belongs to t.
      Log().clear();
      cTorvSoundSystem::Get()->Update();
      for (const std::string& l : Log())
        if (l == "Play Leaf") plays.push_back(t);
    }
    return plays;
  }
  // Held for the whole test. The repeater's Update takes the same lock again on this thread, so
  // these tests rely on it being re-entrant.
  cAutoCriticalSection mLock{GetGlobalLock()};
};

TEST_F(RepeaterTest, ThreeRepeatsComeAnIntervalApartThenItStops) {
  cRepeater* rep = Make(Text("RepeatsMin", "3") + Text("RepeatsMax", "3") +
                        Text("IntervalMin", "100") + Text("IntervalMax", "100"));
  ASSERT_NE(rep, nullptr);
  EXPECT_EQ(rep->Play(-1), kOk);
  EXPECT_TRUE(rep->IsPlaying());
  EXPECT_TRUE(rep->IsRegistered());
  // The first play comes with the first update, since Play leaves no interval to wait. The pass
  // after the third finds no repeats left and an idle child, and stops the node.
  EXPECT_EQ(Run(1000), (std::vector<uint32_t>{0, 100, 200}));
  EXPECT_FALSE(rep->IsPlaying());
  EXPECT_FALSE(rep->IsRegistered());
}

TEST_F(RepeaterTest, ImmediateWaitsAFullIntervalFirst) {
  cRepeater* rep = Make(Text("RepeatsMin", "2") + Text("RepeatsMax", "2") +
                        Text("IntervalMin", "100") + Text("Immediate", "true"));
  rep->Play(-1);
  // IntervalMax keeps its default of 1000 here, but it has no effect while RandomInterval is off.
  EXPECT_EQ(Run(1000), (std::vector<uint32_t>{100, 200}));
}

TEST_F(RepeaterTest, InfiniteNeverRunsOut) {
  cRepeater* rep = Make(Text("IntervalMin", "50") + Text("Infinite", "true"));
  rep->Play(-1);
  std::vector<uint32_t> plays = Run(5000);
  // One play at 0 and one every 50 ms up to and including 5000: 5000 / 50 + 1.
  EXPECT_EQ(plays.size(), 101u);
  EXPECT_TRUE(rep->IsRegistered());
  // A stop ends it at once and reaches the child.
  Log().clear();
  rep->Stop();
  EXPECT_EQ(Log(), std::vector<std::string>{"StopAt Leaf"});
  EXPECT_FALSE(rep->IsRegistered());
  EXPECT_TRUE(Run(500).empty());
}

// Equal limits bypass the random draw, so the switch alone must neither shift the interval nor
// divide by zero.
TEST_F(RepeaterTest, ARandomIntervalOfOneValueIsExact) {
  cRepeater* rep = Make(Text("RepeatsMin", "4") + Text("RepeatsMax", "4") +
                        Text("IntervalMin", "500") + Text("IntervalMax", "500") +
                        Text("RandomInterval", "true"));
  rep->Play(-1);
  EXPECT_EQ(Run(3000), (std::vector<uint32_t>{0, 500, 1000, 1500}));
}

TEST_F(RepeaterTest, RandomRepeatsAndIntervalsStayInTheirRanges) {
  cRepeater* rep = Make(Text("RepeatsMin", "2") + Text("RepeatsMax", "5") +
                        Text("IntervalMin", "100") + Text("IntervalMax", "200") +
                        Text("RandomRepeats", "true") + Text("RandomInterval", "true"));
  for (int round = 0; round < 10; ++round) {
    rep->Play(-1);
    // Long enough for a round to finish: four repeats have three gaps of at most 200 ms, so the
    // next Play starts from a stopped node.
    std::vector<uint32_t> plays = Run(3000);
    EXPECT_GE(plays.size(), 2u);
    // The upper limit 5 is not drawn, so four repeats are the most.
    EXPECT_LE(plays.size(), 4u);
    for (size_t i = 1; i < plays.size(); ++i) {
      EXPECT_GE(plays[i] - plays[i - 1], 100u);
      // An interval of at most 199 ms is noticed at the next 10 ms step, so gaps reach 200; the
      // bound leaves one step to spare.
      EXPECT_LE(plays[i] - plays[i - 1], 210u);
    }
  }
}

TEST_F(RepeaterTest, IntervalMinRaisesIntervalMax) {
  cRepeater* rep = Make(Text("IntervalMin", "1500"));
  EXPECT_EQ(rep->GetIntervalMin(), 1500);
  EXPECT_GE(rep->GetIntervalMax(), 1500);
}

TEST_F(RepeaterTest, ABusyChildCountsARepeatAndHoldsTheEnd) {
  cRepeater* rep = Make(Text("RepeatsMin", "2") + Text("RepeatsMax", "2") + Text("IntervalMin", "100"),
                        "BusyProbe");
  auto* leaf = FindProbe<cBusyProbe>("Leaf");
  rep->Play(-1);
  // A single pass at time 0, which uses up the first of the two repeats.
  EXPECT_EQ(Run(0), std::vector<uint32_t>{0});
  leaf->mbBusy = true;
  // Covers the 100 ms mark, where the second repeat falls due.
  EXPECT_TRUE(Run(150).empty());  // the second repeat finds the child busy
  EXPECT_EQ(rep->GetRepeatsLeft(), 0);
  EXPECT_TRUE(rep->IsRegistered());  // waits for the child
  leaf->mbBusy = false;
  // With the child idle again, the first of these passes stops the node.
  Run(20);
  EXPECT_FALSE(rep->IsRegistered());
}

TEST_F(RepeaterTest, WithoutAChildOrDisabledNothingRepeats) {
  ASSERT_EQ(vesktest::LoadXml("Test.xml",
                              vesktest::Project("Test", Def("Alone", "Repeater", Text("Enabled", "true")) +
                                                            Def("Off", "Repeater", Text("ChildName", "Leaf")) +
                                                            Def("Leaf", "Probe"))),
            kOk);
  cSound* alone = nullptr;
  cTorvSoundSystem::Get()->FindOrCreateSound(NameId("Alone"), &alone);
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(alone->Play(-1), kNotFound);
  EXPECT_FALSE(alone->IsRegistered());
  // Stop, Kill and Update must also work on a node that never got as far as playing.
  EXPECT_EQ(alone->Stop(), kOk);
  EXPECT_EQ(alone->Kill(), kOk);
  alone->Update();
  // Disabled: the child plays once, as through a plain node.
  cSound* off = nullptr;
  cTorvSoundSystem::Get()->FindOrCreateSound(NameId("Off"), &off);
  off->Play(-1);
  EXPECT_FALSE(off->IsRegistered());
  // Run clears the log before its first pass, so the play made directly by Play above is not
  // counted.
  EXPECT_EQ(Run(500), std::vector<uint32_t>{});
  Log().clear();
}

}  // namespace
}  // namespace Torv
