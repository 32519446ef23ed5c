/*
 * Checks the random number functions by themselves, then the nodes that use them inside loaded
 * graphs. Each graph test builds a small project from XML text, finds a node by name, calls Play
 * and reads the shared log to see which probes were started. The fixture seeds the generator
 * before each test. Where the outcome is still random, the tests check ranges or the relation
 * between neighbouring plays, not one exact sequence.
 */
#include "audio/nodes/random_nodes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "audio/mix/global_lock.h"
#include "audio/nodes/mixer_nodes.h"
#include "audio/graph/node_functions.h"
#include "audio/graph/patch_test_util.h"

namespace Torv {
namespace {

using vesktest::Def;
using vesktest::Text;
using vesktest::FindProbe;
using vesktest::List;
using vesktest::Log;

// A probe whose playing state the test sets.
class cBusyProbe : public vesktest::cProbeSound {
 public:
  bool IsPlaying() override { return mbBusy; }
  bool mbBusy = false;
};

TEST(RandomNumbers, StayInTheirRangeAndLeaveTheProcessGeneratorAlone) {
  std::srand(77);
  const int expected = std::rand();
  // Seeding again rewinds std::rand, so the draw at the end matches expected as long as nothing in
  // between has used that generator.
  std::srand(77);
  RandomSeed(1234);
  int lowest = kRandMax, highest = 0;
  for (int i = 0; i < 20000; ++i) {
    int32_t r = Rand15();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, kRandMax);
    lowest = std::min(lowest, r);
    highest = std::max(highest, r);
    // Mixed in so that the 32-bit draw is held to the same rule; its value is of no interest here.
    Random32();
  }
  EXPECT_LT(lowest, 50);
  EXPECT_GT(highest, kRandMax - 50);
  EXPECT_EQ(std::rand(), expected);
}

TEST(RandomNumbers, ValuesCoverTheRangeAndASingleValueIsExact) {
  RandomSeed(99);
  EXPECT_EQ(RandomValue(0.5, 0.5), 0.5);
  for (int i = 0; i < 1000; ++i) {
    double v = RandomValue(0.2, 0.4);
    ASSERT_GE(v, 0.2);
    ASSERT_LE(v, 0.4);
  }
  // The three parts: bits 30 and 31 come from the first number.
  RandomSeed(5);
  // Three separate initializers run from left to right. As calls inside one expression their order
  // would be open, and the parts could not be matched to their places.
  uint32_t r1 = uint32_t(Rand15()), r2 = uint32_t(Rand15()), r3 = uint32_t(Rand15());
  // The same seed replays the same three numbers, this time drawn inside Random32.
  RandomSeed(5);
  EXPECT_EQ(Random32(), (r1 << 30) | (r2 << 15) | r3);
}

// The expected values are p + s, folded back into the loop when wrap is set. For p 3200 and s 1000
// the sum 4200 lies 2200 past the loop start 2000; modulo the length 1000 that leaves 200, hence
// 2200. Without wrap it stays 4200. The last case has a loop of length zero and expects the loop
// start.
TEST(RandomNumbers, TheLoopWrap) {
  struct Case {
    uint32_t p, s, ls, le, expected;
    bool wrap;
  } cases[] = {
      {500, 1000, 2000, 3000, 1500, true},   {2500, 1000, 2000, 3000, 2500, true},
      {3200, 1000, 2000, 3000, 2200, true},  {3200, 1000, 2000, 3000, 4200, false},
      {5000, 0, 0, 0xFFFFFFFFu, 5000, true}, {3000, 0, 2000, 2000, 2000, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WrapLoopPosition(c.p, c.s, c.ls, c.le, c.wrap), c.expected) << c.p;
}

class RandomNodesTest : public vesktest::cGraphTest {
 protected:
  void SetUp() override {
    cGraphTest::SetUp();
    // Must be registered before a test loads XML that names this type.
    RegisterPatchType("BusyProbe", &CreatePatchOf<cBusyProbe>);
    RandomSeed(42);
  }
  // Gives null when the sound is of another type than T, so a test can check the node's class
  // through it.
  template <class T = cSound>
  T* Find(const char* name) {
    cSound* sound = nullptr;
    cTorvSoundSystem::Get()->FindOrCreateSound(NameId(name), &sound);
    return dynamic_cast<T*>(sound);
  }
  // Keeps the log entries that begin with "Play " and cuts off those five characters: "Play Leaf"
  // becomes "Leaf". The log is emptied as well, so the next call reports new plays only.
  std::vector<std::string> Plays() {
    std::vector<std::string> plays;
    for (const std::string& l : Log())
      if (l.compare(0, 5, "Play ") == 0) plays.push_back(l.substr(5));
    Log().clear();
    return plays;
  }
  cAutoCriticalSection mLock{GetGlobalLock()};
};

TEST_F(RandomNodesTest, ARandomizerWithDefaultRangesLeavesItsChildAlone) {
  Load(Def("R", "Randomizer", Text("Enabled", "true") + Text("ChildName", "Leaf")) +
       Def("Leaf", "Probe"));
  auto* r = Find<cRandomizer>("R");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Play(-1), kOk);
  EXPECT_EQ(Plays(), std::vector<std::string>{"Leaf"});
  // Not even a neutral value may be written: the size counts overrides, so a volume set to 1.0
  // would show here.
  EXPECT_EQ(FindProbe("Leaf")->GetOverrides().Size(), 0u);
}

TEST_F(RandomNodesTest, ARandomizerSetsVolumeAndPanOnEveryPlay) {
  Load(Def("R", "Randomizer",
           Text("Enabled", "true") + Text("ChildName", "Leaf") + Text("VolumeVaryMin", "0.5") +
               Text("VolumeVaryMax", "0.5") + Text("PanVaryMin", "0.2") + Text("PanVaryMax", "0.4")) +
       Def("Leaf", "Probe"));
  auto* r = Find<cRandomizer>("R");
  auto* leaf = FindProbe("Leaf");
  for (int i = 0; i < 20; ++i) {
    r->Play(-1);
    EXPECT_FLOAT_EQ(leaf->GetOverrides().GetFloat(Ids::Volume, 0), 0.5f);
    float pan = leaf->GetOverrides().GetFloat(Ids::Pan, 0);
    // Rounding to float keeps the order of values, so a number drawn between 0.2 and 0.4 cannot
    // end up outside 0.2f and 0.4f.
    EXPECT_GE(pan, 0.2f);
    EXPECT_LE(pan, 0.4f);
  }
  // Without a child nothing plays.
  Load(Def("Lonely", "Randomizer", Text("Enabled", "true")));
  EXPECT_EQ(Find("Lonely")->Play(-1), kNotFound);
}

// Taking the last choice out of two leaves exactly one, so after the first play the order is fixed
// whatever the seed.
TEST_F(RandomNodesTest, ASelectorOverTwoChildrenAlternates) {
  Load(Def("Sel", "RandomSelector", Text("Enabled", "true") + Text("ChildName", "Pool")) +
       Def("Pool", "Mixer", "<SoundList>" + List({"A", "B"}) + "</SoundList>") + Def("A", "Probe") +
       Def("B", "Probe"));
  auto* sel = Find<cRandomSelector>("Sel");
  ASSERT_NE(sel, nullptr);
  std::vector<std::string> plays;
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(sel->Play(-1), kOk);
    std::vector<std::string> p = Plays();
    ASSERT_EQ(p.size(), 1u);
    plays.push_back(p[0]);
  }
  for (size_t i = 1; i < plays.size(); ++i) EXPECT_NE(plays[i], plays[i - 1]) << i;
}

TEST_F(RandomNodesTest, ASelectorOverOneChildRepeatsIt) {
  char alias[16];
  // Writes the id of A as a hexadecimal name, which the sound list resolves to the same sound.
  std::snprintf(alias, sizeof alias, "0x%08X", NameId("A"));
  // The same patch twice under two names: one candidate.
  Load(Def("Sel", "RandomSelector", Text("Enabled", "true") + Text("ChildName", "Pool")) +
       Def("Pool", "Mixer", "<SoundList>" + List({"A", alias}) + "</SoundList>") + Def("A", "Probe"));
  auto* sel = Find<cRandomSelector>("Sel");
  // The mixer must really hold two entries, or there would be no duplicate for the selector to
  // drop.
  ASSERT_EQ(Find<cMixer>("Pool")->size(), 2u);
  for (int i = 0; i < 5; ++i) {
    sel->Play(-1);
    EXPECT_EQ(Plays(), std::vector<std::string>{"A"});
  }
}

TEST_F(RandomNodesTest, ASelectorRemembersABusyChoiceWithoutStartingIt) {
  Load(Def("Sel", "RandomSelector", Text("Enabled", "true") + Text("ChildName", "Pool")) +
       Def("Pool", "Mixer", "<SoundList>" + List({"A", "B"}) + "</SoundList>") +
       Def("A", "BusyProbe") + Def("B", "BusyProbe"));
  auto* sel = Find<cRandomSelector>("Sel");
  FindProbe<cBusyProbe>("A")->mbBusy = true;
  FindProbe<cBusyProbe>("B")->mbBusy = true;
  sel->Play(-1);
  EXPECT_TRUE(Plays().empty());
  cSound* first = sel->GetLastChoice();
  ASSERT_NE(first, nullptr);
  // With the first choice remembered although it never started, only the other probe is left to
  // pick.
  sel->Play(-1);
  EXPECT_NE(sel->GetLastChoice(), first);
}

// A child that is no mixer and a mixer without entries both count as success with nothing played,
// unlike a randomizer without a child, which reports kNotFound.
TEST_F(RandomNodesTest, ASelectorNeedsAMixer) {
  Load(Def("Sel", "RandomSelector", Text("Enabled", "true") + Text("ChildName", "Leaf")) +
       Def("Leaf", "Probe") +
       Def("Off", "RandomSelector", Text("ChildName", "Pool")) +
       Def("Pool", "Mixer", "<SoundList>" + List({"A", "B"}) + "</SoundList>") + Def("A", "Probe") +
       Def("B", "Probe") + Def("Empty", "RandomSelector", Text("Enabled", "true") + Text("ChildName", "None")) +
       Def("None", "Mixer"));
  EXPECT_EQ(Find("Sel")->Play(-1), kOk);
  EXPECT_TRUE(Plays().empty());
  EXPECT_EQ(Find("Empty")->Play(-1), kOk);
  EXPECT_TRUE(Plays().empty());
  // A disabled selector plays as a plain node: the whole mixer.
  Find("Off")->Play(-1);
  EXPECT_EQ(Plays(), (std::vector<std::string>{"A", "B"}));
  // The mutual-exclusion node is a plain container.
  Load(Def("ME", "MutualExclusion", "<SoundList>" + List({"A", "B"}) + "</SoundList>"));
  // The class adds nothing to cSound, so both plays below come from the base class.
  ASSERT_NE(Find<cMutualExclusion>("ME"), nullptr);
  Find("ME")->Play(-1);
  EXPECT_EQ(Plays(), (std::vector<std::string>{"A", "B"}));
}

}  // namespace
}  // namespace Torv
