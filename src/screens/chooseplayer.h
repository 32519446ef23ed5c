#pragma once
// TChoosePlayer: the player chooser dialog ("ChoosePlayerWindow"). Its layout supplies the
// toggle buttons "button0".."button9" and the Lua function "UpdatePlayerChoices", which this
// window hands the stored player names (at most ten) and the current player.
#include "core/ui/window.h"
#include "src/screens/screenscript.h"

class TChoosePlayer : public TWindow {
 public:
  static constexpr int kMaxShown = 10;

  // Binds "SetPlayerChoices", "GetCurrentSelectedUser" and "GetSelectedPlayerName".
  TChoosePlayer();
  ~TChoosePlayer() override;

  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "TChoosePlayer"; }
  bool IsKindOf(TClassId id) const override;
  // The window's post-create, then SetPlayerChoices.
  void PostCreate(TWindowStyle& style) override;

  // Runs "UpdatePlayerChoices( current, count, {names} )" in the main script.
  void SetPlayerChoices();
  // The n of the first toggled "button<n>" button, 0 when none is on.
  int GetCurrentSelectedUser();
  str GetSelectedPlayerName();
  // The Lua table text of the first ten names.
  static str BuildNameTable();

 private:
  TScreenBindings bindings_;
};
