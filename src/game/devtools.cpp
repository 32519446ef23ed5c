/*
 * Runs the developer tools: a level editor as a separate process and a plug-in that writes object
 * positions. Both need the setting "devtools"; the launcher checks it on each start, the plug-in
 * once, when it is constructed. The launcher holds at most one child and learns of its end only
 * through Poll, which must therefore be called repeatedly. The plug-in holds at most one edit,
 * which goes from Open through WriteObject to Finish or Cancel.
 */
#include "src/game/devtools.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "core/base/debuglog.h"
#include "core/base/settings.h"
#include "core/ui/windowmanager.h"
#include "platform/platform.h"
#include "src/game/ravlet.h"

extern char** environ;

namespace {

std::string& ProgramFolderOverride() {
  static std::string folder;
  return folder;
}

void CloseStopDialog() {
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->PopModalsThrough("stop_game");
}

}  // namespace

bool DevToolsEnabled() { return GetSettingBool("devtools"); }

str CurrentDirectory() { return str(platform::CurrentFolder()); }

// --- the launcher ----------------------------------------------------------------------------

GProcessLauncher& GProcessLauncher::Instance() {
  static GProcessLauncher launcher;
  return launcher;
}

void GProcessLauncher::SetProgramFolderForTesting(const std::string& folder) {
  ProgramFolderOverride() = folder;
}

std::string GProcessLauncher::ProgramPath(const std::string& program) {
  // Only the bare name counts: "plotwright.exe" becomes plotwright in the program's folder, and a
  // path loses its own folders.
  std::string name = program;
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  // The size test keeps a name that is nothing but ".exe" from becoming empty.
  if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0)
    name.resize(name.size() - 4);
  std::string folder = ProgramFolderOverride().empty() ? platform::ExecutableFolder() : ProgramFolderOverride();
  return folder + "/" + name;
}

bool GProcessLauncher::Start(const std::string& program, const std::vector<std::string>& arguments) {
  if (mPid > 0) return false;
  if (!DevToolsEnabled()) {
    LogPrintf("The level editor is off (the setting \"devtools\" is not 1)");
    return false;
  }
  std::string path = ProgramPath(program);
  // argv points into path and arguments without copying, so both must stay unchanged until
  // posix_spawn returns.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    // posix_spawn returns the error number itself, hence strerror(rc) and not errno.
    LogPrintf("Could not start %s: %s", path.c_str(), std::strerror(rc));
    mPid = 0;
    return false;
  }
  mPid = pid;
  return true;
}

bool GProcessLauncher::StartLevelEditor(int level) {
  return Start("plotwright.exe", {"assets/scripts/levels/stages.lua", std::to_string(level)});
}

// Returns 1 while the child runs, 0 once when it has ended, and -1 with no child or a failed wait.
int GProcessLauncher::Poll() {
  if (mPid <= 0) return -1;
  int status = 0;
  pid_t r = ::waitpid(mPid, &status, WNOHANG);
  if (r == 0) return 1;
  if (r < 0) return -1;
  // Cleared before the callback, so that the callback can start another program; Start refuses
  // while mPid is above 0.
  mPid = 0;
  if (mOnClosed) {
    mOnClosed();
  } else {
    CloseStopDialog();
  }
  return 0;
}

// --- the position-writer plug-in -------------------------------------------------------------

GRavletPlugin& GRavletPlugin::Instance() {
  static GRavletPlugin plugin;
  return plugin;
}

GRavletPlugin::GRavletPlugin() {
  if (DevToolsEnabled()) {
    mModule = platform::LoadOptionalLibrary("Ravlet.dll");
    mCreate = platform::LibrarySymbol(mModule, "CreateRavlet");
  }
  mState = kReady;
}

GRavletPlugin::~GRavletPlugin() { ReleaseEdit(); }

void GRavletPlugin::ReleaseEdit() {
  if (mEdit) mEdit->Release();
  mEdit = nullptr;
}

int GRavletPlugin::Open(const str& file, const str& table, const str& keyPath) {
  // An edit still open is dropped here without Finish.
  ReleaseEdit();
  if (!mCreate) {
    LogPrintf("Object positions cannot be written: the position-writer plug-in %s is not there "
              "or the setting \"devtools\" is not 1",
              platform::LibraryPathFor("Ravlet.dll").c_str());
    return 0;
  }
  mEdit = reinterpret_cast<GCreateRavlet>(mCreate)();
  if (!mEdit) {
    LogPrintf("The position-writer plug-in made no edit for %s", file.CStr());
    return 0;
  }
  if (mEdit->Open(file.CStr(), table.CStr(), keyPath.CStr()) == 0) {
    LogPrintf("The position-writer plug-in could not open %s", file.CStr());
    ReleaseEdit();
    return 0;
  }
  mState = kEditOpen;
  return 1;
}

int GRavletPlugin::WriteObject(const str& name, int x, int y) {
  // A failed Open after a successful one drops the edit but leaves mState at kEditOpen, so the
  // pointer is tested as well.
  if (mState != kEditOpen || !mEdit) return 0;
  return mEdit->WriteObject(name.CStr(), x, y);
}

// Gives 0 without an open edit, else the edit's own answer; the edit is released whatever that
// answer is.
int GRavletPlugin::Finish(const str& file) {
  int result = 0;
  if (mEdit) {
    result = mEdit->Finish(file.CStr());
    ReleaseEdit();
  }
  mState = kReady;
  return result;
}

int GRavletPlugin::Cancel() {
  ReleaseEdit();
  mState = kReady;
  return 1;
}
