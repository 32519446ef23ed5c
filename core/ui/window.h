#pragma once
// TWindow: the base of every on-screen element. It owns its children, has a rectangle in its
// parent's coordinates, a name, flag bits and a serial id. Engine events become one virtual
// input operation each; unhandled mouse events fall to the sibling below and then the parent.
#include <cstdint>
#include <list>

#include "core/base/event.h"
#include "core/base/str.h"
#include "core/base/vec.h"

class TMessage;
class TModalWindow;
class TWindow;
class TWindowAnim;
class TWindowSpider;
class TWindowStyle;

// Points handed to windows are in the window's own coordinates (0, 0 = its top-left corner).
// Class identity: the address of a class's creator, or of its class-id function when the class
// has no creator.
using TClassId = uintptr_t;
using TWindowCreator = TWindow* (*)();

// Told when any window is destroyed (after its children); the window is only good for its
// address and serial id by then.
class TWindowWatcher {
 public:
  virtual ~TWindowWatcher() = default;
  virtual void OnWindowGone(TWindow* window, int serialId) = 0;
};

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
  // Bits only constructors and widget set-up change.
  static constexpr unsigned kLowByte = 0xFF;

  TWindow();
  // Detaches the timer, deletes the children, then tells the window manager this window is gone.
  virtual ~TWindow();
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  static TWindow* Create();
  static TClassId GetClassId();

  // --- the virtual operations, in slot order ---
  virtual str GetClassName() const { return "TWindow"; }
  virtual bool IsKindOf(TClassId id) const;
  // Called when the window is attached (AddChild with check, or made a modal window).
  virtual bool OnAttach() { return true; }
  virtual bool HookA() { return false; }
  // Reads "name", then places the window from the style.
  virtual void Init(TWindowStyle& style);
  // After the children exist: "fit" sizes the window to them; then it is placed again.
  virtual void PostCreate(TWindowStyle& style);
  virtual void Draw() {}
  virtual void DrawAfterChildren() {}
  // Inserts the child at the front (topmost). With check, a false OnAttach undoes it.
  virtual bool AddChild(TWindow* child, bool check = false);
  // Takes the child out of the list (not deleted).
  virtual void RemoveChild(TWindow* child);
  virtual void OnModalPopped() {}
  virtual void SetScrollPosition(float /*fraction*/, float /*unused*/) {}
  virtual bool OnMessage(TMessage* /*message*/) { return false; }
  // The window's timer fired; false ends the timer.
  virtual bool OnTimer() { return false; }
  virtual bool OnMouseDown(TPoint /*point*/) { return false; }
  virtual bool OnMouseButton(TPoint /*point*/, int /*code*/) { return false; }
  virtual bool OnMouseUp(TPoint /*point*/) { return false; }
  virtual bool OnMouseMove(TPoint /*point*/) { return false; }
  virtual bool OnMouseLeave() { return false; }
  virtual bool HookB() { return false; }
  virtual bool OnChar(uint8_t /*character*/) { return false; }
  virtual bool OnText(str /*utf8*/) { return false; }
  virtual bool OnKeyDown(uint8_t /*key*/, int /*modifiers*/) { return false; }
  virtual bool OnKeyUp(uint8_t /*key*/) { return false; }
  // Offers the point to the window manager's hover handler when one is installed.
  virtual bool OnMouseHover(TPoint point);
  // Called right after this window became the window manager's focus window.
  virtual void OnSetFocus(TWindow* previous);
  virtual void HookC(uint32_t /*value*/) {}

  // --- identity ---
  const str& GetName() const { return name_; }
  void SetName(const str& name) { name_ = name; }
  // The serial id as "%8x".
  str GetIdName() const;
  int GetSerialId() const { return serialId_; }
  unsigned GetFlags() const { return flags_; }
  // Stores bits 0x100 and above (the low byte is kept); reports the covering state.
  void SetWindowFlags(unsigned flags);
  bool IsVisible() const { return (flags_ & kFlagVisible) != 0; }

  // --- tree ---
  // Returns the old parent; changes nothing else.
  TWindow* SetParent(TWindow* parent);
  TWindow* GetParent() const { return parent_; }
  const std::list<TWindow*>& Children() const { return children_; }
  // 0 to the back, 1 to the front, 2 one step toward the front, 3 one step toward the back,
  // other: directly above the sibling (at the back when the sibling is not there).
  void ChangeZOrder(int mode, TWindow* sibling = nullptr);
  void MoveInZOrder(int mode) { ChangeZOrder(mode, nullptr); }
  void PlaceNextTo(TWindow* sibling) { ChangeZOrder(-1, sibling); }
  // Front to back (reverse false) or back to front; the first false from Visit ends the walk.
  void ForEachChild(TWindowSpider* spider, bool reverse = false);
  // Queues every child for deletion (the list is empty at once).
  void DeleteChildren();

  // --- search ---
  // The window itself or a descendant with the name; depth 0 looks at the window only, -1 is
  // unlimited.
  TWindow* FindChild(const str& name, int depth = -1);
  // The first child from the position on that contains the point and is shown; else this.
  TWindow* FindChildAt(TPoint point, std::list<TWindow*>::const_iterator from);
  TWindow* FindChildAt(TPoint point) { return FindChildAt(point, children_.begin()); }
  // The deepest shown window under the point (this when no child contains it); null for
  // depth 0.
  TWindow* FindDeepestChildAt(TPoint point, int depth = -1);
  // The nearest window from this one up that is a modal boundary, when it is a TModalWindow.
  TModalWindow* GetModalWindow();
  // This window and its ancestors up to the nearest modal boundary are visible (and there is
  // one).
  bool IsShownInModal() const;

  // --- geometry ---
  const TRect& GetRect() const { return rect_; }
  void SetRect(const TRect& rect) { rect_ = rect; }
  TRect GetLocalRect() const { return TRect(0, 0, rect_.Width(), rect_.Height()); }
  TRect GetGlobalRect() const;
  int GetWidth() const { return rect_.Width(); }
  int GetHeight() const { return rect_.Height(); }
  TPoint LocalToGlobal(TPoint p) const;
  TPoint GlobalToLocal(TPoint p) const;
  TPoint LocalToParent(TPoint p) const { return TPoint{p.x + rect_.left, p.y + rect_.top}; }
  TPoint ParentToLocal(TPoint p) const { return TPoint{p.x - rect_.left, p.y - rect_.top}; }
  void MoveTo(int x, int y);
  // MoveTo with coded coordinates resolved against the parent's size, without alignment.
  void MoveToCoded(int x, int y);
  // right = left + width, bottom = top + height; reports the covering state.
  void SetSize(int width, int height);
  // Grows to the largest right and bottom edges of the children (never shrinks).
  void FitToChildren();
  // Position and size from the style.
  void PlaceFromStyle(TWindowStyle& style);

  // --- timers ---
  // The window's timer task, made on first use on its modal window's task list and clock
  // (null outside a modal window).
  TWindowAnim* GetAnim();
  int SetTimer(int ms, bool repeat, bool restart = false, bool catchUp = false);
  // Detaches the timer task, which ends the timer.
  void ReleaseAnim();

  // --- events and drawing ---
  // Turns the event into one virtual input operation; unhandled events bubble. The point of a
  // mouse event is in this window's coordinates.
  bool OnEvent(const TEvent& event, bool focusMoved = false);
  // Draws the window and its children (not modal ones) with the pass: 0 full, 1 backdrop,
  // 2 what the backdrop did not hold.
  bool DrawTree(int pass);

  // After a hot key fired, the next character event is swallowed.
  static void SetSwallowNextChar(bool on);
  static bool SwallowNextChar();

  // Watchers of window destruction; a watcher removes itself before it goes.
  static void AddWatcher(TWindowWatcher* watcher);
  static void RemoveWatcher(TWindowWatcher* watcher);

 protected:
  // Deletes every child at once (a window being destroyed does this first).
  void DestroyChildren();
  // Tells the modal window whether this window covers it (opaque and of the size given).
  void ReportCovering(int width, int height);

  TWindow* parent_ = nullptr;
  std::list<TWindow*> children_;
  TRect rect_;
  str name_;
  unsigned flags_ = kFlagVisible;
  int serialId_ = 0;
  TWindowAnim* anim_ = nullptr;

  friend class TWindowAnim;
};

// The window as a TModalWindow, or null.
TModalWindow* AsModalWindow(TWindow* window);
