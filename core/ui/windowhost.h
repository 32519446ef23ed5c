#pragma once
// What the window system asks of the platform object, which installs itself as the host
// while it lives: the window manager, the display mode and state, the frame task list, the
// time, the foreground and hosted states, the mouse mode, the quit request, web links, the
// string table and the clipboard.
#include "core/base/str.h"

class TStringTable;
class TTaskList;
class TWindowManager;

class TWindowHost {
 public:
  virtual ~TWindowHost() = default;
  virtual TWindowManager* GetWindowManager() const = 0;
  virtual void GetDisplayMode(int* width, int* height, bool* fullScreen) const = 0;
  virtual TTaskList* GetFrameTaskList() const = 0;
  // The application time in milliseconds.
  virtual unsigned GetTime() const = 0;
  // The game window (or the host window containing it) is the foreground window.
  virtual bool IsForeground() const { return true; }
  // Embedded in a host window ("-wnd=", "--axtest").
  virtual bool IsHosted() const { return false; }
  // The display device and its primary surface exist and the surface is not lost.
  virtual bool IsDisplayActive() const { return true; }
  // The display's surfaces exist.
  virtual bool IsDisplayReady() const { return true; }
  // Move events carry deltas instead of positions.
  virtual bool IsRelativeMouse() const { return false; }
  // Posts the quit message with the exit code.
  virtual void PostQuit(int /*exitCode*/) {}
  // Opens a web address in the browser; above 32 when started.
  virtual int OpenUrl(const str& /*url*/) { return 0; }
  // The string table ("strings.xml"); null when there is none.
  virtual TStringTable* GetStringTable() const { return nullptr; }
  // Puts the text on the system clipboard; false when it was refused.
  virtual bool SetClipboardText(const str& /*text*/) { return false; }
  // The clipboard's text; "" when there is none.
  virtual str GetClipboardText() { return str(); }
};

// The current host, or null when no platform object exists.
TWindowHost* GetWindowHost();
void SetWindowHost(TWindowHost* host);
