// Action planner: one click on a field object while 100 plan records wait and the level holds
// 300 objects. The clicked object wants its product brought, so the planner searches the level
// for the counterpart (the last object); both characters are busy, so the click is queued. The
// record is cancelled again after each click to keep the queue at 100.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/level/level_bench_env.h"
#include "core/base/clock.h"
#include "core/base/task.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "src/game/corehost.h"
#include "src/game/gamedata.h"
#include "src/game/level.h"
#include "src/game/levelparts.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/game/scriptcall.h"
#include "src/level/actionplanner.h"
#include "src/level/personage.h"
#include "src/level/scenemanager.h"
#include "src/objects/simpleobject.h"

namespace {

using namespace levelbench;

class Target : public GSimpleObject {
 public:
  bool IsNotLocked(int) override { return true; }
  bool NeedsSupply() override { return supply; }
  bool CanReceiveProduct(const str&, int) override { return true; }
  bool supply = false;
};

void BM_ClickWithQueuedPlans(benchmark::State& state) {
  BenchHost host;
  SetCoreHost(&host);
  SetAppTimeSource(&FakeNow);
  SetFatalScriptHandler([](const str&) {});
  GLevel::SetLoadHook([](GLevel&, const str&, int, bool) { return true; });
  gNow = 1;
  AssignTypeIds();
  BenchCtrl ctrl;
  GLogicalMediator& hub = GLogicalMediator::Instance();
  hub.SetGameCtrl(&ctrl);
  auto owned = std::make_unique<GActionPlanner>();
  GActionPlanner* planner = owned.get();
  hub.SetActionPlanner(std::move(owned));
  hub.SetSceneManager(std::make_unique<GSceneManager>());
  GGameData* data = GObjectFactory::Instance().GetGameData();
  data->LoadLevel(1);
  GLevel* level = data->GetLevel();

  TScript types;
  types.DoLuaString("t = { class_name = 'GSimpleObject' }");
  std::unique_ptr<TLuaTable> type(types.GetGlobalTable("t"));
  for (int i = 0; i < 2; ++i) {
    auto* w = new GPersonage();
    w->Load("walker", type.get());
    w->Init(str(("walker_" + std::to_string(i)).c_str()), nullptr, nullptr, nullptr, nullptr);
    level->RegisterObject(w);
    w->SetDisabled(true, str());
  }
  std::vector<Target*> churns;
  for (int i = 0; i < 300; ++i) {
    auto* o = new Target();
    o->Load("bench", type.get());
    o->Init(str(("object_" + std::to_string(i)).c_str()), nullptr, nullptr, nullptr, nullptr);
    if (i < 299) {
      o->GetActions().AddUnique("milk", kActionReceive);
      o->supply = true;
      churns.push_back(o);
    } else {
      o->GetActions().AddUnique("milk", kActionTake);  // the only counterpart, last in the level's list
    }
    level->RegisterObject(o);
  }
  for (int i = 0; i < 100; ++i) planner->Click(churns[static_cast<size_t>(i)], true);
  Target* clicked = churns.back();

  for (auto _ : state) {
    benchmark::DoNotOptimize(planner->Click(clicked, true));
    planner->CancelPlansFor(clicked);
  }
  state.counters["queued"] = static_cast<double>(planner->GetPlanList().size());

  data->UnloadLevel();
  hub.SetActionPlanner(nullptr);
  hub.SetSceneManager(nullptr);
  GObjectFactory::Instance().Clear(true, true);
  hub.ClearWindows();
  GLevel::SetLoadHook(nullptr);
  SetFatalScriptHandler(nullptr);
  SetAppTimeSource(nullptr);
  SetCoreHost(nullptr);
}
BENCHMARK(BM_ClickWithQueuedPlans)->Unit(benchmark::kMicrosecond);

}  // namespace
