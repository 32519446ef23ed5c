#pragma once
// The game state's script globals: "GetState", "_SetState", "QueryMuteGame",
// "QueryRestartMode" and "QueryJumpToMenu", bound on the main window script's state when the
// script host makes it.
struct lua_State;

void BindGameStateGlobals(lua_State* L);
// Sets the five globals to nil (the binder's destruction).
void UnbindGameStateGlobals(lua_State* L);
