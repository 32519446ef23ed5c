#pragma once
// Interface controls: windows whose look is one visual object and whose reactions (the state
// the object shows, the script function that runs) are mapped per control event in the style
// tables "states" and "funcs". Controls take mouse input only from their enclosing interface
// layer, which hit-tests their visual objects and calls the control operations below; the
// layer's visual-object manager draws them.
#include <cstdint>
#include <map>

#include "core/base/str.h"
#include "core/base/vec.h"
#include "core/ui/window.h"
#include "src/gv/gvcontrolevents.h"

class GVObject;
class TLuaFunction;
class TScript;
class TWindowStyle;

// What controls ask of the game: the tutorial's block on a control name and the report of a
// pressed button. Without a host nothing is blocked and nothing is reported.
class GVControlHost {
 public:
  virtual ~GVControlHost() = default;
  virtual bool IsControlBlockedByTutorial(const str& name) = 0;
  virtual void OnControlPressed(const str& name) = 0;
  // A button's press sound (the audio event named by its "press_sound").
  virtual void OnControlSound(const str& event) { (void)event; }
};
void SetGVControlHost(GVControlHost* host);
GVControlHost* GetGVControlHost();
bool GVIsControlBlocked(const str& name);

class GVBaseInterfaceControl : public TWindow {
 public:
  GVBaseInterfaceControl();
  // Deletes the visual object unless borrowed, and the function holders.
  ~GVBaseInterfaceControl() override;

  static TClassId GetClassId();
  str GetClassName() const override { return "GVBaseInterfaceControl"; }
  bool IsKindOf(TClassId id) const override;

  void Init(TWindowStyle& style) override;
  // Copies "vx", "vy" to the visual object.
  void PostCreate(TWindowStyle& style) override;
  // A child control's object is attached first (or detached first).
  bool AddChild(TWindow* child, bool check = false) override;
  void RemoveChild(TWindow* child) override;

  // --- the control operations ---
  // removed: 0 added, 1 removed.
  virtual void OnChildControlChanged(GVBaseInterfaceControl* /*control*/, int /*removed*/) {}
  // Makes the child's visual object a child object of this one; false unless both have one.
  virtual bool AttachChildObject(GVBaseInterfaceControl* child);
  virtual void DetachChildObject(GVBaseInterfaceControl* child);
  // Each fires its event; true when the event did anything.
  virtual bool OnDown(TVec2 point);
  virtual bool OnEnter(TVec2 point);
  virtual bool OnMove(TVec2 point);
  virtual bool OnLeave(TVec2 point);
  virtual bool OnUp(TVec2 point);
  virtual bool ControlHook(int /*value*/) { return false; }
  // Sets the mapped state and runs the mapped function; the result says which happened
  // (GVControlResult). A tutorial block refuses every event but "normal" and "move".
  virtual int OnControlEvent(int event);
  // Changes the visual-object reference before the object is made; true when changed.
  virtual bool AdjustAnimReference(str& /*reference*/) { return false; }

  // --- the visual object's data ---
  void SetPosition(TVec2 point);
  void SetDepth(float depth);
  void SetVisible(bool visible);
  void SetScale(float scale);
  // The state on the object and its children; its duration (0 without an object).
  int SetAnimState(uint64_t key);
  // Sets the script here and in every control below through unbroken chains of controls.
  void SetScript(TScript* script);

  GVObject* GetObject() const { return mObject; }
  TScript* GetScript() const { return mScript; }
  bool IsBorrowed() const { return mBorrowed; }
  TVec2 GetPosition() const { return TVec2(mX, mY); }
  float GetDepth() const { return mDepth; }
  float GetScale() const { return mScale; }
  bool GetVisibleField() const { return mVisible; }
  // The state mapped to an event name, 0 when none.
  uint64_t MappedState(const char* event) const;
  bool HasFunction(const char* event) const { return mFuncs.count(event) != 0; }

  // The window as a control, or null.
  static GVBaseInterfaceControl* From(TWindow* window);

 protected:
  // Calls a mapped function: inside the main window script's coroutine when it is suspended.
  void RunFunction(TLuaFunction* function);

  float mX = 0, mY = 0;
  float mScale = 1.0f;
  float mDepth = 0;
  float mCenterX = 0, mCenterY = 0;
  float mRotation = 0;  // degrees
  bool mVisible = true;
  TScript* mScript = nullptr;
  GVObject* mObject = nullptr;
  std::map<str, uint64_t> mStates;
  std::map<str, TLuaFunction*> mFuncs;
  bool mBorrowed = false;
  bool mStatesEnabled = true;
  bool mFuncsEnabled = true;
};

// A control that can be dragged by its layer.
class GVInterfaceControl : public GVBaseInterfaceControl {
 public:
  static TClassId GetClassId();
  str GetClassName() const override { return "GVInterfaceControl"; }
  bool IsKindOf(TClassId id) const override;

  // The base, "dragable", then the parent control attaches this control's new object.
  void Init(TWindowStyle& style) override;
  // Passes the notice up to the parent control.
  void OnChildControlChanged(GVBaseInterfaceControl* control, int removed) override;
  // Attaching notifies the layer chain of this control; detaching, of the detached child.
  bool AttachChildObject(GVBaseInterfaceControl* child) override;
  void DetachChildObject(GVBaseInterfaceControl* child) override;

  // Drag and drop, in the layer's coordinates.
  virtual void OnDragBegin(TVec2 /*point*/) {}
  virtual void OnDrag(TVec2 /*point*/) {}
  virtual void OnDrop(TVec2 /*point*/) {}
  virtual void OnDropTarget(GVInterfaceControl* /*dragged*/, TVec2 /*point*/) {}

  bool IsDragable() const { return mDragable; }
  void SetDragable(bool on) { mDragable = on; }

  static GVInterfaceControl* From(TWindow* window);

 protected:
  bool mDragable = false;
};
