#pragma once
// The platform record: the state behind the platform object (window, flags the window
// procedure sets and the event pump reports, folders, the cursor thread, owned managers).
// One instance, made by PlatformEntry and owned by TPlatform.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <string>
#include <thread>

#include "core/base/random.h"
#include "core/base/str.h"
#include "core/base/task.h"
#include "core/base/commandline.h"
#include "core/gfx/device/displayhost.h"
#include "platform/window.h"

class TWindowManager;
class TStringTable;
class TPlatform;
class TTexture;
class TAssetManager;

class TPlatformData : public TDisplayHost {
 public:
  // Builds the record in start-up order: settings read now, timer period, window manager and
  // string table, executable folders, the current folder moved to the executable's folder,
  // the single-instance lock (unless allowMultiple; a second instance asks the first to come
  // to the front and ends with exit code 0), start time, folders, version block, the cursor
  // thread.
  TPlatformData(const char* commandLine, int showCommand, bool allowMultiple);
  ~TPlatformData();
  TPlatformData(const TPlatformData&) = delete;
  TPlatformData& operator=(const TPlatformData&) = delete;

  // The user, common and desktop folders (under the XDG base folders, then the publisher and
  // game folders) and the "-wd=" switch.
  void SetupFolders(const str& gameName);
  // The folder below a base folder: base + "/" + publisher part + game name, where the
  // publisher part is the setting "publisher" and "/" when that setting exists (even empty),
  // else "Vornic/". No trailing '/'.
  static str DataFolderUnder(const str& base, const str& gameName);

  // Makes the game window (hidden until the display shows it). Ends the process with -1
  // when the host window given by "-wnd=" is gone.
  void CreateMainWindow();
  void SetWindowTitle(const str& title);
  bool SetFullScreen(bool full);
  bool IsFullScreen() const;
  // Records the mode and starts the 250 ms window timer; the display device sets the mode
  // itself once it exists.
  void SetDisplayMode(int width, int height, bool fullScreen);
  void KeepOnTop();
  int OpenUrl(const str& url);
  // False while the display is flagged broken after a mode was set.
  bool IsDeviceReady() const;
  // Restores the display after a lost device.
  void Restore();
  // True when the game window holds the input focus.
  bool IsForeground() const override;
  // Shows the game window (and raises it) when a display mode is set or another instance asks.
  void ShowAndRaise();
  void SetCursor(const std::shared_ptr<TTexture>& texture, int hotX, int hotY,
                 bool transient) override;
  // Redraws through the window manager.
  void Invalidate() override;
  // The platform object's task list.
  TTaskList* GetTaskList() override;

  // --- fields (the display host holds the window, display and activation state) ---
  int showCommand = 0;
  bool cursorVisible = true;
  std::shared_ptr<TTexture> cursorTexture;
  int cursorHotX = 0, cursorHotY = 0;
  bool activationChangePending = false;
  bool closeRequested = false;
  bool repaintRequested = false;
  std::string exeFolder;    // with a trailing '/'
  std::string exePath;
  std::string userFolder;   // no trailing '/'
  std::string commonFolder; // no trailing '/'
  std::string desktopFolder;  // with a trailing '/'
  std::string startupFolder;
  uint32_t startTime = 0;
  bool activatingClickPending = false;
  uint32_t activatingClickTime = 0;
  bool mouseInside = false;
  bool mouseLeftPending = false;
  bool leaveTrackingArmed = false;
  // The mouse was last seen on the game's picture (not on the bars around it).
  bool mouseOnPicture = false;
  // The buttons pressed on the picture and not yet released (1 left, 2 right, 4 middle,
  // 8 extra): their drags go on over the bars and outside the window.
  unsigned pictureButtonsHeld = 0;
  TWindowManager* windowManager = nullptr;
  TStringTable* stringTable = nullptr;
  TAssetManager* assetManager = nullptr;  // owned
  int mouseMode = 0;
  TRandom random;
  TTaskList frameTasks;
  std::thread cursorThread;
  std::atomic<bool> cursorThreadStop{false};
  std::mutex cursorThreadMutex;
  std::condition_variable cursorThreadWake;
  str gameName, version, internalName;
  bool unicode = false;
  bool instanceLockHeld = false;
  // The display mode last asked for.
  bool displayFullScreen = false;
  bool hostFullScreenFlag = false;
  bool windowHidden = false;  // the window procedure's hidden flag
  TPlatform* platformObject = nullptr;
  // The image "__systemcursor__.png" once loaded (by the texture code).
  std::shared_ptr<TTexture> systemCursorTexture;

  // Names derived from the executable path.
  std::string instanceName, mutexName, windowClassName;
};
