// What the tests that run the whole game share: the program's folders, a program folder made of
// links, the top modal window, the shown window, one run in a child process and the log's errors.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/app/test_platform.h"
#include "core/files/prefs.h"
#include "core/gfx/device/renderer.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowmanager.h"
#include "platform/gfx/gl_device.h"
#include "platform/platform.h"
#include "core/script/script.h"
#include "src/game/corehost.h"
#include "src/game/gameentry.h"
#include "src/game/gamemain.h"
#include "src/gameclasses.h"

namespace gamerun {

// The folder of the test program (the build's bin/, with the game's assets).
inline std::string ProgramFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return std::string();
  std::string self(buf, static_cast<size_t>(n));
  return self.substr(0, self.rfind('/'));
}

inline std::string UserFolder() { return std::string(getenv("XDG_DATA_HOME")) + "/Olma/TansyBrookMeadowEmpress"; }

// The next run is a first start, with logs of its own (the runs of one test program share
// their home).
inline void StartFresh() {
  for (const char* file : {"/prefs.dat", "/logfile.txt", "/debug_log.csv"}) unlink((UserFolder() + file).c_str());
}

inline std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

inline void Link(const std::string& target, const std::string& link) {
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link << " -> " << target;
}

inline std::string TopModalName() {
  TWindowManager* wm = TWindowManager::GetInstance();
  TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
  return top ? top->GetName().ToStdString() : std::string();
}

inline bool TopModalHolds(const std::string& child) {
  TWindowManager* wm = TWindowManager::GetInstance();
  TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
  return top && top->FindChild(str(child.c_str()), -1) != nullptr;
}

// True when a window of that name is shown on the top modal window.
inline bool TopModalShows(const std::string& child) {
  TWindowManager* wm = TWindowManager::GetInstance();
  TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
  TWindow* window = top ? top->FindChild(str(child.c_str()), -1) : nullptr;
  return window && (window->GetFlags() & TWindow::kFlagVisible) != 0;
}

// A value the main script computes (through a global of ours).
inline std::string MainText(const std::string& expression) {
  TScript* script = GetCoreHost()->GetMainScript();
  if (!script) return std::string();
  script->DoLuaString(str(("gGameRunProbe = tostring(" + expression + ")").c_str()));
  return script->GetGlobalString("gGameRunProbe").ToStdString();
}

inline int MainNumber(const std::string& expression) { return std::atoi(MainText(expression).c_str()); }

// The window as shown, as RGB rows; empty when there is no GL display.
inline std::vector<uint8_t> ScreenshotRgb(int* w, int* h) {
  TRenderer* r = GetDisplayRenderer();
  auto* gl = r ? dynamic_cast<gfx::GlDisplayDevice*>(r->GetDevice()) : nullptr;
  if (!gl) return {};
  std::vector<uint32_t> argb = gl->ReadPresentedWindow(w, h);
  std::vector<uint8_t> rgb(argb.size() * 3);
  for (size_t i = 0; i < argb.size(); ++i) {
    rgb[i * 3 + 0] = (argb[i] >> 16) & 0xFF;
    rgb[i * 3 + 1] = (argb[i] >> 8) & 0xFF;
    rgb[i * 3 + 2] = argb[i] & 0xFF;
  }
  return rgb;
}

// One run of the game in a child process (a fresh engine each time), driven by a driver with
// `OnEvent(TEvent*)` and `Finished()`; the child's failures make its exit status non-zero.
// afterRun, when given, runs in the child once the game has shut down (its files written, the
// platform still up).
template <class Driver>
void RunGame(const std::string& folder, const std::function<void(Driver*)>& script,
             const std::function<void()>& afterRun = nullptr) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    platform::SetMessageBoxHandler([](const std::string& title, const std::string& text, unsigned) {
      ADD_FAILURE() << "message box: " << title << ": " << text;
      return platform::kIdOk;
    });
    Driver driver;
    script(&driver);
    SetGameEventHook([&](TEvent* e) { driver.OnEvent(e); });
    SetGameForegroundHook([] { return true; });
    EXPECT_TRUE(RegisterGameClasses());
    SetGameIdentitySettings("");
    tbtest::RunInPlatform("-wd=" + folder, [&afterRun](TPlatform* p) {
      {
        // A window of the game's own size (the headless display has no full screen); full
        // screen when TB_RUN_FULLSCREEN is set, to watch a run on a real display.
        TPrefs prefs(true);
        prefs.SetInt("fullscreen", getenv("TB_RUN_FULLSCREEN") ? 1 : 0, -1, true);
      }
      GameMain(p);
      if (afterRun) afterRun();
    });
    EXPECT_TRUE(driver.Finished()) << "the game ended before its steps were done";
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the game died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the run failed (see its messages above)";
}

// Every line of the run's logs that reports an error.
inline std::vector<std::string> ErrorLines() {
  std::vector<std::string> errors;
  for (const char* file : {"/logfile.txt", "/debug_log.csv"}) {
    std::string text = tbtest::ReadFile(UserFolder() + file);
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (line.find("ERROR") != std::string::npos || line.find(";Error;") != std::string::npos ||
          line.find(";Critical;") != std::string::npos) {
        errors.push_back(line);
      }
      start = end + 1;
    }
  }
  return errors;
}

}  // namespace gamerun
