#pragma once
// TWindow: the base of every on-screen element. It owns its children, has a rectangle in its
// parent's coordinates, a name, flag bits and a serial id.
#include <list>

#include "core/base/str.h"
#include "core/base/vec.h"

class TWindow {
 public:
  // Flag bits.
  static constexpr unsigned kFlagModal = 0x1;
  static constexpr unsigned kFlagFocusable = 0x2;
  static constexpr unsigned kFlagBackdrop = 0x4;
  static constexpr unsigned kFlagRadioFirst = 0x8;
  static constexpr unsigned kFlagVisible = 0x100;
  static constexpr unsigned kFlagDrawnInBackdrop = 0x400;
  static constexpr unsigned kFlagOpaque = 0x800;

  TWindow();
  // Deletes the children, then tells the window manager this window is gone.
  virtual ~TWindow();
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  virtual str GetClassName() const { return "TWindow"; }
  // Called right after this window became the window manager's focus window.
  virtual void OnSetFocus(TWindow* previous);

  // right = left + width, bottom = top + height; the window manager is told of the change.
  void SetSize(int width, int height);
  const TRect& GetRect() const { return rect_; }
  void SetRect(const TRect& rect) { rect_ = rect; }

  // Adds the child at the front (topmost) of the child list; the window owns it.
  void AddChild(TWindow* child);
  // Takes the child out of the list (not deleted).
  void RemoveChild(TWindow* child);
  TWindow* GetParent() const { return parent_; }
  const std::list<TWindow*>& Children() const { return children_; }

  const str& GetName() const { return name_; }
  void SetName(const str& name) { name_ = name; }
  unsigned GetFlags() const { return flags_; }
  int GetSerialId() const { return serialId_; }

 protected:
  TWindow* parent_ = nullptr;
  std::list<TWindow*> children_;
  TRect rect_;
  str name_;
  unsigned flags_ = kFlagVisible;
  int serialId_ = 0;
};
