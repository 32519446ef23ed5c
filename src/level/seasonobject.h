#pragma once
// GSeasonObject: a decorative field object whose look is one named state chosen by the level
// data (the type, the level's table of the type, the object's own table, the saved state, in
// rising precedence). While its activity is paused it is hidden and off the grid; resumed on
// cells that are no longer free it leaves the level.
#include "src/objects/simpleobject.h"

class GSeasonObject : public GSimpleObject {
 public:
  static GGameObject* Create() { return new GSeasonObject(); }
  int GetTypeId() const override { return GTypeId::GSeasonObject; }
  bool IsKindOf(int id) const override { return id == GTypeId::GSeasonObject || GSimpleObject::IsKindOf(id); }
  str GetClassName() const override { return "GSeasonObject"; }
  GGameObject* Clone() const override;
  bool Load(const str& typeName, TLuaTable* table) override;
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) override;
  // Deferred: the level deletes the object when it processes its deletion list.
  void RemoveFromLevel() override;
  bool SaveState(str& text) override;
  void OnActivityPaused() override;
  void OnActivityResumed() override;

  const str& GetSeasonState() const { return mSeasonState; }
  bool IsPaused() const { return mPaused; }
  bool IsRemoved() const { return mRemoved; }

 private:
  str mSeasonState;
  bool mPaused = false;
  bool mRemoved = false;
};
