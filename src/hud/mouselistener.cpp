/*
 * Turns mouse moves into leave signals for registered windows. The listener sits on the window
 * manager's capture list, tests each entry's rectangle on a move and calls OnMouseLeave when the
 * point has gone from inside to outside. When the mouse leaves the game window it gives up the
 * capture, and the next move takes it back. Both walks go over a copy of the entries' keys,
 * because a called window may change the list.
 */
#include "src/hud/mouselistener.h"

#include "core/script/script.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowmanager.h"
#include "src/game/corehost.h"

TWindow* GMouseEventListener::Create() { return new GMouseEventListener(); }
TClassId GMouseEventListener::GetClassId() { return reinterpret_cast<TClassId>(&GMouseEventListener::Create); }
bool GMouseEventListener::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }
GMouseEventListener* GMouseEventListener::From(TWindow* window) {
  return window && window->IsKindOf(GetClassId()) ? static_cast<GMouseEventListener*>(window) : nullptr;
}

// Watching starts here so that destroyed windows reach OnWindowGone. Without a core host or main
// script the listener still works, but its script functions are not bound.
GMouseEventListener::GMouseEventListener() {
  TWindow::AddWatcher(this);
  if (TScript* script = GetCoreHost() ? GetCoreHost()->GetMainScript() : nullptr) {
    lua_State* L = script->GetState();
    mBindings.Member(L, "CPP_AddMouseLeaveListener", this, &GMouseEventListener::AddByName);
    mBindings.Member(L, "CPP_RemoveMouseLeaveListener", this, &GMouseEventListener::RemoveByName);
    mBindings.Member(L, "CPP_IncIgnoreMouseLeave", this, &GMouseEventListener::IncIgnore);
  }
}

GMouseEventListener::~GMouseEventListener() {
  TWindow::RemoveWatcher(this);
  mBindings.Clear();
  mEntries.clear();
}

void GMouseEventListener::Init(TWindowStyle& style) {
  TWindow::Init(style);
  if (TWindowManager* wm = TWindowManager::GetInstance()) {
    wm->AddCapture(this);
    mCaptured = true;
  }
}

TWindow* GMouseEventListener::FindByName(const str& name) {
  TModalWindow* modal = GetModalWindow();
  return modal ? modal->FindChild(name, -1) : nullptr;
}

bool GMouseEventListener::AddWindow(TWindow* window) {
  if (!window) return false;
  mEntries.push_back(Entry{window, window->GetSerialId(), false, mNextKey++});
  return true;
}

bool GMouseEventListener::AddByName(const str& name) { return AddWindow(FindByName(name)); }

bool GMouseEventListener::RemoveWindow(TWindow* window) {
  for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
    if (it->window == window) {
      mEntries.erase(it);
      return true;
    }
  }
  return false;
}

bool GMouseEventListener::RemoveByName(const str& name) {
  TWindow* window = FindByName(name);
  return window && RemoveWindow(window);
}

void GMouseEventListener::OnWindowGone(TWindow* window, int serialId) {
  // Drops every entry of the window, where RemoveWindow drops one. The serial id must match too,
  // so a reused address is not mistaken for the old window.
  mEntries.remove_if([&](const Entry& e) { return e.window == window && e.serialId == serialId; });
}

std::vector<int> GMouseEventListener::Keys() const {
  std::vector<int> keys;
  for (const Entry& e : mEntries) keys.push_back(e.key);
  return keys;
}

GMouseEventListener::Entry* GMouseEventListener::Find(int key) {
  for (Entry& e : mEntries) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

bool GMouseEventListener::OnMouseMove(TPoint point) {
  // Capturing windows get the point in their own coordinates.
  TPoint p = LocalToGlobal(point);
  for (int key : Keys()) {
    Entry* e = Find(key);
    if (!e) continue;
    TRect r = e->window->GetGlobalRect();
    // The right and bottom edges are outside: a window spanning 100 to 200 holds x 199 but not
    // 200.
    if (r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom) {
      e->inside = true;
    } else if (e->inside) {
      // Cleared before the call, since the handler may remove this entry and leave e dangling.
      e->inside = false;
      e->window->OnMouseLeave();
    }
  }
  if (!mCaptured) {
    if (TWindowManager* wm = TWindowManager::GetInstance()) {
      wm->AddCapture(this);
      mCaptured = true;
    }
  }
  return false;
}

bool GMouseEventListener::OnMouseLeave() {
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->ReleaseCapture(this);
  mCaptured = false;
  // Entries are told here whether or not the mouse was inside them. With mIgnore at 2, two leaves
  // pass silently and count it down to 0; the third is passed on.
  if (mIgnore < 1) {
    for (int key : Keys()) {
      if (Entry* e = Find(key)) e->window->OnMouseLeave();
    }
  }
  if (mIgnore > 0) --mIgnore;
  return true;
}
