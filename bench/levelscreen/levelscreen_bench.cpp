// The level screen of the real program, drawn by Mesa's software renderer in an 800 x 600
// window, once with one rendering thread (LP_NUM_THREADS=1) and once with four, each run in a
// process of its own: the game runs in its program folder (bin/, with the sample assets), the
// level screen "game" opens on level 1 with all its HUD (a dialog over it, such as the level's
// goal, is closed with Enter), then
//  - paced: the level plays on with no input, its frames paced as a player gets them (the
//    content's "vsync" setting); the frames drawn a second (goal: at most 60) and the process
//    CPU time over the wall time, in cores;
//  - frames: "vsync" off and a redraw asked for every frame for a few seconds, each frame due
//    at once (the window manager's clock is moved on by its least frame interval); the process
//    CPU time per drawn frame is the frame time (goal with one thread: 8 ms, so that a level
//    paced at 60 frames a second takes under half a core), with the GL calls and the draws
//    (calls that write pixels) a frame;
//  - paused: "vsync" as before, Esc opens the pause dialog and the loop runs untouched; the
//    process CPU time over the wall time is the paused load (goal: under 3% of one core);
//  - ground: under the pause, the benchmark draws frames of the playfield's lowest layer alone
//    (the level's ground) and presents them: the floor of what the renderer must fill.
// TB_BENCH_ONE=1 leaves out the run with four threads.
// Without levels of the content the level screen test's small level stands in; the output says
// which.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/app/test_platform.h"
#include "core/base/event.h"
#include "core/base/settings.h"
#include "core/files/prefs.h"
#include "core/gfx/device/renderer.h"
#include "core/gfx/renderfront.h"
#include "core/script/script.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowhost.h"
#include "core/ui/windowmanager.h"
#include "platform/gfx/gl_device.h"
#include "platform/platform.h"
#include "src/game/corehost.h"
#include "src/game/gameentry.h"
#include "src/game/gamemain.h"
#include "src/gameclasses.h"
#include "src/gv/gvmanager.h"
#include "src/gv/gvobject.h"
#include "src/hud/gamectrl.h"

namespace {

// Paced at 60 frames a second, a level in play takes under half a core.
constexpr double kGoalFrameMs = 8.0;
constexpr double kGoalPacedFps = 60.0;
constexpr double kGoalPausedPercent = 3.0;
constexpr double kSettleSeconds = 2.0, kMeasureSeconds = 5.0, kGiveUpSeconds = 30.0;

double WallSeconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// The CPU time of every thread of the process (the renderer's included).
double ProcessCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

std::string ProgramFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return std::string();
  std::string self(buf, static_cast<size_t>(n));
  return self.substr(0, self.rfind('/'));
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string TopModalName() {
  TWindowManager* wm = TWindowManager::GetInstance();
  TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
  return top ? top->GetName().ToStdString() : std::string();
}

// The platform's window host, in the foreground: a headless window never has the input focus,
// and the window manager draws a background window five times a second only.
class ForegroundHost : public TWindowHost {
 public:
  explicit ForegroundHost(TWindowHost* host) : h_(host) {}
  TWindowManager* GetWindowManager() const override { return h_->GetWindowManager(); }
  void GetDisplayMode(int* w, int* h, bool* full) const override { h_->GetDisplayMode(w, h, full); }
  TTaskList* GetFrameTaskList() const override { return h_->GetFrameTaskList(); }
  unsigned GetTime() const override { return h_->GetTime() + ahead_; }
  bool IsForeground() const override { return true; }
  bool IsHosted() const override { return h_->IsHosted(); }
  bool IsDisplayActive() const override { return h_->IsDisplayActive(); }
  bool IsDisplayReady() const override { return h_->IsDisplayReady(); }
  bool IsRelativeMouse() const override { return h_->IsRelativeMouse(); }
  void PostQuit(int code) override { h_->PostQuit(code); }
  int OpenUrl(const str& url) override { return h_->OpenUrl(url); }
  TStringTable* GetStringTable() const override { return h_->GetStringTable(); }
  bool SetClipboardText(const str& text) override { return h_->SetClipboardText(text); }
  str GetClipboardText() override { return h_->GetClipboardText(); }
  TWindowHost* Platform() const { return h_; }
  // The window manager's clock moves on by a frame's least interval: the next frame is due
  // at once, so that frames follow each other without the wait between them.
  void SkipToNextFrame() { ahead_ += TWindowManager::kForegroundFrameMs; }

 private:
  TWindowHost* h_;
  unsigned ahead_ = 0;
};

// One run's figures; plain data, handed from the run's process to the benchmark's.
struct Figures {
  int threads = 0;            // LP_NUM_THREADS
  bool levelScreen = false;   // the level screen's own layout (else the sample screen)
  bool fixtureLevel = false;  // the test level (the content has no levels)
  bool opened = false;
  bool paused = false;
  bool vsync = false;  // the content asks for frames in step with the display
  int pacing = -1;     // the display device's pacing mode in the paced part (-1: no GL device)
  int frames = 0, pacedFrames = 0;
  double frameWall = 0, frameCpu = 0;
  double pacedWall = 0, pacedCpu = 0;
  double pausedWall = 0, pausedCpu = 0;
  uint64_t glCalls = 0, glDraws = 0;  // over the frames
  int groundFrames = 0;               // the ground alone
  double groundCpu = 0;
  uint64_t groundGlCalls = 0, groundGlDraws = 0;
  char error[256] = {};
  void Fail(const std::string& why) {
    if (!error[0]) std::snprintf(error, sizeof(error), "%s", why.c_str());
  }
};

int PacingMode() {
  TRenderer* renderer = GetDisplayRenderer();
  auto* gl = renderer ? dynamic_cast<gfx::GlDisplayDevice*>(renderer->GetContext()->Device()) : nullptr;
  return gl ? static_cast<int>(gl->PacingMode()) : -1;
}

// Steps through the run at the events the game main sees.
class Run {
 public:
  Run(Figures* f, std::string screenScript) : f_(f), script_(std::move(screenScript)) {}

  void OnEvent(TEvent* e) {
    const double now = WallSeconds();
    if (start_ == 0) start_ = now;
    if (!foreground_ && GetWindowHost()) {
      foreground_.reset(new ForegroundHost(GetWindowHost()));
      SetWindowHost(foreground_.get());
    }
    if (e->type != kEventIdle) return;
    TWindowManager* wm = TWindowManager::GetInstance();
    if (TopModalName() != lastTop_) {
      lastTop_ = TopModalName();
      std::fprintf(stderr, "[%.1f s] top window '%s'\n", now - start_, lastTop_.c_str());
    }
    switch (step_) {
      case kStarting:  // the first screen is up: open the level screen above it
        if (TopModalName().empty() || now - start_ < 1.0) break;
        if (TScript* main = GetCoreHost() ? GetCoreHost()->GetMainScript() : nullptr) {
          main->DoLuaString(("gLevelNum = 1; PushModal('game'); ReadFile('" + script_ + "'); DoFitToChildren()").c_str());
        }
        Next(kOpening, now);
        break;
      case kOpening:
        if (TopModalName() == "game") {
          f_->opened = true;
          opened_ = now;
          Next(kSettling, now);
        } else if (now - since_ > 10) {
          Fail("the screen 'game' did not open (top: '" + TopModalName() + "')", e);
        }
        break;
      case kSettling:  // a dialog over the level (its goal) is closed by its default button
        if (TopModalName() != "game") {
          if (now - lastKey_ > 0.3) {
            e->type = kEventKeyDown;
            e->a = 13;
            lastKey_ = now;
            enterUp_ = 1;
          } else if (enterUp_) {
            e->type = enterUp_++ == 1 ? kEventWideChar : kEventKeyUp;
            e->a = 13;
            if (enterUp_ > 2) enterUp_ = 0;
          }
          since_ = now;
          if (now - opened_ > 15) Fail("a dialog over the level did not close (top: '" + TopModalName() + "')", e);
          break;
        }
        if (now - since_ < kSettleSeconds) break;
        Next(kPaced, now);
        f_->vsync = GetSettingBool(settingnames::kVsync);
        cpu_ = ProcessCpuSeconds();
        lastFrame_ = wm->GetLastFrameTime();
        break;
      case kPaced:  // no input: the level draws what moves, as fast as the pacing lets it
        if (wm->GetLastFrameTime() != lastFrame_) {
          lastFrame_ = wm->GetLastFrameTime();
          ++f_->pacedFrames;
        }
        if (now - since_ < kMeasureSeconds) break;
        f_->pacedWall = now - since_;
        f_->pacedCpu = ProcessCpuSeconds() - cpu_;
        f_->pacing = PacingMode();
        vsync_ = GetSetting(settingnames::kVsync).ToStdString();
        SetSetting(settingnames::kVsync, "0");  // the frame cost unpaced
        Next(kFrames, now);
        cpu_ = ProcessCpuSeconds();
        calls_ = gfx::GlCalls();
        wm->Invalidate();
        foreground_->SkipToNextFrame();
        break;
      case kFrames:
        if (!wm->IsRedrawNeeded()) ++f_->frames;
        wm->Invalidate();
        foreground_->SkipToNextFrame();
        if (now - since_ < kMeasureSeconds) break;
        f_->frameWall = now - since_;
        f_->frameCpu = ProcessCpuSeconds() - cpu_;
        f_->glCalls = gfx::GlCalls().calls - calls_.calls;
        f_->glDraws = gfx::GlCalls().draws - calls_.draws;
        if (TModalWindow* top = wm->GetTopModal()) ctrl_ = GGameCtrl::From(top->FindChild("game_ctrl"));
        SetSetting(settingnames::kVsync, str(vsync_.c_str()));
        // Esc: the pause dialog.
        e->type = kEventKeyDown;
        e->a = 27;
        Next(kPausing, now);
        break;
      case kPausing:  // the key's release (its character would close the dialog again)
        if (!pauseKeyUp_) {
          e->type = kEventKeyUp;
          e->a = 27;
          pauseKeyUp_ = true;
          break;
        }
        if (!pauseChar_ && now - since_ > 1 && TopModalName() == "game") {
          // No level in play: a screen that pauses on the key's character (the sample's).
          e->type = kEventWideChar;
          e->a = 27;
          pauseChar_ = true;
          break;
        }
        if (now - since_ < kSettleSeconds) break;
        f_->paused = TopModalName() != "game";
        Next(kPaused, now);
        cpu_ = ProcessCpuSeconds();
        break;
      case kPaused:
        if (now - since_ < kMeasureSeconds) break;
        f_->pausedWall = now - since_;
        f_->pausedCpu = ProcessCpuSeconds() - cpu_;
        Next(kGround, now);
        cpu_ = ProcessCpuSeconds();
        calls_ = gfx::GlCalls();
        break;
      case kGround:  // the level's ground alone, drawn as the playfield draws it, frame after frame
        if (!DrawGroundFrame()) {
          Fail("the level's ground could not be drawn alone", e);
          break;
        }
        ++f_->groundFrames;
        if (now - since_ < kMeasureSeconds) break;
        f_->groundCpu = ProcessCpuSeconds() - cpu_;
        f_->groundGlCalls = gfx::GlCalls().calls - calls_.calls;
        f_->groundGlDraws = gfx::GlCalls().draws - calls_.draws;
        Next(kDone, now);
        Quit(e);
        break;
      case kDone: Quit(e); break;
    }
    if (step_ != kDone && now - start_ > kGiveUpSeconds + 3 * kMeasureSeconds) Fail("the run did not end", e);
  }

 private:
  enum Step { kStarting, kOpening, kSettling, kPaced, kFrames, kPausing, kPaused, kGround, kDone };
  // One frame of the objects the playfield draws first (those of the lowest depth: the
  // level's ground), presented as the window manager presents its frames.
  bool DrawGroundFrame() {
    GVManager* field = ctrl_ ? ctrl_->GetFieldManager() : nullptr;
    if (!field || field->DrawList().empty()) return false;
    const float ground = field->DrawList().begin()->first.depth;
    TRenderFront* front = TRenderFront::Instance();
    if (!front->BeginDraw(false)) return true;  // a frame skipped, as the window manager's
    field->Draw([&](const GVObject* o) { return o->effective.deltaZ == ground; });
    front->EndDraw(true);
    return true;
  }
  void Next(Step s, double now) {
    step_ = s;
    since_ = now;
  }
  // The platform's own host again, before the platform goes.
  void Quit(TEvent* e) {
    if (foreground_ && GetWindowHost() == foreground_.get()) SetWindowHost(foreground_->Platform());
    e->type = kEventQuit;
  }
  void Fail(const std::string& why, TEvent* e) {
    f_->Fail(why);
    step_ = kDone;
    Quit(e);
  }
  Figures* f_;
  std::string script_;
  Step step_ = kStarting;
  double start_ = 0, since_ = 0, cpu_ = 0, opened_ = 0, lastKey_ = 0;
  int enterUp_ = 0;
  uint32_t lastFrame_ = 0;
  gfx::GlCallCounts calls_;
  GGameCtrl* ctrl_ = nullptr;  // the playfield (the level screen lives on under the pause)
  std::string vsync_;
  bool pauseKeyUp_ = false, pauseChar_ = false;
  std::string lastTop_;
  std::unique_ptr<ForegroundHost> foreground_;
};

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(d);
  }
  return names;
}

// Without levels of the content: a program folder of links to the build's assets whose
// scripts/levels is the level screen test's small level (one object of every look).
std::string FixtureLevelFolder(const std::string& program) {
  const std::string from = program + "/assets";
  const std::string folder = tbtest::MakeTempDir("levelbench");
  const std::string assets = folder + "/assets", scripts = assets + "/scripts";
  mkdir(assets.c_str(), 0755);
  mkdir(scripts.c_str(), 0755);
  bool ok = true;
  for (const std::string& e : Entries(from)) {
    if (e != "scripts") ok &= symlink((from + "/" + e).c_str(), (assets + "/" + e).c_str()) == 0;
  }
  for (const std::string& e : Entries(from + "/scripts")) {
    if (e != "levels") ok &= symlink((from + "/scripts/" + e).c_str(), (scripts + "/" + e).c_str()) == 0;
  }
  const std::string levels = std::string(TB_SOURCE_ROOT) + "/src/testdata/levelscreen/levels";
  ok &= symlink(levels.c_str(), (scripts + "/levels").c_str()) == 0;
  return ok ? folder : std::string();
}

Figures RunGame(int threads) {
  Figures f;
  f.threads = threads;
  tbtest::SetUpHeadlessEnvironment();
  setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
  setenv("VESK_AUDIO_OUTPUT", "null", 0);  // the audio library renders as with a device
  const std::string folder = ProgramFolder();
  f.levelScreen = Exists(folder + "/assets/scripts/game.lua");
  if (!Exists(folder + "/assets/scripts/mainloop.lua") || !f.levelScreen) {
    f.Fail("no program folder with assets and the level screen's layout at " + folder);
    return f;
  }
  std::string workFolder = folder;
  f.fixtureLevel = f.levelScreen && !Exists(folder + "/assets/scripts/levels/stages.lua") &&
                   Exists(std::string(TB_SOURCE_ROOT) + "/src/testdata/levelscreen/levels/level_1.lua");
  if (f.fixtureLevel) {
    workFolder = FixtureLevelFolder(folder);
    if (workFolder.empty()) {
      f.Fail("the fixture level's program folder could not be made");
      return f;
    }
  }
  platform::SetMessageBoxHandler([](const std::string& title, const std::string& text, unsigned) {
    std::fprintf(stderr, "message box: %s: %s\n", title.c_str(), text.c_str());
    return platform::kIdOk;
  });
  if (!RegisterGameClasses()) {
    f.Fail("a game window type was refused");
    return f;
  }
  Run run(&f, "scripts/game.lua");
  SetGameEventHook([&](TEvent* e) { run.OnEvent(e); });
  SetGameForegroundHook([] { return true; });
  SetGameIdentitySettings("");
  tbtest::RunInPlatform("-wd=" + workFolder, [](TPlatform* p) {
    {
      TPrefs prefs(true);  // an 800 x 600 window (the headless display has no full screen)
      prefs.SetInt("fullscreen", 0, -1, true);
    }
    GameMain(p);
  });
  SetGameEventHook(nullptr);
  return f;
}

// The run in a process of its own: the renderer reads LP_NUM_THREADS once, when it starts.
Figures RunGameApart(int threads) {
  Figures f;
  f.threads = threads;
  int fds[2];
  if (pipe(fds) != 0) {
    f.Fail("no pipe for the run's figures");
    return f;
  }
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    f.Fail("the run's process could not be started");
    return f;
  }
  if (child == 0) {
    close(fds[0]);
    Figures mine = RunGame(threads);
    const char* at = reinterpret_cast<const char*>(&mine);
    size_t left = sizeof(mine);
    while (left > 0) {
      ssize_t n = write(fds[1], at, left);
      if (n <= 0) break;
      at += n;
      left -= static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  Figures got;
  char* at = reinterpret_cast<char*>(&got);
  size_t have = 0;
  while (have < sizeof(got)) {
    ssize_t n = read(fds[0], at + have, sizeof(got) - have);
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (have != sizeof(got)) {
    f.Fail("the run with LP_NUM_THREADS=" + std::to_string(threads) + " ended without its figures");
    return f;
  }
  return got;
}

double Percent(double cpu, double wall) { return wall > 0 ? 100.0 * cpu / wall : 0; }

void PrintRun(const Figures& f) {
  std::printf("  LP_NUM_THREADS=%d:\n", f.threads);
  if (f.error[0] || !f.opened) {
    std::printf("    FAILED: %s\n", f.error[0] ? f.error : "the level screen did not open");
    return;
  }
  const double frameMs = f.frames ? 1e3 * f.frameCpu / f.frames : 0;
  const double groundMs = f.groundFrames ? 1e3 * f.groundCpu / f.groundFrames : 0;
  if (f.threads == 1) {
    std::printf("    frame: %.2f ms of CPU a frame (goal at most %.1f ms): %s; the ground alone: %.2f ms (the floor)\n",
                frameMs, kGoalFrameMs, frameMs > 0 && frameMs <= kGoalFrameMs ? "met" : "MISSED", groundMs);
  } else {
    std::printf("    frame: %.2f ms of CPU a frame over all threads (%.0f frames per second drawn); the ground alone: %.2f ms\n",
                frameMs, f.frameWall > 0 ? f.frames / f.frameWall : 0.0, groundMs);
  }
  if (f.frames && f.groundFrames) {
    std::printf("    GL calls a frame: %.0f (ground alone %.0f); draws a frame: %.0f (ground alone %.0f)\n",
                double(f.glCalls) / f.frames, double(f.groundGlCalls) / f.groundFrames, double(f.glDraws) / f.frames,
                double(f.groundGlDraws) / f.groundFrames);
  }
  const double pacedFps = f.pacedWall > 0 ? f.pacedFrames / f.pacedWall : 0;
  const char* pacing = f.pacing < 0 ? "no GL device" : gfx::FramePacer::ModeName(static_cast<gfx::FramePacer::Mode>(f.pacing));
  std::printf("    paced (no input%s): %.1f frames per second (goal at most %.0f): %s; %.1f%% of one core; paced by: %s\n",
              f.vsync ? "" : "; the content's settings turn vsync off", pacedFps, kGoalPacedFps,
              pacedFps <= kGoalPacedFps + 0.5 ? "met" : "MISSED", Percent(f.pacedCpu, f.pacedWall), pacing);
  const double pausedPercent = Percent(f.pausedCpu, f.pausedWall);
  std::printf("    paused: %.2f%% of one core (goal under %.0f%%)%s: %s\n", pausedPercent, kGoalPausedPercent,
              f.paused ? "" : " [no pause dialog opened]", pausedPercent < kGoalPausedPercent ? "met" : "MISSED");
}

void BM_LevelScreenSoftwareRenderer(benchmark::State& state) {
  Figures one, four;
  for (auto _ : state) {
    one = RunGameApart(1);
    if (!getenv("TB_BENCH_ONE")) four = RunGameApart(4);
    state.SetIterationTime(one.frames ? one.frameWall / one.frames : 0);
  }
  const char* screen = one.fixtureLevel ? "level screen (scripts/game.lua) on the test level of src/testdata/levelscreen"
                                          : "level screen (scripts/game.lua, level 1)";
  std::printf("\n%s, 800 x 600, llvmpipe\n", screen);
  PrintRun(one);
  PrintRun(four);
  if (one.error[0] || !one.opened || one.frames == 0) {
    state.SkipWithError(one.error[0] ? one.error : "no frame was drawn");
    return;
  }
  const double frameMs = 1e3 * one.frameCpu / one.frames;
  const double pausedPercent = Percent(one.pausedCpu, one.pausedWall);
  const double pacedFps1 = one.pacedWall > 0 ? one.pacedFrames / one.pacedWall : 0;
  const double pacedFps4 = four.pacedWall > 0 ? four.pacedFrames / four.pacedWall : 0;
  state.counters["frame_cpu_ms"] = frameMs;
  state.counters["ground_cpu_ms"] = one.groundFrames ? 1e3 * one.groundCpu / one.groundFrames : 0;
  state.counters["gl_calls"] = double(one.glCalls) / one.frames;
  state.counters["gl_draws"] = double(one.glDraws) / one.frames;
  state.counters["fps_one_core"] = frameMs > 0 ? 1e3 / frameMs : 0;
  state.counters["drawn_fps"] = one.frames / one.frameWall;
  state.counters["paused_cpu_pct"] = pausedPercent;
  state.counters["paced_fps_1"] = pacedFps1;
  state.counters["paced_cpu_pct_1"] = Percent(one.pacedCpu, one.pacedWall);
  state.counters["paced_fps_4"] = pacedFps4;
  state.counters["paced_cpu_pct_4"] = Percent(four.pacedCpu, four.pacedWall);
  const bool pacedMet = pacedFps1 <= kGoalPacedFps + 0.5 && pacedFps4 <= kGoalPacedFps + 0.5 && four.opened;
  state.SetLabel(std::string(one.levelScreen ? "level screen" : "sample screen") +
                 (frameMs <= kGoalFrameMs ? ", frame goal met" : ", frame goal MISSED") +
                 (pacedMet ? ", paced goal met" : ", paced goal MISSED") +
                 (pausedPercent < kGoalPausedPercent ? ", paused goal met" : ", paused goal MISSED"));
}
BENCHMARK(BM_LevelScreenSoftwareRenderer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
