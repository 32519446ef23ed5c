#pragma once
// The main window script as the screens use it: globals bound into it for a window's lifetime,
// and Lua texts run in it.
#include <string>
#include <vector>

#include "core/base/str.h"
#include "core/script/luabind.h"

class TWindowScript;
struct lua_State;

// The window manager's main script, or null.
TWindowScript* ScreenScript();
// Runs the text in the main script; nothing without one.
void RunScreenLua(const str& text);

// Globals a window binds into the main script; each is set back to nil when the bindings go,
// as long as the same script is still the window manager's and the global still calls this
// object (a later window of the same name may have bound it since).
class TScreenBindings {
 public:
  TScreenBindings() = default;
  ~TScreenBindings() { Clear(); }
  TScreenBindings(const TScreenBindings&) = delete;
  TScreenBindings& operator=(const TScreenBindings&) = delete;

  template <class T, class M>
  void Member(const char* name, T* object, M fn) {
    lua_State* L = Prepare(name);
    if (!L) return;
    LuaBindMember(L, name, object, fn);
    object_ = object;
  }
  // Unbinds one global now.
  void Unbind(const char* name);
  void Clear();

 private:
  // The state to bind into (remembering the name), or null.
  lua_State* Prepare(const char* name);
  bool StillOpen() const;

  // The global's closure holds a record that begins with this object.
  bool HoldsObject(const char* name) const;

  lua_State* state_ = nullptr;
  const void* object_ = nullptr;
  std::vector<std::string> names_;
};
