#pragma once
// Flying scores: short texts that rise or sink from a point and fade. A flying object moves a
// visual object along a keyframed path of visual states over time; a flying score is a
// shadowed text control driving its own object; the level screen keeps a pool of them.
#include <cstdint>
#include <map>

#include "core/base/str.h"
#include "core/base/vec.h"
#include "src/gv/gvcontrols.h"
#include "src/gv/gvdata.h"

class GVObject;

// A visual state of a path that copies like a value.
struct GVKeyframe : GVData {
  GVKeyframe() = default;
  GVKeyframe(const GVData& other) : GVData() { Assign(other); }  // NOLINT: implicit by design
  GVKeyframe(const GVKeyframe& other) : GVData() { Assign(other); }
  GVKeyframe& operator=(const GVKeyframe& other) {
    Assign(other);
    return *this;
  }
};
// Time in seconds from the start to the visual state at that time.
using GVKeyframePath = std::map<float, GVKeyframe>;

// Where view-relative flights are drawn: the field view's origin and zoom; false without a
// field view (the flight is then drawn unconverted).
struct GFlyView {
  TVec2 origin;
  float zoom = 1.0f;
};
using GFlyViewSource = bool (*)(GFlyView* view);
// The playfield installs its own; by default the level screen's field layer at zoom 1.
void SetFlyViewSource(GFlyViewSource source);
bool GetFlyView(GFlyView* view);

class GVFlyingObject {
 public:
  virtual ~GVFlyingObject() = default;
  // A copy of the path; the duration in whole milliseconds.
  virtual void SetPath(const GVKeyframePath& path, float seconds, bool viewRelative);
  // When idle: the start time reset, running, the output shown.
  virtual void Start();
  // When running: the output hidden, idle, start time 0.
  virtual void Stop();
  virtual void ResetStartTime() { mStartTime = 0; }

  // Writes the path's state at t seconds to the output; false before the first or at and
  // after the last keyframe (the output is then hidden).
  bool Evaluate(float t);
  // One step at now (ms on the owner's clock): stops past the duration or the path's end;
  // answers whether it still runs.
  bool Advance(uint32_t now);

  bool IsRunning() const { return mRunning; }
  GVObject* GetOutput() const { return mOutput; }
  void SetOutput(GVObject* output) { mOutput = output; }
  const GVKeyframePath& GetPath() const { return mPath; }
  int GetDuration() const { return mDuration; }
  bool IsViewRelative() const { return mViewRelative; }
  uint32_t GetStartTime() const { return mStartTime; }
  TVec2 GetOrigin() const { return TVec2(mOriginX, mOriginY); }
  void SetOrigin(const TVec2& point) {
    mOriginX = point.x;
    mOriginY = point.y;
  }

 protected:
  float mOriginX = 0, mOriginY = 0;
  GVKeyframePath mPath;
  uint32_t mStartTime = 0;
  int mDuration = 0;
  bool mRunning = false;
  GVObject* mOutput = nullptr;  // not owned
  bool mViewRelative = false;
};

class GVFlyingScore : public GVShadowText, public GVFlyingObject {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  static GVFlyingScore* From(TWindow* window);
  str GetClassName() const override { return "GVFlyingScore"; }
  bool IsKindOf(TClassId id) const override;
  // The shadow text, then "fly_x", "fly_y", "duration", "path_data" and "score".
  void Init(TWindowStyle& style) override;
  // The control's post-init and the 40 ms timer.
  void PostCreate(TWindowStyle& style) override;
  bool OnTimer() override;
  // Sets the text, drives the control's object and hides it.
  void SetText(const str& text) override;
  void SetScore(int score);
  int GetScore() const { return mScore; }
  // The window's animation clock: flights stand still with it.
  void ResetStartTime() override;

 private:
  int mScore = 0;
};

// The level screen's flying scores by control name (not owned).
class GFlyingScorePool {
 public:
  // The coded centre: half the object's size.
  static constexpr int kCodedCentre = 80000;

  ~GFlyingScorePool();
  GVFlyingObject* Add(const str& name, GVFlyingObject* object);
  // The first idle one in name order; null when all run.
  GVFlyingObject* GetFree() const;
  void StopAll();
  size_t GetCount() const { return mObjects.size(); }

  // Origin at the point, then Start; false for a null object.
  bool SetStartPoint(GVFlyingObject* object, const TVec2& point);
  // A two-keyframe path from the start state moving by seconds x speed: direction 1 up, 2
  // down, 3 left, 4 right (another gives only the first keyframe), ending at alpha 0.5.
  void StartStraightFlight(GVFlyingObject* object, int direction, const GVData& start, float seconds,
                           float speed, bool viewRelative);
  // A free flying score shows the text and flies from the point (a gain rises 100 px in 2 s,
  // otherwise it sinks at 30 px/s for 1.5 s); false when none is idle.
  bool ShowFlyText(const TVec2& point, const str& text, bool gain, bool viewRelative);

 private:
  std::map<str, GVFlyingObject*> mObjects;
};
