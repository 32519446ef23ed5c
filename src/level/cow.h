#pragma once
// GCow: the farm's cow. Its life-cycle states ask for food and water and offer manure and a
// product in turn, forever; while a resource state is current the cow raises a warning on the
// level's smart accelerator.
#include <vector>

#include "src/level/lifecycleobject.h"

class GCow : public GLifeCycleObject, public GQueueAcceleratedObject {
 public:
  GCow() = default;
  ~GCow() override;
  static GGameObject* Create() { return new GCow(); }

  int GetTypeId() const override { return GTypeId::GCow; }
  bool IsKindOf(int id) const override { return id == GTypeId::GCow || GLifeCycleObject::IsKindOf(id); }
  str GetClassName() const override { return "GCow"; }
  GGameObject* Clone() const override;
  bool Load(const str& typeName, TLuaTable* table) override;
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) override;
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
  // The first click on a cow tells the player what she wants (popup help).
  bool OnDirectClick() override;
  void GetCommandSuffix(str& text) override { text += "_cow"; }
  std::vector<str> DebugDump() override;
  void OnRemoveFromLevel() override;
  void OnActivityPaused() override { ShowParts(false); }
  void OnActivityResumed() override { ShowParts(true); }
  void OnAcceleratorClick(int) override;
  void SetAcceleratorQueue(TWindow* queue) override { SetQueue(queue); }
  // The level's spread of state times is not applied to the cow.
  int SpreadStateTime(int time) override { return time < 0 ? 0 : time; }

  // The end of a state as the script reports it.
  void OnEndState(const str& stateName, bool stop, bool jumpToLast, bool removeAction);
  void OnNegativePoise();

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

  int mGroundCount = 3;
};
