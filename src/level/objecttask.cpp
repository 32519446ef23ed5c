/*
 * Runs the timed tasks of field objects, with Lua hooks deciding how a task goes on. Start calls
 * Begin and hands a timer to the mediator; Tick calls Continue, and a false answer leads to End,
 * which reports to the owner. A task may be deleted from inside such calls, so a copy of the alive
 * token is taken first and read before members are touched again. Moving tasks use up the owner's
 * route point by point.
 */
#include "src/level/objecttask.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/game/objecttimer.h"
#include "src/gv/gvobject.h"
#include "src/gv/statenames.h"
#include "src/objects/fieldobject.h"
#include "src/objects/objectscript.h"

namespace {

float Length(const TVec2& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Truncated toward zero; a value outside the field (or NaN from broken data) is kept far
// inside int so that the tripled differences cannot overflow.
int TruncDelta(float v) {
  // NaN is the one value unequal to itself. Both range checks below are false for it, so it would
  // reach the cast to int, which is undefined.
  if (!(v == v)) return 0;
  if (v > 1.0e6f) return 1000000;
  if (v < -1.0e6f) return -1000000;
  return static_cast<int>(v);
}

bool IsWalking(GFieldObject* object) { return object && object->IsKindOf(GTypeId::GPersonage); }

}  // namespace

// Sectors are split at slopes 3 and 1/3 with integer products. For a move of (30, 10) direction 2
// fails because 30 < 30 is false, and 3 matches; the quadrant is 2. No movement gives direction 0
// and quadrant 1.
int ClassifyMove(const TVec2& p, const TVec2& q, int* quadrant) {
  const int dx = TruncDelta(q.x - p.x);
  const int dy = TruncDelta(q.y - p.y);
  if (quadrant) *quadrant = dy >= 0 ? (dx > 0 ? 2 : 1) : (dx < 0 ? 4 : 3);
  if (std::abs(3 * dx) < dy) return 1;
  if (3 * dx >= dy && dx < 3 * dy) return 2;
  if (-dx < 3 * dy && dx >= 3 * dy) return 3;
  if (-dx >= 3 * dy && -3 * dx < dy) return 4;
  if (std::abs(3 * dx) < -dy) return 5;
  if (dx >= 3 * dy && 3 * dx < dy) return 6;
  if (dx < 3 * dy && -dx >= 3 * dy) return 7;
  if (-dx < 3 * dy && -3 * dx >= dy) return 8;
  return 0;
}

// --- GBaseSimpleTask

GBaseSimpleTask::~GBaseSimpleTask() {
  *mAlive = false;
  // The timer tells its owner when it is deleted, so a known timer is always alive here. It
  // loses its owner in every case (also without the cancel flag, which only the stop at level
  // close leaves clear): a timer that kept pointing at a deleted task would tick freed memory.
  if (mTimer) mTimer->ClearOwner();
  mTimer = nullptr;
  if (mListener) mListener->RemoveTask(this);
  if (mOwner) mOwner->OnTaskDestroyed(this);
}

void GBaseSimpleTask::OnTimerDestroyed(GGameObjectTimer* timer) {
  if (timer == mTimer) mTimer = nullptr;
}

TScript* GBaseSimpleTask::Script() const { return mOwner ? mOwner->GetScript() : nullptr; }

// Copies the fields, so the task does not hold on to the data struct. Without a field object as
// owner the state becomes kNoOwner and Start refuses the task.
bool GBaseSimpleTask::Setup(GTaskData* data, GTaskListener* listener) {
  if (!data) return false;
  mData.tickCount = data->tickCount;
  mData.owner = data->owner;
  mData.delay = data->delay;
  mData.name = data->name;
  mData.subType = data->subType;
  mData.serialId = data->serialId;
  mListener = listener;
  mOwner = AsFieldObject(data->owner);
  mState = mOwner ? kReady : kNoOwner;
  return mOwner != nullptr;
}

int GBaseSimpleTask::Start() {
  if (mState != kReady) return 0;
  // The copied token outlives the task, so it can still be read if Begin led to the deletion.
  std::shared_ptr<bool> alive = mAlive;
  if (!Begin(false)) {
    if (*alive) End(0);
    return 0;
  }
  if (!*alive) return 0;
  auto* timer = new GGameObjectTimer();
  timer->SetOwner(this);
  timer->Start(mData.delay);
  if (!GLogicalMediator::Instance().AddWindowTask(timer)) {
    // No level screen: the task waits without a timer, like a paused one.
    timer->ClearOwner();
    delete timer;
    return 1;
  }
  mTimer = timer;
  return 1;
}

bool GBaseSimpleTask::Tick() {
  std::shared_ptr<bool> alive = mAlive;
  ++mTickCounter;
  if (!Continue(mTickCounter) && *alive) End(0);
  return true;
}

int GBaseSimpleTask::Pause() {
  if (!mTimer) return 0;
  mTimer->SetPaused(true);
  return 1;
}

int GBaseSimpleTask::Resume() {
  if (!mTimer) return 0;
  mTimer->SetPaused(false);
  return 1;
}

// The cancel flag is stored even when nothing is running. Result 1 tells the end code that the
// task was stopped, where a task that ran out ends with 0.
int GBaseSimpleTask::Interrupt(bool cancel) {
  mCancel = cancel;
  if ((mState == kRunning || mState == kResumed) && mTimer) {
    End(1);
    return 1;
  }
  return 0;
}

void GBaseSimpleTask::Destroy(bool cancel) {
  mCancel = cancel;
  delete this;
}

bool GBaseSimpleTask::Begin(bool resumed) {
  mState = resumed ? kResumed : kRunning;
  mOwner->OnTaskBegin(this, resumed);
  return true;
}

void GBaseSimpleTask::End(int result) {
  mState = kEnded;
  // Must stay the last step, as the owner may delete the task here.
  mOwner->OnTaskEnd(this, mListener, result);
}

// --- GSimpleTask

bool GSimpleTask::Setup(GTaskData* data, GTaskListener* listener) {
  if (!GBaseSimpleTask::Setup(data, listener)) return false;
  // The hook names derive from the task name: walk gives walkTaskTimer, walkBeginTask and
  // walkEndTask.
  mTimerHook = mData.name + "TaskTimer";
  mBeginHook = mData.name + "BeginTask";
  mEndHook = mData.name + "EndTask";
  return !mData.name.IsEmpty();
}

bool GSimpleTask::Begin(bool resumed) {
  std::shared_ptr<bool> alive = AliveToken();
  GBaseSimpleTask::Begin(resumed);
  if (!*alive) return false;
  return LuaCallIntFunction(Script(), mBeginHook.CStr(), resumed ? 1 : 0, 0) != 0;
}

bool GSimpleTask::Continue(int tick) {
  // Copied before the script runs, because the hook may delete the task. With tickCount 3 the
  // ticks 1 and 2 can go on, and tick 3 ends the task even if the script wants more.
  const int tickCount = mData.tickCount;
  return LuaCallIntFunction(Script(), mTimerHook.CStr(), tick, 0) != 0 && tick < tickCount;
}

void GSimpleTask::End(int result) {
  std::shared_ptr<bool> alive = AliveToken();
  LuaCallIntFunction(Script(), mEndHook.CStr(), result, 0);
  if (*alive) GBaseSimpleTask::End(result);
}

bool GSimpleTask::ReturnToField(GGameObject* object) {
  if (!object || !mListener) return false;
  return mListener->PlaceAfterStop(object, false);
}

// --- GMovingTask

bool GMovingTask::Setup(GTaskData* data, GTaskListener* listener) {
  if (!GSimpleTask::Setup(data, listener)) return false;
  // Points to the owner's own list, not a copy: the erasing below shortens the owner's route.
  mRoute = mOwner->GetRouteList();
  return mRoute != nullptr;
}

void GMovingTask::Classify(const TVec2& from, const TVec2& to) {
  mDirection = ClassifyMove(from, to, &mQuadrant);
  if (IsWalking(mOwner)) mOwner->SetFacing(mDirection, true);
}

bool GMovingTask::Begin(bool resumed) {
  std::shared_ptr<bool> alive = AliveToken();
  GBaseSimpleTask::Begin(resumed);
  if (!*alive) return false;
  if (mListener) {
    mListener->RouteToTarget(mOwner, 0);
    if (!*alive) return false;
  }
  if (!mRoute || mRoute->size() < 2) return false;
  // The first point is dropped and the second becomes the target; the walk itself starts from the
  // owner's real position.
  mRoute->erase(mRoute->begin());
  mTarget = mRoute->front();
  mCurrent = mOwner->GetPosition();
  Classify(mCurrent, mTarget);
  const int speed = LuaCallIntFunction2(Script(), mBeginHook.CStr(), mQuadrant, mDirection, 0);
  if (!*alive) return false;
  // Speed 50 with delay 40 gives a step of 2 per tick. The product is formed in long long so that
  // it does not overflow int; a step of 0 or less fails the start.
  mStep = static_cast<float>(static_cast<long long>(speed) * mData.delay) / 1000.0f;
  return mStep > 0;
}

bool GMovingTask::Continue(int) {
  const TVec2 d = mTarget - mCurrent;
  const float dist = Length(d);
  // A full step fits before the target. mStep is positive after Begin, so dist is not 0 in the
  // division.
  if (mStep <= dist) {
    mCurrent = mCurrent + d * (mStep / dist);
    mOwner->SetScreenPosition(mCurrent, GZOrderAtPoint(mCurrent));
    return true;
  }
  float remaining = mStep - dist;
  TVec2 previous = mCurrent;
  // The rest of the step is spent on the next legs: with step 5, 3 to the target and a next leg of
  // 4, the object ends 2/4 along that leg. After the last point the rest is dropped, so it stops
  // exactly there.
  while (mRoute && !mRoute->empty()) {
    previous = mCurrent;
    mRoute->erase(mRoute->begin());
    mCurrent = mTarget;
    if (mRoute->empty()) break;
    mTarget = mRoute->front();
    const float dist2 = Length(mTarget - mCurrent);
    if (remaining <= dist2) {
      if (dist2 > 0) mCurrent = mCurrent + (mTarget - mCurrent) * (remaining / dist2);
      break;
    }
    remaining -= dist2;
  }
  // Taken before the hook, which may delete the task; afterwards only this local is used.
  const bool result = mRoute && !mRoute->empty();
  mOwner->SetScreenPosition(mCurrent, GZOrderAtPoint(mCurrent));
  Classify(previous, mTarget);
  LuaCallIntFunction2(Script(), mTimerHook.CStr(), mQuadrant, mDirection, 0);
  return result;
}

void GMovingTask::End(int result) {
  std::shared_ptr<bool> alive = AliveToken();
  if (IsWalking(mOwner)) mOwner->SetFacing(8, false);
  LuaCallIntFunction2(Script(), mEndHook.CStr(), mQuadrant, mDirection, 0);
  if (!*alive) return;
  if (mListener) {
    mListener->OnArrived();
    if (!*alive) return;
  }
  // Only a stopped task clears the away object's name; one that ran out keeps it.
  if (result == 1) mOwner->SetAwayObjectName("");
  GBaseSimpleTask::End(result);
}

bool GMovingTask::ReturnToField(GGameObject* object) {
  if (object && mListener && mListener->PlaceAfterStop(object, true)) Begin(true);
  return false;
}

// --- GChaseMovingTask

void GChaseMovingTask::SetChaseState() {
  char state[32];
  std::snprintf(state, sizeof state, "chase_run_%d", mChaseDirection);
  mChased->SetState(TStateNames::Instance().MakeKey(state, true), true, false, false);
}

bool GChaseMovingTask::Begin(bool resumed) {
  if (!GMovingTask::Begin(resumed)) return false;
  mStarted = false;
  mLead = 0;
  mFound = true;
  mCurrent = mOwner->GetPosition();
  mPreviousChaseDirection = mChaseDirection;
  mChaseDirection = ClassifyMove(mCurrent, mRoute->front());
  GVObject* visual = mOwner->GetVisual();
  GVObject* view = visual ? visual->FindChild("main_view") : nullptr;
  mChased = view ? view->FindChild("chased_object") : nullptr;
  if (mFound && mChased) {
    mChased->deltaX = 0;
    mChased->deltaY = 0;
    mChased->visible = true;
    mChased->dirty = true;
    SetChaseState();
  }
  return true;
}

bool GChaseMovingTask::Continue(int tick) {
  std::shared_ptr<bool> alive = AliveToken();
  mFound = false;
  // The lead as a distance along the route. With step 10 and lead 4 it is 40; a first leg of 25
  // leaves 15 for the next one. If the route is too short, mFound stays false and the visual is
  // hidden.
  float ahead = mStep * static_cast<float>(mLead);
  TVec2 offset;
  if (mChased && mRoute) {
    TVec2 walk = mCurrent;
    for (const TVec2& point : *mRoute) {
      const float d = Length(point - walk);
      if (d < ahead) {
        ahead -= d;
        walk = point;
        continue;
      }
      const TVec2 chase = d > 0 ? walk + (point - walk) * (ahead / d) : walk;
      mFound = true;
      offset = chase - mCurrent;
      mPreviousChaseDirection = mChaseDirection;
      mChaseDirection = ClassifyMove(walk, point);
      break;
    }
  }
  bool result = true;
  // With delay 40 the lead grows on five ticks, up to 5; from 5 * 40 = 200 on the owner moves and
  // the lead stays fixed.
  if (static_cast<long long>(mLead) * mData.delay < 200) {
    ++mLead;
  } else {
    if (!mStarted) {
      mStarted = true;
      if (mRoute && !mRoute->empty()) Classify(mCurrent, mRoute->front());
      LuaCallIntFunction2(Script(), mTimerHook.CStr(), mQuadrant, mDirection, 0);
      if (!*alive) return true;
    }
    result = GMovingTask::Continue(tick);
    if (!*alive) return result;
  }
  if (mChased) {
    if (mFound) {
      mChased->deltaX = offset.x;
      mChased->deltaY = offset.y;
      mChased->visible = true;
      if (mChaseDirection != mPreviousChaseDirection) SetChaseState();
    } else {
      mChased->visible = false;
    }
    mChased->dirty = true;
  }
  return result;
}

void GChaseMovingTask::End(int result) {
  mFound = false;
  // Dropped before the hook and the listener run, so the task keeps no pointer to a visual they
  // may remove.
  mChased = nullptr;
  GMovingTask::End(result);
}

void RegisterTaskClasses() {
  GObjectFactory& factory = GObjectFactory::Instance();
  factory.RegisterTaskClass(0, &GSimpleTask::Create);
  factory.RegisterTaskClass(1, &GMovingTask::Create);
  factory.RegisterTaskClass(2, &GChaseMovingTask::Create);
}
