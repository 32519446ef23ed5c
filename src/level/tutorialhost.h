#pragma once
// What the tutorial processor needs of its surroundings: the click listener of the tutorial
// window's buttons, the tutorial window and its manager (the level screen's), the platform
// time, and the level screen's rectangles, arrows and zoom with the player's tutorial
// integers. The defaults stand in until the level screen is there; tests install doubles.
// GAdjournLuaCommand runs a Lua text one frame later.
#include <cstdint>

#include "core/base/str.h"
#include "core/base/task.h"
#include "core/base/vec.h"

class GGameObject;
class GLevel;
class GNavigationGrid;
class TAnimTask;
class TScript;

class TClickListener {
 public:
  virtual ~TClickListener() = default;
  virtual void OnClick() = 0;
};

class GTutorialWindowBase {
 public:
  virtual ~GTutorialWindowBase() = default;
  virtual void SetMessage(const str& text) = 0;
  // An empty name restores the control's own texture.
  virtual void SetImage(const str& texture) = 0;
  virtual void SetBackground(const str& texture) = 0;
  virtual void SetOkButton(bool visible, const str& buttonName, TClickListener* listener) = 0;
  virtual void SetupSkipButton(bool skippable, const str& buttonName, TClickListener* listener, bool fixed) = 0;
  // Index -1: every arrow.
  virtual void ShowArrow(int index, bool show) = 0;
  // Points arrow i at the screen rectangle.
  virtual void Layout(int index, const TRect& target) = 0;
};

class GTutorialWindowManagerBase {
 public:
  virtual ~GTutorialWindowManagerBase() = default;
  // False when no window of that name can be shown.
  virtual bool Show(const str& window, bool stop, int x, int y, int targetBits, int delay) = 0;
  virtual void SetTransferring(int value) = 0;
  virtual GTutorialWindowBase* GetCurrentWindow() = 0;
  virtual void Close() = 0;
};

class GTutorialClock {
 public:
  virtual ~GTutorialClock() = default;
  // Milliseconds.
  virtual uint32_t GetTime() = 0;
};
// The platform's millisecond time.
GTutorialClock* PlatformTutorialClock();

// The level screen, the hub and the player as the tutorial sees them. The base answers as
// the hub does without a level screen: the hub's level and zoom, no rectangles, no arrows,
// no player integers.
class GTutorialScreen {
 public:
  virtual ~GTutorialScreen() = default;
  virtual GLevel* GetLevel();
  virtual float GetZoom();
  // The navigation grid whose highlighted cells the tutorial sets; none by default.
  virtual GNavigationGrid* GetGrid() { return nullptr; }
  // The control of the top screen: its visual's bounds, else its global rectangle.
  virtual bool FindControlRect(const str&, TRect*) { return false; }
  // A named visual element of the level screen.
  virtual bool FindNamedRect(const str&, TRect*) { return false; }
  // The bounding rectangle of the object's visual, in screen units.
  virtual bool GetObjectRect(GGameObject*, TRect*) { return false; }
  virtual void HideLevelArrows() {}
  virtual void PlaceLevelArrow(int, const TRect&, bool) {}
  // Moves a shown arrow to the box, leaving its state (and its bobbing) as it is.
  virtual void MoveLevelArrow(int, const TRect&) {}
  virtual int GetUserInt(const str&, int def) { return def; }
  virtual void SetUserInt(const str&, int) {}
  // Onto the level screen's task list, which then owns the task; false (the task is not
  // taken) without one.
  virtual bool AddWindowTask(TAnimTask* task);
  // The platform's frame task list, null without a platform.
  virtual TTaskList* GetFrameTasks();
};

// A Lua text for a script, run on the second pass of its task list (never from inside the
// handler that posts it).
class GAdjournLuaCommand : public TTask {
 public:
  // Adds a new command to the list; false (nothing posted) without a list or a script.
  static bool Post(const str& text, TScript* script, TTaskList* list);
  bool Update() override;

 private:
  GAdjournLuaCommand(const str& text, TScript* script) : mText(text), mScript(script) {}
  str mText;
  TScript* mScript;
  bool mWaited = false;
};
