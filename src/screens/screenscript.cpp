/*
 * Binds window methods as Lua globals in the window manager's main script and takes them back
 * later. Every bind goes through Prepare, which notes the state and the name. Unbind and Clear
 * change Lua only while that state is still current and the global still leads to the bound
 * object. One object is remembered per set, so all names in it must belong to the same object.
 */
#include "src/screens/screenscript.h"

#include <algorithm>

#include "core/script/luawrap.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"

TWindowScript* ScreenScript() {
  TWindowManager* wm = TWindowManager::GetInstance();
  return wm ? wm->GetScript() : nullptr;
}

void RunScreenLua(const str& text) {
  if (TWindowScript* script = ScreenScript()) script->DoLuaString(text);
}

lua_State* TScreenBindings::Prepare(const char* name) {
  TWindowScript* script = ScreenScript();
  lua_State* L = script ? script->GetState() : nullptr;
  if (!L) return nullptr;
  // A different state means the script was replaced. Clear then just forgets the old names,
  // because StillOpen fails for the old state.
  if (state_ && state_ != L) {
    Clear();
  }
  state_ = L;
  if (std::find(names_.begin(), names_.end(), name) == names_.end()) names_.push_back(name);
  return L;
}

bool TScreenBindings::StillOpen() const {
  TWindowScript* script = ScreenScript();
  return state_ && script && script->GetState() == state_;
}

bool TScreenBindings::HoldsObject(const char* name) const {
  TLuaStackGuard guard(state_);
  lua_pushstring(state_, name);
  lua_gettable(state_, LUA_GLOBALSINDEX);
  if (!lua_iscfunction(state_, -1) || !lua_getupvalue(state_, -1, 1)) return false;
  void* record = lua_touserdata(state_, -1);
  return record && *static_cast<const void* const*>(record) == object_;
}

void TScreenBindings::Unbind(const char* name) {
  auto it = std::find(names_.begin(), names_.end(), name);
  if (it == names_.end()) return;
  if (StillOpen() && HoldsObject(name)) LuaUnbind(state_, name);
  names_.erase(it);
}

void TScreenBindings::Clear() {
  if (StillOpen()) {
    for (const std::string& name : names_) {
      if (HoldsObject(name.c_str())) LuaUnbind(state_, name.c_str());
    }
  }
  names_.clear();
  state_ = nullptr;
}
