/*
 * Ticks an owner from a repeating task and tells it when that task is destroyed.
 */
#include "src/game/objecttimer.h"

#include "src/game/gameobject.h"

GGameObjectTimer::~GGameObjectTimer() {
  GBaseTimerObj* owner = mOwner;
  // Cleared before the call, so the owner already sees a timer without an owner.
  mOwner = nullptr;
  if (owner) owner->OnTimerDestroyed(this);
}

bool GGameObjectTimer::SetOwner(GBaseTimerObj* owner) {
  mOwner = owner;
  return owner != nullptr;
}

void GGameObjectTimer::Start(int periodMs) {
  Stop();
  SetTimer(periodMs, true, false, periodMs > 0);
}

bool GGameObjectTimer::Step() {
  if (!mOwner) return false;
  if (!mPaused) mOwner->Tick();
  return true;
}
