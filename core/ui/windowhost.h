#pragma once
// What the window system asks of the platform object, which installs itself as the host
// while it lives: the window manager, the display mode, the frame task list and the time.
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
};

// The current host, or null when no platform object exists.
TWindowHost* GetWindowHost();
void SetWindowHost(TWindowHost* host);
