// 1,000 messages delivered into the main window script, both ways: resuming the coroutine that
// waits for a message, and appending to "gMessageQueue" through the queue text while the script
// does not run (directly, and posted through the window manager's dispatch). The
// "per_message" counter is the cost of one message.
#include <benchmark/benchmark.h>

#include "core/base/clock.h"
#include "core/base/task.h"
#include "core/ui/message.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowhost.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"
#include "lua/lua.h"

namespace {

constexpr int kMessages = 1000;

unsigned g_now = 1000;
unsigned Now() { return g_now; }

class Host : public TWindowHost {
 public:
  TWindowManager* GetWindowManager() const override { return manager; }
  void GetDisplayMode(int* w, int* h, bool* f) const override {
    *w = 800;
    *h = 600;
    if (f) *f = false;
  }
  TTaskList* GetFrameTaskList() const override { return &tasks; }
  unsigned GetTime() const override { return g_now; }
  TWindowManager* manager = nullptr;
  mutable TTaskList tasks;
};

// The message wait of the script: sets the wait state and yields.
int Wait(lua_State* L) {
  auto* ws = static_cast<TWindowScript*>(lua_touserdata(L, lua_upvalueindex(1)));
  ws->SetWaitState(TWindowScript::kWaitingForMessage);
  return lua_yield(L, 0);
}

void PerMessage(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kMessages);
  state.counters["per_message"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kMessages,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DeliverToTheWaitingCoroutine(benchmark::State& state) {
  TWindowScript ws;
  lua_State* L = ws.GetState();
  lua_pushstring(L, "Wait");
  lua_pushlightuserdata(L, &ws);
  lua_pushcclosure(L, &Wait, 1);
  lua_settable(L, LUA_GLOBALSINDEX);
  ws.DoLuaString(
      "count = 0 return function() while true do "
      "  local m = Wait() if m.type == 1000 and m.name then count = count + 1 end "
      "end end");
  for (auto _ : state) {
    for (int i = 0; i < kMessages; ++i) ws.DeliverMessage(new TMessage(1000, "button"), nullptr);
  }
  if (ws.GetGlobalNumber("count") != static_cast<double>(state.iterations()) * kMessages) {
    state.SkipWithError("messages were lost");
  }
  PerMessage(state);
}
BENCHMARK(BM_DeliverToTheWaitingCoroutine)->Unit(benchmark::kMicrosecond);

void BM_DeliverIntoTheQueue(benchmark::State& state) {
  TWindowScript ws;
  for (auto _ : state) {
    ws.DoLuaString("gMessageQueue = {}");
    for (int i = 0; i < kMessages; ++i) ws.DeliverMessage(new TMessage(1000, "button"), nullptr);
  }
  ws.DoLuaString("n = table.getn(gMessageQueue)");
  if (ws.GetGlobalNumber("n") != kMessages) state.SkipWithError("messages were lost");
  PerMessage(state);
}
BENCHMARK(BM_DeliverIntoTheQueue)->Unit(benchmark::kMicrosecond);

// Posted and dispatched: no handler, the dialog declines, the script queues.
void BM_PostedThroughTheManagerIntoTheQueue(benchmark::State& state) {
  SetAppTimeSource(&Now);
  Host host;
  host.manager = new TWindowManager();
  SetWindowHost(&host);
  TWindowManager* wm = host.manager;
  auto* ws = new TWindowScript();
  wm->AttachScript(ws);
  wm->SetRootModal(new TScreen());
  wm->PushModal(new TModalWindow());
  for (auto _ : state) {
    ws->DoLuaString("gMessageQueue = {}");
    for (int i = 0; i < kMessages; ++i) wm->PostMessage(new TMessage(1000, "button"));
    wm->ProcessMessages();
  }
  ws->DoLuaString("n = table.getn(gMessageQueue)");
  if (ws->GetGlobalNumber("n") != kMessages) state.SkipWithError("messages were lost");
  PerMessage(state);
  delete host.manager;
  SetWindowHost(nullptr);
  SetAppTimeSource(nullptr);
}
BENCHMARK(BM_PostedThroughTheManagerIntoTheQueue)->Unit(benchmark::kMicrosecond);

}  // namespace
