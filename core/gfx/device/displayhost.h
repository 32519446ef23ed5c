#pragma once
// What the display asks of the program's platform layer: the game window, the display and
// activation state, redraw requests, the cursor image and the platform's task list. The
// platform data derives from it; the platform object makes it the current host while it lives.
#include <cstdint>
#include <memory>

#include "platform/window.h"

class TTaskList;
class TTexture;

class TDisplayHost {
 public:
  TDisplayHost() = default;
  virtual ~TDisplayHost();
  TDisplayHost(const TDisplayHost&) = delete;
  TDisplayHost& operator=(const TDisplayHost&) = delete;

  // The embedded flag; the horizontal viewport scale through scaleX.
  bool GetViewportScale(float* scaleX) const;
  virtual bool IsForeground() const = 0;
  // Asks for the screen to be drawn again.
  virtual void Invalidate() = 0;
  virtual void SetCursor(const std::shared_ptr<TTexture>& texture, int hotX, int hotY,
                         bool transient) = 0;
  // The platform's task list (run from the event pump), or null.
  virtual TTaskList* GetTaskList() = 0;

  platform::Window window;
  int displayWidth = 0, displayHeight = 0;
  bool embedded = false;
  bool testHarnessMode = false;
  uint64_t mExternalWindowParent = 0;
  float viewportScaleX = 1.0f, viewportScaleY = 1.0f;
  bool deviceResetPending = false;
  bool active = true;
  bool applicationActive = true;
  bool activationNoticePending = false;
  bool minimised = false;
  bool portalModeA = false, portalModeB = false;
};

// The current host, or null when no platform object exists.
TDisplayHost* GetDisplayHost();
void SetDisplayHost(TDisplayHost* host);
