#pragma once
// GFlowerbed: a container laid out on the isometric grid. Its children are flowerbed points
// (places for pots of an expected type); numbered expander lines run across it, each expander
// type with its own place on every line; it owns the seed heaps at its seed points and, on
// demand, a goopher home shown while goophers attack its plants.
#include <map>
#include <vector>

#include "core/base/str.h"
#include "src/level/objectcontainer.h"

class GGoopherHome;

class GFlowerbed : public GObjectContainer {
 public:
  GFlowerbed() = default;
  ~GFlowerbed() override = default;
  static GGameObject* Create();

  int GetTypeId() const override { return GTypeId::GFlowerbed; }
  bool IsKindOf(int id) const override {
    return id == GTypeId::GFlowerbed || GObjectContainer::IsKindOf(id);
  }
  str GetClassName() const override { return "GFlowerbed"; }
  GGameObject* Clone() const override;
  bool Load(const str& typeName, TLuaTable* table) override;
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved,
            TLuaTable* typeTable) override;
  void BeginMovingState(const TVec2& point) override;
  void EndMovingState(bool cancel) override;
  void OnPositionChanged(const TVec2& point, int mode) override;
  void ChangeVisualLayer(GVManager* from, GVManager* to) override;
  void OnRemoveFromLevel() override;
  void BuildMask() override;

  // What the level asks through the object model.
  bool IsHothouse() const override { return !mOrdinary; }
  bool CreateSeedHeaps(TLuaTable* heapType, TLuaTable* emptyHeap) override {
    return CreateSeedHeaps(emptyHeap, heapType, true);
  }
  void SetSeedSacs(const std::vector<GGameObject*>& pool) override { TakeSeedHeaps(pool, true); }
  str GetCurrentItemName() const override { return mMainType; }
  int CountFreeExpanderCells(const str& type) override {
    std::vector<GNavCellPos> cells;
    GetFreeExpanderCells(type, cells);
    return static_cast<int>(cells.size());
  }

  TVec2 GetChildApproachPoint(TVec2& out, GSimpleObject* child, GGameObject* requester) override;
  GSimpleObject* FindHeapWithAction(const str& name, int kind) override;
  TVec2 GetExpanderCell(TVec2& out, const str& type, int line) override;
  bool GetMainType(str& out) override {
    out = mMainType;
    return !mMainType.IsEmpty();
  }
  GGameObject* HitTestContents(const TVec2& point) override;
  int GetLineOfCell(const GNavCellPos& cell) override;
  void EndStateOnLine(int, const str& stateName, int line) override;
  void ApplyExpanderToLine(GSimpleObject* expander, const str& stateName, int line) override;
  void OnChildNoticeEnd(const str& stateName, GSimpleObject* child) override;
  void AddGoopher() override;
  GSimpleObject* GetGoopherHome() override;
  void SetGoopherHomeHidden(bool hidden) override;
  void SetContentsVisible(bool visible) override;
  void GetFreeExpanderCells(const str& type, std::vector<GNavCellPos>& out) override;
  GSimpleObject* FindEmptyPot() override;
  bool IsOrdinaryFlowerbed() const override { return mOrdinary; }
  // The row of line i; 0 outside the lines.
  int GetLineLogY(int i) const override;
  bool AttachSeedHeap(GSimpleObject* heap) override;
  bool CreateSeedHeaps(TLuaTable* instance, TLuaTable* typeTable, bool onlyOwn) override;
  void TakeSeedHeaps(const std::vector<GGameObject*>& pool, bool onlyOwn) override;

  // The first away point (in table order) where a character would cover no place of any
  // flowerbed of the level, moved to the grid's nearest usable point; else the plain turn.
  TVec2 GetAwayPoint(TVec2& out, GGameObject* requester) override;
  // Whether a character standing with her feet at the point hides a flowerbed place.
  static bool CoversAPlace(const TVec2& feet);

  void PlaceGoopherHome();
  int GetGoopherCount() const { return mGoopherCount; }
  const std::vector<int>& GetLineRows() const { return mLineRows; }
  const std::map<str, std::vector<GNavCellPos>>& GetExpanderPlaces() const {
    return mExpanderPlaces;
  }
  // The seed heaps still alive, in seed-point order.
  std::vector<GSimpleObject*> GetSeedHeaps() const;

 protected:
  void BindScriptFunctions() override;
  void ScriptCreateExpander(str type, int line);
  // Whether a pooled heap may come to this flowerbed.
  bool AcceptsPooledHeap(GGameObject* heap, bool onlyOwn) const;
  static str HeapKey(GGameObject* heap);

  str mMainType;
  std::vector<int> mLineRows;
  std::map<str, std::vector<GNavCellPos>> mExpanderPlaces;
  bool mOrdinary = false;
  GObjectId mGoopherHome = 0;
  int mGoopherCount = 0;
  std::vector<GObjectId> mSeedHeaps;
};

class GFlowerbedPoint : public GSimpleObject {
 public:
  static GGameObject* Create();
  int GetTypeId() const override { return GTypeId::GFlowerbedPoint; }
  bool IsKindOf(int id) const override {
    return id == GTypeId::GFlowerbedPoint || GSimpleObject::IsKindOf(id);
  }
  str GetClassName() const override { return "GFlowerbedPoint"; }
  GGameObject* Clone() const override;
  bool Load(const str& typeName, TLuaTable* table) override;
  bool OnMouseEnter() override;
  bool OnMouseLeave() override;
  void Activate() override;
  void OnSceneEnd(const str& sceneName) override;
  TVec2 GetApproachPoint(TVec2& out, GGameObject* requester) override;
  bool HasLogGrid() const override { return false; }
  bool GetMainProduct(str& out) override {
    out = mExpectedPotType;
    return true;
  }
  bool IsNotLocked(int kind) override;
  bool NeedsSupply() override { return true; }
  // A free place shows its outline; a pot on it hides it.
  void SetPartner(GGameObject* partner) override;
  const str& GetExpectedPotType() const { return mExpectedPotType; }

 private:
  void OfferReceive();
  void ShowOutline();
  str mExpectedPotType;
};

class GGoopherHome : public GSimpleObject {
 public:
  static GGameObject* Create();
  int GetTypeId() const override { return GTypeId::GGoopherHome; }
  bool IsKindOf(int id) const override {
    return id == GTypeId::GGoopherHome || GSimpleObject::IsKindOf(id);
  }
  str GetClassName() const override { return "GGoopherHome"; }
  GGameObject* Clone() const override;
  TVec2 GetAwayPoint(TVec2& out, GGameObject* requester) override;
  bool HasLogGrid() const override { return false; }
  virtual void SetHomeActive(bool active);
  virtual bool IsHomeActive() const { return mActiveHome; }

 private:
  bool mActiveHome = false;
};

void RegisterFlowerbedClasses();
