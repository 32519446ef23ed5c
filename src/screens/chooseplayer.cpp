/*
 * Hands the stored player names to the layout's script and reads the choice back from its toggle
 * buttons. Both ways use the profile index, so button n stands for user n. The list is sent when
 * the window opens and again whenever the script calls SetPlayerChoices.
 */
#include "src/screens/chooseplayer.h"

#include <algorithm>

#include "core/script/luadata.h"
#include "core/ui/button.h"
#include "src/game/application.h"

TChoosePlayer::TChoosePlayer() {
  bindings_.Member("SetPlayerChoices", this, &TChoosePlayer::SetPlayerChoices);
  bindings_.Member("GetCurrentSelectedUser", this, &TChoosePlayer::GetCurrentSelectedUser);
  bindings_.Member("GetSelectedPlayerName", this, &TChoosePlayer::GetSelectedPlayerName);
}

TChoosePlayer::~TChoosePlayer() { bindings_.Clear(); }

TWindow* TChoosePlayer::Create() { return new TChoosePlayer(); }
TClassId TChoosePlayer::GetClassId() { return reinterpret_cast<TClassId>(&TChoosePlayer::Create); }
bool TChoosePlayer::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }

void TChoosePlayer::PostCreate(TWindowStyle& style) {
  TWindow::PostCreate(style);
  SetPlayerChoices();
}

str TChoosePlayer::BuildNameTable() {
  GApplication* app = GetApplication();
  const int n = app ? app->GetNumUsers() : 0;
  str table = "{";
  for (int i = 0; i < std::min(n, kMaxShown); ++i) {
    // Quoting keeps quotes and backslashes in a name from ending the Lua string; the comma after
    // the last name is legal in Lua.
    table += LuaQuote(app->GetUserName(i));
    table += ",";
  }
  table += "}";
  return table;
}

void TChoosePlayer::SetPlayerChoices() {
  GApplication* app = GetApplication();
  const int n = app ? app->GetNumUsers() : 0;
  const int current = app ? app->GetCurrentUser() : -1;
  // The count is the full one: twelve profiles send 12 with ten names.
  RunScreenLua(str::Format("UpdatePlayerChoices( %d, %d, ", current, n) + BuildNameTable() + " )");
}

int TChoosePlayer::GetCurrentSelectedUser() {
  for (int n = 0; n < kMaxShown; ++n) {
    TButton* button = TButton::FromWindow(FindChild(str::Format("button%d", n), -1));
    if (button && button->GetToggleState()) return n;
  }
  // No toggled button gives the same answer as the first one.
  return 0;
}

str TChoosePlayer::GetSelectedPlayerName() {
  GApplication* app = GetApplication();
  return app ? app->GetUserName(GetCurrentSelectedUser()) : str();
}
