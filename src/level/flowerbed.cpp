/*
 * Runs a garden bed that holds child places, expanders and seed heaps, together with the single
 * planting place and the goopher home used beside the bed. Loading turns Lua tables into line rows
 * and expander cells, which the line and expander methods then read. Seed heaps are kept as object
 * ids and placed by cell offsets from the bed, so moving, hiding, hit testing and removal treat
 * them in step with the container's own contents. A running goopher count decides when the home is
 * switched on or off. Heaps and homes can outlive a bed's stay because the level remembers them by
 * bed name.
 */
#include "src/level/flowerbed.h"

#include <cmath>
#include <memory>

#include "core/base/numeric.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "src/game/gamedata.h"
#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/game/scriptcall.h"
#include "src/gv/gvobject.h"
#include "src/level/lifecycleobject.h"
#include "src/objects/objectparts.h"

namespace {

GNavigationGridBase* Grid() {
  return GLogicalMediator::Instance().GetNavigationGrid();
}

// Gives null both for an id that finds no object and for an object of another class, so callers
// need one check.
GSimpleObject* AsSimple(GObjectId id) {
  return dynamic_cast<GSimpleObject*>(GGameObject::FindById(id));
}

// The numbers of an array table, truncated, from entry 1 up to the first gap.
std::vector<int> ReadIntArray(TLuaTable* table) {
  // A null table gives an empty list, since the loop condition tests it before the first read.
  std::vector<int> out;
  for (int i = 1; table; ++i) {
    if (!table->PushFieldAt(i)) break;
    lua_State* L = table->GetState();
    // Lua also counts a numeric string as a number here, so "7" is read as 7. The value must be
    // read before the pop takes it off the stack.
    bool number = lua_isnumber(L, -1) != 0;
    double value = number ? lua_tonumber(L, -1) : 0;
    lua_pop(L, 1);
    if (!number) break;
    out.push_back(TruncToInt(value));
  }
  return out;
}

}  // namespace

// --- GFlowerbed

GGameObject* GFlowerbed::Create() {
  return new GFlowerbed();
}

// Only settings read by Load are copied here. The seed heap ids, goopher count and home id belong
// to one placed bed and are not passed on.
GGameObject* GFlowerbed::Clone() const {
  auto* copy = new GFlowerbed();
  copy->CopyContainer(*this);
  copy->mOrdinary = mOrdinary;
  copy->mMainType = mMainType;
  copy->mLineRows = mLineRows;
  copy->mExpanderPlaces = mExpanderPlaces;
  return copy;
}

// The line rows must be read before the expander places, because each place takes its row from
// them. Without a table the bed keeps its current settings and loading still succeeds.
bool GFlowerbed::Load(const str& typeName, TLuaTable* table) {
  GObjectContainer::Load(typeName, table);
  if (!table) return true;
  mOrdinary = TruncToInt(table->GetNumber("is_flowerbed", 0)) != 0;
  mMainType = table->GetString("main_type");
  std::unique_ptr<TLuaTable> rows(table->GetTable("expanders_line_logy_index"));
  mLineRows = ReadIntArray(rows.get());
  mExpanderPlaces.clear();
  std::unique_ptr<TLuaTable> places(table->GetTable("expanders_logx"));
  ForEachTableEntry(places.get(), [&](TLuaObjectWrapper* key, TLuaObjectWrapper* value) {
    if (!key || !value->IsTable()) return;
    str type = key->GetString();
    value->Push();
    TLuaTable array(value->GetState());
    std::vector<int> columns = ReadIntArray(&array);
    std::vector<GNavCellPos> cells;
    // Column i is paired with row i, and the shorter list sets the length. Columns 4, 6 with rows
    // 2, 5, 8 give cells (4,2) and (6,5), and the third line has no place for this type.
    for (size_t i = 0; i < columns.size() && i < mLineRows.size(); ++i)
      cells.emplace_back(columns[i], mLineRows[i]);
    // A type without a single usable cell gets no entry, so lookups treat it like an unknown type.
    if (!cells.empty()) mExpanderPlaces[type] = cells;
  });
  return true;
}

void GFlowerbed::BindScriptFunctions() {
  GObjectContainer::BindScriptFunctions();
  mBindings.Member(mScript->GetState(), "CPP_CreateExpander", this,
                   &GFlowerbed::ScriptCreateExpander);
}

// Lets a level script ask for an expander on a line. The level does the work, and without a
// current level the call does nothing.
void GFlowerbed::ScriptCreateExpander(str type, int line) {
  if (GLevel* level = CurrentLevel()) level->CreateExpander(this, type, line);
}

// Contents are shown after the base has set the bed up, whatever result it returned.
bool GFlowerbed::Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved,
                      TLuaTable* typeTable) {
  bool result = GObjectContainer::Init(name, instance, levelType, saved, typeTable);
  SetContentsVisible(true);
  return result;
}

// Ids are resolved on each call, so a heap deleted elsewhere drops out instead of leaving a
// dangling pointer. The result can therefore be shorter than the id list.
std::vector<GSimpleObject*> GFlowerbed::GetSeedHeaps() const {
  std::vector<GSimpleObject*> out;
  for (GObjectId id : mSeedHeaps) {
    if (GSimpleObject* heap = AsSimple(id)) out.push_back(heap);
  }
  return out;
}

// Heaps leave the navigation grid before the move starts, while they still stand on their old
// cells. EndMovingState puts them back.
void GFlowerbed::BeginMovingState(const TVec2& point) {
  if (GNavigationGridBase* grid = Grid()) {
    for (GSimpleObject* heap : GetSeedHeaps()) grid->RemoveObject(heap);
  }
  GObjectContainer::BeginMovingState(point);
}

// The base finishes or cancels the move first, so the heaps are added to the grid at their final
// positions.
void GFlowerbed::EndMovingState(bool cancel) {
  GObjectContainer::EndMovingState(cancel);
  if (GNavigationGridBase* grid = Grid()) {
    for (GSimpleObject* heap : GetSeedHeaps()) grid->AddObject(heap, false);
  }
}

// A heap's two cell indexes are offsets from the bed's cell. With the bed at (10,12), a heap with
// indexes 3 and 1 moves to cell (13,13). The cell is read after the base call so that it reflects
// the new position.
void GFlowerbed::OnPositionChanged(const TVec2& point, int mode) {
  GObjectContainer::OnPositionChanged(point, mode);
  GNavCellPos cell = GetCell();
  for (GSimpleObject* heap : GetSeedHeaps()) {
    heap->SetPositionAndNotify(
        CellToScreen(cell.column + heap->GetCellIndex(0), cell.row + heap->GetCellIndex(1)), mode);
  }
}

void GFlowerbed::ChangeVisualLayer(GVManager* from, GVManager* to) {
  GObjectContainer::ChangeVisualLayer(from, to);
  for (GSimpleObject* heap : GetSeedHeaps()) heap->ChangeVisualLayer(from, to);
}

void GFlowerbed::SetContentsVisible(bool visible) {
  GObjectContainer::SetContentsVisible(visible);
  for (GSimpleObject* heap : GetSeedHeaps()) heap->SetVisible(visible);
}

// The mask is two cells wider and higher than the logical grid, so a 3 by 4 grid gets a 5 by 6
// mask. An empty grid counts as 0 by 0 and skips the edge tracing.
void GFlowerbed::BuildMask() {
  const uint8_t* grid = mLogGrid.empty() ? nullptr : mLogGrid.data();
  int gw = grid ? mLogWidth : 0;
  int gh = grid ? mLogHeight : 0;
  bool hadCells = !mMask.cells.empty();
  mMask.Resize(gw + 2, gh + 2);
  // Old cells have to be cleared on a rebuild, or edges from the previous grid could remain beside
  // the new ones.
  if (hadCells) mMask.ClearCells();
  if (gw > 0 && gh > 0) mMask.TraceRowEdges(grid, gw, gh);
  mMask.ComputeIsoCorners(gw, gh);
}

// --- Approach points and lines

TVec2 GFlowerbed::GetChildApproachPoint(TVec2& out, GSimpleObject* child, GGameObject*) {
  out = TVec2(kNoPoint, kNoPoint);
  if (!child) return out;
  lua_State* L = mScript->GetState();
  TLuaStackGuard guard(L);
  lua_getglobal(L, "GetApproachPoint");
  if (!lua_isfunction(L, -1)) {
    FatalCannotRunFunction("GetApproachPoint");
    return out;
  }
  lua_pushnumber(L, child->GetCellIndex(0));
  lua_pushnumber(L, child->GetCellIndex(1));
  lua_pushnumber(L, 1);
  if (mScript->RunFunction(3, 3) != 0) {
    FatalCannotRunFunction("GetApproachPoint");
    return out;
  }
  // The script returns validity, then row, then column, while cells are built column first.
  // Results 1, 2, -1 for a child at cell (10,20) give cell (9,22).
  int valid = TruncToInt(lua_tonumber(L, -3));
  int rowDelta = TruncToInt(lua_tonumber(L, -2));
  int columnDelta = TruncToInt(lua_tonumber(L, -1));
  if (valid > 0) {
    GNavCellPos cell = ScreenPointToCell(child->GetPosition());
    out = CellToScreen(cell.column + columnDelta, cell.row + rowDelta);
  }
  return out;
}

// A row that belongs to no line gives 0, the same answer as the first line, so callers cannot tell
// the two apart.
int GFlowerbed::GetLineOfCell(const GNavCellPos& cell) {
  for (size_t i = 0; i < mLineRows.size(); ++i) {
    if (mLineRows[i] == cell.row) return static_cast<int>(i);
  }
  return 0;
}

int GFlowerbed::GetLineLogY(int i) const {
  if (i < 0 || i >= static_cast<int>(mLineRows.size())) return 0;
  return mLineRows[static_cast<size_t>(i)];
}

// The result holds a cell's column and row, not screen pixels. An unknown type or a line outside
// its list leaves kNoPoint.
TVec2 GFlowerbed::GetExpanderCell(TVec2& out, const str& type, int line) {
  out = TVec2(kNoPoint, kNoPoint);
  auto it = mExpanderPlaces.find(type);
  if (it == mExpanderPlaces.end() || line < 0 || line >= static_cast<int>(it->second.size()))
    return out;
  const GNavCellPos& place = it->second[static_cast<size_t>(line)];
  out = TVec2(static_cast<float>(place.column), static_cast<float>(place.row));
  return out;
}

// Adds to the caller's list without clearing it. A cell counts as taken only by an expander of the
// same type, so another type on that cell does not block it.
void GFlowerbed::GetFreeExpanderCells(const str& type, std::vector<GNavCellPos>& out) {
  auto it = mExpanderPlaces.find(type);
  if (it == mExpanderPlaces.end()) return;
  for (const GNavCellPos& place : it->second) {
    bool taken = mExpanders.Find([&](GSimpleObject* e) {
      return e->GetBaseType() == type && e->GetCellIndex(0) == place.column &&
             e->GetCellIndex(1) == place.row;
    });
    if (!taken) out.push_back(place);
  }
}

// Children that are not life cycle objects are passed over, and the state name goes along so that
// a plant ends its state only if it matches.
void GFlowerbed::EndStateOnLine(int, const str& stateName, int line) {
  mChildren.ForEach([&](GSimpleObject* child) {
    auto* plant = dynamic_cast<GLifeCycleObject*>(child);
    if (plant && plant->GetLineNumber() == line) plant->EndCurrentStateIf(stateName);
  });
}

// Works on the plants of one line that are in the given state. Plans and scenes tied to a plant
// are dropped before its state ends, so nothing queued for the old state goes on.
void GFlowerbed::ApplyExpanderToLine(GSimpleObject* expander, const str& stateName, int line) {
  GLogicalMediator& hub = GLogicalMediator::Instance();
  int total = 0;
  mChildren.ForEach([&](GSimpleObject* child) {
    auto* plant = dynamic_cast<GLifeCycleObject*>(child);
    if (!plant || plant->GetLineNumber() != line || plant->GetLifeStateName() != stateName) return;
    if (GActionPlannerBase* planner = hub.GetActionPlanner()) {
      planner->CancelPlans(plant);
      planner->ReleaseCommandsFor(plant);
    }
    // The sum of what was detached is kept, because it decides below whether the expander's source
    // is released too.
    if (GSceneManagerBase* scenes = hub.GetSceneManager()) total += scenes->DetachObject(plant);
    // A state called "dry" selects the animation "icon_dry". Plants without a visual skip this but
    // still end their state.
    if (plant->GetVisual()) plant->SetAnimState(str::Format("icon_%s", stateName.CStr()));
    plant->EndCurrentStateIf(stateName);
  });
  // Only an expander source goes further, and only if at least one scene was detached from the
  // plants. Its sourcer is then looked up by name and detached as well.
  if (!expander || expander->GetTypeId() != GTypeId::GExpanderSource || total <= 0) return;
  str sourcer = expander->GetSourcerName();
  if (sourcer.IsEmpty()) return;
  GFieldObject* source = FindLevelObject(sourcer);
  GSceneManagerBase* scenes = hub.GetSceneManager();
  if (source && scenes) scenes->DetachObject(source);
}

GSimpleObject* GFlowerbed::FindEmptyPot() {
  GSimpleObject* found = nullptr;
  mChildren.Find([&](GSimpleObject* child) {
    auto* pot = dynamic_cast<GLifeCycleObject*>(child);
    // The exact type test shuts out derived classes, which the cast alone would let through.
    if (!pot || pot->GetTypeId() != GTypeId::GLifeCycleObject || !pot->IsEmptyPot()) return false;
    found = pot;
    return true;
  });
  return found;
}

// The container's own contents win over heaps. Among heaps the greatest depth wins, and on a tie
// the later one in the list, because the comparison accepts equal depth.
GGameObject* GFlowerbed::HitTestContents(const TVec2& point) {
  if (GGameObject* hit = GObjectContainer::HitTestContents(point)) return hit;
  GGameObject* best = nullptr;
  float bestDepth = -100000.0f;
  int x = TruncTowardZero(point.x), y = TruncTowardZero(point.y);
  for (GSimpleObject* heap : GetSeedHeaps()) {
    if (!heap->HitTest(x, y)) continue;
    float depth = heap->GetVisual() ? heap->GetVisualDepth() : 0.0f;
    if (depth >= bestDepth) {
      bestDepth = depth;
      best = heap;
    }
  }
  return best;
}

// A disabled or busy heap is skipped even if it offers the action. The first match in list order
// is returned.
GSimpleObject* GFlowerbed::FindHeapWithAction(const str& name, int) {
  for (GSimpleObject* heap : GetSeedHeaps()) {
    if (!heap->IsEnabled() || heap->GetBusyCount() > 0) continue;
    for (const GNameKind& pair : heap->GetActions().Items()) {
      if (pair.name == name && pair.kind == kActionReceive) return heap;
    }
  }
  return nullptr;
}

// --- Goophers

void GFlowerbed::OnChildNoticeEnd(const str& stateName, GSimpleObject*) {
  if (stateName != "goopher" || mGoopherCount <= 0) return;
  if (--mGoopherCount == 0) {
    if (auto* home = dynamic_cast<GGoopherHome*>(GetGoopherHome())) home->SetHomeActive(false);
  }
}

GSimpleObject* GFlowerbed::GetGoopherHome() {
  return AsSimple(mGoopherHome);
}

// The home is created once per bed name and kept by the level, so a bed that has lost its own id
// picks up the existing home again.
void GFlowerbed::AddGoopher() {
  ++mGoopherCount;
  GLevel* level = CurrentLevel();
  if (!GetGoopherHome() && level) {
    GObjectId kept = level->GetKeptGoopherHome(mName);
    if (!AsSimple(kept)) {
      GGameObject* made = level->CreateObjectOfType("goopher_home", nullptr, str());
      // A failed creation stores id 0, and the next goopher tries again.
      kept = made ? made->GetObjectId() : 0;
      level->KeepGoopherHome(mName, kept);
    }
    mGoopherHome = kept;
  }
  auto* home = dynamic_cast<GGoopherHome*>(GetGoopherHome());
  // A home that is already active stays where it is, so further goophers only raise the count.
  if (!home || home->IsHomeActive()) return;
  PlaceGoopherHome();
  home->SetHomeActive(true);
}

// Picks one of two cells by the bed's edge at random, then asks the grid for a free point near it.
// For a bed at (20,10), 6 wide and 4 high, the choices are (16,15) and (21,14).
void GFlowerbed::PlaceGoopherHome() {
  GSimpleObject* home = GetGoopherHome();
  if (!home) return;
  GNavCellPos cell = GetCell();
  GNavCellPos a(cell.column - mLogWidth + 2, cell.row + mLogHeight + 1);
  GNavCellPos b(cell.column + 1, cell.row + mLogHeight);
  GLevel* level = CurrentLevel();
  GNavCellPos chosen = (level && level->RandomInt(0, 1) == 1) ? b : a;
  // The bed's own position is the fallback when there is no grid or no free point.
  TVec2 at = mPosition;
  TVec2 free;
  GNavigationGridBase* grid = Grid();
  if (grid && grid->FindFreePoint(str(), CellToScreen(chosen.column, chosen.row), &free)) at = free;
  home->SetPositionWithDepth(at);
}

// Showing an active home places it anew, so it can reappear at the other cell. The dirty flag goes
// with each change of visibility made directly on the visual.
void GFlowerbed::SetGoopherHomeHidden(bool hidden) {
  auto* home = dynamic_cast<GGoopherHome*>(GetGoopherHome());
  if (!home) return;
  if (hidden) {
    if (GVObject* visual = home->GetVisual()) {
      visual->visible = false;
      visual->dirty = true;
    }
    if (!home->IsHomeActive()) home->SetSimpleAnimState("invisible");
  } else {
    if (GVObject* visual = home->GetVisual()) {
      visual->visible = true;
      visual->dirty = true;
    }
    if (home->IsHomeActive()) PlaceGoopherHome();
  }
}

// --- Seed heaps

str GFlowerbed::HeapKey(GGameObject* heap) {
  auto* action = dynamic_cast<GHeapActionObject*>(heap);
  return action ? action->GetMainExpectedSubtype() : str();
}

// With onlyOwn, a heap recorded for another bed is refused, but one without a recorded owner
// passes.
bool GFlowerbed::AcceptsPooledHeap(GGameObject* heap, bool onlyOwn) const {
  if (!heap) return false;
  if (onlyOwn) {
    GLevel* level = CurrentLevel();
    str owner;
    if (level && level->FindHeapOwner(HeapKey(heap), &owner) && owner != mName) return false;
  }
  // An ordinary bed accepts only heaps that are not hothouse ones, and any other bed accepts only
  // hothouse heaps.
  return heap->IsHothouse() != mOrdinary;
}

// The list size before the push picks the seed point, so the first heap gets point 0 and the
// second point 1. Without game data the heap sits on the bed's own cell.
bool GFlowerbed::AttachSeedHeap(GSimpleObject* heap) {
  if (!heap) return false;
  GGameData* data = GLogicalMediator::Instance().GetGameData();
  std::pair<int, int> offset =
      data ? data->GetSeedPoint(mBaseType, static_cast<int>(mSeedHeaps.size()))
           : std::pair<int, int>(0, 0);
  mSeedHeaps.push_back(heap->GetObjectId());
  heap->SetChildPlacement(offset.first, offset.second, 0);
  GNavCellPos cell = GetCell();
  heap->SetPositionWithDepth(CellToScreen(cell.column + offset.first, cell.row + offset.second));
  heap->SetVisible(true);
  if (GNavigationGridBase* grid = Grid()) grid->AddObject(heap, false);
  return true;
}

// Fills every seed point of the bed type, first with acceptable heaps the level already has, then
// with new ones. A failed creation stops the work with false, and the heaps attached so far stay.
bool GFlowerbed::CreateSeedHeaps(TLuaTable* instance, TLuaTable* typeTable, bool onlyOwn) {
  GLevel* level = CurrentLevel();
  GGameData* data = GLogicalMediator::Instance().GetGameData();
  if (!level || !data) return false;
  std::vector<GGameObject*> candidates;
  for (GGameObject* heap : level->GetSeedSacs()) {
    if (AcceptsPooledHeap(heap, onlyOwn)) candidates.push_back(heap);
  }
  int points = data->GetSeedPointCount(mBaseType);
  for (int i = 0; i < points; ++i) {
    if (!candidates.empty()) {
      // Candidates are used from the back of the list and removed, so no heap fills two points.
      GGameObject* reused = candidates.back();
      candidates.pop_back();
      AttachSeedHeap(dynamic_cast<GSimpleObject*>(reused));
      level->SetHeapOwner(HeapKey(reused), mName);
      level->TrackSeedObject(reused, true);
      continue;
    }
    str name = str::Format("heapseed_%d", level->NextHeapSeedNumber());
    GGameObject* made = level->AddObjectFromTable(name, "heapseed", typeTable, instance, nullptr,
                                                  nullptr, nullptr, nullptr, false, false);
    if (!made) return false;
    // The table can yield another class of object, which is deleted again because only a seed sac
    // may fill the point.
    if (made->GetTypeId() != GTypeId::GSeedSac) {
      level->DeleteObject(made);
      return false;
    }
    AttachSeedHeap(dynamic_cast<GSimpleObject*>(made));
  }
  return true;
}

// Swaps idle, enabled heaps with an empty key for suitable ones from the pool. The copied pool
// shrinks with each use, so one heap cannot fill two slots and the caller's list is untouched.
void GFlowerbed::TakeSeedHeaps(const std::vector<GGameObject*>& poolIn, bool onlyOwn) {
  GLevel* level = CurrentLevel();
  if (poolIn.empty() || !level) return;
  std::vector<GGameObject*> pool = poolIn;
  for (GObjectId& entry : mSeedHeaps) {
    GSimpleObject* heap = AsSimple(entry);
    if (!heap || !HeapKey(heap).IsEmpty() || heap->GetBusyCount() > 0 || !heap->IsEnabled())
      continue;
    // The slot's own heap may be in the pool as well, and is passed over so that it cannot replace
    // itself and then be deleted.
    auto at = pool.begin();
    while (at != pool.end() && (*at == heap || !AcceptsPooledHeap(*at, onlyOwn))) ++at;
    if (at == pool.end()) continue;
    auto* taker = dynamic_cast<GSimpleObject*>(*at);
    pool.erase(at);
    if (!taker) continue;
    // Offsets, line and position are copied before the old heap is deleted, since it cannot be
    // read afterwards.
    taker->SetChildPlacement(heap->GetCellIndex(0), heap->GetCellIndex(1), heap->GetLineNumber());
    taker->SetPositionWithDepth(heap->GetPosition());
    level->RemoveAndDeleteObject(heap);
    taker->SetVisible(true);
    // The new id goes into the same slot, so the list keeps its length and order.
    entry = taker->GetObjectId();
    level->TrackSeedObject(taker, true);
    level->SetHeapOwner(HeapKey(taker), mName);
  }
}

// Heaps that have a key, are busy or are disabled are hidden and taken off the grid, and their ids
// stay in the list. Plain idle heaps are deleted by the level.
void GFlowerbed::OnRemoveFromLevel() {
  GLevel* level = CurrentLevel();
  std::vector<GObjectId> kept;
  for (GObjectId id : mSeedHeaps) {
    GSimpleObject* heap = AsSimple(id);
    if (!heap) continue;
    if (!HeapKey(heap).IsEmpty() || heap->GetBusyCount() > 0 || !heap->IsEnabled()) {
      heap->SetVisible(false);
      if (level) level->TrackSeedObject(heap, false);
      if (GNavigationGridBase* grid = Grid()) grid->RemoveObject(heap);
      kept.push_back(id);
    } else if (level) {
      level->RemoveAndDeleteObject(heap);
    }
  }
  mSeedHeaps = kept;
}

// Tells whether a character standing at this point would overlap a flowerbed place in any
// container of the level, not just this bed.
bool GFlowerbed::CoversAPlace(const TVec2& feet) {
  GLevel* level = CurrentLevel();
  if (!level) return false;
  // A character is 48 px wide and 80 tall above her feet; a place's outline 48 by 26.
  bool covered = false;
  for (GGameObject* c : level->Containers().Entries()) {
    auto* bed = dynamic_cast<GObjectContainer*>(c);
    if (!bed || covered) continue;
    bed->Children().ForEach([&](GSimpleObject* child) {
      if (child->GetTypeId() != GTypeId::GFlowerbedPoint) return;
      TVec2 place = child->GetPosition();
      // Two 48 px widths overlap when their centres are less than 48 apart. With feet at
      // (100,200), a place at (140,190) is covered, while one at (100,213) only touches the feet
      // line and is not.
      if (std::fabs(place.x - feet.x) < 48 && place.y - 13 < feet.y && place.y + 13 > feet.y - 80) covered = true;
    });
  }
  return covered;
}

// Tries the offsets in order and takes the first usable one. The place test uses the point the
// grid returned, because that is where the requester would stand. If all fail, the container
// decides.
TVec2 GFlowerbed::GetAwayPoint(TVec2& out, GGameObject* requester) {
  GNavigationGridBase* grid = Grid();
  const str name = requester ? requester->GetName() : str();
  for (const TVec2& offset : mAwayPoints) {
    TVec2 point = mPosition + offset, usable = point;
    if (grid && !grid->FindFreePoint(name, point, &usable)) continue;
    if (CoversAPlace(usable)) continue;
    out = usable;
    return out;
  }
  return GObjectContainer::GetAwayPoint(out, requester);
}

// --- GFlowerbedPoint

GGameObject* GFlowerbedPoint::Create() {
  return new GFlowerbedPoint();
}

GGameObject* GFlowerbedPoint::Clone() const {
  auto* copy = new GFlowerbedPoint();
  copy->CopySimple(*this);
  copy->mExpectedPotType = mExpectedPotType;
  return copy;
}

bool GFlowerbedPoint::Load(const str& typeName, TLuaTable* table) {
  if (!GSimpleObject::Load(typeName, table)) return false;
  if (table) mExpectedPotType = table->GetString("expected_pot_type");
  return true;
}

// The highlight starts only on a free place with a visual. The effect gets its target before it
// starts, and a missing "main_view" child just means no effect.
bool GFlowerbedPoint::OnMouseEnter() {
  GSimpleObject::OnMouseEnter();
  if (mLocked || !IsNotLocked(0) || !mVisual) return true;
  if (GVObject* view = mVisual->FindChild("main_view")) {
    ObjectVisuals().SetEffectTarget(view, "WishPhantom", this);
    ObjectVisuals().StartEffect(view, "WishPhantom");
  }
  return true;
}

// The effect is stopped without asking whether the place is free, because it may have been taken
// while the pointer was over it.
bool GFlowerbedPoint::OnMouseLeave() {
  GSimpleObject::OnMouseLeave();
  if (!mVisual) return true;
  if (GVObject* view = mVisual->FindChild("main_view")) {
    ObjectVisuals().SetEffectTarget(view, "WishPhantom", nullptr);
    ObjectVisuals().StopEffect(view, "WishPhantom");
  }
  return true;
}

// Only the first receive scene is offered, and a place without scenes offers nothing.
void GFlowerbedPoint::OfferReceive() {
  if (!mReceiveScenes.empty()) AddAction(*mReceiveScenes.begin(), kActionReceive);
}

void GFlowerbedPoint::Activate() {
  GFieldObject::Activate();
  OfferReceive();
  ShowOutline();
}

// The outline depends on the partner, so it is refreshed after the base has stored the change.
void GFlowerbedPoint::SetPartner(GGameObject* partner) {
  GSimpleObject::SetPartner(partner);
  ShowOutline();
}

void GFlowerbedPoint::ShowOutline() { SetSimpleAnimState(mPartner ? "hide_outline" : "outline"); }

// Offers the receive action again after any scene, whatever its name.
void GFlowerbedPoint::OnSceneEnd(const str&) {
  OfferReceive();
}

// A place inside a container leaves the answer to it, which for a flowerbed means the Lua
// function. Outside one the result is (0,0), not kNoPoint.
TVec2 GFlowerbedPoint::GetApproachPoint(TVec2& out, GGameObject* requester) {
  if (auto* container = dynamic_cast<GObjectContainer*>(mContainer)) {
    return container->GetChildApproachPoint(out, this, requester);
  }
  out = TVec2(0, 0);
  return out;
}

// A place is free only while it is not busy, has no partner and is not disabled, and the base
// class must agree as well.
bool GFlowerbedPoint::IsNotLocked(int kind) {
  return mBusyCount <= 0 && !mPartner && !mDisabled && GFieldObject::IsNotLocked(kind);
}

// --- GGoopherHome

GGameObject* GGoopherHome::Create() {
  return new GGoopherHome();
}

GGameObject* GGoopherHome::Clone() const {
  auto* copy = new GGoopherHome();
  copy->CopySimple(*this);
  return copy;
}

// The flag is what AddGoopher and SetGoopherHomeHidden test, so it has to change together with the
// animation.
void GGoopherHome::SetHomeActive(bool active) {
  mActiveHome = active;
  SetSimpleAnimState(active ? "activate" : "deactivate");
}

// Picks a random cell up to two steps away in each direction. An offset of (0,0) becomes (1,1), so
// the target is never the home's own cell.
TVec2 GGoopherHome::GetAwayPoint(TVec2& out, GGameObject* requester) {
  GLevel* level = CurrentLevel();
  int rowOffset = level ? level->RandomInt(-2, 2) : 0;
  int columnOffset = level ? level->RandomInt(-2, 2) : 0;
  if (rowOffset == 0 && columnOffset == 0) rowOffset = columnOffset = 1;
  GNavCellPos cell = ScreenPointToCell(mPosition);
  GNavCellPos target(cell.column + columnOffset, cell.row + rowOffset);
  GNavigationGridBase* grid = Grid();
  TVec2 free;
  // Columns 0 to 70 and rows 0 to 71 are accepted. A home at column 70 with offset 1 gives 71, so
  // the base class chooses the point instead.
  if (target.column >= 0 && target.column <= 70 && target.row >= 0 && target.row <= 71 && grid &&
      grid->FindFreePoint(str(), CellToScreen(target.column, target.row), &free)) {
    out = free;
    return out;
  }
  return GSimpleObject::GetAwayPoint(out, requester);
}

// Ties each class name to its Create function, so the factory can build these objects by name. The
// strings are lookup keys and must match the names that callers ask for.
void RegisterFlowerbedClasses() {
  GObjectFactory& factory = GObjectFactory::Instance();
  factory.RegisterObjectClass("GFlowerbed", &GFlowerbed::Create);
  factory.RegisterObjectClass("GFlowerbedPoint", &GFlowerbedPoint::Create);
  factory.RegisterObjectClass("GGoopherHome", &GGoopherHome::Create);
}
