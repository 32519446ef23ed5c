#pragma once
// TMainMenu: the main menu ("MainMenu"). It shows the welcome text for the current player,
// asks the script for a first player when there is none ("NewUser();" once, 30 ms after it
// opens) and hides the more-games button without the cross-promotion description.
#include "core/ui/window.h"
#include "src/screens/screenscript.h"

class TMainMenu : public TWindow {
 public:
  // Binds "SetWelcomeName".
  TMainMenu();
  ~TMainMenu() override;

  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "TMainMenu"; }
  bool IsKindOf(TClassId id) const override;
  void PostCreate(TWindowStyle& style) override;
  // The first-player check; runs once.
  bool OnTimer() override;

  void SetWelcomeName();
  const str& GetOutlineColor() const { return outlineColor_; }
  int GetOutlineSize() const { return outlineSize_; }

 private:
  str outlineColor_;
  int outlineSize_ = 0;
  TScreenBindings bindings_;
};
