#pragma once
// The save text of the game: any script value written as Lua text that reads back as the same
// data (integers exactly, other numbers with 17 digits, strings quoted with Lua escapes, keys
// as names, [number] or ["text"]), and read back as data only, never run. Text in the older
// form ('text' between apostrophes, array values without keys) reads too.
#include "core/base/str.h"
#include "lua/lua.h"

class TLuaObjectWrapper;

// The save text of the value at the stack index. Functions, userdata and threads are left
// out (an entry holding one is not written), and so is a table met again inside itself.
str SerializeLuaValue(lua_State* L, int index);
// The same for a wrapped value; null gives "nil".
str SerializeLuaValue(TLuaObjectWrapper* value);

// Reads save text as data and pushes its value (true), or pushes nothing and returns false
// with the reason in *error.
bool ReadSaveText(lua_State* L, const str& text, str* error = nullptr);
