/*
 * Runs the library from start to shutdown on project archives written to a temporary folder, with
 * a capture output in place of a real device. A test writes its archives, calls Init, sends events
 * and then looks at two things: the log that probe sounds fill as they are played, and the bytes
 * the output consumed. The render thread runs all the while, so the log helpers take the global
 * lock and tests wait for consumed bytes rather than for a fixed time. The last test uses the null
 * output and the sample archives beside an open SDL device.
 */
#include "audio/api/vesk_api.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <unistd.h>

#include <SDL.h>

#include "audio/data/archive.h"
#include "audio/data/fifo_test_util.h"
#include "audio/mix/float_mixer.h"
#include "audio/mix/global_lock.h"
#include "audio/data/message.h"
#include "audio/pack/ogg_fixture.h"
#include "audio/mix/sound_player.h"
#include "audio/graph/patch_test_util.h"
#include "audio/mix/ring_output.h"
#include "tests/harness/test_env.h"

namespace Torv {
namespace {

using vesktest::Def;
using vesktest::List;
using vesktest::Log;
using vesktest::Project;
using vesktest::Settings;

// As the export does: trailing doubles.
void Event(const char* name, ...) {
  // Values have to be written as doubles, 1.0 and not 1, because EventV reads doubles and an int
  // in that place is undefined behaviour.
  va_list args;
  va_start(args, name);
  cVeskApi::EventV(name, args);
  va_end(args);
}

bool LogHas(const std::string& line) {
  // Some tests call this, or send an event, while they already hold the lock, so it relies on the
  // lock being recursive for its thread.
  cAutoCriticalSection lock(GetGlobalLock());
  for (const std::string& l : Log())
    if (l == line) return true;
  return false;
}

size_t LogCount(const std::string& line) {
  cAutoCriticalSection lock(GetGlobalLock());
  size_t n = 0;
  // Adds one for each line that matches exactly, so tests can tell a repeated play from a single
  // one.
  for (const std::string& l : Log()) n += l == line;
  return n;
}

// Counts its control-rate updates once played.
class cTickProbe : public vesktest::cProbeSound {
 public:
  // Registers on Play and not on creation, so an update count above zero proves both that the
  // event arrived and that the render thread ran the graph.
  int32_t Play(int64_t time) override {
    RegisterForUpdate();
    return cProbeSound::Play(time);
  }
};

// Plays an archive resource through the mixer, as a clip player would.
class cToneProbe : public vesktest::cProbeSound {
 public:
  int32_t Play(int64_t time) override {
    // Made on the first play and reused by later ones.
    if (!mTone) mTone.reset(new TorvMix::cSound(tVariant("Sounds\\tone.ogg")));
    mTone->Play(time);
    return cProbeSound::Play(time);
  }
  int32_t Kill() override {
    // The tone is killed along with the probe, or it could go on sounding after its owner was told
    // to end.
    if (mTone) mTone->Kill();
    return cProbeSound::Kill();
  }
  std::unique_ptr<TorvMix::cSound> mTone;
};

// Covers the kinds of target an event can meet: Boom with three parameters, Click with none,
// Plugin without a sound node, and a lower-case pause that must not be mistaken for the library's
// own "Pause".
const std::string kEvents =
    Def("Boom", "ArgProbe", "<ParameterList>" + List({"P0", "P1", "P2"}) + "</ParameterList>") +
    Def("P0", "Parameter", "<Index>0</Index>") + Def("P1", "Parameter", "<Index>1</Index>") +
    Def("P2", "Parameter", "<Index>2</Index>") + Def("Click", "Probe") + Def("pause", "Probe") +
    Def("Plugin", "Plain") + Def("Ticker", "TickProbe");

// Tests call Write before Init, since Init reads the folder only once; TearDown shuts the library
// down even when a test has done so already.
class VeskApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before any Init, which opens the device of the chosen backend.
    SetRingOutputBackend("capture");
    vesktest::RegisterProbeTypes();
    RegisterPatchType("TickProbe", &CreatePatchOf<cTickProbe>);
    RegisterPatchType("ToneProbe", &CreatePatchOf<cToneProbe>);
    Log().clear();
    folder = tbtest::MakeTempDir("vesk");
  }
  void TearDown() override {
    // Comes first, because the render thread may still be updating probes; only after it has
    // stopped can the types be reset and the log be cleared.
    cVeskApi::Shutdown();
    SetRingOutputBackend(nullptr);
    ResetPatchTypes();
    Log().clear();
  }
  void Write(const std::string& base, const std::string& sets,
             std::vector<tVskMemberData> extra = {}) {
    // The base names both the archive and its project: "A" gives A.VSK with the member A.xml.
    ASSERT_TRUE(vesktest::WriteProjectArchive(folder, base, Project(base, sets), extra));
  }
  std::vector<std::string> ProjectOrder() {
    // Stays empty when there is no sound system, so it can be called after a shutdown as well.
    std::vector<std::string> names;
    if (cTorvSoundSystem* s = cTorvSoundSystem::Get())
      for (const tProjectEntry& e : s->Projects()) names.push_back(e.mMemberName);
    return names;
  }
  cCaptureRingOutput* Capture() {
    cTorvDirectSoundSystem* output = cVeskApi::GetOutputSystem();
    // Null when there is no output system or its device is of another kind.
    return output ? dynamic_cast<cCaptureRingOutput*>(output->GetDevice()) : nullptr;
  }
  // Waits until the device consumed at least `bytes` more (true) or 3 s passed.
  bool WaitConsumed(uint64_t bytes) {
    // Needs a capture device, so Init must have succeeded. Counts are in bytes, 4 to a stereo
    // 16-bit frame, which makes 176400 a second.
    uint64_t start = Capture()->GetConsumedBytes();
    for (int i = 0; i < 300; ++i) {
      if (Capture()->GetConsumedBytes() >= start + bytes) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::string folder;
  cMessageCapture messages;
};

TEST_F(VeskApiTest, InitLoadsTheProjectsOfTheFolderInPriorityOrder) {
  // A and C have priority 0 and B has 5. The lower number comes first and equal ones keep the
  // order of their archives, hence A, C, B. Shared is defined in all three, and the first project
  // in that order supplies the definition, with index 1.
  Write("A", Settings(0) + Def("Shared", "Probe", "<Index>1</Index>"));
  Write("B", Settings(5) + Def("Shared", "Probe", "<Index>2</Index>"));
  Write("C", Settings(0) + Def("Shared", "Probe", "<Index>3</Index>"));
  tVskMemberData loose;
  loose.mName = "Sounds\\x.bin";
  loose.mBytes = {1, 2, 3};
  ASSERT_TRUE(WriteVsk(folder + "/D.VSK", {loose}));  // no project member
  cVeskApi::Init(folder.c_str(), nullptr);  // no trailing separator
  ASSERT_TRUE(cVeskApi::IsInitialised());
  // Init has added the missing separator.
  EXPECT_EQ(cPersist::GetDataFolder(), folder + "/");
  EXPECT_EQ(ProjectOrder(), (std::vector<std::string>{"A.xml", "C.xml", "B.xml"}));
  cPropertySet* def = nullptr;
  ASSERT_EQ(cTorvSoundSystem::Get()->FindPatchDefinition(NameId("Shared"), &def), kOk);
  // The index tells the three definitions apart.
  EXPECT_EQ(def->GetInt(NameId("Index"), 0), 1);
  // The archive without a project still serves its members.
  EXPECT_EQ(cPersist::Archives().size(), 4u);
  cIReader* reader = nullptr;
  ASSERT_EQ(cPersist::OpenArchiveMember(tVariant("Sounds\\x.bin"), &reader), kOk);
  delete reader;
  EXPECT_EQ(messages.Count(), 0u);
}

TEST_F(VeskApiTest, FifosUnderArchiveNamesAreSkippedWithoutBlocking) {
  Write("A", Def("Click", "Probe"));
  // One pipe poses as an archive and the other as the side file of a real archive, so both ways of
  // opening a file are covered.
  const std::string pipe = folder + "/Pipe.VSK", side = folder + "/A.VSK.symboltable.xml";
  ASSERT_TRUE(vesktest::MakeFifo(pipe));
  ASSERT_TRUE(vesktest::MakeFifo(side));
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here; Init has to
  // get past both without waiting.
  vesktest::RunWithoutBlockingOn({pipe, side}, [&] { cVeskApi::Init(folder.c_str(), nullptr); });
  ASSERT_TRUE(cVeskApi::IsInitialised());
  // Project A still loads, although both pipes carry names that Init looks at.
  EXPECT_EQ(ProjectOrder(), std::vector<std::string>{"A.xml"});
  // The FIFO is no archive: refused when the folder is opened and when projects are read.
  EXPECT_EQ(messages.Messages(), (std::vector<std::string>{"VESK: Failed to open VSK file. Error 22\n",
                                                           "VESK: Failed to open VSK file. Error 22\n"}));
  Event("Click");
  EXPECT_TRUE(LogHas("Play Click"));
}

TEST_F(VeskApiTest, ASecondInitDoesNothing) {
  Write("A", Def("Click", "Probe"));
  cVeskApi::Init((folder + "/").c_str(), nullptr);
  ASSERT_TRUE(cVeskApi::IsInitialised());
  // Object addresses are compared, because a reload from the same archive would give equal
  // contents in a new object.
  const cTorvProject* project = cTorvSoundSystem::Get()->Projects().front().mProject.get();
  cTorvDirectSoundPlayer* player = cVeskApi::GetPlayer();
  std::string other = tbtest::MakeTempDir("other");
  // A different folder, so a second start that did run would change the data folder.
  cVeskApi::Init(other.c_str(), nullptr);
  EXPECT_EQ(cPersist::GetDataFolder(), folder + "/");
  EXPECT_EQ(cTorvSoundSystem::Get()->Projects().front().mProject.get(), project);
  EXPECT_EQ(cVeskApi::GetPlayer(), player);
}

TEST_F(VeskApiTest, WithoutTheMasterBusTheOutputIsSilenceWhileTheClockRuns) {
  Write("A", Def("Click", "Probe"));
  cVeskApi::Init(folder.c_str(), nullptr);
  ASSERT_TRUE(cVeskApi::IsInitialised());
  ASSERT_NE(Capture(), nullptr);
  uint64_t before = TorvMix::GetMixTime();
  // 44100 bytes are 11025 frames, a quarter of a second.
  ASSERT_TRUE(WaitConsumed(44100));
  // Shows that the graph is being run and that the silence is mixed, not merely left in the
  // buffer.
  EXPECT_GT(TorvMix::GetMixTime(), before);
  std::vector<uint8_t> bytes = Capture()->Captured();
  ASSERT_FALSE(bytes.empty());
  size_t loud = 0;
  for (uint8_t b : bytes) loud += b != 0;
  EXPECT_EQ(loud, 0u);
}

TEST_F(VeskApiTest, AnEventIsHeardThroughTheOutput) {
  tVskMemberData tone;
  tone.mName = "Sounds\\tone.ogg";
  // 4410 frames are a tenth of a second, 17640 bytes once decoded to 16-bit stereo.
  tone.mBytes = EncodeOggSine(2, 44100, 4410, 440.0, 0.5);
  ASSERT_FALSE(tone.mBytes.empty());
  Write("A", Def("Beep", "ToneProbe"), {tone});
  cVeskApi::Init(folder.c_str(), nullptr);
  ASSERT_TRUE(cVeskApi::IsInitialised());
  Event("Beep");
  ASSERT_TRUE(WaitConsumed(32768 + 4 * 8820));  // a ring of latency and the tone
  std::vector<uint8_t> bytes = Capture()->Captured();
  size_t loud = 0;
  for (uint8_t b : bytes) loud += b != 0;
  // Asks for nonzero bytes worth a quarter of the tone: enough to prove it is heard, without
  // depending on its exact place in the capture.
  EXPECT_GT(loud, 4410u);
}

TEST_F(VeskApiTest, AnEmptyFolderMeansTheWorkingDirectory) {
  Write("Here", Def("Click", "Probe"));
  // With a null buffer getcwd allocates the string, which is why it is freed at the end. The
  // working directory belongs to the entire process, so it is put back for the tests that follow.
  char* old = getcwd(nullptr, 0);
  ASSERT_NE(old, nullptr);
  ASSERT_EQ(chdir(folder.c_str()), 0);
  cVeskApi::Init("", nullptr);
  EXPECT_EQ(ProjectOrder(), std::vector<std::string>{"Here.xml"});
  // Needed in between, because Init does nothing while the library is initialised.
  cVeskApi::Shutdown();
  // No folder: no archives and no projects, also not from the working folder.
  cVeskApi::Init(nullptr, nullptr);
  EXPECT_TRUE(cVeskApi::IsInitialised());
  EXPECT_TRUE(ProjectOrder().empty());
  EXPECT_TRUE(cPersist::Archives().empty());
  EXPECT_EQ(chdir(old), 0);
  std::free(old);
}

TEST_F(VeskApiTest, InitStartsTheRootPatches) {
  // Puts a probe in the place of the real bus type so that its play is logged; TearDown resets the
  // types.
  RegisterPatchType("Bus", &CreatePatchOf<vesktest::cProbeSound>);
  Write("A", Def("Master Bus Bus", "Bus") + Def("Root Control Mixer Channel", "Probe"));
  cVeskApi::Init(folder.c_str(), nullptr);
  ASSERT_TRUE(cVeskApi::IsInitialised());
  EXPECT_TRUE(LogHas("Push Root Control Mixer Channel"));
  EXPECT_TRUE(LogHas("Play Master Bus Bus"));
  vesktest::cProbeSound* master = nullptr;
  {
    cAutoCriticalSection lock(GetGlobalLock());
    master = vesktest::FindProbe("Master Bus Bus");
    ASSERT_NE(master, nullptr);
    // Init plays the bus with -1, yet the sound holds a time of zero or more, so -1 is not stored
    // as a play time.
    EXPECT_GE(master->GetPlayTime(), 0);
  }
}

TEST_F(VeskApiTest, AnUnknownNameIsLookedUpOnEveryEvent) {
  Write("A", kEvents);
  cVeskApi::Init(folder.c_str(), nullptr);
  ASSERT_TRUE(cVeskApi::IsInitialised());
  // The count is compared after the failed lookup: remembering the miss would keep the patch from
  // being found once a later project defines it.
  size_t patches = cTorvSoundSystem::Get()->PatchCount();
  Event("Later");
  EXPECT_EQ(cTorvSoundSystem::Get()->PatchCount(), patches);
  EXPECT_FALSE(cTorvSoundSystem::Get()->HasPatchEntry(NameId("Later")));
  {
    // The render thread is running, so a project may be added only under the lock.
    cAutoCriticalSection lock(GetGlobalLock());
    ASSERT_EQ(vesktest::LoadXml("Late.xml", Project("Late", Def("Later", "Probe"))), kOk);
  }
  Event("Later");
  EXPECT_TRUE(LogHas("Play Later"));
}

TEST_F(VeskApiTest, AHexNameAddressesThePatchById) {
  Write("A", kEvents);
  cVeskApi::Init(folder.c_str(), nullptr);
  char name[16];
  // The form is "0x" and eight hex digits, 11 characters with the terminator.
  std::snprintf(name, sizeof name, "0x%08X", NameId("Click"));
  Event(name);
  EXPECT_EQ(LogCount("Play Click"), 1u);
  Event("Click");
  // The count goes on from 1 to 2, so both spellings reach the same patch.
  EXPECT_EQ(LogCount("Play Click"), 2u);
}

TEST_F(VeskApiTest, ThreeParametersTakeThreeValues) {
  Write("A", kEvents);
  cVeskApi::Init(folder.c_str(), nullptr);
  Event("Boom", 0.5, 1.5, 2.5);
  ASSERT_TRUE(LogHas("Play Boom"));
  // Taken after the event has returned and held while the probe's arguments are read.
  cAutoCriticalSection lock(GetGlobalLock());
  auto* boom = vesktest::FindProbe<vesktest::cArgumentProbe>("Boom");
  ASSERT_NE(boom, nullptr);
  const cPropertySet& args = boom->mOwnArguments;
  ASSERT_EQ(args.Size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    // Values are passed as doubles but stored as floats.
    EXPECT_EQ(args.Find(i).GetType(), tVariant::kFloat);
    EXPECT_FLOAT_EQ(args.Find(i).GetFloat(), 0.5f + float(i));
  }
}

TEST_F(VeskApiTest, APatchDeclaresAtMostEightParameters) {
  std::string sets;
  std::vector<std::string> names;
  // Nine parameter patches, indexes 0 to 8; Eight uses the first eight of them and Nine uses all.
  for (int i = 0; i < 9; ++i) {
    names.push_back("Q" + std::to_string(i));
    sets += Def(names.back(), "Parameter", "<Index>" + std::to_string(i) + "</Index>");
  }
  const std::vector<std::string> eight(names.begin(), names.begin() + 8);
  sets += Def("Eight", "ArgProbe", "<ParameterList>" + List(eight) + "</ParameterList>");
  sets += Def("Nine", "ArgProbe", "<ParameterList>" + List(names) + "</ParameterList>");
  Write("A", sets);
  cVeskApi::Init(folder.c_str(), nullptr);
  ASSERT_TRUE(cVeskApi::IsInitialised());
  EXPECT_EQ(messages.Messages(),
            std::vector<std::string>{"Too many event parameters:\nThe Patch 'Nine' declares 9 event "
                                     "parameters; at most 8 are allowed"});
  // Refused at load: the event finds no patch and reads no value.
  Event("Nine", 0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0);
  EXPECT_FALSE(LogHas("Play Nine"));
  // Eight values for eight parameters; a ninth value is never read.
  Event("Eight", 0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 99.0);
  ASSERT_TRUE(LogHas("Play Eight"));
  cAutoCriticalSection lock(GetGlobalLock());
  auto* probe = vesktest::FindProbe<vesktest::cArgumentProbe>("Eight");
  ASSERT_NE(probe, nullptr);
  ASSERT_EQ(probe->mOwnArguments.Size(), 8u);
  // The argument at index 7 must be 7 and not the 99 that follows it in the call.
  for (uint32_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(probe->mOwnArguments.Find(i).GetFloat(), float(i));
  // A list grown past the limit after loading is still read only up to it.
  auto grown = std::make_shared<cStringSet>();
  // Nine names are put straight into the loaded patch's property set, which goes round the check
  // made at load.
  for (const std::string& n : names) grown->mStrings.insert(n);
  (*probe->GetPropertySet())[NameId("ParameterList")] = tVariant(grown);
  // Tells the probe about the new list, so that the count checked below comes from it and not from
  // the one read at load.
  probe->HandleParameterChange(NameId("ParameterList"), tVariant(grown), false);
  const tParameterList* parameters = nullptr;
  probe->GetParameters(&parameters);
  ASSERT_NE(parameters, nullptr);
  EXPECT_EQ(parameters->size(), 8u);
  // Sent while this thread holds the global lock, which Event takes again.
  Event("Eight", 0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 99.0);
  EXPECT_EQ(probe->mOwnArguments.Size(), 8u);
  // Index 8 would hold the 99 if a ninth value had been read.
  EXPECT_TRUE(probe->mOwnArguments.Find(8u).IsEmpty());
}

TEST_F(VeskApiTest, ValuesGivenAsAnArrayStopAtTheirCount) {
  Write("A", kEvents);
  cVeskApi::Init(folder.c_str(), nullptr);
  // One value for a patch with three parameters.
  const double one = 0.25;
  cVeskApi::EventValues("Boom", &one, 1);
  cAutoCriticalSection lock(GetGlobalLock());
  auto* boom = vesktest::FindProbe<vesktest::cArgumentProbe>("Boom");
  ASSERT_NE(boom, nullptr);
  // Only index 0 has been set; nothing is filled in for the other two, and the event plays all the
  // same.
  EXPECT_EQ(boom->mOwnArguments.Size(), 1u);
  EXPECT_FLOAT_EQ(boom->mOwnArguments.Find(0).GetFloat(), 0.25f);
  EXPECT_TRUE(LogHas("Play Boom"));
}

TEST_F(VeskApiTest, EventsOnPatchesWithoutParametersOrNoNodes) {
  Write("A", kEvents);
  cVeskApi::Init(folder.c_str(), nullptr);
  Event("Click", 9.0);  // no parameters: plays, the extra value is not read
  EXPECT_TRUE(LogHas("Play Click"));
  Event("Plugin");  // no sound node: nothing happens
  Event("P0");
  // A patch that is defined but makes no sound keeps its entry, unlike an unknown name, which
  // leaves none.
  EXPECT_TRUE(cTorvSoundSystem::Get()->HasPatchEntry(NameId("Plugin")));
  // A null name returns before it is compared with anything.
  Event(nullptr);
}

TEST_F(VeskApiTest, PauseAndUnpauseStopAndRestartTheOutput) {
  Write("A", kEvents);
  cVeskApi::Init(folder.c_str(), nullptr);
  ASSERT_TRUE(cVeskApi::IsInitialised());
  // Makes sure the output is really running, so that standing still afterwards is the work of
  // "Pause".
  ASSERT_TRUE(WaitConsumed(4410));
  Event("Pause");
  EXPECT_FALSE(Capture()->IsPlaying());
  uint64_t paused = Capture()->GetConsumedBytes();
  // A running output would consume about 26000 bytes in this time.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(Capture()->GetConsumedBytes(), paused);
  // Lower case is an ordinary event name.
  Event("pause");
  EXPECT_TRUE(LogHas("Play pause"));
  // Playing a patch does not restart a paused output.
  EXPECT_FALSE(Capture()->IsPlaying());
  Event("Unpause");
  EXPECT_TRUE(Capture()->IsPlaying());
  EXPECT_TRUE(WaitConsumed(4410));
  // The library's own names are handled before the patch lookup, so no sound ever sees them.
  EXPECT_FALSE(LogHas("Play Pause"));
}

TEST_F(VeskApiTest, EventsBeforeInitAndAfterShutdownDoNothing) {
  Write("A", kEvents);
  // Before Init there is neither a sound system nor a player, and events must return without
  // touching either.
  Event("Click");
  Event("Pause");
  EXPECT_FALSE(LogHas("Play Click"));
  cVeskApi::Init(folder.c_str(), nullptr);
  // TearDown calls Shutdown once more afterwards, so it also has to work when everything is
  // already gone.
  cVeskApi::Shutdown();
  EXPECT_FALSE(cVeskApi::IsInitialised());
  EXPECT_EQ(cTorvSoundSystem::Get(), nullptr);
  EXPECT_EQ(cVeskApi::GetPlayer(), nullptr);
  Event("Click");
  Event("Unpause");
  EXPECT_FALSE(LogHas("Play Click"));
}

TEST_F(VeskApiTest, ShutdownAfterAFailedInitClosesTheArchives) {
  Write("A", kEvents);
  // No output has this name, so Init gets no device and returns early.
  SetRingOutputBackend("no-such-output");
  cVeskApi::Init(folder.c_str(), nullptr);
  EXPECT_FALSE(cVeskApi::IsInitialised());
  // The archives are opened before the device is tried, so they are open although the start
  // failed.
  EXPECT_EQ(cPersist::Archives().size(), 1u);
  EXPECT_NE(cTorvSoundSystem::Get(), nullptr);
  Event("Click");
  EXPECT_FALSE(LogHas("Play Click"));
  cVeskApi::Shutdown();
  EXPECT_TRUE(cPersist::Archives().empty());
  // Shutdown also clears the names collected for ids, which would otherwise outlive the sound
  // system.
  EXPECT_EQ(cUnhasher::Size(), 0u);
  EXPECT_EQ(cTorvSoundSystem::Get(), nullptr);
  EXPECT_EQ(cVeskApi::GetOutputSystem(), nullptr);
  // A later start tries the output again.
  SetRingOutputBackend("capture");
  cVeskApi::Init(folder.c_str(), nullptr);
  EXPECT_TRUE(cVeskApi::IsInitialised());
}

TEST_F(VeskApiTest, InitAfterShutdownBuildsEverythingAgain) {
  Write("A", kEvents);
  for (int round = 0; round < 3; ++round) {
    cVeskApi::Init(folder.c_str(), nullptr);
    ASSERT_TRUE(cVeskApi::IsInitialised()) << round;
    EXPECT_EQ(ProjectOrder(), std::vector<std::string>{"A.xml"});
    Event("Click");
    // The log is not cleared between rounds, so the count grows by one each time; a patch left
    // over from an earlier round would add more.
    EXPECT_EQ(LogCount("Play Click"), size_t(round + 1));
    // 3528 bytes, 20 ms, so that the render thread has done some work before each shutdown.
    ASSERT_TRUE(WaitConsumed(882 * 4));
    cVeskApi::Shutdown();
  }
}

// Events, pauses and the render thread at once (run under ThreadSanitizer too).
TEST_F(VeskApiTest, EventsWhileTheRenderThreadRuns) {
  Write("A", kEvents);
  cVeskApi::Init(folder.c_str(), nullptr);
  ASSERT_TRUE(cVeskApi::IsInitialised());
  Event("Ticker");
  // This thread's events compete for the global lock with the main thread's clicks and with the
  // render thread.
  std::thread other([] {
    for (int i = 0; i < 100; ++i) {
      Event("Boom", 1.0, 2.0, 3.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (int i = 0; i < 100; ++i) {
    // Even steps pause and odd ones resume. Neither waits for the global lock, so they overlap
    // with the other thread's events and with rendering.
    Event(i % 2 ? "Unpause" : "Pause");
    Event("Click");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  other.join();
  Event("Unpause");
  // 7056 bytes, 40 ms of running output, give the ticker time for at least one update.
  ASSERT_TRUE(WaitConsumed(882 * 8));
  {
    cAutoCriticalSection lock(GetGlobalLock());
    auto* ticker = vesktest::FindProbe("Ticker");
    ASSERT_NE(ticker, nullptr);
    EXPECT_GT(ticker->miUpdates, 0);
  }
  // Exactly one play for each event sent: none is lost or repeated, whether the output was paused
  // at the time or not.
  EXPECT_EQ(LogCount("Play Boom"), 100u);
  cVeskApi::Shutdown();
}

}  // namespace
}  // namespace Torv

namespace Torv {
namespace {

// The environment every headless test program gets: the dummy driver's only device is taken
// by the engine's sound manager, and the library renders into the null output on its render
// thread at a device's pace all the same.
TEST(VeskHeadlessTest, TheLibraryRendersBesideTheSoundManagersDevice) {
  // No backend is chosen here; it comes from the environment, which requires earlier tests to have
  // taken their own choice back.
  ASSERT_EQ(GetRingOutputBackend(), "null");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  SDL_AudioSpec want{}, have{};
  want.freq = 44100;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = 1024;
  // Stays open until the library has shut down, so the library has to manage without this device.
  SDL_AudioDeviceID manager = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  ASSERT_NE(manager, 0u) << SDL_GetError();
  cVeskApi::Init((std::string(TB_SOURCE_ROOT) + "/assets/audio").c_str(), nullptr);
  EXPECT_TRUE(cVeskApi::IsInitialised());
  cTorvDirectSoundSystem* output = cVeskApi::GetOutputSystem();
  auto* sink = output ? dynamic_cast<cNullRingOutput*>(output->GetDevice()) : nullptr;
  ASSERT_NE(sink, nullptr);
  // Rules out a capture output left behind by another test, which would pass for the device wanted
  // here.
  EXPECT_EQ(dynamic_cast<cCaptureRingOutput*>(sink), nullptr);
  const uint64_t mixed = TorvMix::GetMixTime();
  // Taken after Init, so the output has already consumed a little by now; the upper bound leaves
  // room for that.
  const auto start = std::chrono::steady_clock::now();
  cVeskApi::EventValues("click", nullptr, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(TorvMix::GetMixTime(), mixed);  // the render thread ran the graph
  // At the pace of a device: about what the time since asks for, and never far ahead of it.
  EXPECT_GT(sink->GetConsumedBytes(), uint64_t(0.2 * 176400));
  // 176400 bytes are one second. After 0.4 s the count must lie between 35280, which is 0.2 s, and
  // about 105840, which is 0.6 s; a sink that took data as fast as it was offered would exceed
  // that.
  EXPECT_LT(sink->GetConsumedBytes(), uint64_t((seconds + 0.2) * 176400));
  cVeskApi::Shutdown();
  SDL_CloseAudioDevice(manager);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace
}  // namespace Torv
