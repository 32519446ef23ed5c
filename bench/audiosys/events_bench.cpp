// Event dispatch on the caller's thread: a name that names a live patch (the
// common case), one that names nothing (looked up on every event), and the
// first event of a patch tree (made from its definitions). Goal: a repeated
// event well under 10 us, so the game can send one per frame without care.
#include <benchmark/benchmark.h>

#include <string>

#include "audio/mix/global_lock.h"
#include "audio/graph/patch_test_util.h"
#include "audio/api/vesk_api.h"

using namespace Torv;

namespace {

using vesktest::Def;
using vesktest::List;

// A project of `count` events, each over a chain of two children.
std::string EventProject(int count) {
  std::string sets;
  for (int i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    sets += Def("Event " + n, "Probe",
                "<ChildName>Child " + n + "</ChildName><SoundList>" + List({"Leaf " + n}) +
                    "</SoundList>");
    sets += Def("Child " + n, "Probe") + Def("Leaf " + n, "Probe");
  }
  return vesktest::Project("Bench", sets);
}

class cSetUp {
 public:
  explicit cSetUp(int count) {
    cTorvSoundSystem::Init();
    vesktest::RegisterProbeTypes();
    cAutoCriticalSection lock(GetGlobalLock());
    vesktest::LoadXml("Bench.xml", EventProject(count));
  }
  ~cSetUp() {
    cTorvSoundSystem::Shutdown();
    ResetPatchTypes();
    cUnhasher::Clear();
  }
};

// What VeskEvent does for a name, without the output.
void Dispatch(const char* name) {
  cAutoCriticalSection lock(GetGlobalLock());
  cSound* sound = nullptr;
  if (cTorvSoundSystem::Get()->FindOrCreateSound(NameId(name), &sound) == kOk && sound)
    sound->Play(-1);
}

void BM_RepeatedEvent(benchmark::State& state) {
  cSetUp setUp(int(state.range(0)));
  Dispatch("Event 7");
  for (auto _ : state) {
    Dispatch("Event 7");
    vesktest::Log().clear();
  }
}
BENCHMARK(BM_RepeatedEvent)->Arg(16)->Arg(1024);

void BM_UnknownEvent(benchmark::State& state) {
  cSetUp setUp(int(state.range(0)));
  for (auto _ : state) Dispatch("No Such Event");
}
BENCHMARK(BM_UnknownEvent)->Arg(16)->Arg(1024);

void BM_FirstEventOfAPatchTree(benchmark::State& state) {
  cSetUp setUp(256);
  for (auto _ : state) {
    Dispatch("Event 100");
    state.PauseTiming();
    {
      cAutoCriticalSection lock(GetGlobalLock());
      cTorvSoundSystem::Get()->ClearPatches();
      vesktest::Log().clear();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstEventOfAPatchTree);

void BM_LoadProject(benchmark::State& state) {
  cTorvSoundSystem::Init();
  const std::string xml = EventProject(int(state.range(0)));
  for (auto _ : state) {
    cAutoCriticalSection lock(GetGlobalLock());
    vesktest::LoadXml("Bench.xml", xml);
    cTorvSoundSystem::Get()->UnloadAllProjects();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 3);
  cTorvSoundSystem::Shutdown();
  cUnhasher::Clear();
}
BENCHMARK(BM_LoadProject)->Arg(100)->Arg(1000);

}  // namespace

