/*
 * Wraps native messages as Lua userdata and finds them again. BoxAt recognises a box by its
 * metatable, and field reads, collection and ToMessage all rely on that check.
 * InstallMessageMetatable must run before PushMessage, or the box gets no metatable and its
 * message is neither readable nor freed.
 */
#include "core/ui/luamessage.h"

#include <cstring>

namespace {

const char kMetatableKey[] = "vnMessageMetatable";

TMessage** BoxAt(lua_State* L, int index) {
  // lua_getmetatable pushes nothing when it fails, so this return leaves the stack as it was.
  if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return nullptr;
  lua_pushstring(L, kMetatableKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  const bool ours = lua_rawequal(L, -1, -2) != 0;
  // Popped before the index is used again, so that a relative index such as -1 still means the
  // box.
  lua_pop(L, 2);
  return ours ? static_cast<TMessage**>(lua_touserdata(L, index)) : nullptr;
}

int MessageIndex(lua_State* L) {
  TMessage** box = BoxAt(L, 1);
  TMessage* m = box ? *box : nullptr;
  // The type is tested first because lua_tostring would also convert a number; m[1] thus gives
  // nil.
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
  if (!m || !key) {
    lua_pushnil(L);
  } else if (std::strcmp(key, "type") == 0) {
    lua_pushnumber(L, m->mType);
  } else if (std::strcmp(key, "name") == 0) {
    lua_pushlstring(L, m->mName.CStr(), static_cast<size_t>(m->mName.Length()));
  } else {
    lua_pushnil(L);
  }
  return 1;
}

int MessageGc(lua_State* L) {
  if (TMessage** box = BoxAt(L, 1)) {
    delete *box;
    *box = nullptr;
  }
  return 0;
}

TClassId WrapperClassIdAnchor() { return TLuaMessageWrapper::GetClassId(); }

}  // namespace

void InstallMessageMetatable(lua_State* L) {
  lua_pushstring(L, kMetatableKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  const bool present = lua_istable(L, -1);
  lua_pop(L, 1);
  // Replacing the metatable would make BoxAt reject the boxes that carry the old one.
  if (present) return;
  lua_pushstring(L, kMetatableKey);
  lua_newtable(L);
  lua_pushstring(L, "__index");
  lua_pushcfunction(L, MessageIndex);
  lua_rawset(L, -3);
  lua_pushstring(L, "__gc");
  lua_pushcfunction(L, MessageGc);
  lua_rawset(L, -3);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

void PushMessage(lua_State* L, TMessage* message) {
  auto** box = static_cast<TMessage**>(lua_newuserdata(L, sizeof(TMessage*)));
  *box = message;
  lua_pushstring(L, kMetatableKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_setmetatable(L, -2);
}

TMessage* ToMessage(lua_State* L, int index) {
  TMessage** box = BoxAt(L, index);
  return box ? *box : nullptr;
}

TMessage* TLuaMessage::GetBoxedMessage() {
  TLuaStackGuard guard(mState);
  // The message outlives the pushed value, because the wrapper still holds the script value.
  Push();
  return ToMessage(mState, -1);
}

TLuaMessageWrapper::TLuaMessageWrapper(lua_State* L) : TMessage(kGeneric, str()), mHeld(L) {
  // If the value is no script message, this stays a generic message with an empty name.
  if (TMessage* boxed = mHeld.GetBoxedMessage()) {
    mType = boxed->mType;
    mName = boxed->mName;
    mTarget = boxed->mTarget;
  }
}

TClassId TLuaMessageWrapper::GetClassId() {
  return reinterpret_cast<TClassId>(&WrapperClassIdAnchor);
}

TMessage* TLuaMessageWrapper::Unwrapped() {
  TMessage* boxed = GetBoxedMessage();
  return boxed ? boxed : this;
}

TLuaMessageWrapper* AsLuaMessageWrapper(TMessage* message) {
  if (!message || !message->IsKindOf(TLuaMessageWrapper::GetClassId())) return nullptr;
  return static_cast<TLuaMessageWrapper*>(message);
}
