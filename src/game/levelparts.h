#pragma once
// What the game core asks of the parts of a level built above it: the level logic (scenes,
// tasks, commands, the planner, the grid, the orders, the tutorial, the upgrades), the level
// screen and the visual objects. Each real class derives from its interface here and is
// installed at start-up (the hub's managers) or made through the game factory.
#include <memory>
#include <vector>

#include "core/base/str.h"
#include "core/base/vec.h"
#include "src/game/gamedata.h"
#include "src/game/gameobject.h"

class GLevel;
class GLevelStats;
class TLuaTable;
class TScript;
class TWindow;
class GVManager;
class GVObject;
class GTaskListener;

// --- Level logic made by the game factory.

// One entry of an object type's "tasks" table.
class GTaskData {
 public:
  virtual ~GTaskData() = default;
  int tickCount = 0;
  GGameObject* owner = nullptr;
  int delay = 0;
  str name;
  int subType = 0;  // 0 simple, 1 moving, 2 chasing
  int serialId = 0;
};

// An object task (simple, moving, chasing).
class GObjectTaskBase : public GBaseTimerObj {
 public:
  // Copies the description and keeps the listener; false when the task cannot run.
  virtual bool Setup(GTaskData* data, GTaskListener* listener) = 0;
  // Ends the task; it deletes itself. The flag cancels its timer.
  virtual void Destroy(bool cancel) = 0;
  // Begins the task and starts its timer: 1, or 0 when it was not ready or ended at once
  // (the task is then gone).
  virtual int Start() { return 0; }
  // Stops / restarts the task's timer: 1, or 0 without one.
  virtual int Pause() { return 0; }
  virtual int Resume() { return 0; }
  // Ends a running task early (result 1): 1, else 0.
  virtual int Interrupt(bool) { return 0; }
  // The object is back on the field after a stop.
  virtual bool ReturnToField(GGameObject*) { return false; }
  virtual str GetName() const { return str(); }
  // Tasks are told apart by the serial the factory gave them.
  virtual int GetSerialId() const { return 0; }
  // The listener goes: the task reports to nobody from now on.
  virtual void DetachListener() {}
  // Begun and not ended.
  virtual bool IsRunning() const { return false; }
};

// What listens to an object's task: the logical scene that started it.
class GTaskListener {
 public:
  virtual ~GTaskListener() = default;
  virtual void AddTask(GObjectTaskBase*) {}
  // The task is being deleted.
  virtual void RemoveTask(GObjectTaskBase*) {}
  // A moving task of the object begins: the object's route is to be filled.
  virtual void RouteToTarget(GGameObject*, int) {}
  // The object stopped on its way and is put back on the field (on a free point only).
  virtual bool PlaceAfterStop(GGameObject*, bool) { return false; }
  // A moving task ended.
  virtual void OnArrived() {}
  // The object's task ended with the result (0 done, 1 interrupted); the task is gone.
  virtual void OnTaskEnd(GGameObject*, int) {}
};

// A logical scene.
class GLogicalSceneBase {
 public:
  virtual ~GLogicalSceneBase() = default;
  // Reads the definition table; index is the number of stored scenes + 1.
  virtual bool Load(const str& name, TScript* scenesScript, TLuaTable* table, int index) = 0;
  // A new copy with the serial number.
  virtual GLogicalSceneBase* Clone(int serial) const = 0;
};

// A personage command.
class GPersonageCommandBase {
 public:
  virtual ~GPersonageCommandBase() = default;
};

// --- The level's own parts.

// An order as the hub reads it.
struct GOrderInfo {
  struct Line {
    str name;
    int wanted = 0;
    int remaining = 0;
  };
  str caption;
  int id = 0;
  std::vector<Line> products;
  float timeLimit = 0;
  float currentTime = 0;
  int state = 0;
  int canSell = 0;
  bool full = false;
  int money = 0;
  int kind = 0;  // 1 drive-up, 2 phone
  bool bouquet = false;  // the customer wants it as a bouquet
  bool hasClient = false;
  str clientTypeName;
  str clientName;
};

class GOrdersManagerBase {
 public:
  virtual ~GOrdersManagerBase() = default;
  virtual void Update(int elapsedMs) = 0;
  // Phone orders first, then drive-up orders; false when there is none with the id.
  virtual bool FindOrder(int orderId, GOrderInfo* out) = 0;
  virtual int GetProductNeedAmount(const str& product) = 0;
  virtual void UpdateProductNeeds() = 0;
  // The orders table (when there is one) puts the phone on itself.
  virtual void PlacePhoneOnTable() = 0;
  // Called before the manager is deleted.
  virtual void ReleaseViews() = 0;
  // The level's orders: the statistics, the client types and the phone and drive-up orders.
  virtual void Load(GLevelStats*, TLuaTable*, TLuaTable*, TLuaTable*) {}
  virtual void SetOrdersBlocked(bool) {}
  // The orders table's view, hidden while objects are moved.
  virtual void SetTableViewVisible(bool) {}
  // The average the hub reports at the level's end.
  virtual int GetAverage() const { return 0; }

  // The products bar's item of a product glows (seed bags ask for theirs).
  virtual void SetProductGlow(const str&, bool) {}
};
// What a level makes its orders manager with; the level logic installs it (null: none).
using GOrdersManagerMaker = std::unique_ptr<GOrdersManagerBase> (*)(GLevel* level);
inline GOrdersManagerMaker& OrdersManagerMaker() {
  static GOrdersManagerMaker maker = nullptr;
  return maker;
}

// The level's money and statistics as far as the game data and the hub use them.
class GLevelStatsBase {
 public:
  virtual ~GLevelStatsBase() = default;
  virtual void AddMoney(int amount, int bonusKind) = 0;
  virtual void ShowFlyText(const TVec2& at, const str& text) = 0;
  // A text of a loss at a field point: it sinks where a gain rises.
  virtual void ShowLossText(const TVec2& at, const str& text) { ShowFlyText(at, text); }
  virtual void CountCombo(int kind) = 0;
  virtual void AddSeedCount(const str& seed, int delta) = 0;
  // The Lua assignments of the level result.
  virtual str GetResultText() = 0;
};

// The level's animation object ("xml_anim").
class GLevelVisual {
 public:
  virtual ~GLevelVisual() = default;
  // The four colour multipliers; the colour is flagged as changed.
  virtual void SetColorMultipliers(const float multipliers[4]) = 0;
  // The visual becomes a child of the animation object; both are updated.
  virtual void AttachChild(GVObject* visual) = 0;
};

class GTutorialFilterBase {
 public:
  virtual ~GTutorialFilterBase() = default;
  virtual bool Matches(GGameObject* object) = 0;
  // The object name the filter names (exceptions of the tutorial block).
  virtual str GetObjectName() const = 0;
};

// --- The hub's managers.

class GSceneManagerBase {
 public:
  virtual ~GSceneManagerBase() = default;
  virtual void Reset() = 0;
  virtual void LoadScenes(const str& file) = 0;
  // The private script of the scenes file, null before it was loaded.
  virtual TScript* GetScenesScript() = 0;
  // The scenes that only planned the object stay and are listed in out (when given); the
  // result counts the scenes concerned.
  virtual int DetachObject(GGameObject* object, std::vector<GLogicalSceneBase*>* out = nullptr) = 0;
  virtual int AbortScenesOf(GGameObject* object) = 0;
  // No scene is current.
  virtual bool IsIdle() { return true; }
  // Expander sources: whether a running scene holds the object.
  virtual bool IsObjectInScene(GGameObject*) { return false; }
};

// The planner's seed selection: per seed kind ("seed", "hothouse_seed") the seed chosen at a
// seed sac, the seed active in a character's hands and the walking character holding that kind.
class GSeedSelectionBase {
 public:
  struct SeedEntry {
    // Held by id: the character may leave the level.
    GObjectId reserver = 0;
    str activeSeed;
    str selectedSeed;
    bool selected = false;
  };

  virtual ~GSeedSelectionBase() = default;
  virtual const str& GetActiveSeed(const str& kind) const = 0;
  virtual void SetActiveSeed(const str& kind, bool on, const str& seed) = 0;
  virtual const str& GetSelectedSeed(const str& kind) const = 0;
  virtual bool HasSelectedSeed(const str& kind) const = 0;
  virtual bool IsSelectedSeedInStock(const str& kind) const = 0;
  virtual void SetSelectedSeed(const str& kind, bool on, const str& seed) = 0;
  virtual bool Reserve(const str& kind, GGameObject* object) = 0;
  virtual bool Release(const str& kind, GGameObject* object) = 0;
  virtual const SeedEntry* FindReservedBy(const GGameObject* object) const = 0;
  virtual const SeedEntry* FindReserved(bool enabledOnly) const = 0;
  virtual void ForgetReserver(const GGameObject* object) = 0;
  virtual void ChangeSelectedSeedStock(const str& kind, int delta) = 0;
  virtual void Reset() = 0;
  virtual const SeedEntry* Find(const str& kind) const = 0;
};

class GActionPlannerBase {
 public:
  virtual ~GActionPlannerBase() = default;
  // Plans, carries, commands, seed selection and the product stock.
  virtual void ResetAll() = 0;
  // The same, keeping the product stock.
  virtual void ResetKeepStock() = 0;
  virtual void CancelPlans(GGameObject* object) = 0;
  virtual void ForgetObject(GGameObject* object) = 0;
  // The selected seed of a kind ("seed", "hothouse_seed"), empty when none.
  virtual str GetActiveSeed(const str& kind) = 0;
  // A click on a field object (direct: by the player).
  virtual void OnObjectClick(GGameObject*, bool) {}
  // The product stock: a change clamped at 0 (only for a stock that exists when asked), a
  // value (negative: 0), a count.
  virtual void AddProduct(const str&, int, bool) {}
  virtual void SetProductCount(const str&, int, bool) {}
  virtual int GetProductCount(const str&) { return 0; }
  // Move mode: the pending carry targets shown; carries that lost their target dropped.
  virtual void HighlightPendingTargets(bool) {}
  virtual void ResetExpanderCarries() {}
  // Expander sources: a waiting click on the object taken back (force: at once).
  virtual bool TryAutoServe(GGameObject*, bool) { return false; }
  // A walking character handed back by a scene (none: by nobody) gets its next work.
  virtual void CreatePersonageCommand(GGameObject*, GLogicalSceneBase*) {}
  // An object handed back: the first ready command of any character runs.
  virtual void CompleteCommandFor(GGameObject*, GLogicalSceneBase*) {}
  // Whether the character's planned action at the seed source changes the seed selection.
  virtual bool IsSeedChange(GGameObject*, GGameObject*, const str&, int) { return false; }
  // The seed selection the planner keeps (none before the planner has one).
  virtual GSeedSelectionBase* GetSeedSelection() { return nullptr; }

  // The orders' views (customers, phone, orders table).
  // Plans for the object as for a click by the level (not the player); true when a plan was made.
  virtual bool PlanObjectClick(GGameObject* object) {
    OnObjectClick(object, false);
    return false;
  }
  // The orders' product needs changed: the seed sacs that may be used are recomputed.
  virtual void RefreshSeedSacs() {}
  // Asked by the life-cycle objects and the flowerbeds.
  // The commands that hold the object let it go.
  virtual void ReleaseCommandsFor(GGameObject*) {}

  // --- Machines, sources and the storehouse.
  // Whether the stock holds n of the product.
  virtual bool HasProduct(const str& name, int n) { return GetProductCount(name) >= n; }
};

// What the hub makes its scene manager and action planner with when it has none; the level
// logic installs them at start-up (null: none).
using GSceneManagerMaker = std::unique_ptr<GSceneManagerBase> (*)();
inline GSceneManagerMaker& SceneManagerMaker() {
  static GSceneManagerMaker maker = nullptr;
  return maker;
}
using GActionPlannerMaker = std::unique_ptr<GActionPlannerBase> (*)();
inline GActionPlannerMaker& ActionPlannerMaker() {
  static GActionPlannerMaker maker = nullptr;
  return maker;
}

class GNavigationGridBase {
 public:
  virtual ~GNavigationGridBase() = default;
  virtual void Init() = 0;
  virtual void Clear() = 0;
  virtual void AddObject(GGameObject* object, bool keep) = 0;
  virtual void RemoveObject(GGameObject* object) = 0;
  // Drawing depth of something standing on the cell.
  virtual float GetCellDepth(int, int) const { return 0.0f; }
  // The placement test of an object at a screen point; the nearest usable point (false when
  // none); the cell under a screen point and a cell's screen point.
  virtual bool CanPlaceObject(GGameObject*, const TVec2&) { return true; }
  virtual bool FindFreePoint(const str&, const TVec2& point, TVec2* out) {
    *out = point;
    return true;
  }
  virtual void ScreenPointToCell(const TVec2& point, int* column, int* row) {
    *column = static_cast<int>(point.x);
    *row = static_cast<int>(point.y);
  }
  virtual TVec2 CellToScreenPoint(int column, int row) {
    return TVec2(static_cast<float>(column), static_cast<float>(row));
  }
  // The developer overlays over the playfield's visible-world rectangle.
  virtual void DrawDebugLayers(float, float, float, float) {}
  // --- Upgrades.
  // The field area's origin and size (false when unknown).
  virtual bool GetArea(TVec2*, TVec2*) { return false; }

  // --- Season objects.
  // AddObject that tells whether the object fit (without keep: false when a cell was taken).
  virtual bool StampObject(GGameObject* object, bool keep) {
    AddObject(object, keep);
    return true;
  }
};

class GUpgradesManagerBase {
 public:
  virtual ~GUpgradesManagerBase() = default;
  virtual void LoadPurchasedUpgrades(int levelNumber, bool reload, TLuaTable* table) = 0;
  virtual void ClearDefinitions() = 0;
  virtual void LoadUpgrades(const str& folder) = 0;
  // The state kept in a level's save block; its Lua text ("purchased_upgrades", "upMan").
  virtual void LoadState(TLuaTable*) {}
  virtual void SaveState(str&) {}
  // The tables an object with upgrade records loads from: 2 when an upgraded description
  // applies, which may replace the tables (new wrappers the caller deletes) and the type.
  struct LevelUpTables {
    str baseType;
    TLuaTable* entry = nullptr;
    TLuaTable* types = nullptr;
    TLuaTable* classTable = nullptr;
  };
  virtual int ReadLevelUpSeq(const str&, int, const std::vector<GObjectUpgrade>&, int, LevelUpTables*) { return 0; }
  // Objects left out of a level; bought upgrades ("carry_pot").
  virtual bool IsExcluded(const str&, int) { return false; }
  virtual bool IsPurchased(const str&) { return false; }
  // An object made with upgrades at a level; every object's name and upgrade records.
  virtual void OnObjectUpgraded(GGameObject*, int) {}
  virtual void LearnObject(const str&, const std::vector<GObjectUpgrade>&) {}
  // Trading: whether the object can be traded, the object on offer, its offer (name, first
  // and second price), the revert of the offer.
  virtual bool CanUpgrade(GGameObject*) { return false; }
  virtual void SetOfferObject(GGameObject*) {}
  virtual bool GetUpgradeOffer(GGameObject*, str*, int*, int*) { return false; }
  virtual void RevertOffer() {}
  // Products (accessories among them) in and out of stock.
  virtual void OnProductIn(const str&) {}
  virtual void OnProductOut(const str&) {}
  // --- Shop, sales and quick buy.
  // The object SetOfferObject chose (null when none or gone); forgetting it.
  virtual GGameObject* GetOfferObject() { return nullptr; }
  virtual void ClearOfferObject() {}
  // Sells the object in the sale mode (it leaves the level); false when it has no sale.
  virtual bool SellObject(GGameObject*) { return false; }
  // Products out of stock forgotten (a level starts).
  virtual void ClearOutOfStockSet() {}
  // An empty source of that name was clicked: the quick-buy popup of its refill.
  virtual void OfferQuickBuy(const str&) {}
};

class GTutorialProcessorBase {
 public:
  virtual ~GTutorialProcessorBase() = default;
  virtual void OnAction(GGameObject* object, const str& action) = 0;
  virtual bool OnClick(GGameObject* object) = 0;
  virtual void OnObjectCreated(GGameObject* object) = 0;
  virtual bool IsTutorialShown() = 0;
  virtual void CloseTutorial(bool force) = 0;
  // Loading: the shared file (then the lookups are built), a level file, the unload of what
  // a file defined; the reset at a new player; everything deleted.
  virtual bool LoadLevelTutorials(const str&) { return false; }
  virtual bool LoadTutorialFile(const str&) { return false; }
  virtual void UnloadTutorials(const str&) {}
  virtual void ResetState() {}
  virtual void DeleteAll() {}
  // The move-mode drop test for a cell.
  virtual bool IsPointAllowed(int, int) { return true; }
  virtual void ShowTutorialByName(const str&, GGameObject*, bool) {}
};
// What the hub makes its tutorial processor with on the first tutorial load; the level logic
// installs it at start-up (null before).
using GTutorialProcessorMaker = std::unique_ptr<GTutorialProcessorBase> (*)();
inline GTutorialProcessorMaker& TutorialProcessorMaker() {
  static GTutorialProcessorMaker maker = nullptr;
  return maker;
}

class GGalleryBase {
 public:
  virtual ~GGalleryBase() = default;
  // Records added during an unfinished level are dropped / kept.
  virtual void DiscardPending() = 0;
  virtual void CommitPending() = 0;
  virtual void DeletePictures(int player) = 0;
  // The player's stored gallery, from its first page.
  virtual void Reload(int player) = 0;
  // Empties the gallery and stores it empty for the current player.
  virtual void Clear() = 0;
  virtual void SaveToPrefs(int player) = 0;
};

// --- The level screen.

class GNonModalWindowManagerBase {
 public:
  virtual ~GNonModalWindowManagerBase() = default;
  // Queues a Lua text; one runs a tick in the main window script.
  virtual void PushLuaBuf(const str& text) = 0;
};

// Makes the non-modal window manager once the main script exists; the level screen's module
// installs it at start-up. The manager joins the frame tasks, which own it.
using GNonModalWindowManagerMaker = GNonModalWindowManagerBase* (*)();
inline GNonModalWindowManagerMaker& NonModalWindowManagerMaker() {
  static GNonModalWindowManagerMaker maker = nullptr;
  return maker;
}

class GGameWndBase {
 public:
  virtual ~GGameWndBase() = default;
  virtual bool LoadLevel(int levelNumber) = 0;
  virtual void SetPlayMode(int mode) = 0;
  virtual void ResetForLevelStart() = 0;
  virtual void StopFlyingScores() = 0;
  virtual void RefreshScoreText() = 0;
  virtual void SetPaused(int value, bool absolute) = 0;
  // The accelerator queue given to queue-accelerated objects.
  virtual TWindow* GetQueueAccelerator() = 0;
  // The money display.
  virtual void UpdateScoreText(int) {}
  // The screen point under the money counter, where purchases show what they cost.
  virtual TVec2 GetMoneyCounterPoint() { return TVec2(100, 60); }
  // The hint popup "status_popup_hint" shows a hint (false without it); a child window's
  // state ("level_timer_kukushka"); a particle window started ("status_goal_reached_particle").
  virtual bool ShowPopupHint(const str&) { return false; }
  virtual void SetChildState(const str&, const str&) {}
  // The seed image and its stock count (an empty name: none).
  virtual void SetSeedType(const str&, int) {}
  virtual void StartParticle(const str&) {}
  // A free flying score of the pool started with the text at the point: mode 1 (a gain) or 2,
  // the speed, the rise in pixels and the duration class (0: the point is on the screen, as
  // the HUD's are; others: a field point, which follows the view); false when all run.
  virtual bool StartFlyingScore(const str&, const TVec2&, int, float, float, int) { return false; }
  // The products bar's items and the orders bar blocked while objects are moved.
  virtual void SetBarsBlocked(bool) {}
  // The visual layers of the field and of the object being moved (null when missing).
  virtual GVManager* GetFieldLayer() { return nullptr; }
  virtual GVManager* GetMoveLayer() { return nullptr; }
  // The drop test of a moved object's four corner points: false when one lies in a HUD area
  // of its edge or leaves the world.
  virtual bool IsOutsideHudAreas(TPoint, TPoint, TPoint, TPoint) const { return true; }
  // --- Upgrades: the shop button's blinking; the seed display refreshed when it shows that seed.
  virtual void SetShopButtonBlinking(bool) {}
  virtual void RefreshSeedType(const str&, int) {}

  // The orders counter (taken and total); with open below 1 the level checks its goal.
  virtual void SetOrdersCounter(int, int, int) {}

  // The level goes: the accelerator queues forget its objects.
  virtual void ClearAcceleratorQueues() {}
  // The products bar's glow of a product.
  virtual void SetProductGlow(const str&, bool) {}
  // The booster indicator switched on, placed at the field point when one is given.
  virtual void ShowBoosterIndicator(const TVec2*) {}

  // Asked by the life-cycle objects: the seed cursor shown beside a point or hidden, and the
  // state it shows.
  virtual void ShowObjectCursor(TPoint, bool) {}
  virtual void SetObjectCursorState(const str&) {}
};

// The accelerator queue of the orders bar as the orders' views use it: objects queued under
// an order id, and every entry of an order id removed. The level screen's queue window
// implements it.
class GOrderQueueBase {
 public:
  virtual ~GOrderQueueBase() = default;
  virtual void AddCustomer(GGameObject*, int) {}
  virtual void RemoveOrder(int) {}
};

// The bouquet-making window.
class GBunchWndBase {
 public:
  virtual ~GBunchWndBase() = default;
  // The screen bounds of the named item's visual object (moved by the offsets of the
  // visual-object managers above it); false without such an item, visual or manager.
  virtual bool GetItemBounds(const str& name, float* left, float* top, float* right, float* bottom) = 0;
};

class GGameCtrlBase {
 public:
  virtual ~GGameCtrlBase() = default;
  // The scroll offset of the field view.
  virtual TVec2 GetFieldOffset() = 0;
  // The part of the screen the HUD leaves clear, in screen coordinates; empty when not known.
  virtual TRect GetClearView() { return TRect(0, 0, 0, 0); }
  // The last mouse position in screen coordinates.
  virtual TVec2 GetMouseScreenPosition() { return TVec2(-1, -1); }
  // The debug frames of the objects' rectangles.
  virtual void SetDrawObjectRects(bool) {}

  // --- Machines and sources.
  // Brings the object into view (zoom -1 keeps the zoom), keeping the value and, with
  // remember, the view to return to; the return to that view.
  virtual void ScrollToObject(GGameObject*, int, int, int, bool) {}
  virtual void RestoreView() {}
};

