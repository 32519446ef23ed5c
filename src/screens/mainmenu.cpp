/*
 * Adapts the main menu to the players that exist, in PostCreate and again when the script calls
 * the bound SetWelcomeName. The greeting runs from the user name through markup escaping, the
 * string table and a Lua outline function into the text child. Without a player, a timer set in
 * PostCreate leads to OnTimer, which hands over to the script. Children are looked up by name at
 * each use, and an absent one is skipped.
 */
#include "src/screens/mainmenu.h"

#include "core/base/debuglog.h"
#include "core/files/file.h"
#include "core/files/stringtable.h"
#include "core/gfx/textmarkup.h"
#include "core/script/luawrap.h"
#include "core/ui/text.h"
#include "core/ui/windowhost.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"
#include "src/game/application.h"

namespace {

int NumUsers() {
  GApplication* app = GetApplication();
  return app ? app->GetNumUsers() : 0;
}

void Hide(TWindow* window) {
  if (window) window->SetWindowFlags(window->GetFlags() & ~TWindow::kFlagVisible);
}

// "OutlineVNTextSimple"(text, colour, size) of the main script; empty when it gives no string.
str OutlineText(const str& text, const str& color, int size) {
  TWindowScript* script = ScreenScript();
  lua_State* L = script ? script->GetState() : nullptr;
  if (!L) return str();
  // The returns below leave values on the Lua stack without popping them, so the guard has to
  // exist before the first push.
  TLuaStackGuard guard(L);
  lua_pushstring(L, "OutlineVNTextSimple");
  lua_gettable(L, LUA_GLOBALSINDEX);
  if (!lua_isfunction(L, -1)) return str();
  LuaPushStr(L, text);
  LuaPushStr(L, color);
  lua_pushnumber(L, size);
  if (lua_pcall(L, 3, 1, 0) != 0) {
    LogPrintf("Lua error: %s", lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
    return str();
  }
  // Tests the exact type because lua_isstring would accept a number too.
  return lua_type(L, -1) == LUA_TSTRING ? LuaToStr(L, -1) : str();
}

}  // namespace

TMainMenu::TMainMenu() { bindings_.Member("SetWelcomeName", this, &TMainMenu::SetWelcomeName); }

// Takes the script function away, so no script can call into a deleted menu.
TMainMenu::~TMainMenu() { bindings_.Clear(); }

TWindow* TMainMenu::Create() { return new TMainMenu(); }
TClassId TMainMenu::GetClassId() { return reinterpret_cast<TClassId>(&TMainMenu::Create); }
bool TMainMenu::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }

void TMainMenu::PostCreate(TWindowStyle& style) {
  TWindow::PostCreate(style);
  // The colour and size must be read before SetWelcomeName, which passes them to the outline
  // function.
  if (TWindowScript* script = ScreenScript()) {
    outlineColor_ = script->GetGlobalString("MainMenuButtonFontOutlineColor");
    outlineSize_ = static_cast<int>(script->GetGlobalNumber("MainMenuButtonFontOutlineSize"));
  }
  SetWelcomeName();
  if (NumUsers() == 0) SetTimer(30, true, true, false);
  if (!FileExists("xsell/xsell.xml")) Hide(FindChild("moregames", -1));
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->LogWhenShown("Main menu shown");
}

void TMainMenu::SetWelcomeName() {
  if (NumUsers() == 0) {
    Hide(FindChild("welcome", -1));
    Hide(FindChild("changeplayer", -1));
    return;
  }
  TWindow* welcome = FindChild("welcome", -1);
  if (!welcome) return;
  GApplication* app = GetApplication();
  const str name = app ? app->GetCurrentUserName() : str();
  TWindowHost* host = GetWindowHost();
  TStringTable* strings = host ? host->GetStringTable() : nullptr;
  // The name is shown as typed: never as markup, nor as a string-table escape.
  const str plain = EscapeMarkup(name);
  // With the row "Welcome, %1%!" the name Ann gives "Welcome, Ann!"; without a string table the
  // escaped name stands alone.
  const str text = strings ? strings->GetString("welcome", plain) : plain;
  const str shown = OutlineText(text, outlineColor_, outlineSize_);
  if (welcome->IsKindOf(TText::GetClassId())) static_cast<TText*>(welcome)->SetText(shown);
}

bool TMainMenu::OnTimer() {
  // Counts again, since a player may have been added while the timer ran.
  if (NumUsers() == 0) {
    TWindowManager* wm = TWindowManager::GetInstance();
    // Kept for comparison after the script: a changed top modal shows that NewUser opened a
    // dialog.
    const TModalWindow* before = wm ? wm->GetTopModal() : nullptr;
    RunScreenLua("NewUser();");
    // The name dialog stands open above the menu: the first screen a new player can use.
    if (wm && NumUsers() == 0 && wm->GetTopModal() != before) wm->LogWhenShown("Name dialog shown");
  }
  return false;
}
