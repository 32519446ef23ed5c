// GLevel: loading from the level tables, run-time objects, the save block and the level's
// script functions.
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "core/base/debuglog.h"
#include "core/base/numeric.h"
#include "core/script/luabind.h"
#include "core/script/luadata.h"
#include "core/script/luawrap.h"
#include "src/game/corehost.h"
#include "src/game/gamedata.h"
#include "src/game/gamemusic.h"
#include "src/game/level.h"
#include "src/game/levelparts.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/game/profile.h"
#include "src/gv/gvfactory.h"
#include "src/gv/gvobject.h"

namespace {

using Table = std::unique_ptr<TLuaTable>;

// A null table gives a null wrapper, so lookups can be chained without a check at each step. The
// returned pointer owns the wrapper.
Table Sub(TLuaTable* table, const char* key) { return Table(table ? table->GetTable(key) : nullptr); }
Table Sub(TLuaTable* table, const str& key) { return Sub(table, key.CStr()); }

// Pushes table[key]; the caller's guard restores the stack.
int PushField(TLuaTable* table, const char* key) {
  lua_State* L = table->GetState();
  table->Push();
  lua_pushstring(L, key);
  lua_gettable(L, -2);
  return lua_type(L, -1);
}

// Fields of the wrong type count as absent.
double Number(TLuaTable* table, const char* key, double def) {
  if (!table) return def;
  TLuaStackGuard guard(table->GetState());
  // The type test is strict: a numeric string such as "5" yields the default, though lua_tonumber
  // by itself would convert it.
  return PushField(table, key) == LUA_TNUMBER ? lua_tonumber(table->GetState(), -1) : def;
}

int Int(TLuaTable* table, const char* key, int def) {
  double v = Number(table, key, def);
  // Catches NaN as well as numbers outside int, for which the cast would be undefined. Fractions
  // are cut: 2.9 becomes 2.
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) return def;
  return static_cast<int>(v);
}

str String(TLuaTable* table, const char* key) {
  if (!table) return str();
  TLuaStackGuard guard(table->GetState());
  return PushField(table, key) == LUA_TSTRING ? LuaToStr(table->GetState(), -1) : str();
}

// Just a real Lua true counts; the number 1 or the string "true" reads as false.
bool Bool(TLuaTable* table, const char* key) {
  if (!table) return false;
  TLuaStackGuard guard(table->GetState());
  return PushField(table, key) == LUA_TBOOLEAN && lua_toboolean(table->GetState(), -1) != 0;
}

// Visits every entry: the key as text, the value on the top of the stack (the callback leaves
// the stack as it found it).
template <class F>
void ForEach(TLuaTable* table, F f) {
  if (!table) return;
  lua_State* L = table->GetState();
  TLuaStackGuard guard(L);
  table->Push();
  int t = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, t) != 0) {
    // The key is copied before it becomes text, because converting a numeric key in place would
    // change it and confuse the next lua_next.
    lua_pushvalue(L, -2);
    str key = LuaToStr(L, -1);
    lua_pop(L, 1);
    int top = lua_gettop(L);
    f(key, L);
    // Drops whatever the callback left above the value; the pop after it removes the value and
    // leaves the key, which lua_next needs on top.
    lua_settop(L, top);
    lua_pop(L, 1);
  }
}

// A wrapper of the value on the top (left in place).
Table TopTable(lua_State* L) {
  if (!lua_istable(L, -1)) return nullptr;
  lua_pushvalue(L, -1);
  return Table(new TLuaTable(L));
}

lua_State* MainState() {
  TScript* main = GetCoreHost() ? GetCoreHost()->GetMainScript() : nullptr;
  return main ? main->GetState() : nullptr;
}

// A remainder that is never negative for a positive n: Mod(-1, 5) is 4, where plain % gives -1.
int Mod(int a, int n) { return ((a % n) + n) % n; }

}  // namespace

namespace {
// The maker is a local static, built at first use, so it can be set before any level exists. It is
// shared by all levels, and ReadParameters skips the visual while it is empty.
GLevel::VisualMaker& TheVisualMaker() {
  static GLevel::VisualMaker maker;
  return maker;
}
}  // namespace

void GLevel::SetVisualMaker(VisualMaker maker) { TheVisualMaker() = std::move(maker); }

// Gives null when there are no stats, as after an editor load, or when they are of another class;
// callers test for it.
GLevelStats* GLevel::GetLevelStats() const { return dynamic_cast<GLevelStats*>(mStats.get()); }

int GLevel::GetDynamicCount(const str& baseType) const {
  // Uses find so that asking about an unknown type does not create an entry.
  auto it = mDynamicCounts.find(baseType);
  return it == mDynamicCounts.end() ? 0 : it->second;
}

// --- Script functions

void GLevel::BindScriptFunctions() {
  // Functions go into two script states, the level's own and the main one. Each binding carries
  // this pointer, so none may be called once the level is gone.
  lua_State* L = mScript.GetState();
  LuaBindMember(L, "CPP_GetLevelNum", this, &GLevel::GetLevelNum);
  LuaBindMember(L, "required", this, &GLevel::Required);
  LuaBindMember(L, "CPP_UnderEditor", this, &GLevel::UnderEditor);
  LuaBindMember(L, "CPP_GetSeason", this, &GLevel::GetSeason);
  LuaBindMember(L, "CPP_SetCarryPot", this, &GLevel::SetCarryPot);
  LuaBindMember(L, "CPP_CreateCats", this, &GLevel::CreateRandomObject);
  LuaBindMember(L, "CPP_UpgradeOrderTable", this, &GLevel::UpgradeOrderTable);
  if (lua_State* M = MainState()) {
    LuaBindMember(M, "CPP_SetLevelPaused", this, &GLevel::SetLevelPaused);
    LuaBindMember(M, "CPP_DeleteAllPot", this, &GLevel::DeleteAllPots);
    LuaBindMember(M, "CPP_BlockLifeCycles", this, &GLevel::BlockLifeCycles);
    LuaBindMember(M, "CPP_IncGroundTo", this, &GLevel::RaiseGroundTo);
    LuaBindMember(M, "CPP_LeaveLevelResult", this, &GLevel::LeaveLevelResult);
  }
}

// Reaches just the personages that exist now, which is why LoadFromTables calls it after the
// objects are made.
void GLevel::SetCarryPot(int n) {
  for (GGameObject* p : mPersonages.Entries()) p->SetPotCount(n);
}

void GLevel::CreateRandomObject(str baseType, str name, int) {
  GGameObject* object = CreateObjectOfType(baseType, nullptr, name);
  if (!object) return;
  object->SetRuntimeFlags();
  GLogicalMediator& hub = GLogicalMediator::Instance();
  TVec2 offset = hub.GetFieldOffset();
  // Picks a whole-number offset from 200 to 600 across and, on the next line, 200 to 400 down,
  // both from the field's corner.
  float x = offset.x + 200 + static_cast<int>(mRandom.NextReal53() * 401);
  float y = offset.y + 200 + static_cast<int>(mRandom.NextReal53() * 201);
  TVec2 point(x, y);
  TVec2 free;
  GNavigationGridBase* grid = hub.GetNavigationGrid();
  // The random point is a wish; the grid answers with a free one near enough to use. Without a
  // grid or a free point the object lands at (60, 60) with depth 0.
  if (grid && grid->FindFreePoint(object->GetName(), point, &free)) {
    int column = 0, row = 0;
    grid->ScreenPointToCell(free, &column, &row);
    object->PlaceAt(free, grid->GetCellDepth(column, row));
  } else {
    object->PlaceAt(TVec2(60, 60), 0.0f);
  }
}

void GLevel::UpgradeOrderTable(str name, int a, int b) {
  GGameObject* table = nullptr;
  if (FindObject(name, &table) && table->IsKindOf(GTypeId::GOrdersTable)) table->UpgradeOrderTable(a, b);
}

// Returns -1 for an unknown container, so 0 still means that it was found and had nothing to
// remove.
int GLevel::DeleteAllPots(str name) {
  GGameObject* container = nullptr;
  if (!FindContainer(name, &container)) return -1;
  int removed = container->RemoveAllPots();
  // Forgetting the count makes CreateObjectOfType number this type from 1 again, which fits a bed
  // that has just been emptied.
  if (container->IsKindOf(GTypeId::GFlowerbed)) mDynamicCounts.erase(container->GetCurrentItemName());
  return removed;
}

void GLevel::BlockLifeCycles(bool block, TLuaTable* names) {
  std::vector<str> list;
  ForEach(names, [&](const str&, lua_State* L) {
    if (lua_type(L, -1) == LUA_TSTRING) list.push_back(LuaToStr(L, -1));
  });
  // An absent table, or one without strings, is passed on as null and not as an empty list.
  SetLifeCyclesBlocked(block, list.empty() ? nullptr : &list);
}

// Tops the heap up and never takes away: with 3 units and n of 10 it adds 7, with 12 it does
// nothing.
void GLevel::RaiseGroundTo(int n) {
  GGameObject* heap = nullptr;
  if (!FindObject("heapground_1", &heap) || !heap->IsKindOf(GTypeId::GSourceUnitArray)) return;
  int amount = heap->GetUnitAmount();
  if (amount < n) heap->AddUnits(n - amount);
}

// --- Loading

void GLevel::GetLevelDataTables(TLuaTable** objectsData, TLuaTable** objectTypes, TLuaTable** types) {
  Table levelData(mScript.GetGlobalTable("LevelData"));
  Table baseTypes(mScript.GetGlobalTable("Base_types"));
  // The tables handed out are new wrappers that the caller must delete; the callers here put them
  // straight into unique_ptrs. Passing null for an argument skips that table.
  if (objectsData) *objectsData = levelData ? levelData->GetTable("objects_data") : nullptr;
  if (objectTypes) *objectTypes = baseTypes ? baseTypes->GetTable("object_types") : nullptr;
  if (types) *types = levelData ? levelData->GetTable("types") : nullptr;
}

// Loads in a fixed order: helpers, level script, save block, parameters, orders, objects,
// expanders, music. Later steps read what earlier ones set. A missing table returns false and
// leaves the mode at kLoading.
bool GLevel::LoadFromTables(const str& scriptFile, int levelNumber, bool editor) {
  GLogicalMediator& hub = GLogicalMediator::Instance();
  mGameMode = GGameMode::kLoading;
  mModeCopy = 0;
  mEditorLoad = editor;
  // An editor load makes no stats, accessories or orders manager here, so code shared with the
  // editor has to test them for null.
  if (!editor) {
    SetStats(std::make_unique<GLevelStats>(this));
    mAccessories = std::make_unique<GLevelAccessories>();
    if (GOrdersManagerMaker maker = OrdersManagerMaker()) SetOrdersManager(maker(this));
  }
  mLevelNumber = levelNumber;
  mTickCount = 0;
  // Bound before the script runs, since the script may call these functions while it is being
  // executed.
  BindScriptFunctions();
  mScriptFile = scriptFile;
  mScript.RunScriptFile(scriptFile);

  // Stays null in the editor and when no block was saved for this level. LoadSaveBlock takes null
  // as the sign to begin with the profile's money.
  Table block;
  if (!editor) {
    TScript* main = GetCoreHost() ? GetCoreHost()->GetMainScript() : nullptr;
    Table info(main ? main->GetGlobalTable("gGlobalPlayerInfo") : nullptr);
    if (!info) {
      LogPrintf("ERROR: level %d: gGlobalPlayerInfo is not a table", levelNumber);
      return false;
    }
    Table serialization = Sub(info.get(), "serialization");
    block = Sub(serialization.get(), str::Format("level_%d", levelNumber));
    // Without a saved table the purchases of another run are forgotten all the same.
    Table purchased = Sub(block.get(), "purchased_upgrades");
    // release() passes the wrapper on, so it is not deleted here.
    hub.LoadLevelUpgrades(levelNumber, editor, purchased.release());
  }
  Table levelData(mScript.GetGlobalTable("LevelData"));
  Table baseTypes(mScript.GetGlobalTable("Base_types"));
  if (!levelData || !baseTypes) {
    LogPrintf("ERROR: level %d: %s has no LevelData or Base_types", levelNumber, scriptFile.CStr());
    return false;
  }
  GUpgradesManagerBase* upgrades = hub.GetUpgradesManager();
  // Comes before LoadObjects, which asks the upgrades manager about each entry it reads.
  if (!editor && upgrades) upgrades->LoadState(block.get());

  Table accessories = Sub(baseTypes.get(), "accessories");
  if (mAccessories) {
    mAccessories->Define(accessories.get());
  } else {
    GLevelAccessories temporary;
    temporary.Define(accessories.get());
  }

  Table types = Sub(levelData.get(), "types");
  Table objectTypes = Sub(baseTypes.get(), "object_types");
  Table level = Sub(levelData.get(), "level");
  if (!types || !objectTypes || !level) {
    LogPrintf("ERROR: level %d: LevelData.types, Base_types.object_types or LevelData.level is missing",
              levelNumber);
    return false;
  }
  Table baseLevel = Sub(baseTypes.get(), "level");
  Table typesLevel = Sub(types.get(), "level");
  if (!ReadParameters(baseLevel.get(), level.get(), typesLevel.get(), block.get(), editor)) {
    LogPrintf("ERROR: level %d: the level parameters are missing", levelNumber);
    return false;
  }

  if (!editor && mOrders) {
    Table clientTypes = Sub(baseTypes.get(), "client_types");
    Table orders = Sub(levelData.get(), "level_orders");
    if (clientTypes && orders) {
      Table phone = Sub(orders.get(), "phone");
      Table driveUp = Sub(orders.get(), "drive_up");
      mOrders->Load(GetLevelStats(), clientTypes.get(), phone.get(), driveUp.get());
    }
  }

  Table objectsData = Sub(levelData.get(), "objects_data");
  LoadObjects(objectsData.get(), objectTypes.get(), types.get(), block.get(), baseLevel.get());

  // Expanders of this level and the ones before.
  Table expanders = Sub(baseLevel.get(), "expanders");
  ForEach(expanders.get(), [&](const str& name, lua_State* L) {
    Table entry = TopTable(L);
    // Expanders of later levels are skipped: level 5 in the table does nothing at level 3. A
    // missing level reads as 0 and is always due.
    if (!entry || Int(entry.get(), "level", 0) > mLevelNumber) return;
    for (GGameObject* c : mContainers.Entries()) {
      // An expander some container already holds, for instance one brought back from the save, is
      // not made twice.
      if (c->HoldsExpander(name)) return;
    }
    GGameObject* target = nullptr;
    if (FindContainer(String(entry.get(), "target_id"), &target)) CreateExpander(target, name, Int(entry.get(), "line", 0));
  });

  // A level with a ground pot object does without the object in the refrigerator slot. All
  // references go before the delete: scene, grid, special slot and registry. The || stops at the
  // first registry that held it.
  if (GetGroundPotObject()) {
    if (GGameObject* extra = GetSpecialObject(kSlotRefrigerator)) {
      if (GSceneManagerBase* scenes = hub.GetSceneManager()) scenes->DetachObject(extra);
      if (GNavigationGridBase* grid = hub.GetNavigationGrid()) grid->RemoveObject(extra);
      ForgetSpecial(extra);
      bool registered = mSimpleObjects.Remove(extra) || mContainers.Remove(extra) || mPersonages.Remove(extra);
      (void)registered;
      delete extra;
    }
  }

  Table dynamicObjects(mScript.GetGlobalTable("dynamic_objects"));
  if (dynamicObjects) {
    // Two loops on purpose: the seed heaps of all flowerbeds stand before any of them is given the
    // sacs.
    for (GGameObject* c : mContainers.Entries()) {
      if (c->IsKindOf(GTypeId::GFlowerbed)) CreateSeedHeaps(c);
    }
    for (GGameObject* c : mContainers.Entries()) {
      if (c->IsKindOf(GTypeId::GFlowerbed)) c->SetSeedSacs(mSeedSacs);
    }
  } else {
    ShowPlacedSeedSacs();
  }
  if (upgrades && upgrades->IsPurchased("carry_pot")) SetCarryPot(4);

  std::vector<std::pair<str, int>> pending;
  // Swapping empties the member before the loop, so a value queued meanwhile would wait in the
  // member without disturbing the iteration.
  pending.swap(mPendingPersonageValues);
  for (const auto& value : pending) {
    for (GGameObject* p : mPersonages.Entries()) p->SetMaxCarry(value.first, value.second);
  }
  StartMusic();
  mGameMode = GGameMode::kLoaded;
  mModeCopy = 0;
  return true;
}

// Fills the members from the tables. The first three are required and block may be null. The
// editor gets just the trigger, the priority names, the levels without a sale corner and the
// animation file check.
bool GLevel::ReadParameters(TLuaTable* baseLevel, TLuaTable* level, TLuaTable* typesLevel, TLuaTable* block,
                            bool editor) {
  if (!baseLevel || !level || !typesLevel) return false;
  GLogicalMediator& hub = GLogicalMediator::Instance();
  Table triggers = Sub(baseLevel, "triggers");
  int delay = Int(triggers.get(), "delay", 0);
  SetTrigger(String(triggers.get(), "func_name"), delay);
  // The trigger is set in the editor as well, but its timer runs only in the game.
  if (delay > 0 && !editor) StartTimer(delay);

  Table priority = Sub(baseLevel, "priority_objects");
  ForEach(priority.get(), [&](const str&, lua_State* L) {
    // The first string becomes the key. LoadObjectEntry leaves out an object whose name is a key
    // here unless it was bought.
    if (Table pair = TopTable(L)) mPriorityObjects[pair->GetStringAt(1)] = pair->GetStringAt(2);
  });
  Table blocked = Sub(baseLevel, "blocked_salewnd_levels");
  ForEach(blocked.get(), [&](const str&, lua_State* L) {
    if (lua_type(L, -1) == LUA_TNUMBER) mSaleCornerLevels.insert(TruncToInt(lua_tonumber(L, -1)));
  });

  if (!editor) {
    mPreview = String(level, "preview");
    mStoreHouseName = String(baseLevel, "storehouse");
    if (mStoreHouseName.IsEmpty()) mStoreHouseName = "storehouse_1";
    mChurnName = String(baseLevel, "churn");
    if (mChurnName.IsEmpty()) mChurnName = "churn_1";
    mTimeLimit = Int(level, "time_limit", -1);
    // time_alert counts back from the end: a limit of 300 and an alert of 60 give 240. Left out,
    // it reads as -1 and gives 301, a moment ClockStep never reaches because it tests the limit
    // first.
    mAlertMoment = std::max(0, SaturatedSub(mTimeLimit, Int(level, "time_alert", -1)));
    mGoalTarget = Int(level, "target", 0);
    mExpertTarget = Int(level, "target_expert", 0);
    mGuruTarget = Int(level, "target_guru2", 0);
    Table guru = Sub(level, "guru2");
    mGuruAwardCount = Int(guru.get(), "count", 0);
    mGuruAwardName = String(guru.get(), "name");
    mSellOffPrice = Int(level, "storehouse_sell_off_price", 10);
    mEarnProductScore = Int(level, "earn_product_score", 0);
    mReadyProductScore = Int(level, "ready_product_score", 20);
    mLevelVisualRef = String(level, "xml_anim");
    if (!mLevelVisualRef.IsEmpty() && TheVisualMaker()) SetLevelVisual(TheVisualMaker()(mLevelVisualRef));

    Table accelerated = Sub(baseLevel, "acc_objects");
    ForEach(accelerated.get(), [&](const str&, lua_State* L) {
      if (lua_type(L, -1) == LUA_TSTRING) AddAcceleratedName(LuaToStr(L, -1));
    });
    mAmbientSounds.clear();
    Table ambient = Sub(baseLevel, "ambient_sounds");
    // Lists are read from index 1 up to the first entry that is not a table, so a gap ends the
    // list.
    for (int i = 1;; ++i) {
      Table entry(ambient ? ambient->GetTableAt(i) : nullptr);
      if (!entry) break;
      TimedEvent sound;
      // The fields are told apart by type, not by position: a number is the delay and a string the
      // name.
      ForEach(entry.get(), [&](const str&, lua_State* L) {
        if (lua_type(L, -1) == LUA_TNUMBER) sound.delay = TruncToInt(lua_tonumber(L, -1));
        if (lua_type(L, -1) == LUA_TSTRING) sound.name = LuaToStr(L, -1);
      });
      // PlayAmbientSound adds the delay to its countdown, so an entry without a positive delay
      // would not move it on and is dropped.
      if (sound.delay > 0 && !sound.name.IsEmpty()) mAmbientSounds.push_back(sound);
    }
    mMusicLists.clear();
    Table music = Sub(baseLevel, "background_music");
    for (int i = 1;; ++i) {
      Table list(music ? music->GetTableAt(i) : nullptr);
      if (!list) break;
      std::vector<TimedEvent> tracks;
      for (int j = 1;; ++j) {
        Table entry(list->GetTableAt(j));
        if (!entry) break;
        TimedEvent track;
        track.name = entry->GetStringAt(1);
        double d = entry->GetNumberAt(2, 0);
        track.delay = TruncToInt(d);
        // A dropped track shifts the later ones down, and SelectMusicTrack counts the kept tracks.
        if (!track.name.IsEmpty() && d >= 0) tracks.push_back(track);
      }
      // Empty lists are kept, because a list's position decides which levels use it.
      mMusicLists.push_back(tracks);
    }
    Table parameters = Sub(baseLevel, "parameters");
    mLifeCycleTimeSpread = Int(parameters.get(), "life_cycle_time_spread", 0);
    mLostOrderPenalty = Int(parameters.get(), "order_lost_penalty", 0);

    Table seeds = Sub(level, "seed");
    GActionPlannerBase* planner = hub.GetActionPlanner();
    ForEach(seeds.get(), [&](const str& name, lua_State* L) {
      if (lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) >= 0 && planner) {
        planner->AddProduct(name, TruncToInt(lua_tonumber(L, -1)), false);
      }
    });
    // Runs after the level's own seeds are in the planner, as it compares the saved counts with
    // those already there.
    LoadSaveBlock(block);
  }
  // When the animation file changes, the old one is purged under its old name before the hub takes
  // over the new name.
  if (mLevelVisualRef != hub.GetLevelAnimFile()) {
    if (!hub.GetLevelAnimFile().IsEmpty()) GVFactory::Instance().Purge(hub.GetLevelAnimFile());
    hub.SetLevelAnimFile(mLevelVisualRef);
  }
  return true;
}

void GLevel::LoadObjects(TLuaTable* objectsData, TLuaTable* objectTypes, TLuaTable* types, TLuaTable* block,
                         TLuaTable*) {
  if (!objectsData) return;
  // The passes run over the distinct priorities in rising order (0, 1, 2 ... with empty passes
  // skipped); a negative or fractional priority is never handled.
  std::set<double> priorities;
  ForEach(objectsData, [&](const str&, lua_State* L) {
    Table entry = TopTable(L);
    double p = entry ? Number(entry.get(), "load_priority", 0) : 0;
    // The test for p >= 0 also drops NaN. The set removes duplicates and sorts, which gives the
    // passes their order.
    if (p >= 0 && std::floor(p) == p) priorities.insert(p);
  });
  for (double pass : priorities) {
    // Each pass walks the whole table again. Within a pass the order is that of lua_next, which
    // Lua leaves open, so an object that needs another one first must have a higher load_priority.
    ForEach(objectsData, [&](const str& name, lua_State* L) {
      Table entry = TopTable(L);
      if (!entry || Number(entry.get(), "load_priority", 0) != pass) return;
      LoadObjectEntry(name, entry.get(), objectTypes, types, block);
    });
  }
}

// Settles which tables describe the object, whether it appears at all, and whether it is shown at
// once or queued as new.
void GLevel::LoadObjectEntry(const str& name, TLuaTable* entry, TLuaTable* objectTypes, TLuaTable* types,
                             TLuaTable* block) {
  GUpgradesManagerBase* upgrades = GLogicalMediator::Instance().GetUpgradesManager();
  bool upgraded = false;
  bool isNew = false;
  std::vector<GObjectUpgrade> records;
  Table saved;
  if (block) {
    saved = Sub(block, name);
    if (saved) {
      upgraded = ReadSavedUpgrades(saved.get(), &records, -1);
    } else if (mLevelNumber >= 2) {
      isNew = true;
    }
  }
  int seq = Int(entry, "levelup_seq", -1);
  if (seq != -1) upgraded = true;
  str baseType = String(entry, "base_type");
  Table typesEntry = Sub(types, baseType);
  Table classTable = Sub(objectTypes, baseType);
  // Starts with the plain tables; ReadLevelUpSeq may swap any of them for those of the upgraded
  // form.
  GUpgradesManagerBase::LevelUpTables tables;
  tables.baseType = baseType;
  tables.entry = entry;
  tables.types = typesEntry.get();
  tables.classTable = classTable.get();
  int choice = 0;
  Table ownedEntry, ownedTypes, ownedClass;
  if (upgraded && upgrades) {
    choice = upgrades->ReadLevelUpSeq(name, seq, records, mLevelNumber, &tables);
    // A pointer that changed is a new wrapper to be owned here, while an unchanged one already has
    // its owner. Taking both would delete the same table twice.
    if (tables.entry != entry) ownedEntry.reset(tables.entry);
    if (tables.types != typesEntry.get()) ownedTypes.reset(tables.types);
    if (tables.classTable != classTable.get()) ownedClass.reset(tables.classTable);
  }
  bool bought = saved && Number(saved.get(), "buying", 0) >= 1;
  if (upgrades && upgrades->IsExcluded(name, mLevelNumber)) return;
  // Names are unique within a level: the first object made under a name stays and later entries
  // are passed over.
  if (FindAnyObject(name, nullptr)) return;
  // A purchase overrides everything else: a bought object appears even if it is not included or is
  // named among the priority objects.
  if (!((!mPriorityObjects.count(name) && Bool(entry, "included")) || bought)) return;
  GGameObject* object = AddObjectFromTable(name, tables.baseType, tables.classTable, tables.entry, tables.types,
                                           saved.get(), objectTypes, types, choice == 2, false);
  if (!object) return;
  if (seq != -1) {
    // Just the record matching the entry's own levelup_seq is applied. Such an object then counts
    // as new, even if it was in the save.
    for (const GObjectUpgrade& record : records) {
      if (record.seq == seq) object->LevelUp(mLevelNumber, seq, record.upg_lev);
    }
    isNew = true;
  }
  if (upgrades) {
    if (upgraded) upgrades->OnObjectUpgraded(object, mLevelNumber);
    upgrades->LearnObject(name, records);
  }
  bool seedSac = object->GetTypeId() == GTypeId::GSeedSac;
  // A new object that can be bought, has task records and has no place yet is hidden and queued
  // for the player to place. Others go on the grid and start at once, except seed sacs, which
  // LoadFromTables deals with at the end.
  if (isNew && object->IsBuyable() && object->GetTaskRecordCount() > 0 && !object->IsPlaced()) {
    object->Hide(false);
    QueueNewObject(object);
  } else if (!seedSac) {
    if (GNavigationGridBase* grid = GLogicalMediator::Instance().GetNavigationGrid()) grid->AddObject(object, false);
    object->Activate();
  }
}

void GLevel::ShowPlacedSeedSacs() {
  GNavigationGridBase* grid = GLogicalMediator::Instance().GetNavigationGrid();
  for (GGameObject* sac : mSeedSacs) {
    // Sacs still waiting to be introduced are left out; they are neither shown nor put on the grid
    // here.
    if (std::find(mNewSeedSacs.begin(), mNewSeedSacs.end(), sac) != mNewSeedSacs.end()) continue;
    if (GVObject* visual = sac->GetVisual()) {
      visual->visible = true;
      // The visual is changed directly, so it is flagged for redrawing by hand.
      visual->dirty = true;
    }
    if (grid) grid->AddObject(sac, false);
    sac->Activate();
  }
}

// Objects and seed sacs wait in separate queues. A type the hub already has a count for is queued
// once; with a count of 0, each object of the type is queued.
void GLevel::QueueNewObject(GGameObject* object) {
  bool seedSac = object->GetTypeId() == GTypeId::GSeedSac;
  std::vector<GGameObject*>& queue = seedSac ? mNewSeedSacs : mNewObjects;
  auto keyOf = [seedSac](GGameObject* o) { return seedSac ? o->GetSeedType() : o->GetBaseType(); };
  str key = keyOf(object);
  if (GLogicalMediator::Instance().GetNewObjectCount(key) != 0) {
    for (GGameObject* queued : queue) {
      if (keyOf(queued) == key) return;
    }
  }
  queue.push_back(object);
}

// Makes, names, initialises and registers an object, then its children. The names are set before
// Init. With stamp it also goes on the grid and starts; LoadObjectEntry passes false because it
// decides that itself.
GGameObject* GLevel::AddObjectFromTable(const str& name, const str& baseType, TLuaTable* classTable, TLuaTable* entry,
                                        TLuaTable* typesEntry, TLuaTable* saved, TLuaTable* objectTypes,
                                        TLuaTable* types, bool fresh, bool stamp) {
  GLogicalMediator& hub = GLogicalMediator::Instance();
  GGameObject* object = GObjectFactory::Instance().CreateObject(baseType, classTable, fresh);
  if (!object) {
    LogPrintf("ERROR: level object '%s' of type '%s' could not be made", name.CStr(), baseType.CStr());
    return nullptr;
  }
  object->SetName(name);
  object->SetBaseType(baseType);
  if (GLoaderWndBase* loader = hub.GetLoaderWnd()) {
    // insert reports whether the type is new to the set, so each type is queued for preloading
    // once, however many objects share it.
    if (mQueuedTypes.insert(baseType).second) loader->QueuePreload(baseType);
  }
  if (!object->Init(name, entry, typesEntry, saved, classTable)) {
    LogPrintf("ERROR: level object '%s' did not initialise", name.CStr());
    // Up to this point the object belongs to this method. Once RegisterObject has been called it
    // is no longer deleted here, even when registering fails.
    delete object;
    return nullptr;
  }
  if (!RegisterObject(object)) return nullptr;
  if (IsAcceleratedName(name) && hub.GetGameWnd()) object->SetAcceleratorQueue(hub.GetGameWnd()->GetQueueAccelerator());
  if (object->IsKindOf(GTypeId::GObjectContainer)) {
    CreateChildren(object, classTable, typesEntry, entry, saved, objectTypes, types);
  }
  if (stamp) {
    if (GNavigationGridBase* grid = hub.GetNavigationGrid()) grid->AddObject(object, false);
    object->Activate();
  }
  return object;
}

void GLevel::CreateChildren(GGameObject* parent, TLuaTable* classTable, TLuaTable* typesEntry, TLuaTable* entry,
                            TLuaTable* saved, TLuaTable* objectTypes, TLuaTable* types) {
  // The first table found wins and nothing is merged: the class's children come before those of
  // the level's type, and those before the entry's own.
  Table childs = Sub(classTable, "childs");
  if (!childs) childs = Sub(typesEntry, "childs");
  if (!childs) childs = Sub(entry, "childs");
  if (!childs) return;
  int count = 1;
  int accepted = 0;
  ForEach(childs.get(), [&](const str&, lua_State* L) {
    Table childTable = TopTable(L);
    if (!childTable) return;
    str baseType = String(childTable.get(), "base_type");
    int x = Int(childTable.get(), "log_x", 0);
    int y = Int(childTable.get(), "log_y", 0);
    Table childClass = Sub(objectTypes, baseType);
    Table childTypes = Sub(types, baseType);
    GGameObject* child = GObjectFactory::Instance().CreateObject(baseType, childClass.get(), false);
    if (!child) return;
    // The number rises only for an accepted child, so names have no gaps: shelf_1_child_1,
    // shelf_1_child_2. RestoreDynamicChildren finds places by names like these, so changing the
    // pattern would orphan saved objects.
    str name = str::Format("%s_child_%d", parent->GetName().CStr(), count);
    child->SetName(name);
    child->SetBaseType(baseType);
    // Children must be simple objects; one of another kind, or one that fails to initialise, is
    // deleted before it is registered.
    if (!child->IsKindOf(GTypeId::GSimpleObject) ||
        !child->Init(name, childTable.get(), childTypes.get(), nullptr, childClass.get())) {
      delete child;
      return;
    }
    if (!RegisterObject(child)) return;
    parent->AttachChild(child);
    parent->PlaceChild(child, x, y);
    ++count;
    ++accepted;
  });
  // The saved state is applied once all children are attached, because its entries refer to them
  // by name.
  if (accepted > 0) {
    parent->OnChildrenComplete(saved);
    RestoreDynamicChildren(parent, saved);
  }
}

// Makes an object while the level runs, from the type tables alone if table is null. Returns null
// for an unknown type or a failed Init. The caller still has to place or attach the object.
GGameObject* GLevel::CreateObjectOfType(const str& baseType, TLuaTable* table, const str& name) {
  TLuaTable* objectTypesRaw = nullptr;
  TLuaTable* typesRaw = nullptr;
  GetLevelDataTables(nullptr, &objectTypesRaw, &typesRaw);
  Table objectTypes(objectTypesRaw), types(typesRaw);
  Table classTable = Sub(objectTypes.get(), baseType);
  if (!classTable) return nullptr;
  Table typesEntry = Sub(types.get(), baseType);
  str objectName = name;
  // An unnamed object gets the type and a running number: the first pot is pot_dyn_1. The count is
  // per type, and GetDynamicCount reports it.
  if (objectName.IsEmpty()) objectName = str::Format("%s_dyn_%d", baseType.CStr(), ++mDynamicCounts[baseType]);
  GGameObject* object = GObjectFactory::Instance().CreateObject(baseType, classTable.get(), false);
  if (!object) return nullptr;
  object->SetName(objectName);
  object->SetBaseType(baseType);
  if (!object->Init(objectName, table, typesEntry.get(), nullptr, classTable.get())) {
    delete object;
    return nullptr;
  }
  return RegisterObject(object) ? object : nullptr;
}

GGameObject* GLevel::CreateExpander(GGameObject* container, const str& baseType, int line) {
  GGameObject* expander = CreateObjectOfType(baseType, nullptr, str::Format("expander_%d", mExpanderCounter++));
  // An expander is attached if it really is a GExpanderSource and there is a container; otherwise
  // it is returned unattached.
  if (expander && container && expander->IsKindOf(GTypeId::GExpanderSource)) container->AttachExpander(expander, line);
  return expander;
}

void GLevel::IndexExpander(const str& product, GGameObject* expander) {
  if (!expander || product.IsEmpty()) return;
  // Ids are stored rather than pointers, so an expander may be deleted without being taken out of
  // the index. An id is entered once per product.
  std::vector<GObjectId>& ids = mExpanderIndex[product];
  if (std::find(ids.begin(), ids.end(), expander->GetObjectId()) == ids.end()) ids.push_back(expander->GetObjectId());
}

bool GLevel::HasExpanderStock(const str& product) const {
  auto found = mExpanderIndex.find(product);
  if (found == mExpanderIndex.end()) return false;
  // Ids of deleted expanders stay in the list and no longer resolve, so one that can still be
  // found is enough.
  return std::any_of(found->second.begin(), found->second.end(),
                     [](GObjectId id) { return GGameObject::FindById(id) != nullptr; });
}

bool GLevel::CreateSeedHeaps(GGameObject* flowerbed) {
  if (!flowerbed) return false;
  TLuaTable* objectTypesRaw = nullptr;
  GetLevelDataTables(nullptr, &objectTypesRaw, nullptr);
  Table objectTypes(objectTypesRaw);
  Table dynamicObjects(mScript.GetGlobalTable("dynamic_objects"));
  Table heap = Sub(objectTypes.get(), "heapseed");
  // A hothouse has its own kind of empty heap; the heap table is the same for both.
  Table empty = Sub(dynamicObjects.get(), flowerbed->IsHothouse() ? "heapseed_hot_empty" : "heapseed_empty");
  return flowerbed->CreateSeedHeaps(heap.get(), empty.get());
}

// Puts back the objects that were standing on a container's places at the save. The key of an
// entry is the name of the place object, and entries without dynamic equal to 1 are ignored.
void GLevel::RestoreDynamicChildren(GGameObject* container, TLuaTable* saved) {
  Table childs = Sub(saved, "childs");
  if (!container || !childs) return;
  ForEach(childs.get(), [&](const str& key, lua_State* L) {
    Table entry = TopTable(L);
    if (!entry || Int(entry.get(), "dynamic", 0) != 1) return;
    GGameObject* partner = mSimpleObjects.Find(key);
    if (!partner) return;
    // A carried object goes only onto a free place of this container in the new layout.
    if (partner->GetContainer() != container || partner->GetPartner()) {
      LogPrintf("level %d: the saved %s on '%s' of '%s' is left behind: %s", mLevelNumber,
                String(entry.get(), "base_type").CStr(), key.CStr(), container->GetName().CStr(),
                partner->GetPartner() ? "the place is taken" : "no such place there");
      return;
    }
    GGameObject* object = CreateObjectOfType(String(entry.get(), "base_type"), entry.get(), str());
    if (!object) return;
    container->AttachChild(object);
    object->SetPosition(partner->GetPosition());
    // The object and its place point at each other. The link also marks the place as taken, so the
    // test above turns away a second object for it.
    object->SetPartner(partner);
    partner->SetPartner(object);
    if (object->IsActiveSeed()) {
      if (GGameData* data = GLogicalMediator::Instance().GetGameData()) data->AddActiveSeed(object->GetBaseType());
    }
    // The cell numbers come from the place object, so the restored object takes up the same cells
    // in the container.
    object->SetContainerPlace(container, partner->GetCellNumber(), partner->GetCellIndex(0), partner->GetCellIndex(1));
  });
}

// Starts at tempo 0 with the first track of the level's list, chosen by the same cycling as in
// SelectMusicTrack. With nothing to play, the music is stopped.
void GLevel::StartMusic() {
  mTempo = 0;
  mMusicEntry = 0;
  if (!mMusicLists.empty()) {
    const std::vector<TimedEvent>& list = mMusicLists[Mod(mLevelNumber - 1, static_cast<int>(mMusicLists.size()))];
    if (!list.empty()) {
      GGameMusic::Instance().SwitchTrack(list.front().name, list.front().delay * mTickPeriod);
      return;
    }
  }
  GLogicalMediator::Instance().PlaySoundEvent("stop_music", 0.0);
}

// --- Save block

bool GLevel::ReadSavedUpgrades(TLuaTable* objectTable, std::vector<GObjectUpgrade>* records, int seq) {
  // Cleared first, so the caller never sees old records even when the object has no upgrade list.
  if (records) records->clear();
  Table list = Sub(objectTable, "upgrade");
  if (!list) return false;
  bool counts = false;
  // At most ten records are read; entries that are not tables are passed over.
  int n = std::min(list->GetN(), 10);
  for (int i = 1; i <= n; ++i) {
    Table entry(list->GetTableAt(i));
    if (!entry) continue;
    GObjectUpgrade record;
    record.upg_on_lev = Int(entry.get(), "upg_on_lev", 0);
    record.upg_lev = Int(entry.get(), "upg_lev", 0);
    record.seq = Int(entry.get(), "seq", 0);
    // The record of the given seq is raised by one step before it is judged, so a level of 0
    // becomes 1 and can count. LoadObjectEntry passes -1, which a missing seq, read as 0, does not
    // match.
    if (record.seq == seq) record.upg_lev = SaturatedAdd(record.upg_lev, 1);
    // One record with both values above zero is enough for the object to count as upgraded.
    if (record.upg_lev > 0 && record.upg_on_lev > 0) counts = true;
    if (records) records->push_back(record);
  }
  return counts;
}

void GLevel::LoadSaveBlock(TLuaTable* block) {
  GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner();
  GLevelStats* stats = GetLevelStats();
  if (block) {
    // Seeds left from the level before are kept, but a level never starts with fewer than its
    // own table gives its sacs.
    Table seeds = Sub(block, "seeds");
    ForEach(seeds.get(), [&](const str& name, lua_State* L) {
      if (lua_type(L, -1) == LUA_TNUMBER && planner) {
        // With 3 seeds saved and 5 from the level's table the count becomes 5; with 8 saved it
        // becomes 8.
        planner->SetProductCount(name, std::max(TruncToInt(lua_tonumber(L, -1)), planner->GetProductCount(name)), true);
      }
    });
    Table distribution = Sub(block, "seeds_distribution");
    ForEach(distribution.get(), [&](const str& name, lua_State* L) {
      if (lua_type(L, -1) == LUA_TSTRING) mSeedDistribution[name] = LuaToStr(L, -1);
    });
    if (stats) stats->LoadFromSave(block);
    if (mAccessories) mAccessories->Load(block);
  } else if (mLevelNumber > 1 && stats) {
    // Without a block the money carried over comes from the profile. At level 1 there is nothing
    // to carry over.
    stats->SetBeginMoney(GPlayerProfile::Instance().GetMoney());
  }
}

// Builds a script that stores this level's state as the start of the next: finishing level 4
// writes level_5. The nil test in the script protects a block that exists already, so replaying a
// level does not overwrite later progress.
str GLevel::BuildSaveBlock() {
  int next = mLevelNumber + 1;
  str text = str::Format(
      "if (gGlobalPlayerInfo.serialization.level_%d == nil) then gGlobalPlayerInfo.serialization.level_%d={", next,
      next);
  for (GGameObject* o : mSimpleObjects.Entries()) {
    // Objects standing in a container are left out here; RestoreDynamicChildren reads them back
    // from the container's own childs table.
    if (!o->GetContainer()) o->SaveState(text);
  }
  for (GGameObject* o : mContainers.Entries()) o->SaveState(text);
  for (GGameObject* o : mPersonages.Entries()) o->SaveState(text);
  if (mAccessories) {
    mAccessories->Write(text);
  } else {
    text += "accessories={};";
  }
  if (GUpgradesManagerBase* upgrades = GLogicalMediator::Instance().GetUpgradesManager()) upgrades->SaveState(text);
  if (GLevelStats* stats = GetLevelStats()) {
    stats->WriteProducts(text);
    stats->WriteStats(text);
  }
  GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner();
  text += "seeds={";
  for (const str& seed : mSeedTypes) {
    // Names go through LuaFieldKey and values through LuaQuote, so that odd characters in them
    // cannot break the script text. Without a planner the counts are written as 0.
    text += LuaFieldKey(seed) + str::Format("=%d;", planner ? planner->GetProductCount(seed) : 0);
  }
  text += "};seeds_distribution={";
  for (const auto& entry : mSeedDistribution) text += LuaFieldKey(entry.first) + "=" + LuaQuote(entry.second) + ";";
  // Closes, in this order, seeds_distribution, the level's block and the if opened at the top.
  text += "};};  end;";
  return text;
}

void GLevel::SaveLevelBlock() {
  RunInMainScript(BuildSaveBlock());
  GLogicalMediator::Instance().SaveNewObjectsInGame();
}

// Books what changed after the level was won, such as money spent in the shop. It does nothing
// before FinishLevel has run or after a loss.
void GLevel::SaveAfterFinish(bool purchase) {
  GLevelStats* stats = GetLevelStats();
  if (mGameMode != GGameMode::kFinished || !stats) return;
  if (stats->GetResult() != 2 && stats->GetResult() != 3) return;
  GPlayerProfile& profile = GPlayerProfile::Instance();
  const int money = stats->GetMoney();
  // Just the difference is booked: with 500 booked and 420 left, the savings change by -80.
  // Updating mMoneyBooked makes a repeated call add nothing.
  if (money != mMoneyBooked) profile.IncMoney(money - mMoneyBooked);
  mMoneyBooked = money;
  if (mWroteNextBlock) {
    // BuildSaveBlock writes only where no block exists, so the one this run wrote is set to nil
    // first and then built anew.
    RunInMainScript(str::Format("gGlobalPlayerInfo.serialization.level_%d = nil; ", mLevelNumber + 1) +
                    BuildSaveBlock());
  } else if (GUpgradesManagerBase* upgrades = purchase ? GLogicalMediator::Instance().GetUpgradesManager() : nullptr) {
    str part;
    upgrades->SaveState(part);
    // The block belongs to an earlier run, so just its two upgrade fields are replaced and the
    // rest stays. The locals inside do and end keep b and u out of the global names.
    RunInMainScript(
        str::Format("do local b = gGlobalPlayerInfo.serialization.level_%d; if (b ~= nil) then local u = {",
                    mLevelNumber + 1) +
        part + "}; b.purchased_upgrades = u.purchased_upgrades; b.upMan = u.upMan; end; end;");
  }
  profile.Save();
}

// A link missing anywhere on the way, from the host to the serialization table, counts as no
// block.
bool GLevel::NextBlockExists() {
  TScript* main = GetCoreHost() ? GetCoreHost()->GetMainScript() : nullptr;
  if (!main) return false;
  std::unique_ptr<TLuaTable> info(main->GetGlobalTable("gGlobalPlayerInfo"));
  std::unique_ptr<TLuaTable> blocks(info ? info->GetTable("serialization") : nullptr);
  std::unique_ptr<TLuaTable> block(blocks ? blocks->GetTable(str::Format("level_%d", mLevelNumber + 1).CStr()) : nullptr);
  return block != nullptr;
}

void GLevel::RunInMainScript(const str& text) {
  // Without a host or a main script the text is dropped silently, so callers need no test of their
  // own.
  if (TScript* main = GetCoreHost() ? GetCoreHost()->GetMainScript() : nullptr) main->DoLuaString(text);
}

void GLevel::PrepareObjectType(const str& baseType, bool last) {
  // The type's prototype was made with its first object; the loader only spreads the work
  // over its ticks and needs the order.
  (void)last;
  mPreparedTypes.push_back(baseType);
}
