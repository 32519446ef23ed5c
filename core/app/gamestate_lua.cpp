/*
 * Offers the game state to Lua scripts as C functions listed in one table, which binding and
 * unbinding both walk. Each function looks the singleton up again on every call, so while there is
 * none a script reads empty text, hears false and has its writes dropped.
 */
#include "core/app/gamestate_lua.h"

#include "core/app/gamestate.h"
#include "lua/lua.h"

namespace {

// Numbers count as strings to lua_isstring, so _SetState('mute', 1) passes "1". A missing
// argument, nil, a table or a boolean becomes empty text, never null.
const char* Arg(lua_State* L, int index) {
  const char* s = lua_isstring(L, index) ? lua_tostring(L, index) : nullptr;
  return s ? s : "";
}

int LuaGetState(lua_State* L) {
  TGameState* gs = GetGameState();
  str value = gs ? gs->GetState(Arg(L, 1)) : str();
  lua_pushstring(L, value.CStr());
  return 1;
}

int LuaSetState(lua_State* L) {
  if (TGameState* gs = GetGameState()) gs->SetState(Arg(L, 1), Arg(L, 2));
  return 0;
}

int LuaQueryMuteGame(lua_State* L) {
  TGameState* gs = GetGameState();
  lua_pushboolean(L, gs && gs->QueryMuteGame());
  return 1;
}

int LuaQueryRestartMode(lua_State* L) {
  TGameState* gs = GetGameState();
  lua_pushboolean(L, gs && gs->QueryRestartMode());
  return 1;
}

int LuaQueryJumpToMenu(lua_State* L) {
  TGameState* gs = GetGameState();
  lua_pushboolean(L, gs && gs->QueryJumpToMenu());
  return 1;
}

struct Global {
  const char* name;
  lua_CFunction fn;
};

const Global kGlobals[] = {
    {"GetState", LuaGetState},
    {"_SetState", LuaSetState},
    {"QueryMuteGame", LuaQueryMuteGame},
    {"QueryRestartMode", LuaQueryRestartMode},
    {"QueryJumpToMenu", LuaQueryJumpToMenu},
};

}  // namespace

void BindGameStateGlobals(lua_State* L) {
  if (!L) return;
  for (const Global& g : kGlobals) lua_register(L, g.name, g.fn);
}

void UnbindGameStateGlobals(lua_State* L) {
  if (!L) return;
  for (const Global& g : kGlobals) {
    lua_pushstring(L, g.name);
    lua_pushnil(L);
    // Pops both the name and the nil, leaving the caller's stack as it was.
    lua_settable(L, LUA_GLOBALSINDEX);
  }
}
