/*
 * Lets Lua scripts build the window tree and receive its messages. Registering a type records a
 * C++ creator and makes a Lua global of the same name, which writes the type name into the
 * script's table; GenericCreate later reads that name back to find the creator. Creation runs
 * against a stack of windows: a new window becomes a child of the current one and is pushed, so
 * tables nested in it land inside it, and PostCreate and SetWindowName act on the top entry.
 * Messages and commands take one of three routes, depending on whether the script's coroutine is
 * suspended and on what it waits for.
 */
#include "core/ui/windowscript.h"

#include "core/gfx/textmarkup.h"
#include "core/ui/windowhost.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/base/debuglog.h"
#include "core/base/settings.h"
#include "core/script/luadata.h"
#include "core/script/luawrap.h"
#include "core/ui/button.h"
#include "core/ui/image.h"
#include "core/ui/luamessage.h"
#include "core/ui/slider.h"
#include "core/ui/text.h"
#include "core/ui/textedit.h"
#include "core/ui/message.h"
#include "core/ui/windowfunctions.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowstyle.h"
#include "lua/lauxlib.h"
#include "lua/lfunc.h"
#include "lua/lstate.h"

// The window library, compiled at build time.
extern const unsigned char tb_lua_chunk_windowlib[];
extern const std::size_t tb_lua_chunk_windowlib_size;

namespace {

str GetConfig(str name) { return GetSetting(name, str()); }

// The text goes in as an argument, not as the format, so a percent sign in a script's string is
// printed as it is.
void DebugOutToLog(str text) { LogPrintf("%s", text.CStr()); }

// Text typed by a player (a name) for a label: shown as typed, never read as markup.
str PlainText(str text) { return EscapeMarkup(text); }

double GetTimer() {
  TWindowHost* host = GetWindowHost();
  return host ? static_cast<double>(host->GetTime()) : 0.0;
}

// The texts that carry a message and a command into the script's queues; the values travel
// in the globals, never in the text.
const char kQueueMessage[] = "table.insert(gMessageQueue,gMessageToQueue); gMessageToQueue=nil;";
const char kQueueCommand[] = "table.insert(gCommandQueue,gMessageCommand); gMessageCommand=nil;";

// Reads the script from upvalue 1, where BindRaw puts it. It works only inside functions bound
// that way.
TWindowScript* ScriptOf(lua_State* L) {
  return static_cast<TWindowScript*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// GenericCreate(table)
int LuaGenericCreate(lua_State* L) {
  // An argument that is not a table is ignored without a Lua error, and the calling script runs
  // on.
  if (!lua_istable(L, 1)) return 0;
  lua_pushvalue(L, 1);
  TLuaTable table(L);
  ScriptOf(L)->GenericCreate(&table);
  return 0;
}

// PostCreate(table, typename): the type name is not used.
int LuaPostCreate(lua_State* L) {
  if (!lua_istable(L, 1)) return 0;
  lua_pushvalue(L, 1);
  TLuaTable table(L);
  ScriptOf(L)->PostCreate(&table);
  return 0;
}

int LuaPopWindow(lua_State* L) {
  ScriptOf(L)->PopWindow();
  return 0;
}

int LuaSetWindowName(lua_State* L) {
  ScriptOf(L)->SetWindowName(LuaToStr(L, 1));
  return 0;
}

// The script travels as a light userdata, a bare pointer that Lua neither owns nor collects, so
// the script must outlive every call to the function.
void BindRaw(lua_State* L, const char* name, lua_CFunction fn, TWindowScript* script) {
  lua_pushstring(L, name);
  lua_pushlightuserdata(L, script);
  lua_pushcclosure(L, fn, 1);
  lua_settable(L, LUA_GLOBALSINDEX);
}

}  // namespace

TWindowScript::TWindowScript() : TScript(nullptr) {
  LuaBindFunction(mState, "GetConfig", &GetConfig);
  LuaBindFunction(mState, "GetTimer", &GetTimer);
  InstallMessageMetatable(mState);
  BindRaw(mState, "GenericCreate", &LuaGenericCreate, this);
  BindRaw(mState, "PostCreate", &LuaPostCreate, this);
  BindRaw(mState, "PopWindow", &LuaPopWindow, this);
  BindRaw(mState, "SetWindowName", &LuaSetWindowName, this);
  LuaBindFunction(mState, "DebugOut", &DebugOutToLog);
  LuaBindFunction(mState, "PlainText", &PlainText);
  mFunctions = std::make_unique<TWindowFunctions>(this);
  mFunctions->Bind();
  // These run before the window library is loaded. That works because the generated functions look
  // up Creating and DoWindow as globals only when they are called.
  RegisterWindowType("Slider", &TSlider::Create);
  RegisterWindowType("Bitmap", &TImage::Create);
  RegisterWindowType("Button", &TButton::Create);
  RegisterWindowType("Text", &TText::Create);
  RegisterWindowType("TextEdit", &TTextEdit::Create);
  RegisterWindowType("Window", &TWindow::Create);
  // A library that fails to load or run is logged and construction goes on. Restoring the height
  // drops the error message left on the stack.
  const int top = lua_gettop(mState);
  if (luaL_loadbuffer(mState, reinterpret_cast<const char*>(tb_lua_chunk_windowlib),
                      tb_lua_chunk_windowlib_size, "gScreenInit") != 0 ||
      lua_pcall(mState, 0, 0, 0) != 0) {
    LogPrintf("The window library did not run: %s",
              lua_tostring(mState, -1) ? lua_tostring(mState, -1) : "(no message)");
  }
  lua_settop(mState, top);
}

TWindowScript::~TWindowScript() {
  // The cached functions belong to mState, so they go while the state is still there, before the
  // base class destructor runs.
  delete mQueueMessage;
  delete mQueueCommand;
  mQueueMessage = nullptr;
  mQueueCommand = nullptr;
  // A threshold of zero makes Lua collect at once, so finalizers of unreachable objects run while
  // this object's members still exist.
  lua_setgcthreshold(mState, 0);
}

bool TWindowScript::IsRunInProgress() { return mRunBase >= 0 && IsYielded(); }

void TWindowScript::AbandonRun() {
  // A coroutine that waits for messages is the screens' loop: it stays to answer the request.
  if (!IsRunInProgress() || mWaitState == kWaitingForMessage) return;
  // The order matters: luaF_close works from the base level's stack base, and it must copy
  // captured locals out of their slots before lua_settop frees those slots for reuse. Otherwise
  // closures that outlive the run would read whatever is stored there next.
  lua_State* L = mState;
  // Back to the base level, as a failed resume leaves it, then the old height.
  L->ci = L->base_ci;
  L->base = L->ci->base;
  luaF_close(L, L->base);
  lua_settop(L, mRunBase);
  mRunBase = -1;
  Stop();
}

// Expects the closure on top of the stack. The nil goes beneath it, so the coroutine resumes with
// the pair (nil, closure): no message, only a command, in the same order DeliverMessage uses.
bool TWindowScript::PassClosure() {
  lua_pushnil(mState);
  lua_insert(mState, -2);
  return Resume(2) == 0;
}

// Takes over the message: the caller must not touch it afterwards. A wrapper of this same state
// pushes the Lua value it already holds and is deleted.
void TWindowScript::PushMessageValue(TMessage* message) {
  TLuaMessageWrapper* wrapper = AsLuaMessageWrapper(message);
  if (wrapper && wrapper->GetState() == mState) {
    wrapper->PushValue();
    delete wrapper;
    return;
  }
  // Lua values cannot cross between states, so only the type, name and target are carried over.
  if (wrapper) {
    // A script message of another state: a copy of it.
    message = new TMessage(wrapper->mType, wrapper->mName, wrapper->mTarget);
    delete wrapper;
  }
  PushMessage(mState, message);
}

// Compiles the text on first use and keeps the function in *compiled for later calls. After a
// parse error *compiled stays null, so the next call tries again.
void TWindowScript::RunQueueText(const char* text, TLuaFunction** compiled) {
  lua_State* L = mState;
  const int top = lua_gettop(L);
  if (!*compiled) {
    if (luaL_loadbuffer(L, text, std::strlen(text), text) != 0) {
      LogPrintf("Lua Error: %s\n\twhen parsing", lua_tostring(L, -1));
      lua_settop(L, top);
      return;
    }
    *compiled = new TLuaFunction(L);
  }
  (*compiled)->Call();
  lua_settop(L, top);
}

// Takes ownership of both arguments, and either may be null. With no suspended coroutine both are
// queued in script globals, the message first. A coroutine waiting for a message is resumed with
// them. One suspended for another reason loses the message, while the command is called at once.
void TWindowScript::DeliverMessage(TMessage* message, TLuaFunction* command) {
  lua_State* L = mState;
  if (!IsYielded()) {
    if (message) {
      PushMessageValue(message);
      lua_setglobal(L, "gMessageToQueue");
      RunQueueText(kQueueMessage, &mQueueMessage);
    }
    if (command) {
      // The function is pushed before its holder is deleted, so the stack keeps it alive until the
      // global takes it.
      command->Push();
      delete command;
      lua_setglobal(L, "gMessageCommand");
      RunQueueText(kQueueCommand, &mQueueCommand);
    }
    return;
  }
  if (mWaitState == kWaitingForMessage) {
    // The first resumed value must be a message, so a command on its own is preceded by an empty
    // kCommandOnly one.
    PushMessageValue(message ? message : new TMessage(kCommandOnly, str()));
    int values = 1;
    if (command) {
      command->Push();
      delete command;
      values = 2;
    }
    if (Resume(values) != 0) mWaitState = kNotWaiting;
    return;
  }
  delete message;
  if (command) {
    const int top = lua_gettop(L);
    command->Call();
    lua_settop(L, top);
    delete command;
  }
}

// A null creator removes only the map entry. The Lua global stays, and a table made through it
// then finds no creator in GenericCreate.
void TWindowScript::RegisterWindowType(const str& name, TWindowCreator creator) {
  if (!creator) {
    mWindowTypes.erase(name);
    return;
  }
  mWindowTypes[name] = creator;
  // The type's function, stored under the global of its name: the name reaches the text
  // only as a quoted literal.
  const str quoted = LuaQuote(name);
  // For a type Button, calling Button(table) sets table.typename to "Button" and returns a
  // closure. DoWindow runs only when that closure is called, so building the table creates no
  // window yet.
  const str text = str("return function( table )\tCreating( ") + quoted +
                   str(", table );\ttable.typename=") + quoted +
                   str(";\n\treturn function() DoWindow( table ) end end");
  const int top = lua_gettop(mState);
  if (luaL_loadbuffer(mState, text.CStr(), static_cast<size_t>(text.Length()), "=RegisterWindowType") != 0 ||
      lua_pcall(mState, 0, 1, 0) != 0) {
    LogPrintf("RegisterWindowType: the function of '%s' was not made: %s", name.CStr(),
              lua_tostring(mState, -1) ? lua_tostring(mState, -1) : "(no message)");
    lua_settop(mState, top);
    return;
  }
  lua_pushlstring(mState, name.CStr(), static_cast<size_t>(name.Length()));
  // lua_settable wants the key below the value, so the name is moved under the function.
  lua_insert(mState, -2);
  lua_settable(mState, LUA_GLOBALSINDEX);
  lua_settop(mState, top);
}

// Returns null when no window was made. If there is a current window, a placeholder entry for it
// is still pushed, which keeps the stack level with the script's nested tables.
TWindow* TWindowScript::GenericCreate(TLuaTable* table) {
  TWindow* current = CurrentWindow();
  if (!current) {
    LogPrintf("GenericCreate: no current window to create in");
    return nullptr;
  }
  TWindowStyle style(table);
  const str type = style.GetString("typename", str());
  TWindowCreator creator = FindWindowType(type);
  TWindow* window = creator ? creator() : nullptr;
  // A creator that answers with its own address makes no window.
  if (window && reinterpret_cast<TClassId>(window) == reinterpret_cast<TClassId>(creator)) {
    window = nullptr;
  }
  if (window && AddCreatedWindow(window, style)) return window;
  // The table's children go to the current window; its PostCreate and PopWindow meet this.
  mWindowStack.push_back({current, false});
  return nullptr;
}

// On false the window has already been destroyed here, so the caller must drop its pointer.
bool TWindowScript::AddCreatedWindow(TWindow* window, TWindowStyle& style) {
  TWindow* current = CurrentWindow();
  if (!window) return false;
  if (!current || !current->AddChild(window, true)) {
    // Nothing holds a refused window.
    if (TWindowManager* wm = TWindowManager::GetInstance()) {
      wm->DestroyWindow(window);
    } else {
      delete window;
    }
    return false;
  }
  // Init runs once the window has its parent, and the size globals are set after it so that
  // scripts see the size Init left. The listener comes last and finds the window already on the
  // stack.
  window->Init(style);
  mWindowStack.push_back({window, true});
  SetGlobalNumber("gDialogWidth", window->GetWidth());
  SetGlobalNumber("gDialogHeight", window->GetHeight());
  if (mCreationListener) mCreationListener->OnWindowCreated(window, style);
  return true;
}

void TWindowScript::PostCreate(TLuaTable* table) {
  // A placeholder carries the parent's pointer, so without the created check the parent would be
  // given the style of a child that was never made.
  if (mWindowStack.empty() || !mWindowStack.back().created) return;
  TWindowStyle style(table);
  mWindowStack.back().window->PostCreate(style);
}

void TWindowScript::SetWindowName(const str& name) {
  // An entry standing for a window that was not created names nothing.
  if (mWindowStack.empty() || !mWindowStack.back().created) return;
  mWindowStack.back().window->SetName(name);
}

TWindowCreator TWindowScript::FindWindowType(const str& name) const {
  auto it = mWindowTypes.find(name);
  return it == mWindowTypes.end() ? nullptr : it->second;
}

// Starts a new creation with the given window as the outermost parent. With null the stack stays
// empty and GenericCreate refuses to create.
void TWindowScript::ResetWindowStack(TWindow* window) {
  mWindowStack.clear();
  if (window) mWindowStack.push_back({window, true});
}

// The stack holds bare pointers, so a window must be forgotten before its memory is reused. Its
// placeholders go too: with entries A, B and a placeholder for B, forgetting B leaves only A.
void TWindowScript::ForgetWindow(TWindow* window) {
  mWindowStack.erase(std::remove_if(mWindowStack.begin(), mWindowStack.end(),
                                    [window](const StackEntry& e) { return e.window == window; }),
                     mWindowStack.end());
}
