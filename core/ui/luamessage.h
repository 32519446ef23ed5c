#pragma once
// Messages in Lua. A script message is a full userdata holding a TMessage pointer, with the
// metatable kept in the registry under "vnMessageMetatable": its fields "type" and "name" read
// the message (any other key is nil) and its collection deletes the message.
#include "core/script/luawrap.h"
#include "core/ui/message.h"
#include "lua/lua.h"

// Creates the metatable once per state.
void InstallMessageMetatable(lua_State* L);
// Pushes a new script message that owns the message (the metatable must be installed).
void PushMessage(lua_State* L, TMessage* message);
// The message boxed in the script message at index; null for any other value.
TMessage* ToMessage(lua_State* L, int index);

// Keeps a script message alive from native code.
class TLuaMessage : public TLuaObjectWrapper {
 public:
  // Takes (and pops) the value on the top of the stack.
  explicit TLuaMessage(lua_State* L) : TLuaObjectWrapper(L) {}
  // The boxed message, or null when the held value is not a script message.
  TMessage* GetBoxedMessage();
};

// Stands in the window manager's queue for a message a script created: it holds the script
// value and copies its type, name and target. Handlers and windows see the boxed message.
class TLuaMessageWrapper : public TMessage {
 public:
  // Takes (and pops) the value on the top of the stack.
  explicit TLuaMessageWrapper(lua_State* L);
  ~TLuaMessageWrapper() override = default;

  static TClassId GetClassId();
  str GetClassName() const override { return "TLuaMessageWrapper"; }
  bool IsKindOf(TClassId id) const override {
    return id == GetClassId() || TMessage::IsKindOf(id);
  }
  TMessage* Unwrapped() override;

  TMessage* GetBoxedMessage() { return mHeld.GetBoxedMessage(); }
  // Pushes the held script value.
  void PushValue() { mHeld.Push(); }
  lua_State* GetState() const { return mHeld.GetState(); }

 private:
  TLuaMessage mHeld;
};

// The wrapper a message is, or null.
TLuaMessageWrapper* AsLuaMessageWrapper(TMessage* message);
