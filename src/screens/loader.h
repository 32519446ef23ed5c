#pragma once
// TLoaderWindow: the start-up loader ("Loader"). Each step moves its progress bar
// ("LoadingProgressing") on by one percent: at 2 it loads the game data, scenes and upgrades (or,
// on a later run, drops the cached prototypes), at 8 it builds the level named by "gLevelNum" so
// that the level queues its object types, from 9 on it prepares one queued type per step
// (holding at 90 while any remain). Each 30 ms tick takes steps until 15 ms have gone or the bar
// shows 100; the tick after that hands over to the main menu.
#include <deque>

#include "core/ui/window.h"
#include "src/game/mediator.h"

class GLevel;
class TImage;
class TProgressBar;

class TLoaderWindow : public TWindow, public GLoaderWndBase {
 public:
  TLoaderWindow() = default;
  ~TLoaderWindow() override;

  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "TLoaderWindow"; }
  bool IsKindOf(TClassId id) const override;
  void PostCreate(TWindowStyle& style) override;
  // The loading tick: steps until its time is spent; false once it has handed over.
  bool OnTimer() override;

  void Step(float percent);
  // Prepares the first queued type; false when the queue is empty.
  bool PreloadNext();
  void QueuePreload(const str& objectType) override { queue_.push_back(objectType); }

  // The bar's value, or the window's own counter when the layout has no bar.
  float GetPercent() const;
  TProgressBar* GetProgressBar() const { return progress_; }
  GLevel* GetPrivateLevel() const { return level_; }
  size_t QueuedCount() const { return queue_.size(); }

  // How many times a loader has handed over to the main menu.
  static int RunCount();
  // Back to a new program run: the next loader loads everything and the profile again.
  static void ResetRuns();

 private:
  TProgressBar* progress_ = nullptr;
  TImage* grayImage_ = nullptr;
  std::deque<str> queue_;
  GLevel* level_ = nullptr;
  // Stands in for the bar when the layout lacks one, so the loading still runs its course.
  float percent_ = 0.0f;
};
