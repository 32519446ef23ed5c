/*
 * Runs the host against real test libraries, which differ by a suffix in the file name, and checks
 * what reaches the effect. The libraries record each opcode they receive in a tPluginState, which
 * the tests read through the effect's object pointer. One group opens plug-ins under a fixed
 * policy and checks call order, parameters, audio and unloading; the other varies policy, folder
 * and links to check which paths load. Policy and environment belong to the whole process, so the
 * fixtures restore them after each test.
 */
#include "audio/vst/vst_host.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "audio/data/message.h"
#include "audio/data/property_set.h"
#include "audio/vst/vsttest/invert_gain_plugin.h"
#include "tests/harness/test_env.h"

namespace TorvVst {
namespace {

using vsttest::tPluginState;

const std::string kFolder = VST_TEST_PLUGIN_DIR;

std::string PluginPath(const std::string& variant) {
  return kFolder + "/invert_gain_" + variant + ".so";
}

// RTLD_NOLOAD gives a handle only if the library is already in the process. That handle counts as
// a reference and must be closed, or the check itself would keep the library loaded.
bool IsLoadedInProcess(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

// Null when no effect is open. The pointer comes from the effect, so it must not be used after the
// plug-in is closed or reopened.
tPluginState* State(cVstPlugin& plugin) {
  return plugin.GetEffect() ? static_cast<tPluginState*>(plugin.GetEffect()->object) : nullptr;
}

// `from` skips earlier records: a test notes recordCount before a step and then sees only the
// calls of that step.
std::vector<int32_t> Opcodes(const tPluginState* s, int from = 0) {
  std::vector<int32_t> ops;
  for (int i = from; i < s->recordCount; ++i) ops.push_back(s->records[i].opcode);
  return ops;
}

class VstHostTest : public ::testing::Test {
 protected:
  // Loading depends on the policy, so it is enabled for the test folder before each test and
  // handed back to the environment afterwards.
  void SetUp() override { SetPluginPolicy(true, kFolder); }
  void TearDown() override { ResetPluginPolicy(); }
  Torv::cMessageCapture mMessages;
};

// Runs the same checks once for each library suffix listed in the instantiation below.
class VstEntryTest : public VstHostTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(VstEntryTest, OpensAt44100WithProgramZeroAndMapsParameterNames) {
  cVstPlugin plugin;
  ASSERT_EQ(plugin.Open(PluginPath(GetParam()).c_str()), Torv::kOk);
  tPluginState* s = State(plugin);
  ASSERT_NE(s, nullptr);
  // The number HostCallback gives for audioMasterVersion, as the plug-in received it.
  EXPECT_EQ(s->hostVersion, 2400);
  // The order is fixed by Open; the record indices used below follow from it.
  EXPECT_EQ(Opcodes(s), (std::vector<int32_t>{effOpen, effSetSampleRate, effSetProgram,
                                              effGetParamName, effGetParamName}));
  EXPECT_FLOAT_EQ(s->records[1].opt, 44100.0f);
  EXPECT_EQ(s->records[2].value, 0);
  EXPECT_EQ(s->records[3].index, 0);
  EXPECT_EQ(s->records[4].index, 1);
  // Suspended until its first block.
  EXPECT_FALSE(s->resumed);
  EXPECT_EQ(plugin.GetAnnouncedBlockSize(), 0u);

  int32_t index = -1;
  EXPECT_EQ(plugin.FindParameter(Torv::NameId("Gain"), &index), Torv::kOk);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(plugin.FindParameter(Torv::NameId("Invert"), &index), Torv::kOk);
  EXPECT_EQ(index, 1);
  // A marker value: a failed lookup must leave the caller's index as it was.
  index = 7;
  EXPECT_EQ(plugin.FindParameter(Torv::NameId("Volume"), &index), Torv::kNotFound);
  EXPECT_EQ(index, 7);
  EXPECT_EQ(mMessages.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Entries, VstEntryTest, ::testing::Values("vstpluginmain", "main"));

TEST_F(VstHostTest, ALibraryWithoutEntryOrEffectDoesNotOpen) {
  // Both variants end in the same message, since Open treats a missing entry and a missing effect
  // alike.
  for (const char* variant : {"none", "noeffect"}) {
    SCOPED_TRACE(variant);
    cVstPlugin plugin;
    EXPECT_EQ(plugin.Open(PluginPath(variant).c_str()), Torv::kNotFound);
    EXPECT_FALSE(plugin.IsOpen());
    EXPECT_TRUE(mMessages.Contains("has no effect"));
    // The library is freed again.
    EXPECT_FALSE(IsLoadedInProcess(PluginPath(variant)));
    // Otherwise the text of the first variant would satisfy the check for the second.
    mMessages.Clear();
  }
}

TEST_F(VstHostTest, AMissingLibraryDoesNotOpen) {
  cVstPlugin plugin;
  EXPECT_EQ(plugin.Open(PluginPath("absent").c_str()), Torv::kNotFound);
  EXPECT_FALSE(plugin.IsOpen());
  EXPECT_EQ(mMessages.Count(), 1u);
  // Nothing to process, nothing to forward.
  float in[4] = {1, 2, 3, 4}, out[4] = {};
  float* ins[2] = {in, in + 2};
  float* outs[2] = {out, out + 2};
  // Returns before touching the outputs, so out keeps its zeros; the two setters still answer kOk
  // without an effect.
  plugin.Process(ins, outs, 2);
  EXPECT_EQ(plugin.SetParameter(0, 1.0f), Torv::kOk);
  EXPECT_EQ(plugin.SetProgram(1), Torv::kOk);
  EXPECT_EQ(out[0], 0.0f);
}

TEST_F(VstHostTest, AProgramChangeRebuildsTheMapAndTheLaterIndexWins) {
  cVstPlugin plugin;
  ASSERT_EQ(plugin.Open(PluginPath("vstpluginmain").c_str()), Torv::kOk);
  // Marks the end of the calls made by Open.
  const int before = State(plugin)->recordCount;
  EXPECT_EQ(plugin.SetProgram(1), Torv::kOk);
  // The names are asked for again after the program is set, and the effect is not reopened.
  EXPECT_EQ(Opcodes(State(plugin), before),
            (std::vector<int32_t>{effSetProgram, effGetParamName, effGetParamName}));
  EXPECT_EQ(State(plugin)->records[before].value, 1);
  // Program 1 names its parameters "0x10" and "0x010": both are id 16.
  ASSERT_EQ(plugin.GetParameterMap().size(), 1u);
  int32_t index = -1;
  EXPECT_EQ(plugin.FindParameter(16, &index), Torv::kOk);
  // Parameter 1 was stored last and replaced parameter 0 under the shared id.
  EXPECT_EQ(index, 1);
  // The names of program 0 must not survive the rebuild.
  EXPECT_EQ(plugin.FindParameter(Torv::NameId("Gain"), &index), Torv::kNotFound);
}

TEST_F(VstHostTest, SetParameterReachesTheEffectWithinItsParameters) {
  cVstPlugin plugin;
  ASSERT_EQ(plugin.Open(PluginPath("vstpluginmain").c_str()), Torv::kOk);
  plugin.SetParameter(0, 0.25f);
  plugin.SetParameter(1, 1.0f);
  EXPECT_FLOAT_EQ(State(plugin)->gain, 0.25f);
  EXPECT_FLOAT_EQ(State(plugin)->invert, 1.0f);
  // Indices from project data past the effect's parameters are dropped.
  plugin.SetParameter(2, 9.0f);
  // The effect has two parameters, so 2 is the first index past the end and -1 the last before the
  // start. Both calls must leave the values alone.
  plugin.SetParameter(-1, 9.0f);
  EXPECT_FLOAT_EQ(State(plugin)->gain, 0.25f);
  EXPECT_FLOAT_EQ(State(plugin)->invert, 1.0f);
}

TEST_F(VstHostTest, BlocksAnnounceEightTimesTheirFramesWhenLonger) {
  cVstPlugin plugin;
  ASSERT_EQ(plugin.Open(PluginPath("vstpluginmain").c_str()), Torv::kOk);
  tPluginState* s = State(plugin);
  // Long enough for the longest step, 1000 frames.
  std::vector<float> a(2000, 0.5f), b(2000, 0.5f), c(2000), d(2000);
  float* ins[2] = {a.data(), b.data()};
  float* outs[2] = {c.data(), d.data()};
  // One block: its length, the opcodes it should cause and the size that should be announced after
  // it.
  struct Step {
    int32_t frames;
    std::vector<int32_t> opcodes;
    uint32_t announced;
  };
  // 882 * 8 = 7056 is announced once; the repeat and the shorter 500 (4000) stay silent. 1000 * 8
  // = 8000 exceeds it and is announced, after which 882 is covered again.
  const std::vector<Step> steps = {
      {882, {effMainsChanged, effSetBlockSize, effMainsChanged}, 7056},
      {882, {}, 7056},
      {500, {}, 7056},
      {1000, {effMainsChanged, effSetBlockSize, effMainsChanged}, 8000},
      {882, {}, 8000},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.frames);
    const int before = s->recordCount;
    plugin.Process(ins, outs, step.frames);
    EXPECT_EQ(Opcodes(s, before), step.opcodes);
    if (!step.opcodes.empty()) {
      EXPECT_EQ(s->records[before].value, 0);                     // suspend
      // The new size must arrive between the suspend and the resume.
      EXPECT_EQ(s->records[before + 1].value, intptr_t(step.announced));
      EXPECT_EQ(s->records[before + 2].value, 1);                 // resume
    }
    EXPECT_EQ(plugin.GetAnnouncedBlockSize(), step.announced);
    // Holds for the silent steps too: the effect stays resumed between blocks.
    EXPECT_TRUE(s->resumed);
    EXPECT_EQ(s->lastFrames, step.frames);
  }
  // Every step reaches the effect, whether or not it announced a size.
  EXPECT_EQ(s->processCalls, int32_t(steps.size()));
}

TEST_F(VstHostTest, ProcessRunsTheReplacingProcess) {
  cVstPlugin plugin;
  ASSERT_EQ(plugin.Open(PluginPath("main").c_str()), Torv::kOk);
  // Gain 0.5 with inversion on multiplies each sample by -0.5, so 0.2 becomes -0.1.
  plugin.SetParameter(0, 0.5f);
  plugin.SetParameter(1, 1.0f);
  float l[3] = {0.2f, -0.4f, 1.0f}, r[3] = {0.1f, 0.0f, -1.0f}, ol[3] = {}, orr[3] = {};
  float* ins[2] = {l, r};
  float* outs[2] = {ol, orr};
  plugin.Process(ins, outs, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(ol[i], -0.5f * l[i]);
    EXPECT_FLOAT_EQ(orr[i], -0.5f * r[i]);
  }
}

TEST_F(VstHostTest, AWideEffectGetsSilenceAndScratchForItsExtraChannels) {
  cVstPlugin plugin;
  ASSERT_EQ(plugin.Open(PluginPath("wide").c_str()), Torv::kOk);
  plugin.SetParameter(1, 1.0f);
  // From 64 to 882 the scratch buffer has to grow; 100 then runs in a buffer that is larger than
  // needed.
  for (int32_t frames : {64, 882, 100}) {
    SCOPED_TRACE(frames);
    std::vector<float> l(size_t(frames), 0.25f), r(size_t(frames), -0.5f);
    std::vector<float> ol(static_cast<size_t>(frames)), orr(static_cast<size_t>(frames));
    float* ins[2] = {l.data(), r.data()};
    float* outs[2] = {ol.data(), orr.data()};
    plugin.Process(ins, outs, frames);
    for (int32_t i = 0; i < frames; ++i) {
      // The two real channels must come out inverted and unmixed whatever the extra channels do.
      ASSERT_FLOAT_EQ(ol[size_t(i)], -0.25f);
      ASSERT_FLOAT_EQ(orr[size_t(i)], 0.5f);
    }
  }
}

TEST_F(VstHostTest, AnEffectWithoutReplacingProcessPassesTheBlock) {
  cVstPlugin plugin;
  ASSERT_EQ(plugin.Open(PluginPath("noreplacing").c_str()), Torv::kOk);
  // The outputs start at 9, so a block that was not copied would show.
  float l[2] = {0.5f, 0.25f}, r[2] = {-1.0f, 0.0f}, ol[2] = {9, 9}, orr[2] = {9, 9};
  float* ins[2] = {l, r};
  float* outs[2] = {ol, orr};
  plugin.Process(ins, outs, 2);
  EXPECT_EQ(ol[0], 0.5f);
  EXPECT_EQ(ol[1], 0.25f);
  EXPECT_EQ(orr[0], -1.0f);
  EXPECT_EQ(orr[1], 0.0f);
  // 2 * 8: the size is announced before the host finds that there is no replacing process.
  EXPECT_EQ(plugin.GetAnnouncedBlockSize(), 16u);
}

TEST_F(VstHostTest, DestructionSuspendsClosesAndFreesTheLibrary) {
  // Declared outside the inner scope, because the calls made during destruction can be read only
  // after the plug-in and its state are gone.
  std::vector<int32_t> mirror(16);
  int count = 0;
  {
    cVstPlugin plugin;
    ASSERT_EQ(plugin.Open(PluginPath("vstpluginmain").c_str()), Torv::kOk);
    EXPECT_TRUE(IsLoadedInProcess(PluginPath("vstpluginmain")));
    // Set after Open, so the mirror receives only what the destructor sends.
    State(plugin)->mirror = mirror.data();
    State(plugin)->mirrorCapacity = int(mirror.size());
    State(plugin)->mirrorCount = &count;
  }
  // Exactly two calls, and the suspend is sent although no block was ever processed.
  ASSERT_EQ(count, 2);
  EXPECT_EQ(mirror[0], effMainsChanged);
  EXPECT_EQ(mirror[1], effClose);
  EXPECT_FALSE(IsLoadedInProcess(PluginPath("vstpluginmain")));
}

TEST_F(VstHostTest, ReopeningReplacesTheEffect) {
  cVstPlugin plugin;
  ASSERT_EQ(plugin.Open(PluginPath("vstpluginmain").c_str()), Torv::kOk);
  ASSERT_EQ(plugin.Open(PluginPath("main").c_str()), Torv::kOk);
  // The second Open closes the first effect and frees its library before loading the other.
  EXPECT_FALSE(IsLoadedInProcess(PluginPath("vstpluginmain")));
  // The five calls of a fresh Open: open, sample rate, program and two parameter names.
  EXPECT_EQ(State(plugin)->recordCount, 5);
}

TEST(VstHostCallbackTest, AnswersTheVersionAndNothingElse) {
  EXPECT_EQ(HostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0), 2400);
  // Asked twice because only the first idle call may be traced; the answer is 0 both times.
  EXPECT_EQ(HostCallback(nullptr, audioMasterIdle, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(HostCallback(nullptr, audioMasterIdle, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(HostCallback(nullptr, audioMasterAutomate, 3, 0, nullptr, 0.5f), 0);
  // An opcode without a case of its own falls to the default answer.
  EXPECT_EQ(HostCallback(nullptr, 42, 0, 0, nullptr, 0), 0);
}

// --- where plug-ins may come from ---------------------------------------------

class VstPolicyTest : public ::testing::Test {
 protected:
  // Sets no policy: each test chooses its own.
  void SetUp() override {
    mOutside = tbtest::MakeTempDir("vst-outside");
    // A copy of the plug-in outside the folder, and a link to it inside a
    // second allowed folder.
    tbtest::WriteFile(mOutside + "/copy.so", tbtest::ReadFile(PluginPath("vstpluginmain")));
    mLinked = tbtest::MakeTempDir("vst-linked");
    // The link's name lies inside mLinked while its real file lies in mOutside, which tells a
    // check of names from a check of real paths.
    ASSERT_EQ(symlink((mOutside + "/copy.so").c_str(), (mLinked + "/link.so").c_str()), 0);
  }
  void TearDown() override {
    ResetPluginPolicy();
    // Environment variables outlive a test and would change the policy seen by the next one.
    unsetenv("VESK_VST_ENABLE");
    unsetenv("VESK_VST_FOLDER");
  }
  std::string mOutside, mLinked;
  Torv::cMessageCapture mMessages;
};

TEST_F(VstPolicyTest, OnlyPluginsInsideTheFolderLoad) {
  const char* const kRefused = "VST plug-in refused";
  const char* const kNotLoaded = "VST plug-in cannot be loaded";
  struct Case {
    const char* what;
    bool enabled;
    std::string folder;
    std::string path;
    bool opens;
    const char* message;  // a text of the one message, or null for none
  };
  // A link inside the linked folder to the outside folder.
  ASSERT_EQ(symlink(mOutside.c_str(), (mLinked + "/out").c_str()), 0);
  const std::string inside = PluginPath("vstpluginmain");
  // A refused path never reaches dlopen, whereas "missing inside" passes the path check and fails
  // in the load, hence its other message. "missing folder inside" is refused because its folder
  // has no real path. "folder with dot-dot" names a folder that the policy turns into none. "the
  // folder itself" fails since only something below the folder counts as inside.
  const std::vector<Case> cases = {
      {"inside", true, kFolder, inside, true, nullptr},
      {"relative to the folder", true, kFolder, "invert_gain_vstpluginmain.so", true, nullptr},
      {"folder with a trailing slash", true, kFolder + "/", inside, true, nullptr},
      {"disabled", false, kFolder, inside, false, nullptr},
      {"outside", true, kFolder, mOutside + "/copy.so", false, kRefused},
      {"dot-dot", true, kFolder, kFolder + "/../vst-test-plugins/invert_gain_main.so", false, kRefused},
      {"relative dot-dot", true, kFolder, "../x.so", false, kRefused},
      {"link leading out", true, mLinked, mLinked + "/link.so", false, kRefused},
      {"through a linked folder", true, mLinked, mLinked + "/out/copy.so", false, kRefused},
      {"relative folder", true, "vst-test-plugins", inside, false, kRefused},
      {"folder with dot-dot", true, kFolder + "/../vst-test-plugins", inside, false, kRefused},
      {"no folder", true, "", inside, false, kRefused},
      {"the folder itself", true, kFolder, kFolder, false, kRefused},
      {"missing inside", true, kFolder, kFolder + "/absent.so", false, kNotLoaded},
      {"missing outside", true, kFolder, mOutside + "/absent.so", false, kRefused},
      {"missing behind a linked folder", true, mLinked, mLinked + "/out/absent.so", false, kRefused},
      {"missing folder inside", true, kFolder, kFolder + "/none/absent.so", false, kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mMessages.Clear();
    SetPluginPolicy(c.enabled, c.folder);
    // A new object for each case, destroyed at its end, so a library opened by one case is gone
    // before the next checks what is loaded.
    cVstPlugin plugin;
    EXPECT_EQ(plugin.Open(c.path.c_str()), c.opens ? Torv::kOk : Torv::kNotFound);
    EXPECT_EQ(plugin.IsOpen(), c.opens);
    // A disabled host only traces, so that case expects no message at all.
    EXPECT_EQ(mMessages.Count(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_TRUE(mMessages.Contains(c.message));
    }
    if (!c.opens) {
      // Checks more than the return value: a refused library must not have been loaded even for a
      // moment that left it in the process.
      EXPECT_FALSE(IsLoadedInProcess(inside));
      EXPECT_FALSE(IsLoadedInProcess(mOutside + "/copy.so"));
    }
  }
}

TEST_F(VstPolicyTest, TheEnvironmentSetsThePolicyUntilOverridden) {
  // Starts from the environment alone, with both variables unset, which means disabled and no
  // folder.
  ResetPluginPolicy();
  unsetenv("VESK_VST_ENABLE");
  unsetenv("VESK_VST_FOLDER");
  EXPECT_FALSE(PluginsEnabled());
  EXPECT_EQ(PluginFolder(), "");

  setenv("VESK_VST_ENABLE", "1", 1);
  setenv("VESK_VST_FOLDER", kFolder.c_str(), 1);
  EXPECT_TRUE(PluginsEnabled());
  EXPECT_EQ(PluginFolder(), kFolder);
  {
    cVstPlugin plugin;
    // Opens with no call to SetPluginPolicy, so the environment alone is enough.
    EXPECT_EQ(plugin.Open(PluginPath("main").c_str()), Torv::kOk);
  }
  // Any text other than "1" leaves plug-ins disabled.
  setenv("VESK_VST_ENABLE", "yes", 1);
  EXPECT_FALSE(PluginsEnabled());
  setenv("VESK_VST_ENABLE", "1", 1);
  // A relative folder counts as none, even while plug-ins are enabled.
  setenv("VESK_VST_FOLDER", "plugins", 1);
  EXPECT_EQ(PluginFolder(), "");

  // The environment still enables plug-ins and names a bad folder here, so both answers below must
  // come from the override. The folder is reported even though loading is off.
  SetPluginPolicy(false, kFolder);
  EXPECT_FALSE(PluginsEnabled());
  EXPECT_EQ(PluginFolder(), kFolder);
}

}  // namespace
}  // namespace TorvVst
