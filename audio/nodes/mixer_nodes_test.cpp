/*
 * Loads small patch sets built from strings and checks how mixers, channels and buses pass values,
 * stops and connections on. Probe sounds stand at the leaves and record what reaches them, so most
 * channel and mixer checks read a leaf instead of the node under test. The bus tests look at the
 * bus mixer directly: its output, its sources, its send inputs and its parameter values. Each test
 * calls Load first and then fetches its nodes by name.
 */
#include "audio/nodes/mixer_nodes.h"

#include <gtest/gtest.h>

#include "audio/mix/global_lock.h"
#include "audio/graph/patch_test_util.h"

namespace Torv {
namespace {

using vesktest::Def;
using vesktest::Text;
using vesktest::FindProbe;
using vesktest::List;
using vesktest::Log;

// Records the times of the stops that reach it.
class cTimeProbe : public vesktest::cProbeSound {
 public:
  int32_t Stop(int64_t time) override {
    mStops.push_back(time);
    return cProbeSound::Stop(time);
  }
  std::vector<int64_t> mStops;
};

// The global lock is a member, so it is taken before SetUp and held until the fixture is
// destroyed.
class MixerNodesTest : public vesktest::cGraphTest {
 protected:
  void SetUp() override {
    cGraphTest::SetUp();
    // The type has to be registered before a test loads a patch set that names TimeProbe.
    RegisterPatchType("TimeProbe", &CreatePatchOf<cTimeProbe>);
  }
  template <class T = cSound>
  T* Find(const char* name) {
    // Gives null both for an unknown name and for a sound of another type, so tests assert the
    // pointer before they use it.
    cSound* sound = nullptr;
    cTorvSoundSystem::Get()->FindOrCreateSound(NameId(name), &sound);
    return dynamic_cast<T*>(sound);
  }
  cAutoCriticalSection mLock{GetGlobalLock()};
};

struct ChannelCase {
  const char* property;
  const char* own;   // in the channel's patch, or null
  // Zero is a real override, as the mute and solo rows need; only a negative number means that
  // none is set.
  float override;    // set on the channel, or < 0 for none
  float expected;    // what its child receives
};

// The rows cover own value and override together and each alone. Mute "0" with override 1 stays 0
// because the patch wins, while solo "1" with override 0 becomes 0 because the override wins.
TEST_F(MixerNodesTest, AChannelCombinesItsOwnValueWithTheOverride) {
  const ChannelCase cases[] = {
      {"Volume", "0.5", 0.5f, 0.25f},   {"Volume", "0.5", -1, 0.5f},
      {"Volume", nullptr, 0.3f, 0.3f},  {"Pan", "0.7", 0.4f, 0.6f},
      {"Pan", "0.7", -1, 0.7f},         {"Pan", nullptr, 0.2f, 0.2f},
      {"SendLevel2", "0.5", 0.5f, 0.25f}, {"SendLevel9", "0.8", -1, 0.8f},
      {"Mute", "0", 1.0f, 0.0f},        {"Mute", nullptr, 0.0f, 0.0f},
      {"Solo", "1", 0.0f, 0.0f},
  };
  // All rows go into one patch set that is loaded once; the row index in the names keeps the
  // channels and leaves of different rows apart.
  std::string sets;
  int i = 0;
  for (const ChannelCase& c : cases) {
    std::string n = std::to_string(i++);
    sets += Def("Ch" + n, "MixerChannel",
                (c.own ? Text(c.property, c.own) : std::string()) + Text("ChildName", "Leaf" + n)) +
            Def("Leaf" + n, "Probe");
  }
  Load(sets);
  // Counting restarts so that the names match the ones built in the first loop.
  i = 0;
  for (const ChannelCase& c : cases) {
    std::string n = std::to_string(i++);
    auto* ch = Find<cMixerChannel>(("Ch" + n).c_str());
    auto* leaf = FindProbe(("Leaf" + n).c_str());
    ASSERT_NE(ch, nullptr);
    ASSERT_NE(leaf, nullptr);
    const uint32_t id = NameId(c.property);
    // Without an override nothing triggers a change, so the channel is told to push its values to
    // the leaf.
    if (c.override >= 0)
      ch->SetParameter(id, c.override, true);
    else
      ch->PushParameters();
    // The fallback -9 matches no expected value, so a value that never arrived fails the check.
    EXPECT_FLOAT_EQ(leaf->GetOverrides().GetFloat(id, -9), c.expected) << c.property << " " << n;
  }
}

TEST_F(MixerNodesTest, AChannelWithoutMuteHandsOne) {
  Load(Def("Ch", "MixerChannel", Text("ChildName", "Leaf")) + Def("Leaf", "Probe"));
  auto* ch = Find<cMixerChannel>("Ch");
  ch->UpdateParameter(Ids::Mute);
  // The fallback -1 tells a stored 1.0 from a missing entry.
  EXPECT_FLOAT_EQ(ch->GetEffectiveParameters().GetFloat(Ids::Mute, -1), 1.0f);
  // Without own or override solo there is no effective value.
  ch->UpdateParameter(Ids::Solo);
  EXPECT_FALSE(ch->GetEffectiveParameters().Has(Ids::Solo));
}

// The stop is read at the leaves, so the test also covers the way of the stop time from a channel
// down to its child.
TEST_F(MixerNodesTest, MutualExclusionStopsTheOtherChannelAtTheStartTime) {
  Load(Def("Excl", "Mixer",
           Text("MutualExclusionEnabled", "true") + "<SoundList>" + List({"A", "B"}) + "</SoundList>") +
       Def("A", "MixerChannel", Text("ChildName", "LA")) + Def("LA", "TimeProbe") +
       Def("B", "MixerChannel", Text("ChildName", "LB")) + Def("LB", "TimeProbe"));
  auto* excl = Find<cMixer>("Excl");
  auto* a = Find("A");
  auto* b = Find("B");
  auto* la = FindProbe<cTimeProbe>("LA");
  auto* lb = FindProbe<cTimeProbe>("LB");
  ASSERT_TRUE(excl && a && b && la && lb);
  ASSERT_TRUE(excl->IsMutuallyExclusive());
  // The channel finds its mixer through the parent pointer, so the rest of the test depends on
  // this link.
  ASSERT_EQ(a->GetParent(), excl);

  a->Play(100);
  // B has never played, yet it is stopped: no child is remembered at first, so the first start
  // stops all the others.
  EXPECT_EQ(lb->mStops, std::vector<int64_t>{100});
  EXPECT_TRUE(la->mStops.empty());
  b->Play(200);
  EXPECT_EQ(la->mStops, std::vector<int64_t>{200});
  // The mixer now remembers B, which is why the next play of B skips the stops.
  EXPECT_EQ(excl->GetLastPlayed(), b);
  // The same channel again stops nobody.
  b->Play(300);
  EXPECT_EQ(la->mStops, std::vector<int64_t>{200});
  EXPECT_EQ(lb->mStops, std::vector<int64_t>{100});
  // Skipping the stops does not skip the play itself: the last logged event is B's leaf starting
  // again.
  EXPECT_EQ(vesktest::Log().back(), "Play LB");
}

// The same graph without the exclusion property: the flag defaults to false, so neither start
// sends a stop.
TEST_F(MixerNodesTest, WithoutMutualExclusionChannelsPlaySideBySide) {
  Load(Def("Mix", "Mixer", "<SoundList>" + List({"A", "B"}) + "</SoundList>") +
       Def("A", "MixerChannel", Text("ChildName", "LA")) + Def("LA", "TimeProbe") +
       Def("B", "MixerChannel", Text("ChildName", "LB")) + Def("LB", "TimeProbe"));
  Find("A")->Play(100);
  Find("B")->Play(200);
  EXPECT_TRUE(FindProbe<cTimeProbe>("LA")->mStops.empty());
  EXPECT_TRUE(FindProbe<cTimeProbe>("LB")->mStops.empty());
}

TEST_F(MixerNodesTest, AMixerPassesValuesToEveryListChild) {
  Load(Def("Mix", "Mixer", "<SoundList>" + List({"A", "B"}) + "</SoundList>") + Def("A", "Probe") +
       Def("B", "Probe"));
  auto* mix = Find<cMixer>("Mix");
  mix->SetParameter(Ids::Volume, 0.4f, true);
  EXPECT_FLOAT_EQ(FindProbe("A")->GetOverrides().GetFloat(Ids::Volume, 0), 0.4f);
  EXPECT_FLOAT_EQ(FindProbe("B")->GetOverrides().GetFloat(Ids::Volume, 0), 0.4f);
  mix->ClearParameter(Ids::Volume, true);
  EXPECT_FALSE(FindProbe("A")->GetOverrides().Has(Ids::Volume));
  EXPECT_FALSE(FindProbe("B")->GetOverrides().Has(Ids::Volume));
  // Without propagation only the mixer holds the value.
  mix->SetParameter(Ids::Volume, 0.7f, false);
  EXPECT_FALSE(FindProbe("A")->GetOverrides().Has(Ids::Volume));
  // No probe was started, so asking the children yields false.
  EXPECT_FALSE(mix->IsPlaying());
}

TEST_F(MixerNodesTest, ABusIsAlwaysPlayingAndHasNoLevel) {
  // The output property names a mixer channel, and the bus is the child of that channel.
  Load(Def("Out", "Bus") + Def("Out MC", "MixerChannel", Text("ChildName", "Out")) +
       Def("In", "Bus", Text("OutputBusMixerChannel", "Out MC")));
  auto* in = Find<cBus>("In");
  auto* out = Find<cBus>("Out");
  ASSERT_TRUE(in && out);
  EXPECT_TRUE(in->IsPlaying());
  // A start value other than zero shows that GetLevel writes the level even though it reports
  // kNotSupported.
  float level = 5;
  EXPECT_EQ(in->GetLevel(0, &level, false), kNotSupported);
  EXPECT_EQ(level, 0.0f);
  EXPECT_EQ(in->InheritParameters(), kNotSupported);
  // Connected to its output bus and started.
  EXPECT_EQ(in->GetBusMixer()->GetOutput(), out->GetBusMixer());
  EXPECT_TRUE(in->GetBusMixer()->IsRegistered());
  EXPECT_TRUE(out->GetBusMixer()->HasSource(in->GetBusMixer()));
  // Volume, pan and mute reach the bus mixer.
  in->SetParameter(Ids::Volume, 0.3f, false);
  in->SetParameter(Ids::Mute, 0.0f, false);
  EXPECT_FLOAT_EQ(in->GetBusMixer()->GetParameterValue(TorvMix::VolumeId()), 0.3f);
  EXPECT_FLOAT_EQ(in->GetBusMixer()->GetParameterValue(TorvMix::MuteId()), 0.0f);
  // Clearing removes the 0.0 set above, and the bus mixer returns to the default gain 1.0.
  in->ClearParameter(Ids::Mute, false);
  EXPECT_FLOAT_EQ(in->GetBusMixer()->GetParameterValue(TorvMix::MuteId()), 1.0f);
  // Stop and play reach the bus mixer.
  in->Kill();
  EXPECT_FALSE(in->GetBusMixer()->IsRegistered());
  in->Play(-1);
  EXPECT_TRUE(in->GetBusMixer()->IsRegistered());
}

// X and Y name each other as output, and Self names itself.
TEST_F(MixerNodesTest, BusesNeverFormALoop) {
  Load(Def("X", "Bus", Text("OutputBusMixerChannel", "Y MC")) +
       Def("Y", "Bus", Text("OutputBusMixerChannel", "X MC")) +
       Def("X MC", "MixerChannel", Text("ChildName", "X")) +
       Def("Y MC", "MixerChannel", Text("ChildName", "Y")) +
       Def("Self", "Bus", Text("OutputBusMixerChannel", "Self MC")) +
       Def("Self MC", "MixerChannel", Text("ChildName", "Self")));
  auto* x = Find<cBus>("X");
  auto* y = Find<cBus>("Y");
  ASSERT_TRUE(x && y);
  const bool xToY = x->GetBusMixer()->GetOutput() == y->GetBusMixer();
  const bool yToX = y->GetBusMixer()->GetOutput() == x->GetBusMixer();
  // Whichever bus connects first wins and the second is refused. The test accepts either order but
  // requires exactly one connection.
  EXPECT_FALSE(xToY && yToX);
  EXPECT_TRUE(xToY || yToX);
  auto* self = Find<cBus>("Self");
  // A bus that names itself is never rewired, so its output is still the master bus.
  EXPECT_EQ(self->GetBusMixer()->GetOutput(), TorvMix::GetMasterBus());
}

// Main lists one channel around a return with number 2 and one around a plain bus, which has no
// number and is left out.
TEST_F(MixerNodesTest, AReturnBusIsReadThroughTheSendOnly) {
  Load(Def("Main", "Bus", "<SoundList>" + List({"Ret MC", "Plain MC"}) + "</SoundList>") +
       Def("Ret MC", "MixerChannel", Text("ChildName", "Ret")) +
       Def("Ret", "Bus", Text("EffectsReturnNumber", "2")) +
       Def("Plain MC", "MixerChannel", Text("ChildName", "Plain")) + Def("Plain", "Bus"));
  auto* main = Find<cBus>("Main");
  auto* ret = Find<cBus>("Ret");
  ASSERT_TRUE(main && ret);
  // Only the channel of the return joins the list.
  ASSERT_EQ(main->size(), 1u);
  EXPECT_EQ(main->front(), Find("Ret MC"));
  TorvMix::cIWaveSource* input = nullptr;
  main->GetBusMixer()->GetSendInput(2, &input);
  EXPECT_EQ(input, ret->GetBusMixer());
  EXPECT_EQ(ret->GetBusMixer()->GetOutput(), main->GetBusMixer());
  // The tag comes from the return's own output handling, not from the bus that lists it.
  EXPECT_EQ(ret->GetBusMixer()->GetTag(), 2u);
  // Playing the tree does not make the return a source as well.
  main->Play(-1);
  // Playing a bus starts only its own bus mixer, so the channel of the return is played separately
  // to reach the return's Play.
  Find("Ret MC")->Play(-1);
  EXPECT_FALSE(main->GetBusMixer()->HasSource(ret->GetBusMixer()));
}

}  // namespace
}  // namespace Torv
