#pragma once
// A visual object: textures cut into frames, named states that play frame sequences, child
// objects that move with it, parameters and a hit tester, described in XML. The factory
// keeps one loaded prototype per description and hands out copies; a copy is attached to
// managers that draw it in depth order. Code changes the run-time data (this record) and the
// state; the object recomputes its effective data when something is dirty. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/str.h"
#include "core/base/vec.h"
#include "core/gfx/renderfront.h"
#include "src/gv/gvdata.h"
#include "src/gv/gvdrawfront.h"
#include "src/gv/gvparams.h"
#include "src/gv/gvtimer.h"

class GVChilds;
class GVEffects;
class GVFrame;
class GVFrames;
class GVHitTester;
class GVManager;
class GVState;
class GVStates;
class GVTextures;
class GVObject;
class TModalWindow;

// The animation timer of a visual object, on the task list of its first manager's modal
// window (or the platform's frame tasks).
using GVObjectTimer = TOnTimerCaller<GVObject, TModalWindow>;

class GVObject : public GVData {
 public:
  GVObject();
  ~GVObject() override;

  GVBase* GetParent() override;
  const GVBase* GetParent() const override;
  // Reads the object from an object element; owner (a GVObject or a GVChilds) is the
  // temporary parent while loading. False when it yields neither frames nor children.
  bool Load(TXmlNode* element, GVBase* owner) override;
  // Writes the object's attributes, parameters, "id", "export" and "link".
  bool Save(TXmlNode* element) override;
  // Copies into a fresh GVObject; frames, textures, the hit tester and (until attached) the
  // children are shared.
  GVBase* CopyTo(GVBase* target) override;

  // Drawing and hit testing.
  virtual void Draw(const GVRect& view);
  virtual void DrawFrame(const TDrawSpec& spec, const GVFrame* frame);
  virtual GVRect GetBounds(const GVFrame* frame, bool includeChildren);
  // The union of the frames drawn now, this object's and its children's down to depth levels:
  // hidden objects and those faded out (alpha below kDrawnAlpha), with their children, are
  // left out. Empty (all zero) when nothing is drawn.
  static constexpr float kDrawnAlpha = 0.05f;
  GVRect GetDrawnBounds(int depth);
  virtual void SaveState();
  virtual void RestoreState();
  // Fills the draw specification for the frame (null: the current one).
  virtual void BuildDrawSpec(const GVFrame* frame);
  void UpdateMatrix();
  TVec2 WorldToLocal(const TVec2& point);
  bool PointInObject(const TVec2& point);
  // The first object hit, this one before its children, down to depth levels.
  GVObject* HitTest(TVec2 point, int depth, const TVec2* offset = nullptr);
  // The hit chosen by depth: a child lying deeper than this object wins.
  GVObject* HitTestTopmost(TVec2 point, int depth, const TVec2* offset = nullptr);

  // Making a loaded copy live.
  bool Attach(GVManager* manager, GVObject* parent, bool enterNormal);
  void SetParent(GVObject* newParent);
  void AddToManager(GVManager* manager, bool withChildren);
  void RemoveFromManager(GVManager* manager, bool withChildren);
  GVManager* GetManager(int n) const;

  // Recomputes the effective data (from the topmost dirty ancestor down).
  void UpdateVisual();
  bool IsDirty() const;

  // States. SetOwnState enters (apply) or queues (not apply: entered when the current
  // sequence ends) a state, falling back to "any"; it returns the state's duration in ms.
  // SetState does the same for the object and every child and returns the longest.
  int SetOwnState(uint64_t key, bool apply, int unused, bool keepFrame);
  int SetState(uint64_t key, bool apply, int unused, bool keepFrame);
  // Shows a position of the current sequence; past its end the state repeats or moves on.
  void SetFrame(int position);
  // The timer's callback: the next frame (unless paused).
  bool Tick();
  // Makes the timer when the object is in a manager and needs ticks; true when it exists.
  bool EnsureTimer();
  // Schedules the timer every ms milliseconds from now (making it when possible).
  void SetPeriod(int ms);
  // The factor on every frame delay (2: half as fast).
  void SetSpeed(float factor, bool recursive);
  GVObjectTimer* GetTimer() const { return timer; }
  // Told by a timer that its task list deleted it.
  void TimerGone(GVObjectTimer* gone);

  GVObject* FindChild(const str& childId) const;
  str GetId() const { return id; }
  GVObject* Parent() const { return parent; }
  GVFrame* GetCurrentFrame() const;
  GVState* GetCurrentState() const;
  uint64_t GetCurrentStateKey() const;
  const std::shared_ptr<GVTextures>& GetTextures() const { return textures; }
  const std::shared_ptr<GVFrames>& GetFrames() const { return frames; }
  int ChildCount() const;
  GVObject* ChildAt(int position) const;
  const TDrawSpec* GetDrawSpec() const { return drawSpec; }

  GVData descData;
  GVData effective;
  GVData fromParent;
  TMat3 parentMatrix;
  int link = 2;
  GVObjectTimer* timer = nullptr;
  std::shared_ptr<GVFrames> frames;
  std::shared_ptr<GVTextures> textures;
  GVParams params;
  GVStates* states = nullptr;
  GVChilds* children = nullptr;
  GVEffects* effects = nullptr;
  int frameIndex = -1, stateIndex = -1;
  float speed = 1.0f;
  str id;
  std::shared_ptr<GVHitTester> hitTester;
  TDrawSpec* drawSpec = nullptr;
  GVObject* parent = nullptr;
  std::vector<GVManager*> managers;
  bool paused = false;
  int cropWidth = -1, cropHeight = -1;
  uint64_t savedState = 0;

 private:
  void UpdateHere();
  void HandDown(int stage);
  void EndOfSequence();
  // Schedules the timer at the current state's period (a timer made for a playing state).
  void ScheduleForCurrentState();
  void LoadHitTester(TXmlNode* element);
};
