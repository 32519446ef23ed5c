#pragma once
// Native holders of Lua values. A wrapper keeps its value in the state's registry under a
// light-userdata key equal to the wrapper's address, so it never moves or copies. Every
// wrapper must be destroyed before its state is closed.
#include "core/base/str.h"
#include "core/base/vec.h"
#include "lua/lua.h"

// Restores the stack top when it goes out of scope.
class TLuaStackGuard {
 public:
  explicit TLuaStackGuard(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
  ~TLuaStackGuard() { lua_settop(L_, top_); }
  TLuaStackGuard(const TLuaStackGuard&) = delete;
  TLuaStackGuard& operator=(const TLuaStackGuard&) = delete;

 private:
  lua_State* L_;
  int top_;
};

class TLuaObjectWrapper {
 public:
  // Takes (and pops) the value on the top of the stack.
  explicit TLuaObjectWrapper(lua_State* L);
  // Removes the registry entry.
  virtual ~TLuaObjectWrapper();
  TLuaObjectWrapper(const TLuaObjectWrapper&) = delete;
  TLuaObjectWrapper& operator=(const TLuaObjectWrapper&) = delete;

  void Push();
  bool IsString();
  bool IsNumber();
  bool IsTable();
  str GetString();
  double GetNumber();
  int GetN();
  lua_State* GetState() const { return mState; }

 protected:
  lua_State* mState;
};

class TLuaFunction : public TLuaObjectWrapper {
 public:
  explicit TLuaFunction(lua_State* L) : TLuaObjectWrapper(L) {}
  ~TLuaFunction() override = default;
  // Calls the function protected (no arguments, one result, "_ALERT" as error handler). The
  // result (nil after an error) stays on the stack. Not a function: non-zero, stack unchanged.
  int Call();
};

class TLuaTable : public TLuaObjectWrapper {
 public:
  explicit TLuaTable(lua_State* L) : TLuaObjectWrapper(L) {}
  ~TLuaTable() override = default;

  void SetString(const char* name, const str& value);
  void SetNumber(const char* name, double value);
  void SetBool(const char* name, bool value);
  void SetTable(const char* name, TLuaTable* value);
  void SetTableAt(double index, TLuaTable* value);
  void ClearField(const char* name);

  // Pushes t[key]; a nil value is popped again and gives false.
  bool PushField(const char* name);
  bool PushFieldAt(double index);

  str GetString(const char* name, const str& def = str());
  str GetStringAt(double index, const str& def = str());
  double GetNumber(const char* name, double def = 0);
  double GetNumberAt(double index, double def = 0);
  bool GetBool(const char* name, bool def = false);
  // New wrappers owned by the caller, or null when the field is not of that type.
  TLuaFunction* GetFunction(const char* name);
  TLuaTable* GetTable(const char* name);
  TLuaTable* GetTableAt(double index);
  // Elements 1..4 of a table field; nil elements (and a field that is not a table) take the
  // default's components.
  TVec4 GetVec4(const char* name, const TVec4& def);
  TVec4 GetVec4At(double index, const TVec4& def);

  // One traversal step: pass a null key to start. Deletes the current key wrapper; returns a
  // new value wrapper and stores a new key wrapper, or null (key null) at the end.
  TLuaObjectWrapper* Next(TLuaObjectWrapper*& key);

  // The base class's reads of the wrapped value itself.
  using TLuaObjectWrapper::GetNumber;
  using TLuaObjectWrapper::GetString;

 private:
  TVec4 ReadVec4(const TVec4& def);
};

// Visits every (key, value) entry of the table in traversal order; the wrappers live only
// during the visit. A null table visits nothing.
template <class Visit>
void ForEachTableEntry(TLuaTable* table, Visit visit) {
  if (!table) return;
  TLuaObjectWrapper* key = nullptr;
  while (TLuaObjectWrapper* value = table->Next(key)) {
    visit(key, value);
    delete value;
  }
}

// The same for the values alone.
template <class Visit>
void ForEachTableValue(TLuaTable* table, Visit visit) {
  ForEachTableEntry(table, [&](TLuaObjectWrapper*, TLuaObjectWrapper* value) { visit(value); });
}

// Hands the table to the TScript that opened its state ("_SCRIPT"); the script deletes it at
// its next RunFunction or Resume, or when it is destroyed. Without a script the table is
// deleted at once and false returned.
bool AdoptLuaTable(TLuaTable* table);
// A copy of the value at index as an adopted table.
TLuaTable* NewLuaTableFromStack(lua_State* L, int index);
str LuaToStr(lua_State* L, int index);
void LuaPushStr(lua_State* L, const str& s);
