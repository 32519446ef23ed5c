/*
 * Implements a field object whose animation state is a named string. Load and Init settle that
 * string from successive tables, then Init applies it to the visual and stamps the object on the
 * navigation grid. SaveState writes the string as the obj field that Init reads back. Pausing
 * lifts the object off the grid and resuming stamps it again; a refused stamp ends in deferred
 * deletion.
 */
#include "src/level/seasonobject.h"

#include "core/script/luadata.h"
#include "core/script/luawrap.h"
#include "src/game/level.h"
#include "src/game/mediator.h"

namespace {

GNavigationGridBase* Grid() { return GLogicalMediator::Instance().GetNavigationGrid(); }

}  // namespace

GGameObject* GSeasonObject::Clone() const {
  auto* copy = new GSeasonObject();
  copy->CopySimple(*this);
  copy->mSeasonState = mSeasonState;
  return copy;
}

bool GSeasonObject::Load(const str& typeName, TLuaTable* table) {
  if (!GSimpleObject::Load(typeName, table)) return false;
  mSeasonState = table->GetString("season_object", "normal");
  return true;
}

bool GSeasonObject::Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved,
                         TLuaTable* typeTable) {
  GSimpleObject::Init(name, instance, levelType, saved, typeTable);
  if (levelType) {
    str level = levelType->GetString("season_object", mSeasonState);
    // An empty string counts as not set, so 'winter' from the type survives a level table that
    // holds ''.
    if (!level.IsEmpty()) mSeasonState = level;
  }
  if (instance) {
    str own = instance->GetString("season_object");
    if (!own.IsEmpty()) mSeasonState = own;
  }
  if (saved) mSeasonState = saved->GetString("obj", mSeasonState);
  if (mVisual) SetSimpleAnimState(mSeasonState);
  GNavigationGridBase* grid = Grid();
  return grid ? grid->StampObject(this, false) : true;
}

void GSeasonObject::RemoveFromLevel() {
  mRemoved = true;
  if (GLevel* level = CurrentLevel()) level->DeferDeletion(this);
}

bool GSeasonObject::SaveState(str& text) {
  // Raised before the base writes its part, so that the saved text carries buying=1; the flag
  // stays set afterwards.
  mBuying = true;
  str own;
  GFieldObject::SaveState(own);
  str key = LuaFieldKey(mName);
  str state = "obj=" + LuaQuote(mSeasonState) + ";";
  if (!own.IsEmpty()) {
    text += key + "={" + own + " " + state + "};";
  } else {
    text += key + "={" + state + "};";
  }
  return true;
}

void GSeasonObject::OnActivityPaused() {
  SetVisible(false);
  mPaused = true;
  if (GNavigationGridBase* grid = Grid()) grid->RemoveObject(this);
}

void GSeasonObject::OnActivityResumed() {
  if (!mPaused) return;
  GNavigationGridBase* grid = Grid();
  // With no grid the object is simply shown again; only a refused stamp removes it.
  if (grid && !grid->StampObject(this, false)) {
    SetVisible(false);
    mLogGrid.clear();
    mLogWidth = 0;
    mLogHeight = 0;
    RemoveFromLevel();
  }
  // A removed object stays hidden until the level deletes it.
  if (!mRemoved) SetVisible(true);
  mPaused = false;
}
