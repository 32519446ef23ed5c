#pragma once
// Effects: small objects attached to a visual object that take part in its life at four
// points: before it draws (any effect may veto the drawing), after it draws, when its frame
// changes, and while it rebuilds its effective data. Effects are made by registered type
// name; a container holds them (an object's own, or a state's); the object's GVEffects also
// keeps the running ones, one list per phase, plus the list of every running effect.
// Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "core/base/animtask.h"
#include "core/base/str.h"
#include "src/gv/gvcontainer.h"
#include "src/gv/gvdata.h"

struct TDrawSpec;
class GVEffect;
class GVEffects;
class GVObject;
class TTaskList;

using GVEffectClassId = uintptr_t;

// The timer task of an effect that needs its own clock (application time): every firing
// calls the effect's Tick. The task list owns the task; when the effect goes first, the task
// ends at its next firing, and when the task goes first the effect forgets it.
class GVEffectTimer : public TAnimTask {
 public:
  explicit GVEffectTimer(GVEffect* effect) : effect_(effect) {}
  ~GVEffectTimer() override;
  bool Step() override;
  void Detach() { effect_ = nullptr; }
  GVEffect* GetEffect() const { return effect_; }

 private:
  GVEffect* effect_;
};

// The task list for timers of effects on an object: the one of the modal window of the
// object's first manager, else the platform's frame task list; null when the object is in no
// manager (or there is neither).
TTaskList* GVTaskListFor(const GVObject* object);

class GVEffect : public GVBase {
 public:
  // Phase bits of targets.
  enum Target { kUpdate = 1, kDraw = 2, kFrame = 4, kApply = 8 };

  explicit GVEffect(int targets = kUpdate) : GVBase(kGVKindEffect), targets(targets) {}
  // Leaves the lists it runs in and ends its timer.
  ~GVEffect() override;

  // "targets" (default 1), "enable" (default true), "id".
  bool Load(TXmlNode* element, GVBase* owner) override;
  // Effects are never written back.
  bool Save(TXmlNode* element) override {
    (void)element;
    return false;
  }
  // Copies id, enabled and targets.
  GVBase* CopyTo(GVBase* target) override;

  virtual const char* GetClassName() const { return "GVEffect"; }
  static GVEffectClassId ClassId() { return reinterpret_cast<GVEffectClassId>(&GVEffect::ClassId); }
  virtual bool IsKindOf(GVEffectClassId classId) const { return classId == ClassId(); }
  virtual void SetEnabled(bool on) { enabled = on; }
  virtual str GetTypeName() const { return str(); }
  // One time step; caller is the timer task that drives it.
  virtual bool Tick(TAnimTask* caller) {
    (void)caller;
    return true;
  }
  // Asked before the effect joins the running phases; false keeps it out.
  virtual bool Start() { return false; }
  // Asked before the effect leaves them; false keeps it in.
  virtual bool Stop() { return true; }
  virtual bool Bind(GVObject* object) {
    bound = object;
    return object != nullptr;
  }
  // Before the object draws itself with spec; false hides it for this frame.
  virtual bool Update(const TDrawSpec& spec) {
    (void)spec;
    return true;
  }
  // After the object has drawn itself with spec.
  virtual void Draw(const TDrawSpec& spec) { (void)spec; }
  virtual void OnFrameChanged(int previousFrame) { (void)previousFrame; }
  // While the object rebuilds its effective data.
  virtual void Apply(GVData& data) { (void)data; }

  // In the running lists of an object.
  bool IsRunning() const { return running_; }
  GVEffectTimer* GetTimer() const { return timer_; }

  int targets;
  str id;
  bool enabled = true;
  GVObject* bound = nullptr;

 protected:
  // Makes the timer on the first call (on the bound object's task list) and schedules it
  // every ms, restarting from now; false when there is no task list for it.
  bool StartTimer(int ms);
  void StopTimer();

 private:
  friend class GVEffects;
  friend class GVEffectTimer;
  GVEffectTimer* timer_ = nullptr;
  GVEffects* runner_ = nullptr;  // the set whose lists hold this effect
  bool running_ = false;
};

// Makes effects and interpolators by registered type name.
class GVEffectRegistry {
 public:
  using Creator = std::function<GVEffect*()>;
  static GVEffectRegistry& Instance();
  // A later registration of a name replaces the earlier one.
  bool Register(const str& name, Creator creator);
  // A new effect with its constructor's values, or null for a name nobody registered.
  GVEffect* Create(const str& name) const;

 private:
  GVEffectRegistry();
  std::map<str, Creator> creators_;
};

// A list of effects read from an element's children (each element name a type name), keyed
// by effect id; the effects of a state live in one.
class GVCustomEffects : public GVConteiner<GVEffect, str> {
 public:
  GVCustomEffects() : GVConteiner(kGVKindEffects, str()) {}

  GVBase* GetParent() override { return owner; }
  const GVBase* GetParent() const override { return owner; }
  // owner: the state or object that loads it. True when at least one effect was made.
  bool Load(TXmlNode* element, GVBase* owner) override;
  // Copies of the effects whose type is registered; the owner too.
  GVBase* CopyTo(GVBase* target) override;
  // Unregistered names and failed loads are skipped.
  GVEffect* CreateItem(TXmlNode* element) override;
  GVEffect* CloneItem(GVEffect* item) override;
  // Binds every effect; true when any answered true.
  bool BindAll(GVObject* object);
  // The first effect of a type name, or null.
  GVEffect* FindByType(const str& typeName) const;
  int IndexOf(const GVEffect* effect) const;

  GVBase* owner = nullptr;

 protected:
  str KeyOf(GVEffect* item) const override { return item->id; }
};

// The effect set of one visual object: its own effects, and the lists of the running ones
// (its own and those of its current state).
class GVEffects : public GVCustomEffects {
 public:
  GVEffects() = default;
  // Running effects of other containers forget this set.
  ~GVEffects() override;

  // Bounds outside the container do nothing.
  void StartEffect(int index);
  void StopEffect(int index);
  // Every effect of effects (null: this set's own).
  void StartAll(GVCustomEffects* effects);
  void StopAll(GVCustomEffects* effects);
  // The saved list := the running list; ResumeSaved starts those effects again.
  void SaveActive();
  void ResumeSaved();
  // Tick on every running effect, in start order.
  virtual bool TickAll(TAnimTask* caller);
  int GetActiveCount() const { return static_cast<int>(active_.size()); }

  // The phases. RunUpdate: true when every update effect answered true (the first false
  // ends the pass).
  bool RunUpdate(const TDrawSpec& spec);
  void RunDraw(const TDrawSpec& spec);
  void RunFrameChanged(int previousFrame);
  void RunApply(GVData& data);

  // A phase list by its bit, or the running list for 0.
  const std::vector<GVEffect*>& List(int phase) const;
  const std::vector<GVEffect*>& Saved() const { return saved_; }

  // Starts one effect: nothing when it already runs or its Start answers false.
  bool StartOne(GVEffect* effect);
  // Stops one running effect: it leaves every list when its Stop answers true.
  bool StopOne(GVEffect* effect);

 private:
  friend class GVEffect;
  std::vector<GVEffect*>* ListFor(int bit);
  // The effect is being destroyed: out of every list.
  void Forget(GVEffect* effect);
  // Keeps the effect's link to this set while any list holds it.
  void Track(GVEffect* effect);
  template <class F>
  void Run(std::vector<GVEffect*>& list, F&& call);

  std::vector<GVEffect*> update_, draw_, frame_, apply_;
  std::vector<GVEffect*> active_, saved_;
  unsigned changes_ = 0;  // counts list changes so a pass survives effects that change them
};
