/*
 * Gives a test process a throwaway home and a headless environment, and offers file helpers and
 * scoped variable changes on top of it. The path in g_home is shared state: the first call that
 * needs it creates the folder and sets the process's variables, and later calls reuse it.
 * Temporary folders are made inside that home, so RemoveTestHome, called last, takes them along.
 */
#include "harness/test_env.h"

#include <ftw.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tbtest {
namespace {

std::string g_home;

// Creates each missing parent, then the folder itself: "/a/b" makes "/a/", then "/a/b", with the
// lone leading "/" skipped. Results are ignored, as mkdir also fails on a folder that already
// exists.
void MakeDirs(const std::string& path) {
  std::string cur;
  for (size_t i = 0; i < path.size(); ++i) {
    cur += path[i];
    if (path[i] == '/' && cur.size() > 1) mkdir(cur.c_str(), 0700);
  }
  mkdir(path.c_str(), 0700);
}

}  // namespace

void SetUpHeadlessEnvironment() {
  if (!g_home.empty()) return;
  // A test program started by a test makes its home inside its parent's, which goes with it.
  const char* parent = getenv("TBTEST_HOME");
  const char* base = getenv("TMPDIR");
  std::string tmpl = std::string(parent && *parent ? parent : base && *base ? base : "/tmp") + "/tbtest-XXXXXX";
  char* made = mkdtemp(&tmpl[0]);
  // The "/tmp" fallback is shared with other programs, which is why RemoveTestHome refuses to
  // delete it.
  g_home = made ? made : "/tmp";
  setenv("TBTEST_HOME", g_home.c_str(), 1);
  setenv("HOME", g_home.c_str(), 1);
  setenv("XDG_DATA_HOME", (g_home + "/.local/share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (g_home + "/.config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (g_home + "/.cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (g_home + "/run").c_str(), 1);
  MakeDirs(g_home + "/.local/share");
  MakeDirs(g_home + "/.config");
  MakeDirs(g_home + "/run");
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (!getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
  // The dummy driver has one device and the sound manager takes it: the audio library renders
  // into a sink of its own on its render thread, at the pace of a device.
  if (!getenv("VESK_AUDIO_OUTPUT")) setenv("VESK_AUDIO_OUTPUT", "null", 1);
  setenv("GALLIUM_DRIVER", "llvmpipe", 1);
  setenv("LP_NUM_THREADS", "4", 1);
  setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
}

namespace {

// Returning 0 keeps the walk going even when an entry could not be removed.
int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  if (type == FTW_DP) chmod(path, 0700);
  remove(path);
  return 0;
}

}  // namespace

void RemoveTestHome() {
  if (g_home.empty() || g_home == "/tmp") return;
  // Folders a test left without write permission are opened up first, so their entries go too.
  nftw(g_home.c_str(), [](const char* path, const struct stat* st, int type, struct FTW*) {
    if (type == FTW_D && !(st->st_mode & S_IWUSR)) chmod(path, 0700);
    return 0;
  }, 16, FTW_PHYS);
  // FTW_DEPTH visits a folder after its contents, so it is empty when removed; FTW_PHYS removes
  // symbolic links themselves and does not follow them.
  nftw(g_home.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

const std::string& TestHome() {
  SetUpHeadlessEnvironment();
  return g_home;
}

std::string MakeTempDir(const std::string& prefix) {
  std::string tmpl = TestHome() + "/" + prefix + "-XXXXXX";
  // mkdtemp replaces the X's inside tmpl, so the result is copied out before that buffer goes. A
  // failure gives an empty string.
  char* made = mkdtemp(&tmpl[0]);
  return made ? std::string(made) : std::string();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) MakeDirs(path.substr(0, slash));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  const char* old = getenv(name);
  // Unset and set-but-empty are kept apart, so the destructor can restore either exactly.
  had_ = old != nullptr;
  if (had_) old_ = old;
  setenv(name, value, 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

// The variables point at path_, so it has to be initialised before them.
ScopedUserHome::ScopedUserHome()
    : path_(MakeTempDir("home")),
      home_("HOME", path_.c_str()),
      data_("XDG_DATA_HOME", (path_ + "/.local/share").c_str()),
      config_("XDG_CONFIG_HOME", (path_ + "/.config").c_str()),
      cache_("XDG_CACHE_HOME", (path_ + "/.cache").c_str()) {
  MakeDirs(path_ + "/.local/share");
  MakeDirs(path_ + "/.config");
}

}  // namespace tbtest
