// Interface controls under a window manager with its main window script, on the fake display
// and the recording front:
// - a frame of a layer with 20 unchanged texts (their frame tasks, then the layer's draw):
//   no text is rendered again; for contrast, a frame in which every text changes;
// - a mouse move routed through 3 stacked layers of 100 controls each, alternately over a
//   control of the bottom one and over nothing (which goes on to the text layer below them).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/gv/gv_bench_env.h"
#include "core/assets/assetmanager.h"
#include "core/base/clock.h"
#include "core/base/debuglog.h"
#include "core/base/task.h"
#include "core/gfx/image_test_util.h"
#include "core/ui/drawfront.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowhost.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"
#include "src/gv/gvcontrols.h"
#include "src/gv/gvdrawfront.h"
#include "src/gv/gvfactory.h"
#include "src/gv/gvlayer.h"
#include "src/gv/gvmanager.h"

namespace {

using gvbench::BenchDisplay;
using gvbench::g_now;
using gvbench::Now;

// Unlike the shared bench host, this one answers with a real window manager, which the controls
// and the script need. The pointer stays null until Get() fills it.
class Host : public TWindowHost {
 public:
  TWindowManager* GetWindowManager() const override { return manager; }
  void GetDisplayMode(int* w, int* h, bool* full) const override {
    *w = 800;
    *h = 600;
    *full = false;
  }
  TTaskList* GetFrameTaskList() const override { return &tasks; }
  unsigned GetTime() const override { return g_now; }
  TWindowManager* manager = nullptr;
  // Mutable because the const getter hands out a pointer through which tasks are added and run.
  mutable TTaskList tasks;
};

// Minimal draw front of the window system: the layers draw through the visual-object front.
class NullWindowFront : public TWindowDrawFront {
 public:
  bool BeginDraw() override { return true; }
  void EndDraw() override {}
  // Refuses render targets, so window drawing has to go on without one.
  bool BeginRenderTarget(const std::shared_ptr<TTexture>&) override { return false; }
  void EndRenderTarget() override {}
  TRect GetClip() override { return TRect(0, 0, 800, 600); }
  void PushClip(const TRect&) override {}
  void PopClip() override {}
  void PushViewport(const TRect&) override {}
  void PopViewport() override {}
  TRect GetScreenRect() override { return TRect(0, 0, 800, 600); }
  void FillRect(const TRect&, const float*) override {}
  void DrawTexture(const std::shared_ptr<TTexture>&, const TRect&) override {}
};

// One description serves the images and, as xml_anim, the layers too. State "normal" shows frame 0
// and "hover" frame 1, so a hovered image visibly changes its frame.
const char* kButton = R"(<d><main id="btn" hit_test="default"><images><img name="sheet.png"/></images>
  <framelist><frame w="24" h="24" centering="left"/><frame x="32" w="24" h="24" centering="left"/></framelist>
  <states><state id="normal" framelist="0"/><state id="hover" framelist="1"/></states></main></d>)";

struct Scene {
  BenchDisplay display;
  std::unique_ptr<TAssetManager> assets;
  Host host;
  NullWindowFront windowFront;
  GVRecordingFront front;
  GVInterfaceLayer* texts = nullptr;
  bool ok = false;
};

// Builds the window system once for all the benchmarks here. As the flag is set first, a failed
// set-up is not repeated and each benchmark then skips on ok being false. The steps depend on each
// other: folder and display, then files, window manager and script, and at last the Lua text that
// makes the controls.
Scene& Get() {
  static Scene s;
  static bool made = false;
  if (made) return s;
  made = true;
  std::string dir;
  if (!gvbench::EnterBenchFolder("gv_controls_bench", &s.display, &dir)) return s;
  s.assets = std::make_unique<TAssetManager>();
  if (!imgtest::WriteRgbaPng(std::string(dir) + "/sheet.png", 64, 64, imgtest::PatternRgba(64, 64, true)))
    return s;
  if (!gvbench::WriteBenchFile("btn.xml", kButton)) return s;
  SetAppTimeSource(Now);
  // The manager exists before the host is installed, so code that asks the installed host for it
  // does not get null.
  s.host.manager = new TWindowManager();
  SetWindowHost(&s.host);
  s.host.manager->SetDrawFront(&s.windowFront);
  auto* ws = new TWindowScript();
  s.host.manager->AttachScript(ws);
  auto* root = new TScreen();
  s.host.manager->SetRootModal(root);
  GVDrawFront::Install(&s.front);
  GVFactory& factory = GVFactory::Instance();
  factory.descriptionPrefix = "::";
  factory.texturePrefix = "::";
  // The Lua text below calls these names as constructors, so they must be registered before it
  // runs.
  for (const char* type : {"GVInterfaceLayer", "GVImage", "GVText"}) ws->RegisterWindowType(type, GVWindowCreator(type));
  ws->ResetWindowStack(root);
  // The texts stand in four rows of five. Text 7, for example, gets vx = 40 + 2 * 150 = 340, vy =
  // 420 + 1 * 40 = 460 and the number 7000. The first row at 420 lies below the last image row,
  // which is placed at 370.
  std::string texts = "GVInterfaceLayer{ name = 'texts', w = 800, h = 600, xml_anim = 'btn', ";
  for (int i = 0; i < 20; ++i)
    texts += "GVText{ name = 't" + std::to_string(i) + "', w = 120, h = 24, vx = " + std::to_string(40 + (i % 5) * 150) +
             ", vy = " + std::to_string(420 + (i / 5) * 40) + ", label = '#Score " + std::to_string(i * 1000) +
             "', font = { 'arial', 16 } }, ";
  texts += "}()";
  ws->DoLuaString(texts.c_str());
  // Three layers of 100 images (10 x 10 grid, 30 px apart); only the bottom layer's first
  // image takes hover ("move" mapped).
  for (int layer = 0; layer < 3; ++layer) {
    std::string script = "GVInterfaceLayer{ name = 'l" + std::to_string(layer) + "', w = 800, h = 600, xml_anim = 'btn', ";
    for (int i = 0; i < 100; ++i) {
      // The positions do not depend on the layer, so the three grids lie exactly over each other:
      // image 37 is at vx = 100 + 7 * 30 = 310, vy = 100 + 3 * 30 = 190 in every layer.
      script += "GVImage{ name = 'c" + std::to_string(i) + "', xml_anim = 'btn', vx = " +
                std::to_string(100 + (i % 10) * 30) + ", vy = " + std::to_string(100 + (i / 10) * 30) +
                (layer == 0 && i == 0 ? ", states = { move = 'hover' }" : "") + " }, ";
    }
    script += "}()";
    ws->DoLuaString(script.c_str());
  }
  s.texts = GVInterfaceLayer::From(root->FindChild("texts"));
  // The results of the script calls are not looked at, so this count is what detects a script that
  // failed: 20 texts in their layer, and four layers under the root, the texts' and the three of
  // images.
  s.ok = s.texts && s.texts->Children().size() == 20 && root->Children().size() == 4;
  return s;
}

// Sums the render counts of the text children and passes over children of other types. The counts
// run on from the controls' creation, so a caller must take the difference of two readings. The
// texts layer must exist, which ok guarantees.
int Renders(const Scene& s) {
  int n = 0;
  for (TWindow* w : s.texts->Children())
    if (GVText* t = GVText::From(w)) n += t->GetRenderCount();
  return n;
}

void TextFrame(benchmark::State& state, bool change) {
  Scene& s = Get();
  if (!s.ok) {
    state.SkipWithError("scene set-up failed");
    return;
  }
  // The scene outlives a single run, and the library may call a benchmark several times while it
  // looks for an iteration count. Subtracting this reading leaves out renders made before the
  // loop.
  const int before = Renders(s);
  long frames = 0;
  for (auto _ : state) {
    // The number is i * 1000 + frames % 1000 + 1, so it differs from one frame to the next: text 3
    // shows 3001, 3002 and so on up to 4000, then 3001 again. The added 1 makes the very first
    // change differ from the label 3000 set by the script.
    if (change) {
      int i = 0;
      for (TWindow* w : s.texts->Children())
        if (GVText* t = GVText::From(w))
          t->SetText(str(("#Score " + std::to_string(i++ * 1000 + frames % 1000 + 1)).c_str()));
    }
    // The tasks run before the draw, so that a text changed above is brought up to date in the
    // same frame.
    s.host.tasks.Update(1);
    // Without this the recorded draws would pile up from frame to frame; the "draws" counter below
    // thus reports the last frame alone.
    s.front.Clear();
    s.texts->Draw();
    ++frames;
    benchmark::DoNotOptimize(s.front.draws.data());
  }
  state.counters["texts"] = 20;
  // Averaged over all the texts together: near 0 when nothing changes, and about 20 when each text
  // is rendered once a frame.
  state.counters["renders_per_frame"] =
      frames ? static_cast<double>(Renders(s) - before) / static_cast<double>(frames) : 0;
  state.counters["draws"] = static_cast<double>(s.front.draws.size());
}

void BM_UnchangedTextControlsFrame(benchmark::State& state) { TextFrame(state, false); }
BENCHMARK(BM_UnchangedTextControlsFrame)->Unit(benchmark::kMicrosecond);

void BM_ChangingTextControlsFrame(benchmark::State& state) { TextFrame(state, true); }
BENCHMARK(BM_ChangingTextControlsFrame)->Unit(benchmark::kMicrosecond);

void BM_MouseMoveThroughThreeLayers(benchmark::State& state) {
  Scene& s = Get();
  if (!s.ok) {
    state.SkipWithError("scene set-up failed");
    return;
  }
  TWindowManager* wm = s.host.manager;
  // Looked up once, outside the timed loop; hover is then read from this layer, as it holds the
  // one image with a "move" state.
  GVInterfaceLayer* bottom = GVInterfaceLayer::From(wm->GetRootScreen()->FindChild("l0"));
  long moves = 0, hovered = 0;
  for (auto _ : state) {
    TEvent e;
    e.type = kEventMouseMove;
    e.a = 0;
    // Over the bottom layer's first image (two points inside it), then over nothing.
    const int phase = static_cast<int>(moves % 3);
    // The moves repeat (105, 105), (106, 105), (700, 50). The first two differ by a pixel, so the
    // pointer really moves while staying on the image; the third is above and to the right of the
    // whole grid.
    e.b = phase == 2 ? 700 : 105 + phase;
    e.c = phase == 2 ? 50 : 105;
    e.d = 0;
    wm->HandleEvent(e);
    hovered += bottom && bottom->GetHover() ? 1 : 0;
    ++moves;
  }
  state.counters["layers"] = 3;
  state.counters["controls"] = 300;
  // Two moves of every three are over the image, so the share should settle near 0.67 if routing
  // works; a short run can differ, as four moves give 3 / 4 = 0.75. A share of 0 would mean that
  // the events did not reach the bottom layer's image.
  state.counters["hovered_share"] = moves ? static_cast<double>(hovered) / static_cast<double>(moves) : 0;
}
BENCHMARK(BM_MouseMoveThroughThreeLayers)->Unit(benchmark::kMicrosecond);

}  // namespace
