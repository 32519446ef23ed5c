// The window library in the main window script: the cost of starting the script (the native
// functions bound and the library chunk run), and of a dialog of 50 windows built from nested
// tables through the library's creation walk, then popped and deleted.
#include <benchmark/benchmark.h>

#include "core/base/clock.h"
#include "core/base/task.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowhost.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"

namespace {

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

void BM_StartTheMainWindowScript(benchmark::State& state) {
  for (auto _ : state) {
    TWindowScript ws;
    benchmark::DoNotOptimize(ws.GetState());
  }
}
BENCHMARK(BM_StartTheMainWindowScript)->Unit(benchmark::kMicrosecond);

// Ten panels of four windows each, inside one frame window, in a modal window.
const char kDialog[] =
    "local panels = {} "
    "for i = 1, 10 do "
    "  panels[i] = Window{ name = 'panel' .. i, x = 0, y = i * 40, w = kMax, h = 40, "
    "    Window{ name = 'a', x = 0, y = 0, w = 50, h = 20 }, "
    "    Window{ name = 'b', x = kCenter, y = 0, w = 50, h = 20 }, "
    "    Window{ name = 'c', x = kMax - 10, y = 0, w = 50, h = 20, align = kHAlignRight }, "
    "    Window{ name = 'd', x = 0, y = 20, w = kMax, h = 20 } } "
    "end "
    "id = PushModal('bench') "
    "MakeDialog{ Window{ name = 'frame', x = kCenter, y = kCenter, w = 600, h = 500, "
    "  unpack(panels) } } "
    "DoFitToChildren() ";

int CountWindows(const TWindow* w) {
  int n = 1;
  for (const TWindow* c : w->Children()) n += CountWindows(c);
  return n;
}

void BM_BuildAndPopADialogOf50Windows(benchmark::State& state) {
  SetAppTimeSource(&Now);
  Host host;
  host.manager = new TWindowManager();
  SetWindowHost(&host);
  TWindowManager* wm = host.manager;
  auto* ws = new TWindowScript();
  wm->AttachScript(ws);
  wm->SetRootModal(new TScreen());
  for (auto _ : state) {
    ws->DoLuaString(kDialog);
    ws->DoLuaString("PopModal(id)");
    wm->DeletePendingWindows();
  }
  // One more, counted before it is popped: the modal window and its 51 windows.
  ws->DoLuaString(kDialog);
  if (CountWindows(wm->GetTopModal()) != 52) state.SkipWithError("the dialog was not built");
  state.SetItemsProcessed(state.iterations() * 51);
  delete host.manager;
  SetWindowHost(nullptr);
  SetAppTimeSource(nullptr);
}
BENCHMARK(BM_BuildAndPopADialogOf50Windows)->Unit(benchmark::kMicrosecond);

}  // namespace
