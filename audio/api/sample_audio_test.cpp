// The sample archives of the program folder (assets/audio): every event the
// effects project names is heard, and every event the game and its scripts
// send finds a patch.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "audio/mix/global_lock.h"
#include "audio/nodes/loop_box.h"
#include "audio/graph/node_functions.h"
#include "audio/graph/node_test_util.h"
#include "audio/data/xml_reader.h"

namespace Torv {
namespace {

using vesktest::MixClock;
using vesktest::SampleFolder;

// Bursts of sound separated by at least 20 ms of silence.
size_t Bursts(const std::vector<float>& samples) {
  // The silence counter starts at its threshold, so sound in the very first frame already counts
  // as a burst.
  size_t bursts = 0, quiet = 882;
  // Steps through interleaved stereo frames; an empty buffer gives no bursts, and an odd last
  // sample is left out.
  for (size_t f = 0; f + 1 < samples.size(); f += 2) {
    // One loud channel is enough, so a sound panned to one side is counted too.
    bool loud = std::fabs(samples[f]) > 1.5f || std::fabs(samples[f + 1]) > 1.5f;
    // 882 frames are 20 ms at 44100 Hz. After a gap of 881 quiet frames the sound still belongs to
    // the same burst; after 882 a new one begins.
    if (loud && quiet >= 882) ++bursts;
    quiet = loud ? 0 : quiet + 1;
  }
  return bursts;
}

// Plays the shipped sample archives with the real node types, under the global lock and with
// frames rendered by hand, so no render thread or device is involved.
class SampleAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    struct stat st;
    std::string archive = SampleFolder() + "/Effects.VSK";
    // A skip leaves out the test body, but TearDown still runs and has to cope with nothing having
    // been set up.
    if (stat(archive.c_str(), &st) != 0) GTEST_SKIP() << "no " << archive;
    cTorvSoundSystem::Init();
    TorvMix::SetMixTime(1000);
    SetMillisecondClock(&MixClock);
    cPersist::Init(SampleFolder().c_str());
    // The ASSERTs inside Load return only from Load. Without this wrapper SetUp would go on and
    // dereference sounds that were never loaded.
    ASSERT_NO_FATAL_FAILURE(Load("Effects.xml"));
    Find("Root Control Mixer Channel")->PushParameters();
    Find("Master Bus Bus")->Play(-1);
  }
  void TearDown() override {
    // Takes the test's clock out again, so that later tests in the process do not run on it.
    SetMillisecondClock(nullptr);
    cTorvSoundSystem::Shutdown();
    cPersist::Shutdown();
    cUnhasher::Clear();
  }
  void Load(const char* project) {
    cIReader* reader = nullptr;
    ASSERT_EQ(cPersist::OpenArchiveMember(tVariant(project), &reader), kOk) << project;
    ASSERT_EQ(cTorvSoundSystem::Get()->LoadProject(project, reader), kOk) << project;
    // The reader belongs to the caller, and LoadProject has finished with it on return.
    delete reader;
  }
  cSound* Find(const char* name) {
    cSound* sound = nullptr;
    cTorvSoundSystem::Get()->FindOrCreateSound(NameId(name), &sound);
    return sound;
  }
  cAutoCriticalSection mLock{GetGlobalLock()};
};

TEST_F(SampleAudioTest, EveryEventIsHeard) {
  // The number is how many separate bursts the event makes, not how many sounds it plays: notes
  // less than 20 ms apart count as one.
  struct Case {
    const char* event;
    size_t bursts;
  } cases[] = {
      {"click", 1},           {"click_ok", 1},           {"click_empty", 1},
      {"movemode_object_pick_up", 1}, {"movemode_drop_object", 1}, {"time_up", 3},
      {"coocoo_bird", 1},     {"score_during_level", 1}, {"score_chain_bonus", 2},
      {"score_gain_guru1", 1}, {"level_complete", 1},    {"level_incomplete", 1},
      {"click_zoom", 1},      {"movemode_start", 1},     {"order_receive", 1},
      {"order_ready", 1},     {"sell_order", 2},         {"customer_appears", 1},
      {"customer_appears_male", 1}, {"customer_appears_female", 1}, {"phone_ring", 2},
      {"place_can", 1},       {"vase_select", 1},        {"perfect_bouquet", 4},
      {"plant_seed", 1},      {"water_pour", 1},         {"harvest", 1},
      {"product_ready", 1},   {"machine_start", 1},      {"cow_moo", 1},
      {"coins", 3},           {"shop_buy", 2},           {"slider_move", 1},
      {"page_turn", 1},       {"medal_bronze", 1},       {"medal_silver", 2},
      {"medal_gold", 3},      {"trophy", 5},             {"tutorial_hint", 1},
      {"ambient_birds", 3},   {"ambient_bees", 1},       {"ambient_wind", 1},
      {"take_seed", 1},       {"take_water", 1},         {"water_plant", 1},
      {"take_pot", 1},        {"place_pot", 1},          {"answer_phone", 1},
      {"serve_client", 2},    {"store_product", 1},
  };
  for (const Case& c : cases) {
    cSound* sound = Find(c.event);
    ASSERT_NE(sound, nullptr) << c.event;
    sound->Play(-1);
    // 66150 frames, 1.5 s, must hold the entire event. The system is not reset between events, so
    // a longer one would run into the next case.
    std::vector<float> audio = vesktest::RenderFrames(44100 * 3 / 2);
    EXPECT_EQ(Bursts(audio), c.bursts) << c.event;
    // Silence alone does not prove the end; a sound still marked as playing here would be carried
    // into the next event.
    EXPECT_FALSE(sound->IsPlaying()) << c.event;
  }
}

TEST_F(SampleAudioTest, ClickIsTheOneKilohertzToneAtHalfVolume) {
  Find("click")->Play(-1);
  vesktest::tLevels l = vesktest::MeasureStereo(vesktest::RenderFrames(44100 / 2));
  EXPECT_NEAR(vesktest::Db(l.rmsLeft / vesktest::ToneRms(0.5)), 0.0, 0.5);
  EXPECT_TRUE(l.equalChannels);
  // 2646 frames are 60 ms at 44100 Hz.
  EXPECT_NEAR(double(l.Length()), 2646.0, 4.0);
}

TEST_F(SampleAudioTest, OneResultStopsTheOther) {
  Find("level_complete")->Play(-1);
  // 80 ms, short enough that the first result is still playing when the second starts.
  vesktest::RenderFrames(882 * 4);
  ASSERT_TRUE(Find("level_complete LB")->IsPlaying());
  Find("level_incomplete")->Play(-1);
  // Nothing is rendered between Play and this check, so the other result has to be stopped inside
  // the Play call itself.
  EXPECT_FALSE(Find("level_complete LB")->IsPlaying());
  EXPECT_TRUE(Find("level_incomplete LB")->IsPlaying());
}

// The event names written in the files under `dir` with one of the extensions, as the
// first group of `pattern`.
void CollectNames(const std::string& dir, std::set<std::string> extensions, const std::regex& pattern,
                  std::set<std::string>* names) {
  namespace fs = std::filesystem;
  // With an error code the walk ends quietly at a missing or unreadable folder instead of
  // throwing; the minimum count in the test below catches a search that found too little.
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    const std::string file = path.filename().string();
    if (!it->is_regular_file() || !extensions.count(path.extension().string())) continue;
    // Tests and fuzzers send names of their own, which need no patch.
    if (file.find("_test") != std::string::npos || file.find("_fuzz") != std::string::npos) continue;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string body = text.str();
    for (std::sregex_iterator m(body.begin(), body.end(), pattern), none; m != none; ++m)
      names->insert((*m)[1].str());
  }
}

// The names the game's code sends (the helpers that pass a name through are called
// Sound), the ones its scripts send or list (effects, scene sounds, music tracks, a
// level's ambient sounds and background music, a slider's sound) and the customer
// calls it composes.
TEST_F(SampleAudioTest, EveryEventTheGameSendsHasAPatch) {
  // Comes on top of Effects.xml from SetUp, so names are looked up in both projects.
  ASSERT_NO_FATAL_FAILURE(Load("Music.xml"));
  std::set<std::string> names = {"customer_appears_male", "customer_appears_female"};
  const std::string root = TB_SOURCE_ROOT;
  // Matches only a literal directly after the opening bracket: PlaySoundEvent("click") yields
  // click, while a name held in a variable is not found.
  CollectNames(root + "/src", {".cpp", ".h"},
               std::regex(R"re((?:PlaySoundEvent|SendAudioEventF?|\bSound)\(\s*"([^"]+)")re"), &names);
  const std::regex scripted(
      R"re((?:CPP_OnVESKSoundEvent|PlayEffect|CPP_PlaySceneSound|CPP_PlaySound|SwitchMusic|CPP_VESKMusicTrack)\s*\(\s*["']([^"']+)["'])re");
  // Catches names that stand in tables or assignments outside such calls, recognised by their
  // music_ or ambient_ prefix.
  const std::regex listed(R"re(["']((?:music|ambient)_[A-Za-z0-9_]+)["'])re");
  const std::regex slider(R"re(move_vesk_sound\s*=\s*["']([^"']+)["'])re");
  for (const std::regex* r : {&scripted, &listed, &slider})
    CollectNames(root + "/assets/scripts", {".lua"}, *r, &names);
  names.erase("Pause");  // the library's own: they stop and restart the output
  names.erase("Unpause");
  // Guards against passing on an almost empty set, for example when the source root is wrong or a
  // pattern no longer matches.
  EXPECT_GT(names.size(), 20u);
  for (const std::string& name : names) {
    cPropertySet* set = nullptr;
    // Only the definition is looked up; no sound is created or played.
    EXPECT_EQ(cTorvSoundSystem::Get()->FindPatchDefinition(cString(name.c_str()), &set), kOk)
        << "no patch for the event \"" << name << "\"";
  }
}

}  // namespace
}  // namespace Torv
