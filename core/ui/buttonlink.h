#pragma once
// What the window system needs of a button: its button flags, its click (Enter and Esc), its
// full press (hot keys), and for the script window functions its toggle state and command.
// Button classes implement it beside TWindow.
#include "core/script/luawrap.h"

class TButtonLink {
 public:
  static constexpr unsigned kButtonDefault = 0x8;
  static constexpr unsigned kButtonCancel = 0x10;

  virtual ~TButtonLink() = default;
  virtual unsigned GetButtonFlags() const = 0;
  // One click; true when the button left the window tree through its own action.
  virtual bool Click() = 0;
  // The full press (as a click with the mouse); true when the button's modal window is still
  // on top afterwards.
  virtual bool Fire() = 0;
  // The toggled state (button flag 0x2).
  virtual bool GetToggleState() const { return false; }
  virtual void SetToggleState(bool /*on*/) {}
  // The Lua function the button runs when pressed; the button owns it from here.
  virtual void SetCommand(TLuaFunction* command) { delete command; }
};
