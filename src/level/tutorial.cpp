// The tutorial processor: reports, the queue, showing, presenting and closing tutorials.
#include "src/level/tutorial.h"

#include <algorithm>

#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "lua/lua.h"
#include "src/game/corehost.h"
#include "src/game/gamelog.h"
#include "src/game/gameobject.h"
#include "src/game/level.h"
#include "src/level/navgrid.h"

namespace {

const char* NameOf(GGameObject* object) { return object ? object->GetName().CStr() : "null"; }

// Empty text is skipped and a missing main script is tolerated, but the core host itself must
// exist.
void RunMain(const str& text) {
  if (text.IsEmpty()) return;
  if (TScript* main = GetCoreHost()->GetMainScript()) main->DoLuaString(text);
}

void ScriptDump(str) {}
int GetCurrentLevel() { return 0; }
int GetParamI(str) { return 1; }
void SetParamI(str, double) {}

// The first object of the level's registries that the filter accepts.
GGameObject* FindObjectByFilter(GLevel* level, GTutorialFilter* filter) {
  if (!level || !filter) return nullptr;
  // The order decides when several objects match: a simple object wins over a container, and a
  // container over a personage.
  const GLevelObjectRegistry* registries[] = {&level->SimpleObjects(), &level->Containers(), &level->Personages()};
  for (const GLevelObjectRegistry* r : registries) {
    for (GGameObject* object : r->Entries()) {
      if (filter->Matches(object)) return object;
    }
  }
  return nullptr;
}

// A vector of derived pointers does not convert to a vector of base pointers, so the pointers are
// copied; the filters themselves are not.
std::vector<GTutorialFilterBase*> AsBases(const std::vector<GTutorialFilter*>& filters) {
  return std::vector<GTutorialFilterBase*>(filters.begin(), filters.end());
}

int Trunc(float v) { return static_cast<int>(v); }

}  // namespace

// --- The timer --------------------------------------------------------------------------------

class GTutorialProcessor::GTutorialTimer : public TAnimTask {
 public:
  explicit GTutorialTimer(GTutorialProcessor* processor) : mProcessor(processor) { SetTimer(0, true, true, false); }
  ~GTutorialTimer() override {
    // Clears the processor's mTimer when the task is deleted from outside, so that no dangling
    // pointer stays behind. After Detach there is nobody to tell.
    if (mProcessor) mProcessor->OnTimerGone();
  }
  bool Step() override {
    if (!mProcessor) return false;
    mProcessor->OnTimerTick();
    // The tick may close the tutorial, which detaches this timer through RemoveTimer. The pointer
    // is therefore tested again, and false ends the task.
    return mProcessor != nullptr;
  }
  // The processor lets go; the task list deletes the task at its next pass.
  void Detach() { mProcessor = nullptr; }

 private:
  GTutorialProcessor* mProcessor;
};

// --- Close trigger and action at run time -----------------------------------------------------

void GTutorialCloseTriger::Start() {
  startTime = owner->processor->Clock()->GetTime();
  step = 0;
  actionCounter = 0;
}

// Returns true when the report closed the tutorial. Actions must come in order: with a, b
// expected, an early b is ignored, a advances the counter and returns false, and the next b
// closes. Back actions are tested first and work at any point of the sequence.
bool GTutorialCloseTriger::OnAction(const str& name) {
  auto back = backActions.find(name);
  if (back != backActions.end()) {
    // Set before closing, because GTutorialEntry::Close reads and clears it to choose the next
    // step.
    backTo = back->second;
    owner->processor->CloseTutorial(false);
    return true;
  }
  if (actionCounter >= actions.size() || actions[actionCounter] != name) return false;
  if (++actionCounter < actions.size()) return false;
  owner->processor->CloseTutorial(false);
  return true;
}

void GTutorialCloseTriger::OnObjectClick(GGameObject* object) {
  // Each step is a set of names and a click on any one of them advances it. Other clicks do not
  // reset the progress.
  if (!object || step >= clickSteps.size() || !clickSteps[step].count(object->GetName())) return;
  if (++step < clickSteps.size()) return;
  owner->processor->CloseTutorial(false);
}

bool GTutorialCloseTriger::IsTimeUp() const {
  if (timer <= 0) return false;
  uint32_t now = owner->processor->Clock()->GetTime();
  // The unsigned difference survives a wrap of the clock: a start of 4294967290 and a now of 10
  // give 16. A timer of 0 or less means no time limit.
  return static_cast<int32_t>(now - startTime) >= timer;
}

void GTutorialCloseTriger::OnClick() {
  // HideTutorial is the Lua name that the processor's constructor binds to CloseTutorial; false
  // asks for an ordinary close that runs onClose and moves on to the queue.
  GAdjournLuaCommand::Post("HideTutorial(false);", owner->processor->MainScript(),
                           owner->processor->Screen()->GetFrameTasks());
}

void GTutorialAction::OnClick() {
  // The test around OnTutorialSkipped lets main scripts without that hook work too.
  GAdjournLuaCommand::Post("SkipTutorial(); if (OnTutorialSkipped) then OnTutorialSkipped(); end;",
                           owner->processor->MainScript(), owner->processor->Screen()->GetFrameTasks());
}

bool GTutorialAction::Show() {
  GTutorialProcessor* processor = owner->processor;
  // AllowsClick uses up filters while the tutorial is shown, so each showing starts again from the
  // loaded list and the first index.
  notBlock = notBlockLoaded;
  notBlockIndex = 0;
  GTutorialWindowManagerBase* windows = processor->Windows();
  // A window that cannot be shown ends the tutorial at once. ShowTutorial notices this because
  // mCurrent is then no longer its entry.
  if (!windows || !windows->Show(window, stop, x, y, targetBits, delay)) {
    processor->CloseTutorial(false);
    return false;
  }
  windows->SetTransferring(transferring);
  if (GLevel* level = processor->Level()) {
    std::vector<GTutorialFilterBase*> kept = AsBases(notBlock);
    level->SetTutorialBlock(true, &kept);
  }
  GTutorialWindowBase* shown = windows->GetCurrentWindow();
  if (shown) {
    shown->SetImage(image);
    shown->SetBackground(bg);
  }
  // Without message text the window and the click block still apply, but no buttons are set up and
  // no arrows are placed.
  if (!msg.IsEmpty()) {
    if (shown) shown->SetMessage(msg);
    GLOG(kLogDebug, "Tutorial", "Show tutorial: " + msg);
    if (shown) {
      if (close) shown->SetOkButton(!close->button.IsEmpty(), close->button, close);
      shown->SetupSkipButton(skipeable, skipButtonId, this, fixedSkipButton);
      shown->ShowArrow(-1, false);
    }
    processor->Screen()->HideLevelArrows();
    // Sized before the loop, since PointArrow writes into both lists by index.
    levelArrowRects.assign(targets.size(), TRect());
    followed.assign(targets.size(), false);
    for (size_t i = 0; i < targets.size(); ++i) PointArrow(i, targets[i]);
  }
  // Started last, so a time limit counts from when the window and arrows are up.
  if (close) close->Start();
  return true;
}

// Interface and named targets are handed to the tutorial window's Layout, while targets found
// among the level's objects get an arrow from the screen. A target that cannot be found gets no
// arrow, and the tutorial goes on without it.
void GTutorialAction::PointArrow(size_t index, GTutorialFilter* target) {
  if (!target) return;
  GTutorialProcessor* processor = owner->processor;
  GTutorialScreen* screen = processor->Screen();
  GTutorialWindowBase* shown = processor->Windows() ? processor->Windows()->GetCurrentWindow() : nullptr;
  int i = static_cast<int>(index);
  if (target->isInterface) {
    TRect r;
    if (shown && screen->FindControlRect(target->id, &r)) shown->Layout(i, r);
    return;
  }
  if (target->isOther) {
    TRect r;
    TVec2 point;
    if (screen->FindNamedRect(target->id, &r)) {
      // The arrow gets a rectangle of no size at the centre: left 100 with width 40 gives x = 120.
      int cx = r.left + r.Width() / 2, cy = r.top + r.Height() / 2;
      if (shown) shown->Layout(i, TRect(cx, cy, cx, cy));
    } else if (processor->FindNamedPoint(target->id, &point)) {
      int px = Trunc(point.x), py = Trunc(point.y);
      if (shown) shown->Layout(i, TRect(px, py, px + 10, py + 10));
    }
    return;
  }
  GGameObject* object = FindObjectByFilter(processor->Level(), target);
  if (!object) return;
  TRect box;
  // A cell offset points at a cell near the object: an object in column 4, row 7 with offset 1, -2
  // gives column 5, row 5. This arrow is not followed when the object moves, and the highlight
  // stays until the entry closes.
  if (target->cellX != 0 || target->cellY != 0) {
    GNavCellPos cell = ScreenPointToCell(object->GetPosition());
    cell.column += target->cellX;
    cell.row += target->cellY;
    if (GNavigationGrid* grid = screen->GetGrid()) grid->AddHighlightCell(cell);
    float zoom = screen->GetZoom();
    // Written as a negated test so that a NaN zoom is replaced by 1 as well as zero and negative
    // ones.
    if (!(zoom > 0)) zoom = 1;
    TVec2 p = CellToScreen(cell.column, cell.row);
    float left = p.x * zoom, top = p.y * zoom;
    // The side of 10 is added in zoomed units and then divided back: x = 30 at zoom 2 gives 60 and
    // 70, so the box runs from 30 to 35.
    box = TRect(Trunc(left / zoom), Trunc(top / zoom), Trunc((left + 10) / zoom), Trunc((top + 10) / zoom));
  } else {
    box = ObjectArrowBox(object, true);
    if (index < followed.size()) followed[index] = true;
  }
  levelArrowRects[index] = box;
  screen->PlaceLevelArrow(i, box, true);
}

TRect GTutorialAction::ObjectArrowBox(GGameObject* object, bool log) {
  GTutorialScreen* screen = owner->processor->Screen();
  float zoom = screen->GetZoom();
  if (!(zoom > 0)) zoom = 1;
  float left, top, right, bottom;
  const TVec2& at = object->GetPosition();
  TRect r;
  bool found = screen->GetObjectRect(object, &r);
  left = static_cast<float>(r.left);
  top = static_cast<float>(r.top);
  right = static_cast<float>(r.right);
  bottom = static_cast<float>(r.bottom);
  // A rectangle touching or crossing the left or top edge counts as unusable, just like one that
  // was not found. The box is then built from the object's position, 10 zoomed units on a side.
  if (!found || r.left <= 0 || r.top <= 0) {
    if (log) GLOG(kLogInfo, "GTutorialAction", "Not valid object rect! Trying to create more valid...");
    left = at.x * zoom;
    top = at.y * zoom;
    right = left + 10;
    bottom = top + 10;
  }
  return TRect(Trunc(left / zoom), Trunc(top / zoom), Trunc(right / zoom), Trunc(bottom / zoom));
}

// The arrows on objects follow them while shown: an object that moves, or whose picture
// changes (a pot becoming a rose), keeps its arrow on it.
void GTutorialAction::FollowArrows() {
  GTutorialProcessor* processor = owner->processor;
  for (size_t i = 0; i < targets.size() && i < followed.size() && i < levelArrowRects.size(); ++i) {
    if (!followed[i] || !targets[i]) continue;
    // The filter is searched anew on each call, so the arrow can pass to another object that now
    // matches first. With no match it stays where it was.
    GGameObject* object = FindObjectByFilter(processor->Level(), targets[i]);
    if (!object) continue;
    TRect box = ObjectArrowBox(object, false);
    const TRect& old = levelArrowRects[i];
    // Skips unchanged boxes, as this runs on every timer tick that does not close the tutorial.
    if (box.left == old.left && box.top == old.top && box.right == old.right && box.bottom == old.bottom) continue;
    levelArrowRects[i] = box;
    processor->Screen()->MoveLevelArrow(static_cast<int>(i), box);
  }
}

// Returns whether the click may go through. With filters A and B, orderBlock 1 wants A and then B,
// orderBlock 2 takes them in any order but each once, and other values accept either as often as
// it comes. With no loaded filters every object is allowed.
bool GTutorialAction::AllowsClick(GGameObject* object) {
  // Filters used up (OrderBlock 1 and 2) leave nothing allowed, not everything.
  if (!notBlockLoaded.empty()) {
    if (orderBlock == 1) {
      if (notBlockIndex >= notBlock.size() || !notBlock[notBlockIndex]->Matches(object)) return false;
      ++notBlockIndex;
    } else {
      auto it = std::find_if(notBlock.begin(), notBlock.end(), [&](GTutorialFilter* f) { return f->Matches(object); });
      if (it == notBlock.end()) return false;
      if (orderBlock == 2) notBlock.erase(it);
    }
  }
  if (hideArrows) {
    GTutorialScreen* screen = owner->processor->Screen();
    for (size_t i = 0; i < targets.size(); ++i) {
      if (targets[i] && targets[i]->Matches(object) && i < levelArrowRects.size()) {
        screen->PlaceLevelArrow(static_cast<int>(i), levelArrowRects[i], false);
        // Without this, FollowArrows would go on moving the arrow that was just hidden.
        if (i < followed.size()) followed[i] = false;
      }
    }
  }
  return true;
}

// --- Entry at run time ------------------------------------------------------------------------

void GTutorialEntry::Open(GGameObject* arg, bool silent) {
  argument = arg;
  open = true;
  done = false;
  // A silent entry still counts as open, so that Close does its work and the chain goes on, but no
  // script runs and no window appears.
  if (silent) return;
  RunMain(onOpen);
  // The onOpen script may have closed this tutorial through HideTutorial, so the action is shown
  // only if the entry is still the current one.
  if (action && processor->GetCurrent() == this) action->Show();
}

void GTutorialEntry::Close(bool force) {
  if (!open) return;
  // Cleared first, so a nested call to Close returns at once.
  open = false;
  done = true;
  if (GTutorialWindowManagerBase* windows = processor->Windows()) windows->Close();
  if (!force) {
    // In skip mode a tutorial that is not global closes without its script and without setting the
    // block again.
    bool quiet = processor->IsSkipMode() && !isGlobal;
    GLevel* level = processor->Level();
    if (postBlock) {
      // With no current tutorial, OnClick refuses every click until ShowTutorial opens the next
      // one and lifts this.
      if (!processor->IsSkipMode()) processor->SetClicksRefused(true);
      if (!quiet && level) level->SetTutorialBlock(true, nullptr);
    } else if (level) {
      level->SetTutorialBlock(false, nullptr);
    }
    if (!quiet) RunMain(onClose);
    str next = nextTutorial;
    if (GTutorialCloseTriger* trigger = action ? action->close : nullptr; trigger && !trigger->backTo.IsEmpty()) {
      // Left without being done: it comes again after the step it leads back to.
      next = trigger->backTo;
      trigger->backTo = str();
      // A done entry would not be accepted into the queue, so both this step and the one it leads
      // back to must lose the mark.
      done = false;
      processor->ForgetDone(processor->FindEntry(next));
    }
    // The processor still holds this entry as current, so the next one is put at the front of the
    // queue; CloseTutorial shows it once the current one is cleared.
    if (!next.IsEmpty()) processor->ShowTutorialByName(next, nullptr, true);
  }
  // Returns at once when CloseTutorial itself is the caller, thanks to mClosing. It matters when
  // an entry is closed directly, as in ResetState, where it clears mCurrent.
  processor->CloseTutorial(force);
  if (GNavigationGrid* grid = processor->Screen()->GetGrid()) grid->ClearHighlightCells();
}

// --- Processor --------------------------------------------------------------------------------

GTutorialProcessor::GTutorialProcessor() : GTutorialProcessor(Services()) {}

GTutorialProcessor::GTutorialProcessor(const Services& services)
    : mWindows(services.windows),
      mClock(services.clock ? services.clock : PlatformTutorialClock()),
      mScreen(services.screen),
      mRandom(services.random) {
  static GTutorialScreen defaultScreen;
  if (!mScreen) mScreen = &defaultScreen;
  if (!mRandom) {
    mOwnRandom = std::make_unique<TRandom>();
    // The seed comes from the clock, which the initialiser list has already settled.
    mOwnRandom->Seed(mClock->GetTime());
    mRandom = mOwnRandom.get();
  }
  if (TScript* main = MainScript()) {
    mBoundState = main->GetState();
    mMainBindings.Member(main->GetState(), "SkipTutorial", this, &GTutorialProcessor::SkipTutorial);
    mMainBindings.Member(main->GetState(), "HideTutorial", this, &GTutorialProcessor::CloseTutorial);
  }
}

GTutorialProcessor::~GTutorialProcessor() {
  DeleteAll();
  RemoveTimer();
  // The hub may outlive the main script: unbind only from the one still there.
  TScript* main = MainScript();
  if (mBoundState && (!main || main->GetState() != mBoundState)) mMainBindings.Forget(mBoundState);
}

TScript* GTutorialProcessor::MainScript() const { return GetCoreHost()->GetMainScript(); }

GLevel* GTutorialProcessor::Level() const { return mScreen->GetLevel(); }

int GTutorialProcessor::CurrentLevelNumber() const {
  GLevel* level = Level();
  return level ? level->GetLevelNumber() : 1;
}

int GTutorialProcessor::Random(int lo, int hi) {
  // The factor maps a 32-bit number to 0 up to just under 1, so both ends can come up: for 1 to 3,
  // a unit of 0.5 gives 2.5 and returns 2, and the largest gives 3.99 and returns 3. Widening hi
  // first keeps the subtraction from overflowing an int.
  double unit = mRandom->NextUInt32() * 2.3283063671497593e-10;
  return static_cast<int>(unit * (static_cast<double>(hi) - lo + 1) + lo);
}

GTutorialEntry* GTutorialProcessor::FindEntry(const str& name) const {
  auto it = mEntries.find(name);
  return it == mEntries.end() ? nullptr : it->second;
}

bool GTutorialProcessor::FindNamedPoint(const str& name, TVec2* point) const {
  auto it = mNamedPoints.find(name);
  if (it == mNamedPoints.end()) return false;
  *point = it->second;
  return true;
}

bool GTutorialProcessor::LoadLevelTutorials(const str& path) {
  bool ok = LoadTutorialFile(path);
  // RebuildLookups leaves the lookups empty until this is set, so it is called again here. The
  // flag is set even when the file failed to load.
  mLoaded = true;
  RebuildLookups();
  return ok;
}

bool GTutorialProcessor::LoadTutorialFile(const str& path) {
  // Loading a path again first removes the entries it gave before, even if the new run then fails.
  if (mScripts.count(path)) UnloadTutorials(path);
  auto script = std::make_unique<TScript>();
  lua_State* L = script->GetState();
  // The globals and functions must be in place before the script file runs, as it may use them
  // while building its tables.
  script->DoLuaString("gMacBuild = false;");
  LuaBindMember(L, "Random", this, &GTutorialProcessor::Random);
  LuaBindFunction(L, "ScriptDump", &ScriptDump);
  LuaBindFunction(L, "GetCurrentLevel", &GetCurrentLevel);
  LuaBindFunction(L, "GetParamI", &GetParamI);
  LuaBindFunction(L, "SetParamI", &SetParamI);
  if (!script->RunScriptFile(path)) return false;
  std::unique_ptr<TLuaTable> tutorials(script->GetGlobalTable("tutorials"));
  if (!tutorials) return false;
  mScripts[path] = std::move(script);
  // While this is set, AddEntry leaves links pending, so an entry may name one that comes later in
  // the same table.
  mLoading = true;
  {
    TLuaStackGuard guard(L);
    tutorials->Push();
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
      if (lua_istable(L, -1)) {
        // The key is converted through a copy, because turning a number key into a string in place
        // would confuse lua_next. The value is copied too, for TLuaTable; the pop at the end of
        // the loop leaves just the key for the next round.
        lua_pushvalue(L, -2);
        str name = LuaToStr(L, -1);
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        TLuaTable value(L);
        auto* entry = new GTutorialEntry;
        if (entry->Load(&value, name, path, this)) {
          AddEntry(entry);
        } else {
          delete entry;
        }
      }
      lua_pop(L, 1);
    }
  }
  mLoading = false;
  // A load ends skip mode and drops what was queued. The current tutorial is closed by force, so
  // neither its onClose script nor its follower runs.
  mSkipMode = false;
  mQueue.clear();
  CloseTutorial(true);
  ResolvePendingLinks();
  RebuildLookups();
  return true;
}

void GTutorialProcessor::AddEntry(GTutorialEntry* entry) {
  // A later entry replaces an earlier one of the same name, even one from another file.
  if (GTutorialEntry* old = FindEntry(entry->name)) DeleteEntry(old);
  mEntries[entry->name] = entry;
  if (!mLoading) ResolvePendingLinks();
}

void GTutorialProcessor::AddPendingLink(const str& name, GTutorialEntry** slot, GTutorialEntry* owner) {
  mPendingLinks.push_back(PendingLink{name, slot, owner});
}

void GTutorialProcessor::ResolvePendingLinks() {
  // The link is noted on both entries, so deleting either finds the other. Names not found are
  // dropped with the rest and their slots stay as they were.
  for (const PendingLink& link : mPendingLinks) {
    GTutorialEntry* target = FindEntry(link.name);
    if (!target) continue;
    *link.slot = target;
    target->linked.insert(link.owner);
    link.owner->linked.insert(target);
  }
  mPendingLinks.clear();
}

void GTutorialProcessor::DeleteEntry(GTutorialEntry* entry) {
  // Closing comes first, while the entry is still whole; after that every place holding a plain
  // pointer to it is cleared before the delete.
  if (entry == mCurrent) CloseTutorial(true);
  if (entry->open) entry->Close(true);
  for (GTutorialEntry* other : entry->linked) {
    other->linked.erase(entry);
    if (other->initor) {
      if (other->initor->dependence == entry) other->initor->dependence = nullptr;
      if (other->initor->waitTutorial == entry) other->initor->waitTutorial = nullptr;
    }
  }
  // A pending link holds the address of a slot belonging to its owner, so it must not outlive that
  // owner.
  mPendingLinks.erase(std::remove_if(mPendingLinks.begin(), mPendingLinks.end(),
                                     [&](const PendingLink& l) { return l.owner == entry; }),
                      mPendingLinks.end());
  mQueue.erase(std::remove_if(mQueue.begin(), mQueue.end(), [&](const QueueItem& q) { return q.entry == entry; }),
               mQueue.end());
  for (auto* lookup : {&mActionLookup, &mCreationLookup}) {
    for (auto it = lookup->begin(); it != lookup->end();) {
      it = it->second->owner == entry ? lookup->erase(it) : std::next(it);
    }
  }
  auto it = mEntries.find(entry->name);
  // The name may belong to another entry, so the map is changed only if it holds this one.
  if (it != mEntries.end() && it->second == entry) mEntries.erase(it);
  delete entry;
}

void GTutorialProcessor::UnloadTutorials(const str& path) {
  // Collected first, because DeleteEntry erases from the map being walked.
  std::vector<GTutorialEntry*> doomed;
  for (auto& e : mEntries) {
    if (e.second->sourcePath == path) doomed.push_back(e.second);
  }
  for (GTutorialEntry* entry : doomed) DeleteEntry(entry);
  RebuildLookups();
  mQueue.clear();
  mScripts.erase(path);
}

void GTutorialProcessor::RebuildLookups() {
  mActionLookup.clear();
  mCreationLookup.clear();
  if (!mLoaded) return;
  for (auto& e : mEntries) {
    GTutorialEntry* entry = e.second;
    // Entries already done are left out, so this must run again once their done marks are cleared.
    if (entry->done || !entry->initor) continue;
    GTutorialInitor* initor = entry->initor;
    if (!initor->action.IsEmpty()) mActionLookup.emplace(initor->action, initor);
    if (initor->creationWait) mCreationLookup.emplace(initor->id, initor);
  }
}

void GTutorialProcessor::ResetState() {
  std::vector<GTutorialEntry*> entries;
  for (auto& e : mEntries) entries.push_back(e.second);
  for (GTutorialEntry* entry : entries) {
    if (entry->open) entry->Close(true);
  }
  // Done marks are cleared in a second pass because Close sets them. The reports are emptied as
  // well, or passIfDone steps would be passed over unseen.
  for (GTutorialEntry* entry : entries) {
    if (entry->initor) entry->initor->remaining = entry->initor->counter;
    entry->done = false;
  }
  mClicksRefused = false;
  mSkipMode = false;
  mQueue.clear();
  mReported.clear();
  CloseTutorial(true);
  RebuildLookups();
}

void GTutorialProcessor::DeleteAll() {
  CloseTutorial(true);
  mQueue.clear();
  mActionLookup.clear();
  mCreationLookup.clear();
  mPendingLinks.clear();
  std::vector<GTutorialEntry*> entries;
  for (auto& e : mEntries) entries.push_back(e.second);
  mEntries.clear();
  for (GTutorialEntry* entry : entries) {
    entry->open = false;
    delete entry;
  }
  mScripts.clear();
}

bool GTutorialProcessor::OnClick(GGameObject* object) {
  GLOG(kLogDebug, "Tutorial", str::Format("click: %s", NameOf(object)));
  // Between tutorials clicks go through unless a postBlock entry has refused them.
  if (!mCurrent) return !mClicksRefused;
  GTutorialEntry* entry = mCurrent;
  if (entry->action && !entry->action->AllowsClick(object)) return false;
  // Comes after the filter test, so a refused click does not advance the close steps; it may close
  // the tutorial.
  if (entry->action && entry->action->close) entry->action->close->OnObjectClick(object);
  return true;
}

void GTutorialProcessor::OnObjectCreated(GGameObject* object) {
  GLOG(kLogDebug, "Tutorial", str::Format("created: %s", NameOf(object)));
  if (!object) return;
  // Candidates are copied out of the lookup before any of them is tested or shown. The first to
  // pass wins, so one report starts at most one tutorial.
  std::vector<GTutorialInitor*> initors;
  auto range = mCreationLookup.equal_range(object->GetName());
  for (auto it = range.first; it != range.second; ++it) initors.push_back(it->second);
  for (GTutorialInitor* initor : initors) {
    if (initor->Test(object)) {
      ShowTutorial(initor->owner, object, false);
      break;
    }
  }
}

void GTutorialProcessor::OnAction(GGameObject* object, const str& name) {
  GLOG(kLogDebug, "Tutorial", str::Format("action: %s -> %s", NameOf(object), name.CStr()));
  // Recorded even if nobody waits for it, since IsAlreadyDone looks back at it later. A report
  // that closes the current tutorial goes no further and does not start another.
  mReported.insert(name);
  if (mCurrent && mCurrent->action && mCurrent->action->close && mCurrent->action->close->OnAction(name)) return;
  std::vector<GTutorialInitor*> initors;
  auto range = mActionLookup.equal_range(name);
  for (auto it = range.first; it != range.second; ++it) initors.push_back(it->second);
  for (GTutorialInitor* initor : initors) {
    if (initor->Test(object)) {
      ShowTutorial(initor->owner, object, false);
      break;
    }
  }
}

void GTutorialProcessor::ForgetDone(GTutorialEntry* entry) {
  if (!entry) return;
  entry->done = false;
  GTutorialCloseTriger* close = entry->action ? entry->action->close : nullptr;
  if (!close) return;
  // Otherwise a passIfDone step would count as done already and be passed over when it comes back.
  for (const str& action : close->actions) mReported.erase(action);
}

bool GTutorialProcessor::IsAlreadyDone(GTutorialEntry* entry) const {
  GTutorialCloseTriger* close = entry->action ? entry->action->close : nullptr;
  // Every closing action must have been reported, in whatever order; a step without closing
  // actions does not qualify.
  if (!entry->passIfDone || !close || close->actions.empty()) return false;
  for (const str& action : close->actions) {
    if (!mReported.count(action)) return false;
  }
  return true;
}

bool GTutorialProcessor::IsReady(GTutorialEntry* entry) const {
  return !entry->initor || !entry->initor->waitTutorial || entry->initor->waitTutorial->done;
}

void GTutorialProcessor::ShowTutorialByName(const str& name, GGameObject* argument, bool front) {
  if (GTutorialEntry* entry = FindEntry(name)) ShowTutorial(entry, argument, front);
}

void GTutorialProcessor::ShowTutorial(GTutorialEntry* entry, GGameObject* argument, bool front) {
  if (!entry) return;
  if (!mCurrent && IsReady(entry)) {
    // Skip mode silences only entries whose action can be skipped and whose initor is not marked
    // notDisabled.
    bool silent = mSkipMode && !(entry->initor && entry->initor->notDisabled) && entry->action &&
                  entry->action->skipeable;
    // What the step asks for was done before it came: it passes on to the next one unseen.
    if (IsAlreadyDone(entry)) {
      GLOG(kLogDebug, "Tutorial", "passed: " + entry->name);
      silent = true;
    }
    str flag = "tutorial_" + entry->name;
    int level = CurrentLevelNumber();
    if (entry->isGlobal) {
      int seen = mScreen->GetUserInt(flag, 0);
      // A global tutorial seen on level 3 passes silently on level 5 but is shown again on level
      // 3. A flag of 0 means not seen yet.
      if (seen != 0 && seen != level) silent = true;
    }
    ++mShownCount;
    if (!silent) mScreen->SetUserInt(flag, level);
    mClicksRefused = false;
    // Set before Open, which shows the action only for the current entry.
    mCurrent = entry;
    entry->Open(argument, silent);
    if (mCurrent != entry) return;  // its window could not be shown
    // Without a close trigger the entry would have nothing to end it, so it closes at once and its
    // follower gets its turn.
    if (silent || !entry->action || !entry->action->close) {
      CloseTutorial(false);
    } else {
      StartTimer();
    }
    return;
  }
  if (entry->done || entry == mCurrent) return;
  auto it = std::find_if(mQueue.begin(), mQueue.end(), [&](const QueueItem& q) { return q.entry == entry; });
  if (it != mQueue.end()) {
    // An entry already queued keeps its place and argument unless it is asked for at the front,
    // where it moves with the new argument.
    if (!front) return;
    mQueue.erase(it);
  }
  if (front) {
    mQueue.insert(mQueue.begin(), QueueItem{entry, argument});
  } else {
    mQueue.push_back(QueueItem{entry, argument});
  }
}

void GTutorialProcessor::CloseTutorial(bool force) {
  if (!mCurrent || mClosing) return;
  mClosing = true;
  RemoveTimer();
  GTutorialEntry* entry = mCurrent;
  // mCurrent stays set during this call, so tutorials requested meanwhile are queued and not
  // opened inside the closing one.
  entry->Close(force);
  mCurrent = nullptr;
  mClosing = false;
  if (force) return;
  // Takes the first entry that is ready. With A done, B waiting and C ready, A is dropped, B stays
  // queued and C is shown.
  for (size_t i = 0; i < mQueue.size();) {
    QueueItem item = mQueue[i];
    if (item.entry->done) {
      mQueue.erase(mQueue.begin() + static_cast<long>(i));
      continue;
    }
    if (IsReady(item.entry)) {
      // Removed before showing, because ShowTutorial may itself close the entry and walk this
      // queue again.
      mQueue.erase(mQueue.begin() + static_cast<long>(i));
      ShowTutorial(item.entry, item.argument, false);
      return;
    }
    ++i;
  }
}

bool GTutorialProcessor::IsPointAllowed(int column, int row) {
  if (!mCurrent || mCurrent->allowedPoints.empty()) return true;
  for (const auto& p : mCurrent->allowedPoints) {
    if (p.first == column && p.second == row) return true;
  }
  return false;
}

void GTutorialProcessor::SkipTutorial() {
  if (mSkipMode || !mCurrent) return;
  // Set before closing, so that the skippable entries which follow pass silently one after
  // another.
  mSkipMode = true;
  CloseTutorial(false);
  if (GLevel* level = Level()) level->SetTutorialBlock(false, nullptr);
}

void GTutorialProcessor::StartTimer() {
  RemoveTimer();
  auto* timer = new GTutorialTimer(this);
  // A task the screen did not take is deleted here. The tutorial then runs without ticks, so
  // neither its time limit nor the following of arrows works.
  if (!mScreen->AddWindowTask(timer)) {
    timer->Detach();
    delete timer;
    return;
  }
  mTimer = timer;
}

void GTutorialProcessor::RemoveTimer() {
  if (!mTimer) return;
  // Detached and not deleted, because this can be reached from inside the timer's own Step.
  mTimer->Detach();
  mTimer = nullptr;
}

void GTutorialProcessor::OnTimerTick() {
  if (!mCurrent) {
    RemoveTimer();
    return;
  }
  GTutorialCloseTriger* close = mCurrent->action ? mCurrent->action->close : nullptr;
  if (close && close->IsTimeUp()) {
    CloseTutorial(false);
    // Closing may already have opened another tutorial, so this tick does nothing more.
    return;
  }
  if (mCurrent->action) mCurrent->action->FollowArrows();
}

void GTutorialProcessor::OnTimerGone() { mTimer = nullptr; }

std::unique_ptr<GTutorialProcessorBase> MakeTutorialProcessor() { return std::make_unique<GTutorialProcessor>(); }
