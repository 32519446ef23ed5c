/*
 * Runs the music nodes against a mix clock that is set by hand, and checks which calls reach the
 * clips and for which sample times. Definitions are built as text, loaded as a project and found
 * by name. cClipProbe takes the place of sounding clips and logs its calls. Run moves the clock in
 * blocks and calls the update list, which drives envelopes, tracks and arrangements. Times are
 * samples at 44100 per second. Sync lists and patch types outlive a test, so TearDown empties
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/music/arrangement.h"
#include "audio/nodes/clip_nodes.h"
#include "audio/mix/float_mixer.h"
#include "audio/data/message.h"
#include "audio/graph/patch_test_util.h"
#include "audio/graph/sync_system.h"
#include "audio/music/track_player.h"

namespace Torv {
namespace {

using vesktest::Def;
using vesktest::List;
using vesktest::Project;
using vesktest::Text;

// Numeric overload beside the imported Text. An int argument, a literal 0 included, picks this one
// and arrives as decimal text.
std::string Text(const std::string& key, long long value) { return Text(key, std::to_string(value)); }

int64_t Now() { return int64_t(TorvMix::GetMixTime()); }

// A clip that logs what reaches it, with the times, and plays from its
// play time until a stop time is reached.
class cClipProbe : public cSound {
 public:
  // For Play, Stop and the fades miTime is the time that was asked for, so -1 is logged as -1; for
  // the other calls it is the clock at the call. mfValue holds the fade length in ms or the
  // pending position.
  struct tCall {
    std::string mWhat;
    int64_t miTime;
    float mfValue;
  };
  int32_t Play(int64_t time) override {
    mCalls.push_back({"Play", time, 0});
    // The log keeps the raw time, while the position needs a real start, so -1 is resolved here.
    // An earlier stop time is dropped, so a Stop has to follow the Play it belongs to.
    miPlayAt = time == -1 ? Now() : time;
    miStopAt = -1;
    mbOn = true;
    return kOk;
  }
  int32_t Stop(int64_t time) override {
    mCalls.push_back({"Stop", time, 0});
    // Just notes the time. mbOn stays true, and IsPlaying turns false once the clock gets there.
    miStopAt = time;
    return kOk;
  }
  int32_t Kill() override {
    mCalls.push_back({"Kill", Now(), 0});
    mbOn = false;
    return kOk;
  }
  int32_t CancelPendingPlay() override {
    mCalls.push_back({"Cancel", Now(), 0});
    return kOk;
  }
  int32_t Fade(float ms, bool, bool fadeOut, int64_t time) override {
    mCalls.push_back({fadeOut ? "FadeOut" : "FadeIn", time, ms});
    return kOk;
  }
  int32_t SetPendingPlayPosition(int32_t position) override {
    mCalls.push_back({"Pending", Now(), float(position)});
    return kOk;
  }
  int32_t SetParameter(uint32_t id, float value, bool propagate) override {
    // Notes each volume that reaches the clip, then passes it on so that the base class still
    // keeps its parameters.
    if (id == NameId("Volume")) mVolumes.push_back(value);
    return cSound::SetParameter(id, value, propagate);
  }
  bool IsPlaying() override {
    if (!mbOn) return false;
    // With a stop at 5000 the clip plays at 4999 and no longer at 5000. A clip whose start lies
    // ahead already counts as playing.
    return miStopAt == -1 || miStopAt > Now();
  }
  // Counts samples since the play time and stays 0 before it. Started at 97500 with the clock at
  // 100000, the position is 2500.
  int32_t GetCurrentPosition(int32_t* position) override {
    *position = Now() >= miPlayAt ? int32_t(Now() - miPlayAt) : 0;
    return kOk;
  }
  std::vector<std::string> What() const {
    std::vector<std::string> w;
    for (const tCall& c : mCalls) w.push_back(c.mWhat);
    return w;
  }
  // Searches from the newest call back. Null means that the call never came, which several tests
  // check for.
  const tCall* Last(const std::string& what) const {
    for (auto it = mCalls.rbegin(); it != mCalls.rend(); ++it)
      if (it->mWhat == what) return &*it;
    return nullptr;
  }

  std::vector<tCall> mCalls;
  std::vector<float> mVolumes;
  int64_t miPlayAt = -1;
  int64_t miStopAt = -1;
  bool mbOn = false;
};

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cTorvSoundSystem::Init();
    RegisterPatchType("ClipProbe", &CreatePatchOf<cClipProbe>);
    cSyncSystem::ClearSyncLists();
    // The absolute times expected below, such as 1000 + 88200, count from this start.
    TorvMix::SetMixTime(1000);
  }
  void TearDown() override {
    cSyncSystem::ClearSyncLists();
    cTorvSoundSystem::Shutdown();
    ResetPatchTypes();
    cUnhasher::Clear();
  }
  void Load(const std::string& sets) {
    // A failed ASSERT leaves just this function, so the test itself goes on and fails at its next
    // lookup.
    ASSERT_EQ(vesktest::LoadXml("Music.xml", Project("Music", sets)), kOk);
  }
  template <class T = cClipProbe>
  T* Find(const char* name) {
    return vesktest::FindProbe<T>(name);
  }
  // Control passes now and after every block of 882 frames up to `frames`
  // later, as the renderer runs them at the start of each block.
  void Run(int64_t frames) {
    // The end is fixed before the clock moves. Run(1000) makes passes at 0, 882 and 1000 samples
    // from now, the last block being cut short, and Run(0) makes a single pass at the present
    // time.
    const int64_t end = Now() + frames;
    cTorvSoundSystem::Get()->GetUpdateList().UpdateAll();
    while (Now() < end) {
      TorvMix::SetMixTime(uint64_t(std::min(end, Now() + 882)));
      cTorvSoundSystem::Get()->GetUpdateList().UpdateAll();
    }
  }
  cMessageCapture messages;
};

// --- sync time ----------------------------------------------------------------------------

struct SyncCase {
  const char* unit;
  int numerator;
  double tempo;
  int beatsPerBar;
  int position;
  int64_t expected;  // samples from now
};

class SyncTimeTest : public MusicTest, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(SyncTimeTest, NextSyncPointOfThePlayingArrangement) {
  const SyncCase& c = GetParam();
  char tempo[32];
  std::snprintf(tempo, sizeof tempo, "%g", c.tempo);
  // The sync settings stand on the resource and not on the clip, so the lookup has to follow
  // ResourceName to find them.
  Load(Def("Current", "ClipProbe", Text("ResourceName", "Current Res") + Text("TimeLineStartPosition", 0)) +
       Def("Current Res", "", Text("Tempo", tempo) + Text("BeatsPerBar", c.beatsPerBar) +
                                 Text("MasterModeSyncNumerator", c.numerator) +
                                 Text("MasterModeSyncDenominator", c.unit) + Text("TimeLineStartPosition", 0) +
                                 Text("TimeLineEndPosition", 3000) + Text("TimeLineLoopStartPosition", 0) +
                                 Text("TimeLineLoopEndPosition", 1000)) +
       Def("Next", "ClipProbe"));
  TorvMix::SetMixTime(100000);
  cClipProbe* current = Find("Current");
  ASSERT_NE(current, nullptr);
  // A start in the past puts the clip at the wanted position. The clock was moved to 100000 first,
  // so that even position 3000 gives a positive start time, 97000.
  current->Play(100000 - c.position);
  // Calling the probe's Play directly does not touch the sync lists, so the clip is entered by
  // hand to become the current arrangement.
  cSyncSystem::AddToArrangementList(tVariant("Current"), 1);
  int64_t time = 0;
  ASSERT_EQ(GetNextSyncTime(Find("Next")->GetPropertySet(), &time), kOk);
  EXPECT_EQ(time - 100000, c.expected) << c.unit;
}

// At 120 beats a minute a beat is 22050 samples, so a measure of 4 beats is 88200 and one of 3
// beats is 66150; at position 1 that leaves 66149. Two markers give 44100, less the 100 already
// played. The loop runs from 0 to 1000, so position 2500 has 500 samples to its next loop point at
// 3000.
INSTANTIATE_TEST_SUITE_P(
    Units, SyncTimeTest,
    ::testing::Values(SyncCase{"Samples", 1000, 120, 4, 2500, 500},
                      SyncCase{"Samples", 1000, 120, 4, 3000, 1000},  // on a sync point: a full interval
                      SyncCase{"Beats", 1, 120, 4, 0, 22050}, SyncCase{"Markers", 2, 120, 4, 100, 44000},
                      SyncCase{"Measures", 1, 120, 4, 0, 88200}, SyncCase{"Measures", 1, 120, 3, 1, 66149},
                      SyncCase{"Milliseconds", 10, 120, 4, 0, 441}, SyncCase{"Seconds", 2, 120, 4, 1, 88199},
                      SyncCase{"LoopPoints", 1, 120, 4, 2500, 500},
                      // No interval or an unknown unit: now.
                      SyncCase{"Samples", 0, 120, 4, 2500, 0}, SyncCase{"Beats", 1, 0, 4, 2500, 0},
                      SyncCase{"Measures", 1, 120, 0, 2500, 0}, SyncCase{"Fortnights", 1, 120, 4, 2500, 0}));

// An empty list means there is nothing to wait for, so the answer is the present time. A listed
// clip that is not playing, a name without a patch and a null property set each answer kNotFound,
// and the value 7 shows that the caller's time is left untouched.
TEST_F(MusicTest, NoArrangementSyncsNowAndAStoppedOneIsAnError) {
  Load(Def("Current", "ClipProbe") + Def("Next", "ClipProbe"));
  int64_t time = 0;
  ASSERT_EQ(GetNextSyncTime(Find("Next")->GetPropertySet(), &time), kOk);
  EXPECT_EQ(time, 1000);
  cSyncSystem::AddToArrangementList(tVariant("Current"), 1);  // not playing
  time = 7;
  EXPECT_EQ(GetNextSyncTime(Find("Next")->GetPropertySet(), &time), kNotFound);
  EXPECT_EQ(time, 7);
  cSyncSystem::ClearSyncLists();
  cSyncSystem::AddToArrangementList(tVariant("Nobody"), 1);  // no patch at all
  EXPECT_EQ(GetNextSyncTime(Find("Next")->GetPropertySet(), &time), kNotFound);
  EXPECT_EQ(GetNextSyncTime(nullptr, &time), kNotFound);
}

// Without the override the next clip would wait for a measure of 88200 samples. With it the unit
// is one beat of 22050, and as 100 samples have already played, 21950 remain.
TEST_F(MusicTest, ClipOverrideChangesTheUnit) {
  Load(Def("Current", "ClipProbe", Text("TimeLineStartPosition", 0)) +
       Def("Next", "ClipProbe",
           Text("SourceModeSyncOverride", "1") + Text("SourceModeSyncNumerator", 1) +
               Text("SourceModeSyncDenominator", "Beats")));
  Find("Current")->Play(1000 - 100);
  cSyncSystem::AddToArrangementList(tVariant("Current"), 1);
  int64_t time = 0;
  ASSERT_EQ(GetNextSyncTime(Find("Next")->GetPropertySet(), &time), kOk);
  EXPECT_EQ(time, 1000 + 22050 - 100);
}

// --- sync system -----------------------------------------------------------------------------

const std::string kClips =
    Def("A", "ClipProbe",
        Text("ResourceName", "Res A") + Text("TimeLineStartPosition", 0) + Text("ResourceStartPosition", 0) +
            Text("ResourceEndPosition", 441000) + Text("SourceModeFadeTime", 30) +
            Text("MasterModeFadeTime", 50)) +
    Def("Res A", "", Text("Tempo", "120")) +
    Def("B", "ClipProbe",
        Text("ResourceName", "Res B") + Text("TimeLineStartPosition", 0) + Text("ResourceEndPosition", 88200)) +
    Def("Res B", "") +
    Def("U", "ClipProbe",
        Text("ResourceName", "Res U") + Text("SourceModeSyncSourceMode", "Unison") +
            Text("TimeLineLoopEnabled", "1")) +
    Def("Res U", "") +
    Def("F", "ClipProbe", Text("ResourceName", "Res F") + Text("SourceModeSyncSourceMode", "Follow")) +
    Def("Res F", "") +
    Def("L", "ClipProbe", Text("ResourceName", "Res L") + Text("TimeLineLoopEnabled", "1")) + Def("Res L", "");

// Lists the clip names from front to back, so the tests can compare the order as well as the
// contents.
std::vector<std::string> ArrangementIds() {
  std::vector<std::string> ids;
  for (const tSyncEntry& e : cSyncSystem::ArrangementList()) ids.push_back(e.mPatchId.GetString());
  return ids;
}

// Nothing is playing, so the clip starts at the present time, 1000. The fade in takes the clip's
// SourceModeFadeTime of 30 ms, and the stop follows after its resource length of 441000 samples.
// Play has to come first, because it resets the stop time in the probe.
TEST_F(MusicTest, FirstClipStartsNowFadesInAndBecomesCurrent) {
  Load(kClips);
  cClipProbe* a = Find("A");
  EXPECT_EQ(cSyncSystem::SyncPlay(a, -1), kOk);
  ASSERT_EQ(a->What(), (std::vector<std::string>{"Play", "FadeIn", "Stop"}));
  EXPECT_EQ(a->mCalls[0].miTime, 1000);
  EXPECT_EQ(a->mCalls[1].miTime, 1000);
  EXPECT_FLOAT_EQ(a->mCalls[1].mfValue, 30.0f);
  EXPECT_EQ(a->mCalls[2].miTime, 1000 + 441000);
  EXPECT_EQ(ArrangementIds(), std::vector<std::string>{"A"});
  EXPECT_EQ(cSyncSystem::CurrentArrangement().GetString(), "A");
}

TEST_F(MusicTest, SecondClipStartsOnTheNextMeasureWhileTheFirstFades) {
  Load(kClips);
  cClipProbe* a = Find("A");
  cClipProbe* b = Find("B");
  cSyncSystem::SyncPlay(a, -1);
  TorvMix::SetMixTime(1000 + 30000);
  cSyncSystem::SyncPlay(b, -1);
  // The grid counts from the start of A at 1000, and not from the request at 31000. One measure of
  // 4 beats at 120 is 88200 samples, so both the start of B and the fade out of A fall on 89200.
  const int64_t measure = 1000 + 88200;
  ASSERT_NE(b->Last("Play"), nullptr);
  EXPECT_EQ(b->Last("Play")->miTime, measure);
  ASSERT_NE(a->Last("FadeOut"), nullptr);
  EXPECT_EQ(a->Last("FadeOut")->miTime, measure);
  // Taken from A's MasterModeFadeTime: the clip that leaves supplies the length of its own fade
  // out.
  EXPECT_FLOAT_EQ(a->Last("FadeOut")->mfValue, 50.0f);
  EXPECT_EQ(b->Last("Stop")->miTime, measure + 88200);
  EXPECT_EQ(b->Last("FadeIn"), nullptr);  // no fade time of its own
  EXPECT_EQ(ArrangementIds(), std::vector<std::string>{"B"});
}

// The unison clip also waits for the next measure, but it goes into a list of its own, so A is
// neither faded nor replaced as current.
TEST_F(MusicTest, UnisonClipJoinsWithoutStoppingAndGoesWithTheNextStopAll) {
  Load(kClips);
  cClipProbe* a = Find("A");
  cClipProbe* u = Find("U");
  cSyncSystem::SyncPlay(a, -1);
  TorvMix::SetMixTime(1000 + 100);
  cSyncSystem::SyncPlay(u, -1);
  EXPECT_EQ(u->What(), std::vector<std::string>{"Play"});  // looping: no stop time
  EXPECT_EQ(u->Last("Play")->miTime, 1000 + 88200);
  EXPECT_EQ(a->Last("FadeOut"), nullptr);
  EXPECT_EQ(ArrangementIds(), std::vector<std::string>{"A"});
  ASSERT_EQ(cSyncSystem::UnisonList().size(), 1u);
  // The second argument chooses what is compared: false looks for the clip's own name, true for
  // the name of its resource.
  EXPECT_TRUE(cSyncSystem::IsInSyncLists(tVariant("U"), false));
  EXPECT_TRUE(cSyncSystem::IsInSyncLists(tVariant("Res U"), true));
  EXPECT_FALSE(cSyncSystem::IsInSyncLists(tVariant("Res U"), false));

  // StopAll reaches both lists with the same time, where A is faded out and U gets a Stop, and
  // leaves both lists empty.
  cSyncSystem::StopAll(5000);
  EXPECT_EQ(u->Last("Stop")->miTime, 5000);
  EXPECT_EQ(a->Last("FadeOut")->miTime, 5000);
  EXPECT_TRUE(cSyncSystem::ArrangementList().empty());
  EXPECT_TRUE(cSyncSystem::UnisonList().empty());
}

// A clip in Follow mode joins the list after A, which stays at the front and gets no fade out.
TEST_F(MusicTest, FollowClipGoesBehindTheCurrentArrangement) {
  Load(kClips);
  cSyncSystem::SyncPlay(Find("A"), -1);
  cSyncSystem::SyncPlay(Find("F"), -1);
  EXPECT_EQ(Find("A")->Last("FadeOut"), nullptr);
  EXPECT_EQ(ArrangementIds(), (std::vector<std::string>{"A", "F"}));
}

TEST_F(MusicTest, BusyClipIsNotRestartedButGetsItsStopTimeAgain) {
  Load(kClips);
  cClipProbe* a = Find("A");
  cSyncSystem::SyncPlay(a, -1);
  TorvMix::SetMixTime(2000);
  cSyncSystem::SyncPlay(a, -1);
  EXPECT_EQ(a->What(), (std::vector<std::string>{"Play", "FadeIn", "Stop", "Stop"}));
  // The second request at 2000 waits for the measure at 1000 + 88200, and the new stop time is
  // counted from there: 89200 + 441000 = 530200. No second Play or FadeIn is sent, yet the request
  // adds a second entry for A.
  EXPECT_EQ(a->Last("Stop")->miTime, 1000 + 88200 + 441000);
  EXPECT_EQ(ArrangementIds(), (std::vector<std::string>{"A", "A"}));
}

// A looping clip has no natural end, so no stop is scheduled. L has no fade time either, which
// leaves Play as its single call.
TEST_F(MusicTest, LoopingClipGetsNoStopTime) {
  Load(kClips);
  cClipProbe* l = Find("L");
  cSyncSystem::SyncPlay(l, -1);
  EXPECT_EQ(l->What(), std::vector<std::string>{"Play"});
}

// The entries are names of definitions from the project, so they must go when the project goes.
TEST_F(MusicTest, UnloadingAProjectEmptiesTheSyncLists) {
  Load(kClips);
  cSyncSystem::SyncPlay(Find("A"), -1);
  ASSERT_FALSE(cSyncSystem::ArrangementList().empty());
  cTorvSoundSystem::Get()->UnloadAllProjects();
  EXPECT_TRUE(cSyncSystem::ArrangementList().empty());
}

TEST_F(MusicTest, RemoveFromArrangementListByResource) {
  Load(kClips);
  cSyncSystem::AddToArrangementList(tVariant("A"), 1);
  cSyncSystem::AddToArrangementList(tVariant("B"), 2);
  // The entries were added under clip names but are removed by the name of the resource.
  // cArrangement::Kill depends on this, as it passes its own name and does not know which clip
  // started it. A name that matches nothing changes nothing.
  cSyncSystem::RemoveFromArrangementList(tVariant("Res A"));
  EXPECT_EQ(ArrangementIds(), std::vector<std::string>{"B"});
  cSyncSystem::RemoveFromArrangementList(tVariant("nothing"));
  EXPECT_EQ(ArrangementIds(), std::vector<std::string>{"B"});
}

// --- envelope ------------------------------------------------------------------------------

std::string Envelope(double attack, double release) {
  char a[32], r[32];
  std::snprintf(a, sizeof a, "%g", attack);
  std::snprintf(r, sizeof r, "%g", release);
  return Def("Env", "Envelope",
             Text("Enabled", "1") + Text("Attack", a) + Text("Release", r) + Text("ChildName", "Kid")) +
         Def("Kid", "ClipProbe");
}

// Play leaves the envelope in its attack phase even when the attack has no length. The first
// update then moves it on to sustain and sends the full volume to the child.
TEST_F(MusicTest, EnvelopeWithoutAttackIsFullAtTheFirstUpdate) {
  Load(Envelope(0, 100));
  auto* env = Find<cEnvelope>("Env");
  ASSERT_NE(env, nullptr);
  env->Play(-1);
  EXPECT_EQ(env->GetPhase(), cEnvelope::kAttack);
  Run(882);
  EXPECT_EQ(env->GetPhase(), cEnvelope::kSustain);
  ASSERT_FALSE(Find("Kid")->mVolumes.empty());
  EXPECT_FLOAT_EQ(Find("Kid")->mVolumes.back(), 1.0f);
}

// 40 ms are 1764 samples, so after one block of 882 the level is 0.5. The child gets the square of
// it, 0.25.
TEST_F(MusicTest, EnvelopeAttackRampsTheVolumeQuadratically) {
  Load(Envelope(40, 100));
  auto* env = Find<cEnvelope>("Env");
  EXPECT_EQ(env->GetAttack(), 40.0);
  env->Play(-1);
  Run(882);  // 20 of 40 ms
  EXPECT_NEAR(env->GetLevel(), 0.5, 1e-9);
  EXPECT_NEAR(Find("Kid")->mVolumes.back(), 0.25f, 1e-6);
  Run(882);
  EXPECT_EQ(env->GetPhase(), cEnvelope::kSustain);
  // Playing again while sounding changes nothing.
  env->Play(-1);
  EXPECT_EQ(env->GetPhase(), cEnvelope::kSustain);
}

// Together with the next test this marks the limit: a release of 19.9 ms kills the child at once,
// and one of 20 ms still fades.
TEST_F(MusicTest, ShortReleaseKillsAtOnce) {
  Load(Envelope(0, 19.9));
  auto* env = Find<cEnvelope>("Env");
  env->Play(-1);
  Run(882);
  env->Stop();
  EXPECT_EQ(env->GetPhase(), cEnvelope::kIdle);
  EXPECT_EQ(Find("Kid")->What().back(), "Kill");
  EXPECT_FLOAT_EQ(Find("Kid")->mVolumes.back(), 1.0f);  // ready for the next play
}

// 20 ms are 882 samples, so 441 samples after the stop the level is 0.5 and the volume 0.25. The
// child keeps sounding until the release has run out and is killed then.
TEST_F(MusicTest, ReleaseOf20MsFadesOver20Ms) {
  Load(Envelope(0, 20));
  auto* env = Find<cEnvelope>("Env");
  cClipProbe* kid = Find("Kid");
  env->Play(-1);
  Run(882);
  env->Stop(-1);
  EXPECT_EQ(env->GetPhase(), cEnvelope::kRelease);
  EXPECT_NE(kid->What().back(), "Kill");
  Run(441);  // 10 ms
  EXPECT_NEAR(env->GetLevel(), 0.5, 1e-9);
  EXPECT_NEAR(kid->mVolumes.back(), 0.25f, 1e-6);
  EXPECT_TRUE(kid->mbOn);
  Run(441);
  EXPECT_FALSE(kid->mbOn);
  EXPECT_EQ(env->GetPhase(), cEnvelope::kIdle);
}

// The release of 100 ms is 4410 samples long and is broken off after 882, when much of the level
// is still left. The new attack starts from 0 all the same, and not from the level reached.
TEST_F(MusicTest, ReleasePlayedAgainRestartsTheAttack) {
  Load(Envelope(40, 100));
  auto* env = Find<cEnvelope>("Env");
  env->Play(-1);
  Run(2 * 882);
  env->Stop(-1);
  Run(882);
  env->Play(-1);
  EXPECT_EQ(env->GetPhase(), cEnvelope::kAttack);
  EXPECT_EQ(env->GetLevel(), 0.0);
}

// The envelope has to go through its phases without a child to send volumes or kills to.
TEST_F(MusicTest, EnvelopeWithoutChildDoesNotCrash) {
  Load(Def("Env", "Envelope", Text("Enabled", "1") + Text("Attack", "0")));
  auto* env = Find<cEnvelope>("Env");
  ASSERT_NE(env, nullptr);
  env->Play(-1);
  Run(882);
  env->Stop(-1);
  Run(882);
  EXPECT_EQ(env->GetPhase(), cEnvelope::kIdle);
}

// --- automation clip --------------------------------------------------------------------------

TEST_F(MusicTest, AutomationCurveInterpolatesAndSquaresVolume) {
  Load(Def("Auto", "AutomationClip", Text("AutomationController", "Volume")) +
       Def("Curve", "AutomationClip", Text("AutomationController", "Pan")));
  // Automation clips are fetched as patches and not as sounds, so the sound lookup in Find is not
  // used here.
  auto* vol = dynamic_cast<cAutomationClip*>(
      [] {
        cIPatchHolder* p = nullptr;
        cTorvSoundSystem::Get()->FindOrCreatePatch(NameId("Auto"), &p);
        return p;
      }());
  cIPatchHolder* p = nullptr;
  cTorvSoundSystem::Get()->FindOrCreatePatch(NameId("Curve"), &p);
  auto* pan = dynamic_cast<cAutomationClip*>(p);
  ASSERT_NE(vol, nullptr);
  ASSERT_NE(pan, nullptr);
  // The controller decides the curve: Volume values are squared, Pan values are passed on as they
  // are.
  EXPECT_TRUE(vol->IsSquared());
  EXPECT_FALSE(pan->IsSquared());

  float v = -1;
  vol->SetAutomationPosition(22050);
  vol->GetAutomationValue(&v, 0);
  EXPECT_FLOAT_EQ(v, 1.0f);  // no points

  const tFloatMap points{{0, 0.0f}, {44100, 1.0f}};
  for (cAutomationClip* c : {vol, pan}) c->SetAutomationPoints(points);
  struct Case {
    uint32_t position;
    // Halfway between the two points the line gives 0.5, and its square is 0.25. Behind the last
    // point, at 90000, the last value holds.
    float plain, squared;
  } cases[] = {{0, 0, 0}, {22050, 0.5f, 0.25f}, {44100, 1, 1}, {90000, 1, 1}};
  for (const Case& c : cases) {
    pan->SetAutomationPosition(c.position);
    vol->SetAutomationPosition(c.position);
    pan->GetAutomationValue(&v, 0);
    EXPECT_FLOAT_EQ(v, c.plain) << c.position;
    vol->GetAutomationValue(&v, 0);
    EXPECT_FLOAT_EQ(v, c.squared) << c.position;
  }
  pan->SetAutomationPoints({{1000, 0.3f}, {2000, 0.7f}});
  pan->SetAutomationPosition(10);
  pan->GetAutomationValue(&v, 0);
  EXPECT_FLOAT_EQ(v, 0.3f);  // before the first point
}

TEST_F(MusicTest, AutomationTimingAdvancesOnlyWhileRunning) {
  cAutomationClip clip;
  TorvMix::SetMixTime(1000);
  clip.SetPendingPlayPosition(100);
  clip.Play(2000);
  clip.AdvanceTime(500);  // the start is not in this block
  EXPECT_EQ(clip.GetPosition(), 500u);
  // A block of 500 from 1800 covers the start time 2000, while the block from 1000 ended at 1500,
  // before it.
  TorvMix::SetMixTime(1800);
  clip.AdvanceTime(500);
  EXPECT_EQ(clip.GetPosition(), 600u);  // started inside the block
  EXPECT_TRUE(clip.IsRunning());
  clip.Stop(900);  // in the past: killed
  EXPECT_FALSE(clip.IsRunning());
  // After the kill, further blocks leave the position at 600.
  clip.AdvanceTime(500);
  EXPECT_EQ(clip.GetPosition(), 600u);
  clip.Play(-1);
  clip.Stop(0);
  EXPECT_FALSE(clip.IsRunning());
}

TEST_F(MusicTest, BoundAutomationReadsTheEventArgument) {
  Load(Def("Auto", "AutomationClip",
           Text("AutomationController", "Volume") + "<ParameterList>" + List({"Level"}) + "</ParameterList>") +
       Def("Level", "Parameter", Text("Index", 1)));
  cIPatchHolder* p = nullptr;
  cTorvSoundSystem::Get()->FindOrCreatePatch(NameId("Auto"), &p);
  auto* clip = dynamic_cast<cAutomationClip*>(p);
  ASSERT_NE(clip, nullptr);
  float v = -1;
  clip->GetAutomationValue(&v, 0);
  EXPECT_FLOAT_EQ(v, 0.0f);  // no argument set
  cPropertySet args;
  args[1] = tVariant(0.5f);
  clip->SetArguments(&args);
  clip->GetAutomationValue(&v, 0);
  EXPECT_FLOAT_EQ(v, 0.25f);
}

// --- track player -----------------------------------------------------------------------------------

const std::string kTrack =
    Def("Track", "TrackPlayer",
        "<SoundList>" + List({"C1", "C2"}) + "</SoundList>" + Text("TimeLineLoopEnabled", "1") +
            Text("TimeLineLoopStartPosition", 0) + Text("TimeLineLoopEndPosition", 44100)) +
    Def("C1", "LoopBox", Text("TimeLineStartPosition", 0) + Text("TimeLineEndPosition", 22050)) +
    Def("C2", "LoopBox", Text("TimeLineStartPosition", 50000) + Text("TimeLineEndPosition", 60000));

class TrackTest : public MusicTest {
 protected:
  void SetUp() override {
    MusicTest::SetUp();
    // Added after the base SetUp, which starts the sound system; the base TearDown resets the
    // patch types, this one included. The clips of a track are then probes too.
    RegisterPatchType("LoopBox", &CreatePatchOf<cClipProbe>);
  }
};

TEST_F(TrackTest, LoopingTrackWrapsAndReplaysItsClip) {
  Load(kTrack);
  auto* track = Find<cTrackPlayer>("Track");
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->Entries().size(), 2u);
  track->SetPendingPlayPosition(0);
  const int64_t start = Now();
  track->Play(-1);
  Run(882);
  cClipProbe* c1 = Find("C1");
  ASSERT_NE(c1->Last("Play"), nullptr);
  // The clip learns its start position before it is told to play.
  EXPECT_EQ(c1->mCalls.front().mWhat, "Pending");
  EXPECT_EQ(c1->Last("Play")->miTime, start);
  EXPECT_EQ(c1->Last("Stop")->miTime, start + 22050);
  Run(44100);  // one loop and one block
  // 882 + 44100 samples have passed in all, and the wrap at the loop end of 44100 takes one loop
  // off, which leaves 882.
  EXPECT_EQ(track->RawPosition(), 882u);
  int32_t position = -1;
  track->GetCurrentPosition(&position);
  EXPECT_EQ(position, 882);
  // The replay is timed at the exact loop point, start + 44100, although that point falls inside a
  // block and not on an update.
  EXPECT_EQ(c1->Last("Play")->miTime, start + 44100);
  EXPECT_EQ(c1->Last("Stop")->miTime, start + 44100 + 22050);
  // The clip behind the loop end is never scheduled.
  EXPECT_TRUE(Find("C2")->mCalls.empty());
}

// The track's timeline starts at the play time, 500 samples ahead, so both clips are placed
// relative to that. The run of 100000 samples passes both starts, and C1 is played once.
TEST_F(TrackTest, ClipsPlayOnceWithoutLoop) {
  Load(Def("Track", "TrackPlayer", "<SoundList>" + List({"C1", "C2", "Missing"}) + "</SoundList>") +
       Def("C1", "LoopBox", Text("TimeLineStartPosition", 0) + Text("TimeLineEndPosition", 22050)) +
       Def("C2", "LoopBox", Text("TimeLineStartPosition", 50000)));
  auto* track = Find<cTrackPlayer>("Track");
  ASSERT_EQ(track->Entries().size(), 2u);  // the missing clip is skipped
  track->SetPendingPlayPosition(0);
  const int64_t start = Now() + 500;
  track->Play(start);
  Run(100000);
  EXPECT_EQ(Find("C1")->Last("Play")->miTime, start);
  EXPECT_EQ(Find("C2")->Last("Play")->miTime, start + 50000);
  EXPECT_EQ(Find("C2")->Last("Stop"), nullptr);  // no end
  int plays = 0;
  for (const auto& c : Find("C1")->mCalls) plays += c.mWhat == "Play";
  EXPECT_EQ(plays, 1);
}

TEST_F(TrackTest, StartTimeInThePastStartsNow) {
  Load(kTrack);
  auto* track = Find<cTrackPlayer>("Track");
  track->SetPendingPlayPosition(0);
  TorvMix::SetMixTime(10000);
  track->Play(4000);
  // A single pass without moving the clock is enough to hand the clip its start. The time is
  // 10000, the present, and not the 4000 asked for.
  Run(0);
  ASSERT_NE(Find("C1")->Last("Play"), nullptr);
  EXPECT_EQ(Find("C1")->Last("Play")->miTime, 10000);
}

// With start and end both at 5000 a wrap would have no length to go back by. The position has to
// run on past it, to 20 * 882 = 17640.
TEST_F(TrackTest, ZeroLengthLoopDoesNotWrap) {
  Load(Def("Track", "TrackPlayer",
           "<SoundList>" + List({"C1"}) + "</SoundList>" + Text("TimeLineLoopEnabled", "1") +
               Text("TimeLineLoopStartPosition", 5000) + Text("TimeLineLoopEndPosition", 5000)) +
       Def("C1", "LoopBox", Text("TimeLineStartPosition", 0)));
  auto* track = Find<cTrackPlayer>("Track");
  track->SetPendingPlayPosition(0);
  track->Play(-1);
  Run(20 * 882);
  EXPECT_EQ(track->RawPosition(), 20u * 882u);
}

TEST_F(TrackTest, StopReachesTheClipsAndEndsTheTrack) {
  Load(kTrack);
  auto* track = Find<cTrackPlayer>("Track");
  track->SetPendingPlayPosition(0);
  track->Play(-1);
  Run(882);
  const int64_t stop = Now() + 1000;
  track->Stop(stop);
  // The track passes the stop time to the sounding clip at once, without waiting for an update.
  EXPECT_EQ(Find("C1")->Last("Stop")->miTime, stop);
  Run(2 * 882);
  // The stop lies 1000 samples ahead and the two blocks cover 1764, so the track has passed its
  // end and left the update list. Kill, below, does the same without any update.
  EXPECT_FALSE(track->IsRegistered());
  track->Play(-1);
  track->Kill();
  EXPECT_FALSE(track->IsRegistered());
  EXPECT_EQ(Find("C1")->What().back(), "Kill");
}

TEST_F(TrackTest, AStoppedLoopingTrackSchedulesNothingMore) {
  // Stops at times spread over the sounding clip (it sounds for the first 22050 samples of
  // each 44100-sample loop), some of them a block or less ahead.
  for (int64_t ahead : {1, 300, 881, 882, 1000, 1763, 5000}) {
    for (int64_t into : {0, 1, 441, 881, 882, 1000, 1764, 882 * 5, 882 * 12, 882 * 20}) {
      SCOPED_TRACE("stop " + std::to_string(ahead) + " ahead, " + std::to_string(into) + " into the clip");
      // Each pair of values needs a fresh system, with the clock back at 1000 and an empty call
      // log.
      TearDown();
      SetUp();
      Load(kTrack);
      auto* track = Find<cTrackPlayer>("Track");
      track->SetPendingPlayPosition(0);
      track->Play(-1);
      Run(44100 + into);  // the second time round
      cClipProbe* c1 = Find("C1");
      // The largest offset is 882 * 20 = 17640, still below the clip end at 22050, so the clip
      // sounds in each case.
      ASSERT_TRUE(c1->IsPlaying());
      const int64_t stop = Now() + ahead;
      track->Stop(stop);
      Run(3 * 44100);
      EXPECT_FALSE(track->IsRegistered());
      // Plays are handed over ahead of time: one counts unless cancelled before its time.
      std::vector<int64_t> plays;
      int64_t lastStop = -1;
      std::string calls;
      for (const auto& call : c1->mCalls) {
        calls += " " + call.mWhat + "@" + std::to_string(call.miTime);
        if (call.mWhat == "Play") plays.push_back(call.miTime == -1 ? Now() : call.miTime);
        // A cancel takes back a play that still lies in the future. If the play time has already
        // come, the play counts and stays in the list.
        if (call.mWhat == "Cancel" && !plays.empty() && call.miTime < plays.back()) plays.pop_back();
        if (call.mWhat == "Stop") lastStop = call.miTime;
      }
      ASSERT_FALSE(plays.empty());
      // The last play that counts must begin before the stop, and the last stop must come after
      // that play but no later than asked. So no clip is left sounding and none starts again in
      // the next loop.
      EXPECT_LT(plays.back(), stop) << calls;
      EXPECT_LE(lastStop, stop) << calls;
      EXPECT_GT(lastStop, plays.back()) << calls;
    }
  }
}

// --- arrangement ----------------------------------------------------------------------------------

const std::string kArrangement =
    Def("Arr", "Arrangement", "<SoundList>" + List({"Track"}) + "</SoundList>" + Text("MasterModeFadeTime", 0)) +
    Def("Track", "TrackPlayer", "<SoundList>" + List({"C1"}) + "</SoundList>") +
    Def("C1", "LoopBox", Text("TimeLineStartPosition", 0));

// A fade time of 0 is treated as one sample. The first pass of Run falls on the start of the fade
// itself, where Update does nothing yet. The pass 882 samples later is far beyond the end, so the
// level is cut to 0 and the arrangement kills itself and its clip.
TEST_F(TrackTest, ArrangementFadeOfNoLengthEndsAtTheNextUpdateAndKills) {
  Load(kArrangement);
  auto* arr = Find<cArrangement>("Arr");
  ASSERT_NE(arr, nullptr);
  arr->SetPendingPlayPosition(0);
  arr->Play(-1);
  Run(882);
  EXPECT_TRUE(Find("C1")->mbOn);
  arr->Stop(-1);
  Run(882);
  EXPECT_EQ(arr->GetFadeLevel(), 0.0);
  EXPECT_FALSE(Find("C1")->mbOn);
  EXPECT_FALSE(arr->IsRegistered());
}

// A stop time ahead of the clock goes down through mixer and track to the clip unchanged, and the
// fade rate stays 0.
TEST_F(TrackTest, ArrangementStopInTheFutureDoesNotFade) {
  Load(kArrangement);
  auto* arr = Find<cArrangement>("Arr");
  arr->SetPendingPlayPosition(0);
  arr->Play(-1);
  Run(882);
  arr->Stop(Now() + 5000);
  EXPECT_EQ(arr->GetFadeRate(), 0.0);
  EXPECT_EQ(Find("C1")->Last("Stop")->miTime, Now() + 5000);
}

TEST_F(TrackTest, ArrangementFadeScalesTheVolumeBySquares) {
  Load(kArrangement);
  auto* arr = Find<cArrangement>("Arr");
  arr->SetPendingPlayPosition(0);
  arr->Play(-1);
  Run(882);
  // 40 ms are 1764 samples, so one block of 882 brings the level to 0.5. The gain of 0.25 shows in
  // the effective volume of the clip, two levels below the arrangement.
  arr->Fade(40.0f, false, true, Now());
  Run(882);  // half way
  EXPECT_NEAR(arr->GetFadeLevel(), 0.5, 1e-9);
  EXPECT_NEAR(Find("C1")->GetEffectiveParameters().GetFloat(NameId("Volume"), -1), 0.25f, 1e-6);
}

TEST_F(TrackTest, ArrangementHandsItsTimelineToTheTracks) {
  Load(kArrangement);
  auto* arr = Find<cArrangement>("Arr");
  auto* track = Find<cTrackPlayer>("Track");
  // Without propagate the loop end is just stored in the arrangement. The next call has propagate
  // set and hands over the whole timeline, so the track receives both values, and its entry is
  // marked as looping.
  arr->HandleParameterChange(NameId("TimeLineLoopEndPosition"), tVariant(int32_t(44100)), false);
  arr->HandleParameterChange(NameId("TimeLineLoopEnabled"), tVariant(true), true);
  EXPECT_EQ(track->GetLoopEnd(), 44100);
  EXPECT_TRUE(track->GetLoopEnabled());
  EXPECT_TRUE(track->Entries()[0]->mbLoop);
}

// An event with one value through an arrangement's parameter into a mixer
// channel's volume, as "Music Volume" does.
TEST_F(TrackTest, VolumeEventAutomatesTheMixerChannel) {
  // The arrangement owns the argument set, its track holds an automation clip, and that clip is
  // bound to the same parameter as the event and aims at the mixer channel, which passes its
  // volume to Kid.
  Load(Def("Music Volume", "Arrangement",
           "<SoundList>" + List({"MV Track"}) + "</SoundList><ParameterList>" + List({"MV Value"}) +
               "</ParameterList>") +
       Def("MV Value", "Parameter", Text("Index", 0)) +
       Def("MV Track", "TrackPlayer", "<Automation>" + List({"MV Auto"}) + "</Automation>") +
       Def("MV Auto", "AutomationClip",
           Text("AutomationTarget", "Music MC") + Text("AutomationController", "Volume") + "<ParameterList>" +
               List({"MV Value"}) + "</ParameterList>") +
       Def("Music MC", "MixerChannel", Text("ChildName", "Kid")) + Def("Kid", "ClipProbe"));
  cSound* event = nullptr;
  ASSERT_EQ(cTorvSoundSystem::Get()->FindOrCreateSound(NameId("Music Volume"), &event), kOk);
  const tParameterList* parameters = nullptr;
  cPropertySet* args = nullptr;
  event->GetParameters(&parameters);
  event->GetArguments(&args);
  ASSERT_NE(args, nullptr);
  ASSERT_EQ(parameters->size(), 1u);
  (*args)[0] = tVariant(0.5f);
  event->Play(-1);
  Run(882);
  cSound* channel = nullptr;
  cTorvSoundSystem::Get()->FindOrCreateSound(NameId("Music MC"), &channel);
  // The argument 0.5 is squared by the automation clip, as its controller is Volume, so channel
  // and child both end at 0.25.
  EXPECT_NEAR(channel->GetEffectiveParameters().GetFloat(NameId("Volume"), -1), 0.25f, 1e-6);
  EXPECT_NEAR(Find("Kid")->mVolumes.back(), 0.25f, 1e-6);
  (*args)[0] = tVariant(1.0f);
  // Playing the event again is what makes it apply the new argument; 1.0 squared stays 1.0.
  event->Play(-1);
  Run(882);
  EXPECT_NEAR(Find("Kid")->mVolumes.back(), 1.0f, 1e-6);
}

// --- clip player ------------------------------------------------------------------------------------

TEST_F(TrackTest, ClipPlayerStartsItsArrangementFromTheClipsTimeline) {
  // The clip names the arrangement as its resource. Playing the clip enters it in the sync list,
  // makes it the arrangement's current clip and sends its timeline down to the track.
  Load(Def("Song", "ArrangementClip",
           Text("ResourceName", "Arr") + Text("ResourceStartPosition", 0) + Text("ResourceEndPosition", 88200) +
               Text("TimeLineLoopEnabled", "1") + Text("TimeLineStartPosition", 0)) +
       kArrangement);
  auto* song = Find<cClipPlayer>("Song");
  ASSERT_NE(song, nullptr);
  ASSERT_NE(song->GetResource(), nullptr);
  song->Play(-1);  // through the sync system: now
  Run(882);
  EXPECT_TRUE(song->IsPlaying());
  EXPECT_EQ(Find<cArrangement>("Arr")->GetCurrentClip(), song->GetPropertySet());
  // The clip sets no loop end of its own, and the track receives 88200, the clip's
  // ResourceEndPosition.
  EXPECT_EQ(Find<cTrackPlayer>("Track")->GetLoopEnd(), 88200);
  EXPECT_TRUE(Find<cTrackPlayer>("Track")->GetLoopEnabled());
  EXPECT_EQ(Find("C1")->Last("Play")->miTime, 1000);
  EXPECT_EQ(cSyncSystem::CurrentArrangement().GetString(), "Song");
  // Killing the arrangement takes it out of the sync lists.
  Find<cArrangement>("Arr")->Kill();
  EXPECT_TRUE(cSyncSystem::ArrangementList().empty());
}

TEST_F(TrackTest, ClipPlayerWithoutResourceAnswersNotFound) {
  // Song names a resource that has no definition, and Bare names none at all. Both must answer
  // kNotFound, report that they are not playing, and get through a Play and an update pass.
  Load(Def("Song", "ArrangementClip", Text("ResourceName", "Nothing")) + Def("Bare", "ArrangementClip"));
  for (const char* name : {"Song", "Bare"}) {
    auto* song = Find<cClipPlayer>(name);
    ASSERT_NE(song, nullptr);
    int32_t position = 0;
    EXPECT_EQ(song->GetCurrentPosition(&position), kNotFound);
    EXPECT_EQ(song->Stop(5), kNotFound);
    EXPECT_EQ(song->Fade(1, true, true, 5), kNotFound);
    EXPECT_FALSE(song->IsPlaying());
    song->Play(-1);
    Run(882);
  }
}

}  // namespace
}  // namespace Torv
