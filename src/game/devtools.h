#pragma once
// Two developer aids for level layout, both off unless the setting "devtools" is 1: the
// launcher of the outside level editor ("plotwright" in the program's folder, started with
// an argument vector and polled by the main loop, which stands still while it runs), and the
// wrapper of the optional position-writer plug-in ("Ravlet.so" in the program's folder, loaded
// by absolute path), which drives one edit of a level script at a time.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "core/base/str.h"

class GRavletObject;

// The developer tools are enabled ("devtools" = 1).
bool DevToolsEnabled();
// The process's current directory.
str CurrentDirectory();

class GProcessLauncher {
 public:
  static GProcessLauncher& Instance();
  GProcessLauncher() = default;
  ~GProcessLauncher() = default;
  GProcessLauncher(const GProcessLauncher&) = delete;
  GProcessLauncher& operator=(const GProcessLauncher&) = delete;

  // Starts the program (a name in the program's folder; "x.exe" stands for "x") with the
  // arguments. False while a child is held, when the tools are off or the start failed.
  bool Start(const std::string& program, const std::vector<std::string>& arguments);
  // The level editor on the levels' stage file and the level number.
  bool StartLevelEditor(int level);
  // -1 without a child (or when its state cannot be read), 1 while it runs, 0 once it ended
  // (the child is forgotten and the editor-closed handler runs).
  int Poll();
  bool HasChild() const { return mPid > 0; }

  // Runs when the editor ended; by default the modal windows through "stop_game" close.
  void SetEditorClosedHandler(std::function<void()> handler) { mOnClosed = std::move(handler); }
  // Test seam: the folder programs start from (empty: the program's own folder).
  static void SetProgramFolderForTesting(const std::string& folder);
  // The path a program name maps to.
  static std::string ProgramPath(const std::string& program);

 private:
  pid_t mPid = 0;
  std::function<void()> mOnClosed;
};

class GRavletPlugin {
 public:
  enum State { kUninitialised = 0, kNoLoader = 1, kReady = 2, kEditOpen = 3 };

  // On first use loads the plug-in (when the tools are on) and becomes ready.
  static GRavletPlugin& Instance();
  GRavletPlugin();
  // Releases an edit still open; the library stays loaded until exit.
  ~GRavletPlugin();
  GRavletPlugin(const GRavletPlugin&) = delete;
  GRavletPlugin& operator=(const GRavletPlugin&) = delete;

  // Opens an edit of the file: 1 and the edit open, or 0 (state unchanged) when the plug-in
  // is missing or its Open failed.
  int Open(const str& file, const str& table, const str& keyPath);
  // The plug-in's result in an open edit, else 0.
  int WriteObject(const str& name, int x, int y);
  // Ends the edit, writing the file; the plug-in's result (0 without an edit).
  int Finish(const str& file);
  // Ends the edit without writing; 1.
  int Cancel();
  bool IsOpen() const { return mState == kEditOpen; }
  int GetState() const { return mState; }
  bool HasPlugin() const { return mCreate != nullptr; }

 private:
  void ReleaseEdit();

  void* mModule = nullptr;
  void* mCreate = nullptr;
  GRavletObject* mEdit = nullptr;
  int mState = kUninitialised;
};
