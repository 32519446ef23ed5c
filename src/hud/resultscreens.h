#pragma once
// The level's result screens: the windows "GLevelStatsValues" (after a win) and
// "GLevelTryAgainValues" (after a failed level) count the level's values up one after the
// other in the dialog's value texts, then light the star glow and fade the medal in.
#include <memory>
#include <vector>

#include "core/script/luabind.h"
#include "core/ui/window.h"

class GLevelStats;
class TImage;
class TScript;
class TText;

// Counts from start to end by step, never passing end (the step follows the direction).
class GAnimValueIterator {
 public:
  GAnimValueIterator(int start, int end, int step);
  virtual ~GAnimValueIterator() = default;
  // One step, then the subclass's action.
  virtual void Step();
  bool IsDone() const { return current_ == end_; }
  int GetCurrent() const { return current_; }
  int GetStep() const { return step_; }

 protected:
  virtual void Apply() {}

  int start_, current_, end_, step_;
};

// Writes the grouped number (in the money format when money, bold when bold) into a text.
class GScoreIterator : public GAnimValueIterator {
 public:
  GScoreIterator(TText* target, int start, int end, int step, bool bold, bool money);
  // The text shown for a value.
  static str Format(int value, bool bold, bool money);

 protected:
  void Apply() override;

 private:
  TText* target_;  // not owned; may be null
  bool bold_, money_;
};

// The image's alpha is current / 255, from the start value on (the image does not show at
// full alpha while the values before it count).
class GImageAlphaIterator : public GAnimValueIterator {
 public:
  GImageAlphaIterator(TImage* target, int start, int end, int step)
      : GAnimValueIterator(start, end, step), target_(target) {
    Apply();
  }

 protected:
  void Apply() override;

 private:
  TImage* target_;
};

// The window is shown while current is not 0.
class GWndEnableIterator : public GAnimValueIterator {
 public:
  GWndEnableIterator(TWindow* target, int start, int end, int step)
      : GAnimValueIterator(start, end, step), target_(target) {}

 protected:
  void Apply() override;

 private:
  TWindow* target_;
};

// The values the result screens count up.
struct GLevelResultValues {
  // Orders lost counts every missed call and every customer who gave up waiting (an order
  // lost again after its return counts again); missed calls are the calls among them.
  int ordersDone = 0, ordersLost = 0, missedCalls = 0;
  int productsSold = 0, fee = 0;
  int harvestBonuses = 0, upfrontBonuses = 0, gameBonuses = 0, timeBonuses = 0;
  // Money lost and spent; the money in hand at the end, as the HUD shows it.
  int moneyLost = 0, money = 0;
};
GLevelResultValues ReadResultValues(const GLevelStats& stats);
// Where the screens read them: by default the current level's statistics (all 0 without a
// level); tests install their own.
using GResultValuesSource = GLevelResultValues (*)();
void SetResultValuesSource(GResultValuesSource source);

class GLevelStatsValues : public TWindow {
 public:
  // Binds "CPP_OnLevelStatsValuesInitComplete" in the main window script.
  GLevelStatsValues();
  ~GLevelStatsValues() override;
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GLevelStatsValues"; }
  bool IsKindOf(TClassId id) const override;
  // The window takes its modal window's focus.
  void Init(TWindowStyle& style) override;
  // Fills the animators and starts the "anim_delay" timer (40 ms by default).
  void PostCreate(TWindowStyle& style) override;
  void Draw() override {}
  // One step of the running animator; the next starts once it reached its end.
  bool OnTimer() override;

  // Appends the win screen's animators for the current level's values.
  void FillStats();

  size_t GetAnimatorCount() const { return animators_.size(); }
  size_t GetRunningIndex() const { return running_; }
  bool IsFinished() const { return running_ >= animators_.size(); }
  GAnimValueIterator* GetAnimator(size_t index) const {
    return index < animators_.size() ? animators_[index].get() : nullptr;
  }

 protected:
  // A value text counting from 0 to the value; money steps are value / divisor (at least 1).
  void AddScore(const char* child, int value, int divisor, bool bold, bool money);
  void AddStarAndMedal();
  void StartAnimation(TWindowStyle& style);
  static GLevelResultValues Values();

  TScript* script_;
  size_t running_ = 0;
  std::vector<std::unique_ptr<GAnimValueIterator>> animators_;
  TLuaBindings bindings_;
};

class GLevelTryAgainValues : public GLevelStatsValues {
 public:
  // Also binds "CPP_OnLevelTryAgainValuesInitComplete".
  GLevelTryAgainValues();
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GLevelTryAgainValues"; }
  bool IsKindOf(TClassId id) const override;
  void PostCreate(TWindowStyle& style) override;

  // Appends the try-again screen's animators.
  void FillStats();
};
