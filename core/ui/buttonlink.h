#pragma once
// What the dialog keys of a modal window need of a button: its button flags, its click (Enter
// and Esc) and its full press (hot keys). Button classes implement it beside TWindow.
class TButtonLink {
 public:
  static constexpr unsigned kButtonDefault = 0x8;
  static constexpr unsigned kButtonCancel = 0x10;

  virtual ~TButtonLink() = default;
  virtual unsigned GetButtonFlags() const = 0;
  // One click; true when the button left the window tree through its own action.
  virtual bool Click() = 0;
  // The full press (as a click with the mouse).
  virtual void Fire() = 0;
};
