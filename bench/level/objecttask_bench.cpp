// Object timers and tasks: one pass of the level screen's task list with 200 field objects at
// timer period 0, each running one Lua trigger on every pass, 20 of them also walking a long
// route with a moving task whose timer is due on every pass. Reports the time per pass and
// the memory of the objects' own Lua states.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/level/level_bench_env.h"
#include "core/base/clock.h"
#include "core/base/task.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "lua/lua.h"
#include "src/game/corehost.h"
#include "src/game/gameobject.h"
#include "src/game/levelparts.h"
#include "src/game/mediator.h"
#include "src/level/objecttask.h"
#include "src/objects/simpleobject.h"

namespace {

using namespace levelbench;

class Walker : public GSimpleObject {
 public:
  int GetTypeId() const override { return GTypeId::GPersonage; }
  bool IsKindOf(int id) const override { return id == GTypeId::GPersonage || GSimpleObject::IsKindOf(id); }
  std::vector<TVec2>* GetRouteList() override { return &route; }
  std::vector<TVec2> route;
};

constexpr const char* kType =
    "bench_type = { class_name = 'GSimpleObject', tasks = { walk = { sub_type = 1, delay = 1 } },"
    " triggers = { delay = 0, { func_name = 'Trig' } } }";
constexpr const char* kScript =
    "count = 0\n"
    "function Trig(n) count = count + 1 return 1 end\n"
    "function walkBeginTask(q, d) return 1000 end\n"  // 1 px a tick at 1 ms
    "function walkTaskTimer(q, d) return 1 end\n"
    "function walkEndTask(q, d) return 0 end\n";

// A zigzag of 10 px legs: a route point is passed every 10th tick; two million passes.
void FillRoute(std::vector<TVec2>& route) {
  route.clear();
  for (int i = 0; i < 200000; ++i) route.emplace_back(static_cast<float>(i * 10), (i & 1) ? 10.0f : 0.0f);
}

void BM_TaskListPass(benchmark::State& state) {
  BenchHost host;
  SetCoreHost(&host);
  SetAppTimeSource(&FakeNow);
  gNow = 1;
  AssignTypeIds();
  RegisterTaskClasses();
  BenchCtrl ctrl;
  GLogicalMediator& hub = GLogicalMediator::Instance();
  hub.SetGameCtrl(&ctrl);

  TScript types;
  types.DoLuaString(kType);
  std::unique_ptr<TLuaTable> type(types.GetGlobalTable("bench_type"));
  std::vector<std::unique_ptr<Walker>> objects;
  for (int i = 0; i < 200; ++i) {
    auto o = std::make_unique<Walker>();
    o->Load("bench", type.get());
    o->Init(str("bench_") + str(std::to_string(i).c_str()), nullptr, nullptr, nullptr, nullptr);
    o->GetScript()->DoLuaString(kScript);
    o->SetScreenPosition(TVec2(0, 0), 0);
    o->Activate();
    objects.push_back(std::move(o));
  }
  auto startWalks = [&] {
    for (int i = 0; i < 20; ++i) {
      Walker* w = objects[static_cast<size_t>(i)].get();
      if (w->HasTask()) continue;
      FillRoute(w->route);
      w->SetScreenPosition(TVec2(0, 0), 0);
      w->StartTaskByName("walk", nullptr);
    }
  };
  startWalks();

  long long luaKb = 0;
  for (auto& o : objects) luaKb += lua_getgccount(o->GetScript()->GetState());

  for (auto _ : state) {
    ++gNow;
    host.tasks.Update(0);
  }
  state.counters["tasks_in_list"] = host.tasks.Count();
  state.counters["lua_kb_total"] = static_cast<double>(luaKb);
  state.counters["lua_kb_per_object"] = static_cast<double>(luaKb) / 200.0;

  for (auto& o : objects) o->Stop();
  objects.clear();
  host.tasks.Clear();
  hub.ClearWindows();
  SetAppTimeSource(nullptr);
  SetCoreHost(nullptr);
}
BENCHMARK(BM_TaskListPass)->Unit(benchmark::kMicrosecond);

}  // namespace
