#pragma once
// The platform object: the engine's facade, one object reached through
// TPlatform::GetInstance, through which code gets the window manager, the string table, the
// task lists, the application clock and asks for platform services.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/event.h"
#include "core/base/str.h"
#include "core/base/task.h"
#include "core/ui/windowhost.h"

class TPlatformData;
class TWindowManager;
class TStringTable;
class TTexture;
class TAssetManager;
class TSoundManager;
struct TGuid;

class TPlatform : public TWindowHost {
 public:
  // Sets the singleton, reads "::assets/settings.xml", indexes the assets, loads the string
  // table and sets the version settings (the order of the start-up rules).
  explicit TPlatform(TPlatformData* impl);
  // Tears down in order and frees the platform record.
  ~TPlatform();
  TPlatform(const TPlatform&) = delete;
  TPlatform& operator=(const TPlatform&) = delete;

  static TPlatform* GetInstance();

  TWindowManager* GetWindowManager() const override;
  TStringTable* GetStringTable() const override;
  // The sound manager (null until InitSound made it); InitSound makes it when missing and
  // returns its Init result; DestroySound deletes the one InitSound made.
  TSoundManager* GetSoundManager() const;
  bool InitSound();
  void DestroySound();
  TAssetManager* GetAssetManager() const;

  bool AddFrameTask(TTask* task);
  bool RemoveFrameTask(TTask* task);
  TTaskList* GetFrameTaskList() const override;
  bool AddTask(TTask* task);
  bool RemoveTask(TTask* task);
  TTaskList* GetTaskList() { return &tasks_; }

  // One engine event (the event pump).
  void GetNextEvent(TEvent* event);
  // Application time in ms: the clock since start, less the time the host link paused.
  unsigned GetTime() const override;
  void Sleep(unsigned ms);
  // Asks the pump to give a quit event.
  void Quit(int exitCode);

  void SetWindowTitle(const str& title);
  bool IsForeground() const override;
  // The window system's view of the platform.
  bool IsHosted() const override;
  bool IsDisplayActive() const override;
  bool IsDisplayReady() const override;
  bool IsRelativeMouse() const override;
  void PostQuit(int exitCode) override { Quit(exitCode); }
  bool SetFullScreen(bool full);
  bool IsFullScreen() const;
  void GetDisplayMode(int* width, int* height, bool* fullScreen) const override;
  // Gives the window manager its root screen when it has none, then sets the display mode.
  void SetDisplay(int width, int height, bool fullScreen);
  void SetDisplayFlag(bool cursorVisible);
  // The mouse-cursor image and its hot spot; transient images are applied but not kept. An
  // empty texture stands for the system cursor image.
  void SetCursor(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool transient);
  // Whether the display's last present has finished (no display yet: true).
  bool IsActive() const;
  int GetMouseMode() const;
  // Opens an http:// or https:// address; the shell-style result (above 32 = started).
  int OpenUrl(const str& url) override;
  bool CopyToClipboard(const str& text);
  bool SetClipboardText(const str& text) override { return CopyToClipboard(text); }
  str GetClipboardText() override;

  // Registers the built-in cursor PNG as "__systemcursor__.png" unless such a file exists.
  static void InstallSystemCursorImage();
  static void NewGuid(TGuid* out);
  static void SetStartupStrings(const str& userFolder, const str& commonFolder,
                                const str& desktopFolder);

  TPlatformData* Impl() const { return impl_; }

 private:
  TPlatformData* impl_;
  TTaskList tasks_;
};

// Loads "::assets/settings.xml" (the start does): every child element of "settings" is a
// setting; a file that does not parse gives a log line and the settings it does give.
void LoadSettingsFile();

// The game-state plug-in libraries to load: absolute paths of the files in the program's own
// folder whose names contain ".vnmod", in name order. ".vnmod" names of the asset index (the
// asset, "user:" and "common:" folders, which any user can write) are left out with a log line.
std::vector<std::string> PluginLibraryPaths();

// The host link's total paused time in ms (0 until the host link is attached).
using HostPausedTimeSource = unsigned (*)();
void SetHostPausedTimeSource(HostPausedTimeSource source);
