#pragma once
// For the level fuzzer and tests: a level whose tables come from save text, read as data. The
// text is a table { LevelData = {...}, Base_types = {...}, dynamic_objects = {...}, ... };
// those three become the level script's globals in place of what a level file would build.
#include <string>

#include "core/script/luawrap.h"
#include "lua/lua.h"
#include "src/game/level.h"
#include "src/game/savetext.h"

inline bool LoadLevelFromSaveText(GLevel& level, const str& text, int number, bool editor) {
  lua_State* L = level.GetScript().GetState();
  {
    TLuaStackGuard guard(L);
    if (!ReadSaveText(L, text) || !lua_istable(L, -1)) return false;
    int input = lua_gettop(L);
    for (const char* name : {"LevelData", "Base_types", "dynamic_objects"}) {
      lua_pushstring(L, name);
      lua_gettable(L, input);
      lua_setglobal(L, name);
    }
  }
  return level.LoadFromTables(str(), number, editor);
}

// The text's "block" (any value) as the saved block of level `number` in the main script's
// gGlobalPlayerInfo.serialization, on a fresh player record.
inline bool PutSavedBlockFromSaveText(lua_State* M, const str& text, int number) {
  TLuaStackGuard guard(M);
  if (!ReadSaveText(M, text) || !lua_istable(M, -1)) return false;
  int input = lua_gettop(M);
  lua_newtable(M);
  int info = lua_gettop(M);
  lua_pushstring(M, "money");
  lua_pushnumber(M, 0);
  lua_settable(M, info);
  lua_pushstring(M, "serialization");
  lua_newtable(M);
  int blocks = lua_gettop(M);
  lua_pushstring(M, ("level_" + std::to_string(number)).c_str());
  lua_pushstring(M, "block");
  lua_gettable(M, input);
  lua_settable(M, blocks);
  lua_settable(M, info);
  lua_setglobal(M, "gGlobalPlayerInfo");
  return true;
}
