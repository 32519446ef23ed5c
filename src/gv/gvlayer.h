#pragma once
// The interface layer: the container window of visual-object controls. It owns the manager
// their objects live and are drawn in, hit-tests them topmost first, tracks hover, drives drag
// and drop, and binds two script functions named after itself that set its controls' states
// and texts by name. The child dispatcher does the same across every layer through two
// global functions. A separate layer is a plain window that owns a manager and draws it.
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/base/str.h"
#include "core/ui/windowspider.h"
#include "src/gv/gvcontrol.h"

class GVManager;
struct lua_State;
class GVText;
class TScript;

// Accepts a control (true) or not.
class GVInterfaceVisitor {
 public:
  virtual ~GVInterfaceVisitor() = default;
  virtual bool Visit(GVBaseInterfaceControl* control) = 0;
};

// Accept a control whose object (or a child object) lies under the point and whose mouse
// operation with the point says it did something; the operation runs as part of the test.
class GVHitTesterMouse : public GVInterfaceVisitor {
 public:
  explicit GVHitTesterMouse(TVec2 point) : mPoint(point) {}
  bool Visit(GVBaseInterfaceControl* control) override;
  TVec2 mPoint;

 protected:
  virtual bool Call(GVBaseInterfaceControl* control) = 0;
};
class GVHitTesterMouseDown : public GVHitTesterMouse {
 public:
  using GVHitTesterMouse::GVHitTesterMouse;
 protected:
  bool Call(GVBaseInterfaceControl* c) override { return c->OnDown(mPoint); }
};
class GVHitTesterMouseUp : public GVHitTesterMouse {
 public:
  using GVHitTesterMouse::GVHitTesterMouse;
 protected:
  bool Call(GVBaseInterfaceControl* c) override { return c->OnUp(mPoint); }
};
class GVHitTesterMouseMove : public GVHitTesterMouse {
 public:
  using GVHitTesterMouse::GVHitTesterMouse;
 protected:
  bool Call(GVBaseInterfaceControl* c) override { return c->OnMove(mPoint); }
};

// Tree visitors: only controls are visited (any other window is passed over with its
// subtree); each control's children follow it.
class GCallChildButtonHandler : public TWindowSpider {
 public:
  GCallChildButtonHandler(const str& name, int event) : mName(name), mEvent(event) {}
  bool Visit(TWindow* window) override;
  str mName;
  int mEvent;
};
class GSetChildAnimState : public TWindowSpider {
 public:
  GSetChildAnimState(const str& name, const str& state) : mName(name), mState(state) {}
  bool Visit(TWindow* window) override;
  str mName, mState;
};
class GSetChildTextLabel : public TWindowSpider {
 public:
  GSetChildTextLabel(const str& name, const str& text) : mName(name), mText(text) {}
  bool Visit(TWindow* window) override;
  str mName, mText;
};
// Back to front: every control, each followed by its own control descendants.
class GInterfaceControlsEnum : public TWindowSpider {
 public:
  explicit GInterfaceControlsEnum(std::list<GVBaseInterfaceControl*>* list) : mList(list) {}
  bool Visit(TWindow* window) override;
  std::list<GVBaseInterfaceControl*>* mList;
};

// Over a window's children.
void SetChildAnimState(TWindow* window, const str& name, const str& state);
void SetChildTextLabel(TWindow* window, const str& name, const str& text);
// Every button below gets "reinit".
void ReinitChildControls(TWindow* window);

class GVInterfaceLayer : public GVBaseInterfaceControl {
 public:
  GVInterfaceLayer();
  ~GVInterfaceLayer() override;
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GVInterfaceLayer"; }
  bool IsKindOf(TClassId id) const override;
  static GVInterfaceLayer* From(TWindow* window);

  // Makes the manager the factory's current one until PostCreate, binds the per-layer
  // functions and registers with the dispatcher.
  void Init(TWindowStyle& style) override;
  void PostCreate(TWindowStyle& style) override;
  void Draw() override;
  bool OnTimer() override;
  bool OnMouseDown(TPoint point) override;
  bool OnMouseUp(TPoint point) override;
  bool OnMouseMove(TPoint point) override;

  void OnChildControlChanged(GVBaseInterfaceControl* control, int removed) override;
  bool AttachChildObject(GVBaseInterfaceControl* child) override;
  void DetachChildObject(GVBaseInterfaceControl* child) override;

  virtual void OnChildDragBegin(GVInterfaceControl* control, TVec2 point);
  virtual void OnChildDrag(GVInterfaceControl* control, TVec2 point);
  virtual void OnChildDragEnd(GVInterfaceControl* control, GVInterfaceControl* target, TVec2 point);
  // The topmost control the visitor accepts.
  virtual GVBaseInterfaceControl* FindControl(GVInterfaceVisitor* visitor);

  // Rebuilds the list of hit-testable controls from the window tree.
  void CollectControls();
  // The first control of that name in the name map, skipping texts or taking only texts.
  GVBaseInterfaceControl* FindByName(const str& name, bool texts) const;

  GVManager* GetManager() const { return mManager.get(); }
  const std::list<GVBaseInterfaceControl*>& Controls() const { return mControls; }
  GVBaseInterfaceControl* GetHover() const { return mHover; }
  GVInterfaceControl* GetDragCandidate() const { return mDragCandidate; }
  bool IsDragging() const { return mDragging; }

  // The per-layer script functions.
  void ScriptSetChildAnimState(str name, str state);
  void ScriptSetChildTextLabel(str name, str text);

 protected:
  void RenumberDepths();
  // Without this control: erased from the list, set and name map, and not hovered or dragged.
  void Forget(GVBaseInterfaceControl* control);
  // The layer point in the coordinates its object places children in.
  TVec2 ChildPoint(TVec2 point) const;

  std::unique_ptr<GVManager> mManager;
  GVManager* mSavedFactoryManager = nullptr;
  bool mFactoryManagerSwapped = false;
  std::list<GVBaseInterfaceControl*> mControls;
  std::set<GVBaseInterfaceControl*> mControlSet;
  std::multimap<str, GVBaseInterfaceControl*> mByName;
  int mLastX = 0, mLastY = 0;
  bool mHasLastPoint = false;
  GVBaseInterfaceControl* mHover = nullptr;
  GVInterfaceControl* mDragCandidate = nullptr;
  bool mMouseDown = false;
  bool mDragging = false;
  // The globals bound for this layer and the state they live in.
  std::vector<std::string> mBoundNames;
  lua_State* mBoundState = nullptr;
};

// The layers in registration order, and the two global functions over them.
class GVChildDispatcher {
 public:
  static GVChildDispatcher& Instance();
  void Register(GVInterfaceLayer* layer);
  void Unregister(GVInterfaceLayer* layer);
  // Every registered layer's buttons get "reinit".
  void ReinitControls();
  // The global functions' work: the first layer with a match, its first match.
  void SetChildAnimState(str name, str state);
  void SetChildTextLabel(str name, str text);
  // Binds the two globals in the main window script (again when it changed).
  void BindScript();
  const std::vector<GVInterfaceLayer*>& Layers() const { return mLayers; }

 private:
  GVChildDispatcher();
  std::vector<GVInterfaceLayer*> mLayers;
  std::set<GVInterfaceLayer*> mLayerSet;
  TScript* mScript = nullptr;
};

class GSeparateLayer : public TWindow {
 public:
  GSeparateLayer();
  ~GSeparateLayer() override;
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GSeparateLayer"; }
  bool IsKindOf(TClassId id) const override;
  void Init(TWindowStyle& style) override;
  void Draw() override;
  bool OnTimer() override { return true; }
  virtual GVManager* GetManager() { return mManager; }

 private:
  GVManager* mManager = nullptr;
};
