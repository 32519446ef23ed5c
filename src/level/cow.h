#pragma once
// GCow: the farm's cow. Its life-cycle states ask for food and water and offer manure and a
// product in turn, forever; while a resource state is current the cow raises a warning on the
// level's smart accelerator. The states themselves belong to the life-cycle object the cow
// is; the cow reads and moves them through GLifeCycleView.
#include <vector>

#include "src/objects/simpleobject.h"

// What the cow needs of its life cycle: the states in order with their action types, the
// current one (-1 for none) and the start of the current state.
class GLifeCycleView {
 public:
  virtual ~GLifeCycleView() = default;
  virtual int GetStateCount() const = 0;
  virtual str GetStateName(int index) const = 0;
  virtual int GetStateType(int index) const = 0;
  virtual int GetCurrentState() const = 0;
  virtual void SetCurrentState(int index) = 0;
  virtual void BeginState() = 0;
};

class GCow : public GAcceleratedObject, public GQueueAcceleratedObject {
 public:
  GCow() = default;
  ~GCow() override;
  static GGameObject* Create() { return new GCow(); }

  int GetTypeId() const override { return GTypeId::GCow; }
  // Not yet of the life-cycle kind: nothing may take the cow for a life-cycle object until it
  // is built on one.
  bool IsKindOf(int id) const override { return id == GTypeId::GCow || GAcceleratedObject::IsKindOf(id); }
  str GetClassName() const override { return "GCow"; }
  GGameObject* Clone() const override;
  bool Load(const str& typeName, TLuaTable* table) override;
  bool Init(const str& name, TLuaTable* instance, TLuaTable* tableB, TLuaTable* saved, TLuaTable* tableD) override;
  void OnSceneEnd(const str& sceneName) override;
  // By the first action: the third point for "manure", the second for "product", else the
  // first; a point the type lacks falls back to the first.
  TVec2 GetApproachPoint(TVec2& out, GGameObject* requester) override;
  bool HasLogGrid() const override { return true; }
  bool IsNotLocked(int kind) override;
  bool OnActionPlanned() override;
  bool NeedsSupply() override;
  bool IsPestTarget() override { return false; }
  bool AllowsPlannedAction(const str&, int, bool) override { return false; }
  void GetCommandSuffix(str& text) override { text += "_cow"; }
  std::vector<str> DebugDump() override;
  void OnRemoveFromLevel() override;
  void OnActivityPaused() override { ShowParts(false); }
  void OnActivityResumed() override { ShowParts(true); }
  void OnAcceleratorClick(int) override;
  void SetAcceleratorQueue(TWindow* queue) override { SetQueue(queue); }
  // The level's spread of state times is not applied to the cow.
  virtual int SpreadStateTime(int time) { return time < 0 ? 0 : time; }

  // The end of a state as the script reports it.
  void OnEndState(const str& stateName, bool stop, bool jumpToLast, bool removeAction);
  void OnNegativePoise();

  void SetLifeCycle(GLifeCycleView* cycle) { mCycle = cycle; }
  int GetGroundCount() const { return mGroundCount; }
  static bool IsResourceState(const str& name);

 protected:
  void BindScriptFunctions() override;

 private:
  void UpdateWarning();
  void ClearWarning();
  void ShowParts(bool visible);
  void ScriptEndState(str name, bool stop, bool jumpToLast, bool removeAction) {
    OnEndState(name, stop, jumpToLast, removeAction);
  }

  GLifeCycleView* mCycle = nullptr;
  int mGroundCount = 3;
};
