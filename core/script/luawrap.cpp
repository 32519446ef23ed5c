/*
 * Lets C++ objects hold Lua values between calls. Each wrapper keeps its value in the registry
 * under its own address, so the value stays alive until the wrapper is destroyed, and accessors
 * push it back on the stack first. Table reads share one helper that leaves a single value or
 * nothing, writes share another, and table wrappers made from stack values are offered to the
 * state's script object.
 */
#include "core/script/luawrap.h"

#include "core/base/debuglog.h"
#include "core/script/script.h"

// --- TLuaObjectWrapper ---------------------------------------------------------------------

TLuaObjectWrapper::TLuaObjectWrapper(lua_State* L) : mState(L) {
  // Takes the value on the top of the stack: the key goes beneath it and the store pops both, so a
  // caller that wraps a value must not pop it again.
  lua_pushlightuserdata(L, this);
  lua_insert(L, -2);
  lua_settable(L, LUA_REGISTRYINDEX);
}

TLuaObjectWrapper::~TLuaObjectWrapper() {
  lua_pushlightuserdata(mState, this);
  lua_pushnil(mState);
  lua_settable(mState, LUA_REGISTRYINDEX);
}

void TLuaObjectWrapper::Push() {
  lua_pushlightuserdata(mState, this);
  lua_gettable(mState, LUA_REGISTRYINDEX);
}

bool TLuaObjectWrapper::IsString() {
  TLuaStackGuard guard(mState);
  Push();
  return lua_isstring(mState, -1) != 0;
}

bool TLuaObjectWrapper::IsNumber() {
  TLuaStackGuard guard(mState);
  Push();
  return lua_isnumber(mState, -1) != 0;
}

bool TLuaObjectWrapper::IsTable() {
  TLuaStackGuard guard(mState);
  Push();
  return lua_istable(mState, -1);
}

str TLuaObjectWrapper::GetString() {
  TLuaStackGuard guard(mState);
  Push();
  return LuaToStr(mState, -1);
}

double TLuaObjectWrapper::GetNumber() {
  TLuaStackGuard guard(mState);
  Push();
  return lua_tonumber(mState, -1);
}

int TLuaObjectWrapper::GetN() {
  TLuaStackGuard guard(mState);
  Push();
  return lua_istable(mState, -1) ? lua_maxn(mState, -1) : 0;
}

// --- TLuaFunction --------------------------------------------------------------------------

int TLuaFunction::Call() {
  // A stored value that is no function gives LUA_ERRRUN with the stack as it was. After a real
  // call one value stays on the top, the result or the error value.
  Push();
  if (!lua_isfunction(mState, -1)) {
    lua_pop(mState, 1);
    return LUA_ERRRUN;
  }
  // The error handler sits just below the function for the call.
  lua_getglobal(mState, "_ALERT");
  lua_insert(mState, -2);
  // An absolute index, because the call changes the top: from an empty stack the handler is at 1
  // and the function, later its result, at 2.
  const int handler = lua_gettop(mState) - 1;
  int status = lua_pcall(mState, 0, 1, handler);
  lua_remove(mState, handler);
  return status;
}

// --- TLuaTable -----------------------------------------------------------------------------

namespace {

// Pushes the table, the key from pushKey and the value from pushValue, then sets.
template <class K, class V>
void SetField(TLuaTable* t, lua_State* L, K pushKey, V pushValue) {
  // The guard covers the early return, which leaves the pushed value behind. Each callback must
  // push exactly one value, or -3 would not be the table.
  TLuaStackGuard guard(L);
  t->Push();
  if (!lua_istable(L, -1)) return;
  pushKey();
  pushValue();
  lua_settable(L, -3);
}

// Pushes the table's value under the key from pushKey; false (nothing pushed)
// when it is no table or the value is nil.
template <class K>
bool PushFieldWith(TLuaTable* t, lua_State* L, K pushKey) {
  // No guard here, as the result has to stay: lua_gettable swaps the key for the value and the
  // table is then removed from under it.
  t->Push();
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  pushKey();
  lua_gettable(L, -2);
  lua_remove(L, -2);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  return true;
}

}  // namespace

void TLuaTable::SetString(const char* name, const str& value) {
  SetField(this, mState, [&] { lua_pushstring(mState, name); },
           [&] { lua_pushlstring(mState, value.CStr(), static_cast<size_t>(value.Length())); });
}

void TLuaTable::SetNumber(const char* name, double value) {
  SetField(this, mState, [&] { lua_pushstring(mState, name); },
           [&] { lua_pushnumber(mState, value); });
}

void TLuaTable::SetBool(const char* name, bool value) {
  SetField(this, mState, [&] { lua_pushstring(mState, name); },
           [&] { lua_pushboolean(mState, value); });
}

void TLuaTable::SetTable(const char* name, TLuaTable* value) {
  // Null stores nil, which removes the field. A table pushes onto its own state, so value must
  // belong to the same state as this one.
  SetField(this, mState, [&] { lua_pushstring(mState, name); }, [&] {
    if (value) value->Push(); else lua_pushnil(mState);
  });
}

void TLuaTable::SetTableAt(double index, TLuaTable* value) {
  SetField(this, mState, [&] { lua_pushnumber(mState, index); }, [&] {
    if (value) value->Push(); else lua_pushnil(mState);
  });
}

void TLuaTable::ClearField(const char* name) {
  SetField(this, mState, [&] { lua_pushstring(mState, name); }, [&] { lua_pushnil(mState); });
}

bool TLuaTable::PushField(const char* name) {
  return PushFieldWith(this, mState, [&] { lua_pushstring(mState, name); });
}

bool TLuaTable::PushFieldAt(double index) {
  return PushFieldWith(this, mState, [&] { lua_pushnumber(mState, index); });
}

str TLuaTable::GetString(const char* name, const str& def) {
  if (!PushField(name)) return def;
  str s = LuaToStr(mState, -1);
  lua_pop(mState, 1);
  return s;
}

str TLuaTable::GetStringAt(double index, const str& def) {
  if (!PushFieldAt(index)) return def;
  str s = LuaToStr(mState, -1);
  lua_pop(mState, 1);
  return s;
}

double TLuaTable::GetNumber(const char* name, double def) {
  // The default stands in only for a missing field; a value that cannot be converted gives 0.
  if (!PushField(name)) return def;
  double d = lua_tonumber(mState, -1);
  lua_pop(mState, 1);
  return d;
}

double TLuaTable::GetNumberAt(double index, double def) {
  if (!PushFieldAt(index)) return def;
  double d = lua_tonumber(mState, -1);
  lua_pop(mState, 1);
  return d;
}

bool TLuaTable::GetBool(const char* name, bool def) {
  if (!PushField(name)) return def;
  bool b = lua_toboolean(mState, -1) != 0;
  lua_pop(mState, 1);
  return b;
}

TLuaFunction* TLuaTable::GetFunction(const char* name) {
  if (!PushField(name)) return nullptr;
  if (!lua_isfunction(mState, -1)) {
    lua_pop(mState, 1);
    return nullptr;
  }
  // No pop: the wrapper's constructor takes the function off the stack. The new object goes to the
  // caller and is not adopted by the script.
  return new TLuaFunction(mState);
}

TLuaTable* TLuaTable::GetTable(const char* name) {
  if (!PushField(name)) return nullptr;
  if (!lua_istable(mState, -1)) {
    lua_pop(mState, 1);
    return nullptr;
  }
  return new TLuaTable(mState);
}

TLuaTable* TLuaTable::GetTableAt(double index) {
  if (!PushFieldAt(index)) return nullptr;
  if (!lua_istable(mState, -1)) {
    lua_pop(mState, 1);
    return nullptr;
  }
  return new TLuaTable(mState);
}

TVec4 TLuaTable::ReadVec4(const TVec4& def) {
  // The field is on the top; it is popped.
  TVec4 v = def;
  // Entries replace the default one by one: {0.5, 0.25} with a default of (0, 0, 0, 1) gives (0.5,
  // 0.25, 0, 1).
  if (lua_istable(mState, -1)) {
    float* out[4] = {&v.x, &v.y, &v.z, &v.w};
    for (int i = 0; i < 4; ++i) {
      lua_rawgeti(mState, -1, i + 1);
      if (!lua_isnil(mState, -1)) *out[i] = static_cast<float>(lua_tonumber(mState, -1));
      lua_pop(mState, 1);
    }
  }
  lua_pop(mState, 1);
  return v;
}

TVec4 TLuaTable::GetVec4(const char* name, const TVec4& def) {
  if (!PushField(name)) return def;
  return ReadVec4(def);
}

TVec4 TLuaTable::GetVec4At(double index, const TVec4& def) {
  if (!PushFieldAt(index)) return def;
  return ReadVec4(def);
}

TLuaObjectWrapper* TLuaTable::Next(TLuaObjectWrapper*& key) {
  // Start with a null key and pass the same variable each time: the call deletes the old key and
  // sets a new one, or null at the end. The returned value is the caller's to delete, and so is
  // the last key if the loop stops early.
  TLuaStackGuard guard(mState);
  Push();
  if (!lua_istable(mState, -1)) {
    delete key;
    key = nullptr;
    return nullptr;
  }
  if (key) {
    key->Push();
  } else {
    lua_pushnil(mState);
  }
  // Not earlier, since destroying the wrapper clears the registry entry that Push reads.
  delete key;
  key = nullptr;
  if (lua_next(mState, -2) == 0) return nullptr;
  // lua_next leaves the value above the key, so the value is wrapped first, which brings the key
  // to the top.
  TLuaObjectWrapper* value = new TLuaObjectWrapper(mState);
  key = new TLuaObjectWrapper(mState);
  return value;
}

// --- Free functions ------------------------------------------------------------------------

bool AdoptLuaTable(TLuaTable* table) {
  if (!table) return false;
  lua_State* L = table->GetState();
  lua_getglobal(L, "_SCRIPT");
  // A _SCRIPT global of another type counts as no script, and the table stays with the caller.
  TScript* script = lua_islightuserdata(L, -1) ? static_cast<TScript*>(lua_touserdata(L, -1)) : nullptr;
  lua_pop(L, 1);
  if (!script) {
    LogPrintf("AdoptLuaTable: the state has no script; the table is not adopted");
    return false;
  }
  script->AddOwnedTable(table);
  return true;
}

TLuaTable* NewLuaTableFromStack(lua_State* L, int index) {
  // The constructor pops what it wraps, so it gets a copy; the original keeps its place and
  // arguments read by position do not shift.
  lua_pushvalue(L, index);
  TLuaTable* table = new TLuaTable(L);
  AdoptLuaTable(table);
  return table;
}

str LuaToStr(lua_State* L, int index) {
  if (!lua_isstring(L, index)) return str();
  // This turns a number into a string in its own stack slot, so the function must not be used on a
  // live lua_next key.
  const char* s = lua_tostring(L, index);
  if (!s) return str();
  // Byte strings may hold zero bytes; converted values (numbers, wide strings) are plain text.
  if (lua_type(L, index) == LUA_TSTRING) return str(s, static_cast<unsigned>(lua_strlen(L, index)));
  return str(s);
}

void LuaPushStr(lua_State* L, const str& s) { lua_pushstring(L, s.CStr()); }
