/*
 * Gives a window's script its global Lua functions for windows, modal levels, labels, messages,
 * strings and the clipboard. Bind registers them in the script's state, either as members through
 * LuaBindMember or as raw functions that work on the Lua stack themselves. Windows are looked up
 * by name under the top modal window or under the script's current window, and some searches go on
 * through the modal window's parents. The window manager is asked anew on each call, so no window
 * pointer is kept here between calls. HandleGetMessage stands apart: it suspends the script's
 * coroutine until a message or the timer resumes it.
 */
#include "core/ui/windowfunctions.h"

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/settings.h"
#include "core/files/stringtable.h"
#include "core/script/luabind.h"
#include "core/script/luawrap.h"
#include "core/ui/buttonlink.h"
#include "core/ui/drawfront.h"
#include "core/ui/luamessage.h"
#include "core/ui/message.h"
#include "core/ui/modalwindow.h"
#include "core/ui/widgetlinks.h"
#include "core/ui/windowhost.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"
#include "lua/lauxlib.h"
#include "lua/llibs.h"
#include "lua/lstate.h"

namespace {

// Reads the light userdata that BindRaw stores as the closure's first upvalue, so it works only in
// functions registered through BindRaw.
TWindowFunctions* FunctionsOf(lua_State* L) {
  return static_cast<TWindowFunctions*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// Both casts give null for a null window as well as for one of another type, so callers need a
// single test.
TButtonLink* AsButton(TWindow* window) { return dynamic_cast<TButtonLink*>(window); }
TTextLink* AsText(TWindow* window) { return dynamic_cast<TTextLink*>(window); }

// The descendant named "label" (the window itself not included), when it is a text window.
TTextLink* ChildLabel(TWindow* window) {
  for (TWindow* child : window->Children()) {
    // The first window named "label" decides: if it is not a text window the result is null, and
    // no later one is tried.
    if (TWindow* found = child->FindChild("label", -1)) return AsText(found);
  }
  return nullptr;
}

// Every window of the subtree with the name, in FindChild's order.
void CollectNamed(TWindow* window, const str& name, std::vector<TWindow*>* out) {
  // A window goes in before its descendants, so callers that take the first match get the
  // outermost one on a branch.
  if (window->GetName() == name) out->push_back(window);
  for (TWindow* child : window->Children()) CollectNamed(child, name, out);
}

// The script can yield here: called from the coroutine itself, not through a native call.
bool CanYield(lua_State* L) {
  // A yield cannot cross a C call still in progress. The base_ci test also protects the next line,
  // which reads the frame below the current one.
  if (L->nCcalls > 0 || L->ci == L->base_ci) return false;
  // Refuses when both this frame and its caller are C functions, since only a Lua caller can be
  // suspended and resumed.
  return !((L->ci->state & CI_C) && ((L->ci - 1)->state & CI_C));
}

// --- raw functions --------------------------------------------------------------------------

// SetCommand(name, function)
int LuaSetCommand(lua_State* L) {
  TWindowManager* wm = TWindowManager::GetInstance();
  TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
  if (!top || !lua_isfunction(L, 2)) return 0;
  TButtonLink* button = AsButton(top->FindChild(LuaToStr(L, 1), -1));
  if (!button) return 0;
  // TLuaFunction is handed only the state, so the function is first copied to the top of the
  // stack.
  lua_pushvalue(L, 2);
  button->SetCommand(new TLuaFunction(L));
  return 0;
}

// StripKeyFromLabel(label) -> label, key
int LuaStripKeyFromLabel(lua_State* L) {
  str stripped, key;
  StripKeyFromLabel(LuaToStr(L, 1), &stripped, &key);
  LuaPushStr(L, stripped);
  LuaPushStr(L, key);
  return 2;
}

// FillRect({left, top, right, bottom}, {r, g, b, a})
int LuaFillRect(lua_State* L) {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* root = wm ? wm->GetRootWindow() : nullptr;
  if (!root || !lua_istable(L, 1) || !lua_istable(L, 2)) return 0;
  int edges[4];
  float colour[4];
  for (int i = 0; i < 4; ++i) {
    // Lua arrays count from 1, hence i + 1. Each pass pushes one value from each table and pops
    // both, keeping the stack level. A missing or non-numeric entry reads as 0, so a colour given
    // without its fourth value gets 0 there.
    lua_rawgeti(L, 1, i + 1);
    edges[i] = lua_numbertoint32(lua_tonumber(L, -1));
    lua_rawgeti(L, 2, i + 1);
    colour[i] = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 2);
  }
  TRect rect;
  // Clips to the root window: with a root of 0, 0, 800, 600, the edges -10, 0, 50, 20 become 0, 0,
  // 50, 20. A rectangle wholly outside ends up empty and is not drawn.
  rect.Intersect(TRect(edges[0], edges[1], edges[2], edges[3]), root->GetGlobalRect());
  if (rect.IsEmpty()) return 0;
  wm->GetDrawFront()->FillRect(rect, colour);
  return 0;
}

// HandleGetMessage(timeout?): with a number the script's timer resumes it every timeout ms,
// without one only a message does. Yields gYieldResult; resumed with (message, command) by a
// delivery, with nothing by the timer.
int LuaHandleGetMessage(lua_State* L) {
  TWindowScript* script = FunctionsOf(L)->GetScript();
  // Checked before the timer or wait state is touched, so a refused call leaves both as they were.
  // luaL_error does not return.
  if (!CanYield(L)) {
    return luaL_error(L, "HandleGetMessage: no coroutine to wait in");
  }
  // Tests the exact type, so a numeric string such as "100" counts as no timeout.
  if (lua_gettop(L) >= 1 && lua_type(L, 1) == LUA_TNUMBER) {
    script->SetTimer(lua_numbertoint32(lua_tonumber(L, 1)), true, true, false);
  } else {
    // Without this, a timer set by an earlier call with a timeout could still resume the script.
    script->Stop();
  }
  // Set before the yield, because nothing in this function runs after lua_yield; the script
  // continues in its own code when resumed.
  script->SetWaitState(TWindowScript::kWaitingForMessage);
  // Drops the arguments so that gYieldResult is the only value on the stack and the only one
  // yielded.
  lua_settop(L, 0);
  lua_getglobal(L, "gYieldResult");
  return lua_yield(L, 1);
}

// CreateNamedMessage(type, name) -> message
int LuaCreateNamedMessage(lua_State* L) {
  PushMessage(L, new TMessage(lua_numbertoint32(lua_tonumber(L, 1)), LuaToStr(L, 2)));
  return 1;
}

// CreateCloseMessage() -> a kCloseWindow message named with the current window's id name
int LuaCreateCloseMessage(lua_State* L) {
  TWindow* current = FunctionsOf(L)->GetScript()->CurrentWindow();
  // With no current window the message is still created, with a default-constructed name.
  PushMessage(L, new TMessage(kCloseWindow, current ? current->GetIdName() : str()));
  return 1;
}

// PostMessage(message) and PostMessageToParent(message): posted as a wrapper holding the
// script's own value.
int PostScriptMessage(lua_State* L, bool toParent, const char* what) {
  TWindowManager* wm = TWindowManager::GetInstance();
  // Comes before the manager check, so a wrong argument is logged even when there is no manager to
  // post to.
  if (!ToMessage(L, 1)) {
    LogPrintf("%s: the argument is not a message (%s)", what, lua_typename(L, lua_type(L, 1)));
    return 0;
  }
  if (!wm) return 0;
  // The wrapper's constructor takes the value from the stack, so the message is copied to the top
  // first.
  lua_pushvalue(L, 1);
  auto* wrapper = new TLuaMessageWrapper(L);
  if (toParent) {
    TModalWindow* top = wm->GetTopModal();
    // The target is the window beneath the top modal one, or null when no modal window is open.
    // Plain PostMessage leaves mTarget as the constructor set it.
    wrapper->mTarget = top ? top->GetParent() : nullptr;
  }
  wm->PostMessage(wrapper);
  return 0;
}

int LuaPostMessage(lua_State* L) { return PostScriptMessage(L, false, "PostMessage"); }
int LuaPostMessageToParent(lua_State* L) {
  return PostScriptMessage(L, true, "PostMessageToParent");
}

// TagHotKey(key, label, unused) -> label
int LuaTagHotKey(lua_State* L) {
  LuaPushStr(L, TagHotKey(LuaToStr(L, 1), LuaToStr(L, 2)));
  return 1;
}

// Stores the function as a global closure carrying the functions pointer for FunctionsOf. Lua does
// not own that pointer, so the object must outlive any call the script can make.
void BindRaw(lua_State* L, const char* name, lua_CFunction fn, TWindowFunctions* functions) {
  lua_pushstring(L, name);
  lua_pushlightuserdata(L, functions);
  lua_pushcclosure(L, fn, 1);
  lua_settable(L, LUA_GLOBALSINDEX);
}

}  // namespace

// Underlines the first character that matches the key, ignoring case but keeping the label's own:
// "@n" with "Open New" gives "Ope<u>n</u> New". An empty key or no match returns the label
// unchanged.
str TagHotKey(const str& key, const str& label) {
  if (key.IsEmpty()) return label;
  const std::string text = label.ToStdString();
  // Only the key's last character counts, so "@s", the form StripKeyFromLabel produces, and plain
  // "s" act alike. The unsigned char cast matters because tolower is undefined for negative values
  // other than EOF.
  const int wanted = std::tolower(static_cast<unsigned char>(key.At(key.Length() - 1)));
  for (size_t i = 0; i < text.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != wanted) continue;
    const std::string tagged = text.substr(0, i) + "<u>" + text[i] + "</u>" + text.substr(i + 1);
    return str(tagged);
  }
  return label;
}

// Takes out the first ampersand and makes the character after it the key: "Save &As" gives "Save
// As" and "@A". Later ampersands stay, so "A && B" gives "A & B" with the key "@&".
void StripKeyFromLabel(const str& label, str* stripped, str* key) {
  std::string text = label.ToStdString();
  const size_t amp = text.find('&');
  *key = str();
  if (amp == std::string::npos) {
    *stripped = label;
    return;
  }
  // An ampersand at the very end gives 0, which the range test below turns into no key.
  const unsigned char next = amp + 1 < text.size() ? static_cast<unsigned char>(text[amp + 1]) : 0;
  // A following byte of 0xC0 or above also yields no key, though the ampersand is still removed.
  if (next >= 0x01 && next <= 0xBF) *key = str("@") + static_cast<char>(next);
  text.erase(amp, 1);
  *stripped = str(text);
}

TModalWindow* TWindowFunctions::Top() const {
  TWindowManager* wm = TWindowManager::GetInstance();
  return wm ? wm->GetTopModal() : nullptr;
}

// Null covers both no modal window and no such name; GetLabel calls Top first to tell the two
// apart.
TWindow* TWindowFunctions::FindInTop(const str& name) const {
  TModalWindow* top = Top();
  return top ? top->FindChild(name, -1) : nullptr;
}

TWindow* TWindowFunctions::Current() const { return mScript->CurrentWindow(); }

// Failures come back as visible text: an unknown name "ok" returns "ok_is_not_found". Only a
// missing modal window, or a button without a text label, gives an empty string.
str TWindowFunctions::GetLabel(str name) {
  if (!Top()) return str();
  TWindow* window = FindInTop(name);
  if (!window) return name + str("_is_not_found");
  if (TTextLink* text = AsText(window)) return text->GetText();
  if (AsButton(window)) {
    TTextLink* label = ChildLabel(window);
    return label ? label->GetText() : str();
  }
  return name + str("_is_not_a_TText_window_or_TButton");
}

void TWindowFunctions::SetLabel(str name, str text) {
  TWindow* window = FindInTop(name);
  if (!window) return;
  if (TTextLink* t = AsText(window)) {
    t->SetText(text);
  } else if (AsButton(window)) {
    // A button's caption lives in its child named "label"; without one the call does nothing.
    if (TTextLink* label = ChildLabel(window)) label->SetText(text);
  }
}

void TWindowFunctions::RegisterHotkey(str key, str button) {
  TModalWindow* top = Top();
  if (!key.IsEmpty() && top) top->RegisterHotKey(key, button);
}

void TWindowFunctions::SetBitmap(str name, str image, double scale) {
  // The cast of a null lookup is null too, so an unknown name and a window that is no image are
  // both ignored.
  if (TImageLink* link = dynamic_cast<TImageLink*>(FindInTop(name))) {
    link->SetBitmap(image, static_cast<float>(scale));
  }
}

void TWindowFunctions::SetPosition(str name, int x, int y) {
  if (TWindow* window = FindInTop(name)) window->MoveToCoded(x, y);
}

// Reads the setting of that name; no window is consulted, unlike EnableWindow.
bool TWindowFunctions::IsEnabled(str name) { return GetSettingBool(name); }

void TWindowFunctions::DoSelectLayer(int layer) {
  if (TLayerLink* link = dynamic_cast<TLayerLink*>(Current())) link->SelectLayer(layer);
}

// Shows or hides the first window with the name, searching from the top modal window up through
// its parents. True means a window was found, even if its visibility did not change.
bool TWindowFunctions::EnableWindow(str name, bool enable) {
  for (TWindow* level = Top(); level; level = level->GetParent()) {
    TWindow* window = level->FindChild(name, -1);
    if (!window) continue;
    if (enable) {
      // Only the visibility bit changes; the window's other flags are carried over.
      window->SetWindowFlags(window->GetFlags() | TWindow::kFlagVisible);
    } else {
      window->SetWindowFlags(window->GetFlags() & ~TWindow::kFlagVisible);
      // A button being hidden gets its mouse-leave call here, whether or not the pointer was over
      // it.
      if (AsButton(window)) window->OnMouseLeave();
    }
    if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
    return true;
  }
  return false;
}

// Windows that share the name but are not buttons are passed over. False can mean either an
// untoggled button or no button at all.
bool TWindowFunctions::GetButtonToggleState(str name) {
  for (TWindow* level = Top(); level; level = level->GetParent()) {
    std::vector<TWindow*> named;
    CollectNamed(level, name, &named);
    for (TWindow* window : named) {
      if (TButtonLink* button = AsButton(window)) return button->GetToggleState();
    }
  }
  return false;
}

void TWindowFunctions::SetButtonToggleState(str name, bool state) {
  // The top modal window's buttons first, then those of each window beneath, each once.
  std::set<TWindow*> done;
  for (TWindow* level = Top(); level; level = level->GetParent()) {
    std::vector<TWindow*> named;
    CollectNamed(level, name, &named);
    for (TWindow* window : named) {
      // A parent's subtree can contain the level already searched, so the set stops the same
      // button from being set twice.
      if (!done.insert(window).second) continue;
      if (TButtonLink* button = AsButton(window)) button->SetToggleState(state);
    }
  }
}

void TWindowFunctions::RealSetFocus(str name) {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* current = Current();
  if (!wm || !current) return;
  // When the name is not found, null is passed on as the focus window.
  wm->SetFocusWindow(current->FindChild(name, -1));
}

bool TWindowFunctions::StringToClipboard(str text) {
  TWindowHost* host = GetWindowHost();
  return host && host->SetClipboardText(text);
}

void TWindowFunctions::UpdateWindow() {
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
}

// The window is named before it is pushed. The script gets back its id name, the same kind of name
// CreateCloseMessage puts in its message.
str TWindowFunctions::PushModal(str name) {
  TWindowManager* wm = TWindowManager::GetInstance();
  if (!wm) return str();
  auto* modal = new TModalWindow();
  modal->SetName(name);
  wm->PushModal(modal);
  return modal->GetIdName();
}

void TWindowFunctions::ClearModalChildren() {
  TModalWindow* top = Top();
  if (!top) return;
  // Timer tasks of windows in this modal window sit on its task list and point at those windows,
  // so the list is cleared before the children are deleted.
  top->GetTaskList()->Clear();
  top->DeleteChildren();
  top->MoveTo(0, 0);
  top->SetSize(0, 0);
}

// Counts the top modal window and all its ancestors: a modal window directly on a parentless root
// gives 2, and no modal window gives 0.
int TWindowFunctions::GetWindowDepth() {
  int depth = 0;
  for (TWindow* w = Top(); w; w = w->GetParent()) ++depth;
  return depth;
}

void TWindowFunctions::DoPopModal(str name) {
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->PopModalsThrough(name);
}

str TWindowFunctions::GetString(str id, str a1, str a2, str a3, str a4, str a5) {
  // A leading '#' marks literal text: "#Hello" returns "Hello" without needing a string table, and
  // the arguments are ignored. The length test keeps At(0) off an empty id.
  if (id.Length() > 0 && id.At(0) == '#') return id.Substr(1);
  TWindowHost* host = GetWindowHost();
  TStringTable* table = host ? host->GetStringTable() : nullptr;
  return table ? table->GetString(id, a1, a2, a3, a4, a5) : str();
}

bool TWindowFunctions::StartMovie(str /*file*/, bool /*translate*/, bool /*allowInput*/) {
  return false;
}

bool TWindowFunctions::IsMoviePlaying() { return false; }

void TWindowFunctions::StopMovie() {}

// False covers an unknown name, a window that is no image, and an image without a texture.
bool TWindowFunctions::ImageLoaded(str name) {
  TImageLink* link = dynamic_cast<TImageLink*>(FindInTop(name));
  return link && link->HasTexture();
}

void TWindowFunctions::DestroyWindow(str name) {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* current = Current();
  if (!wm || !current) return;
  TWindow* window = current->FindChild(name, -1);
  // A window without a parent is left alone, since there is nothing to detach it from.
  if (!window || !window->GetParent()) return;
  // Detached first, so the parent no longer lists the window when the manager is told to destroy
  // it.
  window->GetParent()->RemoveChild(window);
  wm->DestroyWindow(window);
}

void TWindowFunctions::DoFitToChildren() {
  if (TWindow* current = Current()) current->FitToChildren();
}

// Functions that yield, read tables, take a function or message value, or return two results are
// bound raw, since they need the Lua stack. Each binding holds this object's address, so it must
// stay alive while the script can call them.
void TWindowFunctions::Bind() {
  lua_State* L = mScript->GetState();
  LuaBindMember(L, "GetLabel", this, &TWindowFunctions::GetLabel);
  LuaBindMember(L, "_RegisterHotkey", this, &TWindowFunctions::RegisterHotkey);
  LuaBindMember(L, "SetLabel", this, &TWindowFunctions::SetLabel);
  BindRaw(L, "TagHotKey", &LuaTagHotKey, this);
  LuaBindMember(L, "_SetBitmap", this, &TWindowFunctions::SetBitmap);
  LuaBindMember(L, "SetPosition", this, &TWindowFunctions::SetPosition);
  BindRaw(L, "SetCommand", &LuaSetCommand, this);
  BindRaw(L, "StripKeyFromLabel", &LuaStripKeyFromLabel, this);
  BindRaw(L, "FillRect", &LuaFillRect, this);
  LuaBindMember(L, "IsEnabled", this, &TWindowFunctions::IsEnabled);
  LuaBindMember(L, "DoSelectLayer", this, &TWindowFunctions::DoSelectLayer);
  LuaBindMember(L, "EnableWindow", this, &TWindowFunctions::EnableWindow);
  LuaBindMember(L, "GetButtonToggleState", this, &TWindowFunctions::GetButtonToggleState);
  LuaBindMember(L, "SetButtonToggleState", this, &TWindowFunctions::SetButtonToggleState);
  LuaBindMember(L, "RealSetFocus", this, &TWindowFunctions::RealSetFocus);
  LuaBindMember(L, "StringToClipboard", this, &TWindowFunctions::StringToClipboard);
  LuaBindMember(L, "UpdateWindow", this, &TWindowFunctions::UpdateWindow);
  LuaBindMember(L, "PushModal", this, &TWindowFunctions::PushModal);
  LuaBindMember(L, "ClearModalChildren", this, &TWindowFunctions::ClearModalChildren);
  LuaBindMember(L, "GetWindowDepth", this, &TWindowFunctions::GetWindowDepth);
  LuaBindMember(L, "DoPopModal", this, &TWindowFunctions::DoPopModal);
  BindRaw(L, "HandleGetMessage", &LuaHandleGetMessage, this);
  BindRaw(L, "CreateNamedMessage", &LuaCreateNamedMessage, this);
  BindRaw(L, "CreateCloseMessage", &LuaCreateCloseMessage, this);
  BindRaw(L, "PostMessage", &LuaPostMessage, this);
  BindRaw(L, "PostMessageToParent", &LuaPostMessageToParent, this);
  LuaBindMember(L, "_GetString", this, &TWindowFunctions::GetString);
  LuaBindMember(L, "StartMovie", this, &TWindowFunctions::StartMovie);
  LuaBindMember(L, "IsMoviePlaying", this, &TWindowFunctions::IsMoviePlaying);
  LuaBindMember(L, "StopMovie", this, &TWindowFunctions::StopMovie);
  LuaBindMember(L, "ImageLoaded", this, &TWindowFunctions::ImageLoaded);
  LuaBindMember(L, "DestroyWindow", this, &TWindowFunctions::DestroyWindow);
  LuaBindMember(L, "DoFitToChildren", this, &TWindowFunctions::DoFitToChildren);
}
