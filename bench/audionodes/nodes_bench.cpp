// The graph's node classes: a play through a mixer channel to its loop box,
// and one 20 ms block (control pass and mix) with many one-shots sounding.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <unistd.h>

#include "audio/mix/global_lock.h"
#include "audio/nodes/loop_box.h"
#include "audio/graph/node_test_util.h"

namespace {

using namespace Torv;

// A graph of `voices` channels with a loop box each, all on one bus.
class cGraph {
 public:
  explicit cGraph(int voices) {
    char pattern[] = "/tmp/audionodes-bench-XXXXXX";
    mFolder = mkdtemp(pattern) ? pattern : "/tmp";
    WriteVsk(mFolder + "/Fx.VSK", {vesktest::ToneMember()});
    cTorvSoundSystem::Init();
    cPersist::Init(mFolder.c_str());
    std::vector<std::string> names;
    std::string extra;
    for (int v = 0; v < voices; ++v) {
      std::string n = "voice" + std::to_string(v);
      names.push_back(n + " MC");
      extra += vesktest::Def(n + " MC", "MixerChannel",
                             vesktest::Text("Volume", "0.1") + vesktest::Text("ChildName", n)) +
               vesktest::Def(n, "LoopBox",
                             vesktest::Text("ResourceName", "Tone") +
                                 vesktest::Text("OutputBusMixerChannel", "Sfx MC"));
    }
    extra += vesktest::Def("Voices", "Mixer", "<SoundList>" + vesktest::List(names) + "</SoundList>");
    vesktest::LoadXml("Fx.xml", vesktest::Project("Fx", vesktest::EffectsProject(extra)));
    for (const std::string& n : names) mVoices.push_back(Find(n.c_str()));
    Find("Root Control Mixer Channel")->PushParameters();
    Find("Voices")->PushParameters();
    Find("Master Bus Bus")->Play(-1);
  }
  ~cGraph() {
    cTorvSoundSystem::Shutdown();
    cPersist::Shutdown();
    cUnhasher::Clear();
    unlink((mFolder + "/Fx.VSK").c_str());
    rmdir(mFolder.c_str());
  }
  cSound* Find(const char* name) {
    cSound* s = nullptr;
    cTorvSoundSystem::Get()->FindOrCreateSound(NameId(name), &s);
    return s;
  }
  std::vector<cSound*> mVoices;

 private:
  std::string mFolder;
};

// A retrigger: the decoded tone stays while the box is only stopped.
void BM_PlayThroughChannel(benchmark::State& state) {
  cAutoCriticalSection lock(GetGlobalLock());
  cGraph graph(1);
  cSound* click = graph.Find("click MC");
  for (auto _ : state) {
    click->Play(-1);
    click->Stop();
  }
}
BENCHMARK(BM_PlayThroughChannel);

// A cold play: a kill lets the decoded copy go, so each play decodes again.
void BM_PlayAfterKill(benchmark::State& state) {
  cAutoCriticalSection lock(GetGlobalLock());
  cGraph graph(1);
  cSound* click = graph.Find("click MC");
  for (auto _ : state) {
    click->Play(-1);
    click->Kill();
  }
}
BENCHMARK(BM_PlayAfterKill);

void BM_BlockWithVoices(benchmark::State& state) {
  cAutoCriticalSection lock(GetGlobalLock());
  cGraph graph(int(state.range(0)));
  std::vector<float> out(882 * 2);
  int block = 0;
  for (auto _ : state) {
    // Every voice restarts when its 100 ms tone has ended.
    if (block++ % 5 == 0)
      for (cSound* v : graph.mVoices) v->Play(-1);
    out = vesktest::RenderMaster(882);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 882);
}
BENCHMARK(BM_BlockWithVoices)->Arg(1)->Arg(8)->Arg(32);

}  // namespace

BENCHMARK_MAIN();
