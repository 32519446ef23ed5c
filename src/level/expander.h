#pragma once
// Expander sources: field objects standing on a numbered line of a container that serve the
// life-cycle objects of that line in one state (the expander's main product). GExpanderSource
// works for the length of its "work" task, started and ended by its script; GBirdies flies
// from one served object (victim) to the next and ends the state at each. Both may be dragged
// onto a free place of any container's line, or carried there by a walking character.
//
// Served objects, victims and containers are held by object id and looked up on every use:
// the level may delete any of them at any time.
#include <map>
#include <vector>

#include "core/base/str.h"
#include "src/objects/cellgeometry.h"
#include "src/objects/simpleobject.h"

class GLifeCycleObject;
class GObjectContainer;
class GVObject;

class GExpanderSource : public GHeapActionObject {
 public:
  GExpanderSource();
  ~GExpanderSource() override;
  static GGameObject* Create();

  int GetTypeId() const override { return GTypeId::GExpanderSource; }
  bool IsKindOf(int id) const override { return id == GTypeId::GExpanderSource || GHeapActionObject::IsKindOf(id); }
  str GetClassName() const override { return "GExpanderSource"; }
  GGameObject* Clone() const override;
  bool Load(const str& typeName, TLuaTable* table) override;
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) override;
  bool HasLogGrid() const override { return true; }
  void BeginMovingState(const TVec2& point) override;
  void EndMovingState(bool cancel) override;
  // The point's cell: true on a free place of some container's line (count 1: the verdict
  // stands alone).
  bool CanPlace(const TVec2& point, int& count) override;
  // The drop's target container while one is found, else the container it stands on; the
  // row is the footprint row of the line.
  GGameObject* GetPlacementContainer(int& row) override;
  bool GetMainProduct(str& out) override;
  bool OnActionPlanned() override;
  bool NeedsSupply() override { return false; }
  void GetCommandSuffix(str& action) override;
  void OnActivityPaused() override;
  void OnActivityResumed() override;

  // What the container asks.
  GObjectListener<GSimpleObject>* GetExpanderLink() override { return &mLink; }
  bool IsExpanderFree() override { return !mReserved && !IsWorking(); }
  void TendLineChild(GSimpleObject* child) override { Tend(child); }
  void ReleaseLineChild(GSimpleObject* child) override { Release(child); }
  void OnLineChildNotice(GSimpleObject* child) override { Notice(child); }
  str GetSourcerName() const override { return mSourcer; }
  bool IsExpanderWorking() const override { return IsWorking(); }

  // The expander branch; the bool forms answer false for objects that are not life-cycle
  // objects (and do nothing with them).
  virtual bool IsWorking() const { return mWorking; }
  virtual void SetWorking() { mWorking = true; }
  virtual bool Notice(GSimpleObject* child);
  virtual bool Tend(GSimpleObject* child);
  virtual bool Release(GSimpleObject* child);
  // The product stock holds the work amount of the main product.
  virtual bool HasStockForWork();
  virtual void OnMoveStarted() {}
  virtual void OnEndMovingState();
  // 1: the work begins on the line; anything else: it ends.
  virtual void StartExpander(int mode);

  // The tank volume, or the container's default when it is 0.
  int GetWorkAmount();
  // The container the expander stands on (owner of its link's target), or null.
  GObjectContainer* GetHolder() const;
  int GetWorkTime() const { return mWorkTime; }
  int GetTankVolume() const { return mTankVolume; }
  std::vector<GObjectId> GetServed() const { return mServed; }

  // Pending carries (the action planner reserves the expander for a walking character).
  bool IsReserved() const { return mReserved; }
  void Reserve(const str& containerName, int line);
  void ClearReservation();
  const str& GetDestinationName() const { return mDestinationName; }
  int GetDestinationLine() const { return mDestinationLine; }

  // Move mode: the place found by the last successful drop test, and where the move began.
  GObjectContainer* GetTargetContainer() const;
  int GetTargetLine() const { return mTargetLine; }
  GObjectContainer* GetOriginContainer() const;
  int GetOriginLine() const { return mOriginLine; }

 protected:
  void CopyExpander(const GExpanderSource& prototype);
  void BindScriptFunctions() override;
  void ScriptStartExpander(int mode) { StartExpander(mode); }
  // The object as a life-cycle object, or null.
  static GLifeCycleObject* AsLifeCycle(GGameObject* object);
  bool SamePlaceAsOrigin() const { return mTarget == mOrigin && mTargetLine == mOriginLine; }
  // Ends the main state on the origin line, drops the plans and scenes of this expander.
  void LeaveOriginLine();

  GObjectListener<GSimpleObject> mLink{this};
  bool mWorking = false;
  int mWorkTime = 0;
  str mSourcer;
  std::vector<GObjectId> mServed;
  std::map<GObjectId, std::vector<GNavCellPos>> mFreePlaces;
  str mDestinationName;
  int mDestinationLine = 0;
  GObjectId mTarget = 0;
  int mTargetLine = 0;
  GObjectId mOrigin = 0;
  int mOriginLine = 0;
  bool mReserved = false;
  int mTankVolume = 0;
};

class GBirdies : public GExpanderSource {
 public:
  GBirdies() = default;
  ~GBirdies() override;
  static GGameObject* Create();

  bool Tick() override;
  int GetTypeId() const override { return GTypeId::GBirdies; }
  bool IsKindOf(int id) const override { return id == GTypeId::GBirdies || GExpanderSource::IsKindOf(id); }
  str GetClassName() const override { return "GBirdies"; }
  GGameObject* Clone() const override;
  bool Load(const str& typeName, TLuaTable* table) override;
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) override;
  bool IsEnabled() const override { return !mDisabled && !mFlying; }
  bool OnActionPlanned() override;
  void GetCommandSuffix(str& action) override;
  void OnActivityPaused() override;
  void OnActivityResumed() override;

  bool Notice(GSimpleObject* child) override;
  bool Tend(GSimpleObject* child) override;
  bool HasStockForWork() override { return true; }
  void OnMoveStarted() override {}
  void OnEndMovingState() override;
  void StartExpander(int mode) override;

  // Appends a victim that is enabled and not yet listed; it becomes busy and disabled.
  void AddVictim(GSimpleObject* object);
  std::vector<GObjectId> GetVictims() const { return mVictims; }
  GObjectId GetCurrentVictim() const { return mCurrentVictim; }
  int GetCountdown() const { return mCountdown; }
  bool IsFlying() const { return mFlying; }
  GVObject* GetBirdsVisual() const { return mBirds; }
  const str& GetBirdsPrototype() const { return mBirdsPrototype; }

 private:
  void ShowBirds(bool visible);
  void SetBirdsState(const char* state);

  std::vector<GObjectId> mVictims;
  int mCountdown = 0;
  GVObject* mBirds = nullptr;
  str mBirdsName;
  str mBirdsPrototype;
  GObjectId mCurrentVictim = 0;
  bool mFlying = false;
};

// The object as an expander source, or null.
inline GExpanderSource* AsExpanderSource(GGameObject* object) { return dynamic_cast<GExpanderSource*>(object); }

// A carried expander source arrives: it leaves its container for its pending destination's
// line, its reservation and the planner's carry go, and it is shown again. False when the
// object is no expander source.
bool CompleteExpanderCarry(GGameObject* source);

// The two classes with the game factory.
void RegisterExpanderClasses();
