#pragma once
// Native operations bound as Lua globals. The global's value is a C closure whose one upvalue
// is a full userdata holding a binding record; a trampoline made for the operation's
// signature reads the Lua arguments by position, calls and pushes the result.
//   member record:   {object pointer, member-function pointer}
//   adjusted record: {object pointer, member-function pointer, this-adjustment}
//   free record:     {function pointer}
// Arguments: integers (a number truncated to 32 bits), unsigned, float, double, bool, str
// (also as const str&), const char*, TLuaTable* (an adopted copy of a table argument; null
// when the argument is not a table). Results: void, integers, float, double, bool, str,
// const char*.
// An object that binds globals unbinds them when it is destroyed (TLuaBindings does that).
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/base/str.h"
#include "core/script/luawrap.h"
#include "lua/llibs.h"
#include "lua/lua.h"

namespace luabind {

template <class T, class Enable = void>
struct Arg;

template <class T>
struct Arg<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static T Get(lua_State* L, int i) {
    return static_cast<T>(lua_numbertoint32(lua_tonumber(L, i)));
  }
};
template <class T>
struct Arg<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static T Get(lua_State* L, int i) { return static_cast<T>(lua_tonumber(L, i)); }
};
template <>
struct Arg<bool> {
  static bool Get(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
};
template <>
struct Arg<str> {
  static str Get(lua_State* L, int i) { return LuaToStr(L, i); }
};
template <>
struct Arg<const char*> {
  static const char* Get(lua_State* L, int i) {
    const char* s = lua_tostring(L, i);
    return s ? s : "";
  }
};
template <>
struct Arg<TLuaTable*> {
  static TLuaTable* Get(lua_State* L, int i) {
    return lua_istable(L, i) ? NewLuaTableFromStack(L, i) : nullptr;
  }
};

template <class R, class Enable = void>
struct Result;

template <class R>
struct Result<R, std::enable_if_t<std::is_arithmetic_v<R> && !std::is_same_v<R, bool>>> {
  static void Push(lua_State* L, R r) { lua_pushnumber(L, static_cast<lua_Number>(r)); }
};
template <>
struct Result<bool> {
  static void Push(lua_State* L, bool r) { lua_pushboolean(L, r); }
};
template <>
struct Result<str> {
  static void Push(lua_State* L, const str& r) { LuaPushStr(L, r); }
};
template <>
struct Result<const char*> {
  static void Push(lua_State* L, const char* r) { lua_pushstring(L, r ? r : ""); }
};

// Calls f with the converted arguments 1..n and pushes its result; returns the result count.
template <class R, class... A, class F, std::size_t... I>
int Invoke(lua_State* L, F&& f, std::index_sequence<I...>) {
  if constexpr (std::is_void_v<R>) {
    f(Arg<std::decay_t<A>>::Get(L, static_cast<int>(I) + 1)...);
    return 0;
  } else {
    Result<std::decay_t<R>>::Push(L, f(Arg<std::decay_t<A>>::Get(L, static_cast<int>(I) + 1)...));
    return 1;
  }
}

template <class T, class F>
struct MemberRecord {
  T* object;
  F fn;
};
template <class T, class F>
struct AdjustedRecord {
  T* object;
  F fn;
  int32_t adjust;
};
template <class F>
struct FreeRecord {
  F fn;
};

template <class T, class F, class R, class... A>
int MemberTrampoline(lua_State* L) {
  auto* rec = static_cast<MemberRecord<T, F>*>(lua_touserdata(L, lua_upvalueindex(1)));
  T* self = rec->object;
  F fn = rec->fn;
  return Invoke<R, A...>(L, [&](auto&&... args) -> decltype(auto) {
    return (self->*fn)(std::forward<decltype(args)>(args)...);
  }, std::index_sequence_for<A...>());
}

template <class T, class F, class R, class... A>
int AdjustedTrampoline(lua_State* L) {
  auto* rec = static_cast<AdjustedRecord<T, F>*>(lua_touserdata(L, lua_upvalueindex(1)));
  T* self = reinterpret_cast<T*>(reinterpret_cast<char*>(rec->object) + rec->adjust);
  F fn = rec->fn;
  return Invoke<R, A...>(L, [&](auto&&... args) -> decltype(auto) {
    return (self->*fn)(std::forward<decltype(args)>(args)...);
  }, std::index_sequence_for<A...>());
}

template <class R, class... A>
int FreeTrampoline(lua_State* L) {
  using F = R (*)(A...);
  auto* rec = static_cast<FreeRecord<F>*>(lua_touserdata(L, lua_upvalueindex(1)));
  F fn = rec->fn;
  return Invoke<R, A...>(L, [&](auto&&... args) -> decltype(auto) {
    return fn(std::forward<decltype(args)>(args)...);
  }, std::index_sequence_for<A...>());
}

// Sets the global name to a closure of the trampoline over a new record.
template <class Record>
void SetBinding(lua_State* L, const char* name, const Record& record, lua_CFunction trampoline) {
  static_assert(std::is_trivially_copyable_v<Record>, "binding records are plain data");
  lua_pushstring(L, name);
  void* block = lua_newuserdata(L, sizeof(Record));
  new (block) Record(record);
  lua_pushcclosure(L, trampoline, 1);
  lua_settable(L, LUA_GLOBALSINDEX);
}

}  // namespace luabind

template <class T, class R, class... A>
void LuaBindMember(lua_State* L, const char* name, T* object, R (T::*fn)(A...)) {
  using F = R (T::*)(A...);
  luabind::SetBinding(L, name, luabind::MemberRecord<T, F>{object, fn},
                      &luabind::MemberTrampoline<T, F, R, A...>);
}

template <class T, class R, class... A>
void LuaBindMember(lua_State* L, const char* name, T* object, R (T::*fn)(A...) const) {
  using F = R (T::*)(A...) const;
  luabind::SetBinding(L, name, luabind::MemberRecord<T, F>{object, fn},
                      &luabind::MemberTrampoline<T, F, R, A...>);
}

// The adjusted form, for classes with several bases: the object pointer plus adjust is
// "this" at the call.
template <class T, class R, class... A>
void LuaBindMemberAdjusted(lua_State* L, const char* name, T* object, R (T::*fn)(A...),
                           int32_t adjust = 0) {
  using F = R (T::*)(A...);
  luabind::SetBinding(L, name, luabind::AdjustedRecord<T, F>{object, fn, adjust},
                      &luabind::AdjustedTrampoline<T, F, R, A...>);
}

template <class R, class... A>
void LuaBindFunction(lua_State* L, const char* name, R (*fn)(A...)) {
  luabind::SetBinding(L, name, luabind::FreeRecord<R (*)(A...)>{fn},
                      &luabind::FreeTrampoline<R, A...>);
}

// Sets the global to nil.
inline void LuaUnbind(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_pushnil(L);
  lua_settable(L, LUA_GLOBALSINDEX);
}

// The globals an object bound; the destructor (or Clear) sets them all to nil.
class TLuaBindings {
 public:
  TLuaBindings() = default;
  ~TLuaBindings() { Clear(); }
  TLuaBindings(const TLuaBindings&) = delete;
  TLuaBindings& operator=(const TLuaBindings&) = delete;

  template <class T, class M>
  void Member(lua_State* L, const char* name, T* object, M fn) {
    LuaBindMember(L, name, object, fn);
    Remember(L, name);
  }
  template <class F>
  void Function(lua_State* L, const char* name, F fn) {
    LuaBindFunction(L, name, fn);
    Remember(L, name);
  }
  // Unbinds every remembered global (for states that are still open).
  void Clear() {
    for (auto& b : bound_) LuaUnbind(b.first, b.second.c_str());
    bound_.clear();
  }
  // Forgets the globals of a state about to close without touching it.
  void Forget(lua_State* L) {
    std::vector<std::pair<lua_State*, std::string>> kept;
    for (auto& b : bound_) {
      if (b.first != L) kept.push_back(b);
    }
    bound_.swap(kept);
  }

 private:
  void Remember(lua_State* L, const char* name) { bound_.emplace_back(L, name); }
  std::vector<std::pair<lua_State*, std::string>> bound_;
};
