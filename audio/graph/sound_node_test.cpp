/*
 * Checks how graph nodes pass calls, parameters, buses, arguments and automation to one another.
 * Each test loads a small project built from definition strings, finds its nodes by name and
 * drives the top one. The probe nodes write the calls they receive to a shared log, and the tests
 * compare that log or read the node state directly. The log also collects entries while a project
 * loads, so tests that compare it empty it first. Parameterized cases cover the walk past disabled
 * nodes, and a fake clip stands in for automation.
 */
#include "audio/graph/sound_node.h"

#include <gtest/gtest.h>

#include "audio/mix/float_mixer.h"
#include "audio/mix/global_lock.h"
#include "audio/graph/patch_test_util.h"

namespace Torv {
namespace {

using vesktest::Def;
using vesktest::FindProbe;
using vesktest::List;
using vesktest::Log;
using vesktest::cProbeSound;

class SoundNodeTest : public vesktest::cGraphTest {
 protected:
  // Swapping with an empty vector also clears the shared log, so each check sees only the calls
  // made since the previous one.
  std::vector<std::string> TakeLog() {
    std::vector<std::string> log;
    log.swap(Log());
    return log;
  }
  // Nodes may run only under the global lock. As a fixture member it is held from construction
  // through SetUp, the test body and TearDown.
  cAutoCriticalSection mLock{GetGlobalLock()};
};

TEST_F(SoundNodeTest, PlayGoesToTheNamedChildOnlyStopAndKillToAll) {
  Load(Def("Top", "Probe", "<ChildName>Named</ChildName><SoundList>" + List({"L1", "L2"}) +
                               "</SoundList>") +
       Def("Named", "Probe") + Def("L1", "Probe") + Def("L2", "Probe"));
  cProbeSound* top = FindProbe("Top");
  ASSERT_NE(top, nullptr);
  ASSERT_EQ(top->size(), 2u);
  EXPECT_EQ(top->GetChild(), FindProbe("Named"));
  EXPECT_EQ(FindProbe("L1")->GetParent(), top);
  // Drops whatever was logged during loading, so that the first comparison starts with Play.
  TakeLog();

  top->Play(-1);
  // L1 and L2 are absent because a named child keeps Play away from the list. The calls below
  // expect them after the named child.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Play Top", "Play Named"}));
  top->Stop();
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Stop Top", "Stop Named", "Stop L1", "Stop L2"}));
  top->Stop(100);
  EXPECT_EQ(TakeLog(),
            (std::vector<std::string>{"StopAt Top", "StopAt Named", "StopAt L1", "StopAt L2"}));
  top->Kill();
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Kill Top", "Kill Named", "Kill L1", "Kill L2"}));
  top->SetPendingPlayPosition(5);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Pending Top 5", "Pending Named 5",
                                                 "Pending L1 5", "Pending L2 5"}));
}

TEST_F(SoundNodeTest, ListChildrenPlayWithoutANamedChild) {
  Load(Def("Top", "Probe", "<SoundList>" + List({"A", "B"}) + "</SoundList>") + Def("A", "Probe") +
       Def("B", "Probe"));
  cProbeSound* top = FindProbe("Top");
  TakeLog();
  EXPECT_EQ(top->Play(-1), kOk);
  // The same list children do play once there is no named child to take the call.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Play Top", "Play A", "Play B"}));
}

struct ChainCase {
  const char* name;
  // Index 0 is C1, index 1 is C2 and index 2 is C3.
  std::vector<bool> enabled;  // of C1, C2, C3 (C1 the named child)
  const char* reached;
};

class EffectiveChildTest : public SoundNodeTest,
                           public ::testing::WithParamInterface<ChainCase> {};

// Builds the chain Top, C1, C2, C3 through ChildName and checks both the node found and the node
// that a real call reaches. With flags false, true, false the walk leaves C1, stops at the enabled
// C2 and never looks at C3.
TEST_P(EffectiveChildTest, DisabledWrappersAreSkipped) {
  const ChainCase& c = GetParam();
  auto enabled = [&](int i) {
    return std::string("<Enabled>") + (c.enabled[i] ? "true" : "false") + "</Enabled>";
  };
  Load(Def("Top", "Probe", "<ChildName>C1</ChildName><Enabled>true</Enabled>") +
       Def("C1", "Probe", "<ChildName>C2</ChildName>" + enabled(0)) +
       Def("C2", "Probe", "<ChildName>C3</ChildName>" + enabled(1)) +
       Def("C3", "Probe", enabled(2)));
  cProbeSound* top = FindProbe("Top");
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->GetEffectiveChild(), FindProbe(c.reached));
  TakeLog();
  top->Kill();
  std::vector<std::string> log = TakeLog();
  // Guards the index below. Entry 0 is the kill of Top itself, so entry 1 is the first node that
  // Top passed it to.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[1], std::string("Kill ") + c.reached);
}

// The last case expects C3 although it is disabled, because it has no named child to move on to.
// The lambda turns each case name into the test's suffix, so the names must be unique and hold
// only characters that are valid in a test name.
INSTANTIATE_TEST_SUITE_P(
    Chains, EffectiveChildTest,
    ::testing::Values(ChainCase{"FirstEnabled", {true, false, false}, "C1"},
                      ChainCase{"OneDisabled", {false, true, false}, "C2"},
                      ChainCase{"TwoDisabled", {false, false, true}, "C3"},
                      ChainCase{"AllDisabledReachesTheLast", {false, false, false}, "C3"}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

TEST_F(SoundNodeTest, PositionQueriesWithoutChildrenAnswerNotFound) {
  Load(Def("Lone", "Probe"));
  cProbeSound* lone = FindProbe("Lone");
  // Starting from 77 shows that the failing query really writes 0 and does not just leave the
  // variable alone.
  int32_t position = 77;
  EXPECT_EQ(lone->GetCurrentPosition(&position), kNotFound);
  EXPECT_EQ(position, 0);
  position = 77;
  EXPECT_EQ(lone->GetPendingPlayPosition(&position), kNotFound);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(lone->CancelPendingPlay(), kNotFound);
  EXPECT_EQ(lone->Fade(100.0f, true, true, -1), kFadeNotSupported);
  EXPECT_FALSE(lone->IsPlaying());
}

TEST_F(SoundNodeTest, CurrentPositionComesFromTheFirstListChildThatAnswers) {
  Load(Def("Top", "Probe", "<SoundList>" + List({"A", "B", "C"}) + "</SoundList>") +
       Def("A", "Probe") + Def("B", "Probe") + Def("C", "Probe"));
  // A has no position set, so the query has to pass over it. B answers 42 and ends the search, and
  // the 99 in C must not show up.
  FindProbe("B")->miPosition = 42;
  FindProbe("C")->miPosition = 99;
  int32_t position = 0;
  EXPECT_EQ(FindProbe("Top")->GetCurrentPosition(&position), kOk);
  EXPECT_EQ(position, 42);
}

TEST_F(SoundNodeTest, PlayRecordsThePlayTime) {
  Load(Def("Lone", "Probe"));
  cProbeSound* lone = FindProbe("Lone");
  EXPECT_EQ(lone->GetPlayTime(), -1);
  // The mix time is fixed so that -1 resolves to a known number. The explicit time further down
  // must be kept as given, whatever the clock says.
  TorvMix::SetMixTime(123456);
  lone->Play(-1);
  EXPECT_EQ(lone->GetPlayTime(), 123456);
  lone->Play(500000);
  EXPECT_EQ(lone->GetPlayTime(), 500000);
}

// The list is written as A, Missing, C, B and is expected as A, B, C. The order kept is that of
// the stored string list, not that of the text.
TEST_F(SoundNodeTest, SoundListSkipsMissingNamesAndKeepsTheOrder) {
  Load(Def("Top", "Probe", "<SoundList>" + List({"A", "Missing", "C", "B"}) + "</SoundList>") +
       Def("A", "Probe") + Def("B", "Probe") + Def("C", "Probe"));
  cProbeSound* top = FindProbe("Top");
  std::vector<Torv::cSound*> children(top->begin(), top->end());
  // A string list is kept in byte order.
  EXPECT_EQ(children, (std::vector<Torv::cSound*>{FindProbe("A"), FindProbe("B"), FindProbe("C")}));
}

TEST_F(SoundNodeTest, InsertEffectsByIndexTheLaterNameWins) {
  Load(Def("Top", "Probe", "<InsertEffects>" + List({"FxA", "FxB", "FxC", "FxGone"}) +
                               "</InsertEffects>") +
       Def("FxA", "Plain", "<Index>1</Index>") + Def("FxB", "Plain", "<Index>1</Index>") +
       Def("FxC", "Plain"));
  cProbeSound* top = FindProbe("Top");
  // FxA and FxB both claim index 1 and the later FxB keeps it. FxC has no index and lands at 100,
  // and FxGone has no definition and leaves no entry.
  EXPECT_EQ(top->mEffects, (std::map<int32_t, std::string>{{1, "FxB"}, {100, "FxC"}}));
}

TEST_F(SoundNodeTest, ParametersPropagateToTheNamedChildAndPushDownTheTree) {
  Load(Def("Top", "Probe", "<ChildName>Mid</ChildName><SoundList>" + List({"Side"}) +
                               "</SoundList>") +
       Def("Mid", "Probe", "<ChildName>Leaf</ChildName>") + Def("Leaf", "Probe") +
       Def("Side", "Probe"));
  cProbeSound* top = FindProbe("Top");
  const uint32_t volume = NameId("Volume");
  // Volume runs from Top through Mid to Leaf along the named children, while Side is only a list
  // child and gets nothing.
  top->SetParameter(volume, 0.5f, true);
  EXPECT_FLOAT_EQ(top->GetEffectiveParameters().GetFloat(volume, 0), 0.5f);
  EXPECT_FLOAT_EQ(FindProbe("Leaf")->GetEffectiveParameters().GetFloat(volume, 0), 0.5f);
  EXPECT_FALSE(FindProbe("Side")->GetEffectiveParameters().Has(volume));

  // Without propagation Pan stays on Top. The push that follows must bring it to the list child
  // and, through Mid, to Leaf.
  top->SetParameter(NameId("Pan"), 0.25f, false);
  EXPECT_FALSE(FindProbe("Mid")->GetEffectiveParameters().Has(NameId("Pan")));
  top->PushParameters();
  EXPECT_FLOAT_EQ(FindProbe("Side")->GetEffectiveParameters().GetFloat(NameId("Pan"), 0), 0.25f);
  EXPECT_FLOAT_EQ(FindProbe("Leaf")->GetEffectiveParameters().GetFloat(NameId("Pan"), 0), 0.25f);

  top->ClearParameter(volume, true);
  // Clearing removes the effective value at both ends of the chain and does not merely set it to
  // 0.
  EXPECT_FALSE(top->GetEffectiveParameters().Has(volume));
  EXPECT_FALSE(FindProbe("Leaf")->GetEffectiveParameters().Has(volume));
}

TEST_F(SoundNodeTest, InheritParametersTakesTheParentsValues) {
  Load(Def("Top", "Probe", "<ChildName>Kid</ChildName>") + Def("Kid", "Probe"));
  cProbeSound* top = FindProbe("Top");
  // Set without propagation so that Kid can get the value only by asking its parent.
  top->SetParameter(NameId("Pitch"), 0.75f, false);
  cProbeSound* kid = FindProbe("Kid");
  EXPECT_FALSE(kid->GetEffectiveParameters().Has(NameId("Pitch")));
  kid->InheritParameters();
  EXPECT_FLOAT_EQ(kid->GetEffectiveParameters().GetFloat(NameId("Pitch"), 0), 0.75f);
}

// Top names Channel, whose ChildName is Sfx Bus, so that bus becomes Top's own and is inherited by
// both its named and its list child. Routed names its bus directly with InsertBus and hands that
// one down.
TEST_F(SoundNodeTest, OutputBusComesFromTheMixerChannelAndGoesDown) {
  Load(Def("Channel", "Probe", "<ChildName>Sfx Bus</ChildName>") + Def("Sfx Bus", "Probe") +
       Def("Top", "Probe", "<OutputBusMixerChannel>Channel</OutputBusMixerChannel>"
                           "<ChildName>Kid</ChildName><SoundList>" + List({"Side"}) +
                               "</SoundList>") +
       Def("Kid", "Probe") + Def("Side", "Probe") +
       Def("Routed", "Probe", "<InsertBus>Fx Bus</InsertBus><ChildName>Kid2</ChildName>") +
       Def("Kid2", "Probe"));
  cProbeSound* top = FindProbe("Top");
  uint32_t bus = 0;
  EXPECT_EQ(top->GetOutputBus(&bus), kOk);
  EXPECT_EQ(bus, NameId("Sfx Bus"));
  EXPECT_EQ(FindProbe("Kid")->GetInheritedOutputBus(), NameId("Sfx Bus"));
  EXPECT_EQ(FindProbe("Side")->GetInheritedOutputBus(), NameId("Sfx Bus"));

  cProbeSound* routed = FindProbe("Routed");
  // The variable still holds the Sfx Bus id here, so the next check passes only if the call wrote
  // a new value.
  EXPECT_EQ(routed->GetOutputBus(&bus), kOk);
  EXPECT_EQ(bus, NameId("Fx Bus"));
  EXPECT_EQ(FindProbe("Kid2")->GetInheritedOutputBus(), NameId("Fx Bus"));

  // A node without any bus: the default channel names no patch here.
  EXPECT_EQ(FindProbe("Side")->GetMixerChannelOutputBus(), 0u);
}

TEST_F(SoundNodeTest, ParameterListIsKeptByIndex) {
  Load(Def("Ev", "Probe", "<ParameterList>" + List({"P_a", "P_b", "P_missing"}) +
                              "</ParameterList>") +
       Def("P_a", "Parameter", "<Index>2</Index>") + Def("P_b", "Parameter", "<Index>0</Index>"));
  cProbeSound* ev = FindProbe("Ev");
  const tParameterList* list = nullptr;
  ASSERT_EQ(ev->GetParameters(&list), kOk);
  // P_missing has no definition and is skipped, which leaves two entries. They are found by their
  // Index values, not by their place in the list.
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ(vesktest::PatchName(list->at(0)), "P_b");
  EXPECT_EQ(vesktest::PatchName(list->at(2)), "P_a");
}

TEST_F(SoundNodeTest, ArgumentsFlowFromTheParentAtPlayTime) {
  Load(Def("Ev", "ArgProbe", "<SoundList>" + List({"Kid"}) + "</SoundList>") +
       Def("Kid", "Probe", "<ChildName>Grandkid</ChildName>") + Def("Grandkid", "Probe"));
  auto* ev = FindProbe<vesktest::cArgumentProbe>("Ev");
  ASSERT_NE(ev, nullptr);
  cPropertySet* args = nullptr;
  FindProbe("Grandkid")->GetArguments(&args);
  // Still null after loading, since the arguments travel only when something plays. Play on Ev
  // makes Kid fetch them from Ev, and Grandkid then fetches them from Kid.
  EXPECT_EQ(args, nullptr);
  ev->Play(-1);
  FindProbe("Grandkid")->GetArguments(&args);
  EXPECT_EQ(args, &ev->mOwnArguments);
}

TEST_F(SoundNodeTest, APatchThatContainsItselfIsLeftOut) {
  Load(Def("Self", "Probe", "<ChildName>Self</ChildName>") +
       Def("A", "Probe", "<ChildName>B</ChildName>") +
       Def("B", "Probe", "<SoundList>" + List({"A"}) + "</SoundList>"));
  cProbeSound* self = FindProbe("Self");
  ASSERT_NE(self, nullptr);
  // The link from Self to itself is refused, so the child stays null although the definition names
  // one.
  EXPECT_EQ(self->GetChild(), nullptr);
  cProbeSound* a = FindProbe("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetChild(), FindProbe("B"));
  // A links to B, so the entry for A in B's list would close a loop, and it is the one left out.
  EXPECT_TRUE(FindProbe("B")->empty());
  a->Play(-1);
  a->PushParameters();  // ends: no loop in the graph
}

TEST_F(SoundNodeTest, SetPatchSkipsNameTypeAndTags) {
  Load(Def("Lone", "Probe", "<TagList>" + List({"x"}) + "</TagList><Enabled>true</Enabled>"));
  cProbeSound* lone = FindProbe("Lone");
  EXPECT_TRUE(lone->IsEnabled());
  // The map records the properties that reached the node's handler. Enabled must be in it, while
  // the name, the type and the tags must not.
  EXPECT_EQ(lone->mHandled.count(Ids::Name), 0u);
  EXPECT_EQ(lone->mHandled.count(Ids::PlayerType), 0u);
  EXPECT_EQ(lone->mHandled.count(NameId("TagList")), 0u);
  EXPECT_EQ(lone->mHandled.count(Ids::Enabled), 1u);
  EXPECT_EQ(lone->GetLiveness(), cSound::kAlive);
}

TEST_F(SoundNodeTest, ExemplarAndChildNameChange) {
  Load(Def("Lone", "Probe", "<Exemplar>Model</Exemplar><ChildName>One</ChildName>") +
       Def("Model", "Plain") + Def("One", "Probe") + Def("Two", "Probe"));
  cProbeSound* lone = FindProbe("Lone");
  cPropertySet* model = nullptr;
  cTorvSoundSystem::Get()->FindPatchDefinition(NameId("Model"), &model);
  // Compares addresses: the node refers to the system's own definition and not to a copy.
  EXPECT_EQ(lone->GetExemplar(), model);
  EXPECT_EQ(lone->GetChild(), FindProbe("One"));
  // The definition changes and the property is applied again.
  (*lone->GetPropertySet())[Ids::ChildName] = tVariant("Two");
  // The node reads the new name from its definition, so the definition has to change before the
  // property is applied again. Lone already has One as its child, which the handler requires
  // before it looks up a new one.
  lone->ReapplyProperty(Ids::ChildName, false);
  EXPECT_EQ(lone->GetChild(), FindProbe("Two"));
  EXPECT_EQ(FindProbe("Two")->GetParent(), lone);
}

// An automation clip that answers a fixed value and records its position.
class cProbeClip : public cPatchHolder, public cIAutomation, public cISound {
 public:
  int32_t HandleParameterChange(uint32_t, const tVariant&, bool) override { return kOk; }
  int32_t SetArguments(cPropertySet* arguments) override {
    mArguments = arguments;
    return kOk;
  }
  int32_t SetAutomationPosition(uint32_t position) override {
    muPosition = position;
    return kOk;
  }
  // The value encodes the position, so position 3 gives 3.125. That number is exact in binary, and
  // it shows that the position was set before the read.
  int32_t GetAutomationValue(float* value, uint32_t) override {
    *value = 0.125f + float(muPosition);
    return kOk;
  }
  // The clip is its own sound, so the time that a node passes to Play ends up in miPlayed.
  cISound* GetAutomationSound() override { return this; }
  int32_t SetPendingPlayPosition(int32_t) override { return kOk; }
  int32_t GetPendingPlayPosition(int32_t*) override { return kNotSupported; }
  int32_t Play(int64_t time) override {
    miPlayed = time;
    return kOk;
  }
  int32_t Stop() override { return kOk; }
  int32_t Stop(int64_t) override { return kOk; }
  int32_t CancelPendingPlay() override { return kOk; }
  int32_t Kill() override { return kOk; }
  bool IsPlaying() override { return false; }
  int32_t GetLevel(int32_t, float*, bool) override { return kNotSupported; }
  int32_t SetParameter(uint32_t, float, bool) override { return kNotSupported; }
  int32_t InheritParameters() override { return kNotSupported; }
  int32_t PushParameters() override { return kNotSupported; }

  cPropertySet* mArguments = nullptr;
  uint32_t muPosition = 0;
  int64_t miPlayed = 0;
};

TEST_F(SoundNodeTest, AutomationPlaysWithTheNodeAndDrivesItsTargets) {
  // Both types must be registered before Load, which creates the patches by type name.
  RegisterPatchType("ProbeClip", &CreatePatchOf<cProbeClip>);
  // The type name matters here: UpdateAutomation compares the target's player type with
  // MixerChannel to choose how to deliver the value.
  RegisterPatchType("MixerChannel", &CreatePatchOf<cProbeSound>);
  Load(Def("Track", "ArgProbe", "<Automation>" + List({"ClipA", "ClipB"}) + "</Automation>") +
       Def("ClipA", "ProbeClip",
           "<AutomationTarget>Chan</AutomationTarget><AutomationController>Volume"
           "</AutomationController>") +
       Def("ClipB", "ProbeClip",
           "<AutomationTarget>Other</AutomationTarget><AutomationController>Pan"
           "</AutomationController>") +
       Def("Chan", "MixerChannel") + Def("Other", "Probe"));
  auto* track = FindProbe<vesktest::cArgumentProbe>("Track");
  ASSERT_NE(track, nullptr);
  // The clips have different targets, so the outer map holds two entries.
  ASSERT_EQ(track->GetAutomation().size(), 2u);
  track->Play(777);
  cIPatchHolder* a = nullptr;
  cTorvSoundSystem::Get()->FindOrCreatePatch(NameId("ClipA"), &a);
  auto* clipA = dynamic_cast<cProbeClip*>(a);
  ASSERT_NE(clipA, nullptr);
  EXPECT_EQ(clipA->miPlayed, 777);
  // The clip must hold the track's own argument set by address, as handed over by Play.
  EXPECT_EQ(clipA->mArguments, &track->mOwnArguments);

  track->UpdateAutomation(3);
  EXPECT_EQ(clipA->muPosition, 3u);
  // A mixer channel gets the value as a parameter, others as a property.
  EXPECT_FLOAT_EQ(FindProbe("Chan")->GetEffectiveParameters().GetFloat(NameId("Volume"), 0), 3.125f);
  cProbeSound* other = FindProbe("Other");
  // Pan arrives through the property handler because Other is a plain probe and not a mixer
  // channel.
  ASSERT_EQ(other->mHandled.count(NameId("Pan")), 1u);
  EXPECT_FLOAT_EQ(other->mHandled[NameId("Pan")].GetFloat(), 3.125f);
}

TEST_F(SoundNodeTest, RegisteredNodesLeaveTheUpdateListWhenUnloaded) {
  Load(Def("Ticker", "Probe", "<ChildName>Kid</ChildName>") + Def("Kid", "Probe"));
  cProbeSound* ticker = FindProbe("Ticker");
  ticker->Register();
  cTorvSoundSystem* system = cTorvSoundSystem::Get();
  EXPECT_TRUE(system->GetUpdateList().Contains(ticker));
  system->Update();
  EXPECT_EQ(ticker->miUpdates, 1);
  // The count is shared by all probes and may already be above zero, so only the increase is
  // checked. Unloading destroys two nodes, Ticker and Kid.
  int destroyed = cProbeSound::Destroyed();
  system->UnloadAllProjects();
  EXPECT_EQ(cProbeSound::Destroyed(), destroyed + 2);
  // Ticker never unregisters in this test, so unloading itself must have taken it off the list.
  EXPECT_EQ(system->GetUpdateList().Size(), 0u);
  system->Update();  // nothing dangling is called
}

}  // namespace
}  // namespace Torv
