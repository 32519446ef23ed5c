#pragma once
// GPersonage: the walking character. It walks routes over the navigation grid, carries
// products in hand within its capacity, builds its animation state names from facing,
// movement and load, plays idle animations, walks to its away point when it has nothing to
// do, and asks the planner for work whenever a task ends outside a scene.
#include <set>
#include <vector>

#include "core/base/random.h"
#include "src/objects/fieldobject.h"

class GLogicalScene;
class GSimpleObject;

class GPersonage : public GFieldObject {
 public:
  struct FreeAnimation {
    str state;
    int duration = 0;
    int season = -1;  // below 0: any season
  };

  GPersonage();
  ~GPersonage() override;
  static GGameObject* Create();

  // --- Identity and life.
  bool Tick() override;
  int GetTypeId() const override { return GTypeId::GPersonage; }
  bool IsKindOf(int id) const override { return id == GTypeId::GPersonage || GFieldObject::IsKindOf(id); }
  str GetClassName() const override { return "GPersonage"; }
  GGameObject* Clone() const override;
  bool Load(const str& typeName, TLuaTable* table) override;
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) override;
  void Activate() override;
  void OnTaskEnd(GObjectTaskBase* task, GTaskListener* listener, int result) override;
  bool IsPersonage() const override { return true; }
  const std::vector<TVec2>* GetRoute() const override { return &mRoute; }
  std::vector<TVec2>* GetRouteList() override { return &mRoute; }
  TVec2 GetApproachPoint(TVec2& out, GGameObject*) override {
    out = TVec2(0, 0);
    return out;
  }
  void SetAwayObjectName(const str& name) override { mAwayObjectName = name; }
  const str& GetAwayObjectName() const { return mAwayObjectName; }
  bool GoAway() override;
  bool HasLogGrid() const override { return false; }
  void RemoveFromLevel() override;
  void DestroyInLevel() override;
  bool IsNotLocked(int) override { return false; }
  bool SaveState(str& text) override;
  bool IsPlaceable() const override { return false; }
  int SetSimpleAnimState(const str& state) override;
  void SetCarriedObject(GFieldObject* object) override { mCarriedObject = object ? object->GetObjectId() : 0; }
  GFieldObject* GetCarriedObject() const { return AsFieldObject(FindById(mCarriedObject)); }
  void OnActivityPaused() override;
  void OnActivityResumed() override;
  bool IsBarrowWorker() const override { return mBarrowWorker; }
  // The wheelbarrow is out with the character (set by the ground heap while it holds a slot).
  void SetBarrowInUse(bool inUse) { mBarrowInUse = inUse; }
  bool IsBarrowInUse() const { return mBarrowInUse; }
  int GetTimeCounterMs() const override { return mIdleTime; }

  // --- Products.
  bool CanReceiveProduct(const str& product, int n) override;
  void ClearProducts() override;
  // The scene the trip belongs to, or none.
  bool PutProduct(const str& product, const GActionParams& item, GLogicalScene* scene);
  bool GiveProduct(GFieldObject* receiver, const str& product, GLogicalScene* scene);
  bool CanGiveProduct(GFieldObject* receiver, const str& product, GLogicalScene* scene);
  bool DropProduct(const str& product, GActionParams* out) override;
  bool PutProduct(const str& product, const GActionParams& item, GGameObject*) override {
    return PutProduct(product, item, static_cast<GLogicalScene*>(nullptr));
  }
  bool GiveProduct(GFieldObject* receiver, const str& product, GGameObject*) override {
    return GiveProduct(receiver, product, static_cast<GLogicalScene*>(nullptr));
  }
  bool ConsumeProduct(const str& product) override;

  // --- Own operations.
  int GetHeldSeedCount() const;
  void SetMaxCarry(const str& product, int n) override;
  bool CanPerform(const str& action) const;
  void CountSoldProducts(int n);
  int GetFreeCarry(const str& product) const { return mPotCount - GetHeldCount(product); }
  void ShowSeedIcon(const str& seed);
  int GetMaxCarry(const str& product) const;
  void GetTickColor(float out[4]) const;
  void PlayFreeAnimation();

  void SetFacing(int direction, bool running) override;
  int GetFacing() const { return mFacing; }
  bool IsRunning() const { return mRunning; }
  void SetPotCount(int n) override;
  int GetPotCount() const { return mPotCount; }
  int GetCarriedUnits() const { return mCarriedUnits; }
  void RebuildHandAnim();
  void RefreshIdleAnim();
  int PutObjectOnPoint(GGameObject* point, const str& typeName, const str& product, const GActionParams* item);
  int SeedFlower(GGameObject* spot, const str& product, int item);
  // Mode 0 other items, 1 a picked flower, 2 a flower taken out of its place.
  int TakeFlower(GGameObject* flower, const str& product, GLogicalScene* scene, int mode);
  // The held flower of the product (taken out of its place) goes onto the place of the pot
  // its outward wish picked; that pot leaves the level and is kept by the flower. The place
  // (also when an earlier call moved it there already), or none (nothing changed) when the
  // flower, the pot or its place is missing.
  GSimpleObject* PlaceHeldOutward(const str& product);
  int GetIdleCountdown() const { return mIdleCountdown; }
  bool IsMainCharacter() const { return mIsMainCharacter; }
  const std::vector<FreeAnimation>& GetFreeAnimations() const { return mFreeAnimations; }

 protected:
  void BindScriptFunctions() override;
  // The units one item of the product takes in hand, at most the pot count.
  int UnitsOf(const str& product) const;
  // On the nearest usable point of the grid.
  void PlaceOnFreePoint();
  // The level statistics earn the product's score unless the scene says otherwise.
  void EarnScore(GFieldObject* receiver, const str& product, GLogicalScene* scene);
  void HidePots(int shown);
  int ScriptEndDebugTask();
  void ScriptClearAway() { SetAwayObjectName(str()); }
  void ScriptSetRunAnimState() { RefreshIdleAnim(); }

  std::vector<TVec2> mRoute;
  int mPotCount = 2;
  int mCarriedUnits = 0;
  std::map<str, int> mMaxCarry;
  GObjectId mCarriedObject = 0;
  str mAwayObjectName;
  std::set<str> mBannedScenes;
  std::set<str> mAllowedScenes;
  bool mBarrowWorker = false;
  bool mBarrowInUse = false;
  int mFacing = 0;
  bool mRunning = false;
  std::vector<FreeAnimation> mFreeAnimations;
  int mIdleCountdown = 0;
  int mIdleTime = 0;
  bool mIsMainCharacter = false;
  TRandom mRandom;
};

// The walking character's class with the game factory.
void RegisterPersonageClasses();
