#pragma once
// GLifeCycleObject: a field object that lives through a cycle of named states (plants in pots
// and flowerbeds). The level's tables give the states; this class decides which of them exist
// in the level, scales their times, tells the object's script when a state begins, ends or is
// replayed after loading, and offers the state's action to the player's clicks. The script
// owns the timing: it calls "CPP_OnEndLifeCycleState" when a state is over.
#include <memory>
#include <set>
#include <vector>

#include "core/base/str.h"
#include "src/objects/simpleobject.h"

class GObjectContainer;

struct GLifeCycleState {
  str name;
  int type = 0;  // the action kind of the game data's life_cycle_types, 0 when unlisted
  int delay = 0;
  int time = 0;  // scaled by the level, never negative
  int probability = 100;
};

class GLifeCycleObject : public GAcceleratedObject {
 public:
  GLifeCycleObject() = default;
  ~GLifeCycleObject() override;
  static GGameObject* Create();

  int GetTypeId() const override { return GTypeId::GLifeCycleObject; }
  bool IsKindOf(int id) const override {
    return id == GTypeId::GLifeCycleObject || GAcceleratedObject::IsKindOf(id);
  }
  str GetClassName() const override { return "GLifeCycleObject"; }
  GGameObject* Clone() const override;
  bool Load(const str& typeName, TLuaTable* table) override;
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved,
            TLuaTable* typeTable) override;

  bool OnMouseMove(const TVec2& point) override;
  bool OnMouseEnter() override;
  bool OnMouseLeave() override;
  void Activate() override;
  void Stop() override;
  void OnSceneEnd(const str& sceneName) override;
  TVec2 GetApproachPoint(TVec2& out, GGameObject* requester) override;
  bool HasLogGrid() const override { return false; }
  void OnPositionChanged(const TVec2& point, int mode) override;
  bool CanReceiveProduct(const str& name, int count) override;
  bool CanGiveProduct(const str& name) override;
  void IncBusy() override;
  void DecBusy() override;
  bool IsNotLocked(int kind) override;
  bool OnActionPlanned() override;
  bool NeedsSupply() override;
  bool IsPestTarget() override { return true; }
  bool IsPestName(const str& name) override;
  bool AllowsPlannedAction(const str&, int kind, bool force) override {
    return force || kind == kActionTake;
  }
  std::vector<str> DebugDump() override;
  bool SaveState(str& text) override;
  void ChangeVisualLayer(GVManager* from, GVManager* to) override;
  void CancelPlan() override;
  void SaveStatusState() override;
  void RestoreStatusState() override;
  void OnActivityPaused() override;
  void OnActivityResumed() override;
  bool IsFlower() const override { return mIsFlower; }

  // What the level and the game data ask through the object model.
  void SetLifePaused(bool paused) override;
  void SetLifeCycleBlocked(bool blocked) override { mBlocked = blocked; }
  str GetLifeStateName() const override;
  void ShowSeedHint(const str& seed) override { ShowHelpSeed(seed); }
  void HideSeedHint() override { HideHelpSeed(); }
  void SetPlantedSeed(const str& seed) override { mPlantedSeed = seed; }
  bool IsActiveSeed() const override { return mIsFlower; }

  virtual void StartCurrentState();
  virtual bool CheckExpanderExist(const str& stateName);
  virtual void GetCurrentStateName(str& out) const;
  virtual bool HasPlantedSeed() const { return !mPlantedSeed.IsEmpty(); }
  virtual bool IsFromHothouse() const { return mFromHothouse; }
  virtual bool IsPot() const { return mIsPot; }
  virtual void CopySkipLists(const GLifeCycleObject* other);
  virtual void ShowHelpSeed(const str& seed);
  virtual void HideHelpSeed();
  virtual str GetPlantedSeed() const { return mPlantedSeed; }
  // time + the level's spread, never below 0 (unchanged without a level).
  virtual int SpreadStateTime(int time);

  // Ends the current state early when it has the name (its end hook runs), otherwise lists
  // the name to be passed over once or always.
  void RemoveFromCycle(const str& name, bool once);
  // The script's end of a state.
  void OnEndLifeCycleState(str name, bool stop, bool jumpToLast, bool removeAction);
  // With the current state of that name: not busy any more, true.
  bool EndCurrentStateIf(const str& name);
  bool IsEmptyPot();
  // Reads the "life_cycle" sub-table; false (states unchanged) when it has none.
  bool ReadLifeCycle(TLuaTable* table);

  const std::vector<GLifeCycleState>& GetStates() const { return mStates; }
  // The current state's index; the number of states when none is current.
  int GetCurrentIndex() const { return static_cast<int>(mCurrent); }
  const GLifeCycleState* GetCurrentState() const {
    return mCurrent < mStates.size() ? &mStates[mCurrent] : nullptr;
  }
  int GetSavedIndex() const { return mSavedIndex; }
  const std::set<str>& GetSkipOnce() const { return mSkipOnce; }
  const std::set<str>& GetSkipAlways() const { return mSkipAlways; }
  bool IsBlocked() const { return mBlocked; }
  bool IsLifePaused() const { return mLifePaused; }
  bool IsNoticeEnd() const { return mNoticeEnd; }
  const str& GetOutwardTarget() const { return mOutwardTarget; }
  // The object the planner put into this one (owned).
  void SetAttachedObject(GGameObject* object);
  GGameObject* GetAttachedObject() const { return mAttached.get(); }
  GObjectContainer* GetOwningContainer() const;

 protected:
  void BindScriptFunctions() override;
  void BeginState(size_t position);
  // The hook text of a state ("OnLifeCycleBegin", "OnLifeCycleEnd", "OnLifeCycleLoad").
  void RunStateHook(const char* hook, const GLifeCycleState& state);
  void RemoveCurrentAction();
  void ScriptDeleteFromCycle(str name) { RemoveFromCycle(name, false); }
  bool ScriptCheckExpanderExist(str name) { return CheckExpanderExist(name); }
  static bool IsSeedKind(const str& name) { return name == "seed" || name == "hothouse_seed"; }

  std::vector<GLifeCycleState> mStates;
  size_t mCurrent = 0;
  int mSavedIndex = 0;
  str mOutwardTarget;
  bool mBlocked = false;
  bool mDeadSeen = false;
  bool mIsFlower = false;
  bool mFromHothouse = false;
  bool mIsPot = false;
  bool mNoticeEnd = false;
  bool mCursorShown = false;
  std::set<str> mSkipOnce;
  std::set<str> mSkipAlways;
  bool mHelpSeedShown = false;
  std::unique_ptr<GGameObject> mAttached;
  str mPlantedSeed;
  bool mLifePaused = false;
};

void RegisterLifeCycleClasses();
