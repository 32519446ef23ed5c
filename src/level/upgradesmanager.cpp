// GUpgradesManager: the upgrades objects own, object replacement and the save-block text.
#include "src/level/upgradesmanager.h"

#include <memory>

#include "core/base/debuglog.h"
#include "core/base/numeric.h"
#include "core/script/luadata.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/level/scenemanager.h"
#include "src/objects/fieldobject.h"

namespace {

using Table = std::unique_ptr<TLuaTable>;

// Wraps the sub-table in an owning pointer. A null table or an absent key gives null, so lookups
// can be chained without checks in between.
Table Sub(TLuaTable* table, const str& key) { return Table(table ? table->GetTable(key.CStr()) : nullptr); }

// A global table of the state that holds the table, as a new wrapper (null when absent).
TLuaTable* GlobalTableOf(TLuaTable* anchor, const char* global, const char* field) {
  if (!anchor) return nullptr;
  lua_State* L = anchor->GetState();
  // The returns below leave values on the Lua stack and rely on this guard to restore its height.
  TLuaStackGuard guard(L);
  lua_getglobal(L, global);
  if (!lua_istable(L, -1)) return nullptr;
  lua_pushstring(L, field);
  lua_gettable(L, -2);
  if (!lua_istable(L, -1)) return nullptr;
  return new TLuaTable(L);
}

void ResumeFreedPersonages() {
  if (auto* scenes = dynamic_cast<GSceneManager*>(GLogicalMediator::Instance().GetSceneManager())) {
    scenes->ResumeFreedPersonages();
  }
}

GFieldObject* AsField(GGameObject* object) { return dynamic_cast<GFieldObject*>(object); }

// The upgrades the field object owns (its unused records left out).
std::vector<GObjectUpgrade> UpgradesOf(GGameObject* object) {
  std::vector<GObjectUpgrade> owned;
  if (GFieldObject* field = AsField(object)) {
    for (const GObjectUpgrade& e : field->GetUpgrades()) {
      if (e.upg_lev > 0) owned.push_back(e);
    }
  }
  return owned;
}

void SetUpgradeOf(GGameObject* object, int level, int sequence, int upgradeLevel) {
  if (GFieldObject* field = AsField(object)) field->SetUpgrade(level, sequence, upgradeLevel);
}

// Objects are tried first and containers second; the second search runs only when the first finds
// nothing.
GGameObject* FindPlaced(GLevel* level, const str& name) {
  GGameObject* object = nullptr;
  if (level->FindObject(name, &object) || level->FindContainer(name, &object)) return object;
  return nullptr;
}

// The level's three tables, released together.
struct LevelTables {
  // GetLevelDataTables hands back raw wrappers. They start as null and pass straight to the owning
  // members, so an early return in a caller still releases them.
  explicit LevelTables(GLevel* level) {
    TLuaTable *o = nullptr, *t = nullptr, *l = nullptr;
    level->GetLevelDataTables(&o, &t, &l);
    objectsData.reset(o);
    objectTypes.reset(t);
    types.reset(l);
  }
  Table objectsData, objectTypes, types;
};

}  // namespace

// The remembered oldPosition is left as it is. A level of 0 is what ApplyUpgradeToObject reads as
// "no purchase pending".
void GPendingPurchase::Reset() {
  objectName = str();
  sequence = index = level = price = kind = 0;
}

GUpgradesManager::GUpgradesManager() : mScript(std::make_unique<TScript>()) {}

GUpgradesManager::~GUpgradesManager() { ForgetPrepared(); }

// Clears the pointers without deleting anything. Whoever called ReadLevelUpSeq must have moved the
// tables into its own holders first, because these members may be the last pointers to them.
void GUpgradesManager::ForgetPrepared() {
  mPreparedObject = mPreparedBase = mPreparedSaved = mPreparedLevelBase = nullptr;
}

// --- Upgrade state.

void GUpgradesManager::MergeRecord(GUpgradeRecord* accumulated, const GUpgradeRecord& record) {
  // Merging follows purchase order. A later record that names a base type overrides an earlier
  // one, an empty name keeps what was there, and the scripts are joined into one string that
  // RunUpgradeFunc runs in a single call.
  accumulated->objectParams.Append(record.objectParams);
  accumulated->levelBaseParams.Append(record.levelBaseParams);
  accumulated->baseParams.Append(record.baseParams);
  if (!record.baseType.IsEmpty()) accumulated->baseType = record.baseType;
  accumulated->func += record.func;
}

// Builds a changed shallow copy and leaves the source table as it was, since other objects may use
// the same one. The caller owns the returned wrapper; null means there was no source or it lives
// in another Lua state.
TLuaTable* GUpgradesManager::DeriveTable(const GUpgradeParams& params, TLuaTable* source, TScript* levelScript) {
  if (!source) return nullptr;
  // The loader passes no level script, so the copy is then made in the source's own state.
  lua_State* L = levelScript ? levelScript->GetState() : source->GetState();
  TLuaStackGuard guard(L);
  lua_newtable(L);
  int copy = lua_gettop(L);
  source->Push();
  // Push puts the source on its own state's stack. If that is not L, the guard does not cover it,
  // which is why the branch below pops it by hand.
  lua_State* S = source->GetState();
  if (S != L) {
    // Tables live in one state; a source of another state is not copied.
    lua_pop(S, 1);
    return nullptr;
  }
  int from = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, from) != 0) {
    // lua_type tests the key without converting it. Turning a numeric key into a string in place
    // would confuse the next lua_next call.
    if (lua_type(L, -2) == LUA_TSTRING) {
      // Both pushes use -2: the first copies the key, and after it the value sits at -2.
      // lua_settable consumes these copies, and the original key stays for lua_next.
      lua_pushvalue(L, -2);
      lua_pushvalue(L, -2);
      lua_settable(L, copy);
    }
    lua_pop(L, 1);
  }
  // Numbered entries are copied from 1 up to the first one that is not a table: {a, b, 5, c} with
  // tables a, b and c yields only a and b.
  for (int i = 1;; ++i) {
    lua_rawgeti(L, from, i);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    lua_rawseti(L, copy, i);
  }
  // Overrides are written after the copy so that they replace source values. Floats follow ints
  // and texts come last, so a name present in several groups ends with the later group's value.
  for (const auto& p : params.ints) {
    LuaPushStr(L, p.first);
    lua_pushnumber(L, p.second);
    lua_settable(L, copy);
  }
  for (const auto& p : params.floats) {
    LuaPushStr(L, p.first);
    lua_pushnumber(L, p.second);
    lua_settable(L, copy);
  }
  for (const auto& p : params.texts) {
    LuaPushStr(L, p.first);
    LuaPushStr(L, p.second);
    lua_settable(L, copy);
  }
  // The wrapper is built from the value on top of the stack, so the finished copy is pushed there
  // first.
  lua_pushvalue(L, copy);
  return new TLuaTable(L);
}

// Returns 0 when no upgrade applies, 1 when one does but the base table and base type stay, and 2
// when either of those changes. The results are raw pointers in the mPrepared members: the caller
// must take over the base and level-base wrappers, and the object table only if it differs from
// the one passed in. The list may be changed too.
int GUpgradesManager::ReadLevelUpSeq(const str& name, const str& baseType, TLuaTable* objectTable,
                                     TLuaTable* savedTable, TLuaTable* objectTypes, TLuaTable* levelTypes,
                                     TScript* levelScript, std::vector<GObjectUpgrade>* list, int levelNumber) {
  mPreparedRecord.reset();
  ForgetPrepared();
  mEffectiveBaseType = baseType;
  int levelUp = objectTable ? TruncToInt(objectTable->GetNumber("levelup_seq", -1)) : -1;
  const GUpgradeDefinition* definition = FindDefinition(name);
  // Even without upgrades the two tables of the base type are looked up, so callers treat all
  // results alike. The object table is handed back as is, not copied.
  auto unchanged = [&]() {
    mPreparedObject = objectTable;
    mPreparedSaved = savedTable;
    mPreparedLevelBase = Sub(levelTypes, mEffectiveBaseType).release();
    mPreparedBase = Sub(objectTypes, mEffectiveBaseType).release();
    return 0;
  };
  if (!definition) return unchanged();
  mPreparedRecord = std::make_unique<GUpgradeRecord>();
  bool levelUpFound = false;
  bool applied = false;
  int sequences = static_cast<int>(definition->size());
  for (GObjectUpgrade& e : *list) {
    // A sequence number outside the definition is skipped; it would index past the vector.
    if (e.seq < 0 || e.seq >= sequences) continue;
    // upg_lev counts owned records, while n is the index of the last one: with upg_lev 2, n is 1
    // and records 0 and 1 are merged.
    int n = e.upg_lev - 1;
    // An owned sequence named by levelup_seq advances by one in the caller's list, so a count of 1
    // becomes 2 and the second record joins the merge.
    if (e.seq == levelUp) {
      ++e.upg_lev;
      n = e.upg_lev - 1;
      levelUpFound = true;
    }
    const GUpgradeSequence& sequence = (*definition)[static_cast<size_t>(e.seq)];
    // A count beyond the sequence merges nothing for this entry: with three records and upg_lev 4,
    // n is 3 and the test fails.
    if (n >= 0 && n < static_cast<int>(sequence.size())) {
      for (int k = 0; k <= n; ++k) MergeRecord(mPreparedRecord.get(), sequence[static_cast<size_t>(k)]);
      applied = true;
    }
  }
  // The level-up sequence is not owned yet, so its first record is applied and a new entry with
  // upg_lev 1 joins the list. The emptiness test protects front().
  if (!levelUpFound && levelUp >= 0) {
    if (levelUp < sequences && !(*definition)[static_cast<size_t>(levelUp)].empty()) {
      MergeRecord(mPreparedRecord.get(), (*definition)[static_cast<size_t>(levelUp)].front());
      GObjectUpgrade entry;
      entry.upg_on_lev = levelNumber;
      entry.upg_lev = 1;
      entry.seq = levelUp;
      list->push_back(entry);
      applied = true;
    } else if (!applied) {
      // Dropping the record also keeps RunUpgradeFunc from running a script when nothing was
      // applied.
      mPreparedRecord.reset();
      return unchanged();
    }
  } else if (!applied) {
    mPreparedRecord.reset();
    return unchanged();
  }
  // The base type must be settled before the two lookups below, since a record may switch the
  // object to another type.
  if (!mPreparedRecord->baseType.IsEmpty()) mEffectiveBaseType = mPreparedRecord->baseType;
  Table levelBase = Sub(levelTypes, mEffectiveBaseType);
  Table base = Sub(objectTypes, mEffectiveBaseType);
  const GUpgradeRecord& r = *mPreparedRecord;
  // Without object parameters this is the caller's own table, not a new one. Callers compare the
  // pointers before taking ownership, or the table would be deleted twice.
  mPreparedObject = r.objectParams.Empty() ? objectTable : DeriveTable(r.objectParams, objectTable, levelScript);
  if (!r.levelBaseParams.Empty()) {
    mPreparedLevelBase = DeriveTable(r.levelBaseParams, levelBase.get(), levelScript);
  } else {
    mPreparedLevelBase = levelBase.release();
  }
  if (!r.baseParams.Empty()) {
    mPreparedBase = DeriveTable(r.baseParams, base.get(), levelScript);
  } else {
    mPreparedBase = base.release();
  }
  mPreparedSaved = savedTable;
  return (!r.baseParams.Empty() || mEffectiveBaseType != baseType) ? 2 : 1;
}

int GUpgradesManager::ReadLevelUpSeq(const str& name, int, const std::vector<GObjectUpgrade>& records, int levelNumber,
                                     LevelUpTables* tables) {
  // The name, list and level-up sequence are kept for the later steps of loading: OnObjectUpgraded
  // reads them, and LearnObject stores the list and then clears them.
  mLoaderName = name;
  mLoaderList = records;
  mLoaderLevelUp = tables->entry ? TruncToInt(tables->entry->GetNumber("levelup_seq", -1)) : -1;
  // Both tables are found through the globals of the state that holds the entry. A null entry
  // gives null tables.
  Table objectTypes(GlobalTableOf(tables->entry, "Base_types", "object_types"));
  Table levelTypes(GlobalTableOf(tables->entry, "LevelData", "types"));
  // The level being loaded is not yet the hub's: the copies go to the state of its tables.
  int r = ReadLevelUpSeq(name, tables->baseType, tables->entry, nullptr, objectTypes.get(), levelTypes.get(), nullptr,
                         &mLoaderList, levelNumber);
  // The caller keeps its own wrappers; the looked-up ones replace them only when they differ.
  Table levelBase(mPreparedLevelBase), base(mPreparedBase);
  // Ownership has moved to the two local holders. On a result of 0 they release the looked-up
  // tables on return and the caller's set stays untouched.
  mPreparedLevelBase = mPreparedBase = nullptr;
  if (r == 0) {
    mPreparedObject = nullptr;
    return 0;
  }
  // From here the wrappers belong to the caller. The entry may still be the very pointer it passed
  // in, when no object parameters were merged.
  tables->baseType = mEffectiveBaseType;
  tables->entry = mPreparedObject;
  tables->types = levelBase.release();
  tables->classTable = base.release();
  mPreparedObject = nullptr;
  return r;
}

void GUpgradesManager::OnObjectUpgraded(GGameObject* object, int levelNumber) {
  if (!object) return;
  // Only the sequence raised by levelup_seq is written to the object, with its new count, and only
  // if this is the object whose tables were read last.
  if (object->GetName() == mLoaderName && mLoaderLevelUp >= 0) {
    for (const GObjectUpgrade& e : mLoaderList) {
      if (e.seq == mLoaderLevelUp) SetUpgradeOf(object, levelNumber, e.seq, e.upg_lev);
    }
  }
  RunUpgradeFunc(object);
}

// For the object just read, the loader's own list is stored, because it includes the level-up that
// the given records lack. The loader state is then cleared so it cannot match a later object.
void GUpgradesManager::LearnObject(const str& name, const std::vector<GObjectUpgrade>& records) {
  SetObjectUpgrades(name, name == mLoaderName ? mLoaderList : records);
  mLoaderName = str();
  mLoaderList.clear();
  mLoaderLevelUp = -1;
}

// Uses the record left by the latest ReadLevelUpSeq, so it must run before another object is
// prepared. The code runs in the object's own script; an object without one is skipped.
void GUpgradesManager::RunUpgradeFunc(GGameObject* object) {
  if (!mPreparedRecord || mPreparedRecord->func.IsEmpty()) return;
  GFieldObject* field = AsField(object);
  if (field && field->GetScript()) field->GetScript()->DoLuaString(mPreparedRecord->func);
}

// Replaces the whole list. An empty list is stored as well, so GetObjectUpgrades then returns an
// empty list, not null.
void GUpgradesManager::SetObjectUpgrades(const str& name, const std::vector<GObjectUpgrade>& list) {
  mObjectUpgrades[name] = list;
}

// The pointer refers to the list inside the map, so it must not be kept across
// LoadPurchasedUpgrades, which clears the map.
const std::vector<GObjectUpgrade>* GUpgradesManager::GetObjectUpgrades(const str& name) const {
  auto it = mObjectUpgrades.find(name);
  return it == mObjectUpgrades.end() ? nullptr : &it->second;
}

// Keeps one entry per sequence: buying again overwrites the level and count. The index is stored
// as upg_lev, the number of records owned.
void GUpgradesManager::RecordPurchase(const str& name, int levelNumber, int sequence, int index) {
  std::vector<GObjectUpgrade>& list = mPurchased[name];
  for (GObjectUpgrade& e : list) {
    if (e.seq == sequence) {
      e.upg_on_lev = levelNumber;
      e.upg_lev = index;
      return;
    }
  }
  GObjectUpgrade entry;
  entry.upg_on_lev = levelNumber;
  entry.upg_lev = index;
  entry.seq = sequence;
  list.push_back(entry);
}

// The name may be an object with purchases or an animState of an owned record, so when the direct
// lookup fails the owned parts of the definitions are searched.
bool GUpgradesManager::IsPurchased(const str& name) {
  if (name.IsEmpty()) return false;
  if (mPurchased.count(name) != 0) return true;
  for (const auto& entry : mPurchased) {
    const GUpgradeDefinition* definition = FindDefinition(entry.first);
    if (!definition) continue;
    for (const GObjectUpgrade& owned : entry.second) {
      if (owned.seq < 0 || owned.seq >= static_cast<int>(definition->size())) continue;
      const GUpgradeSequence& sequence = (*definition)[owned.seq];
      // The first upg_lev records of the sequence are owned.
      for (int i = 0; i < owned.upg_lev && i < static_cast<int>(sequence.size()); ++i) {
        if (sequence[i].animState == name) return true;
      }
    }
  }
  return false;
}

// A sequence of -1 accepts any sequence. An upg_lev of 2 satisfies counts 1 and 2 but not 3; a
// name without purchases fails even for a count of 0.
bool GUpgradesManager::IsUpgradeReached(const str& name, int sequence, int count) const {
  auto it = mPurchased.find(name);
  if (it == mPurchased.end()) return false;
  for (const GObjectUpgrade& e : it->second) {
    if ((sequence == -1 || e.seq == sequence) && e.upg_lev >= count) return true;
  }
  return false;
}

bool GUpgradesManager::IsSold(const str& name) const {
  auto it = mSaleRecords.find(name);
  return it != mSaleRecords.end() && it->second.sold;
}

// --- Object replacement.

GGameObject* GUpgradesManager::ApplyUpgradeToObject(const str& name, int levelNumber, int sequence, int index,
                                                    bool lift, bool restore, bool stamp) {
  GLogicalMediator& hub = GLogicalMediator::Instance();
  // Clears what an earlier object left, so its script cannot run on this one.
  mPreparedRecord.reset();
  GLevel* level = hub.GetLevel();
  if (!level) return nullptr;
  LevelTables t(level);
  Table objectTable = Sub(t.objectsData.get(), name);
  str baseType = objectTable ? objectTable->GetString("base_type") : str();
  GGameObject* old = FindPlaced(level, name);
  if (!old) {
    LogPrintf("ERROR: upgrade of '%s': no such object in the level", name.CStr());
    return nullptr;
  }
  // The position is read while the old object is still placed. A restore keeps the stored one, and
  // so does a call without lift during a pending purchase, so the spot from before the purchase
  // survives.
  if (!restore && (lift || mPending.level == 0)) mPending.oldPosition = old->GetPosition();
  // The new count goes onto the old object first, so the list taken next already contains it. A
  // count of 0 drops the sequence from that list, which takes the upgrade back.
  SetUpgradeOf(old, levelNumber, sequence, index);
  std::vector<GObjectUpgrade> list = UpgradesOf(old);
  int r = ReadLevelUpSeq(name, baseType, objectTable.get(), nullptr, t.objectTypes.get(), t.types.get(),
                         &level->GetScript(), &list, levelNumber);
  // Holds the object table only if a new one was derived; otherwise objectTable already owns it
  // and a second owner would delete it again.
  Table derivedObject(mPreparedObject != objectTable.get() ? mPreparedObject : nullptr);
  Table levelBase(mPreparedLevelBase), base(mPreparedBase);
  ForgetPrepared();
  // The selection is dropped while the object is still attached, so the level does not keep a
  // pointer to something deleted below.
  if (level->GetPickedObject() == old) level->ClearModeSelection();
  // The old object leaves the hub before a replacement of the same name is built, but stays alive:
  // the failure branch puts it back and TakeOverFrom reads from it.
  hub.DetachObject(old);
  GGameObject* created =
      level->AddObjectFromTable(name, mEffectiveBaseType, base.get(), derivedObject ? derivedObject.get() : objectTable.get(),
                                levelBase.get(), nullptr, t.objectTypes.get(), t.types.get(), r == 2, false);
  if (!created) {
    // The old object goes back on the field.
    LogPrintf("ERROR: upgrade of '%s': the upgraded object could not be made", name.CStr());
    if (level->RegisterObject(old)) {
      if (GNavigationGridBase* grid = hub.GetNavigationGrid()) grid->AddObject(old, false);
      old->Activate();
    }
    return nullptr;
  }
  if (mPreparedRecord && !mPreparedRecord->func.IsEmpty()) RunUpgradeFunc(created);
  GFieldObject* field = AsField(created);
  if (field) {
    for (const GObjectUpgrade& e : list) field->SetUpgrade(e.upg_on_lev, e.seq, e.upg_lev);
    // Written after the list because levelup_seq may have raised this sequence's count there; the
    // requested index is set last.
    field->SetUpgrade(levelNumber, sequence, index);
  }
  SetObjectUpgrades(created->GetName(), UpgradesOf(created));
  // The stored position is used for a restore or a direct change with no purchase pending. In the
  // other cases the object is left where it was created.
  if (restore || (!lift && mPending.level == 0)) {
    if (field) {
      field->SetScreenPosition(mPending.oldPosition, GZOrderAtPoint(mPending.oldPosition));
    } else {
      created->PlaceAt(mPending.oldPosition, 0);
    }
  }
  if (field) {
    // Needs both objects as field objects, and must come before the old one is deleted.
    if (GFieldObject* oldField = AsField(old)) field->TakeOverFrom(oldField);
  }
  if (!lift && stamp) {
    if (GNavigationGridBase* grid = hub.GetNavigationGrid()) grid->AddObject(created, true);
  }
  created->Activate();
  level->CreateSeedHeaps(created);
  if (GActionPlannerBase* planner = hub.GetActionPlanner()) planner->CompleteCommandFor(created, nullptr);
  ResumeFreedPersonages();
  // Deleted last, after the steps that may still need it.
  delete old;
  return created;
}

// Builds the object straight from its base type's tables, with no upgrade records merged; the
// three numbers are not used. Returns null without a level or when creation fails.
GGameObject* GUpgradesManager::CreateNewObject(const str& name, const str& baseType, int, int, int) {
  mPreparedRecord.reset();
  GLevel* level = GLogicalMediator::Instance().GetLevel();
  if (!level) return nullptr;
  LevelTables t(level);
  Table classTable = Sub(t.objectTypes.get(), baseType);
  Table entry = Sub(t.objectsData.get(), name);
  Table typesEntry = Sub(t.types.get(), baseType);
  GGameObject* created = level->AddObjectFromTable(name, baseType, classTable.get(), entry.get(), typesEntry.get(),
                                                   nullptr, t.objectTypes.get(), t.types.get(), false, false);
  if (!created) return nullptr;
  if (GFieldObject* field = AsField(created)) field->SetBuying(true);
  created->Activate();
  level->CreateSeedHeaps(created);
  ResumeFreedPersonages();
  return created;
}

// Rebuilds a sold object from its saved text, with its upgrades merged again. Failures return
// before the sold flag is cleared, so the record still counts as sold and the call can be
// repeated.
GGameObject* GUpgradesManager::RestoreSoldObject(GUpgradeRecord* record, const str& name, const str& baseType) {
  mPreparedRecord.reset();
  GLevel* level = GLogicalMediator::Instance().GetLevel();
  if (!record || !level) return nullptr;
  // The saved state is data: read it as such, never run it.
  lua_State* L = level->GetScript().GetState();
  str error;
  Table saved;
  {
    // The guard ends with this block, while the wrapper declared outside it keeps the table for
    // the steps below.
    TLuaStackGuard guard(L);
    if (!LuaReadData(L, record->savedState.CStr(), static_cast<size_t>(record->savedState.Length()),
                     "=sold object", &error)) {
      LogPrintf("ERROR: the saved state of sold object '%s' is not data: %s", name.CStr(), error.CStr());
      return nullptr;
    }
    LuaPushStr(L, name);
    lua_gettable(L, -2);
    if (!lua_istable(L, -1)) {
      LogPrintf("ERROR: the saved state of sold object '%s' holds no table of that name", name.CStr());
      return nullptr;
    }
    saved.reset(new TLuaTable(L));
  }
  std::vector<GObjectUpgrade> list;
  // The list decides the path: with saved upgrades the tables go through ReadLevelUpSeq, without
  // them the plain tables of the base type are used.
  GLevel::ReadSavedUpgrades(saved.get(), &list, -1);
  LevelTables t(level);
  Table objectTable = Sub(t.objectsData.get(), name);
  str effective = baseType;
  TLuaTable* entry = objectTable.get();
  Table derivedObject, levelBase, base;
  bool replaced = false;
  if (!list.empty()) {
    int r = ReadLevelUpSeq(name, baseType, objectTable.get(), saved.get(), t.objectTypes.get(), t.types.get(),
                           &level->GetScript(), &list, level->GetLevelNumber());
    // When nothing was derived, entry keeps pointing at objectTable's wrapper, which remains its
    // only owner.
    if (mPreparedObject != objectTable.get()) derivedObject.reset(mPreparedObject);
    if (derivedObject) entry = derivedObject.get();
    levelBase.reset(mPreparedLevelBase);
    base.reset(mPreparedBase);
    ForgetPrepared();
    effective = mEffectiveBaseType;
    replaced = r == 2;
  } else {
    levelBase = Sub(t.types.get(), baseType);
    base = Sub(t.objectTypes.get(), baseType);
  }
  GGameObject* created = level->AddObjectFromTable(name, effective, base.get(), entry, levelBase.get(), saved.get(),
                                                   t.objectTypes.get(), t.types.get(), replaced, false);
  if (!created) return nullptr;
  if (!list.empty()) RunUpgradeFunc(created);
  record->sold = false;
  SetObjectUpgrades(created->GetName(), UpgradesOf(created));
  if (GFieldObject* field = AsField(created)) field->SetBuying(true);
  created->Activate();
  level->CreateSeedHeaps(created);
  ResumeFreedPersonages();
  return created;
}

// --- Save blocks.

void GUpgradesManager::SaveState(str& text) {
  // Appends Lua table text. Sequence 1 with two records owned, bought on level 3, becomes
  // seq_1={seq=1;upg_on_lev=3;upg_lev=2;}; and the outer block is written even with no purchases.
  text += "purchased_upgrades={";
  for (const auto& entry : mPurchased) {
    text += LuaFieldKey(entry.first) + "={";
    for (const GObjectUpgrade& e : entry.second) {
      text += str::Format("seq_%d={seq=%d;upg_on_lev=%d;upg_lev=%d;};", e.seq, e.seq, e.upg_on_lev, e.upg_lev);
    }
    text += "};";
  }
  text += "};";
  // Sold records are gathered apart so that upMan is left out when there are none; LoadState
  // treats a missing block as nothing sold.
  str sold;
  for (const auto& entry : mSaleRecords) {
    const GUpgradeRecord& r = entry.second;
    if (!r.returnToShop || !r.sold) continue;
    sold += LuaFieldKey(entry.first) + str::Format("={lev=%d;bt=", r.level) + LuaQuote(r.baseType) +
            ";sd=" + LuaQuote(r.savedState) + ";};";
  }
  if (!sold.IsEmpty()) text += "upMan={" + sold + "};";
}

void GUpgradesManager::LoadState(TLuaTable* block) {
  // Records are reset before the block is read, so one that the save does not mention ends up
  // unsold. The returnToShop flag is not touched.
  for (auto& entry : mSaleRecords) {
    GUpgradeRecord& r = entry.second;
    r.objectParams.Clear();
    r.levelBaseParams.Clear();
    r.baseParams.Clear();
    r.level = 0;
    r.func = r.baseType = r.savedState = str();
    r.sold = false;
    r.index = 0;
    r.action = 0;
  }
  Table upMan = block ? Table(block->GetTable("upMan")) : nullptr;
  if (!upMan) return;
  lua_State* L = upMan->GetState();
  TLuaStackGuard guard(L);
  upMan->Push();
  int t = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, t) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
      // A saved name without a sale record is ignored.
      GUpgradeRecord* r = FindSaleRecord(LuaToStr(L, -2));
      if (r) {
        // The wrapper takes this copy. The pop after it then removes the value and leaves the key
        // that lua_next needs.
        lua_pushvalue(L, -1);
        TLuaTable entry(L);
        r->sold = true;
        r->level = TruncToInt(entry.GetNumber("lev", 0));
        r->baseType = entry.GetString("bt");
        r->savedState = entry.GetString("sd");
      }
    }
    lua_pop(L, 1);
  }
}

void GUpgradesManager::LoadPurchasedUpgrades(int, bool reload, TLuaTable* table) {
  // Old state is dropped before the checks, so a reload or a null table leaves all three
  // collections empty.
  mNewOffers.clear();
  mObjectUpgrades.clear();
  mPurchased.clear();
  if (reload || !table) return;
  lua_State* L = table->GetState();
  TLuaStackGuard guard(L);
  table->Push();
  int t = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, t) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
      str name = LuaToStr(L, -2);
      std::vector<GObjectUpgrade> list;
      int inner = lua_gettop(L);
      // The inner keys such as seq_1 are not read; the number comes from the seq field. lua_next
      // promises no order, so entries may come back in another order than they were saved, which
      // suits lookups that search by seq.
      lua_pushnil(L);
      while (lua_next(L, inner) != 0) {
        if (lua_istable(L, -1)) {
          lua_pushvalue(L, -1);
          TLuaTable e(L);
          GObjectUpgrade u;
          u.upg_on_lev = TruncToInt(e.GetNumber("upg_on_lev", 0));
          u.upg_lev = TruncToInt(e.GetNumber("upg_lev", 0));
          u.seq = TruncToInt(e.GetNumber("seq", 0));
          list.push_back(u);
        }
        lua_pop(L, 1);
      }
      mPurchased[name] = std::move(list);
    }
    lua_pop(L, 1);
  }
}

void InstallUpgradesManager() {
  GLogicalMediator& hub = GLogicalMediator::Instance();
  // A repeated call keeps the manager already installed, along with its purchases.
  if (!hub.GetUpgradesManager()) hub.SetUpgradesManager(std::make_unique<GUpgradesManager>());
}
