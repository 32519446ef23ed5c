/*
 * Checks the sound system through small projects written as XML text in each test and loaded
 * through the shared graph fixture. Probe nodes record what happens to them, so the tests can
 * assert the order of calls and the number of objects destroyed as well as the return codes. They
 * cover the player type table, lookup and filing of patches, the search order of projects,
 * unloading, and the control pass. Changes to process-wide state, such as the unload hook and the
 * type table, are undone at the end of the test that makes them.
 */
#include "audio/graph/sound_system.h"

#include <gtest/gtest.h>

#include "audio/mix/float_mixer.h"
#include "audio/data/message.h"
#include "audio/graph/patch_test_util.h"

namespace Torv {
namespace {

using vesktest::Def;
using vesktest::List;
using vesktest::Log;
using vesktest::Project;
using vesktest::Settings;

class SoundSystemTest : public vesktest::cGraphTest {
 protected:
  // The base set-up goes first: Get returns null until the singleton has been created.
  void SetUp() override {
    cGraphTest::SetUp();
    system = cTorvSoundSystem::Get();
  }
  // A failed ASSERT leaves only this helper; the test body that called it runs on.
  void Load(const std::string& member, const std::string& sets) {
    ASSERT_EQ(vesktest::LoadXml(member, Project(member, sets)), kOk);
  }
  std::vector<std::string> ProjectOrder() {
    std::vector<std::string> names;
    for (const tProjectEntry& e : system->Projects()) names.push_back(e.mMemberName);
    return names;
  }
  cTorvSoundSystem* system = nullptr;
  cMessageCapture messages;
};

TEST_F(SoundSystemTest, InitCreatesTheMixerSystemAndDefaults) {
  EXPECT_NE(TorvMix::GetMasterBus(), nullptr);
  EXPECT_TRUE(system->GetDefaultPropertySet().Has(NameId("Volume")));
  EXPECT_GT(PropertyTableSize(), 0u);
  EXPECT_EQ(TorvMix::cTorvSoundSystem::GetControlPass(), system);
  cTorvSoundSystem::Init();  // a second call keeps the singleton
  EXPECT_EQ(cTorvSoundSystem::Get(), system);
}

// One row per player type. The result is that of the first request only; the second is expected to
// be kOk in every row, because the entry already exists.
struct FactoryCase {
  const char* name;
  const char* type;  // "" for a definition without "PlayerType"
  int32_t result;
  bool entry;   // the id is then in the patch map (an empty entry without object)
  bool object;  // with an object
};

class FactoryTest : public SoundSystemTest, public ::testing::WithParamInterface<FactoryCase> {};

TEST_P(FactoryTest, PlayerTypeDecidesTheObject) {
  const FactoryCase& c = GetParam();
  Load("F.xml", Def("Thing", c.type));
  // Starts as a non-null dummy, so a null afterwards proves that the call cleared it.
  cIPatchHolder* patch = reinterpret_cast<cIPatchHolder*>(1);
  EXPECT_EQ(system->FindOrCreatePatch(NameId("Thing"), &patch), c.result);
  EXPECT_EQ(patch != nullptr, c.object);
  EXPECT_EQ(system->HasPatchEntry(NameId("Thing")), c.entry);
  // Asked again: the entry answers, no second object is made.
  size_t count = system->PatchCount();
  cIPatchHolder* again = nullptr;
  // This is kOk even where the first request failed: the empty entry filed then now answers, with
  // a null pointer.
  EXPECT_EQ(system->FindOrCreatePatch(NameId("Thing"), &again), kOk);
  EXPECT_EQ(again, patch);
  EXPECT_EQ(system->PatchCount(), count);
}

// Three outcomes without an object appear here: EditList succeeds with none, resource types are
// not supported, and unknown or absent types are not handled. The lambda names each case after its
// first field, so those names must be unique and valid in a test name.
INSTANTIATE_TEST_SUITE_P(
    Types, FactoryTest,
    ::testing::Values(FactoryCase{"Node", "Probe", kOk, true, true},
                      FactoryCase{"EditList", "EditList", kOk, true, false},
                      FactoryCase{"SampleResource", "SampleResource", kNotSupported, true, false},
                      FactoryCase{"MidiResource", "MidiResource", kNotSupported, true, false},
                      FactoryCase{"ResourceById", "0xBDFB42E6", kNotSupported, true, false},
                      FactoryCase{"Unknown", "NoSuchType", kPlayerTypeNotHandled, true, false},
                      FactoryCase{"NoPlayerType", "", kPlayerTypeNotHandled, true, false}),
    [](const ::testing::TestParamInfo<FactoryCase>& info) { return std::string(info.param.name); });

TEST_F(SoundSystemTest, FactoryTableCanBeExtended) {
  cIPatchHolder* patch = nullptr;
  EXPECT_EQ(CreatePatchObject(NameId("Later"), &patch), kPlayerTypeNotHandled);
  RegisterPatchType("Later", &CreatePatchOf<vesktest::cProbeSound>);
  EXPECT_EQ(CreatePatchObject(NameId("Later"), &patch), kOk);
  ASSERT_NE(patch, nullptr);
  EXPECT_NE(dynamic_cast<cSound*>(patch), nullptr);
  // The factory hands out a raw pointer that belongs to the caller; no patch map is involved here.
  delete patch;
  UnregisterPatchType(NameId("EditList"));
  EXPECT_EQ(CreatePatchObject(NameId("EditList"), &patch), kPlayerTypeNotHandled);
  // Undoes both changes, the added type and the removed one, so that later tests see the usual
  // table.
  ResetPatchTypes();
  EXPECT_EQ(CreatePatchObject(NameId("EditList"), &patch), kOk);
  EXPECT_EQ(CreatePatchObject(NameId("Later"), &patch), kPlayerTypeNotHandled);
}

// Three ways to get no sound: "Vst" has an object that is not a node, "Edit" has an entry without
// an object, and "Nowhere" has no definition. The first two give kNotSupported; the last gives
// kNotFound and files nothing.
TEST_F(SoundSystemTest, SoundLookupOfAPatchThatIsNoNode) {
  Load("P.xml", Def("Vst", "Plain") + Def("Edit", "EditList"));
  cSound* sound = reinterpret_cast<cSound*>(1);
  EXPECT_EQ(system->FindOrCreateSound(NameId("Vst"), &sound), kNotSupported);
  EXPECT_EQ(sound, nullptr);
  cIPatchHolder* patch = nullptr;
  EXPECT_EQ(system->FindOrCreatePatch(NameId("Vst"), &patch), kOk);
  EXPECT_NE(patch, nullptr);
  EXPECT_EQ(system->FindOrCreateSound(tVariant("Edit"), &sound), kNotSupported);
  EXPECT_EQ(system->FindOrCreateSound(NameId("Nowhere"), &sound), kNotFound);
  EXPECT_FALSE(system->HasPatchEntry(NameId("Nowhere")));
}

TEST_F(SoundSystemTest, InsertPatchKeepsTheFirstEntry) {
  cSharedPtr<cIPatchHolder> first(new vesktest::cPlainPatch);
  EXPECT_EQ(system->InsertPatch(5, first), kOk);
  EXPECT_EQ(system->InsertPatch(5, cSharedPtr<cIPatchHolder>(new vesktest::cPlainPatch)),
            kAlreadyPresent);
  cIPatchHolder* patch = nullptr;
  system->FindOrCreatePatch(5, &patch);
  EXPECT_EQ(patch, first.get());
  // A null patch is a valid entry and counts as present.
  EXPECT_EQ(system->InsertPatch(6, nullptr), kOk);
  EXPECT_TRUE(system->HasPatchEntry(6));
  EXPECT_EQ(system->RemovePatch(5), kOk);
  EXPECT_EQ(system->RemovePatch(5), kOk);
  EXPECT_FALSE(system->HasPatchEntry(5));
  // The count goes from 1 to 2 on insert and back to 1 on removal. The rejected insert and the raw
  // pointer from the lookup add nothing to it.
  EXPECT_EQ(first.use_count(), 1);
}

// The duplicate is reported as a message, while loading itself still returns kOk, as Load asserts.
TEST_F(SoundSystemTest, DuplicateNameShowsOneMessageAndTheFirstWins) {
  Load("D.xml", Def("Twice", "Probe", "<Index>1</Index>") + Def("Twice", "Probe", "<Index>2</Index>"));
  ASSERT_EQ(messages.Count(), 1u);
  EXPECT_TRUE(messages.Contains("Duplicate Patch:\nA Patch with the name 'Twice' already exists"));
  cPropertySet* def = nullptr;
  ASSERT_EQ(system->FindPatchDefinition(cString("Twice"), &def), kOk);
  EXPECT_EQ(def->GetInt(NameId("Index"), 0), 1);
}

TEST_F(SoundSystemTest, QueryDefinitionsAndNamelessSets) {
  Load("Q.xml", Def("Query", "QueryDef") + Def("", "Probe", "<Index>4</Index>"));
  cPropertySet* def = nullptr;
  // A query definition is kept in a map of its own, so the patch search misses it and no entry is
  // filed.
  EXPECT_EQ(system->FindPatchDefinition(NameId("Query"), &def), kNotFound);
  cIPatchHolder* patch = nullptr;
  EXPECT_EQ(system->FindOrCreatePatch(NameId("Query"), &patch), kNotFound);
  EXPECT_FALSE(system->HasPatchEntry(NameId("Query")));
  const cTorvProject* project = system->Projects().front().mProject.get();
  EXPECT_EQ(project->mQueryDefinitions.count(NameId("Query")), 1u);
  // A set without a name is filed under id 0.
  ASSERT_EQ(system->FindPatchDefinition(0u, &def), kOk);
  EXPECT_EQ(def->GetInt(NameId("Index"), 0), 4);
}

TEST_F(SoundSystemTest, LoadPriorityOrdersTheSearch) {
  Load("A.xml", Settings(0) + Def("Shared", "Probe", "<Index>1</Index>"));
  Load("B.xml", Settings(5) + Def("Shared", "Probe", "<Index>2</Index>") +
                    Def("BandC", "Probe", "<Index>2</Index>"));
  Load("C.xml", Def("Shared", "Probe", "<Index>3</Index>") + Def("BandC", "Probe", "<Index>3</Index>"));
  // A has priority 0 and B has 5, so B follows A. C has no settings and counts as 0: it passes A
  // and stops in front of B.
  EXPECT_EQ(ProjectOrder(), (std::vector<std::string>{"A.xml", "C.xml", "B.xml"}));
  cPropertySet* def = nullptr;
  // "Shared" is in all three projects and A answers first, with 1. "BandC" is missing from A, so C
  // answers with 3 before B is reached.
  ASSERT_EQ(system->FindPatchDefinition(NameId("Shared"), &def), kOk);
  EXPECT_EQ(def->GetInt(NameId("Index"), 0), 1);
  ASSERT_EQ(system->FindPatchDefinition(NameId("BandC"), &def), kOk);
  EXPECT_EQ(def->GetInt(NameId("Index"), 0), 3);
  // A later project goes before the first non-zero priority, whatever its own.
  Load("D.xml", Settings(9));
  EXPECT_EQ(ProjectOrder(), (std::vector<std::string>{"A.xml", "C.xml", "D.xml", "B.xml"}));
}

// The member name is split at its last separator, whether slash or backslash, and the folder keeps
// that separator.
TEST_F(SoundSystemTest, ProjectNamesComeFromTheMemberName) {
  Load("Music/Sub\\Tracks.xml", Def("X", "Probe"));
  const cTorvProject* project = system->Projects().front().mProject.get();
  EXPECT_EQ(project->mName, "Tracks.xml");
  EXPECT_EQ(project->mFolder, "Music/Sub\\");
  EXPECT_EQ(project->mResourcesFolder, "Music/Sub\\Resources/");
}

// A global, because the hook is a plain function pointer and a lambda that captured a local would
// not convert to one.
int gUnloadHookCalls = 0;

TEST_F(SoundSystemTest, UnloadKillsTheRootFirstAndDropsEveryPatch) {
  cTorvSoundSystem::SetUnloadHook([] { ++gUnloadHookCalls; });
  Load("A.xml", Def("Root Control Mixer Channel", "Probe", "<SoundList>" + List({"Music"}) +
                                                               "</SoundList>") +
                    Def("Music", "Probe"));
  Load("B.xml", Def("Effects", "Probe", "<ChildName>Music</ChildName>"));
  ASSERT_NE(vesktest::FindProbe("Root Control Mixer Channel"), nullptr);
  ASSERT_NE(vesktest::FindProbe("Effects"), nullptr);
  // Drops what creation logged, so the first line left comes from the unload.
  Log().clear();
  cTorvProject* a = system->Projects().front().mProject.get();
  // Compared as a difference, since the counter may already include earlier probes.
  int destroyed = vesktest::cProbeSound::Destroyed();
  EXPECT_EQ(system->UnloadProject(a), kOk);
  EXPECT_EQ(gUnloadHookCalls, 1);
  ASSERT_FALSE(Log().empty());
  EXPECT_EQ(Log().front(), "Kill Root Control Mixer Channel");
  // "Effects" pointed at "Music": it went too, and comes back on demand.
  EXPECT_EQ(vesktest::cProbeSound::Destroyed(), destroyed + 3);
  EXPECT_EQ(system->PatchCount(), 0u);
  EXPECT_EQ(ProjectOrder(), std::vector<std::string>{"B.xml"});
  vesktest::cProbeSound* effects = vesktest::FindProbe("Effects");
  ASSERT_NE(effects, nullptr);
  // The definition of "Music" went with A.xml, so the new "Effects" finds no child.
  EXPECT_EQ(effects->GetChild(), nullptr);
  // The project is gone by now; its pointer is only compared with the list and never followed.
  EXPECT_EQ(system->UnloadProject(a), kNotFound);
  // The hook is static and would otherwise stay set for later tests.
  cTorvSoundSystem::SetUnloadHook(nullptr);
}

TEST_F(SoundSystemTest, UpdateRunsTheListThenPreparesTheMaster) {
  Load("A.xml", Def("Ticker", "Probe"));
  vesktest::cProbeSound* ticker = vesktest::FindProbe("Ticker");
  ticker->Register();
  ticker->Register();  // at most once in the list
  EXPECT_EQ(system->GetUpdateList().Size(), 1u);
  int32_t kind = -1;
  // A read of the master bus runs the control pass.
  TorvMix::GetMasterBus()->GetSignalKind(&kind);
  // Registered twice but updated once, by the single pass that the read set off.
  EXPECT_EQ(ticker->miUpdates, 1);
}

}  // namespace
}  // namespace Torv
