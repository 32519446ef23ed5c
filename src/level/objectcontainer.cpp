/*
 * Runs a field object that carries two registries of other objects: children, and expanders that
 * each serve a numbered line of its cells. The registries are built from links obtained from the
 * objects themselves, so joining or leaving a container means attaching or detaching a link. Each
 * member has a cell offset relative to the container and a line number; placement turns the offset
 * into a screen position, and a move of the container repeats that. Deletion is asked of the
 * current level first. A child's notice travels through the container to the expander on the same
 * line whose main product equals the child's state name.
 */
#include "src/level/objectcontainer.h"

#include <cmath>
#include <memory>

#include "core/base/numeric.h"
#include "core/script/luadata.h"
#include "core/script/luawrap.h"
#include "src/game/gamedata.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/gv/gvobject.h"
#include "src/level/lifecycleobject.h"

namespace {

// Looked up afresh at each use, and it may be null, so callers test the result before they touch
// the grid.
GNavigationGridBase* Grid() {
  return GLogicalMediator::Instance().GetNavigationGrid();
}

}  // namespace

GObjectContainer::GObjectContainer() = default;

// Members go in reverse order: the expanders' registry first, then the children's; both only
// unlink.
GObjectContainer::~GObjectContainer() = default;

GGameObject* GObjectContainer::Create() {
  return new GObjectContainer();
}

GGameObject* GObjectContainer::Clone() const {
  auto* copy = new GObjectContainer();
  copy->CopyContainer(*this);
  return copy;
}

bool GObjectContainer::Load(const str& typeName, TLuaTable* table) {
  GFieldObject::Load(typeName, table);
  return true;
}

// Expanders are rebuilt from the saved "expanders" list, whose type and line fields SaveState
// writes. The list is read from index 1 up to the first missing entry; an entry with an empty type
// is skipped without ending the scan. With no saved table the loop doesn't run.
bool GObjectContainer::Init(const str& name, TLuaTable* instance, TLuaTable* levelType,
                            TLuaTable* saved, TLuaTable* typeTable) {
  bool result = GFieldObject::Init(name, instance, levelType, saved, typeTable);
  std::unique_ptr<TLuaTable> expanders(saved ? saved->GetTable("expanders") : nullptr);
  GLevel* level = CurrentLevel();
  for (int i = 1; expanders; ++i) {
    std::unique_ptr<TLuaTable> entry(expanders->GetTableAt(i));
    if (!entry) break;
    str type = entry->GetString("type");
    int line = TruncToInt(entry->GetNumber("line", 0));
    if (type.IsEmpty()) continue;
    if (level) level->CreateExpander(this, type, line);
  }
  return result;
}

// Children go before expanders. A child that reports a skip is passed over; TakeOverFrom marks
// points and partners from the old container this way.
void GObjectContainer::Activate() {
  mChildren.ForEach([](GSimpleObject* child) {
    if (child->ConsumeSkipActivation()) return;
    child->Activate();
  });
  mExpanders.ForEach([](GSimpleObject* e) { e->Activate(); });
}

void GObjectContainer::OnPlaced() {
  SetPositionWithDepth(mPosition);
  ForEachContent([](GSimpleObject* o) { o->SetPositionWithDepth(o->GetPosition()); });
}

// Contents follow by the difference of the truncated positions, not of the exact ones. A move in x
// from 10.9 to 12.2 shifts them by 12 - 10 = 2, and one from 10.2 to 10.9 leaves them alone. The
// new position is read back from mPosition after the base call, since that is where the container
// really ended up.
void GObjectContainer::EditorMoveTo(const TVec2& point) {
  TVec2 before(static_cast<float>(TruncTowardZero(mPosition.x)),
               static_cast<float>(TruncTowardZero(mPosition.y)));
  GFieldObject::EditorMoveTo(point);
  TVec2 after(static_cast<float>(TruncTowardZero(mPosition.x)),
              static_cast<float>(TruncTowardZero(mPosition.y)));
  if (before.x == after.x && before.y == after.y) return;
  TVec2 delta(after.x - before.x, after.y - before.y);
  ForEachContent([&](GSimpleObject* o) { o->MoveBy(delta); });
}

// Contents leave the grid before the base class starts the move; EndMovingState mirrors this and
// puts them back after the base class has finished, whether or not the move was cancelled.
void GObjectContainer::BeginMovingState(const TVec2& point) {
  if (GNavigationGridBase* grid = Grid())
    ForEachContent([&](GSimpleObject* o) { grid->RemoveObject(o); });
  GFieldObject::BeginMovingState(point);
}

void GObjectContainer::EndMovingState(bool cancel) {
  GFieldObject::EndMovingState(cancel);
  if (GNavigationGridBase* grid = Grid())
    ForEachContent([&](GSimpleObject* o) { grid->AddObject(o, false); });
}

// Both arguments are ignored: each position is rebuilt from the container's current cell plus the
// member's stored offset. With the container at cell (4, 7), a child with offset (1, 2) lands on
// cell (5, 9).
void GObjectContainer::OnPositionChanged(const TVec2&, int) {
  GNavCellPos cell = GetCell();
  mChildren.ForEach([&](GSimpleObject* child) {
    child->SetPositionWithDepth(
        CellToScreen(cell.column + child->GetCellIndex(0), cell.row + child->GetCellIndex(1)));
    if (!child->IsKindOf(GTypeId::GFlowerbedPoint)) {
      if (GVObject* visual = child->GetVisual()) {
        visual->deltaZ += 0.001f;
        visual->dirty = true;
      }
    }
  });
  mExpanders.ForEach([&](GSimpleObject* e) {
    e->SetPositionWithDepth(
        CellToScreen(cell.column + e->GetCellIndex(0), cell.row + e->GetCellIndex(1)));
  });
}

void GObjectContainer::RemoveFromLevel() {
  if (GLevel* level = CurrentLevel()) level->DeleteContainer(this);
}

// Contents are deleted before the container, without the earnings, seed and plan handling of
// DestroyInLevel. Without a current level nothing is deleted.
void GObjectContainer::DestroyWithContents() {
  GLevel* level = CurrentLevel();
  if (!level) return;
  for (GSimpleObject* o : mChildren.Objects()) level->DeleteObject(o);
  for (GSimpleObject* o : mExpanders.Objects()) level->DeleteObject(o);
  level->DeleteContainer(this);
}

// Works in two passes: the walks over the registries do the bookkeeping and collect the members,
// and removal starts only afterwards, so no registry changes while it is being walked. The
// container itself goes last.
void GObjectContainer::DestroyInLevel() {
  GLevel* level = CurrentLevel();
  if (!level) return;
  GLogicalMediator& hub = GLogicalMediator::Instance();
  std::vector<GSimpleObject*> collected;
  GUpgradesManagerBase* upgrades = hub.GetUpgradesManager();
  mExpanders.ForEach([&](GSimpleObject* e) {
    str name;
    int first = 0, second = 0;
    // Credits the same amount per expander that GetSellBonus adds up, so a change to one needs the
    // same change in the other.
    if (upgrades && upgrades->GetUpgradeOffer(e, &name, &first, &second)) {
      if (GLevelStats* stats = level->GetLevelStats()) stats->AddEarned(first);
    }
    collected.push_back(e);
  });
  mChildren.ForEach([&](GSimpleObject* child) {
    collected.push_back(child);
    // The flower test comes first, so a flower's plan isn't cancelled here even if its busy count
    // is above zero.
    if (child->IsFlower()) {
      if (GGameData* data = hub.GetGameData()) data->OnSeedRemoved(child->GetBaseType(), true);
      if (GOrdersManagerBase* orders = level->GetOrdersManager()) orders->UpdateProductNeeds();
    } else if (child->GetBusyCount() > 0) {
      child->CancelPlan();
    }
  });
  for (GSimpleObject* o : collected) level->RemoveAndDeleteObject(o);
  level->DestroyContainer(this);
}

// Sums the first number of each expander's upgrade offer. Offers of 50 and 30 plus an expander
// without an offer give 80; without an upgrades manager the result is 0.
int GObjectContainer::GetSellBonus() {
  int bonus = 0;
  GUpgradesManagerBase* upgrades = GLogicalMediator::Instance().GetUpgradesManager();
  if (!upgrades) return 0;
  mExpanders.ForEach([&](GSimpleObject* e) {
    str name;
    int first = 0, second = 0;
    if (upgrades->GetUpgradeOffer(e, &name, &first, &second)) bonus += first;
  });
  return bonus;
}

bool GObjectContainer::SaveState(str& text) {
  str children;
  bool anyChild = false;
  mChildren.ForEach([&](GSimpleObject* child) {
    str fragment;
    if (child->SaveState(fragment)) {
      children += fragment;
      anyChild = true;
    }
  });
  str expanders;
  bool anyExpander = false;
  mExpanders.ForEach([&](GSimpleObject* e) {
    expanders +=
        "{type=" + LuaQuote(e->GetBaseType()) + str::Format(",line=%d};", e->GetLineNumber());
    anyExpander = true;
  });
  str base;
  GFieldObject::SaveState(base);
  if (base.IsEmpty() && children.IsEmpty()) return false;
  str out = LuaFieldKey(mName) + "={" + base;
  if (anyChild) out += "childs={" + children + "};";
  if (anyExpander) out += "expanders={" + expanders + "};";
  out += "};";
  text += out;
  return true;
}

// Moves the contents of an old container into this one. An old flowerbed point takes the place of
// the child here with the same name, along with its position, offset and line; the replaced child
// is deleted. Old points without a namesake are deleted too, but their partners move over. Does
// nothing if the old object isn't a container or is this one.
void GObjectContainer::TakeOverFrom(GFieldObject* oldObject) {
  auto* old = dynamic_cast<GObjectContainer*>(oldObject);
  if (!old || old == this) return;
  GLevel* level = CurrentLevel();
  std::vector<GSimpleObject*> leftovers;
  old->mChildren.ForEach([&](GSimpleObject* point) {
    if (point->GetTypeId() != GTypeId::GFlowerbedPoint) return;
    auto* partner = dynamic_cast<GSimpleObject*>(point->GetPartner());
    GSimpleObject* match = nullptr;
    bool found = mChildren.Find([&](GSimpleObject* mine) {
      if (mine->GetName() != point->GetName()) return false;
      match = mine;
      // The new point's entry holds the old point from now on.
      mChildren.ReplaceAtCursor(&point->GetContainerLink());
      return true;
    });
    if (found && match) {
      point->SetSkipActivation(true);
      float depth = match->GetVisualDepth();
      point->SetScreenPosition(match->GetPosition(), depth);
      point->SetChildPlacement(match->GetCellIndex(0), match->GetCellIndex(1),
                               match->GetLineNumber());
      if (partner) {
        partner->SetPositionWithDepth(match->GetPosition());
        partner->SetChildPlacement(match->GetCellIndex(0), match->GetCellIndex(1),
                                   match->GetLineNumber());
        if (GVObject* visual = partner->GetVisual()) {
          visual->deltaZ += 0.001f;
          visual->dirty = true;
        }
      }
      // The replaced new point no longer names a registry entry.
      match->GetContainerLink().OnTargetGone();
      // The direct delete runs only when there is no level or the level reports that it didn't
      // delete the object, so it is freed once.
      if (!(level && level->DeleteObject(match))) delete match;
      if (level && !level->SimpleObjects().Contains(point)) level->RegisterObject(point);
    } else {
      // Deletion waits until the walk over the old registry is over.
      leftovers.push_back(point);
      if (partner) {
        mChildren.AddLinkQuiet(&partner->GetContainerLink());
        partner->SetSkipActivation(true);
      }
    }
  });
  for (GSimpleObject* point : leftovers) {
    point->GetContainerLink().OnTargetGone();
    if (!(level && level->RemoveAndDeleteObject(point))) delete point;
  }
  old->mChildren.ClearQuiet();
  for (GSimpleObject* e : old->mExpanders.Objects()) {
    // The line is read before the expander changes hands, because AddExpander needs it to choose
    // the new cell. The link is detached from the old registry before it joins this one. An
    // expander that AddExpander refuses is deleted through the level.
    int line = e->GetLineNumber();
    if (GObjectListener<GSimpleObject>* link = e->GetExpanderLink()) link->Detach();
    if (!AddExpander(e, line) && level) level->DeleteObject(e);
  }
}

void GObjectContainer::ChangeVisualLayer(GVManager* from, GVManager* to) {
  GFieldObject::ChangeVisualLayer(from, to);
  ForEachContent([&](GSimpleObject* o) { o->ChangeVisualLayer(from, to); });
}

void GObjectContainer::SetVisible(bool visible) {
  GFieldObject::SetVisible(visible);
  ForEachContent([&](GSimpleObject* o) { o->SetVisible(visible); });
}

// --- Children

void GObjectContainer::AttachChild(GGameObject* child) {
  if (auto* simple = dynamic_cast<GSimpleObject*>(child)) AddChild(simple);
}

void GObjectContainer::AddChild(GSimpleObject* child) {
  if (child) mChildren.AddLink(&child->GetContainerLink());
}

bool GObjectContainer::PlaceChild(GGameObject* child, int column, int row, bool checkBounds) {
  return PlaceChild(dynamic_cast<GSimpleObject*>(child), column, row, checkBounds);
}

// Column and row are relative to the container. With checkBounds, a container 3 cells wide accepts
// columns 0 to 2; a refused child keeps its old placement. The child's line is derived from the
// relative cell, and the sum with the container's cell saturates instead of overflowing.
bool GObjectContainer::PlaceChild(GSimpleObject* child, int column, int row, bool checkBounds) {
  if (!child) return false;
  if (checkBounds && (column < 0 || column >= mLogWidth || row < 0 || row >= mLogHeight))
    return false;
  GNavCellPos cell = GetCell();
  TVec2 point = CellToScreen(SaturatedAdd(cell.column, column), SaturatedAdd(cell.row, row));
  child->SetChildPlacement(column, row, GetLineOfCell(GNavCellPos(column, row)));
  child->SetScreenPosition(point, GZOrderAtPoint(point));
  return true;
}

TVec2 GObjectContainer::GetChildApproachPoint(TVec2& out, GSimpleObject*, GGameObject*) {
  out = TVec2(0, 0);
  return out;
}

// Away points are offsets from the container's position, and each axis may differ by up to 0.01.
// With the container at x = 100 and an offset of 20, x = 120.005 matches and 120.02 doesn't.
bool GObjectContainer::IsAwayPoint(const TVec2& point) {
  for (const TVec2& away : mAwayPoints) {
    if (std::fabs(point.x - (mPosition.x + away.x)) <= 0.01f &&
        std::fabs(point.y - (mPosition.y + away.y)) <= 0.01f) {
      return true;
    }
  }
  return false;
}

// Picks the hit object with the greatest depth. On equal depth the one visited later wins, and an
// object without a visual counts as depth 0. Null means that nothing was hit.
GGameObject* GObjectContainer::HitTestContents(const TVec2& point) {
  GGameObject* best = nullptr;
  float bestDepth = -100000.0f;
  int x = TruncTowardZero(point.x), y = TruncTowardZero(point.y);
  ForEachContent([&](GSimpleObject* o) {
    if (!o->HitTest(x, y)) return;
    float depth = o->GetVisual() ? o->GetVisualDepth() : 0.0f;
    if (depth >= bestDepth) {
      bestDepth = depth;
      best = o;
    }
  });
  return best;
}

// Appends to the list without clearing it. Only a child's first action is compared, so a match
// further down its actions doesn't count.
std::vector<GSimpleObject*>& GObjectContainer::FindChildrenWithAction(
    std::vector<GSimpleObject*>& out, const str& action, int line) {
  mChildren.ForEach([&](GSimpleObject* child) {
    GNameKind first;
    if (child->GetLineNumber() == line && child->GetActions().First(first) &&
        first.name == action) {
      out.push_back(child);
    }
  });
  return out;
}

void GObjectContainer::ReleasePoints() {
  GLevel* level = CurrentLevel();
  if (!level) return;
  for (GSimpleObject* child : mChildren.Objects()) {
    if (child->GetTypeId() == GTypeId::GFlowerbedPoint) level->RemoveObject(child, false);
  }
}

// Sets the flag on the visuals directly instead of calling SetVisible on the objects, and leaves
// the container's own visual as it is.
void GObjectContainer::SetContentsVisible(bool visible) {
  ForEachContent([&](GSimpleObject* o) {
    if (GVObject* visual = o->GetVisual()) {
      visual->visible = visible;
      visual->dirty = true;
    }
  });
}

// Returns how many children were removed. The partner link is cut on both sides before deletion,
// so a surviving partner keeps no pointer to a deleted child. Deletion follows in a second pass,
// after the registry walk.
int GObjectContainer::RemoveLifeCycleChildren() {
  std::vector<GSimpleObject*> collected;
  GGameData* data = GLogicalMediator::Instance().GetGameData();
  mChildren.ForEach([&](GSimpleObject* child) {
    if (child->GetTypeId() != GTypeId::GLifeCycleObject) return;
    if (auto* partner = dynamic_cast<GSimpleObject*>(child->GetPartner()))
      partner->SetPartner(nullptr);
    child->SetPartner(nullptr);
    if (child->IsFlower() && data) data->OnSeedRemoved(child->GetBaseType(), true);
    collected.push_back(child);
  });
  GLevel* level = CurrentLevel();
  for (GSimpleObject* child : collected) {
    if (level && level->DeleteObject(child)) continue;
    delete child;
  }
  return static_cast<int>(collected.size());
}

// --- Expanders

bool GObjectContainer::AttachExpander(GGameObject* expander, int line) {
  return AddExpander(dynamic_cast<GSimpleObject*>(expander), line);
}

// Returns false and changes nothing for null, for an object without an expander link and for one
// already held here. The cell comes from the expander's type and line, and is placed without a
// bounds check, so it may lie outside the container's own cells.
bool GObjectContainer::AddExpander(GSimpleObject* expander, int line) {
  if (!expander) return false;
  GObjectListener<GSimpleObject>* link = expander->GetExpanderLink();
  if (!link || mExpanders.Contains(expander)) return false;
  mExpanders.AddLink(link);
  TVec2 cell;
  GetExpanderCell(cell, expander->GetBaseType(), line);
  PlaceChild(expander, TruncTowardZero(cell.x), TruncTowardZero(cell.y), false);
  // PlaceChild has just stored the line it derived from the cell; this puts the requested line
  // back and keeps the offset.
  expander->SetChildPlacement(expander->GetCellIndex(0), expander->GetCellIndex(1), line);
  str product;
  if (GLevel* level = CurrentLevel(); level && expander->GetMainProduct(product)) level->IndexExpander(product, expander);
  return true;
}

// Only detaches the link; the expander isn't deleted or taken out of the level here.
bool GObjectContainer::RemoveExpander(GSimpleObject* expander) {
  if (!expander || !mExpanders.Contains(expander)) return false;
  if (GObjectListener<GSimpleObject>* link = expander->GetExpanderLink()) link->Detach();
  return true;
}

bool GObjectContainer::HoldsExpander(const str& baseType) const {
  for (GSimpleObject* e : mExpanders.Objects()) {
    if (e->GetBaseType() == baseType) return true;
  }
  return false;
}

GSimpleObject* GObjectContainer::FindExpanderOnLine(const str& stateName, int line) {
  GSimpleObject* found = nullptr;
  mExpanders.Find([&](GSimpleObject* e) {
    str product;
    if (e->GetLineNumber() != line || !e->GetMainProduct(product) || product != stateName)
      return false;
    found = e;
    return true;
  });
  return found;
}

bool GObjectContainer::HasExpanderOnLine(const str& baseType, int line) {
  return mExpanders.Find(
      [&](GSimpleObject* e) { return e->GetBaseType() == baseType && e->GetLineNumber() == line; });
}

bool GObjectContainer::HasExpanderOfType(const str& baseType) {
  return HoldsExpander(baseType);
}

bool GObjectContainer::HasExpanderWithProduct(const str& product) {
  return mExpanders.Find([&](GSimpleObject* e) {
    str main;
    return e->GetMainProduct(main) && main == product;
  });
}

// Returns the first expander in registry order that makes the product and is free, on whatever
// line it stands, or null.
GSimpleObject* GObjectContainer::FindFreeExpander(const str& product) {
  GSimpleObject* found = nullptr;
  mExpanders.Find([&](GSimpleObject* e) {
    str main;
    if (!e->GetMainProduct(main) || main != product || !e->IsExpanderFree()) return false;
    found = e;
    return true;
  });
  return found;
}

// Calls TendLineChild for each child on the expander's line; NotifyLineChildrenB makes the same
// selection but calls ReleaseLineChild.
void GObjectContainer::NotifyLineChildrenA(GSimpleObject* expander) {
  if (!expander) return;
  mChildren.ForEach([&](GSimpleObject* child) {
    if (child->GetLineNumber() == expander->GetLineNumber()) expander->TendLineChild(child);
  });
}

void GObjectContainer::NotifyLineChildrenB(GSimpleObject* expander) {
  if (!expander) return;
  mChildren.ForEach([&](GSimpleObject* child) {
    if (child->GetLineNumber() == expander->GetLineNumber()) expander->ReleaseLineChild(child);
  });
}

// The child's state name doubles as the product name to search for. "goopher" is handled by the
// container itself and never reaches an expander; for other states without a matching expander on
// the child's line, nothing happens.
void GObjectContainer::OnChildNotice(GSimpleObject* child) {
  auto* plant = dynamic_cast<GLifeCycleObject*>(child);
  if (!plant) return;
  str name;
  plant->GetCurrentStateName(name);
  if (name == "goopher") {
    AddGoopher();
    return;
  }
  if (GSimpleObject* expander = FindExpanderOnLine(name, child->GetLineNumber()))
    expander->OnLineChildNotice(child);
}

void RegisterContainerClasses() {
  GObjectFactory::Instance().RegisterObjectClass("GObjectContainer", &GObjectContainer::Create);
}
