/*
 * Ties a window to one visual object and answers control events with a state change on that
 * object, a Lua function, or both. Init fills the two event maps from the style, makes the object
 * and fires the normal event; later events go through OnControlEvent, which looks up both maps by
 * event name. Nesting one control in another also nests their objects: the parent's object then
 * owns the child's, and mBorrowed tells the child control not to delete it.
 */
#include "src/gv/gvcontrol.h"

#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"
#include "core/ui/windowstyle.h"
#include "lua/lua.h"
#include "src/gv/gvchilds.h"
#include "src/gv/gvfactory.h"
#include "src/gv/gvmanager.h"
#include "src/gv/gvobject.h"
#include "src/gv/statenames.h"

namespace {

GVControlHost* g_host = nullptr;

constexpr float kDegreesToRadians = 3.1415927f / 180.0f;

// The text of the value at index (a copy is converted, so a traversal key stays as it is).
str TextAt(lua_State* L, int index) {
  lua_pushvalue(L, index);
  str s = LuaToStr(L, -1);
  lua_pop(L, 1);
  return s;
}

}  // namespace

void SetGVControlHost(GVControlHost* host) { g_host = host; }
GVControlHost* GetGVControlHost() { return g_host; }
bool GVIsControlBlocked(const str& name) { return g_host && g_host->IsControlBlockedByTutorial(name); }

// --- GVBaseInterfaceControl --------------------------------------------------------------------

GVBaseInterfaceControl::GVBaseInterfaceControl() = default;

// A child deleted on its own is detached by RemoveChild, which clears mBorrowed, so the delete
// below frees its object. When the parent is already down to its TWindow destructor, its IsKindOf
// no longer reports a control; the child then stays borrowed and leaves alone an object that went
// with the parent's.
GVBaseInterfaceControl::~GVBaseInterfaceControl() {
  // Leave a living parent control while this one is still whole, so that its layer forgets it.
  if (parent_ && From(parent_)) parent_->RemoveChild(this);
  if (!mBorrowed) delete mObject;
  mObject = nullptr;
  for (auto& f : mFuncs) delete f.second;
  mFuncs.clear();
  mStates.clear();
}

TClassId GVBaseInterfaceControl::GetClassId() {
  return reinterpret_cast<TClassId>(&GVBaseInterfaceControl::GetClassId);
}

bool GVBaseInterfaceControl::IsKindOf(TClassId id) const {
  return id == GetClassId() || TWindow::IsKindOf(id);
}

GVBaseInterfaceControl* GVBaseInterfaceControl::From(TWindow* window) {
  return window && window->IsKindOf(GetClassId()) ? static_cast<GVBaseInterfaceControl*>(window) : nullptr;
}

void GVBaseInterfaceControl::Init(TWindowStyle& style) {
  TWindow::Init(style);
  mX = static_cast<float>(style.GetNumber("vx", 0));
  mY = static_cast<float>(style.GetNumber("vy", 0));
  mScale = static_cast<float>(style.GetNumber("scale", 1.0));
  if (TLuaTable* center = style.GetTable("center")) {
    mCenterX = static_cast<float>(center->GetNumberAt(1, mCenterX));
    mCenterY = static_cast<float>(center->GetNumberAt(2, mCenterY));
    delete center;
  }
  mRotation = static_cast<float>(style.GetNumber("rotate", 0));
  mVisible = style.GetBool("visible", true);

  if (TLuaTable* states = style.GetTable("states")) {
    lua_State* L = states->GetState();
    TLuaStackGuard guard(L);
    states->Push();
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
      int t = lua_type(L, -1);
      if (t == LUA_TSTRING || t == LUA_TWSTRING || t == LUA_TNUMBER)
        mStates[TextAt(L, -2)] = GVStateKey(TextAt(L, -1));
      lua_pop(L, 1);
    }
    delete states;
  }
  if (TLuaTable* funcs = style.GetTable("funcs")) {
    lua_State* L = funcs->GetState();
    TLuaStackGuard guard(L);
    funcs->Push();
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
      if (lua_isfunction(L, -1)) {
        str name = TextAt(L, -2);
        auto* fn = new TLuaFunction(L);  // takes the value
        auto it = mFuncs.find(name);
        if (it != mFuncs.end()) {
          // Two keys can share one text, such as 1 and "1"; the earlier holder is deleted so that
          // it does not leak.
          delete it->second;
          it->second = fn;
        } else {
          mFuncs[name] = fn;
        }
      } else {
        // The TLuaFunction constructor has already popped a function, so a pop in both branches
        // would also remove the key that lua_next needs.
        lua_pop(L, 1);
      }
    }
    delete funcs;
  }

  bool preloading = style.GetBool("xml_preloading", false);
  str reference = style.GetString("xml_anim");
  AdjustAnimReference(reference);
  if (!reference.IsEmpty() && !mObject) {
    mObject = GVFactory::Instance().CreateObject(reference, preloading);
    if (mObject) {
      mObject->centerX = mCenterX;
      mObject->centerY = mCenterY;
      mObject->rotate = mRotation * kDegreesToRadians;
      mObject->scaling = mScale;
      mObject->visible = mVisible;
      mObject->dirty = true;
    } else {
      mVisible = false;
    }
  }
  // Fired last, when both maps and the object are ready, so a function mapped to normal already
  // runs inside Init.
  OnControlEvent(kGVEventNormal);
}

void GVBaseInterfaceControl::PostCreate(TWindowStyle& style) {
  TWindow::PostCreate(style);
  if (mObject) {
    mObject->deltaX = mX;
    mObject->deltaY = mY;
    mObject->dirty = true;
  }
}

bool GVBaseInterfaceControl::AddChild(TWindow* child, bool check) {
  // The attach result is ignored: a child without an object still becomes a child window. An
  // object made after this call is attached by GVInterfaceControl::Init.
  if (GVBaseInterfaceControl* c = From(child)) AttachChildObject(c);
  return TWindow::AddChild(child, check);
}

void GVBaseInterfaceControl::RemoveChild(TWindow* child) {
  if (GVBaseInterfaceControl* c = From(child)) DetachChildObject(c);
  TWindow::RemoveChild(child);
}

// Returns true at once for an object already attached here, since both AddChild and the child's
// Init may ask for it. On the first attach, ownership passes to this object's children list and
// the child takes over this control's script.
bool GVBaseInterfaceControl::AttachChildObject(GVBaseInterfaceControl* child) {
  if (!child || !mObject || !child->mObject || child->mObject == mObject) return false;
  if (child->mObject->parent == mObject) return true;
  // A child object must be in the children list, or hit tests and deletion miss it.
  if (!mObject->children) {
    mObject->children = new GVChilds();
    mObject->children->owner = mObject;
    mObject->children->instantiated = true;
  }
  // A list that is not instantiated does not delete its objects when cleared, so one lent to it
  // would have no owner.
  if (!mObject->children->instantiated) return false;  // still the prototype's list
  child->mObject->SetParent(mObject);
  child->mBorrowed = true;
  child->SetScript(mScript);
  return true;
}

// Undoes the attach only when this object really is the parent; clearing mBorrowed hands the
// object back to the child control, whose destructor deletes it from then on.
void GVBaseInterfaceControl::DetachChildObject(GVBaseInterfaceControl* child) {
  if (!child || !mObject || !child->mObject) return;
  if (child->mBorrowed && child->mObject->parent == mObject) {
    child->mObject->SetParent(nullptr);
    child->mObject->RemoveFromManager(child->mObject->GetManager(0), true);
    child->mBorrowed = false;
  }
  child->SetScript(nullptr);
}

bool GVBaseInterfaceControl::OnDown(TVec2) { return OnControlEvent(kGVEventDown) != 0; }
bool GVBaseInterfaceControl::OnEnter(TVec2) { return OnControlEvent(kGVEventEnter) != 0; }
bool GVBaseInterfaceControl::OnMove(TVec2) { return OnControlEvent(kGVEventMove) != 0; }
bool GVBaseInterfaceControl::OnLeave(TVec2) { return OnControlEvent(kGVEventLeave) != 0; }
bool GVBaseInterfaceControl::OnUp(TVec2) { return OnControlEvent(kGVEventUp) != 0; }

// The block is checked before either map, so a refused event neither changes the state nor calls
// Lua. The state is set before the function runs, so one chosen by the function comes after it. A
// mapped state counts as set even when there is no object to show it.
int GVBaseInterfaceControl::OnControlEvent(int event) {
  if (GVTutorialMayBlock(event) && GVIsControlBlocked(GetName())) return kGVNothing;
  const str name = GVControlEventName(event);
  bool stateSet = false, functionRun = false;
  if (mStatesEnabled) {
    auto it = mStates.find(name);
    if (it != mStates.end()) {
      SetAnimState(it->second);
      stateSet = true;
    }
  }
  if (mFuncsEnabled) {
    auto it = mFuncs.find(name);
    if (it != mFuncs.end()) {
      RunFunction(it->second);
      functionRun = true;
    }
  }
  return GVCombineResult(stateSet, functionRun);
}

// While the main window script is suspended, the function is fetched from the registry, where the
// holder's address is its key, and handed over through PassClosure. Otherwise it is called
// directly on the holder's own state, and the guard restores the stack.
void GVBaseInterfaceControl::RunFunction(TLuaFunction* function) {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindowScript* ws = wm ? wm->GetScript() : nullptr;
  if (ws && ws->IsYielded()) {
    lua_State* L = ws->GetState();
    lua_pushlightuserdata(L, function);
    lua_gettable(L, LUA_REGISTRYINDEX);
    ws->PassClosure();
    return;
  }
  lua_State* L = function->GetState();
  TLuaStackGuard guard(L);
  function->Call();
}

uint64_t GVBaseInterfaceControl::MappedState(const char* event) const {
  auto it = mStates.find(event);
  return it == mStates.end() ? 0 : it->second;
}

void GVBaseInterfaceControl::SetPosition(TVec2 p) {
  mX = p.x;
  mY = p.y;
  if (!mObject) return;
  mObject->deltaX = mX;
  mObject->deltaY = mY;
  mObject->dirty = true;
}

void GVBaseInterfaceControl::SetDepth(float depth) {
  mDepth = depth;
  if (!mObject) return;
  mObject->deltaZ = depth;
  mObject->dirty = true;
}

// Unlike the other setters, this stores nothing without an object, so a control whose object could
// not be made stays marked invisible.
void GVBaseInterfaceControl::SetVisible(bool visible) {
  if (!mObject) return;
  mVisible = visible;
  mObject->visible = visible;
  mObject->dirty = true;
}

void GVBaseInterfaceControl::SetScale(float scale) {
  mScale = scale;
  if (!mObject) return;
  mObject->scaling = scale;
  mObject->dirty = true;
}

int GVBaseInterfaceControl::SetAnimState(uint64_t key) {
  return mObject ? mObject->SetState(key, true, 0, false) : 0;
}

void GVBaseInterfaceControl::SetScript(TScript* script) {
  mScript = script;
  // The walk stops at a child that is not a control, so controls below a plain window keep the
  // script they had.
  for (TWindow* child : children_)
    if (GVBaseInterfaceControl* c = From(child)) c->SetScript(script);
}

// --- GVInterfaceControl ------------------------------------------------------------------------

TClassId GVInterfaceControl::GetClassId() {
  return reinterpret_cast<TClassId>(&GVInterfaceControl::GetClassId);
}

bool GVInterfaceControl::IsKindOf(TClassId id) const {
  return id == GetClassId() || GVBaseInterfaceControl::IsKindOf(id);
}

GVInterfaceControl* GVInterfaceControl::From(TWindow* window) {
  return window && window->IsKindOf(GetClassId()) ? static_cast<GVInterfaceControl*>(window) : nullptr;
}

void GVInterfaceControl::Init(TWindowStyle& style) {
  GVBaseInterfaceControl::Init(style);
  mDragable = style.GetBool("dragable", false);
  // The base Init must come first, because it makes the object that is attached here. Under a
  // window that is not a control the object stays on its own.
  if (GVBaseInterfaceControl* p = GVBaseInterfaceControl::From(parent_)) p->AttachChildObject(this);
}

void GVInterfaceControl::OnChildControlChanged(GVBaseInterfaceControl* control, int removed) {
  if (GVBaseInterfaceControl* p = GVBaseInterfaceControl::From(parent_))
    p->OnChildControlChanged(control, removed);
}

// A repeated attach returns true in the base as well, so the same control can be announced more
// than once.
bool GVInterfaceControl::AttachChildObject(GVBaseInterfaceControl* child) {
  if (!GVBaseInterfaceControl::AttachChildObject(child)) return false;
  OnChildControlChanged(this, 0);
  return true;
}

void GVInterfaceControl::DetachChildObject(GVBaseInterfaceControl* child) {
  GVBaseInterfaceControl::DetachChildObject(child);
  // The layer drops the detached child (it may have gathered it), never a dangling pointer.
  OnChildControlChanged(child, 1);
}
