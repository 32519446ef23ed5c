/*
 * Checks the VST program patch against a real test library whose state can be read from the same
 * process. Some tests drive a bare cVstProgram through HandleParameterChange; others load patch
 * definitions and follow the effect through automation, a bus's insert chain and the master mix.
 * State is the shared way in: it goes from the program to the plug-in's effect record and on to
 * the counters and values the plug-in keeps. The fixture sets the plug-in policy before the graph
 * starts and holds the global lock throughout.
 */
#include "audio/vst/vst_program.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/mix/global_lock.h"
#include "audio/mix/mix_test_util.h"
#include "audio/data/message.h"
#include "audio/nodes/mixer_nodes.h"
#include "audio/graph/patch_test_util.h"
#include "audio/vst/vsttest/invert_gain_plugin.h"
#include "tests/harness/test_env.h"

namespace Torv {
namespace {

using vesktest::Def;
using vesktest::Text;
using vesktest::List;
using vsttest::tPluginState;

const std::string kFolder = VST_TEST_PLUGIN_DIR;
const std::string kPlugin = kFolder + "/invert_gain_vstpluginmain.so";
const uint32_t kUrl = NameId("Url");
const uint32_t kProgramNumber = NameId("ProgramNumber");
const uint32_t kParameterList = NameId("VstParameterList");

// Writes the entries in the given order, duplicates included. std::to_string prints six decimals,
// so 0.5f becomes 0.500000 and a value below half a millionth would turn into zero.
std::string FloatMap(const std::vector<std::pair<int, float>>& entries) {
  std::string s = "<FloatMap>";
  for (const auto& e : entries)
    s += "<FloatMapEntry><FloatMapKey>" + std::to_string(e.first) + "</FloatMapKey><FloatMapValue>" +
         std::to_string(e.second) + "</FloatMapValue></FloatMapEntry>";
  return s + "</FloatMap>";
}

// RTLD_NOLOAD gives a handle for a library that is already in the process and never loads one. A
// handle found this way adds a reference, which dlclose drops again; without that the check itself
// would keep the library loaded and spoil later checks.
bool IsLoadedInProcess(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

// Gives null when there is no program, plug-in or effect, so tests assert on it before reading.
// The cast holds for the test plug-in alone, which points object at its tPluginState. The state
// lives inside the effect and is gone once the plug-in is closed.
tPluginState* State(cVstProgram* program) {
  TorvVst::cVstPlugin* plugin = nullptr;
  if (!program || program->GetPlugin(&plugin) != kOk || !plugin->GetEffect()) return nullptr;
  return static_cast<tPluginState*>(plugin->GetEffect()->object);
}

// Programs selected on the effect, in order.
std::vector<intptr_t> Programs(const tPluginState* s) {
  // Reads the recorded dispatcher calls, which stop at kMaxRecords, so a selection made after 256
  // calls would not show up here.
  std::vector<intptr_t> programs;
  for (int i = 0; i < s->recordCount; ++i)
    if (s->records[i].opcode == TorvVst::effSetProgram) programs.push_back(s->records[i].value);
  return programs;
}

class VstProgramTest : public vesktest::cGraphTest {
 protected:
  void SetUp() override {
    // The policy has to allow the test folder before any patch opens a Url. TearDown goes the
    // other way round: the graph comes down first, then the policy is reset.
    TorvVst::SetPluginPolicy(true, kFolder);
    cGraphTest::SetUp();
  }
  void TearDown() override {
    cGraphTest::TearDown();
    TorvVst::ResetPluginPolicy();
  }
  template <class T>
  T* FindPatch(const char* name) {
    cIPatchHolder* patch = nullptr;
    // Looks the patch up by the id of its name. The cast gives null when the patch is of another
    // type, so callers check the result before use.
    cTorvSoundSystem::Get()->FindOrCreatePatch(NameId(name), &patch);
    return dynamic_cast<T*>(patch);
  }
  // Runs a bus's insert chain over a block of a ramp; gives the block.
  std::vector<float> RunChain(cBus* bus) {
    // Holds 882 stereo frames, interleaved, as 1764 floats. The ramp climbs by 10 from -1000 to
    // 990 and starts over every 200 samples. Process takes the size in bytes: 1764 * 4 = 7056.
    std::vector<float> block(2 * 882);
    for (size_t i = 0; i < block.size(); ++i) block[i] = float(i % 200) * 10.0f - 1000.0f;
    bus->GetBusMixer()->GetEffectsChain().Process(block.data(), uint32_t(block.size() * 4));
    return block;
  }
  // As a fixture member the lock is taken before SetUp and let go after TearDown, so it covers
  // loading and unloading as well as the test body.
  cAutoCriticalSection mLock{GetGlobalLock()};
  cMessageCapture mMessages;
};

TEST_F(VstProgramTest, EveryPluginPlayerTypeMakesAProgram) {
  for (const char* type : {"VstProgram", "VstInstrumentPlugin", "VstEffectPlugin"}) {
    SCOPED_TRACE(type);
    cIPatchHolder* patch = nullptr;
    ASSERT_EQ(CreatePatchObject(NameId(type), &patch), kOk);
    EXPECT_NE(dynamic_cast<cVstProgram*>(patch), nullptr);
    // The created object belongs to the test, so it is deleted before the next type is tried.
    delete patch;
  }
}

TEST_F(VstProgramTest, AProgramNumberIsSelectedWhicheverComesFirst) {
  struct Case {
    bool programFirst;
    std::vector<intptr_t> programs;
  };
  // Both orders must give the same list. The leading 0 is a selection made while the plug-in
  // opens, since the patch itself sends nothing but the 2: from the stored number when that came
  // first, or straight away when the plug-in is already there.
  for (const Case& c : {Case{true, {0, 2}}, Case{false, {0, 2}}}) {
    SCOPED_TRACE(c.programFirst);
    cVstProgram program;
    if (c.programFirst) program.HandleParameterChange(kProgramNumber, tVariant(int32_t(2)), false);
    program.HandleParameterChange(kUrl, tVariant(kPlugin.c_str()), false);
    if (!c.programFirst) program.HandleParameterChange(kProgramNumber, tVariant(int32_t(2)), false);
    ASSERT_NE(State(&program), nullptr);
    EXPECT_EQ(Programs(State(&program)), c.programs);
    EXPECT_EQ(State(&program)->program, 2);
    EXPECT_EQ(program.GetProgramNumber(), 2);
    EXPECT_EQ(program.GetPluginPath(), kPlugin);
  }
}

TEST_F(VstProgramTest, ALaterUrlKeepsTheLoadedPlugin) {
  cVstProgram program;
  program.HandleParameterChange(kUrl, tVariant(kPlugin.c_str()), false);
  TorvVst::cVstPlugin* first = nullptr;
  ASSERT_EQ(program.GetPlugin(&first), kOk);
  // A different library file with the same effect. That it is absent from the process afterwards
  // shows the second Url was turned down before any load, not loaded and then dropped.
  const std::string other = kFolder + "/invert_gain_main.so";
  program.HandleParameterChange(kUrl, tVariant(other.c_str()), false);
  TorvVst::cVstPlugin* second = nullptr;
  ASSERT_EQ(program.GetPlugin(&second), kOk);
  EXPECT_EQ(first, second);
  EXPECT_EQ(program.GetPluginPath(), kPlugin);
  EXPECT_FALSE(IsLoadedInProcess(other));
}

TEST_F(VstProgramTest, WithoutAPluginThereIsNothingToGive) {
  cVstProgram program;
  // A made-up address that is never followed. It is there to show that a failed GetPlugin leaves
  // the caller's pointer as it was instead of clearing it.
  TorvVst::cVstPlugin* plugin = reinterpret_cast<TorvVst::cVstPlugin*>(0x1234);
  EXPECT_EQ(program.GetPlugin(&plugin), kNotFound);
  EXPECT_EQ(plugin, reinterpret_cast<TorvVst::cVstPlugin*>(0x1234));
  EXPECT_EQ(program.GetInsertEffect(), nullptr);
  // Parameters and programs without a plug-in are kept or dropped quietly.
  EXPECT_EQ(program.HandleParameterChange(NameId("Gain"), tVariant(0.5f), false), kOk);
  EXPECT_EQ(program.ApplyParameters(), kOk);

  // A Url that cannot load leaves the patch without one.
  program.HandleParameterChange(kUrl, tVariant((kFolder + "/absent.so").c_str()), false);
  EXPECT_EQ(program.GetPlugin(&plugin), kNotFound);
  EXPECT_EQ(program.GetInsertEffect(), nullptr);
  EXPECT_EQ(mMessages.Count(), 1u);
}

TEST_F(VstProgramTest, PatchValuesAreAppliedWhenThePatchIsSet) {
  // Index 5 lies beyond the plug-in's two parameters but still counts in the stored map, hence the
  // size of 3 below. The Gain property of 0.125 arrives while the patch is being set and is
  // skipped, so gain ends at the list's 0.5.
  Load(Def("Fx", "VstEffectPlugin",
           Text("Url", kPlugin) + Text("ProgramNumber", "0") +
               "<VstParameterList>" + FloatMap({{0, 0.5f}, {1, 1.0f}, {5, 1.0f}}) +
               "</VstParameterList>" +
               "<Property><Key>Gain</Key><Value>0.125</Value></Property>"));
  auto* fx = FindPatch<cVstProgram>("Fx");
  ASSERT_NE(fx, nullptr);
  tPluginState* s = State(fx);
  ASSERT_NE(s, nullptr);
  // The list wins; a parameter named in the patch is not set while it loads.
  EXPECT_FLOAT_EQ(s->gain, 0.5f);
  EXPECT_FLOAT_EQ(s->invert, 1.0f);
  EXPECT_EQ(fx->GetParameterValues().size(), 3u);
  TorvVst::cVstPlugin* plugin = nullptr;
  ASSERT_EQ(fx->GetPlugin(&plugin), kOk);
  EXPECT_EQ(fx->GetInsertEffect(), plugin);
  // The same list again changes nothing; a new one replaces the values.
  tVariant same = fx->GetPropertySet()->Find(kParameterList);
  fx->HandleParameterChange(kParameterList, same, false);
  EXPECT_EQ(fx->GetParameterValues().size(), 3u);
  auto map = std::make_shared<tFloatMap>();
  (*map)[0] = 0.75f;
  fx->HandleParameterChange(kParameterList, tVariant(map), false);
  EXPECT_EQ(fx->GetParameterValues().size(), 1u);
  // Handing over a new map just replaces the stored values. Outside a patch load the plug-in hears
  // of them through this call, which turns gain from 0.5 into 0.75.
  fx->ApplyParameters();
  EXPECT_FLOAT_EQ(s->gain, 0.75f);
}

TEST_F(VstProgramTest, PropertiesNamingAParameterSetIt) {
  cVstProgram program;
  program.HandleParameterChange(kUrl, tVariant(kPlugin.c_str()), false);
  tPluginState* s = State(&program);
  ASSERT_NE(s, nullptr);
  program.HandleParameterChange(NameId("Gain"), tVariant(0.25f), false);
  EXPECT_FLOAT_EQ(s->gain, 0.25f);
  // The last argument is true here and false elsewhere; cVstProgram ignores it, so the parameter
  // is set either way.
  program.HandleParameterChange(NameId("Invert"), tVariant(1.0f), true);
  EXPECT_FLOAT_EQ(s->invert, 1.0f);
  // An id naming no parameter is ignored.
  program.HandleParameterChange(NameId("Volume"), tVariant(0.0f), false);
  EXPECT_FLOAT_EQ(s->gain, 0.25f);
  EXPECT_FLOAT_EQ(s->invert, 1.0f);
  // After a program change the names of the new program count.
  program.HandleParameterChange(kProgramNumber, tVariant(int32_t(1)), false);
  // Both names of program 1 have the id 0x10. The test expects invert to drop to 0, so of two
  // parameters sharing an id the later one, index 1, is the one found.
  program.HandleParameterChange(0x10, tVariant(0.0f), false);
  EXPECT_FLOAT_EQ(s->invert, 0.0f);
}

TEST_F(VstProgramTest, AutomationReachesAParameterByName) {
  // Both points hold 0.25, so any time between 0 and 100000 gives the same value and the test does
  // not depend on how points are blended.
  auto points = FloatMap({{0, 0.25f}, {100000, 0.25f}});
  // The clip hangs on the probe node but names Fx as its target and Gain as its controller, so the
  // value has to travel from the node's automation to another patch and there be matched to a
  // parameter name.
  Load(Def("Fx", "VstEffectPlugin", Text("Url", kPlugin)) +
       Def("Node", "Probe", "<Automation>" + List({"Auto"}) + "</Automation>") +
       Def("Auto", "AutomationClip",
           Text("AutomationTarget", "Fx") + Text("AutomationController", "Gain") +
               "<AutomationPoints>" + points + "</AutomationPoints>"));
  auto* fx = FindPatch<cVstProgram>("Fx");
  auto* node = vesktest::FindProbe("Node");
  ASSERT_TRUE(fx && node);
  ASSERT_NE(State(fx), nullptr);
  ASSERT_EQ(node->GetAutomation().size(), 1u);
  node->UpdateAutomation(10);
  EXPECT_FLOAT_EQ(State(fx)->gain, 0.25f);
}

TEST_F(VstProgramTest, AnInvertingInsertOnABusNegatesItsOutput) {
  Load(Def("Fx Bus", "Bus", "<InsertEffects>" + List({"Fx"}) + "</InsertEffects>") +
       Def("Fx", "VstEffectPlugin",
           Text("Url", kPlugin) + "<VstParameterList>" + FloatMap({{1, 1.0f}}) + "</VstParameterList>"));
  auto* bus = vesktest::FindProbe<cBus>("Fx Bus");
  ASSERT_NE(bus, nullptr);
  ASSERT_FALSE(bus->GetBusMixer()->GetEffectsChain().IsEmpty());
  std::vector<float> dry(2 * 882);
  // The same ramp RunChain builds, kept as the input to compare with. Change both together.
  for (size_t i = 0; i < dry.size(); ++i) dry[i] = float(i % 200) * 10.0f - 1000.0f;
  std::vector<float> wet = RunChain(bus);
  // Gain keeps its starting value of 1 because the list sets index 1 alone, so the factor is
  // exactly -1.
  for (size_t i = 0; i < dry.size(); ++i) ASSERT_NEAR(wet[i], -dry[i], 1e-3) << i;
  EXPECT_EQ(State(FindPatch<cVstProgram>("Fx"))->lastFrames, 882);
}

TEST_F(VstProgramTest, TheMasterMixHearsTheBusInverted) {
  Load(Def("Fx Bus", "Bus", "<InsertEffects>" + List({"Fx"}) + "</InsertEffects>") +
       Def("Fx", "VstEffectPlugin",
           Text("Url", kPlugin) + "<VstParameterList>" + FloatMap({{1, 1.0f}}) + "</VstParameterList>"));
  auto* bus = vesktest::FindProbe<cBus>("Fx Bus");
  ASSERT_NE(bus, nullptr);
  const auto ramp = vesktest::StereoRamp(882, 11);
  std::unique_ptr<TorvMix::cSound> sound(vesktest::MakeSound(ramp, 2));
  sound->SetOutput(bus->GetBusMixer());
  bus->GetBusMixer()->Play(-1);
  sound->Play(-1);
  const std::vector<float> out = vesktest::RenderMaster(882);
  sound->Kill();
  sound->SetOutput(nullptr);
  // The mixed output is compared on the scale of the 16-bit input: a sample of 1000 has to come
  // out as about -1000, not as a fraction of full scale.
  for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], -float(ramp[i]), 0.01f) << i;
  TorvVst::cVstPlugin* plugin = nullptr;
  ASSERT_EQ(FindPatch<cVstProgram>("Fx")->GetPlugin(&plugin), kOk);
  // 7056 is 882 frames * 2 channels * 4 bytes per float.
  EXPECT_EQ(plugin->GetAnnouncedBlockSize(), 7056u);
}

TEST_F(VstProgramTest, AMissingLibraryIsSkippedInTheChain) {
  // Gone comes first in the chain but has no plug-in, so it gives the bus a null insert effect. Fx
  // then works alone with gain 0.5 and invert on, a factor of -0.5: an input of -1000 becomes 500.
  Load(Def("Fx Bus", "Bus", "<InsertEffects>" + List({"Gone", "Fx"}) + "</InsertEffects>") +
       Def("Gone", "VstEffectPlugin", Text("Url", kFolder + "/absent.so") + Text("Index", "0")) +
       Def("Fx", "VstEffectPlugin",
           Text("Url", kPlugin) + Text("Index", "1") + "<VstParameterList>" +
               FloatMap({{0, 0.5f}, {1, 1.0f}}) + "</VstParameterList>") +
       Def("Empty Bus", "Bus", "<InsertEffects>" + List({"Gone"}) + "</InsertEffects>"));
  auto* bus = vesktest::FindProbe<cBus>("Fx Bus");
  auto* empty = vesktest::FindProbe<cBus>("Empty Bus");
  ASSERT_TRUE(bus && empty);
  // A bus whose single effect failed to load has the same empty chain as a bus without inserts.
  EXPECT_TRUE(empty->GetBusMixer()->GetEffectsChain().IsEmpty());
  std::vector<float> wet = RunChain(bus);
  // Only the loaded effect ran, once.
  for (size_t i = 0; i < wet.size(); ++i)
    ASSERT_NEAR(wet[i], -0.5f * (float(i % 200) * 10.0f - 1000.0f), 1e-3) << i;
  EXPECT_EQ(State(FindPatch<cVstProgram>("Fx"))->processCalls, 1);
}

TEST_F(VstProgramTest, NothingLoadsWhenPluginsAreOffOrOutsideTheFolder) {
  // A byte-for-byte copy of the working plug-in, so its place outside the folder is the one reason
  // left to refuse it.
  const std::string outside = tbtest::MakeTempDir("vst-out") + "/fx.so";
  ASSERT_TRUE(tbtest::WriteFile(outside, tbtest::ReadFile(kPlugin)));
  struct Case {
    const char* what;
    bool enabled;
    std::string url;
    size_t messages;
  };
  for (const Case& c : {Case{"disabled", false, kPlugin, 0}, Case{"outside", true, outside, 1}}) {
    SCOPED_TRACE(c.what);
    mMessages.Clear();
    TorvVst::SetPluginPolicy(c.enabled, kFolder);
    Load(Def("Fx Bus", "Bus", "<InsertEffects>" + List({"Fx"}) + "</InsertEffects>") +
         Def("Fx", "VstEffectPlugin", Text("Url", c.url)));
    auto* bus = vesktest::FindProbe<cBus>("Fx Bus");
    ASSERT_NE(bus, nullptr);
    EXPECT_TRUE(bus->GetBusMixer()->GetEffectsChain().IsEmpty());
    auto* fx = FindPatch<cVstProgram>("Fx");
    ASSERT_NE(fx, nullptr);
    // A null out pointer is allowed: GetPlugin then just reports whether there is a plug-in.
    EXPECT_EQ(fx->GetPlugin(nullptr), kNotFound);
    // This also needs earlier tests to have closed the plug-in, since a leftover reference would
    // keep the library in the process.
    EXPECT_FALSE(IsLoadedInProcess(kPlugin));
    EXPECT_FALSE(IsLoadedInProcess(outside));
    EXPECT_EQ(mMessages.Count(), c.messages);
    // Both cases use the names Fx Bus and Fx, so the first project has to go before the second is
    // loaded.
    cTorvSoundSystem::Get()->UnloadAllProjects();
  }
}

}  // namespace
}  // namespace Torv
