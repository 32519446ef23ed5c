#pragma once
// The level object model: the base of everything a GGameObjectTimer can tick, the type ids of
// the field-object classes, and GGameObject, the base of every field object with the
// operations the level, the hub and the factory call. The classes themselves live above the
// game core; every operation here has a neutral default so each class overrides what it has.
#include <cstdint>
#include <vector>

#include "core/base/str.h"
#include "core/base/vec.h"

class GGameObjectTimer;
class GVObject;
class TLuaTable;
class TWindow;

// What a GGameObjectTimer ticks: a level or an object task.
class GBaseTimerObj {
 public:
  virtual ~GBaseTimerObj() = default;
  // One period; the result is not used by the timer.
  virtual bool Tick() = 0;
  // The timer that ticks this object is being destroyed.
  virtual void OnTimerDestroyed(GGameObjectTimer*) {}
};

// Type ids of the field-object classes, handed out once at start-up (AssignTypeIds). An id is
// 0 before that; ids are never stored.
namespace GTypeId {
extern int GGameObject;
extern int GSimpleObject;
extern int GAcceleratedObject;
extern int GHeapActionObject;
extern int GLifeCycleObject;
extern int GCow;
extern int GOrderClient;
extern int GOrdersPhone;
extern int GOrdersTable;
extern int GFlowerbedPoint;
extern int GGoopherHome;
extern int GSeasonObject;
extern int GObjectContainer;
extern int GFlowerbed;
extern int GPersonage;
extern int GHeapPot;
extern int GChurn;
extern int GPackMachine;
extern int GDryer;
extern int GSeedSac;
extern int GStoreHouse;
extern int GExpanderSource;
extern int GBirdies;
extern int GSourceUnitArray;
extern int GHeapGround;
extern int GCompost;
extern int GWaterPump;
extern int GPotGroundMachine;
extern int GRefrigerator;
}  // namespace GTypeId

// The process-wide counter + 1.
int NextTypeId();
// Gives every class above its id; later calls change nothing.
void AssignTypeIds();
// The id of the class of that name (0 for a name that is not one of the classes above).
int TypeIdOfClass(const str& className);

// Every object (and every copy) has its own id for as long as it lives; what holds objects
// that can go at any time keeps ids and looks them up. 0 is no object.
using GObjectId = uint32_t;

class GGameObject : public GBaseTimerObj {
 public:
  GGameObject();
  ~GGameObject() override;
  // The copy gets its own id.
  GGameObject(const GGameObject& other);
  GGameObject& operator=(const GGameObject&) = delete;

  GObjectId GetObjectId() const { return mObjectId; }
  // The living object with the id, or null (0, or an object that is gone).
  static GGameObject* FindById(GObjectId id);

  bool Tick() override { return true; }

  // Identity: the id of the object's own class, the kind test along its chain of bases.
  virtual int GetTypeId() const { return GTypeId::GGameObject; }
  virtual bool IsKindOf(int typeId) const { return typeId == GTypeId::GGameObject; }
  virtual str GetClassName() const { return "GGameObject"; }

  const str& GetName() const { return mName; }
  void SetName(const str& name) { mName = name; }
  const str& GetBaseType() const { return mBaseType; }
  void SetBaseType(const str& baseType) { mBaseType = baseType; }
  const TVec2& GetPosition() const { return mPosition; }
  void SetPosition(const TVec2& position) { mPosition = position; }

  // The container the object sits in (null for a free object), its cell there and the
  // container's number for that cell.
  GGameObject* GetContainer() const { return mContainer; }
  void SetContainerPlace(GGameObject* container, int cellNumber, int cellX, int cellY) {
    mContainer = container;
    mCellNumber = cellNumber;
    mCell[0] = cellX;
    mCell[1] = cellY;
  }
  int GetCellNumber() const { return mCellNumber; }
  int GetCellIndex(int i) const { return mCell[i & 1]; }

  // Life: the prototype load from the type table, the copy placed objects are made from, the
  // start of play, the release of the script bindings, the stop at level close, the notice
  // before the object is taken off the field (sold, replaced), the tutorial block.
  virtual bool Load(const str& name, TLuaTable* table);
  virtual GGameObject* Clone() const { return nullptr; }
  virtual void Activate() {}
  virtual void ReleaseScript() {}
  virtual void Stop() {}
  virtual void OnSell() {}
  virtual void SetTutorialBlocked(bool) {}

  // The visual object and its drawing depth (0 without one); the hit test at a field point.
  virtual GVObject* GetVisual() const { return nullptr; }
  virtual float GetVisualDepth() const { return 0.0f; }
  virtual bool HitTest(int, int) const { return false; }
  // The visual state by name; the state's duration in ms.
  virtual int SetAnimState(const str&) { return 0; }

  // Life-cycle objects.
  virtual void SetLifePaused(bool) {}
  virtual void SetLifeCycleBlocked(bool) {}
  virtual str GetLifeStateName() const { return str(); }
  virtual bool IsEnabled() const { return true; }
  virtual bool HasTask() const { return false; }
  virtual bool IsLocked() const { return false; }
  virtual void ShowSeedHint(const str&) {}
  virtual void HideSeedHint() {}
  virtual void SetPlantedSeed(const str&) {}

  // Walking characters: a named carry value ("ground" among them), whether the character
  // works with the wheelbarrow, whether it is ready for work.
  virtual void SetMaxCarry(const str&, int) {}
  // How many pot units the character carries at once.
  virtual void SetPotCount(int) {}
  virtual bool IsBarrowWorker() const { return false; }
  virtual bool IsReady() const { return true; }

  // Churns: the milk the storehouse holds.
  virtual void SetMilkAvailable(int) {}
  // Containers: let go of their children before they leave the level.
  virtual void ReleaseContents() {}
  // Queue-accelerated objects: the level window's accelerator queue.
  virtual void SetAcceleratorQueue(TWindow*) {}

  // What the level asks of a placed object: its start from its tables (the instance: its entry
  // in the level's objects; levelType: its type's entry in the level's types; saved: its block
  // of the saved level; typeTable: its type's table), its save fragment appended to the text,
  // the pointer, the play switches, leaving the level, and the move mode.
  virtual bool Init(const str& /*name*/, TLuaTable* /*instance*/, TLuaTable* /*levelType*/,
                    TLuaTable* /*saved*/, TLuaTable* /*typeTable*/) {
    return true;
  }
  virtual bool SaveState(str&) { return false; }
  virtual bool OnMouseDown(const TVec2&) { return false; }
  virtual bool OnMouseUp(const TVec2&) { return false; }
  virtual bool OnMouseMove(const TVec2&) { return false; }
  virtual bool OnMouseEnter() { return false; }
  virtual bool OnMouseLeave() { return false; }
  virtual void OnClick() {}
  virtual bool SetDisabled(bool disabled, const str&) { return !disabled; }
  virtual void Deactivate() {}
  virtual void Suspend() {}
  virtual void Resume() {}
  virtual bool IsPlaceable() const { return true; }
  virtual void OnPlaced() {}
  virtual void OnRemoveFromLevel() {}
  virtual void RemoveFromLevel() {}
  virtual void DestroyInLevel() {}
  virtual bool HasLogGrid() const { return false; }
  virtual void BeginMovingState(const TVec2&) {}
  virtual void UpdateMovingState(const TVec2&, bool) {}
  virtual void EndMovingState(bool) {}
  // What the level's load, play modes and save ask besides.
  // Containers: the object under a point inside, children (attach, place at a logical
  // cell, all made: with the saved table), expanders at a line, the pots, the seed heaps
  // from the heap tables, the level's seed sacs, the move-mode display.
  virtual GGameObject* InnerHitTest(int, int) { return nullptr; }
  virtual void AttachChild(GGameObject*) {}
  virtual void PlaceChild(GGameObject*, int, int) {}
  virtual void OnChildrenComplete(TLuaTable*) {}
  virtual bool AttachExpander(GGameObject*, int) { return false; }
  virtual bool HoldsExpander(const str&) const { return false; }
  virtual int RemoveAllPots() { return 0; }
  virtual bool IsHothouse() const { return false; }
  virtual bool CreateSeedHeaps(TLuaTable*, TLuaTable*) { return false; }
  virtual void SetSeedSacs(const std::vector<GGameObject*>&) {}
  virtual void SetMoveModeShown(bool) {}
  // The item it holds or makes (a flowerbed's seed, a pot's "ground"); fixed items stay.
  virtual str GetCurrentItemName() const { return str(); }
  virtual bool IsFixedItem() const { return false; }
  // Partners (a pot and the point it stands on) and the planted-seed test.
  virtual void SetPartner(GGameObject*) {}
  virtual GGameObject* GetPartner() const { return nullptr; }
  virtual bool IsActiveSeed() const { return false; }
  // Moving: whether it may move, its move state (2: may be placed here), its grab offset and
  // size in cells, the move mode told to every object, the developer editor.
  virtual bool CanMove() const { return false; }
  virtual int GetMovePlaceState() const { return 0; }
  virtual TVec2 GetGrabOffset() const { return TVec2(0, 0); }
  virtual TVec2 GetCellSize() const { return TVec2(0, 0); }
  virtual void BeginMoveMode() {}
  virtual void EndMoveMode() {}
  virtual void EditorDragStart(const TVec2&) {}
  virtual void EditorDrag(const TVec2&) {}
  virtual void EditorModeBegin() {}
  virtual void EditorModeEnd() {}
  // The drop restores the visual (scale 1, redrawn); the highlight effect on or off; the
  // sale-corner preview (a third of the size at the point, no highlight) or the normal view.
  virtual void RestoreMoveVisual() {}
  virtual void SetHighlightEffect(bool) {}
  virtual void ShowSaleCornerPreview(bool, const TVec2&) {}
  // New objects: hidden until introduced; buyable, with task records, placed already.
  virtual void Hide(bool) {}
  virtual bool IsBuyable() const { return false; }
  virtual int GetTaskRecordCount() const { return 0; }
  virtual bool IsPlaced() const { return false; }
  // Money when sold; a level-up (level, seq, upg_lev); an expander source (pots of a bed).
  virtual int GetSaleValue() const { return 0; }
  virtual void LevelUp(int, int, int) {}
  virtual bool IsExpanderSource() const { return false; }
  // Seed sacs: the seed they hand out.
  virtual str GetSeedType() const { return str(); }
  // Sources of units (the ground heap): the amount and a refill.
  virtual int GetUnitAmount() const { return 0; }
  virtual void AddUnits(int) {}
  // Storehouses: a stock change of a product, the product's display refreshed.
  virtual void OnStockChanged(const str&, int) {}
  virtual void RefreshStock(const str&) {}
  // Walking characters: the time counted at work, in ms.
  virtual int GetTimeCounterMs() const { return 0; }
  // The object stands at a screen point with that drawing depth.
  virtual void PlaceAt(const TVec2& point, float) { mPosition = point; }
  // Orders tables: the upgrade (a, b). Objects made at run time by the scripts: the two flags.
  virtual void UpgradeOrderTable(int, int) {}
  virtual void SetRuntimeFlags() {}
  // --- Upgrades and the shop.
  // Flowerbeds: how many cells of their lines are free for an expander of the base type.
  virtual int CountFreeExpanderCells(const str&) { return 0; }
  // Seed sacs: their seeds shown as out (or no longer).
  virtual void SetSeedsOut(bool) {}

  // The drop test of the object itself; reason 0 when it agrees.
  virtual bool CanPlace(const TVec2&, int& reason) {
    reason = 0;
    return true;
  }

 protected:
  // The copy constructor copies these one by one.
  str mName;
  str mBaseType;
  TVec2 mPosition;
  GGameObject* mContainer = nullptr;
  int mCellNumber = 0;
  int mCell[2] = {0, 0};

 private:
  GObjectId mObjectId = 0;
};
