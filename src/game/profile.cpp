#include "src/game/profile.h"

#include <cmath>

#include "core/base/debuglog.h"
#include "core/files/prefs.h"
#include "core/script/luabind.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "src/game/application.h"
#include "src/game/corehost.h"
#include "src/game/levelparts.h"
#include "src/game/mediator.h"
#include "src/game/savetext.h"
#include "src/game/scriptcall.h"

namespace {

int CurrentUser(TPrefs* prefs) { return prefs->GetInt(kCurrentUserKey, -1, -1); }

// A script's profile function; without a main script it cannot run, which is fatal too.
int CallProfileFunction(const char* name, std::initializer_list<int> args) {
  TScript* main = GetCoreHost()->GetMainScript();
  if (!main) {
    FatalCannotRunFunction(name);
    return 0;
  }
  return ScriptCallIntWithInts(main, name, args);
}

void RunInMain(TScript* main, const char* text) { main->DoLuaString(text); }

// Calls a global script function without arguments; false with the error text when it fails.
bool RunChecked(lua_State* L, const char* name, str* error) {
  TLuaStackGuard guard(L);
  lua_getglobal(L, name);
  if (!lua_isfunction(L, -1)) {
    LogPrintf("ERROR: The main script has no function %s", name);
    return true;  // nothing to run it with: the profile stays as read
  }
  if (lua_pcall(L, 0, 0, 0) != 0) {
    *error = str::Format("%s failed: ", name) + LuaToStr(L, -1);
    return false;
  }
  return true;
}

}  // namespace

GPlayerProfile& GPlayerProfile::Instance() {
  static GPlayerProfile profile;
  return profile;
}

GPlayerProfile::GPlayerProfile() { BindScriptFunctions(); }

void GPlayerProfile::BindScriptFunctions() {
  TScript* main = GetCoreHost()->GetMainScript();
  if (!main) return;
  // Bound for the whole run: the profile outlives the main window script.
  lua_State* L = main->GetState();
  LuaBindMember(L, "CPP_LoadGO", this, &GPlayerProfile::Load);
  LuaBindMember(L, "CPP_WriteGO", this, &GPlayerProfile::Save);
  LuaBindMember(L, "CPP_GetLastLevelNum", this, &GPlayerProfile::GetLastLevelNumOfFirst);
  LuaBindMember(L, "CPP_ClearCurrentProfile", this, &GPlayerProfile::ClearCurrent);
  LuaBindMember(L, "CPP_ClearGallery", this, &GPlayerProfile::ClearGallery);
}

void GPlayerProfile::Load() {
  GTemporaryPrefs store;
  TPrefs* prefs = store.Get();
  TScript* main = GetCoreHost()->GetMainScript();
  if (!main) return;
  int user = CurrentUser(prefs);
  str text = prefs->GetString(kProfileKey, "", user);
  GLogicalMediator& hub = GLogicalMediator::Instance();
  mLoadedUser = user;
  mHeld = false;

  if (text.IsEmpty()) {
    RunInMain(main, "SetDefaultInfo();");
    if (GGalleryBase* gallery = hub.GetGallery()) gallery->Clear();
    RunInMain(main, "SetGlobalVariable();");
    // Not the previous player's list of new objects.
    hub.LoadNewObjectsInGame();
    return;
  }

  lua_State* L = main->GetState();
  str error;
  bool read = ReadSaveText(L, text, &error);
  if (read && !lua_istable(L, -1)) {
    lua_pop(L, 1);
    read = false;
    error = "the stored profile is not a table";
  }
  if (read) {
    lua_pushstring(L, kProfileKey);
    lua_insert(L, -2);
    lua_settable(L, LUA_GLOBALSINDEX);
    // A profile the scripts cannot bring up to date is treated like one that does not read.
    read = RunChecked(L, "CheckVersionProfiles", &error);
  }
  if (read) {
    RunInMain(main, "SetGlobalVariable();");
    if (GGalleryBase* gallery = hub.GetGallery()) gallery->Reload(user);
    hub.LoadNewObjectsInGame();
    return;
  }

  // Unreadable: keep its text apart, and play on the defaults without writing over it.
  LogPrintf("ERROR: The profile of player %d could not be read (%s); it is kept as %s", user,
            LogEscape(error.ToStdString()).c_str(), kBackupKey);
  if (prefs->GetString(kBackupKey, "", user) != text) {
    prefs->SetString(kBackupKey, text, user, true);
    user = CurrentUser(prefs);  // the save may have moved the player
  }
  mHeld = true;
  RunInMain(main, "SetDefaultInfo();");
  // The gallery is stored apart and stays the player's.
  if (GGalleryBase* gallery = hub.GetGallery()) gallery->Reload(user);
  RunInMain(main, "SetGlobalVariable();");
  hub.LoadNewObjectsInGame();
}

void GPlayerProfile::Save() {
  GTemporaryPrefs store;
  TPrefs* prefs = store.Get();
  TScript* main = GetCoreHost()->GetMainScript();
  if (!main) return;
  int user = CurrentUser(prefs);
  // Without a player (none made yet, or the last one deleted) there is no block to store into:
  // the shared block is no player's.
  if (user < 0 || user >= prefs->GetUserCount()) {
    LogPrintf("No current player: the profile is not saved");
    return;
  }
  TLuaTable* table = main->GetGlobalTable(kProfileKey);
  if (!table) {
    // The scripts lost the profile: nothing is stored, the stored one stays.
    LogPrintf("ERROR: %s is not a table; the profile is not saved", kProfileKey);
    GetAppHost()->Quit(1);
    return;
  }
  if (GGalleryBase* gallery = GLogicalMediator::Instance().GetGallery()) gallery->SaveToPrefs(user);
  RunInMain(main, "SetUserVariable();");
  user = CurrentUser(prefs);  // a save above may have moved the player
  if (mHeld) {
    LogPrintf("The stored profile of player %d is kept until the player plays", user);
  } else {
    prefs->SetString(kProfileKey, SerializeLuaValue(table), user, true);
  }
  delete table;
}

int GPlayerProfile::GetUserInt(const str& key, int def) {
  if (TPrefs* prefs = GetGamePrefs()) return prefs->GetInt(key, def, CurrentUser(prefs));
  TPrefs reader(false);  // only read: it never writes the file
  return reader.GetInt(key, def, CurrentUser(&reader));
}

void GPlayerProfile::SetUserInt(const str& key, int value) {
  GTemporaryPrefs store;
  store.Get()->SetInt(key, value, CurrentUser(store.Get()), true);
}

int GPlayerProfile::LevelCompleted(int level, int score, int money, int flag1, int flag2, int flag3) {
  CallProfileFunction("LevelCompleted", {level, score, money, flag1 != 0 ? 1 : 0, flag2 != 0 ? 1 : 0,
                                         flag3 != 0 ? 1 : 0});
  mHeld = false;  // the player has played on the new profile
  Save();
  return 1;
}

int GPlayerProfile::GetLastLevelNum(int n) { return CallProfileFunction("GetCountLevel", {n}); }

int GPlayerProfile::GetMoney() { return CallProfileFunction("GetMoney", {}); }

int GPlayerProfile::IncMoney(int amount) { return CallProfileFunction("IncMoney", {amount}); }

int GPlayerProfile::GetTotalScore() { return CallProfileFunction("GetTotalScore", {}); }

void GPlayerProfile::ClearCurrent() {
  if (TScript* main = GetCoreHost()->GetMainScript()) RunInMain(main, "SetDefaultInfo();");
  mHeld = false;  // the player asked for a new profile
  Save();
}

void GPlayerProfile::ClearGallery() {
  if (GGalleryBase* gallery = GLogicalMediator::Instance().GetGallery()) gallery->Clear();
}

// --- Table helpers -----------------------------------------------------------------------

TPoint ReadLuaPoint(TLuaTable* table, const str& name, const TPoint& def) {
  if (!table) return def;
  lua_State* L = table->GetState();
  TLuaStackGuard guard(L);
  table->Push();
  if (!lua_istable(L, -1)) return def;
  if (!name.IsEmpty()) {
    LuaPushStr(L, name);
    lua_gettable(L, -2);
    if (lua_istable(L, -1)) {
      lua_remove(L, -2);
    } else {
      lua_pop(L, 1);
    }
  }
  auto read = [L](const char* key, int def) {
    lua_pushstring(L, key);
    lua_gettable(L, -2);
    int value = def;
    if (lua_isnumber(L, -1)) {
      double v = std::trunc(lua_tonumber(L, -1));
      if (v >= -2147483648.0 && v <= 2147483647.0) value = static_cast<int>(v);
    }
    lua_pop(L, 1);
    return value;
  };
  TPoint point;
  point.x = read("x", def.x);
  point.y = read("y", def.y);
  return point;
}

TLuaTable* CopyTableEntries(TScript* script, TLuaTable* table) {
  if (!script || !table) return nullptr;
  lua_State* from = table->GetState();
  lua_State* L = script->GetState();
  TLuaStackGuard fromGuard(from);
  table->Push();
  if (!lua_istable(from, -1)) return nullptr;
  if (L != from) {
    // Values cannot move between states; the copy is made only within one.
    LogPrintf("ERROR: CopyTableEntries: the table belongs to another script");
    return nullptr;
  }
  int source = lua_gettop(L);
  lua_newtable(L);
  int copy = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, source) != 0) {
    int type = lua_type(L, -2);
    if (type == LUA_TSTRING || type == LUA_TNUMBER || type == LUA_TWSTRING) {
      lua_pushvalue(L, -2);  // converting the key itself would upset the traversal
      str key = LuaToStr(L, -1);
      lua_pop(L, 1);
      LuaPushStr(L, key);
      lua_pushvalue(L, -2);
      lua_settable(L, copy);
    }
    lua_pop(L, 1);
  }
  for (int i = 1;; ++i) {
    lua_rawgeti(L, source, i);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    lua_rawseti(L, copy, i);
  }
  lua_pushvalue(L, copy);
  return new TLuaTable(L);
}
