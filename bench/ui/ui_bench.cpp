// One UpdateAndDraw over 200 windows in 3 modal windows on a recording draw front (our own
// CPU time; goal under 0.5 ms), and the CPU use of the real program on a still screen for
// 10 s, headless (goal under 3 % of one core).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/base/clock.h"
#include "core/base/task.h"
#include "core/ui/drawfront.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowhost.h"
#include "core/ui/windowmanager.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace {

// A clock moved by hand. Now and Host::GetTime both read it, so the application time source and
// the window host agree.
unsigned g_now = 1000;
unsigned Now() { return g_now; }

// Keeps the clip and viewport stacks and counts what is drawn.
class CountingFront : public TWindowDrawFront {
 public:
  bool BeginDraw() override { return true; }
  void EndDraw() override { ++frames; }
  bool BeginRenderTarget(const std::shared_ptr<TTexture>&) override { return false; }
  void EndRenderTarget() override {}
  TRect GetClip() override { return clips.back(); }
  void PushClip(const TRect& r) override { clips.push_back(r); }
  // The bottom entry, the full 800x600 screen, is never popped, so GetClip can call back() even
  // after an unmatched pop. The viewport stack keeps the same rule.
  void PopClip() override {
    if (clips.size() > 1) clips.pop_back();
  }
  void PushViewport(const TRect& r) override { viewports.push_back(r); }
  void PopViewport() override {
    if (viewports.size() > 1) viewports.pop_back();
  }
  TRect GetScreenRect() override { return viewports.back(); }
  void FillRect(const TRect&, const float*) override { ++fills; }
  void DrawTexture(const std::shared_ptr<TTexture>&, const TRect&) override {}
  std::vector<TRect> clips{TRect(0, 0, 800, 600)};
  std::vector<TRect> viewports{TRect(0, 0, 800, 600)};
  long frames = 0, fills = 0;
};

// Points to the manager without owning it; the benchmark creates and deletes it.
class Host : public TWindowHost {
 public:
  TWindowManager* GetWindowManager() const override { return manager; }
  void GetDisplayMode(int* w, int* h, bool* f) const override {
    *w = 800;
    *h = 600;
    // The full-screen flag is optional for the caller, while w and h must be valid pointers.
    if (f) *f = false;
  }
  TTaskList* GetFrameTaskList() const override { return &tasks; }
  unsigned GetTime() const override { return g_now; }
  TWindowManager* manager = nullptr;
  // Mutable because the const getter hands out a pointer through which the list can be changed.
  mutable TTaskList tasks;
};

// A window that fills its rectangle, as a simple widget does.
class Tile : public TWindow {
 public:
  void Draw() override {
    static const float kGrey[4] = {0.5f, 0.5f, 0.5f, 1};
    TWindowManager::GetInstance()->GetDrawFront()->FillRect(GetLocalRect(), kGrey);
  }
};

// Panels of three tiles; each modal window holds a share of the 200 windows.
void Fill(TWindow* parent, int windows, int seed) {
  // Counts panels as well as tiles, so exactly the requested number is made. For 66 windows that
  // is 16 full groups of four, then a panel with one tile.
  int made = 0;
  for (int p = 0; made < windows; ++p) {
    Tile* panel = new Tile();
    // The seed shifts the pattern between modal windows. With p = 1 and seed = 1 the panel stands
    // at x = 97 + 31 = 128 and y = 53 + 17 = 70. The remainders keep a 100x80 panel within
    // 800x600.
    int x = (p * 97 + seed * 31) % 700, y = (p * 53 + seed * 17) % 500;
    panel->SetRect(TRect(x, y, x + 100, y + 80));
    parent->AddChild(panel);
    ++made;
    for (int t = 0; t < 3 && made < windows; ++t, ++made) {
      Tile* tile = new Tile();
      // Tiles are 25 wide with gaps of 5: 5 to 30, 35 to 60 and 65 to 90, all inside the panel.
      tile->SetRect(TRect(5 + t * 30, 10, 30 + t * 30, 60));
      panel->AddChild(tile);
    }
  }
}

// The shares 66, 67 and 67 add up to 200; the screen and the two modal windows that hold them come
// on top.
void BM_UpdateAndDraw200WindowsIn3ModalWindows(benchmark::State& state) {
  SetAppTimeSource(&Now);
  Host host;
  host.manager = new TWindowManager();
  SetWindowHost(&host);
  CountingFront front;
  TWindowManager* wm = host.manager;
  wm->SetDrawFront(&front);
  TScreen* screen = new TScreen();
  wm->SetRootModal(screen);
  Fill(screen, 66, 1);
  TModalWindow* first = new TModalWindow();
  first->SetRect(TRect(50, 50, 750, 550));
  wm->PushModal(first);
  Fill(first, 67, 2);
  TModalWindow* second = new TModalWindow();
  second->SetRect(TRect(100, 100, 700, 500));
  wm->PushModal(second);
  Fill(second, 67, 3);
  for (auto _ : state) {
    // The clock moves on by one foreground frame and the windows are invalidated before each call,
    // so that every iteration has a frame due and something to draw. The frame count is checked
    // after the loop.
    g_now += TWindowManager::kForegroundFrameMs;
    wm->Invalidate();
    wm->UpdateAndDraw();
  }
  // The lower bound of 1 avoids a division by zero when no frame was drawn.
  state.counters["fills/frame"] = static_cast<double>(front.fills) / std::max(1L, front.frames);
  if (front.frames != static_cast<long>(state.iterations())) state.SkipWithError("a frame was skipped");
  // The manager goes while the host and the draw front still exist. Host and clock are then
  // unregistered, because the host is a local and its pointer would dangle after the return.
  delete host.manager;
  SetWindowHost(nullptr);
  SetAppTimeSource(nullptr);
}
BENCHMARK(BM_UpdateAndDraw200WindowsIn3ModalWindows)->Unit(benchmark::kMicrosecond);

// Looks for the program in the folder of the running benchmark: /a/b/ui_bench gives
// /a/b/tansybrook. If the link cannot be read the result is empty, which the caller's access check
// turns into a skipped run.
std::string ProgramPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return std::string();
  // readlink writes no terminating zero, so the length has to come from its return value.
  std::string self(buf, static_cast<size_t>(n));
  return self.substr(0, self.rfind('/')) + "/tansybrook";
}

// User plus system CPU time of a running process in seconds.
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name stands in parentheses and may itself hold spaces or a ')', so fields are
  // counted from the last one. Without a ')', as when the file cannot be read, the result is -1.
  size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long utime = 0, stime = 0;
  // The text after the parenthesis begins with field 3. Fields 14 and 15 are user and system time
  // in clock ticks: at 100 ticks a second, 200 + 50 ticks give 2.5 s.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoul(field);
    if (i == 15) stime = std::stoul(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void BM_StillScreenCpuFor10s(benchmark::State& state) {
  std::string program = ProgramPath();
  if (access(program.c_str(), X_OK) != 0) {
    state.SkipWithError("tansybrook not built");
    return;
  }
  char dirTemplate[] = "/tmp/tb_still_XXXXXX";
  std::string home = mkdtemp(dirTemplate);
  // The child gets this list in place of the inherited environment, with only PATH carried over,
  // so the user's own settings and folders stay out of the measurement.
  std::vector<std::string> env = {
      "HOME=" + home, "XDG_DATA_HOME=" + home + "/data", "XDG_CONFIG_HOME=" + home + "/config",
      "XDG_RUNTIME_DIR=" + home, "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
      "LIBGL_ALWAYS_SOFTWARE=1", "GALLIUM_DRIVER=llvmpipe"};
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "PATH=", 5) == 0) env.push_back(*e);
  }
  for (auto _ : state) {
    // These pointers refer into the strings of env, which must not change before the spawn; the
    // list has to end with a null pointer.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::string noEffect = "options=sampleeffect=0";
    std::string multiple = "--multiple";
    char* argv[] = {&program[0], &noEffect[0], &multiple[0], nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
      state.SkipWithError("could not start tansybrook");
      return;
    }
    // Start-up (display, assets, the first frames), then the still screen.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    double before = ProcessCpuSeconds(pid);
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    double after = ProcessCpuSeconds(pid);
    // The real elapsed time is the divisor, since a sleep can last longer than asked.
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kill(pid, SIGKILL);
    int status = 0;
    // RUSAGE_CHILDREN covers only children that have been waited for, so this has to come before
    // getrusage.
    waitpid(pid, &status, 0);
    struct rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    double total = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                   usage.ru_stime.tv_usec / 1e6;
    if (before < 0 || after < 0) {
      state.SkipWithError("the program ended early");
      return;
    }
    // A share of one core: 0.25 s of CPU time over 10 s is 2.5 %. Several busy threads can take it
    // above 100.
    state.counters["still_cpu_percent"] = 100.0 * (after - before) / wall;
    state.counters["whole_run_cpu_s"] = total;
  }
}
// One iteration already takes over 13 s, so the library must not repeat it. Real time is used
// because this process mostly sleeps.
BENCHMARK(BM_StillScreenCpuFor10s)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
