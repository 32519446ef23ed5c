/*
 * Holds the platform's working state and carries out its start-up, folder, window, display and
 * cursor operations. PlatformEntry builds the record, sets its embedding flags, and then calls
 * SetupFolders and CreateMainWindow, which depend on those flags. Display requests go to the
 * renderer once there is one; before that they are kept in fields or applied to the plain window.
 * With the "-pq=" switch, full screen is the host's business and only a flag is kept here. The
 * cursor thread holds a pointer to the record, so the destructor joins it before taking anything
 * else down that it might use.
 */
#include "core/app/platformdata.h"
#include "core/base/commandline.h"
#include "core/app/platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/assets/assetmanager.h"
#include "core/base/debuglog.h"
#include "core/app/hostlink.h"
#include "core/gfx/device/renderer.h"
#include "core/gfx/renderfront.h"
#include "core/gfx/texture.h"
#include "core/gfx/vecdraw.h"
#include "core/app/eventpump.h"
#include "core/app/versionblock.h"
#include "core/files/file.h"
#include "core/files/memfile.h"
#include "core/app/platformentry.h"
#include "core/base/settings.h"
#include "core/files/stringtable.h"
#include "core/ui/windowmanager.h"
#include "platform/events.h"
#include "platform/instance.h"
#include "platform/platform.h"
#include "platform/url.h"

namespace {

// A lone "/" is kept so that the root folder does not become an empty path; "/a//" gives "/a".
std::string StripTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Makes every missing folder of the path.
bool MakeFolders(const std::string& path) {
  std::string cur;
  for (size_t i = 0; i < path.size(); ++i) {
    cur += path[i];
    // For "/a/b/c" this tries "/a/" and "/a/b/", and the call after the loop makes the last
    // folder. Results are ignored because existing parents fail too; a parent that is really
    // missing makes the last mkdir fail.
    if (path[i] == '/' && cur.size() > 1) mkdir(cur.c_str(), 0700);
  }
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // EEXIST is also reported for a plain file of that name, so the path must still prove to be a
  // folder.
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An XDG base folder: the variable when it holds an absolute path, else HOME + fallback.
std::string XdgBase(const char* variable, const char* homeRelative) {
  const char* v = getenv(variable);
  if (v && *v == '/') return StripTrailingSlash(v);
  const char* home = getenv("HOME");
  if (home && *home == '/') return StripTrailingSlash(std::string(home) + "/" + homeRelative);
  // An empty result means no usable base: SetupFolders then keeps the program folder, or for the
  // common folder uses the user folder.
  return std::string();
}

}  // namespace


TPlatformData::TPlatformData(const char* commandLine, int show, bool allowMultiple)
    : showCommand(show) {
  unicode = GetSettingBool(settingnames::kUtf8Mode);
  platform::TimeBeginPeriod(1);
  SetCommandLineText(commandLine);
  windowManager = new TWindowManager();
  stringTable = new TStringTable();
  assetManager = new TAssetManager();

  exePath = platform::ExecutablePath();
  exeFolder = platform::ExecutableFolder();
  if (exeFolder.empty() || exeFolder.back() != '/') exeFolder += '/';
  // Must be read before the chdir below, which would otherwise lose the folder the program was
  // started from.
  startupFolder = platform::CurrentFolder();
  if (chdir(exeFolder.c_str()) != 0) {
    LogPrintf("Cannot change to the program folder %s", exeFolder.c_str());
  }

  // Instance name: the executable path, lower-cased, without separators and colons.
  for (char c : exePath) {
    if (c == '/' || c == ':') continue;
    instanceName += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  }
  // For example, "/opt/Game/Run" gives the instance name "optgamerun" and the lock name
  // "optgamerun_MUTEX".
  mutexName = instanceName + "_MUTEX";
  windowClassName = instanceName + "_WNDCLASS";

  if (!allowMultiple) {
    if (!platform::AcquireInstanceLock(mutexName)) {
      // Another instance runs: bring it to the front and leave before showing anything.
      platform::SendRaiseRequest(mutexName);
      EndProcess(0);
    }
    // Remembered so that the destructor releases the lock only when this instance took it.
    instanceLockHeld = true;
  }

  startTime = platform::TimeGetTime();
  // Starting values that stay in force when SetupFolders finds or makes no user folder, or when
  // the game is embedded without "-pq=".
  userFolder = commonFolder = desktopFolder = exeFolder;

  TVersionBlock block;
  if (ReadVersionBlock(&block)) {
    version = block.version;
    gameName = GetSetting(settingnames::kGameName, block.productName);
    internalName = block.internalName;
  }
  // Reached when there is no version block, or when it and the setting gave no name.
  if (gameName.IsEmpty()) gameName = GetSetting(settingnames::kGameName, "Quillon Application");

  cursorThreadStop = false;
  // Started last, so that the thread finds the fields set above already filled in.
  cursorThread = std::thread([this] { CursorThread(this); });
}

TPlatformData::~TPlatformData() {
  platform::TimeEndPeriod(1);
  // Released here because members are destroyed only after this body, when the managers deleted
  // below would already be gone.
  systemCursorTexture.reset();
  cursorTexture.reset();
  {
    // The flag changes under the mutex so that a thread about to wait on the condition cannot miss
    // the wake-up.
    std::lock_guard<std::mutex> lock(cursorThreadMutex);
    cursorThreadStop = true;
  }
  cursorThreadWake.notify_all();
  if (cursorThread.joinable()) cursorThread.join();
  if (instanceLockHeld) platform::ReleaseInstanceLock();
  platform::StopWindowTimer();
  window.Destroy();
  platform::ResetMessageState();
  delete stringTable;
  stringTable = nullptr;
  delete windowManager;
  // Set to null because Invalidate tests this pointer, and a call during the rest of the tear-down
  // must not reach a deleted manager.
  windowManager = nullptr;
  delete assetManager;
  assetManager = nullptr;
}

str TPlatformData::DataFolderUnder(const str& base, const str& gameName) {
  std::string path = StripTrailingSlash(base.ToStdString());
  path += '/';
  // With base "/data" and game "Game": no publisher setting gives "/data/Vornic/Game", publisher
  // "Pub" gives "/data/Pub/Game", and an empty publisher gives "/data/Game".
  if (HasSetting(settingnames::kPublisher)) {
    std::string publisher = GetSetting(settingnames::kPublisher).ToStdString();
    if (!publisher.empty()) path += publisher + "/";
  } else {
    path += "Vornic/";
  }
  path += gameName.ToStdString();
  return str(StripTrailingSlash(path));
}

void TPlatformData::SetupFolders(const str& name) {
  if (!embedded || CommandLineHas("-pq=")) {
    std::string userBase = XdgBase("XDG_DATA_HOME", ".local/share");
    std::string commonBase = XdgBase("XDG_CONFIG_HOME", ".config");
    if (!userBase.empty()) {
      std::string user = DataFolderUnder(str(userBase), name).ToStdString();
      // The common and desktop folders are looked up only once the user folder exists; if it
      // cannot be made, all three stay at the program folder.
      if (MakeFolders(user)) {
        userFolder = user;
        std::string common;
        if (!commonBase.empty()) common = DataFolderUnder(str(commonBase), name).ToStdString();
        commonFolder = (!common.empty() && MakeFolders(common)) ? common : userFolder;
        char desktop[4096];
        if (GetDesktopFolder(desktop, sizeof(desktop)) == 0 && desktop[0]) {
          desktopFolder = desktop;
          if (desktopFolder.back() != '/') desktopFolder += '/';
        } else {
          desktopFolder = userFolder + "/";
        }
      }
    }
  }
  // The program folder, which may still be the value here, ends in "/", while these two fields
  // must not. The desktop folder keeps its slash.
  userFolder = StripTrailingSlash(userFolder);
  commonFolder = StripTrailingSlash(commonFolder);

  // Comes after the constructor's move to the program folder, so a relative "-wd=" path is
  // resolved from there.
  if (CommandLineHas("-wd=")) {
    str wd = CommandLineWorkingDir(GetCommandLineText());
    LogPrintf("Switching current directory to: %s", wd.CStr());
    if (chdir(wd.CStr()) != 0) LogPrintf("Cannot switch current directory to: %s", wd.CStr());
  }
}

void TPlatformData::CreateMainWindow() {
  if (GetSettingBool(settingnames::kUtf8Mode)) unicode = true;
  // A parent of 0 means no host. The test harness is exempt because its own window stands in for
  // the host and does not exist yet.
  if (mExternalWindowParent != 0 && !testHarnessMode && !HostWindowAlive()) {  // host link
    LogPrintf("Error: mExternalWindowParent is lost, exiting!");
    EndProcess(-1);
  }
  if (!window.Create("Vornic", 480, 360)) {
    // Without a window there is no display and no input: the program cannot run.
    LogPrintf("ERROR: cannot create the game window: %s", window.Error().c_str());
    platform::MessageBox("The game window could not be created: " + window.Error(), "Error",
                         platform::kMbOk | platform::kMbIconError);
    EndProcess(-1);
  }
  SetSetting(settingnames::kHwnd, str::Format("%d", static_cast<int>(window.Id())));
  if (testHarnessMode) {
    // The harness window is shown at once; otherwise the window waits for SetDisplayMode to show
    // it.
    window.SetClientSize(480, 360);
    window.Show();
  }
}

void TPlatformData::SetWindowTitle(const str& title) { window.SetTitle(title.ToStdString()); }

bool TPlatformData::SetFullScreen(bool full) {
  if (CommandLineHas("-pq=")) {
    hostFullScreenFlag = full;
    // The host does the switching, so the local display stays windowed and IsFullScreen answers
    // from the host flag.
    displayFullScreen = false;
    SendHostFullScreenRequest(full);  // host link
    return true;
  }
  // The display device decides once it exists; until then the choice is kept.
  if (TRenderer* renderer = GetDisplayRenderer()) {
    // A width of 0 means no mode has been set yet, so there is nothing to toggle and the choice is
    // only stored.
    if (displayWidth > 0) {
      bool ok = renderer->ToggleFullScreen(full);
      // Read back from the renderer, since the toggle may fail and the field must show the real
      // state.
      displayFullScreen = renderer->IsFullScreen();
      return ok;
    }
  }
  displayFullScreen = full;
  return true;
}

bool TPlatformData::IsFullScreen() const {
  if (CommandLineHas("-pq=")) return hostFullScreenFlag;
  return displayFullScreen;
}

void TPlatformData::SetDisplayMode(int width, int height, bool fullScreen) {
  if (CommandLineHas("-pq=")) {
    hostFullScreenFlag = fullScreen;
    fullScreen = false;
  }
  viewportScaleX = 1.0f;
  if (embedded) fullScreen = false;
  displayWidth = width;
  displayHeight = height;
  displayFullScreen = fullScreen;
  if (TRenderer* renderer = GetDisplayRenderer()) {
    // The last argument is true only for a real host window; the harness also has a parent id, but
    // its window is the game's own.
    renderer->SetDisplay(width, height, fullScreen, false, false,
                         embedded && !testHarnessMode && mExternalWindowParent != 0);
    displayFullScreen = renderer->IsFullScreen();
    if (TRenderFront* front = TRenderFront::Existing()) {
      // Swaps the top clip rectangle for one of the new size, so the clip stack keeps its depth
      // over repeated mode changes.
      front->PopClipRect();
      front->PushClipRect(TRect(0, 0, width, height));
    }
    // The first mode set makes the vector rasteriser and measures its line offsets.
    TVnMiniVecDraw::CreateInstance();
  } else {
    window.SetClientSize(width, height);
  }
  ShowAndRaise();
  platform::StartWindowTimer(0, 250);
}

bool TPlatformData::IsDeviceReady() const {
  TRenderer* renderer = GetDisplayRenderer();
  // Before the first mode is set there is no device to be broken, so the answer is true.
  if (!renderer || displayWidth == 0) return true;
  return !renderer->IsBroken();
}

void TPlatformData::Restore() {
  if (TRenderer* renderer = GetDisplayRenderer()) renderer->Restore();
}

void TPlatformData::KeepOnTop() {
  if (minimised) {
    // A minimised window is not raised; the short sleep keeps a polling caller from spinning.
    platform::SleepMs(50);
    return;
  }
  if (!window.HasInputFocus()) window.Raise();
}

int TPlatformData::OpenUrl(const str& url) {
  std::string program;
  if (embedded) {
    const char* host = std::strstr(GetCommandLineText(), "-host=");
    if (host) {
      char word[260] = {0};
      // 6 is the length of "-host=", and 259 characters leave room for the terminator. Reading
      // stops at a blank, so "-host=/opt/a b" yields "/opt/a".
      if (std::sscanf(host + 6, "%259s", word) == 1) program = word;
    }
  }
  int result = platform::OpenUrl(url.ToStdString(), program);
  // Tested before the general limit of 32 so that a refused address gets its own message.
  if (result == platform::kOpenUrlRefused) {
    LogPrintf("Refused to open the address '%s': only http:// and https:// addresses open",
              url.CStr());
  } else if (result <= 32) {
    LogPrintf("Could not open the address '%s'", url.CStr());
  }
  return result;
}

void TPlatformData::Invalidate() {
  if (windowManager) windowManager->Invalidate();
}

TTaskList* TPlatformData::GetTaskList() {
  return platformObject ? platformObject->GetTaskList() : nullptr;
}

bool TPlatformData::IsForeground() const { return window.HasInputFocus(); }

void TPlatformData::ShowAndRaise() {
  window.Show();
  window.Raise();
}

void TPlatformData::SetCursor(const std::shared_ptr<TTexture>& texture, int hotX, int hotY,
                              bool transient) {
  // A transient cursor leaves the stored one untouched. A lasting one is stored even while the
  // cursor is hidden, but is then not sent to the display.
  if (!transient) {
    cursorTexture = texture;
    cursorHotX = hotX;
    cursorHotY = hotY;
    if (!cursorVisible) return;
  }
  // The display device receives the image (or, for an empty one, the system cursor image
  // "__systemcursor__.png") once it exists; until then the desktop's own cursor stays.
  TRenderer* renderer = GetDisplayRenderer();
  if (!texture && !systemCursorTexture && renderer && renderer->IsReady()) {
    systemCursorTexture = TTexture::Get("__systemcursor__.png");
  }
  std::shared_ptr<TTexture> image = texture ? texture : systemCursorTexture;
  if (renderer && image) {
    TDXContext* context = renderer->GetContext();
    // The desktop cursor is hidden only when the display has taken the image and has a game image;
    // otherwise the user could be left with no pointer.
    if (context->SetMouseImage(image, hotX, hotY) && context->GetGameImage()) {
      context->HideWindowsCursor();
    }
  }
}
