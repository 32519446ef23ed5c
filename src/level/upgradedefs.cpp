// GUpgradesManager: reading the upgrades table.
#include <cmath>

#include "core/base/debuglog.h"
#include "core/files/file.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "src/game/scriptcall.h"
#include "src/level/upgradesmanager.h"

namespace {

// Doubles become int32 by truncation toward zero; out of range or NaN gives the default.
int ToInt(double v, int def) {
  // Both bounds are exclusive, so -2147483648.9 still truncates into range. Writing the test
  // negated also catches NaN, which fails every comparison.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return def;
  return static_cast<int>(v);
}

// table[key] pushed; the caller restores the stack.
int PushKey(lua_State* L, int table, const char* key) {
  lua_pushstring(L, key);
  lua_gettable(L, table);
  return lua_type(L, -1);
}

int IntField(lua_State* L, int table, const char* key, int def) {
  TLuaStackGuard guard(L);
  PushKey(L, table, key);
  // lua_isnumber also accepts numeric text, so '7' reads as 7.
  return lua_isnumber(L, -1) ? ToInt(lua_tonumber(L, -1), def) : def;
}

int IntAt(lua_State* L, int table, int i, int def) {
  TLuaStackGuard guard(L);
  lua_rawgeti(L, table, i);
  return lua_isnumber(L, -1) ? ToInt(lua_tonumber(L, -1), def) : def;
}

// Texts, and numbers as their text.
str TextOf(lua_State* L, int index) {
  // Lua converts a number to text in place, and doing that to a key would break lua_next; the
  // conversion therefore works on a pushed copy.
  lua_pushvalue(L, index);
  str text = lua_isstring(L, -1) ? LuaToStr(L, -1) : str();
  lua_pop(L, 1);
  return text;
}

str TextField(lua_State* L, int table, const char* key) {
  TLuaStackGuard guard(L);
  PushKey(L, table, key);
  return TextOf(L, -1);
}

// Only a real boolean counts; a number or a text gives the default.
bool BoolField(lua_State* L, int table, const char* key, bool def) {
  TLuaStackGuard guard(L);
  if (PushKey(L, table, key) != LUA_TBOOLEAN) return def;
  return lua_toboolean(L, -1) != 0;
}

// Visits every entry of the table at the index: the key as text, the value at the top.
template <class F>
void ForEachEntry(lua_State* L, int table, F f) {
  // The table index must be absolute, because the key and value pushed here would shift a relative
  // one.
  TLuaStackGuard guard(L);
  lua_pushnil(L);
  while (lua_next(L, table) != 0) {
    int top = lua_gettop(L);
    f(TextOf(L, -2), top);
    // Drops the value and whatever f left above it, but keeps the key, which lua_next needs to
    // find the next entry.
    lua_settop(L, top - 1);
  }
}

}  // namespace

void GUpgradeParams::Append(const GUpgradeParams& other) {
  ints.insert(ints.end(), other.ints.begin(), other.ints.end());
  floats.insert(floats.end(), other.floats.begin(), other.floats.end());
  texts.insert(texts.end(), other.texts.begin(), other.texts.end());
}

void GUpgradeParams::Clear() {
  ints.clear();
  floats.clear();
  texts.clear();
}

// Entries lie in lua_next order, which Lua leaves unspecified, so the result is well defined for a
// single param_i entry. On false the value is untouched.
bool GUpgradeRecord::FirstInt(int* value) const {
  if (objectParams.ints.empty()) return false;
  *value = objectParams.ints.front().second;
  return true;
}

// Adds to the lists without clearing them. Values of the wrong type are dropped, while a number
// out of int range is kept as 0.
void GUpgradesManager::ReadParams(lua_State* L, int table, GUpgradeParams* params) {
  TLuaStackGuard guard(L);
  if (PushKey(L, table, "param_i") == LUA_TTABLE) {
    ForEachEntry(L, lua_gettop(L), [&](const str& key, int value) {
      if (lua_isnumber(L, value)) params->ints.emplace_back(key, ToInt(lua_tonumber(L, value), 0));
    });
  }
  lua_pop(L, 1);
  if (PushKey(L, table, "param_f") == LUA_TTABLE) {
    ForEachEntry(L, lua_gettop(L), [&](const str& key, int value) {
      if (lua_isnumber(L, value)) params->floats.emplace_back(key, static_cast<float>(lua_tonumber(L, value)));
    });
  }
  lua_pop(L, 1);
  if (PushKey(L, table, "param_s") == LUA_TTABLE) {
    ForEachEntry(L, lua_gettop(L), [&](const str& key, int value) {
      if (lua_isstring(L, value)) params->texts.emplace_back(key, TextOf(L, value));
    });
  }
}

// Page and action come from the object's entry: a record can override the action with its own
// sp_action, but not the page.
void GUpgradesManager::ReadUpgradeRecord(GUpgradeRecord* record, lua_State* L, int table, int index, int page,
                                         int action) {
  TLuaStackGuard guard(L);
  record->price = IntField(L, table, "price", 0);
  record->disableSeq = IntField(L, table, "disable_seq", -1);
  // The table holds object, sequence and count by position: { 'pot' } gives sequence -1 and count
  // 1. Without the table these fields keep their initial values.
  if (PushKey(L, table, "need_upgrade") == LUA_TTABLE) {
    int need = lua_gettop(L);
    lua_rawgeti(L, need, 1);
    record->requiredObject = TextOf(L, -1);
    lua_pop(L, 1);
    record->requiredSeq = IntAt(L, need, 2, -1);
    record->requiredCount = IntAt(L, need, 3, 1);
  }
  lua_pop(L, 1);
  record->level = IntField(L, table, "level", 0);
  record->recommended = BoolField(L, table, "recommended", false);
  record->animState = TextField(L, table, "anim_state");
  record->sourceLink = TextField(L, table, "global_source_link");
  // emplace leaves a known link alone, so the level read first wins. The record's level must
  // already be read here.
  if (!record->sourceLink.IsEmpty()) mSourceLinks.emplace(record->sourceLink, record->level);
  record->func = TextField(L, table, "func");
  record->baseType = TextField(L, table, "base_type");
  record->index = index;
  record->action = IntField(L, table, "sp_action", action);
  record->page = page;
  struct Target {
    const char* key;
    GUpgradeParams* params;
  };
  for (const Target& t : {Target{"object_table", &record->objectParams},
                          Target{"level_base_table", &record->levelBaseParams},
                          Target{"base_table", &record->baseParams}}) {
    if (PushKey(L, table, t.key) == LUA_TTABLE) ReadParams(L, lua_gettop(L), t.params);
    // PushKey pushes a value even for an absent key (nil), so the pop is unconditional.
    lua_pop(L, 1);
  }
}

// Runs the file in the manager's script and reads the global table it leaves. Nothing is cleared
// until that table is found, so a missing file, a failing script or a missing table keeps the old
// definitions.
void GUpgradesManager::LoadUpgrades(const str& folder) {
  str path = str::Format("%s/%s", folder.CStr(), kUpgradesFile);
  if (!FileExists(path)) {
    LogPrintf("ERROR: %s is missing; the upgrade definitions stay as they were", path.CStr());
    return;
  }
  if (!mScript->RunScriptFile(path)) {
    FatalCannotRunFunction(path);
    return;
  }
  lua_State* L = mScript->GetState();
  TLuaStackGuard guard(L);
  lua_getglobal(L, "Upgrades");
  if (!lua_istable(L, -1)) {
    LogPrintf("ERROR: %s defines no Upgrades table; the upgrade definitions stay as they were", path.CStr());
    return;
  }
  int upgrades = lua_gettop(L);
  mDefinitions.clear();
  if (PushKey(L, upgrades, "objects") == LUA_TTABLE) {
    ForEachEntry(L, lua_gettop(L), [&](const str& name, int entry) {
      if (!lua_istable(L, entry)) return;
      int action = IntField(L, entry, "sp_action", 0);
      int page = IntField(L, entry, "page", 0);
      GUpgradeDefinition& definition = mDefinitions[name];
      definition.clear();
      // Sequences are read from 1 up to the first index that is no table: with 1, 2 and 4 given,
      // two are read. An empty table still counts as a sequence. The guards restore the stack on
      // break too.
      for (int k = 1;; ++k) {
        TLuaStackGuard sequenceGuard(L);
        lua_rawgeti(L, entry, k);
        if (!lua_istable(L, -1)) break;
        int sequenceTable = lua_gettop(L);
        definition.emplace_back();
        for (int j = 1;; ++j) {
          TLuaStackGuard recordGuard(L);
          lua_rawgeti(L, sequenceTable, j);
          if (!lua_istable(L, -1)) break;
          GUpgradeRecord record;
          ReadUpgradeRecord(&record, L, lua_gettop(L), j, page, action);
          definition.back().push_back(std::move(record));
        }
      }
    });
  }
  lua_pop(L, 1);
  // Sold flags and saved states live in these records, so a new read drops them along with the
  // prices.
  mSaleRecords.clear();
  if (PushKey(L, upgrades, "sold_objects") == LUA_TTABLE) {
    ForEachEntry(L, lua_gettop(L), [&](const str& name, int entry) {
      if (!lua_istable(L, entry)) return;
      // The index is not set here and stays 0, which tells a sale record from an upgrade record,
      // numbered from 1.
      GUpgradeRecord record;
      record.animState = TextField(L, entry, "anim_state");
      record.salePrice = IntField(L, entry, "price", 0);
      record.recommended = BoolField(L, entry, "recommended", false);
      record.page = IntField(L, entry, "page", 0);
      record.returnToShop = BoolField(L, entry, "ret_in_shop", true);
      // Buying back costs what the first upgrade record costs, so the objects must be read before
      // the sold ones.
      const GUpgradeDefinition* definition = FindDefinition(name);
      if (definition && !definition->empty() && !definition->front().empty()) {
        record.price = definition->front().front().price;
      } else {
        // No record to take a price from: a sale price of 3 gives 3.6, cut to 3.
        record.price = ToInt(std::trunc(record.salePrice * 1.2), 0);
      }
      mSaleRecords[name] = std::move(record);
    });
  }
}

// Null for an unknown name. The pointer leads into the table and is dead after the next successful
// LoadUpgrades.
const GUpgradeDefinition* GUpgradesManager::FindDefinition(const str& name) const {
  auto it = mDefinitions.find(name);
  return it == mDefinitions.end() ? nullptr : &it->second;
}

GUpgradeDefinition* GUpgradesManager::FindDefinition(const str& name) {
  auto it = mDefinitions.find(name);
  return it == mDefinitions.end() ? nullptr : &it->second;
}

GUpgradeRecord* GUpgradesManager::FindSaleRecord(const str& name) {
  auto it = mSaleRecords.find(name);
  return it == mSaleRecords.end() ? nullptr : &it->second;
}
