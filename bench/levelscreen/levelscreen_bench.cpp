// The level screen of the real program, drawn by Mesa's software renderer on one thread
// (LP_NUM_THREADS=1) in an 800 x 600 window: the game runs in its program folder (bin/, with
// the sample assets), the level screen "game" opens on level 1 with all its HUD (a dialog over
// it, such as the level's goal, is closed with Enter), then
//  - frames: a redraw is asked for every frame for a few seconds; the process CPU time per
//    drawn frame is the frame time on one core (goal: 60 frames per second, 16.7 ms);
//  - paused: Esc opens the pause dialog and the loop runs untouched; the process CPU time
//    over the wall time is the paused load (goal: under 3% of one core).
// Without levels of the content the level screen test's small level stands in; without the
// level screen's layout (scripts/game.lua) the sample's "game" screen (scripts/play.lua). The
// output says which.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>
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
#include "core/files/prefs.h"
#include "core/script/script.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowhost.h"
#include "core/ui/windowmanager.h"
#include "platform/platform.h"
#include "src/game/corehost.h"
#include "src/game/gameentry.h"
#include "src/game/gamemain.h"
#include "src/gameclasses.h"

namespace {

constexpr double kGoalFrameMs = 1000.0 / 60.0;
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
  unsigned GetTime() const override { return h_->GetTime(); }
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

 private:
  TWindowHost* h_;
};

struct Figures {
  bool levelScreen = false;  // the level screen's own layout (else the sample screen)
  bool fixtureLevel = false;  // the test level (the content has no levels)
  bool opened = false;
  bool paused = false;
  int frames = 0;
  double frameWall = 0, frameCpu = 0;
  double pausedWall = 0, pausedCpu = 0;
  std::string error;
};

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
        Next(kFrames, now);
        cpu_ = ProcessCpuSeconds();
        wm->Invalidate();
        break;
      case kFrames:
        if (!wm->IsRedrawNeeded()) ++f_->frames;
        wm->Invalidate();
        if (now - since_ < kMeasureSeconds) break;
        f_->frameWall = now - since_;
        f_->frameCpu = ProcessCpuSeconds() - cpu_;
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
        Next(kDone, now);
        Quit(e);
        break;
      case kDone: Quit(e); break;
    }
    if (step_ != kDone && now - start_ > kGiveUpSeconds + 2 * kMeasureSeconds) Fail("the run did not end", e);
  }

 private:
  enum Step { kStarting, kOpening, kSettling, kFrames, kPausing, kPaused, kDone };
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
    if (f_->error.empty()) f_->error = why;
    step_ = kDone;
    Quit(e);
  }
  Figures* f_;
  std::string script_;
  Step step_ = kStarting;
  double start_ = 0, since_ = 0, cpu_ = 0, opened_ = 0, lastKey_ = 0;
  int enterUp_ = 0;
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

Figures RunGame() {
  Figures f;
  tbtest::SetUpHeadlessEnvironment();
  setenv("LP_NUM_THREADS", "1", 1);
  setenv("VESK_AUDIO_OUTPUT", "null", 0);  // the audio library renders as with a device
  const std::string folder = ProgramFolder();
  f.levelScreen = Exists(folder + "/assets/scripts/game.lua");
  if (!Exists(folder + "/assets/scripts/mainloop.lua")) {
    f.error = "no program folder with assets at " + folder;
    return f;
  }
  std::string workFolder = folder;
  f.fixtureLevel = f.levelScreen && !Exists(folder + "/assets/scripts/levels/stages.lua") &&
                   Exists(std::string(TB_SOURCE_ROOT) + "/src/testdata/levelscreen/levels/level_1.lua");
  if (f.fixtureLevel) {
    workFolder = FixtureLevelFolder(folder);
    if (workFolder.empty()) {
      f.error = "the fixture level's program folder could not be made";
      return f;
    }
  }
  platform::SetMessageBoxHandler([](const std::string& title, const std::string& text, unsigned) {
    std::fprintf(stderr, "message box: %s: %s\n", title.c_str(), text.c_str());
    return platform::kIdOk;
  });
  Run run(&f, f.levelScreen ? "scripts/game.lua" : "scripts/play.lua");
  SetGameEventHook([&](TEvent* e) { run.OnEvent(e); });
  SetGameForegroundHook([] { return true; });
  RegisterGameClasses();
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

void BM_LevelScreenSoftwareRenderer(benchmark::State& state) {
  Figures f;
  for (auto _ : state) {
    f = RunGame();
    state.SetIterationTime(f.frames ? f.frameWall / f.frames : 0);
  }
  if (!f.error.empty() || !f.opened || f.frames == 0) {
    state.SkipWithError(f.error.empty() ? "no frame was drawn" : f.error.c_str());
    return;
  }
  const double frameMs = 1e3 * f.frameCpu / f.frames;
  const double pausedPercent = f.pausedWall > 0 ? 100.0 * f.pausedCpu / f.pausedWall : 0;
  state.counters["frame_cpu_ms"] = frameMs;
  state.counters["fps_one_core"] = frameMs > 0 ? 1e3 / frameMs : 0;
  state.counters["drawn_fps"] = f.frames / f.frameWall;
  state.counters["paused_cpu_pct"] = pausedPercent;
  const char* screen = !f.levelScreen ? "sample screen (scripts/play.lua; no level screen layout yet)"
                       : f.fixtureLevel ? "level screen (scripts/game.lua) on the test level of src/testdata/levelscreen"
                                        : "level screen (scripts/game.lua, level 1)";
  std::printf("\n%s, 800 x 600, llvmpipe with LP_NUM_THREADS=1\n", screen);
  std::printf("  frame: %.2f ms of CPU a frame (%.0f frames per second on one core; goal 60, %.1f ms): %s\n",
              frameMs, frameMs > 0 ? 1e3 / frameMs : 0.0, kGoalFrameMs, frameMs <= kGoalFrameMs ? "met" : "MISSED");
  std::printf("  paused: %.2f%% of one core (goal under %.0f%%)%s: %s\n", pausedPercent, kGoalPausedPercent,
              f.paused ? "" : " [no pause dialog opened]", pausedPercent < kGoalPausedPercent ? "met" : "MISSED");
  state.SetLabel(std::string(f.levelScreen ? "level screen" : "sample screen") +
                 (frameMs <= kGoalFrameMs ? ", frame goal met" : ", frame goal MISSED") +
                 (pausedPercent < kGoalPausedPercent ? ", paused goal met" : ", paused goal MISSED"));
}
BENCHMARK(BM_LevelScreenSoftwareRenderer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
