// The music nodes: one 20 ms block (control pass and mix) of the sample
// music, and the control pass alone of a looping track with many clips.
#include <benchmark/benchmark.h>

#include <string>

#include "audio/mix/global_lock.h"
#include "audio/graph/node_test_util.h"
#include "audio/graph/sync_system.h"

namespace {

using namespace Torv;

// Sounds are found by id, not by text, and the call may create the sound. The status is dropped,
// so the pointer is the only result.
cSound* Find(const char* name) {
  cSound* s = nullptr;
  cTorvSoundSystem::Get()->FindOrCreateSound(NameId(name), &s);
  return s;
}

void BM_SampleMusicBlock(benchmark::State& state) {
  // Held to the end of the function, so setup, rendering and shutdown all run under the one lock.
  cAutoCriticalSection lock(GetGlobalLock());
  cTorvSoundSystem::Init();
  cPersist::Init(TB_SOURCE_DIR "/assets/audio");
  for (const char* member : {"Effects.xml", "Music.xml"}) {
    cIReader* reader = nullptr;
    if (cPersist::OpenArchiveMember(tVariant(member), &reader) != kOk) {
      state.SkipWithError("no sample archives");
      // Leaving early must undo both Init calls, as the normal end does.
      cTorvSoundSystem::Shutdown();
      cPersist::Shutdown();
      return;
    }
    cTorvSoundSystem::Get()->LoadProject(member, reader);
    delete reader;
  }
  Find("Root Control Mixer Channel")->PushParameters();
  Find("Master Bus Bus")->Play(-1);
  Find("music_level")->Play(-1);
  // Nothing is reset between passes, so each one renders on from the state the last one left.
  for (auto _ : state) benchmark::DoNotOptimize(vesktest::RenderMaster(882));
  cSyncSystem::ClearSyncLists();
  cTorvSoundSystem::Shutdown();
  cPersist::Shutdown();
  cUnhasher::Clear();
}
BENCHMARK(BM_SampleMusicBlock)->Unit(benchmark::kMicrosecond);

void BM_TrackControlPass(benchmark::State& state) {
  cAutoCriticalSection lock(GetGlobalLock());
  cTorvSoundSystem::Init();
  const int clips = int(state.range(0));
  std::vector<std::string> names;
  std::string sets;
  for (int c = 0; c < clips; ++c) {
    std::string n = "clip" + std::to_string(c);
    names.push_back(n);
    // Spreads the clip starts evenly over 44100. With 16 clips, clip 1 runs from 2756 to 3197 and
    // clips never overlap; with 256 it runs from 172 to 613, so neighbours do overlap.
    const int start = c * 44100 / clips;
    sets += vesktest::Def(n, "LoopBox",
                          vesktest::Text("TimeLineStartPosition", std::to_string(start)) +
                              vesktest::Text("TimeLineEndPosition", std::to_string(start + 441)));
  }
  sets += vesktest::Def("Track", "TrackPlayer",
                        "<SoundList>" + vesktest::List(names) + "</SoundList>" +
                            vesktest::Text("TimeLineLoopEnabled", "1") +
                            vesktest::Text("TimeLineLoopEndPosition", "44100"));
  // The definitions must be loaded before Find can make the track from them.
  vesktest::LoadXml("Bench.xml", vesktest::Project("Bench", sets));
  cSound* track = Find("Track");
  track->SetPendingPlayPosition(0);
  track->Play(-1);
  for (auto _ : state) {
    // Time has to move on before each update. At 882 a step, the 44100 loop takes 50 passes.
    TorvMix::AdvanceMixTime(882);
    cTorvSoundSystem::Get()->GetUpdateList().UpdateAll();
  }
  // Counts each clip once per pass, so the rates for 16 and 256 clips can be compared directly.
  state.SetItemsProcessed(state.iterations() * clips);
  cTorvSoundSystem::Shutdown();
  cUnhasher::Clear();
}
BENCHMARK(BM_TrackControlPass)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace
