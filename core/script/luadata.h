#pragma once
// Lua text and data. Every piece of Lua text the engine builds from data quotes its strings
// with LuaQuote; stored Lua text (profiles, save fragments) is read with LuaReadData, which
// takes literals and table constructors only and never runs anything else.
#include <cstddef>

#include "core/base/str.h"
#include "lua/lua.h"

// A Lua string literal ("...") that reads back as exactly these bytes: backslash, quote and
// every control byte escaped (control bytes as three-digit decimal escapes).
str LuaQuote(const char* text, size_t length);
str LuaQuote(const str& text);
// A wide-string literal (L"...") that reads back as exactly these units.
str LuaQuoteWide(const lua_WChar* units, size_t length);

// The key of a table field in a constructor: the bare name when it is a Lua identifier (not
// a reserved word), otherwise ["..."] with the name quoted.
str LuaFieldKey(const str& name);

// Reads Lua text made of assignments of data ("a=1; b={x=2,'y',{L\"w\"}}; c=-0x10;"): names
// given literals (nil, booleans, numbers, strings, wide strings) or table constructors of
// them. On success pushes a new table holding every assigned name and returns true. Anything
// else (a call, an operator, a function, a loop, a read of a variable, a precompiled chunk, a
// syntax error) pushes nothing, returns false and describes the refusal in *error. The text
// is compiled and run in a state of its own with no libraries; the result is copied into L.
bool LuaReadData(lua_State* L, const char* text, size_t length, const char* chunkName,
                 str* error = nullptr);
