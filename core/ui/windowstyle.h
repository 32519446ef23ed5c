#pragma once
// TWindowStyle: the Lua table that describes a window, read by the window's Init and
// PostCreate. A key missing from the table is looked up in the table held by
// "gCurrentDefaultStyle", then along the "parent" fields from there (never the style table's
// own "parent"). A style without a table reads the globals in its place.
#include "core/base/str.h"
#include "core/base/vec.h"
#include "lua/lua.h"

class TLuaFunction;
class TLuaTable;

class TWindowStyle {
 public:
  explicit TWindowStyle(TLuaTable* table = nullptr) : mTable(table) {}
  virtual ~TWindowStyle() = default;

  // Numbers by Lua's conversion (0 when the value does not convert).
  double GetNumber(const char* key, double def = 0);
  // GetNumber truncated to 32 bits.
  int GetInt(const char* key, int def = 0);
  // Numbers converted by Lua; other values give the empty string.
  str GetString(const char* key, const str& def = str());
  // Elements 1..4 of the value.
  TVec4 GetColor(const char* key, const TVec4& def);
  // Booleans as they are, numbers true when non-zero; any other value gives false and the
  // script runtime's log line.
  bool GetBool(const char* key, bool def = false);
  // New wrappers the caller deletes; null when not found or of another type.
  TLuaTable* GetTable(const char* key);
  TLuaFunction* GetFunction(const char* key);
  bool Has(const char* key);

  // Pushes the value found for the key and returns true; pushes nothing when not found.
  bool PushValue(const char* key);
  // The state the lookups run in: the table's, else the main window script's (null without).
  lua_State* GetState() const;

  TLuaTable* mTable;  // not owned
};
