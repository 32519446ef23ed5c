/*
 * Runs queued Lua texts and opens or closes recorded windows from one periodic Step, and loads a
 * level from a loading window. PushLuaBuf and CloseWindow only note a request in the queue or in a
 * record's state; Step acts on it at the next tick, so callers never run Lua or destroy windows in
 * their own call. Both classes reach Lua through the core host's main script.
 */
#include "src/hud/nonmodal.h"

#include "core/base/task.h"
#include "core/script/script.h"
#include "core/ui/windowhost.h"
#include "core/ui/windowmanager.h"
#include "src/game/corehost.h"
#include "src/game/mediator.h"
#include "src/game/scriptcall.h"

GNonModalWindowManager::GNonModalWindowManager(TTaskList* tasks) {
  if (TScript* script = GetCoreHost()->GetMainScript()) {
    lua_State* L = script->GetState();
    mBindings.Member(L, "CPP_CloseNonModalWindow", this, &GNonModalWindowManager::ScriptCloseWindow);
    mBindings.Member(L, "CPP_PushLuaBuf", this, &GNonModalWindowManager::ScriptPushLuaBuf);
  }
  if (!tasks) {
    if (TWindowHost* host = GetWindowHost()) tasks = host->GetFrameTaskList();
  }
  mTasks = tasks;
  if (tasks) tasks->Add(this);
  SetTimer(100, true, false, false);
}

GNonModalWindowManager::~GNonModalWindowManager() {
  // A list being cleared has let go of its tasks already; otherwise leave it.
  if (mTasks) mTasks->Remove(this);
  mBindings.Clear();
  GLogicalMediator& hub = GLogicalMediator::Instance();
  // A manager registered in the meantime stays registered; only a pointer to this one is cleared.
  if (hub.GetNonModalWindowManager() == this) hub.SetNonModalWindowManager(nullptr);
}

void GNonModalWindowManager::PushLuaBuf(const str& text) { mQueue.push_back(text); }

// Marks the first record with this id; Step takes the window down. An unknown id changes nothing.
void GNonModalWindowManager::CloseWindow(int id) {
  for (Record& r : mRecords) {
    if (r.id == id) {
      r.state = 3;
      return;
    }
  }
}

bool GNonModalWindowManager::Step() {
  // One chunk per tick. The texts are joined with line breaks so that two of them never run
  // into one token; the queue is emptied first, so a failing chunk is not retried.
  str joined;
  std::vector<str> queue;
  queue.swap(mQueue);
  for (size_t i = 0; i < queue.size(); ++i) {
    if (i > 0) joined += "\n";
    joined += queue[i];
  }
  if (!joined.IsEmpty()) {
    if (TScript* script = GetCoreHost()->GetMainScript()) script->DoLuaString(joined);
  }
  for (auto it = mRecords.begin(); it != mRecords.end(); ++it) {
    Record& r = *it;
    // A waiting record opens only when it is last in the list and no blocking window is open.
    if (r.state == 0 && !mBusy && std::next(it) == mRecords.end()) r.state = 1;
    if (r.state == 1) {
      if (!r.nonBlocking) mBusy = true;
      r.state = 2;
      Open(r);
    } else if (r.state == 3) {
      if (!r.nonBlocking) mBusy = false;
      r.state = 4;
      if (r.parent && r.window) {
        r.parent->RemoveChild(r.window);
        if (TWindowManager* wm = TWindowManager::GetInstance()) wm->DestroyWindow(r.window);
        // Erasing invalidates the iterator and r, so the loop stops here; later records wait for
        // the next tick.
        mRecords.erase(it);
        break;
      }
    }
  }
  return true;
}

void GNonModalWindowManager::Open(Record& r) {
  TScript* script = GetCoreHost()->GetMainScript();
  // The id is set ahead of the setup text and the layout script, so both can read it; id 4 gives
  // "gNonModalWindowId = 4; ...".
  if (script) script->DoLuaString(str::Format("gNonModalWindowId = %d; %s", r.id, r.setupText.CStr()));
  TWindowManager* wm = TWindowManager::GetInstance();
  if (!wm) return;
  TWindow* temp = new TWindow();
  wm->RunWindowScript(temp, r.layoutFile);
  TWindow* child = temp->FindChild(r.childName);
  if (child && child != temp && r.parent) {
    // The child leaves the temporary tree before that tree is destroyed below.
    if (TWindow* owner = child->GetParent()) owner->RemoveChild(child);
    r.parent->AddChild(child, true);
    r.window = child;
    child->MoveTo(r.x, r.y);
  }
  wm->DestroyWindow(temp);
}

TWindow* GLevelLoaderWnd::Create() { return new GLevelLoaderWnd(); }
TClassId GLevelLoaderWnd::GetClassId() { return reinterpret_cast<TClassId>(&GLevelLoaderWnd::Create); }
bool GLevelLoaderWnd::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }

void GLevelLoaderWnd::PostCreate(TWindowStyle& style) {
  TWindow::PostCreate(style);
  TScript* script = GetCoreHost()->GetMainScript();
  // Without a script the level is 0; a fractional number is cut down.
  int level = script ? static_cast<int>(script->GetGlobalNumber("gLevelNum")) : 0;
  if (GGameWndBase* wnd = GLogicalMediator::Instance().GetGameWnd()) wnd->LoadLevel(level);
  SetTimer(10, true);
}

bool GLevelLoaderWnd::OnTimer() {
  if (TScript* script = GetCoreHost()->GetMainScript()) ScriptCallWithString(script, "PopModal", "level_loading");
  return false;
}
