#pragma once
// TWindowStyle: the Lua table that describes a window, read by the window's Init and
// PostCreate. Lookups read the table itself; a style without a table finds nothing.
#include "core/base/str.h"

class TLuaTable;

class TWindowStyle {
 public:
  explicit TWindowStyle(TLuaTable* table = nullptr) : mTable(table) {}
  virtual ~TWindowStyle() = default;

  str GetString(const char* key, const str& def = str());
  double GetNumber(const char* key, double def = 0);
  int GetInt(const char* key, int def = 0);
  bool GetBool(const char* key, bool def = false);
  bool Has(const char* key);

  TLuaTable* mTable;  // not owned
};
