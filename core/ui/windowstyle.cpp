/*
 * Reads typed values for a window out of Lua. The typed getters go through PushValue, which
 * searches the style table or the globals, then the default style chain, and leaves the value on
 * the stack; each getter converts it while a stack guard is in scope to restore the height. The
 * caller's default is used when nothing was found, not when a value has the wrong type.
 */
#include "core/ui/windowstyle.h"

#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"
#include "lua/llibs.h"

namespace {

// Default styles chained through "parent" further than this are taken as a loop.
constexpr int kMaxDefaultStyleDepth = 64;

// The script that opened the state ("_SCRIPT"), for its boolean conversion.
TScript* ScriptOf(lua_State* L) {
  lua_getglobal(L, "_SCRIPT");
  TScript* script =
      lua_islightuserdata(L, -1) ? static_cast<TScript*>(lua_touserdata(L, -1)) : nullptr;
  lua_pop(L, 1);
  return script;
}

// Replaces the table on the top by its entry under key.
void RawField(lua_State* L, const char* key) {
  lua_pushstring(L, key);
  lua_rawget(L, -2);
  lua_remove(L, -2);
}

}  // namespace

lua_State* TWindowStyle::GetState() const {
  if (mTable) return mTable->GetState();
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindowScript* script = wm ? wm->GetScript() : nullptr;
  return script ? script->GetState() : nullptr;
}

// The lookups are raw, so metatables play no part. Callers without a stack guard must pop the
// value themselves when this returns true.
bool TWindowStyle::PushValue(const char* key) {
  lua_State* L = GetState();
  if (!L) return false;
  if (mTable) {
    mTable->Push();
  } else {
    lua_pushnil(L);
  }
  if (lua_istable(L, -1)) {
    RawField(L, key);
  } else {
    lua_pop(L, 1);
    lua_pushstring(L, key);
    lua_rawget(L, LUA_GLOBALSINDEX);
  }
  // Only nil counts as missing: a key set to false is found here and hides the default style's
  // value.
  if (!lua_isnil(L, -1)) return true;
  lua_pop(L, 1);
  lua_pushstring(L, "gCurrentDefaultStyle");
  lua_rawget(L, LUA_GLOBALSINDEX);
  // The bound ends a chain that loops back on itself; the key then counts as not found.
  for (int depth = 0; lua_istable(L, -1) && depth < kMaxDefaultStyleDepth; ++depth) {
    lua_pushstring(L, key);
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1)) {
      lua_remove(L, -2);
      return true;
    }
    lua_pop(L, 1);
    // Replaces the table by its parent, so one slot is in use however long the chain is.
    RawField(L, "parent");
  }
  lua_pop(L, 1);
  return false;
}

bool TWindowStyle::Has(const char* key) {
  lua_State* L = GetState();
  if (!L) return false;
  TLuaStackGuard guard(L);
  return PushValue(key);
}

double TWindowStyle::GetNumber(const char* key, double def) {
  lua_State* L = GetState();
  if (!L) return def;
  TLuaStackGuard guard(L);
  if (!PushValue(key)) return def;
  return lua_tonumber(L, -1);
}

int TWindowStyle::GetInt(const char* key, int def) {
  return static_cast<int>(lua_numbertoint32(GetNumber(key, def)));
}

str TWindowStyle::GetString(const char* key, const str& def) {
  lua_State* L = GetState();
  if (!L) return def;
  TLuaStackGuard guard(L);
  if (!PushValue(key)) return def;
  return LuaToStr(L, -1);
}

TVec4 TWindowStyle::GetColor(const char* key, const TVec4& def) {
  lua_State* L = GetState();
  if (!L) return def;
  TLuaStackGuard guard(L);
  if (!PushValue(key)) return def;
  // A value that is not a table gives four zeros rather than def, and missing elements stay 0.
  float v[4] = {0, 0, 0, 0};
  if (lua_istable(L, -1)) {
    for (int i = 0; i < 4; ++i) {
      lua_rawgeti(L, -1, i + 1);
      v[i] = static_cast<float>(lua_tonumber(L, -1));
      lua_pop(L, 1);
    }
  }
  return TVec4(v[0], v[1], v[2], v[3]);
}

bool TWindowStyle::GetBool(const char* key, bool def) {
  lua_State* L = GetState();
  if (!L) return def;
  TLuaStackGuard guard(L);
  if (!PushValue(key)) return def;
  // PopBool takes the value off the stack itself; the code below serves states without a
  // "_SCRIPT".
  if (TScript* script = ScriptOf(L)) return script->PopBool();
  const int type = lua_type(L, -1);
  if (type == LUA_TBOOLEAN) return lua_toboolean(L, -1) != 0;
  if (type == LUA_TNUMBER) return lua_tonumber(L, -1) != 0;
  return false;
}

TLuaTable* TWindowStyle::GetTable(const char* key) {
  lua_State* L = GetState();
  if (!L) return nullptr;
  TLuaStackGuard guard(L);
  if (!PushValue(key) || !lua_istable(L, -1)) return nullptr;
  return new TLuaTable(L);
}

TLuaFunction* TWindowStyle::GetFunction(const char* key) {
  lua_State* L = GetState();
  if (!L) return nullptr;
  TLuaStackGuard guard(L);
  if (!PushValue(key) || !lua_isfunction(L, -1)) return nullptr;
  return new TLuaFunction(L);
}
