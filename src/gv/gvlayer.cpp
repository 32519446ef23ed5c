/*
 * Routes mouse input, drawing and script calls to visual-object controls through the layer window
 * that holds them. A layer makes its own manager the factory's current one in Init and puts the
 * earlier one back in PostCreate, so the two belong together in that order. Controls enter and
 * leave through OnChildControlChanged, which updates the list, set and name map together; the
 * mouse handlers walk that list from its end and share the hover and drag state. Scripts reach
 * controls by name, either by a tree walk below one layer or through the dispatcher's search over
 * the registered layers.
 */
#include "src/gv/gvlayer.h"

#include <algorithm>
#include <cstdio>

#include "core/script/luabind.h"
#include "core/script/script.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"
#include "core/ui/windowstyle.h"
#include "lua/lua.h"
#include "src/gv/gvcontrols.h"
#include "src/gv/gvfactory.h"
#include "src/gv/gvmanager.h"
#include "src/gv/gvobject.h"
#include "src/gv/statenames.h"

namespace {

// Null while there is no window manager, and possibly null with one, so callers test the result
// before using it.
TWindowScript* MainScript() {
  TWindowManager* wm = TWindowManager::GetInstance();
  return wm ? wm->GetScript() : nullptr;
}

// Visits the control's children with a visitor of the same fields.
template <class Spider>
void Descend(TWindow* window, const Spider& like, bool reverse = false) {
  // Each level of the tree is walked with its own copy of the visitor. Fields that are pointers
  // still lead to the same target, which is how the copies of GInterfaceControlsEnum fill one
  // list.
  Spider next(like);
  window->ForEachChild(&next, reverse);
}

}  // namespace

// --- hit testers and tree visitors -------------------------------------------------------------

bool GVHitTesterMouse::Visit(GVBaseInterfaceControl* control) {
  GVObject* object = control->GetObject();
  if (!object) return false;
  // A dirty object is brought up to date first, so the point is tested against its current data
  // and not the data of the last frame.
  if (object->IsDirty()) object->UpdateVisual();
  if (!object->HitTest(mPoint, -1)) return false;
  return Call(control);
}

bool GCallChildButtonHandler::Visit(TWindow* window) {
  GVBaseInterfaceControl* c = GVBaseInterfaceControl::From(window);
  if (!c) return true;
  if (GVButton* b = GVButton::From(window)) {
    // An empty name matches any button; ReinitChildControls relies on this.
    if (mName.IsEmpty() || b->GetName() == mName) b->OnControlEvent(mEvent);
  }
  Descend(window, *this);
  return true;
}

bool GSetChildAnimState::Visit(TWindow* window) {
  GVBaseInterfaceControl* c = GVBaseInterfaceControl::From(window);
  if (!c) return true;
  // The walk goes on after a match, so with duplicate names each matching control changes state.
  if (c->GetObject() && c->GetName() == mName) c->GetObject()->SetState(GVStateKey(mState), true, 0, false);
  Descend(window, *this);
  return true;
}

bool GSetChildTextLabel::Visit(TWindow* window) {
  GVBaseInterfaceControl* c = GVBaseInterfaceControl::From(window);
  if (!c) return true;
  if (c->GetObject() && c->GetName() == mName) {
    // A control of the right name that is not a text is left alone, and the search continues below
    // it.
    if (GVText* t = GVText::From(window)) t->SetText(mText);
  }
  Descend(window, *this);
  return true;
}

bool GInterfaceControlsEnum::Visit(TWindow* window) {
  GVBaseInterfaceControl* c = GVBaseInterfaceControl::From(window);
  if (!c) return true;
  // The control goes in before its descendants. FindControl reads the list backwards, so
  // descendants are tried before the control that contains them.
  mList->push_back(c);
  Descend(window, *this, true);
  return true;
}

// Starts at the children: the window itself is not compared with the name.
void SetChildAnimState(TWindow* window, const str& name, const str& state) {
  GSetChildAnimState v(name, state);
  window->ForEachChild(&v);
}

void SetChildTextLabel(TWindow* window, const str& name, const str& text) {
  GSetChildTextLabel v(name, text);
  window->ForEachChild(&v);
}

void ReinitChildControls(TWindow* window) {
  GCallChildButtonHandler v(str(), kGVEventReinit);
  window->ForEachChild(&v);
}

// --- GVInterfaceLayer --------------------------------------------------------------------------

TWindow* GVInterfaceLayer::Create() { return new GVInterfaceLayer(); }
// The address of the class's own Create function serves as its id, so no table of numbers has to
// be maintained.
TClassId GVInterfaceLayer::GetClassId() { return reinterpret_cast<TClassId>(&GVInterfaceLayer::Create); }
bool GVInterfaceLayer::IsKindOf(TClassId id) const {
  return id == GetClassId() || GVBaseInterfaceControl::IsKindOf(id);
}
GVInterfaceLayer* GVInterfaceLayer::From(TWindow* window) {
  return window && window->IsKindOf(GetClassId()) ? static_cast<GVInterfaceLayer*>(window) : nullptr;
}

GVInterfaceLayer::GVInterfaceLayer() { mScript = MainScript(); }

GVInterfaceLayer::~GVInterfaceLayer() {
  // Applies when the layer dies between Init and PostCreate. The saved manager is restored only if
  // this layer's is still the current one, so a later change by someone else is not undone.
  if (mFactoryManagerSwapped && GVFactory::Instance().currentManager == mManager.get())
    GVFactory::Instance().currentManager = mSavedFactoryManager;
  // The object is deleted while the manager is still alive, and the pointer is cleared because the
  // base destructor runs after this body.
  delete mObject;
  mObject = nullptr;
  mManager.reset();
  // Clear only the globals that still hold this layer's closures: another layer of the same
  // name may have bound them since.
  if (mBoundState && MainScript() && MainScript()->GetState() == mBoundState) {
    lua_State* L = mBoundState;
    for (const std::string& name : mBoundNames) {
      TLuaStackGuard guard(L);
      lua_pushstring(L, name.c_str());
      lua_gettable(L, LUA_GLOBALSINDEX);
      // A global that was replaced by a script function, or a C function without an upvalue, was
      // not bound here and is skipped.
      if (!lua_iscfunction(L, -1) || !lua_getupvalue(L, -1, 1)) continue;
      void* record = lua_touserdata(L, -1);
      // The first upvalue is read as a record that begins with the bound object's pointer. This
      // check depends on the layout LuaBindMember uses, so the two must change together.
      if (record && *static_cast<GVInterfaceLayer**>(record) == this) LuaUnbind(L, name.c_str());
    }
  }
  GVChildDispatcher::Instance().Unregister(this);
  mByName.clear();
  mControlSet.clear();
  mControls.clear();
  mHover = nullptr;
  mDragCandidate = nullptr;
}

void GVInterfaceLayer::Init(TWindowStyle& style) {
  bool adopt = style.GetBool("adopt_to_platform", false);
  if (!mManager) mManager = std::make_unique<GVManager>();
  mManager->SetOwnerWindow(adopt ? nullptr : this);
  GVFactory& factory = GVFactory::Instance();
  mSavedFactoryManager = factory.currentManager;
  // Set before the base Init, so whatever asks the factory for the current manager from here until
  // PostCreate gets this layer's. The saved pointer lets layers nest: an inner layer saves the
  // outer one's manager and hands it back.
  factory.currentManager = mManager.get();
  mFactoryManagerSwapped = true;
  int delay = style.GetInt("draw_delay", 0);
  // With no positive draw_delay no timer is set here, and the repaint requests of OnTimer do not
  // come from this call.
  if (delay > 0) SetTimer(delay, true, true, false);
  GVBaseInterfaceControl::Init(style);

  TScript* script = mScript;
  if (script && script->GetState()) {
    lua_State* L = script->GetState();
    char name[256];
    std::snprintf(name, sizeof name, "CPP_SetChildAnimState_%s", GetName().CStr());
    LuaBindMember(L, name, this, &GVInterfaceLayer::ScriptSetChildAnimState);
    // The name is recorded as it stands in the buffer. A long one is cut to 255 characters, and
    // the destructor then looks up the same cut name.
    mBoundNames.emplace_back(name);
    std::snprintf(name, sizeof name, "CPP_SetChildTextLabel_%s", GetName().CStr());
    LuaBindMember(L, name, this, &GVInterfaceLayer::ScriptSetChildTextLabel);
    mBoundNames.emplace_back(name);
    // Remembered so that the destructor touches the globals only if the main script still runs on
    // this state.
    mBoundState = L;
  }
  GVChildDispatcher::Instance().Register(this);
}

void GVInterfaceLayer::PostCreate(TWindowStyle& style) {
  GVBaseInterfaceControl::PostCreate(style);
  if (mFactoryManagerSwapped) {
    GVFactory::Instance().currentManager = mSavedFactoryManager;
    mFactoryManagerSwapped = false;
  }
  RenumberDepths();
}

void GVInterfaceLayer::Draw() {
  TWindow::Draw();
  if (mManager) mManager->Draw();
}

bool GVInterfaceLayer::OnTimer() {
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
  return true;
}

// Depth follows list order: three controls get 1, 2 and 3, and the last one is the first
// FindControl tries.
void GVInterfaceLayer::RenumberDepths() {
  float depth = 1.0f;
  for (GVBaseInterfaceControl* c : mControls) {
    c->SetDepth(depth);
    depth += 1.0f;
  }
}

bool GVInterfaceLayer::AttachChildObject(GVBaseInterfaceControl* child) {
  if (!GVBaseInterfaceControl::AttachChildObject(child)) return false;
  OnChildControlChanged(child, 0);
  return true;
}

void GVInterfaceLayer::DetachChildObject(GVBaseInterfaceControl* child) {
  GVBaseInterfaceControl::DetachChildObject(child);
  OnChildControlChanged(child, 1);
  if (child == mDragCandidate) mDragCandidate = nullptr;
}

void GVInterfaceLayer::Forget(GVBaseInterfaceControl* control) {
  auto it = std::find(mControls.begin(), mControls.end(), control);
  if (it != mControls.end()) {
    mControls.erase(it);
    mControlSet.erase(control);
    // Searched by pointer and not by name, so the entry is found even if the control's name has
    // changed since it was added. A control has one entry at most, hence the break.
    for (auto n = mByName.begin(); n != mByName.end(); ++n) {
      if (n->second == control) {
        mByName.erase(n);
        break;
      }
    }
  }
  if (mHover == control) mHover = nullptr;
  if (mDragCandidate == control) {
    mDragCandidate = nullptr;
    mDragging = false;
  }
}

void GVInterfaceLayer::OnChildControlChanged(GVBaseInterfaceControl* control, int removed) {
  if (!control || control == this) return;
  if (removed == 0) {
    GVObject* object = control->GetObject();
    // A control already listed, or one without an object, is not added. This keeps the list free
    // of duplicates when the same control is reported twice.
    if (!mControlSet.count(control) && object) {
      GVManager* first = object->GetManager(0);
      if (first != mManager.get()) {
        // The object leaves its first manager before it joins the layer's, so the layer's manager
        // is the one that draws it.
        if (first) object->RemoveFromManager(first, true);
        object->AddToManager(mManager.get(), true);
      }
      mControls.push_back(control);
      mControlSet.insert(control);
      mByName.emplace(control->GetName(), control);
    }
  } else {
    Forget(control);
    // Controls gathered from below the removed one leave with it.
    std::vector<GVBaseInterfaceControl*> below;
    for (GVBaseInterfaceControl* c : mControls) {
      // Follows the parent links upwards, so the removed control's subtree must still be attached
      // to it at this point.
      for (TWindow* w = c->GetParent(); w; w = w->GetParent()) {
        if (w == control) {
          below.push_back(c);
          break;
        }
      }
    }
    // Done in a second pass because Forget erases from mControls, which would invalidate the
    // iterator of the loop above.
    for (GVBaseInterfaceControl* c : below) Forget(c);
  }
  RenumberDepths();
}

GVBaseInterfaceControl* GVInterfaceLayer::FindControl(GVInterfaceVisitor* visitor) {
  // A control's operation may change the list: walk a copy and skip what left it.
  std::vector<GVBaseInterfaceControl*> order(mControls.rbegin(), mControls.rend());
  for (GVBaseInterfaceControl* c : order) {
    if (!mControlSet.count(c)) continue;
    if (visitor->Visit(c)) return c;
  }
  return nullptr;
}

TVec2 GVInterfaceLayer::ChildPoint(TVec2 point) const {
  // With the layer's object at (10, 20), the point (15, 50) becomes (5, 30). Without an object the
  // point is used as it is.
  if (!mObject) return point;
  return TVec2(point.x - mObject->deltaX, point.y - mObject->deltaY);
}

bool GVInterfaceLayer::OnMouseDown(TPoint p) {
  const TVec2 point(static_cast<float>(p.x), static_cast<float>(p.y));
  GVHitTesterMouseDown visitor(point);
  GVBaseInterfaceControl* found = FindControl(&visitor);
  // Set even when nothing was hit; a drag also needs a candidate, which only a hit
  // GVInterfaceControl becomes.
  mMouseDown = true;
  if (GVInterfaceControl* c = GVInterfaceControl::From(found)) mDragCandidate = c;
  return found != nullptr;
}

bool GVInterfaceLayer::OnMouseMove(TPoint p) {
  // A repeated move to the same point does no hit test and reports false. mHasLastPoint lets the
  // very first move through even at (0, 0), the initial value of the stored point.
  if (mHasLastPoint && p.x == mLastX && p.y == mLastY) return false;
  mHasLastPoint = true;
  mLastX = p.x;
  mLastY = p.y;
  const TVec2 point(static_cast<float>(p.x), static_cast<float>(p.y));
  GVHitTesterMouseMove visitor(point);
  GVBaseInterfaceControl* found = FindControl(&visitor);
  if (found != mHover) {
    GVBaseInterfaceControl* old = mHover;
    mHover = found;
    // The old control may have left the layer during the hit test, so it is called only if still
    // in the set. OnLeave may in turn change the hover, hence the second test before OnEnter.
    if (old && mControlSet.count(old)) old->OnLeave(point);
    if (found && mHover == found) found->OnEnter(point);
  }
  // The first move after a press begins the drag and later ones continue it. A control that is not
  // dragable leaves mDragging false, so each further move tries to begin again and returns at
  // once.
  if (mMouseDown && mDragCandidate) {
    if (mDragging)
      OnChildDrag(mDragCandidate, point);
    else
      OnChildDragBegin(mDragCandidate, point);
  }
  return found != nullptr;
}

bool GVInterfaceLayer::OnMouseUp(TPoint p) {
  const TVec2 point(static_cast<float>(p.x), static_cast<float>(p.y));
  GVHitTesterMouseUp visitor(point);
  GVBaseInterfaceControl* found = FindControl(&visitor);
  if (mDragging) {
    // Cleared before the drop handlers run, so they already see the layer as not dragging. The
    // drop target is whichever control accepted the release.
    mDragging = false;
    GVInterfaceControl* target = GVInterfaceControl::From(found);
    if (mDragCandidate) OnChildDragEnd(mDragCandidate, target, point);
  }
  mMouseDown = false;
  mDragCandidate = nullptr;
  return found != nullptr;
}

void GVInterfaceLayer::OnChildDragBegin(GVInterfaceControl* control, TVec2 point) {
  if (!control || !control->IsDragable()) return;
  mDragging = true;
  // Lifts the control for the length of the drag, for example from 3 to 103; OnChildDragEnd takes
  // the same 100 off again.
  control->SetDepth(control->GetDepth() + 100.0f);
  control->OnDragBegin(ChildPoint(point));
}

void GVInterfaceLayer::OnChildDrag(GVInterfaceControl* control, TVec2 point) {
  if (!control || !control->IsDragable()) return;
  control->OnDrag(ChildPoint(point));
}

void GVInterfaceLayer::OnChildDragEnd(GVInterfaceControl* control, GVInterfaceControl* target, TVec2 point) {
  if (!control || !control->IsDragable()) return;
  const TVec2 at = ChildPoint(point);
  control->OnDrop(at);
  // The dragged control hears of the drop first, then the target. A release over nothing has no
  // target, and only OnDrop is called.
  if (target) target->OnDropTarget(control, at);
  control->SetDepth(control->GetDepth() - 100.0f);
}

void GVInterfaceLayer::CollectControls() {
  mControls.clear();
  GInterfaceControlsEnum v(&mControls);
  ForEachChild(&v, true);
  mControlSet.clear();
  mControlSet.insert(mControls.begin(), mControls.end());
  // Hover and drag pointers are dropped along with the old list, since the controls they name may
  // not be in the new one.
  mHover = nullptr;
  mDragCandidate = nullptr;
  mMouseDown = false;
  mDragging = false;
}

GVBaseInterfaceControl* GVInterfaceLayer::FindByName(const str& name, bool texts) const {
  auto range = mByName.equal_range(name);
  // Texts and other controls may share a name. Among equal names the multimap keeps insertion
  // order, so the one added first wins.
  for (auto it = range.first; it != range.second; ++it) {
    bool isText = GVText::From(it->second) != nullptr;
    if (isText == texts) return it->second;
  }
  return nullptr;
}

// Works by tree walk and so changes each match below this layer, while the dispatcher's function
// of the same purpose stops at one control.
void GVInterfaceLayer::ScriptSetChildAnimState(str name, str state) { SetChildAnimState(this, name, state); }
void GVInterfaceLayer::ScriptSetChildTextLabel(str name, str text) { SetChildTextLabel(this, name, text); }

// --- GVChildDispatcher -------------------------------------------------------------------------

GVChildDispatcher& GVChildDispatcher::Instance() {
  static GVChildDispatcher dispatcher;
  return dispatcher;
}

// Runs on the first call of Instance. If there is no script state yet nothing is bound, and
// Register tries again.
GVChildDispatcher::GVChildDispatcher() { BindScript(); }

void GVChildDispatcher::BindScript() {
  TWindowScript* script = MainScript();
  if (!script || !script->GetState()) return;
  lua_State* L = script->GetState();
  // A script made where an earlier one was has the same address: look at the global too.
  lua_getglobal(L, "CPP_SetChildAnimState");
  const bool bound = lua_iscfunction(L, -1) != 0;
  lua_pop(L, 1);
  // Both conditions are needed: the same address may belong to a new script, and a new script
  // lacks the global.
  if (script == mScript && bound) return;
  mScript = script;
  LuaBindMember(L, "CPP_SetChildAnimState", this, &GVChildDispatcher::SetChildAnimState);
  LuaBindMember(L, "CPP_SetChildTextLabel", this, &GVChildDispatcher::SetChildTextLabel);
}

void GVChildDispatcher::Register(GVInterfaceLayer* layer) {
  BindScript();
  // Registering twice changes nothing, so a layer is searched and reinitialised once.
  if (!layer || mLayerSet.count(layer)) return;
  mLayers.push_back(layer);
  mLayerSet.insert(layer);
}

void GVChildDispatcher::Unregister(GVInterfaceLayer* layer) {
  // The layer's destructor calls this even if Init never ran; a layer that is not registered is
  // ignored.
  if (!mLayerSet.erase(layer)) return;
  mLayers.erase(std::remove(mLayers.begin(), mLayers.end(), layer), mLayers.end());
}

void GVChildDispatcher::ReinitControls() {
  // A button's handler may create or destroy layers, so a copy is walked and layers that have
  // since unregistered are skipped.
  std::vector<GVInterfaceLayer*> layers = mLayers;
  for (GVInterfaceLayer* l : layers)
    if (mLayerSet.count(l)) ReinitChildControls(l);
}

void GVChildDispatcher::SetChildAnimState(str name, str state) {
  for (GVInterfaceLayer* l : mLayers) {
    if (GVBaseInterfaceControl* c = l->FindByName(name, false)) {
      c->SetAnimState(GVStateKey(state));
      return;
    }
  }
}

void GVChildDispatcher::SetChildTextLabel(str name, str text) {
  for (GVInterfaceLayer* l : mLayers) {
    if (GVBaseInterfaceControl* c = l->FindByName(name, true)) {
      // The cast holds because FindByName, asked for texts, returns only controls that
      // GVText::From accepted.
      static_cast<GVText*>(c)->SetText(text);
      return;
    }
  }
}

// --- GSeparateLayer ----------------------------------------------------------------------------

TWindow* GSeparateLayer::Create() { return new GSeparateLayer(); }
TClassId GSeparateLayer::GetClassId() { return reinterpret_cast<TClassId>(&GSeparateLayer::Create); }
bool GSeparateLayer::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }

GSeparateLayer::GSeparateLayer() = default;
GSeparateLayer::~GSeparateLayer() { delete mManager; }

void GSeparateLayer::Init(TWindowStyle& style) {
  TWindow::Init(style);
  // A second Init keeps the existing manager and only sets its owner window again.
  if (!mManager) mManager = new GVManager();
  mManager->SetOwnerWindow(this);
}

void GSeparateLayer::Draw() {
  // The window's own drawing comes first, so the manager's objects appear over it.
  TWindow::Draw();
  if (mManager) mManager->Draw();
}

// --- the window types --------------------------------------------------------------------------

TWindowCreator GVWindowCreator(const char* typeName) {
  static const struct {
    const char* name;
    TWindowCreator creator;
  } kTypes[] = {
      {"GSeparateLayer", &GSeparateLayer::Create},     {"GVInterfaceLayer", &GVInterfaceLayer::Create},
      {"GVImage", &GVImage::Create},                   {"GVParticledImage", &GVParticledImage::Create},
      {"GVText", &GVText::Create},                     {"GVButton", &GVButton::Create},
      {"GVCheckBox", &GVCheckBox::Create},             {"GVDragableButton", &GVDragableButton::Create},
      {"GVPopupHint", &GVPopupHint::Create},           {"GVThumbnail", &GVThumbnail::Create},
      {"GVBlinkButton", &GVBlinkButton::Create},
  };
  // The match is exact, including case, and typeName must not be null. An unknown type gives null,
  // which the caller has to handle.
  for (const auto& t : kTypes)
    if (std::string(t.name) == typeName) return t.creator;
  return nullptr;
}
