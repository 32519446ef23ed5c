// The game program on a real X desktop, for the tests that play it the way a person does: a
// virtual X server (Xvfb) of a chosen size on a display number of its own, a window manager
// (openbox) on it when asked, the build's tansybrook started on it with a fresh HOME and XDG
// folders, clicks and keys through xdotool, screenshots through ImageMagick's import, the
// program's logs, and everything stopped at the end (also when a test fails part-way).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "harness/test_env.h"
#include "platform/gfx/picture_fit.h"

// After the project's headers: Xlib's macros (Success, None, ...) would clash with their names.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

extern char** environ;

namespace xdesktop {

// The game's own picture: its layout is drawn in these logical pixels.
constexpr int kGameWidth = 800, kGameHeight = 600;

struct Point {
  int x, y;
};

inline void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A sanitizer build runs the program several times slower: its waits are longer.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kTimeFactor = 4;
#else
constexpr int kTimeFactor = 1;
#endif

// Waits until the test holds or the time is up; whether it held.
inline bool WaitUntil(const std::function<bool()>& test, int timeoutMs, int stepMs = 100) {
  timeoutMs *= kTimeFactor;
  for (int waited = 0;; waited += stepMs) {
    if (test()) return true;
    if (waited >= timeoutMs) return false;
    SleepMs(stepMs);
  }
}

// A started process: its id, ended (TERM, then KILL after a while) when the object goes.
class Process {
 public:
  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() { Stop(); }

  // Starts the program with the environment given (a full list, "NAME=value"); standard output
  // and error go to the file when one is named, else nowhere.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& outputFile = std::string()) {
    Stop();
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const std::string out = outputFile.empty() ? "/dev/null" : outputFile;
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      // Ends with the test, even when the test itself is killed.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      int in = open("/dev/null", O_RDONLY);
      int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in >= 0) dup2(in, 0);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      environ = envp.data();
      execvp(args[0], args.data());
      _exit(127);
    }
    pid_ = pid;
    exitStatus_ = -1;
    return true;
  }

  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
      pid_ = -1;
      return false;
    }
    return r == 0;
  }

  // Ends the process: a termination request, then a kill when it is still there after the wait.
  void Stop(int graceMs = 3000) {
    if (pid_ <= 0) return;
    if (Running()) kill(pid_, SIGTERM);
    if (!WaitUntil([this] { return !Running(); }, graceMs, 20)) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      exitStatus_ = 1000 + SIGKILL;
    }
    pid_ = -1;
  }

  pid_t Pid() const { return pid_; }
  // The exit status once ended (signals as 1000 + the signal), -1 before.
  int ExitStatus() const { return exitStatus_; }

 private:
  pid_t pid_ = -1;
  int exitStatus_ = -1;
};

// The environment of this process with some variables replaced or removed (value null).
inline std::vector<std::string> Environment(
    const std::vector<std::pair<std::string, const char*>>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool changed = false;
    for (const auto& c : changes) changed = changed || c.first == name;
    if (!changed) env.push_back(entry);
  }
  for (const auto& c : changes) {
    if (c.second) env.push_back(c.first + "=" + c.second);
  }
  return env;
}

// What a command printed (standard output) and its exit status.
struct CommandResult {
  int status = -1;
  std::string output;
};

struct DesktopOptions {
  int width = 1024, height = 768;
  bool windowManager = true;
};

// A virtual X desktop of its own, with or without a window manager.
class Desktop {
 public:
  Desktop() = default;
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;
  ~Desktop() { Stop(); }

  // Starts the X server on the first free display number from a number of this process's
  // own, and the window manager when asked; false when either does not come up.
  bool Start(const DesktopOptions& options) {
    options_ = options;
    folder_ = tbtest::MakeTempDir("desktop");
    const int first = 200 + static_cast<int>(getpid() % 400);
    for (int n = first; n < first + 40; ++n) {
      if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0 ||
          access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0) {
        continue;
      }
      display_ = ":" + std::to_string(n);
      std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
      if (!xserver_.Start({"Xvfb", display_, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                          Environment({}), folder_ + "/xvfb.log")) {
        return false;
      }
      // Another server may take the number first: then this one ends, and the next is tried.
      if (WaitUntil([this] { return !xserver_.Running() || Command({"xdpyinfo"}).status == 0; },
                    10000, 50) &&
          xserver_.Running()) {
        break;
      }
      xserver_.Stop();
      display_.clear();
    }
    if (display_.empty()) return false;
    if (options.windowManager) {
      if (!windowManager_.Start({"openbox"}, Env(), folder_ + "/openbox.log")) return false;
      // It announces itself on the root window once it manages the screen.
      if (!WaitUntil([this] { return Command({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"})
                                         .output.find("window id") != std::string::npos; },
                     10000, 50)) {
        return false;
      }
    }
    return true;
  }

  void Stop() {
    windowManager_.Stop();
    xserver_.Stop();
  }

  const std::string& Display() const { return display_; }
  int Width() const { return options_.width; }
  int Height() const { return options_.height; }
  bool HasWindowManager() const { return options_.windowManager; }
  // A folder for this desktop's files (screenshots, the servers' logs).
  const std::string& Folder() const { return folder_; }

  // The environment with DISPLAY set to this desktop (and no headless video driver).
  std::vector<std::string> Env(std::vector<std::pair<std::string, const char*>> changes = {}) const {
    changes.push_back({"DISPLAY", display_.c_str()});
    changes.push_back({"SDL_VIDEODRIVER", nullptr});
    return Environment(changes);
  }

  // Runs a command on this desktop and waits for it.
  CommandResult Command(const std::vector<std::string>& argv) const {
    CommandResult result;
    std::string out = folder_ + "/command.out";
    Process p;
    if (!p.Start(argv, Env(), out)) return result;
    WaitUntil([&p] { return !p.Running(); }, 20000, 5);
    p.Stop(100);
    result.status = p.ExitStatus();
    result.output = tbtest::ReadFile(out);
    return result;
  }

  // --- Input at screen points ---
  bool MoveTo(Point screen) const {
    return Command({"xdotool", "mousemove", "--sync", std::to_string(screen.x),
                    std::to_string(screen.y)}).status == 0;
  }
  // Moves there, lets the program see the mouse arrive, and clicks the button (1 left).
  bool ClickAt(Point screen, int button = 1) const {
    if (!MoveTo(screen)) return false;
    SleepMs(150);
    bool ok = Command({"xdotool", "click", std::to_string(button)}).status == 0;
    SleepMs(150);
    return ok;
  }
  bool Type(const std::string& text) const {
    return Command({"xdotool", "type", "--delay", "60", text}).status == 0;
  }
  // A key by its X name, with modifiers as xdotool writes them ("Return", "alt+Return", "Escape").
  bool Key(const std::string& keys) const {
    return Command({"xdotool", "key", keys}).status == 0;
  }

  // --- What the screen shows ---
  // The whole screen as a PNG file in this desktop's folder; its path (empty on failure).
  std::string Screenshot(const std::string& name) const {
    std::string path = folder_ + "/" + name + ".png";
    return Command({"import", "-window", "root", path}).status == 0 ? path : std::string();
  }
  // Compares the screen with the reference picture src/testdata/desktop/<name>.png: the count of
  // pixels whose colour differs by more than a sixth (-1 when there is no reference or the
  // comparison fails). TB_UPDATE_DESKTOP_REFERENCES=1 writes the screen as the new reference.
  long DifferingPixels(const std::string& name) const {
    std::string shot = Screenshot(name);
    if (shot.empty()) return -1;
    const std::string reference = std::string(TB_SOURCE_ROOT) + "/src/testdata/desktop/" + name + ".png";
    const char* update = getenv("TB_UPDATE_DESKTOP_REFERENCES");
    if (update && std::string(update) == "1") {
      return Command({"cp", shot, reference}).status == 0 ? 0 : -1;
    }
    if (access(reference.c_str(), R_OK) != 0) return -1;
    // "compare" prints the count of differing pixels and exits 1 when there are any.
    CommandResult r = Command({"compare", "-metric", "AE", "-fuzz", "16%", reference, shot, "null:"});
    if (r.status != 0 && r.status != 1) return -1;
    return std::atol(r.output.c_str());
  }
  // The whole screen as RGB rows, top row first; empty on failure.
  std::vector<uint8_t> ScreenRgb(const std::string& name = "screen") const {
    std::string path = Screenshot(name);
    if (path.empty()) return {};
    std::string rgb = folder_ + "/" + name + ".rgb";
    if (Command({"convert", path, "-depth", "8", "rgb:" + rgb}).status != 0) return {};
    std::string bytes = tbtest::ReadFile(rgb);
    if (bytes.size() != static_cast<size_t>(Width()) * Height() * 3) return {};
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }

  // The cursor the X server shows now (ARGB, premultiplied as the server keeps it).
  struct Cursor {
    int width = 0, height = 0, hotX = 0, hotY = 0, x = 0, y = 0;
    std::vector<uint32_t> argb;
  };
  bool ReadCursor(Cursor* out) const {
    ::Display* d = XOpenDisplay(display_.c_str());
    if (!d) return false;
    XFixesCursorImage* c = XFixesGetCursorImage(d);
    bool ok = c != nullptr;
    if (ok) {
      out->width = c->width;
      out->height = c->height;
      out->hotX = c->xhot;
      out->hotY = c->yhot;
      out->x = c->x;
      out->y = c->y;
      out->argb.assign(c->pixels, c->pixels + static_cast<size_t>(c->width) * c->height);
      XFree(c);
    }
    XCloseDisplay(d);
    return ok;
  }

  // --- Windows ---
  struct WindowBox {
    bool found = false;
    int x = 0, y = 0, width = 0, height = 0;
  };
  // The viewable window with that exact title: its client area on the screen.
  WindowBox FindWindow(const std::string& title) const {
    WindowBox box;
    CommandResult ids = Command({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
    if (ids.status != 0 || ids.output.empty()) return box;
    std::string id = ids.output.substr(0, ids.output.find('\n'));
    std::string info = Command({"xwininfo", "-id", id}).output;
    auto field = [&info](const char* name, int* v) {
      size_t at = info.find(name);
      if (at == std::string::npos) return false;
      *v = std::atoi(info.c_str() + at + std::strlen(name));
      return true;
    };
    box.found = field("Absolute upper-left X:", &box.x) && field("Absolute upper-left Y:", &box.y) &&
                field("Width:", &box.width) && field("Height:", &box.height);
    return box;
  }

 private:
  DesktopOptions options_;
  std::string display_, folder_;
  Process xserver_, windowManager_;
};

// The build's game program on a desktop, with its own fresh HOME and XDG folders.
class GameProgram {
 public:
  static constexpr const char* kTitle = "Tansy Brook";

  explicit GameProgram(Desktop& desktop) : desktop_(desktop) {}
  GameProgram(const GameProgram&) = delete;
  GameProgram& operator=(const GameProgram&) = delete;
  ~GameProgram() { Stop(); }

  // The program beside the test program (the build's bin/).
  static std::string ProgramPath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return std::string();
    std::string self(buf, static_cast<size_t>(n));
    return self.substr(0, self.rfind('/')) + "/tansybrook";
  }

  // Starts it as a first start (nothing saved yet) and waits until its window is shown.
  bool Start(const std::vector<std::string>& args = {}) {
    home_ = tbtest::MakeTempDir("gamehome");
    const std::string data = home_ + "/.local/share", config = home_ + "/.config",
                      cache = home_ + "/.cache", runtime = home_ + "/run";
    for (const std::string& f : {data, config, cache, runtime}) tbtest::WriteFile(f + "/.keep", "");
    chmod(runtime.c_str(), 0700);
    std::vector<std::string> argv{ProgramPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = desktop_.Env({{"HOME", home_.c_str()},
                                                 {"XDG_DATA_HOME", data.c_str()},
                                                 {"XDG_CONFIG_HOME", config.c_str()},
                                                 {"XDG_CACHE_HOME", cache.c_str()},
                                                 {"XDG_RUNTIME_DIR", runtime.c_str()},
                                                 {"SDL_AUDIODRIVER", "dummy"},
                                                 {"GALLIUM_DRIVER", "llvmpipe"},
                                                 {"SDL_NO_SIGNAL_HANDLERS", nullptr}});
    if (!process_.Start(argv, env, home_ + "/output.txt")) return false;
    return WaitUntil([this] { return !process_.Running() || Window().found; }, 30000) &&
           process_.Running();
  }

  // Asks the program to end (a termination request, which it takes as a close request) and
  // kills it when it does not end in time.
  void Stop() { process_.Stop(); }
  bool Running() { return process_.Running(); }
  int ExitStatus() const { return process_.ExitStatus(); }

  Desktop::WindowBox Window() const { return desktop_.FindWindow(kTitle); }

  // Where a point of the game's 800 x 600 layout is on the screen: the fit the program shows
  // its picture with (scaled with its aspect kept and centred in its window).
  Point ScreenPoint(Point logical) const {
    Desktop::WindowBox w = Window();
    gfx::PictureFit fit = gfx::PictureFit::Make(kGameWidth, kGameHeight, w.width, w.height);
    int x = 0, y = 0;
    fit.ToWindow(logical.x, logical.y, &x, &y);
    return Point{w.x + x, w.y + y};
  }
  bool ClickLogical(Point logical) const { return desktop_.ClickAt(ScreenPoint(logical)); }
  bool MoveToLogical(Point logical) const { return desktop_.MoveTo(ScreenPoint(logical)); }
  // The screen's colour at a layout point (RGB), from a screenshot of the moment.
  uint32_t ColourAt(Point logical) const {
    std::vector<uint8_t> rgb = desktop_.ScreenRgb("probe");
    Point s = ScreenPoint(logical);
    if (rgb.empty() || s.x < 0 || s.y < 0 || s.x >= desktop_.Width() || s.y >= desktop_.Height())
      return 0xFFFFFFFFu;
    size_t i = (static_cast<size_t>(s.y) * desktop_.Width() + s.x) * 3;
    return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
  }

  // --- The program's logs ---
  std::string UserFolder() const { return home_ + "/.local/share/Olma/TansyBrookMeadowEmpress"; }
  std::string Log() const { return tbtest::ReadFile(UserFolder() + "/logfile.txt"); }
  std::string GameLog() const { return tbtest::ReadFile(UserFolder() + "/debug_log.csv"); }
  // What the program printed.
  std::string Output() const { return tbtest::ReadFile(home_ + "/output.txt"); }
  // Waits until either log holds the text.
  bool WaitForLog(const std::string& text, int timeoutMs = 15000) const {
    return WaitUntil([&] {
      return Log().find(text) != std::string::npos || GameLog().find(text) != std::string::npos;
    }, timeoutMs);
  }

 private:
  Desktop& desktop_;
  Process process_;
  std::string home_;
};

}  // namespace xdesktop
